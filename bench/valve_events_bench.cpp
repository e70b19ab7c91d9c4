// Valve events of the built-in gear: 61 reverser positions (-300 to 300 in
// steps of 10), as `valvegear events --positions -300:300:10` computes them,
// in each kinematics; and one chart of them drawn to SVG and PNG. The same for
// the indicator cards.
#include <benchmark/benchmark.h>

#include "Diagrams.h"
#include "GearEvents.h"
#include "Indicator.h"
#include "IndicatorCharts.h"

namespace {

std::vector<double> SixtyOnePositions() {
  std::vector<double> positions;
  for (int p = -300; p <= 300; p += 10) positions.push_back(p);
  return positions;
}

void BM_Events61(benchmark::State& State) {
  const auto kinematics = State.range(0) ? gear::TKinematics::Exact : gear::TKinematics::Approximate;
  const auto positions = SixtyOnePositions();
  for (auto _ : State) {
    auto events = analysis::GearEvents(kinematics, gear::BuiltInDesign(), positions, {});
    benchmark::DoNotOptimize(events.data());
  }
  State.SetLabel(gear::KinematicsName(kinematics));
}
BENCHMARK(BM_Events61)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_NotchingChart(benchmark::State& State) {
  const auto format = static_cast<charts::TFormat>(State.range(0));
  const auto events =
      analysis::GearEvents(gear::TKinematics::Exact, gear::BuiltInDesign(), SixtyOnePositions(), {});
  const auto chart = charts::NotchingChart({{"exact", events}}, {}, {"exact kinematics", 1});
  for (auto _ : State) {
    auto bytes = charts::Render(chart, format, 1000, 700);
    benchmark::DoNotOptimize(bytes.data());
  }
  State.SetLabel(format == charts::TFormat::Svg ? "svg" : format == charts::TFormat::Png ? "png" : "pdf");
}
BENCHMARK(BM_NotchingChart)
    ->Arg(static_cast<int>(charts::TFormat::Svg))
    ->Arg(static_cast<int>(charts::TFormat::Png))
    ->Arg(static_cast<int>(charts::TFormat::Pdf))
    ->Unit(benchmark::kMillisecond);

// The indicator cards of the same 61 positions (events, a 0.1° grid and the
// exact work), as `valvegear plot effort` computes them, and the cards of
// three positions drawn.
void BM_Cards61(benchmark::State& State) {
  const auto kinematics = State.range(0) ? gear::TKinematics::Exact : gear::TKinematics::Approximate;
  const auto positions = SixtyOnePositions();
  for (auto _ : State) {
    auto cards = analysis::GearCards(kinematics, gear::BuiltInDesign(), positions, {}, {});
    benchmark::DoNotOptimize(cards.data());
  }
  State.SetLabel(gear::KinematicsName(kinematics));
}
BENCHMARK(BM_Cards61)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_CardChart(benchmark::State& State) {
  const auto format = static_cast<charts::TFormat>(State.range(0));
  const auto cards = analysis::GearCards(gear::TKinematics::Exact, gear::BuiltInDesign(),
                                         {-300, -150, 300}, {}, {});
  const auto chart = charts::CardChart(cards, "exact kinematics");
  for (auto _ : State) {
    auto bytes = charts::Render(chart, format, 1000, 700);
    benchmark::DoNotOptimize(bytes.data());
  }
  State.SetLabel(format == charts::TFormat::Svg ? "svg" : "png");
}
BENCHMARK(BM_CardChart)
    ->Arg(static_cast<int>(charts::TFormat::Svg))
    ->Arg(static_cast<int>(charts::TFormat::Png))
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
