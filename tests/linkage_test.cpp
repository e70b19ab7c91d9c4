// The linkage files, their solve plans and the general solver: a gear with a
// closed-form answer, every constraint substituted back, and the files the
// reader must refuse.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

#include "LinkageFile.h"
#include "Plan.h"
#include "Solver.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

std::string ReadText(const std::string& Path) {
  std::ifstream in(Path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string ExampleText() { return ReadText(std::string(VALVEGEAR_SOURCE_DIR) + "/docs/example-linkage.json"); }

std::shared_ptr<const linkage::TPlan> PlanOf(const std::string& Text) {
  const auto file = linkage::ReadLinkage(Text);
  return std::make_shared<const linkage::TPlan>(linkage::CompilePlan(file, file.Values()));
}

// The example: an eccentric of radius e at 90° + advance behind the crank
// drives the valve on the line y = h through a rod of length l, so the
// valve's x is e cos φ + √(l² − (h − e sin φ)²) with φ the eccentric's angle;
// the crosshead's is r cos θ + √(L² − r² sin² θ).
TEST(LinkageExample, ValveAndPistonFollowTheSliderCrankInClosedForm) {
  const auto plan = PlanOf(ExampleText());
  linkage::TSolver solver(plan);
  linkage::TPose pose;
  const double r = 300, L = 2400, e = 80, advance = 30, l = 2000, h = 450;
  for (double crank = -720; crank <= 720; crank += 7.5) {
    ASSERT_EQ(solver.Solve(crank, 0, pose), nullptr) << crank;
    const double t = crank * kPi / 180, phi = (crank - 90 - advance) * kPi / 180;
    EXPECT_NEAR(pose.Piston, r * std::cos(t) + std::sqrt(L * L - r * r * std::sin(t) * std::sin(t)), 1e-9);
    const double dy = h - e * std::sin(phi);
    EXPECT_NEAR(pose.Valve, e * std::cos(phi) + std::sqrt(l * l - dy * dy), 1e-9) << crank;
    EXPECT_LE(solver.Residual(pose), 1e-9) << crank;
  }
}

TEST(LinkageExample, PlanPlacesEveryRodInClosedForm) {
  const auto plan = PlanOf(ExampleText());
  EXPECT_EQ(plan->Inputs, 1);
  ASSERT_EQ(plan->Blocks.size(), 2u);
  for (const auto& b : plan->Blocks) EXPECT_TRUE(b.ClosedForm) << b.Name;
  const std::string text = plan->Describe();
  EXPECT_NE(text.find("closed form"), std::string::npos) << text;
  EXPECT_NE(text.find("main_rod"), std::string::npos) << text;
}

}  // namespace

namespace {

using json = nlohmann::ordered_json;

json Example() { return json::parse(ExampleText()); }

struct TBadFile {
  const char* Name;
  std::function<void(json&)> Change;
  const char* Key;       // the key the message names
  const char* Says;      // a part of the message
};

// Each fault of a file: one message naming the key (and the body or joint).
TEST(LinkageFile, RefusesEachFaultNamingTheKey) {
  const std::vector<TBadFile> cases = {
      {"unknown body in a joint", [](json& j) { j["joints"][0]["pin"][0] = "nobody.crank_pin"; },
       "joints[0].pin[0]", "\"nobody\""},
      {"unknown point in a joint", [](json& j) { j["joints"][0]["pin"][1] = "main_rod.middle"; },
       "joints[0].pin[1]", "main_rod.middle"},
      {"parameter used, not defined", [](json& j) { j["bodies"]["main_rod"]["points"]["small_end"][0] = "main_rods"; },
       "bodies.main_rod.points.small_end[0]", "main_rods"},
      {"expression that does not parse", [](json& j) { j["bodies"]["wheel"]["points"]["crank_pin"][0] = "crank_radius +"; },
       "bodies.wheel.points.crank_pin[0]", "not an expression"},
      {"expression not finite", [](json& j) { j["bodies"]["wheel"]["points"]["crank_pin"][1] = "1 / (lap - lap)"; },
       "bodies.wheel.points.crank_pin[1]", "finite"},
      {"two joints fixing the same freedom", [](json& j) { j["joints"].push_back(j["joints"][3]); },
       "joints", "fix a freedom that other joints fix already"},
      {"a body not held", [](json& j) { j["joints"].erase(5); }, "joints", "valve is not held"},
      {"missing piston", [](json& j) { j["roles"].erase("piston"); }, "roles.piston", "missing"},
      {"missing valve", [](json& j) { j["roles"].erase("valve"); }, "roles.valve", "missing"},
      {"valve on no line", [](json& j) { j["roles"]["valve"]["point"] = "eccentric_rod.back"; },
       "roles.valve.point", "line"},
      {"unknown style", [](json& j) { j["bodies"]["valve"]["style"]["kind"] = "propeller"; },
       "bodies.valve.style.kind", "must be one of"},
      {"reverser range not across 0", [](json& j) { j["inputs"]["reverser"]["range"] = json::array({1, 2}); },
       "inputs.reverser.range", "below 0 to above 0"},
      {"value outside its range", [](json& j) { j["parameters"]["lap"]["value"] = 500; },
       "parameters.lap.value", "within min and max"},
      {"unknown key", [](json& j) { j["colour"] = "red"; }, "colour", "not a key"},
      {"hints that assemble nothing", [](json& j) { j["bodies"]["eccentric_rod"]["points"]["front"][0] = 100; },
       "hints", "does not close"},
      {"a body's name not text", [](json& j) { j["bodies"]["main_rod"]["name"] = 7; },
       "bodies.main_rod.name", "must be a string"},
      {"a body's name empty", [](json& j) { j["bodies"]["main_rod"]["name"] = ""; },
       "bodies.main_rod.name", "not empty"},
      {"a body's name padded", [](json& j) { j["bodies"]["main_rod"]["name"] = " main rod"; },
       "bodies.main_rod.name", "no spaces at either end"},
      {"a body's name of two lines", [](json& j) { j["bodies"]["valve"]["name"] = "valve\nspindle"; },
       "bodies.valve.name", "control characters"},
      {"a body's name not ASCII", [](json& j) { j["bodies"]["valve"]["name"] = "Schieberstange\u00e4"; },
       "bodies.valve.name", "printable ASCII"},
      {"a body's name too long", [](json& j) { j["bodies"]["valve"]["name"] = std::string(41, 'v'); },
       "bodies.valve.name", "at most 40 characters"},
  };
  for (const auto& c : cases) {
    json j = Example();
    c.Change(j);
    try {
      linkage::ReadLinkage(j.dump());
      ADD_FAILURE() << c.Name << ": read";
    } catch (const linkage::TLinkageError& e) {
      EXPECT_EQ(e.Key, c.Key) << c.Name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.Says), std::string::npos) << c.Name << ": " << e.what();
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << c.Name;
    }
  }
}

