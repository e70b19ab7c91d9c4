// Formatting of pose tables and the checks of their arguments.
#include "PoseTable.h"

#include <cmath>
#include <cstdio>

#include "CommandLine.h"
#include "Ranges.h"

namespace cli {

namespace {

void AppendNumber(std::string& Row, const char* Format, double Value) {
  char text[64];
  std::snprintf(text, sizeof text, Format, Value);
  Row += text;
}

/// A number as short as it reads back the same at 1e-9: "0.3", not "0.30000000000000004".
void AppendGridValue(std::string& Row, double Value) { AppendNumber(Row, "%.10g", Value); }

}  // namespace

std::string PoseTableHeader() {
  std::string header = "crank_deg,position";
  for (const char* name : gear::TJoints::kPointNames) {
    header += ",";
    header += name;
    header += "_x,";
    header += name;
    header += "_y";
  }
  header += ",slot_deg\n";
  return header;
}

void AppendPoseRow(std::string& Row, double CrankDeg, double Position, const gear::TJoints& J) {
  AppendGridValue(Row, CrankDeg);
  Row += ',';
  AppendGridValue(Row, Position);
  for (const gear::TXY* p : J.Points()) {
    AppendNumber(Row, ",%.7f", p->X);
    AppendNumber(Row, ",%.7f", p->Y);
  }
  AppendNumber(Row, ",%.7f", J.SlotDeg);
  Row += '\n';
}

std::vector<double> ParsePositions(const std::string& Text, const gear::TDesign& Design) {
  const std::vector<double> positions = ParseNumberList(Text, "--positions");
  for (double p : positions) {
    if (p < Design.ReverserMin || p > Design.ReverserMax) {
      char text[160];
      std::snprintf(text, sizeof text, "--positions: %g is outside the reverser's range %g to %g", p,
                    Design.ReverserMin, Design.ReverserMax);
      throw TUsageError(text);
    }
  }
  return positions;
}

void CheckCrankStep(double Step, std::size_t Positions) {
  char text[160];
  if (!(Step >= kFinestCrankStep && Step <= 90)) {
    std::snprintf(text, sizeof text, "--step: the crank step must be from %g to 90 degrees", kFinestCrankStep);
    throw TUsageError(text);
  }
  const double poses = std::ceil(360 / Step) * static_cast<double>(Positions);
  if (poses > kMostPoses) {
    std::snprintf(text, sizeof text, "--step: %.15g poses at %zu positions; at most %.15g", poses, Positions,
                  kMostPoses);
    throw TUsageError(text);
  }
}

}  // namespace cli
