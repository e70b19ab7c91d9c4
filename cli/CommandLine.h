// The command-line layer: one parser (CLI11) for the window's flags and for
// every subcommand of the program. With no arguments the program opens the
// window exactly as it always has; with arguments, this layer decides.
#pragma once

#include <functional>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

#include "Motion.h"

namespace cli {

using gear::TKinematics;

/// The window's start state, as the flags set it; unset values keep the
/// window's own defaults.
struct TWindowOptions {
  std::optional<double> Angle;     ///< crank angle at start, degrees
  /// Reverser position at start: a whole number for a gear whose reverser
  /// moves in whole steps, any value within the range for another.
  std::optional<double> Position;
  bool Paused = false;             ///< start with the timer toggle off
  std::optional<double> Step;      ///< crank degrees per tick
  std::optional<int> Samples;      ///< multisampling; 0 or 1 turns it off
  TKinematics Kinematics = TKinematics::Approximate;  ///< exact by default for a design of its own
  bool Fullscreen = false;
  bool Analysis = false;           ///< open the analysis window at start
  /// The analysis window's figures: rigid rods unless --analysis-kinematics
  /// asks for the quick scheme (the built-in gear's alone).
  TKinematics AnalysisKinematics = TKinematics::Exact;
  bool Labels = false;             ///< every part's name shown at start
  bool Readout = false;            ///< the readout panel shown at start
  gear::TDesign Design;    ///< --design FILE, read and checked to assemble; else the built-in
  std::string DesignPath;  ///< the file --design named; empty for the built-in design
};

/// Exit statuses, as GNU tools use them: 1 for a failure of the work itself
/// (I/O, an unreadable or impossible design), 2 for a usage error.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

/// A usage error: a bad flag, value or combination. One line, exit 2.
struct TUsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
/// The refusal of a --samples count the OpenGL driver does not offer, for
/// the window and the picture commands alike.
TUsageError SamplesNotOffered(int Samples, const std::vector<int>& Offered);
/// A failure while doing the work (I/O, design files). One line, exit 1.
struct TFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// Parses the arguments and runs the subcommand they name, or calls
/// StartWindow with the window's flags when they name none. Returns the exit
/// status. --help and --version print to standard output; errors print one
/// line to standard error.
int Run(int argc, char** argv, const std::function<int(const TWindowOptions&)>& StartWindow);

/// Says "out of memory" on standard error without allocating and returns
/// the failure status: what an allocation that failed anywhere ends in.
int OutOfMemory() noexcept;

/// "valvegear 1.0.0".
std::string VersionLine();

}  // namespace cli