// A body's name to show: the file's where it gives one (40 characters at
// most), else its key with spaces; a drawn rod's, the file's or "coupling rods".
TEST(LinkageFile, NamesEachBodyAndDrawnRodForTheView) {
  json j = Example();
  j["bodies"]["valve"]["name"] = "valve spindle";
  j["bodies"]["eccentric_rod"]["name"] = std::string(40, 'e');
  j["draw"] = json::array({{{"between", {"wheel.crank_pin", "wheel.eccentric"}}},
                           {{"name", "return crank"}, {"between", {"wheel.crank_pin", "wheel.eccentric"}}}});
  const auto plan = PlanOf(j.dump());
  EXPECT_EQ(plan->Bodies[plan->FindBody("valve")].Label, "valve spindle");
  EXPECT_EQ(plan->Bodies[plan->FindBody("eccentric_rod")].Label, std::string(40, 'e'));
  EXPECT_EQ(plan->Bodies[plan->FindBody("main_rod")].Label, "main rod");
  EXPECT_EQ(plan->Bodies[plan->FindBody("valve_chest")].Label, "valve chest");
  EXPECT_EQ(plan->DrawnLabels, (std::vector<std::string>{"coupling rods", "return crank"}));
  json bad = j;
  bad["draw"][1]["name"] = "";
  try {
    PlanOf(bad.dump());
    ADD_FAILURE() << "an empty name of a drawn rod read";
  } catch (const linkage::TLinkageError& e) {
    EXPECT_EQ(e.Key, "draw[1].name") << e.what();
  }
}

// The branch is the hint's: a valve hinted behind the eccentric runs behind
// it, x = e cos φ − √(l² − (h − e sin φ)²), and stays there round the turn.
TEST(LinkageSolver, HintChoosesTheBranchAndContinuityKeepsIt) {
  for (const double side : {1.0, -1.0}) {
    json j = Example();
    j["hints"]["valve.pin"] = json::array({side * 2000, 450});
    const auto plan = PlanOf(j.dump());
    linkage::TSolver solver(plan);
    linkage::TPose pose;
    for (double crank = 0; crank <= 720; crank += 10) {
      ASSERT_EQ(solver.Solve(crank, 0, pose), nullptr);
      const double phi = (crank - 120) * kPi / 180, dy = 450 - 80 * std::sin(phi);
      EXPECT_NEAR(pose.Valve, 80 * std::cos(phi) + side * std::sqrt(2000 * 2000 - dy * dy), 1e-9);
    }
  }
}

