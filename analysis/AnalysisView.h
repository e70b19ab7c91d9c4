// What the analysis window shows for one state of the gear: the events of
// the current reverser position as table rows, the valve curve of that
// position with its events marked, the notching over the design's range,
// and, for the crank angle of each frame, the piston's travel, the valve's
// displacement and each port's opening. Plain values, no drawing: the
// window draws what this computes.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Design.h"
#include "EventTable.h"
#include "GearEvents.h"
#include "Indicator.h"
#include "Joints.h"
#include "Motion.h"
#include "Running.h"
#include "SlotOverrun.h"
#include "ValveEvents.h"

namespace analysis {

/// One event marked on the valve ellipse: where the dot is when it happens.
struct TEventMark {
  enum TKind { Admission, Cutoff, Release, Compression };
  TKind Kind = Admission;
  bool Front = true;
  double CrankDeg = 0;
  double PistonPct = 0;       ///< from the front dead centre, % of stroke
  double DisplacementMm = 0;  ///< valve displacement s
};

/// "admission", "cut-off", "release" or "compression".
const char* EventName(TEventMark::TKind Kind);
/// The same in short where the full names have no room: "adm.", "cut-off",
/// "rel." or "comp.".
const char* EventShortName(TEventMark::TKind Kind);

/// The moving figures of one frame.
struct TLiveFigures {
  bool Assembled = false;      ///< false where the gear cannot be assembled (nothing else is set)
  double CrankDeg = 0;         ///< the crank angle, reduced to [0, 360)
  double PistonPct = 0;        ///< piston travel from the front dead centre, % of stroke
  double DisplacementMm = 0;   ///< valve displacement s: the ellipse dot is (PistonPct, DisplacementMm)
  TOpenings Front, Back;       ///< each port's openings, mm, positive: open
  /// Where each end's indicator card is at this crank angle (the card's
  /// PointAt); absent where the position has no card or the end's port
  /// never opens.
  std::optional<TCardPoint> FrontCard, BackCard;
};

/// The kinematics of the analysis window's figures: rigid rods, as the
/// commands compute them, unless Asked is the quick scheme and Design is the
/// built-in gear, the one the scheme is made for. The main window's picture
/// does not change it.
gear::TKinematics FiguresKinematics(gear::TKinematics Asked, const gear::TDesign& Design);

/// One row of the events table: the way the position runs the engine, the
/// port's name and its figures as text.
struct TEventRow {
  std::string Running;  ///< gear::RunningWord of the position: "forward", "mid gear" or "backward"
  std::string Port;     ///< "front" or "back"
  std::array<std::string, kEventFigures> Cells;
};

/// The analysis of one design in one kinematics with one pair of laps.
/// Building it computes the reference and the notching over the reverser
/// range; SetPosition computes one position's events and curve; Live is one
/// pose, cheap enough for every frame. Not thread-safe. Throws what
/// gear::MakeMotion throws, and gear::TAssemblyError where the gear cannot
/// be assembled (a design that passed gear::CheckAssembly can).
class TAnalysisView {
 public:
  TAnalysisView(const gear::TDesign& Design, gear::TKinematics Kinematics, const TValveSettings& Settings);

  /// Positions the notching is computed at: both ends of the range, mid
  /// gear, and evenly between, NotchingSteps on each side of mid gear.
  static constexpr int kNotchingSteps = 12;
  /// Crank degrees between the points of the valve curve.
  static constexpr double kCurveStep = 2;

  /// The position the table, the curve and the marks are for. Recomputed
  /// only when it changes.
  void SetPosition(double Position);
  double Position() const { return FPosition; }

  /// The figures at CrankDeg (any finite value) at the current position.
  /// Never throws: where the gear cannot be assembled, Assembled is false.
  TLiveFigures Live(double CrankDeg);

  const gear::TDesign& Design() const { return FDesign; }
  gear::TKinematics Kinematics() const { return FKinematics; }
  const TValveSettings& Settings() const { return FSettings; }
  const TValveReference& Reference() const { return FReference; }
  const TPositionEvents& Events() const { return FEvents; }
  const TValveCurve& Curve() const { return FCurve; }
  const std::vector<TEventMark>& Marks() const { return FMarks; }
  const std::vector<TPositionEvents>& Notching() const { return FNotching; }
  /// The ideal indicator cards of the current position with the default
  /// steam (TSteamSettings), for the MEP and the tractive effort; none where
  /// they cannot be formed (a closed end squeezed to no volume).
  const std::optional<TPositionCard>& Card() const { return FCard; }
  /// Where the die block passes its slot's end at the current position
  /// (none, or the position's one).
  const std::vector<gear::TSlotOverrun>& SlotOverruns() const { return FSlotOverruns; }
  /// +1 where the crank angle increases as the engine runs (the ellipse is
  /// then gone round with the curve's points in order), −1 otherwise.
  int Direction() const { return gear::CrankSense(FPosition); }

  /// The table: the front port's row, then the back port's, each cell as
  /// `events` writes it.
  std::array<TEventRow, 2> TableRows() const;

 private:
  gear::TDesign FDesign;
  gear::TKinematics FKinematics;
  TValveSettings FSettings;
  std::unique_ptr<gear::TMotion> FMotion;
  TValveReference FReference;
  std::vector<TPositionEvents> FNotching;
  double FPosition = 0;
  bool FHavePosition = false;
  TPositionEvents FEvents;
  TValveCurve FCurve;
  std::vector<TEventMark> FMarks;
  std::optional<TPositionCard> FCard;
  std::vector<gear::TSlotOverrun> FSlotOverruns;
  double FFrontDeadX = 0;  // crosshead x at crank 0 of the current position
  gear::TJoints FJoints;

  /// The dot's place at CrankDeg; false where the gear cannot be assembled.
  bool Place(double CrankDeg, double& PistonPct, double& DisplacementMm);
};

}  // namespace analysis
