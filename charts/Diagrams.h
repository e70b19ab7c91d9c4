// The valve-gear diagrams as charts: the valve's travel against crank angle,
// the valve ellipse against piston travel, and the notching chart of the
// events against reverser position.
#pragma once

#include <string>
#include <vector>

#include "Chart.h"
#include "ValveEvents.h"

namespace charts {

/// What the titles say about the gear drawn, e.g. "exact kinematics, built-in design".
struct TGearNote {
  std::string Text;
  int ValveSign = 1;  ///< d: which side of the valve's centre is the front port's
};

/// "position +150 (forward)", "position 0 (mid gear)": a position as the
/// legends name it.
std::string PositionLabel(double Position);
/// The reverser-position axis's label, with the direction of each side.
std::string ReverserAxisLabel();

/// The charts' colours in turn (Index wraps round), and how many there are.
const TColour& PaletteColour(std::size_t Index);
extern const std::size_t kPaletteSize;

/// The valve's displacement against crank angle (0–360°) for each curve, with
/// each port's steam edge (±lap), the exhaust edges and the dead centres.
TChart TravelChart(const std::vector<analysis::TValveCurve>& Curves,
                   const analysis::TValveSettings& Settings, const TGearNote& Note);

/// The valve's displacement against piston travel from the front dead centre
/// (% of stroke): one closed curve per position, with the steam edges.
TChart EllipseChart(const std::vector<analysis::TValveCurve>& Curves,
                    const analysis::TValveSettings& Settings, const TGearNote& Note);

/// One kinematics' events over a list of positions.
struct TNotchingSet {
  std::string Kinematics;  ///< "exact" or "approximate"; in the legend when there are two sets
  std::vector<analysis::TPositionEvents> Events;
};

/// Cut-off, release and compression (% of stroke, upper panel) and lead (mm,
/// lower panel) against reverser position, front port solid, back port dashed.
TChart NotchingChart(const std::vector<TNotchingSet>& Sets, const analysis::TValveSettings& Settings,
                     const TGearNote& Note);

}  // namespace charts
