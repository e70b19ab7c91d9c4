// Valve events from one turn of the valve's motion: a half-degree grid finds
// where each opening changes sign or peaks, the motion itself pins it down.
#include "ValveEvents.h"

#include <cmath>
#include <stdexcept>

#include "Roots.h"
#include "Running.h"

namespace analysis {

namespace {

constexpr int kCells = 720;          // grid cells per turn
constexpr double kCell = 0.5;        // degrees per cell
constexpr double kAngleTol = 1e-9;   // degrees; events are good to far better than 1e-6°

/// The motion sampled at θ = j·kCell, j = 0 … kCells−1, in order (a gear
/// motion warm-starts from its previous pose).
std::vector<TValveSample> SampleTurn(TValveMotion& Motion) {
  std::vector<TValveSample> turn(kCells);
  for (int j = 0; j < kCells; ++j) turn[j] = Motion.At(j * kCell);
  return turn;
}

struct TRange {
  double Min = 0, Max = 0;
};

/// The extremes of one coordinate over the turn: the best grid point, then
/// a golden-section search over the two cells around it.
TRange ExtremesOf(TValveMotion& Motion, const std::vector<TValveSample>& Turn,
                  double TValveSample::*Field) {
  int jMax = 0, jMin = 0;
  for (int j = 1; j < kCells; ++j) {
    if (Turn[j].*Field > Turn[jMax].*Field) jMax = j;
    if (Turn[j].*Field < Turn[jMin].*Field) jMin = j;
  }
  TRange range;
  FindMaximum([&](double t) { return Motion.At(t).*Field; }, (jMax - 1) * kCell,
              (jMax + 1) * kCell, kAngleTol, &range.Max);
  FindMaximum([&](double t) { return -(Motion.At(t).*Field); }, (jMin - 1) * kCell,
              (jMin + 1) * kCell, kAngleTol, &range.Min);
  range.Min = -range.Min;
  // The grid point itself, should the peak be flat to rounding.
  range.Max = std::fmax(range.Max, Turn[jMax].*Field);
  range.Min = std::fmin(range.Min, Turn[jMin].*Field);
  return range;
}

enum class TOpening { Steam, Exhaust };
enum class TEdge { Rise, Fall };

/// One port's openings along the running direction: time t in crank degrees
/// from the port's dead centre, crank angle θ = θ0 + direction·t.
class TPortScan {
 public:
  TPortScan(TValveMotion& Motion, const std::vector<TValveSample>& Turn, int DeadCentreCell,
            int Direction, bool Front, const TValveReference& Reference,
            const TValveSettings& Settings)
      : FMotion(Motion), FTurn(Turn), FCell0(DeadCentreCell), FDirection(Direction),
        FFront(Front), FReference(Reference), FSettings(Settings) {}

  double CrankAt(double t) const { return FCell0 * kCell + FDirection * t; }

  double Opening(TOpening Which, double ValveX) const {
    const TOpenings open = OpeningsOf(FFront, ValveX, FReference, FSettings);
    return Which == TOpening::Steam ? open.Steam : open.Exhaust;
  }
  /// The opening on the grid, k cells from the dead centre along the running direction.
  double OnGrid(TOpening Which, long k) const {
    const long j = ((FCell0 + FDirection * k) % kCells + kCells) % kCells;
    return Opening(Which, FTurn[static_cast<std::size_t>(j)].ValveX);
  }
  double Exact(TOpening Which, double t) { return Opening(Which, FMotion.At(CrankAt(t)).ValveX); }

