// valvegear render and valvegear frames, run as the real program without a
// display: the picture equals the window's own view of the same state, the
// pins stand where the pose puts them, sequences have the files, poses and
// bytes they should, an interrupted run leaves only whole files, and bad
// input fails with one line and the right status.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "FormFixture.h"
#include "Headless.h"
#include "Motion.h"
#include "OffscreenRenderer.h"
#include "PictureFiles.h"
#include "ScaledDesign.h"

namespace {

using picturetest::Compare;
using picturetest::ExplainDifference;
using picturetest::FailureStem;
using picturetest::FreshDirectory;
using picturetest::ReadFile;
using picturetest::ReadPng;
using picturetest::RunProgram;
using picturetest::TPicture;
namespace fs = std::filesystem;

const std::vector<std::string> kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY"};

std::vector<std::string> FilesIn(const std::string& Dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(Dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::vector<double>> CsvRows(const std::string& Text, std::string& Header) {
  std::istringstream in(Text);
  std::getline(in, Header);
  std::vector<std::vector<double>> rows;
  for (std::string line; std::getline(in, line);) {
    std::vector<double> row;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) row.push_back(std::stod(cell));
    rows.push_back(row);
  }
  return rows;
}

// --- The picture against the window -------------------------------------------

/// The real window on the headless backend, drawing with the samples its
/// layout asks for (4) the way a window's framebuffer is drawn, or with one
/// when Multisampled() says no.
class WindowWithSamples : public formtest::TFormFixture {
 protected:
  virtual bool Multisampled() const { return true; }
  void SetUp() override {
    tk::headless::UseWindowMultisampling(Multisampled());
    TFormFixture::SetUp();
  }
  void TearDown() override {
    TFormFixture::TearDown();
    tk::headless::UseWindowMultisampling(false);
  }
  /// The view at a preset angle (one of the tool buttons) and a position of
  /// the scroll bar, as the window shows it, rows top down.
  TPicture WindowView(tk::TToolButton* Preset, int Position) {
    Show();
    Form->ScrollBar1->SetPosition(Position);
    Form->ButtonWinkelClick(Preset);
    Form->OpenGLControl1->Repaint();
    TPicture view;
    render::TOffscreenRenderer* context = tk::headless::OffscreenContextOf(Form->OpenGLControl1);
    view.Width = context->Width();
    view.Height = context->Height();
    context->ReadTopDown(view.Rgba);
    return view;
  }
};

struct TWindowState {
  int Preset;  // 0, 90, 180, 270: the tool button of that angle
  int Position;
};

class RenderEqualsWindow : public WindowWithSamples,
                           public ::testing::WithParamInterface<TWindowState> {};

TEST_P(RenderEqualsWindow, AtTheSameState) {
  const TWindowState s = GetParam();
  ASSERT_EQ(Form->OpenGLControl1->ActualSamples(), 4);
  tk::TToolButton* presets[] = {Form->ToolButton3, Form->ToolButton4, Form->ToolButton5,
                                Form->ToolButton6};
  tk::TToolButton* preset = presets[s.Preset / 90];
  ASSERT_EQ(preset->Tag, s.Preset);
  const TPicture window = WindowView(preset, s.Position);
  ASSERT_EQ(Form->CrankAngle, static_cast<float>(s.Preset));

  const std::string dir = FreshDirectory("render-window");
  const std::string file = dir + "/view.png";
  const auto run = RunProgram({"render", "-o", file, "--angle", std::to_string(s.Preset),
                               "--position", std::to_string(s.Position)},
                              kNoDisplay);
  ASSERT_EQ(run.Status, 0) << run.Stderr;
  TPicture picture;
  std::string error;
  ASSERT_TRUE(ReadPng(file, picture, &error)) << error;
  EXPECT_FALSE(picture.HasAlpha);
  ASSERT_EQ(picture.Width, 1469);
  ASSERT_EQ(picture.Height, 439);
  ASSERT_EQ(window.Width, 1469);
  ASSERT_EQ(window.Height, 439);
  EXPECT_TRUE(picturetest::SamePicture(picture, window, picturetest::kSameDrawing, FailureStem("render-window")));
}

INSTANTIATE_TEST_SUITE_P(
    PresetsAndPositions, RenderEqualsWindow,
    ::testing::Values(TWindowState{0, -300}, TWindowState{0, 0}, TWindowState{0, 300},
                      TWindowState{90, -300}, TWindowState{90, 0}, TWindowState{90, 300},
                      TWindowState{180, -300}, TWindowState{180, 0}, TWindowState{180, 300},
                      TWindowState{270, -300}, TWindowState{270, 0}, TWindowState{270, 300}),
    [](const auto& i) {
      return "at" + std::to_string(i.param.Preset) + "deg_position" +
             (i.param.Position < 0 ? "m" : "") + std::to_string(std::abs(i.param.Position));
    });

// Drawn flipped with 4 samples or plainly with 1, the view reads the right
// way up both ways: glReadPixels (rows from the bottom) and the top-down read
// of the picture files agree, and the corners show the background's corner
// colours (the window's view is covered by the mechanism nowhere near them).
class UprightView : public WindowWithSamples, public ::testing::WithParamInterface<bool> {
 protected:
  bool Multisampled() const override { return GetParam(); }
};

TEST_P(UprightView, BothReadsSeeTheBackgroundsCorners) {
  Show();
  Form->OpenGLControl1->Repaint();
  render::TOffscreenRenderer* context = tk::headless::OffscreenContextOf(Form->OpenGLControl1);
  ASSERT_EQ(context->Samples(), GetParam() ? 4 : 1);
  EXPECT_EQ(context->Flipped(), GetParam());
  std::vector<std::uint8_t> topDown;
  context->ReadTopDown(topDown);
  const int w = context->Width(), h = context->Height();
  struct TCorner {
    int X, Y;           // from the bottom left
    float R, G, B;      // the background's colour there
  };
  for (const TCorner c : {TCorner{0, 0, 0.4f, 0.2f, 0.3f}, TCorner{w - 1, 0, 0.45f, 0.25f, 0.3f},
                          TCorner{w - 1, h - 1, 0.4f, 0.25f, 0.53f},
                          TCorner{0, h - 1, 0.45f, 0.2f, 0.35f}}) {
    const auto gl = PixelAt(c.X, c.Y);
    const std::uint8_t* file = topDown.data() + (static_cast<std::size_t>(h - 1 - c.Y) * w + c.X) * 4;
    const float expected[3] = {c.R, c.G, c.B};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(gl[k], file[k]) << "corner " << c.X << "," << c.Y << " channel " << k;
      EXPECT_NEAR(gl[k], expected[k] * 255, 2.5) << "corner " << c.X << "," << c.Y << " channel " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SamplesAndFlip, UprightView, ::testing::Bool(),
                         [](const auto& i) { return i.param ? "FourSamplesFlipped" : "OneSample"; });

// The transparent background keeps the mechanism and clears the rest: the
// mechanism's pixels equal the gradient picture's, the background's are
// clear; only the slot outlines about the rear wheel gain an edge.
TEST(RenderBackground, TransparentKeepsTheMechanismOnly) {
  const std::string dir = FreshDirectory("render-background");
  for (const char* background : {"gradient", "transparent"})
    ASSERT_EQ(RunProgram({"render", "-o", dir + "/" + background + ".png", "--size", "400x200",
                          "--angle", "40", "--background", background})
                  .Status,
              0);
  TPicture gradient, clear;
  ASSERT_TRUE(ReadPng(dir + "/gradient.png", gradient));
  ASSERT_TRUE(ReadPng(dir + "/transparent.png", clear));
  ASSERT_TRUE(clear.HasAlpha);
  // The rear axle's pixel and the slot outlines' band about it (1.2 to 1.6
  // wheel radii, two pixels more each way for the edge's width), in the
  // default view.
  const gear::TDesign& d = gear::BuiltInDesign();
  const double perMm = 0.0007 * 200 / 2;
  const double axleX = 200 + (-2 * d.AxleSpacing) * perMm, axleY = 100;
  auto inSlotBand = [&](int X, int Y) {
    const double r = std::hypot(X + 0.5 - axleX, Y + 0.5 - axleY) / perMm;
    return r > 1.2 * d.WheelRadius - 2 / perMm && r < 1.6 * d.WheelRadius + 2 / perMm;
  };
  std::size_t opaque = 0, transparent = 0, mismatched = 0, edged = 0;
  for (int y = 0; y < clear.Height; ++y)
    for (int x = 0; x < clear.Width; ++x) {
      const std::uint8_t* c = clear.At(x, y);
      const std::uint8_t* g = gradient.At(x, y);
      if (c[3] == 255) {
        ++opaque;
        const bool differs = std::abs(c[0] - g[0]) + std::abs(c[1] - g[1]) + std::abs(c[2] - g[2]) > 0;
        if (differs && inSlotBand(x, y))
          ++edged;
        else
          mismatched += differs;
      } else if (c[3] == 0) {
        ++transparent;
      }
    }
  EXPECT_GT(edged, 50u);
  const double pixels = 400.0 * 200.0;
  EXPECT_GT(opaque / pixels, 0.1);
  EXPECT_GT(transparent / pixels, 0.5);
  EXPECT_EQ(mismatched, 0u);
  // A corner shows only background.
  EXPECT_EQ(clear.At(0, 0)[3], 0);
  EXPECT_EQ(gradient.At(0, 0)[3], 255);
}

// --- The crank pin stands where the pose says -----------------------------------

// Centred on the pose's crank pin at zoom 8, the eyes of the coupling and main
// rods (75 mm outer radius, a hole of half that) make a red ring around the
// middle of the picture; centred 40 mm off, the ring is not there. (At these
// states no other part crosses the ring; at 333° the eccentric rod does.)
bool RingAround(const TPicture& P, double RadiusPx) {
  for (int k = 0; k < 16; ++k) {
    const double a = k * M_PI / 8;
    const int x = static_cast<int>(std::floor(P.Width / 2.0 + RadiusPx * std::cos(a)));
    const int y = static_cast<int>(std::floor(P.Height / 2.0 - RadiusPx * std::sin(a)));
    const std::uint8_t* c = P.At(x, y);
    if (!(c[0] >= 150 && c[0] - c[1] >= 100 && c[0] - c[2] >= 100)) return false;
  }
  return true;
}

TEST(RenderProbe, TheCrankPinIsWhereThePoseSays) {
  const std::string dir = FreshDirectory("render-probe");
  auto motion = gear::MakeMotion(gear::TKinematics::Approximate, gear::BuiltInDesign());
  const double zoom = 8, scale = 0.0007 * zoom;  // view units per mm
  const double pxPerMm = scale * 200 / 2;        // 200 pixels show 2 view units
  struct TCase {
    double Angle, Position;
  };
  for (const TCase c : {TCase{30, 0}, TCase{135, 300}, TCase{250, -300}, TCase{300, 150}}) {
    gear::TJoints joints;
    motion->Pose(c.Angle, c.Position, joints);
    for (const double offset : {0.0, 40.0}) {
      std::ostringstream pan;
      pan.precision(17);
      pan << -scale * (joints.CrankPin.X + offset) << "," << -scale * joints.CrankPin.Y;
      const std::string file = dir + "/pin.png";
      const auto run = RunProgram({"render", "-o", file, "--size", "200x200", "--zoom", "8",
                                   "--pan", pan.str(), "--angle", std::to_string(c.Angle),
                                   "--position", std::to_string(c.Position)});
      ASSERT_EQ(run.Status, 0) << run.Stderr;
      TPicture picture;
      ASSERT_TRUE(ReadPng(file, picture));
      EXPECT_EQ(RingAround(picture, 56 * pxPerMm), offset == 0)
          << "angle " << c.Angle << ", position " << c.Position << ", centre " << offset
          << " mm off the pose's crank pin";
    }
  }
}

// --- A gear of any size ------------------------------------------------------------

/// The box of a picture's drawn (not transparent) pixels and their share of it.
struct TDrawn {
  int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;
  double Coverage = 0;
};
TDrawn Drawn(const TPicture& P) {
  TDrawn d;
  std::size_t count = 0;
  for (int y = 0; y < P.Height; ++y)
    for (int x = 0; x < P.Width; ++x)
      if (P.At(x, y)[3] > 0) {
        ++count;
        d.Left = std::min(d.Left, x);
        d.Right = std::max(d.Right, x);
        d.Top = std::min(d.Top, y);
        d.Bottom = std::max(d.Bottom, y);
      }
  d.Coverage = static_cast<double>(count) / (static_cast<double>(P.Width) * P.Height);
  return d;
}

// Fitted to the picture, a gear a thousandth, a hundredth or 160 times its
// default size (every length of the built-in design, or of a linkage whose
// lengths are all parameters) looks as the gear at its own size: the drawn
// pixels fill the same box, as many of them. With widths fixed in mm the
// smallest was one blob of eyes, the largest hairlines.
TEST(RenderFit, AGearOfAnySizeLooksAsAtItsDefaultSize) {
  const std::string dir = FreshDirectory("render-sizes");
  const std::string linkage = dir + "/scalable.json";
  std::ofstream(linkage) << testing_support::kScalableLinkage;
  auto designFile = [&](bool BuiltIn, double K) {
    const std::string path = dir + "/" + (BuiltIn ? "built-in-" : "linkage-") + std::to_string(K) + ".json";
    std::ofstream(path) << (BuiltIn ? gear::DesignToJson(testing_support::ScaledBuiltIn(K))
                                    : testing_support::ScaledLinkageDesign(linkage, K));
    return path;
  };
  auto render = [&](const std::string& Design, TDrawn& Out) {
    const std::string png = Design + ".png";
    const auto run = RunProgram({"render", "-o", png, "--design", Design, "--kinematics", "exact", "--fit",
                                 "--angle", "30", "--background", "transparent",
                                 "--size", "800x300"});
    ASSERT_EQ(run.Status, 0) << run.Stderr;
    TPicture picture;
    ASSERT_TRUE(ReadPng(png, picture));
    Out = Drawn(picture);
  };
  for (const bool builtIn : {true, false}) {
    TDrawn reference;
    render(designFile(builtIn, 1), reference);
    ASSERT_GT(reference.Coverage, 0.1);
    for (const double k : {0.001, 0.01, 160.0}) {
      SCOPED_TRACE(std::string(builtIn ? "built-in" : "linkage") + " ×" + std::to_string(k));
      TDrawn scaled;
      render(designFile(builtIn, k), scaled);
      EXPECT_NEAR(scaled.Left, reference.Left, 2);
      EXPECT_NEAR(scaled.Right, reference.Right, 2);
      EXPECT_NEAR(scaled.Top, reference.Top, 2);
      EXPECT_NEAR(scaled.Bottom, reference.Bottom, 2);
      EXPECT_NEAR(scaled.Coverage, reference.Coverage, 0.02 * reference.Coverage);
    }
  }
  if (!HasFailure()) fs::remove_all(dir);  // kept to be looked at when it fails
}

// --- Sequences ---------------------------------------------------------------------

TEST(Frames, DirectoryHoldsEveryFrameAndThePoseOfEach) {
  const std::string dir = FreshDirectory("frames-dir") + "/out";
  const auto run = RunProgram({"frames", "-o", dir + "/", "--frames-per-turn", "12", "--turns",
                               "2", "--positions", "-300:300", "--size", "160x48", "--jobs",
                               "3"});
  ASSERT_EQ(run.Status, 0) << run.Stderr;
  EXPECT_EQ(run.Stderr, "") << "no progress bar when standard error is no terminal";
  std::vector<std::string> expected;
  for (int i = 0; i < 24; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%05d.png", i);
    expected.push_back(name);
  }
  expected.push_back("poses.csv");
  ASSERT_EQ(FilesIn(dir), expected);
  for (int i = 0; i < 24; ++i) {
    TPicture frame;
    ASSERT_TRUE(ReadPng(dir + "/" + expected[static_cast<std::size_t>(i)], frame));
    EXPECT_EQ(frame.Width, 160);
    EXPECT_EQ(frame.Height, 48);
  }

  std::string header;
  const auto rows = CsvRows(ReadFile(dir + "/poses.csv"), header);
  std::string columns = "crank_deg,position";
  for (const char* name : gear::TJoints::kPointNames)
    columns += std::string(",") + name + "_x," + name + "_y";
  columns += ",slot_deg";
  EXPECT_EQ(header, columns);
  ASSERT_EQ(rows.size(), 24u);
  auto motion = gear::MakeMotion(gear::TKinematics::Approximate, gear::BuiltInDesign());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    ASSERT_EQ(row.size(), 2 + 2 * gear::TJoints::kPointCount + 1);
    // The reverser sweeps linearly from -300 to 300 (the two-number form of
    // --positions is a sweep); from the first frame at 0° the crank turns
    // 30° a frame, each frame the way the window turns it at that frame's
    // position: clockwise (the angle falling) at 0 and below, anticlockwise
    // above.
    EXPECT_NEAR(row[1], -300 + 600.0 * static_cast<double>(i) / 23, 1e-6);  // 10 digits
    if (i == 0) {
      EXPECT_EQ(row[0], 0);
    } else {
      const double step = row[1] > 0 ? 30 : -30;
      EXPECT_NEAR(row[0], std::fmod(rows[i - 1][0] + step + 360, 360), 1e-6) << "frame " << i;
    }
    gear::TJoints joints;
    motion->Pose(row[0], row[1], joints);
    const auto points = joints.Points();
    for (std::size_t k = 0; k < points.size(); ++k) {
      // The table gives 1e-7 mm, as `poses` does.
      EXPECT_NEAR(row[2 + 2 * k], points[k]->X, 6e-8) << "frame " << i << ", " << gear::TJoints::kPointNames[k];
      EXPECT_NEAR(row[3 + 2 * k], points[k]->Y, 6e-8) << "frame " << i << ", " << gear::TJoints::kPointNames[k];
    }
    EXPECT_NEAR(row.back(), joints.SlotDeg, 6e-8);
  }
}

// The animation is encoded in pieces by the workers: more than two of them
// here, with the last one short, so that a piece starts after a piece drawn
// by another worker.
TEST(Frames, AnyNumberOfJobsGivesTheSameBytes) {
  for (const char* background : {"gradient", "transparent"}) {
    SCOPED_TRACE(background);
    const std::string dir = FreshDirectory("frames-jobs");
    const std::vector<std::string> common{"--frames-per-turn", "60", "--position", "200",
                                          "--size", "300x120", "--background", background};
    auto run = [&](const std::string& Output, const char* Jobs) {
      std::vector<std::string> args{"frames", "-o", dir + "/" + Output, "--jobs", Jobs};
      args.insert(args.end(), common.begin(), common.end());
      return RunProgram(args);
    };
    for (const char* jobs : {"1", "4"}) {
      const auto a = run(std::string("png") + jobs + "/", jobs);
      ASSERT_EQ(a.Status, 0) << a.Stderr;
    }
    for (const char* jobs : {"1", "3"}) {
      const auto b = run(std::string("anim") + jobs + ".webp", jobs);
      ASSERT_EQ(b.Status, 0) << b.Stderr;
    }
    const auto names = FilesIn(dir + "/png1");
    ASSERT_EQ(names.size(), 61u);
    EXPECT_EQ(FilesIn(dir + "/png4"), names);
    for (const auto& name : names)
      EXPECT_EQ(ReadFile(dir + "/png1/" + name), ReadFile(dir + "/png4/" + name)) << name;
    EXPECT_EQ(ReadFile(dir + "/anim1.webp"), ReadFile(dir + "/anim3.webp"));
    // The animation is lossless and in frame order: as shown, its frames are
    // the PNGs, pixel for pixel.
    std::vector<TPicture> frames;
    ASSERT_TRUE(picturetest::ReadWebPFrames(dir + "/anim3.webp", frames));
    ASSERT_EQ(frames.size(), 60u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      TPicture png;
      ASSERT_TRUE(ReadPng(dir + "/png1/" + names[i], png));
      EXPECT_TRUE(frames[i].Rgba == png.Rgba)
          << "frame " << i << ": " << ExplainDifference(png, frames[i], 0, FailureStem("frame-" + std::to_string(i)));
    }
  }
}

TEST(Frames, WebPDecodesToTheAskedFramesAndSize) {
  const std::string dir = FreshDirectory("frames-webp");
  struct TCase {
    std::vector<std::string> Args;
    int Frames, Width, Height;
    double Fps;
  };
  const TCase cases[] = {
      {{"--frames-per-turn", "10", "--size", "240x90"}, 10, 240, 90, 50},
      // 25 frames a second at the window's crank speed: 58 frames a turn.
      {{"--fps", "25", "--size", "120x40", "--samples", "1"}, 58, 120, 40, 25},
      // 30 a second: 70 frames of 33 or 34 ms, as the frames' times round.
      {{"--fps", "30", "--size", "120x40", "--samples", "1"}, 70, 120, 40, 30},
      {{"--frames-per-turn", "4", "--turns", "3"}, 12, 1469, 439, 50},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> args{"frames", "-o", dir + "/a.webp"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const auto run = RunProgram(args);
    ASSERT_EQ(run.Status, 0) << run.Stderr;
    picturetest::TAnimationInfo info;
    ASSERT_TRUE(picturetest::ReadWebPInfo(dir + "/a.webp", info));
    EXPECT_EQ(info.Frames, c.Frames);
    EXPECT_EQ(info.Width, c.Width);
    EXPECT_EQ(info.Height, c.Height);
    EXPECT_EQ(info.Loops, 0) << "loops for ever";
    ASSERT_EQ(info.DurationsMs.size(), static_cast<std::size_t>(c.Frames));
    auto startMs = [&](int Frame) { return std::lround(Frame * 1000 / c.Fps); };
    for (int i = 0; i < c.Frames; ++i)
      EXPECT_EQ(info.DurationsMs[static_cast<std::size_t>(i)], startMs(i + 1) - startMs(i))
          << "frame " << i;
  }
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"a.webp"}) << "no temporary file left";
}

// How soon a stopped run ends: each worker first finishes the frame it is
// drawing and encoding, seconds on a machine loaded by the rest of the suite
// (and other builds), where the whole run would take many minutes.
constexpr auto kStopsWithin = std::chrono::seconds(20);

// A long run stopped by a signal: it stops soon, says how many frames it
// wrote, leaves only whole files and reports the signal in its status.
// SIGINT goes to the whole process group, workers and all, as a terminal's
// Ctrl+C sends it; SIGTERM to the program alone, as kill sends it.
TEST(Frames, AStoppedRunLeavesOnlyWholeFrames) {
  for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    const std::string dir = FreshDirectory("frames-stop") + "/out";
    const std::string log = dir + ".log";
    const pid_t pid = picturetest::StartProgram(
        {"frames", "-o", dir + "/", "--turns", "100", "--size", "1469x439", "--jobs", "2"}, log,
        /*OwnGroup=*/true);
    // Wait for the first frames.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline &&
           (!fs::exists(dir) || FilesIn(dir).size() < 3))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(signal == SIGINT ? -pid : pid, signal);
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(picturetest::WaitProgram(pid), status);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, kStopsWithin);
    std::size_t frames = 0;
    for (const auto& name : FilesIn(dir)) {
      if (name == "poses.csv") continue;
      ASSERT_EQ(name.rfind("frame_", 0), 0u) << "a stray file: " << name;
      TPicture frame;
      std::string error;
      EXPECT_TRUE(ReadPng(dir + "/" + name, frame, &error)) << name << ": " << error;
      ++frames;
    }
    EXPECT_GE(frames, 3u);
    EXPECT_LT(frames, 11600u);
    const std::string said = ReadFile(log);
    EXPECT_NE(said.find("interrupted: " + std::to_string(frames) + " of 11600 frames written"),
              std::string::npos)
        << said;
  }
}

