// End-to-end tests of the reversing gear in the real window: the scroll bar
// sets the caption, the direction in which the crank turns, and where the
// reversing shaft's lifting arm holds the hanger.
#include <cmath>
#include <ostream>
#include <sstream>

#include "PictureProbes.h"
#include "ProgramHarness.h"

namespace e2e {
namespace {

enum class Move { None, RightArrowOnce, ToRightEnd, ToLeftEnd };

struct ReversingCase {
  const char* Name;
  Move How;
  int Position;
  int Turn;  // +1: the crank angle grows (counter-clockwise in the view); −1: it falls
};

void PrintTo(const ReversingCase& C, std::ostream* Os) { *Os << C.Name << " (position " << C.Position << ")"; }

class ReversingTest : public ProgramTest, public ::testing::WithParamInterface<ReversingCase> {
 protected:
  /// Whether the eye where the hanger hangs from the lifting arm (both
  /// rods 50 wide) stands at the arm's end for reversing position `Position`.
  static EyeFit ArmEndEye(const Screenshot& Shot, int Position) {
    const ViewState view;
    const double ppm = view.PixelsPerMm();
    const world::Pt e = world::LiftingArmEnd(Position);
    return FindEye(Shot, view.ToClient(e.X, e.Y), world::kValveRodEyeHole * ppm,
                   (world::kValveRodEyeHole + world::kValveRodEyeOuter) / 2 * ppm);
  }

  /// Empty when the arm's end eye stands where `Position` puts it and at
  /// neither of the other places that the reversing positions −300, 0 and
  /// 300 put it; otherwise what is wrong.
  static std::string ArmEndMismatch(const Screenshot& Shot, int Position) {
    std::ostringstream out;
    const ViewState view;
    const EyeFit here = ArmEndEye(Shot, Position);
    const world::Pt e = world::LiftingArmEnd(Position);
    const PointF want = view.ToClient(e.X, e.Y);
    if (!here.Found) {
      out << "no eye at the arm's end (" << want.X << ", " << want.Y << "): " << here.Why << "; ";
    } else if (std::hypot(here.Centre.X - want.X, here.Centre.Y - want.Y) > 1.5) {
      out << "arm's end eye at (" << here.Centre.X << ", " << here.Centre.Y << "), expected (" << want.X << ", "
          << want.Y << "); ";
    }
    for (int other : {-300, 0, 300}) {
      if (std::abs(other - Position) < 10) continue;
      if (ArmEndEye(Shot, other).Found) out << "an eye also stands where position " << other << " puts the arm's end; ";
    }
    return out.str();
  }
};

TEST_P(ReversingTest, ScrollBarSetsCaptionArmEndAndRunDirection) {
  const ReversingCase& c = GetParam();
  Pause();
  Click(layout::kPreset90);
  MovePointerAway();

  switch (c.How) {
    case Move::None:
      break;
    case Move::RightArrowOnce:
      Click(layout::RightArrow());
      MovePointerAway();
      break;
    case Move::ToRightEnd:
      DragScrollBarToEnd(0, +1);
      break;
    case Move::ToLeftEnd:
      DragScrollBarToEnd(0, -1);
      break;
  }
  ASSERT_TRUE(WaitForCaption(std::to_string(c.Position)));

  // Paused at 90°, the picture shows the reversing shaft turned for the
  // position.
  const ViewState view;
  Screenshot shot;
  const world::Pt pin90 = world::CrankPin(0, 90);
  const bool placed = WaitForPicture(
      [&](const Screenshot& S) {
        return ArmEndMismatch(S, c.Position).empty() && MainRodEyeMismatch(S, view, pin90).empty();
      },
      &shot);
  ExpectInShot(placed, shot, "arm-end",
               ArmEndMismatch(shot, c.Position) + MainRodEyeMismatch(shot, view, pin90));
  KeepShot(shot, "arm-end");

  // Running again, the crank leaves 90° in the direction that the
  // position's sign sets.
  Resume();
  Screenshot moved;
  double delta = 0;
  const bool turned = WaitForPicture(
      [&](const Screenshot& S) {
        const auto a = FindDrivingCrankAngle(S);
        if (!a) return false;
        delta = AngleDelta(90, *a);
        return std::abs(delta) >= 8;
      },
      &moved);
  Pause();
  ExpectInShot(turned, moved, "running", "the crank did not turn away from 90° after the toggle was pressed");
  if (turned) {
    EXPECT_EQ(delta > 0 ? 1 : -1, c.Turn) << "the crank turned by " << delta << "° from 90°";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Positions, ReversingTest,
    ::testing::Values(ReversingCase{"MidGearTurnsClockwise", Move::None, 0, -1},
                      ReversingCase{"OneStepRightTurnsAnticlockwise", Move::RightArrowOnce, 1, +1},
                      ReversingCase{"RightEndTurnsAnticlockwise", Move::ToRightEnd, 300, +1},
                      ReversingCase{"LeftEndTurnsClockwise", Move::ToLeftEnd, -300, -1}),
    [](const ::testing::TestParamInfo<ReversingCase>& I) { return std::string(I.param.Name); });

}  // namespace
}  // namespace e2e
