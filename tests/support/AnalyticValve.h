// A valve motion with closed-form events for the tests: the valve moves as
// X0 + r·cos(θ + δ) beside an exact slider-crank, crosshead at
// R·cos θ + √(L² − R²·sin² θ).
#pragma once

#include <cmath>

#include "ValveMotion.h"

namespace testing_support {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180;

class TAnalyticValve final : public analysis::TValveMotion {
 public:
  TAnalyticValve(double R, double DeltaDeg) : FR(R), FDelta(DeltaDeg * kDeg) {}
  analysis::TValveSample At(double CrankDeg) override {
    const double th = CrankDeg * kDeg;
    return {kX0 + FR * std::cos(th + FDelta), Crosshead(th)};
  }
  static double Crosshead(double Th) {
    return kCrank * std::cos(Th) +
           std::sqrt(kRod * kRod - kCrank * kCrank * std::sin(Th) * std::sin(Th));
  }
  static constexpr double kX0 = 1000, kCrank = 340, kRod = 2850;

 private:
  double FR, FDelta;
};

}  // namespace testing_support
