// PNG through libpng's write callbacks, animated WebP through WebPAnimEncoder
// and WebPMux.
#include "ImageFiles.h"

#include <png.h>
#include <webp/decode.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

static_assert(render::kWebPMaxSide == WEBP_MAX_DIMENSION, "WebP's largest side");

namespace render {
namespace {

void AppendBytes(png_structp Png, png_bytep Data, png_size_t Size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(Png));
  out->insert(out->end(), Data, Data + Size);
}

void NoFlush(png_structp) {}

[[noreturn]] void PngError(png_structp, png_const_charp Message) {
  throw std::runtime_error(std::string("PNG encoder: ") + Message);
}

void PngWarning(png_structp, png_const_charp) {}

}  // namespace

std::vector<std::uint8_t> EncodePng(const TImage& Image, int Level) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!png) throw std::runtime_error("PNG encoder: out of memory");
  png_infop info = png_create_info_struct(png);
  // libpng reports errors through PngError, which throws; the structures
  // are freed on every way out.
  struct TFree {
    png_structp& Png;
    png_infop& Info;
    ~TFree() { png_destroy_write_struct(&Png, &Info); }
  } free{png, info};
  if (!info) throw std::runtime_error("PNG encoder: out of memory");
  out.reserve(static_cast<std::size_t>(Image.Width) * Image.Height);
  png_set_write_fn(png, &out, AppendBytes, NoFlush);
  png_set_compression_level(png, Level);
  // The "up" filter alone: the rows of a mechanism drawing repeat the row
  // above them over most of their length; trying every filter per row (the
  // default) costs a third more time for files no smaller.
  png_set_filter(png, 0, PNG_FILTER_UP);
  png_set_IHDR(png, info, static_cast<png_uint_32>(Image.Width),
               static_cast<png_uint_32>(Image.Height), 8,
               Image.HasAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // RGBA rows go in as they are; without alpha libpng drops the fourth byte.
  if (!Image.HasAlpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
  const std::size_t stride = static_cast<std::size_t>(Image.Width) * 4;
  for (int y = 0; y < Image.Height; ++y)
    png_write_row(png, const_cast<png_bytep>(Image.Rgba.data() + stride * y));
  png_write_end(png, nullptr);
  return out;
}

namespace {

constexpr std::uint32_t kWebPBackground = 0xffffffff;

[[noreturn]] void MuxError(const char* What) {
  throw std::runtime_error(std::string("WebP muxer: ") + What);
}

/// Owns a WebPMux.
struct TMux {
  WebPMux* Mux;
  explicit TMux(WebPMux* M) : Mux(M) {}
  ~TMux() { WebPMuxDelete(Mux); }
  TMux(TMux&& Other) noexcept : Mux(Other.Mux) { Other.Mux = nullptr; }
  TMux(const TMux&) = delete;
  TMux& operator=(const TMux&) = delete;
};

/// Frees a WebPData's bytes.
struct TDataClear {
  WebPData& Data;
  ~TDataClear() { WebPDataClear(&Data); }
};

/// Reads an animation, checking that its canvas is Width × Height; its
/// frame count goes to Frames. A still picture passes too, as 0 frames.
TMux ReadAnimation(const std::vector<std::uint8_t>& File, int Width, int Height, int& Frames) {
  const WebPData data{File.data(), File.size()};
  TMux in(WebPMuxCreate(&data, /*copy_data=*/0));
  if (!in.Mux) MuxError("not a WebP file");
  int width = 0, height = 0;
  if (WebPMuxGetCanvasSize(in.Mux, &width, &height) != WEBP_MUX_OK || width != Width ||
      height != Height)
    MuxError("an animation of another size");
  int stills = 0;
  if (WebPMuxNumChunks(in.Mux, WEBP_CHUNK_ANMF, &Frames) != WEBP_MUX_OK ||
      WebPMuxNumChunks(in.Mux, WEBP_CHUNK_IMAGE, &stills) != WEBP_MUX_OK ||
      (Frames < 1 && stills != 1))
    MuxError("an animation without frames");
  return in;
}

/// True when Frame covers the whole Width × Height canvas. (A frame's size is
/// in its bitstream, not in the frame info.)
bool CoversCanvas(const WebPMuxFrameInfo& Frame, int Width, int Height) {
  WebPBitstreamFeatures features;
  return WebPGetFeatures(Frame.bitstream.bytes, Frame.bitstream.size, &features) ==
             VP8_STATUS_OK &&
         Frame.x_offset == 0 && Frame.y_offset == 0 && features.width == Width &&
         features.height == Height;
}

/// Pushes frames From … Frames (counted from 1) of Source onto Target as they
/// are, but for the first one pushed when FirstShowsAlone: it covers the
/// canvas and is drawn without blending, so that it shows the same whatever
/// the canvas held before it.
void CopyFrames(WebPMux* Source, int From, int Frames, WebPMux* Target, bool FirstShowsAlone,
                int Width, int Height) {
  for (int n = From; n <= Frames; ++n) {
    WebPMuxFrameInfo frame;
    if (WebPMuxGetFrame(Source, static_cast<std::uint32_t>(n), &frame) != WEBP_MUX_OK)
      MuxError("cannot read a frame");
    const TDataClear clear{frame.bitstream};
    if (n == From && FirstShowsAlone) {
      if (!CoversCanvas(frame, Width, Height))
        MuxError("an animation that does not start with a whole frame");
      frame.blend_method = WEBP_MUX_NO_BLEND;
    }
    if (WebPMuxPushFrame(Target, &frame, /*copy_data=*/1) != WEBP_MUX_OK)
      MuxError("cannot add a frame");
  }
}

/// Encodes Image whole with Config and pushes it onto Mux as a frame shown
/// as Frame says (duration, disposal), from the corner, without blending.
void PushWholeFrame(const TImage& Image, const WebPConfig& Config, WebPMuxFrameInfo Frame,
                    WebPMux* Mux) {
  WebPPicture picture;
  WebPMemoryWriter writer;
  if (!WebPPictureInit(&picture)) throw std::runtime_error("WebP encoder: out of memory");
  WebPMemoryWriterInit(&writer);
  struct TFree {
    WebPPicture& Picture;
    WebPMemoryWriter& Writer;
    ~TFree() {
      WebPPictureFree(&Picture);
      WebPMemoryWriterClear(&Writer);
    }
  } free{picture, writer};
  picture.width = Image.Width;
  picture.height = Image.Height;
  picture.use_argb = 1;
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  if (!WebPPictureImportRGBA(&picture, Image.Rgba.data(), Image.Width * 4) ||
      !WebPEncode(&Config, &picture))
    throw std::runtime_error("WebP encoder: cannot encode a frame");
  Frame.bitstream.bytes = writer.mem;
  Frame.bitstream.size = writer.size;
  Frame.x_offset = Frame.y_offset = 0;
  Frame.blend_method = WEBP_MUX_NO_BLEND;
  if (WebPMuxPushFrame(Mux, &Frame, /*copy_data=*/1) != WEBP_MUX_OK)
    MuxError("cannot add a frame");
}

std::vector<std::uint8_t> Assemble(WebPMux* Mux, int Width, int Height) {
  WebPMuxAnimParams params;
  params.bgcolor = kWebPBackground;
  params.loop_count = 0;  // for ever
  WebPData data;
  WebPDataInit(&data);
  if (WebPMuxSetCanvasSize(Mux, Width, Height) != WEBP_MUX_OK ||
      WebPMuxSetAnimationParams(Mux, &params) != WEBP_MUX_OK ||
      WebPMuxAssemble(Mux, &data) != WEBP_MUX_OK)
    MuxError("cannot assemble the animation");
  std::vector<std::uint8_t> out(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  return out;
}

}  // namespace

struct TWebPAnimation::TState {
  WebPAnimEncoder* Encoder = nullptr;
  WebPConfig Config;
  WebPPicture Picture;
  int Width = 0, Height = 0;
  TImage First;  // the first frame, should the encoder give only a part of it
};

TWebPAnimation::TWebPAnimation(int Width, int Height, int Method, int Quality)
    : FState(std::make_unique<TState>()) {
  FState->Width = Width;
  FState->Height = Height;
  WebPAnimEncoderOptions options;
  if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&FState->Config) ||
      !WebPPictureInit(&FState->Picture))
    throw std::runtime_error("WebP encoder: this libwebp does not match its headers");
  options.anim_params.loop_count = 0;  // for ever
  options.anim_params.bgcolor = kWebPBackground;
  if (Quality == 0) {
    FState->Config.lossless = 1;
    FState->Config.method = Method;
    FState->Config.quality = 0;  // lossless: effort of the entropy coding, 0 fastest
    FState->Config.exact = 1;    // keep the colour under transparent pixels as drawn
  } else {
    FState->Config.lossless = 0;
    FState->Config.method = kLossyWebPMethod;
    FState->Config.quality = static_cast<float>(Quality);
  }
  if (!WebPValidateConfig(&FState->Config))
    throw std::runtime_error("WebP encoder: invalid settings");
  FState->Encoder = WebPAnimEncoderNew(Width, Height, &options);
  if (!FState->Encoder)
    throw std::runtime_error("WebP encoder: cannot start an animation of " +
                             std::to_string(Width) + " x " + std::to_string(Height));
  FState->Picture.width = Width;
  FState->Picture.height = Height;
  FState->Picture.use_argb = 1;
}

