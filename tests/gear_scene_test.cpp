// The scene that draws every frame: its parts are built from the design it is
// given, and in exact kinematics the rods are drawn between the solved joints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "ChangedDesign.h"
#include "DrawnParts.h"
#include "GearScene.h"
#include "GlCapture.h"
#include "OffscreenRenderer.h"

namespace {

using parts::TXY;

/// How many drawn vertices lie at Radius from P, within 0.02 mm.
int VerticesAt(const std::vector<gltest::TPrimitive>& Primitives, TXY P, double Radius) {
  int n = 0;
  for (const auto& prim : Primitives)
    for (const auto& v : prim.Vertices)
      if (std::fabs(parts::Dist(P, v) - Radius) < 0.02) ++n;
  return n;
}

// Every rod of the valve gear ends in an eye (hole 25, outer edge 50) centred
// on its pin, and those pins are the joints the motion reports: the solver's
// in exact kinematics, the scheme's own points (what `poses` writes) in the
// approximate one. The scheme's die block is not a rod's end: it sits on the
// link's straight line, off the radius rod. The wheels' rims stand at the
// design's radius about the three axles, and the radius rod's eye stands the
// design's upper arm from the lever's top eye: a part built
// with another dimension than the design's would draw off these places.
void ExpectRodsOnTheJoints(gear::TKinematics Kinematics, const gear::TDesign& Design) {
  gltest::TGlCapture cap;
  Trigo.Degrees = true;
  TGearScene scene(Design, Kinematics);
  auto motion = gear::MakeMotion(Kinematics, Design);
  const bool exact = Kinematics == gear::TKinematics::Exact;
  for (float position : {-300.0f, -40.0f, 0.0f, 150.0f, 300.0f}) {
    for (float angle : {0.0f, 77.0f, 180.0f, 301.5f}) {
      SCOPED_TRACE(testing::Message() << "position " << position << " angle " << angle);
      const auto drawn = cap.Record([&] { scene.DrawMechanism(TGearState{angle, position}); });
      gear::TJoints j;
      motion->Pose(angle, position, j);
      std::vector<const gear::TXY*> pins = {&j.RadiusRodPin,     &j.TailEnd,  &j.LeverTop,
                                            &j.LeverFoot,        &j.CrossheadArmFoot,
                                            &j.LinkFoot,         &j.LiftingArmEnd,
                                            &j.ReturnCrankPin};
      if (exact) pins.push_back(&j.DieBlock);
      for (const gear::TXY* pin : pins) {
        const TXY p{pin->X, pin->Y};
        EXPECT_GE(VerticesAt(drawn, p, 25), 30) << "no eye's hole about " << p.X << ", " << p.Y;
        EXPECT_GE(VerticesAt(drawn, p, 50), 30) << "no eye's rim about " << p.X << ", " << p.Y;
      }
      for (int axle = 0; axle < 3; ++axle) {
        const TXY centre{-axle * Design.AxleSpacing, 0};
        EXPECT_GE(VerticesAt(drawn, centre, Design.WheelRadius), 30)
            << "no rim of radius " << Design.WheelRadius << " about axle " << axle;
      }
      const TXY top{j.LeverTop.X, j.LeverTop.Y};
      EXPECT_NEAR(parts::Dist(top, TXY{j.RadiusRodPin.X, j.RadiusRodPin.Y}), Design.LeverUpperArm, 0.05);
      EXPECT_NEAR(parts::Dist(top, TXY{j.LeverFoot.X, j.LeverFoot.Y}), Design.Lever, 0.05);
    }
  }
}

TEST(GearSceneTest, ExactKinematicsDrawsTheRodsBetweenTheSolvedJoints) {
  ExpectRodsOnTheJoints(gear::TKinematics::Exact, gear::BuiltInDesign());
}

TEST(GearSceneTest, AChangedDesignIsDrawnWithItsOwnDimensions) {
  ExpectRodsOnTheJoints(gear::TKinematics::Exact, testing_support::EveryFieldChanged());
}

TEST(GearSceneTest, ApproximateJointsAreWhereTheWindowDrawsTheRods) {
  ExpectRodsOnTheJoints(gear::TKinematics::Approximate, gear::BuiltInDesign());
}

// The box the parts cover as the gear moves: every vertex that GL draws in
// frames over the turn at positions across the range lies within it, and it
// is no bigger than they are; it follows the design (a longer axle spacing
// moves the rear wheel back by twice as much).
gear::TExtent RecordedExtent(gltest::TGlCapture& Cap, TGearScene& Scene) {
  gear::TExtent e;
  const gear::TDesign& d = Scene.Design();
  for (double position : {d.ReverserMin, -150.0, -52.5, -40.0, 0.0, 75.0, 150.0, d.ReverserMax}) {
    for (float angle = 0; angle < 360; angle += 2.5f) {
      const auto drawn = Cap.Record([&] { Scene.DrawMechanism(TGearState{angle, static_cast<float>(position)}); });
      for (const auto& primitive : drawn)
        for (const auto& v : primitive.Vertices) e.Add(v.X, v.Y);
    }
  }
  return e;
}

TEST(GearSceneTest, TheDrawnExtentHoldsEveryPartAsTheGearMoves) {
  gltest::TGlCapture cap;
  Trigo.Degrees = true;
  for (const gear::TKinematics kinematics : {gear::TKinematics::Approximate, gear::TKinematics::Exact}) {
    SCOPED_TRACE(gear::KinematicsName(kinematics));
    TGearScene scene(gear::BuiltInDesign(), kinematics);
    const gear::TExtent extent = scene.DrawnExtent();
    const gear::TExtent drawn = RecordedExtent(cap, scene);
    ASSERT_FALSE(drawn.Empty());
    // Within the half millimetre the extent is read to; sampled every 10°
    // at 13 positions, it may miss a few mm of a part that sticks out most
    // between its samples.
    EXPECT_LE(extent.Left, drawn.Left + 0.5);
    EXPECT_GE(extent.Right, drawn.Right - 0.5);
    EXPECT_LE(extent.Bottom, drawn.Bottom + 0.5);
    EXPECT_GE(extent.Top, drawn.Top - 0.5);
    EXPECT_GE(extent.Left, drawn.Left - 5);
    EXPECT_LE(extent.Right, drawn.Right + 5);
    EXPECT_GE(extent.Bottom, drawn.Bottom - 5);
    EXPECT_LE(extent.Top, drawn.Top + 5);
    // Measured apart from the frames: the next frame is drawn as before.
    const auto before = cap.Record([&] { scene.DrawMechanism(TGearState{33, 120}); });
    TGearScene fresh(gear::BuiltInDesign(), kinematics);
    fresh.DrawnExtent();
    const auto after = cap.Record([&] { fresh.DrawMechanism(TGearState{33, 120}); });
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
      ASSERT_EQ(before[i].Vertices.size(), after[i].Vertices.size());
      for (std::size_t k = 0; k < before[i].Vertices.size(); ++k) {
        EXPECT_EQ(before[i].Vertices[k].X, after[i].Vertices[k].X);
        EXPECT_EQ(before[i].Vertices[k].Y, after[i].Vertices[k].Y);
      }
    }
  }
  gear::TDesign longer = gear::BuiltInDesign();
  longer.AxleSpacing += 100;
  TGearScene built(gear::BuiltInDesign(), gear::TKinematics::Exact), stretched(longer, gear::TKinematics::Exact);
  EXPECT_NEAR(stretched.DrawnExtent().Left - built.DrawnExtent().Left, -200, 1);
  EXPECT_NEAR(stretched.DrawnExtent().Right, built.DrawnExtent().Right, 1);
}

