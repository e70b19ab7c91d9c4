// Cairo surfaces written into memory: the stream callback that appends to a
// string and the end of a drawing, for the charts and the printed sheet.
#pragma once

#include <cairo.h>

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

}  // namespace charts
