// `tune`, `sensitivity` and `report` run as the built program: the tuned
// design's events computed again by `events`, the die block of a design tuned
// with in-slot checked pose by pose, the sensitivity's formats, the sheet's
// pages and text, and every bad input as one line, its status and no file.
#include <gtest/gtest.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "RunProgram.h"
#include "TestDirectory.h"

namespace {

using testing_support::ReadWhole;
using testing_support::RunProgram;
using testing_support::TProgramRun;

TProgramRun Valvegear(const std::vector<std::string>& Args) { return RunProgram(VALVEGEAR_PROGRAM, Args); }

/// A gear that is not the built-in one: a slider crank and a valve moved
/// straight from an eccentric.
const std::string kExample = std::string(VALVEGEAR_SOURCE_DIR) + "/docs/example-linkage.json";

class TuningCommands : public testing_support::TDirectoryTest {
 protected:
  TuningCommands() : TDirectoryTest("tuning_commands_") {}
};

std::vector<std::string> Words(const std::string& Line) {
  std::vector<std::string> words;
  std::stringstream in(Line);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

/// The "after" figures of tune's events table by position and port: lead,
/// cut-off, release and compression.
std::map<std::pair<double, std::string>, std::vector<double>> AfterTable(const std::string& Report) {
  std::map<std::pair<double, std::string>, std::vector<double>> rows;
  std::stringstream in(Report);
  std::string line;
  bool table = false;
  while (std::getline(in, line)) {
    const auto w = Words(line);
    if (!w.empty() && w[0] == "position") {
      table = true;
      continue;
    }
    if (!table || w.size() != 10) continue;
    rows[{std::stod(w[0]), w[1]}] = {std::stod(w[3]), std::stod(w[5]), std::stod(w[7]), std::stod(w[9])};
  }
  return rows;
}

// The classical fix docs/commands.md shows: the eccentric rod and the return
// crank's angle give one lead, the same front and back, at every notch.
TEST_F(TuningCommands, TheEccentricRodAndReturnCrankGiveAConstantEqualLead) {
  const TProgramRun run = Valvegear({"tune", "--free", "eccentric_rod,return_crank_angle", "--goal",
                                     "equal-leads,constant-lead", "-o", Path("classic.json")});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const auto table = AfterTable(run.Out);
  ASSERT_EQ(table.size(), 8u) << run.Out;
  for (const auto& [key, after] : table) EXPECT_NEAR(after[0], 6.22, 0.02) << key.first << " " << key.second;
  // And `events` of the design written says the same between the notches.
  const TProgramRun events = Valvegear({"events", "--design", Path("classic.json"), "--positions", "-250:250:125",
                                        "--format", "json"});
  ASSERT_EQ(events.ExitCode, 0) << events.Err;
  for (const auto& row : nlohmann::json::parse(events.Out)) EXPECT_NEAR(row["lead_mm"].get<double>(), 6.22, 0.05) << row;
}

TEST_F(TuningCommands, TheTunedBuiltInDesignHasEqualLeadsThatEventsConfirms) {
  const std::vector<std::string> args = {"tune", "--free", "eccentric_rod,radius_rod,arm_offset", "--goal",
                                         "equal-leads", "-o", Path("tuned.json")};
  const TProgramRun run = Valvegear(args);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  const auto table = AfterTable(run.Out);
  ASSERT_EQ(table.size(), 8u) << run.Out;
  // The free fields' old and new values are in the report.
  for (const char* name : {"eccentric_rod", "radius_rod", "arm_offset"})
    EXPECT_NE(run.Out.find(std::string("\n") + name + " "), std::string::npos) << name;

  const TProgramRun events = Valvegear({"events", "--design", Path("tuned.json"), "--positions",
                                  "-300,-150,150,300", "--format", "json"});
  ASSERT_EQ(events.ExitCode, 0) << events.Err;
  const auto rows = nlohmann::json::parse(events.Out);
  ASSERT_EQ(rows.size(), 8u);
  std::map<double, std::map<std::string, double>> leads;
  for (const auto& row : rows) {
    const std::pair<double, std::string> key{row["position"].get<double>(), row["port"].get<std::string>()};
    SCOPED_TRACE(std::to_string(key.first) + " " + key.second);
    ASSERT_EQ(table.count(key), 1u);
    const auto& printed = table.at(key);
    const char* columns[] = {"lead_mm", "cutoff_pct", "release_pct", "compression_pct"};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(printed[i], row[columns[i]].get<double>(), 0.005 + 1e-9) << columns[i];
    leads[key.first][key.second] = row["lead_mm"].get<double>();
  }
  for (const auto& [position, ports] : leads) {
    SCOPED_TRACE(position);
    EXPECT_LT(std::fabs(ports.at("front") - ports.at("back")), 0.1);
  }
  // Only the free fields changed.
  const auto tuned = nlohmann::json::parse(ReadWhole(Path("tuned.json")));
  const auto builtIn = nlohmann::json::parse(Valvegear({"design"}).Out);
  for (const auto& [key, value] : builtIn.items()) {
    if (key == "eccentric_rod" || key == "radius_rod" || key == "arm_offset")
      EXPECT_NE(tuned[key], value) << key;
    else
      EXPECT_EQ(tuned[key], value) << key;
  }
  // The same command gives the same file.
  ASSERT_EQ(Valvegear({"tune", "--free", "eccentric_rod,radius_rod,arm_offset", "-o", Path("again.json")}).ExitCode, 0);
  EXPECT_EQ(ReadWhole(Path("again.json")), ReadWhole(Path("tuned.json")));
}

TEST_F(TuningCommands, TheLapsOfTheCommandLineGoIntoTheTunedDesign) {
  // With --lap the tuning measures that lap, and the design it writes carries
  // it: its events need no --lap to come out as tune printed them.
  const TProgramRun run = Valvegear({"tune", "--free", "eccentric_rod", "--lap", "40", "--exhaust-lap", "2",
                                     "--positions", "300", "-o", Path("tuned.json")});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const auto tuned = nlohmann::json::parse(ReadWhole(Path("tuned.json")));
  EXPECT_EQ(tuned["lap"], 40);
  EXPECT_EQ(tuned["exhaust_lap"], 2);
  EXPECT_NE(run.Out.find("lap 40 mm, exhaust lap 2 mm"), std::string::npos) << run.Out;
  const auto table = AfterTable(run.Out);
  const TProgramRun events = Valvegear({"events", "--design", Path("tuned.json"), "--positions", "300", "--format", "json"});
  ASSERT_EQ(events.ExitCode, 0) << events.Err;
  const auto rows = nlohmann::json::parse(events.Out);
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows)
    EXPECT_NEAR(table.at({300, row["port"].get<std::string>()})[1], row["cutoff_pct"].get<double>(), 0.005 + 1e-9);
}

/// The largest |slot_deg| of a pose table, and its number of rows.
double WorstSlotDeg(const std::string& Csv, std::size_t& Rows) {
  std::stringstream csv(Csv);
  std::string line;
  std::getline(csv, line);
  EXPECT_EQ(line.substr(line.rfind(',') + 1), "slot_deg");
  Rows = 0;
  double worst = 0;
  while (std::getline(csv, line)) {
    worst = std::max(worst, std::fabs(std::stod(line.substr(line.rfind(',') + 1))));
    ++Rows;
  }
  return worst;
}

TEST_F(TuningCommands, InSlotKeepsTheDieBlockInsideTheSlotInEveryPose) {
  const TProgramRun run = Valvegear({"tune", "--free", "eccentric_rod,radius_rod,shaft_turn,shaft_turn_max", "--goal",
                               "equal-leads,in-slot", "-o", Path("tuned.json")});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const double halfAngle = nlohmann::json::parse(ReadWhole(Path("tuned.json")))["slot_half_angle"].get<double>();
  // A finer grid than the search's: every 0.5° at every 25th position.
  const TProgramRun poses = Valvegear({"poses", "--design", Path("tuned.json"), "--positions", "-300:300:25",
                                 "--step", "0.5", "-o", Path("poses.csv")});
  ASSERT_EQ(poses.ExitCode, 0) << poses.Err;
  std::size_t rows = 0;
  EXPECT_LE(WorstSlotDeg(ReadWhole(Path("poses.csv")), rows), halfAngle);
  EXPECT_EQ(rows, 25u * 720u);
  // Nor do the events of the tuned design say otherwise.
  const TProgramRun events = Valvegear({"events", "--design", Path("tuned.json")});
  ASSERT_EQ(events.ExitCode, 0) << events.Err;
  EXPECT_EQ(events.Out.find("passes the end of its slot"), std::string::npos) << events.Out;
  // The built-in design itself does not keep it inside.
  EXPECT_GT(WorstSlotDeg(Valvegear({"poses", "--positions", "300"}).Out, rows), halfAngle);
  EXPECT_EQ(rows, 360u);
}

TEST_F(TuningCommands, SensitivityFormatsAgreeAndTheTextPutsTheLargestFirst) {
  const std::vector<std::string> common = {"sensitivity", "--fields", "eccentric_rod,spoke_count,arm_offset",
                                           "--positions", "-150,300"};
  auto csvArgs = common, jsonArgs = common;
  csvArgs.insert(csvArgs.end(), {"--format", "csv", "-o", Path("s.csv")});
  jsonArgs.insert(jsonArgs.end(), {"--format", "json"});
  ASSERT_EQ(Valvegear(csvArgs).ExitCode, 0);
  const TProgramRun json = Valvegear(jsonArgs);
  const TProgramRun text = Valvegear(common);
  ASSERT_EQ(json.ExitCode, 0) << json.Err;
  ASSERT_EQ(text.ExitCode, 0) << text.Err;

  const auto rows = nlohmann::json::parse(json.Out);
  ASSERT_EQ(rows.size(), 2u * 3u * 11u);
  std::stringstream csv(ReadWhole(Path("s.csv")));
  std::string line;
  std::getline(csv, line);
  EXPECT_EQ(line, "position,event,field,slope,unit,step,linear");
  std::map<std::string, double> frontLead300;
  for (const auto& row : rows) {
    ASSERT_TRUE(std::getline(csv, line));
    std::vector<std::string> cells;
    std::stringstream cellsIn(line);
    for (std::string c; std::getline(cellsIn, c, ',');) cells.push_back(c);
    ASSERT_EQ(cells.size(), 7u) << line;
    EXPECT_EQ(cells[1], row["event"]);
    EXPECT_EQ(cells[2], row["field"]);
    if (row["slope"].is_null()) {
      EXPECT_EQ(cells[3], "");
    } else {
      EXPECT_NEAR(std::stod(cells[3]), row["slope"].get<double>(), 1e-9);
    }
    if (row["event"] == "front_lead" && row["position"] == 300)
      frontLead300[row["field"]] = row["slope"].get<double>();
    if (row["field"] == "spoke_count") {
      EXPECT_EQ(row["slope"].get<double>(), 0);
    }
  }
  EXPECT_EQ(frontLead300.size(), 3u);
  EXPECT_EQ(rows[0]["unit"], "mm per mm");

  // The front lead's table: the field with the largest slope stands first,
  // the spokes among those with no effect.
  const auto at = text.Out.find("\nfront lead ");
  ASSERT_NE(at, std::string::npos) << text.Out;
  std::stringstream table(text.Out.substr(at + 1));
  std::getline(table, line);
  std::getline(table, line);
  const std::string first = Words(line)[0];
  const std::string larger = std::fabs(frontLead300["eccentric_rod"]) > std::fabs(frontLead300["arm_offset"])
                                 ? "eccentric_rod"
                                 : "arm_offset";
  // Over both positions; at 300 the difference is wide enough to decide.
  EXPECT_EQ(first, larger) << text.Out;
  std::getline(table, line);
  std::getline(table, line);
  EXPECT_NE(line.find("No effect"), std::string::npos) << line;
  EXPECT_NE(line.find("spoke_count"), std::string::npos) << line;
}

TEST_F(TuningCommands, TheSheetIsThreeNumberedA4PagesWithEveryHeading) {
  std::ofstream(Path("gear.json")) << "{\"eccentric_rod\": 1930, \"arm_offset\": -5.654820367}\n";
  const TProgramRun run = Valvegear({"report", "--design", Path("gear.json"), "-o", Path("sheet.pdf")});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, "");
  const TProgramRun info = RunProgram("/usr/bin/pdfinfo", {Path("sheet.pdf")});
  ASSERT_EQ(info.ExitCode, 0) << info.Err;
  EXPECT_NE(info.Out.find("Pages:           3\n"), std::string::npos) << info.Out;
  EXPECT_NE(info.Out.find("595.276 x 841.89 pts (A4)"), std::string::npos) << info.Out;

