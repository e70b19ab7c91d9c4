// The analysis window's picture: the events table of the current position
// with the figures of the moment beside it, the valve ellipse of that
// position with its events marked, the direction of travel and a dot at
// the crank's place, the indicator cards of that position with a dot per
// end where the piston is, and the notching chart with a marker at the
// position.
// What stays the same from frame to frame (axes, curves, marks, the table)
// is drawn once into an image surface; each frame paints that surface and
// draws only what moves.
#pragma once

#include <string>
#include <vector>

#include "AnalysisView.h"
#include "Chart.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _PangoLayout PangoLayout;

namespace charts {

/// Where the parts of the picture lie in a Width × Height picture whose
/// text is never below Least px.
struct TAnalysisLayout {
  double TextSize = 0;     ///< the table's text, px: grows with the picture, never below Least
  double Line = 0;         ///< px per line of the table
  /// A picture too low for the whole table above charts of their least
  /// height (a small screen shared with the main window): the table keeps
  /// the moment, the events and one line of the cards' figures; the
  /// kinematics line is left to the window's title, the notes to the wide
  /// layout.
  bool Compact = false;
  double HeadingSize = 0;  ///< the table's headings, px: never below Least
  double TableHeight = 0;  ///< the table runs across the top
  double ChartTop = 0;
  /// Three charts side by side, each ChartWidth wide: the ellipse at the
  /// left, the indicator cards in the middle, the notching at the right.
  double ChartWidth = 0;
  double ChartHeight = 0;
};
TAnalysisLayout AnalysisLayout(int Width, int Height, double Least = kLeastTextPx);
/// The least height, px, of a picture whose text is Least px: its compact
/// table and the charts' least height below it (340 px at a desktop's
/// 10 pt, more for a larger desktop font).
int AnalysisLeastHeight(double Least);

/// A label beside a dot on a chart: the dot, the label's box (pixels), and
/// whether a leader line joins them (the box stands away from the dot).
struct TDotLabel {
  double DotX = 0, DotY = 0;
  double Left = 0, Top = 0, Width = 0, Height = 0;
  bool Leader = false;
};
/// Whether two labels' boxes overlap (touching edges do not).
bool Overlap(const TDotLabel& A, const TDotLabel& B);
/// Places each label (its dot and size given) beside its dot within the
/// box (Left, Top, Right, Bottom): the first of a set of places around the
/// dot, nearest first, that is clear of the labels placed before, of the
/// other dots and of Keep (the chart's own texts); farther places get a
/// leader. Where none is clear, the clear place nearest the dot anywhere in
/// the box, then in Outer (a larger box, when given); where none is clear
/// even there, the place that overlaps least.
void PlaceDotLabels(std::vector<TDotLabel>& Labels, double Left, double Top, double Right, double Bottom,
                    const TDotLabel* Outer = nullptr, const std::vector<TTextBox>& Keep = {});

/// "Figures: rigid rods (exact kinematics), as `valvegear events` gives them;
/// picture: the quick scheme (approximate), key K in the main window
/// switches it."
std::string AnalysisKinematicsLine(gear::TKinematics Figures, gear::TKinematics Picture);

/// The analysis window's title: the editor's (the design and whether it is
/// saved), then which kinematics the figures and the picture use.
std::string AnalysisTitle(const std::string& EditorTitle, gear::TKinematics Figures, gear::TKinematics Picture);

/// What the short forms of the table's headings and of the events' names
/// mean ("Short forms: adm. = admission, ..."), for where the picture
/// explains itself.
std::string AnalysisShortFormsKey();

/// The figures' line under the cards: what the columns of the moment are,
/// and where the die block passes its slot's end at this position.
std::string AnalysisNotesLine(const analysis::TAnalysisView& View);

/// The valve ellipse of View's position (no legend: the window is small).
/// Short: its title in short, for a chart too narrow for the full words.
TChart AnalysisEllipseChart(const analysis::TAnalysisView& View, bool Short = false);
/// The indicator cards of View's position (View.Card() must hold them).
TChart AnalysisCardChart(const analysis::TAnalysisView& View, bool Short = false);
/// The notching chart of View's design with a line at View's position.
TChart AnalysisNotchingChart(const analysis::TAnalysisView& View, bool Short = false);

class TAnalysisPicture {
 public:
  TAnalysisPicture();
  ~TAnalysisPicture();
  TAnalysisPicture(const TAnalysisPicture&) = delete;
  TAnalysisPicture& operator=(const TAnalysisPicture&) = delete;