// A stopped animation is not written at all, nor anything in its place,
// while pieces are being encoded and joined.
TEST(Frames, AStoppedAnimationIsNotWritten) {
  for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    // Long enough for the first pieces to come in (half a second brings
    // some ten here); a slower build (a sanitizer's, a loaded machine) is
    // given longer when none had.
    for (const int waitMs : {500, 2500, 10000, 30000}) {
      const std::string dir = FreshDirectory("frames-stop-webp");
      const std::string log = dir + ".log";
      const pid_t pid = picturetest::StartProgram(
          {"frames", "-o", dir + "/a.webp", "--turns", "100", "--size", "1469x439", "--jobs", "3"},
          log, /*OwnGroup=*/true);
      std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
      kill(signal == SIGINT ? -pid : pid, signal);
      const auto sent = std::chrono::steady_clock::now();
      EXPECT_EQ(picturetest::WaitProgram(pid), status);
      EXPECT_LT(std::chrono::steady_clock::now() - sent, kStopsWithin);
      EXPECT_TRUE(FilesIn(dir).empty());
      const std::string said = ReadFile(log);
      EXPECT_NE(said.find(" of 11600 frames encoded, " + dir + "/a.webp not written"),
                std::string::npos)
          << said;
      if (said.find("interrupted: 0 of") == std::string::npos) break;
      EXPECT_NE(waitMs, 30000) << "stopped before any frame: " << said;
    }
  }
}

