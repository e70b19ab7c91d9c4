// The picture of any linkage: every body of a compiled plan drawn by its
// style with the parts the built-in gear is drawn with (TTreibRad, TStange's
// bars, TMesh's slotted links, TKolben's cases) and the colours and widths
// of Style.h, from the points and placements of a solved pose.
#pragma once

#include <memory>
#include <vector>

#include "Mesh.h"
#include "PartPlaces.h"
#include "PartShapes.h"
#include "Plan.h"
#include "Rad.h"
#include "Solver.h"
#include "Zylinder.h"

/// Built once from a plan: the wheels' display lists, the cases and a list
/// of what to draw in order; Draw then reads a pose and allocates nothing.
///
/// Each style: a wheel (spokes, rim, tyre, hub, nut, counterweight) at its
/// body's placement, turned with it; a rod a bar with an eye at each of its
/// points, in the file's order (a rod pinned to a wheel's point other than
/// its first, an eccentric or a return crank, in the eccentric rod's colour);
/// a lever a narrower bar from its first point to each other point; a
/// slotted link each slot (curved or straight) cut in a band, and arms from
/// its first point to each other point that is no slot's centre; a crosshead
/// its block, its piston rod and arms to its other points; a valve its
/// spindle and arms; a cylinder and a valve chest a case cut open from
/// `back` to `front` with the piston (the valve) in it, where shape::Cases
/// puts it; a bracket a bearing at each point; hidden nothing. The plan's
/// drawn rods (coupling rods) are bars through their points.
///
/// Depths as the built-in gear's: wheels at 0 (their layers in front),
/// coupling rods and any rod on a wheel's first point (a main rod) at
/// −0.03, the crosshead's and the valve's rods at 0, the cases behind at
/// +0.1, brackets at +0.05, everything else at −0.2.
class TLinkageDrawing {
 public:
  /// Compiles the wheels' display lists: a GL context must be current, and
  /// stay current for drawing and the destructor. The widths the plan's
  /// styles give, the default widths and the sizes of the drawing's own
  /// (bands, blocks, bearings, cases' default radii) are scaled as Sizes
  /// says; the lengths of the gear (a wheel's, a case's radius) are drawn
  /// as the plan has them.
  TLinkageDrawing(std::shared_ptr<const linkage::TPlan> Plan, const shape::TCases& Cases,
                  const shape::TSizes& Sizes = shape::TSizes{});
  ~TLinkageDrawing();
  TLinkageDrawing(const TLinkageDrawing&) = delete;
  TLinkageDrawing& operator=(const TLinkageDrawing&) = delete;

  /// Draws Pose (of this plan) with the modelview matrix at the identity,
  /// and leaves it there. Draws nothing for a pose not yet solved.
  void Draw(const linkage::TPose& Pose);

  const linkage::TPlan& Plan() const { return *FPlan; }
  const shape::TSizes& Sizes() const { return FSizes; }

  /// Where each part of this drawing lies in Pose, for its name and the
  /// pointer (mechanism/PartPlaces): a part for each body drawn, in the
  /// plan's order, then one for each drawn rod, named as the plan names
  /// them; the pieces are the shapes drawn (bars of their widths, a wheel's
  /// disc, a slot's band, a case, a bearing's ring), and each anchor lies on
  /// its part where no other part is over it (as PartAt judges), else on its
  /// first piece. Out's names point into the plan. Allocates nothing once
  /// Out has held this gear's places; empty for a pose not yet solved.
  void Place(const linkage::TPose& Pose, parts::TPartPlaces& Out) const;
  /// The part that body Body is in Place's places, -1 for a body not drawn.
  int PartOfBody(int Body) const { return FBodyPart[static_cast<std::size_t>(Body)]; }

 private:
  enum class TKind { Wheel, Bar, CurvedSlot, StraightSlot, Block, PistonRod, ValveSpindle, Case, Bearing };
  struct TItem {
    TKind Kind = TKind::Bar;
    int Body = -1;          ///< the body drawn; -1 - k for the plan's drawn rod k
    int A = -1, B = -1;     ///< points: a bar's ends; a slot's centre (B: its middle, −1 the body's origin)
    int Slot = -1;
    int Wheel = -1;         ///< index into FWheels
    int Case = -1;          ///< index into FCases
    float Width = 0;        ///< a bar's width; a case's radius
    float Length = 0;       ///< the piston rod's or the spindle's length
    float Z = 0;
    TRGBColor Colour{};
  };
  struct TCaseDrawing {
    int Back = -1, Front = -1;
    bool Valve = false;     ///< the valve chest (else the cylinder)
    std::unique_ptr<TKolben> Case;
  };

  std::shared_ptr<const linkage::TPlan> FPlan;
  shape::TCases FCases;
  shape::TSizes FSizes;
  std::vector<std::unique_ptr<TTreibRad>> FWheels;
  std::vector<int> FWheelSpokes;
  std::vector<TCaseDrawing> FCaseDrawings;
  std::vector<TItem> FItems;
  TMesh FBarMesh;   // the bars' eyes
  TMesh FSlotMesh;  // the slotted links, in its own white and black as the built-in link's
  TMesh FBearingMesh;
  std::vector<int> FBodyPart;           // each body's part in Place, -1: not drawn
  std::vector<const char*> FPartNames;  // each part's name, in the plan
  int FDrawnPart = 0;                   // the part of the first drawn rod

  void AddBody(int Body);
  /// FBodyPart and FPartNames, from the items made.
  void NameParts();
  void AddBar(int Body, int A, int B, float Width, const TRGBColor& Colour, float Z);
  /// The piston's (valve's) world place for Pose.
  linkage::TXY Piston(const linkage::TPose& Pose, bool Valve) const;
};
