// Animated WebP in pieces, without GL: pieces encoded each on their own and
// joined in order decode to every frame as it was given, with its duration,
// on an opaque or a transparent background; a piece that does not fit is
// refused. The same for the pieces of a WebM video: one that does not fit
// is refused and leaves the file as it was. And what the picture tests say
// and write when two pictures differ.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "ImageFiles.h"
#include "PictureFiles.h"
#include "VideoFile.h"

namespace {

constexpr int kWidth = 64, kHeight = 40;

/// Frame Index of a small scene: a background (opaque grey gradient, or
/// transparent black), a block moving 3 pixels a frame and a translucent
/// stripe beside it, as a drawing's antialiased edges are.
render::TImage SceneFrame(int Index, bool Transparent, int Width = kWidth) {
  render::TImage image;
  image.Width = Width;
  image.Height = kHeight;
  image.HasAlpha = Transparent;
  image.Rgba.assign(static_cast<std::size_t>(Width) * kHeight * 4, 0);
  const int left = 4 + (Index * 3) % (Width - 20);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < Width; ++x) {
      std::uint8_t* p = &image.Rgba[(static_cast<std::size_t>(y) * Width + x) * 4];
      if (!Transparent) {
        p[0] = p[1] = p[2] = static_cast<std::uint8_t>(100 + y);
        p[3] = 255;
      }
      if (y >= 10 && y < 22 && x >= left && x < left + 10) {
        p[0] = 200, p[1] = 40, p[2] = static_cast<std::uint8_t>(Index), p[3] = 255;
      } else if (y >= 10 && y < 22 && x == left + 10) {
        p[0] = 90, p[1] = 160, p[2] = 30, p[3] = Transparent ? 70 : 255;
      }
    }
  return image;
}

int TimestampMs(int Index) { return static_cast<int>(std::lround(Index * 1000.0 / 30)); }

/// Frames 0 … Count-1 encoded in pieces and joined.
std::string JoinedAnimation(int Count, bool Transparent) {
  render::TWebPJoin join(kWidth, kHeight);
  int next = 0;
  for (int p = 0; p < render::WebPPieceCount(Count); ++p) {
    const render::TFrameRange range = render::WebPPiece(Count, p);
    EXPECT_EQ(range.Begin, next) << "piece " << p;
    EXPECT_GE(range.End - range.Begin, std::min(Count, 2)) << "piece " << p;
    for (int i = range.Begin; i < range.End; ++i)
      EXPECT_EQ(render::WebPPieceOf(Count, i), p) << "frame " << i;
    next = range.End;
    render::TWebPAnimation piece(kWidth, kHeight);
    for (int i = range.Begin; i < range.End; ++i)
      piece.Add(SceneFrame(i, Transparent), TimestampMs(i));
    join.Append(piece.Finish(TimestampMs(range.End)));
  }
  EXPECT_EQ(next, Count);
  EXPECT_EQ(join.Frames(), Count);
  const std::vector<std::uint8_t> file = join.Finish();
  return std::string(file.begin(), file.end());
}

