// The gear as a solid model: one rigid part for every member of the drive
// and the valve gear, each with a simple solid mesh made from the design,
// and where each part stands for a pose. No GL and no file format: the glTF
// export (GltfFile.h) writes what is computed here.
//
// Units: millimetres. Each part lies in its own frame: the side-view plane
// is x–y (x forward, y up, as the design), and z is the distance out from the
// wheels' plane, so that the parts stand one in front of the other in the
// order the window draws them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Design.h"
#include "Joints.h"
#include "Plan.h"
#include "Solver.h"
#include "Colour.h"

namespace gear {
class TMotion;
}

namespace model {

/// Triangles with flat normals, in a part's own frame, millimetres.
struct TSolid {
  std::vector<float> Positions;  ///< x, y, z of each vertex
  std::vector<float> Normals;    ///< unit, one per vertex
  std::vector<std::uint32_t> Indices;  ///< three per triangle, counter-clockwise seen from outside

  std::size_t VertexCount() const { return Positions.size() / 3; }
};

/// A piece of a part in one colour.
struct TPiece {
  std::string Material;  ///< a name from Materials()
  TSolid Solid;
};

/// Which of a part's placement changes as the gear moves.
enum TMotionKind : unsigned { kFixed = 0, kMoves = 1, kTurns = 2, kMovesAndTurns = 3 };

struct TPart {
  /// As the window names it: "main rod", "driving wheel", …; unique among
  /// one design's parts, and never kSideName.
  std::string Name;
  /// A linkage's part: the key of its body in the file ("main_rod"), or
  /// for a bar of a drawn rod its two points ("rear_wheel.crank_pin",
  /// "middle_wheel.crank_pin"); both empty for the built-in gear's parts.
  std::string Key;
  std::vector<std::string> Between;
  TMotionKind Motion = kFixed;
  std::vector<TPiece> Pieces;
};

/// The name that no part takes: what holds one side's parts ("right side").
constexpr const char* kSideName = "side";

/// Where a part stands: its frame's origin in the side-view plane and the
/// turn of its x axis from the plane's x axis, anticlockwise, degrees.
/// Wheels keep the crank's angle as it grows, not reduced, so that a turn
/// after turn continues without a jump.
struct TPlacement {
  double X = 0, Y = 0, AngleDeg = 0;
};

/// A colour of the model, by name.
struct TMaterial {
  std::string Name;
  TRGBColor Colour;  ///< as the window shows it (not linear light)
};

/// Every material the parts use, in a fixed order.
const std::vector<TMaterial>& Materials();

/// Every part of one side's gear for Design, moving and fixed, in a fixed
/// order: the same order PlaceParts fills. For a design of another gear
/// (Design.Linkage), one part for each body its linkage draws (not hidden),
/// with the solids of its style (gear/PartShapes.h), in the plan's order,
/// then one for each bar of its drawn rods (coupling rods), in the file's
/// order, keyed by its body or its two points. Each is named as the window
/// names it: a body by its label ("gear connecting rod"), a bar by its drawn
/// rod's ("coupling rods"), the bars that share a label numbered from 1 in
/// the file's order ("coupling rods 1"). A body whose label another part
/// has too carries its key after it ("driving wheel (middle_wheel)"); a name
/// taken still (or kSideName) gets " 2", " 3", … in the parts' order.
/// Throws linkage::TLinkageError where the linkage does not compile.
std::vector<TPart> MakeParts(const gear::TDesign& Design);

/// The placement of every part of MakeParts (same order) for the joints of
/// one pose. CrankDeg is the crank's angle as it grows through the
/// animation (it turns the wheels); the joints were computed for it.
/// The built-in gear's only: throws std::logic_error for a linkage design.
void PlaceParts(const gear::TDesign& Design, double CrankDeg, const gear::TJoints& Joints,
                std::vector<TPlacement>& Out);

/// As above for any design: a linkage's parts from the last pose Motion
/// (Design's exact motion) solved, each body's part at the body's
/// placement, a drawn rod's at its first point turned towards its second.
/// Throws std::logic_error where Motion has solved no pose of a linkage.
void PlaceParts(const gear::TDesign& Design, double CrankDeg, const gear::TMotion& Motion,
                const gear::TJoints& Joints, std::vector<TPlacement>& Out);

/// The placements of a linkage's parts (MakeParts of its design) for Pose
/// of Plan; the bodies that the crank turns stand at CrankDeg.
void PlaceLinkageParts(const linkage::TPlan& Plan, const linkage::TPose& Pose, double CrankDeg,
                       std::vector<TPlacement>& Out);

}  // namespace model
