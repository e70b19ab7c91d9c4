// The chart layout: margins sized from the text, ranges out to round ticks,
// then frames, grid, labels, curves and legend, drawn the same on every
// cairo surface.
#include "Chart.h"
#include "Angles.h"
#include "CairoOutput.h"
#include "TextLayout.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace charts {

double TickStep(double Min, double Max, int MaxCount) {
  // From halves, which do not overflow where the span of a range from near
  // the lowest double to near the highest would.
  const double half = Max / 2 - Min / 2;
  if (!(half > 0) || !std::isfinite(half)) return 1;
  const double raw = half / std::max(1, MaxCount) * 2;
  double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  for (;;) {
    for (const double m : {1.0, 2.0, 2.5, 5.0}) {
      // The small allowance keeps a span of exactly MaxCount round steps at that step.
      if (m * magnitude >= raw * (1 - 1e-12)) return m * magnitude;
    }
    magnitude *= 10;
  }
}

namespace {

constexpr double kGapFactor = 1.2;  // space between panels, in base text sizes
constexpr int kTitleLines = 2;       // a longer title is cut short with an ellipsis

struct TPanelPlan {
  TFrame Frame;
  std::vector<double> XTicks, YTicks;
  int XDecimals = 0, YDecimals = 0;
  double LegendLeft = 0;
  double LegendTextRoom = 0;  // the width an entry's text may take
  // The axes' labels: the width each may take (centred on the frame, within
  // the picture), and the x label's lines beyond its first.
  double XLabelRoom = 0, YLabelRoom = 0, XLabelExtra = 0;
  int LegendLines = 1;  // the lines an entry may take: more where the picture has the height
};

struct TPlan {
  double Font = 14;  // base text size, px
  double TitleBottom = 0;
  double TitleFootAtLeft = 0;  // where the title leaves the y axis label's column free
  int TitleLines = 0;
  std::vector<TPanelPlan> Panels;
};

constexpr double kSmallestText = 0.85;  // the tick labels', the smallest text, in base text sizes
constexpr int kLegendLines = 3;         // a longer legend entry is cut short with an ellipsis
constexpr int kAxisLabelLines = 2;      // the same for the x axis's label

/// The base text size: a 48th of the picture's shorter side, so that the
/// smallest text is never below Least.
double BaseFont(int Width, int Height, double Least) {
  const double least = std::fmax(Least, 1) / kSmallestText;
  return std::clamp(std::min(Width, Height) / 48.0, std::fmin(least, 48.0), std::fmax(48.0, least));
}

/// Decimals enough to write every multiple of Step exactly.
int DecimalsOf(double Step) {
  for (int decimals = 0; decimals < 8; ++decimals) {
    const double scaled = Step * std::pow(10.0, decimals);
    if (std::fabs(scaled - std::round(scaled)) < 1e-6 * scaled) return decimals;
  }
  return 8;
}

std::string TickLabel(double Value, int Decimals) {
  char text[64];
  if (std::fabs(Value) < 1e-12) Value = 0;  // no "-0"
  std::snprintf(text, sizeof text, "%.*f", Decimals, Value);
  std::string out = text;
  if (out[0] == '-') out.replace(0, 1, "\u2212");
  return out;
}

/// The data's extent along one axis (x or y), reference lines included.
std::pair<double, double> DataRange(const TPanel& Panel, bool XAxis) {
  double lo = INFINITY, hi = -INFINITY;
  for (const auto& series : Panel.Series) {
    for (const double v : XAxis ? series.X : series.Y) {
      if (std::isfinite(v)) lo = std::fmin(lo, v), hi = std::fmax(hi, v);
    }
  }
  for (const auto& line : Panel.Lines) {
    if (line.Vertical == XAxis && std::isfinite(line.At)) lo = std::fmin(lo, line.At), hi = std::fmax(hi, line.At);
  }
  if (!(lo <= hi)) return {0, 1};
  return {lo, hi};
}

/// An axis's ends and ticks: fixed ends stay, free ends go out to the next tick.
void PlanAxis(const TAxis& Axis, std::pair<double, double> Data, int MaxTicks, double& Min,
              double& Max, double& Step, std::vector<double>& Ticks, int& Decimals) {
  Min = Axis.Min.value_or(Data.first);
  Max = Axis.Max.value_or(Data.second);
  // A range too narrow for round ticks at its magnitude (or in doubles at
  // all) stands for one value, and the axis is padded around it.
  constexpr double kNarrowest = 1e-290;
  const double magnitude = std::max(std::fabs(Min), std::fabs(Max));
  if (!(Max - Min > std::max(1e-12 * magnitude, kNarrowest))) {
    const double pad = magnitude > kNarrowest ? magnitude * 0.1 : 1;
    if (!Axis.Min) Min -= pad;
    if (!Axis.Max) Max += pad;
    if (!(Max > Min)) Max = Min + 1;
  }
  // Ends within a quarter of the doubles' range, so that the frame's span
  // and every distance from its ends stay finite (data beyond lie outside).
  constexpr double kFarthest = std::numeric_limits<double>::max() / 4;
  const auto keepFinite = [&] {
    Min = std::clamp(Min, -kFarthest, kFarthest);
    Max = std::clamp(Max, -kFarthest, kFarthest);
    if (!(Max > Min)) Min = std::nextafter(Max, -kFarthest * 2);
  };
  keepFinite();
  const bool fixedStep = Axis.Step && *Axis.Step > 0;
  Step = fixedStep ? *Axis.Step : TickStep(Min, Max, MaxTicks);
  if (!Axis.Min) Min = std::floor(Min / Step + 1e-9) * Step;
  if (!Axis.Max) Max = std::ceil(Max / Step - 1e-9) * Step;
  keepFinite();
  Ticks.clear();
  // Counted, not stepped: at magnitudes where a step no longer changes a
  // double, or for a range at the ends of the doubles, the loop still ends.
  const double first = std::ceil(Min / Step - 1e-9);
  // A fixed step gives as many ticks as the range holds, up to a number
  // that could still be read.
  const int most = fixedStep ? static_cast<int>(std::fmin(std::ceil((Max - Min) / Step), 1000)) + 2 : MaxTicks + 2;
  for (int i = 0; i <= most; ++i) {
    const double tick = (first + i) * Step;
    if (!(tick <= Max + 1e-9 * Step) || (!Ticks.empty() && !(tick > Ticks.back()))) break;
    Ticks.push_back(tick);
  }
  Decimals = DecimalsOf(Step);
}

/// PlanAxis for an axis Room px long, with fewer ticks than MaxTicks while
/// their labels would run into each other (a small picture): between two
/// ticks the widest label (along x) or a label's height (along y), and a
/// gap, must fit. A fixed step is kept; its labels are thinned when drawn.
void PlanLabelledAxis(const TAxis& Axis, std::pair<double, double> Data, int MaxTicks, double Room, bool AlongX,
                      double F, TText& Text, double& Min, double& Max, double& Step, std::vector<double>& Ticks,
                      int& Decimals) {
  for (int most = MaxTicks;; --most) {
    PlanAxis(Axis, Data, most, Min, Max, Step, Ticks, Decimals);
    if (most <= 1 || Ticks.size() < 2 || (Axis.Step && *Axis.Step > 0)) return;
    double extent = 0;
    for (const double tick : Ticks) {
      Text.Set(TickLabel(tick, Decimals), kSmallestText * F);
      extent = std::fmax(extent, AlongX ? Text.Width() : Text.Height());
    }
    if (extent + (AlongX ? 0.5 : 0.1) * F <= Room * Step / (Max - Min)) return;
  }
}

/// The legend of a panel: its own entries or one per curve, then the named lines.
std::vector<TLegendEntry> LegendOf(const TPanel& Panel) {
  std::vector<TLegendEntry> entries = Panel.Legend;
  if (entries.empty()) {
    for (const auto& s : Panel.Series) entries.push_back({s.Label, s.Colour, s.Dash, s.Width, s.Markers});
  }
  for (const auto& line : Panel.Lines) {
    if (!line.Label.empty()) entries.push_back({line.Label, line.Colour, line.Dash, 1.3, false});
  }
  // A curve without a name has no entry (a chart whose curves the title explains).
  entries.erase(std::remove_if(entries.begin(), entries.end(), [](const TLegendEntry& E) { return E.Label.empty(); }),
                entries.end());
  return entries;
}

/// The width a title may take in a picture Width px wide with base text size F.
double TitleRoom(int Width, double F) { return std::fmax(Width - 1.6 * F, F); }

TPlan MakePlan(const TChart& Chart, int Width, int Height, TText& Text) {
  TPlan plan;
  const double f = plan.Font = BaseFont(Width, Height, Chart.LeastText);
  plan.TitleBottom = 0.8 * f;
  if (!Chart.Title.empty()) {
    // One line, or more where it is too long for the picture's width.
    Text.Set(Chart.Title, Chart.TitleSize * f, true);
    if (Chart.TitleMarkup) Text.Markup(Chart.Title);
    Text.Wrap(TitleRoom(Width, f), kTitleLines);
    plan.TitleLines = Text.Lines();
    const double lineHeight = Text.Height() / std::max(1, plan.TitleLines);
    // The lines are centred, drawn from 0.7 f down: the foot of the lowest
    // that reaches over the y axis label's column at the left.
    const std::vector<double> widths = Text.LineWidths();
    for (std::size_t i = 0; i < widths.size(); ++i)
      if (Width / 2.0 - widths[i] / 2 < 1.5 * f) plan.TitleFootAtLeft = 0.7 * f + (i + 1) * lineHeight;
    Text.Wrap(0);
    plan.TitleBottom = 2.6 * f + (plan.TitleLines - 1) * lineHeight;
  }

  double legendWidth = 0;
  for (const auto& panel : Chart.Panels) {
    for (const auto& entry : LegendOf(panel)) {
      Text.Set(entry.Label, 0.9 * f);
      legendWidth = std::fmax(legendWidth, Text.Width());
    }
  }
  // At most 0.45 of the picture: a longer entry is wrapped (LegendTextRoom).
  legendWidth = legendWidth > 0 ? std::fmin(legendWidth + 5.4 * f, 0.45 * Width) : f;

  const std::size_t count = std::max<std::size_t>(1, Chart.Panels.size());
  const double panelHeight = (Height - plan.TitleBottom - (count - 1) * kGapFactor * f) / count;
  const double bottom = 3.6 * f;  // tick labels and the x axis's label
  // A panel's y axis for its frame's height: a tick every 2.6 text sizes at most.
  auto planY = [&](const TPanel& Panel, TPanelPlan& P) {
    TFrame& frame = P.Frame;
    const int most = std::max(2, static_cast<int>(frame.Height / (2.6 * f)));
    PlanLabelledAxis(Panel.Y, DataRange(Panel, false), most, frame.Height, false, f, Text, frame.YMin, frame.YMax,
                     frame.YStep, P.YTicks, P.YDecimals);
  };
  // The y axes first: the widest tick label sets one left edge for every panel.
  double labelWidth = 0;
  for (std::size_t i = 0; i < Chart.Panels.size(); ++i) {
    const TPanel& panel = Chart.Panels[i];
    TPanelPlan p;
    TFrame& frame = p.Frame;
    frame.Top = plan.TitleBottom + i * (panelHeight + kGapFactor * f) + 0.6 * f;
    frame.Height = panelHeight - bottom - 0.6 * f;
    planY(panel, p);
    for (const double tick : p.YTicks) {
      Text.Set(TickLabel(tick, p.YDecimals), 0.85 * f);
      labelWidth = std::fmax(labelWidth, Text.Width());
    }
    plan.Panels.push_back(p);
  }
  for (std::size_t i = 0; i < Chart.Panels.size(); ++i) {
    const TPanel& panel = Chart.Panels[i];
    TPanelPlan& p = plan.Panels[i];
    TFrame& frame = p.Frame;
    frame.Left = 2.2 * f + labelWidth + 0.9 * f;
    frame.Width = Width - frame.Left - legendWidth - 0.8 * f;
    const int xTicks = std::max(2, static_cast<int>(frame.Width / (5.5 * f)));
    PlanLabelledAxis(panel.X, DataRange(panel, true), xTicks, frame.Width, true, f, Text, frame.XMin, frame.XMax,
                     frame.XStep, p.XTicks, p.XDecimals);
    p.LegendLeft = frame.Left + frame.Width + 1.2 * f;
    p.LegendTextRoom = Width - (p.LegendLeft + 2.6 * f + 0.6 * f) - 0.4 * f;
    // An x label wider than the picture leaves it takes a second line, and
    // the plot gives up its height; a y label longer than the picture is
    // high is cut short.
    const double cx = frame.Left + frame.Width / 2;
    const double right = LegendOf(panel).empty() ? Width : p.LegendLeft;  // clear of the legend
    p.XLabelRoom = std::fmax(2 * std::fmin(cx, right - cx) - 0.4 * f, f);
    Text.Set(panel.X.Label, f);
    Text.Wrap(p.XLabelRoom, kAxisLabelLines);
    if (Text.Lines() > 1) {
      p.XLabelExtra = Text.Height() * (Text.Lines() - 1) / Text.Lines();
      frame.Height = std::fmax(frame.Height - p.XLabelExtra, 1);
      planY(panel, p);
    }
    Text.Wrap(0);
    // Legend entries on up to kLegendLines lines where they all fit below
    // the frame's top, else on one line each.
    double legendHeight = 0;
    for (const auto& entry : LegendOf(panel)) {
      Text.Set(entry.Label, 0.9 * f);
      Text.Wrap(std::fmax(p.LegendTextRoom, f), kLegendLines, false);
      const int lines = std::max(1, Text.Lines());
      legendHeight += 1.45 * f + (lines - 1) * Text.Height() / lines;
    }
    Text.Wrap(0);
    p.LegendLines = legendHeight <= Height - frame.Top - 0.2 * f ? kLegendLines : 1;
    const double cy = frame.Top + frame.Height / 2;
    // Within the picture, and below the title where the title reaches over
    // the label's column.
    p.YLabelRoom = std::fmax(2 * std::fmin(cy - plan.TitleFootAtLeft, Height - cy) - 0.4 * f, f);
  }
  return plan;
}

void SetDash(cairo_t* Cr, TDash Dash, double Scale) {
  if (Dash == TDash::Dashed) {
    const double d[] = {7 * Scale, 4.5 * Scale};
    cairo_set_dash(Cr, d, 2, 0);
  } else if (Dash == TDash::Dotted) {
    const double d[] = {0.1 * Scale, 4 * Scale};
    cairo_set_dash(Cr, d, 2, 0);
  } else {
    cairo_set_dash(Cr, nullptr, 0, 0);
  }
  cairo_set_line_cap(Cr, Dash == TDash::Dotted ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
}

void SetColour(cairo_t* Cr, const TColour& C) { cairo_set_source_rgb(Cr, C.R, C.G, C.B); }

void DrawSeries(cairo_t* Cr, const TFrame& Frame, const TSeries& Series, double Scale) {
  cairo_save(Cr);
  SetColour(Cr, Series.Colour);
  cairo_set_line_width(Cr, Series.Width * Scale);
  cairo_set_line_join(Cr, CAIRO_LINE_JOIN_ROUND);
  SetDash(Cr, Series.Dash, Scale);
  bool pen = false;
  const std::size_t n = std::min(Series.X.size(), Series.Y.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isfinite(Series.X[i]) || !std::isfinite(Series.Y[i])) {
      pen = false;
      continue;
    }
    const double x = Frame.PixelX(Series.X[i]), y = Frame.PixelY(Series.Y[i]);
    if (pen)
      cairo_line_to(Cr, x, y);
    else
      cairo_move_to(Cr, x, y);
    pen = true;
  }
  cairo_stroke(Cr);
  if (Series.Markers) {
    for (std::size_t i = 0; i < n; ++i) {
      if (!std::isfinite(Series.X[i]) || !std::isfinite(Series.Y[i])) continue;
      cairo_new_sub_path(Cr);
      cairo_arc(Cr, Frame.PixelX(Series.X[i]), Frame.PixelY(Series.Y[i]), 2.2 * Scale, 0, 2 * gear::kPi);
    }
    cairo_fill(Cr);
  }
  cairo_restore(Cr);
}

void DrawLegendSwatch(cairo_t* Cr, double X, double Y, double Length, const TColour& Colour,
                      TDash Dash, double Width, bool Marker, double Scale) {
  cairo_save(Cr);
  SetColour(Cr, Colour);
  cairo_set_line_width(Cr, Width * Scale);
  SetDash(Cr, Dash, Scale);
  cairo_move_to(Cr, X, Y);
  cairo_line_to(Cr, X + Length, Y);
  cairo_stroke(Cr);
  if (Marker) {
    cairo_arc(Cr, X + Length / 2, Y, 2.2 * Scale, 0, 2 * gear::kPi);
    cairo_fill(Cr);
  }
  cairo_restore(Cr);
}

void DrawPanel(cairo_t* Cr, TText& Text, const TPanel& Panel, const TPanelPlan& Plan, double F) {
  const TFrame& fr = Plan.Frame;
  if (!fr.HasRoom()) return;
  const double scale = F / 14;
  const double hair = std::fmax(0.5, 0.07 * F);

  // Grid at the ticks.
  cairo_set_source_rgb(Cr, 0.87, 0.87, 0.87);
  cairo_set_line_width(Cr, hair);
  cairo_set_dash(Cr, nullptr, 0, 0);
  for (const double t : Plan.XTicks) {
    cairo_move_to(Cr, fr.PixelX(t), fr.Top);
    cairo_line_to(Cr, fr.PixelX(t), fr.Top + fr.Height);
  }
  for (const double t : Plan.YTicks) {
    cairo_move_to(Cr, fr.Left, fr.PixelY(t));
    cairo_line_to(Cr, fr.Left + fr.Width, fr.PixelY(t));
  }
  cairo_stroke(Cr);

  // Reference lines and curves, clipped to the plot.
  cairo_save(Cr);
  cairo_rectangle(Cr, fr.Left, fr.Top, fr.Width, fr.Height);
  cairo_clip(Cr);
  for (const auto& line : Panel.Lines) {
    SetColour(Cr, line.Colour);
    cairo_set_line_width(Cr, 1.3 * scale);
    SetDash(Cr, line.Dash, scale);
    if (line.Vertical) {
      cairo_move_to(Cr, fr.PixelX(line.At), fr.Top);
      cairo_line_to(Cr, fr.PixelX(line.At), fr.Top + fr.Height);
    } else {
      cairo_move_to(Cr, fr.Left, fr.PixelY(line.At));
      cairo_line_to(Cr, fr.Left + fr.Width, fr.PixelY(line.At));
    }
    cairo_stroke(Cr);
  }
  for (const auto& series : Panel.Series) DrawSeries(Cr, fr, series, scale);
  cairo_restore(Cr);

  // Frame, ticks and their labels.
  cairo_set_source_rgb(Cr, 0, 0, 0);
  cairo_set_dash(Cr, nullptr, 0, 0);
  cairo_set_line_width(Cr, std::fmax(0.8, 0.09 * F));
  cairo_rectangle(Cr, fr.Left, fr.Top, fr.Width, fr.Height);
  const double tick = 0.4 * F;
  for (const double t : Plan.XTicks) {
    cairo_move_to(Cr, fr.PixelX(t), fr.Top + fr.Height);
    cairo_rel_line_to(Cr, 0, tick);
  }
  for (const double t : Plan.YTicks) {
    cairo_move_to(Cr, fr.Left, fr.PixelY(t));
    cairo_rel_line_to(Cr, -tick, 0);
  }
  cairo_stroke(Cr);
  // A label that would run into the one drawn before it is left out (the
  // labels of a fixed step on a short axis).
  double clearFrom = -HUGE_VAL;
  for (const double t : Plan.XTicks) {
    Text.Set(TickLabel(t, Plan.XDecimals), kSmallestText * F);
    const double x = fr.PixelX(t), half = Text.Width() / 2;
    if (x - half < clearFrom) continue;
    Text.Draw(x, fr.Top + fr.Height + tick + 0.15 * F, 0.5, 0);
    clearFrom = x + half + 0.3 * F;
  }
  clearFrom = HUGE_VAL;
  for (const double t : Plan.YTicks) {
    Text.Set(TickLabel(t, Plan.YDecimals), kSmallestText * F);
    const double y = fr.PixelY(t), half = Text.Height() / 2;
    if (y + half > clearFrom) continue;
    Text.Draw(fr.Left - tick - 0.3 * F, y, 1, 0.5);
    clearFrom = y - half;
  }
  Text.Set(Panel.X.Label, F);
  Text.Wrap(Plan.XLabelRoom, kAxisLabelLines);
  Text.Draw(fr.Left + fr.Width / 2, fr.Top + fr.Height + 3.4 * F + Plan.XLabelExtra, 0.5, 1);
  Text.Set(Panel.Y.Label, F);
  Text.Wrap(Plan.YLabelRoom, 1);
  Text.Draw(0.3 * F, fr.Top + fr.Height / 2, 0.5, 0, 1);
  Text.Wrap(0);

  // The legend, each entry's text wrapped within the picture's right edge
  // and the entries one under the other.
  double y = fr.Top + 0.7 * F;
  const double x = Plan.LegendLeft, length = 2.6 * F, step = 1.45 * F;
  for (const auto& entry : LegendOf(Panel)) {
    DrawLegendSwatch(Cr, x, y, length, entry.Colour, entry.Dash, entry.Width, entry.Markers, scale);
    cairo_set_source_rgb(Cr, 0, 0, 0);
    Text.Set(entry.Label, 0.9 * F);
    Text.Wrap(std::fmax(Plan.LegendTextRoom, F), Plan.LegendLines, false);
    const int lines = std::max(1, Text.Lines());
    const double lineHeight = Text.Height() / lines;
    // The first line's middle on the swatch.
    Text.Draw(x + length + 0.6 * F, y - 0.5 * lineHeight, 0, 0);
    Text.Wrap(0);
    y += step + (lines - 1) * lineHeight;
  }
}

/// The one drawing function behind every format; with Boxes, also where
/// each text went.
void DrawChartText(cairo_t* Cr, const TChart& Chart, int Width, int Height, std::vector<TTextBox>* Boxes) {
  TMeasure measure;
  TText measuring(measure.Cr);
  const TPlan plan = MakePlan(Chart, Width, Height, measuring);

  cairo_set_source_rgb(Cr, 1, 1, 1);
  cairo_paint(Cr);
  TText text(Cr);
  text.Boxes = Boxes;
  cairo_set_source_rgb(Cr, 0, 0, 0);
  if (!Chart.Title.empty()) {
    // A long title is wrapped, and cut short beyond its lines.
    text.Set(Chart.Title, Chart.TitleSize * plan.Font, true);
    if (Chart.TitleMarkup) text.Markup(Chart.Title);
    text.Wrap(TitleRoom(Width, plan.Font), kTitleLines);
    text.Draw(Width / 2.0, 0.7 * plan.Font, 0.5, 0);
    text.Wrap(0);
  }
  for (std::size_t i = 0; i < Chart.Panels.size(); ++i)
    DrawPanel(Cr, text, Chart.Panels[i], plan.Panels[i], plan.Font);
}

}  // namespace

