// Colour classes and locators that find the mechanism's parts in a screenshot.
#include "PictureProbes.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace e2e {

// Finds rod eyes and tyres in a screenshot by pixel colour and compares them with the places the
// caller expects. Single-pixel colour tests feed ring and tyre probes. FindEye measures an eye's
// hole from those, and the crank angle and mismatch functions rest on it. Failures come back as
// text or an empty optional, so a test can print the reason. World millimetres become pixels
// through ViewState, and since rows grow downwards, every upward sine is subtracted from Y.
bool IsRodRed(Rgb C) {
  return C.R >= 195 && C.G >= 25 && C.G <= 75 && C.B >= 25 && C.B <= 75 && std::abs(C.G - C.B) <= 12;
}

bool IsTyreGrey(Rgb C) {
  return std::abs(C.R - C.G) <= 10 && std::abs(C.G - C.B) <= 10 && C.R >= 110 && C.R <= 190;
}

// R, G and B are fractions of full intensity, while Tolerance counts steps of the 0 to 255 scale,
// on each channel separately.
bool IsNear(Rgb C, double R, double G, double B, int Tolerance) {
  return std::abs(C.R - R * 255.0) <= Tolerance && std::abs(C.G - G * 255.0) <= Tolerance &&
         std::abs(C.B - B * 255.0) <= Tolerance;
}

std::string Describe(Rgb C) {
  std::ostringstream s;
  s << "(" << C.R << ", " << C.G << ", " << C.B << ")";
  return s.str();
}

Rgb PixelAt(const Screenshot& Shot, PointF P) {
  // Rounding down picks the pixel that contains the point: pixel 7 covers 7.0 up to 8.0, so its
  // middle is 7.5.
  return Shot.At(static_cast<int>(std::floor(P.X)), static_cast<int>(std::floor(P.Y)));
}

double RodRedFractionOnCircle(const Screenshot& Shot, PointF Centre, double Radius, int Samples) {
  int red = 0;
  for (int i = 0; i < Samples; ++i) {
    // The half step keeps samples off the axes when Samples is a multiple of four: with 16, the
    // first lies at 11.25°. Samples must be positive, as it is also the divisor.
    const double a = 2.0 * kPi * (i + 0.5) / Samples;
    if (IsRodRed(PixelAt(Shot, {Centre.X + Radius * std::cos(a), Centre.Y - Radius * std::sin(a)}))) ++red;
  }
  return double(red) / Samples;
}

namespace {

/// From pixel (X, Y), the first rod-red pixel index in direction (Dx, Dy)
/// within Limit steps; nothing when there is none.
std::optional<int> FirstRed(const Screenshot& Shot, int X, int Y, int Dx, int Dy, int Limit) {
  // The start pixel itself is not tested. The result is an absolute column or row, not a distance.
  for (int k = 1; k <= Limit; ++k) {
    if (IsRodRed(Shot.At(X + k * Dx, Y + k * Dy))) return Dx != 0 ? X + k * Dx : Y + k * Dy;
  }
  return std::nullopt;
}

}  // namespace

