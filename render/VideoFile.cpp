// VP9 through libvpx's encoder, the frames turned into YUV 4:2:0 by libwebp's
// converter; the WebM container from libavformat's muxer, which writes into
// memory so that the caller writes the file the way it writes every file.
#include "VideoFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}
#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>
#include <webp/encode.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace render {
namespace {

[[noreturn]] void VideoError(const std::string& What) {
  throw std::runtime_error("VP9 encoder: " + What);
}

// --- The pieces' own format: a header, then each frame with its time --------

template <typename T>
void Put(std::vector<std::uint8_t>& Out, T Value) {
  std::uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, &Value, sizeof(T));
  Out.insert(Out.end(), bytes, bytes + sizeof(T));
}

class TReader {
 public:
  explicit TReader(const std::vector<std::uint8_t>& Bytes) : FBytes(Bytes) {}
  template <typename T>
  T Get() {
    T value;
    Need(sizeof(T));
    std::memcpy(&value, FBytes.data() + FAt, sizeof(T));
    FAt += sizeof(T);
    return value;
  }
  std::vector<std::uint8_t> Take(std::size_t Size) {
    Need(Size);
    std::vector<std::uint8_t> out(FBytes.begin() + static_cast<std::ptrdiff_t>(FAt),
                                  FBytes.begin() + static_cast<std::ptrdiff_t>(FAt + Size));
    FAt += Size;
    return out;
  }
  bool AtEnd() const { return FAt == FBytes.size(); }

 private:
  void Need(std::size_t Size) const {
    if (FBytes.size() - FAt < Size) throw std::runtime_error("WebM muxer: a piece cut short");
  }
  const std::vector<std::uint8_t>& FBytes;
  std::size_t FAt = 0;
};

constexpr std::uint32_t kPieceMagic = 0x56503950;  // "VP9P"

/// libvpx's speed for real-time encoding (0 slowest … 9 fastest). One turn
/// of the default view at quality 50 (bench/run-frames-bench.sh), one
/// encoder: speed 5 takes 2.4 s for 614 KB, 6 2.0 s for 695 KB, 8 1.8 s for
/// 720 KB; libvpx's "good" mode takes 9–12 s for 432 KB.
constexpr int kVp9Speed = 6;

}  // namespace

// --- The encoder -------------------------------------------------------------------

struct TVideoPiece::TState {
  vpx_codec_ctx_t Codec{};
  vpx_image_t* Image = nullptr;
  bool Open = false;
  int Width = 0, Height = 0, Frames = 0;
  std::vector<std::int64_t> Times;  // of the frames given, in order
  std::vector<std::uint8_t> Out;
  std::int32_t Collected = 0;
};

TVideoPiece::TVideoPiece(int Width, int Height, int Quality) : FState(new TState) {
  FState->Width = Width;
  FState->Height = Height;
  vpx_codec_enc_cfg_t cfg;
  if (vpx_codec_enc_config_default(vpx_codec_vp9_cx(), &cfg, 0) != VPX_CODEC_OK) {
    delete FState;
    VideoError("no default settings");
  }
  cfg.g_w = static_cast<unsigned>(Width);
  cfg.g_h = static_cast<unsigned>(Height);
  cfg.g_timebase = {1, 1000};  // milliseconds
  cfg.g_threads = 1;           // the same bits whatever the machine's cores
  cfg.g_lag_in_frames = 0;     // a frame out for every frame in
  cfg.g_pass = VPX_RC_ONE_PASS;
  cfg.rc_end_usage = VPX_Q;    // constant quality
  cfg.rc_min_quantizer = 0;
  cfg.rc_max_quantizer = 63;
  cfg.rc_dropframe_thresh = 0;
  cfg.kf_mode = VPX_KF_DISABLED;  // the piece's first frame is its only key frame
  if (vpx_codec_enc_init(&FState->Codec, vpx_codec_vp9_cx(), &cfg, 0) != VPX_CODEC_OK) {
    delete FState;
    VideoError("cannot start a video of " + std::to_string(Width) + " x " + std::to_string(Height));
  }
  FState->Open = true;
  // Quality 100 gives the finest quantiser, 1 the coarsest.
  const unsigned level = static_cast<unsigned>(std::lround((100 - Quality) * 63.0 / 99.0));
  vpx_codec_control(&FState->Codec, VP8E_SET_CQ_LEVEL, level);
  vpx_codec_control(&FState->Codec, VP8E_SET_CPUUSED, kVp9Speed);
  vpx_codec_control(&FState->Codec, VP9E_SET_TILE_COLUMNS, 0);
  vpx_codec_control(&FState->Codec, VP9E_SET_ROW_MT, 0);
  FState->Image = vpx_img_alloc(nullptr, VPX_IMG_FMT_I420, static_cast<unsigned>(Width),
                                static_cast<unsigned>(Height), 16);
  if (!FState->Image) {
    vpx_codec_destroy(&FState->Codec);
    delete FState;
    VideoError("out of memory");
  }
  Put(FState->Out, kPieceMagic);
  Put(FState->Out, static_cast<std::int32_t>(Width));
  Put(FState->Out, static_cast<std::int32_t>(Height));
}

