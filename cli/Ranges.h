// The number lists that the commands take: "A,B,C" or "FROM:TO:STEP".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace cli {

/// The most values a list or grid may hold: a position every 0.006 over the
/// reverser's whole range. More would only take memory and time.
constexpr std::size_t kMostListValues = 100001;

/// Parses a comma-separated list of numbers ("-300,0,300") or a grid
/// "FROM:TO:STEP" (FROM, FROM+STEP, … up to TO, with TO included when it lies
/// on the grid within a millionth of a step; STEP > 0 and FROM ≤ TO, or
/// STEP < 0 and FROM ≥ TO). Every number must be finite, and there are at
/// most kMostListValues of them. Throws TUsageError
/// naming the problem; What names the flag in the message.
std::vector<double> ParseNumberList(const std::string& Text, const std::string& What);

/// Value as "%g" writes it (53.5, 0, -300), for help texts and notes.
std::string ShortNumber(double Value);

/// Text cut at every Separator ("a,,b" gives "a", "", "b").
std::vector<std::string> SplitText(const std::string& Text, char Separator);

/// Parses one finite number, all of Text; throws TUsageError otherwise.
double ParseNumber(const std::string& Text, const std::string& What);

/// Parses "WxH" with both sides whole numbers in 1..MaxSide.
void ParseSize(const std::string& Text, int MaxSide, int& Width, int& Height);

/// A constant as the help quotes it, shortest first: "0.0007", "3.10344".
std::string HelpNumber(long double Value);

}  // namespace cli
