// Design files: what `design` writes reads back to the same design, a file
// changes only the keys it names, and every bad file is refused with one
// line naming the file and the key.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Catalogue.h"
#include "DesignFile.h"
#include "ExactGear.h"
#include "Motion.h"
#include "Printable.h"
#include "support/ChangedDesign.h"

namespace {

using gear::TDesign;
using testing_support::EveryFieldChanged;

TEST(DesignFile, WritesEveryKeyAndReadsBackTheSameDesign) {
  const std::string builtIn = gear::DesignToJson(gear::BuiltInDesign());
  EXPECT_TRUE(gear::IsBuiltIn(gear::DesignFromJson(builtIn, "built-in", TDesign{})));

  // Read over the built-in design, the changed one's text gives back every
  // changed field: no key is missing from the text or ignored on reading.
  const TDesign changed = EveryFieldChanged();
  const TDesign read =
      gear::DesignFromJson(gear::DesignToJson(changed), "changed", gear::BuiltInDesign());
  EXPECT_EQ(gear::DesignToJson(read), gear::DesignToJson(changed));
  // And the built-in text over the changed design restores every field.
  EXPECT_TRUE(gear::IsBuiltIn(gear::DesignFromJson(builtIn, "built-in", read)));

  // Readable: one key a line, points nested, numbers as written.
  EXPECT_NE(builtIn.find("\"link_pivot\": {\n    \"x\": 1890.0,\n    \"y\": 500.0\n  }"),
            std::string::npos)
      << builtIn;
  EXPECT_NE(builtIn.find("\"eccentric_rod\": 1937.9,"), std::string::npos);
  EXPECT_NE(builtIn.find("\"spoke_count\": 15,"), std::string::npos);
  EXPECT_EQ(builtIn.back(), '\n');
}

TEST(DesignFile, APartialFileChangesOnlyTheKeysItNames) {
  const TDesign d =
      gear::DesignFromJson(R"({"crank_radius": 350, "link_pivot": {"y": 510}, "spoke_count": 12})",
                           "partial", gear::BuiltInDesign());
  TDesign expected = gear::BuiltInDesign();
  expected.CrankRadius = 350;
  expected.LinkPivot.Y = 510;
  expected.SpokeCount = 12;
  EXPECT_EQ(gear::DesignToJson(d), gear::DesignToJson(expected));
  EXPECT_TRUE(gear::IsBuiltIn(gear::DesignFromJson("{}", "empty", gear::BuiltInDesign())));
  // Angles and coordinates may be zero or negative; a cylinder with no clearance is ideal.
  EXPECT_NO_THROW(gear::DesignFromJson(R"({"arm_offset": 0, "link_pivot": {"x": -5}, "clearance_pct": 0})",
                                       "f", gear::BuiltInDesign()));
  // Tyres that just touch do not overlap.
  EXPECT_NO_THROW(gear::DesignFromJson(R"({"axle_spacing": 1260})", "f", gear::BuiltInDesign()));
  // The laps may be 0.
  EXPECT_NO_THROW(gear::DesignFromJson(R"({"lap": 0})", "f", gear::BuiltInDesign()));
  // A file written before the ports were design keys keeps its meaning: the
  // laps it does not name are the ones the commands always assumed.
  const TDesign old = gear::DesignFromJson(R"({"lever": 730})", "old", gear::BuiltInDesign());
  EXPECT_EQ(old.Lap, 53.5);
  EXPECT_EQ(old.ExhaustLap, 0);
}

// The reverser's range and the shaft's turn at each end stop: the lifting
// arm stands at the angle the design gives each end, in proportion between
// mid gear and each end, whatever the range; a file naming shaft_turn alone
// turns the shaft as far both ways; the built-in gear's angles are the same
// doubles as ever.
TEST(DesignFile, TheShaftTurnsToTheDesignsAngleAtEachEndStop) {
  const struct {
    const char* File;
    double Min, Max;         // the range the design has
    double AtMin, AtMax;     // the shaft's angle at each end stop
  } cases[] = {
      {"{}", -300, 300, 40, -40},
      {R"({"reverser_min": -250, "reverser_max": 280})", -250, 280, 40, -40},
      {R"({"reverser_min": -200, "reverser_max": 300, "shaft_turn": 38, "shaft_turn_max": 30})", -200, 300, 38, -30},
      {R"({"shaft_turn": 35})", -300, 300, 35, -35},
      {R"({"shaft_turn_max": 36})", -300, 300, 40, -36},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const TDesign d = gear::DesignFromJson(c.File, "range", gear::BuiltInDesign());
    ASSERT_EQ(d.ReverserMin, c.Min);
    ASSERT_EQ(d.ReverserMax, c.Max);
    EXPECT_NEAR(d.ShaftAngle(d.ReverserMin), c.AtMin, 1e-12);
    EXPECT_NEAR(d.ShaftAngle(d.ReverserMax), c.AtMax, 1e-12);
    EXPECT_NEAR(d.ShaftAngle(d.ReverserMin / 2), c.AtMin / 2, 1e-12);
    EXPECT_NEAR(d.ShaftAngle(d.ReverserMax / 4), c.AtMax / 4, 1e-12);
    EXPECT_EQ(d.ShaftAngle(0), 0);
    // The lifting arm turns as the design says, in the built-in linkage
    // file's solver and in the hand-written one.
    gear::TExactGear oracle(d);
    const auto motion = gear::MakeMotion(gear::TKinematics::Exact, d);
    gear::TJoints j, o;
    for (const double p : {d.ReverserMin, d.ReverserMin / 3, 0.0, d.ReverserMax / 3, d.ReverserMax}) {
      motion->Pose(0, p, j);
      oracle.Solve(0, p, o);
      const double arm = std::atan2(j.LiftingArmEnd.Y - d.LiftingShaft.Y, j.LiftingArmEnd.X - d.LiftingShaft.X);
      const double expected = (180 + d.ArmOffset + d.ShaftAngle(p)) * M_PI / 180;
      EXPECT_NEAR(std::remainder(arm - expected, 2 * M_PI), 0, 1e-9) << "position " << p;
      EXPECT_NEAR(j.LiftingArmEnd.X, o.LiftingArmEnd.X, 1e-8) << "position " << p;
      EXPECT_NEAR(j.LiftingArmEnd.Y, o.LiftingArmEnd.Y, 1e-8) << "position " << p;
      EXPECT_NEAR(j.SlotDeg, o.SlotDeg, 1e-8) << "position " << p;
    }
  }
  // The same shaft angle at the end stops puts the die block where the
  // built-in gear has it at its own: the range alone no longer moves it.
  const TDesign asymmetric =
      gear::DesignFromJson(R"({"reverser_min": -250, "reverser_max": 280})", "range", gear::BuiltInDesign());
  const auto a = gear::MakeMotion(gear::TKinematics::Exact, asymmetric);
  const auto b = gear::MakeMotion(gear::TKinematics::Exact, gear::BuiltInDesign());
  gear::TJoints ja, jb;
  for (const double crank : {0.0, 90.0, 200.0}) {
    a->Pose(crank, -250, ja);
    b->Pose(crank, -300, jb);
    EXPECT_NEAR(ja.SlotDeg, jb.SlotDeg, 1e-9) << crank;
    a->Pose(crank, 280, ja);
    b->Pose(crank, 300, jb);
    EXPECT_NEAR(ja.SlotDeg, jb.SlotDeg, 1e-9) << crank;
  }
  // The built-in mapping, bit for bit: 40 / -300 · P on both sides.
  const TDesign& builtIn = gear::BuiltInDesign();
  for (double p = -300; p <= 300; p += 12.5) EXPECT_EQ(builtIn.ShaftAngle(p), 40.0 / -300.0 * p) << p;
}

TEST(DesignFile, OnlyTheGearItselfDecidesWhetherTheApproximateSchemeFits) {
  // The ports and the cylinder's volume shape what the steam does, not the
  // motion: a design that changes only them still has the built-in gear,
  // and any other field makes it a gear of its own.
  TDesign ports = gear::BuiltInDesign();
  ports.Lap = 40;
  ports.ExhaustLap = 2;
  ports.CylinderBore = 420;
  ports.ClearancePct = 10;
  EXPECT_FALSE(gear::IsBuiltIn(ports));
  EXPECT_TRUE(gear::HasBuiltInGear(ports));
  EXPECT_NO_THROW(gear::CheckKinematicsFits(gear::TKinematics::Approximate, ports));
  TDesign spokes = ports;
  spokes.SpokeCount = 12;
  EXPECT_FALSE(gear::HasBuiltInGear(spokes));
  EXPECT_THROW(gear::CheckKinematicsFits(gear::TKinematics::Approximate, spokes),
               std::invalid_argument);
  EXPECT_NO_THROW(gear::CheckKinematicsFits(gear::TKinematics::Exact, spokes));
  // The motion and the picture ask the same question.
  EXPECT_THROW(gear::MakeMotion(gear::TKinematics::Approximate, spokes), std::invalid_argument);
}

TEST(DesignFile, RefusesEveryBadValueWithOneLineNamingFileAndKey) {
  struct TCase {
    const char* Text;
    const char* Key;      // expected TDesignError::Key
    const char* Message;  // the whole message
  };
  const std::vector<TCase> cases = {
      {R"({"crank_radios": 340})", "crank_radios",
       "d.json: \"crank_radios\" is not a key of a design"},
      {R"({"crank_radius": "340"})", "crank_radius",
       "d.json: \"crank_radius\" must be a number, not a string"},
      {R"({"crank_radius": true})", "crank_radius",
       "d.json: \"crank_radius\" must be a number, not true or false"},
      {R"({"crank_radius": null})", "crank_radius",
       "d.json: \"crank_radius\" must be a number, not null"},
      {R"({"main_rod": [2850]})", "main_rod", "d.json: \"main_rod\" must be a number, not a list"},
      {R"({"hanger": 0})", "hanger", "d.json: \"hanger\" must be a positive length in mm, not 0"},
      {R"({"lever": -725})", "lever",
       "d.json: \"lever\" must be a positive length in mm, not -725"},
      {R"({"lever": 2e6})", "lever", "d.json: \"lever\" must be at most 1000000 mm, not 2000000"},
      {R"({"valve_axis_y": -3e6})", "valve_axis_y",
       "d.json: \"valve_axis_y\" must lie within 1000000 mm of the axle, not -3000000"},
      {R"({"slot_half_angle": 0})", "slot_half_angle",
       "d.json: \"slot_half_angle\" must be above 0 and below 180 degrees, not 0"},
      {R"({"spoke_count": 2.5})", "spoke_count",
       "d.json: \"spoke_count\" must be a whole number, not 2.5"},
      {R"({"spoke_count": 0})", "spoke_count", "d.json: \"spoke_count\" must be 1 to 360, not 0"},
      {R"({"spoke_count": 18446744073709551615})", "spoke_count",
       "d.json: \"spoke_count\" must be 1 to 360, not 18446744073709551615"},
      // The reverser's ends: whole steps of the window's int scroll bar, at
      // least one each side of mid gear.
      {R"({"reverser_min": 0})", "reverser_min",
       "d.json: \"reverser_min\" must be from -1000000 to -1, not 0"},
      {R"({"reverser_min": -1e39})", "reverser_min",
       "d.json: \"reverser_min\" must be from -1000000 to -1, "
       "not -1e+39"},
      {R"({"reverser_min": -1e-300})", "reverser_min",
       "d.json: \"reverser_min\" must be from -1000000 to -1, "
       "not -1e-300"},
      {R"({"reverser_max": 0.999})", "reverser_max",
       "d.json: \"reverser_max\" must be from 1 to 1000000, not 0.999"},
      {R"({"reverser_max": 1000000.0000001})", "reverser_max",
       "d.json: \"reverser_max\" must be from 1 to 1000000, "
       "not 1000000.0000001"},
      // A value just past its bound is printed with the digits that tell it from the bound.
      {R"({"lap": 1000.0000000001})", "lap", "d.json: \"lap\" must be from 0 to 1000 mm, not 1000.0000000001"},
      {R"({"": 5})", "", "d.json: \"\" (an empty key) is not a key of a design"},
      {R"({"lap": -0.5})", "lap", "d.json: \"lap\" must be from 0 to 1000 mm, not -0.5"},
      // Wheels that overlap, whichever of the two keys makes them.
      {R"({"axle_spacing": 1259})", "axle_spacing",
       "d.json: \"axle_spacing\" (1259 mm) is less than the wheels' diameter over the tyres, "
       "2.1 × \"wheel_radius\" (1260 mm): neighbouring wheels would overlap"},
      {R"({"wheel_radius": 700})", "axle_spacing",
       "d.json: \"axle_spacing\" (1400 mm) is less than the wheels' diameter over the tyres, "
       "2.1 × \"wheel_radius\" (1470 mm): neighbouring wheels would overlap"},
      {R"({"exhaust_lap": -1})", "exhaust_lap", "d.json: \"exhaust_lap\" must be from 0 to 1000 mm, not -1"},
      {R"({"exhaust_lap": 1000.5})", "exhaust_lap",
       "d.json: \"exhaust_lap\" must be from 0 to 1000 mm, not 1000.5"},
      {R"({"reverser_max": -1})", "reverser_max",
       "d.json: \"reverser_max\" must be from 1 to 1000000, not -1"},
      {R"({"clearance_pct": -0.5})", "clearance_pct",
       "d.json: \"clearance_pct\" must be 0 or more and below 100, not -0.5"},
      {R"({"clearance_pct": 100})", "clearance_pct",
       "d.json: \"clearance_pct\" must be 0 or more and below 100, not 100"},
      {R"({"cylinder_bore": 0})", "cylinder_bore",
       "d.json: \"cylinder_bore\" must be a positive length in mm, not 0"},
      {R"({"link_pivot": [1890, 500]})", "link_pivot",
       "d.json: \"link_pivot\" must be an object {\"x\": ..., \"y\": ...}, not a list"},
      {R"({"link_pivot": {"z": 1}})", "link_pivot.z",
       "d.json: \"link_pivot.z\" is not a key of a point (x or y)"},
      {R"({"lifting_shaft": {"x": "2050"}})", "lifting_shaft.x",
       "d.json: \"lifting_shaft.x\" must be a number, not a string"},
      {R"({"lever": 700, "lever": 725})", "lever", "d.json: \"lever\" is named twice"},
      {"{\"bad\\nkey\": 1}", "bad\\x0akey", "d.json: \"bad\\x0akey\" is not a key of a design"},
      {"[1, 2]", "", "d.json: must hold one JSON object of design keys, not a list"},
      {"{\n  \"lever\": 725,\n  \"hanger\": }\n", "",
       "d.json: not valid JSON at line 3, column 13: syntax error while parsing value - "
       "unexpected '}'; expected '[', '{', or a literal"},
      {"", "",
       "d.json: not valid JSON at line 1, column 1: syntax error while parsing value - "
       "unexpected end of input; expected '[', '{', or a literal"},
      {R"({"lever": 1e999})", "", "d.json: not valid JSON: number overflow parsing '1e999'"},
  };
  for (const TCase& c : cases) {
    try {
      gear::DesignFromJson(c.Text, "d.json", gear::BuiltInDesign());
      ADD_FAILURE() << c.Text << ": accepted";
    } catch (const gear::TDesignError& e) {
      EXPECT_EQ(e.Key, c.Key) << c.Text;
      EXPECT_EQ(std::string(e.what()), c.Message) << c.Text;
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
    }
  }
}

class DesignFileOnDisk : public ::testing::Test {
 protected:
  std::string Dir;
  void SetUp() override {
    char pattern[] = "/tmp/design-file-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Dir = pattern;
  }
  void TearDown() override {
    for (const char* name : {"/good.json", "/hanger.json", "/shaft.json", "/unreadable.json"})
      std::remove((Dir + name).c_str());
    rmdir(Dir.c_str());
  }
  std::string Write(const char* Name, const std::string& Text) {
    const std::string path = Dir + "/" + Name;
    std::ofstream(path) << Text;
    return path;
  }
  /// The message of LoadDesignFile's error, or "" when it loads.
  static std::string LoadError(const std::string& Path) {
    try {
      gear::LoadDesignFile(Path);
      return "";
    } catch (const gear::TDesignError& e) {
      return e.what();
    }
  }
};

TEST_F(DesignFileOnDisk, LoadsAGoodFileAndRefusesWhatCannotBeReadOrAssembled) {
  const std::string good = Write("good.json", R"({"crank_radius": 330})");
  EXPECT_EQ(LoadError(good), "");
  EXPECT_EQ(gear::LoadDesignFile(good).CrankRadius, 330);

  EXPECT_EQ(LoadError(Dir + "/missing.json"),
            Dir + "/missing.json: cannot read: No such file or directory");
  EXPECT_EQ(LoadError(Dir), Dir + ": cannot read: it is a directory");
  if (geteuid() != 0) {  // root reads anything
    const std::string locked = Write("unreadable.json", "{}");
    chmod(locked.c_str(), 0);
    EXPECT_EQ(LoadError(locked), locked + ": cannot read: Permission denied");
  }

  // Values that are each fine but make a gear that does not assemble: the
  // message says where and which loop.
  const std::string hanger = Write("hanger.json", R"({"hanger": 5})");
  EXPECT_EQ(LoadError(hanger),
            hanger +
                ": the gear cannot be assembled at crank angle 0 and position -300: the "
                "radius rod, hanger and combination lever loop does not close");
  // Assembles in mid gear but not at the end of the range.
  const std::string shaft = Write("shaft.json", R"({"shaft_turn": 120})");
  const std::string message = LoadError(shaft);
  EXPECT_NE(message.find(shaft + ": the gear cannot be assembled at crank angle "),
            std::string::npos)
      << message;
  EXPECT_EQ(message.find("position 0:"), std::string::npos) << message;
}

}  // namespace

