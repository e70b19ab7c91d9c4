// The design record: every dimension and fixed point of the drive and the
// valve gear of one side, in one plain value. The window's parts, the exact
// solver, the analysis and the command line all read their dimensions from
// it; the built-in design is the program's own gear.
//
// Units: millimetres in the side-view plane (origin at the driving axle, x
// forward towards the cylinder, y up), angles in degrees counter-clockwise
// from +x. Lengths are measured between pin centres.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Point.h"

namespace linkage {
struct TLinkageFile;
}

namespace gear {

/// A fixed point of the frame, millimetres.
using TFixedPoint = linkage::TXY;

struct TDesign {
  /// The tyre's outer edge as a multiple of WheelRadius.
  static constexpr double kTyreOverRim = 1.05;
  /// The longest lap or exhaust lap, mm: far beyond any valve's travel.
  static constexpr int kLongestLap = 1000;
  /// The reverser's ends lie this far from mid gear at most and at least:
  /// the window moves the reverser in the steps of an int scroll bar
  /// (ReverserSteps: whole ones for a range of whole ends 100 apart or more,
  /// else from 0.005 to 5000), holds the position in single precision
  /// (exact for whole numbers far beyond this) and steps it by 50 steps at a
  /// key, so the range is one that an int and a float hold in steps.
  static constexpr int kFarthestReverserEnd = 1000000;
  static constexpr int kNearestReverserEnd = 1;

  // Wheels and main drive.
  double WheelRadius = 600;        ///< outer edge of the rim (inner edge of the tyre)
  int SpokeCount = 15;             ///< spokes of each driving wheel
  double AxleSpacing = 1400;       ///< between neighbouring axles; the coupling rods' length
  double CrankRadius = 340;        ///< main crank pin from the axle
  double MainRod = 2850;           ///< crank pin to crosshead
  double CylinderRadius = 200;     ///< half the height of the cylinder drawn around the piston

  // Return crank, eccentric rod and expansion link.
  double ReturnCrankRadius = 170;  ///< return-crank pin from the axle
  double ReturnCrankAngle = -90;   ///< added to the crank angle for the return-crank pin
  double EccentricRod = 1937.9;    ///< return-crank pin to the link's foot
  TFixedPoint LinkPivot{1890, 500};
  double LinkArm = 405;            ///< link pivot down to the link's foot
  double SlotRadius = 1400;        ///< radius of the slot's arc; its centre is forward of the pivot
  double SlotHalfAngle = 10;       ///< the slot spans ±this about the pivot, seen from the arc's centre

  // Radius rod and reversing linkage.
  double RadiusRod = 1400;         ///< radius-rod pin (on the lever) to the die block
  double RadiusRodTail = 200;      ///< die block on to the tail end, where the hanger holds it
  TFixedPoint LiftingShaft{2050, 965};
  double LiftingArm = 440;         ///< shaft to the hanger's upper pin
  double ReverseArm = 468;         ///< shaft to the reach rod's pin (drawn only)
  double Hanger = 500;             ///< lifting arm's end to the radius rod's tail end
  double ArmOffset = -7;           ///< lifting arm at 180° + shaft angle + this; reverse arm at 90° + …
  double ShaftTurn = 40;           ///< shaft angle at the end stop ReverserMin, degrees
  double ShaftTurnMax = 40;        ///< the shaft's turn the other way at the end stop ReverserMax, degrees
  double ReverserMin = -300;       ///< reverser positions, full gear one way …
  double ReverserMax = 300;        ///< … to the other; 0 is mid gear (which way: Running.h)

  // Combination lever and the valve.
  double ValveAxisY = 500;         ///< height of the valve spindle's line
  /// How much longer the valve spindle is than the length that centres the
  /// valve on its travel at mid gear, mm: the valve sits this much further
  /// forward of the lever's top pin, so every event of both ports moves. It
  /// shapes no part of the gear's motion or its picture.
  double SpindleChange = 0;
  double LeverUpperArm = 108;      ///< lever's top pin down to the radius-rod pin
  double Lever = 725;              ///< lever's top pin down to its foot
  double UnionLink = 441;          ///< crosshead arm's foot forward to the lever's foot
  double CrossheadArm = 195;       ///< crosshead straight down to the arm's foot
  double ValveCylinderRadius = 100;  ///< half the height of the valve chest drawn

  // The cylinder as the steam sees it (drawn with CylinderRadius regardless).
  double CylinderBore = 400;       ///< the piston's diameter
  double ClearancePct = 8;         ///< clearance volume of one end, % of the swept volume

  // The valve's ports: what the valve covers at mid travel. They shape no
  // part of the gear's motion or its picture, only the valve events.
  double Lap = 53.5;               ///< steam lap, 0 or more
  double ExhaustLap = 0;           ///< exhaust lap, 0 or more

  /// A gear other than the built-in one, read from a linkage file: the file
  /// and its parameters' values (in the file's order). Null for the built-in
  /// gear, whose parameters are the fields above. For a linkage the fields
  /// of what the steam meets (lap, exhaust_lap, cylinder_bore,
  /// clearance_pct), the reverser's range and the wheel's radius mirror the
  /// file's roles (gear/GearLinkage.h keeps them so); the others are unused.
  std::shared_ptr<const linkage::TLinkageFile> Linkage;
  std::vector<double> Values;
  /// How a design file names the linkage: a shipped gear's short name or
  /// the linkage file's path; empty for the built-in gear.
  std::string GearName;

  /// Outer edge of the tyre: neighbouring wheels must not come closer.
  double TyreRadius() const { return WheelRadius * kTyreOverRim; }
  /// Total length of the radius rod from its pin on the lever to the tail end.
  double RadiusRodTotal() const { return RadiusRod + RadiusRodTail; }
  /// The shaft angle (degrees) at reverser position P: 0 at mid gear,
  /// ShaftTurn at the end stop ReverserMin, −ShaftTurnMax at the end stop
  /// ReverserMax, and in proportion to the position between mid gear and
  /// each end stop. (Written as the quotient times P, so that the built-in
  /// gear's angles are the same doubles as ever.)
  double ShaftAngle(double P) const {
    return P > 0 ? -ShaftTurnMax / ReverserMax * P : ShaftTurn / ReverserMin * P;
  }
};

/// The program's own gear.
inline const TDesign& BuiltInDesign() {
  static const TDesign design{};
  return design;
}

/// True when every field equals the built-in design's (defined beside the
/// design file's table of fields).
bool IsBuiltIn(const TDesign& Design);

/// True when every field of the gear itself (all but what the steam meets:
/// the ports' laps, the cylinder's bore and clearance) equals the built-in
/// design's: the approximate scheme is made for that
/// gear alone.
bool HasBuiltInGear(const TDesign& Design);

}  // namespace gear
