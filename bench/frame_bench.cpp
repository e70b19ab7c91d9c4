// Measures what a frame of the real window costs offscreen at the window's
// size: the full frame (background, drive side, valve gear), the empty frame
// (clear, background, swap) that is its floor, and the whole per-frame solve
// of both assemblies without any drawing.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <string>
#include <utility>

#include "Forms.h"
#include "ApproximateGear.h"
#include "DesignFile.h"
#include "GearScene.h"
#include "OffscreenRenderer.h"
#include "ViewOverlay.h"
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
  auto scene = std::move(form->Scene);
  for (auto _ : state) form->Timer1Timer(form->Timer1);
  form->Scene = std::move(scene);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

// The whole pose a frame is drawn from, by the window's scheme, without a GL
// call: every linkage in the frame's order, at a reverser position in full gear.
void BM_SolveOnly(benchmark::State& state) {
  float angle = 0;
  gear::TGearPose pose;
  gear::TValveGearFrame frame;
  for (auto _ : state) {
    angle += 3.10344f;
    if (angle > 360) angle -= 360;
    gear::SolveApproximate(gear::BuiltInDesign(), angle, -150, pose, &frame);
    benchmark::DoNotOptimize(pose);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SolveOnly)->Unit(benchmark::kNanosecond);

// A frame of the scene alone at the window's size (clear, background and
// the gear, finished), drawn by the built-in gear's own parts (0), by the
// styles of the built-in gear's linkage file (1) and of the worked example
// (2): what drawing any linkage by its styles costs against the parts made
// for one gear. Exact kinematics in all three, every frame a new pose.
void BM_SceneFrame(benchmark::State& state) {
  static render::TOffscreenRenderer context(1469, 439);
  context.MakeCurrent();
  Trigo.Degrees = true;
  const std::string source = VALVEGEAR_SOURCE_DIR;
  const gear::TDesign design = state.range(0) == 0   ? gear::BuiltInDesign()
                               : state.range(0) == 1 ? gear::LoadDesignFile(source + "/data/gears/built-in.json")
                                                     : gear::LoadDesignFile(source + "/docs/example-linkage.json");
  TGearScene scene(design, gear::TKinematics::Exact);
  gear::TViewState view;
  TGearScene::SetView(1469, 439, view);
  const float position = state.range(0) == 2 ? 0.0f : 150.0f;
  float angle = 0;
  for (auto _ : state) {
    angle += 3.10344f;
    if (angle > 360) angle -= 360;
    scene.DrawFrame(TGearState{angle, position});
    glFinish();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SceneFrame)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The names' share of a frame with them: the pose, each part's place and
// anchor (PlaceParts) and the labels' layout at the window's size, without
// drawing, for the built-in gear by its table (0), the same gear by its
// linkage file's bodies (1) and Stephenson's link motion (2), every frame
// a new pose.
void BM_PlaceAndLayOutNames(benchmark::State& state) {
  static render::TOffscreenRenderer context(1469, 439);
  context.MakeCurrent();
  const gear::TDesign design = state.range(0) == 0   ? gear::BuiltInDesign()
                               : state.range(0) == 1 ? gear::LoadDesignFile("built-in")
                                                     : gear::LoadDesignFile("stephenson-open");
  TGearScene scene(design, state.range(0) == 0 ? gear::TKinematics::Approximate : gear::TKinematics::Exact);
  gear::TViewState view = gear::FitView(scene.DrawnExtent(), 1469, 439);
  const overlay::TTextAtlas text(overlay::TextPixels(439));
  parts::TPartPlaces places;
  overlay::TLabelLayout labels;
  const float position = state.range(0) == 2 ? -0.6f : 150.0f;
  float angle = 0;
  for (auto _ : state) {
    angle += 3.10344f;
    if (angle > 360) angle -= 360;
    scene.MoveTo(TGearState{angle, position});
    scene.PlaceParts(angle, places);
    overlay::LayOutLabels(places, 1469, 439, view, text, labels);
    benchmark::DoNotOptimize(labels.Count);
  }
  state.SetLabel(std::to_string(places.PartCount()) + " parts, " + std::to_string(places.Pieces.size()) + " pieces");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlaceAndLayOutNames)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
