// The options that every command computing the gear shares: the design it
// computes (--design FILE) and the kinematics (--kinematics exact|approximate).
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "Design.h"
#include "Motion.h"

namespace cli {

/// Adds --design FILE to Sub; Path stays empty when it is not given.
void AddDesignOption(CLI::App* Sub, std::string& Path);

/// The built-in design when Path is empty; otherwise the file read over it
/// and checked to assemble. Throws TFailure with one line naming the file
/// and, where there is one, the key.
gear::TDesign LoadDesignOption(const std::string& Path);

/// Adds --kinematics exact|approximate to Sub; Out keeps its value when the
/// flag is not given, and that value is the default the help names. Any
/// other value is a usage error. DefaultName, when given, is named instead.
void AddKinematicsOption(CLI::App* Sub, gear::TKinematics& Out,
                         const std::string& DefaultName = "");

/// The approximate scheme is the built-in gear's: asking for it with any
/// other design is a usage error that says so.
void CheckKinematicsForDesign(gear::TKinematics Kinematics, const gear::TDesign& Design);

}  // namespace cli
