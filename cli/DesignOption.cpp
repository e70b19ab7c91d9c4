// --design, --kinematics, --positions and -o, shared by the commands that
// compute the gear.
#include "DesignOption.h"

#include <map>

#include "CommandLine.h"
#include "DesignFile.h"

namespace cli {

void AddDesignOption(CLI::App* Sub, std::string& Path) {
  Sub->add_option("--design", Path,
                  "Design file (JSON) read over the built-in design; see `valvegear design`")
      ->type_name("FILE");
}

void AddPositionsOption(CLI::App* Sub, std::string& Positions, const std::string& Default) {
  Sub->add_option("--positions", Positions,
                  "Reverser positions: a list (-300,0,300) or FROM:TO:STEP (default " + Default + ")")
      ->type_name("LIST");
}

void AddOutputOption(CLI::App* Sub, std::string& Path) {
  Sub->add_option("-o,--output", Path, "Write to FILE instead of standard output")->type_name("FILE");
}

gear::TDesign LoadDesignOption(const std::string& Path) {
  if (Path.empty()) return gear::BuiltInDesign();
  try {
    return gear::LoadDesignFile(Path);
  } catch (const gear::TDesignError& e) {
    throw TFailure(e.what());
  }
}

void AddKinematicsOption(CLI::App* Sub, gear::TKinematics& Out, const std::string& DefaultName) {
  static const std::map<std::string, gear::TKinematics> names = {
      {"approximate", gear::TKinematics::Approximate}, {"exact", gear::TKinematics::Exact}};
  const std::string byDefault = DefaultName.empty() ? gear::KinematicsName(Out) : DefaultName;
  Sub->add_option("--kinematics", Out,
                  "exact: rigid rods solved exactly; approximate: the animation's own scheme, "
                  "built-in design only (default " +
                      byDefault + ")")
      ->type_name("exact|approximate")
      // The names only: CLI11's CheckedTransformer would also take the
      // numbers it maps them to ("--kinematics 1").
      ->transform(CLI::Validator(
          [](std::string& Value) {
            const auto it = names.find(Value);
            if (it == names.end()) return "'" + Value + "' is neither exact nor approximate";
            Value = std::to_string(static_cast<int>(it->second));
            return std::string();
          },
          ""));
}

void CheckKinematicsForDesign(gear::TKinematics Kinematics, const gear::TDesign& Design) {
  if (Kinematics == gear::TKinematics::Approximate && !gear::IsBuiltIn(Design))
    throw TUsageError(
        "--kinematics approximate: the animation's scheme is made for the built-in design "
        "only; use --kinematics exact with --design");
}

}  // namespace cli
