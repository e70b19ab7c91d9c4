// Plain-text tables for the terminal: columns padded to their widest cell
// (counted in code points, so "°" and "—" take one column), each aligned
// left or right.
#pragma once

#include <string>
#include <vector>

namespace cli {

class TTextTable {
 public:
  /// The header row; Align says for the first columns 'l' (left) or 'r'
  /// (right), the rest are right-aligned.
  TTextTable(std::vector<std::string> Header, std::string Align);
  void Add(std::vector<std::string> Row);
  /// Every row, two spaces between columns, each line ending in a newline.
  std::string Text() const;

 private:
  std::vector<std::vector<std::string>> FRows;
  std::string FAlign;
};

/// Value with Decimals after the point, without a "-" before a zero.
std::string FixedText(double Value, int Decimals);

/// Value with up to ten significant digits ("1937.9", "-300").
std::string ShortText(double Value);

}  // namespace cli
