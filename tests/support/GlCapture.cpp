// Feedback-mode capture and pixel renders in an offscreen context.
#include "GlCapture.h"

#include <GL/gl.h>

#include <sstream>

namespace gltest {

namespace {
constexpr int kFloatsPerVertex = 7;  // GL_3D_COLOR in RGBA mode: x, y, z, r, g, b, a
}

TGlCapture::TGlCapture(int Width, int Height) : FContext(Width, Height) {
  if (!FContext.Valid()) {
    ADD_FAILURE() << "cannot create an offscreen OpenGL context: " << FContext.Error();
    return;
  }
  GLint dims[2] = {0, 0};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
  // Half the viewport span, a power of two so that ndc → window is exact.
  int span = dims[0] < dims[1] ? dims[0] : dims[1];
  float half = 1;
  while (half * 4 <= static_cast<float>(span)) half *= 2;
  FHalfSpan = half;
}

TGlCapture::~TGlCapture() {
  if (FContext.MakeCurrent()) glFinish();
}

std::vector<TPrimitive> TGlCapture::Record(const std::function<void()>& Draw) {
  std::vector<TPrimitive> out;
  FContext.MakeCurrent();
  const int S = static_cast<int>(FHalfSpan);
  // Viewport (−S, −S, 2S, 2S) with a projection of scale 1/S maps an eye x of
  // x to the window x of x itself; depth z maps to (z + 1) / 2.
  glViewport(-S, -S, 2 * S, 2 * S);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glScalef(1.0f / FHalfSpan, 1.0f / FHalfSpan, 1.0f);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();

  FBuffer.assign(1u << 22, 0.0f);
  glFeedbackBuffer(static_cast<GLsizei>(FBuffer.size()), GL_3D_COLOR, FBuffer.data());
  glRenderMode(GL_FEEDBACK);
  Draw();
  const GLint n = glRenderMode(GL_RENDER);
  if (n < 0) {
    ADD_FAILURE() << "feedback buffer overflow";
    return out;
  }
  auto vertexAt = [&](GLint i) {
    TVertex v{};
    v.X = FBuffer[i];
    v.Y = FBuffer[i + 1];
    v.Z = FBuffer[i + 2] * 2.0f - 1.0f;
    v.R = FBuffer[i + 3];
    v.G = FBuffer[i + 4];
    v.B = FBuffer[i + 5];
    v.A = FBuffer[i + 6];
    return v;
  };
  GLint i = 0;
  while (i < n) {
    const GLint token = static_cast<GLint>(FBuffer[i++]);
    TPrimitive p{TPrimitive::Other, {}};
    int count = 0;
    switch (token) {
      case GL_POINT_TOKEN: p.Kind = TPrimitive::Point; count = 1; break;
      case GL_LINE_TOKEN:
      case GL_LINE_RESET_TOKEN: p.Kind = TPrimitive::Line; count = 2; break;
      case GL_POLYGON_TOKEN:
        p.Kind = TPrimitive::Polygon;
        count = static_cast<int>(FBuffer[i++]);
        break;
      case GL_BITMAP_TOKEN:
      case GL_DRAW_PIXEL_TOKEN:
      case GL_COPY_PIXEL_TOKEN: count = 1; break;
      case GL_PASS_THROUGH_TOKEN: ++i; continue;
      default:
        ADD_FAILURE() << "unknown feedback token " << token;
        return out;
    }
    for (int k = 0; k < count; ++k, i += kFloatsPerVertex) p.Vertices.push_back(vertexAt(i));
    out.push_back(std::move(p));
  }
  return out;
}

void TGlCapture::Render(const std::function<void()>& Draw, float Left, float Right, float Bottom,
                        float Top) {
  FContext.MakeCurrent();
  FLeft = Left;
  FRight = Right;
  FBottom = Bottom;
  FTop = Top;
  glViewport(0, 0, FContext.Width(), FContext.Height());
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(Left, Right, Bottom, Top, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  Draw();
  FContext.ReadBack();
}

std::array<std::uint8_t, 4> TGlCapture::PixelAt(float X, float Y) const {
  const double fx = (static_cast<double>(X) - FLeft) / (static_cast<double>(FRight) - FLeft);
  const double fy = (static_cast<double>(Y) - FBottom) / (static_cast<double>(FTop) - FBottom);
  const int px = static_cast<int>(std::floor(fx * FContext.Width()));
  const int py = static_cast<int>(std::floor(fy * FContext.Height()));
  if (!(fx >= 0) || !(fy >= 0) || px >= FContext.Width() || py >= FContext.Height())
    return {0, 0, 0, 0};
  const std::uint8_t* p = FContext.Pixel(px, py);
  return {p[0], p[1], p[2], p[3]};
}

TVertex TGlCapture::CurrentColor() {
  GLfloat c[4];
  glGetFloatv(GL_CURRENT_COLOR, c);
  return TVertex{0, 0, 0, c[0], c[1], c[2], c[3]};
}

std::vector<float> TGlCapture::Matrix(unsigned Which) {
  std::vector<float> m(16);
  glGetFloatv(Which, m.data());
  return m;
}

std::vector<TVertex> AllVertices(const std::vector<TPrimitive>& Primitives) {
  std::vector<TVertex> v;
  for (const auto& p : Primitives) v.insert(v.end(), p.Vertices.begin(), p.Vertices.end());
  return v;
}

std::size_t PolygonCount(const std::vector<TPrimitive>& Primitives) {
  std::size_t n = 0;
  for (const auto& p : Primitives) n += p.Kind == TPrimitive::Polygon;
  return n;
}

namespace {
bool SamePosition(const TVertex& a, const TVertex& b, float Tol) {
  return std::fabs(a.X - b.X) <= Tol && std::fabs(a.Y - b.Y) <= Tol && std::fabs(a.Z - b.Z) <= Tol;
}

// Same position and colour: the same vertex as far as a strip or fan can tell.
bool SameVertex(const TVertex& a, const TVertex& b, float Tol) {
  return SamePosition(a, b, Tol) && std::fabs(a.R - b.R) <= Tol && std::fabs(a.G - b.G) <= Tol &&
         std::fabs(a.B - b.B) <= Tol && std::fabs(a.A - b.A) <= Tol;
}

bool IsTriangle(const TPrimitive& p) {
  return p.Kind == TPrimitive::Polygon && p.Vertices.size() == 3;
}
}  // namespace

std::vector<TVertex> DistinctPositions(const std::vector<TVertex>& Vertices, float Tolerance) {
  std::vector<TVertex> out;
  for (const auto& v : Vertices) {
    bool seen = false;
    for (const auto& o : out) seen = seen || SamePosition(v, o, Tolerance);
    if (!seen) out.push_back(v);
  }
  return out;
}

std::vector<TVertex> StripFromTriangles(const std::vector<TPrimitive>& Triangles, float Tolerance) {
  std::vector<TVertex> strip;
  for (const auto& t : Triangles) {
    if (t.Kind != TPrimitive::Polygon || t.Vertices.size() != 3) continue;
    if (strip.empty()) {
      strip = t.Vertices;
      // Order the first triangle's vertices as the strip had them: the one
      // not shared with the next triangle is first; left to the caller when
      // there is a single triangle.
      continue;
    }
    // The new vertex is the one matching neither of the last two strip vertices.
    const TVertex& a = strip[strip.size() - 2];
    const TVertex& b = strip[strip.size() - 1];
    for (const auto& v : t.Vertices) {
      if (!SamePosition(v, a, Tolerance) && !SamePosition(v, b, Tolerance)) {
        strip.push_back(v);
        break;
      }
    }
  }
  return strip;
}

std::vector<std::vector<TVertex>> StripsFromTriangles(const std::vector<TPrimitive>& Triangles,
                                                      float Tolerance) {
  std::vector<std::vector<TVertex>> strips;
  std::size_t k = 0;  // index of the next triangle within the current strip
  for (const auto& t : Triangles) {
    if (!IsTriangle(t)) continue;
    if (!strips.empty()) {
      const std::vector<TVertex>& s = strips.back();
      const TVertex& a = s[s.size() - 2];  // v[k]
      const TVertex& b = s[s.size() - 1];  // v[k+1]
      const bool continues = k % 2 == 0
                                 ? SameVertex(t.Vertices[0], a, Tolerance) &&
                                       SameVertex(t.Vertices[1], b, Tolerance)
                                 : SameVertex(t.Vertices[0], b, Tolerance) &&
                                       SameVertex(t.Vertices[1], a, Tolerance);
      if (continues) {
        strips.back().push_back(t.Vertices[2]);
        ++k;
        continue;
      }
    }
    strips.push_back(t.Vertices);
    k = 1;
  }
  return strips;
}

std::vector<TVertex> PolygonFromTriangles(const std::vector<TPrimitive>& Triangles,
                                          float Tolerance) {
  std::vector<TVertex> polygon;
  for (const auto& t : Triangles) {
    if (!IsTriangle(t)) {
      ADD_FAILURE() << "a polygon's fan holds a primitive that is not a triangle";
      return polygon;
    }
    if (polygon.empty()) {
      polygon = {t.Vertices[2], t.Vertices[0], t.Vertices[1]};
      continue;
    }
    if (!SameVertex(t.Vertices[2], polygon.front(), Tolerance) ||
        !SameVertex(t.Vertices[0], polygon.back(), Tolerance)) {
      ADD_FAILURE() << "triangle " << polygon.size() - 2
                    << " does not continue the fan about the polygon's first vertex";
      return polygon;
    }
    polygon.push_back(t.Vertices[1]);
  }
  return polygon;
}

std::vector<TPrimitive> NonDegenerate(const std::vector<TPrimitive>& Primitives,
                                      float AreaTolerance) {
  std::vector<TPrimitive> out;
  for (const auto& p : Primitives) {
    if (IsTriangle(p)) {
      const TVertex& a = p.Vertices[0];
      const TVertex& b = p.Vertices[1];
      const TVertex& c = p.Vertices[2];
      const double twiceArea = (static_cast<double>(b.X) - a.X) * (static_cast<double>(c.Y) - a.Y) -
                               (static_cast<double>(c.X) - a.X) * (static_cast<double>(b.Y) - a.Y);
      if (!(std::fabs(twiceArea) > 2.0 * AreaTolerance)) continue;
    }
    out.push_back(p);
  }
  return out;
}

::testing::AssertionResult PointNear(const char* ex, const char* ey, const char* ax,
                                     const char* ay, const char* etol, float ExpectedX,
                                     float ExpectedY, float ActualX, float ActualY, float Tol) {
  if (std::fabs(ExpectedX - ActualX) <= Tol && std::fabs(ExpectedY - ActualY) <= Tol)
    return ::testing::AssertionSuccess();
  std::ostringstream s;
  s.precision(9);
  s << "point (" << ax << ", " << ay << ") = (" << ActualX << ", " << ActualY << ")\n"
    << "expected (" << ex << ", " << ey << ") = (" << ExpectedX << ", " << ExpectedY << ")\n"
    << "tolerance " << etol << " = " << Tol;
  return ::testing::AssertionFailure() << s.str();
}

}  // namespace gltest
