// The reversing shaft with its reverse arm and lifting arm, and the hanger
// that carries the radius rod's tail.
#pragma once

#include <memory>

#include "Design.h"
#include "PartShapes.h"
#include "Stange.h"

/// The shaft turns about Pivot by ShaftAngle s = (ShaftTurn / Min) × Position
/// at and below 0, (−ShaftTurnMax / Max) × Position above (as
/// gear::TDesign::ShaftAngle): ShaftTurn (the design's `shaft_turn`) when the
/// position reaches Min, ShaftTurnMax (`shaft_turn_max`) the other way at Max. The lifting arm points at (180 + s) + ArmOffset, the
/// reverse arm at (90 + s) + ArmOffset (`arm_offset`); the hanger hangs from
/// the lifting arm's end. In the built-in design the shaft turns 40°, the
/// offset is −7°, and the lifting arm, the reverse arm and the hanger are
/// 440, 468 and 500 mm long. Drawn at z = −0.2. Draw
/// expects the modelview matrix at the identity and leaves it there.
class THaengeGestaenge {
 public:
  /// The arms' and the hanger's lengths and the shaft's turn come from
  /// Design, their width from Sizes.
  explicit THaengeGestaenge(TPointF Pivot, const gear::TDesign& Design = gear::BuiltInDesign(), const shape::TSizes& Sizes = shape::TSizes{});
  ~THaengeGestaenge();
  THaengeGestaenge(const THaengeGestaenge&) = delete;
  THaengeGestaenge& operator=(const THaengeGestaenge&) = delete;

  /// Turns the shaft for Position; only Min and Position take part.
  void SetReverser(float Min, float Max, float Position);
  /// Computes, stores and returns the lifting arm's end for the current shaft angle.
  TPointF GetArmEnd();
  float GetHangerLength() const { return Hanger->Length; }
  float GetShaftAngle() const { return ShaftAngle; }

  /// Draws both arms and the hanger from the stored arm end (so GetArmEnd must
  /// have run since the last SetReverser), pointing at HangerAngle.
  void Draw(float HangerAngle);
  /// Draws with a shaft angle and arm end computed elsewhere, keeping both as
  /// SetReverser and GetArmEnd would.
  void DrawSolved(float ShaftAngle, TPointF ArmEnd, float HangerAngle);

 private:
  TPointF ArmEnd{0, 0};
  TPointF Pivot;
  std::unique_ptr<TStange> Hanger;
  std::unique_ptr<TStange> LiftingArm;
  std::unique_ptr<TStange> ReverseArm;
  float ShaftAngle = 0;
  float ShaftTurn;     // shaft angle at the end stop Min
  float ShaftTurnMax;  // the shaft's turn the other way at the end stop Max
  float ArmOffset;  // the arms' lean from straight back and straight up
};
