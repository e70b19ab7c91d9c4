// Text for every cairo surface alike: pango layouts whose metrics do not
// depend on the surface (no hinting), and a surface only for measuring, so
// that SVG, PDF and PNG are laid out the same.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

namespace charts {

/// A layout on Cr with hinting off; the caller unrefs it.
inline PangoLayout* UnhintedLayout(cairo_t* Cr) {
  PangoLayout* layout = pango_cairo_create_layout(Cr);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
  cairo_font_options_destroy(options);
  pango_layout_context_changed(layout);
  return layout;
}

/// A surface only for measuring text; every format lays out from it.
struct TMeasure {
  cairo_surface_t* Surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* Cr = cairo_create(Surface);
  TMeasure() = default;
  TMeasure(const TMeasure&) = delete;
  TMeasure& operator=(const TMeasure&) = delete;
  ~TMeasure() {
    cairo_destroy(Cr);
    cairo_surface_destroy(Surface);
  }
};

}  // namespace charts
