// `valvegear design` run as the built program, and the --design and
// --kinematics options that every computing command shares.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "DesignFile.h"
#include "DesignOption.h"
#include "RunProgram.h"

namespace {

using testing_support::RunProgram;

// Runs the built program as a child process against a fresh temporary directory for each test,
// then compares its exit code, standard output and standard error with expected text. Input files
// go through Write, which records them, so that TearDown can empty the directory and a test can
// tell leftover files from its own inputs. The successful runs are checked against what the gear
// library itself produces, the failing ones against a table of exact messages. The last two tests
// start no process and call the shared option helpers directly.
class DesignCommand : public ::testing::Test {
 protected:
  std::string Dir;
  // Serves two purposes: the paths TearDown deletes, and the number of entries expected in the
  // directory after a failed run. A file created without Write would upset both.
  std::vector<std::string> Made;
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so this has to be a writable array and not a pointer
    // to a literal.
    char pattern[] = "/tmp/design-cli-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Dir = pattern;
  }
  void TearDown() override {
    // rmdir removes only an empty directory, so the files go first. Removing the output file
    // simply fails when a test made none.
    for (const std::string& path : Made) std::remove(path.c_str());
    std::remove(Out().c_str());
    rmdir(Dir.c_str());
  }
  std::string Write(const std::string& Name, const std::string& Text) {
    const std::string path = Dir + "/" + Name;
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before any program is started to read it.
    std::ofstream(path) << Text;
    Made.push_back(path);
    return path;
  }
  std::string Out() const { return Dir + "/out.json"; }
  bool OutExists() const {
    struct stat info;
    return ::stat(Out().c_str(), &info) == 0;
  }
  /// Nothing but the one output file, if any, is left in the directory.
  int Entries() const {
    // Skipping names that start with a dot drops the "." and ".." entries, but a hidden file would
    // go uncounted too. A directory that cannot be opened counts as 0.
    int count = 0;
    if (DIR* dir = opendir(Dir.c_str())) {
      while (dirent* e = readdir(dir))
        if (e->d_name[0] != '.') ++count;
      closedir(dir);
    }
    return count;
  }
};

TEST_F(DesignCommand, PrintsTheDesignAsJsonToStandardOutputOrAFile) {
  const auto plain = RunProgram(VALVEGEAR_PROGRAM, {"design"});
  ASSERT_EQ(plain.ExitCode, 0) << plain.Err;
  EXPECT_EQ(plain.Err, "");
  EXPECT_EQ(plain.Out, gear::DesignToJson(gear::BuiltInDesign()));
  EXPECT_TRUE(gear::IsBuiltIn(gear::DesignFromJson(plain.Out, "out", gear::TDesign{})));

  const auto toFile = RunProgram(VALVEGEAR_PROGRAM, {"design", "-o", Out()});
  ASSERT_EQ(toFile.ExitCode, 0) << toFile.Err;
  EXPECT_EQ(toFile.Out, "");
  EXPECT_EQ(testing_support::ReadWhole(Out()), plain.Out);

  // A partial file over the built-in design: its keys changed, the rest kept.
  const std::string partial =
      Write("partial.json", R"({"crank_radius": 330, "link_pivot": {"y": 505}})");
  const auto loaded = RunProgram(VALVEGEAR_PROGRAM, {"design", "--design", partial});
  ASSERT_EQ(loaded.ExitCode, 0) << loaded.Err;
  // The file gives only y inside link_pivot, so equality here also shows that a nested object is
  // merged key by key and the pivot's other values survive.
  gear::TDesign expected = gear::BuiltInDesign();
  expected.CrankRadius = 330;
  expected.LinkPivot.Y = 505;
  EXPECT_EQ(loaded.Out, gear::DesignToJson(expected));

  const auto help = RunProgram(VALVEGEAR_PROGRAM, {"design", "--help"});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_NE(help.Out.find("--design FILE"), std::string::npos) << help.Out;
  EXPECT_EQ(help.Err, "");
}

