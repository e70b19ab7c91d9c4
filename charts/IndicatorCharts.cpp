// Indicator cards and the effort chart, from the indicator module's cards.
#include "IndicatorCharts.h"

#include <cmath>
#include <cstdio>

#include "Diagrams.h"

namespace charts {

namespace {

std::string Figure(double Value, int Decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", Decimals, Value);
  return text;
}

const TColour kGrey{0.3, 0.3, 0.3};

}  // namespace

double CardPistonPct(const analysis::TCardPoint& Point, bool Front) {
  return Front ? Point.TravelPct : 100 - Point.TravelPct;
}

TChart CardChart(const std::vector<analysis::TPositionCard>& Cards, const std::string& Note) {
  TChart chart;
  chart.Title = "Indicator cards (ideal): " + Note;
  TPanel panel;
  panel.X = {"piston position from the front dead centre (% of stroke)", 0.0, 100.0, {}};
  // Room above the highest pressure (the chest's, or an over-compression's)
  // for its line to show.
  double highest = 0;
  for (const auto& card : Cards) {
    highest = std::fmax(highest, card.Steam.ChestBar);
    for (const analysis::TPortCard* port : {&card.Front, &card.Back})
      for (const auto& point : port->Points) highest = std::fmax(highest, point.PressureBar);
  }
  panel.Y = {"pressure (bar absolute)", 0.0, highest * 1.08, {}};
  for (std::size_t i = 0; i < Cards.size(); ++i) {
    const auto& card = Cards[i];
    const TColour colour = PaletteColour(i);
    TSeries events;
    events.Colour = colour;
    events.Width = 0;  // dots alone
    events.Markers = true;
    for (const bool front : {true, false}) {
      const analysis::TPortCard& port = front ? card.Front : card.Back;
      TSeries series;
      series.Label = PositionLabel(card.Position) + (front ? ", front" : ", back");
      series.Colour = colour;
      series.Dash = front ? TDash::Solid : TDash::Dashed;
      for (const auto& point : port.Points) {
        series.X.push_back(CardPistonPct(point, front));
        series.Y.push_back(point.PressureBar);
      }
      panel.Series.push_back(std::move(series));
      for (const auto* corner : {&port.Admission, &port.Cutoff, &port.Release, &port.Compression}) {
        if (!*corner) continue;
        events.X.push_back(CardPistonPct(**corner, front));
        events.Y.push_back((*corner)->PressureBar);
      }
    }
    panel.Series.push_back(std::move(events));
    panel.Legend.push_back({PositionLabel(card.Position) + ": MEP front " +
                                Figure(card.Front.MepBar, 2) + ", back " + Figure(card.Back.MepBar, 2) +
                                " bar",
                            colour});
  }
  panel.Legend.push_back({"front end", kGrey, TDash::Solid});
  panel.Legend.push_back({"back end", kGrey, TDash::Dashed});
  panel.Legend.push_back({"admission, cut-off, release, compression", kGrey, TDash::Solid, 0, true});
  if (!Cards.empty()) {
    const auto& steam = Cards.front().Steam;
    panel.Lines.push_back({false, steam.ChestBar, "chest pressure " + Figure(steam.ChestBar, 2) + " bar",
                           {0.55, 0.0, 0.0}, TDash::Dotted});
    panel.Lines.push_back({false, steam.BackBar, "back pressure " + Figure(steam.BackBar, 2) + " bar",
                           {0.35, 0.35, 0.35}, TDash::Dotted});
  }
  panel.Lines.push_back({false, kAtmosphereBar, "atmosphere", {0.0, 0.0, 0.0}, TDash::Dashed});
  chart.Panels.push_back(std::move(panel));
  return chart;
}

TChart EffortChart(const std::vector<analysis::TPositionCard>& Cards, const std::string& Note) {
  TChart chart;
  chart.Title = "MEP and tractive effort (ideal card): " + Note;
  TPanel mep, effort;
  mep.X.Label = effort.X.Label = ReverserAxisLabel();
  mep.Y.Label = "mean effective pressure (bar)";
  effort.Y.Label = "tractive effort (kN)";
  TSeries front, back, pull;
  front.Label = "front end";
  back.Label = "back end";
  front.Colour = back.Colour = PaletteColour(0);
  back.Dash = TDash::Dashed;
  pull.Label = "tractive effort";
  pull.Colour = PaletteColour(1);
  for (const auto& card : Cards) {
    front.X.push_back(card.Position);
    front.Y.push_back(card.Front.MepBar);
    back.X.push_back(card.Position);
    back.Y.push_back(card.Back.MepBar);
    pull.X.push_back(card.Position);
    pull.Y.push_back(card.TractiveEffortKn);
  }
  mep.Series = {std::move(front), std::move(back)};
  effort.Series = {std::move(pull)};
  for (TPanel* panel : {&mep, &effort}) {
    panel->Lines.push_back({true, 0, panel == &mep ? "mid gear" : "", {0.35, 0.35, 0.35}, TDash::Dotted});
    panel->Lines.push_back({false, 0, "", {0.35, 0.35, 0.35}, TDash::Dotted});
  }
  chart.Panels.push_back(std::move(mep));
  chart.Panels.push_back(std::move(effort));
  return chart;
}

}  // namespace charts
