// The analysis window's picture: a cached static layer and the marks of the moment.
#include "AnalysisPicture.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "Angles.h"
#include "CairoOutput.h"
#include "Diagrams.h"
#include "IndicatorCharts.h"
#include "Running.h"
#include "SlotOverrun.h"

namespace charts {

namespace {

constexpr double kLineFactor = 1.45;  // a table line, in text sizes
constexpr int kTableLines = 9;  // the kinematics, the moment, headings on two lines, two ports, the cards, the notes, a message
constexpr int kCompactLines = 6;          // the moment, headings on two lines, two ports, the cards (or a message)
constexpr double kChartLeastHeight = 16;  // the charts' least height below the whole table, in text sizes
constexpr double kColumnGap = 6;          // px between the table's columns
constexpr int kColumns = 10;        // port, seven events, steam and exhaust now
const TColour kDot{0.85, 0.0, 0.0};
const TColour kFrontMark{0.0, 0.447, 0.698}, kBackMark{0.835, 0.369, 0.0};
constexpr int kCharts = 3;  // ellipse, cards, notching

/// The table's headings, each in full and in short (for a picture too
/// narrow for the full words): the port, the events' figures, the openings
/// of the moment.
const std::vector<std::pair<std::string, std::string>>& TableHeadings() {
  static const std::vector<std::pair<std::string, std::string>> headings = [] {
    std::vector<std::pair<std::string, std::string>> all = {{"port", "port"}};
    for (std::size_t i = 0; i < analysis::kEventFigures; ++i)
      all.emplace_back(analysis::EventFigureHeadings()[i], analysis::EventFigureShortHeadings()[i]);
    all.emplace_back("steam now (mm)", "steam (mm)");
    all.emplace_back("exhaust now (mm)", "exh. (mm)");
    return all;
  }();
  return headings;
}

std::string Number(double Value, const char* Format) {
  char text[32];
  std::snprintf(text, sizeof text, Format, Value);
  return text;
}

/// Labels of curves and lines taken away: the window's charts are small and
/// their legend would take half of the room; the title says what the
/// styles mean, at the axes' size, and the axes' labels are short.
void DropLegend(TChart& Chart) {
  Chart.TitleSize = 1;
  for (TPanel& panel : Chart.Panels) {
    panel.Legend.clear();
    for (TSeries& series : panel.Series) series.Label.clear();
    for (TReferenceLine& line : panel.Lines) line.Label.clear();
  }
}

/// Whether every label lies inside Box, clear of the others and of Keep.
bool LabelsApart(const std::vector<TDotLabel>& Labels, const TDotLabel& Box, const std::vector<TTextBox>& Keep) {
  for (std::size_t i = 0; i < Labels.size(); ++i) {
    const TDotLabel& l = Labels[i];
    if (l.Left < Box.Left || l.Top < Box.Top || l.Left + l.Width > Box.Left + Box.Width ||
        l.Top + l.Height > Box.Top + Box.Height)
      return false;
    for (std::size_t k = 0; k < i; ++k)
      if (Overlap(l, Labels[k])) return false;
    for (const TTextBox& t : Keep)
      if (Overlap(l, TDotLabel{0, 0, t.Left, t.Top, t.Width, t.Height, false})) return false;
  }
  return true;
}

TGearNote NoteOf(const analysis::TAnalysisView& View) {
  return {std::string(gear::KinematicsName(View.Kinematics())) + " kinematics", View.Reference().Sign};
}

}  // namespace

TAnalysisLayout AnalysisLayout(int Width, int Height, double Least) {
  TAnalysisLayout layout;
  // A 100th of the width or a 27th of the height, whichever is less: 8.8 px
  // at the window's first size, 13.1 px at twice it; never below Least.
  layout.TextSize = std::fmax(Least, std::fmin(Width / 100.0, Height / 27.0));
  layout.Line = std::ceil(kLineFactor * layout.TextSize);
  layout.HeadingSize = std::fmax(0.9 * layout.TextSize, Least);
  layout.Compact = Height - (kTableLines * layout.Line + 6) < kChartLeastHeight * layout.TextSize;
  layout.TableHeight = (layout.Compact ? kCompactLines : kTableLines) * layout.Line + 6;
  layout.ChartTop = layout.TableHeight;
  layout.ChartWidth = Width / static_cast<double>(kCharts);
  layout.ChartHeight = std::fmax(Height - layout.TableHeight, 1);
  return layout;
}

int AnalysisLeastHeight(double Least) {
  // At the least height the text is Least: a 27th of it is less.
  const double text = std::fmax(Least, 1);
  return static_cast<int>(std::ceil(kCompactLines * std::ceil(kLineFactor * text) + 6 + kChartLeastHeight * text));
}

std::string AnalysisKinematicsLine(gear::TKinematics Figures, gear::TKinematics Picture) {
  std::string line = std::string("Figures: ") + gear::KinematicsWords(Figures) + " (" + gear::KinematicsName(Figures) +
                     " kinematics" + (Figures == gear::TKinematics::Exact ? ", as valvegear events gives them" : "") +
                     "); the main window's picture: " + gear::KinematicsWords(Picture) + " (" +
                     gear::KinematicsName(Picture) + ")";
  return line + ", key K there switches it.";
}

std::string AnalysisTitle(const std::string& EditorTitle, gear::TKinematics Figures, gear::TKinematics Picture) {
  return EditorTitle + " — figures: " + gear::KinematicsWords(Figures) + "; picture: " + gear::KinematicsWords(Picture);
}

std::string AnalysisShortFormsKey() {
  std::string key = "Short forms:";
  std::vector<std::string> said;
  auto add = [&](std::string Full, std::string Short) {
    Full = Full.substr(0, Full.find(" ("));
    Short = Short.substr(0, Short.find(" ("));
    if (Short == Full || std::find(said.begin(), said.end(), Short) != said.end()) return;
    key += std::string(said.empty() ? " " : ", ") + Short + " = " + Full;
    said.push_back(Short);
  };
  using analysis::TEventMark;
  for (const TEventMark::TKind kind :
       {TEventMark::Admission, TEventMark::Cutoff, TEventMark::Release, TEventMark::Compression})
    add(analysis::EventName(kind), analysis::EventShortName(kind));
  for (const auto& [full, brief] : TableHeadings()) add(full, brief);
  return key + ".";
}

std::string AnalysisNotesLine(const analysis::TAnalysisView& View) {
  std::string line =
      "Steam now, exhaust now: each port's opening to steam and to exhaust at this crank angle, mm (above 0: open).";
  const std::string slot = gear::SlotOverrunText(View.SlotOverruns(), View.Design());
  return slot.empty() ? line : line + " " + slot;
}

bool Overlap(const TDotLabel& A, const TDotLabel& B) {
  return A.Left < B.Left + B.Width && B.Left < A.Left + A.Width && A.Top < B.Top + B.Height &&
         B.Top < A.Top + A.Height;
}

void PlaceDotLabels(std::vector<TDotLabel>& Labels, double Left, double Top, double Right, double Bottom,
                    const TDotLabel* Outer, const std::vector<TTextBox>& Keep) {
  // Right above, right below, left above, left below, straight above and
  // below, at growing distances; a leader beyond the nearest.
  static constexpr double kDirections[6][2] = {{1, -1}, {1, 1}, {-1, -1}, {-1, 1}, {0, -1}, {0, 1}};
  static constexpr double kGaps[] = {3, 12, 24, 38, 56};
  constexpr double kDot = 5;  // a dot's reach, kept clear
  auto area = [](double L1, double T1, double R1, double B1, double L2, double T2, double R2, double B2) {
    const double w = std::fmin(R1, R2) - std::fmax(L1, L2), h = std::fmin(B1, B2) - std::fmax(T1, T2);
    return w > 0 && h > 0 ? w * h : 0.0;
  };
  for (std::size_t i = 0; i < Labels.size(); ++i) {
    TDotLabel& l = Labels[i];
    double bestCost = -1;
    TDotLabel best = l;
    for (const double gap : kGaps) {
      for (const auto& d : kDirections) {
        TDotLabel c = l;
        const double dx = d[0] == 0 ? -c.Width / 2 : (d[0] > 0 ? gap : -gap - c.Width);
        const double dy = d[1] > 0 ? gap : -gap - c.Height;
        c.Left = l.DotX + dx;
        c.Top = l.DotY + dy;
        c.Leader = gap > kGaps[0];
        // Inside the box, or as far in as it goes.
        c.Left = std::clamp(c.Left, Left, std::fmax(Left, Right - c.Width));
        c.Top = std::clamp(c.Top, Top, std::fmax(Top, Bottom - c.Height));
        double cost = 0;
        for (std::size_t k = 0; k < i; ++k) {
          const TDotLabel& o = Labels[k];
          cost += 1000 * area(c.Left - 1, c.Top - 1, c.Left + c.Width + 1, c.Top + c.Height + 1, o.Left, o.Top,
                              o.Left + o.Width, o.Top + o.Height);
        }
        for (const TTextBox& o : Keep)
          cost += 1000 * area(c.Left, c.Top, c.Left + c.Width, c.Top + c.Height, o.Left, o.Top, o.Left + o.Width,
                              o.Top + o.Height);
        for (const TDotLabel& o : Labels)
          cost += area(c.Left, c.Top, c.Left + c.Width, c.Top + c.Height, o.DotX - kDot, o.DotY - kDot, o.DotX + kDot,
                       o.DotY + kDot);
        if (bestCost < 0 || cost < bestCost) {
          bestCost = cost;
          best = c;
        }
        if (cost == 0) break;
      }
      if (bestCost == 0) break;
    }
    // No place about the dot is clear of the others: the clear place
    // nearest to it anywhere in the box, with a leader; failing that, in the
    // outer box.
    for (int pass = 0; pass < 2 && bestCost >= 1000; ++pass) {
      const double boxLeft = pass == 0 ? Left : Outer ? Outer->Left : Left;
      const double boxTop = pass == 0 ? Top : Outer ? Outer->Top : Top;
      const double boxRight = pass == 0 ? Right : Outer ? Outer->Left + Outer->Width : Right;
      const double boxBottom = pass == 0 ? Bottom : Outer ? Outer->Top + Outer->Height : Bottom;
      if (pass == 1 && !Outer) break;
      double nearest = -1;
      for (double top = boxTop; top + l.Height <= boxBottom; top += 3)
        for (double left = boxLeft; left + l.Width <= boxRight; left += 3) {
          TDotLabel c = l;
          c.Left = left;
          c.Top = top;
          c.Leader = true;
          bool clear = true;
          for (std::size_t k = 0; k < i && clear; ++k) {
            const TDotLabel& o = Labels[k];
            clear = area(c.Left - 1, c.Top - 1, c.Left + c.Width + 1, c.Top + c.Height + 1, o.Left, o.Top,
                         o.Left + o.Width, o.Top + o.Height) == 0;
          }
          for (std::size_t k = 0; k < Keep.size() && clear; ++k) {
            const TTextBox& o = Keep[k];
            clear = area(c.Left, c.Top, c.Left + c.Width, c.Top + c.Height, o.Left, o.Top, o.Left + o.Width,
                         o.Top + o.Height) == 0;
          }
          if (!clear) continue;
          const double d = std::hypot(std::clamp(l.DotX, c.Left, c.Left + c.Width) - l.DotX,
                                      std::clamp(l.DotY, c.Top, c.Top + c.Height) - l.DotY);
          if (nearest < 0 || d < nearest) {
            nearest = d;
            best = c;
            bestCost = 0;
          }
        }
    }
    l = best;
  }
}

TChart AnalysisEllipseChart(const analysis::TAnalysisView& View, bool Short) {
  TChart chart = EllipseChart({View.Curve()}, View.Settings(), NoteOf(View));
  DropLegend(chart);
  chart.Title = (Short ? "Ellipse at " : "Valve ellipse at ") + Number(View.Position(), "%g") +
                (Short ? ": front ●, back ○" : ": front events ●, back ○");
  chart.Panels[0].X.Label = "piston travel (%)";
  chart.Panels[0].Y.Label = "valve (mm)";
  return chart;
}

TChart AnalysisCardChart(const analysis::TAnalysisView& View, bool Short) {
  TChart chart = CardChart({*View.Card()}, "");
  DropLegend(chart);
  chart.Title = Short ? "Cards: front solid, back dashed" : "Indicator cards: front solid, back dashed";
  chart.Panels[0].X.Label = "piston (% of stroke)";
  chart.Panels[0].Y.Label = Short ? "bar" : "pressure (bar)";
  return chart;
}

TChart AnalysisNotchingChart(const analysis::TAnalysisView& View, bool Short) {
  TChart chart = NotchingChart({{"", View.Notching()}}, View.Settings(), NoteOf(View));
  // The events' names in the colours of their curves: the chart's key,
  // short enough for the title's two lines in a small window.
  std::string title = "Notching: ";
  using analysis::TEventMark;
  const TEventMark::TKind events[] = {TEventMark::Cutoff, TEventMark::Release, TEventMark::Compression};
  for (const TEventMark::TKind event : events) {
    const std::string name = analysis::EventName(event);
    for (const TSeries& series : chart.Panels[0].Series) {
      if (series.Label.compare(0, name.size() + 1, name + ",") != 0) continue;
      char colour[8];
      std::snprintf(colour, sizeof colour, "#%02x%02x%02x", static_cast<int>(std::lround(series.Colour.R * 255)),
                    static_cast<int>(std::lround(series.Colour.G * 255)),
                    static_cast<int>(std::lround(series.Colour.B * 255)));
      title += std::string(event == events[0] ? "" : ", ") + "<span foreground=\"" + colour + "\">" +
               (Short ? analysis::EventShortName(event) : name.c_str()) + "</span>";
      break;
    }
  }
  DropLegend(chart);
  chart.Title = title;
  chart.TitleMarkup = true;
  // The events alone: the lead is in the table.
  chart.Panels.resize(1);
  chart.Panels[0].X.Label = "reverser position";
  chart.Panels[0].Y.Label = "% of stroke";
  for (TPanel& panel : chart.Panels) {
    panel.X.Min = View.Design().ReverserMin;
    panel.X.Max = View.Design().ReverserMax;
    panel.Lines.push_back({true, View.Position(), "", kDot, TDash::Solid});
  }
  return chart;
}

TAnalysisPicture::TAnalysisPicture() {
  PangoFontMap* fonts = pango_cairo_font_map_get_default();
  PangoContext* context = pango_font_map_create_context(fonts);
  FText = pango_layout_new(context);
  g_object_unref(context);
}

TAnalysisPicture::~TAnalysisPicture() {
  if (FSurface) cairo_surface_destroy(FSurface);
  g_object_unref(FText);
}

void TAnalysisPicture::SetText(const char* Text, double Size, bool Bold) {
  PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans, Sans");
  pango_font_description_set_absolute_size(font, Size * PANGO_SCALE);
  pango_font_description_set_weight(font, Bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(FText, font);
  pango_font_description_free(font);
  pango_layout_set_text(FText, Text, -1);
  Fit(0, 1);
}

void TAnalysisPicture::Fit(double Width, int Lines) {
  pango_layout_set_width(FText, Width > 0 ? static_cast<int>(Width * PANGO_SCALE) : -1);
  pango_layout_set_wrap(FText, PANGO_WRAP_WORD);
  pango_layout_set_height(FText, Width > 0 ? -Lines : -1);
  pango_layout_set_ellipsize(FText, Width > 0 ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
}

void TAnalysisPicture::Text(cairo_t* Cr, const char* Text, double X, double Y, double Size, bool Bold, double Width,
                            int Lines) {
  SetText(Text, Size, Bold);
  Fit(Width, Lines);
  cairo_move_to(Cr, X, Y);
  pango_cairo_update_layout(Cr, FText);
  pango_cairo_show_layout(Cr, FText);
}

void TAnalysisPicture::HaloText(cairo_t* Cr, const char* Text, double X, double Y, double Size) {
  SetText(Text, Size, false);
  cairo_move_to(Cr, X, Y);
  pango_cairo_update_layout(Cr, FText);
  cairo_save(Cr);
  pango_cairo_layout_path(Cr, FText);
  cairo_set_source_rgb(Cr, 1, 1, 1);
  cairo_set_line_width(Cr, 3);
  cairo_set_line_join(Cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(Cr);
  cairo_restore(Cr);
  cairo_move_to(Cr, X, Y);
  pango_cairo_show_layout(Cr, FText);
}

void TAnalysisPicture::NotedText(cairo_t* Cr, const char* What, const std::string& Text, double X, double Y,
                                 double Size, bool Bold, double Width, int Lines, double Room) {
  this->Text(Cr, Text.c_str(), X, Y, Size, Bold, Width, Lines);
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(FText, &ink, &logical);
  TPlacedText t;
  t.What = What;
  t.Box = {X + logical.x, Y + logical.y, double(logical.width), double(logical.height),
           pango_layout_is_ellipsized(FText) != 0};
  t.Size = Size;
  t.RoomLeft = X;
  t.RoomRight = X + Room;
  FTexts.push_back(t);
}

void TAnalysisPicture::DrawStatic(int Width, int Height, const analysis::TAnalysisView& View) {
  if (!FSurface || FWidth != Width || FHeight != Height) {
    if (FSurface) cairo_surface_destroy(FSurface);
    FSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, Width, Height);
    FWidth = Width;
    FHeight = Height;
  }
  cairo_t* cr = cairo_create(FSurface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  TAnalysisLayout layout = AnalysisLayout(Width, Height, FLeast);
  const double line = layout.Line, size = layout.TextSize;
  // Every text at its share of the table's size, none below the least.
  auto sized = [&](double Share) { return std::fmax(Share * size, FLeast); };

  FTexts.clear();
  // The table: headings and both ports' events, the columns of the moment
  // left empty for each frame to fill.
  // Each heading on two lines, its name over its unit, so that the columns
  // can be narrow; a name too wide for its column on two lines of its own.
  const auto rows = View.TableRows();
  // Each column as wide as its widest word of heading or its widest figure
  // needs, and what the picture has beyond that shared out evenly; where
  // the picture is too narrow for the full headings, their short forms;
  // where too narrow even for those, evenly wide columns.
  const double headingSize = layout.HeadingSize;
  auto widthOf = [&](const std::string& Text, double Size, bool Bold) {
    int w = 0, h = 0;
    SetText(Text.c_str(), Size, Bold);
    pango_layout_get_pixel_size(FText, &w, &h);
    return static_cast<double>(w);
  };
  const double room = Width - 6.0;
  std::vector<std::string> names;
  double need[kColumns] = {}, needed = 0;
  for (const bool shortForms : {false, true}) {
    names.clear();
    for (const auto& [full, brief] : TableHeadings()) names.push_back(shortForms ? brief : full);
    // Two lines of a heading where need be (its widest word), one where the
    // picture has the width for every name on one (a line less for the charts).
    double oneLine[kColumns] = {};
    for (int c = 0; c < kColumns; ++c) {
      const std::string& name = names[c];
      const std::size_t unit = name.find(" (");
      need[c] = 0;
      oneLine[c] = widthOf(name.substr(0, unit), headingSize, true);
      std::size_t from = 0;
      while (from < name.size()) {
        std::size_t to = name.find(' ', from);
        if (to == std::string::npos) to = name.size();
        need[c] = std::fmax(need[c], widthOf(name.substr(from, to - from), headingSize, true));
        from = to + 1;
      }
      for (const auto& row : rows) {
        const std::string& cell = c == 0                                       ? row.Port
                                  : c - 1 < static_cast<int>(row.Cells.size()) ? row.Cells[c - 1]
                                                                               : "";
        need[c] = std::fmax(need[c], widthOf(cell, size, false));
      }
    }
    // The openings of the moment, drawn each frame, in bold where open.
    for (int c = kColumns - 2; c < kColumns; ++c) need[c] = std::fmax(need[c], widthOf("\u2212000.00", size, true));
    double neededOnOneLine = 0;
    needed = 0;
    for (int c = 0; c < kColumns; ++c) {
      oneLine[c] = std::fmax(oneLine[c], need[c]);
      needed += need[c] + kColumnGap;
      neededOnOneLine += oneLine[c] + kColumnGap;
    }
    if (neededOnOneLine <= room) {
      std::copy(std::begin(oneLine), std::end(oneLine), std::begin(need));
      needed = neededOnOneLine;
    }
    FShortHeadings = shortForms;
    if (needed <= room) break;
  }
  double columnLeft[kColumns + 1];
  columnLeft[0] = 6;
  for (int c = 0; c < kColumns; ++c)
    columnLeft[c + 1] = needed <= room ? columnLeft[c] + need[c] + kColumnGap + (room - needed) / kColumns
                                       : 6 + (c + 1) * room / kColumns;
  auto cellOf = [&](int Column) { return std::fmax(columnLeft[Column + 1] - columnLeft[Column] - kColumnGap, 1); };
  int nameLines = 1;
  for (int c = 0; c < kColumns; ++c) {
    SetText(names[c].substr(0, names[c].find(" (")).c_str(), headingSize, true);
    Fit(cellOf(c), 2);
    nameLines = std::max(nameLines, pango_layout_get_line_count(FText));
  }
  Fit(0, 1);
  layout.TableHeight += (nameLines - 1) * line;
  layout.ChartTop = layout.TableHeight;
  layout.ChartHeight = std::fmax(Height - layout.TableHeight, 1);
  FLayout = layout;
  // The kinematics line at the top, where the table has the room; the
  // window's title says the same.
  FMomentY = layout.Compact ? 3 : 3 + line;
  if (!layout.Compact) {
    cairo_set_source_rgb(cr, 0.15, 0.15, 0.35);
    NotedText(cr, "line", FKinematicsLine, 6, 3, sized(0.9), false, Width - 12, 1, Width - 12);
  }
  FRowY[0] = FMomentY + line;
  FRowY[1] = FRowY[0] + (nameLines + 1) * line;
  FRowY[2] = FRowY[1] + line;
  cairo_set_source_rgb(cr, 0, 0, 0);
  auto heading = [&](int Column) {
    const std::string& name = names[Column];
    const double x = columnLeft[Column], cell = cellOf(Column);
    const std::size_t unit = name.find(" (");
    NotedText(cr, "heading", name.substr(0, unit), x, FRowY[0], headingSize, true, cell, 2, cell);
    if (unit != std::string::npos)
      NotedText(cr, "heading", name.substr(unit + 1), x, FRowY[0] + nameLines * line, headingSize, true, cell, 1, cell);
  };
  for (int c = 0; c < kColumns; ++c) heading(c);
  for (int c = 0; c < 2; ++c) {
    FNowLeft[c] = columnLeft[kColumns - 2 + c];
    FNowWidth[c] = cellOf(kColumns - 2 + c);
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    NotedText(cr, "cell", rows[r].Port, columnLeft[0], FRowY[r + 1], size, false, cellOf(0), 1, cellOf(0));
    for (std::size_t i = 0; i < rows[r].Cells.size() && i + 1 < kColumns; ++i)
      NotedText(cr, "cell", rows[r].Cells[i], columnLeft[i + 1], FRowY[r + 1], size, false, cellOf(int(i) + 1), 1,
                cellOf(int(i) + 1));
  }
  // The cards' figures; in the compact table the figures alone, and where
  // the die block passes its slot's end, that too.
  FMessageY = layout.Compact ? FRowY[2] + line : FRowY[2] + 3 * line;
  std::string cards;
  if (const auto& card = View.Card()) {
    const analysis::TSteamSettings& steam = card->Steam;
    char text[256];
    if (layout.Compact)
      std::snprintf(
          text, sizeof text, "Ideal cards: MEP front %s bar, back %s bar; tractive effort %s kN; power %s kW",
          analysis::FixedText(card->Front.MepBar, 2).c_str(), analysis::FixedText(card->Back.MepBar, 2).c_str(),
          analysis::FixedText(card->TractiveEffortKn, 1).c_str(), analysis::FixedText(card->PowerKw, 0).c_str());
    else
      std::snprintf(text, sizeof text,
                    "Ideal cards, %g bar chest, %g bar back: MEP front %s bar, back %s bar; tractive effort "
                    "%s kN; power %s kW at %g km/h, %d cylinders",
                    steam.ChestBar, steam.BackBar, analysis::FixedText(card->Front.MepBar, 2).c_str(),
                    analysis::FixedText(card->Back.MepBar, 2).c_str(),
                    analysis::FixedText(card->TractiveEffortKn, 1).c_str(),
                    analysis::FixedText(card->PowerKw, 0).c_str(), steam.SpeedKmh, steam.Cylinders);
    cards = text;
  }
  if (layout.Compact) {
    const std::string slot = gear::SlotOverrunText(View.SlotOverruns(), View.Design());
    if (!slot.empty()) cards += (cards.empty() ? "" : ". ") + slot;
  }
  // The compact table's line takes a second where the slot's words need it.
  int cardLines = 1;
  if (layout.Compact && !cards.empty()) {
    SetText(cards.c_str(), sized(0.9), false);
    Fit(Width - 12, 2);
    cardLines = pango_layout_get_line_count(FText);
    Fit(0, 1);
    layout.TableHeight += (cardLines - 1) * line;
    layout.ChartTop = layout.TableHeight;
    layout.ChartHeight = std::fmax(Height - layout.TableHeight, 1);
    FLayout = layout;
  }
  if (!cards.empty())
    NotedText(cr, "line", cards, 6, FRowY[2] + line, sized(0.9), false, Width - 12, cardLines, Width - 12);
  if (!layout.Compact)
    NotedText(cr, "line", AnalysisNotesLine(View), 6, FRowY[2] + 2 * line, sized(0.85), false, Width - 12, 1,
              Width - 12);
  cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
  cairo_set_line_width(cr, 1);
  cairo_move_to(cr, 0, layout.TableHeight - 0.5);
  cairo_line_to(cr, Width, layout.TableHeight - 0.5);
  cairo_stroke(cr);

  // The three charts side by side, each painting its own white ground:
  // clipped to its own rectangle. Where the position has no card its place
  // says so.
  const int chartWidth = static_cast<int>(layout.ChartWidth);
  const int chartHeight = static_cast<int>(layout.ChartHeight);
  std::vector<TTextBox> ellipseTexts;
  FShortCharts = false;
  // Each chart in full, or in short where a text of the full one is cut short.
  auto place = [&](int Slot, TChart Full, TChart Short, int SlotWidth) {
    Full.LeastText = Short.LeastText = FLeast;
    std::vector<TTextBox> boxes = TextBoxes(Full, SlotWidth, chartHeight);
    const bool cut = std::any_of(boxes.begin(), boxes.end(), [](const TTextBox& B) { return B.Cut; });
    const TChart& Chart = cut ? Short : Full;
    if (cut) {
      FShortCharts = true;
      boxes = TextBoxes(Short, SlotWidth, chartHeight);
    }
    cairo_save(cr);
    cairo_translate(cr, Slot * chartWidth, layout.ChartTop);
    cairo_rectangle(cr, 0, 0, SlotWidth, chartHeight);
    cairo_clip(cr);
    DrawChart(cr, Chart, SlotWidth, chartHeight);
    cairo_restore(cr);
    TFrame frame = charts::Layout(Chart, SlotWidth, chartHeight).front();
    frame.Left += Slot * chartWidth;
    frame.Top += layout.ChartTop;
    // Where the chart's texts went, in the picture.
    const double smallest = 0.85 * BaseTextSize(Chart, SlotWidth, chartHeight);
    for (TTextBox box : boxes) {
      box.Left += Slot * chartWidth;
      box.Top += layout.ChartTop;
      FTexts.push_back({"chart", box, smallest, double(Slot * chartWidth), double(Slot * chartWidth + SlotWidth)});
      if (Slot == 0) ellipseTexts.push_back(box);
    }
    // The ticks' marks outside the plot, as the texts.
    if (Slot == 0) {
      const double tick = 0.4 * BaseTextSize(Chart, SlotWidth, chartHeight) + 1;
      ellipseTexts.push_back({frame.Left - tick, frame.Top, tick, frame.Height, false});
      ellipseTexts.push_back({frame.Left, frame.Top + frame.Height, frame.Width, tick, false});
    }
    return frame;
  };
  FEllipse = place(0, AnalysisEllipseChart(View), AnalysisEllipseChart(View, true), chartWidth);
  FHaveCard = View.Card().has_value();
  if (FHaveCard) {
    FCard = place(1, AnalysisCardChart(View), AnalysisCardChart(View, true), chartWidth);
  } else {
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    Text(cr, "No indicator card here: a closed end is squeezed to no volume", chartWidth + 12,
         layout.ChartTop + chartHeight / 2, size);
  }
  place(2, AnalysisNotchingChart(View), AnalysisNotchingChart(View, true), Width - 2 * chartWidth);

  // On the ellipse: the direction of travel, then the events.
  cairo_save(cr);
  cairo_rectangle(cr, FEllipse.Left, FEllipse.Top, FEllipse.Width, FEllipse.Height);
  cairo_clip(cr);
  const auto& curve = View.Curve();
  const std::size_t n = curve.PistonPct.size();
  cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
  for (std::size_t k = 1; n > 2 && k <= 6; ++k) {
    const std::size_t i = k * (n - 1) / 7;
    const std::size_t j = View.Direction() > 0 ? i + 1 : i - 1;
    const double x0 = FEllipse.PixelX(curve.PistonPct[i]), y0 = FEllipse.PixelY(curve.DisplacementMm[i]);
    const double x1 = FEllipse.PixelX(curve.PistonPct[j]), y1 = FEllipse.PixelY(curve.DisplacementMm[j]);
    const double length = std::hypot(x1 - x0, y1 - y0);
    if (!(length > 0)) continue;
    const double ux = (x1 - x0) / length, uy = (y1 - y0) / length;
    cairo_move_to(cr, x0 + 6 * ux, y0 + 6 * uy);
    cairo_line_to(cr, x0 - 5 * ux - 4 * uy, y0 - 5 * uy + 4 * ux);
    cairo_line_to(cr, x0 - 5 * ux + 4 * uy, y0 - 5 * uy - 4 * ux);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  cairo_restore(cr);
  // The events' dots and names, the names beside their dots and apart from
  // each other, on the ellipse's chart.
  cairo_save(cr);
  cairo_rectangle(cr, 0, layout.ChartTop, layout.ChartWidth, layout.ChartHeight);
  cairo_clip(cr);
  const double labelSize = sized(0.8);
  auto EventLabel = [&](analysis::TEventMark::TKind Kind) {
    return FShortEvents ? analysis::EventShortName(Kind) : analysis::EventName(Kind);
  };
  // In the plot, or where it has no room left, anywhere on the chart clear
  // of its own texts and ticks.
  TDotLabel chartBox;
  chartBox.Left = 1;
  chartBox.Top = layout.ChartTop + 1;
  chartBox.Width = chartWidth - 2;
  chartBox.Height = layout.ChartHeight - 2;
  FEllipseSlot = chartBox;
  FEllipseTexts = ellipseTexts;
  // The full names, or their short forms where the full ones cannot all
  // stand apart.
  for (const bool shortForms : {false, true}) {
    FShortEvents = shortForms;
    FEventLabels.clear();
    for (const analysis::TEventMark& mark : View.Marks()) {
      TDotLabel label;
      label.DotX = FEllipse.PixelX(mark.PistonPct);
      label.DotY = FEllipse.PixelY(mark.DisplacementMm);
      int w = 0, h = 0;
      SetText(EventLabel(mark.Kind), labelSize, false);
      pango_layout_get_pixel_size(FText, &w, &h);
      label.Width = w;
      label.Height = h;
      FEventLabels.push_back(label);
    }
    PlaceDotLabels(FEventLabels, FEllipse.Left + 1, FEllipse.Top + 1, FEllipse.Left + FEllipse.Width - 1,
                   FEllipse.Top + FEllipse.Height - 1, &chartBox, ellipseTexts);
    if (LabelsApart(FEventLabels, chartBox, ellipseTexts)) break;
  }
  for (std::size_t i = 0; i < View.Marks().size(); ++i) {
    const analysis::TEventMark& mark = View.Marks()[i];
    const TDotLabel& label = FEventLabels[i];
    const double x = label.DotX, y = label.DotY;
    const TColour& c = mark.Front ? kFrontMark : kBackMark;
    cairo_set_source_rgb(cr, c.R, c.G, c.B);
    cairo_new_path(cr);
    cairo_arc(cr, x, y, 4, 0, 2 * gear::kPi);
    if (mark.Front) {
      cairo_fill(cr);
    } else {
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_fill_preserve(cr);
      cairo_set_source_rgb(cr, c.R, c.G, c.B);
      cairo_set_line_width(cr, 1.5);
      cairo_stroke(cr);
    }
    if (label.Leader) {
      // From the dot's edge to the nearest point of the label's box.
      const double bx = std::clamp(x, label.Left, label.Left + label.Width);
      const double by = std::clamp(y, label.Top, label.Top + label.Height);
      const double d = std::hypot(bx - x, by - y);
      if (d > 5) {
        cairo_set_line_width(cr, 1);
        cairo_move_to(cr, x + (bx - x) * 4.5 / d, y + (by - y) * 4.5 / d);
        cairo_line_to(cr, bx, by);
        cairo_stroke(cr);
      }
    }
    HaloText(cr, EventLabel(mark.Kind), label.Left, label.Top, labelSize);
  }
  cairo_restore(cr);
  cairo_destroy(cr);
  cairo_surface_flush(FSurface);
  FValid = true;
  ++FStaticDraws;
}

bool TAnalysisPicture::DotAt(const analysis::TLiveFigures& Live, double& X, double& Y) const {
  if (!Live.Assembled || !FValid) return false;
  X = FEllipse.PixelX(Live.PistonPct);
  Y = FEllipse.PixelY(Live.DisplacementMm);
  return true;
}

bool TAnalysisPicture::CardDotAt(const analysis::TLiveFigures& Live, bool Front, double& X, double& Y) const {
  const std::optional<analysis::TCardPoint>& point = Front ? Live.FrontCard : Live.BackCard;
  if (!Live.Assembled || !FValid || !FHaveCard || !point) return false;
  X = FCard.PixelX(CardPistonPct(*point, Front));
  Y = FCard.PixelY(point->PressureBar);
  return true;
}

int TAnalysisPicture::ChangedAreas(const analysis::TLiveFigures& Was, const analysis::TLiveFigures& Now,
                                   TArea* Out) const {
  int n = 0;
  const int line = static_cast<int>(FLayout.Line) + 4;
  Out[n++] = {0, static_cast<int>(FMomentY), FWidth, line};  // the moment's line
  Out[n++] = {static_cast<int>(FNowLeft[0]), static_cast<int>(FRowY[1]), FWidth - static_cast<int>(FNowLeft[0]),
              static_cast<int>(2 * FLayout.Line) + 4};
  constexpr int kDotBox = 16;  // the dot's radius and its outline, with room
  for (const analysis::TLiveFigures* live : {&Was, &Now}) {
    double x, y;
    if (DotAt(*live, x, y))
      Out[n++] = {static_cast<int>(x) - kDotBox / 2, static_cast<int>(y) - kDotBox / 2, kDotBox, kDotBox};
    for (const bool front : {true, false})
      if (CardDotAt(*live, front, x, y))
        Out[n++] = {static_cast<int>(x) - kDotBox / 2, static_cast<int>(y) - kDotBox / 2, kDotBox, kDotBox};
  }
  return n;
}

void TAnalysisPicture::Paint(cairo_t* Cr, int Width, int Height, const analysis::TAnalysisView& View,
                             const analysis::TLiveFigures& Live, const std::string& Message) {
  if (Width < 1 || Height < 1) return;
  if (!FValid || Width != FWidth || Height != FHeight) DrawStatic(Width, Height, View);
  cairo_save(Cr);
  PaintImageInTiles(Cr, FSurface);

  char line[256];
  cairo_set_source_rgb(Cr, 0, 0, 0);
  const double position = View.Position();
  const char* gearName = gear::RunningWord(position);
  if (Live.Assembled) {
    // One decimal, never "-0.0"; no allocation in the frame's path.
    auto tenth = [](double V) { return std::fabs(V) < 0.05 ? 0.0 : V; };
    std::snprintf(line, sizeof line,
                  "Position %g (%s)   crank %.1f°   piston %.1f %% of stroke   valve displacement %.1f mm",
                  position == 0 ? 0.0 : position, gearName, tenth(Live.CrankDeg), tenth(Live.PistonPct),
                  tenth(Live.DisplacementMm));
  } else {
    std::snprintf(line, sizeof line, "Position %g (%s)   the gear cannot be assembled here",
                  position == 0 ? 0.0 : position, gearName);
  }
  Text(Cr, line, 6, FMomentY, FLayout.TextSize, true, Width - 12);
  if (Live.Assembled) {
    const double now[2][2] = {{Live.Front.Steam, Live.Front.Exhaust}, {Live.Back.Steam, Live.Back.Exhaust}};
    for (int r = 0; r < 2; ++r) {
      for (int c = 0; c < 2; ++c) {
        std::snprintf(line, sizeof line, "%.2f", std::fabs(now[r][c]) < 0.005 ? 0.0 : now[r][c]);
        // Open ports in green, lapped ones grey.
        if (now[r][c] > 0)
          cairo_set_source_rgb(Cr, 0.0, 0.5, 0.2);
        else
          cairo_set_source_rgb(Cr, 0.45, 0.45, 0.45);
        Text(Cr, line, FNowLeft[c], FRowY[r + 1], FLayout.TextSize, now[r][c] > 0, FNowWidth[c]);
      }
    }
  }
  if (!Message.empty()) {
    // The compact table has no line of its own for it: it takes the cards' line.
    if (FLayout.Compact) {
      cairo_set_source_rgb(Cr, 1, 1, 1);
      cairo_rectangle(Cr, 0, FMessageY, Width, FLayout.Line);
      cairo_fill(Cr);
    }
    cairo_set_source_rgb(Cr, 0.75, 0, 0);
    Text(Cr, Message.c_str(), 6, FMessageY, std::fmax(0.9 * FLayout.TextSize, FLeast), false, Width - 12);
  }
  // The dots: on the ellipse in red, on each end's card in that end's
  // colour, each clipped to its plot area.
  auto dot = [&](const TFrame& Frame, double X, double Y, const TColour& Colour) {
    cairo_save(Cr);
    cairo_rectangle(Cr, Frame.Left, Frame.Top, Frame.Width, Frame.Height);
    cairo_clip(Cr);
    cairo_new_path(Cr);
    cairo_arc(Cr, X, Y, 5.5, 0, 2 * gear::kPi);
    cairo_set_source_rgb(Cr, Colour.R, Colour.G, Colour.B);
    cairo_fill_preserve(Cr);
    cairo_set_source_rgb(Cr, 0, 0, 0);
    cairo_set_line_width(Cr, 1);
    cairo_stroke(Cr);
    cairo_restore(Cr);
  };
  double x, y;
  if (DotAt(Live, x, y)) dot(FEllipse, x, y, kDot);
  for (const bool front : {true, false})
    if (CardDotAt(Live, front, x, y)) dot(FCard, x, y, front ? kFrontMark : kBackMark);
  cairo_restore(Cr);
}

}  // namespace charts
