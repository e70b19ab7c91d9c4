// The window's keys for the help.
#include "WindowKeys.h"

#include <algorithm>

#include "Design.h"
#include "ReverserSteps.h"
#include "Running.h"

namespace cli {

const std::vector<TKeyHelp>& WindowKeys() {
  static const std::vector<TKeyHelp> keys = [] {
    const gear::TDesign& d = gear::BuiltInDesign();
    auto number = [](double Value) {
      std::string text = std::to_string(static_cast<long>(Value));
      return Value > 0 ? "+" + text : text;
    };
    // The step of every shipped linkage gear's range.
    const gear::TReverserSteps steps = gear::ReverserSteps(-1, 1);
    char linkageStep[32];
    steps.Format(steps.PositionAt(1), linkageStep, sizeof linkageStep);
    return std::vector<TKeyHelp>{
        {"Space", "pause / resume (the \"Timer on/off\" toggle)"},
        {"+, =, keypad +", "faster (the \"+\" button)"},
        {"-, keypad -", "slower (the \"-\" button)"},
        {"1 2 3 4", "crank angle 0°, 90°, 180°, 270°"},
        {"Left / Right", "reversing position one step down / up (1 in the built-in gear, " + std::string(linkageStep) +
                             " in a linkage gear's -1 to 1)"},
        {"Page Up / Page Down", "reversing position 50 steps down / up"},
        {"Home / End", gear::FullGearName(d.ReverserMin) + " / " + gear::FullGearName(d.ReverserMax) +
                           ": the ends of the gear's range (" + number(d.ReverserMin) + " / " +
                           number(d.ReverserMax) + " in the built-in gear)"},
        {"0", "mid gear (0)"},
        {"R", "reset pan and zoom to the start view"},
        {"F",
         "fit the whole gear into the view, and keep it fitted as the window changes size (until R, a pan or a zoom)"},
        {"K",
         "the view's kinematics: the quick scheme / rigid rods (the built-in gear; a design of its own is drawn with "
         "rigid rods)"},
        {"E",
         "open / close the analysis window: events, diagrams and the dimension editor (there Ctrl+Z / Ctrl+Shift+Z "
         "undo / redo, Ctrl+O opens, Ctrl+S / Ctrl+Shift+S save a design file)"},
        {"L", "part names: all, then the one under the pointer alone, then none"},
        {"I", "readout of crank angle, reverser, cut-off, speed and ports on / off"},
        {"S", "slow motion (a quarter of the speed) on / off"},
        {". / ,", "while paused, the crank 1° on / back in the running direction (with Shift 10°)"},
        {"F11", "full screen on / off (entering it fits the gear to the screen)"},
        {"Ctrl+Q, Ctrl+W", "quit (as closing the window)"},
    };
  }();
  return keys;
}

std::string WindowKeysHelp() {
  std::string text = "Keys in the window:\n";
  for (const TKeyHelp& key : WindowKeys()) {
    std::string term = "  " + key.Keys;
    term.resize(std::max<std::size_t>(term.size() + 1, 30), ' ');
    text += term + key.Does + "\n";
  }
  return text;
}

}  // namespace cli
