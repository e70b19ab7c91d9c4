// The commands against hostile input and hard limits, run as the built
// program from a shell (for ulimit, pipes and FIFOs) in a fresh directory:
// each case ends with one line on standard error and the right status, or
// quietly where other tools are quiet, and leaves no temporary file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CommandLine.h"
#include "FramesPlan.h"
#include "RunProgram.h"
#include "Table.h"
#include "TestDirectory.h"

namespace {

class HostileInput : public testing_support::TDirectoryTest {
 protected:
  HostileInput() : TDirectoryTest("hostile_") {}

  /// Runs Script with sh in the test's directory: "$VG" is the program.
  testing_support::TProgramRun Shell(const std::string& Script) const {
    return testing_support::RunProgram(
        "/bin/sh", {"-c", "cd \"$1\" || exit 99; VG=\"$2\"; " + Script, "sh", FDir, VALVEGEAR_PROGRAM});
  }

  /// Every name under the directory, recursively, that a write left half done.
  std::vector<std::string> TemporaryFiles() const {
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(FDir))
      if (entry.path().filename().string().find(".tmp-") != std::string::npos) left.push_back(entry.path());
    return left;
  }
};

struct TCase {
  const char* Name;
  const char* Script;
  int Status;        ///< the shell's $? of the last command
  const char* Says;  ///< part of the one line on standard error; null: nothing is said
};