TEST(WebPPieces, JoinedPiecesDecodeToEveryFrame) {
  // Each piece starts where the one before left the canvas. A frame left
  // over after whole pieces joins the last one: alone it would be a still
  // picture, without a duration. A single frame is a still picture.
  for (int count : {2 * render::kWebPPieceFrames + 7, render::kWebPPieceFrames + 1, 2, 1})
  for (bool transparent : {false, true}) {
    SCOPED_TRACE(std::to_string(count) + (transparent ? " frames, transparent" : " frames, opaque"));
    const std::string file = JoinedAnimation(count, transparent);
    picturetest::TAnimationInfo info;
    ASSERT_TRUE(picturetest::DecodeWebPInfo(file, info));
    EXPECT_EQ(info.Frames, count);
    EXPECT_EQ(info.Width, kWidth);
    EXPECT_EQ(info.Height, kHeight);
    ASSERT_EQ(info.DurationsMs.size(), static_cast<std::size_t>(count));
    if (count > 1) {
      EXPECT_EQ(info.Loops, 0) << "loops for ever";
      // 30 frames a second: 33 or 34 ms, never drifting from the timestamps.
      for (int i = 0; i < count; ++i)
        EXPECT_EQ(info.DurationsMs[static_cast<std::size_t>(i)],
                  TimestampMs(i + 1) - TimestampMs(i))
            << "frame " << i;
    }
    std::vector<picturetest::TPicture> frames;
    ASSERT_TRUE(picturetest::DecodeWebPFrames(file, frames));
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      const picturetest::TPicture& decoded = frames[static_cast<std::size_t>(i)];
      const render::TImage scene = SceneFrame(i, transparent);
      picturetest::TPicture drawn;
      drawn.Width = scene.Width;
      drawn.Height = scene.Height;
      drawn.HasAlpha = scene.HasAlpha;
      drawn.Rgba = scene.Rgba;
      EXPECT_TRUE(decoded.Rgba == drawn.Rgba)
          << "frame " << i << ": "
          << picturetest::ExplainDifference(drawn, decoded, 0, picturetest::FailureStem("frame-" + std::to_string(i)));
    }
  }
}

TEST(WebPPieces, APieceThatDoesNotFitIsRefused) {
  render::TWebPAnimation other(kWidth + 2, kHeight);
  other.Add(SceneFrame(0, false, kWidth + 2), 0);
  EXPECT_THROW(other.Add(SceneFrame(1, false), 20), std::runtime_error) << "a frame of another size";
  const std::vector<std::uint8_t> otherSize = other.Finish(20);
  const std::vector<std::uint8_t> notWebP(200, 7);
  for (const auto* piece : {&otherSize, &notWebP}) {
    render::TWebPJoin join(kWidth, kHeight);
    EXPECT_THROW(join.Append(*piece), std::runtime_error);
    EXPECT_EQ(join.Frames(), 0);
    EXPECT_THROW(join.Finish(), std::runtime_error) << "nothing to write";
  }
  // A still picture has no duration: it stands alone or not at all.
  render::TWebPAnimation still(kWidth, kHeight), two(kWidth, kHeight);
  still.Add(SceneFrame(0, false), 0);
  two.Add(SceneFrame(1, false), 20);
  two.Add(SceneFrame(2, false), 40);
  const std::vector<std::uint8_t> stillFile = still.Finish(20), twoFile = two.Finish(60);
  render::TWebPJoin before(kWidth, kHeight), after(kWidth, kHeight);
  before.Append(stillFile);
  EXPECT_THROW(before.Append(twoFile), std::runtime_error);
  after.Append(twoFile);
  EXPECT_THROW(after.Append(stillFile), std::runtime_error);
  EXPECT_EQ(after.Frames(), 2);
}

/// A piece of a video: frames Begin … End-1 of the scene, 30 a second.
std::vector<std::uint8_t> VideoPiece(int Begin, int End, int Width = kWidth) {
  render::TVideoPiece piece(Width, kHeight, render::kDefaultQuality);
  for (int i = Begin; i < End; ++i) piece.Add(SceneFrame(i, false, Width), TimestampMs(i));
  return piece.Finish(TimestampMs(End));
}

TEST(WebMPieces, APieceThatDoesNotFitIsRefusedAndLeavesTheFileAsItWas) {
  const std::vector<std::uint8_t> first = VideoPiece(0, 5), second = VideoPiece(5, 9);
  std::vector<std::uint8_t> cutShort = second;
  cutShort.resize(cutShort.size() - 20);
  std::vector<std::uint8_t> trailing = second;
  trailing.push_back(0);
  struct TCase {
    const char* Name;
    std::vector<std::uint8_t> Piece;
  };
  const TCase cases[] = {
      {"another size", VideoPiece(5, 9, kWidth + 2)},
      {"not a piece", std::vector<std::uint8_t>(200, 7)},
      {"empty", {}},
      {"cut short", cutShort},
      {"bytes after its end", trailing},
      {"earlier frames again", first},
      {"overlapping frames", VideoPiece(3, 9)},
  };
  render::TWebMJoin plain(kWidth, kHeight, 30);
  plain.Append(first);
  plain.Append(second);
  const std::vector<std::uint8_t> expected = plain.Finish();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    render::TWebMJoin join(kWidth, kHeight, 30);
    join.Append(first);
    EXPECT_THROW(join.Append(c.Piece), std::runtime_error);
    EXPECT_EQ(join.Frames(), 5);
    join.Append(second);
    EXPECT_EQ(join.Frames(), 9);
    EXPECT_TRUE(join.Finish() == expected) << "the refused piece left a trace";
  }
  render::TWebMJoin empty(kWidth, kHeight, 30);
  EXPECT_THROW(empty.Finish(), std::runtime_error) << "nothing to write";
}

