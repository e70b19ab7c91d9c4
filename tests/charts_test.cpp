// Charts: every format is a valid file of the asked size, ticks fall on round
// numbers (every 90° on a crank-angle axis), a curve lands on the pixels its
// data name, the dead-centre lines and coinciding curves can be seen, and a
// long title stays within the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <tuple>
#include <vector>
#include <regex>

#include "AnalyticValve.h"
#include "CairoOutput.h"
#include "Chart.h"
#include "Diagrams.h"
#include "GearEvents.h"

namespace {

using testing_support::TAnalyticValve;

/// A travel chart of two analytic positions, the first curve blue, the second vermillion.
charts::TChart TwoCurveTravelChart() {
  TAnalyticValve forward(80, 30), backward(80, 150);
  const auto ref = analysis::ReferenceOf(forward);
  const analysis::TValveSettings settings;
  std::vector<analysis::TValveCurve> curves = {
      analysis::CurveOf(forward, 100, ref, settings, 1),
      analysis::CurveOf(backward, -100, ref, settings, 1)};
  return charts::TravelChart(curves, settings, {"test valve", ref.Sign});
}

std::uint32_t Be32(const std::string& Bytes, std::size_t At) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(Bytes[At + i]);
  return v;
}

TEST(Charts, EachFormatIsAValidFileOfTheAskedSize) {
  const charts::TChart chart = TwoCurveTravelChart();
  for (const auto& [w, h] : {std::pair{640, 480}, std::pair{1234, 567}, std::pair{3, 2}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const std::string svg = charts::Render(chart, charts::TFormat::Svg, w, h);
    std::smatch root;
    ASSERT_TRUE(std::regex_search(svg, root, std::regex("<svg[^>]*>")));
    const std::string tag = root.str();
    EXPECT_NE(tag.find("width=\"" + std::to_string(w) + "px\""), std::string::npos) << tag;
    EXPECT_NE(tag.find("height=\"" + std::to_string(h) + "px\""), std::string::npos) << tag;
    EXPECT_NE(svg.find("</svg>"), std::string::npos);

    const std::string png = charts::Render(chart, charts::TFormat::Png, w, h);
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(Be32(png, 16), static_cast<std::uint32_t>(w));
    EXPECT_EQ(Be32(png, 20), static_cast<std::uint32_t>(h));

    const std::string pdf = charts::Render(chart, charts::TFormat::Pdf, w, h);
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    EXPECT_TRUE(std::regex_search(pdf, std::regex("/MediaBox \\[ ?0 0 " + std::to_string(w) + " " +
                                                  std::to_string(h) + " ?\\]")));
    EXPECT_NE(pdf.rfind("%%EOF"), std::string::npos);
  }
}

TEST(Charts, TicksAreRoundNumbers) {
  const struct {
    double Min, Max;
    int Count;
    double Step;
  } cases[] = {
      {0, 360, 8, 50}, {0, 100, 10, 10},   {-57, 61, 5, 25}, {0, 1, 4, 0.25},
      {0, 7, 3, 2.5},  {-0.03, 0.02, 5, 0.01}, {0, 2000, 10, 200}, {5, 5, 4, 1},
  };
  for (const auto& c : cases) {
    const double step = charts::TickStep(c.Min, c.Max, c.Count);
    EXPECT_DOUBLE_EQ(step, c.Step) << c.Min << " to " << c.Max << " in " << c.Count;
  }
}

// Data at the ends of what a double holds, or spans tiny beside their
// magnitude, where adding a step no longer changes a tick: the layout ends
// with a frame of finite span around the data, and the chart is drawn.
TEST(Charts, AnyFiniteRangeIsLaidOutAndDrawn) {
  const double most = std::numeric_limits<double>::max();
  const std::pair<double, double> ranges[] = {
      {0, 1e308},       {-most, most},   {most, most},          {1e20, 1e20 + 1e5},
      {-1e16, -1e16},   {5e-324, 1e-323}, {0, 4.9e-324},        {1e308, 1.5e308},
  };
  for (const auto& [lo, hi] : ranges) {
    SCOPED_TRACE(std::to_string(lo) + " to " + std::to_string(hi));
    charts::TChart chart;
    chart.Title = "extreme";
    charts::TPanel panel;
    panel.Series.push_back({"data", {lo, hi}, {lo, hi}, {0, 0, 1}});
    panel.Lines.push_back({false, hi, "line"});
    chart.Panels.push_back(panel);
    const std::vector<charts::TFrame> frames = charts::Layout(chart, 400, 300);
    ASSERT_EQ(frames.size(), 1u);
    for (const auto& [from, to, step] : {std::tuple{frames[0].XMin, frames[0].XMax, frames[0].XStep},
                                          std::tuple{frames[0].YMin, frames[0].YMax, frames[0].YStep}}) {
      EXPECT_TRUE(std::isfinite(to - from) && to > from) << from << " to " << to;
      EXPECT_GT(step, 0);
      // Data beyond a quarter of the doubles' range lie outside the frame.
      if (hi <= most / 4) {
        EXPECT_LE(from, lo);
        EXPECT_GE(to, hi);
      }
    }
    EXPECT_FALSE(charts::Render(chart, charts::TFormat::Svg, 400, 300).empty());
  }
}

TEST(Charts, CurvePassesThroughThePixelsOfItsData) {
  const charts::TChart chart = TwoCurveTravelChart();
  const int w = 900, h = 600;
  const auto pixels = charts::RenderPixels(chart, w, h);
  const charts::TFrame frame = charts::Layout(chart, w, h).at(0);
  // The crank-angle axis reaches a little past the turn; the other runs out
  // to round ticks around the data.
  EXPECT_LT(frame.XMin, 0);
  EXPECT_GT(frame.XMax, 360);
  EXPECT_LE(frame.YMin, -80);
  EXPECT_GE(frame.YMax, 80);

  // Pixels within 1.5 px of where the data put each series, and none of its
  // colour 40 px above (where the other curve is not).
  auto near = [&](double Px, double Py, const charts::TColour& C) {
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        const int x = static_cast<int>(std::lround(Px)) + dx, y = static_cast<int>(std::lround(Py)) + dy;
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        const std::uint32_t p = pixels[static_cast<std::size_t>(y) * w + x];
        const int r = p >> 16 & 0xff, g = p >> 8 & 0xff, b = p & 0xff;
        if (std::abs(r - C.R * 255) < 40 && std::abs(g - C.G * 255) < 40 && std::abs(b - C.B * 255) < 40)
          return true;
      }
    }
    return false;
  };
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& series = chart.Panels[0].Series[i];
    for (const int at : {40, 100, 290}) {  // crank degrees, also the sample index
      SCOPED_TRACE(series.Label + " at " + std::to_string(at) + "\u00b0");
      const double px = frame.PixelX(series.X[at]), py = frame.PixelY(series.Y[at]);
      EXPECT_TRUE(near(px, py, series.Colour));
      EXPECT_FALSE(near(px, py - 40, series.Colour));
    }
  }
}

