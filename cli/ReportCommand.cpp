// `valvegear report`: the valve-setting sheet of a design as an A4 PDF: its
// dimensions, the events per position and port, the die block's slip and the
// links' swing, the three charts, the sensitivity of the leads and cut-offs
// and the change that would equalise the leads.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>

#include "CommandLine.h"
#include "Commands.h"
#include "DesignFile.h"
#include "DesignOption.h"
#include "DesignDimensions.h"
#include "Diagrams.h"
#include "Output.h"
#include "PoseTable.h"
#include "Sensitivity.h"
#include "Sheet.h"
#include "SlotMotion.h"
#include "Table.h"
#include "TuningOptions.h"
#include "ValveOptions.h"
#include "Printable.h"

namespace cli {

namespace {

struct TReportArgs {
  TValveArgs Valve;
  std::string Output;
};

/// Positions of the notching chart: the design's whole range in 60 steps.
constexpr int kNotchingSteps = 60;
/// Fields shown in each sensitivity table: those with the largest effect.
constexpr std::size_t kSensitivityRows = 8;
/// The most bytes of a design file's name the sheet shows (then "...").
constexpr std::size_t kMostNameBytes = 80;
/// The most positions one table of slopes shows across the page.
constexpr std::size_t kSlopePositionsPerTable = 4;

std::string Optional(const std::optional<double>& Value) { return Value ? Fixed(*Value, 2) : "—"; }

sheet::TTable EventsTable(const std::vector<analysis::TPositionEvents>& Events) {
  sheet::TTable table{{"position", "port", "lead (mm)", "admission (°)", "cut-off (%)", "release (%)",
                       "compression (%)", "max opening (mm)", "valve travel (mm)"},
                      "rl",
                      {}};
  for (const auto& at : Events)
    for (const bool front : {true, false}) {
      const auto& port = front ? at.Front : at.Back;
      table.Rows.push_back({PositionText(at.Position), front ? "front" : "back", Fixed(port.LeadMm, 2),
                            Optional(port.AdmissionDeg), Optional(port.CutoffPct), Optional(port.ReleasePct),
                            Optional(port.CompressionPct), Optional(port.MaxOpeningMm),
                            Fixed(at.ValveTravelMm, 2)});
    }
  return table;
}

sheet::TTable SlotTable(const std::vector<tuning::TSlotMotion>& Motion, double HalfAngleDeg) {
  sheet::TTable table{{"position", "die slip (mm)", "link swing (°)", "lifting link swing (°)",
                       "die block from the slot's middle, at most (°)"},
                      "r",
                      {}};
  for (const auto& m : Motion)
    table.Rows.push_back({PositionText(m.Position), Fixed(m.DieSlipMm, 1), Fixed(m.LinkSwingDeg, 2),
                          Fixed(m.HangerSwingDeg, 2),
                          Fixed(m.WorstSlotDeg, 2) + (m.WorstSlotDeg > HalfAngleDeg ? " (beyond the slot)" : "")});
  return table;
}

/// The slopes of a front and a back event (by key) at every position, the
/// fields with the largest effect first.
/// The slopes of the front and back event per field at each position, the
/// largest first; as several tables of at most kSlopePositionsPerTable
/// positions each (the same fields in the same order) where more would be
/// too wide for the page.
std::vector<sheet::TTable> SlopeTables(const tuning::TSensitivity& S, const std::string& Front,
                                       const std::string& Back) {
  std::size_t ef = 0, eb = 0;
  for (std::size_t e = 0; e < S.Events.size(); ++e) {
    if (S.Events[e]->Key == Front) ef = e;
    if (S.Events[e]->Key == Back) eb = e;
  }
  std::vector<std::pair<double, std::size_t>> order;
  for (std::size_t f = 0; f < S.Fields.size(); ++f) {
    double largest = 0;
    for (std::size_t p = 0; p < S.Positions.size(); ++p)
      for (const std::size_t e : {ef, eb})
        if (const auto& v = S.At(p, f, e).PerUnit) largest = std::max(largest, std::fabs(*v));
    if (largest * 1e4 >= 0.5) order.push_back({largest, f});
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  if (order.size() > kSensitivityRows) order.resize(kSensitivityRows);
  // Positions shared out evenly: 8 as 4 and 4, 5 as 3 and 2.
  const std::size_t count = S.Positions.size();
  const std::size_t parts = std::max<std::size_t>(1, (count + kSlopePositionsPerTable - 1) / kSlopePositionsPerTable);
  const std::size_t each = (count + parts - 1) / parts;
  std::vector<sheet::TTable> tables;
  for (std::size_t first = 0; first < count || (first == 0 && tables.empty()); first += each) {
    const std::size_t end = std::min(count, first + each);
    sheet::TTable table{{"field", "unit"}, "ll", {}};
    for (std::size_t p = first; p < end; ++p) {
      table.Header.push_back(PositionText(S.Positions[p]) + " front");
      table.Header.push_back("back");
    }
    for (const auto& [largest, f] : order) {
      std::vector<std::string> row = {S.Fields[f].Name,
                                      std::string(S.Events[ef]->Unit) + " per " + tuning::UnitName(S.Fields[f].Unit)};
      for (std::size_t p = first; p < end; ++p)
        for (const std::size_t e : {ef, eb}) {
          const tuning::TSlope& slope = S.At(p, f, e);
          row.push_back(slope.PerUnit ? Fixed(*slope.PerUnit, 3) + (slope.Linear ? "" : "*") : "—");
        }
      table.Rows.push_back(std::move(row));
    }
    tables.push_back(std::move(table));
    if (count == 0) break;
  }
  return tables;
}

std::string AdviceText(const std::optional<tuning::TLeadAdvice>& Advice) {
  if (!Advice)
    return "None of the fitter's adjustments (the valve spindle's length, the eccentric rod's length, the "
           "return crank's angle) brings the front and back leads closer within what the gear can take.";
  if (Advice->Steps.empty())
    return "The front and back leads agree within " + Fixed(Advice->WorstBefore, 2) +
           " mm at the positions above: no adjustment the workshop can set (0.1 mm, 0.1°) brings them closer.";
  std::string text = "In the order a fitter makes them: ";
  for (std::size_t i = 0; i < Advice->Steps.size(); ++i)
    text += (i ? "; " : "") + std::to_string(i + 1) + ". " + Advice->Steps[i].Text;
  return text + ". The front and back leads then differ by at most " + Fixed(Advice->WorstAfter, 2) +
         " mm at the positions above (now " + Fixed(Advice->WorstBefore, 2) +
         " mm). Computed from the sensitivity of the leads and rounded to what the workshop sets (0.1 mm, "
         "0.1°), then checked on the changed gear; valvegear tune changes any dimensions at once.";
}

int RunReport(const TReportArgs& Args) {
  if (Args.Output.empty()) throw TUsageError("report: -o FILE.pdf is required");
  if (!NamesFileWithExtension(Args.Output, ".pdf"))
    throw TUsageError("-o: " + gear::Quoted(Args.Output) + " does not name a .pdf file");
  const gear::TDesign design = LoadDesignWithPorts(Args.Valve);
  const analysis::TValveSettings settings = analysis::PortsOf(design);
  const std::vector<double> positions = TuningPositions(Args.Valve, design);
  if (positions.size() > 8) throw TUsageError("--positions: the sheet takes at most 8 positions");
  // Opened before the second of computing, so that a path that cannot be
  // written is said at once; nothing is left there if a later step fails.
  TOutput out(Args.Output);

  const auto events = ComputeEvents(gear::TKinematics::Exact, design, positions, settings);
  const auto curves = ComputeCurves(gear::TKinematics::Exact, design, positions, settings);
  const std::vector<double> range = EvenPositions(design, kNotchingSteps);
  const auto notching = ComputeEvents(gear::TKinematics::Exact, design, range, settings);
  std::vector<tuning::TSlotMotion> motion;
  tuning::TSensitivity sensitivity;
  std::vector<const tuning::TEventKind*> leadsAndCutoffs;
  for (const auto& e : tuning::EventKinds())
    if (std::string(e.Key).find("lead") != std::string::npos || std::string(e.Key).find("cutoff") != std::string::npos)
      leadsAndCutoffs.push_back(&e);
  // The slot's figures are the built-in gear's die block's; another gear's
  // sheet goes without them.
  const bool dieBlock = tuning::HasBuiltInDieBlock(design);
  try {
    if (dieBlock) motion = tuning::SlotMotionOf(design, positions);
    sensitivity = tuning::SensitivityOf(design, positions, tuning::AllFields(design), leadsAndCutoffs);
  } catch (const gear::TAssemblyError& e) {
    throw TFailure(e.what());
  }
  const auto advice = tuning::EqualiseLeads(design, sensitivity);
  std::string slotLine;
  if (dieBlock) {
    slotLine = gear::SlotOverrunText(ComputeSlotOverruns(gear::TKinematics::Exact, design, positions), design);
    if (slotLine.empty())
      slotLine = "The die block stays inside its slot (±" + PositionText(design.SlotHalfAngle) + "°) at these positions.";
  }

  const std::string name = DesignNote(Args.Valve.Design, design, kMostNameBytes);
  charts::TGearNote note{"exact kinematics, " + name, curves.Reference.Sign};
  sheet::TSheet page;
  page.Title = "Valve setting: " + name;
  page.Subtitle = "Exact kinematics, " + LapsNote(settings) + ". Lengths between pin centres in mm, angles in degrees.";
  const auto slash = Args.Valve.Design.rfind('/');
  // The file's name made printable (no escape, override or newline reaches
  // the page or the PDF's metadata) and short enough for the footer's line.
  page.Footer = (Args.Valve.Design.empty()
                     ? std::string("built-in design")
                     : gear::Printable(slash == std::string::npos ? Args.Valve.Design : Args.Valve.Design.substr(slash + 1),
                                       kMostNameBytes)) +
                " · " + VersionLine();
  using namespace sheet;
  page.Blocks = {
      Heading("Dimensions"),
      Drawing([&](cairo_t* Cr, double W, double H) {
        charts::DrawDesignDimensions(Cr, W, H, design, gear::TFigures::Workshop);
      }, 400),
      Heading("Valve events"),
      Paragraph("Cut-off and release are piston travel from the port's dead centre, compression the "
                "return stroke done; — does not happen."),
      Table(EventsTable(events)),
  };
  if (dieBlock) {
    page.Blocks.push_back(Heading("Die slip and swing angles"));
    // The verdict before the table, so that it stands on the table's page.
    page.Blocks.push_back(Paragraph("Over one turn: the die block's travel along the slot, and the swing of the "
                                    "link and of the lifting link, end to end. " +
                                    slotLine));
    page.Blocks.push_back(Table(SlotTable(motion, tuning::SlotHalfAngleDeg(design))));
  }
  for (auto& block : std::vector<sheet::TBlock>{
      Heading("Valve travel"),
      Chart(charts::TravelChart(curves.Curves, settings, note), 330),
      Heading("Valve ellipse"),
      Chart(charts::EllipseChart(curves.Curves, settings, note), 310),
      Heading("Notching"),
      Chart(charts::NotchingChart({{"exact", notching}}, settings, note), 320),
      Paragraph("Sensitivity: the change per unit of the dimension, the largest effects first; * marks "
                "one whose step could not be shown to be in the linear range."),
  })
    page.Blocks.push_back(std::move(block));
  for (const auto& [heading, front, back] : {std::tuple{"Sensitivity of the leads", "front_lead", "back_lead"},
                                             std::tuple{"Sensitivity of the cut-offs", "front_cutoff", "back_cutoff"}}) {
    page.Blocks.push_back(Heading(heading));
    for (sheet::TTable& table : SlopeTables(sensitivity, front, back)) page.Blocks.push_back(Table(std::move(table)));
  }
  page.Blocks.push_back(Heading("To equalise the leads"));
  page.Blocks.push_back(Paragraph(AdviceText(advice)));
  std::string bytes;
  try {
    bytes = sheet::RenderPdf(page);
  } catch (const std::exception& e) {
    throw TFailure(e.what());
  }
  out.Write(bytes.data(), bytes.size());
  out.Commit();
  return 0;
}

}  // namespace

void AddReportCommand(CLI::App& App, TCommandList& Commands) {
  auto args = std::make_shared<TReportArgs>();
  CLI::App* sub = App.add_subcommand("report", "Write the printable valve-setting sheet of a design (A4 PDF)");
  sub->footer(
      "The dimensions, the valve events per position and port, the die slip and the links' swing, "
      "the valve-travel, ellipse and notching charts, the sensitivity of the leads and cut-offs and "
      "the change of one dimension that would equalise the leads; exact kinematics. Pages are "
      "numbered; the footer names the design file and the program's version.");
  AddValveOptions(sub, args->Valve, TuningPositionsHelp());
  sub->add_option("-o,--output", args->Output, "The sheet: FILE.pdf")->type_name("FILE");
  Commands.push_back({sub, [args] { return RunReport(*args); }});
}

}  // namespace cli
