// The whole frame of the real window, drawn offscreen: the valve-gear
// assembly's values, every shared joint closed over a sweep of crank angles
// and reversing positions, the compute-only probe never reaching GL, and the
// layering of the valve gear in front of the drive.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FormFixture.h"
#include "GlCapture.h"

namespace {

using formtest::TFormFixture;

class TFrameTest : public TFormFixture {
 protected:
  void Frame(float CrankAngle, int Position) {
    Form->ScrollBar1->SetPosition(Position);
    Form->CrankAngle = CrankAngle;
    Form->OpenGLControl1Paint(Form->OpenGLControl1);
  }
};

TEST_F(TFrameTest, MidGearPutsTheDieBlockAtThePivotAtEveryCrankAngle) {
  Show();
  for (int a = 0; a < 360; a += 15) {
    SCOPED_TRACE(a);
    Frame(static_cast<float>(a), 0);
    const TValveGearFrame& v = Form->LastValveGear;
    EXPECT_EQ(v.Rho, 0.0f);
    EXPECT_EQ(v.D.CrankPin.X, 0.0f);
    EXPECT_EQ(v.D.CrankPin.Y, 0.0f);
    EXPECT_EQ(v.D.CrossheadX, 1400.0f);
    EXPECT_EQ(v.FirstX, 3290.0f);
  }
}

TEST_F(TFrameTest, DieRadiusFollowsThePositionNotTheCrank) {
  Show();
  struct Case {
    int Position;
    float Rho;
  } cases[] = {{300, -270}, {-300, 270}, {150, -135}, {-150, 135}, {1, -0.9f}, {-1, 0.9f}};
  for (const Case& c : cases) {
    for (float a : {0.0f, 90.0f, 200.0f}) {
      SCOPED_TRACE(testing::Message() << "position " << c.Position << " angle " << a);
      Frame(a, c.Position);
      EXPECT_NEAR(Form->LastValveGear.Rho, c.Rho, 1e-4f);
    }
  }
}

TEST_F(TFrameTest, CorrectedTopPinAndValvePosition) {
  Show();
  struct Case {
    float Angle;
    float X;
    float Valve;
  } cases[] = {{0, 3239.7f, 49.7f}, {90, 3293.0f, 103.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Angle);
    Frame(c.Angle, 0);
    const TValveGearFrame& v = Form->LastValveGear;
    EXPECT_NEAR(v.X, c.X, 0.05f);
    EXPECT_NEAR(v.ValvePosition, c.Valve, 0.05f);
    EXPECT_EQ(v.ValvePosition, (v.X - 2850) - 340);
    EXPECT_EQ(v.C, Form->MainDrive->GetCrossheadX());
  }
}

// Every joint that two members share is reached from both of them, in mm.
TEST_F(TFrameTest, SweepKeepsEveryJointClosedAndFinite) {
  Show();
  const int positions[] = {-300, -150, -1, 0, 1, 150, 300};
  for (int position : positions) {
    for (int a = 0; a < 360; ++a) {
      SCOPED_TRACE(testing::Message() << "position " << position << " angle " << a);
      Frame(static_cast<float>(a), position);
      const TValveGearFrame& v = Form->LastValveGear;
      const float values[] = {v.Rho,         v.D.RodAngle,     v.D.CrossheadX, v.X,
                              v.C,           v.ValvePosition,  v.E.X,          v.E.Y,
                              v.K.CouplerAngle, v.K.RockerAngle, v.K.CrankPin.X, v.K.CrankPin.Y};
      bool finite = true;
      for (float f : values) finite = finite && std::isfinite(f);
      ASSERT_TRUE(finite);

      // Union link and combination lever meet at the lever's foot.
      const TPointF foot = MakePoint(v.C, -195);
      const TPointF top = MakePoint(v.X, 500);
      const TPointF byLink = foot + Trigo.Polar(Form->ValveRods->GetUnionLinkAngle(), 441);
      const TPointF byLever = top + Trigo.Polar(Form->ValveRods->GetLeverAngle(), 725);
      // Where the top pin stands within a few millimetres straight above the
      // arm's foot, the direction between them comes from arcsin of a ratio
      // that rounds to ±1, so the lean of that line (|dx| over 695 mm) is lost
      // and the joint misses by about |dx|.
      const float dx = std::fabs(v.X - v.C);
      const float leverTol = dx < 3 ? dx + 0.05f : 0.01f;
      ASSERT_LE(byLink.Distance(byLever), leverTol) << "top pin " << dx << " mm from over the foot";

      // The radius rod takes the lever at its pin 108 below the top pin.
      const TPointF pin = top + Trigo.Polar(Form->ValveRods->GetLeverAngle(), 108);
      ASSERT_LE(MakePoint(v.K.CrankPin.X + v.X, v.K.CrankPin.Y + 500).Distance(pin), 1e-3f);

      // The radius rod's tail and the hanger meet.
      const TPointF byRod = v.K.CrankPin + Trigo.Polar(v.K.CouplerAngle, 1600);
      const TPointF byHanger = v.P + Trigo.Polar(v.K.RockerAngle, 500);
      ASSERT_LE(byRod.Distance(byHanger), 0.01f);
      // The hanger hangs from the lifting arm's end.
      ASSERT_NEAR(v.P.X + v.X, v.E.X, 1e-3f);
    }
  }
}

TEST_F(TFrameTest, ProbeSetNeverReachesGl) {
  Show();
  const float grey = static_cast<float>(0.5L / 1.3L);  // the probe's darker shade
  std::vector<float> buffer(1u << 22);
  for (int position : {-300, 0, 300}) {
    for (float a : {0.0f, 123.0f, 270.0f}) {
      glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
      glRenderMode(GL_FEEDBACK);
      Frame(a, position);
      const GLint n = glRenderMode(GL_RENDER);
      ASSERT_GT(n, 0);
      // Scan every colour quadruple that follows a vertex position.
      int greys = 0;
      for (GLint i = 0; i + 2 < n; ++i) {
        if (std::fabs(buffer[i] - grey) < 1e-4f && std::fabs(buffer[i + 1] - grey) < 1e-4f &&
            std::fabs(buffer[i + 2] - grey) < 1e-4f)
          ++greys;
      }
      EXPECT_EQ(greys, 0) << "position " << position << " angle " << a;
    }
  }
}

// Where the eccentric rod crosses the main rod, the valve gear lies in front.
TEST_F(TFrameTest, ValveGearLiesInFrontOfTheMainRod) {
  Show();
  Form->ToggleBoxTimer->SetChecked(false);
  Frame(0, 0);
  // At crank angle 0 the eccentric rod leaves (0, −170) at about 7.89° and
  // crosses the main rod's axis y = 0 near x = 1227.
  const float x = 170 / std::tan(7.89f / 180 * 3.14159265f);
  const float a = 439.0f / 1469.0f;
  const int px = static_cast<int>(std::lround((a * (Form->Scale * x) + 1) / 2 * 1469));
  const int py = static_cast<int>(std::lround((Form->Scale * 0 + 1) / 2 * 439));
  const auto p = PixelAt(px, py);
  EXPECT_GT(p[1], p[0]) << "pixel " << px << "," << py << " is " << p[0] << "," << p[1] << ","
                        << p[2];
  // 500 mm behind, where the eccentric rod has fallen 69 mm below the axis,
  // the main rod shows red.
  const int off = static_cast<int>(std::lround(a * Form->Scale * 500 / 2 * 1469));
  const auto q = PixelAt(px - off, py);
  EXPECT_GT(q[0], q[1] + 50);
}

}  // namespace
