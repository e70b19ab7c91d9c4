// Choosing an OpenGL view's multisampling from what its frames cost: fewer
// samples when the frames no longer keep their budget, more again once there
// has been ample room for a while. Free of GL and of any clock, so that it can
// be driven by made-up sequences of paint times.
#pragma once

#include <array>

namespace tk {

class TSampleAdaptation {
 public:
  static constexpr int kMaxLevels = 8;
  /// Paint times the decisions look at: the last 25 frames (half a second).
  static constexpr int kWindow = 25;
  /// A step up that has to be undone at once doubles the wait before the
  /// next, up to this many times UpFrames (6.4 min at 50 frames/s).
  static constexpr int kMaxBackOff = 128;

  struct TSettings {
    /// Fewer samples when the 90th percentile of the window's paint times is
    /// above this (ms): 4 ms short of a 20 ms tick, for the rest of the loop.
    /// It must stay above it for SustainFrames frames in a row (a second;
    /// so a burst of up to half a second of slow frames is borne), unless it
    /// is above twice this.
    double DownMs = 16;
    int SustainFrames = 50;
    /// More samples only when the level above is expected to stay within this
    /// (ms): the gap to DownMs keeps a load on the edge from flipping levels.
    double UpMs = 12;
    /// For this many frames in a row (3 s at 50 frames/s).
    int UpFrames = 150;
    /// Frames after a start or a change that are not judged: the first
    /// frames of a new level pay for one-off work.
    int SettleFrames = 5;
    /// The same for the first frames the view ever draws (half a second).
    int StartFrames = 25;
    /// Either ends early once the frames it skipped took this long (ms).
    double SettleMs = 500;
  };

  TSampleAdaptation() = default;
  explicit TSampleAdaptation(const TSettings& Settings) : FSettings(Settings) {}

  /// Starts over with the sample counts the view can use, highest first
  /// ({4, 1}), at the first of them. At most kMaxLevels are kept; none or one
  /// leaves nothing to adapt.
  void Reset(const int* Counts, int Count);
  /// One painted frame that took PaintMs. Returns true when the level
  /// changed: the view should use Samples() from its next frame on. Very
  /// slow frames (over twice the budget) step down as soon as the window's
  /// 90th percentile must be over it (3 of 25), so they are not suffered long.
  bool AddFrame(double PaintMs);

  int Samples() const { return FLevelCount > 0 ? FCounts[FLevel] : 0; }
  int Level() const { return FLevel; }
  int LevelCount() const { return FLevelCount; }
  /// The 90th percentile of the frames in the window (nearest rank), 0 while
  /// it holds none.
  double Percentile90() const;

 private:
  double Percentile(int Tenths) const;
  void ChangeLevel(int Level);

  TSettings FSettings;
  std::array<int, kMaxLevels> FCounts{};
  int FLevelCount = 0;
  int FLevel = 0;

  std::array<double, kWindow> FTimes{};
  int FNext = 0;      // ring position of the next time
  int FFilled = 0;    // times in the window since the last change
  int FSettle = 0;    // frames still to skip
  double FSettledMs = 0;  // paint time of the frames skipped so far
  int FQuiet = 0;     // frames in a row with room for the level above
  int FOver = 0;      // frames in a row with the window over budget

  // Cost of a level against the one below, learnt when the view stepped down:
  // Ratio[L] = median at level L − 1 when it was left / median at level L
  // after, at most the ratio of their sample counts.
  std::array<double, kMaxLevels> FRatio{};
  double FLeftCost = 0;    // median of the level just left, until the new one is measured
  bool FStarting = true;
  // Quiet frames needed to go up from each level: doubled each time a step up
  // from it had to be undone at once, so an ill-judged load does not flip on.
  std::array<int, kMaxLevels> FUpFrames{};
  int FFramesSinceUp = -1;  // frames since the last step up, -1 when none
};

}  // namespace tk