// Scans from a non-red pixel out to the red on four sides, takes the middle as the centre, then
// checks the hole's size and the ring around it. Centre is set before the ring check, so it counts
// only when Found is true; otherwise Why holds the reason.
EyeFit FindEye(const Screenshot& Shot, PointF Guess, double HoleRadius, double RingRadius) {
  EyeFit fit;
  // Start in the hole: the non-red pixel nearest the guess.
  int sx = 0, sy = 0;
  bool start = false;
  double best = 1e9;
  const int reach = static_cast<int>(std::ceil(HoleRadius));
  const int gx = static_cast<int>(std::floor(Guess.X)), gy = static_cast<int>(std::floor(Guess.Y));
  for (int dy = -reach; dy <= reach; ++dy)
    for (int dx = -reach; dx <= reach; ++dx) {
      const double d = std::hypot(dx, dy);
      if (d < best && !IsRodRed(Shot.At(gx + dx, gy + dy))) {
        best = d;
        sx = gx + dx;
        sy = gy + dy;
        start = true;
      }
    }
  if (!start) {
    std::ostringstream s;
    s << "all rod red within " << reach << " px of (" << Guess.X << ", " << Guess.Y << ")";
    fit.Why = s.str();
    return fit;
  }

  // The start may lie near one edge of the hole, leaving almost a whole diameter to the other;
  // three radii leave room for that.
  const int limit = static_cast<int>(std::ceil(3 * HoleRadius)) + 2;
  double cx = sx + 0.5, cy = sy + 0.5, width = 0, height = 0;
  // The first pass may cut the hole along an off-centre chord, which is too short. The second
  // scans again through the centre just found, so that width and height are close to true
  // diameters.
  for (int pass = 0; pass < 2; ++pass) {
    const int row = pass == 0 ? sy : static_cast<int>(std::floor(cy));
    const int colStart = pass == 0 ? sx : static_cast<int>(std::floor(cx));
    const auto l = FirstRed(Shot, colStart, row, -1, 0, limit);
    const auto r = FirstRed(Shot, colStart, row, 1, 0, limit);
    if (!l || !r) {
      fit.Why = "no ring left and right of the hole";
      return fit;
    }
    // The hole's pixels run from l + 1 to r - 1, so its edges are at l + 1 and r. With red at 10
    // and 21 the width is 10 and the centre 16.0.
    cx = (*l + 1 + *r) / 2.0;
    width = *r - *l - 1;
    const int col = static_cast<int>(std::floor(cx));
    const auto t = FirstRed(Shot, col, row, 0, -1, limit);
    const auto b = FirstRed(Shot, col, row, 0, 1, limit);
    if (!t || !b) {
      fit.Why = "no ring above and below the hole";
      return fit;
    }
    cy = (*t + 1 + *b) / 2.0;
    height = *b - *t - 1;
  }
  const double d = 2 * HoleRadius;
  // Rejects a gap that is not this eye, such as background beside a rod. For a radius of 6 px,
  // widths and heights of 10 to 14 pass.
  if (std::abs(width - d) > 2.5 || std::abs(height - d) > 2.5) {
    std::ostringstream s;
    s << "hole " << width << " × " << height << " px, expected " << d << " across";
    fit.Why = s.str();
    return fit;
  }
  fit.Centre = {cx, cy};
  const double ring = RodRedFractionOnCircle(Shot, fit.Centre, RingRadius);
  if (ring < 0.9) {
    std::ostringstream s;
    s << "only " << ring * 100 << " % of the ring at " << RingRadius << " px about (" << cx << ", " << cy
      << ") is rod red";
    fit.Why = s.str();
    return fit;
  }
  fit.Found = true;
  return fit;
}

TyreProbe ProbeTyre(const Screenshot& Shot, PointF Axle, double Inner, double Outer, double Direction) {
  TyreProbe probe;
  const double c = std::cos(Direction * kPi / 180.0), s = std::sin(Direction * kPi / 180.0);
  auto at = [&](double r) { return PixelAt(Shot, {Axle.X + r * c, Axle.Y - r * s}); };
  const double mid = (Inner + Outer) / 2.0;
  std::ostringstream why;
  // Three samples about the middle of the band must be grey, and one on either side of the tyre
  // must not be, so a wrong radius fails as well as a missing tyre.
  for (double r : {mid - 0.6, mid, mid + 0.6})
    if (!IsTyreGrey(at(r))) why << " not grey at " << r << " px: " << Describe(at(r)) << ";";
  for (double r : {Inner - 3.0, Outer + 3.5})
    if (IsTyreGrey(at(r))) why << " grey at " << r << " px, beyond the tyre;";
  probe.Why = why.str();
  probe.Ok = probe.Why.empty();
  return probe;
}

