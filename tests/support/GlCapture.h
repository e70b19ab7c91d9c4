// Runs drawing code in a real offscreen OpenGL context (the offscreen
// renderer: EGL, one sample per pixel, no display) and
// returns what GL produced: the primitives from feedback mode, with their
// vertices after the modelview transform and their colours, and the pixels.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "OffscreenRenderer.h"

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
  /// Finishes what was drawn before the context goes.
  ~TGlCapture();
  TGlCapture(const TGlCapture&) = delete;
  TGlCapture& operator=(const TGlCapture&) = delete;

  /// Runs Draw with the modelview matrix at the identity, in feedback mode, and
  /// returns every primitive GL produced. The projection is set up so that the
  /// feedback coordinates are the eye coordinates exactly, for |x|, |y| below
  /// about 8000 and |z| below 1. GL state other than the matrices and the
  /// render mode is left as Draw left it.
  std::vector<TPrimitive> Record(const std::function<void()>& Draw);

  /// Clears the buffer to transparent black (colour and depth), draws with
  /// an orthographic projection that shows [Left, Right] x [Bottom, Top] on
  /// the whole buffer and the modelview matrix at the identity, and waits for
  /// GL to finish. Read the result with PixelAt.
  void Render(const std::function<void()>& Draw, float Left, float Right, float Bottom, float Top);
  /// RGBA of the pixel that shows the point (X, Y) of the last Render; a
  /// point outside the view gives transparent black.
  std::array<std::uint8_t, 4> PixelAt(float X, float Y) const;
  /// Whether anything was drawn on the pixel that shows (X, Y) in the last
  /// Render (its alpha is not zero).
  bool Covered(float X, float Y) const { return PixelAt(X, Y)[3] != 0; }

  /// The current colour (glGetFloatv(GL_CURRENT_COLOR)).
  static TVertex CurrentColor();
  /// The 16 floats of the named matrix (GL_MODELVIEW_MATRIX, ...).
  static std::vector<float> Matrix(unsigned Which);

  render::TOffscreenRenderer& Context() { return FContext; }

 private:
  render::TOffscreenRenderer FContext;
  std::vector<float> FBuffer;
  float FHalfSpan = 0;
  float FLeft = 0, FRight = 1, FBottom = 0, FTop = 1;  // the view of the last Render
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

/// Splits triangles into the triangle strips they came from and returns each
/// strip's vertex sequence. Mesa's feedback lists the k-th triangle of a strip
/// v0, v1, v2, ... as (v[k], v[k+1], v[k+2]) for even k and (v[k+1], v[k],
/// v[k+2]) for odd k, so the third vertex is always the new one; a triangle
/// whose first two vertices are not the ones that order expects (position
/// and colour within Tolerance) starts a new strip. Degenerate triangles and
/// repeated vertices are handled. Non-triangle primitives are skipped.
std::vector<std::vector<TVertex>> StripsFromTriangles(const std::vector<TPrimitive>& Triangles,
                                                      float Tolerance = 1e-3f);
/// Reconstructs the vertex sequence of one GL_POLYGON from the fan of
/// triangles Mesa's feedback gives for it: (v1, v2, v0), (v2, v3, v0), ...
/// Adds a test failure and returns what it has when the triangles do not
/// form such a fan.
std::vector<TVertex> PolygonFromTriangles(const std::vector<TPrimitive>& Triangles,
                                          float Tolerance = 1e-3f);

/// The primitives that cover any area: triangles of zero area (those of a
/// strip's repeated pair, and those Mesa adds when a display list joins
/// consecutive strips into one) are dropped; other primitives are kept.
/// Compare these when the same drawing may arrive directly or from a list.
std::vector<TPrimitive> NonDegenerate(const std::vector<TPrimitive>& Primitives,
                                      float AreaTolerance = 1e-9f);

/// gtest predicate-formatters that print both values and the tolerance.
::testing::AssertionResult PointNear(const char* ex, const char* ey, const char* ax,
                                     const char* ay, const char* etol, float ExpectedX,
                                     float ExpectedY, float ActualX, float ActualY, float Tol);

}  // namespace gltest

/// EXPECT_POINT_NEAR(ex, ey, ax, ay, tol): both coordinates within tol.
#define EXPECT_POINT_NEAR(ex, ey, ax, ay, tol) \
  EXPECT_PRED_FORMAT5(::gltest::PointNear, ex, ey, ax, ay, tol)
