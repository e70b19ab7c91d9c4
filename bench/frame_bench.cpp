// Measures what a frame of the real window costs offscreen at the window's
// size: the full frame (background, drive side, valve gear), the empty frame
// (clear, background, swap) that is its floor, and the whole per-frame solve
// of both assemblies without any drawing.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <utility>

#include "Forms.h"
#include "unit1.h"

namespace {

TForm1* Window() {
  static TForm1* form = [] {
    tk::Application.Initialize();
    tk::Application.CreateForm(Form1);
    Form1->OpenGLControl1->DoResize();
    Form1->ScrollBar1->SetPosition(150);  // a working position, not mid gear
    return Form1;
  }();
  return form;
}

// One frame per iteration; the tick turns the crank, so every frame solves a
// new position. glFinish (the headless swap) makes the time include the
// rasterisation, not only the submission.
void BM_FullFrame(benchmark::State& state) {
  TForm1* form = Window();
  for (auto _ : state) form->Timer1Timer(form->Timer1);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FullFrame)->Unit(benchmark::kMicrosecond);

// The same paint handler with the mechanism taken away: it then clears,
// draws the background and swaps, which is the floor of every frame.
void BM_EmptyFrame(benchmark::State& state) {
  TForm1* form = Window();
  auto wheel = std::move(form->Wheel);
  for (auto _ : state) form->Timer1Timer(form->Timer1);
  form->Wheel = std::move(wheel);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

// Every linkage a frame solves, in the frame's order and with its inputs,
// without a GL call: the slider crank of the main drive, the expansion link,
// the die slider, the probe and drawn lever solves, the radius rod and hanger.
void BM_SolveOnly(benchmark::State& state) {
  TForm1* form = Window();
  Trigo.Degrees = true;
  float angle = 0;
  TSchubKurbel crank{}, die{};
  TKurbelSchwinge link{}, hanger{};
  const TPointF pivot = MakePoint(1890, 500);
  for (auto _ : state) {
    angle += 3.10344f;
    if (angle > 360) angle -= 360;
    crank.Solve(angle, 340, 2850);
    link.Solve(angle - 90, 170, pivot, 1937.9f, 405, true);
    die.Solve(link.RockerAngle, -135, 1400);
    const float first = pivot.X + die.CrossheadX;
    form->ValveRodsProbe->Draw(crank.CrossheadX, first, true);
    const float x = first - Trigo.Polar(form->ValveRodsProbe->GetLeverAngle(), 108).X;
    TGelenk lever{};
    lever.Solve(MakePoint(crank.CrossheadX, -195), MakePoint(x, 500), 441, 725, true);
    const TPointF e = form->Reverser->GetArmEnd();
    hanger.Solve(lever.Angle2 + 180, -108, e + MakePoint(-x, -500), 1600, 500, false);
    benchmark::DoNotOptimize(hanger);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SolveOnly)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
