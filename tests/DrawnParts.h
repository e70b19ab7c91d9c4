// Reads drawn parts back from the triangles that GL produced for them, so
// that the drawing tests can compare positions: a whole drawing is split
// into pieces by what each is (a closed ring, a rectangle, an open strip),
// and rods (a rectangular bar with an eye at each end) are found among
// them, never by their place in the drawing order or by how many triangles
// they take.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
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

/// A rod read back: its bar, its two eyes (the first at the origin it was
/// drawn from, or at the pin it was asked for) and their rings.
struct TDrawnRod {
  std::vector<TPrimitive> Bar, Eyes[2];
  TDrawnRing Eye[2];
  /// Direction from the first eye to the second, degrees.
  double Angle() const { return Direction(Eye[0].Centre, Eye[1].Centre); }
  double Length() const { return Dist(Eye[0].Centre, Eye[1].Centre); }
};

// ---- Reading a drawing by what its pieces are --------------------------------

/// One piece of a drawing: the triangles GL produced for one triangle strip
/// or one quad, in the order it drew them. A Ring is a strip that ends on the
/// pair of vertices it began with (closed all round); a Quad is two triangles
/// in a row that share an edge; any other strip is Open (an arc's sector, a
/// half ring).
struct TDrawnPiece {
  enum TKind { Ring, Quad, Open } Kind = Open;
  std::vector<TPrimitive> Triangles;
  std::vector<TVertex> Vertices;  ///< a strip's vertex sequence; a quad's four corners
};

inline bool SamePlace(const TVertex& A, const TVertex& B, float Tol = 1e-3f) {
  return std::fabs(A.X - B.X) <= Tol && std::fabs(A.Y - B.Y) <= Tol && std::fabs(A.Z - B.Z) <= Tol;
}

/// Splits Primitives into pieces: strips by the order in which Mesa's
/// feedback lists a strip's triangles (gltest::StripsFromTriangles), each
/// cut where two vertices in a row stand at one place, then two
/// one-triangle strips in a row that share two corners joined into a quad.
/// The cuts undo what Mesa does to consecutive strips of a display list: it
/// joins them into one by repeating the last vertex of the first and the
/// first of the next, with zero-area triangles between them, which are
/// dropped here (none of the shapes drawn repeats a vertex in a row). Adds
/// a failure for a primitive that is not a triangle.
inline std::vector<TDrawnPiece> Pieces(const std::vector<TPrimitive>& Primitives) {
  for (const auto& p : Primitives)
    if (p.Kind != TPrimitive::Polygon || p.Vertices.size() != 3) {
      ADD_FAILURE() << "a primitive that is not a triangle (" << p.Vertices.size() << " vertices)";
      return {};
    }
  std::vector<TDrawnPiece> pieces;
  auto add = [&](std::vector<TVertex> Strip, std::vector<TPrimitive> Triangles) {
    TDrawnPiece piece;
    const std::size_t n = Strip.size();
    piece.Triangles = std::move(Triangles);
    const bool closed = n >= 6 && n % 2 == 0 && SamePlace(Strip[0], Strip[n - 2]) && SamePlace(Strip[1], Strip[n - 1]);
    piece.Kind = closed ? TDrawnPiece::Ring : TDrawnPiece::Open;
    piece.Vertices = std::move(Strip);
    if (n == 3 && !pieces.empty() && pieces.back().Kind == TDrawnPiece::Open && pieces.back().Vertices.size() == 3) {
      TDrawnPiece& last = pieces.back();
      int shared = 0;
      for (const auto& v : piece.Vertices)
        for (const auto& w : last.Vertices) shared += SamePlace(v, w) ? 1 : 0;
      if (shared == 2) {
        last.Kind = TDrawnPiece::Quad;
        last.Triangles.push_back(piece.Triangles[0]);
        last.Vertices = gltest::DistinctPositions(gltest::AllVertices(last.Triangles));
        return;
      }
    }
    pieces.push_back(std::move(piece));
  };
  std::size_t at = 0;  // the strip's first triangle among Primitives
  for (const auto& strip : gltest::StripsFromTriangles(Primitives)) {
    const std::size_t n = strip.size();
    // Triangle k of a strip is made of its vertices k, k + 1 and k + 2, so
    // the vertices From..To (To included) are its triangles From..To − 2.
    std::size_t from = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (i + 1 < n && !SamePlace(strip[i], strip[i + 1])) continue;
      if (i >= from + 2)
        add(std::vector<TVertex>(strip.begin() + static_cast<std::ptrdiff_t>(from),
                                 strip.begin() + static_cast<std::ptrdiff_t>(i + 1)),
            Slice(Primitives, at + from, i - from - 1));
      from = i + 1;
    }
    at += n - 2;
  }
  return pieces;
}

