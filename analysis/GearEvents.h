// The valve events and curves of a gear: a design in one kinematics, over a
// list of reverser positions, with Xc and d taken at position 0 of the same
// gear.
#pragma once

#include <vector>

#include "Design.h"
#include "Motion.h"
#include "ValveEvents.h"

namespace analysis {

/// The ports that Design names: its lap and exhaust lap.
inline TValveSettings PortsOf(const gear::TDesign& Design) {
  TValveSettings settings;
  settings.Lap = Design.Lap;
  settings.ExhaustLap = Design.ExhaustLap;
  return settings;
}

/// The events at each of Positions (each within the design's reverser range).
/// Throws gear::TAssemblyError where the gear cannot be assembled, and what
/// gear::MakeMotion throws.
std::vector<TPositionEvents> GearEvents(gear::TKinematics Kinematics, const gear::TDesign& Design,
                                        const std::vector<double>& Positions,
                                        const TValveSettings& Settings);

/// One turn of the valve at each of Positions, every StepDeg degrees, and
/// the reference (Xc, d) they were measured from.
struct TGearCurves {
  TValveReference Reference;
  std::vector<TValveCurve> Curves;
};
TGearCurves GearCurves(gear::TKinematics Kinematics, const gear::TDesign& Design,
                       const std::vector<double>& Positions, const TValveSettings& Settings,
                       double StepDeg);

}  // namespace analysis