// Outside text in a message: control characters of every kind, bad UTF-8
// and the characters that reorder or restyle a terminal's text come out as
// \xNN; printable UTF-8 stays; a long value is cut short.
TEST(PrintableText, EscapesWhatAMessageMustNotCarryRaw) {
  const struct {
    std::string In, Out;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"a\nb", "a\\x0ab"},
      {"\x1b[2J", "\\x1b[2J"},
      {"\x7f", "\\x7f"},
      {"\xc2\x9b" "31m", "\\xc2\\x9b31m"},        // U+009B, the one-byte CSI
      {"\xc2\x85", "\\xc2\\x85"},                 // U+0085, next line
      {"\xc2\xa0", "\xc2\xa0"},                   // U+00A0 stays
      {"a\xe2\x80\xae" "b", "a\\xe2\\x80\\xaeb"},  // U+202E, right-to-left override
      {"\xe2\x81\xa6", "\\xe2\\x81\\xa6"},        // U+2066, an isolate
      {"\xe2\x80\x94", "\xe2\x80\x94"},           // an em dash stays
      {"\xff", "\\xff"},
  };
  for (const auto& c : cases) EXPECT_EQ(gear::Printable(c.In), c.Out) << c.Out;
  EXPECT_EQ(gear::Printable(std::string(100000, 'x'), 80), std::string(80, 'x') + "...");
  EXPECT_EQ(gear::Quoted(std::string(100000, 'y')).size(), 200u + 3 + 2);
}

