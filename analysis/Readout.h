// The readouts the window's view can show in a corner: the crank angle, the
// reverser's position with its direction and cut-off, the speed, and what
// each port does now, worded once here from the analysis window's own
// figures (TAnalysisView). Plain text, no drawing.
#pragma once

#include <string>

#include "AnalysisView.h"
#include "ReverserSteps.h"

namespace analysis {

/// The lines of the readout, in fixed buffers: filling them allocates nothing.
struct TReadout {
  static constexpr int kLines = 5;
  static constexpr int kLineBytes = 128;
  char Text[kLines][kLineBytes] = {};
  const char* Lines[kLines] = {Text[0], Text[1], Text[2], Text[3], Text[4]};
  int Count = 0;
};

/// Road speed, km/h, of wheels of WheelRadiusMm turning TurnsPerMinute, as
/// the indicator's power takes the speed (the wheel's diameter, no slip).
double RoadSpeedKmh(double TurnsPerMinute, double WheelRadiusMm);

/// The figures of one gear behind the readout. Building it computes what the
/// analysis window computes (throws as TAnalysisView does).
class TReadoutSource {
 public:
  TReadoutSource(const gear::TDesign& Design, gear::TKinematics Kinematics);

  /// The readout at CrankDeg and Position with the crank turning
  /// DegreesPerSecond (its size; the direction follows from the position):
  ///   crank 123.4°
  ///   reverser -150: forward, cut-off 45.12 % / 44.80 %   (front / back)
  ///   (the position with the digits of the window's steps, as its caption
  ///   reads it: "reverser 0.500: backward, …" for a linkage gear's -1 to 1)
  ///   speed 25.9 turns/min, 8.3 km/h
  ///   front port: steam in, open 12.3 mm
  ///   back port: exhaust, open 40.1 mm
  /// A position change computes its events (allocates); the crank alone does not.
  void Fill(double CrankDeg, double Position, double DegreesPerSecond, TReadout& Out);

  TAnalysisView& View() { return FView; }

 private:
  TAnalysisView FView;
  gear::TReverserSteps FSteps;  // the window's steps over the design's range
  std::string FCutoff;  // the cut-off words of the current position
  bool FHaveCutoff = false;
};

}  // namespace analysis
