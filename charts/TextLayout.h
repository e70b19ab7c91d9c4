// Text measured and drawn with pango at absolute sizes (pixels, or points on
// a PDF page), for the charts and the printed sheet.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <string>
#include <utility>

#include <vector>

#include "Angles.h"
#include "Chart.h"

namespace charts {

/// A layout on Cr whose metrics do not depend on the surface (hinting off);
/// the caller unrefs it.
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

/// Text measured and drawn with pango at absolute pixel sizes, with metrics
/// that do not depend on the surface (so every format gets the same layout).
class TText {
 public:
  explicit TText(cairo_t* Cr) : FCr(Cr), FLayout(UnhintedLayout(Cr)) {}
  ~TText() { g_object_unref(FLayout); }
  TText(const TText&) = delete;
  TText& operator=(const TText&) = delete;

  void Set(const std::string& Text, double Size, bool Bold = false) {
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans, Sans");
    pango_font_description_set_absolute_size(font, Size * PANGO_SCALE);
    pango_font_description_set_weight(font, Bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(FLayout, font);
    pango_font_description_free(font);
    pango_layout_set_text(FLayout, Text.c_str(), -1);
    pango_layout_set_attributes(FLayout, nullptr);  // none left from a Markup before
    // The width stays (Wrap(0) ends it); what only Wrap(Width, MaxLines) sets does not.
    pango_layout_set_height(FLayout, -1);
    pango_layout_set_ellipsize(FLayout, PANGO_ELLIPSIZE_NONE);
    pango_layout_set_alignment(FLayout, PANGO_ALIGN_LEFT);
  }
  /// The text set last, as pango markup instead (its font stays).
  void Markup(const std::string& Text) { pango_layout_set_markup(FLayout, Text.c_str(), -1); }
  /// Breaks the text at words to lines no wider than Width; 0 or less: one line.
  void Wrap(double Width) {
    pango_layout_set_width(FLayout, Width > 0 ? static_cast<int>(Width * PANGO_SCALE) : -1);
    pango_layout_set_wrap(FLayout, PANGO_WRAP_WORD_CHAR);
  }
  /// Breaks the text at words into at most MaxLines lines no wider than
  /// Width, the last one cut short with an ellipsis if the text goes on;
  /// the lines centred (or, with Centred false, from the left).
  void Wrap(double Width, int MaxLines, bool Centred = true) {
    Wrap(Width);
    pango_layout_set_wrap(FLayout, PANGO_WRAP_WORD);
    pango_layout_set_height(FLayout, -MaxLines);
    pango_layout_set_ellipsize(FLayout, PANGO_ELLIPSIZE_END);
    pango_layout_set_alignment(FLayout, Centred ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
  }
  /// One line no wider than Width, cut short with an ellipsis at its end
  /// (or, with Middle, in its middle, keeping how it ends) if the text is
  /// wider; left-aligned.
  void Ellipsize(double Width, bool Middle = false) {
    Wrap(Width);
    pango_layout_set_height(FLayout, -1);
    pango_layout_set_ellipsize(FLayout, Middle ? PANGO_ELLIPSIZE_MIDDLE : PANGO_ELLIPSIZE_END);
    pango_layout_set_alignment(FLayout, PANGO_ALIGN_LEFT);
  }
  int Lines() const { return pango_layout_get_line_count(FLayout); }
  /// The width of each line of the text set last, px.
  std::vector<double> LineWidths() const {
    std::vector<double> widths;
    for (int i = 0; i < Lines(); ++i) {
      PangoRectangle logical;
      pango_layout_line_get_extents(pango_layout_get_line_readonly(FLayout, i), nullptr, &logical);
      widths.push_back(logical.width / double(PANGO_SCALE));
    }
    return widths;
  }
  /// When set, every Draw also writes the box it drew into (TextBoxes).
  std::vector<TTextBox>* Boxes = nullptr;
  double Width() const { return Extent().first; }
  double Height() const { return Extent().second; }

  /// Draws the text set last with its box's point (AnchorX, AnchorY) — 0 left
  /// or top, 1 right or bottom — at (X, Y), turned by Turns quarter turns
  /// counter-clockwise.
  void Draw(double X, double Y, double AnchorX, double AnchorY, int Turns = 0) {
    const auto [w, h] = Extent();
    if (Boxes && Turns % 2 == 0 && Lines() > 1) {
      // A box per line of a wrapped text: its lines are of their own widths
      // (centred ones leave room beside the shorter).
      PangoRectangle whole;
      pango_layout_get_extents(FLayout, nullptr, &whole);
      PangoLayoutIter* line = pango_layout_get_iter(FLayout);
      do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(line, nullptr, &logical);
        TTextBox box;
        box.Left = X - AnchorX * w + (logical.x - whole.x) / double(PANGO_SCALE);
        box.Top = Y - AnchorY * h + (logical.y - whole.y) / double(PANGO_SCALE);
        box.Width = logical.width / double(PANGO_SCALE);
        box.Height = logical.height / double(PANGO_SCALE);
        box.Cut = pango_layout_is_ellipsized(FLayout);
        Boxes->push_back(box);
      } while (pango_layout_iter_next_line(line));
      pango_layout_iter_free(line);
    } else if (Boxes) {
      // A quarter turn counter-clockwise takes the text's (u, v) to (X + v, Y - u).
      const bool turned = Turns % 2 != 0;
      TTextBox box;
      box.Width = turned ? h : w;
      box.Height = turned ? w : h;
      box.Left = turned ? X - AnchorY * h : X - AnchorX * w;
      box.Top = turned ? Y - (1 - AnchorX) * w : Y - AnchorY * h;
      box.Cut = pango_layout_is_ellipsized(FLayout);
      Boxes->push_back(box);
    }
    // Where the text's box starts in the layout: away from 0 where lines
    // are centred in a width.
    PangoRectangle logical;
    pango_layout_get_extents(FLayout, nullptr, &logical);
    cairo_save(FCr);
    cairo_translate(FCr, X, Y);
    cairo_rotate(FCr, -Turns * gear::kPi / 2);
    cairo_move_to(FCr, -AnchorX * w - logical.x / double(PANGO_SCALE), -AnchorY * h - logical.y / double(PANGO_SCALE));
    pango_cairo_update_layout(FCr, FLayout);
    pango_cairo_show_layout(FCr, FLayout);
    cairo_restore(FCr);
  }

 private:
  std::pair<double, double> Extent() const {
    PangoRectangle logical;
    pango_layout_get_extents(FLayout, nullptr, &logical);
    return {logical.width / double(PANGO_SCALE), logical.height / double(PANGO_SCALE)};
  }
  cairo_t* FCr;
  PangoLayout* FLayout;
};

}  // namespace charts
