// End-to-end tests of the window's keys in the real program: each key with
// nothing, a button or the scroll bar holding the focus, read back from the
// caption, the picture and the window's geometry; Ctrl+Q and Ctrl+W end the
// program cleanly.
#include <cmath>
#include <ostream>
#include <thread>

#include "PictureProbes.h"
#include "ProgramHarness.h"

namespace e2e {
namespace {

/// Which control holds the focus while the keys are typed.
enum class Focus { Nothing, PresetButton, TimerToggle, ScrollBar };

const char* Name(Focus F) {
  switch (F) {
    case Focus::Nothing: return "nothing";
    case Focus::PresetButton: return "the 0° button";
    case Focus::TimerToggle: return "the timer toggle";
    case Focus::ScrollBar: return "the scroll bar";
  }
  return "?";
}

class KeysTest : public ProgramTest {
 protected:
  bool CountsFrames() const override { return true; }
  /// Puts the focus on a control by clicking it where the click changes
  /// nothing but the crank angle: the 0° preset, the timer toggle twice
  /// (off and on again, slower than a double click), or the scroll bar's
  /// slider at the position it stands at. A focused toggle would take Space
  /// for itself as well, if the window let it.
  void FocusOn(Focus F, int ScrollPosition) {
    if (F == Focus::PresetButton) Click(layout::kPreset0);
    if (F == Focus::TimerToggle) Click(layout::kToggle, 2, Ms(700));
    if (F == Focus::ScrollBar) Click(layout::SliderAt(ScrollPosition));
    MovePointerAway();
  }

  /// Waits until the driving crank pin stands at `Angle` in the start view.
  void ExpectCrankAt(double Angle, const ViewState& View, const std::string& Label) {
    const world::Pt pin = world::CrankPin(0, Angle);
    Screenshot shot;
    const bool ok =
        WaitForPicture([&](const Screenshot& S) { return MainRodEyeMismatch(S, View, pin).empty(); }, &shot);
    ExpectInShot(ok, shot, Label,
                 "driving crank pin at " + std::to_string(Angle) + "°: " + MainRodEyeMismatch(shot, View, pin));
    KeepShot(shot, Label);
  }

