// Parsing and computing shared by the valve-event commands.
#include "ValveOptions.h"

#include <cstdio>
#include <stdexcept>

#include "CommandLine.h"
#include "DesignOption.h"
#include "Ranges.h"

namespace cli {

void AddValveOptions(CLI::App* App, TValveArgs& Args, const std::string& DefaultPositions) {
  Args.Positions = DefaultPositions;
  AddPositionsOption(App, Args.Positions, DefaultPositions);
  App->add_option("--lap", Args.Lap, "Steam lap of the valve, mm, 0 or more (default 53.5)")
      ->type_name("MM");
  App->add_option("--exhaust-lap", Args.ExhaustLap,
                  "Exhaust lap of the valve, mm, 0 or more (default 0)")
      ->type_name("MM");
  AddDesignOption(App, Args.Design);
}

analysis::TValveSettings ParseValveSettings(const TValveArgs& Args) {
  analysis::TValveSettings settings;
  settings.Lap = ParseNumber(Args.Lap, "--lap");
  settings.ExhaustLap = ParseNumber(Args.ExhaustLap, "--exhaust-lap");
  if (settings.Lap < 0) throw TUsageError("--lap: " + Args.Lap + " is negative");
  if (settings.ExhaustLap < 0) throw TUsageError("--exhaust-lap: " + Args.ExhaustLap + " is negative");
  return settings;
}

namespace {

template <typename F>
auto Guarded(F&& Compute) -> decltype(Compute()) {
  try {
    return Compute();
  } catch (const gear::TAssemblyError& e) {
    throw TFailure(e.what());
  } catch (const std::invalid_argument& e) {
    throw TUsageError(e.what());
  }
}

}  // namespace

std::vector<analysis::TPositionEvents> ComputeEvents(TKinematics Kinematics,
                                                     const gear::TDesign& Design,
                                                     const std::vector<double>& Positions,
                                                     const analysis::TValveSettings& Settings) {
  return Guarded([&] { return analysis::GearEvents(Kinematics, Design, Positions, Settings); });
}

analysis::TGearCurves ComputeCurves(TKinematics Kinematics, const gear::TDesign& Design,
                                    const std::vector<double>& Positions,
                                    const analysis::TValveSettings& Settings) {
  return Guarded([&] { return analysis::GearCurves(Kinematics, Design, Positions, Settings, 1); });
}

std::string DesignNote(const std::string& DesignPath) {
  if (DesignPath.empty()) return "built-in design";
  const auto slash = DesignPath.rfind('/');
  return "design " + (slash == std::string::npos ? DesignPath : DesignPath.substr(slash + 1));
}

std::string LapsNote(const analysis::TValveSettings& Settings) {
  char text[96];
  std::snprintf(text, sizeof text, "lap %g mm, exhaust lap %g mm", Settings.Lap, Settings.ExhaustLap);
  return text;
}

}  // namespace cli
