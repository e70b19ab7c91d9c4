// End-to-end tests of the view's multisampling: with --samples 0, 1 and 4
// the mechanism stands at the same place in the picture, and with 4 samples
// its edges are smooth (blended) where with 0 or 1 (both: none) they are
// stepped; a paused picture has the smooth edges even where the moving ones
// could not afford them.
#include "PictureProbes.h"
#include "ProgramHarness.h"

namespace e2e {
namespace {

class SamplesTest : public ProgramTest, public ::testing::WithParamInterface<int> {
 protected:
  std::vector<std::string> ProgramCommand() const override {
    return {VALVEGEAR_PROGRAM, "--samples", std::to_string(GetParam())};
  }
};

/// What is wrong with the drive side at crank angle `Angle` in the default
/// view: tyres of the three wheels and the crank pins' eyes; empty when all
/// stand where they must.
std::string DriveMismatches(const Screenshot& Shot, double Angle) {
  return e2e::DriveMismatches(Shot, Angle, ViewState{}, {45.0, 135.0, 225.0, 315.0});
}

/// Of the pixels inside `Area` whose left and right neighbours differ
/// strongly (an edge across the row), the share that is a mix of the two
/// neighbours' colours, as a multisampled edge pixel is. Parts have their
/// own gradients, so a stepped picture has some too, but far fewer.
double BlendedEdgeShare(const Screenshot& Shot, const Rect& Area) {
  long edges = 0, blended = 0;
  for (int y = Area.Top; y < Area.Bottom(); ++y) {
    for (int x = Area.Left + 1; x + 1 < Area.Right(); ++x) {
      const Rgb l = Shot.At(x - 1, y), p = Shot.At(x, y), r = Shot.At(x + 1, y);
      const double d[3] = {double(l.R - r.R), double(l.G - r.G), double(l.B - r.B)};
      const double q[3] = {double(p.R - r.R), double(p.G - r.G), double(p.B - r.B)};
      if (std::abs(d[0]) + std::abs(d[1]) + std::abs(d[2]) < 90) continue;
      ++edges;
      const double t = (q[0] * d[0] + q[1] * d[1] + q[2] * d[2]) / (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      if (t < 0.15 || t > 0.85) continue;
      const double off = std::abs(q[0] - t * d[0]) + std::abs(q[1] - t * d[1]) + std::abs(q[2] - t * d[2]);
      if (off <= 12) ++blended;
    }
  }
  return edges ? double(blended) / double(edges) : 0;
}

TEST_P(SamplesTest, SameMechanismAtTheSamePlaceAndEdgesAsSmoothAsTheSamples) {
  Pause();
  for (const auto& preset : {std::make_pair(90, layout::kPreset90), std::make_pair(180, layout::kPreset180)}) {
    SCOPED_TRACE("preset " + std::to_string(preset.first));
    Click(preset.second);
    MovePointerAway();
    Screenshot shot;
    const bool ok =
        WaitForPicture([&](const Screenshot& S) { return DriveMismatches(S, preset.first).empty(); }, &shot);
    const std::string label = "samples-" + std::to_string(GetParam()) + "-preset-" + std::to_string(preset.first);
    ExpectInShot(ok, shot, label, DriveMismatches(shot, preset.first));
    KeepShot(shot, label);
    // Measured here: 0.48–0.53 with 4 samples, 0.19–0.22 with 1.
    const double share = BlendedEdgeShare(shot, layout::kView);
    if (GetParam() > 1)
      ExpectInShot(share > 0.38, shot, label, "edges are not smoothed: share of blended edge pixels " +
                                                  std::to_string(share));
    else
      ExpectInShot(share < 0.30, shot, label, "edges are smoothed with one sample: share of blended edge pixels " +
                                                  std::to_string(share));
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, SamplesTest, ::testing::Values(0, 1, 4),
                         [](const ::testing::TestParamInfo<int>& I) { return std::to_string(I.param) + "Samples"; });

// The program with its own choice of samples on one core, drawing on it
// alone: with a software renderer its frames at 4 samples are too slow for
// the clock, and it goes down to one.
class StillPictureTest : public ProgramTest {
 protected:
  std::vector<std::string> ProgramCommand() const override {
    return {"env", "LP_NUM_THREADS=0", "taskset", "-c", "0", VALVEGEAR_PROGRAM};
  }
};

TEST_F(StillPictureTest, APausedPictureHasTheFullSamplesWhereMovingFramesHaveFewer) {
  Screenshot shot;
  if (!WaitForPicture([](const Screenshot& S) { return BlendedEdgeShare(S, layout::kView) < 0.30; }, &shot))
    GTEST_SKIP() << "frames with 4 samples keep up here: the view never had to use fewer";
  KeepShot(shot, "running");
  Pause();
  Click(layout::kPreset90);
  MovePointerAway();
  // Half a second after the last change the picture is drawn once more, with
  // the edges of 4 samples, the mechanism where it was.
  const bool ok = WaitForPicture(
      [](const Screenshot& S) { return BlendedEdgeShare(S, layout::kView) > 0.38 && DriveMismatches(S, 90).empty(); },
      &shot);
  ExpectInShot(ok, shot, "paused",
               "share of blended edge pixels " + std::to_string(BlendedEdgeShare(shot, layout::kView)) + "\n" +
                   DriveMismatches(shot, 90));
  KeepShot(shot, "paused");
}

}  // namespace
}  // namespace e2e
