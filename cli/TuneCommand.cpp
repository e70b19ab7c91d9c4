// `valvegear tune`: varies a few fields of a design within bounds so that
// its valve events meet the goals asked for, and writes the design it finds.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "DesignFile.h"
#include "DesignOption.h"
#include "Output.h"
#include "Ranges.h"
#include "Table.h"
#include "GearLinkage.h"
#include "SlotMotion.h"
#include "Tune.h"
#include "TuningOptions.h"
#include "ValveOptions.h"
#include "Printable.h"

namespace cli {

namespace {

struct TTuneArgs {
  std::string Free;
  std::vector<std::string> Bounds;
  std::string Goal = "equal-leads";
  TValveArgs Valve;
  std::string Output;
};

/// The free fields with their bounds, checked against the start design.
std::vector<tuning::TFreeField> ParseFree(const TTuneArgs& Args, const gear::TDesign& Start) {
  if (Args.Free.empty()) throw TUsageError("tune: --free NAME[,NAME...] names no field to vary");
  std::vector<tuning::TFreeField> free;
  for (const std::string& name : SplitText(Args.Free, ',')) {
    const gear::TNumericField field = NumericFieldNamed(Start, name, "--free");
    for (const auto& f : free)
      if (f.Field.Name == field.Name) throw TUsageError("--free: " + gear::Quoted(name) + " is named twice");
    free.push_back(tuning::DefaultBounds(field, gear::GetNumericField(Start, field), Start));
  }
  std::vector<std::string> bounded;
  for (const std::string& list : Args.Bounds) {
    for (const std::string& item : SplitText(list, ',')) {
      const auto eq = item.find('=');
      const auto colon = item.find(':', eq == std::string::npos ? 0 : eq);
      if (eq == std::string::npos || colon == std::string::npos)
        throw TUsageError("--bounds: " + gear::Quoted(item) + " is not NAME=MIN:MAX");
      const gear::TNumericField field = NumericFieldNamed(Start, item.substr(0, eq), "--bounds");
      tuning::TFreeField* target = nullptr;
      for (auto& f : free)
        if (f.Field.Name == field.Name) target = &f;
      if (!target) throw TUsageError("--bounds: " + field.Name + " is not among the --free fields");
      for (const std::string& b : bounded)
        if (b == field.Name) throw TUsageError("--bounds: " + field.Name + " is bounded twice");
      bounded.push_back(field.Name);
      target->Min = ParseNumber(item.substr(eq + 1, colon - eq - 1), "--bounds " + field.Name);
      target->Max = ParseNumber(item.substr(colon + 1), "--bounds " + field.Name);
    }
  }
  for (const auto& f : free) {
    try {
      tuning::CheckBounds(f, gear::GetNumericField(Start, f.Field), Start);
    } catch (const std::invalid_argument& e) {
      throw TUsageError(std::string(f.Field.Unit == gear::TFieldUnit::Count ? "--free" : "--bounds") +
                        ": " + e.what());
    }
  }
  return free;
}

std::string Optional(const std::optional<double>& Value) { return Value ? Fixed(*Value, 2) : "—"; }

std::string Report(const tuning::TTuneRequest& Request, const tuning::TTuneResult& Result,
                   const std::string& Goals, const std::string& Note) {
  std::string positions;
  for (const double p : Request.Positions) positions += (positions.empty() ? "" : ", ") + ValueText(p);
  std::string out = "Tuned for " + gear::Printable(Goals, 200) + " at positions " + positions + " (exact kinematics, " + Note +
                    "): " + Result.Method + ", " + std::to_string(Result.Evaluations) + " designs tried.\n";
  out += "Objective: " + (Result.StartAssembles ? ValueText(Result.ObjectiveBefore) : std::string("—")) +
         " before, " + ValueText(Result.ObjectiveAfter) +
         " after" + (Result.Improved ? "" : " (no design within the bounds does better; the start is kept)") +
         ".\n\n";
  std::vector<std::vector<std::string>> fields;
  for (const auto& f : Request.Free) {
    const double before = gear::GetNumericField(Request.Start, f.Field);
    const double after = gear::GetNumericField(Result.Design, f.Field);
    fields.push_back({f.Field.Name, ValueText(before), ValueText(after), Fixed(after - before, 3),
                ValueText(f.Min) + ":" + ValueText(f.Max)});
  }
  out += AlignedTable({"field", "before", "after", "change", "bounds"}, fields, 0) + "\n";
  std::vector<std::vector<std::string>> events;
  for (std::size_t i = 0; i < Result.After.size(); ++i) {
    for (const bool front : {true, false}) {
      // The start's events are missing where it could not be solved at a
      // tuning position (off the assembly check's grid).
      const analysis::TPortEvents none;
      const bool known = i < Result.Before.size();
      const auto& b = !known ? none : front ? Result.Before[i].Front : Result.Before[i].Back;
      const auto& a = front ? Result.After[i].Front : Result.After[i].Back;
      auto was = [&](const std::optional<double>& V) { return known ? Optional(V) : "—"; };
      events.push_back({PositionText(Result.After[i].Position), front ? "front" : "back",
                        was(b.LeadMm), Optional(a.LeadMm), was(b.CutoffPct), Optional(a.CutoffPct),
                        was(b.ReleasePct), Optional(a.ReleasePct), was(b.CompressionPct),
                        Optional(a.CompressionPct)});
    }
  }
  return out + AlignedTable({"position", "port", "lead before (mm)", "after", "cut-off before (%)", "after",
                             "release before (%)", "after", "compression before (%)", "after"},
                            events, 1);
}

int RunTune(const TTuneArgs& Args) {
  if (Args.Output == "-")
    throw TUsageError("-o: the report goes to standard output; give the tuned design a file");
  tuning::TGoals goals;
  try {
    goals = tuning::ParseGoals(Args.Goal);
  } catch (const std::invalid_argument& e) {
    throw TUsageError(std::string("--goal: ") + e.what());
  }
  const gear::TDesign start = LoadDesignWithPorts(Args.Valve);
  if (goals.InSlot && !tuning::HasBuiltInDieBlock(start))
    throw TUsageError("--goal in-slot: the gear " + gear::Quoted(gear::GearTitle(start)) +
                      " has no die block in a slotted link as the built-in gear has");
  tuning::TTuneRequest request;
  request.Start = start;
  request.Free = ParseFree(Args, start);
  request.Goals = goals;
  request.Positions = TuningPositions(Args.Valve, start);

  // Opened before the search, so that a path that cannot be written is said
  // at once; nothing is left there if the search finds no design.
  std::optional<TOutput> design;
  if (!Args.Output.empty()) design.emplace(Args.Output);
  tuning::TTuneResult result;
  try {
    result = tuning::Tune(request);
  } catch (const tuning::TNoDesign& e) {
    throw TFailure(std::string("tune: ") + e.what());
  }
  if (design) {
    design->Write(gear::DesignToJson(result.Design, Args.Output));
    design->Commit();
  }
  TOutput out("");
  out.Write(Report(request, result, Args.Goal, DesignNote(Args.Valve.Design, start) + ", " + LapsNote(analysis::PortsOf(start))));
  out.Commit();
  return 0;
}

}  // namespace

void AddTuneCommand(CLI::App& App, TCommandList& Commands) {
  auto args = std::make_shared<TTuneArgs>();
  CLI::App* sub = App.add_subcommand(
      "tune", "Vary a few design fields within bounds until the valve events meet the goals");
  std::string goals;
  for (const auto& kind : tuning::GoalKinds())
    goals += std::string(" ") + kind.Name + (kind.Value ? std::string("=") + kind.Value : "") + ": " +
             kind.Help + ";";
  goals.pop_back();
  sub->footer(
      "Goals:" + goals +
      ". A goal takes a weight after it (equal-leads=2, lead=5=0.5); the search minimises the "
      "weighted sum of the squared misses, in exact kinematics, with NLopt (BOBYQA; an augmented "
      "Lagrangian over it with in-slot). Default bounds: ±10 % of a length, ±20 mm of a "
      "coordinate, ±10° of an angle, ±10 mm of a lap, ±5 points of a percentage. The design "
      "written passes the checks of design files; the same command gives the same design. The "
      "report (objective, fields, events before and after) goes to standard output.");
  sub->add_option("--free", args->Free,
                  "Design fields to vary, as the design file names them (a point's coordinate as "
                  "link_pivot.x)")
      ->type_name("NAME[,NAME...]");
  sub->add_option("--bounds", args->Bounds, "Bounds of a free field; a list, or the flag repeated")
      ->type_name("NAME=MIN:MAX");
  sub->add_option("--goal", args->Goal, "What to aim at (default equal-leads); see below")
      ->type_name("GOAL[,GOAL...]");
  AddValveOptions(sub, args->Valve, TuningPositionsHelp());
  sub->add_option("-o,--output", args->Output, "Write the tuned design (JSON) to FILE")->type_name("FILE");
  Commands.push_back({sub, [args] { return RunTune(*args); }});
}

}  // namespace cli