/// The pieces of one kind.
inline std::vector<TDrawnPiece> OfKind(const std::vector<TDrawnPiece>& Pieces, TDrawnPiece::TKind Kind) {
  std::vector<TDrawnPiece> out;
  for (const auto& p : Pieces)
    if (p.Kind == Kind) out.push_back(p);
  return out;
}

/// A ring read back from its piece. A closed ring's centre is the mean of
/// its strip's vertices but the closing pair (each place once, or a disc's
/// centre as often as its rim's places).
inline TDrawnRing ReadRing(const TDrawnPiece& Piece) {
  if (Piece.Kind != TDrawnPiece::Ring) return ReadRing(Piece.Triangles);
  TDrawnRing r;
  const std::size_t n = Piece.Vertices.size() - 2;
  for (std::size_t i = 0; i < n; ++i)
    r.Centre = TXY{r.Centre.X + Piece.Vertices[i].X / static_cast<double>(n),
                   r.Centre.Y + Piece.Vertices[i].Y / static_cast<double>(n)};
  r.Inner = std::numeric_limits<double>::infinity();
  for (const auto& v : Piece.Vertices) {
    r.Inner = std::min(r.Inner, Dist(r.Centre, v));
    r.Outer = std::max(r.Outer, Dist(r.Centre, v));
  }
  return r;
}

/// Whether every vertex of Piece lies at radius R1 or R2 (within Tol) from Centre.
inline bool AtRadii(const TDrawnPiece& Piece, TXY Centre, double R1, double R2, double Tol = 0.01) {
  for (const auto& v : Piece.Vertices) {
    const double r = Dist(Centre, v);
    if (std::fabs(r - R1) > Tol && std::fabs(r - R2) > Tol) return false;
  }
  return true;
}

/// The closed rings among Pieces, each read back once.
inline std::vector<TDrawnRing> Rings(const std::vector<TDrawnPiece>& Pieces) {
  std::vector<TDrawnRing> rings;
  for (const auto& p : Pieces)
    if (p.Kind == TDrawnPiece::Ring) rings.push_back(ReadRing(p));
  return rings;
}

/// How many of Rings are centred within Tol of Centre with their inner and
/// outer edges at Inner and Outer (within RadiusTol).
inline int RingsAbout(const std::vector<TDrawnRing>& Rings, TXY Centre, double Inner, double Outer, double Tol = 0.05,
                      double RadiusTol = 0.02) {
  int found = 0;
  for (const auto& ring : Rings)
    if (Dist(ring.Centre, Centre) < Tol && std::fabs(ring.Inner - Inner) < RadiusTol &&
        std::fabs(ring.Outer - Outer) < RadiusTol)
      ++found;
  return found;
}

/// Whether a ring of Rings is centred within Tol of Centre with its inner
/// and outer edges at Inner and Outer (within RadiusTol): an eye (two where
/// two members meet on a pin), a bearing, a wheel's rim. On failure the
/// message names the rings nearest Centre, so that a ring drawn off its
/// place or at other radii shows.
inline ::testing::AssertionResult RingAbout(const std::vector<TDrawnRing>& Rings, TXY Centre, double Inner,
                                            double Outer, double Tol = 0.05, double RadiusTol = 0.02) {
  if (RingsAbout(Rings, Centre, Inner, Outer, Tol, RadiusTol) > 0) return ::testing::AssertionSuccess();
  ::testing::AssertionResult r = ::testing::AssertionFailure();
  r << "no ring of radii " << Inner << " and " << Outer << " about (" << Centre.X << ", " << Centre.Y << ")";
  std::vector<TDrawnRing> near = Rings;
  std::sort(near.begin(), near.end(),
            [&](const TDrawnRing& A, const TDrawnRing& B) { return Dist(A.Centre, Centre) < Dist(B.Centre, Centre); });
  if (near.size() > 3) near.resize(3);
  for (const auto& ring : near)
    r << "; a ring " << ring.Inner << ".." << ring.Outer << " about (" << ring.Centre.X << ", " << ring.Centre.Y << ")";
  return r;
}

