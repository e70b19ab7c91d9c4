// An OpenGL context that renders into memory (Mesa's OSMesa), for drawing
// without a display: the headless toolkit backend, offscreen tests and
// benchmarks. Binaries that use it link OSMesa and not libGL.
#pragma once

#include <cstdint>
#include <vector>

namespace tk {

class TOffscreenContext {
 public:
  /// Creates an RGBA context with a depth buffer of `DepthBits` bits and a
  /// colour buffer of Width x Height pixels. Valid() tells whether it worked.
  TOffscreenContext(int Width, int Height, int DepthBits = 24);
  ~TOffscreenContext();
  TOffscreenContext(const TOffscreenContext&) = delete;
  TOffscreenContext& operator=(const TOffscreenContext&) = delete;

  bool Valid() const { return FContext != nullptr; }
  /// Makes the context current with its buffer; false when that fails.
  bool MakeCurrent();
  /// Gives the buffer a new size (at least 1 x 1) and makes it current.
  bool Resize(int Width, int Height);
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  /// RGBA bytes of the pixel at (X, Y), Y counted from the bottom row as GL
  /// does; reads the buffer directly (call glFinish first).
  const std::uint8_t* Pixel(int X, int Y) const;
  /// The whole buffer, rows bottom up, 4 bytes per pixel.
  const std::vector<std::uint8_t>& Buffer() const { return FBuffer; }

 private:
  void* FContext = nullptr;  // OSMesaContext
  int FWidth = 0, FHeight = 0;
  std::vector<std::uint8_t> FBuffer;
};

}  // namespace tk
