// PNG through libpng's write callbacks, animated WebP through WebPAnimEncoder.
#include "ImageFiles.h"

#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstring>
#include <stdexcept>
#include <string>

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

struct TWebPAnimation::TState {
  WebPAnimEncoder* Encoder = nullptr;
  WebPConfig Config;
  WebPPicture Picture;
  int Width = 0, Height = 0;
};

TWebPAnimation::TWebPAnimation(int Width, int Height, int Method)
    : FState(std::make_unique<TState>()) {
  FState->Width = Width;
  FState->Height = Height;
  WebPAnimEncoderOptions options;
  if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&FState->Config) ||
      !WebPPictureInit(&FState->Picture))
    throw std::runtime_error("WebP encoder: this libwebp does not match its headers");
  options.anim_params.loop_count = 0;  // for ever
  options.anim_params.bgcolor = 0xffffffff;
  FState->Config.lossless = 1;
  FState->Config.method = Method;
  FState->Config.quality = 0;  // lossless: effort of the entropy coding, 0 fastest
  FState->Config.exact = 1;    // keep the colour under transparent pixels as drawn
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
  return out;
}

}  // namespace render
