// `valvegear plot`: the valve-travel curve, the valve ellipse or the
// notching chart of the gear, as SVG, PNG or PDF by the output's extension.
#include <algorithm>
#include <memory>
#include <string>

#include "CommandLine.h"
#include "Commands.h"
#include "DesignOption.h"
#include "DesignPlot.h"
#include "Diagrams.h"
#include "IndicatorCharts.h"
#include "Output.h"
#include "PoseTable.h"
#include "Ranges.h"
#include "SteamOptions.h"
#include "ValveOptions.h"
#include "Printable.h"

namespace cli {

namespace {

constexpr int kMaxSide = 8000;  // px; a PNG of 8000 × 8000 is 256 MB while drawn
/// Steps across the reverser range of a notching chart when no --positions is given.
constexpr int kNotchingSteps = 60;
/// A PDF's page without --size: A4 landscape, in points (1 px = 1 pt).
constexpr const char* kPdfPage = "842x595";

struct TPlotArgs {
  std::string Chart;
  std::string Kinematics = "exact";
  TValveArgs Valve;
  TSteamArgs Steam;
  std::vector<CLI::Option*> SteamOptions;
  std::string Size = "1000x700";
  CLI::Option* SizeOption = nullptr;
  std::string Output;
};

/// What a chart is drawn from: the gear, the positions, the settings and
/// the note under the chart.
struct TChartData {
  std::vector<TKinematics> Kinds;  // one, or both for the notching chart
  gear::TDesign Design;
  std::vector<double> Positions;
  analysis::TValveSettings Settings;
  analysis::TSteamSettings Steam;
  charts::TGearNote Note;
};

charts::TChart DrawTravel(TChartData& Data) {
  const analysis::TGearCurves curves = ComputeCurves(Data.Kinds[0], Data.Design, Data.Positions, Data.Settings);
  Data.Note.ValveSign = curves.Reference.Sign;
  return charts::TravelChart(curves.Curves, Data.Settings, Data.Note);
}

charts::TChart DrawEllipse(TChartData& Data) {
  const analysis::TGearCurves curves = ComputeCurves(Data.Kinds[0], Data.Design, Data.Positions, Data.Settings);
  Data.Note.ValveSign = curves.Reference.Sign;
  return charts::EllipseChart(curves.Curves, Data.Settings, Data.Note);
}

charts::TChart DrawNotching(TChartData& Data) {
  std::vector<charts::TNotchingSet> sets;
  for (const TKinematics kind : Data.Kinds)
    sets.push_back({gear::KinematicsName(kind), ComputeEvents(kind, Data.Design, Data.Positions, Data.Settings)});
  return charts::NotchingChart(sets, Data.Settings, Data.Note);
}

/// The steam charts' note: the gear's, the laps and the steam.
std::string SteamNote(const TChartData& Data) {
  return Data.Note.Text + ", " + LapsNote(Data.Settings) + ", " + ShortSteamNote(Data.Steam);
}

charts::TChart DrawIndicator(TChartData& Data) {
  const auto cards = ComputeCards(Data.Kinds[0], Data.Design, Data.Positions, Data.Settings, Data.Steam);
  return charts::CardChart(cards, SteamNote(Data));
}

charts::TChart DrawEffort(TChartData& Data) {
  const auto cards = ComputeCards(Data.Kinds[0], Data.Design, Data.Positions, Data.Settings, Data.Steam);
  return charts::EffortChart(cards, SteamNote(Data));
}

/// The positions a chart shows where --positions gives none.
enum class TDefaultPositions {
  Halves,            // both ends of the range, their halves and 0
  HalvesWithoutZero, // the same without 0 (mid gear admits no steam)
  RangeSteps,        // the range at a round step, kNotchingSteps at the most
};

/// A chart of the plot command: its name, the picture's size without
/// --size (nullptr: the command's default), the positions it shows, how
/// many it takes, whether it takes the steam options and --kinematics both,
/// and the function that draws it (nullptr for the design drawing, which
/// PlotDesign draws from the design alone, of rigid rods).
struct TChartKind {
  const char* Name;
  const char* Size;
  TDefaultPositions Positions;
  std::size_t Least, Most;  // a chart against the position needs two for a line
  bool Steam;
  bool BothKinematics;
  charts::TChart (*Draw)(TChartData&);
};

// One legend entry per curve: more than 24 (or the cards' palette) would
// not be read.
const TChartKind kCharts[] = {
    {"travel", nullptr, TDefaultPositions::Halves, 1, 24, false, false, DrawTravel},
    {"ellipse", nullptr, TDefaultPositions::Halves, 1, 24, false, false, DrawEllipse},
    {"notching", nullptr, TDefaultPositions::RangeSteps, 2, 10001, false, true, DrawNotching},
    {"indicator", nullptr, TDefaultPositions::HalvesWithoutZero, 1, charts::kPaletteSize, true, false,
     DrawIndicator},
    {"effort", nullptr, TDefaultPositions::RangeSteps, 2, 10001, true, false, DrawEffort},
    {"design", kDesignPlotSize, TDefaultPositions::Halves, 1, 24, false, false, nullptr},
};

/// The names of the charts that Keep keeps, "a, b and c" (Last: "and" or
/// "or").
template <typename TKeep>
std::string ChartNames(TKeep Keep, const char* Last) {
  std::vector<std::string> names;
  for (const TChartKind& kind : kCharts)
    if (Keep(kind)) names.push_back(kind.Name);
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : i + 1 == names.size() ? std::string(" ") + Last + " " : ", ") + names[i];
  return text;
}

std::string AllChartNames() {
  return ChartNames([](const TChartKind&) { return true; }, "or");
}

const TChartKind* FindChart(const std::string& Name) {
  for (const TChartKind& kind : kCharts)
    if (Name == kind.Name) return &kind;
  return nullptr;
}

int RunPlot(TPlotArgs Args) {
  if (Args.Chart.empty()) throw TUsageError("plot: name the chart to draw: " + AllChartNames());
  const TChartKind* kind = FindChart(Args.Chart);
  // As given, or an A4 landscape page for a PDF, or the chart's own size.
  const bool sizeGiven = Args.SizeOption && Args.SizeOption->count() > 0;
  if (!sizeGiven && ChartFormatOf(Args.Output) == charts::TFormat::Pdf)
    Args.Size = kPdfPage;
  else if (!sizeGiven && kind && kind->Size)
    Args.Size = kind->Size;
  if (kind && !kind->Steam) {
    for (const CLI::Option* option : Args.SteamOptions)
      if (option->count() > 0)
        throw TUsageError(option->get_name() + ": for the " +
                          ChartNames([](const TChartKind& K) { return K.Steam; }, "and") + " charts only");
  }
  if (kind && !kind->Draw) {
    if (Args.Kinematics != "exact") throw TUsageError("--kinematics: the design drawing is of rigid rods");
    return PlotDesign(Args.Valve, Args.Size, kMaxSide, Args.Output);
  }
  if (!kind) throw TUsageError("plot: " + gear::Quoted(Args.Chart) + " is not " + AllChartNames());
  // Either kinematics by the shared parser, or both on one chart that shows them.
  std::vector<TKinematics> kinds;
  if (Args.Kinematics == "both" && kind->BothKinematics)
    kinds = {TKinematics::Exact, TKinematics::Approximate};
  else if (Args.Kinematics == "both")
    throw TUsageError("--kinematics: both is for the " +
                      ChartNames([](const TChartKind& K) { return K.BothKinematics; }, "and") +
                      " chart only");
  else
    kinds = {ParseKinematics(Args.Kinematics)};
  if (Args.Output.empty()) throw TUsageError("plot: -o FILE.svg, FILE.png or FILE.pdf is required");
  const auto format = ChartFormatOf(Args.Output);
  if (!format)
    throw TUsageError("-o: " + gear::Quoted(Args.Output) + " does not name a .svg, .png or .pdf file");
  int width = 0, height = 0;
  ParseSize(Args.Size, kMaxSide, width, height);
  TChartData data;
  data.Steam = ParseSteamSettings(Args.Steam);
  data.Design = LoadDesignOption(Args.Valve.Design);
  data.Settings = ParseValveSettings(Args.Valve, data.Design);
  for (const TKinematics k : kinds) {
    // Both kinematics only where the design allows the approximate scheme.
    CheckKinematicsForDesign(k, data.Design);
  }
  std::vector<double> defaults;
  if (kind->Positions == TDefaultPositions::RangeSteps) {
    defaults = RangePositions(data.Design, kNotchingSteps);
  } else {
    defaults = kind->Positions == TDefaultPositions::HalvesWithoutZero ? RangeHalvesWithoutMidGear(data.Design)
                                                                       : RangeHalves(data.Design);
  }
  data.Positions = PositionsOr(Args.Valve.Positions, data.Design, defaults);
  if (data.Positions.size() < kind->Least)
    throw TUsageError("--positions: the " + Args.Chart + " chart needs at least " + std::to_string(kind->Least) +
                      " positions");
  if (data.Positions.size() > kind->Most)
    throw TUsageError("--positions: " + std::to_string(data.Positions.size()) + " positions; the " +
                      Args.Chart + " chart takes at most " + std::to_string(kind->Most));

  data.Kinds = kinds;
  data.Note.Text = (kinds.size() > 1 ? std::string("exact and approximate")
                                     : std::string(gear::KinematicsName(kinds[0]))) +
                   " kinematics, " + DesignNote(Args.Valve.Design, data.Design);
  const charts::TChart chart = kind->Draw(data);
  // A picture whose texts leave the plot no room is refused, not written
  // with the title alone.
  for (const charts::TFrame& frame : charts::Layout(chart, width, height))
    if (!frame.HasRoom())
      throw TUsageError("--size: " + std::to_string(width) + "x" + std::to_string(height) + " leaves the " +
                        Args.Chart + " chart no room for its plot");
  std::string bytes;
  try {
    bytes = charts::Render(chart, *format, width, height);
  } catch (const std::exception& e) {
    throw TFailure(e.what());
  }
  WriteFileAtomically(Args.Output, bytes.data(), bytes.size());
  return 0;
}

}  // namespace

