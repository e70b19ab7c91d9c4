// Parsing of number lists, grids and sizes for the command line.
#include "Ranges.h"

#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "CommandLine.h"

namespace cli {

std::string ShortNumber(double Value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", Value);
  return text;
}

double ParseNumber(const std::string& Text, const std::string& What) {
  const char* begin = Text.c_str();
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(begin, &end);
  if (Text.empty() || end == begin || *end != '\0' || std::isspace(static_cast<unsigned char>(*begin)))
    throw TUsageError(What + ": '" + Text + "' is not a number");
  if (!std::isfinite(value) || errno == ERANGE)
    throw TUsageError(What + ": '" + Text + "' is not a finite number");
  return value;
}

namespace {

std::vector<std::string> Split(const std::string& Text, char Separator) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  while (true) {
    const auto at = Text.find(Separator, start);
    parts.push_back(Text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return parts;
}

TUsageError TooManyValues(const std::string& What, double Count) {
  char text[160];
  std::snprintf(text, sizeof text, ": %.15g values; at most %zu", Count, kMostListValues);
  return TUsageError(What + text);
}

}  // namespace

std::vector<std::string> SplitText(const std::string& Text, char Separator) { return Split(Text, Separator); }

std::vector<double> ParseNumberList(const std::string& Text, const std::string& What) {
  if (Text.empty()) throw TUsageError(What + ": the list is empty");
  if (Text.find(':') != std::string::npos) {
    const auto parts = Split(Text, ':');
    if (parts.size() != 3)
      throw TUsageError(What + ": '" + Text + "' is not FROM:TO:STEP");
    const double from = ParseNumber(parts[0], What);
    const double to = ParseNumber(parts[1], What);
    const double step = ParseNumber(parts[2], What);
    if (step == 0) throw TUsageError(What + ": the step of '" + Text + "' is 0");
    if ((to - from) / step < 0)
      throw TUsageError(What + ": the step of '" + Text + "' leads away from TO");
    const double count = std::floor((to - from) / step + 1e-6);
    if (!(count < kMostListValues)) throw TooManyValues(What, count + 1);
    std::vector<double> values;
    const long n = static_cast<long>(count);
    values.reserve(static_cast<std::size_t>(n) + 1);
    // Each value from its index, so that no rounding accumulates along the grid.
    for (long i = 0; i <= n; ++i) values.push_back(from + static_cast<double>(i) * step);
    return values;
  }
  const auto parts = Split(Text, ',');
  if (parts.size() > kMostListValues) throw TooManyValues(What, static_cast<double>(parts.size()));
  std::vector<double> values;
  for (const auto& part : parts) values.push_back(ParseNumber(part, What));
  return values;
}

void ParseSize(const std::string& Text, int MaxSide, int& Width, int& Height) {
  const auto x = Text.find('x');
  auto side = [&](const std::string& Part) {
    if (Part.empty() || Part.size() > 9 ||
        Part.find_first_not_of("0123456789") != std::string::npos)
      throw TUsageError("--size: '" + Text + "' is not WIDTHxHEIGHT in whole pixels");
    const long value = std::strtol(Part.c_str(), nullptr, 10);
    if (value < 1 || value > MaxSide)
      throw TUsageError("--size: each side of '" + Text + "' must be 1 to " +
                        std::to_string(MaxSide) + " pixels");
    return static_cast<int>(value);
  };
  if (x == std::string::npos) throw TUsageError("--size: '" + Text + "' is not WIDTHxHEIGHT");
  Width = side(Text.substr(0, x));
  Height = side(Text.substr(x + 1));
}

std::string HelpNumber(long double Value) {
  char text[32];
  std::snprintf(text, sizeof text, "%Lg", Value);
  return text;
}

}  // namespace cli