// On a terminal, standard error shows a progress bar that ends full with the
// count; standard output stays empty. (Off a terminal nothing is shown: see
// DirectoryHoldsEveryFrameAndThePoseOfEach.)
TEST(Frames, ProgressBarOnATerminal) {
  for (const char* target : {"/seq/", "/a.webp"}) {
    const std::string dir = FreshDirectory("frames-terminal");
    const auto run = picturetest::RunProgramOnTerminal(
        {"frames", "-o", dir + target, "--frames-per-turn", "20", "--size", "160x48", "--jobs", "2"});
    SCOPED_TRACE(target);
    ASSERT_EQ(run.Status, 0) << run.Stderr;
    EXPECT_EQ(run.Stdout, "");
    EXPECT_EQ(run.Stderr.rfind("\r[", 0), 0u) << run.Stderr;
    const std::string full = "\r[" + std::string(30, '#') + "] 20/20 frames, ";
    const auto last = run.Stderr.rfind("\r[");
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(run.Stderr.compare(last, full.size(), full), 0) << run.Stderr;
    EXPECT_NE(run.Stderr.find(" frames/s, 0:00 left"), std::string::npos) << run.Stderr;
    // The bar's line is ended, so that the shell's prompt starts afresh.
    EXPECT_EQ(run.Stderr.substr(run.Stderr.size() - 2), "\r\n") << run.Stderr;
  }
}

