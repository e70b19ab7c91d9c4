// End-to-end test of `valvegear render` against the real window: the window
// started paused at a crank angle and reversing position with 4 samples, its
// view grabbed from the screen, and the picture that `render` draws of the
// same state without a display must be the same within a level or so.
#include <cmath>
#include <cstdio>
#include <ostream>

#include "PictureFiles.h"
#include "ProgramHarness.h"
#include "ViewPicture.h"

namespace e2e {
namespace {

struct RenderState {
  int Angle;     // one of the tool bar's preset angles
  int Position;  // reversing position
};

void PrintTo(const RenderState& S, std::ostream* Os) { *Os << S.Angle << "° at position " << S.Position; }

class RenderEqualsWindowViewTest : public ProgramTest, public ::testing::WithParamInterface<RenderState> {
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

/// Where two pictures of one size differ by more than `Tolerance`: white on
/// black, to see at a glance whether the differences are edges or a shift.
Screenshot DifferenceShot(const picturetest::TPicture& A, const picturetest::TPicture& B, int Tolerance) {
  Screenshot s(A.Width, A.Height);
  for (int y = 0; y < A.Height; ++y)
    for (int x = 0; x < A.Width; ++x) {
      int worst = 0;
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(A.At(x, y)[c] - B.At(x, y)[c]));
      const int v = worst > Tolerance ? 255 : worst * 16;
      s.Set(x, y, {v, v, v});
    }
  return s;
}

TEST_P(RenderEqualsWindowViewTest, SameStateSamePicture) {
  const RenderState state = GetParam();
  EXPECT_EQ(Caption(), std::to_string(state.Position));
  Screenshot shot;
  ASSERT_TRUE(WaitUntilViewIsStill(&shot, Ms(600))) << "the view moves although started paused; last: "
                                                    << SaveShot(shot, "window");
  const picturetest::TPicture window = ViewOf(shot);

  // Without a display, at the view's default size.
  const std::string file = OutputDir() + "/render.png";
  std::remove(file.c_str());
  const picturetest::TRun run =
      picturetest::RunProgram({"render", "-o", file, "--angle", std::to_string(state.Angle), "--position",
                               std::to_string(state.Position)},
                              {"DISPLAY", "WAYLAND_DISPLAY"});
  ASSERT_EQ(run.Status, 0) << run.Stderr;
  EXPECT_EQ(run.Stderr, "");
  picturetest::TPicture picture;
  std::string error;
  ASSERT_TRUE(picturetest::ReadPng(file, picture, &error)) << error;
  ASSERT_EQ(picture.Width, layout::kView.Width);
  ASSERT_EQ(picture.Height, layout::kView.Height);
  ASSERT_FALSE(picture.HasAlpha);

  const picturetest::TDifference d = picturetest::Compare(picture, window, 8);
  const bool same = d.MeanAbs <= 1.0 && d.WithinFraction >= 0.995;
  if (!same || std::getenv("VALVEGEAR_E2E_KEEP_SHOTS")) {
    SaveShot(AsShot(window), "window-view");
    SaveShot(DifferenceShot(picture, window, 8), "difference");
  }
  EXPECT_LE(d.MeanAbs, 1.0) << "mean difference per channel; pictures in " << OutputDir();
  EXPECT_GE(d.WithinFraction, 0.995) << "share of pixels within 8 levels (largest difference " << d.Max
                                     << "); pictures in " << OutputDir();
  RecordProperty("mean_abs_diff", std::to_string(d.MeanAbs));
  RecordProperty("within_8_levels", std::to_string(d.WithinFraction));
}

INSTANTIATE_TEST_SUITE_P(States, RenderEqualsWindowViewTest,
                         ::testing::Values(RenderState{0, 300}, RenderState{90, -300}, RenderState{180, 0},
                                           RenderState{270, 300}),
                         [](const ::testing::TestParamInfo<RenderState>& I) {
                           return "at" + std::to_string(I.param.Angle) + "deg_position" +
                                  (I.param.Position < 0 ? "m" : "") + std::to_string(std::abs(I.param.Position));
                         });

}  // namespace
}  // namespace e2e
