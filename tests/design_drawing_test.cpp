// The design's dimensioned drawing: every field has one dimension, each
// length dimension spans exactly the field's length between the solved
// joints it names, each angle's arc the field's angle, and the labels fit
// the picture without covering one another.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "DesignDimensions.h"
#include "DesignDrawing.h"
#include "DesignFile.h"
#include "support/ChangedDesign.h"

namespace {

using gear::TDimension;
using gear::TDimensionKind;

double Distance(const gear::TXY& A, const gear::TXY& B) { return std::hypot(B.X - A.X, B.Y - A.Y); }

class DesignDrawingTest : public ::testing::TestWithParam<bool> {
 protected:
  gear::TDesign Design() const {
    if (GetParam()) return testing_support::EveryFieldChanged();
    return gear::BuiltInDesign();
  }
};

TEST_P(DesignDrawingTest, EveryFieldHasOneDimensionWithItsKeyAndValue) {
  const gear::TDesign d = Design();
  const gear::TDesignDrawing drawing = gear::DesignDrawing(d);
  const std::vector<gear::TFieldText> fields = gear::DesignFieldTexts(d);
  ASSERT_EQ(drawing.Dimensions.size(), fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const TDimension& dim = drawing.Dimensions[i];
    EXPECT_EQ(dim.Key, fields[i].Key);
    EXPECT_EQ(dim.Value, fields[i].Value);
    // Each has a place of its own on the gear, not the leader to the axle
    // that a field with no place yet falls back to.
    EXPECT_FALSE(dim.Kind == TDimensionKind::Point && dim.Anchor.X == 0 && dim.Anchor.Y == 0) << dim.Key;
    EXPECT_GE(dim.Anchor.X, drawing.Min.X);
    EXPECT_LE(dim.Anchor.X, drawing.Max.X);
    EXPECT_GE(dim.Anchor.Y, drawing.Min.Y);
    EXPECT_LE(dim.Anchor.Y, drawing.Max.Y);
  }
}

TEST_P(DesignDrawingTest, EachDimensionMeasuresItsFieldOnTheSolvedGear) {
  const gear::TDesign d = Design();
  const gear::TDesignDrawing drawing = gear::DesignDrawing(d);
  std::map<std::string, const TDimension*> byKey;
  for (const TDimension& dim : drawing.Dimensions) byKey[dim.Key] = &dim;

  // Lengths: the distance between the points a dimension is drawn between.
  const std::map<std::string, double> lengths = {
      {"wheel_radius", d.WheelRadius},     {"axle_spacing", d.AxleSpacing},
      {"crank_radius", d.CrankRadius},     {"main_rod", d.MainRod},
      {"cylinder_radius", d.CylinderRadius}, {"return_crank_radius", d.ReturnCrankRadius},
      {"eccentric_rod", d.EccentricRod},   {"link_arm", d.LinkArm},
      {"slot_radius", d.SlotRadius},       {"radius_rod", d.RadiusRod},
      {"radius_rod_tail", d.RadiusRodTail}, {"lifting_arm", d.LiftingArm},
      {"reverse_arm", d.ReverseArm},       {"hanger", d.Hanger},
      {"valve_axis_y", d.ValveAxisY},      {"lever_upper_arm", d.LeverUpperArm},
      {"lever", d.Lever},                  {"union_link", d.UnionLink},
      {"crosshead_arm", d.CrossheadArm},   {"valve_cylinder_radius", d.ValveCylinderRadius},
  };
  for (const auto& [key, length] : lengths) {
    SCOPED_TRACE(key);
    const TDimension& dim = *byKey.at(key);
    ASSERT_EQ(dim.Kind, TDimensionKind::Length);
    EXPECT_NEAR(Distance(dim.A, dim.B), length, 1e-7);
    // The dimension line is the measured line moved square to itself.
    EXPECT_NEAR(dim.LineB.X - dim.LineA.X, dim.B.X - dim.A.X, 1e-9);
    EXPECT_NEAR(dim.LineB.Y - dim.LineA.Y, dim.B.Y - dim.A.Y, 1e-9);
    EXPECT_NEAR((dim.LineA.X - dim.A.X) * (dim.B.X - dim.A.X) + (dim.LineA.Y - dim.A.Y) * (dim.B.Y - dim.A.Y), 0,
                1e-6);
  }
  // Angles: the arc's sweep.
  const std::map<std::string, double> angles = {
      {"return_crank_angle", d.ReturnCrankAngle},
      {"slot_half_angle", d.SlotHalfAngle},
      {"arm_offset", d.ArmOffset},
      {"shaft_turn", d.ShaftTurn},
  };
  for (const auto& [key, angle] : angles) {
    SCOPED_TRACE(key);
    const TDimension& dim = *byKey.at(key);
    ASSERT_EQ(dim.Kind, TDimensionKind::Angle);
    EXPECT_NEAR(dim.ToDeg - dim.FromDeg, angle, 1e-9);
  }
  // The slot's half-angle is measured at its arc's centre from the pivot;
  // the shaft's angles at the shaft.
  EXPECT_NEAR(Distance(byKey.at("slot_half_angle")->Centre, {d.LinkPivot.X, d.LinkPivot.Y}), d.SlotRadius, 1e-7);
  EXPECT_NEAR(Distance(byKey.at("shaft_turn")->Centre, {d.LiftingShaft.X, d.LiftingShaft.Y}), 0, 1e-12);
  // The fixed points are pointed at where they are.
  EXPECT_NEAR(Distance(byKey.at("link_pivot")->Anchor, {d.LinkPivot.X, d.LinkPivot.Y}), 0, 1e-12);
  EXPECT_NEAR(Distance(byKey.at("lifting_shaft")->Anchor, {d.LiftingShaft.X, d.LiftingShaft.Y}), 0, 1e-12);
  // The reverser's ends at the lifting arm's end in full gear each way.
  for (const char* key : {"reverser_min", "reverser_max"})
    EXPECT_NEAR(Distance(byKey.at(key)->Anchor, {d.LiftingShaft.X, d.LiftingShaft.Y}), d.LiftingArm, 1e-7) << key;
}

TEST_P(DesignDrawingTest, LabelsStayInThePictureAndCoverNoOther) {
  const gear::TDesignDrawing drawing = gear::DesignDrawing(Design());
  for (const auto& [w, h] : {std::pair{1600.0, 900.0}, {1000.0, 700.0}, {2400.0, 1200.0}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    const auto labels = charts::PlaceDesignLabels(w, h, drawing);
    ASSERT_EQ(labels.size(), drawing.Dimensions.size());
    std::set<std::string> keys;
    for (std::size_t i = 0; i < labels.size(); ++i) {
      const charts::TPlacedLabel& a = labels[i];
      keys.insert(a.Key);
      EXPECT_GE(a.Left, 0) << a.Key;
      EXPECT_GE(a.Top, 0) << a.Key;
      EXPECT_LE(a.Left + a.Width, w) << a.Key;
      EXPECT_LE(a.Top + a.Height, h) << a.Key;
      // Its leader ends inside the picture, at the dimension.
      EXPECT_GT(a.AnchorX, 0) << a.Key;
      EXPECT_LT(a.AnchorX, w) << a.Key;
      for (std::size_t k = i + 1; k < labels.size(); ++k) {
        const charts::TPlacedLabel& b = labels[k];
        const bool apart = a.Left + a.Width <= b.Left || b.Left + b.Width <= a.Left ||
                           a.Top + a.Height <= b.Top || b.Top + b.Height <= a.Top;
        EXPECT_TRUE(apart) << a.Key << " covers " << b.Key;
      }
    }
    EXPECT_EQ(keys.size(), labels.size());
  }
}

INSTANTIATE_TEST_SUITE_P(Designs, DesignDrawingTest, ::testing::Bool(),
                         [](const auto& I) { return I.param ? "EveryFieldChanged" : "BuiltIn"; });

}  // namespace
