// Where the analysis window opens: above the main window where the screen
// has the room (as on the large screen it was laid out for), else beside or
// below it, else the two share the screen one above the other, the main
// window giving up height; only on a screen too small to share, over the
// main window's view. Always inside the work area and clear of the main
// window's bars.
#include <gtest/gtest.h>

#include "AnalysisWindow.h"
#include "Placement.h"

namespace {

using analysiswindow::PlaceAnalysisWindow;
using analysiswindow::TBox;
using analysiswindow::TFrameEdges;
using analysiswindow::TPlacement;

enum class TRoom { Beside, Shared, OverTheView };

struct TCase {
  const char* Name;
  TBox Work, Owner;  // the owner's frame
  int BarsBottom;
  TFrameEdges Edges;
  TRoom Room;
  TBox Expected;  // {0, 0, 0, 0}: only the rules are checked
  int Least = analysiswindow::kLeastAnalysisHeight;  // the picture's least height at the desktop's font
};

bool Inside(const TBox& In, const TBox& Out) {
  return In.Left >= Out.Left && In.Top >= Out.Top && In.Right() <= Out.Right() && In.Bottom() <= Out.Bottom();
}
bool Overlaps(const TBox& A, const TBox& B) {
  return A.Left < B.Right() && B.Left < A.Right() && A.Top < B.Bottom() && B.Top < A.Bottom();
}
std::string Describe(const TBox& B) {
  return std::to_string(B.Left) + "," + std::to_string(B.Top) + " " + std::to_string(B.Width) + "x" +
         std::to_string(B.Height);
}

TEST(AnalysisPlacement, OpensWithinTheWorkAreaAndClearOfTheMainWindow) {
  using analysiswindow::kAnalysisHeight;
  using analysiswindow::kAnalysisMostHeight;
  using analysiswindow::kAnalysisWidth;
  constexpr int kBars = 74;  // the main window's tool bars, in its client area
  const TFrameEdges none{}, openbox{1, 24, 1, 5};
  const TCase cases[] = {
      // The large screen without a window manager: above, as laid out.
      {"large screen", {0, 0, 1600, 1000}, {69, 374, 1469, 513}, 374 + kBars, none, TRoom::Beside, {69, 0, 1469, 350}},
      // A main window low on a tall screen: above it, whole.
      {"tall screen", {0, 0, 1920, 1200}, {100, 600, 1471, 569}, 600 + 24 + kBars, openbox, TRoom::Beside, {}},
      // A main window at the top: below it.
      {"main at the top", {0, 0, 1920, 1200}, {0, 0, 1471, 569}, 24 + kBars, openbox, TRoom::Beside, {}},
      // 1280 × 720 with a window manager; the main window fitted to the
      // screen at its bottom: it gives up height, the analysis window above.
      {"1280x720",
       {0, 0, 1280, 720},
       {0, 183, 1280, 537},
       183 + 24 + kBars,
       openbox,
       TRoom::Shared,
       {1, 24, 1278, 350}},
      // The main window not yet fitted to the screen (wider than it).
      {"1280x720, main window too wide",
       {0, 0, 1280, 720},
       {-96, 90, 1471, 569},
       90 + 24 + kBars,
       openbox,
       TRoom::Shared,
       {}},
      // A main window nearer the top: it goes to the top, the analysis below.
      {"1280x720, main window at the top",
       {0, 0, 1280, 720},
       {0, 0, 1280, 569},
       24 + kBars,
       openbox,
       TRoom::Shared,
       {1, 341 + 24, 1278, 350}},
      // A panel at the top of the screen: the analysis window gets less than
      // it wants, the main window keeps its least view.
      {"work area below a panel",
       {0, 70, 1280, 640},
       {0, 70, 1280, 569},
       70 + 24 + kBars,
       openbox,
       TRoom::Shared,
       {1, 70 + 263 + 24, 1278, 640 - 263 - 29}},
      // A desktop font of 12 pt: the picture needs 423 px, and the main
      // window gives up that much.
      {"1280x720, a large desktop font",
       {0, 0, 1280, 720},
       {0, 183, 1280, 537},
       183 + 24 + kBars,
       openbox,
       TRoom::Shared,
       {1, 24, 1278, 423},
       423},
      // Too small to share: over the view, below the bars.
      {"640x480", {0, 0, 640, 480}, {0, 0, 640, 480}, 24 + kBars, openbox, TRoom::OverTheView, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TPlacement p =
        PlaceAnalysisWindow(c.Work, c.Owner, c.BarsBottom, kAnalysisWidth, std::max(kAnalysisHeight, c.Least), c.Edges,
                            kAnalysisWidth, kAnalysisMostHeight, c.Least);
    const TBox& b = p.Analysis;
    const TBox frame{b.Left - c.Edges.Left, b.Top - c.Edges.Top, b.Width + c.Edges.Left + c.Edges.Right,
                     b.Height + c.Edges.Top + c.Edges.Bottom};
    EXPECT_TRUE(Inside(frame, c.Work)) << Describe(frame);
    EXPECT_EQ(p.OwnerMoves, c.Room == TRoom::Shared);
    // The main window as it ends up, and its bars.
    const TBox owner = p.OwnerMoves ? p.Owner : c.Owner;
    const TBox bars{owner.Left, owner.Top, owner.Width, c.Edges.Top + kBars};
    EXPECT_FALSE(Overlaps(frame, bars)) << Describe(frame) << " covers the main window's bars " << Describe(bars);
    if (c.Room != TRoom::OverTheView) {
      EXPECT_FALSE(Overlaps(frame, owner)) << Describe(frame) << " covers the main window " << Describe(owner);
      EXPECT_GE(b.Width, analysiswindow::kLeastAnalysisWidth);
      EXPECT_GE(b.Height, c.Least);
    }
    if (p.OwnerMoves) {
      EXPECT_TRUE(Inside(owner, c.Work)) << "main window " << Describe(owner);
      EXPECT_EQ(owner.Width, std::min(c.Owner.Width, c.Work.Width));
      EXPECT_LE(owner.Height, c.Owner.Height);
      EXPECT_GE(owner.Height - c.Edges.Top - kBars - c.Edges.Bottom, analysiswindow::kLeastOwnerViewHeight)
          << "the main window's view";
      // Nothing of the work area's height is left unused.
      EXPECT_EQ(owner.Height + frame.Height, c.Work.Height);
    }
    if (c.Expected.Width) {
      EXPECT_EQ(Describe(b), Describe(c.Expected));
    }
  }
}

}  // namespace

// The picture's share of the window: the layout's at the window's first
// width and on a 1280-wide screen (the editor keeps 420 px there, whatever
// it needs below that), more of a 1024-wide screen's window where the
// editor needs less than 420 px, never less than the picture's share at the
// first size; and an editor that needs more than its share gets it.
TEST(AnalysisPlacement, PictureAndEditorShareTheWindow) {
  using analysiswindow::AnalysisPictureWidth;
  struct TShare {
    int Width, EditorNeeds, Picture;
  };
  const TShare shares[] = {
      {1469, 330, 880}, {1600, 600, 880},  // the window's first width and wider
      {1278, 330, 858}, {1278, 406, 858},  // a 1280-wide screen: as before
      {1278, 500, 778},                    // an editor of a large desktop text
      {1022, 377, 645}, {1022, 311, 687},  // 1024 wide: the built-in gear's editor, a linkage gear's
      {1022, 420, 612}, {1022, 600, 612},  // never below 1022 × 880 / 1469
      {900, 100, 605},                     // the editor's share of 1278's 420
  };
  for (const TShare& s : shares) {
    EXPECT_EQ(AnalysisPictureWidth(s.Width, s.EditorNeeds), s.Picture) << s.Width << " " << s.EditorNeeds;
    EXPECT_LE(AnalysisPictureWidth(s.Width, s.EditorNeeds), s.Width) << s.Width;
  }
}