TEST_F(HostileInput, EachCaseEndsWithOneLineOrQuietlyAndLeavesNoTemporaryFile) {
  const TCase cases[] = {
      // A file-size limit: the write fails with EFBIG, not by SIGXFSZ.
      {"size_limit_poses", "ulimit -f 20; \"$VG\" poses --step 0.1 -o p.csv", 1, "cannot write p.csv: File too large"},
      {"size_limit_frames", "ulimit -f 20; \"$VG\" frames -o fr/ --size 300x200 --samples 1", 1, "File too large"},
      // Design files: too small to compute with, a NUL byte, a FIFO.
      {"tiny_length", "echo '{\"crank_radius\": 1e-300}' > cr.json; \"$VG\" events --design cr.json --format csv", 1,
       "\"crank_radius\" must be at least 0.1 mm"},
      {"nul_byte", "printf '{\"crank_radius\": 300}\\000{\"bogus\": 1}' > n.json; \"$VG\" events --design n.json", 1,
       "NUL byte"},
      {"fifo_design", "mkfifo f.json; timeout 20 \"$VG\" poses --design f.json", 1, "not a regular file"},
      {"device_design", "\"$VG\" design --design /dev/zero", 1, "not a regular file"},
      // Past WebP's largest side: said before any drawing starts.
      {"webp_side", "\"$VG\" frames --size 16384x2 --samples 1 -o w.webp", 2,
       "a WebP image is at most 16383 pixels a side"},
      // Buffers too large for the driver: the memory they take, and what one sample takes.
      {"render_side_at_4_samples", "\"$VG\" render --size 16384x16384 -o r.png", 1, "--samples 1 takes"},
      // An output the disk cannot hold is refused before anything is made.
      {"frames_past_the_disk", "\"$VG\" frames --size 16384x16384 --frames-per-turn 99000 -o big/",
       1, "of disk, and big/ has"},
      // A reader that goes away ends the program quietly, by SIGPIPE.
      {"closed_pipe", "\"$VG\" poses --step 0.01 | head -1 > /dev/null", 0, nullptr},
      // A reverser range that the window's scroll bar and float cannot hold,
      // or narrower than one of its steps, is the design file's fault.
      {"reverser_1e39_render",
       "echo '{\"reverser_min\":-1e39,\"reverser_max\":1e39}' > r39.json; "
       "\"$VG\" render --design r39.json --position 1e39 -o r.png",
       1, "r39.json: \"reverser_max\" must be from 1 to 1000000, not 1e+39"},
      {"reverser_1e39_render_fit",
       "echo '{\"reverser_min\":-1e39,\"reverser_max\":1e39}' > r39.json; "
       "\"$VG\" render --design r39.json --fit -o r.png",
       1, "\"reverser_max\" must be from 1 to 1000000"},
      {"reverser_1e39_frames",
       "echo '{\"reverser_min\":-5,\"reverser_max\":1e39}' > r39.json; "
       "\"$VG\" frames --design r39.json --size 40x20 --samples 1 -o fr/",
       1, "\"reverser_max\" must be from 1 to 1000000"},
      {"reverser_1e300_window",
       "echo '{\"reverser_min\":-1e300}' > r.json; \"$VG\" --design r.json", 1,
       "\"reverser_min\" must be from -1000000 to -1, not -1e+300"},
      {"reverser_1e-300_events",
       "echo '{\"reverser_min\":-1e-300,\"reverser_max\":1e-300}' > r.json; \"$VG\" events --design r.json", 1,
       "\"reverser_max\" must be from 1 to 1000000, not 1e-300"},
      // Steam beyond meaning is a bad argument, not a result and not the design's fault.
      {"chest_1e100", "\"$VG\" indicator --chest-pressure 1e100 --back-pressure 1e99 --positions 0 --format json", 2,
       "--chest-pressure: 1e+100 is not a pressure from 0.01 to 1000 bar"},
      {"chest_1e308", "\"$VG\" indicator --chest-pressure 1e308", 2, "--chest-pressure: 1e+308 is not a pressure"},
      {"speed_1e308", "\"$VG\" indicator --speed 1e308", 2, "--speed: 1e+308 is not a speed from 0 to 1000 km/h"},
      {"factor_tiny", "\"$VG\" indicator --diagram-factor 1e-300", 2, "--diagram-factor: 1e-300 is not from 0.1"},
      // Goals beyond meaning are refused; a large one within them is tuned,
      // not taken for a design that does not assemble.
      {"tune_lead_1e6", "\"$VG\" tune --free lap --goal lead=1e6", 2, "--goal: lead: '1e6' is not a lead from -1000"},
      {"tune_lead_12000", "\"$VG\" tune --free lap --goal lead=12000", 2, "'12000' is not a lead"},
      {"tune_weight_1e6", "\"$VG\" tune --free lap --goal equal-leads=1e6", 2,
       "'equal-leads=1e6': the weight '1e6' is more than 1000"},
      {"tune_lead_1000_weighted", "\"$VG\" tune --free lap --goal lead=1000=1000 > report.txt", 0, nullptr},
      // Work without end: a grid of positions finer than tune and sensitivity take.
      {"sensitivity_fine_grid", "\"$VG\" sensitivity --positions -300:300:0.006", 2,
       "--positions: 100001 positions; at most 24"},
      {"tune_fine_grid", "\"$VG\" tune --free lap --positions -300:300:1", 2, "--positions: 601 positions; at most 24"},
      // A value just past its bound reads so.
      {"position_past_the_end",
       "echo '{\"reverser_max\":303.58899}' > e.json; \"$VG\" poses --design e.json --positions 303.5891", 2,
       "--positions: 303.5891 is outside the reverser's range -300 to 303.589"},
      {"lap_past_the_bound", "echo '{\"lap\":1000.0000000001}' > l.json; \"$VG\" events --design l.json", 1,
       "\"lap\" must be from 0 to 1000 mm, not 1000.0000000001"},
      {"empty_key", "echo '{\"\": 5}' > k.json; \"$VG\" events --design k.json", 1,
       "k.json: \"\" (an empty key) is not a key of a design"},
      // Help and version into a full disk fail as a write.
      {"help_into_dev_full", "\"$VG\" --help > /dev/full", 1, "cannot write standard output: No space left on device"},
      {"version_into_dev_full", "\"$VG\" --version > /dev/full", 1, "No space left on device"},
      {"command_help_into_dev_full", "\"$VG\" poses --help > /dev/full", 1, "No space left on device"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto run = Shell(c.Script);
    EXPECT_EQ(run.ExitCode, c.Status) << run.Err;
    // What the command was to write is not there either.
    if (c.Status != 0) {
      for (const char* output : {"/r.png", "/fr", "/p.csv"})
        EXPECT_FALSE(std::filesystem::exists(FDir + output)) << output;
    }
    if (c.Says) {
      EXPECT_EQ(run.Err.rfind("valvegear: ", 0), 0u) << run.Err;
      EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
      EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
    } else {
      EXPECT_EQ(run.Err, "");
    }
    EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
  }
}

// More workers than the free memory holds: the count is lowered before any
// starts, with one line that says so; an output that the disk cannot hold
// is refused first. The machine's figures are the test's own, so that the
// case holds on any machine (a small tmpfs /tmp, much memory or little).
TEST(FramesResources, RunsAsManyJobsAsTheFreeMemoryHoldsWhereTheDiskHoldsTheFrames) {
  // 256 frames of 16384 x 16384 at 4 samples: 14.0 GB a worker, 17.2 GB of files.
  const struct {
    const char* Name;
    std::optional<double> Memory, Disk;
    int Jobs;
    const char* Note;  // nullptr: refused for the disk
  } cases[] = {
      {"a_quarter_fits", 64e9, 1e12, 4,
       "frames: 256 jobs of 14.0 GB each do not fit in the 64.0 GB of free memory; running 4"},
      {"not_even_one_fits", 1e9, 1e12, 1,
       "frames: 256 jobs of 14.0 GB each do not fit in the 1.0 GB of free memory; running 1"},
      {"all_fit", 4e12, 1e12, 256, ""},
      {"memory_unknown", std::nullopt, 1e12, 256, ""},
      {"disk_unknown", 64e9, std::nullopt, 4,
       "frames: 256 jobs of 14.0 GB each do not fit in the 64.0 GB of free memory; running 4"},
      {"disk_too_small", 64e9, 8e9, 256, nullptr},
  };
  cli::TFramesArgs args;
  args.Output = "big/";
  args.FramesPerTurn = 256;
  args.Jobs = 256;
  args.Picture.Size = "16384x16384";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    cli::TPlan plan = cli::MakePlan(args);
    ASSERT_EQ(plan.Jobs, 256);
    if (!c.Note) {
      try {
        cli::FitResources(plan, c.Memory, c.Disk);
        ADD_FAILURE() << "not refused";
      } catch (const cli::TFailure& e) {
        EXPECT_STREQ(e.what(), "-o: 256 frames need about 17.2 GB of disk, and big/ has 8.0 GB free");
      }
      continue;
    }
    EXPECT_EQ(cli::FitResources(plan, c.Memory, c.Disk), c.Note);
    EXPECT_EQ(plan.Jobs, c.Jobs);
    EXPECT_GE(plan.RasteriserThreads, 1);
  }
}

