// Cairo surfaces written into memory: the stream callback that appends to a
// string and the end of a drawing, for the charts and the printed sheet; and
// an image painted onto a window a tile at a time.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace charts {

/// A cairo write function that appends to the std::string at Closure.
inline cairo_status_t AppendToString(void* Closure, const unsigned char* Data, unsigned int Length) {
  static_cast<std::string*>(Closure)->append(reinterpret_cast<const char*>(Data), Length);
  return CAIRO_STATUS_SUCCESS;
}

/// Ends a drawing: destroys Cr, finishes and destroys Surface, and throws
/// std::runtime_error ("cannot draw the What: …") if either failed.
inline void FinishDrawing(cairo_t* Cr, cairo_surface_t* Surface, const char* What) {
  cairo_status_t status = cairo_status(Cr);
  cairo_destroy(Cr);
  cairo_surface_finish(Surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(Surface);
  cairo_surface_destroy(Surface);
  if (status != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("cannot draw the ") + What + ": " + cairo_status_to_string(status));
}

/// The side of a tile of PaintImageInTiles, px: 1 MB of pixels a tile.
constexpr int kPaintTile = 512;

/// Paints Image (its top left corner at Cr's user origin, no scaling) where
/// Cr's clip lets it, one kPaintTile square at a time; the pixels are those
/// of one cairo_paint. cairo's X backend sends an image to the server
/// through a shared-memory segment eight times the power of two above what
/// it sends at once and keeps that segment while anything in it is in use,
/// for as long as the program runs: a window painted whole at 8000 × 6000
/// would keep a 2 GB segment with the picture's 200 MB in it resident long
/// after it shrank. A tile at a time, the segments stay at 16 MB whatever
/// the window's size.
inline void PaintImageInTiles(cairo_t* Cr, cairo_surface_t* Image) {
  const int width = cairo_image_surface_get_width(Image), height = cairo_image_surface_get_height(Image);
  double left = 0, top = 0, right = 0, bottom = 0;
  cairo_clip_extents(Cr, &left, &top, &right, &bottom);
  const int x0 = std::max(0, static_cast<int>(std::floor(left)) / kPaintTile * kPaintTile);
  const int y0 = std::max(0, static_cast<int>(std::floor(top)) / kPaintTile * kPaintTile);
  const int x1 = std::min(width, static_cast<int>(std::ceil(right))), y1 = std::min(height, static_cast<int>(std::ceil(bottom)));
  cairo_save(Cr);
  cairo_set_source_surface(Cr, Image, 0, 0);
  for (int y = y0; y < y1; y += kPaintTile)
    for (int x = x0; x < x1; x += kPaintTile) {
      cairo_save(Cr);
      cairo_rectangle(Cr, x, y, std::min(kPaintTile, width - x), std::min(kPaintTile, height - y));
      cairo_clip(Cr);
      cairo_paint(Cr);
      cairo_restore(Cr);
    }
  cairo_restore(Cr);
}

}  // namespace charts
