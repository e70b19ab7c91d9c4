// The parts' names over the view: the one table against the glossary, the
// part under a point, the labels of `render --labels` on the parts' own
// pixels (drawn offscreen, checked against the poses), the slot outlines'
// edge on a transparent background, and the readout against `events` and
// the window's clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "Motion.h"
#include "PartPlaces.h"
#include "Picture.h"
#include "Readout.h"
#include "RunProgram.h"
#include "ScaledDesign.h"
#include "Style.h"
#include "ViewOverlay.h"

namespace {

using parts::TPart;

TEST(PartNames, EveryNameIsAPartOfTheGlossary) {
  std::ifstream in(VALVEGEAR_SOURCE_DIR "/docs/architecture.md");
  std::stringstream text;
  text << in.rdbuf();
  const std::string doc = text.str();
  const std::size_t glossary = doc.find("## Glossary of the parts");
  ASSERT_NE(glossary, std::string::npos);
  const std::string section = doc.substr(glossary, doc.find("\n## ", glossary + 1) - glossary);
  std::set<std::string> seen;
  for (const parts::TPartName& name : parts::PartNames()) {
    EXPECT_NE(section.find(name.Name), std::string::npos) << name.Name << " is not in the glossary";
    EXPECT_TRUE(seen.insert(name.Name).second) << name.Name << " twice";
    EXPECT_GT(std::string(name.Does).size(), 10u) << name.Name;
  }
}

// The part under points along the rods of a pose, from the poses' joints.
TEST(PartNames, PartAtNamesThePartUnderAPoint) {
  const gear::TDesign& d = gear::BuiltInDesign();
  gear::TJoints j;
  gear::MakeMotion(gear::TKinematics::Approximate, d)->Pose(60, -150, j);
  parts::TPartPlaces places;
  parts::PlaceParts(d, shape::TSizes{}, j, 60, places);
  auto along = [](const gear::TXY& A, const gear::TXY& B, double T) {
    return gear::TXY{A.X + T * (B.X - A.X), A.Y + T * (B.Y - A.Y)};
  };
  const struct {
    gear::TXY At;
    int Part;
  } cases[] = {
      {along(j.Crosshead, j.CrankPin, 0.25), static_cast<int>(TPart::MainRod)},
      {along(j.CrankPin, {j.CrankPin.X - d.AxleSpacing, j.CrankPin.Y}, 0.5), static_cast<int>(TPart::CouplingRods)},
      {along(j.ReturnCrankPin, j.LinkFoot, 0.3), static_cast<int>(TPart::EccentricRod)},
      {along(j.LiftingArmEnd, j.TailEnd, 0.2), static_cast<int>(TPart::Hanger)},
      {j.DieBlock, static_cast<int>(TPart::DieBlock)},
      {{-d.AxleSpacing, -0.5 * (d.WheelRadius + d.TyreRadius())}, static_cast<int>(TPart::DrivingWheel)},
      {{-2 * d.AxleSpacing - 1.23 * d.WheelRadius, 0.1}, static_cast<int>(TPart::SlotOutlines)},
      {{0, 5 * d.WheelRadius}, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parts::PartAt(places, c.At.X, c.At.Y), c.Part) << "at " << c.At.X << ", " << c.At.Y;
}

// The pointer finds a rod over the whole width drawn, at any size of gear:
// a point just inside the main rod's and the hanger's edges, off their
// axes, names them for the built-in design ×1, ×0.001 and ×160.
TEST(PartNames, PartAtFollowsTheDrawnWidthsOfAGearOfAnySize) {
  for (const double k : {1.0, 0.001, 160.0}) {
    const gear::TDesign d = testing_support::ScaledBuiltIn(k);
    gear::TJoints j;
    gear::MakeMotion(gear::TKinematics::Exact, d)->Pose(60, -150, j);
    const shape::TSizes sizes = shape::SizesOf(d);
    parts::TPartPlaces places;
    parts::PlaceParts(d, sizes, j, 60, places);
    // A quarter along A to B, 0.9 of the half width W / 2 to its left.
    auto offAxis = [](const gear::TXY& A, const gear::TXY& B, double W) {
      const double l = std::hypot(B.X - A.X, B.Y - A.Y), across = 0.45 * W / l;
      return gear::TXY{A.X + 0.25 * (B.X - A.X) - across * (B.Y - A.Y), A.Y + 0.25 * (B.Y - A.Y) + across * (B.X - A.X)};
    };
    const struct {
      gear::TXY At;
      TPart Part;
    } cases[] = {{offAxis(j.Crosshead, j.CrankPin, sizes.MainDriveWidth), TPart::MainRod},
                 {offAxis(j.LiftingArmEnd, j.TailEnd, sizes.RodWidth), TPart::Hanger}};
    for (const auto& c : cases)
      EXPECT_EQ(parts::PartAt(places, c.At.X, c.At.Y), static_cast<int>(c.Part)) << parts::NameOf(c.Part) << " ×" << k;
  }
}

/// The picture of a state offscreen, with or without the names, on a
/// transparent background or the window's.
struct TShot {
  render::TImage Image;
  overlay::TLabelLayout Labels;
  cli::TPictureOptions Options;
};
TShot Shoot(const gear::TGearState& State, bool Labels, bool Transparent, bool Fit = false) {
  cli::TPictureFlags flags;
  flags.Labels = Labels;
  flags.Fit = Fit;
  if (Transparent) flags.Background = "transparent";
  TShot shot;
  shot.Options = flags.Check();
  cli::TPictureRenderer renderer(shot.Options);
  renderer.Draw(State, shot.Image);
  shot.Labels = renderer.LastLabels();
  if (Fit) shot.Options.View = gear::FitView(TGearScene(shot.Options.Design).DrawnExtent(), 1, 1);
  return shot;
}

const std::uint8_t* PixelOf(const render::TImage& I, int X, int Y) {
  return &I.Rgba[(static_cast<std::size_t>(Y) * I.Width + X) * 4];
}

// Each part's name is drawn, in a box of its own, beside a point on that
// part's own pixels; the main rod's point is the middle of the rod between
// the poses' crank pin and crosshead.
TEST(PartNames, RenderLabelsNameEveryPartBesideItsOwnPixels) {
  const gear::TGearState states[] = {{60, -150}, {200, 200}, {300, 0}};
  for (const gear::TGearState& state : states) {
    SCOPED_TRACE("crank " + std::to_string(state.CrankAngle) + ", position " + std::to_string(state.Position));
    const TShot named = Shoot(state, true, false);
    const TShot plain = Shoot(state, false, false);
    const TShot bare = Shoot(state, false, true);  // alpha: where the gear is
    const overlay::TLabelLayout& labels = named.Labels;
    ASSERT_EQ(labels.Count, parts::kPartCount);
    const overlay::TTextAtlas text(overlay::TextPixels(named.Image.Height));
    std::set<int> parts;
    for (std::size_t i = 0; i < labels.Count; ++i) {
      const overlay::TLabelBox& b = labels.Boxes[i];
      const char* name = parts::PartNames()[static_cast<std::size_t>(b.Part)].Name;
      SCOPED_TRACE(name);
      parts.insert(b.Part);
      // The anchor lies on the gear's pixels (within two pixels).
      bool onGear = false;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          const int x = static_cast<int>(b.Anchor.X) + dx, y = static_cast<int>(b.Anchor.Y) + dy;
          if (x >= 0 && y >= 0 && x < bare.Image.Width && y < bare.Image.Height && PixelOf(bare.Image, x, y)[3] == 255)
            onGear = true;
        }
      EXPECT_TRUE(onGear) << "anchor " << b.Anchor.X << ", " << b.Anchor.Y << " is not on the gear";
      // The box is near it, inside the picture and wide enough for the name.
      const double dx = std::max({b.Left - b.Anchor.X, 0.0, b.Anchor.X - b.Right});
      const double dy = std::max({b.Top - b.Anchor.Y, 0.0, b.Anchor.Y - b.Bottom});
      EXPECT_LE(std::hypot(dx, dy), 10.0 * text.LineHeight());
      EXPECT_GE(b.Left, 0);
      EXPECT_LE(b.Right, named.Image.Width);
      EXPECT_GE(b.Right - b.Left, text.Width(name));
      // Its text is drawn: white glyph pixels inside the box, none there without the names.
      int white = 0;
      for (int y = b.Top; y < b.Bottom; ++y)
        for (int x = b.Left; x < b.Right; ++x) {
          const std::uint8_t* p = PixelOf(named.Image, x, y);
          const std::uint8_t* q = PixelOf(plain.Image, x, y);
          if (p[0] > 230 && p[1] > 230 && p[2] > 230 && !(q[0] > 230 && q[1] > 230 && q[2] > 230)) ++white;
        }
      EXPECT_GT(white, 3 * static_cast<int>(std::string(name).size())) << "too few text pixels";
      for (std::size_t k = 0; k < i; ++k)
        EXPECT_FALSE(overlay::Overlap(b, labels.Boxes[k]))
            << "overlaps " << parts::PartNames()[static_cast<std::size_t>(labels.Boxes[k].Part)].Name;
    }
    EXPECT_EQ(parts.size(), parts::kPartCount);
    // The main rod's anchor from the poses' joints.
    gear::TJoints j;
    gear::MakeMotion(gear::TKinematics::Approximate, gear::BuiltInDesign())->Pose(state.CrankAngle, state.Position, j);
    const overlay::TPixel mid = overlay::ToPixel(0.5 * (j.CrankPin.X + j.Crosshead.X), 0.5 * (j.CrankPin.Y + j.Crosshead.Y),
                                                 named.Image.Width, named.Image.Height, named.Options.View);
    for (std::size_t i = 0; i < labels.Count; ++i)
      if (labels.Boxes[i].Part == static_cast<int>(TPart::MainRod)) {
        EXPECT_NEAR(labels.Boxes[i].Anchor.X, mid.X, 0.5);
        EXPECT_NEAR(labels.Boxes[i].Anchor.Y, mid.Y, 0.5);
      }
  }
}

// The names are the built-in kind of gear's: a linkage of another kind is
// refused with one line naming the flag, and no picture is written.
TEST(PartNames, RenderLabelsRefusesALinkageOfAnotherKind) {
  const std::string out = testing::TempDir() + "/part-names-linkage.png";
  std::remove(out.c_str());
  const testing_support::TProgramRun run = testing_support::RunProgram(
      VALVEGEAR_PROGRAM, {"render", "-o", out, "--labels", "--design", VALVEGEAR_SOURCE_DIR "/docs/example-linkage.json"});
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_EQ(run.Err.rfind("valvegear: --labels: ", 0), 0u) << run.Err;
  EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
  EXPECT_FALSE(std::ifstream(out).good());
}

// On a transparent background the slot outlines carry an edge of their own
// grey, which the window's background does not show.
TEST(PartNames, TransparentBackgroundEdgesTheSlotOutlines) {
  const TShot shot = Shoot({0, 0}, false, true);
  const gear::TDesign& d = gear::BuiltInDesign();
  const auto edge = static_cast<int>(std::lround(style::kSlotEdge.R * 255));
  // Along the outer edge of the fixed slot behind the rear wheel (90° to 180°).
  int edged = 0, looked = 0;
  for (int deg = 100; deg <= 170; deg += 5) {
    const double a = deg * 3.14159265358979323846 / 180;
    const overlay::TPixel p = overlay::ToPixel(-2 * d.AxleSpacing + 1.4 * d.WheelRadius * std::cos(a),
                                               1.4 * d.WheelRadius * std::sin(a), shot.Image.Width, shot.Image.Height,
                                               shot.Options.View);
    ++looked;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const std::uint8_t* px = PixelOf(shot.Image, static_cast<int>(p.X) + dx, static_cast<int>(p.Y) + dy);
        if (px[3] > 200 && std::abs(px[0] - edge) < 30 && std::abs(px[1] - edge) < 30 && std::abs(px[2] - edge) < 30) {
          ++edged;
          dy = dx = 2;
        }
      }
  }
  EXPECT_EQ(edged, looked);
}

