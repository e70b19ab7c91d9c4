// Pictures as files: PNG (libpng) for single frames and animated WebP
// (libwebp's animation encoder) for sequences, both encoded into memory so
// that the caller writes them to disk in one piece.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace render {

/// A picture: rows top down, 4 bytes (RGBA, not premultiplied) per pixel.
struct TImage {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Rgba;
  /// False: every alpha is 255 and the files store no alpha channel.
  bool HasAlpha = false;
};

/// Zlib level of the PNGs written, with the "up" filter on every row.
/// Measured on a 1469 × 439 frame (bench/encode_bench): level 1 takes 10 ms
/// for 143 KiB, level 3 11 ms for 126 KiB, libpng's default (level 6, every
/// filter tried) 45 ms for 108 KiB; drawing the frame takes 5 ms.
constexpr int kPngLevel = 1;

/// The PNG file of Image. Throws std::runtime_error when libpng fails.
std::vector<std::uint8_t> EncodePng(const TImage& Image, int Level = kPngLevel);

/// Method (0 fastest … 6 smallest) of the lossless WebP frames written.
/// Measured on a turning crank at 1469 × 439 (bench/encode_bench): 13 ms a
/// frame at method 0, 57 ms at method 1; 65 ms at 1920 × 1080. The frames go
/// through the animation encoder one after another, so its cost per frame
/// sets the pace of an animation.
constexpr int kWebPMethod = 0;

/// An animated WebP that loops for ever, built frame by frame.
class TWebPAnimation {
 public:
  /// Throws std::runtime_error when libwebp cannot start an animation of
  /// this size.
  TWebPAnimation(int Width, int Height, int Method = kWebPMethod);
  ~TWebPAnimation();
  TWebPAnimation(const TWebPAnimation&) = delete;
  TWebPAnimation& operator=(const TWebPAnimation&) = delete;

  /// Adds a frame shown from TimestampMs on (timestamps must grow).
  void Add(const TImage& Frame, int TimestampMs);
  /// The whole file; EndMs is when the last frame ends.
  std::vector<std::uint8_t> Finish(int EndMs);

 private:
  struct TState;
  std::unique_ptr<TState> FState;
};

}  // namespace render
