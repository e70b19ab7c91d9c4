// End-to-end test of `valvegear render` against the real window: the window
// started paused at a crank angle and reversing position with 4 samples, its
// view grabbed from the screen, and the picture that `render` draws of the
// same state without a display must be the same within a level or so; also
// after the key F or full screen fitted the view, against `render --fit`.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <thread>

#include "PictureFiles.h"
#include "PictureProbes.h"
#include "ProgramHarness.h"
#include "ViewPicture.h"

// Xlib last: its macros (Status, None, Bool) would clash with the names above.
#include <X11/Xlib.h>
#undef Status
#undef None
#undef Bool

namespace e2e {
namespace {

struct RenderState {
  int Angle;     // one of the tool bar's preset angles
  int Position;  // reversing position
};

void PrintTo(const RenderState& S, std::ostream* Os) { *Os << S.Angle << "° at position " << S.Position; }

/// A picture as a screenshot (for saving beside the test output).
Screenshot AsShot(const picturetest::TPicture& P) {
  Screenshot s(P.Width, P.Height);
  for (int y = 0; y < P.Height; ++y)
    for (int x = 0; x < P.Width; ++x) {
      const std::uint8_t* c = P.At(x, y);
      s.Set(x, y, {c[0], c[1], c[2]});
    }
  return s;
}

/// The window's view against what `render` draws.
class WindowAndRenderTest : public ProgramTest {
 protected:
  /// What `render` draws without a display with Flags, read back; fails
  /// the test (and gives an empty picture) when it cannot be drawn or read.
  picturetest::TPicture Render(std::vector<std::string> Flags) {
    const std::string file = OutputDir() + "/render.png";
    std::remove(file.c_str());
    Flags.insert(Flags.begin(), {"render", "-o", file});
    const picturetest::TRun run = picturetest::RunProgram(Flags, {"DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_EQ(run.Status, 0) << run.Stderr;
    EXPECT_EQ(run.Stderr, "");
    picturetest::TPicture picture;
    std::string error;
    EXPECT_TRUE(picturetest::ReadPng(file, picture, &error)) << error;
    EXPECT_FALSE(picture.HasAlpha);
    return picture;
  }

  /// Expects Picture and Window (the window's view from the screen) to be
  /// the same drawing (picturetest::kSameDrawing); a failure writes both and
  /// their difference, VALVEGEAR_E2E_KEEP_SHOTS keeps both in any case.
  void ExpectSamePicture(const picturetest::TPicture& Picture, const picturetest::TPicture& Window,
                         const std::string& Label) {
    if (std::getenv("VALVEGEAR_E2E_KEEP_SHOTS")) {
      SaveShot(AsShot(Window), Label + "-window-view");
      SaveShot(AsShot(Picture), Label + "-render");
    }
    EXPECT_TRUE(picturetest::SamePicture(Picture, Window, picturetest::kSameDrawing, OutputDir() + "/" + Label))
        << Label << " (expected: the render; actual: the window's view)";
    const picturetest::TDifference d = picturetest::Compare(Picture, Window, picturetest::kSameDrawing.Levels);
    RecordProperty(Label + "_mean_abs_diff", std::to_string(d.MeanAbs));
    RecordProperty(Label + "_within_8_levels", std::to_string(d.WithinFraction));
  }
};

class RenderEqualsWindowViewTest : public WindowAndRenderTest, public ::testing::WithParamInterface<RenderState> {
 protected:
  // A fixed sample count: left to itself the window adapts the count to its
  // frame times, and on a busy machine may drop to one sample.
  std::vector<std::string> ProgramCommand() const override {
    return {VALVEGEAR_PROGRAM,
            "--angle",
            std::to_string(GetParam().Angle),
            "--position",
            std::to_string(GetParam().Position),
            "--paused",
            "--samples",
            "4"};
  }
};

TEST_P(RenderEqualsWindowViewTest, SameStateSamePicture) {
  const RenderState state = GetParam();
  EXPECT_EQ(Caption(), std::to_string(state.Position));
  Screenshot shot;
  ASSERT_TRUE(WaitUntilViewIsStill(&shot, Ms(600))) << "the view moves although started paused; last: "
                                                    << SaveShot(shot, "window");
  // Without a display, at the view's default size.
  const picturetest::TPicture picture =
      Render({"--angle", std::to_string(state.Angle), "--position", std::to_string(state.Position)});
  ASSERT_EQ(picture.Width, layout::kView.Width);
  ASSERT_EQ(picture.Height, layout::kView.Height);
  ExpectSamePicture(picture, ViewOf(shot), "start");
}

INSTANTIATE_TEST_SUITE_P(States, RenderEqualsWindowViewTest,
                         ::testing::Values(RenderState{0, 300}, RenderState{90, -300}, RenderState{180, 0},
                                           RenderState{270, 300}),
                         [](const ::testing::TestParamInfo<RenderState>& I) {
                           return "at" + std::to_string(I.param.Angle) + "deg_position" +
                                  (I.param.Position < 0 ? "m" : "") + std::to_string(std::abs(I.param.Position));
                         });

// A linkage gear of range -1 to 1 started at a fraction: the caption reads
// it, the view shows what `render` draws there, and the reverser keys move
// it by 0.005 and 50 × 0.005, each step drawn as `render` draws it.
class FineStepsWindowTest : public WindowAndRenderTest {
 protected:
  std::vector<std::string> ProgramCommand() const override {
    return {VALVEGEAR_PROGRAM, "--design", "stephenson-open", "--angle",   "90",
            "--position",      "-0.6",     "--paused",        "--samples", "4"};
  }
  picturetest::TPicture RenderAt(const std::string& Position) {
    return Render({"--design", "stephenson-open", "--angle", "90", "--position", Position});
  }
  picturetest::TPicture StillView(const std::string& Label) {
    Screenshot shot;
    EXPECT_TRUE(WaitUntilViewIsStill(&shot, Ms(600)))
        << Label << ": the view does not stand still; last: " << SaveShot(shot, Label);
    return ViewOf(shot);
  }
};

TEST_F(FineStepsWindowTest, KeysStepTheFractionAndThePictureFollows) {
  ASSERT_TRUE(WaitForCaption("-0.600"));
  ExpectSamePicture(RenderAt("-0.6"), StillView("start"), "fraction-start");
  const struct {
    const char* Key;
    const char* Caption;
    bool Picture;  // compared with render at the caption's position
  } steps[] = {
      {"Right", "-0.595", true}, {"Next", "-0.345", false}, {"Left", "-0.350", true},  {"Prior", "-0.600", false},
      {"End", "1.000", true},    {"0", "0.000", false},     {"Home", "-1.000", false},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string("key ") + s.Key);
    PressKeys({s.Key});
    ASSERT_TRUE(WaitForCaption(s.Caption)) << "caption " << Caption();
    if (s.Picture) ExpectSamePicture(RenderAt(s.Caption), StillView(s.Caption), std::string("fraction-") + s.Caption);
  }
}

// The key F and full screen fit the whole gear into the view: what the
// window then shows is what `render --fit` draws at the view's size; R and
// leaving full screen bring the start view back.
class FitViewTest : public WindowAndRenderTest {
 protected:
  std::vector<std::string> ProgramCommand() const override {
    return {VALVEGEAR_PROGRAM, "--angle", "90", "--position", "-300", "--paused", "--samples", "4"};
  }

