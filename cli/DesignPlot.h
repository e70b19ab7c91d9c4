// `valvegear plot design`: the design as a dimensioned drawing, every field
// shown with its key and value, as SVG, PNG or PDF.
#pragma once

#include <string>

#include "ValveOptions.h"

namespace cli {

/// The drawing's size when --size is not given: the labels of every field
/// need more room than a chart's default.
constexpr const char* kDesignPlotSize = "1600x900";

/// Draws the design that Valve names (its laps replaced by --lap and
/// --exhaust-lap where given) into Output, a .svg, .png or .pdf file, Size
/// pixels (WxH, at most MaxSide a side). Throws TUsageError and TFailure.
int PlotDesign(const TValveArgs& Valve, const std::string& Size, int MaxSide, const std::string& Output);

}  // namespace cli