TVideoPiece::~TVideoPiece() {
  if (FState->Image) vpx_img_free(FState->Image);
  if (FState->Open) vpx_codec_destroy(&FState->Codec);
  delete FState;
}

void TVideoPiece::Collect() {
  vpx_codec_iter_t iter = nullptr;
  while (const vpx_codec_cx_pkt_t* packet = vpx_codec_get_cx_data(&FState->Codec, &iter)) {
    if (packet->kind != VPX_CODEC_CX_FRAME_PKT) continue;
    if (static_cast<std::size_t>(FState->Collected) >= FState->Times.size())
      VideoError("more frames out than went in");
    Put(FState->Out, static_cast<std::int64_t>(FState->Times[static_cast<std::size_t>(FState->Collected)]));
    Put(FState->Out, static_cast<std::uint8_t>((packet->data.frame.flags & VPX_FRAME_IS_KEY) ? 1 : 0));
    Put(FState->Out, static_cast<std::uint32_t>(packet->data.frame.sz));
    const auto* bytes = static_cast<const std::uint8_t*>(packet->data.frame.buf);
    FState->Out.insert(FState->Out.end(), bytes, bytes + packet->data.frame.sz);
    ++FState->Collected;
  }
}

void TVideoPiece::Add(const TImage& Frame, int TimestampMs) {
  TState& s = *FState;
  if (Frame.Width != s.Width || Frame.Height != s.Height ||
      Frame.Rgba.size() != static_cast<std::size_t>(Frame.Width) * Frame.Height * 4)
    VideoError("a frame of another size");
  if (!s.Times.empty() && TimestampMs <= s.Times.back()) VideoError("frames out of order");
  // libwebp's converter from RGB to YUV 4:2:0 (BT.601, as VP9 assumes).
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) VideoError("out of memory");
  picture.width = s.Width;
  picture.height = s.Height;
  picture.use_argb = 0;
  struct TFree {
    WebPPicture& P;
    ~TFree() { WebPPictureFree(&P); }
  } free{picture};
  if (!WebPPictureImportRGBX(&picture, Frame.Rgba.data(), s.Width * 4)) VideoError("out of memory");
  vpx_image_t& image = *s.Image;
  const int chromaWidth = (s.Width + 1) / 2, chromaHeight = (s.Height + 1) / 2;
  for (int y = 0; y < s.Height; ++y)
    std::memcpy(image.planes[VPX_PLANE_Y] + static_cast<std::ptrdiff_t>(y) * image.stride[VPX_PLANE_Y],
                picture.y + static_cast<std::ptrdiff_t>(y) * picture.y_stride, static_cast<std::size_t>(s.Width));
  for (int y = 0; y < chromaHeight; ++y) {
    std::memcpy(image.planes[VPX_PLANE_U] + static_cast<std::ptrdiff_t>(y) * image.stride[VPX_PLANE_U],
                picture.u + static_cast<std::ptrdiff_t>(y) * picture.uv_stride, static_cast<std::size_t>(chromaWidth));
    std::memcpy(image.planes[VPX_PLANE_V] + static_cast<std::ptrdiff_t>(y) * image.stride[VPX_PLANE_V],
                picture.v + static_cast<std::ptrdiff_t>(y) * picture.uv_stride, static_cast<std::size_t>(chromaWidth));
  }
  s.Times.push_back(TimestampMs);
  const vpx_enc_frame_flags_t flags = s.Frames == 0 ? VPX_EFLAG_FORCE_KF : 0;
  if (vpx_codec_encode(&s.Codec, &image, TimestampMs, 1, flags, VPX_DL_REALTIME) != VPX_CODEC_OK)
    VideoError(vpx_codec_error(&s.Codec));
  ++s.Frames;
  Collect();
}

std::vector<std::uint8_t> TVideoPiece::Finish(int EndMs) {
  TState& s = *FState;
  if (vpx_codec_encode(&s.Codec, nullptr, 0, 0, 0, VPX_DL_REALTIME) != VPX_CODEC_OK)
    VideoError(vpx_codec_error(&s.Codec));
  Collect();
  if (s.Collected != s.Frames) VideoError("frames went missing in the encoder");
  if (!s.Times.empty() && EndMs <= s.Times.back()) VideoError("a piece that ends before its last frame");
  // The frame count and the end go after the frames; the reader finds them
  // at the end.
  std::vector<std::uint8_t> out = std::move(s.Out);
  Put(out, static_cast<std::int32_t>(s.Collected));
  Put(out, static_cast<std::int64_t>(EndMs));
  return out;
}

