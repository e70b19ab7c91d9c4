// The pose that a frame is drawn from: every place and angle the parts need,
// in the window's single precision. Both kinematics produce it: the
// animation's own scheme directly, the exact solver through its joints.
#pragma once

#include "PlaneGeometry.h"

namespace gear {

/// Everything the drawing of one frame reads. World millimetres and degrees.
struct TGearPose {
  float CrankAngle = 0;    ///< all three wheels stand at this angle
  float RockingAngle = 0;  ///< turn of the rocking slot outline about the rear wheel

  TSchubKurbel Crank{};    ///< main drive: crank pin, crosshead x, main rod angle
  TKurbelSchwinge Link{};  ///< return-crank pin, eccentric rod and link angles

  float CrossheadX = 0;    ///< the crosshead arm hangs from here
  float LeverTopX = 0;     ///< the lever's top pin, on the valve spindle's line
  TGelenk ValveRods{};     ///< Angle1: union link from the arm's foot; Angle2: lever from its top pin
  float ValvePosition = 0; ///< the valve piston's place in its chest

  TPointF RadiusRodPin{0, 0};  ///< world position of the radius rod's pin on the lever
  float RadiusRodAngle = 0;    ///< direction from that pin along the radius rod to its tail

  float ShaftAngle = 0;     ///< turn of the reversing shaft
  TPointF ArmEnd{0, 0};     ///< the lifting arm's end
  float HangerAngle = 0;    ///< direction of the hanger from the arm's end to the tail
};

/// The steps of the animation's valve-gear scheme in one frame, kept so that
/// they can be inspected; every frame recomputes all of it.
struct TValveGearFrame {
  float Rho;            ///< die radius: signed distance of the die block from the link's pivot
  TSchubKurbel D;       ///< radius rod from the die block to the pivot's horizontal
  float FirstX;         ///< first estimate of the lever's top pin x
  float X;              ///< corrected top pin x, on the spindle line y = ValveAxisY
  float C;              ///< crosshead x of this frame
  float ValvePosition;  ///< piston valve position handed to the valve cylinder
  TPointF E;            ///< lifting arm's end
  TPointF P;            ///< E relative to the top pin
  TGelenk Probe;        ///< union link and lever laid to the first estimate
  TKurbelSchwinge K;    ///< radius rod with tail and hanger, from the radius-rod pin
};

}  // namespace gear
