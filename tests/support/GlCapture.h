// Runs drawing code in a real offscreen OpenGL context (Mesa's OSMesa) and
// returns what GL produced: the primitives from feedback mode, with their
// vertices after the modelview transform and their colours, and the pixels.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "OffscreenContext.h"

namespace gltest {

/// One vertex as GL passed it to rasterisation: eye coordinates (the
/// modelview transform applied, the projection undone) and the RGBA colour.
struct TVertex {
  float X, Y, Z;
  float R, G, B, A;
};

/// A rasterised primitive. Triangle strips, quads and polygons all arrive as
/// polygons (triangles, as Mesa decomposes them).
struct TPrimitive {
  enum TKind { Point, Line, Polygon, Other } Kind;
  std::vector<TVertex> Vertices;
};

/// An offscreen context plus feedback recording. Construct one per test (or
/// per fixture); it makes its context current.
class TGlCapture {
 public:
  explicit TGlCapture(int Width = 64, int Height = 64);

  /// Runs Draw with the modelview matrix at the identity, in feedback mode, and
  /// returns every primitive GL produced. The projection is set up so that the
  /// feedback coordinates are the eye coordinates exactly, for |x|, |y| below
  /// about 8000 and |z| below 1. GL state other than the matrices and the
  /// render mode is left as Draw left it.
  std::vector<TPrimitive> Record(const std::function<void()>& Draw);

  /// The current colour (glGetFloatv(GL_CURRENT_COLOR)).
  static TVertex CurrentColor();
  /// The 16 floats of the named matrix (GL_MODELVIEW_MATRIX, ...).
  static std::vector<float> Matrix(unsigned Which);

  tk::TOffscreenContext& Context() { return FContext; }

 private:
  tk::TOffscreenContext FContext;
  std::vector<float> FBuffer;
  float FHalfSpan = 0;
};

/// All vertices of all primitives, in order.
std::vector<TVertex> AllVertices(const std::vector<TPrimitive>& Primitives);
/// Number of polygon primitives (triangles) among Primitives.
std::size_t PolygonCount(const std::vector<TPrimitive>& Primitives);
/// The distinct positions among the vertices (equal within Tolerance in x, y, z).
std::vector<TVertex> DistinctPositions(const std::vector<TVertex>& Vertices,
                                       float Tolerance = 1e-3f);
/// Reconstructs a triangle strip's vertex sequence from the triangles Mesa
/// emitted for it (the first triangle gives three vertices, each later one adds
/// the vertex it does not share with the previous one). Works for strips whose
/// consecutive vertices are distinct.
std::vector<TVertex> StripFromTriangles(const std::vector<TPrimitive>& Triangles,
                                        float Tolerance = 1e-3f);

/// gtest predicate-formatters that print both values and the tolerance.
::testing::AssertionResult PointNear(const char* ex, const char* ey, const char* ax,
                                     const char* ay, const char* etol, float ExpectedX,
                                     float ExpectedY, float ActualX, float ActualY, float Tol);

}  // namespace gltest

/// EXPECT_POINT_NEAR(ex, ey, ax, ay, tol): both coordinates within tol.
#define EXPECT_POINT_NEAR(ex, ey, ax, ay, tol) \
  EXPECT_PRED_FORMAT5(::gltest::PointNear, ex, ey, ax, ay, tol)
