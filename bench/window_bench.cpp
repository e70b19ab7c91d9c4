// Runs the real window on the real GTK/GLX backend for a while and reports
// what a user's machine pays for it: ticks per second, the cost of a frame in
// the window, the time from start to the first frame, CPU use and peak memory.
//
//   window_bench [seconds] [full|empty] [samples]
//
// "empty" takes the mechanism away, so a frame is clear, background and swap;
// samples 1 asks for a context without multisampling. Each paint is followed
// by glFinish here (not in the program) so that its time includes the
// rendering and not only the submission.
#include <GL/gl.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Forms.h"
#include "Stange.h"
#include "unit1.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration D) { return std::chrono::duration<double>(D).count(); }

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

}  // namespace

int main(int argc, char** argv) {
  const auto start = Clock::now();
  const double runFor = argc > 1 ? std::atof(argv[1]) : 10;
  const bool empty = argc > 2 && std::strcmp(argv[2], "empty") == 0;
  const int samples = argc > 3 ? std::atoi(argv[3]) : 4;

  MaskFloatingPointExceptions();
  tk::Application.Initialize();
  tk::Application.CreateForm(Form1, [&](TForm1& Form) { Form.OpenGLControl1->MultiSampling = samples; });

  std::unique_ptr<TGearScene> scene;
  if (empty) scene = std::move(Form1->Scene);  // the frame then skips the mechanism

  std::vector<double> paints;
  paints.reserve(static_cast<std::size_t>(runFor * 60) + 1000);
  double firstFrame = -1;
  long ticks = 0;
  Clock::time_point firstTick{}, lastTick{};

  const tk::TNotifyEvent paint = Form1->OpenGLControl1->OnPaint;
  Form1->OpenGLControl1->OnPaint = [&](tk::TObject* Sender) {
    const auto t0 = Clock::now();
    paint(Sender);
    glFinish();
    const auto t1 = Clock::now();
    paints.push_back(Seconds(t1 - t0));
    if (firstFrame < 0) firstFrame = Seconds(t1 - start);
  };
  const tk::TNotifyEvent tick = Form1->Timer1->OnTimer;
  Form1->Timer1->OnTimer = [&](tk::TObject* Sender) {
    const auto now = Clock::now();
    if (ticks == 0) firstTick = now;
    lastTick = now;
    ++ticks;
    tick(Sender);
  };

  const tk::TNotifyEvent destroy = Form1->OnDestroy;
  Form1->OnDestroy = [&](tk::TObject* Sender) {
    if (scene) Form1->Scene = std::move(scene);  // freed with the rest, context current
    destroy(Sender);
  };
  const int actualSamples = Form1->OpenGLControl1->ActualSamples();

  tk::TTimer stop;
  stop.SetEnabled(false);
  stop.SetInterval(static_cast<int>(runFor * 1000));
  stop.OnTimer = [&](tk::TObject*) {
    stop.SetEnabled(false);
    Form1->Close();
  };
  stop.SetEnabled(true);
  const double cpu0 = CpuSeconds();
  const auto runStart = Clock::now();

  tk::Application.Run();  // until the stop timer closes the window
  const double cpu = CpuSeconds() - cpu0;
  const double wall = Seconds(Clock::now() - runStart);

  std::sort(paints.begin(), paints.end());
  const auto pct = [&](double P) {
    return paints.empty() ? 0.0 : paints[static_cast<std::size_t>(P * (paints.size() - 1))] * 1e6;
  };
  double sum = 0;
  for (double p : paints) sum += p;
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const double rate = ticks > 1 ? (ticks - 1) / Seconds(lastTick - firstTick) : 0;
  std::printf("frame %s, %d samples requested, %d in the context\n", empty ? "empty" : "full",
              samples, actualSamples);
  std::printf("ticks per second   %.2f (%ld ticks)\n", rate, ticks);
  std::printf("paint time (us)    mean %.0f  median %.0f  p90 %.0f  max %.0f  (%zu paints)\n",
              paints.empty() ? 0.0 : sum / paints.size() * 1e6, pct(0.5), pct(0.9), pct(1.0),
              paints.size());
  std::printf("first frame after  %.0f ms\n", firstFrame * 1e3);
  std::printf("CPU use            %.0f %% of one core over %.1f s\n", cpu / wall * 100, wall);
  std::printf("peak memory        %ld MiB\n", u.ru_maxrss / 1024);
  return 0;
}