  /// The first crossing of the given edge in [From, To], To ≤ From + one
  /// turn. An opening already open at From counts as a rise at From: with
  /// both laps 0 the exhaust opens the instant the steam is cut off.
  std::optional<double> Next(TOpening Which, TEdge Edge, double From, double To) {
    long k = static_cast<long>(std::floor(From / kCell));
    double tl = From, fl = Exact(Which, From);
    if (Edge == TEdge::Rise && fl > 0) return From;
    while (tl < To) {
      const double gridRight = (k + 1) * kCell;
      const bool onGrid = gridRight <= To;
      const double tr = onGrid ? gridRight : To;
      const double fr = onGrid ? OnGrid(Which, k + 1) : Exact(Which, tr);
      if (Crosses(Edge, fl, fr)) return Refine(Which, tl, tr, fl, fr);
      tl = tr;
      fl = fr;
      ++k;
    }
    return std::nullopt;
  }

  /// The last rise before the dead centre, within one turn back.
  std::optional<double> LastRiseBefore(TOpening Which) {
    double fr = OnGrid(Which, 0);
    for (long k = -1; k >= -kCells; --k) {
      const double fl = OnGrid(Which, k);
      if (Crosses(TEdge::Rise, fl, fr)) return Refine(Which, k * kCell, (k + 1) * kCell, fl, fr);
      fr = fl;
    }
    return std::nullopt;
  }

  /// The widest steam opening over [From, To]: the best grid point inside,
  /// then a golden-section search over the cells beside it.
  double MaxSteam(double From, double To) {
    double best = From, bestValue = Exact(TOpening::Steam, From);
    const double atTo = Exact(TOpening::Steam, To);
    if (atTo > bestValue) best = To, bestValue = atTo;
    for (long k = static_cast<long>(std::ceil(From / kCell)); k * kCell <= To; ++k) {
      const double v = OnGrid(TOpening::Steam, k);
      if (v > bestValue) best = k * kCell, bestValue = v;
    }
    double refined = bestValue;
    FindMaximum([&](double t) { return Exact(TOpening::Steam, t); }, std::fmax(From, best - kCell),
                std::fmin(To, best + kCell), kAngleTol, &refined);
    return std::fmax(refined, bestValue);
  }

 private:
  static bool Crosses(TEdge Edge, double Left, double Right) {
    return Edge == TEdge::Rise ? (Left <= 0 && Right > 0) : (Left > 0 && Right <= 0);
  }
  double Refine(TOpening Which, double A, double B, double FA, double FB) {
    return FindRoot([&](double t) { return Exact(Which, t); }, A, B, FA, FB, kAngleTol);
  }