// The readout's cut-off is the events command's (the window's kinematics),
// its speed the window's clock: the start step 50 times a second.
TEST(Readout, AgreesWithEventsAndTheClock) {
  analysis::TReadoutSource source(gear::BuiltInDesign(), gear::TKinematics::Approximate);
  analysis::TReadout readout;
  for (const int position : {-150, 200}) {
    source.Fill(60, position, gear::kStartDegreesPerSecond, readout);
    ASSERT_EQ(readout.Count, 5);
    const testing_support::TProgramRun run = testing_support::RunProgram(
        VALVEGEAR_PROGRAM, {"events", "--kinematics", "approximate", "--positions", std::to_string(position),
                            "--format", "csv"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    std::istringstream lines(run.Out);
    std::string line, cutoffs[2];
    std::getline(lines, line);  // the heading: the cut-off's column found by its name
    int column = 0;
    {
      std::istringstream names(line);
      std::string name;
      while (std::getline(names, name, ',') && name != "cutoff_pct") ++column;
      ASSERT_EQ(name, "cutoff_pct") << line;
    }
    for (std::string& cutoff : cutoffs) {
      std::getline(lines, line);
      std::istringstream cells(line);
      for (int i = 0; i <= column; ++i) std::getline(cells, cutoff, ',');
      cutoff = analysis::FixedText(std::stod(cutoff), 2);
    }
    const std::string reverser = readout.Lines[1];
    EXPECT_NE(reverser.find("cut-off " + cutoffs[0] + " % / " + cutoffs[1] + " %"), std::string::npos) << reverser;
    EXPECT_NE(reverser.find(gear::RunningWord(position)), std::string::npos) << reverser;
  }
  // 3.10344° a tick, 50 ticks a second: 25.86 turns a minute; on wheels of
  // 1.2 m, 25.86 / 60 × π × 1.2 × 3.6 = 5.85 km/h.
  EXPECT_STREQ(readout.Lines[0], "crank 60.0°");
  EXPECT_STREQ(readout.Lines[2], "speed 25.9 turns/min, 5.8 km/h");
  EXPECT_NEAR(analysis::RoadSpeedKmh(60, 500), 60 * 3.14159265358979 * 1.0 * 3.6 / 60 * 1.0, 1e-9);
}

// Which port takes steam and which exhausts, from the analysis window's
// live openings.
TEST(Readout, PortsFollowTheLiveOpenings) {
  analysis::TReadoutSource source(gear::BuiltInDesign(), gear::TKinematics::Approximate);
  analysis::TReadout readout;
  int steam = 0, exhaust = 0;
  for (int crank = 0; crank < 360; crank += 15) {
    source.Fill(crank, -300, 0, readout);
    const analysis::TLiveFigures live = source.View().Live(crank);
    for (const bool front : {true, false}) {
      const std::string line = readout.Lines[front ? 3 : 4];
      const analysis::TOpenings& o = front ? live.Front : live.Back;
      const char* word = o.Steam > 0 ? "steam in" : o.Exhaust > 0 ? "exhaust" : "closed";
      EXPECT_NE(line.find(word), std::string::npos) << crank << "°: " << line;
      steam += o.Steam > 0;
      exhaust += o.Exhaust > 0;
    }
  }
  EXPECT_GT(steam, 0);
  EXPECT_GT(exhaust, 0);
}

}  // namespace
