// Line charts drawn with cairo and pango: one drawing function gives the same
// chart as SVG, PDF or PNG. A chart is a title over one or more panels
// stacked top to bottom; each panel has two axes with ticks at round numbers
// (1, 2, 2.5 or 5 × 10ⁿ), labels with units, its curves, reference lines
// and a legend to its right, each entry's text wrapped to the room the
// picture leaves it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;

namespace charts {

/// Red, green and blue, 0 to 1.
struct TColour {
  double R = 0, G = 0, B = 0;
};

enum class TDash { Solid, Dashed, Dotted };

/// One curve. A NaN in Y (an absent value) breaks the line there.
struct TSeries {
  std::string Label;
  std::vector<double> X, Y;
  TColour Colour;
  TDash Dash = TDash::Solid;
  double Width = 2;      ///< line width at the base text size, px
  bool Markers = false;  ///< a dot at each point
};

/// A horizontal or vertical line across the plot, named in the legend.
struct TReferenceLine {
  bool Vertical = false;
  double At = 0;
  std::string Label;  ///< empty: drawn, not in the legend (a second line of the same kind)
  TColour Colour{0.35, 0.35, 0.35};
  TDash Dash = TDash::Dashed;
};

struct TAxis {
  std::string Label;               ///< with its unit, e.g. "crank angle (°)"
  std::optional<double> Min, Max;  ///< fixed ends; otherwise from the data, out to round ticks
  std::optional<double> Step;      ///< fixed tick spacing (ticks at its multiples); otherwise a round one
};

/// A legend entry drawn as its own line sample.
struct TLegendEntry {
  std::string Label;
  TColour Colour;
  TDash Dash = TDash::Solid;
  double Width = 2;
  bool Markers = false;
};

struct TPanel {
  TAxis X, Y;
  std::vector<TSeries> Series;
  std::vector<TReferenceLine> Lines;
  /// When not empty, the legend shows these instead of one entry per curve
  /// (a legend by colour and by line style, for many curves); the named
  /// reference lines follow either way.
  std::vector<TLegendEntry> Legend;
};

/// The least size of a chart's text, px, where no desktop says otherwise:
/// 9 pt at 96 dpi, a desktop's normal text.
constexpr double kLeastTextPx = 12;

struct TChart {
  std::string Title;
  std::vector<TPanel> Panels;
  /// No text of the chart is smaller than this, px: the text grows with the
  /// picture from there (a window passes its desktop's normal size).
  double LeastText = kLeastTextPx;
  /// The title's text size, in the chart's base text sizes.
  double TitleSize = 1.25;
  /// The title is pango markup (words in the colours of their curves).
  bool TitleMarkup = false;
};

enum class TFormat { Svg, Png, Pdf };

/// Ticks at round numbers over [Min, Max]: the step is 1, 2, 2.5 or 5 × 10ⁿ,
/// the smallest that gives at most MaxCount steps.
double TickStep(double Min, double Max, int MaxCount);

/// Where a panel's plot area lies in the picture and what it shows: the
/// mapping from data to pixels (y down).
struct TFrame {
  double Left = 0, Top = 0, Width = 0, Height = 0;
  double XMin = 0, XMax = 1, YMin = 0, YMax = 1;
  double XStep = 1, YStep = 1;  ///< tick spacing, data units
  double PixelX(double X) const { return Left + (X - XMin) / (XMax - XMin) * Width; }
  double PixelY(double Y) const { return Top + (YMax - Y) / (YMax - YMin) * Height; }
  /// Whether the plot has room to be drawn: a picture too small for its
  /// texts leaves it none, and it is left out.
  bool HasRoom() const { return Width > 1 && Height > 1; }
};

/// A text's box as drawn in a picture, px; Cut where it was cut short with
/// an ellipsis (too long for the room it had).
struct TTextBox {
  double Left = 0, Top = 0, Width = 0, Height = 0;
  bool Cut = false;
};

/// Every text of Chart in a Width × Height picture (its title, the ticks'
/// and axes' labels, the legend's entries) where DrawChart draws it; each
/// line of a wrapped text a box of its own.
std::vector<TTextBox> TextBoxes(const TChart& Chart, int Width, int Height);

/// The base text size of Chart in a Width × Height picture, px: the axes'
/// labels; the tick labels, the smallest text, are 0.85 of it.
double BaseTextSize(const TChart& Chart, int Width, int Height);

/// The frames of Chart's panels in a Width × Height picture, in order.
std::vector<TFrame> Layout(const TChart& Chart, int Width, int Height);

/// Draws Chart into the Width × Height box at the origin of Cr's user space,
/// white background included: the drawing behind Render, for a chart placed
/// on a page of something larger.
void DrawChart(cairo_t* Cr, const TChart& Chart, int Width, int Height);

/// The whole file: SVG or PDF of Width × Height px (1 px = 1 pt in PDF), or a
/// PNG of Width × Height pixels. Throws std::runtime_error if cairo fails.
std::string Render(const TChart& Chart, TFormat Format, int Width, int Height);

/// The same file of any drawing: Draw paints a Width × Height picture onto
/// the surface's cairo context.
std::string RenderDrawing(const std::function<void(cairo_t*)>& Draw, TFormat Format, int Width,
                          int Height);

/// The picture as pixels, row by row from the top, 0xAARRGGBB.
std::vector<std::uint32_t> RenderPixels(const TChart& Chart, int Width, int Height);

}  // namespace charts
