// What encoding a frame of the mechanism costs, against what drawing it
// costs: the window's frame drawn offscreen with 4 samples at 1469 × 439 and
// 1920 × 1080, then encoded as PNG at several zlib levels and as the frames
// of a lossless WebP animation of a turning crank at several methods. Picks the settings the picture
// commands use (render/ImageFiles.h).
#include <benchmark/benchmark.h>

#include <map>
#include <utility>

#include "Forms.h"
#include "Headless.h"
#include "ImageFiles.h"
#include "unit1.h"

namespace {

TForm1* Window() {
  static TForm1* form = [] {
    tk::headless::UseWindowMultisampling(true);
    tk::Application.Initialize();
    tk::Application.CreateForm(Form1);
    Form1->OpenGLControl1->DoResize();
    Form1->ScrollBar1->SetPosition(150);
    return Form1;
  }();
  return form;
}

void Resize(int W, int H) {
  TForm1* form = Window();
  if (form->OpenGLControl1->Width == W && form->OpenGLControl1->Height == H) return;
  form->OpenGLControl1->Align = tk::TAlign::alNone;
  form->OpenGLControl1->SetBounds(0, 0, W, H);
  form->OpenGLControl1->DoResize();
}

const render::TImage& Frame(int W, int H) {
  static std::map<std::pair<int, int>, render::TImage> frames;
  auto& image = frames[{W, H}];
  if (image.Rgba.empty()) {
    Resize(W, H);
    Window()->Timer1Timer(Window()->Timer1);
    image.Width = W;
    image.Height = H;
    tk::headless::OffscreenContextOf(Window()->OpenGLControl1)->ReadTopDown(image.Rgba);
  }
  return image;
}

void BM_DrawAndRead(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  Resize(w, h);
  std::vector<std::uint8_t> rgba;
  for (auto _ : state) {
    Window()->Timer1Timer(Window()->Timer1);
    tk::headless::OffscreenContextOf(Window()->OpenGLControl1)->ReadTopDown(rgba);
  }
}
BENCHMARK(BM_DrawAndRead)->Args({1469, 439})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

void BM_Png(benchmark::State& state) {
  const render::TImage& image = Frame(static_cast<int>(state.range(0)),
                                      static_cast<int>(state.range(1)));
  std::size_t bytes = 0;
  for (auto _ : state) bytes = render::EncodePng(image, static_cast<int>(state.range(2))).size();
  state.counters["KiB"] = static_cast<double>(bytes) / 1024;
}
BENCHMARK(BM_Png)
    ->ArgsProduct({{1469}, {439}, {1, 3, 6, 9}})
    ->ArgsProduct({{1920}, {1080}, {1, 3, 6}})
    ->Unit(benchmark::kMillisecond);

// A turning crank: eight different frames, as a sequence has them.
const std::vector<render::TImage>& Turn(int W, int H) {
  static std::map<std::pair<int, int>, std::vector<render::TImage>> turns;
  auto& frames = turns[{W, H}];
  if (frames.empty()) {
    Resize(W, H);
    for (int i = 0; i < 8; ++i) {
      Window()->CrankAngle = 45.0f * i;
      Window()->OpenGLControl1->Repaint();
      render::TImage image;
      image.Width = W;
      image.Height = H;
      tk::headless::OffscreenContextOf(Window()->OpenGLControl1)->ReadTopDown(image.Rgba);
      frames.push_back(std::move(image));
    }
  }
  return frames;
}

void BM_WebPTurn(benchmark::State& state) {
  const auto& frames = Turn(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  render::TWebPAnimation animation(frames[0].Width, frames[0].Height,
                                   static_cast<int>(state.range(2)));
  int t = 0;
  for (auto _ : state) {
    animation.Add(frames[static_cast<std::size_t>(t / 20) % frames.size()], t);
    t += 20;
  }
}
BENCHMARK(BM_WebPTurn)
    ->ArgsProduct({{1469}, {439}, {0, 1, 2}})
    ->ArgsProduct({{1920}, {1080}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
