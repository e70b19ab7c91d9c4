// The events of one port at one position as a table row: the figures in the
// table's column order and the text of a cell, written one way for the
// `events` command and the analysis window alike.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "ValveEvents.h"

namespace analysis {

/// Lead, admission, cut-off, release, compression, max opening and valve
/// travel of one port; an event that does not happen is empty.
constexpr std::size_t kEventFigures = 7;
std::array<std::optional<double>, kEventFigures> EventFigures(const TPositionEvents& At, bool Front);

/// The column headings of those figures, with their units ("lead (mm)").
const std::array<const char*, kEventFigures>& EventFigureHeadings();
/// The same headings in short, for a table too narrow for the full words
/// ("adm. (°)"); a heading with no shorter form is as it is.
const std::array<const char*, kEventFigures>& EventFigureShortHeadings();

/// Value with Decimals places, never "-0.00".
std::string FixedText(double Value, int Decimals);

/// What a text table shows for an event that does not happen.
constexpr const char* kAbsentText = "—";

/// A figure of the text table: two decimals, or kAbsentText for an event
/// that does not happen.
std::string EventCellText(const std::optional<double>& Value);

}  // namespace analysis