  TValveMotion& FMotion;
  const std::vector<TValveSample>& FTurn;
  int FCell0;
  int FDirection;
  bool FFront;
  const TValveReference& FReference;
  const TValveSettings& FSettings;
};

}  // namespace

TValveReference ReferenceOf(TValveMotion& MidGear) {
  const auto turn = SampleTurn(MidGear);
  const TRange valve = ExtremesOf(MidGear, turn, &TValveSample::ValveX);
  TValveReference reference;
  reference.CentreX = 0.5 * (valve.Min + valve.Max);
  reference.Sign = turn[0].ValveX - reference.CentreX < 0 ? -1 : 1;
  return reference;
}

TPositionEvents EventsOf(TValveMotion& Motion, double Position, const TValveReference& Reference,
                         const TValveSettings& Settings) {
  if (!(Settings.Lap >= 0) || !(Settings.ExhaustLap >= 0))
    throw std::invalid_argument("the laps must be 0 or more");
  const auto turn = SampleTurn(Motion);
  const TRange valve = ExtremesOf(Motion, turn, &TValveSample::ValveX);
  const TRange crosshead = ExtremesOf(Motion, turn, &TValveSample::CrossheadX);

  TPositionEvents events;
  events.Position = Position;
  events.ValveTravelMm = valve.Max - valve.Min;
  events.StrokeMm = crosshead.Max - crosshead.Min;
  const int direction = gear::CrankSense(Position);
  const double frontDeadX = turn[0].CrossheadX, backDeadX = turn[kCells / 2].CrossheadX;

  auto port = [&](bool Front) {
    TPortEvents out;
    TPortScan scan(Motion, turn, Front ? 0 : kCells / 2, direction, Front, Reference, Settings);
    const double ownDeadX = Front ? frontDeadX : backDeadX;
    const double otherDeadX = Front ? backDeadX : frontDeadX;
    const double side = Front ? 1 : -1;  // the front stroke moves the crosshead back (−x)
    // Piston travel at time t from this dead centre, and the return stroke done.
    auto travel = [&](double t) {
      return side * (ownDeadX - Motion.At(scan.CrankAt(t)).CrossheadX) / events.StrokeMm * 100;
    };
    auto returned = [&](double t) {
      return side * (Motion.At(scan.CrankAt(t)).CrossheadX - otherDeadX) / events.StrokeMm * 100;
    };

    out.LeadMm = scan.OnGrid(TOpening::Steam, 0);
    std::optional<double> admission, cutoff;
    if (out.LeadMm > 0) {
      admission = scan.LastRiseBefore(TOpening::Steam);
      cutoff = scan.Next(TOpening::Steam, TEdge::Fall, 0, 360);
    } else {
      admission = scan.Next(TOpening::Steam, TEdge::Rise, 0, 360);
      if (admission) cutoff = scan.Next(TOpening::Steam, TEdge::Fall, *admission, 360);
    }
    std::optional<double> release, compression;
    if (cutoff) release = scan.Next(TOpening::Exhaust, TEdge::Rise, *cutoff, 360);
    if (release) compression = scan.Next(TOpening::Exhaust, TEdge::Fall, *release, 360);

    if (admission) {
      out.AdmissionDeg = -*admission;
      out.AdmissionCrankDeg = scan.CrankAt(*admission);
    }
    if (cutoff) {
      out.CutoffPct = travel(*cutoff);
      out.CutoffCrankDeg = scan.CrankAt(*cutoff);
    }
    if (admission && cutoff) out.MaxOpeningMm = scan.MaxSteam(*admission, *cutoff);
    if (release) {
      out.ReleasePct = travel(*release);
      out.ReleaseCrankDeg = scan.CrankAt(*release);
    }
    if (compression) {
      out.CompressionPct = returned(*compression);
      out.CompressionCrankDeg = scan.CrankAt(*compression);
    }
    return out;
  };
  events.Front = port(true);
  events.Back = port(false);
  return events;
}

TValveCurve CurveOf(TValveMotion& Motion, double Position, const TValveReference& Reference,
                    const TValveSettings& Settings, double StepDeg) {
  const long steps = std::lround(360 / StepDeg);
  if (!(StepDeg > 0) || steps < 1 || std::fabs(steps * StepDeg - 360) > 1e-9)
    throw std::invalid_argument("the curve's step must divide 360");
  TValveCurve curve;
  curve.Position = Position;
  std::vector<TValveSample> samples;
  samples.reserve(static_cast<std::size_t>(steps) + 1);
  for (long i = 0; i <= steps; ++i) samples.push_back(Motion.At(i * StepDeg));
  double xMax = samples[0].CrossheadX, xMin = samples[0].CrossheadX;
  for (const auto& sample : samples) {
    xMax = std::fmax(xMax, sample.CrossheadX);
    xMin = std::fmin(xMin, sample.CrossheadX);
  }
  const double stroke = xMax - xMin;
  for (long i = 0; i <= steps; ++i) {
    const double s = samples[i].ValveX - Reference.CentreX;
    curve.CrankDeg.push_back(i * StepDeg);
    curve.DisplacementMm.push_back(s);
    curve.FrontSteamMm.push_back(OpeningsOf(true, samples[i].ValveX, Reference, Settings).Steam);
    curve.BackSteamMm.push_back(OpeningsOf(false, samples[i].ValveX, Reference, Settings).Steam);
    curve.PistonPct.push_back(stroke > 0 ? (xMax - samples[i].CrossheadX) / stroke * 100 : 0);
  }
  return curve;
}

}  // namespace analysis
