// The real program given bad window flags: one line on standard error,
// nothing on standard output, exit status 2 (1 for a design file that cannot
// be read or assembled), and no attempt at a window (it runs without a
// display, which a started window would complain about).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "ProgramHarness.h"

namespace e2e {
namespace {

std::string Slurp(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

struct BadFlags {
  std::vector<std::string> Args;  // "@NAME": the design file NAME of DesignFiles
  const char* Mentions;  // what the message must name
  int Status = 2;        // 1 for a design that cannot be read or assembled
};

/// Design files the cases name, written beside the test's output.
const std::vector<std::pair<std::string, std::string>> DesignFiles = {
    {"range.json", R"({"reverser_min": -200, "reverser_max": 250})"},
    {"reach.json", R"({"main_rod": 100})"},
    {"broken.json", R"({"lever": })"},
    {"wheels.json", R"({"axle_spacing": 1000})"},
};

class BadWindowFlagsTest : public ::testing::TestWithParam<BadFlags> {};

TEST_P(BadWindowFlagsTest, OneLineAndExitTwoBeforeAnyWindow) {
  const BadFlags& c = GetParam();
  std::vector<std::string> argv = {VALVEGEAR_PROGRAM};
  argv.insert(argv.end(), c.Args.begin(), c.Args.end());
  const std::string dir = std::string(E2E_OUTPUT_DIR) + "/BadWindowFlags";
  ASSERT_EQ(RunTool({"mkdir", "-p", dir}, Ms(5000)).ExitCode, 0);
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  for (char& ch : name)
    if (ch == '/') ch = '_';
  const std::string safe = dir + "/" + name;
  // Each case its own copies: the cases run in parallel.
  for (const auto& [file, text] : DesignFiles) std::ofstream(safe + "-" + file) << text;
  for (auto& a : argv)
    if (a[0] == '@') a = safe + "-" + a.substr(1);
  unsetenv("DISPLAY");
  ChildProcess program;
  std::string error;
  ASSERT_TRUE(program.Start(argv, {}, safe + ".stdout", safe + ".stderr", -1, &error)) << error;
  int status = 0;
  ASSERT_TRUE(program.WaitExit(Ms(20000), &status));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), c.Status);
  EXPECT_EQ(Slurp(safe + ".stdout"), "");
  const std::string err = Slurp(safe + ".stderr");
  EXPECT_EQ(err.rfind("valvegear: ", 0), 0u) << err;
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "not one line: " << err;
  EXPECT_NE(err.find(c.Mentions), std::string::npos) << err;
}

void PrintTo(const BadFlags& C, std::ostream* Os) {
  for (const auto& a : C.Args) *Os << a << " ";
}

INSTANTIATE_TEST_SUITE_P(
    Flags, BadWindowFlagsTest,
    ::testing::Values(BadFlags{{"--angle", "nan"}, "--angle"}, BadFlags{{"--angle", "inf"}, "--angle"},
                      BadFlags{{"--angle", "ninety"}, "--angle: 'ninety' is not a number"},
                      BadFlags{{"--angle"}, "--angle: the value is missing"},
                      BadFlags{{"--position", "301"}, "--position"}, BadFlags{{"--position", "-301"}, "--position"},
                      BadFlags{{"--position", "1.5"}, "--position: '1.5' is not a whole number"},
                      BadFlags{{"--position", "x"}, "--position: 'x' is not a number"},
                      BadFlags{{"--position", "-0.6"}, "--position: '-0.6' is not a whole number"},
                      BadFlags{{"--position", "nan"}, "--position"},
                      // A gear of fine steps takes fractions, within its range alone.
                      BadFlags{{"--design", "stephenson-open", "--position", "1.5"},
                               "--position: 1.5 is outside the reverser's range -1 to 1"},
                      BadFlags{{"--design", "stephenson-open", "--position", "-1.0000001"},
                               "--position: -1.0000001 is outside the reverser's range -1 to 1"},
                      BadFlags{{"--step", "0"}, "--step"}, BadFlags{{"--step", "-3"}, "--step"},
                      BadFlags{{"--step", "361"}, "--step"}, BadFlags{{"--step", "1e-9"}, "--step"},
                      BadFlags{{"--step", "nan"}, "--step"}, BadFlags{{"--samples", "17"}, "--samples"},
                      BadFlags{{"--samples", "-1"}, "--samples"}, BadFlags{{"--kinematics", "fast"}, "--kinematics"},
                      BadFlags{{"--paused", "--angle", "90", "--bogus"}, "unknown command or argument: '--bogus'"},
                      BadFlags{{"--fullscreen", "stray"}, "unknown command or argument: 'stray'"},
                      // The design's reverser range is the one checked.
                      BadFlags{{"--design", "@range.json", "--position", "251"},
                               "--position: 251 is outside the reverser's range -200 to 250"},
                      BadFlags{{"--design", "@range.json", "--position", "-201"},
                               "--position: -201 is outside the reverser's range -200 to 250"},
                      BadFlags{{"--design", "@range.json", "--kinematics", "approximate"},
                               "built-in design only"},
                      BadFlags{{"--analysis-kinematics", "fast"},
                               "--analysis-kinematics: 'fast' is not exact or approximate"},
                      BadFlags{{"--design", "@range.json", "--analysis-kinematics", "approximate"},
                               "--analysis-kinematics: "},
                      // A design that cannot be read or assembled fails before any window.
                      BadFlags{{"--design", "@missing.json"}, "missing.json: cannot read", 1},
                      BadFlags{{"--design", "@broken.json"}, "broken.json: not valid JSON", 1},
                      BadFlags{{"--design", "@reach.json"}, "the main rod loop does not close", 1},
                      BadFlags{{"--design", "@wheels.json"}, "\"axle_spacing\" (1000 mm) is less than", 1},
                      BadFlags{{"--design"}, "--design: the value is missing"}));

}  // namespace
}  // namespace e2e
