// The drawn scale of a design: its gear's size against its default design's.
#include "PartShapes.h"

#include "GearLinkage.h"

namespace shape {

namespace {

/// The largest coordinate or length of the default design of Design's gear.
double DefaultLargest(const gear::TDesign& Design) {
  if (!Design.Linkage) {
    static const double builtIn = gear::PlanOf(gear::BuiltInDesign())->Largest;
    return builtIn;
  }
  std::vector<double> values;
  values.reserve(Design.Linkage->Parameters.size());
  for (const auto& p : Design.Linkage->Parameters) values.push_back(p.Value);
  try {
    return linkage::CompilePlan(*Design.Linkage, values).Largest;
  } catch (const linkage::TLinkageError&) {
    return 0;  // no default to measure against
  }
}

}  // namespace

double DrawingScale(const gear::TDesign& Design) {
  const double largest = gear::PlanOf(Design)->Largest;
  const double byDefault = DefaultLargest(Design);
  return byDefault > 0 ? DrawnScale(largest / byDefault) : 1;
}

}  // namespace shape
