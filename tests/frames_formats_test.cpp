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
      // An odd size grows to even sides (AnOddSizeGrowsToEvenSides).
      {{"--fps", "25", "--size", "201x75", "--quality", "90"}, 58, 202, 76, "25/1", "2.320000"},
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

// A video of an odd size grows to even sides, which players and encoders
// expect, by a column and a row that repeat the picture's edge, and says so
// in one line: ffprobe reads 734 × 220 for 733 × 219, libx264 takes it, and
// its first frame is render's picture of the same state with the column and
// row added (a WebP keeps its odd size: WebP players take any).
TEST(FramesVideo, AnOddSizeGrowsToEvenSides) {
  const std::string dir = FreshDirectory("frames-webm-odd");
  const auto run = RunProgram({"frames", "-o", dir + "/odd.webm", "--size", "733x219",
                               "--frames-per-turn", "4", "--quality", "100"});
  ASSERT_EQ(run.Status, 0) << run.Stderr;
  EXPECT_NE(run.Stderr.find("a WebM video is 734x220, not 733x219"), std::string::npos) << run.Stderr;
  EXPECT_EQ(run.Stderr.find('\n'), run.Stderr.size() - 1) << "one line: " << run.Stderr;
  EXPECT_NE(Probe(dir + "/odd.webm").find("width=734\nheight=220\n"), std::string::npos);

  const auto h264 = testing_support::RunProgram(
      FFMPEG_PROGRAM, {"-v", "error", "-i", dir + "/odd.webm", "-c:v", "libx264", dir + "/odd.mp4"});
  ASSERT_EQ(h264.ExitCode, 0) << h264.Err;
  EXPECT_EQ(h264.Err, "");
  EXPECT_NE(Probe(dir + "/odd.mp4").find("codec_name=h264\nwidth=734\nheight=220\n"), std::string::npos);

  const auto first = testing_support::RunProgram(
      FFMPEG_PROGRAM, {"-v", "error", "-i", dir + "/odd.webm", "-frames:v", "1", dir + "/first.png"});
  ASSERT_EQ(first.ExitCode, 0) << first.Err;
  ASSERT_EQ(RunProgram({"render", "-o", dir + "/drawn.png", "--size", "733x219"}).Status, 0);
  TPicture frame, drawn;
  ASSERT_TRUE(picturetest::ReadPng(dir + "/first.png", frame));
  ASSERT_TRUE(picturetest::ReadPng(dir + "/drawn.png", drawn));
  ASSERT_EQ(frame.Width, 734);
  ASSERT_EQ(frame.Height, 220);
  // The picture of a column (X) or a row (Y) of Picture, as a picture.
  auto strip = [](const TPicture& P, int X0, int Y0, int W, int H) {
    TPicture out;
    out.Width = W;
    out.Height = H;
    for (int y = Y0; y < Y0 + H; ++y)
      for (int x = X0; x < X0 + W; ++x) out.Rgba.insert(out.Rgba.end(), P.At(x, y), P.At(x, y) + 4);
    return out;
  };
  // Within what VP9 at quality 100 keeps: the drawn picture where it was
  // drawn (nearer it than to the view drawn at 734 × 220, which shows a
  // little more and a little smaller), and the last column and row like the
  // ones before them.
  ASSERT_EQ(RunProgram({"render", "-o", dir + "/wider.png", "--size", "734x220"}).Status, 0);
  TPicture wider;
  ASSERT_TRUE(picturetest::ReadPng(dir + "/wider.png", wider));
  const TPicture shown = strip(frame, 0, 0, 733, 219);
  const double fromDrawn = picturetest::Compare(shown, drawn, 24).MeanAbs;
  EXPECT_LT(fromDrawn, 3.0) << picturetest::ExplainDifference(drawn, shown, 24, picturetest::FailureStem("drawn"));
  EXPECT_LT(fromDrawn * 1.3, picturetest::Compare(shown, strip(wider, 0, 0, 733, 219), 24).MeanAbs)
      << picturetest::ExplainDifference(drawn, shown, 24, picturetest::FailureStem("drawn"));
  const struct {
    const char* Name;
    TPicture Last, Before;
  } edges[] = {{"last-column", strip(frame, 733, 0, 1, 220), strip(frame, 732, 0, 1, 220)},
               {"last-row", strip(frame, 0, 219, 734, 1), strip(frame, 0, 218, 734, 1)}};
  for (const auto& e : edges)
    EXPECT_LT(picturetest::Compare(e.Last, e.Before, 24).MeanAbs, 2.0)
        << e.Name << ": " << picturetest::ExplainDifference(e.Before, e.Last, 24, picturetest::FailureStem(e.Name));

  const auto webp = RunProgram({"frames", "-o", dir + "/odd.webp", "--size", "73x21", "--frames-per-turn", "2"});
  ASSERT_EQ(webp.Status, 0) << webp.Stderr;
  EXPECT_EQ(webp.Stderr, "");
  picturetest::TAnimationInfo info;
  ASSERT_TRUE(picturetest::ReadWebPInfo(dir + "/odd.webp", info));
  EXPECT_EQ(info.Width, 73);
  EXPECT_EQ(info.Height, 21);
}

// At a frame rate a turn is a whole number of frames; one line says how far
// that moved the crank's speed from the window's, none when it did not.
TEST(FramesRate, ATurnIsAWholeNumberOfFramesSaidInOneLine) {
  struct TCase {
    const char* Fps;
    int Frames;
    const char* Says;
  } cases[] = {
      {"24", 56, "valvegear: frames: 56 frames a turn at 24 frames a second, the crank 0.57 % slower "
                 "than the window's (2.333 s a turn)\n"},
      {"25", 58, ""},
      {"10", 23, "valvegear: frames: 23 frames a turn at 10 frames a second, the crank 0.87 % faster "
                 "than the window's (2.3 s a turn)\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string("--fps ") + c.Fps);
    const std::string dir = FreshDirectory(std::string("frames-rate-") + c.Fps);
    const auto run = RunProgram({"frames", "-o", dir + "/a.webp", "--fps", c.Fps, "--size", "40x12",
                                 "--samples", "1"});
    ASSERT_EQ(run.Status, 0) << run.Stderr;
    EXPECT_EQ(run.Stderr, c.Says);
    picturetest::TAnimationInfo info;
    ASSERT_TRUE(picturetest::ReadWebPInfo(dir + "/a.webp", info));
    EXPECT_EQ(info.Frames, c.Frames);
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
    const auto explain = [&] {
      return picturetest::ExplainDifference(exact[i], lossy[i], 24,
                                            picturetest::FailureStem("frame-" + std::to_string(i)));
    };
    EXPECT_LT(d.MeanAbs, 5.0) << "frame " << i << ": " << explain();
    EXPECT_GT(d.WithinFraction, 0.9) << "frame " << i << ": " << explain();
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
