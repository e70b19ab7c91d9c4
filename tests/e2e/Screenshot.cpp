// Pixel access and the PNG writer of the end-to-end tests' screenshots.
#include "Screenshot.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

namespace e2e {

Screenshot::Screenshot(int Width, int Height)
    : W(Width), H(Height), Px(static_cast<std::size_t>(Width) * Height * 3, 0) {}

Rgb Screenshot::At(int X, int Y) const {
  if (!Contains(X, Y)) return {};
  const std::size_t i = (static_cast<std::size_t>(Y) * W + X) * 3;
  return {Px[i], Px[i + 1], Px[i + 2]};
}

void Screenshot::Set(int X, int Y, Rgb C) {
  if (!Contains(X, Y)) return;
  const std::size_t i = (static_cast<std::size_t>(Y) * W + X) * 3;
  Px[i] = static_cast<std::uint8_t>(std::clamp(C.R, 0, 255));
  Px[i + 1] = static_cast<std::uint8_t>(std::clamp(C.G, 0, 255));
  Px[i + 2] = static_cast<std::uint8_t>(std::clamp(C.B, 0, 255));
}

long Screenshot::CountDifferences(const Screenshot& Other, int Left, int Top, int Width,
                                  int Height) const {
  if (Other.W != W || Other.H != H) return static_cast<long>(Width) * Height;
  long n = 0;
  for (int y = std::max(Top, 0); y < std::min(Top + Height, H); ++y)
    for (int x = std::max(Left, 0); x < std::min(Left + Width, W); ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * W + x) * 3;
      if (Px[i] != Other.Px[i] || Px[i + 1] != Other.Px[i + 1] || Px[i + 2] != Other.Px[i + 2]) ++n;
    }
  return n;
}

namespace {

std::uint32_t Crc32(const std::uint8_t* Data, std::size_t Len, std::uint32_t Crc = 0) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  Crc = ~Crc;
  for (std::size_t i = 0; i < Len; ++i) Crc = table[(Crc ^ Data[i]) & 0xFF] ^ (Crc >> 8);
  return ~Crc;
}

void PutBE32(std::vector<std::uint8_t>& Out, std::uint32_t V) {
  Out.push_back(static_cast<std::uint8_t>(V >> 24));
  Out.push_back(static_cast<std::uint8_t>(V >> 16));
  Out.push_back(static_cast<std::uint8_t>(V >> 8));
  Out.push_back(static_cast<std::uint8_t>(V));
}

void PutChunk(std::vector<std::uint8_t>& Out, const char* Type, const std::vector<std::uint8_t>& Data) {
  PutBE32(Out, static_cast<std::uint32_t>(Data.size()));
  const std::size_t start = Out.size();
  Out.insert(Out.end(), Type, Type + 4);
  Out.insert(Out.end(), Data.begin(), Data.end());
  PutBE32(Out, Crc32(Out.data() + start, Out.size() - start));
}

}  // namespace

bool Screenshot::WritePng(const std::string& Path) const {
  // Raw scan lines, each with filter type 0 (none).
  std::vector<std::uint8_t> raw;
  raw.reserve(static_cast<std::size_t>(H) * (W * 3 + 1));
  for (int y = 0; y < H; ++y) {
    raw.push_back(0);
    const auto row = Px.begin() + static_cast<std::ptrdiff_t>(y) * W * 3;
    raw.insert(raw.end(), row, row + W * 3);
  }

  // A zlib stream of stored deflate blocks, then the Adler-32 of the data.
  std::vector<std::uint8_t> z = {0x78, 0x01};
  std::size_t pos = 0;
  do {
    const std::size_t len = std::min<std::size_t>(65535, raw.size() - pos);
    const bool last = pos + len == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<std::uint8_t>(len & 0xFF));
    z.push_back(static_cast<std::uint8_t>(len >> 8));
    z.push_back(static_cast<std::uint8_t>(~len & 0xFF));
    z.push_back(static_cast<std::uint8_t>((~len >> 8) & 0xFF));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
             raw.begin() + static_cast<std::ptrdiff_t>(pos + len));
    pos += len;
  } while (pos < raw.size());
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  PutBE32(z, (b << 16) | a);

  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> ihdr;
  PutBE32(ihdr, static_cast<std::uint32_t>(W));
  PutBE32(ihdr, static_cast<std::uint32_t>(H));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter choice, no interlace
  PutChunk(png, "IHDR", ihdr);
  PutChunk(png, "IDAT", z);
  PutChunk(png, "IEND", {});

  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(Path.c_str(), "wb"), &std::fclose);
  if (!f) return false;
  return std::fwrite(png.data(), 1, png.size(), f.get()) == png.size();
}

}  // namespace e2e
