// The window with a design of its own (--design FILE), end to end on a
// private display: it shows the picture that `render --design` draws of the
// same state, and its scroll bar spans the design's reverser range.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <ostream>

#include "PictureFiles.h"
#include "ProgramHarness.h"
#include "ViewPicture.h"

namespace e2e {
namespace {

/// A gear of its own: another slot, wheels, spokes and reverser range, so
/// that a window drawing the built-in gear would differ from it everywhere.
const char* const kDesign =
    R"({"reverser_min": -200, "reverser_max": 250, "slot_half_angle": 16, "spoke_count": 9,
        "wheel_radius": 560, "axle_spacing": 1300, "return_crank_angle": -93})";

/// The design file, one per test process (the tests run in parallel).
std::string DesignFile() {
  static const std::string path = [] {
    const std::string p = std::string(E2E_OUTPUT_DIR) + "/design-" + std::to_string(getpid()) + ".json";
    std::ofstream(p) << kDesign;
    return p;
  }();
  return path;
}

/// A window started paused with --design at a state, against what
/// `render` draws of that state.
class WindowEqualsRenderTest : public ProgramTest {
 protected:
  static std::vector<std::string> Command(const std::string& Design, int Angle, int Position) {
    return {VALVEGEAR_PROGRAM,        "--design", Design,      "--angle", std::to_string(Angle), "--position",
            std::to_string(Position), "--paused", "--samples", "4"};
  }

  /// The window shows the picture that `render --design Design` draws of
  /// the state, and not the built-in gear's picture of it: at most
  /// MostLikeBuiltIn of the pixels within 8 levels of that.
  /// WindowCaption: the position as the window's caption reads it, with
  /// the digits of the gear's steps.
  void ExpectShowsWhatRenderDraws(const std::string& Design, int Angle, int Position, const std::string& WindowCaption,
                                  double MostLikeBuiltIn) {
    EXPECT_EQ(Caption(), WindowCaption);
    Screenshot shot;
    ASSERT_TRUE(WaitUntilViewIsStill(&shot, Ms(600))) << "the view moves although started paused";
    const picturetest::TPicture window = ViewOf(shot);
    const std::string angle = std::to_string(Angle), position = std::to_string(Position);

    picturetest::TPicture picture;
    ASSERT_EQ(picturetest::RenderPicture({"--design", Design, "--angle", angle, "--position", position},
                                         OutputDir() + "/render.png", picture),
              "");
    ASSERT_EQ(picture.Width, layout::kView.Width);
    ASSERT_EQ(picture.Height, layout::kView.Height);
    EXPECT_TRUE(picturetest::SamePicture(picture, window, picturetest::kSameDrawing, OutputDir() + "/render-window"));

    // And the built-in gear's picture of the same state, by its own parts,
    // is another.
    picturetest::TPicture other;
    ASSERT_EQ(picturetest::RenderPicture({"--kinematics", "exact", "--angle", angle, "--position", position},
                                         OutputDir() + "/built-in.png", other),
              "");
    EXPECT_LT(picturetest::Compare(other, window, 8).WithinFraction, MostLikeBuiltIn)
        << picturetest::ExplainDifference(other, window, 8, OutputDir() + "/built-in-window");
  }
};

struct TState {
  int Angle;
  int Position;
};

void PrintTo(const TState& S, std::ostream* Os) { *Os << S.Angle << "° at position " << S.Position; }

class DesignWindowEqualsRenderTest : public WindowEqualsRenderTest, public ::testing::WithParamInterface<TState> {
 protected:
  std::vector<std::string> ProgramCommand() const override {
    return Command(DesignFile(), GetParam().Angle, GetParam().Position);
  }
};

TEST_P(DesignWindowEqualsRenderTest, SameStateSamePicture) {
  ExpectShowsWhatRenderDraws(DesignFile(), GetParam().Angle, GetParam().Position, std::to_string(GetParam().Position),
                             0.95);
}

INSTANTIATE_TEST_SUITE_P(States, DesignWindowEqualsRenderTest,
                         ::testing::Values(TState{90, 250}, TState{270, -200}),
                         [](const ::testing::TestParamInfo<TState>& I) {
                           return "at" + std::to_string(I.param.Angle) + "deg_position" +
                                  (I.param.Position < 0 ? "m" : "") + std::to_string(std::abs(I.param.Position));
                         });

/// A linkage file drawn by its bodies' styles: the window shows what
/// `render` draws of it.
struct TLinkageState {
  const char* Name;
  const char* File;  ///< within the source tree
  int Angle;
  int Position;
  const char* Caption;  ///< the position with the digits of the gear's steps
};

void PrintTo(const TLinkageState& S, std::ostream* Os) {
  *Os << S.File << " at " << S.Angle << "°, position " << S.Position;
}

class LinkageWindowEqualsRenderTest : public WindowEqualsRenderTest,
                                      public ::testing::WithParamInterface<TLinkageState> {
 protected:
  static std::string File() { return std::string(VALVEGEAR_SOURCE_DIR) + "/" + GetParam().File; }
  std::vector<std::string> ProgramCommand() const override {
    return Command(File(), GetParam().Angle, GetParam().Position);
  }
};

TEST_P(LinkageWindowEqualsRenderTest, SameStateSamePicture) {
  ExpectShowsWhatRenderDraws(File(), GetParam().Angle, GetParam().Position, GetParam().Caption, 0.98);
}

INSTANTIATE_TEST_SUITE_P(Files, LinkageWindowEqualsRenderTest,
                         ::testing::Values(TLinkageState{"example", "docs/example-linkage.json", 200, 0, "0.000"},
                                           TLinkageState{"built_in_file", "data/gears/built-in.json", 77, 150, "150"}),
                         [](const ::testing::TestParamInfo<TLinkageState>& I) { return std::string(I.param.Name); });

class DesignRangeTest : public ProgramTest {
 protected:
  std::vector<std::string> ProgramCommand() const override {
    return {VALVEGEAR_PROGRAM, "--design", DesignFile()};
  }
};

// The scroll bar runs from the design's backward end to its forward end:
// the keys that go to the ends and a drag of the slider stop there.
// (The design's range is the one of kDesign.)
TEST_F(DesignRangeTest, TheScrollBarSpansTheDesignsReverserRange) {
  ASSERT_TRUE(WaitForCaption("0"));
  PressKeys({"End"});
  ASSERT_TRUE(WaitForCaption("250"));
  PressKeys({"Home"});
  ASSERT_TRUE(WaitForCaption("-200"));
  PressKeys({"0"});
  ASSERT_TRUE(WaitForCaption("0"));
  // The slider stands where position 0 lies in that range, and dragged far
  // past the trough's end it stops at the forward end.
  const PointF slider = layout::SliderAt(0, -200, 250);
  Drag(slider, {layout::kScrollBar.Right() + 250.0, slider.Y});
  MovePointerAway();
  EXPECT_TRUE(WaitForCaption("250"));
}

}  // namespace
}  // namespace e2e
