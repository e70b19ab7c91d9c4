// The parts as a reader names them: one table of the names the view shows
// beside the parts (the part names of the glossary in docs/architecture.md),
// and where each part lies in a pose, for placing its name and for telling
// which part the pointer is over. No GL: numbers of the side-view plane.
#pragma once

#include <array>
#include <cstddef>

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
/// (degrees anticlockwise from +x, StartDeg < EndDeg).
struct TPiece {
  TPart Part = TPart::DrivingWheel;
  gear::TXY A, B;
  double Reach = 0;
  bool Ring = false;
  double Inner = 0, StartDeg = 0, EndDeg = 0;
};

/// Where every part lies in one pose: its pieces (a part drawn more than
/// once, as the wheels and the coupling rods, has several), and for each part
/// the point its name is put beside, on the part itself.
struct TPartPlaces {
  static constexpr std::size_t kMaxPieces = 32;
  std::array<TPiece, kMaxPieces> Pieces{};
  std::size_t PieceCount = 0;
  std::array<gear::TXY, kPartCount> Anchors{};
};

/// The places of the parts of Design's drawing in the pose Joints, at
/// CrankDeg (the slot outlines rock with it), the rods as wide as Sizes
/// draws them (the scene's: TGearScene::Sizes). Allocates nothing.
void PlaceParts(const gear::TDesign& Design, const shape::TSizes& Sizes, const gear::TJoints& Joints,
                double CrankDeg, TPartPlaces& Out);

/// The part under the point (X, Y) mm: of the pieces that hold it, the
/// narrowest (the parts drawn over others are the thin ones), of equals the
/// later in the table. -1 for none.
int PartAt(const TPartPlaces& Places, double X, double Y);

}  // namespace parts
