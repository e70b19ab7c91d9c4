// End-to-end tests of the window's command-line flags: the start state they
// give the real window (caption, crank angle, motion, step, full screen,
// kinematics); and the window's own icon.
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "PictureFiles.h"
#include "PictureProbes.h"
#include "ProgramHarness.h"
#include "ViewPicture.h"

// Last: Xlib defines macros (Status, None, Bool) that the headers above use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace e2e {
namespace {

class StartPausedAtAngleAndPositionTest : public ProgramTest {
 protected:
  std::vector<std::string> ProgramCommand() const override {
    return {VALVEGEAR_PROGRAM, "--angle", "90", "--position", "-150", "--paused"};
  }
};

// The program's icon on its window: with no icon theme that has it (the
// program runs from the build tree), the build's copy of the PNGs, each size
// pixel for pixel.
TEST_F(StartPausedAtAngleAndPositionTest, TheWindowHasTheProgramsIcon) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom icon = XInternAtom(Xvfb.X(), "_NET_WM_ICON", False);
  ASSERT_EQ(XGetWindowProperty(Xvfb.X(), WindowId, icon, 0, 1 << 22, False, XA_CARDINAL, &type, &format, &count,
                               &after, &data),
            Success);
  ASSERT_NE(data, nullptr) << "the window has no icon";
  // Xlib hands 32-bit items as longs: width, height, then ARGB rows, per size.
  std::vector<unsigned long> items(reinterpret_cast<unsigned long*>(data),
                                   reinterpret_cast<unsigned long*>(data) + count);
  XFree(data);
  int sizes = 0;
  for (std::size_t at = 0; at + 2 <= items.size();) {
    const unsigned long w = items[at], h = items[at + 1];
    ASSERT_LE(at + 2 + w * h, items.size());
    picturetest::TPicture png;
    std::string error;
    const std::string path = std::string(VALVEGEAR_ICONS) + "/" + std::to_string(w) + "x" + std::to_string(h) +
                             "/apps/" + VALVEGEAR_APP_ID + ".png";
    ASSERT_TRUE(picturetest::ReadPng(path, png, &error)) << "an icon of " << w << "x" << h << ": " << error;
    ASSERT_EQ(png.Width, static_cast<int>(w));
    long differing = 0;
    for (unsigned long y = 0; y < h; ++y)
      for (unsigned long x = 0; x < w; ++x) {
        const unsigned long argb = items[at + 2 + y * w + x];
        const std::uint8_t* p = png.At(static_cast<int>(x), static_cast<int>(y));
        const int a = png.HasAlpha ? p[3] : 255;
        if (static_cast<int>((argb >> 24) & 0xff) != a) ++differing;
        else if (a != 0 && (static_cast<int>((argb >> 16) & 0xff) != p[0] ||
                            static_cast<int>((argb >> 8) & 0xff) != p[1] || static_cast<int>(argb & 0xff) != p[2]))
          ++differing;
      }
    EXPECT_EQ(differing, 0) << "pixels of the " << w << "x" << h << " icon differ from " << path;
    ++sizes;
    at += 2 + w * h;
  }
  EXPECT_GE(sizes, 5);
}

TEST_F(StartPausedAtAngleAndPositionTest, ShowsThatStateAndStandsStill) {
  EXPECT_EQ(Caption(), "-150");
  Screenshot shot;
  ExpectInShot(WaitUntilViewIsStill(&shot, Ms(800)), shot, "paused", "the picture moves although started paused");
  const ViewState view;
  const std::string mismatch = MainRodEyeMismatch(shot, view, world::CrankPin(0, 90));
  ExpectInShot(mismatch.empty(), shot, "angle-90", "driving crank pin at 90°: " + mismatch);
  // The toggle is released: pressing it starts the crank turning.
  Resume();
  Screenshot after;
  ExpectInShot(WaitUntilViewChanges(shot, &after), after, "resumed", "the picture stays still after the toggle");
}

class StartAnticlockwiseWithStepTest : public ProgramTest {
 protected:
  bool CountsFrames() const override { return true; }
  std::vector<std::string> ProgramCommand() const override {
    return {VALVEGEAR_PROGRAM, "--step", "10", "--position", "300"};
  }
};

TEST_F(StartAnticlockwiseWithStepTest, TurnsAnticlockwiseByTheStep) {
  EXPECT_EQ(Caption(), "300");
  const auto step = MeasureStepPerTick(Ms(800));
  ASSERT_TRUE(step.has_value());
  EXPECT_NEAR(*step, 10.0, 0.5);
}

/// A fifth of the range in some channel: edges smoothed a little differently
/// stay below that, a rod drawn elsewhere does not.
constexpr int kKinematicsLevels = 51;

/// Pixels of the view in `Shot` that differ from `Picture` by more than
/// kKinematicsLevels in some channel; all of them when the sizes differ.
long DifferingPixels(const Screenshot& Shot, const picturetest::TPicture& Picture) {
  return picturetest::Compare(Picture, ViewOf(Shot), kKinematicsLevels).Differing;
}

