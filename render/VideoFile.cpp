// VP9 through libvpx's encoder, the frames turned into YUV 4:2:0 by libwebp's
// converter; the WebM container (Matroska's EBML elements) written here.
// Debian's libwebm ships the headers of its parser only, not of its muxer,
// so the few elements a single video track needs are written by hand; the
// tests read the files back with ffprobe.
#include "VideoFile.h"

#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>
#include <webp/encode.h>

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

// --- EBML ----------------------------------------------------------------------

using TBytes = std::vector<std::uint8_t>;

void PutId(TBytes& Out, std::uint32_t Id) {
  int bytes = Id > 0xffffff ? 4 : Id > 0xffff ? 3 : Id > 0xff ? 2 : 1;
  for (int i = bytes - 1; i >= 0; --i) Out.push_back(static_cast<std::uint8_t>(Id >> (8 * i)));
}

/// An element's size as the shortest variable-length integer.
void PutSize(TBytes& Out, std::uint64_t Size) {
  int length = 1;
  while (length < 8 && Size >= (std::uint64_t{1} << (7 * length)) - 1) ++length;
  const std::uint64_t marked = Size | (std::uint64_t{1} << (7 * length));
  for (int i = length - 1; i >= 0; --i) Out.push_back(static_cast<std::uint8_t>(marked >> (8 * i)));
}

void Element(TBytes& Out, std::uint32_t Id, const TBytes& Payload) {
  PutId(Out, Id);
  PutSize(Out, Payload.size());
  Out.insert(Out.end(), Payload.begin(), Payload.end());
}

/// An unsigned integer in Width bytes (0: as few as it needs).
void UInt(TBytes& Out, std::uint32_t Id, std::uint64_t Value, int Width = 0) {
  TBytes payload;
  int bytes = Width;
  if (bytes == 0)
    for (bytes = 1; bytes < 8 && (Value >> (8 * bytes)) != 0; ++bytes) {
    }
  for (int i = bytes - 1; i >= 0; --i) payload.push_back(static_cast<std::uint8_t>(Value >> (8 * i)));
  Element(Out, Id, payload);
}

void Float(TBytes& Out, std::uint32_t Id, double Value) {
  std::uint64_t bits;
  std::memcpy(&bits, &Value, sizeof bits);
  UInt(Out, Id, bits, 8);
}

void Text(TBytes& Out, std::uint32_t Id, const std::string& Value) {
  Element(Out, Id, TBytes(Value.begin(), Value.end()));
}

void Join(TBytes& Out, const TBytes& More) { Out.insert(Out.end(), More.begin(), More.end()); }

// Element ids.
constexpr std::uint32_t kEbml = 0x1A45DFA3, kEbmlVersion = 0x4286, kEbmlReadVersion = 0x42F7,
                        kEbmlMaxIdLength = 0x42F2, kEbmlMaxSizeLength = 0x42F3,
                        kDocType = 0x4282, kDocTypeVersion = 0x4287,
                        kDocTypeReadVersion = 0x4285;
constexpr std::uint32_t kSegment = 0x18538067, kSeekHead = 0x114D9B74, kSeek = 0x4DBB,
                        kSeekId = 0x53AB, kSeekPosition = 0x53AC;
constexpr std::uint32_t kInfo = 0x1549A966, kTimestampScale = 0x2AD7B1, kDuration = 0x4489,
                        kMuxingApp = 0x4D80, kWritingApp = 0x5741;
constexpr std::uint32_t kTracks = 0x1654AE6B, kTrackEntry = 0xAE, kTrackNumber = 0xD7,
                        kTrackUid = 0x73C5, kTrackType = 0x83, kFlagLacing = 0x9C,
                        kCodecId = 0x86, kDefaultDuration = 0x23E383, kVideo = 0xE0,
                        kPixelWidth = 0xB0, kPixelHeight = 0xBA;
constexpr std::uint32_t kCluster = 0x1F43B675, kTimestamp = 0xE7, kSimpleBlock = 0xA3;
constexpr std::uint32_t kCues = 0x1C53BB6B, kCuePoint = 0xBB, kCueTime = 0xB3,
                        kCueTrackPositions = 0xB7, kCueTrack = 0xF7,
                        kCueClusterPosition = 0xF1;

/// A block's time is a signed 16-bit offset from its cluster's: a cluster
/// is closed well before that runs out.
constexpr std::int64_t kMaxClusterMs = 30000;

TBytes SeekHead(std::uint64_t Info, std::uint64_t Tracks, std::uint64_t Cues) {
  TBytes seeks;
  const std::pair<std::uint32_t, std::uint64_t> entries[] = {
      {kInfo, Info}, {kTracks, Tracks}, {kCues, Cues}};
  for (const auto& [id, position] : entries) {
    TBytes seek, idBytes;
    PutId(idBytes, id);
    Element(seek, kSeekId, idBytes);
    UInt(seek, kSeekPosition, position, 8);  // fixed width: the head's size is known first
    Element(seeks, kSeek, seek);
  }
  TBytes out;
  Element(out, kSeekHead, seeks);
  return out;
}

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

TWebMJoin::TWebMJoin(int Width, int Height, double Fps) : FWidth(Width), FHeight(Height), FFps(Fps) {}