/// The box the vertices of a piece cover, in the side-view plane.
struct TBox {
  double X0 = std::numeric_limits<double>::infinity(), X1 = -std::numeric_limits<double>::infinity();
  double Y0 = std::numeric_limits<double>::infinity(), Y1 = -std::numeric_limits<double>::infinity();
  double Width() const { return X1 - X0; }
  TXY Middle() const { return TXY{(X0 + X1) / 2, (Y0 + Y1) / 2}; }
};
inline TBox Box(const std::vector<TVertex>& Vertices) {
  TBox b;
  for (const auto& v : Vertices) {
    b.X0 = std::min<double>(b.X0, v.X);
    b.X1 = std::max<double>(b.X1, v.X);
    b.Y0 = std::min<double>(b.Y0, v.Y);
    b.Y1 = std::max<double>(b.Y1, v.Y);
  }
  return b;
}
inline TBox Box(const TDrawnPiece& Piece) { return Box(Piece.Vertices); }

/// A quad's bar read back: a rectangle, the two ends of its middle line and
/// its width (the shorter side).
struct TDrawnBar {
  bool Rectangle = false;
  TXY End[2]{{0, 0}, {0, 0}};
  double Width = 0;
};
inline TDrawnBar ReadBar(const TDrawnPiece& Quad) {
  TDrawnBar b;
  if (Quad.Kind != TDrawnPiece::Quad || Quad.Vertices.size() != 4) return b;
  // The corners in turn round their centre.
  TXY c{0, 0};
  for (const auto& v : Quad.Vertices) c = TXY{c.X + v.X / 4.0, c.Y + v.Y / 4.0};
  std::vector<TXY> k;
  for (const auto& v : Quad.Vertices) k.push_back(TXY{v.X, v.Y});
  std::sort(k.begin(), k.end(), [&](TXY P, TXY Q) { return Direction(c, P) < Direction(c, Q); });
  // A rectangle: its diagonals are as long as each other and halve each other.
  const double d1 = Dist(k[0], k[2]), d2 = Dist(k[1], k[3]);
  const TXY m1{(k[0].X + k[2].X) / 2, (k[0].Y + k[2].Y) / 2}, m2{(k[1].X + k[3].X) / 2, (k[1].Y + k[3].Y) / 2};
  b.Rectangle = std::fabs(d1 - d2) < 0.01 && Dist(m1, m2) < 0.01;
  // The shorter sides are the bar's ends.
  const std::size_t s = Dist(k[0], k[1]) < Dist(k[1], k[2]) ? 0 : 1;
  b.Width = Dist(k[s], k[s + 1]);
  const TXY a = k[s], a2 = k[s + 1], e = k[s + 2], e2 = k[(s + 3) % 4];
  b.End[0] = TXY{(a.X + a2.X) / 2, (a.Y + a2.Y) / 2};
  b.End[1] = TXY{(e.X + e2.X) / 2, (e.Y + e2.Y) / 2};
  return b;
}

/// The rods of a drawing and the pieces that are not part of one. A rod is
/// a rectangular bar with an eye at each end: a ring whose outer radius is
/// the bar's width, centred on the bar's middle line half a width beyond
/// its end (the bar's ends lie under the eyes).
struct TRodsAndRest {
  std::vector<TDrawnRod> Rods;
  std::vector<TDrawnPiece> Rest;
};
inline TRodsAndRest FindRods(const std::vector<TPrimitive>& Primitives, double Tol = 0.05) {
  std::vector<TDrawnPiece> pieces = Pieces(Primitives);
  std::vector<bool> used(pieces.size(), false);
  TRodsAndRest out;
  for (std::size_t q = 0; q < pieces.size(); ++q) {
    const TDrawnBar bar = ReadBar(pieces[q]);
    if (!bar.Rectangle) continue;
    const double length = Dist(bar.End[0], bar.End[1]);
    if (!(length > 0)) continue;
    const TXY along{(bar.End[1].X - bar.End[0].X) / length, (bar.End[1].Y - bar.End[0].Y) / length};
    const double h = bar.Width / 2;
    const TXY eyeAt[2] = {TXY{bar.End[0].X - along.X * h, bar.End[0].Y - along.Y * h},
                          TXY{bar.End[1].X + along.X * h, bar.End[1].Y + along.Y * h}};
    std::size_t eye[2] = {pieces.size(), pieces.size()};
    for (int e = 0; e < 2; ++e)
      for (std::size_t r = 0; r < pieces.size() && eye[e] == pieces.size(); ++r) {
        if (used[r] || pieces[r].Kind != TDrawnPiece::Ring || (e == 1 && r == eye[0])) continue;
        const TDrawnRing ring = ReadRing(pieces[r]);
        if (Dist(ring.Centre, eyeAt[e]) < Tol && std::fabs(ring.Outer - bar.Width) < Tol) eye[e] = r;
      }
    if (eye[0] == pieces.size() || eye[1] == pieces.size()) continue;
    TDrawnRod rod;
    rod.Bar = pieces[q].Triangles;
    for (int e = 0; e < 2; ++e) {
      rod.Eyes[e] = pieces[eye[e]].Triangles;
      rod.Eye[e] = ReadRing(pieces[eye[e]]);
      used[eye[e]] = true;
    }
    used[q] = true;
    out.Rods.push_back(rod);
  }
  for (std::size_t p = 0; p < pieces.size(); ++p)
    if (!used[p]) out.Rest.push_back(pieces[p]);
  return out;
}

