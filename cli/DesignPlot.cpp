// The dimensioned drawing of a design, written to a picture file.
#include "DesignPlot.h"

#include "CommandLine.h"
#include "DesignDimensions.h"
#include "DesignOption.h"
#include "Output.h"
#include "Ranges.h"

namespace cli {

int PlotDesign(const TValveArgs& Valve, const std::string& Size, int MaxSide, const std::string& Output) {
  if (Output.empty()) throw TUsageError("plot: -o FILE.svg, FILE.png or FILE.pdf is required");
  const auto format = ChartFormatOf(Output);
  if (!format) throw TUsageError("-o: '" + Output + "' does not name a .svg, .png or .pdf file");
  if (Valve.Positions) throw TUsageError("--positions: the design drawing shows mid gear only");
  int width = 0, height = 0;
  ParseSize(Size, MaxSide, width, height);
  gear::TDesign design = LoadDesignOption(Valve.Design);
  const analysis::TValveSettings ports = ParseValveSettings(Valve, design);
  design.Lap = ports.Lap;
  design.ExhaustLap = ports.ExhaustLap;
  std::string bytes;
  try {
    const gear::TDesignDrawing drawing = gear::DesignDrawing(design);
    bytes = charts::RenderDrawing(
        [&](cairo_t* Cr) { charts::DrawDesignDrawing(Cr, width, height, drawing); }, *format, width, height);
  } catch (const gear::TAssemblyError& e) {
    throw TFailure(e.what());
  } catch (const std::exception& e) {
    throw TFailure(e.what());
  }
  WriteFileAtomically(Output, bytes.data(), bytes.size());
  return 0;
}

}  // namespace cli
