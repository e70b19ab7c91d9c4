// Solving and drawing the main drive.
#include "TreibGestaenge.h"

#include <GL/gl.h>

#include "PartShapes.h"
#include "Style.h"

TTreibGestaenge::TTreibGestaenge(float CouplingRodLength, float MainRodLength, float CrankRadius,
                                 const gear::TDesign& Design, const shape::TSizes& Sizes)
    : CrankRadius(CrankRadius) {
  const float RodWidth = Sizes.MainDriveWidth;
  const TRGBColor& red = style::kRod;
  CouplingRod.reset(new TStange(RodWidth, CouplingRodLength, red));
  MainRod.reset(new TStange(RodWidth, MainRodLength, red));
  PistonRod.reset(new TStange(RodWidth, 2 * CrankRadius, red));
  Piston.reset(new TKolben(2 * CrankRadius, static_cast<float>(Design.CylinderRadius)));
}

TTreibGestaenge::~TTreibGestaenge() {
  CouplingRod.reset();
  MainRod.reset();
  PistonRod.reset();
  Piston.reset();
}

void TTreibGestaenge::Draw(float CrankAngle) {
  TSchubKurbel solved;
  solved.Solve(CrankAngle, CrankRadius, MainRod->Length);
  DrawSolved(solved);
}

void TTreibGestaenge::DrawSolved(const TSchubKurbel& Solved) {
  Crank = Solved;
  CrossheadX = Crank.CrossheadX;

  // All three crank pins stand at the same angle, so the coupling rods stay
  // horizontal: front rod from the middle wheel's pin, rear rod behind it.
  glTranslatef(Crank.CrankPin.X, Crank.CrankPin.Y, 0);
  glTranslatef(-CouplingRod->Length, 0, -0.03f);
  CouplingRod->Draw();
  glTranslatef(-CouplingRod->Length, 0, 0);
  CouplingRod->Draw();
  glLoadIdentity();

  // Main rod: first eye on the crosshead, second on the crank pin.
  glTranslatef(Crank.CrossheadX, 0, -0.03f);
  glRotatef(Crank.RodAngle, 0, 0, 1);
  MainRod->Draw();
  glLoadIdentity();

  glTranslatef(CrossheadX, 0, 0);
  PistonRod->Draw();
  glLoadIdentity();

  // The cylinder's near end is half a stroke (one crank radius) past the
  // crosshead's front dead centre (crank radius + main rod from the axle).
  glTranslatef(static_cast<float>(shape::kCylinderNearEndCranks) * CrankRadius + MainRod->Length, 0, 0);
  Piston->Draw(CrossheadX - MainRod->Length + CrankRadius);
  glLoadIdentity();
}
