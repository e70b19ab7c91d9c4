// The choice of a view's sample count from its paint times, driven by made-up
// loads: where a frame at each level costs what the load says.
#include <gtest/gtest.h>

#include <algorithm>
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
    std::function<double(int)> Cost;  // at 4 samples, by frame number
    bool Falls;
    bool Recovers;  // the load ends, and 4 samples are back by the end
  } cases[] = {
      {"every frame 20 ms", [](int) { return 20.0; }, true, false},
      {"3 frames in 25 over", [](int f) { return f % 25 < 3 ? 30.0 : 5.0; }, true, false},
      {"2 frames in 25 over", [](int f) { return f % 25 < 2 ? 30.0 : 5.0; }, false, false},
      {"a single stall", [](int f) { return f == 40 ? 500.0 : 5.0; }, false, false},
      {"half a second of 20 ms frames", [](int f) { return f >= 100 && f < 125 ? 20.0 : 5.0; }, false, false},
      {"two seconds of 20 ms frames", [](int f) { return f >= 100 && f < 200 ? 20.0 : 5.0; }, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TSampleAdaptation a = FourAndOne();
    // One sample costs a third of four, slow frames included.
    const TRun run = Drive(a, 2000, [&](int Samples, int f) { return Samples == 4 ? c.Cost(f) : c.Cost(f) / 3; });
    if (!c.Falls) {
      EXPECT_TRUE(run.ChangedAt.empty());
      continue;
    }
    ASSERT_EQ(run.ChangedAt.size(), c.Recovers ? 2u : 1u);
    // Once the window's percentile has stayed over budget for a second.
    EXPECT_LE(run.ChangedAt[0], 100 + TSampleAdaptation::kWindow + TSampleAdaptation::TSettings{}.SustainFrames);
    EXPECT_EQ(run.Samples[run.ChangedAt[0]], 1);
    EXPECT_EQ(a.Samples(), c.Recovers ? 4 : 1);
  }
}

TEST(SampleAdaptation, VerySlowFramesFallWithoutWaitingForAFullWindow) {
  // Frames of 100 ms would fill a window in 2.5 s; three slow ones are
  // enough, after half a second of start.
  TSampleAdaptation a = FourAndOne();
  const TRun run = Drive(a, 100, [](int Samples, int) { return Samples == 4 ? 100.0 : 30.0; });
  ASSERT_FALSE(run.ChangedAt.empty());
  EXPECT_EQ(run.ChangedAt[0], 5 + 2);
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

TEST(SampleAdaptation, AMisjudgedStepUpIsUndoneAndTriedLessAndLessOften) {
  // Going up again looks safe from what 1 sample costs, but 4 samples cost
  // far more than the ratio of the counts: every try falls again at once,
  // and each waits at least twice as long as the one before.
  TSampleAdaptation a = FourAndOne();
  int phase = 0;
  auto cost = [&](int Samples, int) {
    if (Samples == 4) return 20.0;
    return phase == 0 ? 7.0 : 2.5;  // 2.5 ms at 1 sample predicts at most 10 ms at 4
  };
  TRun run = Drive(a, 2000, cost);
  ASSERT_EQ(run.ChangedAt.size(), 1u);
  phase = 1;
  run = Drive(a, 100000, cost, 2000);  // half an hour at 50 frames/s
  ASSERT_GE(run.ChangedAt.size(), 4u);
  ASSERT_EQ(run.ChangedAt.size() % 2, 0u);  // every try up is followed by a fall
  for (std::size_t i = 0; i + 1 < run.ChangedAt.size(); i += 2)
    EXPECT_LE(run.ChangedAt[i + 1] - run.ChangedAt[i], 90) << "try " << i / 2;  // the fall comes within 2 s
  for (std::size_t i = 3; i + 1 < run.ChangedAt.size(); i += 2) {
    const int wait = run.ChangedAt[i + 1] - run.ChangedAt[i];
    const int before = run.ChangedAt[i - 1] - run.ChangedAt[i - 2];
    if (before < TSampleAdaptation::kMaxBackOff * TSampleAdaptation::TSettings{}.UpFrames / 2)
      EXPECT_GT(wait, 1.8 * before) << "try " << i / 2;
    else
      EXPECT_GE(wait, before - 1) << "try " << i / 2;
  }
  // A handful of short tries in half an hour, not a flicker.
  EXPECT_LE(run.ChangedAt.size(), 24u);
  EXPECT_EQ(a.Samples(), 1);
}

TEST(SampleAdaptation, RecoversAfterTheMachineWasBusyForAMoment) {
  // 4 samples normally cost 7 ms, 1 sample 3 ms; for two seconds something
  // else takes the machine and every frame costs 40 ms.
  TSampleAdaptation a = FourAndOne();
  auto cost = [](int Samples, int f) {
    if (f >= 500 && f < 600) return 40.0;
    return Samples == 4 ? 7.0 : 3.0;
  };
  const TRun run = Drive(a, 3000, cost);
  ASSERT_EQ(run.ChangedAt.size(), 2u);
  EXPECT_LT(run.ChangedAt[0], 510);  // down during the busy spell
  EXPECT_LE(run.ChangedAt[1], 600 + TSampleAdaptation::TSettings{}.UpFrames + 2 * TSampleAdaptation::kWindow);
  EXPECT_EQ(a.Samples(), 4);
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
