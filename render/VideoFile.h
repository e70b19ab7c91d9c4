// Video files: VP9 (libvpx) in a WebM container. Like the animated WebP, a
// video is encoded in pieces that each start with a key frame, so that
// separate encoders can share the work and the file is the same however many
// there were; the pieces are then joined in order into one WebM file by
// libavformat's muxer. All in memory: the caller writes the file in one
// piece.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ImageFiles.h"

namespace render {

/// Frames in each piece of a video: a key frame every second at the
/// window's 50 frames a second, where a player can start or seek to.
constexpr int kVideoPieceFrames = 50;

/// The quality (1–100) of a video when none is asked for: one turn of the
/// window's view comes to some 700 KB, against 11 MB as lossless WebP.
constexpr int kDefaultQuality = 50;

/// One piece of a video: its frames encoded as VP9 from a key frame on, with
/// their times. Frames with transparency are not for video: their alpha is
/// dropped.
class TVideoPiece {
 public:
  /// Quality 1 (smallest) to 100 (best). Throws std::runtime_error when
  /// libvpx cannot start an encoder of this size.
  TVideoPiece(int Width, int Height, int Quality);
  ~TVideoPiece();
  TVideoPiece(const TVideoPiece&) = delete;
  TVideoPiece& operator=(const TVideoPiece&) = delete;

  /// Adds a frame shown from TimestampMs on (timestamps must grow).
  void Add(const TImage& Frame, int TimestampMs);
  /// The piece's frames as TWebMJoin reads them; EndMs is when the last
  /// frame ends.
  std::vector<std::uint8_t> Finish(int EndMs);

 private:
  struct TState;
  TState* FState;
  void Collect();
};

/// One WebM file (a single VP9 video track) made of pieces played one after
/// another, without encoding anything again.
class TWebMJoin {
 public:
  /// Fps gives the frames' nominal duration, which players report as the
  /// frame rate. Throws std::runtime_error when the muxer cannot start.
  TWebMJoin(int Width, int Height, double Fps);
  ~TWebMJoin();
  TWebMJoin(const TWebMJoin&) = delete;
  TWebMJoin& operator=(const TWebMJoin&) = delete;

  /// Appends the frames of Piece (from TVideoPiece::Finish). Throws
  /// std::runtime_error, and adds nothing, when it is not a piece that
  /// starts with a key frame after the pieces before it.
  void Append(const std::vector<std::uint8_t>& Piece);
  int Frames() const { return FFrames; }
  /// The whole file; once only. Throws std::runtime_error when nothing was
  /// appended.
  std::vector<std::uint8_t> Finish();

 private:
  struct TMuxer;
  int FWidth, FHeight;
  int FFrames = 0;
  std::int64_t FEndMs = 0;
  std::unique_ptr<TMuxer> FMuxer;
};

/// A piece of either kind of animation file: an animated WebP (Quality 0:
/// lossless) or a video.
class TAnimationPiece {
 public:
  TAnimationPiece(bool Video, int Width, int Height, int Quality);
  void Add(const TImage& Frame, int TimestampMs);
  std::vector<std::uint8_t> Finish(int EndMs);

 private:
  std::unique_ptr<TWebPAnimation> FWebP;
  std::unique_ptr<TVideoPiece> FVideo;
};

/// The pieces of either kind joined in order into one file.
class TAnimationJoin {
 public:
  TAnimationJoin(bool Video, int Width, int Height, double Fps);
  void Append(const std::vector<std::uint8_t>& Piece);
  std::vector<std::uint8_t> Finish();

 private:
  std::unique_ptr<TWebPJoin> FWebP;
  std::unique_ptr<TWebMJoin> FVideo;
};

}  // namespace render