// --- The container -------------------------------------------------------------

namespace {

[[noreturn]] void MuxError(const std::string& What) {
  throw std::runtime_error("WebM muxer: " + What);
}

[[noreturn]] void MuxError(const std::string& What, int Code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(Code, text, sizeof text);
  MuxError(What + ": " + text);
}

/// libavformat's output: the file's bytes in memory, with seeking, so that
/// the muxer goes back to fill in the duration and the index of key frames.
struct TMemoryFile {
  std::vector<std::uint8_t> Bytes;
  std::size_t At = 0;

  static int Write(void* Opaque, std::uint8_t* Data, int Size) {
    auto& file = *static_cast<TMemoryFile*>(Opaque);
    if (Size < 0) return AVERROR(EINVAL);
    if (Size == 0) return 0;
    const std::size_t end = file.At + static_cast<std::size_t>(Size);
    if (end > file.Bytes.size()) file.Bytes.resize(end);
    std::memcpy(file.Bytes.data() + file.At, Data, static_cast<std::size_t>(Size));
    file.At = end;
    return Size;
  }

  static std::int64_t Seek(void* Opaque, std::int64_t Offset, int Whence) {
    auto& file = *static_cast<TMemoryFile*>(Opaque);
    const auto size = static_cast<std::int64_t>(file.Bytes.size());
    std::int64_t to;
    switch (Whence & ~AVSEEK_FORCE) {
      case AVSEEK_SIZE: return size;
      case SEEK_SET: to = Offset; break;
      case SEEK_CUR: to = static_cast<std::int64_t>(file.At) + Offset; break;
      case SEEK_END: to = size + Offset; break;
      default: return AVERROR(EINVAL);
    }
    if (to < 0) return AVERROR(EINVAL);
    file.At = static_cast<std::size_t>(to);
    return to;
  }
};

/// The bytes libavformat hands to TMemoryFile at a time.
constexpr int kMuxBufferSize = 64 * 1024;

}  // namespace

struct TWebMJoin::TMuxer {
  TMemoryFile File;
  AVIOContext* Io = nullptr;
  AVFormatContext* Format = nullptr;
  AVStream* Stream = nullptr;
  AVPacket* Packet = nullptr;
  bool Finished = false;

  ~TMuxer() {
    av_packet_free(&Packet);
    avformat_free_context(Format);
    if (Io) av_freep(&Io->buffer);
    avio_context_free(&Io);
  }
};

TWebMJoin::TWebMJoin(int Width, int Height, double Fps)
    : FWidth(Width), FHeight(Height), FMuxer(std::make_unique<TMuxer>()) {
  // The muxer's notes would go to stderr; its failures come back as codes.
  av_log_set_level(AV_LOG_QUIET);
  TMuxer& m = *FMuxer;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kMuxBufferSize));
  if (!buffer) MuxError("out of memory");
  m.Io = avio_alloc_context(buffer, kMuxBufferSize, 1, &m.File, nullptr, &TMemoryFile::Write,
                            &TMemoryFile::Seek);
  if (!m.Io) {
    av_free(buffer);
    MuxError("out of memory");
  }
  if (const int code = avformat_alloc_output_context2(&m.Format, nullptr, "webm", nullptr); code < 0)
    MuxError("no WebM muxer", code);
  m.Format->pb = m.Io;
  // The file depends on the frames only: no random identifiers, no
  // library versions.
  m.Format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;
  m.Stream = avformat_new_stream(m.Format, nullptr);
  m.Packet = av_packet_alloc();
  if (!m.Stream || !m.Packet) MuxError("out of memory");
  AVCodecParameters& codec = *m.Stream->codecpar;
  codec.codec_type = AVMEDIA_TYPE_VIDEO;
  codec.codec_id = AV_CODEC_ID_VP9;
  codec.format = AV_PIX_FMT_YUV420P;
  codec.width = Width;
  codec.height = Height;
  // The frames' times are in milliseconds; the frame rate gives their
  // nominal duration, which players report as the rate.
  m.Stream->time_base = AVRational{1, 1000};
  m.Stream->avg_frame_rate = av_d2q(Fps, 1000000);
  if (const int code = avformat_write_header(m.Format, nullptr); code < 0)
    MuxError("cannot start the file", code);
}

TWebMJoin::~TWebMJoin() = default;

