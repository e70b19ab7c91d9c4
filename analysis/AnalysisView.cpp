// The analysis window's figures, computed from the gear's own motion.
#include "AnalysisView.h"

#include <cmath>
#include <stdexcept>

namespace analysis {

const char* EventName(TEventMark::TKind Kind) {
  switch (Kind) {
    case TEventMark::Admission: return "admission";
    case TEventMark::Cutoff: return "cut-off";
    case TEventMark::Release: return "release";
    case TEventMark::Compression: return "compression";
  }
  return "";
}

const char* EventShortName(TEventMark::TKind Kind) {
  switch (Kind) {
    case TEventMark::Admission: return "adm.";
    case TEventMark::Cutoff: return "cut-off";
    case TEventMark::Release: return "rel.";
    case TEventMark::Compression: return "comp.";
  }
  return "";
}

gear::TKinematics FiguresKinematics(gear::TKinematics Asked, const gear::TDesign& Design) {
  return Asked == gear::TKinematics::Approximate && gear::HasBuiltInGear(Design) ? gear::TKinematics::Approximate
                                                                                 : gear::TKinematics::Exact;
}

TAnalysisView::TAnalysisView(const gear::TDesign& Design, gear::TKinematics Kinematics,
                             const TValveSettings& Settings)
    : FDesign(Design), FKinematics(Kinematics), FSettings(Settings),
      FMotion(gear::MakeMotion(Kinematics, Design)) {
  FReference = GearReference(*FMotion, Design);
  std::vector<double> positions;
  for (int i = kNotchingSteps; i >= 1; --i) positions.push_back(Design.ReverserMin * i / kNotchingSteps);
  positions.push_back(0);
  for (int i = 1; i <= kNotchingSteps; ++i) positions.push_back(Design.ReverserMax * i / kNotchingSteps);
  for (const double position : positions) {
    TGearValveMotion valve(*FMotion, position);
    FNotching.push_back(EventsOf(valve, position, FReference, FSettings));
  }
  SetPosition(0);
}

void TAnalysisView::SetPosition(double Position) {
  if (FHavePosition && Position == FPosition) return;
  TGearValveMotion valve(*FMotion, Position);
  FEvents = EventsOf(valve, Position, FReference, FSettings);
  FCurve = CurveOf(valve, Position, FReference, FSettings, kCurveStep);
  FPosition = Position;
  FHavePosition = true;
  FFrontDeadX = valve.At(0).CrossheadX;
  FSlotOverruns = gear::SlotOverruns(*FMotion, FDesign, {Position});
  FCard.reset();
  try {
    FCard = CardOf(valve, Position, FReference, FSettings, CylinderOf(FDesign), FDesign.WheelRadius,
                   TSteamSettings{});
  } catch (const std::domain_error&) {
  } catch (const std::invalid_argument&) {
  }
  FMarks.clear();
  for (const bool front : {true, false}) {
    const TPortEvents& port = front ? FEvents.Front : FEvents.Back;
    const std::pair<TEventMark::TKind, const std::optional<double>*> events[] = {
        {TEventMark::Admission, &port.AdmissionCrankDeg},
        {TEventMark::Cutoff, &port.CutoffCrankDeg},
        {TEventMark::Release, &port.ReleaseCrankDeg},
        {TEventMark::Compression, &port.CompressionCrankDeg}};
    for (const auto& [kind, crank] : events) {
      if (!*crank) continue;
      TEventMark mark;
      mark.Kind = kind;
      mark.Front = front;
      mark.CrankDeg = **crank;
      if (Place(mark.CrankDeg, mark.PistonPct, mark.DisplacementMm)) FMarks.push_back(mark);
    }
  }
}

bool TAnalysisView::Place(double CrankDeg, double& PistonPct, double& DisplacementMm) {
  try {
    FMotion->Pose(CrankDeg, FPosition, FJoints);
  } catch (const gear::TAssemblyError&) {
    return false;
  }
  // As the valve curve measures it: from the front dead centre, where the
  // crosshead is furthest forward.
  PistonPct = FEvents.StrokeMm > 0 ? (FFrontDeadX - FJoints.Piston) / FEvents.StrokeMm * 100 : 0;
  DisplacementMm = FJoints.Valve - FReference.CentreX;
  return true;
}

TLiveFigures TAnalysisView::Live(double CrankDeg) {
  TLiveFigures live;
  if (!std::isfinite(CrankDeg)) return live;
  live.CrankDeg = std::fmod(CrankDeg, 360.0);
  if (live.CrankDeg < 0) live.CrankDeg += 360;
  if (!Place(live.CrankDeg, live.PistonPct, live.DisplacementMm)) return TLiveFigures{};
  const double valveX = FJoints.Valve;
  live.Front = OpeningsOf(true, valveX, FReference, FSettings);
  live.Back = OpeningsOf(false, valveX, FReference, FSettings);
  if (FCard) {
    if (!FCard->Front.Points.empty()) live.FrontCard = FCard->Front.PointAt(live.CrankDeg);
    if (!FCard->Back.Points.empty()) live.BackCard = FCard->Back.PointAt(live.CrankDeg);
  }
  live.Assembled = true;
  return live;
}

std::array<TEventRow, 2> TAnalysisView::TableRows() const {
  std::array<TEventRow, 2> rows;
  for (const bool front : {true, false}) {
    TEventRow& row = rows[front ? 0 : 1];
    row.Running = gear::RunningWord(FPosition);
    row.Port = front ? "front" : "back";
    const auto figures = EventFigures(FEvents, front);
    for (std::size_t i = 0; i < figures.size(); ++i) row.Cells[i] = EventCellText(figures[i]);
  }
  return rows;
}

}  // namespace analysis
