// Tests of the main drive linkage (slider crank, main rod, coupling rods,
// piston rod, cylinder) as GL draws it, checked joint by joint.
#include "TreibGestaenge.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

#include "DrawnParts.h"
#include "GlCapture.h"

namespace {

using gltest::TPrimitive;
using parts::AngleDiff;
using parts::TXY;

constexpr float kCoupling = 1400, kMainRod = 2850, kCrank = 340;
constexpr double kJointTol = 0.01;  // mm: eye centres of two members meeting at one pin

// The drawn members, each found by the pins it joins in the solved pose
// (the crosshead on y = 0, the crank pin CrankRadius from the axle at the
// crank angle): the main rod between the crosshead and the crank pin, the
// front coupling rod from the crank pin (Eye[0]) back to the middle wheel's
// pin, the rear one from there, the piston rod from the crosshead; the
// cylinder's body and its piston are the two rectangles besides the rods,
// the body the longer along the stroke.
struct TDrive {
  parts::TDrawnRod FrontCoupling, RearCoupling, MainRod, PistonRod;
  parts::TDrawnPiece Body, Piston;
};

TDrive ReadDrive(const std::vector<TPrimitive>& P, TXY Crosshead, TXY CrankPin) {
  TDrive d;
  parts::TRodsAndRest found = parts::FindRods(P);
  parts::TRodPicker rods(found.Rods);
  d.MainRod = rods.Between("main rod", Crosshead, CrankPin);
  d.FrontCoupling = rods.From("front coupling rod", CrankPin);
  d.RearCoupling = rods.From("rear coupling rod", d.FrontCoupling.Eye[1].Centre);
  d.PistonRod = rods.From("piston rod", Crosshead);
  EXPECT_EQ(rods.Left(), 0u) << "rods besides the main rod, the coupling rods and the piston rod";
  std::vector<parts::TDrawnPiece> quads;
  for (const auto& piece : found.Rest) {
    if (piece.Kind == parts::TDrawnPiece::Quad && parts::ReadBar(piece).Rectangle) {
      quads.push_back(piece);
    } else {
      const TXY at = parts::Box(piece).Middle();
      ADD_FAILURE() << "a piece that is neither a rod nor a rectangle, about (" << at.X << ", " << at.Y << ")";
    }
  }
  EXPECT_EQ(quads.size(), 2u) << "rectangles besides the rods: the cylinder's body and its piston";
  if (quads.size() != 2) return d;
  const bool firstIsBody = parts::Box(quads[0]).Width() > parts::Box(quads[1]).Width();
  d.Body = quads[firstIsBody ? 0 : 1];
  d.Piston = quads[firstIsBody ? 1 : 0];
  return d;
}

class DriveTest : public ::testing::Test {
 protected:
  DriveTest() { Trigo.Degrees = true; }

  gltest::TGlCapture Cap;
  TTreibGestaenge Drive{kCoupling, kMainRod, kCrank};

