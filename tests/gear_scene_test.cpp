// The scene that draws every frame: its parts are built from the design it is
// given, and in exact kinematics the rods are drawn between the solved joints.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DrawnParts.h"
#include "GearScene.h"
#include "GlCapture.h"

namespace {

using parts::TXY;

TEST(GearSceneTest, PartsAreBuiltFromTheDesign) {
  gltest::TGlCapture cap;  // the wheel compiles its picture while it is built
  gear::TDesign d;
  d.WheelRadius = 550;
  d.CrankRadius = 300;
  d.ReturnCrankRadius = 160;
  d.AxleSpacing = 1500;
  d.MainRod = 2700;
  d.LinkArm = 420;
  d.LinkPivot = {1850, 480};
  d.Hanger = 480;
  d.RadiusRod = 1350;
  d.RadiusRodTail = 210;
  d.LeverUpperArm = 100;
  d.ValveAxisY = 520;
  TGearParts p(d);
  EXPECT_EQ(p.Wheel->GetRadius(), 550);
  EXPECT_EQ(p.Wheel->GetCrankRadius(), 300);
  EXPECT_EQ(p.Wheel->GetReturnCrankRadius(), 160);
  EXPECT_EQ(p.Wheel->GetReturnCrankAngle(), -90) << "the return crank trails by a quarter turn";
  EXPECT_EQ(p.AxleSpacing, 1500);
  EXPECT_EQ(p.MainDrive->GetMainRodLength(), 2700);
  EXPECT_EQ(p.Link->GetLinkArmLength(), 420);
  EXPECT_EQ(p.Link->GetPivotX(), 1850);
  EXPECT_EQ(p.Link->GetPivotY(), 480);
  EXPECT_EQ(p.Reverser->GetHangerLength(), 480);
  EXPECT_EQ(p.RadiusRod->Length, 1350);
  EXPECT_EQ(p.RadiusRodTail->Length, 210);
  EXPECT_EQ(p.ValveRods->GetLeverUpperArm(), 100);
  EXPECT_EQ(p.ValveAxisY, 520);
  EXPECT_EQ(p.ValveSpindle->Length, 320) << "the spindle is as long as the return crank's throw";
}

/// How many drawn vertices lie at Radius from P, within 0.02 mm.
int VerticesAt(const std::vector<gltest::TPrimitive>& Primitives, TXY P, double Radius) {
  int n = 0;
  for (const auto& prim : Primitives)
    for (const auto& v : prim.Vertices)
      if (std::fabs(parts::Dist(P, v) - Radius) < 0.02) ++n;
  return n;
}

// Every rod of the valve gear ends in an eye (hole 25, outer edge 50) centred
// on its pin; in exact kinematics those pins are the solver's joints.
TEST(GearSceneTest, ExactKinematicsDrawsTheRodsBetweenTheSolvedJoints) {
  gltest::TGlCapture cap;
  Trigo.Degrees = true;
  TGearScene scene(gear::BuiltInDesign(), gear::TKinematics::Exact);
  auto motion = gear::MakeMotion(gear::TKinematics::Exact, gear::BuiltInDesign());
  for (float position : {-300.0f, -40.0f, 0.0f, 150.0f, 300.0f}) {
    for (float angle : {0.0f, 77.0f, 180.0f, 301.5f}) {
      SCOPED_TRACE(testing::Message() << "position " << position << " angle " << angle);
      const auto drawn = cap.Record([&] { scene.DrawMechanism(TGearState{angle, position}); });
      gear::TJoints j;
      motion->Pose(angle, position, j);
      const gear::TXY* pins[] = {&j.DieBlock,  &j.RadiusRodPin,     &j.TailEnd,
                                 &j.LeverTop,  &j.LeverFoot,        &j.CrossheadArmFoot,
                                 &j.LinkFoot,  &j.LiftingArmEnd,    &j.ReturnCrankPin};
      for (const gear::TXY* pin : pins) {
        const TXY p{pin->X, pin->Y};
        EXPECT_GE(VerticesAt(drawn, p, 25), 30) << "no eye's hole about " << p.X << ", " << p.Y;
        EXPECT_GE(VerticesAt(drawn, p, 50), 30) << "no eye's rim about " << p.X << ", " << p.Y;
      }
    }
  }
}

}  // namespace
