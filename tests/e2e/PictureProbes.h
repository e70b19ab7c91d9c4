// Reading the mechanism out of a screenshot: colour classes of its parts and
// locators for rod eyes, tyres and the crank's angle.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>

#include "Screenshot.h"
#include "ViewGeometry.h"

namespace e2e {

/// The red of a rod eye, from (1, 0.2, 0.2) at the hole to (1, 0.2, 0.2)/1.3
/// at the rim. Brighter than the wheel's spokes (at most 0.7 red) and, unlike
/// the wheel's rim, with green and blue equal and above zero.
bool IsRodRed(Rgb C);
/// The tyre's grey, 0.7 at its inner edge to 0.5 at its outer edge.
bool IsTyreGrey(Rgb C);
/// Within Tolerance of an expected colour on every channel (0..1 components).
bool IsNear(Rgb C, double R, double G, double B, int Tolerance);
std::string Describe(Rgb C);

/// The pixel that holds a continuous client point.
Rgb PixelAt(const Screenshot& Shot, PointF P);

/// Fraction of `Samples` points on the circle of `Radius` pixels about
/// `Centre` whose pixel is rod red.
double RodRedFractionOnCircle(const Screenshot& Shot, PointF Centre, double Radius, int Samples = 24);

/// A rod eye near `Guess`: an open ring whose hole contains `Guess`. The
/// centre is measured from the hole's edges along the row and the column
/// through it (to about half a pixel); `RingRadius` is where the ring's
/// middle lies (pixels) and must be rod red all round. `HoleRadius` limits
/// the search for the edges.
struct EyeFit {
  bool Found = false;
  PointF Centre;
  std::string Why;  // why nothing was found
};
EyeFit FindEye(const Screenshot& Shot, PointF Guess, double HoleRadius, double RingRadius);

/// Whether the tyre of the wheel with its axle at `Axle` (pixels) is where
/// a tyre of inner radius `Inner` and outer radius `Outer` (pixels) must
/// be, judged along the ray at `Direction` degrees (counter-clockwise in the
/// view): grey halfway between the radii, not grey a little inside the inner
/// radius (the rim) nor a little outside the outer one.
struct TyreProbe {
  bool Ok = false;
  std::string Why;
};
TyreProbe ProbeTyre(const Screenshot& Shot, PointF Axle, double Inner, double Outer, double Direction);

/// The crank's angle (degrees, counter-clockwise in the view, 0 along +x)
/// from the rod eyes on the crank-pin circle of `CrankRadius` pixels about
/// `Axle`; nothing when no eye is found there (for instance while another
/// rod covers the pin).
std::optional<double> FindCrankAngle(const Screenshot& Shot, PointF Axle, double CrankRadius,
                                     double HoleRadius, double RingRadius);

/// The driving wheel's crank angle as the view `View` shows it.
std::optional<double> FindDrivingCrankAngle(const Screenshot& Shot, const ViewState& View = {});

/// Whether the eye of a rod of the main drive (75 mm wide) stands at the
/// world point (X, Y): an empty string, or what is wrong.
std::string MainRodEyeMismatch(const Screenshot& Shot, const ViewState& View, world::Pt Where);

/// What is wrong with the drive side in `Shot` for crank angle `Angle`
/// under the view state `View`; empty when the tyres of all three wheels
/// (each probed along every one of `Directions`, degrees) and their crank
/// pins stand where they must.
std::string DriveMismatches(const Screenshot& Shot, double Angle, const ViewState& View,
                            std::initializer_list<double> Directions);

/// Signed difference B − A of two angles, reduced to (−180, 180].
double AngleDelta(double A, double B);

}  // namespace e2e