// Where the gear can reach holds every vertex of every frame, at angles and
// positions between the extent's own frames; its margin is small. Measured a
// few frames at a time it is the same box as measured at once, and the frames
// drawn meanwhile are drawn as without it.
TEST(GearSceneTest, TheReachHoldsEveryFrameAndIsMeasuredPieceByPiece) {
  gltest::TGlCapture cap;
  Trigo.Degrees = true;
  const struct {
    const char* What;
    gear::TDesign Design;
    gear::TKinematics Kinematics;
  } cases[] = {
      {"built-in, approximate", gear::BuiltInDesign(), gear::TKinematics::Approximate},
      {"built-in, exact", gear::BuiltInDesign(), gear::TKinematics::Exact},
      {"every field changed", testing_support::EveryFieldChanged(), gear::TKinematics::Exact},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TGearScene whole(c.Design, c.Kinematics);
    const gear::TExtent reach = whole.ReachExtent();
    const gear::TDesign& d = c.Design;
    gear::TExtent drawn;
    for (double share : {0.0, 0.037, 0.29, 0.5, 0.61, 0.958, 1.0}) {
      const float position = static_cast<float>(d.ReverserMin + share * (d.ReverserMax - d.ReverserMin));
      for (float angle = 0.5f; angle < 360; angle += 3.7f) {
        std::vector<gltest::TPrimitive> frame;
        try {
          frame = cap.Record([&] { whole.DrawMechanism(TGearState{angle, position}); });
        } catch (const gear::TAssemblyError&) {
          continue;
        }
        for (const auto& primitive : frame)
          for (const auto& v : primitive.Vertices) drawn.Add(v.X, v.Y);
      }
    }
    ASSERT_FALSE(drawn.Empty());
    EXPECT_LT(reach.Left, drawn.Left);
    EXPECT_GT(reach.Right, drawn.Right);
    EXPECT_LT(reach.Bottom, drawn.Bottom);
    EXPECT_GT(reach.Top, drawn.Top);
    const double size = std::max(drawn.Right - drawn.Left, drawn.Top - drawn.Bottom);
    EXPECT_LT(drawn.Left - reach.Left, 0.02 * size);
    EXPECT_LT(reach.Top - drawn.Top, 0.02 * size);

    TGearScene pieces(c.Design, c.Kinematics);
    const auto before = cap.Record([&] { pieces.DrawMechanism(TGearState{33, 120}); });
    int calls = 1;
    while (!pieces.MeasureExtent(12)) {
      ++calls;
      // A frame between two pieces is the frame it would be without them.
      const auto between = cap.Record([&] { pieces.DrawMechanism(TGearState{33, 120}); });
      ASSERT_EQ(between.size(), before.size());
      for (std::size_t i = 0; i < before.size(); ++i) {
        ASSERT_EQ(between[i].Vertices.size(), before[i].Vertices.size());
        for (std::size_t k = 0; k < before[i].Vertices.size(); ++k) {
          ASSERT_EQ(between[i].Vertices[k].X, before[i].Vertices[k].X);
          ASSERT_EQ(between[i].Vertices[k].Y, before[i].Vertices[k].Y);
        }
      }
    }
    EXPECT_EQ(calls, 39);  // 468 frames, 12 at a time
    EXPECT_TRUE(pieces.ExtentKnown());
    const gear::TExtent& a = pieces.DrawnExtent();
    const gear::TExtent& b = whole.DrawnExtent();
    EXPECT_EQ(a.Left, b.Left);
    EXPECT_EQ(a.Right, b.Right);
    EXPECT_EQ(a.Bottom, b.Bottom);
    EXPECT_EQ(a.Top, b.Top);
  }
}

