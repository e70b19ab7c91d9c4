// End-to-end tests of what the window offers a class: the step keys turn the
// paused crank in the running direction, read back from the picture; the
// pointer over the main rod names it in a tag; the readout panel shows in
// the corner. Each on the real program on a private Xvfb.
#include <fstream>
#include <cmath>
#include <ostream>
#include <thread>

#include "PartPlaces.h"
#include "PictureProbes.h"
#include "ProgramHarness.h"
#include "ViewPicture.h"
#include "TextAtlas.h"
#include "ViewOverlay.h"
#include "DesignFile.h"
#include "GearLinkage.h"
#include "Motion.h"
#include "Plan.h"
#include "Solver.h"

namespace e2e {
namespace {

/// A reversing position and which way the crank turns there.
struct StepCase {
  int Position;
  int Sense;  // +1: the angle grows as the engine runs
};

void PrintTo(const StepCase& C, std::ostream* Os) { *Os << "position " << C.Position; }

class StepKeysTest : public ProgramTest, public ::testing::WithParamInterface<StepCase> {
 protected:
  std::vector<std::string> ProgramCommand() const override {
    return {VALVEGEAR_PROGRAM, "--paused", "--angle", "90", "--position", std::to_string(GetParam().Position)};
  }
  void ExpectCrankAt(double Angle, const std::string& Label) {
    const ViewState view;
    const world::Pt pin = world::CrankPin(0, Angle);
    Screenshot shot;
    const bool ok =
        WaitForPicture([&](const Screenshot& S) { return MainRodEyeMismatch(S, view, pin).empty(); }, &shot);
    ExpectInShot(ok, shot, Label,
                 "driving crank pin at " + std::to_string(Angle) + "°: " + MainRodEyeMismatch(shot, view, pin));
  }
};

// n presses move the crank n degrees (Shift: n × 10) in the running
// direction; the back key as many the other way.
TEST_P(StepKeysTest, PressesMoveThePausedCrankInTheRunningDirection) {
  const int sense = GetParam().Sense;
  ExpectCrankAt(90, "start");
  PressKeys({"period", "period", "period", "period", "period"});
  ExpectCrankAt(90 + 5 * sense, "five-on");
  PressKeys({"comma", "comma"});
  ExpectCrankAt(90 + 3 * sense, "two-back");
  PressKeys({"shift+period", "shift+period"});
  ExpectCrankAt(90 + 23 * sense, "twenty-on");
  PressKeys({"shift+comma"});
  ExpectCrankAt(90 + 13 * sense, "ten-back");
}

INSTANTIATE_TEST_SUITE_P(Directions, StepKeysTest, ::testing::Values(StepCase{-150, -1}, StepCase{150, 1}),
                         [](const ::testing::TestParamInfo<StepCase>& I) {
                           return I.param.Position < 0 ? std::string("Forward") : std::string("Backward");
                         });

/// The window paused at 90° in position -150, with the names of key L.
class NamesTest : public ProgramTest {
 protected:
  std::vector<std::string> ProgramCommand() const override {
    return {VALVEGEAR_PROGRAM, "--paused", "--angle", "90", "--position", "-150", "--labels"};
  }
  /// The tag's pale fill: the rows and columns of that colour below and right
  /// of the pointer at P, as (width, height) of their box.
  static std::pair<int, int> TagSize(const Screenshot& S, PointF P) {
    int left = -1, right = -1, top = -1, bottom = -1;
    for (int y = static_cast<int>(P.Y); y < std::min(S.Height(), static_cast<int>(P.Y) + 80); ++y)
      for (int x = static_cast<int>(P.X); x < std::min(S.Width(), static_cast<int>(P.X) + 400); ++x)
        if (IsNear(S.At(x, y), 1.0, 1.0, 0.88, 3)) {
          if (left < 0 || x < left) left = x;
          right = std::max(right, x);
          if (top < 0) top = y;
          bottom = y;
        }
    if (left < 0) return {0, 0};
    return {right - left + 1, bottom - top + 1};
  }
};

TEST_F(NamesTest, ThePointerOverTheMainRodNamesIt) {
  PressKeys({"l"});  // from all the names to the pointer's alone
  // A point along the main rod, from the pose the window draws, where no
  // other part lies (the eccentric rod crosses it).
  gear::TJoints j;
  gear::MakeMotion(gear::TKinematics::Approximate, world::Design())->Pose(90, -150, j);
  parts::TPartPlaces places;
  parts::PlaceParts(world::Design(), shape::TSizes{}, j, 90, places);
  gear::TXY at{};
  bool found = false;
  for (int k = 2; k <= 8 && !found; ++k) {
    at = {j.Crosshead.X + (j.CrankPin.X - j.Crosshead.X) * k / 10, j.Crosshead.Y + (j.CrankPin.Y - j.Crosshead.Y) * k / 10};
    found = parts::PartAt(places, at.X, at.Y) == static_cast<int>(parts::TPart::MainRod);
  }
  ASSERT_TRUE(found) << "no point of the main rod is clear of the other parts";
  const PointF p = ViewState{}.ToClient(at.X, at.Y);
  // The tag's box fits the name "main rod" at the view's text size.
  const overlay::TTextAtlas text(overlay::TextPixels(layout::kView.Height));
  const int pad = std::max(2, text.PixelSize() / 5);
  const std::pair<int, int> expected{text.Width("main rod") + 2 * pad, text.LineHeight() + 2 * pad};
  Screenshot shot;
  Screenshot before = Grab();
  EXPECT_EQ(TagSize(before, p).first, 0) << "a tag before the pointer came";
  RunTool({"xdotool", "mousemove", "--window", std::to_string(WindowId), std::to_string(static_cast<int>(p.X) - 3),
           std::to_string(static_cast<int>(p.Y))},
          Ms(5000));
  RunTool({"xdotool", "mousemove", "--window", std::to_string(WindowId), std::to_string(static_cast<int>(p.X)),
           std::to_string(static_cast<int>(p.Y))},
          Ms(5000));
  const bool ok = WaitForPicture([&](const Screenshot& S) { return TagSize(S, p) == expected; }, &shot);
  const std::pair<int, int> seen = TagSize(shot, p);
  ExpectInShot(ok, shot, "tag",
               "the tag is " + std::to_string(seen.first) + "x" + std::to_string(seen.second) + ", \"main rod\" takes " +
                   std::to_string(expected.first) + "x" + std::to_string(expected.second));
  KeepShot(shot, "tag");
  // Away from the gear the tag goes.
  MovePointerAway();
  EXPECT_TRUE(WaitForPicture([&](const Screenshot& S) { return TagSize(S, p).first == 0; }, &shot));
}

/// Another gear, a linkage file of the catalogue, paused with the names.
class LinkageNamesTest : public NamesTest {
 protected:
  std::vector<std::string> ProgramCommand() const override {
    return {VALVEGEAR_PROGRAM, "--paused", "--angle",        "90", "--position", "-1",
            "--labels",        "--design", "stephenson-open"};
  }
};

// The pointer over Stephenson's main rod, a fifth of the way from its small
// end (clear of the link and the valve spindle above it), names it.
TEST_F(LinkageNamesTest, ThePointerOverAnotherGearsMainRodNamesIt) {
  PressKeys({"l"});  // the pointer's name alone
  const gear::TDesign design = gear::LoadDesignFile("stephenson-open");
  const auto motion = gear::MakeMotion(gear::TKinematics::Exact, design);
  gear::TJoints joints;
  motion->Pose(90, -1, joints);
  const auto plan = gear::PlanOf(design);
  const linkage::TXY big = motion->LinkagePose()->Points[static_cast<std::size_t>(plan->FindPoint("main_rod.big_end"))];
  const linkage::TXY small =
      motion->LinkagePose()->Points[static_cast<std::size_t>(plan->FindPoint("main_rod.small_end"))];
  const PointF p = ViewState{}.ToClient(small.X + 0.2 * (big.X - small.X), small.Y + 0.2 * (big.Y - small.Y));
  const overlay::TTextAtlas text(overlay::TextPixels(layout::kView.Height));
  const int pad = std::max(2, text.PixelSize() / 5);
  const std::pair<int, int> expected{text.Width("main rod") + 2 * pad, text.LineHeight() + 2 * pad};
  EXPECT_EQ(TagSize(Grab(), p).first, 0) << "a tag before the pointer came";
  for (const int dx : {-3, 0})
    RunTool({"xdotool", "mousemove", "--window", std::to_string(WindowId), std::to_string(static_cast<int>(p.X) + dx),
             std::to_string(static_cast<int>(p.Y))},
            Ms(5000));
  Screenshot shot;
  const bool ok = WaitForPicture([&](const Screenshot& S) { return TagSize(S, p) == expected; }, &shot);
  const std::pair<int, int> seen = TagSize(shot, p);
  ExpectInShot(ok, shot, "tag",
               "the tag is " + std::to_string(seen.first) + "x" + std::to_string(seen.second) +
                   ", \"main rod\" takes " + std::to_string(expected.first) + "x" + std::to_string(expected.second));
  KeepShot(shot, "linkage-tag");
}

// At 640 × 360 the scroll bar gives up width but keeps its arrows: a click
// on the right one moves the reverser.
class NarrowWindowTest : public ProgramTest {};

TEST_F(NarrowWindowTest, AtSixHundredFortyTheScrollBarsArrowsWork) {
  ASSERT_TRUE(RunTool({"xdotool", "windowsize", "--sync", std::to_string(WindowId), "640", "360"}, Ms(10000)).Ok());
  const int right = 640 - 8;  // the scroll bar's new right edge
  Screenshot shot;
  ASSERT_TRUE(WaitForPicture([](const Screenshot& S) { return S.Width() > 0; }, &shot));
  std::this_thread::sleep_for(Ms(300));
  Click(PointF{right - layout::kStepperWidth / 2.0, layout::kScrollBar.CentreY()});
  EXPECT_TRUE(WaitForCaption("1"));
  Click(layout::LeftArrow(), 2, Ms(300));
  EXPECT_TRUE(WaitForCaption("-1"));
}

/// What `render --fit` draws without a display at Width × Height for the
/// small screen's state, read back (empty where it could not be).
picturetest::TPicture RenderFitted(const std::string& File, int Width, int Height,
                                   const std::vector<std::string>& Design = {"--position", "-150"}) {
  std::vector<std::string> args = {"--angle", "60",     "--labels",
                                   "--fit",   "--size", std::to_string(Width) + "x" + std::to_string(Height)};
  args.insert(args.end(), Design.begin(), Design.end());
  picturetest::TPicture picture;
  EXPECT_EQ(picturetest::RenderPicture(args, File, picture), "");
  return picture;
}

}  // namespace
}  // namespace e2e

