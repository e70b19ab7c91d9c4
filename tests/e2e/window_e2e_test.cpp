// End-to-end tests of the program's window: the caption and the scroll bar's
// arrows, where the controls stand, the background gradient, the timer
// toggle, the speed buttons, the angle presets and closing the window.
#include <cmath>
#include <sstream>
#include <thread>

#include "PictureProbes.h"
#include "ProgramHarness.h"

namespace e2e {
namespace {

using WindowTest = ProgramTest;

const Rgb kPanelFace{220, 218, 213};  // the controls' background in the default theme

bool DiffersFromFace(Rgb C) {
  return std::abs(C.R - kPanelFace.R) + std::abs(C.G - kPanelFace.G) + std::abs(C.B - kPanelFace.B) > 24;
}

/// The bounding box of the pixels inside `Area` that are not the panel face.
struct Ink {
  bool Any = false;
  int Left = 1 << 20, Top = 1 << 20, Right = -1, Bottom = -1;  // inclusive
};
Ink InkIn(const Screenshot& Shot, const Rect& Area) {
  Ink ink;
  for (int y = Area.Top; y < Area.Bottom(); ++y)
    for (int x = Area.Left; x < Area.Right(); ++x)
      if (DiffersFromFace(Shot.At(x, y))) {
        ink.Any = true;
        ink.Left = std::min(ink.Left, x);
        ink.Right = std::max(ink.Right, x);
        ink.Top = std::min(ink.Top, y);
        ink.Bottom = std::max(ink.Bottom, y);
      }
  return ink;
}
Rect Grow(const Rect& R, int By) { return {R.Left - By, R.Top - By, R.Width + 2 * By, R.Height + 2 * By}; }
std::string Show(const Ink& I) {
  std::ostringstream s;
  s << "x " << I.Left << ".." << I.Right << ", y " << I.Top << ".." << I.Bottom;
  return s.str();
}

TEST_F(WindowTest, CaptionStartsAtZeroAndFollowsTheScrollBarArrows) {
  EXPECT_EQ(Caption(), "0");
  const struct {
    PointF Arrow;
    const char* Caption;
  } steps[] = {
      {layout::RightArrow(), "1"},
      {layout::LeftArrow(), "0"},
      {layout::LeftArrow(), "-1"},
      {layout::RightArrow(), "0"},
  };
  for (const auto& step : steps) {
    Click(step.Arrow);
    if (!WaitForCaption(step.Caption)) break;
  }
}

/// What is wrong with the controls in `Shot`; empty when each stands where
/// the layout puts it.
std::string ControlMismatches(const Screenshot& Shot) {
  std::ostringstream out;
  // The framed controls of the panel: their frames fill their rectangles
  // exactly, and the panel face shows all round them.
  const struct {
    const char* Name;
    Rect Where;
  } framed[] = {
      {"+", layout::kPlus},
      {"-", layout::kMinus},
      {"Timer on/off", layout::kToggle},
      {"scroll bar", layout::kScrollBar},
  };
  for (const auto& c : framed) {
    const Ink ink = InkIn(Shot, Grow(c.Where, 4));
    const Rect& r = c.Where;
    if (!(ink.Any && std::abs(ink.Left - r.Left) <= 1 && std::abs(ink.Right - (r.Right() - 1)) <= 1 &&
          std::abs(ink.Top - r.Top) <= 1 && std::abs(ink.Bottom - (r.Bottom() - 1)) <= 1))
      out << c.Name << ": drawn at " << Show(ink) << ", expected x " << r.Left << ".." << r.Right() - 1 << ", y "
          << r.Top << ".." << r.Bottom() - 1 << "\n";
  }

  // The tool bar's buttons are flat: their captions (and the separator's
  // line) lie inside their rectangles, centred in them.
  const struct {
    const char* Name;
    Rect Where;
  } flat[] = {
      {"ToolButton1", layout::kToolButton1}, {"separator", layout::kSeparator}, {"0°", layout::kPreset0},
      {"90°", layout::kPreset90},           {"180°", layout::kPreset180},      {"270°", layout::kPreset270},
  };
  for (const auto& c : flat) {
    const Ink ink = InkIn(Shot, c.Where);
    const Rect& r = c.Where;
    const double cx = (ink.Left + ink.Right + 1) / 2.0, cy = (ink.Top + ink.Bottom + 1) / 2.0;
    if (!(ink.Any && std::abs(cx - r.CentreX()) <= 3 && std::abs(cy - r.CentreY()) <= 3))
      out << c.Name << ": drawn at " << Show(ink) << ", expected centred on (" << r.CentreX() << ", "
          << r.CentreY() << ")\n";
  }

  // The band container and the panel are framed bands across the window:
  // a frame line on their first and last rows, the face between.
  for (const Rect& band : {layout::kCoolBar, layout::kPanel}) {
    const int x = layout::kClientWidth / 2;
    if (!(DiffersFromFace(Shot.At(x, band.Top)) && DiffersFromFace(Shot.At(x, band.Bottom() - 1)) &&
          !DiffersFromFace(Shot.At(x, band.Top + 3)) && !DiffersFromFace(Shot.At(x, band.Bottom() - 4))))
      out << "band at rows " << band.Top << ".." << band.Bottom() - 1 << ": rows read "
          << Describe(Shot.At(x, band.Top)) << " " << Describe(Shot.At(x, band.Top + 3)) << " "
          << Describe(Shot.At(x, band.Bottom() - 4)) << " " << Describe(Shot.At(x, band.Bottom() - 1)) << "\n";
  }
  return out.str();
}

TEST_F(WindowTest, ControlsStandWhereTheLayoutPutsThem) {
  MovePointerAway();
  Screenshot shot;
  // Generous: a busy machine may paint the controls well after the view.
  const bool ok = WaitForPicture([](const Screenshot& S) { return ControlMismatches(S).empty(); }, &shot, Ms(30000));
  ExpectInShot(ok, shot, "controls", ControlMismatches(shot));
  KeepShot(shot, "controls");
}

TEST_F(WindowTest, ViewShowsTheFourCornerGradientFromRow74) {
  struct Colour {
    double R, G, B;
  };
  const Colour bottomLeft{0.4, 0.2, 0.3}, bottomRight{0.45, 0.25, 0.3}, topRight{0.4, 0.25, 0.53},
      topLeft{0.45, 0.2, 0.35};
  auto mix = [](Colour A, Colour B) { return Colour{(A.R + B.R) / 2, (A.G + B.G) / 2, (A.B + B.B) / 2}; };
  const Rect v = layout::kView;
  const int l = v.Left + 2, r = v.Right() - 3, t = v.Top + 2, b = v.Bottom() - 3;
  const int mx = v.Left + v.Width / 2, my = v.Top + v.Height / 2;
  // Corners, and the middles of the edges (linear between two corners),
  // all away from the mechanism.
  const struct {
    const char* Name;
    int X, Y;
    Colour Want;
  } probes[] = {
      {"top left", l, t, topLeft},
      {"top right", r, t, topRight},
      {"bottom left", l, b, bottomLeft},
      {"bottom right", r, b, bottomRight},
      {"top middle", mx, t, mix(topLeft, topRight)},
      {"bottom middle", mx, b, mix(bottomLeft, bottomRight)},
      {"left middle", l, my, mix(topLeft, bottomLeft)},
      {"right middle", r, my, mix(topRight, bottomRight)},
  };
  const Screenshot shot = Grab();
  KeepShot(shot, "start");
  for (const auto& p : probes) {
    const Rgb got = shot.At(p.X, p.Y);
    std::ostringstream what;
    what << p.Name << " of the view at (" << p.X << ", " << p.Y << ") is " << Describe(got) << ", expected ("
         << p.Want.R * 255 << ", " << p.Want.G * 255 << ", " << p.Want.B * 255 << ")";
    ExpectInShot(IsNear(got, p.Want.R, p.Want.G, p.Want.B, 4), shot, "gradient", what.str());
  }
  // The view begins at row 74: the panel's frame above it, gradient from it.
  const Rgb above = shot.At(l, v.Top - 1), first = shot.At(l, v.Top);
  ExpectInShot(!IsNear(above, topLeft.R, topLeft.G, topLeft.B, 12) && IsNear(first, topLeft.R, topLeft.G, topLeft.B, 4),
               shot, "gradient",
               "row 73 reads " + Describe(above) + " and row 74 " + Describe(first) + "; the view must start at row 74");
}

TEST_F(WindowTest, TheToggleStopsAndRestartsTheAnimation) {
  Screenshot before = Grab(), after;
  ExpectInShot(WaitUntilViewChanges(before, &after), after, "running",
               "the picture does not change while the toggle is pressed");

  Pause();
  const Screenshot still = Grab();
  std::this_thread::sleep_for(Ms(500));  // 25 ticks
  const Screenshot later = Grab();
  const Rect v = layout::kView;
  const long changed = later.CountDifferences(still, v.Left, v.Top, v.Width, v.Height);
  ExpectInShot(changed == 0, later, "paused",
               std::to_string(changed) + " pixels changed over 0.5 s with the toggle released");

  Resume();
  ExpectInShot(WaitUntilViewChanges(later, &after), after, "resumed",
               "the picture stays still after the toggle was pressed again");
}

TEST_F(WindowTest, APresetWhilePausedShowsThatCrankAngle) {
  Pause();
  const ViewState view;
  for (const auto& preset : {std::make_pair(90, layout::kPreset90), std::make_pair(270, layout::kPreset270),
                             std::make_pair(0, layout::kPreset0), std::make_pair(180, layout::kPreset180)}) {
    SCOPED_TRACE("preset " + std::to_string(preset.first));
    Click(preset.second);
    MovePointerAway();
    const world::Pt pin = world::CrankPin(0, preset.first);
    Screenshot shot;
    const bool ok = WaitForPicture([&](const Screenshot& S) { return MainRodEyeMismatch(S, view, pin).empty(); },
                                   &shot);
    ExpectInShot(ok, shot, "preset-" + std::to_string(preset.first),
                 "driving crank pin: " + MainRodEyeMismatch(shot, view, pin));
    KeepShot(shot, "preset-" + std::to_string(preset.first));
  }
}

/// The window with the frame counter preloaded, so that the step per tick is
/// measured against the time of the tick each frame shows.
class WindowTickTest : public ProgramTest {
 protected:
  bool CountsFrames() const override { return true; }
};

TEST_F(WindowTickTest, SpeedButtonsScaleTheStepPerTick) {
  // Each press multiplies ("+") or divides ("-") the step by 1.1. The
  // presses are spaced well apart: a busy program may miss rapid ones.
  const int presses = 12;
  const Ms spacing(300);
  const double factor = std::pow(1.1, presses);
  // The program handles input in order: once a step right and back on the
  // scroll bar shows in the caption, every press before it has been handled.
  auto settle = [this] {
    Click(layout::RightArrow());
    WaitForCaption("1", Ms(60000));
    Click(layout::LeftArrow());
    WaitForCaption("0", Ms(60000));
  };
  // Zoomed in about twice, so that the crank pin's angle is found to about
  // a quarter of a degree.
  ViewState view;
  Wheel({150, 120}, 14);
  view.Wheel(14);
  MovePointerAway();
  Screenshot zoomed;
  ASSERT_TRUE(WaitForPicture([&](const Screenshot& S) { return FindDrivingCrankAngle(S, view).has_value(); },
                             &zoomed))
      << "no crank pin where the zoomed view puts it: " << SaveShot(zoomed, "zoomed");

  // The slope of the angle against the frames' tick times over two
  // seconds (about a hundred ticks, each angle to about a quarter of a
  // degree) gives each step to about 1 %.
  const auto initial = MeasureStepPerTick(Ms(2000), view);
  Click(layout::kMinus, presses, spacing);
  settle();
  const auto slow = MeasureStepPerTick(Ms(2000), view);
  Click(layout::kPlus, presses, spacing);
  settle();
  const auto restored = MeasureStepPerTick(Ms(2000), view);
  ASSERT_TRUE(initial && slow && restored);

  // Position 0 turns the crank clockwise: the angle falls (clockwise in the view) by
  // 3.10344° per tick at first.
  EXPECT_NEAR(*initial, -3.10344, 0.05);
  EXPECT_LT(*slow, 0);
  EXPECT_NEAR(*initial / *slow, factor, 0.03 * factor)
      << "steps " << *initial << "° and, after \"-\" ×" << presses << ", " << *slow << "°";
  EXPECT_NEAR(*restored / *slow, factor, 0.03 * factor)
      << "steps " << *slow << "° and, after \"+\" ×" << presses << ", " << *restored << "°";
}

TEST_F(WindowTest, ClosingWhileRunningEndsTheProgramCleanly) { CloseAndExpectCleanExit(); }

TEST_F(WindowTest, ClosingWhilePausedEndsTheProgramCleanly) {
  Pause();
  CloseAndExpectCleanExit();
}

}  // namespace
}  // namespace e2e