/// A window started paused at crank 200° and position -300, and what
/// "valvegear render" draws of that state.
class KinematicsPictureTest : public ProgramTest {
 protected:
  /// The view as "valvegear render" draws it with `Kinematics`.
  picturetest::TPicture Render(const std::string& Kinematics) {
    const std::string file = OutputDir() + "/render-" + Kinematics + ".png";
    const ToolResult run = RunTool({VALVEGEAR_PROGRAM, "render", "-o", file, "--kinematics", Kinematics, "--angle",
                                    "200", "--position", "-300"},
                                   Ms(60000));
    EXPECT_TRUE(run.Ok()) << run.Output;
    picturetest::TPicture picture;
    std::string error;
    EXPECT_TRUE(picturetest::ReadPng(file, picture, &error)) << error;
    return picture;
  }
  /// What a failed check of the view in Shot shows: against each render, the
  /// count of differing pixels and the pictures with their difference, as
  /// Label-exact-*.png and Label-approximate-*.png.
  std::string Against(const Screenshot& Shot, const picturetest::TPicture& Exact, const picturetest::TPicture& Quick,
                      const std::string& Label) {
    const picturetest::TPicture view = ViewOf(Shot);
    return "\n  against the exact render: " +
           picturetest::ExplainDifference(Exact, view, kKinematicsLevels, OutputDir() + "/" + Label + "-exact") +
           "\n  against the approximate render: " +
           picturetest::ExplainDifference(Quick, view, kKinematicsLevels, OutputDir() + "/" + Label + "-approximate");
  }
};

// --kinematics: the window's view is the picture that "valvegear render"
// draws of the same state with the same kinematics, and not the one it draws
// with the other. At position -300 and crank 200° the two schemes put
// the combination lever's top pin 56 mm (some 9 px) apart, and the valve
// gear's rods and eyes differ over a few thousand pixels.
class StartWithKinematicsTest : public KinematicsPictureTest, public ::testing::WithParamInterface<const char*> {
 protected:
  std::vector<std::string> ProgramCommand() const override {
    return {VALVEGEAR_PROGRAM, "--kinematics", GetParam(),  "--paused", "--angle", "200",
            "--position",      "-300",         "--samples", "4"};
  }
};

TEST_P(StartWithKinematicsTest, ShowsTheGearOfThoseKinematics) {
  const bool exactAsked = std::string(GetParam()) == "exact";
  const picturetest::TPicture exact = Render("exact"), quick = Render("approximate");
  Screenshot shot;
  ASSERT_TRUE(WaitUntilViewIsStill(&shot, Ms(800)));
  const long offAsked = DifferingPixels(shot, exactAsked ? exact : quick);
  const long offOther = DifferingPixels(shot, exactAsked ? quick : exact);
  // Measured: none against the asked kinematics, about 2600 against the other.
  EXPECT_TRUE(offOther > 1000 && offAsked * 10 < offOther)
      << GetParam() << " kinematics asked" << Against(shot, exact, quick, std::string("kinematics-") + GetParam());
}

INSTANTIATE_TEST_SUITE_P(Flags, StartWithKinematicsTest, ::testing::Values("exact", "approximate"),
                         [](const ::testing::TestParamInfo<const char*>& I) { return std::string(I.param); });

// Key K while the window runs: started in the quick scheme (no flag), K
// switches the view to the picture `render --kinematics exact` draws of the
// same state, and K again back to the quick scheme's.
class KinematicsKeyTest : public KinematicsPictureTest {
 protected:
  std::vector<std::string> ProgramCommand() const override {
    return {VALVEGEAR_PROGRAM, "--paused", "--angle", "200", "--position", "-300", "--samples", "4"};
  }
};

TEST_F(KinematicsKeyTest, KSwitchesTheViewBetweenTheQuickSchemeAndRigidRods) {
  const picturetest::TPicture exact = Render("exact"), quick = Render("approximate");
  Screenshot shot;
  ASSERT_TRUE(WaitUntilViewIsStill(&shot, Ms(800)));
  EXPECT_LT(DifferingPixels(shot, quick) * 10, DifferingPixels(shot, exact))
      << Against(shot, exact, quick, "kinematics-start");
  PressKeys({"k"});
  ASSERT_TRUE(
      WaitForPicture([&](const Screenshot& S) { return DifferingPixels(S, exact) * 10 < DifferingPixels(S, quick); },
                     &shot, Ms(10000)))
      << Against(shot, exact, quick, "kinematics-k");
  ASSERT_TRUE(WaitUntilViewIsStill(&shot, Ms(800)));
  const long offExact = DifferingPixels(shot, exact), offQuick = DifferingPixels(shot, quick);
  EXPECT_TRUE(offQuick > 1000 && offExact * 10 < offQuick)
      << "after K" << Against(shot, exact, quick, "kinematics-key");
  PressKeys({"k"});
  ASSERT_TRUE(
      WaitForPicture([&](const Screenshot& S) { return DifferingPixels(S, quick) * 10 < DifferingPixels(S, exact); },
                     &shot, Ms(10000)))
      << Against(shot, exact, quick, "kinematics-k-again");
}

