// The one parser of the program's arguments: the window's flags at the top
// level and one subcommand per command-line tool.
#include "CommandLine.h"

#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <new>

#include "Commands.h"
#include "DesignOption.h"
#include "OutputFile.h"
#include "Printable.h"
#include "PoseTable.h"
#include "Ranges.h"
#include "ReverserSteps.h"
#include "Running.h"
#include "ViewState.h"
#include "WindowKeys.h"

namespace cli {

TUsageError SamplesNotOffered(int Samples, const std::vector<int>& Offered) {
  std::string list;
  for (int n : Offered) list += (list.empty() ? "" : ", ") + std::to_string(n);
  return TUsageError("--samples: this OpenGL driver does not offer " + std::to_string(Samples) +
                     " samples (it offers " + list + ")");
}

std::string VersionLine() { return std::string("valvegear ") + VALVEGEAR_VERSION; }

int OutOfMemory() noexcept {
  // No allocation on the way out: a fixed line straight to the descriptor.
  static const char kLine[] = "valvegear: out of memory\n";
  const ssize_t ignored = write(STDERR_FILENO, kLine, sizeof kLine - 1);
  (void)ignored;
  return kExitFailure;
}

namespace {

const char* const kDescription =
    "Animates the drive and the expansion-link valve gear of one side of a steam "
    "locomotive with three coupled wheels. With no command it opens the window; "
    "the commands compute, tabulate and draw the gear without one.";

/// Reads the window's flags into Options and checks their values.
void AddWindowFlags(CLI::App& App, TWindowOptions& Options, std::string& Kinematics,
                    std::string& AnalysisKinematics) {
  App.add_option("--angle", Options.Angle, "Crank angle at start, degrees (default 0)")
      ->type_name("DEG");
  App.add_option("--position", Options.Position,
                 "Reverser position at start, within the design's reverser range (" + gear::ReverserRangeText() +
                     " in the built-in design, whole numbers; any value in a gear of finer steps, such as a "
                     "linkage gear's -1 to 1; default 0, mid gear)")
      ->type_name("P");
  App.add_flag("--paused", Options.Paused, "Start with the animation paused");
  App.add_option("--step", Options.Step, "Crank degrees per tick (default " + HelpNumber(gear::kStartAngleStep) + ")")
      ->type_name("DEG");
  App.add_option("--samples", Options.Samples,
                 "Samples per pixel of the view, kept whatever frames cost (a count the driver does not offer is "
                 "refused); 0 or 1 turns multisampling off "
                 "(default 4, and fewer while frames cannot keep up)")
      ->type_name("N");
  App.add_option("--kinematics", Kinematics, kPictureKinematicsHelp)->type_name("exact|approximate");
  App.add_flag("--fullscreen", Options.Fullscreen, "Start full screen");
  App.add_flag("--analysis", Options.Analysis,
               "Open the analysis window (valve events, diagrams, dimension editor) beside the main one; "
               "key E opens and closes it");
  App.add_option("--analysis-kinematics", AnalysisKinematics,
                 "The analysis window's figures: exact, rigid rods as the commands compute them (default), or "
                 "approximate, the quick scheme the main window animates the built-in gear with")
      ->type_name("exact|approximate");
  App.add_flag("--labels", Options.Labels,
               "Show each part's name beside it, and the name of the part under the pointer; key L "
               "goes from all names to the pointer's alone to none");
  App.add_flag("--readout", Options.Readout,
               "Show the crank angle, the reverser's position, direction and cut-off, the speed and what each "
               "port does, in the view's top left corner; key I shows and hides it");
  AddDesignOption(&App, Options.DesignPath);
}

void CheckWindowFlags(TWindowOptions& Options, const std::string& Kinematics,
                      const std::string& AnalysisKinematics) {
  if (Options.Angle && !std::isfinite(*Options.Angle))
    throw TUsageError("--angle: not a finite number");
  // A step too small for the window's single precision would be 0, and no
  // press of "+" could make it grow again.
  if (Options.Step && !(*Options.Step >= gear::kLeastAngleStep && *Options.Step <= gear::kMostAngleStep))
    throw TUsageError("--step: must be from " + HelpNumber(gear::kLeastAngleStep) + " to " +
                      HelpNumber(gear::kMostAngleStep) + " degrees");
  if (Options.Samples && (*Options.Samples < 0 || *Options.Samples > 16))
    throw TUsageError("--samples: must be 0 to 16");
  // The design last: its file is read only once every flag is known good.
  Options.Design = LoadDesignOption(Options.DesignPath);
  if (Options.Position) {
    const double position = *Options.Position;
    CheckPosition(position, Options.Design, "--position");
    // Where the window's reverser moves in whole steps (the built-in gear)
    // it starts on one; on finer steps it keeps any position it is given.
    const gear::TReverserSteps steps = gear::ReverserSteps(Options.Design.ReverserMin, Options.Design.ReverserMax);
    if (steps.Step() == 1 && position != std::trunc(position))
      throw TUsageError("--position: " +
                        gear::Quoted(gear::NumberText(position, gear::DigitsToTell(position, std::round(position)))) +
                        " is not a whole number (this gear's reverser moves in whole steps)");
  }
  Options.Kinematics = PictureKinematics(Kinematics, Options.Design);
  if (!AnalysisKinematics.empty()) {
    if (AnalysisKinematics != "exact" && AnalysisKinematics != "approximate")
      throw TUsageError("--analysis-kinematics: " + gear::Quoted(AnalysisKinematics) + " is not exact or approximate");
    Options.AnalysisKinematics = AnalysisKinematics == "exact" ? TKinematics::Exact : TKinematics::Approximate;
    try {
      gear::CheckKinematicsFits(Options.AnalysisKinematics, Options.Design);
    } catch (const std::invalid_argument& e) {
      throw TUsageError(std::string("--analysis-kinematics: ") + e.what());
    }
  }
}

/// CLI11's "Could not convert: --samples = x" as the program says it. Every
/// option that converts its value takes a number, some a whole one.
std::string NotConverted(const std::string& What) {
  const auto colon = What.find(": ");
  const auto equals = What.find(" = ");
  if (colon == std::string::npos || equals == std::string::npos || equals < colon) return What;
  const std::string value = What.substr(equals + 3);
  // A number that did not convert was given where a whole one is wanted.
  char* end = nullptr;
  const char* text = value.c_str();
  std::strtod(text, &end);
  const bool number = !value.empty() && end == text + value.size();
  return What.substr(colon + 2, equals - colon - 2) + ": " + gear::Quoted(value) +
         (number ? " is not a whole number" : " is not a number");
}

/// CLI11's "--size: 1 required TEXT missing" as the program says it.
std::string ValueMissing(const std::string& What) {
  const auto colon = What.find(": ");
  if (colon == std::string::npos || What.find("missing") == std::string::npos) return What;
  return What.substr(0, colon) + ": the value is missing";
}

/// The arguments the parser did not expect, each quoted, in the order typed.
std::string UnexpectedArguments(const std::vector<std::string>& Arguments) {
  std::string list;
  for (const std::string& argument : Arguments) list += (list.empty() ? "" : " ") + gear::Quoted(argument);
  return (Arguments.size() == 1 ? "unknown command or argument: " : "unknown commands or arguments: ") + list;
}

/// An empty value ("--design ''") would silently stand for the default:
/// every option that takes a value must be given one.
void RefuseEmptyValues(const CLI::App& App) {
  for (const CLI::Option* option : App.get_options()) {
    if (option->get_type_size() == 0) continue;  // a flag
    for (const std::string& value : option->results())
      if (value.empty()) throw TUsageError(option->get_name() + ": the value is empty");
  }
  for (const CLI::App* sub : App.get_subcommands()) RefuseEmptyValues(*sub);
}

/// Text on standard output, as a command writes it: a write that fails
/// (`> /dev/full`) is one line and status 1, as GNU tools say "write error".
int PrintOut(const std::string& Text) {
  try {
    files::TOutput out("");
    out.Write(Text);
    out.Commit();
  } catch (const files::TWriteError& e) {
    std::cerr << "valvegear: " << e.what() << "\n";
    return kExitFailure;
  }
  return 0;
}

}  // namespace

int Run(int argc, char** argv, const std::function<int(const TWindowOptions&)>& StartWindow) {
  // A closed pipe is reported by the write that meets it, not by a signal;
  // so is a file grown past the size limit (ulimit -f), with EFBIG, so that
  // the write is reported and its temporary file removed.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);

  CLI::App app(std::string(kDescription) + " " + gear::RunningDirectionsText(), "valvegear");
  app.set_version_flag("--version", VersionLine());
  app.require_subcommand(0, 1);
  app.fallthrough(false);

  TWindowOptions window;
  std::string kinematics, analysisKinematics;
  AddWindowFlags(app, window, kinematics, analysisKinematics);

  TCommandList commands;
  AddAllCommands(app, commands);
  // After the commands, which would inherit it: only the top help ends with the keys.
  app.footer(WindowKeysHelp());

  try {
    app.parse(argc, argv);
    RefuseEmptyValues(app);
    for (const auto& command : commands) {
      if (command.Parser->parsed()) return command.Run();
    }
    CheckWindowFlags(window, kinematics, analysisKinematics);
  } catch (const CLI::CallForHelp&) {
    return PrintOut(app.help());
  } catch (const CLI::CallForAllHelp&) {
    return PrintOut(app.help("", CLI::AppFormatMode::All));
  } catch (const CLI::CallForVersion&) {
    return PrintOut(VersionLine() + "\n");
  } catch (const CLI::ExtrasError&) {
    // CLI11 says "The following argument was not expected: X"; a user wants
    // to know what to do about it.
    std::cerr << "valvegear: " << UnexpectedArguments(app.remaining(true))
              << " (valvegear --help lists the commands and flags)\n";
    return kExitUsage;
  } catch (const CLI::ConversionError& e) {
    std::cerr << "valvegear: " << NotConverted(e.what()) << "\n";
    return kExitUsage;
  } catch (const CLI::ArgumentMismatch& e) {
    std::cerr << "valvegear: " << ValueMissing(e.what()) << "\n";
    return kExitUsage;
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
  } catch (const files::TWriteError& e) {
    std::cerr << "valvegear: " << e.what() << "\n";
    return kExitFailure;
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
  return StartWindow(window);
}

}  // namespace cli