  /// The client once Area of it stood still.
  Screenshot StillShot(const Rect& Area, const std::string& Label) {
    Screenshot shot;
    EXPECT_TRUE(WaitUntilStill(Area, &shot, Ms(600))) << Label << ": the view does not stand still";
    return shot;
  }
  /// Waits until the window's size is Size or, with Is false, is not.
  bool WaitForSize(const std::string& Size, bool Is = true) {
    for (int i = 0; i < 200; ++i) {
      if ((WindowGeometry().find("Geometry: " + Size) != std::string::npos) == Is) return true;
      std::this_thread::sleep_for(Ms(50));
    }
    return false;
  }
  /// render's flags for the window's state, fitted, at Size (or the default).
  static std::vector<std::string> Fitted(const std::string& Size = "") {
    std::vector<std::string> flags = {"--angle", "90", "--position", "-300", "--fit"};
    if (!Size.empty()) flags.insert(flags.end(), {"--size", Size});
    return flags;
  }
};

TEST_F(FitViewTest, KeyFShowsWhatRenderFitDraws) {
  const Screenshot start = StillShot(layout::kView, "start");
  PressKeys({"f"});
  Screenshot changed;
  ASSERT_TRUE(WaitUntilViewChanges(start, &changed)) << "F did not change the view";
  ExpectSamePicture(Render(Fitted()), ViewOf(StillShot(layout::kView, "fitted")), "fitted");
  PressKeys({"r"});
  ExpectSamePicture(ViewOf(start), ViewOf(StillShot(layout::kView, "reset")), "reset");
}

TEST_F(FitViewTest, FullScreenFitsAndLeavingItBringsTheViewBack) {
  const Screenshot start = StillShot(layout::kView, "start");
  PressKeys({"F11"});
  // Without a window manager the window covers the screen (1600 × 1000);
  // the view is what the bars leave of it.
  ASSERT_TRUE(WaitForSize("1600x1000")) << WindowGeometry();
  const Rect full{0, layout::kView.Top, 1600, 1000 - layout::kView.Top};
  // The screen, as the view grows to it: drawn at that size once the
  // bottom right corner shows the background, then still.
  Screenshot screen, last;
  bool still = false;
  for (int i = 0; i < 300 && !still; ++i) {
    std::this_thread::sleep_for(Ms(100));
    screen = Xvfb.Grab(0, 0, 1600, 1000);
    still = IsNear(screen.At(1595, 995), 0.45, 0.25, 0.3, 12) && !last.Empty() &&
            screen.CountDifferences(last, 0, 0, 1600, 1000) == 0;
    last = screen;
  }
  ASSERT_TRUE(still) << "the full-screen view was not drawn, or does not stand still: "
                     << SaveShot(screen, "full-screen-late");
  ExpectSamePicture(Render(Fitted(std::to_string(full.Width) + "x" + std::to_string(full.Height))),
                    ViewOf(screen, full), "full-screen");
  PressKeys({"F11"});
  ASSERT_TRUE(WaitForSize("1600x1000", false)) << WindowGeometry();
  ExpectSamePicture(ViewOf(start), ViewOf(StillShot(layout::kView, "back")), "back");
}

// Once F has fitted the view, it stays fitted as a window manager
// (openbox) maximises and restores the window: each time the view shows
// what `render --fit` draws at the view's new size.
class FitFollowsSizeTest : public FitViewTest {
 protected:
  ChildProcess WindowManager;

