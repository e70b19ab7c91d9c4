// The analysis window's figures, checked without a display: its events table
// against what the `events` command prints, its dot and marks against the
// gear's own poses, and the live openings against the laps.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <tuple>

#include "AnalysisPicture.h"
#include "AnalysisView.h"
#include "ChangedDesign.h"
#include "DesignFile.h"
#include "RunProgram.h"

namespace {

using analysis::TAnalysisView;
using gear::TKinematics;

/// The CSV rows of `events` for one position: port → the seven figures as
/// text, empty for an event that does not happen.
std::vector<std::vector<std::string>> EventsCsv(const std::vector<std::string>& Args) {
  const auto run = testing_support::RunProgram(VALVEGEAR_PROGRAM, Args);
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(run.Out);
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream fields(line);
    while (std::getline(fields, cell, ',')) cells.push_back(cell);
    if (!line.empty() && line.back() == ',') cells.push_back("");
    rows.push_back(cells);
  }
  return rows;
}

struct TableCase {
  const char* Name;
  TKinematics Kinematics;
  bool Changed;  // the built-in design or one with every field changed
  double Position;
};

class TableTest : public ::testing::TestWithParam<TableCase> {};

// What the window's table shows is what `events` prints for that position,
// figure by figure (the CSV's six decimals, rounded to the table's two).
TEST_P(TableTest, RowsAreWhatTheEventsCommandPrints) {
  const TableCase c = GetParam();
  const gear::TDesign design = c.Changed ? testing_support::EveryFieldChanged() : gear::BuiltInDesign();
  std::vector<std::string> args = {"events", "--format", "csv", "--kinematics",
                                   gear::KinematicsName(c.Kinematics), "--positions", std::to_string(static_cast<int>(c.Position))};
  std::string designFile;
  if (c.Changed) {
    // The process's own: CTest runs the cases side by side, as other builds do.
    designFile = ::testing::TempDir() + "/analysis-view-design." + std::to_string(getpid()) + ".json";
    std::ofstream(designFile) << gear::DesignToJson(design);
    args.push_back("--design");
    args.push_back(designFile);
  }
  const auto printed = EventsCsv(args);
  ASSERT_EQ(printed.size(), 2u);

  TAnalysisView view(design, c.Kinematics, analysis::PortsOf(design));
  view.SetPosition(c.Position);
  const auto rows = view.TableRows();
  for (int r = 0; r < 2; ++r) {
    ASSERT_EQ(printed[r].size(), 10u);
    // The running direction, the same words from the direction module.
    EXPECT_EQ(printed[r][1], gear::RunningWord(c.Position));
    EXPECT_EQ(printed[r][1], rows[r].Running);
    EXPECT_EQ(printed[r][2], rows[r].Port);
    for (std::size_t i = 0; i < analysis::kEventFigures; ++i) {
      const std::string& csv = printed[r][i + 3];
      if (csv.empty()) {
        EXPECT_EQ(rows[r].Cells[i], "—") << rows[r].Port << " column " << i;
      } else {
        EXPECT_EQ(rows[r].Cells[i], analysis::FixedText(std::stod(csv), 2)) << rows[r].Port << " column " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Positions, TableTest,
    ::testing::Values(TableCase{"exact_full_backward", TKinematics::Exact, false, 300},
                      TableCase{"exact_mid_gear", TKinematics::Exact, false, 0},
                      TableCase{"exact_forward", TKinematics::Exact, false, -175},
                      TableCase{"approximate_backward", TKinematics::Approximate, false, 120},
                      TableCase{"changed_design", TKinematics::Exact, true, 233}),
    [](const ::testing::TestParamInfo<TableCase>& I) { return I.param.Name; });

// The window's figures are of rigid rods whatever the main window animates,
// unless the quick scheme is asked for the gear it is made for; the line
// above the table and the title name both.
TEST(AnalysisViewTest, FiguresAreOfRigidRodsUnlessAskedAndTheLinesNameBoth) {
  const gear::TDesign& builtIn = gear::BuiltInDesign();
  const gear::TDesign changed = testing_support::EveryFieldChanged();
  EXPECT_EQ(analysis::FiguresKinematics(TKinematics::Exact, builtIn), TKinematics::Exact);
  EXPECT_EQ(analysis::FiguresKinematics(TKinematics::Approximate, builtIn), TKinematics::Approximate);
  EXPECT_EQ(analysis::FiguresKinematics(TKinematics::Approximate, changed), TKinematics::Exact);
  EXPECT_EQ(charts::AnalysisKinematicsLine(TKinematics::Exact, TKinematics::Approximate),
            "Figures: rigid rods (exact kinematics, as valvegear events gives them); the main window's picture: "
            "the quick scheme (approximate), key K there switches it.");
  EXPECT_EQ(charts::AnalysisTitle("built-in design — valve gear analysis", TKinematics::Exact,
                                          TKinematics::Approximate),
            "built-in design — valve gear analysis — figures: rigid rods; picture: the quick scheme");
  // The notes line says what the moment's columns are, and at full gear
  // where the die block leaves its slot, as `events` says it.
  TAnalysisView view(builtIn, TKinematics::Exact, analysis::PortsOf(builtIn));
  view.SetPosition(300);
  const std::string notes = charts::AnalysisNotesLine(view);
  EXPECT_EQ(notes.rfind("Steam now, exhaust now: each port's opening", 0), 0u) << notes;
  EXPECT_NE(notes.find("The die block passes the end of its slot (±10°): at 300 by 2.14° (to 12.14°)"),
            std::string::npos)
      << notes;
  view.SetPosition(150);
  EXPECT_EQ(charts::AnalysisNotesLine(view).find("die block"), std::string::npos);
}

// The dot is where the pose of the shown crank angle puts the lever's top
// pin and the crosshead, and matches the valve curve at its sample angles.
TEST(AnalysisViewTest, DotIsWhereThePoseOfTheCrankAnglePutsIt) {
  for (const TKinematics kinematics : {TKinematics::Exact, TKinematics::Approximate}) {
    TAnalysisView view(gear::BuiltInDesign(), kinematics, analysis::TValveSettings{});
    view.SetPosition(-220);
    auto motion = gear::MakeMotion(kinematics, gear::BuiltInDesign());
    gear::TJoints front, pose;
    motion->Pose(0, -220, front);
    const double stroke = view.Events().StrokeMm;
    for (const double crank : {0.0, 37.5, 90.0, 181.0, 359.0, 725.0, -30.0}) {
      const auto live = view.Live(crank);
      ASSERT_TRUE(live.Assembled);
      motion->Pose(crank, -220, pose);
      EXPECT_NEAR(live.CrankDeg, std::fmod(std::fmod(crank, 360) + 360, 360), 1e-12);
      EXPECT_NEAR(live.DisplacementMm, pose.LeverTop.X - view.Reference().CentreX, 1e-9);
      EXPECT_NEAR(live.PistonPct, (front.Crosshead.X - pose.Crosshead.X) / stroke * 100, 1e-9);
      // The steam opening of each port is the displacement past its lap.
      const double ds = view.Reference().Sign * live.DisplacementMm;
      EXPECT_NEAR(live.Front.Steam, ds - 53.5, 1e-9);
      EXPECT_NEAR(live.Back.Steam, -ds - 53.5, 1e-9);
      EXPECT_NEAR(live.Front.Exhaust, -ds, 1e-9);
      EXPECT_NEAR(live.Back.Exhaust, ds, 1e-9);
    }
    // On the curve's own samples the dot lies on the curve.
    const auto& curve = view.Curve();
    for (std::size_t i = 0; i < curve.CrankDeg.size(); i += 17) {
      const auto live = view.Live(curve.CrankDeg[i]);
      EXPECT_NEAR(live.PistonPct, curve.PistonPct[i], 1e-6) << curve.CrankDeg[i];
      EXPECT_NEAR(live.DisplacementMm, curve.DisplacementMm[i], 1e-9) << curve.CrankDeg[i];
    }
  }
}

// Each mark is where its event happens: at admission and cut-off the port's
// steam edge, at release and compression its exhaust edge; and at cut-off
// the piston has gone the cut-off's share of its stroke.
TEST(AnalysisViewTest, EventMarksLieOnThePortEdges) {
  analysis::TValveSettings settings;
  settings.ExhaustLap = 4;
  TAnalysisView view(gear::BuiltInDesign(), TKinematics::Exact, settings);
  for (const double position : {300.0, 150.0, -90.0, -300.0}) {
    view.SetPosition(position);
    ASSERT_EQ(view.Direction(), position > 0 ? 1 : -1);
    int cutoffs = 0;
    for (const auto& mark : view.Marks()) {
      const auto openings = analysis::OpeningsOf(
          mark.Front, mark.DisplacementMm + view.Reference().CentreX, view.Reference(), settings);
      const bool steam = mark.Kind == analysis::TEventMark::Admission || mark.Kind == analysis::TEventMark::Cutoff;
      const double edge = steam ? openings.Steam : openings.Exhaust;
      EXPECT_NEAR(edge, 0, 1e-6) << analysis::EventName(mark.Kind) << " at " << position;
      if (mark.Kind == analysis::TEventMark::Cutoff) {
        ++cutoffs;
        const double pct = *(mark.Front ? view.Events().Front : view.Events().Back).CutoffPct;
        EXPECT_NEAR(mark.Front ? mark.PistonPct : 100 - mark.PistonPct, pct, 1e-6) << position;
      }
    }
    EXPECT_EQ(cutoffs, 2) << position;
  }
}

// The notching covers the design's own range, ends and mid gear included.
TEST(AnalysisViewTest, NotchingSpansTheDesignsRange) {
  gear::TDesign design = gear::BuiltInDesign();
  design.ReverserMin = -200;
  design.ReverserMax = 250;
  TAnalysisView view(design, TKinematics::Exact, analysis::TValveSettings{});
  const auto& notching = view.Notching();
  ASSERT_EQ(notching.size(), 2u * TAnalysisView::kNotchingSteps + 1);
  EXPECT_EQ(notching.front().Position, -200);
  EXPECT_EQ(notching.back().Position, 250);
  EXPECT_EQ(notching[TAnalysisView::kNotchingSteps].Position, 0);
  for (std::size_t i = 1; i < notching.size(); ++i) EXPECT_LT(notching[i - 1].Position, notching[i].Position);
}

// The MEP and tractive effort beside the table are what `indicator` prints
// for that position with its default steam.
TEST(AnalysisViewTest, CardFiguresAreWhatTheIndicatorCommandPrints) {
  const auto run = testing_support::RunProgram(VALVEGEAR_PROGRAM,
                                               {"indicator", "--positions", "-175", "--format", "csv"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  TAnalysisView view(gear::BuiltInDesign(), TKinematics::Exact, analysis::PortsOf(gear::BuiltInDesign()));
  view.SetPosition(-175);
  ASSERT_TRUE(view.Card().has_value());
  std::istringstream lines(run.Out);
  std::string line;
  std::getline(lines, line);  // the heading
  for (const bool front : {true, false}) {
    ASSERT_TRUE(std::getline(lines, line));
    std::vector<std::string> cells;
    std::istringstream fields(line);
    for (std::string cell; std::getline(fields, cell, ',');) cells.push_back(cell);
    ASSERT_EQ(cells.size(), 10u) << line;
    EXPECT_EQ(cells[1], gear::RunningWord(-175)) << line;
    const auto& port = front ? view.Card()->Front : view.Card()->Back;
    EXPECT_NEAR(port.MepBar, std::stod(cells[4]), 1e-6) << line;
    EXPECT_NEAR(view.Card()->TractiveEffortKn, std::stod(cells[9]), 1e-6) << line;
  }
}

// A crank angle that is not a number shows nothing rather than garbage.
TEST(AnalysisViewTest, NonFiniteCrankAngleIsNotAssembled) {
  TAnalysisView view(gear::BuiltInDesign(), TKinematics::Exact, analysis::TValveSettings{});
  EXPECT_FALSE(view.Live(NAN).Assembled);
  EXPECT_FALSE(view.Live(INFINITY).Assembled);
  EXPECT_TRUE(view.Live(10).Assembled);
}

// The dot on each end's card is the card's point at the crank angle: the
// same pressure and travel as a card computed on its own by the indicator
// module, and the same piston place as the ellipse's dot (the card's travel
// is linear between its 0.1° points, so to a small part of a percent).
TEST(AnalysisViewTest, CardDotsAreTheCardsPointAtTheCrankAngle) {
  const gear::TDesign design = gear::BuiltInDesign();
  const analysis::TValveSettings valve = analysis::PortsOf(design);
  for (const double position : {-300.0, -120.0, 150.0, 300.0}) {
    TAnalysisView view(design, TKinematics::Exact, valve);
    view.SetPosition(position);
    const auto cards = analysis::GearCards(TKinematics::Exact, design, {position}, valve, analysis::TSteamSettings{});
    ASSERT_EQ(cards.size(), 1u);
    for (const double crank : {0.0, 12.25, 90.0, 179.9, 180.0, 271.0, 359.95, 400.0, -45.0}) {
      const auto live = view.Live(crank);
      ASSERT_TRUE(live.Assembled);
      ASSERT_TRUE(live.FrontCard && live.BackCard) << position;
      for (const bool front : {true, false}) {
        const auto& dot = front ? *live.FrontCard : *live.BackCard;
        const auto expected = (front ? cards[0].Front : cards[0].Back).PointAt(crank);
        SCOPED_TRACE(::testing::Message() << "position " << position << " crank " << crank << (front ? " front" : " back"));
        EXPECT_NEAR(dot.PressureBar, expected.PressureBar, 1e-9);
        EXPECT_NEAR(dot.TravelPct, expected.TravelPct, 1e-9);
        EXPECT_NEAR(front ? dot.TravelPct : 100 - dot.TravelPct, live.PistonPct, 0.05);
        EXPECT_GT(dot.PressureBar, 0);
      }
    }
    // While a port is open to steam its end is at the chest pressure, while
    // open to exhaust at the back pressure.
    for (double crank = 0; crank < 360; crank += 7.3) {
      const auto live = view.Live(crank);
      for (const bool front : {true, false}) {
        const auto& openings = front ? live.Front : live.Back;
        const double pressure = (front ? live.FrontCard : live.BackCard)->PressureBar;
        if (openings.Steam > 0.5) {
          EXPECT_NEAR(pressure, 15, 1e-9) << position << " " << crank;
        }
        if (openings.Exhaust > 0.5) {
          EXPECT_NEAR(pressure, 1.2, 1e-9) << position << " " << crank;
        }
      }
    }
  }
}

// The picture puts each card's dot on its plot, in its end's colour, and
// moves it with the crank without drawing the static layer again.
TEST(AnalysisViewTest, PictureDrawsTheCardDotsWhereTheCardIs) {
  TAnalysisView view(gear::BuiltInDesign(), TKinematics::Exact, analysis::PortsOf(gear::BuiltInDesign()));
  view.SetPosition(200);
  charts::TAnalysisPicture picture;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1469, 350);
  cairo_t* cr = cairo_create(surface);
  double lastX[2] = {-1, -1};
  for (const double crank : {30.0, 100.0, 250.0}) {
    const auto live = view.Live(crank);
    picture.Paint(cr, 1469, 350, view, live, "");
    cairo_surface_flush(surface);
    for (const bool front : {true, false}) {
      double x = 0, y = 0;
      ASSERT_TRUE(picture.CardDotAt(live, front, x, y));
      // In the middle third, where the cards are.
      EXPECT_GT(x, 1469 / 3.0);
      EXPECT_LT(x, 2 * 1469 / 3.0);
      const unsigned char* row = cairo_image_surface_get_data(surface) +
                                 static_cast<int>(y) * cairo_image_surface_get_stride(surface);
      const unsigned char* pixel = row + 4 * static_cast<int>(x);  // B, G, R, unused
      if (front) {
        EXPECT_GT(pixel[0], pixel[2] + 60) << crank;  // blue
      } else {
        EXPECT_GT(pixel[2], pixel[0] + 60) << crank;  // orange
      }
      EXPECT_NE(x, lastX[front ? 0 : 1]);
      lastX[front ? 0 : 1] = x;
    }
  }
  EXPECT_EQ(picture.StaticDraws(), 1);
  charts::TAnalysisPicture::TArea areas[charts::TAnalysisPicture::kMostAreas];
  EXPECT_EQ(picture.ChangedAreas(view.Live(30), view.Live(100), areas), 8);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

bool Overlap(const charts::TTextBox& A, const charts::TTextBox& B) {
  return A.Left < B.Left + B.Width && B.Left < A.Left + A.Width && A.Top < B.Top + B.Height && B.Top < A.Top + A.Height;
}
charts::TTextBox BoxOf(const charts::TDotLabel& L) { return {L.Left, L.Top, L.Width, L.Height, false}; }
std::string Describe(const charts::TTextBox& B) {
  return std::to_string(int(B.Left)) + "," + std::to_string(int(B.Top)) + " " + std::to_string(int(B.Width)) + "x" +
         std::to_string(int(B.Height));
}

// At the window's first size (the picture of a 1469 × 350 window), the sizes
// it takes on a 1280 × 720 screen beside the main window (1278 × 350, and the
// least height it is given), on a 1024-wide screen (612 px wide, the least
// the editor leaves it; 645 beside the built-in gear's editor, 695 beside a
// linkage gear's; 350 high beside the main window on a 1024 × 768 screen,
// 419 over it on a 1024 × 600 one) and on larger screens, for positions
// across the range, as the layout code placed them: no two of the ellipse's
// event labels overlap, nor any of them the chart's own texts or tick marks,
// and each lies on the ellipse's chart; no text is below the desktop's size
// (the headings included), none is cut short but the long lines, none
// stands over another or beyond the room it was given.
TEST(AnalysisViewTest, EventLabelsStandApartAndNoTextIsBelowTheLeast) {
  constexpr double kLeast = 13.33;  // 10 pt at 96 dpi
  const std::vector<std::pair<int, int>> sizes = {{880, 350}, {854, 350}, {774, 340}, {775, 443}, {1600, 900},
                                                  {612, 350}, {612, 419}, {645, 350}, {645, 419}, {695, 350}};
  std::vector<std::tuple<TKinematics, int, int>> cases;
  for (const TKinematics kinematics : {TKinematics::Exact, TKinematics::Approximate})
    for (const auto& [w, h] : sizes) cases.emplace_back(kinematics, w, h);
  for (const auto& [kinematics, w, h] : cases) {
    TAnalysisView view(gear::BuiltInDesign(), kinematics, analysis::PortsOf(gear::BuiltInDesign()));
    for (const double position : {-300.0, -150.0, 0.0, 150.0, 300.0}) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(position) + ", " +
                   gear::KinematicsName(kinematics));
      view.SetPosition(position);
      charts::TAnalysisPicture picture;
      picture.SetLeastText(kLeast);
      cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
      cairo_t* cr = cairo_create(surface);
      picture.Paint(cr, w, h, view, view.Live(45), "");
      // The picture, for the eye (VALVEGEAR_KEEP_PICTURES names a folder).
      if (const char* keep = std::getenv("VALVEGEAR_KEEP_PICTURES"))
        cairo_surface_write_to_png(
            surface, (std::string(keep) + "/analysis-" + std::to_string(w) + "x" + std::to_string(h) + "-" +
                      std::to_string(int(position)) + "-" + gear::KinematicsName(kinematics) + ".png")
                         .c_str());
      const auto& labels = picture.EventLabels();
      EXPECT_EQ(labels.size(), view.Marks().size());
      const charts::TTextBox slot = BoxOf(picture.EllipseSlot());
      for (std::size_t i = 0; i < labels.size(); ++i) {
        const char* name = analysis::EventName(view.Marks()[i].Kind);
        const charts::TTextBox box = BoxOf(labels[i]);
        EXPECT_GT(box.Width, 0);
        EXPECT_TRUE(box.Left >= slot.Left && box.Top >= slot.Top && box.Left + box.Width <= slot.Left + slot.Width &&
                    box.Top + box.Height <= slot.Top + slot.Height)
            << name << " " << Describe(box) << " beyond the ellipse's chart " << Describe(slot);
        for (std::size_t k = 0; k < i; ++k)
          EXPECT_FALSE(charts::Overlap(labels[i], labels[k]))
              << name << " over " << analysis::EventName(view.Marks()[k].Kind);
        for (const charts::TTextBox& text : picture.EllipseTexts())
          EXPECT_FALSE(Overlap(box, text))
              << name << " " << Describe(box) << " over the chart's text or ticks " << Describe(text);
      }
      EXPECT_GE(picture.Layout().TextSize, kLeast);
      EXPECT_GE(picture.Layout().HeadingSize, kLeast);
      for (const charts::TChart& chart : {charts::AnalysisEllipseChart(view), charts::AnalysisNotchingChart(view)}) {
        charts::TChart c = chart;
        c.LeastText = picture.LeastText();
        EXPECT_GE(0.85 * charts::BaseTextSize(c, static_cast<int>(picture.Layout().ChartWidth),
                                              static_cast<int>(picture.Layout().ChartHeight)),
                  kLeast - 1e-9);
      }
      const auto& texts = picture.Texts();
      EXPECT_GT(texts.size(), 30u);
      for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto& t = texts[i];
        const charts::TTextBox& b = t.Box;
        SCOPED_TRACE(t.What + " " + Describe(b));
        EXPECT_GE(t.Size, kLeast - 1e-9);
        EXPECT_TRUE(t.What == "line" || !b.Cut) << "cut short";
        EXPECT_GE(b.Left, t.RoomLeft - 1);
        EXPECT_LE(b.Left + b.Width, t.RoomRight + 1);
        EXPECT_GE(b.Top, 0);
        EXPECT_LE(b.Top + b.Height, h + 1);
        // Apart from each other: the table's texts among themselves, each
        // chart's among its own.
        for (std::size_t k = 0; k < i; ++k) {
          const auto& o = texts[k];
          if ((t.What == "chart") != (o.What == "chart") || (t.What == "chart" && t.RoomLeft != o.RoomLeft)) continue;
          EXPECT_FALSE(Overlap(b, o.Box)) << "over " << o.What << " " << Describe(o.Box);
        }
      }
      cairo_destroy(cr);
      cairo_surface_destroy(surface);
    }
  }
}

// The full words wherever they fit (the window's first size and the
// picture beside the main window on a 1280 × 720 screen), short forms only in
// the picture of a 1024-wide screen; and the key of the short forms says
// what each one of them means.
TEST(AnalysisViewTest, ShortFormsOnlyWhereTheFullWordsDoNotFitAndTheKeySaysEach) {
  const std::string key = charts::AnalysisShortFormsKey();
  auto says = [&](std::string Full, std::string Short) {
    Full = Full.substr(0, Full.find(" ("));
    Short = Short.substr(0, Short.find(" ("));
    if (Short != Full) {
      EXPECT_NE(key.find(Short + " = " + Full), std::string::npos) << Short << " in " << key;
    }
  };
  for (std::size_t i = 0; i < analysis::kEventFigures; ++i)
    says(analysis::EventFigureHeadings()[i], analysis::EventFigureShortHeadings()[i]);
  using analysis::TEventMark;
  for (const auto kind : {TEventMark::Admission, TEventMark::Cutoff, TEventMark::Release, TEventMark::Compression})
    says(analysis::EventName(kind), analysis::EventShortName(kind));
  EXPECT_NE(key.find("exh. = exhaust now"), std::string::npos) << key;

  TAnalysisView view(gear::BuiltInDesign(), TKinematics::Exact, analysis::PortsOf(gear::BuiltInDesign()));
  for (const auto& [w, h, brief] :
       {std::tuple{1469, 350, false}, {880, 350, false}, {854, 350, false}, {612, 350, true}, {612, 419, true}}) {
    for (const double position : {-300.0, 0.0, 150.0}) {
      view.SetPosition(position);
      charts::TAnalysisPicture picture;
      picture.SetLeastText(13.33);
      cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
      cairo_t* cr = cairo_create(surface);
      picture.Paint(cr, w, h, view, view.Live(45), "");
      EXPECT_EQ(picture.ShortForms(), brief) << w << "x" << h << " at " << position;
      cairo_destroy(cr);
      cairo_surface_destroy(surface);
    }
  }
}

// At its least height for a desktop font, the picture leaves each chart a
// plot several lines of that text high: 340 px at 10 pt, more for larger
// fonts (at 12 pt a 350 px window left the plots about 10 px).
TEST(AnalysisViewTest, TheLeastHeightLeavesTheChartsTheirPlotsAtAnyDesktopFont) {
  EXPECT_EQ(charts::AnalysisLeastHeight(13.33), 340);
  TAnalysisView view(gear::BuiltInDesign(), TKinematics::Exact, analysis::PortsOf(gear::BuiltInDesign()));
  view.SetPosition(-150);
  for (const double least : {12.0, 13.33, 16.0, 20.0}) {
    const int height = charts::AnalysisLeastHeight(least);
    SCOPED_TRACE(std::to_string(least) + " px text, " + std::to_string(height) + " px high");
    EXPECT_GT(charts::AnalysisLeastHeight(least + 1), height);
    const charts::TAnalysisLayout layout = charts::AnalysisLayout(880, height, least);
    EXPECT_GE(layout.TextSize, least);
    for (charts::TChart chart :
         {charts::AnalysisEllipseChart(view), charts::AnalysisCardChart(view), charts::AnalysisNotchingChart(view)}) {
      chart.LeastText = least;
      const auto frames =
          charts::Layout(chart, static_cast<int>(layout.ChartWidth), static_cast<int>(layout.ChartHeight));
      ASSERT_FALSE(frames.empty());
      EXPECT_GE(frames[0].Height, 4 * least) << chart.Title;
    }
  }
}

// Labels of dots that coincide are put apart, the later ones with leaders.
TEST(AnalysisViewTest, LabelsOfCoincidentDotsArePutApartWithLeaders) {
  std::vector<charts::TDotLabel> labels(4);
  for (charts::TDotLabel& l : labels) {
    l.DotX = 100;
    l.DotY = 60;
    l.Width = 70;
    l.Height = 14;
  }
  charts::PlaceDotLabels(labels, 0, 0, 300, 120);
  int leaders = 0;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    EXPECT_GE(labels[i].Left, 0);
    EXPECT_LE(labels[i].Left + labels[i].Width, 300);
    EXPECT_GE(labels[i].Top, 0);
    EXPECT_LE(labels[i].Top + labels[i].Height, 120);
    for (std::size_t k = 0; k < i; ++k) EXPECT_FALSE(charts::Overlap(labels[i], labels[k])) << i << " over " << k;
    leaders += labels[i].Leader;
  }
  EXPECT_GE(leaders, 1);
}

}  // namespace
