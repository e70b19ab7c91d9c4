// Laying out the parts' names and drawing the overlay.
#define GL_GLEXT_PROTOTYPES 1
#include "ViewOverlay.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>

namespace overlay {

TPixel ToPixel(double X, double Y, int Width, int Height, const gear::TViewState& View) {
  const double aspect = (Width > 0 && Height > 0) ? static_cast<double>(Height) / Width : 1.0;
  const double ndcX = aspect * (View.PanX + View.Scale * X);
  const double ndcY = View.PanY + View.Scale * Y;
  return {(ndcX + 1) / 2 * Width, (1 - ndcY) / 2 * Height};
}

gear::TXY FromPixel(TPixel P, int Width, int Height, const gear::TViewState& View) {
  const double aspect = (Width > 0 && Height > 0) ? static_cast<double>(Height) / Width : 1.0;
  const double ndcX = 2 * P.X / Width - 1, ndcY = 1 - 2 * P.Y / Height;
  return {(ndcX / aspect - View.PanX) / View.Scale, (ndcY - View.PanY) / View.Scale};
}

int TextPixels(int Height) { return std::clamp(static_cast<int>(std::lround(Height / 28.0)), 14, 48); }

bool Overlap(const TLabelBox& A, const TLabelBox& B) {
  return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

namespace {

/// The padding of a label's text in its box, pixels.
int Padding(const TTextAtlas& Text) { return std::max(2, Text.PixelSize() / 5); }

int OverlapArea(const TLabelBox& A, const TLabelBox& B) {
  const int w = std::min(A.Right, B.Right) - std::max(A.Left, B.Left);
  const int h = std::min(A.Bottom, B.Bottom) - std::max(A.Top, B.Top);
  return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

void LayOutLabels(const parts::TPartPlaces& Places, int Width, int Height, const gear::TViewState& View,
                  const TTextAtlas& Text, TLabelLayout& Out, const TLabelBox* Avoid) {
  Out.Count = 0;
  const int pad = Padding(Text);
  const int h = Text.LineHeight() + 2 * pad;
  // Directions from the anchor, up and down first (the rods run mostly
  // sideways), at growing distances.
  static constexpr int kDirections[8][2] = {{0, -1}, {0, 1}, {1, -1}, {-1, -1}, {1, 1}, {-1, 1}, {1, 0}, {-1, 0}};
  static constexpr double kDistances[] = {0.6, 1.4, 2.4, 3.6, 5.0, 7.0};
  const std::size_t parts = Places.PartCount();
  if (Out.Boxes.size() < parts) Out.Boxes.resize(parts);
  for (std::size_t part = 0; part < parts; ++part) {
    const gear::TXY& at = Places.Anchors[part];
    const TPixel anchor = ToPixel(at.X, at.Y, Width, Height, View);
    if (!(anchor.X >= 0 && anchor.X < Width && anchor.Y >= 0 && anchor.Y < Height)) continue;
    const char* name = Places.Names[part];
    const int w = Text.Width(name) + 2 * pad;
    TLabelBox best;
    int bestOverlap = -1;
    for (double distance : kDistances) {
      for (const auto& d : kDirections) {
        const double gap = distance * h;
        // The box's side or corner nearest the anchor lies gap away from it.
        double left = anchor.X - w / 2.0 + d[0] * (gap + w / 2.0);
        double top = anchor.Y - h / 2.0 + d[1] * (gap + h / 2.0);
        TLabelBox box;
        box.Part = static_cast<int>(part);
        box.Name = name;
        box.Anchor = anchor;
        box.Left = static_cast<int>(std::lround(left));
        box.Top = static_cast<int>(std::lround(top));
        box.Right = box.Left + w;
        box.Bottom = box.Top + h;
        if (box.Left < 1 || box.Top < 1 || box.Right > Width - 1 || box.Bottom > Height - 1) continue;
        int overlap = 0;
        for (std::size_t k = 0; k < Out.Count; ++k) {
          TLabelBox grown = Out.Boxes[k];
          grown.Left -= 2, grown.Top -= 2, grown.Right += 2, grown.Bottom += 2;
          overlap += 1000 * OverlapArea(box, grown);  // far worse than any anchor covered
        }
        if (Avoid) overlap += 1000 * OverlapArea(box, *Avoid);
        // Nor over the points the other names point at, where it can be helped.
        for (std::size_t other = 0; other < parts; ++other) {
          const TPixel p = ToPixel(Places.Anchors[other].X, Places.Anchors[other].Y, Width, Height, View);
          TLabelBox spot;
          spot.Left = static_cast<int>(p.X) - 4, spot.Top = static_cast<int>(p.Y) - 4;
          spot.Right = spot.Left + 8, spot.Bottom = spot.Top + 8;
          overlap += OverlapArea(box, spot);
        }
        if (bestOverlap < 0 || overlap < bestOverlap) {
          best = box;
          bestOverlap = overlap;
        }
        if (overlap == 0) break;
      }
      if (bestOverlap == 0) break;
    }
    if (bestOverlap >= 0) Out.Boxes[Out.Count++] = best;
  }
}

void TViewOverlay::SetViewHeight(int Height) {
  const int size = TextPixels(Height);
  if (!FText || FText->PixelSize() != size) FText = std::make_unique<TTextAtlas>(size);
}

const TTextAtlas& TViewOverlay::Text() {
  if (!FText) SetViewHeight(0);
  return *FText;
}

void TViewOverlay::Begin(int Width, int Height) {
  if (!FText) SetViewHeight(Height);
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT | GL_LINE_BIT |
               GL_POLYGON_BIT | GL_VIEWPORT_BIT | GL_TRANSFORM_BIT);
  glViewport(0, 0, Width, Height);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // Rows from the top, as the view's pixels are counted.
  glOrtho(0, Width, Height, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LINE_SMOOTH);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glEnable(GL_BLEND);
  // Colour over colour; the alpha of a transparent picture grows as paint
  // covers it, so that its colours stay premultiplied.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void TViewOverlay::End() {
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopAttrib();
  glMatrixMode(GL_MODELVIEW);
}

namespace {

void Fill(int Left, int Top, int Right, int Bottom) {
  glBegin(GL_QUADS);
  glVertex2i(Left, Top);
  glVertex2i(Right, Top);
  glVertex2i(Right, Bottom);
  glVertex2i(Left, Bottom);
  glEnd();
}

/// The point of the box nearest P.
TPixel Nearest(const TLabelBox& B, TPixel P) {
  return {std::clamp(P.X, static_cast<double>(B.Left), static_cast<double>(B.Right)),
          std::clamp(P.Y, static_cast<double>(B.Top), static_cast<double>(B.Bottom))};
}

}  // namespace

void TViewOverlay::DrawLabels(const TLabelLayout& Layout, int Width, int Height) {
  Begin(Width, Height);
  const int pad = Padding(*FText);
  const float line = std::max(1.0f, static_cast<float>(FText->PixelSize()) / 10.0f);
  glLineWidth(line);
  for (std::size_t i = 0; i < Layout.Count; ++i) {
    const TLabelBox& b = Layout.Boxes[i];
    const TPixel end = Nearest(b, b.Anchor);
    glColor4f(1, 1, 0.6f, 0.9f);
    glBegin(GL_LINES);
    glVertex2d(b.Anchor.X, b.Anchor.Y);
    glVertex2d(end.X, end.Y);
    glEnd();
    const int dot = static_cast<int>(line) + 2;
    const int ax = static_cast<int>(std::floor(b.Anchor.X)), ay = static_cast<int>(std::floor(b.Anchor.Y));
    Fill(ax - dot / 2, ay - dot / 2, ax - dot / 2 + dot, ay - dot / 2 + dot);
  }
  for (std::size_t i = 0; i < Layout.Count; ++i) {
    const TLabelBox& b = Layout.Boxes[i];
    glColor4f(0.08f, 0.06f, 0.1f, 0.78f);
    Fill(b.Left, b.Top, b.Right, b.Bottom);
  }
  glEnable(GL_TEXTURE_2D);
  glColor4f(1, 1, 1, 1);
  for (std::size_t i = 0; i < Layout.Count; ++i) {
    const TLabelBox& b = Layout.Boxes[i];
    FText->Draw(b.Name, b.Left + pad, b.Top + pad);
  }
  End();
}

void TViewOverlay::DrawTag(const char* Text, TPixel At, int Width, int Height) {
  Begin(Width, Height);
  const int pad = Padding(*FText);
  const int w = FText->Width(Text) + 2 * pad, h = FText->LineHeight() + 2 * pad;
  // Below and right of the pointer, as a tool-tip stands; inside the view.
  int left = static_cast<int>(At.X) + 12, top = static_cast<int>(At.Y) + 18;
  if (left + w > Width) left = static_cast<int>(At.X) - 12 - w;
  if (top + h > Height) top = static_cast<int>(At.Y) - 8 - h;
  left = std::max(left, 0);
  top = std::max(top, 0);
  glColor4f(0.2f, 0.2f, 0.2f, 1);
  Fill(left - 1, top - 1, left + w + 1, top + h + 1);
  glColor4f(1, 1, 0.88f, 1);
  Fill(left, top, left + w, top + h);
  glEnable(GL_TEXTURE_2D);
  glColor4f(0, 0, 0, 1);
  FText->Draw(Text, left + pad, top + pad);
  End();
}

TLabelBox PanelBox(const TTextAtlas& Text, const char* const* Lines, int Count) {
  const int pad = Padding(Text);
  int w = 0;
  for (int i = 0; i < Count; ++i) w = std::max(w, Text.Width(Lines[i]));
  TLabelBox box;
  box.Left = pad;
  box.Top = pad;
  box.Right = box.Left + w + 2 * pad;
  box.Bottom = box.Top + Count * Text.LineHeight() + 2 * pad;
  return box;
}

void TViewOverlay::DrawPanel(const char* const* Lines, int Count, int Width, int Height) {
  Begin(Width, Height);
  const int pad = Padding(*FText);
  const TLabelBox box = PanelBox(*FText, Lines, Count);
  const int left = box.Left, top = box.Top;
  glColor4f(0.08f, 0.06f, 0.1f, 0.78f);
  Fill(box.Left, box.Top, box.Right, box.Bottom);
  glEnable(GL_TEXTURE_2D);
  glColor4f(1, 1, 1, 1);
  for (int i = 0; i < Count; ++i) FText->Draw(Lines[i], left + pad, top + pad + i * FText->LineHeight());
  End();
}

}  // namespace overlay