// The pixels a box can touch under a view: a box drawn filled by GL, with 4
// samples, through the scene's own view, covers pixels inside PixelsOf, and
// reaches to within a pixel of each of its edges; boxes partly outside the
// view are clipped to it, and a box wholly outside gives none.
TEST(PixelsOf, HoldsWhatGlDrawsOfTheBoxUnderTheView) {
  struct TCase {
    const char* What;
    int Width, Height;
    TViewState View;
    gear::TExtent Box;
  };
  const gear::TExtent gear{-3700, -700, 4300, 1500};
  const TCase cases[] = {
      {"the gear in the start view", 1469, 439, TViewState{}, gear},
      {"zoomed in and panned", 1469, 439, TViewState{0.0021f, 0.37f, -0.2f}, gear},
      {"an odd box in a tall view", 301, 777, TViewState{0.0011f, -0.05f, 0.1f}, {-411.3, 12.7, 90.1, 633.9}},
      {"partly beyond the left and top", 640, 480, TViewState{0.0007f, 1.2f, -0.9f}, gear},
      {"wholly outside", 640, 480, TViewState{0.0007f, 9.0f, 0.0f}, gear},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    render::TOffscreenRenderer gl(render::TRendererOptions{c.Width, c.Height, 4, 24, false});
    ASSERT_TRUE(gl.Valid()) << gl.Error();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    TGearScene::SetView(c.Width, c.Height, c.View);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(1, 1, 1);
    glBegin(GL_QUADS);
    glVertex2d(c.Box.Left, c.Box.Bottom);
    glVertex2d(c.Box.Right, c.Box.Bottom);
    glVertex2d(c.Box.Right, c.Box.Top);
    glVertex2d(c.Box.Left, c.Box.Top);
    glEnd();
    std::vector<std::uint8_t> picture;
    gl.ReadTopDown(picture);
    gear::TPixelBox covered{c.Width, c.Height, 0, 0};
    for (int y = 0; y < c.Height; ++y)
      for (int x = 0; x < c.Width; ++x)
        if (picture[(static_cast<std::size_t>(y) * c.Width + x) * 4] != 0) {
          covered.Left = std::min(covered.Left, x);
          covered.Top = std::min(covered.Top, y);
          covered.Right = std::max(covered.Right, x + 1);
          covered.Bottom = std::max(covered.Bottom, y + 1);
        }
    const gear::TPixelBox box = gear::PixelsOf(c.Box, c.View, c.Width, c.Height, 0);
    if (covered.Empty()) {
      EXPECT_TRUE(box.Empty()) << box.Left << " " << box.Top << " " << box.Right << " " << box.Bottom;
      continue;
    }
    EXPECT_LE(box.Left, covered.Left);
    EXPECT_LE(box.Top, covered.Top);
    EXPECT_GE(box.Right, covered.Right);
    EXPECT_GE(box.Bottom, covered.Bottom);
    EXPECT_GE(box.Left, covered.Left - 1);
    EXPECT_GE(box.Top, covered.Top - 1);
    EXPECT_LE(box.Right, covered.Right + 1);
    EXPECT_LE(box.Bottom, covered.Bottom + 1);
    // A border widens it, within the view.
    const gear::TPixelBox wide = gear::PixelsOf(c.Box, c.View, c.Width, c.Height, 2);
    EXPECT_EQ(wide.Left, std::max(box.Left - 2, 0));
    EXPECT_EQ(wide.Bottom, std::min(box.Bottom + 2, c.Height));
  }
  // No box, no view, or an infinite zoom.
  EXPECT_TRUE(gear::PixelsOf(gear::TExtent{}, TViewState{}, 1469, 439, 2).Empty());
  EXPECT_TRUE(gear::PixelsOf(gear, TViewState{}, 0, 439, 2).Empty());
  const gear::TPixelBox infinite =
      gear::PixelsOf(gear, TViewState{std::numeric_limits<float>::infinity(), 0, 0}, 1469, 439, 2);
  EXPECT_EQ(infinite.Left, 0);
  EXPECT_EQ(infinite.Right, 1469);
}

