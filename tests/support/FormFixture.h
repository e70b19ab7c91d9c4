// A fresh window per test on the headless toolkit backend: created (so its
// creation handler has run with the offscreen context current), shown on
// request, and destroyed again after the test.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "Forms.h"
#include "unit1.h"

namespace formtest {

class TFormFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    tk::Application.Initialize();
    tk::Application.CreateForm(Form1);
    Form = Form1;
  }
  void TearDown() override {
    tk::Application.DestroyForms();
    Form1 = nullptr;
  }
  /// What showing the window does to the view: the control reports its size.
  void Show() { Form->OpenGLControl1->DoResize(); }
  /// Counts the view's paints into `Paints` from now on; each still paints.
  void CountPaints(int& Paints) {
    const tk::TNotifyEvent paint = Form->OpenGLControl1->OnPaint;
    Form->OpenGLControl1->OnPaint = [&Paints, paint](tk::TObject* S) {
      ++Paints;
      paint(S);
    };
  }
  /// RGBA of a pixel of the view, y from the bottom.
  static std::array<int, 4> PixelAt(int X, int Y) {
    glFinish();
    std::uint8_t p[4] = {0, 0, 0, 0};
    glReadPixels(X, Y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
  }
  static std::vector<float> ProjectionMatrix() {
    std::vector<float> m(16);
    glGetFloatv(GL_PROJECTION_MATRIX, m.data());
    return m;
  }
  TForm1* Form = nullptr;
};

}  // namespace formtest
