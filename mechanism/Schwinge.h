// The expansion link with the eccentric rod that rocks it from the return
// crank.
#pragma once

#include <memory>

#include "Design.h"
#include "PartShapes.h"
#include "Mesh.h"
#include "Stange.h"

/// The return-crank pin stands at CrankAngle + ReturnCrankAngle, ReturnCrankRadius
/// from the axle; the eccentric rod runs from it to the link's foot, and the link
/// arm hangs from Pivot down to the same pin. Solved as a crank and rocker with
/// the joint on the right of the line from the crank pin to the pivot, so the
/// link hangs down. The link's slot is an arc of ArcRadius about its centre of
/// curvature, which lies ArcRadius forward of the pivot, square to the link arm,
/// and spans the design's ±SlotHalfAngle about the pivot.
/// A small ring (radii 10 and 20 mm at the default size, shape::TSizes) is drawn at that centre and joined to
/// nothing, on purpose: the scene passes the design's slot radius
/// (`slot_radius`) as ArcRadius, so where the slot radius equals the radius
/// rod's length (1400 both in the built-in design) the ring marks where the
/// radius rod's front pin would have to stand for the die block to slide
/// along the slot without moving the valve. It swings with the link. Everything is drawn at z = −0.2. Draw expects the modelview
/// matrix at the identity and leaves it there.
class TSchwinge {
 public:
  /// The eccentric rod's and the link arm's lengths and the slot's
  /// half-angle come from Design, the widths, the slot's band and the ring
  /// from Sizes.
  TSchwinge(float ArcRadius, float ReturnCrankAngle, float ReturnCrankRadius, TPointF Pivot,
            const gear::TDesign& Design = gear::BuiltInDesign(), const shape::TSizes& Sizes = shape::TSizes{});
  ~TSchwinge();
  TSchwinge(const TSchwinge&) = delete;
  TSchwinge& operator=(const TSchwinge&) = delete;

  /// Solves the link for CrankAngle and draws the eccentric rod, the link arm,
  /// the slotted arc and the ring that marks the arc's centre.
  void Draw(float CrankAngle);
  /// Draws the same parts from a crank and rocker solved elsewhere, and keeps
  /// it as Draw does.
  void DrawSolved(const TKurbelSchwinge& Solved);

  float GetLinkArmLength() const { return LinkArm->Length; }
  float GetPivotX() const { return Pivot.X; }
  float GetPivotY() const { return Pivot.Y; }
  /// Direction of the link arm from the pivot to its foot after the last Draw
  /// (about 252° to 302°, not reduced); 0 before it.
  float GetLinkAngle() const { return Linkage.RockerAngle; }

 private:
  TKurbelSchwinge Linkage{};
  std::unique_ptr<TStange> EccentricRod;
  std::unique_ptr<TStange> LinkArm;
  std::unique_ptr<TMesh> Mesh;
  float ArcRadius;
  float ReturnCrankAngle;
  float ReturnCrankRadius;
  TPointF Pivot;
  float SlotHalfAngle;  // the slot spans ±this about the pivot, seen from the arc's centre
  float SlotBand;       // the band the slot is cut in, mm across
  float CentreHole, CentreRadius;  // the ring at the arc's centre
};
