// The pose table's columns and rows, shared by `poses` and the frame export:
// crank_deg, position, then NAME_x,NAME_y for every joint, then slot_deg.
#pragma once

#include <cstddef>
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
/// The finest crank step: 360,000 poses a turn, far below what a drawing
/// or a table of 1e-7 mm shows apart.
constexpr double kFinestCrankStep = 0.001;
/// The most poses a table may have: 100 million rows, tens of gigabytes.
constexpr double kMostPoses = 1e8;

/// A crank step must be from kFinestCrankStep to 90 degrees, and the poses of
/// Positions turns at that step at most kMostPoses; throws TUsageError.
void CheckCrankStep(double Step, std::size_t Positions);

}  // namespace cli