/// Whether the pixel (X, Y) of a W-wide picture is within Tolerance levels of C.
bool IsColour(const std::vector<std::uint32_t>& Pixels, int W, int X, int Y, const charts::TColour& C,
              int Tolerance = 40) {
  const std::uint32_t p = Pixels[static_cast<std::size_t>(Y) * W + X];
  const int r = p >> 16 & 0xff, g = p >> 8 & 0xff, b = p & 0xff;
  return std::abs(r - C.R * 255) < Tolerance && std::abs(g - C.G * 255) < Tolerance &&
         std::abs(b - C.B * 255) < Tolerance;
}

// Ticks at the dead centres and half way between them, whatever the width;
// the lines of the dead centres at 0° and 360° stand inside the plot, clear
// of its frame, where they can be seen.
TEST(Charts, CrankAngleAxisTicksAtTheDeadCentresAndShowsTheirLines) {
  const charts::TChart chart = TwoCurveTravelChart();
  for (const int w : {420, 900, 2400}) {
    SCOPED_TRACE("width " + std::to_string(w));
    const int h = 600;
    const charts::TFrame frame = charts::Layout(chart, w, h).at(0);
    EXPECT_EQ(frame.XStep, 90);
    const auto pixels = charts::RenderPixels(chart, w, h);
    for (const auto& line : chart.Panels[0].Lines) {
      if (!line.Vertical) continue;
      const double x = frame.PixelX(line.At);
      EXPECT_GT(x, frame.Left + 3) << line.At << "\u00b0";
      EXPECT_LT(x, frame.Left + frame.Width - 3) << line.At << "\u00b0";
      // A grey darker than the grid on much of its column (a dashed line on
      // a share of it; a thin line spreads over two columns, each paler).
      int seen = 0, rows = 0;
      for (int y = static_cast<int>(frame.Top) + 2; y < frame.Top + frame.Height - 2; ++y, ++rows) {
        int darkest = 255 * 3;
        for (int px = static_cast<int>(std::floor(x)) - 1; px <= static_cast<int>(std::floor(x)) + 1; ++px) {
          const std::uint32_t p = pixels[static_cast<std::size_t>(y) * w + px];
          const int r = p >> 16 & 0xff, g = p >> 8 & 0xff, b = p & 0xff;
          if (std::abs(r - g) < 12 && std::abs(g - b) < 12) darkest = std::min(darkest, r + g + b);
        }
        seen += darkest < 3 * 175;
      }
      EXPECT_GT(seen, rows / 3) << "the line at " << line.At << "\u00b0 shows on " << seen << " of " << rows
                                << " rows";
    }
  }
}

