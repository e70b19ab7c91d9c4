// Fuzzing harness of the command line's number parsers: any bytes as the
// value of a flag, given to each of them in turn (a number, a list or grid
// of numbers, reverser positions, a picture size, a pan).
//
// Each either refuses the text with one TUsageError of one line, or gives
// what its flag promises: finite numbers, a list no longer than the limit,
// a grid that runs from FROM towards TO in order and stays between them,
// positions inside the design's reverser range, sizes inside their bounds.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "FuzzCheck.h"
#include "Picture.h"
#include "PoseTable.h"
#include "Ranges.h"

using fuzzcheck::Require;

namespace {

/// Runs Parse; a refusal must be a usage error of one line. True when the
/// text was taken.
template <typename F>
bool Accepted(F Parse) {
  try {
    Parse();
    return true;
  } catch (const cli::TUsageError& e) {
    Require(fuzzcheck::OneLine(e.what()), std::string("a refusal is not one printable line: ") + e.what());
    return false;
  }
}

void CheckList(const std::string& Text) {
  std::vector<double> values;
  if (!Accepted([&] { values = cli::ParseNumberList(Text, "--positions"); })) return;
  Require(!values.empty(), "an accepted list is empty");
  Require(values.size() <= cli::kMostListValues, "an accepted list is longer than the limit");
  for (double v : values) Require(std::isfinite(v), "an accepted list holds a number not finite");
  const auto colon = Text.find(':');
  if (colon == std::string::npos) {
    Require(values.size() == static_cast<std::size_t>(std::count(Text.begin(), Text.end(), ',')) + 1,
            "a list's values are not its comma-separated parts");
    return;
  }
  // FROM:TO:STEP, each part a number that parsed.
  const double from = cli::ParseNumber(Text.substr(0, colon), "FROM");
  const auto second = Text.find(':', colon + 1);
  const double to = cli::ParseNumber(Text.substr(colon + 1, second - colon - 1), "TO");
  const double step = cli::ParseNumber(Text.substr(second + 1), "STEP");
  Require(values.front() == from, "a grid does not start at FROM");
  // TO is reached within a millionth of a step; each value is computed from
  // its index, so it may round by a unit in the last place of the largest.
  const double slack = 1e-6 * std::fabs(step) + 4e-16 * std::max(std::fabs(from), std::fabs(to));
  const double low = std::min(from, to) - slack, high = std::max(from, to) + slack;
  for (std::size_t i = 0; i < values.size(); ++i) {
    Require(values[i] >= low && values[i] <= high, "a grid's value lies outside FROM to TO");
    if (i > 0)
      Require(step > 0 ? values[i] >= values[i - 1] : values[i] <= values[i - 1],
              "a grid's values do not follow the step's direction");
  }
}

void CheckPositions(const std::string& Text) {
  const gear::TDesign& design = gear::BuiltInDesign();
  std::vector<double> positions;
  if (!Accepted([&] { positions = cli::ParsePositions(Text, design); })) return;
  for (double p : positions)
    Require(p >= design.ReverserMin && p <= design.ReverserMax,
            "an accepted position lies outside the reverser's range");
}

void CheckSize(const std::string& Text) {
  for (int most : {1, 100, cli::kMaxSide}) {
    int width = 0, height = 0;
    if (!Accepted([&] { cli::ParseSize(Text, most, width, height); })) continue;
    Require(width >= 1 && width <= most && height >= 1 && height <= most,
            "an accepted size lies outside 1 to its largest side");
  }
}

/// --size and --pan as the picture commands check them (with the built-in
/// design, which reads no file).
void CheckPictureFlags(const std::string& Text) {
  cli::TPictureFlags size;
  size.Size = Text;
  cli::TPictureOptions o;
  if (Accepted([&] { o = size.Check(); }))
    Require(o.Width >= 1 && o.Width <= cli::kMaxSide && o.Height >= 1 && o.Height <= cli::kMaxSide,
            "an accepted --size lies outside its bounds");
  cli::TPictureFlags pan;
  pan.Pan = Text;
  if (Accepted([&] { o = pan.Check(); }))
    Require(std::isfinite(o.View.PanX) && std::isfinite(o.View.PanY) &&
                std::fabs(o.View.PanX) <= 1e6f && std::fabs(o.View.PanY) <= 1e6f,
            "an accepted --pan is not two numbers within bounds");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  // Arguments are C strings: they end at the first NUL.
  const std::string text(reinterpret_cast<const char*>(Data), Size);
  const std::string argument = text.substr(0, text.find('\0'));
  double number = 0;
  if (Accepted([&] { number = cli::ParseNumber(argument, "--speed"); }))
    Require(std::isfinite(number), "an accepted number is not finite");
  CheckList(argument);
  CheckPositions(argument);
  CheckSize(argument);
  CheckPictureFlags(argument);
  return 0;
}
