// The real program given bad window flags: one line on standard error,
// nothing on standard output, exit status 2, and no attempt at a window (it
// runs without a display, which a started window would complain about).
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
  std::vector<std::string> Args;
  const char* Mentions;  // what the message must name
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
  unsetenv("DISPLAY");
  ChildProcess program;
  std::string error;
  ASSERT_TRUE(program.Start(argv, {}, safe + ".stdout", safe + ".stderr", -1, &error)) << error;
  int status = 0;
  ASSERT_TRUE(program.WaitExit(Ms(20000), &status));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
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
                      BadFlags{{"--step", "0"}, "--step"}, BadFlags{{"--step", "-3"}, "--step"},
                      BadFlags{{"--step", "361"}, "--step"}, BadFlags{{"--step", "1e-9"}, "--step"},
                      BadFlags{{"--step", "nan"}, "--step"}, BadFlags{{"--samples", "17"}, "--samples"},
                      BadFlags{{"--samples", "-1"}, "--samples"}, BadFlags{{"--kinematics", "fast"}, "--kinematics"},
                      BadFlags{{"--paused", "--angle", "90", "--bogus"}, "unknown command or argument: --bogus"},
                      BadFlags{{"--fullscreen", "stray"}, "unknown command or argument: stray"}));

}  // namespace
}  // namespace e2e
