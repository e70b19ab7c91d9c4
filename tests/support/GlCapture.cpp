// Feedback-mode capture in an offscreen Mesa context.
#include "GlCapture.h"

#include <GL/gl.h>

#include <sstream>

namespace gltest {

namespace {
constexpr int kFloatsPerVertex = 7;  // GL_3D_COLOR in RGBA mode: x, y, z, r, g, b, a
}

TGlCapture::TGlCapture(int Width, int Height) : FContext(Width, Height) {
  if (!FContext.Valid()) {
    ADD_FAILURE() << "cannot create an OSMesa context";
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