// The X calls of the small screen's test come after every other header:
// Xlib's macros (Status, None, Bool) would clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace e2e {
namespace {

/// How the analysis window comes up, and of which gear.
struct TSmallScreenCase {
  const char* Name;
  bool ByKey;  ///< opened by key E, not by --analysis
  /// The design and position, for the window and for `render` alike: the
  /// built-in gear, or a shipped gear whose editor has a group of more
  /// fields than the window's height holds.
  std::vector<std::string> Design;
  /// The screen: the 1280 × 720 of a small laptop, or the 1024 × 768 of a
  /// classroom projector.
  int ScreenWidth = 1280, ScreenHeight = 720;
  /// The desktop's font, points (0: GTK's own, 10 pt), and the least height
  /// the analysis window then needs: 340 px at 10 pt, 406 at 12 pt and
  /// 96 dpi (more at Xvfb's 100).
  int FontPoints = 0, LeastAnalysisHeight = 340;
};

void PrintTo(const TSmallScreenCase& Case, std::ostream* Out) { *Out << Case.Name; }

/// A small screen with a window manager (openbox), the program started
/// with its analysis window (--analysis) or opening it by key E.
class SmallScreenTest : public ProgramTest, public ::testing::WithParamInterface<TSmallScreenCase> {
 protected:
  ChildProcess WindowManager;
  bool ByKey() const { return GetParam().ByKey; }
  std::string ScreenSize() const override {
    return std::to_string(GetParam().ScreenWidth) + "x" + std::to_string(GetParam().ScreenHeight);
  }
  bool AtLayoutPlace() const override { return false; }
  std::vector<std::string> ProgramCommand() const override {
    // A fixed sample count, so that the view can be held against `render`.
    std::vector<std::string> command = {VALVEGEAR_PROGRAM, "--paused", "--angle", "60", "--labels", "--samples", "4"};
    command.insert(command.end(), GetParam().Design.begin(), GetParam().Design.end());
    if (!ByKey()) command.insert(command.begin() + 1, "--analysis");
    if (GetParam().FontPoints > 0) {
      // The desktop's font, as a user's GTK settings give it.
      const std::string rc = OutputDir() + "/gtkrc";
      std::ofstream(rc) << "gtk-font-name = \"DejaVu Sans " << GetParam().FontPoints << "\"\n";
      command.insert(command.begin(), {"env", "GTK2_RC_FILES=" + rc});
    }
    return command;
  }
  void BeforeProgram() override {
    std::string error;
    ASSERT_TRUE(WindowManager.Start({"openbox", "--sm-disable"}, {"DISPLAY=" + Xvfb.Name()},
                                    OutputDir() + "/openbox.out", OutputDir() + "/openbox.err", -1, &error))
        << error;
    // Up once it has said so on the root window.
    const Atom check = XInternAtom(Xvfb.X(), "_NET_SUPPORTING_WM_CHECK", False);
    for (int i = 0; i < 200; ++i) {
      Atom type = 0;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      const int got = XGetWindowProperty(Xvfb.X(), DefaultRootWindow(Xvfb.X()), check, 0, 1, False, XA_WINDOW, &type,
                                         &format, &count, &after, &data);
      if (data) XFree(data);
      if (got == 0 && count == 1) return;
      std::this_thread::sleep_for(Ms(50));
    }
    FAIL() << "openbox did not start";
  }
  void TearDown() override {
    ProgramTest::TearDown();
    WindowManager.Kill();
  }
  /// A window's client box on the screen and its frame (the window
  /// manager's _NET_FRAME_EXTENTS about it).
  struct TPlace {
    Rect Client, Frame;
  };
  TPlace PlaceOf(unsigned long W) {
    Display* x = Xvfb.X();
    XWindowAttributes a{};
    XGetWindowAttributes(x, W, &a);
    int left = 0, top = 0;
    Window child = 0;
    XTranslateCoordinates(x, W, DefaultRootWindow(x), 0, 0, &left, &top, &child);
    long e[4] = {0, 0, 0, 0};
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, W, XInternAtom(x, "_NET_FRAME_EXTENTS", False), 0, 4, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == 0 &&
        data && count == 4)
      for (int i = 0; i < 4; ++i) e[i] = reinterpret_cast<long*>(data)[i];
    if (data) XFree(data);
    TPlace p;
    p.Client = {left, top, a.width, a.height};
    p.Frame = {left - static_cast<int>(e[0]), top - static_cast<int>(e[2]), a.width + static_cast<int>(e[0] + e[1]),
               a.height + static_cast<int>(e[2] + e[3])};
    return p;
  }
  static bool Inside(const Rect& In, const Rect& Out) {
    return In.Left >= Out.Left && In.Top >= Out.Top && In.Right() <= Out.Right() && In.Bottom() <= Out.Bottom();
  }
  static bool Overlap(const Rect& A, const Rect& B) {
    return A.Left < B.Right() && B.Left < A.Right() && A.Top < B.Bottom() && B.Top < A.Bottom();
  }
  static std::string Describe(const Rect& R) {
    return std::to_string(R.Left) + "," + std::to_string(R.Top) + " " + std::to_string(R.Width) + "x" +
           std::to_string(R.Height);
  }
};