TWebPAnimation::~TWebPAnimation() {
  WebPPictureFree(&FState->Picture);
  if (FState->Encoder) WebPAnimEncoderDelete(FState->Encoder);
}

void TWebPAnimation::Add(const TImage& Frame, int TimestampMs) {
  if (Frame.Width != FState->Width || Frame.Height != FState->Height ||
      Frame.Rgba.size() != static_cast<std::size_t>(Frame.Width) * Frame.Height * 4)
    throw std::runtime_error("WebP encoder: a frame of another size");
  if (FState->First.Rgba.empty()) FState->First = Frame;
  WebPPicture& picture = FState->Picture;
  const int stride = Frame.Width * 4;
  if (!WebPPictureImportRGBA(&picture, Frame.Rgba.data(), stride))
    throw std::runtime_error("WebP encoder: out of memory");
  if (!WebPAnimEncoderAdd(FState->Encoder, &picture, TimestampMs, &FState->Config))
    throw std::runtime_error(std::string("WebP encoder: ") +
                             WebPAnimEncoderGetError(FState->Encoder));
}

std::vector<std::uint8_t> TWebPAnimation::Finish(int EndMs) {
  WebPData data;
  WebPDataInit(&data);
  if (!WebPAnimEncoderAdd(FState->Encoder, nullptr, EndMs, nullptr) ||
      !WebPAnimEncoderAssemble(FState->Encoder, &data))
    throw std::runtime_error(std::string("WebP encoder: ") +
                             WebPAnimEncoderGetError(FState->Encoder));
  std::vector<std::uint8_t> out(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);

  // The encoder gives its first frame only the rectangle that differs from a
  // transparent canvas: with a transparent background that is less than the
  // canvas, and the frame would show what came before it through the rest.
  // Such a first frame is encoded again whole. (A single frame comes out as
  // a still picture, whole.)
  const int width = FState->Width, height = FState->Height;
  int frames = 0;
  TMux in = ReadAnimation(out, width, height, frames);
  WebPMuxFrameInfo first;
  if (WebPMuxGetFrame(in.Mux, 1, &first) != WEBP_MUX_OK) MuxError("cannot read a frame");
  const TDataClear clear{first.bitstream};
  if (frames == 0 || CoversCanvas(first, width, height)) return out;
  TMux rebuilt(WebPMuxNew());
  if (!rebuilt.Mux) MuxError("out of memory");
  PushWholeFrame(FState->First, FState->Config, first, rebuilt.Mux);
  CopyFrames(in.Mux, 2, frames, rebuilt.Mux, false, width, height);
  return Assemble(rebuilt.Mux, width, height);
}

