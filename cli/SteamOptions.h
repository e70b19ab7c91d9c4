// The flags of the commands that work out the indicator card: the steam's
// pressures, the expansion exponent, the speed, the cylinders and the
// diagram factor, checked the same way for `indicator` and `plot`.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "Indicator.h"

namespace cli {

struct TSteamArgs {
  std::string Chest, Back, Exponent, Speed, Cylinders, Factor;
};

/// Adds --chest-pressure, --back-pressure, --exponent, --speed, --cylinders
/// and --diagram-factor, each defaulting to analysis::TSteamSettings{}.
/// Returns the options added.
std::vector<CLI::Option*> AddSteamOptions(CLI::App* App, TSteamArgs& Args);

/// The settings; TUsageError naming the flag for a value that is not a
/// number or out of its range.
analysis::TSteamSettings ParseSteamSettings(const TSteamArgs& Args);

/// "chest 15 bar, back 1.2 bar, n 1, 2 cylinders, 60 km/h, diagram factor 1",
/// for the tables; "chest 15 / back 1.2 bar, n 1, 2 cyl., factor 1" for the
/// charts' titles, which show nothing that the speed changes.
std::string SteamNote(const analysis::TSteamSettings& Steam);
std::string ShortSteamNote(const analysis::TSteamSettings& Steam);

/// What the help and the outputs say of every card.
extern const char* const kIdealCardNote;

}  // namespace cli