// A value beside its bound is printed with the digits that tell them apart.
TEST(PrintableText, NumbersBesideTheirBoundsDiffer) {
  EXPECT_EQ(gear::DigitsToTell(1000, 1000.5), 6);
  EXPECT_EQ(gear::NumberText(1000.0000000001, gear::DigitsToTell(1000.0000000001, 1000)), "1000.0000000001");
  EXPECT_EQ(gear::DigitsToTell(303.58899, 303.5891), 7);
  EXPECT_EQ(gear::DigitsToTell(5, 5), 17);
}

// A linkage file's reverser range, an expression, is held to the design
// file's rule: a range the window's scroll bar and float cannot hold, or
// one narrower than a step, is refused naming the end at fault.
TEST(DesignFile, ALinkageFilesReverserRangeKeepsTheDesignFilesRule) {
  const linkage::TShippedGear* shipped = linkage::FindShippedGear("built-in");
  ASSERT_NE(shipped, nullptr);
  const struct {
    const char* Min;
    const char* Max;
    const char* Key;
    const char* Says;
  } cases[] = {
      {"-1e39", "1e39", "inputs.reverser.range[0]", "must be from -1000000 to -1, not -1e+39"},
      {"-300", "1e300", "inputs.reverser.range[1]", "must be from 1 to 1000000"},
      {"-1e-300", "300", "inputs.reverser.range[0]", "not -1e-300"},
      {"-300", "0.5", "inputs.reverser.range[1]", "not 0.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Key + std::string(" ") + c.Says);
    nlohmann::json file = nlohmann::json::parse(shipped->Text);
    file["inputs"]["reverser"]["range"] = {c.Min, c.Max};
    // The shaft's angle from the built-in range, whatever the file's own.
    file["inputs"]["reverser"]["angle"] = "180 + arm_offset + shaft_turn / (-300) * position";
    try {
      gear::DesignFromJson(file.dump(), "l.json", gear::BuiltInDesign());
      ADD_FAILURE() << "accepted";
    } catch (const gear::TDesignError& e) {
      EXPECT_EQ(e.Key, c.Key);
      EXPECT_NE(std::string(e.what()).find(c.Says), std::string::npos) << e.what();
    }
  }
}