void DrawChart(cairo_t* Cr, const TChart& Chart, int Width, int Height) {
  DrawChartText(Cr, Chart, Width, Height, nullptr);
}

std::vector<TTextBox> TextBoxes(const TChart& Chart, int Width, int Height) {
  // Drawn once on a surface of its own size, only for where the texts go.
  std::vector<TTextBox> boxes;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(Width, 1), std::max(Height, 1));
  cairo_t* cr = cairo_create(surface);
  DrawChartText(cr, Chart, Width, Height, &boxes);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return boxes;
}

namespace {

void Check(cairo_status_t Status) {
  if (Status != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("cannot draw the chart: ") + cairo_status_to_string(Status));
}

/// Draws into an image surface; the caller destroys it.
cairo_surface_t* DrawImage(const std::function<void(cairo_t*)>& Paint, int Width, int Height) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Width, Height);
  Check(cairo_surface_status(surface));
  cairo_t* cr = cairo_create(surface);
  Paint(cr);
  const cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    Check(status);
  }
  return surface;
}

}  // namespace

double BaseTextSize(const TChart& Chart, int Width, int Height) { return BaseFont(Width, Height, Chart.LeastText); }

std::vector<TFrame> Layout(const TChart& Chart, int Width, int Height) {
  TMeasure measure;
  TText text(measure.Cr);
  std::vector<TFrame> frames;
  for (const auto& panel : MakePlan(Chart, Width, Height, text).Panels) frames.push_back(panel.Frame);
  return frames;
}

