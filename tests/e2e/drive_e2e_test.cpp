// End-to-end tests of the drive side in the real window: the three wheels'
// tyres and crank pins where the view's mapping puts them at each angle
// preset, and the picture following a left-button drag and the mouse wheel.
#include "PictureProbes.h"
#include "ProgramHarness.h"

namespace e2e {
namespace {

class DriveSideTest : public ProgramTest {
 protected:
  /// What is wrong with the drive side in `Shot` for crank angle `Angle`
  /// under the view state `View`; empty when the tyres of all three wheels
  /// (probed along directions that no rod crosses at the presets) and their
  /// crank pins stand where they must.
  static std::string DriveMismatches(const Screenshot& Shot, double Angle, const ViewState& View) {
    return e2e::DriveMismatches(Shot, Angle, View, {45.0, 90.0, 135.0, 225.0, 270.0, 315.0});
  }

  /// Waits until the drive side shows `Angle` under `View`; a failure with
  /// the screenshot saved as `Label` when it does not.
  void ExpectDrive(double Angle, const ViewState& View, const std::string& Label) {
    Screenshot shot;
    const bool ok =
        WaitForPicture([&](const Screenshot& S) { return DriveMismatches(S, Angle, View).empty(); }, &shot);
    ExpectInShot(ok, shot, Label, "crank angle " + std::to_string(Angle) + ":\n" + DriveMismatches(shot, Angle, View));
    KeepShot(shot, Label);
  }

  void ClickPreset(int Angle) {
    const Rect r = Angle == 0    ? layout::kPreset0
                   : Angle == 90 ? layout::kPreset90
                   : Angle == 180 ? layout::kPreset180
                                  : layout::kPreset270;
    Click(r);
    MovePointerAway();
  }
};

TEST_F(DriveSideTest, WheelsAndCrankPinsStandWhereTheViewPutsThemAtEachPreset) {
  Pause();
  for (int angle : {0, 90, 180, 270}) {
    SCOPED_TRACE("preset " + std::to_string(angle));
    ClickPreset(angle);
    ExpectDrive(angle, ViewState{}, "preset-" + std::to_string(angle));
  }
}

TEST_F(DriveSideTest, ALeftButtonDragPansThePicture) {
  Pause();
  ClickPreset(90);
  ViewState view;
  ExpectDrive(90, view, "before-drag");

  // Each drag pans by 0.005 normalised units per pointer pixel, so the
  // picture moves by 0.005 × height / 2 ≈ 1.1 pixels per pixel dragged on
  // both axes. A drag with Ctrl held pans nothing.
  const struct {
    int Dx, Dy;
    std::vector<std::string> Keys;
    bool Pans;
  } drags[] = {
      {40, -25, {}, true},
      {-90, 30, {}, true},
      {60, 20, {"ctrl"}, false},
      {25, 35, {}, true},
  };
  const PointF start{300, 420};
  int n = 0;
  for (const auto& d : drags) {
    const std::string label = "drag-" + std::to_string(++n);
    SCOPED_TRACE(label + (d.Pans ? "" : " with ctrl"));
    Drag(start, {start.X + d.Dx, start.Y + d.Dy}, d.Keys);
    MovePointerAway();
    if (d.Pans) {
      view.Drag(d.Dx, d.Dy);
    } else {
      Screenshot shot;
      ASSERT_TRUE(WaitUntilViewIsStill(&shot));
    }
    ExpectDrive(90, view, label);
  }
}

TEST_F(DriveSideTest, TheMouseWheelZoomsAboutTheModelOrigin) {
  Pause();
  ClickPreset(0);
  ViewState view;
  ExpectDrive(0, view, "before-zoom");
  // Far from the origin's pixel: the zoom ignores where the pointer is.
  const PointF pointer{150, 120};
  for (int notches : {1, 2, -3, -1}) {
    SCOPED_TRACE("wheel " + std::to_string(notches));
    Wheel(pointer, notches);
    MovePointerAway();
    view.Wheel(notches);
    ExpectDrive(0, view, "wheel-" + std::to_string(notches));
  }
}

}  // namespace
}  // namespace e2e
