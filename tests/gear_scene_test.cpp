// The scene that draws every frame: its parts are built from the design it is
// given, and in exact kinematics the rods are drawn between the solved joints.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ChangedDesign.h"
#include "DrawnParts.h"
#include "GearScene.h"
#include "GlCapture.h"

namespace {

using parts::TXY;

/// How many drawn vertices lie at Radius from P, within 0.02 mm.
int VerticesAt(const std::vector<gltest::TPrimitive>& Primitives, TXY P, double Radius) {
  int n = 0;
  for (const auto& prim : Primitives)
    for (const auto& v : prim.Vertices)
      if (std::fabs(parts::Dist(P, v) - Radius) < 0.02) ++n;
  return n;
}

// Every rod of the valve gear ends in an eye (hole 25, outer edge 50) centred
// on its pin, and those pins are the joints the motion reports: the solver's
// in exact kinematics, the scheme's own points (what `poses` writes) in the
// approximate one. The scheme's die block is not a rod's end: it sits on the
// link's straight line, off the radius rod. The wheels' rims stand at the
// design's radius about the three axles, and the radius rod's eye stands the
// design's upper arm from the lever's top eye: a part built
// with another dimension than the design's would draw off these places.
void ExpectRodsOnTheJoints(gear::TKinematics Kinematics, const gear::TDesign& Design) {
  gltest::TGlCapture cap;
  Trigo.Degrees = true;
  TGearScene scene(Design, Kinematics);
  auto motion = gear::MakeMotion(Kinematics, Design);
  const bool exact = Kinematics == gear::TKinematics::Exact;
  for (float position : {-300.0f, -40.0f, 0.0f, 150.0f, 300.0f}) {
    for (float angle : {0.0f, 77.0f, 180.0f, 301.5f}) {
      SCOPED_TRACE(testing::Message() << "position " << position << " angle " << angle);
      const auto drawn = cap.Record([&] { scene.DrawMechanism(TGearState{angle, position}); });
      gear::TJoints j;
      motion->Pose(angle, position, j);
      std::vector<const gear::TXY*> pins = {&j.RadiusRodPin,     &j.TailEnd,  &j.LeverTop,
                                            &j.LeverFoot,        &j.CrossheadArmFoot,
                                            &j.LinkFoot,         &j.LiftingArmEnd,
                                            &j.ReturnCrankPin};
      if (exact) pins.push_back(&j.DieBlock);
      for (const gear::TXY* pin : pins) {
        const TXY p{pin->X, pin->Y};
        EXPECT_GE(VerticesAt(drawn, p, 25), 30) << "no eye's hole about " << p.X << ", " << p.Y;
        EXPECT_GE(VerticesAt(drawn, p, 50), 30) << "no eye's rim about " << p.X << ", " << p.Y;
      }
      for (int axle = 0; axle < 3; ++axle) {
        const TXY centre{-axle * Design.AxleSpacing, 0};
        EXPECT_GE(VerticesAt(drawn, centre, Design.WheelRadius), 30)
            << "no rim of radius " << Design.WheelRadius << " about axle " << axle;
      }
      const TXY top{j.LeverTop.X, j.LeverTop.Y};
      EXPECT_NEAR(parts::Dist(top, TXY{j.RadiusRodPin.X, j.RadiusRodPin.Y}), Design.LeverUpperArm, 0.05);
      EXPECT_NEAR(parts::Dist(top, TXY{j.LeverFoot.X, j.LeverFoot.Y}), Design.Lever, 0.05);
    }
  }
}

TEST(GearSceneTest, ExactKinematicsDrawsTheRodsBetweenTheSolvedJoints) {
  ExpectRodsOnTheJoints(gear::TKinematics::Exact, gear::BuiltInDesign());
}

TEST(GearSceneTest, AChangedDesignIsDrawnWithItsOwnDimensions) {
  ExpectRodsOnTheJoints(gear::TKinematics::Exact, testing_support::EveryFieldChanged());
}

TEST(GearSceneTest, ApproximateJointsAreWhereTheWindowDrawsTheRods) {
  ExpectRodsOnTheJoints(gear::TKinematics::Approximate, gear::BuiltInDesign());
}

// The box the parts cover as the gear moves: every vertex that GL draws in
// frames over the turn at positions across the range lies within it, and it
// is no bigger than they are; it follows the design (a longer axle spacing
// moves the rear wheel back by twice as much).
gear::TExtent RecordedExtent(gltest::TGlCapture& Cap, TGearScene& Scene) {
  gear::TExtent e;
  const gear::TDesign& d = Scene.Design();
  for (double position : {d.ReverserMin, -150.0, -52.5, -40.0, 0.0, 75.0, 150.0, d.ReverserMax}) {
    for (float angle = 0; angle < 360; angle += 2.5f) {
      const auto drawn = Cap.Record([&] { Scene.DrawMechanism(TGearState{angle, static_cast<float>(position)}); });
      for (const auto& primitive : drawn)
        for (const auto& v : primitive.Vertices) e.Add(v.X, v.Y);
    }
  }
  return e;
}

TEST(GearSceneTest, TheDrawnExtentHoldsEveryPartAsTheGearMoves) {
  gltest::TGlCapture cap;
  Trigo.Degrees = true;
  for (const gear::TKinematics kinematics : {gear::TKinematics::Approximate, gear::TKinematics::Exact}) {
    SCOPED_TRACE(gear::KinematicsName(kinematics));
    TGearScene scene(gear::BuiltInDesign(), kinematics);
    const gear::TExtent extent = scene.DrawnExtent();
    const gear::TExtent drawn = RecordedExtent(cap, scene);
    ASSERT_FALSE(drawn.Empty());
    // Within the half millimetre the extent is read to; sampled every 10°
    // at 13 positions, it may miss a few mm of a part that sticks out most
    // between its samples.
    EXPECT_LE(extent.Left, drawn.Left + 0.5);
    EXPECT_GE(extent.Right, drawn.Right - 0.5);
    EXPECT_LE(extent.Bottom, drawn.Bottom + 0.5);
    EXPECT_GE(extent.Top, drawn.Top - 0.5);
    EXPECT_GE(extent.Left, drawn.Left - 5);
    EXPECT_LE(extent.Right, drawn.Right + 5);
    EXPECT_GE(extent.Bottom, drawn.Bottom - 5);
    EXPECT_LE(extent.Top, drawn.Top + 5);
    // Measured apart from the frames: the next frame is drawn as before.
    const auto before = cap.Record([&] { scene.DrawMechanism(TGearState{33, 120}); });
    TGearScene fresh(gear::BuiltInDesign(), kinematics);
    fresh.DrawnExtent();
    const auto after = cap.Record([&] { fresh.DrawMechanism(TGearState{33, 120}); });
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
      ASSERT_EQ(before[i].Vertices.size(), after[i].Vertices.size());
      for (std::size_t k = 0; k < before[i].Vertices.size(); ++k) {
        EXPECT_EQ(before[i].Vertices[k].X, after[i].Vertices[k].X);
        EXPECT_EQ(before[i].Vertices[k].Y, after[i].Vertices[k].Y);
      }
    }
  }
  gear::TDesign longer = gear::BuiltInDesign();
  longer.AxleSpacing += 100;
  TGearScene built(gear::BuiltInDesign(), gear::TKinematics::Exact), stretched(longer, gear::TKinematics::Exact);
  EXPECT_NEAR(stretched.DrawnExtent().Left - built.DrawnExtent().Left, -200, 1);
  EXPECT_NEAR(stretched.DrawnExtent().Right, built.DrawnExtent().Right, 1);
}

