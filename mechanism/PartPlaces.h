// The parts as a reader names them: one table of the names the view shows
// beside the parts (the part names of the glossary in docs/architecture.md),
// and where each part lies in a pose, for placing its name and for telling
// which part the pointer is over. No GL: numbers of the side-view plane.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "Design.h"
#include "Joints.h"
#include "PartShapes.h"

namespace parts {

/// Every named part, in the order of the table.
enum class TPart : int {
  DrivingWheel, Crank, CouplingRods, MainRod, Crosshead, PistonRod, Cylinder,
  ReturnCrank, EccentricRod, ExpansionLink, DieBlock, RadiusRod, RadiusRodTail,
  ReversingShaft, LiftingArm, ReverseArm, Hanger,
  CrossheadArm, UnionLink, CombinationLever, ValveSpindle, ValveChest, SlotOutlines,
};
constexpr std::size_t kPartCount = 23;

/// A part's name as the view shows it, and what it does, in a few words.
struct TPartName {
  const char* Name;
  const char* Does;
};

/// The one table of names, indexed by TPart.
const std::array<TPartName, kPartCount>& PartNames();
inline const char* NameOf(TPart Part) { return PartNames()[static_cast<std::size_t>(Part)].Name; }

/// One piece of a part's place, millimetres. A bar from A to B of half
/// width Reach (A = B: a disc of radius Reach), or, with Ring, the band
/// between the radii Inner and Reach about A from StartDeg to EndDeg
/// (degrees anticlockwise from +x, StartDeg < EndDeg). A disc's Inner is
/// the radius its name keeps outside (a wheel's rim, a bearing's hole).
struct TPiece {
  int Part = 0;  ///< index into TPartPlaces::Names
  gear::TXY A, B;
  double Reach = 0;
  bool Ring = false;
  double Inner = 0, StartDeg = 0, EndDeg = 0;
};

/// Where every part lies in one pose: its pieces (a part drawn more than
/// once, as the wheels and the coupling rods, has several), and for each part
/// its name and the point its name is put beside, on the part itself. The
/// built-in gear's parts are those of the table (TPart's order); a linkage's
/// its bodies that are drawn, then its drawn rods (TLinkageDrawing::Place).
/// The lists keep their room from pose to pose: placing the same gear again
/// allocates nothing.
struct TPartPlaces {
  std::vector<TPiece> Pieces;
  std::vector<gear::TXY> Anchors;  ///< one per part
  std::vector<const char*> Names;  ///< one per part: the table's, or the linkage plan's
  std::size_t PartCount() const { return Names.size(); }
};

/// The places of the parts of the built-in gear's drawing of Design in the
/// pose Joints, at CrankDeg (the slot outlines rock with it), the rods as
/// wide as Sizes draws them (the scene's: TGearScene::Sizes). Allocates
/// nothing once Out has held them.
void PlaceParts(const gear::TDesign& Design, const shape::TSizes& Sizes, const gear::TJoints& Joints,
                double CrankDeg, TPartPlaces& Out);

/// The part under the point (X, Y) mm: of the pieces that hold it, the
/// narrowest (the parts drawn over others are the thin ones), of equals the
/// later one. -1 for none.
int PartAt(const TPartPlaces& Places, double X, double Y);

}  // namespace parts
