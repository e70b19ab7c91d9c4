// Which way the gear runs at a reverser position, tied to what the gear does:
// the window turns its crank in the sense gear::CrankSense gives and its view
// is not mirrored, a wheel turning that way rolls the engine in the direction
// that gear::RunningWord names (the front being the cylinder's side), and
// over a turn in that sense the steam does positive work on the piston.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "FormFixture.h"
#include "Motion.h"
#include "Running.h"
#include "ValveEvents.h"

namespace {

using formtest::TFormFixture;
using gear::TKinematics;

const double kPositions[] = {-300, -150, -1, 0, 1, 150, 300};

TEST_F(TFormFixture, TheWindowTurnsTheCrankInTheSenseOfCrankSense) {
  Show();
  // x to the right and y up on the screen: a growing angle, counter-clockwise
  // from +x, turns anticlockwise as seen.
  const std::vector<float> m = ProjectionMatrix();
  EXPECT_GT(m[0], 0);
  EXPECT_GT(m[5], 0);
  for (const double p : kPositions) {
    SCOPED_TRACE("position " + std::to_string(p));
    Form->ScrollBar1->SetPosition(static_cast<int>(p));
    Form->CrankAngle = 100;
    Form->Timer1Timer(Form->Timer1);
    const float turned = Form->CrankAngle - 100;
    EXPECT_NE(turned, 0);
    EXPECT_EQ(turned > 0 ? 1 : -1, gear::CrankSense(p));
  }
}

/// The angular velocity's sign (+1 anticlockwise) of the crank pin of Motion
/// stepped from 30° by a small step in the crank's sense at Position.
int PinTurning(gear::TMotion& Motion, double Position) {
  gear::TJoints a, b;
  Motion.Pose(30, Position, a);
  Motion.Pose(30 + 0.5 * gear::CrankSense(Position), Position, b);
  const double cross = a.CrankPin.X * b.CrankPin.Y - a.CrankPin.Y * b.CrankPin.X;
  return cross > 0 ? 1 : -1;
}

TEST(RunningDirection, TheWordsNameTheWayTheWheelsRollTheEngine) {
  const gear::TDesign& design = gear::BuiltInDesign();
  auto motion = gear::MakeMotion(TKinematics::Exact, design);
  gear::TJoints pose;
  motion->Pose(0, 0, pose);
  // The front is where the piston and the cylinder are, ahead of the axle.
  const int front = pose.Crosshead.X > 0 ? 1 : -1;
  EXPECT_EQ(front, 1);
  for (const double p : kPositions) {
    SCOPED_TRACE("position " + std::to_string(p));
    // Rolling without slipping, the wheel's contact with the rail, below
    // the axle, stands still: the axle moves at −ω × (0, −R), towards −x
    // for an anticlockwise turn.
    const int rolling = -PinTurning(*motion, p);
    EXPECT_EQ(rolling, gear::RollingSense(p));
    const std::string word = gear::RunningWord(p);
    if (p == 0)
      EXPECT_EQ(word, "mid gear");
    else
      EXPECT_EQ(word, rolling == front ? "forward" : "backward");
  }
}

/// Work of the steam on the piston over one turn taken in Sense (+1: the
/// crank angle growing), in units of boiler pressure × piston area × mm: an
/// end of the cylinder is at boiler pressure while its steam port is open
/// and at none otherwise. The back end pushes the piston forward (+x).
double SteamWorkOverATurn(TKinematics Kinematics, double Position, int Sense) {
  auto motion = gear::MakeMotion(Kinematics, gear::BuiltInDesign());
  analysis::TGearValveMotion midGear(*motion, 0);
  const analysis::TValveReference ref = analysis::ReferenceOf(midGear);
  const analysis::TValveSettings settings;
  analysis::TGearValveMotion valve(*motion, Position);
  double work = 0;
  analysis::TValveSample last = valve.At(0);
  for (int i = 1; i <= 3600; ++i) {
    const analysis::TValveSample now = valve.At(Sense * i * 0.1);
    const double s = 0.5 * (now.ValveX + last.ValveX) - ref.CentreX;
    const bool frontOpen = ref.Sign * s - settings.Lap > 0;
    const bool backOpen = -ref.Sign * s - settings.Lap > 0;
    work += (double(backOpen) - double(frontOpen)) * (now.CrossheadX - last.CrossheadX);
    last = now;
  }
  return work;
}

TEST(RunningDirection, SteamDrivesTheCrankTheWayTheWindowTurnsIt) {
  const double stroke = 2 * gear::BuiltInDesign().CrankRadius;
  for (const TKinematics kinematics : {TKinematics::Exact, TKinematics::Approximate}) {
    for (const double p : {-300.0, -150.0, 150.0, 300.0}) {
      SCOPED_TRACE(std::string(gear::KinematicsName(kinematics)) + " position " + std::to_string(p));
      const double work = SteamWorkOverATurn(kinematics, p, gear::CrankSense(p));
      // Well clear of zero: in full gear more than a stroke's worth.
      EXPECT_GT(work, 0.5 * stroke);
      EXPECT_LT(SteamWorkOverATurn(kinematics, p, -gear::CrankSense(p)), 0);
    }
  }
}

}  // namespace
