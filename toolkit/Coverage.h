// Which parts of an OpenGL view a frame draws on, as cells of a grid: what a
// frame tells its control (TOpenGLControl::LimitFrameTo) so that the control
// draws and resolves only where the picture can have changed. Free of GL,
// and of the heap: a frame fills one without allocating.
#pragma once

#include <array>
#include <cstdint>

namespace tk {

struct TRect;

class TCoverage {
 public:
  /// The grid's most columns and rows; a view larger than that many cells of
  /// kCellPixels gets larger cells.
  static constexpr int kMaxCells = 256;
  /// The side of a cell, in pixels, for views of up to 8192 pixels a side.
  static constexpr int kCellPixels = 32;

  /// Nothing covered, on a view of Width × Height pixels (at least 1 × 1).
  void Reset(int Width, int Height);
  /// Covers the cells that the box from (Left, Top) to (Right, Bottom)
  /// touches, in pixels of the view: columns from the left, rows from the
  /// top, the box's corners in any order. What lies outside the view is left
  /// out; a box with a NaN covers the whole view.
  void Add(double Left, double Top, double Right, double Bottom);
  /// Covers the whole view.
  void AddAll();
  /// Covers what Other covers as well; a coverage of another view covers
  /// the whole of this one.
  void Add(const TCoverage& Other);

  bool Empty() const;
  /// Whether the cell holding the pixel (X, Y) is covered; false outside the view.
  bool Covers(int X, int Y) const;
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  /// The smallest rectangle that holds every covered cell (clipped to the
  /// view); an empty one when nothing is covered.
  TRect Bounds() const;
  /// The covered cells as at most Max rectangles that together hold them
  /// all, into Out; returns how many. Runs of covered cells along each row
  /// of cells (a gap of a single cell does not end a run), rows with the
  /// same runs one under the other joined; when that makes more than Max,
  /// fewer, larger rectangles that still hold every covered cell.
  int Rects(TRect* Out, int Max) const;

 private:
  using TRow = std::array<std::uint64_t, kMaxCells / 64>;
  int FWidth = 1, FHeight = 1;
  int FCell = kCellPixels;      // pixels a side of a cell
  int FColumns = 1, FRows = 1;  // cells across and down
  std::array<TRow, kMaxCells> FCells{};

  bool Covered(int Column, int Row) const { return (FCells[Row][Column / 64] >> (Column % 64)) & 1u; }
  /// The rectangle of pixels of the cells from Column0 to Column1 (both in)
  /// and Row0 to Row1, clipped to the view.
  TRect CellPixels(int Column0, int Row0, int Column1, int Row1) const;
  int RunsOf(int Row, int* Starts, int* Ends, int Max, bool JoinAll) const;
};

}  // namespace tk