  const TProgramRun text = RunProgram("/usr/bin/pdftotext", {"-layout", Path("sheet.pdf"), "-"});
  ASSERT_EQ(text.ExitCode, 0) << text.Err;
  for (const char* words :
       {"Valve setting: design gear.json", "Dimensions", "eccentric_rod", "1930", "Valve events", "lead (mm)",
        "admission (°)", "cut-off (%)", "release (%)", "compression (%)", "max opening (mm)",
        "valve travel (mm)", "Die slip and swing angles", "die slip (mm)", "link swing (°)",
        "lifting link swing (°)", "Valve travel", "Valve ellipse", "Notching", "Sensitivity of the leads",
        "Sensitivity of the cut-offs", "To equalise the leads", "In the order a fitter makes them: 1. ",
        "shorten the eccentric rod by", "gear.json · valvegear 1.0.0", "page 1 of 3", "page 3 of 3",
        // Dimensions as the workshop sets them.
        "arm_offset -5.65°", "eccentric_rod 1930.0 mm", "link_pivot (1890.0, 500.0) mm",
        // The die block beyond its slot, said and drawn.
        "The die block passes the end of its slot (±10°): at -300 by ", "die block to "}) {
    EXPECT_NE(text.Out.find(words), std::string::npos) << words;
  }
  EXPECT_EQ(text.Out.find("-5.6548"), std::string::npos);

