// How the die block and the links move over one turn of the exact gear: the
// die block's slip along the slot, the swing of the link and of the lifting
// link (the hanger), and how far the die block comes from the slot's middle.
#pragma once

#include <vector>

#include "Design.h"

namespace tuning {

/// One reverser position's figures over a turn.
struct TSlotMotion {
  double Position = 0;
  double DieSlipMm = 0;       ///< the die block's travel along the slot's arc, end to end
  double LinkSwingDeg = 0;    ///< the link arm's swing about its pivot, end to end
  double HangerSwingDeg = 0;  ///< the lifting link's swing, end to end
  double WorstSlotDeg = 0;    ///< the die block's largest angle from the slot's middle
};

/// Crank-angle step of the turns below, degrees.
constexpr double kSlotStepDeg = 1;

/// The figures at each of Positions, from the exact gear every kSlotStepDeg.
/// Throws gear::TAssemblyError where the gear cannot be assembled.
std::vector<TSlotMotion> SlotMotionOf(const gear::TDesign& Design,
                                      const std::vector<double>& Positions);

/// The reverser positions the assembly check of design files solves: both
/// ends, mid gear and evenly between.
std::vector<double> CheckedPositions(const gear::TDesign& Design);

/// How far beyond its slot's end the die block comes, degrees at the arc's
/// centre, over a whole turn at every checked position (negative: the margin
/// it keeps). Throws gear::TAssemblyError where the gear cannot be assembled.
double SlotExcessDeg(const gear::TDesign& Design);

}  // namespace tuning
