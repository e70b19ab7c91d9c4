// Program entry: with no arguments, starts the toolkit, builds the window and
// runs until it closes; with arguments, the command-line layer decides.
#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>
#include <new>

#include "AnalysisWindow.h"
#include "CommandLine.h"
#include "unit1.h"

namespace {

// The window's start state from the flags; what they leave unset keeps the
// window's own default.
TStartOptions StartOptionsFrom(const cli::TWindowOptions& Options) {
  TStartOptions start;
  if (Options.Angle) start.CrankAngle = gear::WrappedAngle(*Options.Angle);
  if (Options.Position) start.Position = *Options.Position;
  start.Paused = Options.Paused;
  if (Options.Step) start.AngleStep = static_cast<float>(*Options.Step);
  start.FullScreen = Options.Fullscreen;
  start.Analysis = Options.Analysis;
  start.Labels = Options.Labels;
  start.Readout = Options.Readout;
  return start;
}

int RunWindow(const cli::TWindowOptions& Options) {
  MaskFloatingPointExceptions();
  tk::Application.Initialize();
  const TStartOptions start = StartOptionsFrom(Options);
  try {
    tk::Application.CreateForm(Form1, [&](TForm1& Form) {
      Form.Start = start;
      Form.IconName = VALVEGEAR_APP_ID;
      Form.Kinematics = Options.Kinematics;
      Form.Design = Options.Design;
      Form.MakeCompanion = [File = Options.DesignPath, Figures = Options.AnalysisKinematics](TForm1& Main) {
        // The view's top is where the main window's bars end.
        return analysiswindow::MakeAnalysisWindow(
            Main.Scene->Design(), File, [&Main](const gear::TDesign& Design) { Main.SetDesign(Design); },
            Main.OpenGLControl1->Top, Figures, [&Main] { Main.FitView(); });
      };
      // --samples fixes the count (0 and 1: none) and stops its adaptation.
      if (Options.Samples) {
        Form.OpenGLControl1->MultiSampling = std::max(*Options.Samples, 1);
        Form.OpenGLControl1->AdaptiveSampling = false;
        Form.OpenGLControl1->ExactSampling = true;
      }
    });
  } catch (const tk::TOpenGLControl::TSamplesNotOffered& e) {
    std::cerr << "valvegear: " << cli::SamplesNotOffered(e.Wanted, e.Offered).what() << "\n";
    return cli::kExitUsage;
  } catch (const std::exception& e) {
    // A window that cannot be built as asked (say, a motion this build
    // cannot show) is a failure of one line, not an abort.
    std::cerr << "valvegear: " << e.what() << "\n";
    return cli::kExitFailure;
  }
  tk::Application.Run();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc <= 1) return RunWindow(cli::TWindowOptions{});
    return cli::Run(argc, argv, RunWindow);
  } catch (const std::bad_alloc&) {
    return cli::OutOfMemory();
  }
}
