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
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "Catalogue.h"
#include "DesignFile.h"
#include "GearLinkage.h"
#include "Motion.h"
#include "Plan.h"
#include "Solver.h"
#include "PartPlaces.h"
#include "FramesPlan.h"
#include "GearScene.h"
#include "OffscreenRenderer.h"
#include "Picture.h"
#include "Readout.h"
#include "RunProgram.h"
#include "ScaledDesign.h"
#include "Style.h"
#include "ViewOverlay.h"

namespace {

using parts::TPart;

std::string GlossarySection() {
  std::ifstream in(VALVEGEAR_SOURCE_DIR "/docs/architecture.md");
  std::stringstream text;
  text << in.rdbuf();
  const std::string doc = text.str();
  const std::size_t glossary = doc.find("## Glossary of the parts");
  if (glossary == std::string::npos) return "";
  return doc.substr(glossary, doc.find("\n## ", glossary + 1) - glossary);
}

std::set<std::string> TableNames() {
  std::set<std::string> names;
  for (const parts::TPartName& name : parts::PartNames()) names.insert(name.Name);
  return names;
}

TEST(PartNames, EveryNameIsAPartOfTheGlossary) {
  const std::string section = GlossarySection();
  ASSERT_FALSE(section.empty());
  std::set<std::string> seen;
  for (const parts::TPartName& name : parts::PartNames()) {
    EXPECT_NE(section.find(name.Name), std::string::npos) << name.Name << " is not in the glossary";
    EXPECT_TRUE(seen.insert(name.Name).second) << name.Name << " twice";
    EXPECT_GT(std::string(name.Does).size(), 10u) << name.Name;
  }
  // Every shipped gear's names too: the table's, or a cell of the glossary's
  // table of the other gears' parts.
  const std::set<std::string> table = TableNames();
  for (const linkage::TShippedGear& shipped : linkage::ShippedGears()) {
    const auto plan = gear::PlanOf(gear::LoadDesignFile(shipped.Name));
    std::vector<std::string> names = plan->DrawnLabels;
    for (const linkage::TPlanBody& body : plan->Bodies)
      if (body.Style.Kind != linkage::TStyleKind::Hidden) names.push_back(body.Label);
    for (const std::string& name : names)
      EXPECT_TRUE(table.count(name) || section.find("| " + name + " |") != std::string::npos)
          << shipped.Name << ": " << name << " is not a part of the glossary";
  }
}

// The built-in gear's own files name their parts as the table does: a copy
// of one, drawn as a linkage, shows the same names as the built-in gear.
TEST(PartNames, TheBuiltInGearsFilesUseTheTablesNames) {
  const std::set<std::string> table = TableNames();
  for (const char* name : {"built-in", "built-in-inside"}) {
    const auto plan = gear::PlanOf(gear::LoadDesignFile(name));
    for (const linkage::TPlanBody& body : plan->Bodies)
      EXPECT_EQ(table.count(body.Label), 1u) << name << ": " << body.Name << " is shown as \"" << body.Label << "\"";
    for (const std::string& label : plan->DrawnLabels) EXPECT_EQ(table.count(label), 1u) << name << ": " << label;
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
  // A linkage's places, from its scene's drawing: the scalable fixture's
  // main rod (75 mm wide at its own values) and its crosshead's block.
  render::TOffscreenRenderer context{64, 64};
  ASSERT_TRUE(context.Valid());
  const auto file = std::make_shared<const linkage::TLinkageFile>(linkage::ReadLinkage(testing_support::kScalableLinkage));
  for (const double k : {1.0, 0.001, 160.0}) {
    std::vector<double> values;
    for (const auto& p : file->Parameters) values.push_back(p.Unit == "mm" && p.Name != "lap" ? k * p.Value : p.Value);
    const gear::TDesign d = gear::LinkageDesign(file, values, "scalable");
    TGearScene scene(d, gear::TKinematics::Exact);
    scene.MoveTo({30, 0});
    parts::TPartPlaces places;
    scene.PlaceParts(30, places);
    const linkage::TPlan& plan = scene.Linkage()->Plan();
    const linkage::TPose& pose = *scene.LastLinkagePose();
    auto at = [&](const char* Point) {
      const linkage::TXY& p = pose.Points[static_cast<std::size_t>(plan.FindPoint(Point))];
      return gear::TXY{p.X, p.Y};
    };
    const gear::TXY rod = [&] {
      const gear::TXY a = at("main_rod.big_end"), b = at("main_rod.small_end");
      const double l = std::hypot(b.X - a.X, b.Y - a.Y), across = 0.45 * 75 * k / l;
      return gear::TXY{a.X + 0.6 * (b.X - a.X) - across * (b.Y - a.Y), a.Y + 0.6 * (b.Y - a.Y) + across * (b.X - a.X)};
    }();
    const gear::TXY block{at("crosshead.pin").X, at("crosshead.pin").Y + 0.9 * scene.Sizes().CrossheadHalfHeight};
    for (const auto& c : {std::make_pair(rod, "main_rod"), std::make_pair(block, "crosshead")}) {
      const int part = parts::PartAt(places, c.first.X, c.first.Y);
      ASSERT_GE(part, 0) << c.second << " ×" << k;
      EXPECT_EQ(places.Names[static_cast<std::size_t>(part)], scene.Linkage()->Plan().Bodies[static_cast<std::size_t>(plan.FindBody(c.second))].Label)
          << c.second << " ×" << k;
    }
  }
}

/// The picture of a state offscreen, with or without the names, on a
/// transparent background or the window's.
struct TShot {
  render::TImage Image;
  overlay::TLabelLayout Labels;    ///< its names' pointers died with the renderer: read Names
  std::vector<std::string> Names;  ///< the name of each box of Labels
  cli::TPictureOptions Options;
};

/// A picture of each of States from one renderer (one context, one fit).
std::vector<TShot> ShootEach(const std::vector<gear::TGearState>& States, bool Labels, bool Transparent,
                             bool Fit = false, const std::string& Design = "") {
  cli::TPictureFlags flags;
  flags.Labels = Labels;
  flags.Fit = Fit;
  flags.Design = Design;
  if (Transparent) flags.Background = "transparent";
  const cli::TPictureOptions options = flags.Check();
  cli::TPictureRenderer renderer(options);
  std::vector<TShot> shots(States.size());
  for (std::size_t s = 0; s < States.size(); ++s) {
    TShot& shot = shots[s];
    shot.Options = options;
    renderer.Draw(States[s], shot.Image);
    shot.Labels = renderer.LastLabels();
    for (std::size_t i = 0; i < shot.Labels.Count; ++i) {
      shot.Names.emplace_back(shot.Labels.Boxes[i].Name);
      shot.Labels.Boxes[i].Name = nullptr;
    }
    shot.Options.View = renderer.View();
  }
  return shots;
}

TShot Shoot(const gear::TGearState& State, bool Labels, bool Transparent, bool Fit = false,
            const std::string& Design = "") {
  return ShootEach({State}, Labels, Transparent, Fit, Design).front();
}

const std::uint8_t* PixelOf(const render::TImage& I, int X, int Y) {
  return &I.Rgba[(static_cast<std::size_t>(Y) * I.Width + X) * 4];
}

/// Each name of Named laid out: its anchor on the gear's pixels (those Bare,
/// on a transparent background, covers), its box near the anchor, inside the
/// picture and wide enough for the name, the name's white text drawn in it
/// (where Plain, without the names, has none), and no box over another.
void ExpectEachNameBesideItsAnchor(const TShot& Named, const TShot& Plain, const TShot& Bare) {
  const overlay::TLabelLayout& labels = Named.Labels;
  const overlay::TTextAtlas text(overlay::TextPixels(Named.Image.Height));
  for (std::size_t i = 0; i < labels.Count; ++i) {
    const overlay::TLabelBox& b = labels.Boxes[i];
    const char* name = Named.Names[i].c_str();
    SCOPED_TRACE(name);
    // The anchor lies on the gear's pixels (within two pixels).
    bool onGear = false;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        const int x = static_cast<int>(b.Anchor.X) + dx, y = static_cast<int>(b.Anchor.Y) + dy;
        if (x >= 0 && y >= 0 && x < Bare.Image.Width && y < Bare.Image.Height && PixelOf(Bare.Image, x, y)[3] == 255)
          onGear = true;
      }
    EXPECT_TRUE(onGear) << "anchor " << b.Anchor.X << ", " << b.Anchor.Y << " is not on the gear";
    // The box is near it, inside the picture and wide enough for the name.
    const double dx = std::max({b.Left - b.Anchor.X, 0.0, b.Anchor.X - b.Right});
    const double dy = std::max({b.Top - b.Anchor.Y, 0.0, b.Anchor.Y - b.Bottom});
    EXPECT_LE(std::hypot(dx, dy), 10.0 * text.LineHeight());
    EXPECT_GE(b.Left, 0);
    EXPECT_LE(b.Right, Named.Image.Width);
    EXPECT_GE(b.Right - b.Left, text.Width(name));
    // Its text is drawn: white glyph pixels inside the box, none there without the names.
    int white = 0;
    for (int y = b.Top; y < b.Bottom; ++y)
      for (int x = b.Left; x < b.Right; ++x) {
        const std::uint8_t* p = PixelOf(Named.Image, x, y);
        const std::uint8_t* q = PixelOf(Plain.Image, x, y);
        if (p[0] > 230 && p[1] > 230 && p[2] > 230 && !(q[0] > 230 && q[1] > 230 && q[2] > 230)) ++white;
      }
    EXPECT_GT(white, 3 * static_cast<int>(std::string(name).size())) << "too few text pixels";
    for (std::size_t k = 0; k < i; ++k)
      EXPECT_FALSE(overlay::Overlap(b, labels.Boxes[k])) << "overlaps " << Named.Names[k];
  }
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
    ExpectEachNameBesideItsAnchor(named, plain, bare);
    std::set<int> parts;
    for (std::size_t i = 0; i < labels.Count; ++i) {
      parts.insert(labels.Boxes[i].Part);
      EXPECT_EQ(named.Names[i], parts::PartNames()[static_cast<std::size_t>(labels.Boxes[i].Part)].Name);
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

/// How far from body B, as the solver posed it, a point on its drawn pixels
/// may lie: its distance from the nearest line between two of its points (a
/// slot's centre left out, as no arm is drawn to it, unless arms start
/// there, at the first point) or from its origin, less the drawn half width
/// of its style; for a wheel, from the middle of its tyre; for a curved
/// slot, from the middle of its band; for a valve or a crosshead, from its
/// rod too, along its line to its case. Millimetres, 0 or less on the body.
double OffBody(const linkage::TPlan& Plan, const linkage::TPose& Pose, int B, const linkage::TXY& At) {
  const linkage::TPlanBody& body = Plan.Bodies[static_cast<std::size_t>(B)];
  const linkage::TPlacement& place = Pose.Bodies[static_cast<std::size_t>(B)];
  auto distance = [](const linkage::TXY& P, const linkage::TXY& A, const linkage::TXY& Q) {
    const double dx = Q.X - A.X, dy = Q.Y - A.Y, len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((P.X - A.X) * dx + (P.Y - A.Y) * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(P.X - (A.X + t * dx), P.Y - (A.Y + t * dy));
  };
  if (body.Style.Kind == linkage::TStyleKind::Wheel) {
    const double r = body.Style.Radius > 0 ? body.Style.Radius : Plan.WheelRadius;
    return std::fabs(std::hypot(At.X - place.X, At.Y - place.Y) - r * 1.025) - r * 0.025;
  }
  std::vector<linkage::TXY> points = {{place.X, place.Y}};
  for (const int p : body.Points) {
    bool centre = false;
    for (const int s : body.Slots)
      centre |= p != body.Points.front() && Plan.Slots[static_cast<std::size_t>(s)].Curved &&
                Plan.Slots[static_cast<std::size_t>(s)].Centre == p;
    if (!centre) points.push_back(Pose.Points[static_cast<std::size_t>(p)]);
  }
  double nearest = 1e300;
  for (std::size_t i = 0; i < points.size(); ++i)
    for (std::size_t k = i; k < points.size(); ++k) nearest = std::min(nearest, distance(At, points[i], points[k]));
  // A valve's spindle, a crosshead's piston rod: from its point along its
  // line as far as the far end of its case.
  const bool valve = body.Style.Kind == linkage::TStyleKind::Valve;
  if (valve || body.Style.Kind == linkage::TStyleKind::Crosshead) {
    const int from = valve ? Plan.ValvePoint : Plan.PistonPoint;
    const linkage::TXY line = valve ? Plan.ValveLine : Plan.PistonLine;
    for (const linkage::TPlanBody& other : Plan.Bodies)
      if (other.Style.Kind == (valve ? linkage::TStyleKind::ValveChest : linkage::TStyleKind::Cylinder) &&
          Plan.Points[static_cast<std::size_t>(from)].Body == B) {
        const linkage::TXY& a = Pose.Points[static_cast<std::size_t>(from)];
        const linkage::TXY& f = Pose.Points[static_cast<std::size_t>(Plan.FindPoint(other.Name + ".front"))];
        const double reach = (f.X - a.X) * line.X + (f.Y - a.Y) * line.Y;
        nearest = std::min(nearest, distance(At, a, {a.X + reach * line.X, a.Y + reach * line.Y}));
      }
  }
  double half = body.Style.Width > 0 ? body.Style.Width / 2 : 37.5;  // the widest default bar, a main rod's
  switch (body.Style.Kind) {
    case linkage::TStyleKind::Crosshead:
      half = std::hypot(150.0, 80.0);
      break;
    case linkage::TStyleKind::Cylinder:
      half = body.Style.Radius > 0 ? body.Style.Radius : 200;
      break;
    case linkage::TStyleKind::ValveChest:
      half = body.Style.Radius > 0 ? body.Style.Radius : 100;
      break;
    case linkage::TStyleKind::Bracket:
      half = 70;
      break;
    case linkage::TStyleKind::SlottedLink:
      half = 50;
      for (const int s : body.Slots) {
        const linkage::TPlanSlot& slot = Plan.Slots[static_cast<std::size_t>(s)];
        if (!slot.Curved) continue;
        const linkage::TXY& c = Pose.Points[static_cast<std::size_t>(slot.Centre)];
        nearest = std::min(nearest, std::fabs(std::hypot(At.X - c.X, At.Y - c.Y) - slot.Radius));
      }
      break;
    default:
      break;
  }
  return nearest - half;
}

// Every shipped gear drawn as a linkage: each body drawn (and each drawn
// rod) has its name beside it, and each body's name points at a place on
// that body as the solver poses it.
TEST(PartNames, RenderLabelsNameEveryBodyOfEveryShippedGear) {
  for (const linkage::TShippedGear& shipped : linkage::ShippedGears()) {
    SCOPED_TRACE(shipped.Name);
    const gear::TDesign design = gear::LoadDesignFile(shipped.Name);
    const auto plan = gear::PlanOf(design);
    const auto motion = gear::MakeMotion(gear::TKinematics::Exact, design);
    const std::vector<gear::TGearState> states = {{60, static_cast<float>(0.6 * plan->ReverserMin)},
                                                  {250, static_cast<float>(0.5 * plan->ReverserMax)}};
    const std::vector<TShot> namedShots = ShootEach(states, true, false, true, shipped.Name);
    const std::vector<TShot> plainShots = ShootEach(states, false, false, true, shipped.Name);
    const std::vector<TShot> bareShots = ShootEach(states, false, true, true, shipped.Name);
    for (std::size_t s = 0; s < states.size(); ++s) {
      const gear::TGearState& state = states[s];
      SCOPED_TRACE("crank " + std::to_string(state.CrankAngle) + ", position " + std::to_string(state.Position));
      const TShot& named = namedShots[s];
      ExpectEachNameBesideItsAnchor(named, plainShots[s], bareShots[s]);
      gear::TJoints joints;
      motion->Pose(state.CrankAngle, state.Position, joints);
      ASSERT_NE(motion->LinkagePose(), nullptr);
      const linkage::TPose& pose = *motion->LinkagePose();
      std::size_t drawn = plan->DrawnLabels.size();
      for (std::size_t b = 0; b < plan->Bodies.size(); ++b) {
        if (plan->Bodies[b].Style.Kind == linkage::TStyleKind::Hidden) continue;
        ++drawn;
        // A box of the body's name whose anchor lies on this body (wheels
        // alike share a name: each has its own box).
        const std::string& label = plan->Bodies[b].Label;
        double best = 1e300;
        for (std::size_t i = 0; i < named.Labels.Count; ++i) {
          const overlay::TLabelBox& box = named.Labels.Boxes[i];
          if (label != named.Names[i]) continue;
          const gear::TXY at =
              overlay::FromPixel(box.Anchor, named.Image.Width, named.Image.Height, named.Options.View);
          best = std::min(best, OffBody(*plan, pose, static_cast<int>(b), {at.X, at.Y}));
        }
        // Within a pixel of the body (about 10 mm in these fitted views).
        EXPECT_LE(best, 10.0) << plan->Bodies[b].Name << " (\"" << label << "\")";
      }
      EXPECT_EQ(named.Labels.Count, drawn);
    }
  }
}

// The command line draws the names and the readout of a linkage too: a
// picture, exit 0, nothing on standard error, and the names change it; and
// frames of them.
TEST(PartNames, RenderLabelsAndReadoutTakeALinkageFile) {
  // Names of this process's own: other test runs may share the folder.
  const std::string own = testing::TempDir() + "/part-names-linkage-" + std::to_string(getpid());
  const std::string plain = own + "-plain.png";
  const std::string named = own + ".png";
  const std::string example = VALVEGEAR_SOURCE_DIR "/docs/example-linkage.json";
  const testing_support::TProgramRun without =
      testing_support::RunProgram(VALVEGEAR_PROGRAM, {"render", "-o", plain, "--design", example});
  const testing_support::TProgramRun with = testing_support::RunProgram(
      VALVEGEAR_PROGRAM, {"render", "-o", named, "--labels", "--readout", "--design", example});
  ASSERT_EQ(without.ExitCode, 0) << without.Err;
  EXPECT_EQ(with.ExitCode, 0) << with.Err;
  EXPECT_EQ(with.Err, "");
  auto bytes = [](const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_GT(bytes(named).size(), 1000u);
  EXPECT_NE(bytes(plain), bytes(named));
  // frames too, a shipped gear of its own names.
  const std::string dir = own + "-frames/";
  const testing_support::TProgramRun frames =
      testing_support::RunProgram(VALVEGEAR_PROGRAM, {"frames", "-o", dir, "--labels", "--readout", "--design", "joy",
                                                      "--frames-per-turn", "2", "--jobs", "1", "--force"});
  EXPECT_EQ(frames.ExitCode, 0) << frames.Err;
  EXPECT_GT(bytes(dir + "frame_00001.png").size(), 1000u);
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

// The readout's cut-off is the events command's (in the kinematics the view
// draws with), its position as given, its speed the window's clock (the
// start step 50 times a second) on the gear's own wheels: the built-in gear
// and linkages of the catalogue, whose positions run over fractions.
TEST(Readout, AgreesWithEventsAndTheClock) {
  const struct {
    const char* Design;  // "" for the built-in one
    gear::TKinematics Kinematics;
    double Positions[2];
    const char* PositionTexts[2];
    const char* ReadoutTexts[2];  // with the digits of the window's steps, as its caption
  } cases[] = {
      {"", gear::TKinematics::Approximate, {-150, 200}, {"-150", "200"}, {"-150", "200"}},
      {"stephenson-open", gear::TKinematics::Exact, {-0.6, 0.5}, {"-0.6", "0.5"}, {"-0.600", "0.500"}},
      {"baker", gear::TKinematics::Exact, {-1, 0.25}, {"-1", "0.25"}, {"-1.000", "0.250"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(*c.Design ? c.Design : "built-in");
    const gear::TDesign design = *c.Design ? gear::LoadDesignFile(c.Design) : gear::BuiltInDesign();
    analysis::TReadoutSource source(design, c.Kinematics);
    analysis::TReadout readout;
    for (int k = 0; k < 2; ++k) {
      const double position = c.Positions[k];
      source.Fill(60, position, gear::kStartDegreesPerSecond, readout);
      ASSERT_EQ(readout.Count, 5);
      std::vector<std::string> args = {"events", "--positions", c.PositionTexts[k], "--format", "csv"};
      if (*c.Design)
        args.insert(args.end(), {"--design", c.Design});
      else
        args.insert(args.end(), {"--kinematics", "approximate"});
      const testing_support::TProgramRun run = testing_support::RunProgram(VALVEGEAR_PROGRAM, args);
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
      EXPECT_EQ(
          reverser.rfind(std::string("reverser ") + c.ReadoutTexts[k] + ": " + gear::RunningWord(position) + ", ", 0),
          0u)
          << reverser;
      EXPECT_NE(reverser.find("cut-off " + cutoffs[0] + " % / " + cutoffs[1] + " %"), std::string::npos) << reverser;
    }
    // 3.10344° a tick, 50 ticks a second: 25.86 turns a minute; on the
    // built-in gear's wheels of 1.2 m, 25.86 / 60 × π × 1.2 × 3.6 = 5.85 km/h.
    EXPECT_STREQ(readout.Lines[0], "crank 60.0°");
    const double wheelRadius = *c.Design ? gear::PlanOf(design)->WheelRadius : 600;
    char speed[64];
    std::snprintf(speed, sizeof speed, "speed 25.9 turns/min, %.1f km/h",
                  25.8620 / 60 * 3.14159265358979 * 2 * wheelRadius / 1000 * 3.6);
    EXPECT_STREQ(readout.Lines[2], speed);
  }
  EXPECT_NEAR(analysis::RoadSpeedKmh(60, 500), 60 * 3.14159265358979 * 1.0 * 3.6 / 60 * 1.0, 1e-9);
}

// Which port takes steam and which exhausts, from the analysis window's
// live openings, for the built-in gear and linkages of the catalogue.
TEST(Readout, PortsFollowTheLiveOpenings) {
  for (const char* name : {"", "joy", "southern"}) {
    SCOPED_TRACE(*name ? name : "built-in");
    const gear::TDesign design = *name ? gear::LoadDesignFile(name) : gear::BuiltInDesign();
    analysis::TReadoutSource source(design, *name ? gear::TKinematics::Exact : gear::TKinematics::Approximate);
    analysis::TReadout readout;
    int steam = 0, exhaust = 0;
    for (int crank = 0; crank < 360; crank += 15) {
      source.Fill(crank, design.ReverserMin, 0, readout);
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
}

}  // namespace

namespace {

// The readout of `frames` gives the animation's own speed: a turn of its
// frames at its frame rate; at --fps alone that is the window's start speed.
TEST(Readout, FramesGiveTheAnimationsSpeed) {
  cli::TFramesArgs args;
  args.Output = testing::TempDir() + "/readout-frames/";
  args.Picture.Readout = true;
  args.FramesPerTurn = 36;
  EXPECT_DOUBLE_EQ(cli::MakePlan(args).Picture.ReadoutDegreesPerSecond, 50.0 * 360 / 36);
  args.FramesPerTurn.reset();
  args.Fps = 25;
  const cli::TPlan plan = cli::MakePlan(args);
  EXPECT_TRUE(plan.Picture.Readout);
  EXPECT_NEAR(plan.Picture.ReadoutDegreesPerSecond, gear::kStartDegreesPerSecond, 0.01 * gear::kStartDegreesPerSecond);
  EXPECT_DOUBLE_EQ(plan.Picture.ReadoutDegreesPerSecond, 25.0 * 360 / static_cast<double>(plan.States.size()));
}

}  // namespace