/// A private display for a test that starts the program itself, with the
/// logs in a folder named after the test suite; DISPLAY names it.
class OwnDisplayTest : public ::testing::Test {
 protected:
  VirtualDisplay Xvfb;
  std::string Dir;
  void SetUp() override {
    Dir =
        std::string(E2E_OUTPUT_DIR) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
    ASSERT_EQ(RunTool({"mkdir", "-p", Dir}, Ms(5000)).ExitCode, 0);
    std::string error;
    ASSERT_TRUE(Xvfb.Start(Dir + "/xvfb.log", &error)) << error;
    setenv("DISPLAY", Xvfb.Name().c_str(), 1);
  }
  /// Program's visible window, or 0 while it shows none.
  static unsigned long VisibleWindowOf(const ChildProcess& Program) {
    const ToolResult r =
        RunTool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(Program.Pid())}, Ms(5000));
    return r.Ok() ? std::strtoul(r.Output.c_str(), nullptr, 10) : 0;
  }
};

// Full screen from the start: the window covers the screen (1600 × 1000)
// from its first appearance and still closes cleanly.
class StartFullScreenTest : public OwnDisplayTest {};

TEST_F(StartFullScreenTest, CoversTheScreenAndClosesCleanly) {
  std::string error;
  ChildProcess program;
  ASSERT_TRUE(program.Start({VALVEGEAR_PROGRAM, "--fullscreen"}, {"DISPLAY=" + Xvfb.Name()}, Dir + "/program.stdout",
                            Dir + "/program.stderr", -1, &error))
      << error;
  unsigned long window = 0;
  std::string geometry;
  for (int i = 0; i < 400; ++i) {
    ASSERT_TRUE(program.Running()) << "the program ended before showing its window";
    if (window == 0) window = VisibleWindowOf(program);
    if (window != 0) {
      geometry = RunTool({"xdotool", "getwindowgeometry", std::to_string(window)}, Ms(5000)).Output;
      if (geometry.find("Position: 0,0") != std::string::npos &&
          geometry.find("Geometry: 1600x1000") != std::string::npos)
        break;
    }
    std::this_thread::sleep_for(Ms(100));
  }
  ASSERT_NE(window, 0u) << "no visible window";
  EXPECT_NE(geometry.find("Geometry: 1600x1000"), std::string::npos) << geometry;
  ASSERT_TRUE(Xvfb.SendDeleteWindow(window));
  int status = 0;
  ASSERT_TRUE(program.WaitExit(Ms(20000), &status)) << "the program did not end after its window was closed";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}

// A fixed --samples count the display's driver does not offer is refused
// before any window, with the line render gives and status 2; a count it
// names as offered opens the window.
class StartWithSamplesTest : public OwnDisplayTest {};

TEST_F(StartWithSamplesTest, ACountTheDriverLacksIsRefusedAndOneItOffersOpens) {
  std::string error;
  // Runs the window with --samples Count: its stderr once it ended by
  // itself, or "" once its window showed (then it is closed).
  const auto run = [&](int Count, int& WaitStatus) {
    const std::string base = Dir + "/samples-" + std::to_string(Count);
    ChildProcess program;
    EXPECT_TRUE(program.Start({VALVEGEAR_PROGRAM, "--samples", std::to_string(Count)}, {"DISPLAY=" + Xvfb.Name()},
                              base + ".stdout", base + ".stderr", -1, &error))
        << error;
    for (int i = 0; i < 300 && program.Running(); ++i) {
      if (const unsigned long window = VisibleWindowOf(program)) {
        EXPECT_TRUE(Xvfb.SendDeleteWindow(window));
        EXPECT_TRUE(program.WaitExit(Ms(20000), &WaitStatus));
        return std::string();
      }
      std::this_thread::sleep_for(Ms(100));
    }
    EXPECT_TRUE(program.WaitExit(Ms(20000), &WaitStatus));
    std::ifstream in(base + ".stderr");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  int refused = 0;
  std::vector<int> offered;
  for (int count : {16, 8, 2}) {
    SCOPED_TRACE("--samples " + std::to_string(count));
    int status = -1;
    const std::string err = run(count, status);
    if (err.empty()) continue;
    ++refused;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "wait status " << status;
    const std::string says =
        "valvegear: --samples: this OpenGL driver does not offer " + std::to_string(count) + " samples (it offers 1";
    ASSERT_EQ(err.rfind(says, 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    offered.clear();
    for (std::size_t at = err.find("offers ") + 7; at < err.size(); at = err.find(", ", at) + 2) {
      offered.push_back(std::atoi(err.c_str() + at));
      if (err.find(", ", at) == std::string::npos) break;
    }
    EXPECT_EQ(std::count(offered.begin(), offered.end(), count), 0) << err;
  }
  ASSERT_GT(refused, 0) << "the driver offers every count tried";
  // The most it offers, and none at all, open the window as before.
  for (int count : {offered.back(), 0, 1}) {
    SCOPED_TRACE("offered --samples " + std::to_string(count));
    int status = -1;
    EXPECT_EQ(run(count, status), "");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
  }
}

}  // namespace
}  // namespace e2e