void TWebMJoin::Append(const std::vector<std::uint8_t>& Piece) {
  if (FMuxer->Finished) MuxError("a piece after the end");
  constexpr std::size_t kTail = sizeof(std::int32_t) + sizeof(std::int64_t);
  if (Piece.size() < 12 + kTail) MuxError("not a piece of a video");
  TReader reader(Piece);
  if (reader.Get<std::uint32_t>() != kPieceMagic) MuxError("not a piece of a video");
  if (reader.Get<std::int32_t>() != FWidth || reader.Get<std::int32_t>() != FHeight)
    MuxError("a piece of another size");
  std::int32_t count;
  std::int64_t end;
  std::memcpy(&count, Piece.data() + Piece.size() - kTail, sizeof count);
  std::memcpy(&end, Piece.data() + Piece.size() - sizeof end, sizeof end);
  struct TFrame {
    std::int64_t TimestampMs;
    bool Key;
    std::vector<std::uint8_t> Data;
  };
  // The whole piece is read and checked before any of it goes to the file.
  std::vector<TFrame> frames;
  for (std::int32_t i = 0; i < count; ++i) {
    TFrame frame;
    frame.TimestampMs = reader.Get<std::int64_t>();
    frame.Key = reader.Get<std::uint8_t>() != 0;
    frame.Data = reader.Take(reader.Get<std::uint32_t>());
    const std::int64_t after = frames.empty() ? FEndMs : frames.back().TimestampMs + 1;
    if (frame.TimestampMs < after || (i == 0 && !frame.Key)) MuxError("a piece out of order");
    if (frame.Data.empty() || frame.Data.size() > static_cast<std::size_t>(INT_MAX))
      MuxError("a piece with an empty or oversized frame");
    frames.push_back(std::move(frame));
  }
  reader.Take(kTail);
  if (!reader.AtEnd() || frames.empty() || end <= frames.back().TimestampMs)
    MuxError("a piece of a video that does not add up");

  TMuxer& m = *FMuxer;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    TFrame& f = frames[i];
    const std::int64_t next = i + 1 < frames.size() ? frames[i + 1].TimestampMs : end;
    AVPacket& packet = *m.Packet;
    if (const int code = av_new_packet(&packet, static_cast<int>(f.Data.size())); code < 0)
      MuxError("out of memory", code);
    std::memcpy(packet.data, f.Data.data(), f.Data.size());
    packet.pts = packet.dts = f.TimestampMs;
    packet.duration = next - f.TimestampMs;
    packet.flags = f.Key ? AV_PKT_FLAG_KEY : 0;
    packet.stream_index = m.Stream->index;
    av_packet_rescale_ts(&packet, AVRational{1, 1000}, m.Stream->time_base);
    const int code = av_write_frame(m.Format, &packet);  // takes the packet's data
    av_packet_unref(&packet);
    if (code < 0) MuxError("cannot add a frame", code);
    ++FFrames;
  }
  FEndMs = end;
}

std::vector<std::uint8_t> TWebMJoin::Finish() {
  TMuxer& m = *FMuxer;
  if (FFrames == 0) MuxError("a video without frames");
  if (m.Finished) MuxError("the file is finished already");
  m.Finished = true;
  if (const int code = av_write_trailer(m.Format); code < 0) MuxError("cannot finish the file", code);
  avio_flush(m.Io);
  if (m.Io->error < 0) MuxError("cannot finish the file", m.Io->error);
  return std::move(m.File.Bytes);
}

// --- Either kind -------------------------------------------------------------------

TAnimationPiece::TAnimationPiece(bool Video, int Width, int Height, int Quality) {
  if (Video)
    FVideo = std::make_unique<TVideoPiece>(Width, Height, Quality);
  else
    FWebP = std::make_unique<TWebPAnimation>(Width, Height, kWebPMethod, Quality);
}

void TAnimationPiece::Add(const TImage& Frame, int TimestampMs) {
  if (FVideo)
    FVideo->Add(Frame, TimestampMs);
  else
    FWebP->Add(Frame, TimestampMs);
}

std::vector<std::uint8_t> TAnimationPiece::Finish(int EndMs) {
  return FVideo ? FVideo->Finish(EndMs) : FWebP->Finish(EndMs);
}

TAnimationJoin::TAnimationJoin(bool Video, int Width, int Height, double Fps) {
  if (Video)
    FVideo = std::make_unique<TWebMJoin>(Width, Height, Fps);
  else
    FWebP = std::make_unique<TWebPJoin>(Width, Height);
}

void TAnimationJoin::Append(const std::vector<std::uint8_t>& Piece) {
  if (FVideo)
    FVideo->Append(Piece);
  else
    FWebP->Append(Piece);
}

std::vector<std::uint8_t> TAnimationJoin::Finish() {
  return FVideo ? FVideo->Finish() : FWebP->Finish();
}

}  // namespace render
