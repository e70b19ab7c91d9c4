// The reverser's steps: whole numbers or the readable decimal nearest a
// range's kFineSteps-th part, and the positions and texts of the steps.
#include "ReverserSteps.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "Design.h"

namespace gear {

namespace {

/// 10^N for the few exponents a step has (-8 to 6), exact as a double.
double PowerOfTen(int N) {
  double p = 1;
  for (int i = 0; i < std::abs(N); ++i) p *= 10;
  return p;
}

}  // namespace

double TReverserSteps::Step() const {
  return Exponent < 0 ? Mantissa / PowerOfTen(-Exponent) : Mantissa * PowerOfTen(Exponent);
}

double TReverserSteps::PositionAt(int Index) const {
  // One rounding: the whole count of Mantissa units divided by an exact power of ten.
  const double units = static_cast<double>(Index) * Mantissa;
  return (Exponent < 0 ? units / PowerOfTen(-Exponent) : units * PowerOfTen(Exponent)) + 0.0;  // no "-0"
}

int TReverserSteps::NearestIndex(double Position) const {
  if (!(Position > PositionAt(First))) return First;  // NaN too
  if (!(Position < PositionAt(Last))) return Last;
  const double index = std::round(Position / Step());
  return static_cast<int>(std::fmin(std::fmax(index, First), Last));
}

void TReverserSteps::Format(double Position, char* Text, std::size_t Size) const {
  Position += 0.0;  // mid gear reads "0", never "-0"
  const int index = NearestIndex(Position);
  if (PositionAt(index) == Position)
    std::snprintf(Text, Size, "%.*f", Decimals(), Position);
  else
    std::snprintf(Text, Size, "%.6g", Position);
}

TReverserSteps ReverserSteps(double Min, double Max) {
  const double farthest = TDesign::kFarthestReverserEnd, nearest = TDesign::kNearestReverserEnd;
  if (!(Min <= -nearest && Min >= -farthest && Max >= nearest && Max <= farthest))
    throw std::invalid_argument("ReverserSteps: the range must run from -1 or below to 1 or above, within " +
                                std::to_string(TDesign::kFarthestReverserEnd) + " of mid gear");
  TReverserSteps s;
  const double span = Max - Min;
  if (!(Min == std::floor(Min) && Max == std::floor(Max) && span >= TReverserSteps::kLeastWholeSpan)) {
    // The 1, 2 or 5 × 10^n nearest span / kFineSteps by ratio: 2 / 600 =
    // 0.0033 gives 0.005 (400 steps), 20 / 600 gives 0.05.
    const double raw = span / TReverserSteps::kFineSteps;
    int exponent = static_cast<int>(std::floor(std::log10(raw)));
    const double fraction = raw / std::pow(10.0, exponent);  // 1 to 10
    int mantissa = 1;
    double best = std::fabs(std::log(fraction));
    for (const int m : {2, 5, 10}) {
      const double miss = std::fabs(std::log(fraction / m));
      if (miss < best) {
        best = miss;
        mantissa = m;
      }
    }
    if (mantissa == 10) {
      mantissa = 1;
      ++exponent;
    }
    s.Mantissa = mantissa;
    s.Exponent = exponent;
  }
  // The steps within the range, the estimate from the quotient corrected
  // against the rounded positions themselves.
  const double step = s.Step();
  s.First = static_cast<int>(std::ceil(Min / step));
  while (s.PositionAt(s.First) < Min) ++s.First;
  while (s.PositionAt(s.First - 1) >= Min) --s.First;
  s.Last = static_cast<int>(std::floor(Max / step));
  while (s.PositionAt(s.Last) > Max) --s.Last;
  while (s.PositionAt(s.Last + 1) <= Max) ++s.Last;
  return s;
}

}  // namespace gear