TEST_F(DesignCommand, BadFilesAndArgumentsGiveOneLineAndWriteNothing) {
  struct TCase {
    const char* What;
    std::vector<std::string> Args;  // "@NAME" is the file NAME in the test's directory
    int Exit;
    // The whole of standard error less its newline, "@" standing for the
    // directory and "*" for any text.
    std::string Line;
  };
  Write("key.json", R"({"crank_radios": 340})");
  Write("type.json", R"({"crank_radius": "340"})");
  Write("value.json", R"({"hanger": -5})");
  Write("malformed.json", "{\n  \"hanger\": 500,\n}\n");
  Write("unassemblable.json", R"({"union_link": 100})");
  Write("short-main-rod.json", R"({"main_rod": 100})");
  // Only the spacing is given, so the wheel radius stays the built-in one: the 1260 mm in the
  // message is 2.1 × 600, and 1200 falls short of it.
  Write("overlapping.json", R"({"axle_spacing": 1200})");
  const std::vector<TCase> cases = {
      {"unknown key",
       {"--design", "@key.json"},
       1,
       "valvegear: @/key.json: \"crank_radios\" is not a key of a design"},
      {"wrong type",
       {"--design", "@type.json"},
       1,
       "valvegear: @/type.json: \"crank_radius\" must be a number, not a string"},
      {"bad value",
       {"--design", "@value.json"},
       1,
       "valvegear: @/value.json: \"hanger\" must be a positive length in mm, not -5"},
      {"unreadable",
       {"--design", "@missing.json"},
       1,
       "valvegear: @/missing.json: cannot read: No such file or directory"},
      {"malformed",
       {"--design", "@malformed.json"},
       1,
       "valvegear: @/malformed.json: not valid JSON at line 3, column 1: syntax error while "
       "parsing object key - unexpected '}'; expected string literal"},
      {"unassemblable",
       {"--design", "@unassemblable.json"},
       1,
       "valvegear: @/unassemblable.json: the gear cannot be assembled at crank angle * and "
       "position -300: the radius rod, hanger and combination lever loop does not close"},
      // A main rod shorter than the crank cannot go round: the main drive is
      // at fault, although the valve gear it drives fails first at crank 0.
      {"main rod too short",
       {"--design", "@short-main-rod.json"},
       1,
       "valvegear: @/short-main-rod.json: the gear cannot be assembled at crank angle 18 and "
       "position -300: the main rod loop does not close"},
      {"overlapping wheels",
       {"--design", "@overlapping.json"},
       1,
       "valvegear: @/overlapping.json: \"axle_spacing\" (1200 mm) is less than the wheels' "
       "diameter over the tyres, 2.1 × \"wheel_radius\" (1260 mm): neighbouring wheels would "
       "overlap"},
      {"output directory missing", {"-o", "@no/such/dir.json"}, 1, ""},
      {"unknown flag",
       {"--bogus"},
       2,
       "valvegear: unknown command or argument: --bogus (valvegear --help lists the commands and "
       "flags)"},
      {"flag without its value", {"--design"}, 2, ""},
  };
  for (const TCase& c : cases) {
    // Each case names a valid output file, so the later check that none exists means something.
    // The case that brings its own -o starts without this one, so the option is not given twice.
    std::vector<std::string> args = {"design", "-o", Out()};
    if (c.Args.front() == "-o") args = {"design"};
    // The loop takes a copy and expands a leading "@": "@key.json" becomes the directory, a slash
    // and "key.json". Other arguments pass unchanged.
    for (std::string a : c.Args) args.push_back(a[0] == '@' ? Dir + "/" + a.substr(1) : a);
    const auto run = RunProgram(VALVEGEAR_PROGRAM, args);
    EXPECT_EQ(run.ExitCode, c.Exit) << c.What << ": " << run.Err;
    EXPECT_EQ(run.Out, "") << c.What;
    // One line, starting with the program's name.
    ASSERT_FALSE(run.Err.empty()) << c.What;
    EXPECT_EQ(run.Err.rfind("valvegear: ", 0), 0u) << c.What << ": " << run.Err;
    // The first newline being the last character proves there is exactly one line, and that it is
    // terminated.
    EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << c.What << ": " << run.Err;
    // Cases with an empty Line have only the general form of their message checked, not its
    // wording.
    if (!c.Line.empty()) {
      std::string line = c.Line;
      // Only the "@" is replaced and the slash kept. The loop ends because the directory's name
      // holds no "@/" itself.
      for (std::size_t at; (at = line.find("@/")) != std::string::npos;) line.replace(at, 1, Dir);
      const std::size_t star = line.find('*');
      if (star == std::string::npos) {
        EXPECT_EQ(run.Err, line + "\n") << c.What;
      } else {
        const std::string head = line.substr(0, star), tail = line.substr(star + 1) + "\n";
        EXPECT_EQ(run.Err.substr(0, head.size()), head) << c.What;
        // Keeps the unsigned subtraction below from wrapping, and stops head and tail from
        // matching the same characters in a message that is too short.
        ASSERT_GE(run.Err.size(), head.size() + tail.size()) << c.What;
        EXPECT_EQ(run.Err.substr(run.Err.size() - tail.size()), tail) << c.What;
      }
    }
    EXPECT_FALSE(OutExists()) << c.What;
    // Seven inputs were written before the loop and the output is absent, so an eighth entry can
    // only be something the program left behind.
    EXPECT_EQ(Entries(), static_cast<int>(Made.size())) << c.What << ": a temporary file was left";
  }
}

