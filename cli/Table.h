// How the tables of figures read: numbers to a fixed number of decimals,
// reverser positions as given, and a text table's aligned columns. Shared
// by the commands that print per-position tables (events, indicator).
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace cli {

/// Value with Decimals decimals; a value that rounds to 0 is "0.00…", never "-0.00…".
std::string Fixed(double Value, int Decimals);

/// A reverser position as it was given (up to 10 significant digits), 0 for −0.
std::string PositionText(double Position);

/// A position for JSON: a whole number where it is one, else the double.
nlohmann::ordered_json PositionJson(double Position);

/// A figure for JSON, rounded to a millionth as the CSV writes it, so that
/// both read the same.
nlohmann::ordered_json FigureJson(double Value);

/// Header and rows in columns two spaces apart, each line ending in a
/// newline: column LeftColumn aligned left, the others right. Widths count
/// code points, so "—" and "°" take one place.
std::string AlignedTable(const std::vector<std::string>& Header,
                         const std::vector<std::vector<std::string>>& Rows, std::size_t LeftColumn);

}  // namespace cli