// --- Bad input ---------------------------------------------------------------------

struct TBadCase {
  const char* Name;
  std::vector<std::string> Args;  // "@" stands for the scratch directory
  int Status;
  const char* Says;
};

class BadInput : public ::testing::TestWithParam<TBadCase> {};

TEST_P(BadInput, OneLineTheRightStatusAndNothingWritten) {
  const TBadCase& c = GetParam();
  const std::string dir = FreshDirectory(std::string("bad-") + c.Name);
  { std::ofstream(dir + "/not-a-directory") << "x"; }
  fs::create_directory(dir + "/full");
  { std::ofstream(dir + "/full/keep.txt") << "x"; }
  const auto before = FilesIn(dir);
  std::vector<std::string> args;
  for (std::string a : c.Args) {
    if (const auto at = a.find('@'); at != std::string::npos) a.replace(at, 1, dir);
    args.push_back(a);
  }
  const auto run = RunProgram(args, kNoDisplay);
  EXPECT_EQ(run.Status, c.Status) << run.Stderr;
  EXPECT_EQ(run.Stderr.rfind("valvegear: ", 0), 0u) << run.Stderr;
  EXPECT_EQ(std::count(run.Stderr.begin(), run.Stderr.end(), '\n'), 1) << run.Stderr;
  EXPECT_NE(run.Stderr.find(c.Says), std::string::npos) << run.Stderr;
  EXPECT_EQ(run.Stdout, "");
  EXPECT_EQ(FilesIn(dir), before) << "something was written";
  EXPECT_EQ(FilesIn(dir + "/full"), std::vector<std::string>{"keep.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    Commands, BadInput,
    ::testing::Values(
        TBadCase{"size_zero", {"render", "-o", "@/a.png", "--size", "0x100"}, 2, "--size"},
        TBadCase{"size_negative", {"render", "-o", "@/a.png", "--size", "-5x100"}, 2, "--size"},
        TBadCase{"size_text", {"render", "-o", "@/a.png", "--size", "widex100"}, 2, "--size"},
        TBadCase{"size_huge", {"render", "-o", "@/a.png", "--size", "16385x100"}, 2, "16384"},
        TBadCase{"samples_3", {"render", "-o", "@/a.png", "--samples", "3"}, 2, "--samples"},
        TBadCase{"samples_16", {"frames", "-o", "@/d/", "--samples", "16"}, 2, "--samples"},
        TBadCase{"extension", {"render", "-o", "@/a.jpg"}, 2, ".png"},
        TBadCase{"extension_alone", {"render", "-o", "@/.png"}, 2, ".png"},
        TBadCase{"no_directory", {"render", "-o", "@/missing/a.png"}, 1, "missing"},
        TBadCase{"kinematics", {"render", "-o", "@/a.png", "--kinematics", "fast"}, 2, "fast"},
        TBadCase{"background", {"render", "-o", "@/a.png", "--background", "blue"}, 2, "blue"},
        TBadCase{"zoom", {"render", "-o", "@/a.png", "--zoom", "0"}, 2, "--zoom"},
        TBadCase{"pan", {"render", "-o", "@/a.png", "--pan", "0.5"}, 2, "--pan"},
        TBadCase{"angle", {"render", "-o", "@/a.png", "--angle", "nan"}, 2, "--angle"},
        TBadCase{"position", {"render", "-o", "@/a.png", "--position", "301"}, 2, "--position"},
        TBadCase{"frames_extension", {"frames", "-o", "@/a.gif"}, 2, "neither"},
        TBadCase{"frames_extension_alone", {"frames", "-o", "@/.webp"}, 2, "neither"},
        TBadCase{"not_empty", {"frames", "-o", "@/full/"}, 2, "--force"},
        TBadCase{"not_a_directory", {"frames", "-o", "@/not-a-directory"}, 2, "not a directory"},
        TBadCase{"under_a_file", {"frames", "-o", "@/not-a-directory/d/"}, 1, "cannot create"},
        TBadCase{"jobs", {"frames", "-o", "@/d/", "--jobs", "0"}, 2, "--jobs"},
        TBadCase{"fps", {"frames", "-o", "@/d/", "--fps", "0"}, 2, "--fps"},
        TBadCase{"rate_twice", {"frames", "-o", "@/d/", "--fps", "25", "--frames-per-turn", "9"},
                 2, "one of them"},
        TBadCase{"positions", {"frames", "-o", "@/d/", "--positions", "-400:0"}, 2, "-300 to 300"},
        TBadCase{"positions_form", {"frames", "-o", "@/d/", "--positions", "1:2:3:4"}, 2, "FROM:TO:STEP"},
        TBadCase{"sweep_form", {"frames", "-o", "@/d/", "--sweep", "0:100:10"}, 2, "FROM:TO"},
        TBadCase{"sweep_range", {"frames", "-o", "@/d/", "--sweep", "0:301"}, 2, "--sweep"},
        TBadCase{"positions_range", {"frames", "-o", "@/d/", "--positions", "0,301"}, 2, "outside"},
        TBadCase{"position_and_sweep", {"frames", "-o", "@/d/", "--position", "1", "--sweep", "0:1"},
                 2, "one of them"},
        TBadCase{"quality_zero", {"frames", "-o", "@/a.webp", "--quality", "0"}, 2, "--quality"},
        TBadCase{"quality_high", {"frames", "-o", "@/a.webm", "--quality", "101"}, 2, "--quality"},
        TBadCase{"quality_png", {"frames", "-o", "@/d/", "--quality", "50"}, 2, "--quality"},
        TBadCase{"webm_transparent", {"frames", "-o", "@/a.webm", "--background", "transparent"},
                 2, "transparency"},
        TBadCase{"webm_no_directory", {"frames", "-o", "@/missing/a.webm"}, 1, "missing"},
        TBadCase{"turns", {"frames", "-o", "@/d/", "--turns", "0"}, 2, "--turns"},
        TBadCase{"webp_no_directory", {"frames", "-o", "@/missing/a.webp"}, 1, "missing"}),
    [](const auto& i) { return std::string(i.param.Name); });

// Samples the driver does not offer: refused with the counts it offers.
TEST(BadSamples, NotOfferedByTheDriverNamesWhatItOffers) {
  const std::vector<int> offered = render::TOffscreenRenderer::OfferedSamples();
  ASSERT_FALSE(offered.empty());
  EXPECT_EQ(offered.front(), 1);
  const std::string dir = FreshDirectory("bad-samples");
  for (int n : {2, 8}) {
    const auto run = RunProgram({"render", "-o", dir + "/a.png", "--samples", std::to_string(n),
                                 "--size", "64x32"});
    if (std::find(offered.begin(), offered.end(), n) != offered.end()) {
      EXPECT_EQ(run.Status, 0) << run.Stderr;
      continue;
    }
    EXPECT_EQ(run.Status, 2);
    std::string list;
    for (int o : offered) list += (list.empty() ? "" : ", ") + std::to_string(o);
    EXPECT_NE(run.Stderr.find("offers " + list + ")"), std::string::npos) << run.Stderr;
    EXPECT_FALSE(fs::exists(dir + "/a.png"));
  }
}

// Without any GL driver (no EGL vendor to load) both commands say so and fail
// with status 1, leaving nothing behind.
TEST(NoDriver, BothCommandsSaySoAndWriteNothing) {
  const std::string dir = FreshDirectory("no-driver");
  const std::vector<std::string> noVendor = {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json"};
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"render", "-o", dir + "/a.png"},
        std::vector<std::string>{"frames", "-o", dir + "/seq/", "--frames-per-turn", "4"},
        std::vector<std::string>{"frames", "-o", dir + "/a.webp", "--frames-per-turn", "4"}}) {
    const auto run = RunProgram(args, kNoDisplay, noVendor);
    EXPECT_EQ(run.Status, 1) << run.Stderr;
    EXPECT_NE(run.Stderr.find("no OpenGL driver"), std::string::npos) << run.Stderr;
    EXPECT_EQ(std::count(run.Stderr.begin(), run.Stderr.end(), '\n'), 1) << run.Stderr;
  }
  EXPECT_TRUE(FilesIn(dir).empty());
}

}  // namespace
