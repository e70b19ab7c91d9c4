// Charts: every format is a valid file of the asked size, ticks fall on round
// numbers, and a curve lands on the pixels its data name.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <regex>

#include "AnalyticValve.h"
#include "Chart.h"
#include "Diagrams.h"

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

TEST(Charts, FormatComesFromTheExtension) {
  const struct {
    const char* Path;
    std::optional<charts::TFormat> Format;
  } cases[] = {
      {"a.svg", charts::TFormat::Svg}, {"dir/b.PNG", charts::TFormat::Png},
      {"c.Pdf", charts::TFormat::Pdf}, {"d.jpg", std::nullopt},
      {"svg", std::nullopt},           {"dir.svg/file", std::nullopt},
      {"e.", std::nullopt},            {"dir/.svg", std::nullopt},
      {".png", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(charts::FormatOfPath(c.Path), c.Format) << c.Path;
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
  // Each axis runs out to round ticks around the data: the frame shows it.
  EXPECT_EQ(frame.XMin, 0);
  EXPECT_EQ(frame.XMax, 360);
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

}  // namespace
