// The main drive: slider crank from the crank pin to the crosshead, the main
// rod, the piston rod, the cylinder with its piston and the coupling rods.
#pragma once

#include <memory>

#include "Design.h"
#include "PartShapes.h"
#include "Stange.h"
#include "Zylinder.h"

/// Works in world coordinates (origin at the driving axle, cylinder axis on
/// y = 0, cylinder on the +x side). Draw expects the modelview matrix at the
/// identity and leaves it there.
class TTreibGestaenge {
 public:
  /// Creates the coupling rod, the main rod, the piston rod (2 × CrankRadius)
  /// and the cylinder (stroke 2 × CrankRadius, the design's cylinder radius),
  /// the rods as wide as Sizes says. MainRodLength must
  /// exceed CrankRadius for the crosshead to have a solution.
  TTreibGestaenge(float CouplingRodLength, float MainRodLength, float CrankRadius,
                  const gear::TDesign& Design = gear::BuiltInDesign(), const shape::TSizes& Sizes = shape::TSizes{});
  ~TTreibGestaenge();
  TTreibGestaenge(const TTreibGestaenge&) = delete;
  TTreibGestaenge& operator=(const TTreibGestaenge&) = delete;

  /// Solves the slider crank for CrankAngle, stores the crosshead and draws
  /// both coupling rods, the main rod, the piston rod and the cylinder.
  void Draw(float CrankAngle);
  /// Draws the same parts from a slider crank solved elsewhere, and stores its
  /// crosshead as Draw does.
  void DrawSolved(const TSchubKurbel& Solved);

  /// The crosshead x of the last Draw, between L − r and L + r; 0 before it.
  float GetCrossheadX() const { return CrossheadX; }
  float GetMainRodLength() const { return MainRod->Length; }

 private:
  float CrossheadX = 0;
  float CrankRadius;
  std::unique_ptr<TStange> CouplingRod;
  std::unique_ptr<TStange> MainRod;
  std::unique_ptr<TStange> PistonRod;
  std::unique_ptr<TKolben> Piston;
  TSchubKurbel Crank{};
};
