// What the view can show over the gear for a class or a projector: each
// part's name beside it, the name of the part under the pointer, and a panel
// of readouts in a corner. The labels are laid out here, in one place, from
// the one table of names (mechanism/PartPlaces), for the window, `render` and
// `frames` alike; drawing is OpenGL with text from a TTextAtlas and allocates
// nothing once the atlas is made.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "PartPlaces.h"
#include "TextAtlas.h"
#include "ViewState.h"

namespace overlay {

/// A point of a view of Width × Height pixels: columns from its left edge,
/// rows from its top edge.
struct TPixel {
  double X = 0, Y = 0;
};
/// Where the world point (X, Y) mm appears, as TGearScene::SetView maps it.
TPixel ToPixel(double X, double Y, int Width, int Height, const gear::TViewState& View);
/// The world point (mm) shown at the pixel P.
gear::TXY FromPixel(TPixel P, int Width, int Height, const gear::TViewState& View);

/// The text size of a view Height pixels high: a twenty-eighth of it, never
/// below 14 pixels (the desktop's normal text) nor above 48.
int TextPixels(int Height);

/// One part's name as laid out: its box (pixels, right and bottom exclusive)
/// and the anchor on the part that its leader line starts from.
struct TLabelBox {
  int Part = -1;
  const char* Name = "";  ///< the part's name: the places' own, valid while their gear is drawn
  TPixel Anchor;
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};
/// The boxes laid out, the first Count of Boxes (which keeps its room from
/// frame to frame).
struct TLabelLayout {
  std::vector<TLabelBox> Boxes;
  std::size_t Count = 0;
};
/// Whether two label boxes overlap (touching edges do not).
bool Overlap(const TLabelBox& A, const TLabelBox& B);

/// Puts every part's name whose anchor lies in the view beside its anchor:
/// the first of a set of places around it, nearest first, that lies inside
/// the view and clear of the names placed before; where none is clear, the
/// one that overlaps least. Allocates nothing once Out has held as many.
/// Avoid, where given, is a box kept clear as well (the readout panel's).
void LayOutLabels(const parts::TPartPlaces& Places, int Width, int Height, const gear::TViewState& View,
                  const TTextAtlas& Text, TLabelLayout& Out, const TLabelBox* Avoid = nullptr);
/// The box the panel of these lines takes at the view's top left.
TLabelBox PanelBox(const TTextAtlas& Text, const char* const* Lines, int Count);

/// The drawing of the overlay in one GL context (that of the view); make,
/// use and destroy it with that context current.
class TViewOverlay {
 public:
  /// The text for a view Height pixels high: a new atlas when TextPixels
  /// changes (allocates then only).
  void SetViewHeight(int Height);
  const TTextAtlas& Text();

  /// Every label with its leader line; the pointer's tag, its top left
  /// beside (X, Y); the panel's lines at the view's top left. Each sets the
  /// state it draws with for a view of Width × Height and restores what it
  /// found (matrices and attributes), over whatever was drawn before.
  void DrawLabels(const TLabelLayout& Layout, int Width, int Height);
  void DrawTag(const char* Text, TPixel At, int Width, int Height);
  void DrawPanel(const char* const* Lines, int Count, int Width, int Height);

 private:
  std::unique_ptr<TTextAtlas> FText;
  void Begin(int Width, int Height);
  void End();
};

}  // namespace overlay
