// Valve events of analytic valve motions, against their closed forms: a valve
// moving as s = r·cos(θ + δ) driven beside an exact slider-crank.
#include <gtest/gtest.h>

#include <cmath>

#include "AnalyticValve.h"
#include "Roots.h"
#include "ValveEvents.h"

namespace {

using testing_support::kDeg;
using testing_support::kPi;
using testing_support::TAnalyticValve;
constexpr double kTol = 1e-6;

struct TCase {
  double R, DeltaDeg, Lap, ExhaustLap, Position;
};

/// The expected events of one port, from the crossings of r·cos(t + ε) − lap
/// and −r·cos(t + ε) − exhaust lap in running time t from the dead centre.
struct TExpected {
  double Lead, Admission, Cutoff, Release, Compression, MaxOpening;
};

TExpected Expect(const TCase& C, bool Front) {
  // Seen from each port's dead centre in running time, both ports' steam
  // openings are r·cos(t + ε) − lap, where ε = direction·δ' and δ' is δ
  // turned half a turn when d = −1.
  const double dir = C.Position > 0 ? 1 : -1;
  const double d = std::cos(C.DeltaDeg * kDeg) < 0 ? -1 : 1;
  double eps = dir * (C.DeltaDeg * kDeg + (d < 0 ? kPi : 0));
  eps = std::remainder(eps, 2 * kPi);
  const double alpha = std::acos(C.Lap / C.R), beta = std::acos(-C.ExhaustLap / C.R);
  TExpected e{};
  e.Lead = C.R * std::cos(eps) - C.Lap;
  const double rise = e.Lead > 0 ? -alpha - eps : (eps < -alpha ? -alpha - eps : 2 * kPi - alpha - eps);
  const double cut = rise + 2 * alpha;
  const double release = cut + (beta - alpha);
  const double compression = release + 2 * (kPi - beta);
  const double th0 = Front ? 0 : kPi;
  const double own = TAnalyticValve::Crosshead(th0), other = TAnalyticValve::Crosshead(th0 + kPi);
  const double stroke = 2 * TAnalyticValve::kCrank, side = Front ? 1 : -1;
  auto x = [&](double t) { return TAnalyticValve::Crosshead(th0 + dir * t); };
  e.Admission = -rise / kDeg;
  e.Cutoff = side * (own - x(cut)) / stroke * 100;
  e.Release = side * (own - x(release)) / stroke * 100;
  e.Compression = side * (x(compression) - other) / stroke * 100;
  e.MaxOpening = C.R - C.Lap;
  return e;
}

class AnalyticEvents : public ::testing::TestWithParam<TCase> {};

TEST_P(AnalyticEvents, MatchClosedFormForBothPorts) {
  const TCase c = GetParam();
  TAnalyticValve valve(c.R, c.DeltaDeg);
  const analysis::TValveReference ref = analysis::ReferenceOf(valve);
  EXPECT_NEAR(ref.CentreX, TAnalyticValve::kX0, 1e-9);
  EXPECT_EQ(ref.Sign, std::cos(c.DeltaDeg * kDeg) < 0 ? -1 : 1);
  const auto events = analysis::EventsOf(valve, c.Position, ref, {c.Lap, c.ExhaustLap});
  EXPECT_NEAR(events.ValveTravelMm, 2 * c.R, kTol);
  EXPECT_NEAR(events.StrokeMm, 2 * TAnalyticValve::kCrank, kTol);
  for (const bool front : {true, false}) {
    SCOPED_TRACE(front ? "front port" : "back port");
    const auto& got = front ? events.Front : events.Back;
    const TExpected want = Expect(c, front);
    EXPECT_NEAR(got.LeadMm, want.Lead, kTol);
    ASSERT_TRUE(got.AdmissionDeg && got.CutoffPct && got.ReleasePct && got.CompressionPct &&
                got.MaxOpeningMm);
    EXPECT_NEAR(*got.AdmissionDeg, want.Admission, kTol);
    EXPECT_NEAR(*got.CutoffPct, want.Cutoff, kTol);
    EXPECT_NEAR(*got.ReleasePct, want.Release, kTol);
    EXPECT_NEAR(*got.CompressionPct, want.Compression, kTol);
    EXPECT_NEAR(*got.MaxOpeningMm, want.MaxOpening, kTol);
  }
}

// Forward and backward running; lead above and below zero (the port opening
// before and after its dead centre); with and without exhaust lap; d = −1.
INSTANTIATE_TEST_SUITE_P(Valves, AnalyticEvents,
                         ::testing::Values(TCase{80, 30, 53.5, 0, 100},
                                           TCase{80, 30, 53.5, 5, -100},
                                           TCase{80, -60, 53.5, 0, 250},
                                           TCase{80, 60, 53.5, 3, -250},
                                           TCase{80, 150, 53.5, 0, 300},
                                           TCase{80, 150, 40, 10, 0},
                                           TCase{60, 10, 0, 0, 50}));

TEST(AnalyticEvents, PortThatNeverOpensHasOnlyItsLead) {
  // The valve's travel never exceeds the lap: no admission, so no cut-off,
  // release or compression and no opening, for either port.
  TAnalyticValve valve(50, 30);
  const auto ref = analysis::ReferenceOf(valve);
  for (const double position : {100.0, -100.0}) {
    const auto events = analysis::EventsOf(valve, position, ref, {53.5, 0});
    for (const auto* port : {&events.Front, &events.Back}) {
      EXPECT_NEAR(port->LeadMm, 50 * std::cos(30 * kDeg) - 53.5, kTol);
      EXPECT_FALSE(port->AdmissionDeg);
      EXPECT_FALSE(port->CutoffPct);
      EXPECT_FALSE(port->ReleasePct);
      EXPECT_FALSE(port->CompressionPct);
      EXPECT_FALSE(port->MaxOpeningMm);
    }
  }
}

TEST(AnalyticEvents, NegativeLapIsRefused) {
  TAnalyticValve valve(80, 30);
  const auto ref = analysis::ReferenceOf(valve);
  EXPECT_THROW(analysis::EventsOf(valve, 1, ref, {-1, 0}), std::invalid_argument);
  EXPECT_THROW(analysis::EventsOf(valve, 1, ref, {1, std::nan("")}), std::invalid_argument);
}

TEST(Roots, BrentAndGoldenSectionReachTheirTolerance) {
  // A root near one end of a wide bracket, a flat-sided one and a cubic.
  struct {
    double (*F)(double);
    double A, B, Root;
  } cases[] = {
      {[](double x) { return std::cos(x) - 0.3; }, 0, 3, std::acos(0.3)},
      {[](double x) { return x * x * x - 2; }, -1, 5, std::cbrt(2.0)},
      {[](double x) { return std::exp(x) - 1e-3; }, -20, 1, std::log(1e-3)},
  };
  for (const auto& c : cases) {
    const double root = analysis::FindRoot(c.F, c.A, c.B, c.F(c.A), c.F(c.B), 1e-12);
    EXPECT_NEAR(root, c.Root, 1e-11);
  }
  double value = 0;
  const double at = analysis::FindMaximum([](double x) { return -(x - 0.7) * (x - 0.7) + 2; }, 0, 1,
                                          1e-10, &value);
  // Near a peak the values differ by the square of the distance, so the
  // place is only known to about the square root of the rounding.
  EXPECT_NEAR(at, 0.7, 1e-7);
  EXPECT_NEAR(value, 2, 1e-15);
}

}  // namespace
