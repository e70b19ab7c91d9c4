// The view's rectangle of a client-area screenshot as a picture of the
// picture tests' kind, to compare with what the picture commands write.
#pragma once

#include <cstdint>

#include "PictureFiles.h"
#include "Screenshot.h"
#include "ViewGeometry.h"

namespace e2e {

/// The view's rectangle (the default window's unless given) of a
/// client-area screenshot, as an opaque picture.
inline picturetest::TPicture ViewOf(const Screenshot& Shot, const Rect& v = layout::kView) {
  picturetest::TPicture p;
  p.Width = v.Width;
  p.Height = v.Height;
  p.Rgba.resize(static_cast<std::size_t>(v.Width) * v.Height * 4);
  for (int y = 0; y < v.Height; ++y)
    for (int x = 0; x < v.Width; ++x) {
      const Rgb c = Shot.At(v.Left + x, v.Top + y);
      std::uint8_t* px = p.Rgba.data() + (static_cast<std::size_t>(y) * v.Width + x) * 4;
      px[0] = static_cast<std::uint8_t>(c.R);
      px[1] = static_cast<std::uint8_t>(c.G);
      px[2] = static_cast<std::uint8_t>(c.B);
      px[3] = 255;
    }
  return p;
}

}  // namespace e2e