std::optional<double> FindCrankAngle(const Screenshot& Shot, PointF Axle, double CrankRadius,
                                     double HoleRadius, double RingRadius) {
  // Candidate directions: the point on the crank-pin circle lies in a hole
  // and a rod-red ring surrounds it.
  double sx = 0, sy = 0;
  int n = 0;
  // Several neighbouring degrees can pass for one eye, so their unit vectors are summed. That
  // averages correctly across 0°: 359° and 1° give 0°, where a plain mean would give 180°.
  for (int deg = 0; deg < 360; ++deg) {
    const double a = deg * kPi / 180.0;
    const PointF p{Axle.X + CrankRadius * std::cos(a), Axle.Y - CrankRadius * std::sin(a)};
    if (IsRodRed(PixelAt(Shot, p))) continue;
    // Of 16 samples at least 14 must be red (0.875); 13 give 0.8125 and fail. This is looser than
    // FindEye's 0.9 because the whole-degree point may be off the true centre.
    if (RodRedFractionOnCircle(Shot, p, RingRadius, 16) < 0.85) continue;
    sx += std::cos(a);
    sy += std::sin(a);
    ++n;
  }
  if (n == 0) return std::nullopt;
  const double guess = std::atan2(sy, sx);
  const PointF g{Axle.X + CrankRadius * std::cos(guess), Axle.Y - CrankRadius * std::sin(guess)};
  const EyeFit eye = FindEye(Shot, g, HoleRadius, RingRadius);
  if (!eye.Found) return std::nullopt;
  // The angle comes from the measured centre, not from the whole-degree guess. It is in degrees,
  // counterclockwise, between -180 and 180.
  return std::atan2(-(eye.Centre.Y - Axle.Y), eye.Centre.X - Axle.X) * 180.0 / kPi;
}

std::optional<double> FindDrivingCrankAngle(const Screenshot& Shot, const ViewState& View) {
  const double ppm = View.PixelsPerMm();
  return FindCrankAngle(Shot, View.ToClient(0, 0), world::kCrankRadius * ppm, world::kMainRodEyeHole * ppm,
                        (world::kMainRodEyeHole + world::kMainRodEyeOuter) / 2 * ppm);
}

std::string MainRodEyeMismatch(const Screenshot& Shot, const ViewState& View, world::Pt Where) {
  const double ppm = View.PixelsPerMm();
  const PointF want = View.ToClient(Where.X, Where.Y);
  // The ring is probed midway between the hole's edge and the eye's outer edge, furthest from the
  // blended pixels at both.
  const EyeFit eye = FindEye(Shot, want, world::kMainRodEyeHole * ppm,
                             (world::kMainRodEyeHole + world::kMainRodEyeOuter) / 2 * ppm);
  std::ostringstream s;
  if (!eye.Found) {
    s << "no rod eye at (" << want.X << ", " << want.Y << "): " << eye.Why;
  } else if (std::abs(eye.Centre.X - want.X) > 1.25 || std::abs(eye.Centre.Y - want.Y) > 1.25) {
    s << "rod eye at (" << eye.Centre.X << ", " << eye.Centre.Y << "), expected (" << want.X << ", " << want.Y
      << ")";
  }
  return s.str();
}

std::string DriveMismatches(const Screenshot& Shot, double Angle, const ViewState& View,
                            std::initializer_list<double> Directions) {
  static const char* const kWheel[] = {"driving", "middle", "rear"};
  const double ppm = View.PixelsPerMm();
  std::ostringstream out;
  // Goes on after a mismatch, so that one failure reports every wheel; an empty result means that
  // all agree.
  for (int w = 0; w < 3; ++w) {
    const PointF axle = View.ToClient(world::AxleX(w), 0);
    for (double dir : Directions) {
      const TyreProbe t = ProbeTyre(Shot, axle, world::kTyreInner * ppm, world::kTyreOuter * ppm, dir);
      if (!t.Ok) out << kWheel[w] << " wheel's tyre at " << dir << "°:" << t.Why << "\n";
    }
    const std::string pin = MainRodEyeMismatch(Shot, View, world::CrankPin(w, Angle));
    if (!pin.empty()) out << kWheel[w] << " wheel's crank pin: " << pin << "\n";
  }
  return out.str();
}

double AngleDelta(double A, double B) {
  // fmod keeps the sign and stays within 360 of zero, so one correction is enough. From 350 to 10
  // it gives -340, which becomes 20; a half turn either way comes out as 180.
  double d = std::fmod(B - A, 360.0);
  if (d <= -180.0) d += 360.0;
  if (d > 180.0) d -= 360.0;
  return d;
}

}  // namespace e2e