// With no exhaust lap a port's release and the other port's compression are
// one event: where their curves lie on each other, both colours show.
TEST(Charts, CoincidingReleaseAndCompressionCanBothBeSeen) {
  const analysis::TValveSettings settings{53.5, 0};
  const std::vector<double> positions = {-300, -200, -100, 0, 100, 200, 300};
  const std::vector<charts::TNotchingSet> sets = {
      {"exact", analysis::GearEvents(gear::TKinematics::Exact, gear::BuiltInDesign(), positions, settings)}};
  const charts::TChart chart = charts::NotchingChart(sets, settings, {"test", 1});
  const int w = 1000, h = 700;
  const auto pixels = charts::RenderPixels(chart, w, h);
  const charts::TFrame frame = charts::Layout(chart, w, h).at(0);
  const charts::TSeries* release = nullptr;
  const charts::TSeries* compression = nullptr;
  for (const auto& s : chart.Panels[0].Series) {
    if (s.Label.rfind("release, front", 0) == 0) release = &s;
    if (s.Label.rfind("compression, back", 0) == 0) compression = &s;
  }
  ASSERT_TRUE(release && compression);
  for (std::size_t i : {1, 5}) {  // -200 and 200
    SCOPED_TRACE("position " + std::to_string(positions[i]));
    ASSERT_NEAR(release->Y[i], compression->Y[i], 1e-6) << "the events no longer coincide";
    // Along the curves beside the point, both colours in one column after
    // another (a dashed line drawn over a solid one of the same width would
    // leave every column with one colour only).
    const int x0 = static_cast<int>(std::lround(frame.PixelX(positions[i])));
    const double slope = (frame.PixelY(release->Y[i + 1]) - frame.PixelY(release->Y[i])) /
                         (frame.PixelX(positions[i + 1]) - frame.PixelX(positions[i]));
    int both = 0;
    for (int x = x0; x < x0 + 24; ++x) {
      const int y = static_cast<int>(std::lround(frame.PixelY(release->Y[i]) + slope * (x - x0)));
      int releaseSeen = 0, compressionSeen = 0;
      for (int dy = -7; dy <= 7; ++dy) {
        releaseSeen += IsColour(pixels, w, x, y + dy, release->Colour);
        compressionSeen += IsColour(pixels, w, x, y + dy, compression->Colour);
      }
      both += releaseSeen > 0 && compressionSeen > 0;
    }
    EXPECT_GE(both, 8) << "of 24 columns";
  }
}

// A title too long for the picture is wrapped onto a second line, then cut
// short, in type of its usual size: nothing of it runs off the sides, and the
// plot starts a line lower than under a short title.
TEST(Charts, ALongTitleIsWrappedWithinThePicture) {
  charts::TChart chart = TwoCurveTravelChart();
  const int w = 600, h = 500;
  const double shortTop = charts::Layout(chart, w, h).at(0).Top;
  std::string words;
  for (int i = 0; i < 12; ++i) words += " exhaust lap 0 mm, built-in design";
  for (const std::string& title : {chart.Title + words.substr(0, 90), chart.Title + words}) {
    SCOPED_TRACE(title.size());
    chart.Title = title;
    const charts::TFrame frame = charts::Layout(chart, w, h).at(0);
    EXPECT_GT(frame.Top, shortTop + 10);
    EXPECT_LT(frame.Top, shortTop + 30);  // two lines, however long
    const auto pixels = charts::RenderPixels(chart, w, h);
    int dark = 0;
    for (int y = 0; y < frame.Top - 8; ++y)
      for (int x : {0, 1, 2, w - 3, w - 2, w - 1}) dark += !IsColour(pixels, w, x, y, {1, 1, 1}, 60);
    EXPECT_EQ(dark, 0) << "the title reaches the picture's sides";
    int inked = 0;
    for (int y = 0; y < frame.Top - 8; ++y)
      for (int x = 0; x < w; ++x) inked += IsColour(pixels, w, x, y, {0, 0, 0}, 80);
    EXPECT_GT(inked, 1500) << "the title's text is not there at its size";
  }
}

