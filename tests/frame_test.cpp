// The whole frame of the real window, drawn offscreen: the pose it draws, the
// compute-only probe never reaching GL, and the layering of the valve gear in
// front of the drive. The geometry itself is checked on the computed pose
// (approximate_gear_test).
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FormFixture.h"
#include "ApproximateGear.h"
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

// The frame draws the scheme's own pose: what the window keeps of the last
// frame is what the gear library computes for the same state.
TEST_F(TFrameTest, FrameKeepsThePoseOfItsState) {
  Show();
  Trigo.Degrees = true;
  for (int position : {-300, 0, 150}) {
    for (float a : {0.0f, 123.0f, 359.0f}) {
      SCOPED_TRACE(testing::Message() << "position " << position << " angle " << a);
      Frame(a, position);
      gear::TGearPose pose;
      gear::TValveGearFrame v;
      gear::SolveApproximate(gear::BuiltInDesign(), a, static_cast<float>(position), pose, &v);
      EXPECT_EQ(Form->LastValveGear.X, v.X);
      EXPECT_EQ(Form->LastValveGear.K.CouplerAngle, v.K.CouplerAngle);
      EXPECT_EQ(Form->MainDrive->GetCrossheadX(), pose.CrossheadX);
      EXPECT_EQ(Form->ValveRods->GetLeverAngle(), pose.ValveRods.Angle2);
      EXPECT_EQ(Form->ValveRodsProbe->GetLeverAngle(), v.Probe.Angle2);
      EXPECT_EQ(Form->Link->GetLinkAngle(), pose.Link.RockerAngle);
      EXPECT_EQ(Form->Reverser->GetShaftAngle(), pose.ShaftAngle);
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