  // A design whose leads agree within what the workshop sets gets no
  // advice, and one tuned in-slot no word of the slot's end.
  const TProgramRun tuned = Valvegear({"tune", "--free", "eccentric_rod,return_crank_angle", "--goal",
                                       "equal-leads,constant-lead", "-o", Path("tuned.json")});
  ASSERT_EQ(tuned.ExitCode, 0) << tuned.Err;
  ASSERT_EQ(Valvegear({"report", "--design", Path("tuned.json"), "-o", Path("tuned.pdf")}).ExitCode, 0);
  const TProgramRun tunedText = RunProgram("/usr/bin/pdftotext", {"-layout", Path("tuned.pdf"), "-"});
  EXPECT_NE(tunedText.Out.find("The front and back leads agree within 0.0"), std::string::npos) << tunedText.Out;
  EXPECT_EQ(tunedText.Out.find("In the order a fitter"), std::string::npos);
}

// A search that cannot keep the die block in its slot says how far it came
// and which fields, freed as well, would let it in (each one checked on the
// nearest design the search found), and writes nothing.
TEST_F(TuningCommands, InSlotThatCannotBeMetNamesTheFieldsThatWouldFreeIt) {
  const TProgramRun run = Valvegear(
      {"tune", "--free", "radius_rod", "--goal", "equal-leads,in-slot", "--positions", "300", "-o", Path("none.json")});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
  for (const char* words : {"valvegear: tune: no design within the bounds assembles with its die block inside the slot "
                            "(at best it passes the slot's end by ",
                            "; to let it in, free slot_half_angle", "(for example --free radius_rod,"})
    EXPECT_NE(run.Err.find(words), std::string::npos) << run.Err;
  EXPECT_FALSE(std::ifstream(Path("none.json")).good());
}