  void TearDown() override {
    FitViewTest::TearDown();
    WindowManager.Kill();
  }
  /// Starts openbox on the display and waits until it has framed the window.
  bool StartWindowManager() {
    std::string error;
    if (!WindowManager.Start({"openbox", "--sm-disable"}, {"DISPLAY=" + Xvfb.Name()}, OutputDir() + "/openbox.out",
                             OutputDir() + "/openbox.err", -1, &error)) {
      ADD_FAILURE() << error;
      return false;
    }
    for (int i = 0; i < 200; ++i) {
      Window root = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      if (XQueryTree(Xvfb.X(), WindowId, &root, &parent, &children, &count)) {
        if (children) XFree(children);
        if (parent != root) return true;
      }
      std::this_thread::sleep_for(Ms(50));
    }
    ADD_FAILURE() << "openbox did not frame the window";
    return false;
  }
  /// Asks the window manager to maximise the window or to restore it, as
  /// its title bar's button does (_NET_WM_STATE).
  void Maximise(bool On) {
    Display* x = Xvfb.X();
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = WindowId;
    e.xclient.message_type = XInternAtom(x, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = On ? 1 : 0;  // add or remove
    e.xclient.data.l[1] = static_cast<long>(XInternAtom(x, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    e.xclient.data.l[2] = static_cast<long>(XInternAtom(x, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    e.xclient.data.l[3] = 1;
    XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(x);
  }
  /// The view's rectangle on the screen: the client area below the bars.
  Rect ViewOnScreen() {
    XWindowAttributes a{};
    XGetWindowAttributes(Xvfb.X(), WindowId, &a);
    int left = 0, top = 0;
    Window child = 0;
    XTranslateCoordinates(Xvfb.X(), WindowId, DefaultRootWindow(Xvfb.X()), 0, 0, &left, &top, &child);
    return {left, top + layout::kView.Top, a.width, a.height - layout::kView.Top};
  }
  /// Waits until the view has WantWidth (or, with 0, any width but
  /// NotWidth) and shows what `render --fit` draws at its size; expects that
  /// within the timeout (a busy machine may take a while to repaint).
  void ExpectFittedAt(int WantWidth, int NotWidth, const std::string& Label) {
    Rect v{}, rendered{};
    picturetest::TPicture picture, window;
    bool same = false;
    for (int i = 0; i < 300 && !same; ++i) {
      std::this_thread::sleep_for(Ms(100));
      v = ViewOnScreen();
      if ((WantWidth && v.Width != WantWidth) || v.Width == NotWidth || v.Width <= 0 || v.Height <= 0) continue;
      if (v.Width != rendered.Width || v.Height != rendered.Height) {
        picture = Render(Fitted(std::to_string(v.Width) + "x" + std::to_string(v.Height)));
        rendered = v;
      }
      window = ViewOf(Xvfb.Grab(v.Left, v.Top, v.Width, v.Height), Rect{0, 0, v.Width, v.Height});
      same = picturetest::Within(picturetest::Compare(picture, window, picturetest::kSameDrawing.Levels),
                                 picturetest::kSameDrawing);
    }
    ASSERT_GT(rendered.Width, 0) << Label << ": the view did not take its size (" << v.Width << "x" << v.Height
                                 << "): " << WindowGeometry();
    ExpectSamePicture(picture, window, Label);
  }
};

TEST_F(FitFollowsSizeTest, AfterFMaximisingAndRestoringKeepTheGearFitted) {
  ASSERT_TRUE(StartWindowManager());
  const Rect start = ViewOnScreen();
  ASSERT_EQ(start.Width, layout::kView.Width);
  PressKeys({"f"});
  ExpectFittedAt(start.Width, 0, "fitted");
  Maximise(true);
  ExpectFittedAt(0, start.Width, "maximised");
  Maximise(false);
  ExpectFittedAt(start.Width, 0, "restored");
}

}  // namespace
}  // namespace e2e
