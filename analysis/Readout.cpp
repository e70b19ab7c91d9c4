// The readout's lines from the analysis figures.
#include "Readout.h"

#include <cmath>
#include <cstdio>

#include "Angles.h"
#include "GearEvents.h"

namespace analysis {

namespace {
using gear::kPi;
}  // namespace

double RoadSpeedKmh(double TurnsPerMinute, double WheelRadiusMm) {
  const double diameterM = 2 * WheelRadiusMm / 1000;
  return TurnsPerMinute / 60 * kPi * diameterM * 3.6;
}

TReadoutSource::TReadoutSource(const gear::TDesign& Design, gear::TKinematics Kinematics)
    : FView(Design, Kinematics, PortsOf(Design)), FSteps(gear::ReverserSteps(Design.ReverserMin, Design.ReverserMax)) {}

void TReadoutSource::Fill(double CrankDeg, double Position, double DegreesPerSecond, TReadout& Out) {
  if (!FHaveCutoff || Position != FView.Position()) {
    FView.SetPosition(Position);
    const TPositionEvents& e = FView.Events();
    const std::string front = EventCellText(e.Front.CutoffPct), back = EventCellText(e.Back.CutoffPct);
    FCutoff = "cut-off " + front + " % / " + back + " % (front / back)";
    if (!e.Front.CutoffPct && !e.Back.CutoffPct) FCutoff = "no cut-off";
    FHaveCutoff = true;
  }
  const TLiveFigures live = FView.Live(CrankDeg);
  const double turnsPerMinute = std::fabs(DegreesPerSecond) / 360 * 60;
  int n = 0;
  std::snprintf(Out.Text[n++], TReadout::kLineBytes, "crank %.1f°", live.Assembled ? live.CrankDeg : CrankDeg);
  // As the window's caption reads it: "-150" in the built-in gear, "-0.600"
  // in a linkage gear of steps of 0.005.
  char position[32];
  FSteps.Format(Position, position, sizeof position);
  std::snprintf(Out.Text[n++], TReadout::kLineBytes, "reverser %s: %s, %s", position, gear::RunningWord(Position),
                FCutoff.c_str());
  std::snprintf(Out.Text[n++], TReadout::kLineBytes, "speed %.1f turns/min, %.1f km/h", turnsPerMinute,
                RoadSpeedKmh(turnsPerMinute, FView.Design().WheelRadius));
  for (const bool front : {true, false}) {
    const char* port = front ? "front port" : "back port";
    if (!live.Assembled) {
      std::snprintf(Out.Text[n++], TReadout::kLineBytes, "%s: —", port);
      continue;
    }
    const TOpenings& o = front ? live.Front : live.Back;
    if (o.Steam > 0)
      std::snprintf(Out.Text[n++], TReadout::kLineBytes, "%s: steam in, open %.1f mm", port, o.Steam);
    else if (o.Exhaust > 0)
      std::snprintf(Out.Text[n++], TReadout::kLineBytes, "%s: exhaust, open %.1f mm", port, o.Exhaust);
    else
      std::snprintf(Out.Text[n++], TReadout::kLineBytes, "%s: closed", port);
  }
  Out.Count = n;
}

}  // namespace analysis
