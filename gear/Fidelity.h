// How far the animation's scheme strays from the rigid gear: per reverser
// position, the top pin's x in both kinematics over a turn, the valve travel
// in each, the radius rod's direction and the slot range the die block uses.
#pragma once

#include <vector>

#include "Design.h"

namespace gear {

/// One reverser position's comparison. dx = approximate − exact x of the
/// lever's top pin.
struct TFidelity {
  double Position = 0;
  double MaxAbsDx = 0;        ///< largest |dx|, mm
  double AtCrankDeg = 0;      ///< where it occurs
  double MeanDx = 0;          ///< mean dx over the turn, mm
  double TravelExact = 0;     ///< the top pin's full travel, mm
  double TravelApprox = 0;
  double MaxRodAngleDiff = 0; ///< largest difference of the radius rod's direction, degrees
  double SlotMinExact = 0, SlotMaxExact = 0;    ///< slot_deg range of the exact gear
  double SlotMinApprox = 0, SlotMaxApprox = 0;  ///< and of the scheme's die block
  bool OutsideSlot = false;   ///< the exact gear's die block leaves the slot
};

/// Crank angles 0, Step, 2·Step, … below 360 (each from its index).
std::vector<double> TurnAngles(double Step);

/// The comparison at each position over a turn in steps of StepDeg, for the
/// built-in design (the only one the scheme belongs to). Throws
/// TAssemblyError where the exact gear cannot be assembled.
std::vector<TFidelity> CompareKinematics(const std::vector<double>& Positions, double StepDeg);

}  // namespace gear
