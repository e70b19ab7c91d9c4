// The flags that the valve-event commands share: positions, laps and the
// design, checked the same way for `events` and `plot`.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "Design.h"
#include "GearEvents.h"
#include "CommandLine.h"
#include "Motion.h"

namespace cli {

struct TValveArgs {
  std::string Positions;
  std::string Lap = "53.5";
  std::string ExhaustLap = "0";
  std::string Design;
};

/// Adds --positions (with its default named in the help), --lap,
/// --exhaust-lap and --design.
void AddValveOptions(CLI::App* App, TValveArgs& Args, const std::string& DefaultPositions);

/// The laps: each a finite number, 0 or more; TUsageError otherwise.
analysis::TValveSettings ParseValveSettings(const TValveArgs& Args);

/// The events of Positions; an assembly failure is TFailure, a kinematics
/// the design cannot have is TUsageError.
std::vector<analysis::TPositionEvents> ComputeEvents(TKinematics Kinematics,
                                                     const gear::TDesign& Design,
                                                     const std::vector<double>& Positions,
                                                     const analysis::TValveSettings& Settings);

/// The valve curves of Positions, with the same error mapping.
analysis::TGearCurves ComputeCurves(TKinematics Kinematics, const gear::TDesign& Design,
                                    const std::vector<double>& Positions,
                                    const analysis::TValveSettings& Settings);

/// "lap 53.5 mm, exhaust lap 0 mm", for titles and reports.
std::string LapsNote(const analysis::TValveSettings& Settings);

/// "built-in design" or "design FILE" (its last path component), for titles.
std::string DesignNote(const std::string& DesignPath);

}  // namespace cli