// A fitted view shows the box whole and centred, touching the margin on the
// side that limits it, in views wider and taller than the box.
TEST(FitView, ShowsTheBoxWholeAndCentredWithTheMargin) {
  struct TCase {
    gear::TExtent Box;
    int Width, Height;
  };
  const TCase cases[] = {
      {{-3700, -700, 4300, 1500}, 1469, 439},  // the gear's shape in the window's view
      {{-3700, -700, 4300, 1500}, 1600, 926},  // full screen below the bars
      {{-3700, -700, 4300, 1500}, 300, 1000},  // a tall, narrow view
      {{10, 20, 30, 4000}, 1469, 439},         // a tall box off the origin
      {{-1, -1, 1, 1}, 1, 1},                  // the smallest view
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Height << " box " << c.Box.Left << ".." << c.Box.Right);
    const TViewState v = gear::FitView(c.Box, c.Width, c.Height);
    // The view's mapping (TGearScene::SetView) of a point to −1 … 1.
    const double aspect = static_cast<double>(c.Height) / c.Width;
    auto ndcX = [&](double X) { return aspect * (v.PanX + v.Scale * X); };
    auto ndcY = [&](double Y) { return v.PanY + v.Scale * Y; };
    const double edge = 1 - gear::kFitMargin;
    EXPECT_NEAR(ndcX(c.Box.Left), -ndcX(c.Box.Right), 1e-5);
    EXPECT_NEAR(ndcY(c.Box.Bottom), -ndcY(c.Box.Top), 1e-5);
    const double x = ndcX(c.Box.Right), y = ndcY(c.Box.Top);
    EXPECT_LE(x, edge + 1e-5);
    EXPECT_LE(y, edge + 1e-5);
    EXPECT_NEAR(std::max(x, y), edge, 1e-5);
  }
  // Nothing to fit, or no view to fit it in: the start view.
  EXPECT_EQ(gear::FitView(gear::TExtent{}, 1469, 439).Scale, gear::kStartScale);
  EXPECT_EQ(gear::FitView({-1, -1, 1, 1}, 0, 439).Scale, gear::kStartScale);
}

}  // namespace