// A rod too short to reach the valve's line all the way round: the loop is
// named where it cannot close, and the solver carries on from the last pose.
TEST(LinkageSolver, NamesTheLoopThatCannotClose) {
  json j = Example();
  // The valve's line 440 mm up, a rod of 515 mm: the eccentric, 80 mm about
  // the axle, comes within reach only while it is less than 75 mm below it.
  j["parameters"]["eccentric_rod"]["value"] = 515;
  j["parameters"]["eccentric_rod"]["min"] = 100;
  j["parameters"]["valve_y"]["value"] = 440;
  j["bodies"]["valve_chest"]["points"]["back"][0] = 300;
  j["bodies"]["valve_chest"]["points"]["front"][0] = 900;
  j["hints"]["valve.pin"] = {100, 440};
  const auto plan = PlanOf(j.dump());
  linkage::TSolver solver(plan);
  linkage::TPose pose;
  ASSERT_EQ(solver.Solve(0, 0, pose), nullptr);
  // φ = crank − 120°: at crank 30 the eccentric is lowest, 80 mm below the axle.
  const char* loop = solver.Solve(30, 0, pose);
  ASSERT_NE(loop, nullptr);
  EXPECT_NE(std::string(loop).find("eccentric_rod"), std::string::npos) << loop;
  EXPECT_EQ(solver.Solve(-90, 0, pose), nullptr);
}

// A group of unknowns that needs Newton: the valve driven through a bell
// crank hung from the frame by a rod; every constraint substituted back.
TEST(LinkageSolver, NewtonGroupHoldsEveryConstraint) {
  json j = Example();
  // The bell crank is free in the plane, held by the eccentric rod, the
  // hanger and its pin on the valve: four unknowns (its x, y and angle and
  // the valve's travel) solved together.
  j["bodies"]["bell_crank"] = {{"points", {{"a", {0, 0}}, {"b", {0, 350}}, {"c", {300, 0}}}},
                               {"style", {{"kind", "lever"}}}};
  j["bodies"]["hanger"] = {{"points", {{"top", {0, 0}}, {"bottom", {400, 0}}}}, {"style", {{"kind", "rod"}}}};
  j["bodies"]["hanger_bracket"] = {{"fixed", true}, {"points", {{"p", {2000, 1200}}}}, {"style", {{"kind", "bracket"}}}};
  j["joints"][4] = {{"pin", {"eccentric_rod.front", "bell_crank.a"}}};
  j["joints"].push_back({{"pin", {"hanger_bracket.p", "hanger.top"}}});
  j["joints"].push_back({{"pin", {"hanger.bottom", "bell_crank.b"}}});
  j["joints"].push_back({{"pin", {"bell_crank.c", "valve.pin"}}});
  j["hints"]["bell_crank.a"] = {2000, 450};
  j["hints"]["bell_crank.b"] = {2000, 800};
  j["hints"]["valve.pin"] = {2300, 450};
  j["parameters"]["eccentric_rod"]["value"] = 2105;
  const auto plan = PlanOf(j.dump());
  bool newton = false;
  for (const auto& b : plan->Blocks) newton = newton || !b.ClosedForm;
  EXPECT_TRUE(newton) << plan->Describe();
  linkage::TSolver solver(plan);
  linkage::TPose pose;
  for (double crank = 0; crank < 360; crank += 5) {
    ASSERT_EQ(solver.Solve(crank, 0, pose), nullptr) << crank << "\n" << plan->Describe();
    EXPECT_LE(solver.Residual(pose), 1e-9) << crank;
  }
}

}  // namespace

namespace {

// Crank angles of any size (the window's clock runs on): the pose is the
// one at the angle's place in the turn, and the solver's table of poses is
// never indexed outside itself (the sanitizer build checks).
TEST(LinkageSolver, CrankAnglesOfAnySizeGiveThePoseOfTheirPlaceInTheTurn) {
  const auto plan = PlanOf(ExampleText());
  linkage::TSolver solver(plan);
  linkage::TPose far, near;
  for (const double crank : {-1e300, -7.5e15, -1e6 - 0.25, 1e6 + 0.25, 9.007199254740993e15, 1e300}) {
    ASSERT_EQ(solver.Solve(crank, 0, far), nullptr) << crank;
    linkage::TSolver fresh(plan);
    ASSERT_EQ(fresh.Solve(std::fmod(crank, 360.0), 0, near), nullptr) << crank;
    EXPECT_NEAR(far.Valve, near.Valve, 1e-6) << crank;
    EXPECT_NEAR(far.Piston, near.Piston, 1e-6) << crank;
  }
}

}  // namespace