// A video whose encoder would not fit in the address space the process may
// have is refused before the first frame (it once ended at frame 2 with
// std::bad_alloc). Not under AddressSanitizer, whose shadow memory takes
// more address space than any such limit leaves.
TEST_F(HostileInput, AVideoPastTheAddressSpaceIsRefusedBeforeItStarts) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
  const auto run = Shell("(ulimit -v 12000000; \"$VG\" frames --size 16384x8192 --samples 1 -o y.webm)");
  EXPECT_EQ(run.ExitCode, 1) << run.Err;
  EXPECT_EQ(run.Err.rfind("valvegear: frames: a job drawing and encoding frames of 16384 x 8192 takes about ", 0), 0u)
      << run.Err;
  EXPECT_NE(run.Err.find("of address space the process may have (ulimit -v)\n"), std::string::npos) << run.Err;
  EXPECT_FALSE(std::filesystem::exists(FDir + "/y.webm"));
  EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
}

// An output replaces what stood at its name whole: a regular file keeps its
// mode, a hard link's other name and a symbolic link's target keep the old
// bytes, and a name as long as the filesystem takes is written although the
// temporary name beside it would be too long with the usual suffix.
TEST_F(HostileInput, AnOutputReplacesTheOldFileWholeUnderAnyNameTheFilesystemTakes) {
  const struct {
    const char* Name;
    const char* Script;
    const char* Prints;
  } cases[] = {
      {"private_file_stays_private",
       "umask 022; echo old > p.csv; chmod 600 p.csv; \"$VG\" poses --step 10 -o p.csv && stat -c %a p.csv", "600\n"},
      {"group_readable_file", "umask 077; echo old > g.csv; chmod 640 g.csv; \"$VG\" poses --step 10 -o g.csv && stat -c %a g.csv",
       "640\n"},
      {"new_file_takes_the_umask", "umask 027; \"$VG\" poses --step 10 -o n.csv && stat -c %a n.csv", "640\n"},
      {"hard_link_is_not_written_through",
       "echo old > a.csv; ln a.csv b.csv; \"$VG\" poses --step 10 -o b.csv && cat a.csv && stat -c %h b.csv",
       "old\n1\n"},
      {"symbolic_link_is_replaced",
       "echo old > t.csv; chmod 600 t.csv; ln -s t.csv l.csv; \"$VG\" poses --step 10 -o l.csv && cat t.csv && "
       "test ! -L l.csv && stat -c %a l.csv",
       "old\n644\n"},
      {"name_of_255_bytes", "n=$(printf 'a%.0s' $(seq 251)).csv; \"$VG\" poses --step 10 -o \"$n\" && test -s \"$n\" && ls -A",
       nullptr},
      {"name_of_245_bytes_in_a_folder",
       "mkdir d; n=$(printf 'b%.0s' $(seq 241)).png; \"$VG\" render --size 40x20 --samples 1 -o \"d/$n\" && "
       "test -s \"d/$n\" && ls -A d | wc -l",
       "1\n"},
      {"name_one_byte_too_long", "n=$(printf 'c%.0s' $(seq 252)).csv; \"$VG\" poses --step 10 -o \"$n\"; echo $?",
       "1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case in a folder of its own, so that it lists only its own files.
    const auto run = Shell(std::string("umask 022; mkdir ") + c.Name + " && cd " + c.Name + " && " + c.Script);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    if (c.Prints) {
      EXPECT_EQ(run.Out, c.Prints) << run.Err;
    } else {
      EXPECT_EQ(run.Out, std::string(251, 'a') + ".csv\n");
    }
    EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
  }
}

// Values from the command line: an empty one never stands for the default,
// and every value a message shows is quoted with its control characters and
// bad UTF-8 escaped, so that the message stays one line and nothing reaches
// the terminal raw. Unknown arguments are listed in the order typed.
TEST_F(HostileInput, EmptyAndHostileValuesAreRefusedInOneSafeLine) {
  const struct {
    std::vector<std::string> Args;
    int Status;
    std::string Says;
  } cases[] = {
      {{"--design", ""}, 2, "--design: the value is empty"},
      {{"render", "-o", "r.png", "--size", ""}, 2, "--size: the value is empty"},
      {{"--angle", ""}, 2, "--angle: the value is empty"},
      {{"--position", ""}, 2, "--position: the value is empty"},
      {{"render", "-o", "r.png", "--pan", ""}, 2, "--pan: the value is empty"},
      {{"frames", "-o", "f/", "--jobs", ""}, 2, "--jobs: the value is empty"},
      {{"frames", "-o", "f/", "--fps", ""}, 2, "--fps: the value is empty"},
      {{"poses", "--design", ""}, 2, "--design: the value is empty"},
      {{"events", "-o", ""}, 2, "--output: the value is empty"},
      {{"events", "--positions", "5\n"}, 2, "--positions: '5\\x0a' is not a number"},
      {{"events", "--positions", "\x1b[31mRED"}, 2, "'\\x1b[31mRED'"},
      {{"events", "--positions", "\xff\xfe"}, 2, "'\\xff\\xfe'"},
      {{"render", "-o", "x\ny.jpg"}, 2, "-o: 'x\\x0ay.jpg' does not name a .png file"},
      {{"frames", "-o", "x\ny.png"}, 2, "-o: 'x\\x0ay.png' is neither a directory"},
      {{"frames", "-o", "f/", "--sweep", "\x1b[31mRED"}, 2, "--sweep: '\\x1b[31mRED' is not FROM:TO"},
      {{"frames", "-o", "f/", "--positions", "5\n"}, 2, "'5\\x0a'"},
      {{"gltf", "-o", "x\ny.png"}, 2, "-o: 'x\\x0ay.png' names neither"},
      {{"gltf", "-o", "f/m.glb", "--sides", "5\n"}, 2, "--sides: '5\\x0a' is not right"},
      {{"gltf", "-o", "f/m.glb", "--leading", "\x1b[31mRED"}, 2, "--leading: '\\x1b[31mRED' is not"},
      {{"tune", "--free", "\x1b[31mRED"}, 2, "--free: '\\x1b[31mRED' is not a field"},
      {{"tune", "--free", "lap", "--bounds", "5\n"}, 2, "--bounds: '5\\x0a' is not NAME=MIN:MAX"},
      {{"sensitivity", "--fields", "5\n"}, 2, "--fields: '5\\x0a' is not a field"},
      {{"sensitivity", "--format", "\x1b[31mRED"}, 2, "--format: '\\x1b[31mRED' is not text"},
      {{"report", "-o", "x\ny.pdf\xff"}, 2, "-o: 'x\\x0ay.pdf\\xff' does not name a .pdf file"},
      {{"indicator", "--format", "5\n"}, 2, "--format: '5\\x0a' is not text"},
      {{"fidelity", "--format", "\x1b[31mRED"}, 2, "--format: '\\x1b[31mRED' is not text"},
      {{"plot", "travel", "-o", "caf\xc3\xa9.txt"}, 2, "'caf\xc3\xa9.txt'"},  // valid UTF-8 stays
      {{"plot", "\x1b[2J", "-o", "a.svg"}, 2, "plot: '\\x1b[2J' is not travel"},
      {{"tune", "--free", "lap", "--goal", "\x1b[31mX\n2"}, 2, "--goal: '\\x1b[31mX\\x0a2' is not a goal"},
      {{"tune", "--free", "lap", "--goal", "lead=5=\x1b[2J"}, 2, "the weight '\\x1b[2J' is not a positive number"},
      {{"tune", "--free", "lap", "--goal", std::string(100000, 'x')}, 2, "xxx...' is not a goal"},
      {{"events", "--positions", "\xc2\x9b" "31m"}, 2, "'\\xc2\\x9b31m' is not a number"},
      {{"events", "--positions", "1\xe2\x80\xae" "2"}, 2, "'1\\xe2\\x80\\xae2' is not a number"},
      {{"events", "--step", "1"}, 2, "unknown commands or arguments: '--step' '1'"},
      {{"poses", "a", "b", "c"}, 2, "'a' 'b' 'c'"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.Args) shown += a + " ";
    SCOPED_TRACE(shown);
    std::vector<std::string> args;
    for (const auto& a : c.Args) args.push_back(a.find('/') != std::string::npos ? FDir + "/" + a : a);
    const auto run = testing_support::RunProgram(VALVEGEAR_PROGRAM, args);
    EXPECT_EQ(run.ExitCode, c.Status) << run.Err;
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    EXPECT_EQ(run.Err.find('\x1b'), std::string::npos) << run.Err;
    EXPECT_EQ(run.Err.find("\xc2\x9b"), std::string::npos) << run.Err;
    EXPECT_EQ(run.Err.find("\xe2\x80\xae"), std::string::npos) << run.Err;
    EXPECT_LT(run.Err.size(), 600u) << "a value is echoed whole";
    EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
  }
}

// `| head` closes the pipe early: the program dies of SIGPIPE as other tools
// do there, saying nothing (the shell reports 128 + 13).
TEST_F(HostileInput, AClosedPipeEndsTheTableQuietly) {
  const auto run = Shell("mkfifo p; (\"$VG\" poses --step 0.01 --positions -300:300:10 > p; echo $? > st) & "
                         "head -c 10 p > /dev/null; wait; cat st");
  EXPECT_EQ(run.Out, "141\n") << run.Err;
  EXPECT_EQ(run.Err, "");
}

// A program ended by SIGQUIT, or killed outright, leaves no temporary file:
// an animation's file is only made once its bytes are ready, and SIGQUIT
// is handled as SIGTERM is (the commands that write one file: see
// CommandErrors.AnEndingSignalLeavesNoTemporaryFile). A GL context that fails (here for want of
// address space) is made before the output, so none is left either. The
// animations are long enough (800 turns on one job) that the signal a second
// later finds them still drawing on any machine.
TEST_F(HostileInput, StoppedOrFailedRunsLeaveNoTemporaryFile) {
  for (const char* script :
       {"\"$VG\" frames -o k.webp --size 64x48 --samples 1 --turns 800 --jobs 1 & sleep 1; kill -QUIT $!; wait $!",
        "\"$VG\" frames -o k.webp --size 64x48 --samples 1 --turns 800 --jobs 1 & sleep 1; kill -KILL $!; wait $!",
        "(ulimit -v 600000; \"$VG\" render --size 16384x16384 --samples 1 -o r.png)",
        // A CPU-time limit ends the run by SIGXCPU (the signals of every kind:
        // CommandErrors.AnEndingSignalLeavesNoTemporaryFile).
        "(ulimit -t 2; \"$VG\" poses --step 0.001 --positions -300:300:10 -o k.csv)"}) {
    SCOPED_TRACE(script);
    const auto run = Shell(script);
    EXPECT_NE(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
    for (const char* output : {"/k.webp", "/r.png", "/k.csv"})
      EXPECT_FALSE(std::filesystem::exists(FDir + output)) << output;
  }
}

// Two frames runs started together into one directory: one writes it, the
// other is refused with one line, and the directory holds one run's files.
TEST_F(HostileInput, TwoFramesRunsIntoOneDirectoryDoNotMix) {
  for (int trial = 0; trial < 4; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const std::string out = "d" + std::to_string(trial) + "/";
    const std::string run = "\"$VG\" frames -o " + out + " --size 48x32 --samples 1 --frames-per-turn 24";
    const auto both = Shell("(" + run + " --position 100 2> a.err; echo $? > a.st) & (" + run +
                            " --position -100 2> b.err; echo $? > b.st) & wait; cat a.st b.st a.err b.err");
    std::vector<std::string> lines;
    std::string line;
    for (char ch : both.Out) {
      if (ch != '\n') {
        line += ch;
        continue;
      }
      lines.push_back(line);
      line.clear();
    }
    ASSERT_EQ(lines.size(), 3u) << both.Out;  // two statuses, one refusal
    EXPECT_TRUE((lines[0] == "0") != (lines[1] == "0")) << both.Out;
    EXPECT_EQ(lines[2].rfind("valvegear: ", 0), 0u) << lines[2];
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(FDir + "/" + out)) files += entry.is_regular_file();
    EXPECT_EQ(files, 24 + 1) << "the frames and poses.csv of one run";
    // And the poses are that run's own: one position throughout.
    const std::string poses = testing_support::ReadWhole(FDir + "/" + out + "poses.csv");
    const bool forward = poses.find(",100,") != std::string::npos, backward = poses.find(",-100,") != std::string::npos;
    EXPECT_TRUE(forward != backward) << poses.substr(0, 400);
  }
}

// No table prints a number that is not one: such a result is a failure.
TEST(FiniteResults, ANumberThatIsNotFiniteIsAFailureNotText) {
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    EXPECT_THROW(cli::Fixed(bad, 2), cli::TFailure) << bad;
    EXPECT_THROW(cli::Finite(bad), cli::TFailure) << bad;
  }
  EXPECT_EQ(cli::Fixed(-0.0001, 2), "0.00");
  EXPECT_EQ(cli::Finite(1e308), 1e308);
}

}  // namespace
