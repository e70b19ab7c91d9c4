// The level choice of TSampleAdaptation.
#include "SampleAdaptation.h"

#include <algorithm>

namespace tk {

void TSampleAdaptation::Reset(const int* Counts, int Count) {
  FStarting = true;
  FLevelCount = std::clamp(Count, 0, kMaxLevels);
  for (int i = 0; i < FLevelCount; ++i) FCounts[i] = Counts[i];
  FRatio.fill(0);
  FUpFrames.fill(FSettings.UpFrames);
  FLeftCost = 0;
  FFramesSinceUp = -1;
  ChangeLevel(0);
}

void TSampleAdaptation::ChangeLevel(int Level) {
  FLevel = Level;
  FNext = 0;
  FFilled = 0;
  FQuiet = 0;
  FOver = 0;
  FSettledMs = 0;
  // The very first frames also pay for compiling the drawing state.
  FSettle = FStarting ? FSettings.StartFrames : FSettings.SettleFrames;
  FStarting = false;
}

double TSampleAdaptation::Percentile(int Tenths) const {
  if (FFilled == 0) return 0;
  std::array<double, kWindow> sorted = FTimes;
  const int rank = std::max((Tenths * FFilled + 9) / 10, 1);  // nearest rank: ceil(n × Tenths / 10)
  std::nth_element(sorted.begin(), sorted.begin() + (rank - 1), sorted.begin() + FFilled);
  return sorted[rank - 1];
}

double TSampleAdaptation::Percentile90() const { return Percentile(9); }

bool TSampleAdaptation::AddFrame(double PaintMs) {
  if (FLevelCount < 2) return false;
  if (FSettle > 0) {
    // Frames of one-off work, but no longer than half a second of them:
    // very slow frames would otherwise be borne for seconds.
    FSettledMs += PaintMs;
    FSettle = FSettledMs < FSettings.SettleMs ? FSettle - 1 : 0;
    return false;
  }
  if (FFramesSinceUp >= 0) ++FFramesSinceUp;
  // The window is kept in order of arrival while it fills, so the first
  // FFilled entries are always the ones in it.
  FTimes[FNext] = PaintMs;
  FNext = (FNext + 1) % kWindow;
  FFilled = std::min(FFilled + 1, kWindow);
  const double verySlow = 2 * FSettings.DownMs;
  if (FFilled < kWindow) {
    // Very slow frames need not wait for a full window: once more than a
    // tenth of it is far over budget, its 90th percentile will be too,
    // whatever comes next.
    int over = 0;
    for (int i = 0; i < FFilled; ++i) over += FTimes[i] > verySlow ? 1 : 0;
    if (over < kWindow - (9 * kWindow + 9) / 10 + 1 || FLevel + 1 >= FLevelCount) return false;
  }

  const double p90 = Percentile90();
  if (FLeftCost > 0) {
    // The first full window after a step down: what the level above cost
    // against this one, under the same load, from the medians, which a few
    // stray frames do not move. No more than the ratio of the sample counts:
    // a frame that was slow for another reason (the machine busy elsewhere
    // for a moment) must not keep the view from ever going back up.
    const double bound = static_cast<double>(FCounts[FLevel - 1]) / std::max(FCounts[FLevel], 1);
    FRatio[FLevel] = std::clamp(FLeftCost / std::max(Percentile(5), 1e-3), 1.0, std::max(bound, 1.0));
    FLeftCost = 0;
  }
  // Over budget for a second, or far over it: a moment's hold-up elsewhere
  // on the machine is not enough.
  FOver = p90 > FSettings.DownMs ? FOver + 1 : 0;
  const bool fall = p90 > verySlow || FOver > FSettings.SustainFrames;
  if (fall && FLevel + 1 < FLevelCount) {
    // A step up that is undone within a few seconds was a misjudgement:
    // wait twice as long before the next try from the level below.
    if (FFramesSinceUp >= 0 && FFramesSinceUp < 2 * FSettings.UpFrames)
      FUpFrames[FLevel + 1] = std::min(FUpFrames[FLevel + 1] * 2, kMaxBackOff * FSettings.UpFrames);
    FFramesSinceUp = -1;
    FLeftCost = Percentile(5);
    ChangeLevel(FLevel + 1);
    return true;
  }
  if (FLevel > 0 && FRatio[FLevel] > 0) {
    const bool room = p90 * FRatio[FLevel] <= FSettings.UpMs;
    FQuiet = room ? FQuiet + 1 : 0;
    if (FQuiet >= FUpFrames[FLevel]) {
      FFramesSinceUp = 0;
      ChangeLevel(FLevel - 1);
      return true;
    }
  }
  return false;
}

}  // namespace tk
