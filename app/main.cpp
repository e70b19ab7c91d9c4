// Program entry: with no arguments, starts the toolkit, builds the window and
// runs until it closes; with arguments, the command-line layer decides.
#include <algorithm>

#include "CommandLine.h"
#include "Stange.h"
#include "unit1.h"

namespace {

int RunWindow(const cli::TWindowOptions& Options) {
  MaskFloatingPointExceptions();
  tk::Application.Initialize();
  tk::Application.CreateForm(Form1, [&](TForm1& Form) {
    // --samples fixes the count (0 and 1: none) and stops its adaptation.
    if (Options.Samples) {
      Form.OpenGLControl1->MultiSampling = std::max(*Options.Samples, 1);
      Form.OpenGLControl1->AdaptiveSampling = false;
    }
  });
  tk::Application.Run();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc <= 1) return RunWindow(cli::TWindowOptions{});
  return cli::Run(argc, argv, RunWindow);
}
