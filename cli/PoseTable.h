// The pose table's columns and rows, shared by `poses` and the frame export:
// crank_deg, position, then NAME_x,NAME_y for every joint, then slot_deg.
#pragma once

#include <string>
#include <vector>

#include "Design.h"
#include "Joints.h"

namespace cli {

/// The header line, with its newline.
std::string PoseTableHeader();
/// Appends one row (with its newline): coordinates to 1e-7 mm.
void AppendPoseRow(std::string& Row, double CrankDeg, double Position, const gear::TJoints& Joints);

/// Parses --positions and checks every value against the design's reverser
/// range; throws TUsageError.
std::vector<double> ParsePositions(const std::string& Text, const gear::TDesign& Design);
/// A crank step must be above 0 and at most 90 degrees; throws TUsageError.
void CheckCrankStep(double Step);

}  // namespace cli
