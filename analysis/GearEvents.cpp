// Valve events of a gear motion, position by position.
#include "GearEvents.h"

namespace analysis {

namespace {

TValveReference GearReference(gear::TMotion& Motion) {
  TGearValveMotion midGear(Motion, 0);
  return ReferenceOf(midGear);
}

}  // namespace

std::vector<TPositionEvents> GearEvents(gear::TKinematics Kinematics, const gear::TDesign& Design,
                                        const std::vector<double>& Positions,
                                        const TValveSettings& Settings) {
  const auto motion = gear::MakeMotion(Kinematics, Design);
  const TValveReference reference = GearReference(*motion);
  std::vector<TPositionEvents> events;
  events.reserve(Positions.size());
  for (const double position : Positions) {
    TGearValveMotion valve(*motion, position);
    events.push_back(EventsOf(valve, position, reference, Settings));
  }
  return events;
}

TGearCurves GearCurves(gear::TKinematics Kinematics, const gear::TDesign& Design,
                       const std::vector<double>& Positions, const TValveSettings& Settings,
                       double StepDeg) {
  const auto motion = gear::MakeMotion(Kinematics, Design);
  TGearCurves out;
  out.Reference = GearReference(*motion);
  out.Curves.reserve(Positions.size());
  for (const double position : Positions) {
    TGearValveMotion valve(*motion, position);
    out.Curves.push_back(CurveOf(valve, position, out.Reference, Settings, StepDeg));
  }
  return out;
}

}  // namespace analysis
