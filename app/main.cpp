// Program entry: starts the toolkit, builds the window and runs until it closes.
#include "Stange.h"
#include "unit1.h"

int main() {
  MaskFloatingPointExceptions();
  tk::Application.Initialize();
  tk::Application.CreateForm(Form1);
  tk::Application.Run();
  return 0;
}