// A fitted view shows the box whole and centred, touching the margin on the
// side that limits it, in views wider and taller than the box.
TEST(FitView, ShowsTheBoxWholeAndCentredWithTheMargin) {
  struct TCase {
    gear::TExtent Box;
    int Width, Height;
  };
  const TCase cases[] = {
      {{-3700, -700, 4300, 1500}, 1469, 439},  // the gear's shape in the window's view
      {{-3700, -700, 4300, 1500}, 1600, 926},  // full screen below the bars
      {{-3700, -700, 4300, 1500}, 300, 1000},  // a tall, narrow view
      {{10, 20, 30, 4000}, 1469, 439},         // a tall box off the origin
      {{-1, -1, 1, 1}, 1, 1},                  // the smallest view
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Height << " box " << c.Box.Left << ".." << c.Box.Right);
    const TViewState v = gear::FitView(c.Box, c.Width, c.Height);
    // The view's mapping (TGearScene::SetView) of a point to −1 … 1.
    const double aspect = static_cast<double>(c.Height) / c.Width;
    auto ndcX = [&](double X) { return aspect * (v.PanX + v.Scale * X); };
    auto ndcY = [&](double Y) { return v.PanY + v.Scale * Y; };
    const double edge = 1 - gear::kFitMargin;
    EXPECT_NEAR(ndcX(c.Box.Left), -ndcX(c.Box.Right), 1e-5);
    EXPECT_NEAR(ndcY(c.Box.Bottom), -ndcY(c.Box.Top), 1e-5);
    const double x = ndcX(c.Box.Right), y = ndcY(c.Box.Top);
    EXPECT_LE(x, edge + 1e-5);
    EXPECT_LE(y, edge + 1e-5);
    EXPECT_NEAR(std::max(x, y), edge, 1e-5);
  }
  // Nothing to fit, or no view to fit it in: the start view.
  EXPECT_EQ(gear::FitView(gear::TExtent{}, 1469, 439).Scale, gear::kStartScale);
  EXPECT_EQ(gear::FitView({-1, -1, 1, 1}, 0, 439).Scale, gear::kStartScale);
}

}  // namespace