std::string Render(const TChart& Chart, TFormat Format, int Width, int Height) {
  return RenderDrawing([&](cairo_t* Cr) { DrawChart(Cr, Chart, Width, Height); }, Format, Width, Height);
}

std::string RenderDrawing(const std::function<void(cairo_t*)>& Paint, TFormat Format, int Width,
                          int Height) {
  if (Width < 1 || Height < 1) throw std::invalid_argument("a chart needs at least 1 × 1 px");
  std::string bytes;
  if (Format == TFormat::Png) {
    cairo_surface_t* surface = DrawImage(Paint, Width, Height);
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface, AppendToString, &bytes);
    cairo_surface_destroy(surface);
    Check(status);
    return bytes;
  }
  cairo_surface_t* surface =
      Format == TFormat::Svg ? cairo_svg_surface_create_for_stream(AppendToString, &bytes, Width, Height)
                             : cairo_pdf_surface_create_for_stream(AppendToString, &bytes, Width, Height);
  if (Format == TFormat::Svg) cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
  cairo_t* cr = cairo_create(surface);
  Paint(cr);
  FinishDrawing(cr, surface, "chart");
  return bytes;
}

std::vector<std::uint32_t> RenderPixels(const TChart& Chart, int Width, int Height) {
  if (Width < 1 || Height < 1) throw std::invalid_argument("a chart needs at least 1 × 1 px");
  cairo_surface_t* surface = DrawImage([&](cairo_t* Cr) { DrawChart(Cr, Chart, Width, Height); }, Width, Height);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(Width) * Height);
  for (int y = 0; y < Height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    std::copy(row, row + Width, pixels.begin() + static_cast<std::ptrdiff_t>(y) * Width);
  }
  cairo_surface_destroy(surface);
  return pixels;
}

}  // namespace charts