void TWebMJoin::Append(const std::vector<std::uint8_t>& Piece) {
  constexpr std::size_t kTail = sizeof(std::int32_t) + sizeof(std::int64_t);
  if (Piece.size() < 12 + kTail) throw std::runtime_error("WebM muxer: not a piece of a video");
  TReader reader(Piece);
  if (reader.Get<std::uint32_t>() != kPieceMagic) throw std::runtime_error("WebM muxer: not a piece of a video");
  if (reader.Get<std::int32_t>() != FWidth || reader.Get<std::int32_t>() != FHeight)
    throw std::runtime_error("WebM muxer: a piece of another size");
  std::int32_t count;
  std::int64_t end;
  std::memcpy(&count, Piece.data() + Piece.size() - kTail, sizeof count);
  std::memcpy(&end, Piece.data() + Piece.size() - sizeof end, sizeof end);
  std::vector<TFrame> frames;
  for (std::int32_t i = 0; i < count; ++i) {
    TFrame frame;
    frame.TimestampMs = reader.Get<std::int64_t>();
    frame.Key = reader.Get<std::uint8_t>() != 0;
    frame.Data = reader.Take(reader.Get<std::uint32_t>());
    const std::int64_t after = frames.empty() ? FEndMs : frames.back().TimestampMs + 1;
    if (frame.TimestampMs < after || (i == 0 && !frame.Key))
      throw std::runtime_error("WebM muxer: a piece out of order");
    frames.push_back(std::move(frame));
  }
  reader.Take(kTail);
  if (!reader.AtEnd() || frames.empty() || end <= frames.back().TimestampMs)
    throw std::runtime_error("WebM muxer: a piece of a video that does not add up");
  for (TFrame& f : frames) FFrames.push_back(std::move(f));
  FEndMs = end;
}

std::vector<std::uint8_t> TWebMJoin::Finish() const {
  if (FFrames.empty()) throw std::runtime_error("WebM muxer: a video without frames");
  TBytes header, head, info, tracks, clusters, cues;

  TBytes ebml;
  UInt(ebml, kEbmlVersion, 1);
  UInt(ebml, kEbmlReadVersion, 1);
  UInt(ebml, kEbmlMaxIdLength, 4);
  UInt(ebml, kEbmlMaxSizeLength, 8);
  Text(ebml, kDocType, "webm");
  UInt(ebml, kDocTypeVersion, 4);
  UInt(ebml, kDocTypeReadVersion, 2);
  Element(header, kEbml, ebml);

  TBytes infoBody;
  UInt(infoBody, kTimestampScale, 1000000);  // a millisecond
  Float(infoBody, kDuration, static_cast<double>(FEndMs));
  Text(infoBody, kMuxingApp, "valvegear");
  Text(infoBody, kWritingApp, "valvegear");
  Element(info, kInfo, infoBody);

  TBytes video, entry, entries;
  UInt(video, kPixelWidth, static_cast<std::uint64_t>(FWidth));
  UInt(video, kPixelHeight, static_cast<std::uint64_t>(FHeight));
  UInt(entry, kTrackNumber, 1);
  UInt(entry, kTrackUid, 1);
  UInt(entry, kTrackType, 1);  // video
  UInt(entry, kFlagLacing, 0);
  Text(entry, kCodecId, "V_VP9");
  UInt(entry, kDefaultDuration, static_cast<std::uint64_t>(std::llround(1e9 / FFps)));
  Element(entry, kVideo, video);
  Element(entries, kTrackEntry, entry);
  Element(tracks, kTracks, entries);

  // Where each part starts within the segment: the seek head's size does not
  // depend on the positions it holds.
  const std::uint64_t headSize = SeekHead(0, 0, 0).size();
  const std::uint64_t infoAt = headSize, tracksAt = infoAt + info.size();
  const std::uint64_t clustersAt = tracksAt + tracks.size();

  TBytes points;
  std::size_t i = 0;
  while (i < FFrames.size()) {
    // A cluster from this frame on: to the next key frame, or as long as a
    // block's time offset reaches.
    const std::int64_t start = FFrames[i].TimestampMs;
    TBytes body;
    UInt(body, kTimestamp, static_cast<std::uint64_t>(start));
    std::size_t j = i;
    for (; j < FFrames.size() && (j == i || !FFrames[j].Key) &&
           FFrames[j].TimestampMs - start <= kMaxClusterMs;
         ++j) {
      const TFrame& f = FFrames[j];
      TBytes block;
      block.push_back(0x81);  // track 1
      const auto offset = static_cast<std::int16_t>(f.TimestampMs - start);
      block.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(offset) >> 8));
      block.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(offset) & 0xff));
      block.push_back(f.Key ? 0x80 : 0x00);
      Join(block, f.Data);
      Element(body, kSimpleBlock, block);
    }
    if (FFrames[i].Key) {
      TBytes point, positions;
      UInt(positions, kCueTrack, 1);
      UInt(positions, kCueClusterPosition, clustersAt + clusters.size());
      UInt(point, kCueTime, static_cast<std::uint64_t>(start));
      Element(point, kCueTrackPositions, positions);
      Element(points, kCuePoint, point);
    }
    Element(clusters, kCluster, body);
    i = j;
  }
  Element(cues, kCues, points);
  head = SeekHead(infoAt, tracksAt, clustersAt + clusters.size());

  TBytes segment;
  Join(segment, head);
  Join(segment, info);
  Join(segment, tracks);
  Join(segment, clusters);
  Join(segment, cues);
  TBytes out = header;
  Element(out, kSegment, segment);
  return out;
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
