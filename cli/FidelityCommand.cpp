// `valvegear fidelity`: the animation's scheme against the rigid gear, per
// reverser position, as a table, CSV or JSON.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "CommandLine.h"
#include "Commands.h"
#include "DesignOption.h"
#include "Fidelity.h"
#include "Motion.h"
#include "Output.h"
#include "PoseTable.h"
#include "Table.h"

namespace cli {

namespace {

struct TFidelityArgs {
  std::optional<std::string> Positions;  ///< none: the built-in design's range every 50
  double Step = 1;
  std::string Format = "text";
  std::string Output;
};

std::string Number(const char* Format, double Value) {
  char text[64];
  std::snprintf(text, sizeof text, Format, Finite(Value));
  return text;
}

std::string AsText(const std::vector<gear::TFidelity>& Rows, double Step) {
  std::string t;
  t += "The animation's scheme against rigid rods (built-in design, crank every " +
       Number("%g", Step) + "°).\n";
  t += "dx = x of the lever's top pin, scheme − exact. Slot: where the die block sits, degrees\n";
  t += "along the slot's arc (the slot spans ±10°).\n\n";
  t += "position  max|dx| mm  at crank °  mean dx mm  travel exact mm  travel scheme mm  "
       "rod angle Δ°  slot exact °       slot scheme °      leaves slot\n";
  for (const auto& f : Rows) {
    char line[400];
    std::snprintf(line, sizeof line,
                  "%8g  %10.3f  %10.1f  %10.3f  %15.3f  %16.3f  %12.3f  %+7.2f … %+7.2f  "
                  "%+7.2f … %+7.2f  %s\n",
                  f.Position, f.MaxAbsDx, f.AtCrankDeg, f.MeanDx, f.TravelExact, f.TravelApprox,
                  f.MaxRodAngleDiff, f.SlotMinExact, f.SlotMaxExact, f.SlotMinApprox,
                  f.SlotMaxApprox, f.OutsideSlot ? "yes" : "no");
    t += line;
  }
  return t;
}

std::string AsCsv(const std::vector<gear::TFidelity>& Rows) {
  std::string t =
      "position,max_abs_dx_mm,at_crank_deg,mean_dx_mm,travel_exact_mm,travel_approx_mm,"
      "slot_min_deg,slot_max_deg,outside_slot\n";
  for (const auto& f : Rows) {
    t += Number("%.10g", f.Position) + Number(",%.6f", f.MaxAbsDx) + Number(",%.10g", f.AtCrankDeg) +
         Number(",%.6f", f.MeanDx) + Number(",%.6f", f.TravelExact) +
         Number(",%.6f", f.TravelApprox) + Number(",%.6f", f.SlotMinExact) +
         Number(",%.6f", f.SlotMaxExact) + (f.OutsideSlot ? ",true\n" : ",false\n");
  }
  return t;
}

std::string AsJson(const std::vector<gear::TFidelity>& Rows) {
  std::string t = "[\n";
  for (std::size_t i = 0; i < Rows.size(); ++i) {
    const auto& f = Rows[i];
    t += "  {\"position\": " + Number("%.10g", f.Position) +
         ", \"max_abs_dx_mm\": " + Number("%.6f", f.MaxAbsDx) +
         ", \"at_crank_deg\": " + Number("%.10g", f.AtCrankDeg) +
         ", \"mean_dx_mm\": " + Number("%.6f", f.MeanDx) +
         ", \"travel_exact_mm\": " + Number("%.6f", f.TravelExact) +
         ", \"travel_approx_mm\": " + Number("%.6f", f.TravelApprox) +
         ", \"slot_min_deg\": " + Number("%.6f", f.SlotMinExact) +
         ", \"slot_max_deg\": " + Number("%.6f", f.SlotMaxExact) +
         ", \"outside_slot\": " + (f.OutsideSlot ? "true" : "false") + "}" +
         (i + 1 < Rows.size() ? ",\n" : "\n");
  }
  return t + "]\n";
}

int RunFidelity(const TFidelityArgs& Args) {
  const gear::TDesign& design = gear::BuiltInDesign();
  const std::vector<double> positions =
      PositionsOr(Args.Positions, design, RangePositions(design, kRangeSteps));
  CheckCrankStep(Args.Step, positions.size());
  if (Args.Format != "text" && Args.Format != "csv" && Args.Format != "json")
    throw TUsageError("--format: '" + Args.Format + "' is not text, csv or json");
  std::vector<gear::TFidelity> rows;
  try {
    rows = gear::CompareKinematics(positions, Args.Step);
  } catch (const gear::TAssemblyError& e) {
    throw TFailure(e.what());
  }
  TOutput out(Args.Output);
  out.Write(Args.Format == "csv"    ? AsCsv(rows)
            : Args.Format == "json" ? AsJson(rows)
                                    : AsText(rows, Args.Step));
  out.Commit();
  return 0;
}

}  // namespace

void AddFidelityCommand(CLI::App& App, TCommandList& Commands) {
  auto args = std::make_shared<TFidelityArgs>();
  CLI::App* sub = App.add_subcommand(
      "fidelity",
      "How far the animation's scheme strays from rigid rods: the valve's top pin, its travel, "
      "the radius rod and the slot, per reverser position");
  AddPositionsOption(sub, args->Positions, "-300:300:50, the built-in design's range");
  sub->add_option("--step", args->Step, "Crank degrees between poses, 0.001 to 90 (default 1)")
      ->type_name("DEG");
  sub->add_option("--format", args->Format, "text (default), csv or json")->type_name("text|csv|json");
  AddOutputOption(sub, args->Output);
  Commands.push_back({sub, [args] { return RunFidelity(*args); }});
}

}  // namespace cli
