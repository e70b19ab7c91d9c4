// Where a frame of the real window goes: the window on the GTK/GLX backend,
// paused, painted over and over with the frame cut into its phases, each
// finished (glFinish) before the next starts, so that a software renderer's
// deferred work is charged to the phase that caused it:
//
//   clear      glClear of colour and depth alone
//   cover      the pose and, for limited frames, what the gear covers (GL feedback)
//   backdrop   clear, state and the background quad (background = backdrop - clear)
//   parts      the drive side and the valve gear at a new crank angle
//   swap       SwapBuffers: the resolve of the samples (when more than 1) and the swap
//
//   window_phases [frames] [samples] [WIDTHxHEIGHT] [whole|limited]
//
// "limited" (the default) draws each frame only where the gear covers it or
// the last frame, as the window does; "whole" draws every frame whole.
//
// Prints per phase the wall time and the CPU time of the whole process (all
// renderer threads included) per frame, in milliseconds. With
// LP_NUM_THREADS=0 Mesa's software renderer rasterises on the calling thread,
// so CPU and wall time are the work itself; with threads, the CPU time above
// the work is what the thread pool costs. Finishing each phase costs a little
// itself, so the phases add up to somewhat more than a frame of the window.
// The window's own headers first: X11's headers define Button1 and Button2.
#include "Forms.h"
#include "Stange.h"
#include "unit1.h"

#include <GL/gl.h>
#include <sys/resource.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

enum TPhase { kClear, kCover, kBackdrop, kParts, kSwap, kPhases };
constexpr const char* kNames[kPhases] = {"clear", "cover", "backdrop", "parts", "swap"};

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 200;
  const int samples = argc > 2 ? std::atoi(argv[2]) : 4;
  int width = 1469, height = 513;
  const std::string mode = argc > 4 ? argv[4] : "limited";
  if (frames < 1 || samples < 0 || (argc > 3 && std::sscanf(argv[3], "%dx%d", &width, &height) != 2) ||
      (mode != "limited" && mode != "whole")) {
    std::fprintf(stderr, "usage: window_phases [frames] [samples] [WIDTHxHEIGHT] [whole|limited]\n");
    return 2;
  }
  const bool limited = mode == "limited";

  MaskFloatingPointExceptions();
  tk::Application.Initialize();
  tk::Application.CreateForm(Form1, [&](TForm1& Form) {
    Form.OpenGLControl1->MultiSampling = std::max(samples, 1);
    Form.OpenGLControl1->AdaptiveSampling = false;
    Form.Start.Paused = true;
    if (width != 1469 || height != 513) Form.SetBounds(0, 0, width, height);
  });

  std::array<double, kPhases> cpu{}, wall{};
  double mark = 0, wallMark = 0;
  auto start = [&] {
    glFinish();
    mark = CpuSeconds();
    wallMark = WallSeconds();
  };
  auto charge = [&](TPhase Phase) {
    glFinish();
    cpu[Phase] += CpuSeconds() - mark;
    wall[Phase] += WallSeconds() - wallMark;
  };
  float angle = 0;
  bool measuring = false;
  int inUse = 0;
  Form1->OpenGLControl1->OnPaint = [&](tk::TObject*) {
    if (!measuring) {  // the expose of the window being shown
      TGearScene::DrawBackdrop();
      Form1->OpenGLControl1->SwapBuffers();
      return;
    }
    start();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    charge(kClear);
    angle += gear::kStartAngleStep;
    if (angle >= 360) angle -= 360;
    start();
    Form1->PoseGear(TGearState{angle, 150}, limited);
    charge(kCover);
    start();
    TGearScene::ClearFrame();
    if (limited) Form1->OpenGLControl1->LimitFrameTo(Form1->GearCoverage);
    TGearScene::DrawOverClear();
    charge(kBackdrop);
    start();
    Form1->Scene->DrawSolvedMechanism();
    charge(kParts);
    start();
    inUse = Form1->OpenGLControl1->ActualSamples();
    Form1->OpenGLControl1->SwapBuffers();
    charge(kSwap);
  };

  tk::TTimer run;
  run.SetEnabled(false);
  run.SetInterval(500);  // the window is up and has drawn its first frame
  run.OnTimer = [&](tk::TObject*) {
    run.SetEnabled(false);
    measuring = true;
    constexpr int kWarmUp = 10;
    for (int i = 0; i < kWarmUp + frames; ++i) {
      if (i == kWarmUp) cpu = wall = {};
      Form1->OpenGLControl1->Repaint();
    }
    measuring = false;
    Form1->Close();
  };
  run.SetEnabled(true);
  tk::Application.Run();

  const char* threads = std::getenv("LP_NUM_THREADS");
  std::printf("window %dx%d, %d samples (%d in use), LP_NUM_THREADS %s, %d frames drawn %s; ms per frame\n", width,
              height, samples, std::max(inUse, 1), threads ? threads : "unset", frames, mode.c_str());
  std::printf("%-10s %8s %8s\n", "phase", "wall", "CPU");
  double totalCpu = 0, totalWall = 0;
  for (int p = 0; p < kPhases; ++p) {
    std::printf("%-10s %8.2f %8.2f\n", kNames[p], wall[p] / frames * 1e3, cpu[p] / frames * 1e3);
    if (p != kClear) {
      totalCpu += cpu[p];
      totalWall += wall[p];
    }
  }
  std::printf("%-10s %8.2f %8.2f\n", "frame", totalWall / frames * 1e3, totalCpu / frames * 1e3);
  return 0;
}
