// The analysis window's place on the screen.
#include "Placement.h"

#include <algorithm>

namespace analysiswindow {

TPlacement PlaceAnalysisWindow(const TBox& Work, const TBox& Owner, int BarsBottom, int WantWidth, int WantHeight,
                               const TFrameEdges& E, int MostWidth, int MostHeight, int LeastHeight) {
  const int edgesW = E.Left + E.Right, edgesH = E.Top + E.Bottom;
  // The free bands about the owner, as frame boxes within the work area.
  const TBox bands[] = {
      {Work.Left, Work.Top, Work.Width, std::max(0, Owner.Top - Work.Top)},                         // above
      {Work.Left, Owner.Bottom(), Work.Width, std::max(0, Work.Bottom() - Owner.Bottom())},         // below
      {Owner.Right(), Work.Top, std::max(0, Work.Right() - Owner.Right()), Work.Height},            // right
      {Work.Left, Work.Top, std::max(0, Owner.Left - Work.Left), Work.Height},                      // left
  };
  // The client box in a band: the wanted size or what the band leaves, at
  // the owner's left edge (or the band's) where it fits, else moved in.
  int wantW = WantWidth, wantH = WantHeight;
  auto fit = [&](const TBox& Band) {
    TBox b;
    b.Width = std::min(wantW, Band.Width - edgesW);
    b.Height = std::min(wantH, Band.Height - edgesH);
    const int frameWidth = b.Width + edgesW, frameHeight = b.Height + edgesH;
    const int left = std::clamp(Owner.Left, Band.Left, std::max(Band.Left, Band.Right() - frameWidth));
    const int top = std::clamp(Band.Top, Band.Top, std::max(Band.Top, Band.Bottom() - frameHeight));
    b.Left = left + E.Left;
    b.Top = top + E.Top;
    return b;
  };
  for (const TBox& band : bands) {
    const TBox b = fit(band);
    if (b.Width == WantWidth && b.Height == WantHeight) return {b, false, {}};
  }
  // Not whole anywhere: as much as the room gives, up to the most.
  wantW = std::max(WantWidth, MostWidth);
  wantH = std::max(WantHeight, MostHeight);
  const TBox* best = nullptr;
  long bestArea = 0;
  for (const TBox& band : bands) {
    const TBox b = fit(band);
    const long area = static_cast<long>(b.Width) * b.Height;
    if (b.Width >= kLeastAnalysisWidth && b.Height >= LeastHeight && area > bestArea) {
      best = &band;
      bestArea = area;
    }
  }
  if (best) return {fit(*best), false, {}};
  // Nowhere beside it: the two share the work area, one above the other.
  // The main window keeps its bars and a view of the least height.
  const int ownerBars = std::max(BarsBottom - Owner.Top, E.Top);
  const int ownerLeast = ownerBars + kLeastOwnerViewHeight + E.Bottom;
  const int shareWidth = std::min(WantWidth, Work.Width - edgesW);
  const int shareHeight = std::min(WantHeight, Work.Height - ownerLeast - edgesH);
  if (shareWidth >= kLeastAnalysisWidth && shareHeight >= LeastHeight) {
    TPlacement p;
    p.OwnerMoves = true;
    const int analysisFrame = shareHeight + edgesH;
    p.Owner.Width = std::min(Owner.Width, Work.Width);
    p.Owner.Height = std::min(Owner.Height, Work.Height - analysisFrame);
    p.Owner.Left = std::clamp(Owner.Left, Work.Left, Work.Right() - p.Owner.Width);
    // The main window moves as little as it can: to the side it is nearer.
    const bool below = Work.Bottom() - Owner.Bottom() > Owner.Top - Work.Top;
    int analysisTop = 0;
    if (below) {
      p.Owner.Top = std::clamp(Owner.Top, Work.Top, Work.Bottom() - analysisFrame - p.Owner.Height);
      analysisTop = p.Owner.Bottom();
    } else {
      p.Owner.Top = std::clamp(Owner.Top, Work.Top + analysisFrame, Work.Bottom() - p.Owner.Height);
      analysisTop = p.Owner.Top - analysisFrame;
    }
    const int analysisLeft = std::clamp(p.Owner.Left, Work.Left, Work.Right() - (shareWidth + edgesW));
    p.Analysis = {analysisLeft + E.Left, analysisTop + E.Top, shareWidth, shareHeight};
    return p;
  }
  // A screen too small to share: over the main window's view, below its
  // bars, as large as the work area leaves.
  const int top = std::clamp(BarsBottom, Work.Top, Work.Bottom());
  TBox under{Work.Left, top, Work.Width, Work.Bottom() - top};
  TBox b = fit(under);
  b.Width = std::max(b.Width, 1);
  b.Height = std::max(b.Height, 1);
  return {b, false, {}};
}

}  // namespace analysiswindow
