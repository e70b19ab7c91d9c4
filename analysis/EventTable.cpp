// The events table's rows and cells.
#include "EventTable.h"

#include <cmath>
#include <cstdio>

namespace analysis {

std::array<std::optional<double>, kEventFigures> EventFigures(const TPositionEvents& At, bool Front) {
  const TPortEvents& port = Front ? At.Front : At.Back;
  return {port.LeadMm,         port.AdmissionDeg, port.CutoffPct,   port.ReleasePct,
          port.CompressionPct, port.MaxOpeningMm, At.ValveTravelMm};
}

const std::array<const char*, kEventFigures>& EventFigureHeadings() {
  static const std::array<const char*, kEventFigures> headings = {
      "lead (mm)",       "admission (°)",    "cut-off (%)",      "release (%)",
      "compression (%)", "max opening (mm)", "valve travel (mm)"};
  return headings;
}

const std::array<const char*, kEventFigures>& EventFigureShortHeadings() {
  static const std::array<const char*, kEventFigures> headings = {
      "lead (mm)", "adm. (°)", "cut-off (%)", "rel. (%)", "comp. (%)", "max open (mm)", "travel (mm)"};
  return headings;
}

std::string FixedText(double Value, int Decimals) {
  const double scale = std::pow(10.0, Decimals);
  if (std::fabs(Value) * scale < 0.5) Value = 0;  // no "-0.000"
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", Decimals, Value);
  return text;
}

std::string EventCellText(const std::optional<double>& Value) { return Value ? FixedText(*Value, 2) : kAbsentText; }

}  // namespace analysis
