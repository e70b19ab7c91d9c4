// Helpers of the picture command tests: run the program with a chosen
// environment and capture what it says, decode its PNG and WebP files, and
// compare two pictures.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace picturetest {

/// How a run of the program ended.
struct TRun {
  int Status = -1;        ///< exit status, or 128 + signal when killed
  std::string Stderr;
  std::string Stdout;
};

/// Runs the program with Args; Unset names environment variables to remove.
TRun RunProgram(const std::vector<std::string>& Args, const std::vector<std::string>& Unset = {},
                const std::vector<std::string>& Set = {});

/// Starts the program in the background (standard error to StderrPath); with
/// OwnGroup in a process group of its own, so that a signal can be sent to
/// the group as a terminal's Ctrl+C sends it.
pid_t StartProgram(const std::vector<std::string>& Args, const std::string& StderrPath,
                   bool OwnGroup = false);
/// Runs the program with standard error on a terminal of its own (a
/// pseudo-terminal, in a session of its own); Stderr gets what the terminal
/// showed (line ends as "\r\n").
TRun RunProgramOnTerminal(const std::vector<std::string>& Args);
/// Waits for a started program; its status as RunProgram reports it.
int WaitProgram(pid_t Pid);

/// A decoded picture: rows top down, RGBA.
struct TPicture {
  int Width = 0, Height = 0;
  bool HasAlpha = false;
  std::vector<std::uint8_t> Rgba;
  const std::uint8_t* At(int X, int Y) const {
    return Rgba.data() + (static_cast<std::size_t>(Y) * Width + X) * 4;
  }
};

/// Decodes a PNG file; false (with Error) when it is not a whole, valid PNG.
bool ReadPng(const std::string& Path, TPicture& Out, std::string* Error = nullptr);
/// Runs `render -o File Args…` without a display (as a user without one
/// would) and reads back its picture: "" where both worked, else what
/// failed, the program's standard error or the PNG's fault.
std::string RenderPicture(const std::vector<std::string>& Args, const std::string& File, TPicture& Out);
/// Writes Picture as an 8-bit RGB (or RGBA, when it has alpha) PNG; false
/// when the file cannot be written.
bool WritePng(const std::string& Path, const TPicture& Picture);

/// Frame count, canvas size and loop count of an animated WebP, read with
/// libwebp's demuxer; false when the file is not a valid WebP.
struct TAnimationInfo {
  int Frames = 0, Width = 0, Height = 0, Loops = -1;
  std::vector<int> DurationsMs;
};
bool ReadWebPInfo(const std::string& Path, TAnimationInfo& Out);
bool DecodeWebPInfo(const std::string& Bytes, TAnimationInfo& Out);
/// Every frame of an animated WebP as shown (composed on the canvas), with
/// libwebp's animation decoder; false when the file does not decode.
bool ReadWebPFrames(const std::string& Path, std::vector<TPicture>& Out);
bool DecodeWebPFrames(const std::string& Bytes, std::vector<TPicture>& Out);

/// How far apart two pictures of one size are, channel by channel.
struct TDifference {
  double MeanAbs = 0;        ///< mean absolute difference per channel (alpha only when
                             ///< either picture has it), levels
  double WithinFraction = 0; ///< pixels whose every channel is within the tolerance
  int Max = 0;
  long Differing = 0;        ///< pixels with a channel beyond the tolerance (all when the sizes differ)
  long Pixels = 0;           ///< pixels compared: none when the sizes differ
};
TDifference Compare(const TPicture& A, const TPicture& B, int Tolerance);

/// What a failed picture check shows: writes Stem-expected.png,
/// Stem-actual.png and Stem-diff.png (the expected picture greyed, every
/// pixel with a channel more than Tolerance apart in red) and returns one
/// line with the count of differing pixels and the three files' names.
std::string ExplainDifference(const TPicture& Expected, const TPicture& Actual, int Tolerance,
                              const std::string& Stem);

/// How near two pictures of one size must be to count as the same: every
/// pixel but a Share of them within Levels in every channel, and the mean
/// difference per channel at most MeanAbs.
struct TPictureTolerance {
  int Levels = 0;
  double Share = 0;
  double MeanAbs = std::numeric_limits<double>::infinity();
};
/// Pixel for pixel.
constexpr TPictureTolerance kExactPicture{0, 0, std::numeric_limits<double>::infinity()};
/// Two drawings of one state by the same software renderer along two paths
/// (the window's multisampled visual on the X server against the offscreen
/// context of `render`): the same triangles, their edges perhaps resolved a
/// little differently. With Mesa 22.3.6's llvmpipe they are the same pixel
/// for pixel (mean 0, no pixel beyond 8 levels); the limits, as these
/// comparisons have always had them, leave room for a Mesa that smooths
/// edges another way (along the edges only: at most 0.5 % of the pixels,
/// 3224 of the 1469 × 439 view).
constexpr TPictureTolerance kSameDrawing{8, 0.005, 1.0};

/// Whether a comparison made at T.Levels (Compare(A, B, T.Levels)) is within T.
bool Within(const TDifference& D, const TPictureTolerance& T);

/// Success when Actual is Expected within T. A failure says how far apart
/// they are (the mean difference and the count of differing pixels, each
/// against its limit) and writes Stem-expected.png, Stem-actual.png and
/// Stem-diff.png (as ExplainDifference).
::testing::AssertionResult SamePicture(const TPicture& Expected, const TPicture& Actual, const TPictureTolerance& T,
                                       const std::string& Stem);

/// Where the running test's failure pictures named Label go: a folder of
/// the test's own under the test temporary folder, made when needed.
std::string FailureStem(const std::string& Label);

std::string ReadFile(const std::string& Path);
/// A fresh empty directory under the test's temporary directory.
std::string FreshDirectory(const std::string& Name);

}  // namespace picturetest