int WebPPieceCount(int Count, int PieceFrames) {
  const int pieces = (Count + PieceFrames - 1) / PieceFrames;
  return pieces > 1 && Count % PieceFrames == 1 ? pieces - 1 : pieces;
}

TFrameRange WebPPiece(int Count, int Piece, int PieceFrames) {
  const int begin = Piece * PieceFrames;
  const bool last = Piece + 1 >= WebPPieceCount(Count, PieceFrames);
  return {begin, last ? Count : begin + PieceFrames};
}

int WebPPieceOf(int Count, int Frame, int PieceFrames) {
  return std::min(Frame / PieceFrames, WebPPieceCount(Count, PieceFrames) - 1);
}

TWebPJoin::TWebPJoin(int Width, int Height) : FWidth(Width), FHeight(Height), FMux(WebPMuxNew()) {
  if (!FMux) throw std::runtime_error("WebP muxer: out of memory");
}

TWebPJoin::~TWebPJoin() { WebPMuxDelete(FMux); }

void TWebPJoin::Append(const std::vector<std::uint8_t>& Piece) {
  int frames = 0;
  TMux in = ReadAnimation(Piece, FWidth, FHeight, frames);
  if (frames == 0 || !FStill.empty()) {
    if (FFrames > 0) MuxError("a still picture among the frames of an animation");
    FStill = Piece;
    FFrames = 1;
    return;
  }
  CopyFrames(in.Mux, 1, frames, FMux, /*FirstShowsAlone=*/true, FWidth, FHeight);
  FFrames += frames;
}

std::vector<std::uint8_t> TWebPJoin::Finish() {
  if (FFrames == 0) MuxError("an animation without frames");
  if (!FStill.empty()) return FStill;
  return Assemble(FMux, FWidth, FHeight);
}

}  // namespace render
