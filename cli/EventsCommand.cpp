// `valvegear events`: the valve events of the gear at each reverser
// position, for each port, as a table, CSV or JSON.
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "CommandLine.h"
#include "Commands.h"
#include "DesignOption.h"
#include "EventTable.h"
#include "Output.h"
#include "PoseTable.h"
#include "ValveOptions.h"

namespace cli {

namespace {

struct TEventsArgs {
  TKinematics Kinematics = TKinematics::Exact;
  TValveArgs Valve;
  std::string Format = "text";
  std::string Output;
};

using analysis::TPositionEvents;

const char* const kColumns[] = {"position",       "port",           "lead_mm",
                                "admission_deg",  "cutoff_pct",     "release_pct",
                                "compression_pct", "max_opening_mm", "valve_travel_mm"};

using analysis::EventFigures;
using analysis::FixedText;

std::string PositionText(double Position) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", Position == 0 ? 0.0 : Position);
  return text;
}

std::string Csv(const std::vector<TPositionEvents>& Events) {
  std::string out;
  for (const char* column : kColumns) out += std::string(out.empty() ? "" : ",") + column;
  out += "\n";
  for (const auto& at : Events) {
    for (const bool front : {true, false}) {
      out += PositionText(at.Position) + (front ? ",front" : ",back");
      for (const auto& v : EventFigures(at, front)) out += "," + (v ? FixedText(*v, 6) : "");
      out += "\n";
    }
  }
  return out;
}

std::string Json(const std::vector<TPositionEvents>& Events) {
  // Keys in the CSV's column order.
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (const auto& at : Events) {
    for (const bool front : {true, false}) {
      nlohmann::ordered_json row;
      if (at.Position == std::trunc(at.Position) && std::fabs(at.Position) < 1e15)
        row[kColumns[0]] = static_cast<long long>(at.Position);
      else
        row[kColumns[0]] = at.Position;
      row[kColumns[1]] = front ? "front" : "back";
      const auto figures = EventFigures(at, front);
      for (std::size_t i = 0; i < figures.size(); ++i) {
        // Rounded to a millionth, as the CSV, so the numbers read the same.
        row[kColumns[i + 2]] = figures[i] ? nlohmann::ordered_json(std::stod(FixedText(*figures[i], 6)))
                                          : nlohmann::ordered_json(nullptr);
      }
      rows.push_back(std::move(row));
    }
  }
  return rows.dump(2) + "\n";
}

/// Code points, for padding columns that hold "—" and "°".
std::size_t Width(const std::string& Text) {
  std::size_t n = 0;
  for (const unsigned char c : Text) n += (c & 0xC0) != 0x80;
  return n;
}

std::string Pad(const std::string& Text, std::size_t To, bool Left) {
  const std::string fill(To > Width(Text) ? To - Width(Text) : 0, ' ');
  return Left ? Text + fill : fill + Text;
}

std::string Text(const std::vector<TPositionEvents>& Events, const std::string& Note) {
  std::vector<std::string> header = {"position", "port"};
  for (const char* heading : analysis::EventFigureHeadings()) header.push_back(heading);
  std::vector<std::vector<std::string>> rows;
  for (const auto& at : Events) {
    for (const bool front : {true, false}) {
      std::vector<std::string> row = {PositionText(at.Position), front ? "front" : "back"};
      for (const auto& v : EventFigures(at, front)) row.push_back(analysis::EventCellText(v));
      rows.push_back(std::move(row));
    }
  }
  std::vector<std::size_t> widths;
  for (const auto& h : header) widths.push_back(Width(h));
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], Width(row[i]));
  }
  auto line = [&](const std::vector<std::string>& Cells) {
    std::string out;
    for (std::size_t i = 0; i < Cells.size(); ++i) {
      if (i) out += "  ";
      out += Pad(Cells[i], widths[i], i == 1);
    }
    return out + "\n";
  };
  std::string out = "Valve events: " + Note + ". Cut-off and release are piston travel from the port's "
                    "dead centre, compression the return stroke done; — does not happen.\n\n";
  out += line(header);
  for (const auto& row : rows) out += line(row);
  return out;
}

std::string Lengths(const analysis::TValveSettings& Settings) {
  char text[96];
  std::snprintf(text, sizeof text, "lap %g mm, exhaust lap %g mm", Settings.Lap, Settings.ExhaustLap);
  return text;
}

int RunEvents(const TEventsArgs& Args) {
  if (Args.Format != "text" && Args.Format != "csv" && Args.Format != "json")
    throw TUsageError("--format: '" + Args.Format + "' is not text, csv or json");
  const gear::TDesign design = LoadDesignOption(Args.Valve.Design);
  const analysis::TValveSettings settings = ParseValveSettings(Args.Valve, design);
  CheckKinematicsForDesign(Args.Kinematics, design);
  const std::vector<double> positions =
      PositionsOr(Args.Valve.Positions, design, RangePositions(design, kRangeSteps));
  const auto events = ComputeEvents(Args.Kinematics, design, positions, settings);

  std::string text;
  if (Args.Format == "csv")
    text = Csv(events);
  else if (Args.Format == "json")
    text = Json(events);
  else
    text = Text(events, std::string(gear::KinematicsName(Args.Kinematics)) + " kinematics, " +
                            DesignNote(Args.Valve.Design) + ", " + Lengths(settings));
  TOutput out(Args.Output);
  out.Write(text);
  out.Commit();
  return 0;
}

}  // namespace

void AddEventsCommand(CLI::App& App, TCommandList& Commands) {
  auto args = std::make_shared<TEventsArgs>();
  CLI::App* sub = App.add_subcommand(
      "events",
      "Valve events per reverser position and port: lead, cut-off, release, compression");
  sub->footer(
      "Also the admission angle, the widest steam opening and the valve's travel. Admission (°) is "
      "the crank angle at which the port opens before its dead centre; a negative one opens after "
      "it, as the crank turns (the lead is then negative too). Cut-off and "
      "release are piston travel from the port's dead centre (% of stroke), compression the "
      "return stroke done; an event that does not happen is empty (CSV), null (JSON) or a dash.");
  AddKinematicsOption(sub, args->Kinematics);
  AddValveOptions(sub, args->Valve,
                  "the design's range at a round step, at most " + std::to_string(kRangeSteps) +
                      " steps: -300:300:50 in the built-in design");
  sub->add_option("--format", args->Format, "text (a table, default), csv or json")
      ->type_name("text|csv|json");
  AddOutputOption(sub, args->Output);
  Commands.push_back({sub, [args] { return RunEvents(*args); }});
}

}  // namespace cli
