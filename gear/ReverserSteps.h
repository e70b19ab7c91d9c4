// The steps in which the window's scroll bar and keys move the reverser over
// a design's range: whole numbers where the range has plenty of them (the
// built-in gear's -300 to 300), else a readable decimal that cuts the range
// into about kFineSteps steps (0.005 for a linkage gear's -1 to 1).
#pragma once

#include <cstddef>

namespace gear {

struct TReverserSteps {
  /// A range whose ends are whole numbers this far apart or more moves in
  /// whole steps, as the window always has: twice the 50 steps of a Page key.
  static constexpr double kLeastWholeSpan = 100;
  /// About this many steps over any other range: the built-in gear's count.
  static constexpr double kFineSteps = 600;

  /// The step is Mantissa × 10^Exponent, Mantissa 1, 2 or 5.
  int Mantissa = 1;
  int Exponent = 0;
  /// The scroll bar's whole indices: First × step is the lowest step at or
  /// above the range's lower end, Last × step the highest at or below its
  /// upper end. Index 0 is mid gear.
  int First = 0;
  int Last = 0;

  /// The step in the gear's own units.
  double Step() const;
  /// Digits after the decimal point that a position on a step needs: 0 for
  /// whole steps, 3 for 0.005.
  int Decimals() const { return Exponent < 0 ? -Exponent : 0; }
  /// The position at Index steps from mid gear, the decimal correctly
  /// rounded (index -120 of 0.005 is -0.6, not -0.6000000000000001).
  double PositionAt(int Index) const;
  /// The index of the step nearest Position, within First..Last.
  int NearestIndex(double Position) const;
  /// Position as the caption shows it, into Text (Size bytes): with
  /// Decimals() digits after the point where Position lies on a step
  /// ("-0.600", "-300"), else with the digits that tell it ("%.6g").
  void Format(double Position, char* Text, std::size_t Size) const;
};

/// The steps for a reverser range Min < 0 < Max, each end from 1 to
/// TDesign::kFarthestReverserEnd from mid gear (what design and linkage files
/// are held to); std::invalid_argument for a range outside that.
TReverserSteps ReverserSteps(double Min, double Max);

}  // namespace gear
