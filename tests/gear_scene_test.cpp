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
#include "Coverage.h"
#include "OffscreenRenderer.h"
#include "Style.h"

namespace {

using parts::TXY;

// Every rod of the gear ends in an eye (a closed ring from half the rod's
// width to its width) centred on its pin, and those pins are the joints the
// motion reports: the solver's in exact kinematics, the scheme's own points
// (what `poses` writes) in the approximate one. Each pin has one eye for
// each member that ends on it, so that a member left out or hung from
// another pin shows even where another member's eye stands on the same pin.
// The scheme's die block is not a rod's end: it sits on the link's straight
// line, off the radius rod. The wheels' rims (closed rings out to the design's radius, from that over
// 1.15) stand about the three axles, and the radius rod's eye stands the
// design's upper arm from the lever's top eye: a part built with another
// dimension than the design's would draw off these places.
void ExpectRodsOnTheJoints(gear::TKinematics Kinematics, const gear::TDesign& Design) {
  gltest::TGlCapture cap;
  Trigo.Degrees = true;
  TGearScene scene(Design, Kinematics);
  auto motion = gear::MakeMotion(Kinematics, Design);
  const bool exact = Kinematics == gear::TKinematics::Exact;
  for (float position : {-300.0f, -40.0f, 0.0f, 150.0f, 300.0f}) {
    for (float angle : {0.0f, 77.0f, 180.0f, 301.5f}) {
      SCOPED_TRACE(testing::Message() << "position " << position << " angle " << angle);
      const auto rings = parts::Rings(parts::Pieces(cap.Record([&] {
        scene.DrawMechanism(TGearState{angle, position});
      })));
      gear::TJoints j;
      motion->Pose(angle, position, j);
      const double drive = style::kMainDriveWidth, rod = style::kRodWidth, arm = style::kLinkArmWidth;
      struct TPin {
        const char* Members;  // that end on the pin, each with an eye there
        const gear::TXY* Pin;
        double Width;
        int Eyes;
      };
      std::vector<TPin> pins = {
          {"main rod, front coupling rod", &j.CrankPin, drive, 2},
          {"main rod, piston rod", &j.Crosshead, drive, 2},
          {"crosshead arm", &j.Crosshead, rod, 1},
          {"crosshead arm, union link", &j.CrossheadArmFoot, rod, 2},
          {"eccentric rod", &j.ReturnCrankPin, rod, 1},
          {"eccentric rod", &j.LinkFoot, rod, 1},
          {"link arm", &j.LinkFoot, arm, 1},
          {"radius rod", &j.RadiusRodPin, rod, 1},
          {"radius rod's tail, hanger", &j.TailEnd, rod, 2},
          {"lifting arm, hanger", &j.LiftingArmEnd, rod, 2},
          {"lever, valve spindle", &j.LeverTop, rod, 2},
          {"lever, union link", &j.LeverFoot, rod, 2},
      };
      if (exact) pins.push_back({"radius rod, its tail", &j.DieBlock, rod, 2});
      for (const TPin& pin : pins) {
        const TXY p{pin.Pin->X, pin.Pin->Y};
        EXPECT_TRUE(parts::RingAbout(rings, p, pin.Width / 2, pin.Width)) << pin.Members;
        EXPECT_EQ(parts::RingsAbout(rings, p, pin.Width / 2, pin.Width), pin.Eyes) << pin.Members;
      }
      for (int axle = 0; axle < 3; ++axle) {
        const TXY centre{-axle * Design.AxleSpacing, 0};
        EXPECT_TRUE(parts::RingAbout(rings, centre, Design.WheelRadius / 1.15, Design.WheelRadius))
            << "the rim about axle " << axle;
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

/// The same primitives with the same vertices, exactly.
void ExpectSameVertices(const std::vector<gltest::TPrimitive>& A, const std::vector<gltest::TPrimitive>& B) {
  ASSERT_EQ(A.size(), B.size());
  for (std::size_t i = 0; i < A.size(); ++i) {
    ASSERT_EQ(A[i].Vertices.size(), B[i].Vertices.size());
    for (std::size_t k = 0; k < A[i].Vertices.size(); ++k) {
      EXPECT_EQ(A[i].Vertices[k].X, B[i].Vertices[k].X);
      EXPECT_EQ(A[i].Vertices[k].Y, B[i].Vertices[k].Y);
    }
  }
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
    TGearScene::ForgetExtents();
    TGearScene scene(gear::BuiltInDesign(), kinematics);
    // A frame before anything was measured, to compare with one after.
    const auto before = cap.Record([&] { scene.DrawMechanism(TGearState{33, 120}); });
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
    TGearScene::ForgetExtents();
    TGearScene fresh(gear::BuiltInDesign(), kinematics);
    fresh.DrawnExtent();
    const auto after = cap.Record([&] { fresh.DrawMechanism(TGearState{33, 120}); });
    ExpectSameVertices(before, after);
    // The same design again is not measured again (Mesa's feedback would
    // keep its buffers once more), and gets the same box.
    TGearScene again(gear::BuiltInDesign(), kinematics);
    const gear::TExtent kept = again.DrawnExtent();
    EXPECT_EQ(kept.Left, extent.Left);
    EXPECT_EQ(kept.Right, extent.Right);
    EXPECT_EQ(kept.Bottom, extent.Bottom);
    EXPECT_EQ(kept.Top, extent.Top);
  }
  // A kept box is that of its own design: every field counts (a gear
  // longer by 100 mm between each pair of axles reaches 200 mm further back).
  // The built-in's box was kept above.
  gear::TDesign longer = gear::BuiltInDesign();
  longer.AxleSpacing += 100;
  TGearScene built(gear::BuiltInDesign(), gear::TKinematics::Exact), stretched(longer, gear::TKinematics::Exact);
  EXPECT_NEAR(stretched.DrawnExtent().Left - built.DrawnExtent().Left, -200, 1);
  EXPECT_NEAR(stretched.DrawnExtent().Right, built.DrawnExtent().Right, 1);
}

// The footprint of a frame, from its own feedback and from the gear's
// extent over its motion (which the window uses): every pixel that the frame
// draws other than its backdrop alone lies in a cell of the coverage built
// from it, with 4 samples, drawn the window's way up and the other, in views
// of the whole gear, zoomed in and panned, and with the gear partly out of
// the view, in both kinematics and for a design with every field changed, at
// crank angles and reverser positions between those the extent is measured
// at; and it covers well under the whole view where the gear does not fill
// it.
TEST(GearSceneTest, TheFootprintCoversEveryPixelTheFrameDraws) {
  Trigo.Degrees = true;
  struct TView {
    const char* What;
    int Width, Height;
    TViewState View;
    double MostCovered[2];  // share of the view's pixels: the frame's footprint, the extent's
  };
  const TView views[] = {
      {"the start view", 1469, 439, TViewState{}, {0.6, 0.8}},
      {"zoomed in and panned", 800, 600, TViewState{0.0019f, 0.3f, -0.1f}, {1.0, 1.0}},
      {"the gear partly beyond the left and top", 640, 480, TViewState{0.0007f, 1.1f, -0.8f}, {0.7, 0.8}},
  };
  const struct {
    const char* What;
    bool (TGearScene::*Footprint)(TGearScene::TBoxSink, void*);
  } kinds[] = {{"the frame's feedback", &TGearScene::Footprint}, {"the gear's extent", &TGearScene::ExtentFootprint}};
  const struct {
    const char* What;
    gear::TDesign Design;
    gear::TKinematics Kinematics;
  } gears[] = {
      {"built-in, approximate", gear::BuiltInDesign(), gear::TKinematics::Approximate},
      {"built-in, exact", gear::BuiltInDesign(), gear::TKinematics::Exact},
      {"every field changed", testing_support::EveryFieldChanged(), gear::TKinematics::Exact},
  };
  const TGearState states[] = {{0, 0},       {77.5f, -300}, {181, 150},   {301.3f, 300},
                               {5, -287.5f}, {95, 12.5f},   {265, 287.5f}};
  for (const TView& v : views) {
    for (const bool flip : {true, false}) {
      render::TOffscreenRenderer gl(render::TRendererOptions{v.Width, v.Height, 4, 24, flip});
      ASSERT_TRUE(gl.Valid()) << gl.Error();
      TGearScene::SetView(v.Width, v.Height, v.View);
      std::vector<std::uint8_t> backdrop, frame;
      TGearScene::DrawBackdrop();
      gl.ReadTopDown(backdrop);
      for (const auto& g : gears) {
        TGearScene scene(g.Design, g.Kinematics);
        for (const TGearState& state : states)
          for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(testing::Message()
                         << kinds[k].What << ", " << v.What << (flip ? ", flipped, " : ", ") << g.What << ", angle "
                         << state.CrankAngle << " position " << state.Position);
            tk::TCoverage coverage;
            coverage.Reset(v.Width, v.Height);
            auto cover = [](void* C, double L, double T, double R, double B) {
              static_cast<tk::TCoverage*>(C)->Add(L, T, R, B);
            };
            scene.MoveTo(state);
            ASSERT_TRUE((scene.*kinds[k].Footprint)(cover, &coverage));
            TGearScene::DrawBackdrop();
            scene.DrawSolvedMechanism();
            gl.ReadTopDown(frame);
            long drawn = 0, uncovered = 0, covered = 0;
            for (int y = 0; y < v.Height; ++y)
              for (int x = 0; x < v.Width; ++x) {
                const std::size_t i = (static_cast<std::size_t>(y) * v.Width + x) * 4;
                if (coverage.Covers(x, y)) ++covered;
                if (std::equal(&frame[i], &frame[i] + 3, &backdrop[i])) continue;
                ++drawn;
                if (!coverage.Covers(x, y) && uncovered++ < 5)
                  ADD_FAILURE() << "pixel " << x << ", " << y << " drawn outside the coverage";
              }
            EXPECT_GT(drawn, 0);
            EXPECT_EQ(uncovered, 0);
            EXPECT_LE(covered, v.MostCovered[k] * v.Width * v.Height);
          }
      }
    }
  }
}

// A footprint (either kind, the extent's measured at the first) between the
// pose and its drawing changes nothing of what is drawn: the same vertices
// as DrawMechanism draws.
TEST(GearSceneTest, AFootprintLeavesTheDrawingAsItWas) {
  gltest::TGlCapture cap;
  Trigo.Degrees = true;
  for (const gear::TKinematics kinematics : {gear::TKinematics::Approximate, gear::TKinematics::Exact}) {
    SCOPED_TRACE(gear::KinematicsName(kinematics));
    TGearScene drawn(gear::BuiltInDesign(), kinematics), footprinted(gear::BuiltInDesign(), kinematics);
    for (const TGearState& state : {TGearState{10, 0}, TGearState{13.1f, 0}, TGearState{200, -120}}) {
      const auto a = cap.Record([&] { drawn.DrawMechanism(state); });
      footprinted.MoveTo(state);
      EXPECT_TRUE(footprinted.ExtentFootprint([](void*, double, double, double, double) {}, nullptr));
      EXPECT_TRUE(footprinted.Footprint([](void*, double, double, double, double) {}, nullptr));
      const auto b = cap.Record([&] { footprinted.DrawSolvedMechanism(); });
      ExpectSameVertices(a, b);
    }
  }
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
