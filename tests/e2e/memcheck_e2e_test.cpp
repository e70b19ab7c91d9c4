// The real program under valgrind's memcheck for a few seconds of animation
// and input, closed as a user closes it: no invalid read or write anywhere
// and no definite leak in the program's own code.
#include <fstream>
#include <sstream>
#include <string>

#include "ProgramHarness.h"

namespace e2e {
namespace {

class MemcheckTest : public ProgramTest {
 protected:
  std::vector<std::string> ProgramCommand() const override {
    return {"valgrind",
            "--tool=memcheck",
            "--leak-check=full",
            "--show-leak-kinds=definite",
            "--errors-for-leak-kinds=definite",
            "--num-callers=40",
            "--suppressions=" VALGRIND_SUPPRESSIONS,
            "--log-file=" + LogPath(),
            "--error-exitcode=99",
            VALVEGEAR_PROGRAM};
  }
  // Under valgrind on a loaded two-core machine the window took more than
  // 40 s to appear.
  Ms StartTimeout() const override { return Ms(150000); }
  // The leak check at exit scans everything the GL driver still holds.
  Ms ExitTimeout() const override { return Ms(240000); }
  void SetUp() override {
    // Mesa's LLVM-based renderer takes very long to start under valgrind;
    // its plain software rasteriser draws the same picture.
    setenv("GALLIUM_DRIVER", "softpipe", 1);
    ProgramTest::SetUp();
  }
  static std::string LogPath() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(E2E_OUTPUT_DIR) + "/" + info->test_suite_name() + "." + info->name() +
           "/memcheck.log";
  }
};

TEST_F(MemcheckTest, AnimatingAndUsingTheWindowIsCleanUnderMemcheck) {
  Screenshot first = Grab(layout::kView), later;
  ASSERT_TRUE(WaitUntilViewChanges(first, &later, Ms(60000)));
  Click(layout::kPlus);
  Click(layout::RightArrow());
  ASSERT_TRUE(WaitForCaption("1", Ms(60000)));
  Drag({700, 300}, {760, 320});
  Wheel({700, 300}, 2);
  Click(layout::kPreset90);
  Click(layout::kToggle);
  CloseAndExpectCleanExit();  // exit status 99 if memcheck found an error

  std::ifstream log(LogPath());
  std::stringstream text;
  text << log.rdbuf();
  const std::string report = text.str();
  EXPECT_NE(report.find("ERROR SUMMARY: 0 errors"), std::string::npos) << report;
  EXPECT_EQ(report.find("Invalid read"), std::string::npos) << report;
  EXPECT_EQ(report.find("Invalid write"), std::string::npos) << report;
}

}  // namespace
}  // namespace e2e