  /// The keys are handled in order: once a step right and back shows in the
  /// caption, every key before them has been handled.
  void Settle(int Position) {
    PressKeys({"Right"});
    WaitForCaption(std::to_string(Position + 1), Ms(60000));
    PressKeys({"Left"});
    WaitForCaption(std::to_string(Position), Ms(60000));
  }
};

class KeysWithFocusTest : public KeysTest, public ::testing::WithParamInterface<Focus> {};

void PrintTo(Focus F, std::ostream* Os) { *Os << Name(F); }

TEST_P(KeysWithFocusTest, ReverserKeysMoveTheScrollBarAndSetCaptionAndDirection) {
  FocusOn(GetParam(), 0);
  const struct {
    const char* Key;
    int Position;
    bool CheckDirection;
  } steps[] = {
      {"Right", 1, false}, {"Next", 51, false}, {"Left", 50, false}, {"Prior", 0, false},
      {"Prior", -50, false}, {"End", 300, true}, {"0", 0, true}, {"Home", -300, true},
      {"0", 0, false},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string("key ") + s.Key);
    PressKeys({s.Key});
    ASSERT_TRUE(WaitForCaption(std::to_string(s.Position)));
    if (!s.CheckDirection) continue;
    // Anticlockwise in the view (the angle grows) above 0 only.
    // Only the sign is read: the size of the step is the concern of the
    // speed keys' test below.
    const auto step = MeasureStepPerTick(Ms(400));
    ASSERT_TRUE(step.has_value());
    EXPECT_GT(std::abs(*step), 1.0);
    EXPECT_EQ(*step > 0, s.Position > 0) << "step per tick " << *step << "°";
  }
}

TEST_P(KeysWithFocusTest, SpacePausesAndResumesAndTheDigitsSetThePresets) {
  FocusOn(GetParam(), 0);
  PressKeys({"space"});
  Screenshot shot;
  ExpectInShot(WaitUntilViewIsStill(&shot, Ms(800), Ms(30000)), shot, "paused",
               "the picture keeps moving after Space");
  // The toggle shows that it is released: its face is lighter when pressed
  // in, so the two states differ on screen.
  const Screenshot released = Grab(layout::kToggle);

  const ViewState view;
  for (const auto& [key, angle] : {std::pair{"2", 90}, {"4", 270}, {"1", 0}, {"3", 180}}) {
    SCOPED_TRACE(std::string("key ") + key);
    PressKeys({key});
    ExpectCrankAt(angle, view, std::string("preset-key-") + key);
  }

  PressKeys({"space"});
  Screenshot after;
  ExpectInShot(WaitUntilViewChanges(shot, &after), after, "resumed", "the picture stays still after Space again");
  const Screenshot pressed = Grab(layout::kToggle);
  const Rect t = layout::kToggle;
  EXPECT_GT(pressed.CountDifferences(released, t.Left, t.Top, t.Width, t.Height), 0)
      << "the toggle looks the same paused and running";
}

TEST_P(KeysWithFocusTest, PlusAndMinusKeysScaleTheStepPerTick) {
  FocusOn(GetParam(), 0);
  // Each press multiplies or divides the step by 1.1: four presses of each
  // of the three "faster" keys make it 1.1^12 ≈ 3.14 times as large, and six
  // of each of the two "slower" keys bring it back: the ratios of the steps
  // measured one after the other.
  const auto initial = MeasureStepPerTick(Ms(800));
  PressKeys({"plus", "plus", "plus", "plus", "equal", "equal", "equal", "equal", "KP_Add", "KP_Add", "KP_Add",
             "KP_Add"});
  Settle(0);
  const auto fast = MeasureStepPerTick(Ms(800));
  PressKeys({"minus", "minus", "minus", "minus", "minus", "minus", "KP_Subtract", "KP_Subtract", "KP_Subtract",
             "KP_Subtract", "KP_Subtract", "KP_Subtract"});
  Settle(0);
  const auto back = MeasureStepPerTick(Ms(800));
  ASSERT_TRUE(initial && fast && back);
  const double factor = std::pow(1.1, 12);
  EXPECT_LT(*initial, 0);
  EXPECT_NEAR(*fast / *initial, factor, 0.2 * factor) << "steps " << *initial << "° and " << *fast << "°";
  EXPECT_NEAR(*fast / *back, factor, 0.2 * factor) << "steps " << *fast << "° and " << *back << "°";
}

INSTANTIATE_TEST_SUITE_P(Focus, KeysWithFocusTest,
                         ::testing::Values(Focus::Nothing, Focus::PresetButton, Focus::TimerToggle,
                                           Focus::ScrollBar),
                         [](const ::testing::TestParamInfo<Focus>& I) {
                           return I.param == Focus::Nothing        ? std::string("NoFocus")
                                  : I.param == Focus::PresetButton ? std::string("ButtonFocused")
                                  : I.param == Focus::TimerToggle  ? std::string("ToggleFocused")
                                                                   : std::string("ScrollBarFocused");
                         });

TEST_F(KeysTest, RResetsPanAndZoomToTheStartView) {
  FocusOn(Focus::ScrollBar, 0);
  PressKeys({"space", "2"});
  const ViewState start;
  ExpectCrankAt(90, start, "start-view");
  ViewState moved;
  Drag({300, 420}, {360, 380});
  moved.Drag(60, -40);
  Wheel({150, 120}, 3);
  moved.Wheel(3);
  MovePointerAway();
  ExpectCrankAt(90, moved, "panned-and-zoomed");
  PressKeys({"r"});
  ExpectCrankAt(90, start, "reset");
}

TEST_F(KeysTest, F11TogglesFullScreen) {
  FocusOn(Focus::PresetButton, 0);
  auto waitForGeometry = [this](const std::string& Position, const std::string& Size) {
    std::string geometry;
    for (int i = 0; i < 200; ++i) {
      geometry = WindowGeometry();
      if (geometry.find("Position: " + Position) != std::string::npos &&
          geometry.find("Geometry: " + Size) != std::string::npos)
        return true;
      std::this_thread::sleep_for(Ms(50));
    }
    ADD_FAILURE() << "expected position " << Position << " and size " << Size << ", xdotool reports:\n" << geometry;
    return false;
  };
  PressKeys({"F11"});
  ASSERT_TRUE(waitForGeometry("0,0", "1600x1000"));
  // The view fills the screen below the bars: its background reaches the
  // bottom right corner.
  Screenshot corner;
  bool filled = false;
  for (int i = 0; i < 200 && !filled; ++i) {
    corner = Xvfb.Grab(1590, 990, 10, 10);
    filled = IsNear(corner.At(5, 5), 0.45, 0.25, 0.3, 8);
    if (!filled) std::this_thread::sleep_for(Ms(50));
  }
  EXPECT_TRUE(filled) << "the screen's corner reads " << Describe(corner.At(5, 5));
  PressKeys({"F11"});
  ASSERT_TRUE(waitForGeometry(std::to_string(layout::kWindowLeft) + "," + std::to_string(layout::kWindowTop),
                              std::to_string(layout::kClientWidth) + "x" + std::to_string(layout::kClientHeight)));
}

struct QuitCase {
  const char* Keys;
  Focus Where;
};

void PrintTo(const QuitCase& C, std::ostream* Os) { *Os << C.Keys << " with " << Name(C.Where) << " focused"; }

class QuitKeysTest : public KeysTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitKeysTest, EndTheProgramCleanly) {
  FocusOn(GetParam().Where, 0);
  PressKeys({GetParam().Keys});
  ExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(Keys, QuitKeysTest,
                         ::testing::Values(QuitCase{"ctrl+q", Focus::Nothing}, QuitCase{"ctrl+w", Focus::ScrollBar},
                                           QuitCase{"ctrl+q", Focus::PresetButton}),
                         [](const ::testing::TestParamInfo<QuitCase>& I) {
                           return std::string(I.param.Keys[5] == 'q' ? "CtrlQ" : "CtrlW") + "_" +
                                  std::to_string(I.index);
                         });

}  // namespace
}  // namespace e2e
