// The indicator module's charts: the cards of a few positions (pressure
// against piston position, both ends) and MEP and tractive effort against
// reverser position.
#pragma once

#include <string>
#include <vector>

#include "Chart.h"
#include "Indicator.h"

namespace charts {

/// Atmospheric pressure, bar absolute: the line every card is read against.
constexpr double kAtmosphereBar = 1.01325;

/// Where a point of either end's card lies along the cards' x axis: the
/// piston position from the front dead centre, % of stroke.
double CardPistonPct(const analysis::TCardPoint& Point, bool Front);

/// The cards of each position, pressure (bar absolute) against piston
/// position (% of stroke from the front dead centre): the front end's card
/// solid, the back end's dashed, one colour per position, the events marked
/// with dots; the atmospheric line and the chest and back pressures.
/// Note says what was computed (kinematics, design, laps, steam).
TChart CardChart(const std::vector<analysis::TPositionCard>& Cards, const std::string& Note);

/// MEP of each end (upper panel) and the tractive effort (lower panel)
/// against reverser position.
TChart EffortChart(const std::vector<analysis::TPositionCard>& Cards, const std::string& Note);

}  // namespace charts
