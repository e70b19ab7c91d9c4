// The one parser of the program's arguments: the window's flags at the top
// level and one subcommand per command-line tool.
#include "CommandLine.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <iostream>

#include "Commands.h"
#include "Ranges.h"

namespace cli {

std::string VersionLine() { return std::string("valvegear ") + VALVEGEAR_VERSION; }

namespace {

const char* const kDescription =
    "Animates the drive and the expansion-link valve gear of one side of a steam "
    "locomotive with three coupled wheels. With no command it opens the window; "
    "the commands compute, tabulate and draw the gear without one.";

/// Reads the window's flags into Options and checks their values.
void AddWindowFlags(CLI::App& App, TWindowOptions& Options, std::string& Kinematics) {
  App.add_option("--angle", Options.Angle, "Crank angle at start, degrees (default 0)");
  App.add_option("--position", Options.Position,
                 "Reverser position at start, -300 to 300 (default 0, mid gear)");
  App.add_flag("--paused", Options.Paused, "Start with the animation paused");
  App.add_option("--step", Options.Step, "Crank degrees per tick (default 3.10344)");
  App.add_option("--samples", Options.Samples,
                 "Samples per pixel of the view, kept whatever frames cost; 0 or 1 turns multisampling off "
                 "(default 4, and fewer while frames cannot keep up)");
  App.add_option("--kinematics", Kinematics,
                 "approximate: the animation's own scheme (default); exact: rigid rods");
  App.add_flag("--fullscreen", Options.Fullscreen, "Start full screen");
}

void CheckWindowFlags(TWindowOptions& Options, const std::string& Kinematics) {
  if (Options.Angle && !std::isfinite(*Options.Angle))
    throw TUsageError("--angle: not a finite number");
  if (Options.Position && (*Options.Position < -300 || *Options.Position > 300))
    throw TUsageError("--position: " + std::to_string(*Options.Position) +
                      " is outside -300 to 300");
  // A step too small for the window's single precision would be 0, and no
  // press of "+" could make it grow again.
  if (Options.Step && !(*Options.Step >= 1e-6 && *Options.Step <= 360))
    throw TUsageError("--step: must be from 0.000001 to 360 degrees");
  if (Options.Samples && (*Options.Samples < 0 || *Options.Samples > 16))
    throw TUsageError("--samples: must be 0 to 16");
  if (Kinematics == "exact")
    Options.Kinematics = TKinematics::Exact;
  else if (Kinematics == "approximate" || Kinematics.empty())
    Options.Kinematics = TKinematics::Approximate;
  else
    throw TUsageError("--kinematics: '" + Kinematics + "' is neither exact nor approximate");
}

}  // namespace

int Run(int argc, char** argv, const std::function<int(const TWindowOptions&)>& StartWindow) {
  // A closed pipe is reported by the write that meets it, not by a signal.
  std::signal(SIGPIPE, SIG_IGN);

  CLI::App app(kDescription, "valvegear");
  app.set_version_flag("--version", VersionLine());
  app.require_subcommand(0, 1);
  app.fallthrough(false);

  TWindowOptions window;
  std::string kinematics;
  AddWindowFlags(app, window, kinematics);

  TCommandList commands;
  AddAllCommands(app, commands);

  try {
    app.parse(argc, argv);
    for (const auto& command : commands) {
      if (command.Parser->parsed()) return command.Run();
    }
    CheckWindowFlags(window, kinematics);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::CallForAllHelp&) {
    std::cout << app.help("", CLI::AppFormatMode::All);
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::cout << VersionLine() << "\n";
    return 0;
  } catch (const CLI::ParseError& e) {
    // CLI11 throws --help of a subcommand as CallForHelp from that subcommand.
    std::cerr << "valvegear: " << e.what() << "\n";
    return kExitUsage;
  } catch (const TUsageError& e) {
    std::cerr << "valvegear: " << e.what() << "\n";
    return kExitUsage;
  } catch (const TFailure& e) {
    std::cerr << "valvegear: " << e.what() << "\n";
    return kExitFailure;
  }
  return StartWindow(window);
}

}  // namespace cli
