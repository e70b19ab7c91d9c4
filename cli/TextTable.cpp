// Plain-text tables.
#include "TextTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cli {

namespace {

std::size_t Width(const std::string& Text) {
  std::size_t n = 0;
  for (const unsigned char c : Text) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

TTextTable::TTextTable(std::vector<std::string> Header, std::string Align) : FAlign(std::move(Align)) {
  FRows.push_back(std::move(Header));
}

void TTextTable::Add(std::vector<std::string> Row) { FRows.push_back(std::move(Row)); }

std::string TTextTable::Text() const {
  std::vector<std::size_t> widths;
  for (const auto& row : FRows) {
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], Width(row[i]));
  }
  std::string out;
  for (const auto& row : FRows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i) line += "  ";
      const std::string fill(widths[i] - Width(row[i]), ' ');
      line += i < FAlign.size() && FAlign[i] == 'l' ? row[i] + fill : fill + row[i];
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

std::string FixedText(double Value, int Decimals) {
  if (std::fabs(Value) * std::pow(10.0, Decimals) < 0.5) Value = 0;
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", Decimals, Value);
  return text;
}

std::string ShortText(double Value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", Value == 0 ? 0.0 : Value);
  return text;
}

}  // namespace cli