  /// The static layer no longer shows what View holds (a new position,
  /// design or laps): it is drawn again at the next Paint.
  void Invalidate() { FValid = false; }
  /// No text of the picture below Px (the desktop's normal size; the
  /// default kLeastTextPx).
  void SetLeastText(double Px) {
    if (Px != FLeast) FValid = false;
    FLeast = Px;
  }
  double LeastText() const { return FLeast; }
  /// The events' labels on the ellipse as the last static layer placed them.
  const std::vector<TDotLabel>& EventLabels() const { return FEventLabels; }
  /// The ellipse chart's own texts and tick marks in the last static layer
  /// (picture pixels), which the events' labels keep clear of.
  const std::vector<TTextBox>& EllipseTexts() const { return FEllipseTexts; }
  /// The ellipse chart's place in the picture.
  const TDotLabel& EllipseSlot() const { return FEllipseSlot; }
  /// Every text of the table and the charts in the last static layer, with
  /// the room each had (a table cell's column, a chart's slot) as Keep.
  struct TPlacedText {
    std::string What;  ///< "heading", "cell", "line" or "chart"
    TTextBox Box;
    double Size = 0;  ///< px
    double RoomLeft = 0, RoomRight = 0;
  };
  const std::vector<TPlacedText>& Texts() const { return FTexts; }
  /// Whether the last static layer wrote any heading, event name or chart
  /// title in short (AnalysisShortFormsKey says what they mean).
  bool ShortForms() const { return FShortHeadings || FShortEvents || FShortCharts; }
  /// The layout of the last painted picture.
  const TAnalysisLayout& Layout() const { return FLayout; }

  /// The line above the table that says what the figures are of and what
  /// the main window's picture shows (AnalysisKinematicsLine).
  void SetKinematicsLine(const std::string& Line) {
    if (Line != FKinematicsLine) FValid = false;
    FKinematicsLine = Line;
  }

  /// Paints the picture of View at the moment Live into Cr's user space
  /// (0, 0)–(Width, Height). The static layer is drawn first when it is
  /// invalid or the size changed. Message, when not empty, is shown in red
  /// under the table (an edit that could not be applied).
  void Paint(cairo_t* Cr, int Width, int Height, const analysis::TAnalysisView& View,
             const analysis::TLiveFigures& Live, const std::string& Message);

  /// A rectangle of the picture, pixels.
  struct TArea {
    int Left = 0, Top = 0, Width = 0, Height = 0;
  };
  static constexpr int kMostAreas = 8;
  /// The parts of the last painted picture that differ between the moments
  /// Was and Now, while the static layer stays valid: the line of the
  /// moment, the columns of the openings, the dots (ellipse, both cards)
  /// where they were and where they go. Returns how many it wrote to Out (at most kMostAreas).
  int ChangedAreas(const analysis::TLiveFigures& Was, const analysis::TLiveFigures& Now, TArea* Out) const;
  bool Valid() const { return FValid; }

  /// How often the static layer has been drawn, for tests and benchmarks.
  long StaticDraws() const { return FStaticDraws; }
  /// Where the dot of Live goes in a picture of the last painted size.
  bool DotAt(const analysis::TLiveFigures& Live, double& X, double& Y) const;
  /// Where the dot of the front (or back) end's card goes at the moment
  /// Live; false where that end has no card.
  bool CardDotAt(const analysis::TLiveFigures& Live, bool Front, double& X, double& Y) const;

 private:
  cairo_surface_t* FSurface = nullptr;
  PangoLayout* FText = nullptr;
  int FWidth = 0, FHeight = 0;
  bool FValid = false;
  double FLeast = kLeastTextPx;
  TAnalysisLayout FLayout;
  std::vector<TDotLabel> FEventLabels;
  std::vector<TTextBox> FEllipseTexts;
  TDotLabel FEllipseSlot;
  std::vector<TPlacedText> FTexts;
  bool FShortHeadings = false;         // the table's headings in short
  bool FShortEvents = false;           // the ellipse's event labels in short
  bool FShortCharts = false;           // a chart's title or labels in short
  double FMomentY = 0, FMessageY = 0;  // the tops of the moment's line and of an edit's message
  long FStaticDraws = 0;
  TFrame FEllipse;             // the ellipse's plot area, in the picture
  TFrame FCard;                // the cards' plot area, in the picture
  bool FHaveCard = false;      // the position has cards, drawn in FCard
  double FNowLeft[2] = {0, 0};  // where the figures of the moment go in the table
  double FNowWidth[2] = {1, 1};  // and how wide their cells are
  double FRowY[3] = {0, 0, 0};  // the heading's and the rows' tops
  std::string FKinematicsLine;

  void DrawStatic(int Width, int Height, const analysis::TAnalysisView& View);
  void SetText(const char* Text, double Size, bool Bold);
  /// Text at (X, Y); with Width, wrapped at words into at most Lines lines
  /// that wide, the last cut short with an ellipsis.
  void Text(cairo_t* Cr, const char* Text, double X, double Y, double Size, bool Bold = false, double Width = 0,
            int Lines = 1);
  /// One line at (X, Y) in the source's colour on a white halo, so that it
  /// stays legible where it stands over a curve or a grid line.
  void HaloText(cairo_t* Cr, const char* Text, double X, double Y, double Size);
  /// The same, noted in Texts() as What with the room from X to X + Room.
  void NotedText(cairo_t* Cr, const char* What, const std::string& Text, double X, double Y, double Size, bool Bold,
                 double Width, int Lines, double Room);
  /// The layout's width and lines for the next text (0: one line, uncut).
  void Fit(double Width, int Lines);
};

}  // namespace charts
