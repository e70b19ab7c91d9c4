// `linkage --check`, `gears` and `plot design` of a linkage file run as the
// built program: the plan a good file prints, every way a linkage file can
// be unusable as one line naming the file and the key with nothing written,
// the shipped gears in each format, and the drawing of a gear that is not
// the built-in one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "Catalogue.h"
#include "DesignDrawing.h"
#include "DesignFile.h"
#include "LinkageFile.h"
#include "RunProgram.h"
#include "TestDirectory.h"

namespace {

using testing_support::ReadWhole;
using testing_support::RunProgram;
using testing_support::TProgramRun;

const std::string kExample = std::string(VALVEGEAR_SOURCE_DIR) + "/docs/example-linkage.json";
const std::string kBuiltIn = std::string(VALVEGEAR_SOURCE_DIR) + "/data/gears/built-in.json";

TProgramRun Valvegear(const std::vector<std::string>& Args) { return RunProgram(VALVEGEAR_PROGRAM, Args); }

class LinkageCommands : public testing_support::TDirectoryTest {
 protected:
  LinkageCommands() : TDirectoryTest("linkage_commands_") {}
  std::string Write(const std::string& Name, const std::string& Text) const {
    std::ofstream(Path(Name), std::ios::binary) << Text;
    return Path(Name);
  }
};

std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> lines;
  std::istringstream in(Text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// A good file prints its count of freedoms and its plan: the example's two
// slider cranks are two closed forms after the crank; the built-in gear (by
// its short name and by its file) has the reverser as a second input and a
// Newton group for the radius rod, hanger and lever.
TEST_F(LinkageCommands, CheckPrintsTheFreedomsAndThePlan) {
  const TProgramRun example = Valvegear({"linkage", "--check", kExample});
  ASSERT_EQ(example.ExitCode, 0) << example.Err;
  EXPECT_EQ(example.Err, "");
  EXPECT_EQ(example.Out,
            "Eccentric valve drive: 7 bodies, 13 freedoms less 12 joint equations = 1 input (the crank)\n"
            "solve plan, in order:\n"
            "  1. closed form, 1 unknown (crosshead travel): main_rod and crosshead\n"
            "  2. closed form, 1 unknown (valve travel): eccentric_rod and valve\n"
            "turned by the inputs: wheel (crank)\n"
            "placed from their pins: main_rod and eccentric_rod\n");

  for (const std::string& builtIn : {std::string("built-in"), kBuiltIn}) {
    SCOPED_TRACE(builtIn);
    const TProgramRun run = Valvegear({"linkage", "--check", builtIn, "-o", Path("plan.txt")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "");
    const std::string plan = ReadWhole(Path("plan.txt"));
    EXPECT_EQ(Lines(plan).at(0),
              "Built-in gear: 15 bodies, 29 freedoms less 27 joint equations = 2 inputs (the crank and the reverser)");
    EXPECT_NE(plan.find("Newton"), std::string::npos) << plan;
    EXPECT_NE(plan.find("radius rod, hanger and combination lever"), std::string::npos) << plan;
    EXPECT_NE(plan.find("lifting_shaft (reverser)"), std::string::npos) << plan;
  }
}

// Every way a linkage file can be unusable: one line on standard error that
// names the file and the key (and the body, point or joint), exit status 1,
// nothing on standard output and no file written.
TEST_F(LinkageCommands, BadFilesGetOneLineNamingTheFileAndTheKey) {
  using json = nlohmann::json;
  const json example = json::parse(ReadWhole(kExample));
  struct TCase {
    const char* Name;
    std::function<void(json&)> Change;
    const char* Key;
    const char* Problem;
  };
  const TCase cases[] = {
      {"unknown-body", [](json& J) { J["joints"][0]["pin"][1] = "nothing.big_end"; }, "\"joints[0].pin[1]\"",
       "names the body \"nothing\""},
      {"unknown-point", [](json& J) { J["joints"][0]["pin"][1] = "main_rod.nowhere"; }, "\"joints[0].pin[1]\"",
       "names the point \"main_rod.nowhere\""},
      {"undefined-parameter", [](json& J) { J["bodies"]["main_rod"]["points"]["small_end"][0] = "main_rodd"; },
       "\"bodies.main_rod.points.small_end[0]\"", "main_rodd"},
      {"no-parse", [](json& J) { J["bodies"]["main_rod"]["points"]["small_end"][0] = "main_rod +* 2"; },
       "\"bodies.main_rod.points.small_end[0]\"", "is not an expression of the parameters"},
      {"not-finite", [](json& J) { J["bodies"]["main_rod"]["points"]["small_end"][0] = "main_rod / 0"; },
       "\"bodies.main_rod.points.small_end[0]\"", "must give a finite number"},
      {"same-freedom",
       [](json& J) { J["joints"].push_back({{"line", "crosshead.pin"}, {"through", {0, 0}}, {"angle", 0}}); },
       "\"joints\"", "joints[6] fix a freedom that other joints fix already"},
      {"under-constrained", [](json& J) { J["joints"].erase(5); }, "\"joints\"", "valve is not held"},
      {"no-piston", [](json& J) { J["roles"].erase("piston"); }, "\"roles.piston\"", "is missing"},
      {"no-valve", [](json& J) { J["roles"].erase("valve"); }, "\"roles.valve\"", "is missing"},
      {"unknown-style", [](json& J) { J["bodies"]["main_rod"]["style"]["kind"] = "spring"; },
       "\"bodies.main_rod.style.kind\"", "must be one of wheel, rod"},
      {"range-above-0", [](json& J) { J["inputs"]["reverser"]["range"] = {1, 2}; }, "\"inputs.reverser.range\"",
       "must run from below 0 to above 0"},
      {"range-from-0", [](json& J) { J["inputs"]["reverser"]["range"] = {0, 2}; }, "\"inputs.reverser.range\"",
       "must run from below 0 to above 0"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    json changed = example;
    c.Change(changed);
    const std::string file = Write(std::string(c.Name) + ".json", changed.dump(2));
    const TProgramRun run = Valvegear({"linkage", "--check", file, "-o", Path("plan.txt")});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err.find("valvegear: " + file + ": " + c.Key + " "), 0u) << run.Err;
    EXPECT_NE(run.Err.find(c.Problem), std::string::npos) << run.Err;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    EXPECT_FALSE(std::filesystem::exists(Path("plan.txt")));
    // --design reads the file the same way, with the same words.
    const TProgramRun events = Valvegear({"events", "--design", file});
    EXPECT_EQ(events.ExitCode, 1);
    EXPECT_EQ(events.Err, run.Err);
  }

  // The checks of every file read: a NUL byte, a folder, a pipe, a file
  // beyond 1 MiB, one that is not there.
  const std::string text = example.dump(2);
  const std::string nul = Write("nul.json", text.substr(0, 20) + std::string(1, '\0') + text.substr(20));
  const std::string large = Write("large.json", text + std::string(1 << 20, ' '));
  ASSERT_EQ(mkdir(Path("folder.json").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(Path("pipe.json").c_str(), 0600), 0);
  const struct {
    std::string File;
    const char* Problem;
  } files[] = {
      {nul, "holds a NUL byte at line"},
      {large, "is larger than 1 MiB"},
      {Path("folder.json"), "it is a directory"},
      {Path("pipe.json"), "it is not a regular file"},
      {Path("missing.json"), "No such file or directory"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.File);
    const TProgramRun run = Valvegear({"linkage", "--check", f.File, "-o", Path("plan.txt")});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err.find("valvegear: " + f.File + ": "), 0u) << run.Err;
    EXPECT_NE(run.Err.find(f.Problem), std::string::npos) << run.Err;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
  }
  EXPECT_FALSE(std::filesystem::exists(Path("plan.txt")));

  // Without a file it is a usage error.
  const TProgramRun none = Valvegear({"linkage"});
  EXPECT_EQ(none.ExitCode, 2);
  EXPECT_NE(none.Err.find("--check"), std::string::npos) << none.Err;
}

// Every shipped gear once, in the order of its short names, with its name
// and its line about it from its own file, alike in text, CSV and JSON.
TEST_F(LinkageCommands, GearsListsTheShippedGearsInEachFormat) {
  const auto& shipped = linkage::ShippedGears();
  ASSERT_FALSE(shipped.empty());
  std::vector<linkage::TLinkageFile> files;
  for (const auto& gear : shipped) files.push_back(linkage::ReadLinkage(gear.Text));

  const TProgramRun text = Valvegear({"gears"});
  ASSERT_EQ(text.ExitCode, 0) << text.Err;
  const auto lines = Lines(text.Out);
  ASSERT_EQ(lines.size(), shipped.size());
  for (std::size_t i = 0; i < shipped.size(); ++i) {
    EXPECT_EQ(lines[i].find(std::string(shipped[i].Name) + "  "), 0u) << lines[i];
    EXPECT_NE(lines[i].find("  " + files[i].Name + "  "), std::string::npos) << lines[i];
    EXPECT_EQ(lines[i].substr(lines[i].size() - files[i].About.size()), files[i].About);
  }

  const TProgramRun json = Valvegear({"gears", "--format", "json"});
  ASSERT_EQ(json.ExitCode, 0) << json.Err;
  const auto list = nlohmann::json::parse(json.Out);
  ASSERT_EQ(list.size(), shipped.size());
  for (std::size_t i = 0; i < shipped.size(); ++i) {
    EXPECT_EQ(list[i]["gear"], shipped[i].Name);
    EXPECT_EQ(list[i]["name"], files[i].Name);
    EXPECT_EQ(list[i]["about"], files[i].About);
  }

  const TProgramRun csv = Valvegear({"gears", "--format", "csv", "-o", Path("gears.csv")});
  ASSERT_EQ(csv.ExitCode, 0) << csv.Err;
  const auto rows = Lines(ReadWhole(Path("gears.csv")));
  ASSERT_EQ(rows.size(), shipped.size() + 1);
  EXPECT_EQ(rows[0], "gear,name,about");
  for (std::size_t i = 0; i < shipped.size(); ++i) {
    // A field with a comma or a quote is quoted, with any quote doubled.
    auto field = [](std::string text) {
      const bool quoted = text.find_first_of(",\"") != std::string::npos;
      for (std::size_t at = text.find('"'); at != std::string::npos; at = text.find('"', at + 2)) text.insert(at, "\"");
      return quoted ? "\"" + text + "\"" : text;
    };
    EXPECT_EQ(rows[i + 1], std::string(shipped[i].Name) + "," + field(files[i].Name) + "," + field(files[i].About));
  }

  const TProgramRun bad = Valvegear({"gears", "--format", "xml"});
  EXPECT_EQ(bad.ExitCode, 2);
  EXPECT_EQ(bad.Err, "valvegear: --format: 'xml' is not text, csv or json\n");
}

// The drawing of a gear that is not the built-in one: written as asked, unlike
// the built-in gear's, each parameter once with its value, the rods' lengths
// on dimension lines between the points they join.
TEST_F(LinkageCommands, PlotDesignDrawsTheLinkageGearWithItsParameters) {
  const TProgramRun run = Valvegear({"plot", "design", "--design", kExample, "-o", Path("gear.png")});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const TProgramRun builtIn = Valvegear({"plot", "design", "-o", Path("built-in.png")});
  ASSERT_EQ(builtIn.ExitCode, 0) << builtIn.Err;
  const std::string png = ReadWhole(Path("gear.png"));
  ASSERT_GT(png.size(), 1000u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_NE(png, ReadWhole(Path("built-in.png")));

  const gear::TDesign design = gear::LoadDesignFile(kExample);
  const gear::TDesignDrawing drawing = gear::DesignDrawing(design);
  std::vector<std::string> keys;
  for (const auto& d : drawing.Dimensions) keys.push_back(d.Key);
  std::vector<std::string> parameters;
  for (const auto& p : design.Linkage->Parameters) parameters.push_back(p.Name);
  EXPECT_EQ(keys, parameters);
  auto dimension = [&](const std::string& Key) {
    return *std::find_if(drawing.Dimensions.begin(), drawing.Dimensions.end(),
                         [&](const gear::TDimension& D) { return D.Key == Key; });
  };
  // Crank 0, mid gear: the crank pin at (300, 0), the crosshead 2400 beyond.
  const struct {
    const char* Key;
    double Length;
    gear::TXY A, B;
  } lengths[] = {
      {"crank_radius", 300, {0, 0}, {300, 0}},
      {"main_rod", 2400, {300, 0}, {2700, 0}},
      {"wheel_radius", 800, {0, 0}, {-400, 692.8203230}},
  };
  for (const auto& l : lengths) {
    SCOPED_TRACE(l.Key);
    const gear::TDimension d = dimension(l.Key);
    ASSERT_EQ(d.Kind, gear::TDimensionKind::Length);
    EXPECT_NEAR(std::hypot(d.B.X - d.A.X, d.B.Y - d.A.Y), l.Length, 1e-9);
    EXPECT_NEAR(d.A.X, l.A.X, 1e-6);
    EXPECT_NEAR(d.A.Y, l.A.Y, 1e-6);
    EXPECT_NEAR(d.B.X, l.B.X, 1e-6);
    EXPECT_NEAR(d.B.Y, l.B.Y, 1e-6);
  }
  EXPECT_EQ(dimension("eccentric_rod").Kind, gear::TDimensionKind::Length);
  EXPECT_NEAR(dimension("eccentric_rod").B.Y, 450, 1e-9) << "the rod's front pin is on the valve's line";
  EXPECT_EQ(dimension("advance").Value, "30°");
  EXPECT_EQ(dimension("lap").Value, "25 mm");
  // One wheel, no slot of the built-in gear's.
  EXPECT_EQ(drawing.Skeleton.WheelCentres.size(), 1u);
  EXPECT_EQ(drawing.Skeleton.SlotRadius, 0);
  EXPECT_EQ(drawing.Skeleton.Boxes.size(), 2u) << "the cylinder and the valve chest";
}

// Every chart of a gear that is not the built-in one, through the motion
// of its linkage: each written as asked, the tables' titles naming the gear.
TEST_F(LinkageCommands, EveryChartAndTableOfALinkageGear) {
  for (const char* chart : {"travel", "ellipse", "notching", "indicator", "effort"}) {
    SCOPED_TRACE(chart);
    const std::string file = Path(std::string(chart) + ".svg");
    const TProgramRun run = Valvegear({"plot", chart, "--design", kExample, "-o", file});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    EXPECT_NE(ReadWhole(file).find("<svg"), std::string::npos);
  }
  for (const char* command : {"events", "indicator"}) {
    SCOPED_TRACE(command);
    const TProgramRun run = Valvegear({command, "--design", kExample});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_NE(run.Out.find("kinematics, Eccentric valve drive, design example-linkage.json, lap 25 mm"),
              std::string::npos)
        << run.Out;
  }
  // The frames' table of poses has the columns of `poses`.
  const TProgramRun frames = Valvegear({"frames", "--design", kExample, "-o", Path("frames") + "/", "--turns", "1",
                                        "--fps", "4", "--size", "200x80"});
  ASSERT_EQ(frames.ExitCode, 0) << frames.Err;
  const TProgramRun poses = Valvegear({"poses", "--design", kExample, "--step", "90"});
  ASSERT_EQ(poses.ExitCode, 0) << poses.Err;
  const auto table = Lines(ReadWhole(Path("frames/poses.csv")));
  ASSERT_GT(table.size(), 1u);
  EXPECT_EQ(table[0], Lines(poses.Out).at(0));
  EXPECT_NE(table[0].find(",valve.pin_x,valve.pin_y"), std::string::npos) << table[0];

  // The approximate scheme is the built-in gear's alone.
  const TProgramRun approximate = Valvegear({"poses", "--design", kExample, "--kinematics", "approximate"});
  EXPECT_EQ(approximate.ExitCode, 2);
  EXPECT_NE(approximate.Err.find("built-in design only"), std::string::npos) << approximate.Err;
}

}  // namespace
