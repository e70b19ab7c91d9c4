// valvegear frames into its smaller files, run as the real program: a WebM
// video read back by ffprobe has the frames, size, rate and duration asked
// for, decodes whole without a complaint from ffmpeg, and has the same bytes
// for any number of workers; a lossy WebP shows the lossless
// frames within a small difference; and --positions makes one clip per
// listed position, each a whole number of turns, the crank turning the way
// the window turns it at each.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "PictureFiles.h"
#include "RunProgram.h"

namespace {

using picturetest::FreshDirectory;
using picturetest::ReadFile;
using picturetest::RunProgram;
using picturetest::TPicture;

/// ffprobe's view of a video's only stream and of the file's duration:
/// "key=value" lines.
std::string Probe(const std::string& Path) {
  const auto run = testing_support::RunProgram(
      FFPROBE_PROGRAM,
      {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
       "stream=codec_name,width,height,r_frame_rate,nb_read_frames:format=duration", "-of",
       "default=noprint_wrappers=1", Path});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "") << "ffprobe found faults";
  return run.Out;
}

/// What ffmpeg reports while it decodes every frame of a video: nothing for
/// a sound file.
std::string DecodeComplaints(const std::string& Path) {
  const auto run = testing_support::RunProgram(FFMPEG_PROGRAM,
                                               {"-v", "error", "-i", Path, "-f", "null", "-"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  return run.Out + run.Err;
}

TEST(FramesVideo, FfprobeReadsTheAskedFramesSizeAndRate) {
  const std::string dir = FreshDirectory("frames-webm");
  struct TCase {
    std::vector<std::string> Args;
    int Frames, Width, Height;
    const char* Rate;
    const char* Duration;  // seconds: the frames at the rate, to the millisecond
  };
  const TCase cases[] = {
      {{"--frames-per-turn", "60", "--size", "320x96"}, 60, 320, 96, "50/1", "1.200000"},
      // An odd size: the chroma planes round up.
      {{"--fps", "25", "--size", "201x75", "--quality", "90"}, 58, 201, 75, "25/1", "2.320000"},
      {{"--fps", "30", "--turns", "2", "--size", "160x48", "--quality", "1"}, 140, 160, 48, "30/1",
       "4.667000"},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> args{"frames", "-o", dir + "/a.webm"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const auto run = RunProgram(args);
    ASSERT_EQ(run.Status, 0) << run.Stderr;
    std::ostringstream expected;
    expected << "codec_name=vp9\nwidth=" << c.Width << "\nheight=" << c.Height
             << "\nr_frame_rate=" << c.Rate << "\nnb_read_frames=" << c.Frames
             << "\nduration=" << c.Duration << "\n";
    EXPECT_EQ(Probe(dir + "/a.webm"), expected.str());
    EXPECT_EQ(DecodeComplaints(dir + "/a.webm"), "");
  }
}

// More pieces than workers, the last one short: the file is the same for any
// number of workers.
TEST(FramesVideo, AnyNumberOfJobsGivesTheSameBytes) {
  const std::string dir = FreshDirectory("frames-webm-jobs");
  for (const char* jobs : {"1", "4"}) {
    const auto run = RunProgram({"frames", "-o", dir + "/v" + jobs + ".webm", "--jobs", jobs,
                                 "--frames-per-turn", "130", "--size", "240x72"});
    ASSERT_EQ(run.Status, 0) << run.Stderr;
  }
  const std::string one = ReadFile(dir + "/v1.webm");
  EXPECT_FALSE(one.empty());
  EXPECT_EQ(one, ReadFile(dir + "/v4.webm"));
}

// Lossy frames stay close to the lossless ones: the same count, each frame
// within a small mean difference; and the file is smaller.
TEST(FramesLossyWebP, EachFrameIsNearTheLosslessOne) {
  const std::string dir = FreshDirectory("frames-lossy");
  const std::vector<std::string> common{"--frames-per-turn", "12", "--position", "150",
                                        "--size", "600x180"};
  auto make = [&](const std::string& Name, std::vector<std::string> Extra) {
    std::vector<std::string> args{"frames", "-o", dir + "/" + Name};
    args.insert(args.end(), common.begin(), common.end());
    args.insert(args.end(), Extra.begin(), Extra.end());
    const auto run = RunProgram(args);
    EXPECT_EQ(run.Status, 0) << run.Stderr;
  };
  make("lossless.webp", {});
  make("lossy.webp", {"--quality", "60", "--jobs", "1"});
  make("lossy3.webp", {"--quality", "60", "--jobs", "3"});
  EXPECT_EQ(ReadFile(dir + "/lossy.webp"), ReadFile(dir + "/lossy3.webp"));
  EXPECT_LT(ReadFile(dir + "/lossy.webp").size(), ReadFile(dir + "/lossless.webp").size());
  std::vector<TPicture> exact, lossy;
  ASSERT_TRUE(picturetest::ReadWebPFrames(dir + "/lossless.webp", exact));
  ASSERT_TRUE(picturetest::ReadWebPFrames(dir + "/lossy.webp", lossy));
  ASSERT_EQ(exact.size(), 12u);
  ASSERT_EQ(lossy.size(), exact.size());
  for (std::size_t i = 0; i < exact.size(); ++i) {
    const auto d = picturetest::Compare(lossy[i], exact[i], 24);
    // Lossy coding blurs the thin rods' edges most; the flat parts and the
    // background stay within a few levels.
    EXPECT_LT(d.MeanAbs, 5.0) << "frame " << i;
    EXPECT_GT(d.WithinFraction, 0.9) << "frame " << i;
    if (i > 0) {
      // Not merely near some frame: nearer its own than the one before.
      EXPECT_LT(d.MeanAbs, picturetest::Compare(lossy[i], exact[i - 1], 24).MeanAbs) << i;
    }
  }
}

std::vector<std::vector<double>> PoseRows(const std::string& Csv) {
  std::istringstream in(Csv);
  std::string line;
  std::getline(in, line);
  std::vector<std::vector<double>> rows;
  while (std::getline(in, line)) {
    std::vector<double> row;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) row.push_back(std::stod(cell));
    rows.push_back(row);
  }
  return rows;
}

// A clip of whole turns for each listed position, in the order given, each
// from 0° and turning the way the window turns it at that position.
TEST(FramesPositions, OneClipOfWholeTurnsForEachListedPosition) {
  const std::string dir = FreshDirectory("frames-clips") + "/out";
  const auto run = RunProgram({"frames", "-o", dir + "/", "--positions", "300,-300,0,100",
                               "--frames-per-turn", "4", "--turns", "2", "--size", "40x20"});
  ASSERT_EQ(run.Status, 0) << run.Stderr;
  const auto rows = PoseRows(ReadFile(dir + "/poses.csv"));
  const double positions[] = {300, -300, 0, 100};
  ASSERT_EQ(rows.size(), 4u * 8u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const double p = positions[i / 8];
    const int k = static_cast<int>(i % 8);
    const double angle = std::fmod((p > 0 ? 90.0 : -90.0) * k + 720, 360);
    EXPECT_EQ(rows[i][1], p) << "frame " << i;
    EXPECT_NEAR(rows[i][0], angle, 1e-9) << "frame " << i;
  }
}

}  // namespace
