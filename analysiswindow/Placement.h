// Where the analysis window opens: beside, above or below the main window,
// within the screen's work area and no larger than it, never over the main
// window's bars; on a screen too small for both as they are, the main window
// gives up height to make room. Plain numbers, no GTK, so that the rule is
// tested without a display.
#pragma once

namespace analysiswindow {

/// A rectangle of the screen, pixels; Right and Bottom are exclusive.
struct TBox {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  int Right() const { return Left + Width; }
  int Bottom() const { return Top + Height; }
};

/// The window's room on each side of its client area: the window manager's
/// frame (zero without one).
struct TFrameEdges {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

/// The least client size the analysis window's layout works at (its
/// picture's text at the desktop's size and its charts apart), for a
/// desktop font of 10 pt; a larger font asks for more height
/// (PlaceAnalysisWindow's LeastHeight).
constexpr int kLeastAnalysisWidth = 640, kLeastAnalysisHeight = 340;

/// The main window's least view height where it gives up room to the
/// analysis window: the gear, fitted, still shows whole and large enough.
constexpr int kLeastOwnerViewHeight = 160;

/// Where the analysis window goes, and where the main window goes where it
/// has to give up room for it.
struct TPlacement {
  TBox Analysis;            ///< the analysis window's client box
  bool OwnerMoves = false;  ///< the main window is made smaller to make room
  TBox Owner;               ///< then: its new frame box, decorations included
};

/// The analysis window's place for a work area WorkArea, the main window's
/// Owner (its frame, decorations included) and BarsBottom (the screen row
/// below the main window's tool bars), wanting Want (its client size) with
/// Edges of frame about it:
/// - the first of above, below, right of and left of the main window where
///   Want fits whole;
/// - else the largest of them that holds the least size, with up to
///   MostWidth × MostHeight of the room it gets (more room than Want makes up
///   for a smaller screen's shape);
/// - else the two share the work area one above the other: the main window
///   keeps its width (within the work area) and its bars, gives up height
///   down to a view kLeastOwnerViewHeight high, and moves to the work area's
///   bottom (the analysis window above it, as on a large screen) or, where
///   it stands nearer the top, to its top (the analysis window below); the
///   analysis window gets Want's height or what the main window leaves, at
///   least the least size (kLeastAnalysisWidth × LeastHeight);
/// - else (a screen too small to share) over the main window's view, below
///   its bars.
/// The analysis window lies inside the work area (its frame included) and
/// is never larger than it; apart from the last case it covers no part of
/// the main window.
TPlacement PlaceAnalysisWindow(const TBox& WorkArea, const TBox& Owner, int BarsBottom, int WantWidth, int WantHeight,
                               const TFrameEdges& Edges, int MostWidth = 0, int MostHeight = 0,
                               int LeastHeight = kLeastAnalysisHeight);

}  // namespace analysiswindow