TEST_P(SmallScreenTest, BothWindowsFitTheScreenAndTheToolBarStaysUncovered) {
  const Rect screen{0, 0, GetParam().ScreenWidth, GetParam().ScreenHeight};
  TPlace before{};
  if (ByKey()) {
    // Once the window manager has fitted the main window to the screen.
    std::this_thread::sleep_for(Ms(1000));
    before = PlaceOf(WindowId);
    PressKeys({"e"});
  }
  unsigned long analysis = 0;
  for (int i = 0; i < 300 && !analysis; ++i) {
    const ToolResult r = RunTool({"xdotool", "search", "--onlyvisible", "--name", "valve gear analysis"}, Ms(5000));
    if (r.Ok()) analysis = std::strtoul(r.Output.c_str(), nullptr, 10);
    if (!analysis) std::this_thread::sleep_for(Ms(100));
  }
  ASSERT_NE(analysis, 0u) << "the analysis window did not open";
  // Once both stand still where the window manager and the program put them.
  TPlace main{}, side{};
  for (int i = 0; i < 50; ++i) {
    std::this_thread::sleep_for(Ms(100));
    const TPlace m = PlaceOf(WindowId), s = PlaceOf(analysis);
    const bool same = i > 0 && m.Frame.Left == main.Frame.Left && m.Frame.Top == main.Frame.Top &&
                      m.Frame.Width == main.Frame.Width && s.Frame.Left == side.Frame.Left &&
                      s.Frame.Top == side.Frame.Top && s.Frame.Height == side.Frame.Height;
    main = m;
    side = s;
    if (same && i > 10) break;
  }
  EXPECT_TRUE(Inside(main.Frame, screen)) << "main window " << Describe(main.Frame);
  EXPECT_TRUE(Inside(side.Frame, screen)) << "analysis window " << Describe(side.Frame);
  const Rect bars{main.Client.Left, main.Client.Top, main.Client.Width, layout::kView.Top};
  EXPECT_FALSE(Overlap(side.Frame, bars)) << "the analysis window " << Describe(side.Frame)
                                          << " covers the main window's bars " << Describe(bars);
  // The main window gave up height for it: the two stand one above the
  // other, neither over the other, the main window as wide as the screen
  // lets it be and its view still showing the gear.
  EXPECT_FALSE(Overlap(side.Frame, main.Frame))
      << "the analysis window " << Describe(side.Frame) << " covers the main window " << Describe(main.Frame);
  EXPECT_GE(main.Frame.Width, screen.Width - 2);
  EXPECT_GE(main.Client.Height - layout::kView.Top, 160) << "the main window's view";
  EXPECT_GE(side.Client.Width, 640);
  EXPECT_GE(side.Client.Height, GetParam().LeastAnalysisHeight);
  // The smaller view shows what `render --fit` draws at its size: the gear
  // fitted anew, drawn whole (not a picture of the larger view left over).
  const Rect view{main.Client.Left, main.Client.Top + layout::kView.Top, main.Client.Width,
                  main.Client.Height - layout::kView.Top};
  ASSERT_GT(view.Height, 0);
  const picturetest::TPicture rendered = RenderFitted(OutputDir() + "/render.png", view.Width, view.Height, GetParam().Design);
  ASSERT_EQ(rendered.Width, view.Width);
  picturetest::TDifference d{};
  for (int i = 0; i < 100; ++i) {
    d = picturetest::Compare(
        rendered, ViewOf(Xvfb.Grab(view.Left, view.Top, view.Width, view.Height), Rect{0, 0, view.Width, view.Height}),
        8);
    if (d.MeanAbs <= 1.0 && d.WithinFraction >= 0.995) break;
    std::this_thread::sleep_for(Ms(100));
  }
  EXPECT_LE(d.MeanAbs, 1.0) << "the view is not what render --fit draws; "
                            << SaveShot(Xvfb.Grab(0, 0, screen.Width, screen.Height), "screen");
  EXPECT_GE(d.WithinFraction, 0.995);
  // The screen as it is, for the eye (VALVEGEAR_E2E_KEEP_SHOTS).
  std::this_thread::sleep_for(Ms(1500));
  KeepShot(Xvfb.Grab(0, 0, screen.Width, screen.Height), "both-windows-" + ScreenSize());
  if (!ByKey()) return;
  // Closing the analysis window gives the main window back its place and
  // height.
  PressKeys({"e"});
  TPlace after{};
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(Ms(100));
    after = PlaceOf(WindowId);
    if (after.Client.Height == before.Client.Height && after.Client.Top == before.Client.Top) break;
  }
  EXPECT_EQ(after.Client.Left, before.Client.Left);
  EXPECT_EQ(after.Client.Top, before.Client.Top);
  EXPECT_EQ(after.Client.Width, before.Client.Width);
  EXPECT_EQ(after.Client.Height, before.Client.Height)
      << "the main window " << Describe(after.Client) << ", before the analysis window " << Describe(before.Client);
}

INSTANTIATE_TEST_SUITE_P(
    Opened, SmallScreenTest,
    ::testing::Values(TSmallScreenCase{"ByTheFlag", false, {"--position", "-150"}},
                      TSmallScreenCase{"ByKeyE", true, {"--position", "-150"}},
                      TSmallScreenCase{"ALinkageGearByTheFlag", false, {"--design", "baker", "--position", "-0.6"}},
                      TSmallScreenCase{"OnAProjectorByTheFlag", false, {"--position", "-150"}, 1024, 768},
                      TSmallScreenCase{"OnAProjectorByKeyE", true, {"--position", "-150"}, 1024, 768},
                      TSmallScreenCase{
                          "ALinkageGearOnAProjector", false, {"--design", "baker", "--position", "-0.6"}, 1024, 768},
                      TSmallScreenCase{"ALargeDesktopFont", false, {"--position", "-150"}, 1280, 720, 12, 406}),
    [](const ::testing::TestParamInfo<TSmallScreenCase>& Info) { return Info.param.Name; });

}  // namespace
}  // namespace e2e