// What once ran off the page: a long design name (four pages, its footer over
// the page number), a name with an escape, an override and a newline (drawn
// and written into the title raw), eight positions (the sensitivity tables
// cut at the right edge). Each sheet keeps every word inside the text's
// width, shows the name printable, and has the pages its content needs.
TEST_F(TuningCommands, TheSheetKeepsEveryNameAndTableOnThePage) {
  const std::string longName = std::string(245, 'n') + ".json";
  const std::string hostile = "a\x1b[2Jb\xe2\x80\xae" "c\nd.json";
  for (const std::string& name : {longName, hostile}) std::ofstream(Path(name)) << "{}\n";
  const struct {
    const char* Name;
    std::vector<std::string> Args;
    int Pages;
    std::vector<std::string> Words;
  } cases[] = {
      {"long name", {"--design", Path(longName)}, 3, {"Valve setting: design nnnn", "page 1 of 3", "valvegear 1.0.0"}},
      {"hostile name", {"--design", Path(hostile)}, 3, {"design a\\x1b[2Jb\\xe2\\x80\\xaec\\x0ad.json"}},
      {"eight positions", {"--positions", "-300:300:85.7"}, 4, {"299.9 front", "-300 front", "42.8 front"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> args = {"report", "-o", Path("sheet.pdf")};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const TProgramRun run = Valvegear(args);
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const TProgramRun info = RunProgram("/usr/bin/pdfinfo", {Path("sheet.pdf")});
    EXPECT_NE(info.Out.find("Pages:           " + std::to_string(c.Pages) + "\n"), std::string::npos) << info.Out;
    const std::string title = info.Out.substr(info.Out.find("Title:"), info.Out.find('\n', info.Out.find("Title:")) -
                                                                            info.Out.find("Title:"));
    for (const char* raw : {"\x1b", "\xe2\x80\xae", "\r"}) EXPECT_EQ(title.find(raw), std::string::npos) << title;
    EXPECT_LT(title.size(), 200u) << title;
    const TProgramRun text = RunProgram("/usr/bin/pdftotext", {"-layout", Path("sheet.pdf"), "-"});
    for (const std::string& words : c.Words) EXPECT_NE(text.Out.find(words), std::string::npos) << words;
    EXPECT_EQ(text.Out.find('\x1b'), std::string::npos);
    // Every word's box within the text's width: 42 pt margins on A4's 595.276.
    const TProgramRun boxes = RunProgram("/usr/bin/pdftotext", {"-bbox", Path("sheet.pdf"), "-"});
    ASSERT_EQ(boxes.ExitCode, 0) << boxes.Err;
    int words = 0;
    for (std::size_t at = boxes.Out.find("xMax=\""); at != std::string::npos; at = boxes.Out.find("xMax=\"", at + 1)) {
      ++words;
      const double right = std::stod(boxes.Out.substr(at + 6));
      EXPECT_LE(right, 595.276 - 42 + 0.5) << boxes.Out.substr(at, 200);
    }
    EXPECT_GT(words, 300);
  }
}

// A heading stands on the page of the chart it heads, for gears whose
// pages break in different places.
TEST_F(TuningCommands, TheSheetKeepsEachHeadingWithItsChart) {
  for (const char* gear : {"built-in", "joy", "baker", "stephenson-open", "southern"}) {
    SCOPED_TRACE(gear);
    const TProgramRun run = Valvegear({"report", "--design", gear, "-o", Path("sheet.pdf")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const TProgramRun text = RunProgram("/usr/bin/pdftotext", {Path("sheet.pdf"), "-"});
    ASSERT_EQ(text.ExitCode, 0) << text.Err;
    // The page each text is first found on (pdftotext ends a page with \f).
    const auto pageOf = [&](const std::string& Words) {
      const std::size_t at = text.Out.find(Words);
      EXPECT_NE(at, std::string::npos) << Words;
      return std::count(text.Out.begin(), text.Out.begin() + static_cast<long>(std::min(at, text.Out.size())), '\f');
    };
    for (const char* chart : {"Valve travel", "Valve ellipse", "Notching"})
      EXPECT_EQ(pageOf(std::string(chart) + "\n"), pageOf(std::string(chart) + ": exact kinematics")) << chart;
  }
}

// tune, sensitivity and report of a gear of a linkage file vary its own
// parameters: the tuned short file (in another folder than the linkage
// file) reads back to the events tune printed with only the free
// parameters changed; the lead's slope per mm of lap is −1 and its slope
// per degree of advance agrees with a difference taken here; the sheet
// names the gear and has no die block's figures.
TEST_F(TuningCommands, ALinkageGearIsTunedAndSensedByItsParameters) {
  const TProgramRun run = Valvegear({"tune", "--design", kExample, "--free", "advance,eccentric_rod", "-o",
                                     Path("tuned.json")});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_NE(run.Out.find("Eccentric valve drive, design example-linkage.json"), std::string::npos) << run.Out;
  const auto objective = Words(run.Out.substr(run.Out.find("Objective: ")));
  ASSERT_GE(objective.size(), 4u);
  EXPECT_LT(std::stod(objective[3]), std::stod(objective[1])) << run.Out;
  const auto tuned = nlohmann::json::parse(ReadWhole(Path("tuned.json")));
  const auto example = nlohmann::json::parse(ReadWhole(kExample));
  EXPECT_EQ(std::filesystem::weakly_canonical(std::filesystem::path(FDir) / tuned["gear"].get<std::string>()),
            std::filesystem::weakly_canonical(kExample));
  for (const auto& [key, parameter] : example["parameters"].items()) {
    if (key == "advance" || key == "eccentric_rod")
      EXPECT_NE(tuned[key], parameter["value"]) << key;
    else
      EXPECT_EQ(tuned[key], parameter["value"]) << key;
  }
  const auto table = AfterTable(run.Out);
  ASSERT_EQ(table.size(), 8u) << run.Out;
  const TProgramRun events = Valvegear({"events", "--design", Path("tuned.json"), "--positions",
                                        "-1,-0.5,0.5,1", "--format", "json"});
  ASSERT_EQ(events.ExitCode, 0) << events.Err;
  for (const auto& row : nlohmann::json::parse(events.Out)) {
    const std::pair<double, std::string> key{row["position"].get<double>(), row["port"].get<std::string>()};
    ASSERT_EQ(table.count(key), 1u);
    EXPECT_NEAR(table.at(key)[0], row["lead_mm"].get<double>(), 0.005 + 1e-9);
  }

  const TProgramRun slopes = Valvegear({"sensitivity", "--design", kExample, "--fields", "lap,advance",
                                        "--positions", "1", "--format", "json"});
  ASSERT_EQ(slopes.ExitCode, 0) << slopes.Err;
  std::map<std::string, double> lead;
  for (const auto& row : nlohmann::json::parse(slopes.Out))
    if (row["event"] == "front_lead") lead[row["field"].get<std::string>()] = row["slope"].get<double>();
  ASSERT_EQ(lead.size(), 2u) << slopes.Out;
  EXPECT_NEAR(lead["lap"], -1, 1e-6);
  auto frontLead = [&](double Advance) {
    const std::string file = Path("advance.json");
    std::ofstream(file) << "{\"gear\": \"" << kExample << "\", \"advance\": " << Advance << "}";
    const TProgramRun at = Valvegear({"events", "--design", file, "--positions", "1", "--format", "json"});
    EXPECT_EQ(at.ExitCode, 0) << at.Err;
    return nlohmann::json::parse(at.Out)[0]["lead_mm"].get<double>();
  };
  EXPECT_NEAR(lead["advance"], (frontLead(30.2) - frontLead(29.8)) / 0.4, 2e-3);

  const TProgramRun report = Valvegear({"report", "--design", kExample, "-o", Path("sheet.pdf")});
  ASSERT_EQ(report.ExitCode, 0) << report.Err;
  const TProgramRun text = RunProgram("/usr/bin/pdftotext", {"-layout", Path("sheet.pdf"), "-"});
  ASSERT_EQ(text.ExitCode, 0) << text.Err;
  for (const char* words : {"Valve setting: Eccentric valve drive, design example-", "advance",
                            "eccentric_radius", "Sensitivity of the leads", "To equalise the leads"})
    EXPECT_NE(text.Out.find(words), std::string::npos) << words;
  EXPECT_EQ(text.Out.find("Die slip"), std::string::npos);
  EXPECT_EQ(text.Out.find("slot_radius"), std::string::npos) << "a field of the built-in gear";
}

TEST_F(TuningCommands, BadInputIsOneLineTheRightStatusAndNoFile) {
  const std::vector<std::string> tune = {"tune", "-o", "OUT.json"};
  auto with = [&](std::vector<std::string> More) {
    std::vector<std::string> args = tune;
    args.insert(args.end(), More.begin(), More.end());
    return args;
  };
  const struct {
    std::vector<std::string> Args;
    int Status;
    const char* Says;
  } cases[] = {
      {with({}), 2, "names no field"},
      {with({"--free", "no_such"}), 2, "'no_such' is not a field"},
      {with({"--free", "link_pivot"}), 2, "'link_pivot' is not a field"},
      {with({"--free", "eccentric_rod,eccentric_rod"}), 2, "named twice"},
      {with({"--free", "spoke_count"}), 2, "whole number"},
      {with({"--free", "eccentric_rod", "--bounds", "no_such=1:2"}), 2, "'no_such' is not a field"},
      {with({"--free", "eccentric_rod", "--bounds", "radius_rod=1300:1500"}), 2, "not among the --free"},
      {with({"--free", "eccentric_rod", "--bounds", "eccentric_rod=2000:2100"}), 2, "do not hold"},
      {with({"--free", "eccentric_rod", "--bounds", "eccentric_rod=1950:1900"}), 2, "are empty"},
      {with({"--free", "eccentric_rod", "--bounds", "eccentric_rod=1937.9:1937.9"}), 2, "are empty"},
      {with({"--free", "eccentric_rod", "--bounds", "eccentric_rod=-5:2000"}), 2, "positive length"},
      {with({"--free", "eccentric_rod", "--bounds", "eccentric_rod=1900"}), 2, "NAME=MIN:MAX"},
      {with({"--free", "eccentric_rod", "--bounds", "eccentric_rod=a:2000"}), 2, "not a number"},
      {with({"--free", "eccentric_rod", "--goal", "best"}), 2, "'best' is not a goal"},
      {with({"--free", "eccentric_rod", "--goal", "equal-leads=0"}), 2, "not a positive number"},
      {with({"--free", "eccentric_rod", "--goal", "equal-leads=-2"}), 2, "not a positive number"},
      {with({"--free", "eccentric_rod", "--goal", "equal-leads=x"}), 2, "not a positive number"},
      {with({"--free", "eccentric_rod", "--goal", "in-slot"}), 2, "no goal to minimise"},
      {with({"--free", "eccentric_rod", "--positions", "400"}), 2, "400"},
      {with({"--free", "eccentric_rod", "--lap", "-1"}), 2, "--lap: "},
      {{"tune", "--free", "eccentric_rod", "-o", "-"}, 2, "give the tuned design a file"},
      {with({"--free", "eccentric_rod", "--design", "OUT-missing.json"}), 1, "cannot read"},
      // No length of the radius rod brings the built-in die block back into
      // its slot (a search of one field: the quickest that fails so).
      {with({"--free", "radius_rod", "--goal", "equal-leads,in-slot", "--positions", "300"}), 1,
       "no design within the bounds assembles with its die block inside the slot"},
      {{"sensitivity", "--fields", "no_such"}, 2, "'no_such' is not a field"},
      {{"sensitivity", "--format", "xml"}, 2, "not text, csv or json"},
      {{"sensitivity", "--fields", "eccentric_rod", "-o", "DIR"}, 1, "DIR"},
      {{"report"}, 2, "-o FILE.pdf is required"},
      {{"report", "-o", "OUT.png"}, 2, "does not name a .pdf file"},
      {{"report", "-o", "DIR/.pdf"}, 2, "does not name a .pdf file"},
      {{"report", "--positions", "-300:300:50", "-o", "OUT.pdf"}, 2, "at most 8 positions"},
      {{"report", "-o", "DIR.pdf"}, 1, "DIR.pdf"},
      // A gear of a linkage file: its parameters, and no die block.
      {with({"--free", "link_arm", "--design", "EXAMPLE"}), 2,
       "'link_arm' is not a parameter of the gear 'Eccentric valve drive'"},
      {with({"--free", "advance", "--bounds", "advance=-10:40", "--design", "EXAMPLE"}), 2,
       "advance: the bound -10 is no value of it: must be from 0 to 60"},
      {with({"--free", "advance", "--goal", "equal-leads,in-slot", "--design", "EXAMPLE"}), 2,
       "--goal in-slot: the gear 'Eccentric valve drive' has no die block"},
      {{"sensitivity", "--fields", "advance,advance", "--design", "EXAMPLE"}, 2, "'advance' is named twice"},
      {{"sensitivity", "--fields", "eccentric_rod,slot_radius", "--design", "EXAMPLE"},
       2,
       "'slot_radius' is not a parameter of the gear"},
  };
  ASSERT_EQ(mkdir(Path("DIR").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Path("DIR.pdf").c_str(), 0755), 0);
  for (const auto& c : cases) {
    std::vector<std::string> args;
    std::string shown;
    for (const auto& a : c.Args) {
      const bool local = a.rfind("OUT", 0) == 0 || a.rfind("DIR", 0) == 0;
      args.push_back(a == "EXAMPLE" ? kExample : local ? Path(a) : a);
      shown += a + " ";
    }
    SCOPED_TRACE(shown);
    const TProgramRun run = Valvegear(args);
    EXPECT_EQ(run.ExitCode, c.Status) << run.Err;
    EXPECT_EQ(run.Err.rfind("valvegear: ", 0), 0u) << run.Err;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(Files(), (std::vector<std::string>{"DIR", "DIR.pdf"}));
  }
}

}  // namespace