// A picture check that fails names the count of differing pixels against
// the most allowed and writes the expected picture, the actual one and
// their difference, which is red exactly where they differ; one within its
// limits passes and writes nothing; pictures of two sizes are named so.
TEST(PictureChecks, AFailureCountsTheDifferingPixelsAndWritesTheDifference) {
  picturetest::TPicture expected;
  expected.Width = 20;
  expected.Height = 10;
  expected.Rgba.assign(20 * 10 * 4, 200);
  for (std::size_t i = 3; i < expected.Rgba.size(); i += 4) expected.Rgba[i] = 255;  // opaque
  picturetest::TPicture actual = expected;
  auto shade = [&](int X, int Y, int By) {
    std::uint8_t* p = &actual.Rgba[(static_cast<std::size_t>(Y) * 20 + X) * 4];
    p[1] = static_cast<std::uint8_t>(p[1] - By);
  };
  shade(3, 4, 9);  // beyond 8 levels
  shade(17, 0, 40);
  shade(5, 5, 8);  // within them
  const std::string stem = picturetest::FailureStem("two-pixels");
  for (const char* suffix : {"-expected.png", "-actual.png", "-diff.png"}) std::filesystem::remove(stem + suffix);

  // Within 8 levels on all but 1 % of 200 pixels: two may differ.
  EXPECT_TRUE(picturetest::SamePicture(expected, actual, {8, 0.01, 1.0}, stem));
  EXPECT_FALSE(std::filesystem::exists(stem + "-diff.png"));

  const ::testing::AssertionResult r = picturetest::SamePicture(expected, actual, picturetest::kSameDrawing, stem);
  ASSERT_FALSE(r);
  const std::string said = r.message();
  EXPECT_NE(said.find("2 of 200 pixels differ by more than 8 levels (largest 40)"), std::string::npos) << said;
  EXPECT_NE(said.find("at most 1 pixels may differ"), std::string::npos) << said;
  EXPECT_NE(said.find(stem + "-diff.png"), std::string::npos) << said;
  picturetest::TPicture written, diff;
  ASSERT_TRUE(picturetest::ReadPng(stem + "-expected.png", written));
  EXPECT_EQ(written.Rgba, expected.Rgba);
  ASSERT_TRUE(picturetest::ReadPng(stem + "-actual.png", written));
  EXPECT_EQ(written.Rgba, actual.Rgba);
  ASSERT_TRUE(picturetest::ReadPng(stem + "-diff.png", diff));
  ASSERT_EQ(diff.Width, 20);
  ASSERT_EQ(diff.Height, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      const bool red = diff.At(x, y)[0] == 255 && diff.At(x, y)[1] == 0 && diff.At(x, y)[2] == 0;
      EXPECT_EQ(red, (x == 3 && y == 4) || (x == 17 && y == 0)) << x << ", " << y;
    }

  picturetest::TPicture smaller = expected;
  smaller.Height = 9;
  smaller.Rgba.resize(20 * 9 * 4);
  const ::testing::AssertionResult sized = picturetest::SamePicture(expected, smaller, picturetest::kSameDrawing, stem);
  ASSERT_FALSE(sized);
  EXPECT_NE(std::string(sized.message()).find("the actual picture is 20x9, the expected one 20x10"), std::string::npos)
      << sized.message();
}

}  // namespace