  /// The drive drawn at Angle, its members found from the solved crosshead
  /// and the crank pin at Angle.
  TDrive Record(float Angle) {
    const auto prims = Cap.Record([&] { Drive.Draw(Angle); });
    return ReadDrive(prims, TXY{Drive.GetCrossheadX(), 0}, parts::Polar(TXY{0, 0}, Angle, kCrank));
  }
};

// --- The four dead-centre and quarter positions ---------------------------------

struct TDriveCase {
  float Angle;
  TXY CrankPin;
  double RodAngle, CrossheadX, PistonPosition;
};
void PrintTo(const TDriveCase& C, std::ostream* Os) { *Os << "crank at " << C.Angle; }

class DriveTableTest : public DriveTest, public ::testing::WithParamInterface<TDriveCase> {};

TEST_P(DriveTableTest, MembersMeetAtTheCrankPinAndTheCrosshead) {
  const TDriveCase c = GetParam();
  const TDrive d = Record(c.Angle);
  if (HasFailure()) return;

  EXPECT_NEAR(Drive.GetCrossheadX(), c.CrossheadX, 1e-3);
  const TXY crosshead{c.CrossheadX, 0};

  // Main rod: first eye on the crosshead, second on the crank pin.
  const auto& main = d.MainRod;
  EXPECT_POINT_NEAR(crosshead.X, crosshead.Y, main.Eye[0].Centre.X, main.Eye[0].Centre.Y,
                    kJointTol);
  EXPECT_POINT_NEAR(c.CrankPin.X, c.CrankPin.Y, main.Eye[1].Centre.X, main.Eye[1].Centre.Y,
                    kJointTol);
  EXPECT_NEAR(AngleDiff(main.Angle(), c.RodAngle), 0, 1e-3)
      << "main rod direction " << main.Angle();

  // The crank pin reached from the front coupling rod as well, and the
  // coupled wheels' pins 1400 and 2800 behind it, all at the same height.
  const auto& front = d.FrontCoupling;
  const auto& rear = d.RearCoupling;
  EXPECT_POINT_NEAR(main.Eye[1].Centre.X, main.Eye[1].Centre.Y, front.Eye[0].Centre.X, front.Eye[0].Centre.Y,
                    kJointTol);
  EXPECT_POINT_NEAR(c.CrankPin.X - 1400, c.CrankPin.Y, front.Eye[1].Centre.X, front.Eye[1].Centre.Y, kJointTol);
  EXPECT_POINT_NEAR(front.Eye[1].Centre.X, front.Eye[1].Centre.Y, rear.Eye[0].Centre.X, rear.Eye[0].Centre.Y,
                    kJointTol);
  EXPECT_POINT_NEAR(c.CrankPin.X - 2800, c.CrankPin.Y, rear.Eye[1].Centre.X, rear.Eye[1].Centre.Y, kJointTol);

  // Piston rod from the crosshead forward one stroke; the piston at the
  // cylinder's near end (3530) plus its position.
  const auto& pistonRod = d.PistonRod;
  EXPECT_POINT_NEAR(main.Eye[0].Centre.X, main.Eye[0].Centre.Y, pistonRod.Eye[0].Centre.X,
                    pistonRod.Eye[0].Centre.Y, kJointTol);
  EXPECT_POINT_NEAR(c.CrossheadX + 680, 0, pistonRod.Eye[1].Centre.X, pistonRod.Eye[1].Centre.Y,
                    kJointTol);
  EXPECT_NEAR(parts::Box(d.Piston).Middle().X, 3530 + c.PistonPosition, 1e-3) << "piston centre";
  EXPECT_NEAR(parts::Box(d.Body).X0, 3530, 1e-3) << "cylinder body from 3530";
  EXPECT_NEAR(parts::Box(d.Body).X1, 4210, 1e-3) << "to 4210";
}

INSTANTIATE_TEST_SUITE_P(Quarters, DriveTableTest,
                         ::testing::Values(TDriveCase{0, {340, 0}, 180, 3190, 680},
                                           TDriveCase{90, {0, 340}, 173.148, 2829.647, 319.647},
                                           TDriveCase{180, {-340, 0}, 180, 2510, 0},
                                           TDriveCase{270, {0, -340}, 186.852, 2829.647, 319.647}));

// --- Over a turn ------------------------------------------------------------------

TEST_F(DriveTest, CrossheadStaysWithinTheStrokeAndTheMainRodKeepsItsLength) {
  float lowest = 1e9f, highest = -1e9f;
  for (int i = 0; i < 720; ++i) {
    const float a = i * 0.5f;
    Drive.Draw(a);  // outside feedback: the solution is what is checked here
    const float x = Drive.GetCrossheadX();
    ASSERT_FALSE(std::isnan(x)) << "at " << a;
    lowest = std::min(lowest, x);
    highest = std::max(highest, x);
    const TXY pin = parts::Polar(TXY{0, 0}, a, kCrank);
    ASSERT_NEAR(parts::Dist(pin, TXY{x, 0}), kMainRod, 0.01) << "at " << a;
  }
  EXPECT_NEAR(highest, 3190, 1e-3);
  EXPECT_NEAR(lowest, 2510, 1e-3);
  EXPECT_GE(lowest, 2510 - 1e-3);
  EXPECT_LE(highest, 3190 + 1e-3);
}

class DriveAngleTest : public DriveTest, public ::testing::WithParamInterface<float> {};

TEST_P(DriveAngleTest, OppositeAnglesGiveTheSameCrossheadAndAMirroredRod) {
  const float a = GetParam();
  const TDrive up = Record(a);
  const float x = Drive.GetCrossheadX();
  const TDrive down = Record(-a);
  if (HasFailure()) return;
  EXPECT_FLOAT_EQ(Drive.GetCrossheadX(), x);
  EXPECT_NEAR(AngleDiff(down.MainRod.Angle(), 360 - up.MainRod.Angle()), 0, 1e-3)
      << "rod at " << a << ": " << up.MainRod.Angle() << ", at " << -a << ": "
      << down.MainRod.Angle();
  EXPECT_NEAR(down.MainRod.Eye[1].Centre.Y, -up.MainRod.Eye[1].Centre.Y, kJointTol);
}

TEST_P(DriveAngleTest, AFullTurnMoreGivesTheSamePicture) {
  const float a = GetParam();
  const auto once = gltest::AllVertices(Cap.Record([&] { Drive.Draw(a); }));
  const float x = Drive.GetCrossheadX();
  const auto again = gltest::AllVertices(Cap.Record([&] { Drive.Draw(a + 360); }));
  EXPECT_NEAR(Drive.GetCrossheadX(), x, 1e-3);
  ASSERT_EQ(once.size(), again.size());
  for (std::size_t i = 0; i < once.size(); ++i) {
    if (std::fabs(once[i].X - again[i].X) > 0.01f || std::fabs(once[i].Y - again[i].Y) > 0.01f) {
      ADD_FAILURE() << "vertex " << i << " at (" << once[i].X << ", " << once[i].Y << ") for " << a
                    << ", (" << again[i].X << ", " << again[i].Y << ") for " << a + 360;
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Angles, DriveAngleTest,
                         ::testing::Values(30.f, 90.f, 135.f, 200.f, 315.f));

// --- State, depth and the matrix --------------------------------------------------

TEST_F(DriveTest, CrossheadIsZeroBeforeTheFirstDraw) { EXPECT_EQ(Drive.GetCrossheadX(), 0); }

TEST_F(DriveTest, MembersStandAtTheirDepths) {
  const TDrive d = Record(60);
  if (HasFailure()) return;
  struct TCase {
    const char* Member;
    const std::vector<TPrimitive>* Primitives;
    float Z;
  } const cases[] = {
      {"front coupling rod bar", &d.FrontCoupling.Bar, -0.03f},
      {"front coupling rod eyes", &d.FrontCoupling.Eyes[0], -0.04f},
      {"rear coupling rod bar", &d.RearCoupling.Bar, -0.03f},
      {"rear coupling rod eyes", &d.RearCoupling.Eyes[1], -0.04f},
      {"main rod bar", &d.MainRod.Bar, -0.03f},
      {"main rod eyes", &d.MainRod.Eyes[1], -0.04f},
      {"piston rod bar", &d.PistonRod.Bar, 0},
      {"piston rod eyes", &d.PistonRod.Eyes[0], -0.01f},
      {"piston", &d.Piston.Triangles, 0},
      {"cylinder body", &d.Body.Triangles, 0.1f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Member);
    const auto z = parts::ZRange(*c.Primitives);
    EXPECT_NEAR(z.Min, c.Z, 1e-5);
    EXPECT_NEAR(z.Max, c.Z, 1e-5);
  }
}

TEST_F(DriveTest, DrawEndsWithTheIdentityLoaded) {
  std::vector<float> after;
  Cap.Record([&] {
    Drive.Draw(47);
    after = gltest::TGlCapture::Matrix(GL_MODELVIEW_MATRIX);
  });
  EXPECT_EQ(after, parts::Identity());
}


}  // namespace