void AddPlotCommand(CLI::App& App, TCommandList& Commands) {
  auto args = std::make_shared<TPlotArgs>();
  CLI::App* sub = App.add_subcommand(
      "plot",
      "Draw the valve-travel, ellipse, notching, indicator or effort chart, or the design's "
      "dimensions, as SVG, PNG or PDF");
  sub->footer(
      "travel: valve displacement against crank angle; ellipse: against piston travel; "
      "notching: cut-off, release, compression and lead against reverser position; "
      "indicator: the cards of the positions (at most " + std::to_string(charts::kPaletteSize) +
      "), pressure against piston position, both ends, events dotted; effort: MEP and tractive "
      "effort against reverser position; design: the gear at crank angle 0 in mid gear with every "
      "design key and its value on a dimension line, an angle's arc or a leader. The extension of "
      "-o picks the format. " +
      kIdealCardNote);
  // Not required of CLI11: a missing chart gets the list of charts, as a wrong one does.
  sub->add_option("chart", args->Chart, AllChartNames())->type_name("CHART");
  sub->add_option("--kinematics", args->Kinematics,
                  "exact (default), approximate, or both (notching chart only)")
      ->type_name("exact|approximate|both");
  AddValveOptions(sub, args->Valve,
                  "both ends of the design's range, their halves and 0: " +
                      PositionListText(RangeHalves(gear::BuiltInDesign())) +
                      " in the built-in design; indicator: the same without 0; notching and effort: the "
                      "range at a round step, at most " +
                      std::to_string(kNotchingSteps) + " steps, " +
                      RangeStepsText(gear::BuiltInDesign(), kNotchingSteps));
  args->SteamOptions = AddSteamOptions(sub, args->Steam);
  args->SizeOption =
      sub->add_option("--size", args->Size,
                      std::string("Picture size, px (default 1000x700; design ") + kDesignPlotSize +
                          "; a PDF: an A4 landscape page, " + kPdfPage + " pt)")
          ->type_name("WxH");
  sub->add_option("-o,--output", args->Output, "The picture: FILE.svg, FILE.png or FILE.pdf")
      ->type_name("FILE");
  Commands.push_back({sub, [args] { return RunPlot(*args); }});
}

}  // namespace cli
