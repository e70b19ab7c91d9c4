// The valve rods driven by the crosshead: crosshead arm, union link and
// combination lever.
#pragma once

#include <memory>

#include "Design.h"
#include "PartShapes.h"
#include "Stange.h"

/// The crosshead arm (the design's `crosshead_arm`, 195 mm in the built-in
/// design) hangs down from the crosshead to its foot; the union link
/// (`union_link`, 441) runs from that foot forward to the lever's foot; the
/// combination lever (`lever`, 725) runs from its top pin on y = SpindleY
/// down to its foot. The two links are solved as a TGelenk from the arm's
/// foot to the top pin with the joint ahead of (to the right of) that line.
/// A solution exists while |LeverTopX − CrossheadX| ≤
/// √((union link + lever)² − (SpindleY + crosshead arm)²) (1166 and 195 in
/// the built-in design); beyond it the angles are NaN. Drawn at z = 0. Draw expects the modelview matrix at the
/// identity and leaves it there.
class TSchieberstangen {
 public:
  /// The crosshead arm's, the union link's and the lever's lengths come from
  /// Design, their width from Sizes.
  TSchieberstangen(float SpindleY, float LeverUpperArm, const TRGBColor& Color,
                   const gear::TDesign& Design = gear::BuiltInDesign(), const shape::TSizes& Sizes = shape::TSizes{});
  ~TSchieberstangen();
  TSchieberstangen(const TSchieberstangen&) = delete;
  TSchieberstangen& operator=(const TSchieberstangen&) = delete;

  /// Solves for the crosshead at CrossheadX and the lever's top pin at
  /// (LeverTopX, SpindleY), stores both angles, and draws the three members
  /// unless ComputeOnly (which issues no GL call at all).
  void Draw(float CrossheadX, float LeverTopX, bool ComputeOnly);
  /// The same from a union link and lever solved elsewhere: keeps their
  /// angles and draws unless ComputeOnly.
  void DrawSolved(float CrossheadX, float LeverTopX, const TGelenk& Solved, bool ComputeOnly);

  /// Direction of the lever from its top pin to its foot after the last Draw;
  /// it jumps by 360° where the top pin passes over the arm's foot. 0 before.
  float GetLeverAngle() const { return Linkage.Angle2; }
  /// Direction of the union link from the arm's foot to the lever's foot.
  float GetUnionLinkAngle() const { return Linkage.Angle1; }
  /// Distance along the lever from the top pin down to the radius-rod pin.
  float GetLeverUpperArm() const { return LeverUpperArm; }

 private:
  float CrossheadArmLength;
  std::unique_ptr<TStange> CrossheadArm;
  std::unique_ptr<TStange> UnionLink;
  std::unique_ptr<TStange> CombinationLever;
  TGelenk Linkage{};
  float SpindleY;
  float LeverUpperArm;
  TRGBColor Color;
};