TEST(DesignOptions, KinematicsTakesExactOrApproximateOnly) {
  for (const auto& [value, expected] : std::vector<std::pair<std::string, gear::TKinematics>>{
           {"exact", gear::TKinematics::Exact}, {"approximate", gear::TKinematics::Approximate}}) {
    CLI::App app;
    // Starts from the opposite value, so an option that parsed without storing anything would be
    // caught.
    gear::TKinematics kinematics = expected == gear::TKinematics::Exact
                                       ? gear::TKinematics::Approximate
                                       : gear::TKinematics::Exact;
    cli::AddKinematicsOption(&app, kinematics);
    std::vector<std::string> args = {value, "--kinematics"};  // CLI11 parses a reversed list
    app.parse(args);
    EXPECT_EQ(kinematics, expected) << value;
  }
  // Neither another word nor the numbers that the names stand for.
  for (const char* value : {"rigid", "Exact", "0", "1", ""}) {
    CLI::App app;
    gear::TKinematics kinematics = gear::TKinematics::Exact;
    cli::AddKinematicsOption(&app, kinematics);
    std::vector<std::string> args = {value, "--kinematics"};
    EXPECT_THROW(app.parse(args), CLI::ValidationError) << value;
    // A rejected word must also leave the caller's variable as it was.
    EXPECT_EQ(kinematics, gear::TKinematics::Exact) << value;
  }
}

TEST(DesignOptions, TheApproximateSchemeBelongsToTheBuiltInDesign) {
  gear::TDesign other = gear::BuiltInDesign();
  // One changed length is enough for the design to stop counting as the built-in one.
  other.Lever = 730;
  EXPECT_NO_THROW(
      cli::CheckKinematicsForDesign(gear::TKinematics::Approximate, gear::BuiltInDesign()));
  EXPECT_NO_THROW(cli::CheckKinematicsForDesign(gear::TKinematics::Exact, other));
  // Caught by hand because the message is checked as well as the type. An exception of another
  // type escapes the handler and fails the test.
  try {
    cli::CheckKinematicsForDesign(gear::TKinematics::Approximate, other);
    ADD_FAILURE() << "accepted";
  } catch (const cli::TUsageError& e) {
    EXPECT_NE(std::string(e.what()).find("built-in design"), std::string::npos) << e.what();
  }
  // An empty path is the built-in design; a bad one is a failure of one line.
  EXPECT_TRUE(gear::IsBuiltIn(cli::LoadDesignOption("")));
  EXPECT_THROW(cli::LoadDesignOption("/nonexistent/design.json"), cli::TFailure);
}

}  // namespace
