// The choice of a view's sample count from its paint times, driven by made-up
// loads: where a frame at each level costs what the load says.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "SampleAdaptation.h"

namespace {

using tk::TSampleAdaptation;

// A small deterministic noise source, uniform in [0, 1).
struct TNoise {
  std::uint32_t State = 12345;
  double Next() {
    State = State * 1664525u + 1013904223u;
    return (State >> 8) / 16777216.0;
  }
};

struct TRun {
  std::vector<int> ChangedAt;  // frame numbers of the level changes
  std::vector<int> Samples;    // count in use after each frame
};

// Feeds `Frames` frames; each costs Cost(samples in use, frame number) ms.
TRun Drive(TSampleAdaptation& A, int Frames, const std::function<double(int, int)>& Cost, int First = 0) {
  TRun run;
  for (int f = First; f < First + Frames; ++f) {
    if (A.AddFrame(Cost(A.Samples(), f))) run.ChangedAt.push_back(f);
    run.Samples.push_back(A.Samples());
  }
  return run;
}

TSampleAdaptation FourAndOne() {
  TSampleAdaptation a;
  const int levels[] = {4, 1};
  a.Reset(levels, 2);
  return a;
}

TEST(SampleAdaptation, StartsAtTheTopAndKeepsItWhileFramesFitTheBudget) {
  TSampleAdaptation a = FourAndOne();
  EXPECT_EQ(a.Samples(), 4);
  TNoise noise;
  // 8 to 15.5 ms, well spread: the budget holds, nothing changes.
  const TRun run = Drive(a, 20000, [&](int, int) { return 8 + 7.5 * noise.Next(); });
  EXPECT_TRUE(run.ChangedAt.empty());
  EXPECT_EQ(a.Samples(), 4);
}

TEST(SampleAdaptation, FallsOnceTheNinetiethPercentileIsOverBudget) {
  struct Case {
    const char* Name;
    std::function<double(int)> Cost;  // at 4 samples, by frame
    bool Falls;
  } cases[] = {
      {"every frame 20 ms", [](int) { return 20.0; }, true},
      {"3 frames in 25 over", [](int f) { return f % 25 < 3 ? 30.0 : 5.0; }, true},
      {"2 frames in 25 over", [](int f) { return f % 25 < 2 ? 30.0 : 5.0; }, false},
      {"a single stall", [](int f) { return f == 40 ? 500.0 : 5.0; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TSampleAdaptation a = FourAndOne();
    const TRun run = Drive(a, 2000, [&](int Samples, int f) { return Samples == 4 ? c.Cost(f) : 2.0; });
    if (c.Falls) {
      ASSERT_EQ(run.ChangedAt.size(), 1u);
      // The first frames are not judged, then a full window is.
      EXPECT_LE(run.ChangedAt[0], TSampleAdaptation::TSettings{}.SettleFrames + TSampleAdaptation::kWindow + 25);
      EXPECT_EQ(a.Samples(), 1);
    } else {
      EXPECT_TRUE(run.ChangedAt.empty());
    }
  }
}

TEST(SampleAdaptation, VerySlowFramesFallWithoutWaitingForAFullWindow) {
  // Frames of 100 ms would fill a window in 2.5 s; three slow ones are enough.
  TSampleAdaptation a = FourAndOne();
  const TRun run = Drive(a, 100, [](int Samples, int) { return Samples == 4 ? 100.0 : 30.0; });
  ASSERT_FALSE(run.ChangedAt.empty());
  EXPECT_EQ(run.ChangedAt[0], TSampleAdaptation::TSettings{}.SettleFrames + 2);
  EXPECT_EQ(a.Samples(), 1);
  EXPECT_EQ(run.ChangedAt.size(), 1u);  // nowhere lower to go
}

TEST(SampleAdaptation, StaysDownUnderTheSameLoadAndRecoversWhenItLightens) {
  TSampleAdaptation a = FourAndOne();
  // A large window on a small machine: 4 samples 21 ms, 1 sample 7 ms.
  double scale = 1.0;
  auto cost = [&](int Samples, int) { return scale * (Samples == 4 ? 21.0 : 7.0); };
  TRun run = Drive(a, 30000, cost);  // ten minutes at 50 frames/s
  ASSERT_EQ(run.ChangedAt.size(), 1u);
  EXPECT_EQ(a.Samples(), 1);
  // The load halves (the window made smaller): 4 samples would take 10.5 ms.
  scale = 0.5;
  run = Drive(a, 1000, cost, 30000);
  ASSERT_EQ(run.ChangedAt.size(), 1u);
  const int waited = run.ChangedAt[0] - 30000;
  // Not at once: a few seconds of room first.
  EXPECT_GE(waited, TSampleAdaptation::TSettings{}.UpFrames);
  EXPECT_LE(waited, TSampleAdaptation::TSettings{}.UpFrames + 3 * TSampleAdaptation::kWindow);
  EXPECT_EQ(a.Samples(), 4);
}

TEST(SampleAdaptation, NeverOscillatesOnANoisySteadyLoad) {
  // Loads near the edge, with noise on every frame: 4 samples cost 14–19 ms
  // and 1 sample a third of that, or other ratios. At most one change.
  for (double ratio : {2.0, 3.0, 4.0}) {
    for (double base : {12.0, 14.0, 15.0, 16.0}) {
      SCOPED_TRACE(testing::Message() << "ratio " << ratio << ", 4 samples " << base << "+noise ms");
      TSampleAdaptation a = FourAndOne();
      TNoise noise;
      const TRun run = Drive(a, 50000, [&](int Samples, int) {
        const double at4 = base + 5 * noise.Next() * noise.Next();
        return Samples == 4 ? at4 : at4 / ratio;
      });
      EXPECT_LE(run.ChangedAt.size(), 1u);
    }
  }
}

TEST(SampleAdaptation, AMisjudgedStepUpIsUndoneAndTriedLessOften) {
  // Going up again looks safe from what 1 sample costs, but 4 samples cost
  // more than the ratio learnt before: it falls again, and waits longer.
  TSampleAdaptation a = FourAndOne();
  int phase = 0;
  auto cost = [&](int Samples, int) {
    if (Samples == 4) return 20.0;
    return phase == 0 ? 7.0 : 3.0;  // 3 ms at 1 sample predicts 9 ms at 4
  };
  TRun run = Drive(a, 2000, cost);
  ASSERT_EQ(run.ChangedAt.size(), 1u);
  phase = 1;
  run = Drive(a, 50000, cost, 2000);
  // Down (already), up, down again; then the new ratio (20/3) holds it down.
  ASSERT_EQ(run.ChangedAt.size(), 2u);
  EXPECT_EQ(a.Samples(), 1);
}

TEST(SampleAdaptation, WalksDownAndUpALadderOneStepAtATime) {
  TSampleAdaptation a;
  const int levels[] = {8, 4, 2, 1};
  a.Reset(levels, 4);
  double load = 1.0;
  auto cost = [&](int Samples, int) { return load * (2.0 + 2.5 * Samples); };  // 22, 12, 7, 4.5 ms
  TRun run = Drive(a, 3000, cost);
  ASSERT_EQ(run.ChangedAt.size(), 1u);  // 8 → 4 only: 12 ms fits
  EXPECT_EQ(a.Samples(), 4);
  load = 2.0;  // 24 ms at 4, 14 at 2
  run = Drive(a, 3000, cost, 3000);
  EXPECT_EQ(a.Samples(), 2);
  load = 0.5;  // 11 at 8 samples
  run = Drive(a, 5000, cost, 6000);
  EXPECT_EQ(a.Samples(), 8);
  EXPECT_EQ(run.ChangedAt.size(), 2u);  // 2 → 4 → 8
}

TEST(SampleAdaptation, AFixedCountNeverChanges) {
  // A view that can use only one count (a fixed --samples, or a driver that
  // cannot change it) has nothing to choose, however slow its frames.
  for (int n : {0, 1}) {
    TSampleAdaptation a;
    const int levels[] = {4};
    a.Reset(levels, n);
    const TRun run = Drive(a, 1000, [](int, int) { return 60.0; });
    EXPECT_TRUE(run.ChangedAt.empty());
    EXPECT_EQ(a.Samples(), n == 0 ? 0 : 4);
  }
}

}  // namespace