// A tiled paint gives the pixels of one paint, over every clip the window
// hands it: the whole picture, an expose of several rectangles straddling
// tiles, one off the picture's edge, and a picture not a whole number of
// tiles wide.
TEST(Charts, AnImagePaintedInTilesHasThePixelsOfOnePaint) {
  struct TCase {
    const char* What;
    int Width, Height;
    std::vector<std::array<int, 4>> Clip;  // x, y, w, h; none: no clip
  };
  const TCase cases[] = {
      {"whole", 1300, 700, {}},
      {"rectangles across tiles", 1300, 700, {{500, 10, 40, 30}, {1000, 600, 300, 100}, {3, 511, 2, 2}}},
      {"beyond the picture", 600, 530, {{400, 400, 900, 900}}},
      {"smaller than a tile", 37, 11, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // A picture with no two neighbouring pixels alike.
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, c.Width, c.Height);
    auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(image));
    const int stride = cairo_image_surface_get_stride(image) / 4;
    for (int y = 0; y < c.Height; ++y)
      for (int x = 0; x < c.Width; ++x) px[y * stride + x] = static_cast<uint32_t>(x * 2654435761u ^ y * 40503u);
    cairo_surface_mark_dirty(image);
    auto paint = [&](bool Tiled) {
      cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, c.Width + 20, c.Height + 20);
      cairo_t* cr = cairo_create(out);
      cairo_set_source_rgb(cr, 0.2, 0.4, 0.6);
      cairo_paint(cr);
      for (const auto& r : c.Clip) cairo_rectangle(cr, r[0], r[1], r[2], r[3]);
      if (!c.Clip.empty()) cairo_clip(cr);
      if (Tiled) {
        charts::PaintImageInTiles(cr, image);
      } else {
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_paint(cr);
      }
      cairo_destroy(cr);
      cairo_surface_flush(out);
      return out;
    };
    cairo_surface_t* once = paint(false);
    cairo_surface_t* tiled = paint(true);
    const int bytes = cairo_image_surface_get_stride(once) * cairo_image_surface_get_height(once);
    int differing = 0;
    for (int i = 0; i < bytes; ++i)
      differing += cairo_image_surface_get_data(once)[i] != cairo_image_surface_get_data(tiled)[i];
    EXPECT_EQ(differing, 0);
    cairo_surface_destroy(once);
    cairo_surface_destroy(tiled);
    cairo_surface_destroy(image);
  }
}

// Where the chart says it drew its texts (TextBoxes, which the analysis
// window's labels keep clear of): in a picture of any shape, each lies
// within the picture and none over another; a y axis label too long for
// a low plot is cut short below the title rather than run into it.
TEST(Charts, TextsLieApartWithinThePicture) {
  // Free axes (a crank-angle axis keeps its dead centres' ticks whatever
  // the width).
  charts::TChart chart;
  chart.Title = "Valve ellipse: front and back ports, both kinematics";
  charts::TPanel panel;
  panel.X.Label = "piston travel (%)";
  panel.Y.Label = "valve displacement from mid travel (mm)";
  charts::TSeries series;
  for (int i = 0; i <= 100; ++i) {
    series.X.push_back(i);
    series.Y.push_back(120 * std::sin(i * 0.0628));
  }
  panel.Series.push_back(series);
  chart.Panels.push_back(panel);
  // The same curve against a fixed step of 45 (a crank angle's), whose
  // ticks stay however short the axis: their labels are thinned instead.
  charts::TChart fixed = chart;
  fixed.Panels[0].X = {"crank angle (°)", 0.0, 360.0, 45.0};
  for (double& x : fixed.Panels[0].Series[0].X) x *= 3.6;
  // Down to sizes where the free axes have room for two ticks at most and
  // the fixed one for a label in four.
  const std::pair<int, int> sizes[] = {{600, 400}, {260, 190}, {232, 170}, {900, 160}, {180, 150}, {120, 400}};
  for (const auto& [w, h] : sizes)
    for (const charts::TChart* c : {&chart, &fixed}) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + (c == &fixed ? ", fixed step" : ""));
      const std::vector<charts::TTextBox> boxes = charts::TextBoxes(*c, w, h);
      EXPECT_GE(boxes.size(), 7u);  // title, two ticks an axis at least, axes' labels
      for (std::size_t i = 0; i < boxes.size(); ++i) {
        const charts::TTextBox& a = boxes[i];
        EXPECT_GT(a.Width, 0);
        EXPECT_GE(a.Left, -0.5);
        EXPECT_GE(a.Top, -0.5);
        EXPECT_LE(a.Left + a.Width, w + 0.5);
        EXPECT_LE(a.Top + a.Height, h + 0.5);
        for (std::size_t k = 0; k < i; ++k) {
          const charts::TTextBox& b = boxes[k];
          EXPECT_FALSE(a.Left < b.Left + b.Width && b.Left < a.Left + a.Width && a.Top < b.Top + b.Height &&
                       b.Top < a.Top + a.Height)
              << "text " << i << " at " << a.Left << "," << a.Top << " " << a.Width << "x" << a.Height << " over text "
              << k << " at " << b.Left << "," << b.Top << " " << b.Width << "x" << b.Height;
        }
      }
    }
}

}  // namespace
