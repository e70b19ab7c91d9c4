// Pictures as files: PNG (libpng) for single frames and animated WebP
// (libwebp's animation encoder, pieces joined by its muxer) for sequences,
// all encoded into memory so that the caller writes them to disk in one
// piece.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct WebPMux;  // libwebp's muxer

namespace render {

/// A picture: rows top down, 4 bytes (RGBA, not premultiplied) per pixel.
struct TImage {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Rgba;
  /// False: every alpha is 255 and the files store no alpha channel.
  bool HasAlpha = false;
};

/// Zlib level of the PNGs written, with the "up" filter on every row: the
/// quickest that keeps files near libpng's default size, chosen with
/// bench/encode_bench (figures in docs/performance.md).
constexpr int kPngLevel = 1;

/// The PNG file of Image. Throws std::runtime_error when libpng fails.
std::vector<std::uint8_t> EncodePng(const TImage& Image, int Level = kPngLevel);

/// Method (0 fastest … 6 smallest) of the lossless WebP frames written: the
/// quickest, chosen with bench/encode_bench (figures in docs/performance.md).
constexpr int kWebPMethod = 0;
/// Method of the lossy WebP frames (see bench/encode_bench).
constexpr int kLossyWebPMethod = 2;

/// The largest width or height a WebP image may have (the format stores
/// each side in 14 bits); the encoder refuses anything larger.
constexpr int kWebPMaxSide = 16383;

/// Frames in each piece of an animation. Each frame is encoded as the
/// difference from the one before, so one encoder would take the frames one
/// after another; instead every piece is an animation of its own, encoded
/// on its own from a key frame, and the pieces are joined in order
/// (TWebPJoin). The length is fixed, so that the file does not depend on
/// how many encoders share the work. Measured on 15 cores with a turning
/// crank (232 frames at 1469 × 439, 116 at 1920 × 1080): pieces of 8 frames
/// give files 0.7 % smaller than pieces of 25 and 0.9 % smaller than pieces
/// of 50 (a key frame costs no more here than a difference from the frame
/// before), and short sequences keep more workers busy: 69–74 frames/s at
/// 1920 × 1080 against 62–68 with pieces of 16 and 46 with pieces of 50.
constexpr int kWebPPieceFrames = 8;

/// Frames [Begin, End) of an animation.
struct TFrameRange {
  int Begin = 0, End = 0;
};
/// How many pieces an animation of Count frames is cut into: one every
/// PieceFrames frames (kWebPPieceFrames for an animated WebP), but a last frame left over joins the piece
/// before it (an animation of one frame is a still picture, without a
/// duration).
int WebPPieceCount(int Count, int PieceFrames = kWebPPieceFrames);
/// The frames of piece Piece of an animation of Count frames.
TFrameRange WebPPiece(int Count, int Piece, int PieceFrames = kWebPPieceFrames);
/// The piece that holds frame Frame.
int WebPPieceOf(int Count, int Frame, int PieceFrames = kWebPPieceFrames);

/// An animated WebP that loops for ever, built frame by frame. Its first
/// frame always covers the whole canvas without blending: it shows the same
/// whatever was shown before it, so that animations can follow one another.
class TWebPAnimation {
 public:
  /// Throws std::runtime_error when libwebp cannot start an animation of
  /// this size.
  /// Quality 0 encodes every frame losslessly (with Method); 1 (smallest)
  /// to 100 (best) lossily, with kLossyWebPMethod.
  TWebPAnimation(int Width, int Height, int Method = kWebPMethod, int Quality = 0);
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

/// One looping animated WebP made of animations (TWebPAnimation files of
/// the same size) played one after another: their frames, timing, offsets,
/// blending and disposal as they are, without encoding anything again. An
/// animation of one frame is a still picture, without a duration: it can
/// only stand alone.
class TWebPJoin {
 public:
  TWebPJoin(int Width, int Height);
  ~TWebPJoin();
  TWebPJoin(const TWebPJoin&) = delete;
  TWebPJoin& operator=(const TWebPJoin&) = delete;

  /// Appends the frames of Piece. Throws std::runtime_error when it is not
  /// an animation of this size whose first frame covers the canvas, or a
  /// still picture of this size as the only piece.
  void Append(const std::vector<std::uint8_t>& Piece);
  int Frames() const { return FFrames; }
  /// The whole file. Throws std::runtime_error when nothing was appended.
  std::vector<std::uint8_t> Finish();

 private:
  int FWidth, FHeight;
  int FFrames = 0;
  ::WebPMux* FMux;
  std::vector<std::uint8_t> FStill;
};

}  // namespace render
