// The drawn scale of the widths: 1 for gears near their default size, the
// gear's own scale far from it, continuous and growing between; and the
// scale that a design gets, from its gear's size against its default's.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Catalogue.h"
#include "GearLinkage.h"
#include "LinkageFile.h"
#include "PartShapes.h"
#include "ScaledDesign.h"

namespace {

using shape::DrawnScale;

TEST(DrawnScale, KeepsWidthsNearTheDefaultSizeAndScalesThemFarFromIt) {
  struct TCase {
    double Ratio, Scale;
  };
  for (const TCase c : {TCase{1, 1}, {0.5, 1}, {2, 1}, {1.7, 1}, {0.6, 1}, {3, 2.25}, {1 / 3.0, 1 / 2.25},
                        {4, 4}, {0.25, 0.25}, {160, 160}, {200, 200}, {0.01, 0.01}, {0.001, 0.001}})
    EXPECT_NEAR(DrawnScale(c.Ratio), c.Scale, 1e-12 * c.Scale) << "ratio " << c.Ratio;
  // Not a size: the widths as written.
  for (const double bad : {0.0, -2.0, HUGE_VAL, std::nan("")}) EXPECT_EQ(DrawnScale(bad), 1) << bad;
}

// No jump anywhere (a gear edited a little never jumps in look), and never
// narrower for a larger gear.
TEST(DrawnScale, IsContinuousAndGrowsWithTheSize) {
  // Steps of a factor of 10^0.001 in the size: the scale changes at most
  // by that squared, the steepest part, (2 ratio)², having a slope of 2 in
  // the logarithm.
  const double step = std::pow(10, 1e-3);
  double last = 0;
  for (int k = -4000; k <= 4000; ++k) {
    const double ratio = std::pow(10, k * 1e-3), scale = DrawnScale(ratio);
    EXPECT_GE(scale, last) << "ratio " << ratio;
    if (last > 0) {
      EXPECT_LE(scale / last, step * step * (1 + 1e-9)) << "ratio " << ratio;
    }
    last = scale;
  }
}

TEST(DrawingScale, OfTheBuiltInGearAndItsScaledDesigns) {
  EXPECT_EQ(shape::DrawingScale(gear::BuiltInDesign()), 1.0);
  struct TCase {
    double Scale, Drawn;
  };
  for (const TCase c : {TCase{0.001, 0.001}, {0.01, 0.01}, {0.7, 1}, {1.9, 1}, {3, 2.25}, {160, 160}}) {
    const gear::TDesign d = testing_support::ScaledBuiltIn(c.Scale);
    EXPECT_NEAR(shape::DrawingScale(d), c.Drawn, 1e-9 * c.Drawn) << "×" << c.Scale;
    const shape::TSizes s = shape::SizesOf(d);
    EXPECT_NEAR(s.MainDriveWidth, c.Drawn * style::kMainDriveWidth, 1e-6 * c.Drawn * style::kMainDriveWidth);
    EXPECT_NEAR(s.Given(45, false, 0), c.Drawn * 45, 1e-9 * c.Drawn * 45) << "a number a file gives";
    EXPECT_EQ(s.Given(45, true, 0), 45) << "an expression of the parameters";
  }
  // The steam's fields shape nothing drawn.
  gear::TDesign steam = gear::BuiltInDesign();
  steam.Lap = 80;
  steam.CylinderBore = 600;
  EXPECT_EQ(shape::DrawingScale(steam), 1.0);
}

TEST(DrawingScale, OfALinkageAgainstItsOwnValues) {
  // Every shipped gear at its own values draws its widths as written.
  for (const auto& shipped : linkage::ShippedGears()) {
    const auto file = std::make_shared<const linkage::TLinkageFile>(linkage::ReadLinkage(shipped.Text));
    std::vector<double> values;
    for (const auto& p : file->Parameters) values.push_back(p.Value);
    EXPECT_EQ(shape::DrawingScale(gear::LinkageDesign(file, values, shipped.Name)), 1.0) << shipped.Name;
  }
  // The scalable fixture, every length times K: the widths follow K.
  const auto file = std::make_shared<const linkage::TLinkageFile>(linkage::ReadLinkage(testing_support::kScalableLinkage));
  for (const double k : {0.001, 1.0, 1.5, 160.0}) {
    std::vector<double> values;
    for (const auto& p : file->Parameters) values.push_back(p.Unit == "mm" && p.Name != "lap" ? k * p.Value : p.Value);
    const double expected = DrawnScale(k);
    EXPECT_NEAR(shape::DrawingScale(gear::LinkageDesign(file, values, "scalable")), expected, 1e-9 * expected)
        << "×" << k;
  }
}

// A style's width or radius that names a parameter is a length of the gear;
// a number (or an expression of numbers alone) a size of the drawing.
TEST(DrawingScale, AStylesNumbersAreTheDrawingsItsExpressionsTheGears) {
  const linkage::TLinkageFile file = linkage::ReadLinkage(testing_support::kScalableLinkage);
  std::vector<double> values;
  for (const auto& p : file.Parameters) values.push_back(p.Value);
  const linkage::TPlan plan = linkage::CompilePlan(file, values);
  auto style = [&](const char* Body) { return plan.Bodies[static_cast<std::size_t>(plan.FindBody(Body))].Style; };
  EXPECT_FALSE(style("main_rod").WidthOfParameters);       // 75
  EXPECT_TRUE(style("wheel").RadiusOfParameters);          // wheel_radius
  EXPECT_TRUE(style("cylinder").RadiusOfParameters);       // cylinder_bore / 2
  EXPECT_FALSE(style("valve_chest").RadiusOfParameters);   // none
  // In expressions: a parameter among functions and constants, and
  // numbers with exponents.
  struct TCase {
    const char* Width;
    bool OfParameters;
  };
  for (const TCase c : {TCase{"2 * 40", false}, {"1e2", false}, {"sqrt(2) * _pi", false}, {"lap * 2", true},
                        {"max(30, crank_radius / 4)", true}, {"2*lap", true}}) {
    std::string text = testing_support::kScalableLinkage;
    const std::string from = "\"kind\": \"rod\", \"width\": 75";
    text.replace(text.find(from), from.size(), std::string("\"kind\": \"rod\", \"width\": \"") + c.Width + "\"");
    const linkage::TLinkageFile changed = linkage::ReadLinkage(text);
    const linkage::TPlan p = linkage::CompilePlan(changed, values);
    EXPECT_EQ(p.Bodies[static_cast<std::size_t>(p.FindBody("main_rod"))].Style.WidthOfParameters, c.OfParameters)
        << c.Width;
  }
}

}  // namespace
