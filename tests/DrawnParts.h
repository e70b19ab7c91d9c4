// Reads drawn parts (quads, rings and whole rods) back from the triangles that
// GL produced for them, so that the drawing tests can compare positions.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "GlCapture.h"

namespace parts {

using gltest::TPrimitive;
using gltest::TVertex;

/// A point of the side-view plane in double precision, for measuring.
struct TXY {
  double X, Y;
};

constexpr double kPi = 3.14159265358979323846;

inline double Deg(double Radians) { return Radians * 180.0 / kPi; }
inline double Rad(double Degrees) { return Degrees * kPi / 180.0; }

/// A − B reduced to [−180, 180): angles that differ by whole turns compare equal.
inline double AngleDiff(double A, double B) {
  double d = std::fmod(A - B, 360.0);
  if (d < -180.0) d += 360.0;
  if (d >= 180.0) d -= 360.0;
  return d;
}

inline double Dist(TXY P, TXY Q) { return std::hypot(Q.X - P.X, Q.Y - P.Y); }
inline double Dist(TXY P, const TVertex& V) { return Dist(P, TXY{V.X, V.Y}); }
/// Direction from P to Q in degrees, (−180, 180].
inline double Direction(TXY P, TXY Q) { return Deg(std::atan2(Q.Y - P.Y, Q.X - P.X)); }
/// The point at Angle degrees and Length from P.
inline TXY Polar(TXY P, double Angle, double Length) {
  return TXY{P.X + Length * std::cos(Rad(Angle)), P.Y + Length * std::sin(Rad(Angle))};
}

/// Count primitives starting at First, or an empty list (and a failure) when
/// there are fewer.
inline std::vector<TPrimitive> Slice(const std::vector<TPrimitive>& Primitives, std::size_t First,
                                     std::size_t Count) {
  if (First + Count > Primitives.size()) {
    ADD_FAILURE() << "wanted primitives " << First << ".." << First + Count - 1 << " of only "
                  << Primitives.size();
    return {};
  }
  return std::vector<TPrimitive>(Primitives.begin() + static_cast<std::ptrdiff_t>(First),
                                 Primitives.begin() + static_cast<std::ptrdiff_t>(First + Count));
}

/// The smallest and largest z among the vertices of Primitives.
struct TZRange {
  float Min = std::numeric_limits<float>::infinity();
  float Max = -std::numeric_limits<float>::infinity();
};
inline TZRange ZRange(const std::vector<TPrimitive>& Primitives) {
  TZRange r;
  for (const auto& v : gltest::AllVertices(Primitives)) {
    r.Min = std::min(r.Min, v.Z);
    r.Max = std::max(r.Max, v.Z);
  }
  return r;
}

/// The mean of the distinct vertex positions: the centre of an evenly divided ring.
inline TXY Centroid(const std::vector<TPrimitive>& Primitives) {
  const auto distinct = gltest::DistinctPositions(gltest::AllVertices(Primitives));
  TXY c{0, 0};
  for (const auto& v : distinct) {
    c.X += v.X;
    c.Y += v.Y;
  }
  if (!distinct.empty()) {
    c.X /= static_cast<double>(distinct.size());
    c.Y /= static_cast<double>(distinct.size());
  }
  return c;
}

/// A ring (or disc) read back: its centre and the radii of its vertices.
struct TDrawnRing {
  TXY Centre{0, 0};
  double Inner = 0, Outer = 0;
};
inline TDrawnRing ReadRing(const std::vector<TPrimitive>& Primitives) {
  TDrawnRing r;
  r.Centre = Centroid(Primitives);
  r.Inner = std::numeric_limits<double>::infinity();
  for (const auto& v : gltest::AllVertices(Primitives)) {
    r.Inner = std::min(r.Inner, Dist(r.Centre, v));
    r.Outer = std::max(r.Outer, Dist(r.Centre, v));
  }
  return r;
}

/// Triangles of one GL_QUADS quad, of one 36-segment ring strip and of a rod
/// (its bar, then the eye at the origin, then the eye at Length).
constexpr std::size_t kQuadTriangles = 2;
constexpr std::size_t kRingTriangles = 72;
constexpr std::size_t kRodTriangles = kQuadTriangles + 2 * kRingTriangles;

/// A rod read back from its kRodTriangles triangles.
struct TDrawnRod {
  std::vector<TPrimitive> Bar, Eyes[2];
  TDrawnRing Eye[2];
  /// Direction from the first eye to the second, degrees.
  double Angle() const { return Direction(Eye[0].Centre, Eye[1].Centre); }
  double Length() const { return Dist(Eye[0].Centre, Eye[1].Centre); }
};

inline TDrawnRod ReadRod(const std::vector<TPrimitive>& Primitives, std::size_t First) {
  TDrawnRod rod;
  rod.Bar = Slice(Primitives, First, kQuadTriangles);
  rod.Eyes[0] = Slice(Primitives, First + kQuadTriangles, kRingTriangles);
  rod.Eyes[1] = Slice(Primitives, First + kQuadTriangles + kRingTriangles, kRingTriangles);
  rod.Eye[0] = ReadRing(rod.Eyes[0]);
  rod.Eye[1] = ReadRing(rod.Eyes[1]);
  return rod;
}

/// Whether P lies strictly inside the triangle (a degenerate one covers nothing).
inline bool Covers(const TPrimitive& Triangle, TXY P) {
  if (Triangle.Vertices.size() != 3) return false;
  const TVertex& a = Triangle.Vertices[0];
  const TVertex& b = Triangle.Vertices[1];
  const TVertex& c = Triangle.Vertices[2];
  auto side = [&](const TVertex& u, const TVertex& v) {
    return (static_cast<double>(v.X) - u.X) * (P.Y - u.Y) -
           (static_cast<double>(v.Y) - u.Y) * (P.X - u.X);
  };
  const double s1 = side(a, b), s2 = side(b, c), s3 = side(c, a);
  return (s1 > 0 && s2 > 0 && s3 > 0) || (s1 < 0 && s2 < 0 && s3 < 0);
}

/// The 4x4 identity, as GL returns a matrix.
inline std::vector<float> Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

}  // namespace parts
