// RGB pictures grabbed from the screen under test, with pixel access and a
// small dependency-free PNG writer for saving them next to the test output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

struct Rgb {
  int R = 0, G = 0, B = 0;
};

/// A picture of Width × Height pixels, row-major from the top left.
class Screenshot {
 public:
  Screenshot() = default;
  Screenshot(int Width, int Height);

  int Width() const { return W; }
  int Height() const { return H; }
  bool Empty() const { return W == 0 || H == 0; }
  bool Contains(int X, int Y) const { return X >= 0 && Y >= 0 && X < W && Y < H; }

  /// The pixel at (X, Y); black outside the picture.
  Rgb At(int X, int Y) const;
  void Set(int X, int Y, Rgb C);

  /// Pixels that differ between this picture and another of the same size
  /// inside the rectangle (Left, Top, Width × Height); all of them when the
  /// sizes differ.
  long CountDifferences(const Screenshot& Other, int Left, int Top, int Width, int Height) const;

  /// Writes an 8-bit RGB PNG (stored, uncompressed deflate blocks). Returns
  /// false when the file cannot be written.
  bool WritePng(const std::string& Path) const;

 private:
  int W = 0, H = 0;
  std::vector<std::uint8_t> Px;  // R, G, B per pixel
};

}  // namespace e2e
