// The `events` and `plot` commands run as the built program: the
// table's formats agree with the analysis, pictures come out at their size,
// and every bad input is one line, the right exit status and no file.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Diagrams.h"
#include "Output.h"
#include "GearEvents.h"
#include "Running.h"
#include "PoseTable.h"
#include "RunProgram.h"
#include "TestDirectory.h"

namespace {

// What one run of the program left behind: its exit status and the full text of its two output
// streams, so a test can check each stream on its own.
struct TRun {
  int Status;
  std::string Out, Err;
};

/// Runs the built program with Args, as a user would from a shell.
TRun Capture(const std::vector<std::string>& Args) {
  const auto run = testing_support::RunProgram(VALVEGEAR_PROGRAM, Args);
  return {run.ExitCode, run.Out, run.Err};
}

// For runs where only the exit status counts. Both streams are dropped, so a failing check shows
// no message from the program; use Capture where that text would help.
int RunCommand(const std::vector<std::string>& Args) { return Capture(Args).Status; }

/// A fresh empty directory per test.
class Commands : public testing_support::TDirectoryTest {
 protected:
  Commands() : TDirectoryTest("valve_commands_") {}
  // Reads in binary so PNG and PDF bytes arrive unchanged. A file that can't be opened gives an
  // empty string, not an error, so a missing output shows up as a failed check on its contents.
  static std::string Read(const std::string& P) {
    std::ifstream in(P, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

// Splits at every comma and knows nothing of quoting, so it fits only tables whose cells hold no
// commas. An empty line gives no cells.
std::vector<std::string> SplitLine(const std::string& Line) {
  std::vector<std::string> cells;
  std::stringstream in(Line);
  std::string cell;
  while (std::getline(in, cell, ',')) cells.push_back(cell);
  // getline reports no cell after a final comma: "a,b," would give two cells. Adding the empty one
  // keeps the column count right when the last value is absent.
  if (!Line.empty() && Line.back() == ',') cells.push_back("");
  return cells;
}

// The expected figures come from calling the analysis directly with the same inputs as the command
// line; the program's CSV and JSON are then both held against them, row by row.
TEST_F(Commands, CsvAndJsonCarryTheEventsWithAbsentOnesEmpty) {
  const std::vector<double> positions = {-300, 0, 150};
  // These positions and laps must stay in step with the --positions, --lap and --exhaust-lap
  // values in the arguments below, or the two sides compute different gears.
  const auto events = analysis::GearEvents(gear::TKinematics::Approximate, gear::BuiltInDesign(),
                                           positions, {53.5, 2});
  const std::vector<std::string> common = {"events", "--kinematics", "approximate", "--positions",
                                           "-300,0,150", "--lap", "53.5", "--exhaust-lap", "2"};
  // Both runs share every argument that affects the figures. The CSV goes to a file and the JSON
  // to standard output, so both ways of delivering a table are covered.
  auto csvArgs = common, jsonArgs = common;
  csvArgs.insert(csvArgs.end(), {"--format", "csv", "-o", Path("e.csv")});
  jsonArgs.insert(jsonArgs.end(), {"--format", "json"});
  ASSERT_EQ(RunCommand(csvArgs), 0);
  const TRun json = Capture(jsonArgs);
  ASSERT_EQ(json.Status, 0) << json.Err;

  std::stringstream csv(Read(Path("e.csv")));
  std::string line;
  // Takes the heading off the stream, so that each getline in the loop below yields a data row in
  // step with the JSON array.
  std::getline(csv, line);
  EXPECT_EQ(line,
            "position,running,port,lead_mm,admission_deg,cutoff_pct,release_pct,compression_pct,"
            "max_opening_mm,valve_travel_mm");
  const auto rows = nlohmann::json::parse(json.Out);
  // Three positions with two ports each.
  ASSERT_EQ(rows.size(), 6u);
  // In the order of the CSV columns from the fourth on, and of the want array in the loop: one
  // index k picks the same figure from all three, so a change of order must be made in each.
  const char* const keys[] = {"lead_mm",         "admission_deg",  "cutoff_pct",     "release_pct",
                              "compression_pct", "max_opening_mm", "valve_travel_mm"};
  for (std::size_t i = 0; i < 6; ++i) {
    ASSERT_TRUE(std::getline(csv, line));
    const auto cells = SplitLine(line);
    ASSERT_EQ(cells.size(), 10u) << line;
    // Rows run front then back within each position: row 3 is events[3 / 2] = events[1], position
    // 0, and being odd it is the back port.
    const auto& at = events[i / 2];
    const auto& port = i % 2 == 0 ? at.Front : at.Back;
    // Valve travel belongs to the position, not to a port, so the front and back rows of one
    // position expect the same value.
    const std::optional<double> want[] = {port.LeadMm,         port.AdmissionDeg, port.CutoffPct,
                                          port.ReleasePct,     port.CompressionPct, port.MaxOpeningMm,
                                          at.ValveTravelMm};
    EXPECT_EQ(std::stod(cells[0]), at.Position);
    EXPECT_EQ(cells[1], gear::RunningWord(at.Position));
    EXPECT_EQ(cells[2], i % 2 == 0 ? "front" : "back");
    const auto& row = rows[i];
    EXPECT_EQ(row["position"].get<double>(), at.Position);
    // Compared with the CSV cell, which was itself checked just above, so the two formats must use
    // the same words.
    EXPECT_EQ(row["running"], cells[1]);
    EXPECT_EQ(row["port"], cells[2]);
    // k + 3 skips the position, running and port cells: k = 0 reads cell 3, lead_mm, and k = 6
    // reads cell 9, valve_travel_mm.
    for (int k = 0; k < 7; ++k) {
      SCOPED_TRACE(std::string(keys[k]) + " in " + line);
      // An event that doesn't happen has no value. It must appear as an empty cell and a JSON
      // null, never as a zero, which could be read as a real figure.
      if (want[k]) {
        // 5e-7 is half a unit in the sixth decimal place, so a figure correctly rounded to six
        // decimals agrees, while a coarser rounding can fail.
        EXPECT_NEAR(std::stod(cells[k + 3]), *want[k], 5e-7);
        EXPECT_NEAR(row[keys[k]].get<double>(), *want[k], 5e-7);
      } else {
        EXPECT_EQ(cells[k + 3], "");
        EXPECT_TRUE(row[keys[k]].is_null());
      }
    }
  }
  // Mid gear of the approximate scheme: both ports stay shut.
  EXPECT_TRUE(rows[2]["cutoff_pct"].is_null());
  // Rows 2 and 3 are position 0's front and back. The loop only shows that program and analysis
  // agree; these two checks also pin that the events are absent.
  EXPECT_TRUE(rows[3]["admission_deg"].is_null());
}

// The file gives a single dimension, and the expected design is the built-in one with just that
// field changed, so dimensions left out must keep their built-in values. With no --kinematics flag
// the run must match the exact scheme.
TEST_F(Commands, EventsOfADesignFileAreThatDesignsExactEvents) {
  std::ofstream(Path("short-crank.json")) << "{\"crank_radius\": 330}\n";
  const TRun run = Capture({"events", "--design", Path("short-crank.json"), "--positions", "250",
                            "--format", "csv"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  gear::TDesign design = gear::BuiltInDesign();
  design.CrankRadius = 330;
  const auto want = analysis::GearEvents(gear::TKinematics::Exact, design, {250}, {}).at(0);
  const auto builtIn = analysis::GearEvents(gear::TKinematics::Exact, gear::BuiltInDesign(), {250}, {}).at(0);
  std::stringstream in(run.Out);
  std::string line;
  std::getline(in, line);
  // The first line read is the heading; this second one is the front port's row for position 250,
  // the only position asked for.
  std::getline(in, line);
  const auto cells = SplitLine(line);
  ASSERT_EQ(cells.size(), 10u) << line;
  // Both values are dereferenced below, which is only allowed when they are present.
  ASSERT_TRUE(want.Front.CutoffPct && builtIn.Front.CutoffPct);
  EXPECT_NEAR(std::stod(cells[5]), *want.Front.CutoffPct, 5e-7);
  // The gap asked for is 2000 times the tolerance above, so a program that ignored the file could
  // not satisfy both checks.
  EXPECT_GT(std::fabs(*want.Front.CutoffPct - *builtIn.Front.CutoffPct), 1e-3);  // the file mattered
}

// The rigid built-in gear runs its die block past the slot's ends at full
// gear both ways (the quick scheme less far): one line names the positions
// and the overshoot; mid gear stays inside, and CSV carries figures alone.
TEST_F(Commands, EventsSayWhereTheDieBlockPassesTheSlotsEnd) {
  // The overshoot is the angle reached less the 10° limit: 11.53 - 10 = 1.53 at -300 and 12.14 -
  // 10 = 2.14 at 300. The newlines at both ends of the expected text make it a line of its own,
  // and position 0 must not be named in it.
  const TRun exact = Capture({"events", "--positions", "-300,0,300"});
  ASSERT_EQ(exact.Status, 0) << exact.Err;
  EXPECT_NE(exact.Out.find("\nThe die block passes the end of its slot (±10°): at -300 by 1.53° (to 11.53°), at "
                           "300 by 2.14° (to 12.14°); a real gear would strike it there.\n"),
            std::string::npos)
      << exact.Out;
  const TRun quick = Capture({"events", "--kinematics", "approximate", "--positions", "0,300"});
  EXPECT_NE(quick.Out.find("slot (±10°): at 300 by 0.92° (to 10.92°);"), std::string::npos) << quick.Out;
  // The check is for the bare word, so it relies on no heading or other text of the table
  // containing "slot".
  const TRun inside = Capture({"events", "--positions", "-150,0,150"});
  EXPECT_EQ(inside.Out.find("slot"), std::string::npos) << inside.Out;
  // Position 300 passes the slot's end in the exact run above, so the silence here comes from the
  // format and not from a gear that stays inside.
  const TRun csv = Capture({"events", "--positions", "300", "--format", "csv"});
  EXPECT_EQ(csv.Out.find("slot"), std::string::npos) << csv.Out;
  // The remark is part of the report on standard output. It is no error: the status stays 0 and
  // the error stream stays empty.
  EXPECT_EQ(exact.Err, "");
}

// The positions are given as start:end:step with the end included: -100:100:100 means -100, 0 and
// 100, which with two ports each makes the six rows counted below.
TEST_F(Commands, TextTableHasUnitsAndOneRowPerPortAndPosition) {
  const TRun run = Capture({"events", "--kinematics", "approximate", "--positions", "-100:100:100"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  for (const char* heading : {"lead (mm)", "admission (°)", "cut-off (%)", "valve travel (mm)"})
    EXPECT_NE(run.Out.find(heading), std::string::npos) << heading;
  std::stringstream in(run.Out);
  std::string line;
  // Each line adds one at most, when it holds a port's name with a space on both sides; headings
  // and remarks must not contain either word in that form.
  int rows = 0;
  while (std::getline(in, line)) rows += line.find(" front ") != std::string::npos || line.find(" back ") != std::string::npos;
  EXPECT_EQ(rows, 6);
  EXPECT_NE(run.Out.find("—"), std::string::npos);  // mid gear's absent events
}

TEST_F(Commands, TheLapsComeFromTheDesignAndTheFlagsOverrideThem) {
  // Each case's table must equal the built-in design's with the laps given
  // as flags: a design's laps are read, a flag replaces only its own.
  std::ofstream(Path("ports.json")) << R"({"lap": 40, "exhaust_lap": 3})";
  // A design file that names no laps must fall back on the built-in 53.5 and 0, as the last case
  // spells out.
  std::ofstream(Path("old.json")) << "{}";
  // Each case pairs a design file and flags with the lap flags that should give the same table
  // without the file. For example, ports.json has laps 40 and 3; adding --lap 20 must equal 20 and
  // 3.
  const struct {
    const char* Design;
    std::vector<std::string> Flags;
    std::vector<std::string> SameAs;  // laps of the built-in design's run
  } cases[] = {
      {"ports.json", {}, {"--lap", "40", "--exhaust-lap", "3"}},
      {"ports.json", {"--lap", "20"}, {"--lap", "20", "--exhaust-lap", "3"}},
      {"ports.json", {"--exhaust-lap", "0"}, {"--lap", "40", "--exhaust-lap", "0"}},
      {"old.json", {}, {"--lap", "53.5", "--exhaust-lap", "0"}},
  };
  // Only the laps differ from the built-in gear, so the animation's scheme
  // may compute it.
  const std::vector<std::string> common = {"events", "--kinematics", "approximate", "--positions",
                                           "-300,0,150", "--format", "csv"};
  // The table of a run with neither design file nor lap flags, filled in by the first case and
  // reused by the others.
  std::string builtInDefault;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Design);
    auto withDesign = common, builtIn = common;
    withDesign.insert(withDesign.end(), {"--design", Path(c.Design)});
    withDesign.insert(withDesign.end(), c.Flags.begin(), c.Flags.end());
    builtIn.insert(builtIn.end(), c.SameAs.begin(), c.SameAs.end());
    // Two runs of the program, compared as whole texts: any difference in rows, figures or
    // rounding fails the case.
    const TRun a = Capture(withDesign), b = Capture(builtIn);
    ASSERT_EQ(a.Status, 0) << a.Err;
    ASSERT_EQ(b.Status, 0) << b.Err;
    EXPECT_EQ(a.Out, b.Out);
    if (builtInDefault.empty()) builtInDefault = Capture(common).Out;
    // The laps matter: only the file with the built-in laps gives the
    // built-in table.
    EXPECT_EQ(a.Out == builtInDefault, std::string(c.Design) == "old.json");
  }
}

// A design whose reverser runs from -200 to 250: each command's default
// positions lie in that range and reach both its ends, each check of a
// position refuses what lies outside it, and a chart's position axis spans it.
TEST_F(Commands, ADesignsReverserRangeIsEveryCommandsDefaultAndLimit) {
  const std::string design = Path("range.json");
  std::ofstream(design) << R"({"reverser_min": -200, "reverser_max": 250})";

  // No --positions here, so the table shows which positions the command picks from the design by
  // itself.
  const TRun events = Capture({"events", "--design", design, "--format", "csv"});
  ASSERT_EQ(events.Status, 0) << events.Err;
  std::vector<double> positions;
  std::stringstream rows(events.Out);
  std::string line;
  std::getline(rows, line);
  // stod reads the number at the start of the line and stops at the comma. The front and back rows
  // of a position follow each other, so comparing with the last one kept leaves each position
  // once.
  while (std::getline(rows, line))
    if (positions.empty() || std::stod(line) != positions.back()) positions.push_back(std::stod(line));
  // Steps of 50 from -200 to 250, both ends included: ten positions.
  EXPECT_EQ(positions, (std::vector<double>{-200, -150, -100, -50, 0, 50, 100, 150, 200, 250}));

  // The cases sit on either side of each limit: 250 and -200 are accepted, 251 and -201 refused.
  // -300 is refused as well, though other tests here use it with the built-in design. An empty
  // Says matches any message, since find returns 0 for it.
  const struct {
    std::vector<std::string> Args;
    int Status;
    const char* Says;  // part of the message
  } cases[] = {
      {{"plot", "travel", "-o", "OUT.svg"}, 0, ""},
      {{"plot", "ellipse", "-o", "OUT.svg"}, 0, ""},
      {{"plot", "notching", "-o", "OUT.svg"}, 0, ""},
      {{"events", "--positions", "250"}, 0, ""},
      {{"events", "--positions", "251"}, 2, "--positions: 251 is outside the reverser's range -200 to 250"},
      {{"events", "--positions", "-250:0:50"}, 2, "--positions: -250 is outside the reverser's range"},
      {{"plot", "travel", "--positions", "-300", "-o", "OUT.svg"}, 2, "-300 is outside the reverser's range"},
      {{"poses", "--positions", "-200", "--step", "90"}, 0, ""},
      {{"poses", "--positions", "-201"}, 2, "--positions: -201 is outside the reverser's range -200 to 250"},
      {{"render", "--position", "250", "--size", "40x20", "-o", "OUT.png"}, 0, ""},
      {{"render", "--position", "251", "-o", "OUT.png"}, 2, "--position: 251 is outside the reverser's range"},
      {{"frames", "--position", "-200", "--frames-per-turn", "1", "--size", "40x20", "-o", "DIR/"}, 0, ""},
      {{"frames", "--positions", "-250:0", "-o", "DIR/"}, 2, "--positions: -250 is outside the reverser's range"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args;
    std::string shown;
    for (const auto& a : c.Args) {
      // Arguments starting with OUT or DIR stand for paths in the test's own directory; everything
      // else is passed on as written.
      args.push_back(a.rfind("OUT", 0) == 0 || a.rfind("DIR", 0) == 0 ? Path(a) : a);
      shown += a + " ";
    }
    // The design goes in behind the command's name, or for plot behind the chart's name too,
    // giving "plot travel --design FILE -o ...", so the chart stays the first argument after plot.
    args.insert(args.begin() + (args[0] == "plot" ? 2 : 1), {"--design", design});
    SCOPED_TRACE(shown);
    const TRun run = Capture(args);
    EXPECT_EQ(run.Status, c.Status) << run.Err;
    EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
  }

  // The notching chart's default positions, and so its position axis, span
  // the design's range, not the built-in one's.
  gear::TDesign d = gear::BuiltInDesign();
  // The same limits as in the file above, set directly because the chart's axis is checked through
  // the library and not by reading a picture.
  d.ReverserMin = -200;
  d.ReverserMax = 250;
  const std::vector<double> notching = cli::RangePositions(d, 60);
  EXPECT_EQ(notching.front(), -200);
  EXPECT_EQ(notching.back(), 250);
  const auto sets = std::vector<charts::TNotchingSet>{
      {"exact", analysis::GearEvents(gear::TKinematics::Exact, d, notching, analysis::PortsOf(d))}};
  const auto frames = charts::Layout(charts::NotchingChart(sets, analysis::PortsOf(d), {}), 800, 600);
  // Without this the loop below would pass on an empty layout, having checked nothing.
  ASSERT_FALSE(frames.empty());
  for (const auto& f : frames) {
    EXPECT_EQ(f.XMin, -200);
    EXPECT_EQ(f.XMax, 250);
  }
}

TEST_F(Commands, PlotWritesEachChartInTheFormatOfItsExtension) {
  for (const char* chart : {"travel", "ellipse", "notching"}) {
    for (const char* ext : {"svg", "png", "pdf"}) {
      const std::string file = Path(std::string(chart) + "." + ext);
      // The size is given explicitly because the SVG and PNG checks below look for exactly 320 by
      // 240.
      const TRun run = Capture({"plot", chart, "--positions", "-200,0,200",
                                "--size", "320x240", "-o", file});
      ASSERT_EQ(run.Status, 0) << chart << "." << ext << ": " << run.Err;
      const std::string bytes = Read(file);
      if (std::string(ext) == "svg") {
        EXPECT_NE(bytes.find("width=\"320px\" height=\"240px\""), std::string::npos);
      } else if (std::string(ext) == "png") {
        // The width and height checks read up to byte 23, so a shorter file must stop the test
        // here.
        ASSERT_GT(bytes.size(), 24u);
        // A PNG starts with a byte that is not text; the letters follow it.
        EXPECT_EQ(bytes.substr(1, 3), "PNG");
        // A PNG header stores the width in bytes 16 to 19 and the height in 20 to 23, highest byte
        // first. The low two are enough here: 320 is 1 * 256 + 64. The casts matter because plain
        // char may be signed, and the height's low byte, 240, would then turn negative.
        EXPECT_EQ(static_cast<unsigned char>(bytes[19]) | static_cast<unsigned char>(bytes[18]) << 8, 320);
        EXPECT_EQ(static_cast<unsigned char>(bytes[23]) | static_cast<unsigned char>(bytes[22]) << 8, 240);
      } else {
        EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
      }
    }
  }
  // Three charts in three formats make nine files; anything left over from writing them would
  // raise the count.
  EXPECT_EQ(Files().size(), 9u);  // and no temporary file beside them
}

// A PDF is an A4 landscape page (842 × 595 pt) unless --size says otherwise.
TEST_F(Commands, PlotPdfIsAnA4LandscapePageUnlessSized) {
  // A given size becomes the page in points, one for one: 1000x700 must give a page of 1000 by
  // 700. The last case is taller than wide, so the page must not be turned back to landscape.
  const struct {
    std::vector<std::string> Chart;  // and its size
    const char* MediaBox;
  } cases[] = {{{"travel"}, "0 0 842 595"},
               {{"design"}, "0 0 842 595"},
               {{"travel", "--size", "1000x700"}, "0 0 1000 700"},
               {{"travel", "--size", "595x842"}, "0 0 595 842"}};
  for (const auto& c : cases) {
    std::vector<std::string> args = {"plot", "-o", Path("page.pdf")};
    // Puts the chart and its size between "plot" and "-o", as in "plot travel --size 1000x700 -o
    // page.pdf". All cases write the same file, so each run must replace the page of the one
    // before.
    args.insert(args.begin() + 1, c.Chart.begin(), c.Chart.end());
    const TRun run = Capture(args);
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(Read(Path("page.pdf")).find(std::string("/MediaBox [ ") + c.MediaBox + " ]"), std::string::npos)
        << c.MediaBox;
  }
}

// Unlike the other charts this one draws the design itself, so it is run with a design file,
// without one, and with its default and a given size.
TEST_F(Commands, PlotDesignDrawsTheDimensionsInEachFormat) {
  std::ofstream(Path("mine.json")) << R"({"crank_radius": 330, "lap": 40})";
  for (const char* ext : {"svg", "png", "pdf"}) {
    const std::string file = Path(std::string("dims.") + ext);
    const TRun run = Capture({"plot", "design", "--design", Path("mine.json"), "-o", file});
    ASSERT_EQ(run.Status, 0) << ext << ": " << run.Err;
    EXPECT_EQ(run.Err, "");
    const std::string bytes = Read(file);
    if (std::string(ext) == "svg") {
      EXPECT_NE(bytes.find("width=\"1600px\" height=\"900px\""), std::string::npos);  // its own default size
    } else if (std::string(ext) == "png") {
      EXPECT_EQ(bytes.substr(1, 3), "PNG");
    } else {
      EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    }
  }
  const TRun sized = Capture({"plot", "design", "--size", "800x450", "-o", Path("small.png")});
  ASSERT_EQ(sized.Status, 0) << sized.Err;
  const std::string png = Read(Path("small.png"));
  ASSERT_GT(png.size(), 24u);
  // Low two bytes of the PNG's width, highest first: 800 is 3 * 256 + 32.
  EXPECT_EQ(static_cast<unsigned char>(png[19]) | static_cast<unsigned char>(png[18]) << 8, 800);
}

// A chart's format comes from the output's extension, after a name, in any case.
TEST(ChartFormat, ComesFromTheExtension) {
  // No format means an unknown extension, an empty one, no dot at all, a dot that belongs to a
  // directory ("dir.svg/file"), or nothing before the dot ("dir/.svg").
  const struct {
    const char* Path;
    std::optional<charts::TFormat> Format;
  } cases[] = {
      {"a.svg", charts::TFormat::Svg}, {"dir/b.PNG", charts::TFormat::Png},
      {"c.Pdf", charts::TFormat::Pdf}, {"d.jpg", std::nullopt},
      {"svg", std::nullopt},           {"dir.svg/file", std::nullopt},
      {"e.", std::nullopt},            {"dir/.svg", std::nullopt},
      {".png", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::ChartFormatOf(c.Path), c.Format) << c.Path;
}

// Status 2 marks a command line or value that is refused, status 1 a file that can't be read or
// written. Every case runs in the same directory, so a file left by one also fails those after it.
TEST_F(Commands, BadInputIsOneLineTheRightStatusAndNoFile) {
  // Its directory is not expected to exist, so an output there passes the checks on arguments and
  // fails only on writing.
  const std::string missing = "/nonexistent-valvegear-dir/out";
  // The value count in the 6e-5 case follows from the range: 600 / 6e-5 is 10000000 steps, and
  // both ends count, so 10000001 values. Cases without Says check only the status and the shape of
  // the message.
  const struct {
    std::vector<std::string> Args;
    int Status;
    std::string Says = "";  // a part of the line, where it matters what it says
  } cases[] = {
      {{"events", "--lap", "-1"}, 2},
      {{"events", "--lap", "abc"}, 2},
      {{"events", "--lap", "nan"}, 2},
      {{"events", "--exhaust-lap", "-0.5"}, 2},
      {{"events", "--exhaust-lap", "inf"}, 2},
      {{"events", "--positions", ""}, 2},
      {{"events", "--positions", "400"}, 2},
      {{"events", "--format", "xml"}, 2},
      {{"events", "--kinematics", "bogus"}, 2},
      {{"events", "--kinematics", "approximate", "-o", missing + ".csv"}, 1},
      {{"events", "--kinematics", "approximate", "-o", "DIR"}, 1},
      {{"plot", "travel", "-o", "OUT.jpg"}, 2},
      {{"plot", "travel", "-o", "OUT"}, 2},
      {{"plot", "travel"}, 2},
      {{"plot", "bogus", "-o", "OUT.svg"},
       2,
       "plot: 'bogus' is not travel, ellipse, notching, indicator, effort or design"},
      {{"plot"}, 2, "plot: name the chart to draw: travel, ellipse, notching, indicator, effort or design"},
      {{"plot", "-o", "OUT.svg"}, 2, "plot: name the chart to draw: travel,"},
      {{"plot", "travel", "--kinematics", "both", "-o", "OUT.svg"}, 2},
      {{"plot", "travel", "--size", "0x10", "-o", "OUT.svg"}, 2},
      {{"plot", "ellipse", "--size", "9000x10", "-o", "OUT.png"}, 2},
      // Texts that leave the plot no room: refused, not drawn as a title alone.
      {{"plot", "ellipse", "--size", "150x120", "-o", "OUT.png"},
       2,
       "--size: 150x120 leaves the ellipse chart no room"},
      {{"plot", "travel", "--size", "400x100", "-o", "OUT.svg"}, 2, "--size: 400x100 leaves the travel chart no room"},
      {{"plot", "travel", "--lap", "-3", "-o", "OUT.svg"}, 2},
      {{"plot", "notching", "--positions", "1:0:1", "-o", "OUT.pdf"}, 2},
      {{"plot", "notching", "--positions", "0", "-o", "OUT.svg"}, 2},  // a line needs two
      {{"plot", "effort", "--positions", "150", "-o", "OUT.svg"}, 2},
      {{"plot", "travel", "--kinematics", "approximate", "-o", missing + ".svg"}, 1},
      {{"plot", "travel", "--kinematics", "approximate", "-o", "DIR.svg"}, 1},
      {{"plot", "travel", "--positions", "-300:300:10", "-o", "OUT.svg"}, 2},  // 61 curves
      {{"events", "--design", "OUT-missing.json"}, 1},
      {{"plot", "design", "--positions", "0", "-o", "OUT.svg"}, 2},
      {{"plot", "design", "--kinematics", "approximate", "-o", "OUT.svg"}, 2},
      {{"plot", "design", "-o", "OUT.jpg"}, 2},
      {{"plot", "design"}, 2},
      {{"plot", "design", "--design", "OUT-missing.json", "-o", "OUT.svg"}, 1},
      {{"plot", "design", "-o", missing + ".svg"}, 1},
      {{"events", "--lap", ""}, 2},
      {{"events", "--design", "DESIGN.json", "--exhaust-lap", "-2"}, 2},
      {{"events", "--kinematics", "approximate", "--design", "DESIGN.json"}, 2},
      {{"plot", "notching", "--kinematics", "both", "--design", "DESIGN.json", "-o", "OUT.svg"}, 2},
      // Values beyond what has meaning are refused, naming the limit, before
      // they can take memory or time without end.
      {{"plot", "travel", "--lap", "1e308", "-o", "OUT.png"}, 2, "--lap: must be from 0 to 1000 mm"},
      {{"plot", "ellipse", "--exhaust-lap", "1001", "-o", "OUT.png"}, 2, "--exhaust-lap: must be from 0 to 1000"},
      {{"events", "--positions", "-300:300:6e-5"}, 2, "10000001 values; at most 100001"},
      {{"events", "--positions", "0:1e300:1"}, 2, "at most 100001"},
  };
  ASSERT_EQ(mkdir(Path("DIR").c_str(), 0755), 0);
  // A directory with a chart's extension: the name passes the format check, so the failure must
  // come from writing, with status 1 and not 2.
  ASSERT_EQ(mkdir(Path("DIR.svg").c_str(), 0755), 0);
  // Changes a dimension other than the laps, which the approximate scheme must refuse; a file that
  // changes only laps is accepted by it, as the laps test shows.
  std::ofstream(Path("DESIGN.json")) << "{\"crank_radius\": 330}\n";
  for (const auto& c : cases) {
    std::vector<std::string> args;
    std::string shown;
    for (const auto& a : c.Args) {
      // Nothing creates OUT-missing.json, so once moved into the test's directory it is a design
      // file that can't be opened.
      const bool local = a.rfind("OUT", 0) == 0 || a.rfind("DIR", 0) == 0 || a.rfind("DESIGN", 0) == 0;
      args.push_back(local ? Path(a) : a);
      shown += a + " ";
    }
    SCOPED_TRACE(shown);
    const TRun run = Capture(args);
    EXPECT_EQ(run.Status, c.Status) << run.Err;
    EXPECT_EQ(run.Err.rfind("valvegear: ", 0), 0u) << run.Err;
    // Exactly one newline means the message is one complete line, with no usage text or second
    // error after it.
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
    EXPECT_EQ(run.Out, "");
    // Sorted before comparing, so the check doesn't depend on the order in which the directory
    // lists its entries.
    auto files = Files();
    std::sort(files.begin(), files.end());
    // Only the three entries made above may remain: a partly written picture or a temporary file
    // would be a fourth.
    EXPECT_EQ(files, (std::vector<std::string>{"DESIGN.json", "DIR", "DIR.svg"}));
  }
}

}  // namespace