/// Hands out a drawing's rods one at a time, each found by where its eyes
/// are and turned so that Eye[0] is at the pin it was asked from. A rod
/// once taken is not handed out again, so that of two rods at one pin the
/// second can be asked for once the first is taken.
class TRodPicker {
 public:
  explicit TRodPicker(std::vector<TDrawnRod> Rods, double Tol = 0.05) : FRods(std::move(Rods)), FTol(Tol) {}

  /// The one rod left with an eye at From; a failure naming the rod, and an
  /// empty rod, when none or more than one has.
  TDrawnRod From(const char* Name, TXY From) { return Take(Name, From, nullptr); }
  /// The one rod left with its eyes at From and To.
  TDrawnRod Between(const char* Name, TXY From, TXY To) { return Take(Name, From, &To); }
  /// Every rod left with an eye at From, each turned so that Eye[0] is there.
  std::vector<TDrawnRod> AllFrom(TXY From) {
    std::vector<TDrawnRod> all;
    for (std::size_t i = 0; i < FRods.size();) {
      const int e = Dist(FRods[i].Eye[0].Centre, From) < FTol ? 0 : Dist(FRods[i].Eye[1].Centre, From) < FTol ? 1 : -1;
      if (e < 0) {
        ++i;
        continue;
      }
      all.push_back(Turned(FRods[i], e == 1));
      FRods.erase(FRods.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return all;
  }
  /// How many rods are left.
  std::size_t Left() const { return FRods.size(); }

 private:
  std::vector<TDrawnRod> FRods;
  double FTol;

  static TDrawnRod Turned(TDrawnRod Rod, bool Turn) {
    if (Turn) {
      std::swap(Rod.Eyes[0], Rod.Eyes[1]);
      std::swap(Rod.Eye[0], Rod.Eye[1]);
    }
    return Rod;
  }

  TDrawnRod Take(const char* Name, TXY From, const TXY* To) {
    std::vector<std::size_t> found;
    std::vector<bool> turn;
    for (std::size_t i = 0; i < FRods.size(); ++i)
      for (int e = 0; e < 2; ++e)
        if (Dist(FRods[i].Eye[e].Centre, From) < FTol && (!To || Dist(FRods[i].Eye[1 - e].Centre, *To) < FTol)) {
          found.push_back(i);
          turn.push_back(e == 1);
          break;
        }
    if (found.size() != 1) {
      ::testing::Message m;
      m << found.size() << " rods for the " << Name << " with an eye at (" << From.X << ", " << From.Y << ")";
      if (To) m << " and one at (" << To->X << ", " << To->Y << ")";
      m << "; the rods left run";
      for (const auto& r : FRods)
        m << " (" << r.Eye[0].Centre.X << ", " << r.Eye[0].Centre.Y << ")-(" << r.Eye[1].Centre.X << ", "
          << r.Eye[1].Centre.Y << ")";
      ADD_FAILURE() << m;
      return TDrawnRod{};
    }
    TDrawnRod rod = Turned(FRods[found[0]], turn[0]);
    FRods.erase(FRods.begin() + static_cast<std::ptrdiff_t>(found[0]));
    return rod;
  }
};

/// The rods of a drawing that must be rods and nothing else (a failure
/// counts the other pieces).
inline TRodPicker OnlyRods(const std::vector<TPrimitive>& Primitives) {
  TRodsAndRest found = FindRods(Primitives);
  EXPECT_TRUE(found.Rest.empty()) << found.Rest.size() << " pieces besides the rods";
  return TRodPicker(std::move(found.Rods));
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
