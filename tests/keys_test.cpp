// The window's keys and its start options, on the headless toolkit backend:
// each key's effect on the window's state, exactly, and the start state that
// the command line's flags give.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "Catalogue.h"
#include "DesignFile.h"
#include "FormFixture.h"
#include "GearLinkage.h"
#include "Plan.h"
#include "ScaledDesign.h"
#include "ViewState.h"

namespace {

using formtest::TFormFixture;

/// Presses `Key` with `Shift` held; returns whether the window took it.
bool Press(TForm1& Form, int Key, tk::TShiftState Shift = 0) { return Form.DoKeyDown(Key, Shift); }

struct ReverserKeyCase {
  int Key;
  int From;
  int To;
};

TEST_F(TFormFixture, ReverserKeysMoveTheScrollBarAndTheCaptionAndDirectionFollow) {
  const ReverserKeyCase cases[] = {
      {tk::VK_RIGHT, 0, 1},      {tk::VK_LEFT, 0, -1},      {tk::VK_LEFT, -300, -300},
      {tk::VK_RIGHT, 300, 300},  {tk::VK_NEXT, 0, 50},      {tk::VK_PRIOR, 0, -50},
      {tk::VK_NEXT, 280, 300},   {tk::VK_PRIOR, -260, -300}, {tk::VK_HOME, 17, -300},
      {tk::VK_END, -17, 300},    {'0', 123, 0},             {tk::VK_NUMPAD0, -5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("key " + std::to_string(c.Key) + " from " + std::to_string(c.From));
    Form->ScrollBar1->SetPosition(c.From);
    int changes = 0;
    const tk::TNotifyEvent original = Form->ScrollBar1->OnChange;
    Form->ScrollBar1->OnChange = [&](tk::TObject* S) {
      ++changes;
      original(S);
    };
    EXPECT_TRUE(Press(*Form, c.Key));
    Form->ScrollBar1->OnChange = original;
    EXPECT_EQ(Form->ScrollBar1->GetPosition(), c.To);
    EXPECT_EQ(Form->Caption, std::to_string(c.To));
    EXPECT_EQ(Form->ReversePosition, static_cast<float>(c.To));
    EXPECT_EQ(Form->Forward, c.To > 0 ? 1 : 0);
    // The change goes through the scroll bar's own event, once, or not at
    // all at an end.
    EXPECT_EQ(changes, c.From == c.To ? 0 : 1);
  }
  // The scroll bar's own page step stays one.
  EXPECT_EQ(Form->ScrollBar1->LargeChange, 1);
}

TEST_F(TFormFixture, PresetKeysSetTheCrankAngle) {
  const std::pair<int, float> cases[] = {
      {'2', 90}, {'4', 270}, {'1', 0}, {'3', 180}, {tk::VK_NUMPAD0 + 2, 90}, {tk::VK_NUMPAD0 + 1, 0},
  };
  Form->CrankAngle = 33;
  for (const auto& [key, angle] : cases) {
    EXPECT_TRUE(Press(*Form, key));
    EXPECT_EQ(Form->CrankAngle, angle) << "key " << key;
  }
}

TEST_F(TFormFixture, SpeedKeysActAsTheButtons) {
  // '+' arrives as the "=" key with Shift held.
  const struct {
    int Key;
    tk::TShiftState Shift;
    bool Faster;
  } cases[] = {
      {tk::VK_OEM_PLUS, tk::ssShift, true}, {tk::VK_OEM_PLUS, 0, true},   {tk::VK_ADD, 0, true},
      {tk::VK_OEM_MINUS, 0, false},         {tk::VK_SUBTRACT, 0, false},
  };
  for (const auto& c : cases) {
    const float before = Form->AngleStep;
    long double wide = 0;
    const float expected = TForm1::Rescale(before, wide, 1.1L, !c.Faster);
    EXPECT_TRUE(Press(*Form, c.Key, c.Shift));
    EXPECT_EQ(Form->AngleStep, expected) << "key " << c.Key;
  }
}

TEST_F(TFormFixture, SpaceFlipsTheTimerToggle) {
  EXPECT_TRUE(Form->ToggleBoxTimer->GetChecked());
  EXPECT_TRUE(Press(*Form, tk::VK_SPACE));
  EXPECT_FALSE(Form->ToggleBoxTimer->GetChecked());
  const float angle = Form->CrankAngle;
  Form->Timer1->Tick();
  EXPECT_EQ(Form->CrankAngle, angle);
  EXPECT_TRUE(Press(*Form, tk::VK_SPACE));
  EXPECT_TRUE(Form->ToggleBoxTimer->GetChecked());
}

TEST_F(TFormFixture, RResetsPanAndZoomToTheStartView) {
  Show();
  const std::vector<float> start = ProjectionMatrix();
  bool handled = false;
  Form->OpenGLControl1MouseWheelDown(Form->OpenGLControl1, 0, {0, 0}, handled);
  Form->OpenGLControl1MouseMove(Form->OpenGLControl1, 0, 10, 10);
  Form->OpenGLControl1MouseMove(Form->OpenGLControl1, tk::ssLeft, 60, 30);
  ASSERT_NE(ProjectionMatrix(), start);
  EXPECT_TRUE(Press(*Form, 'R'));
  EXPECT_EQ(Form->Scale, 0.0007f);
  EXPECT_EQ(Form->PanX, 0.0f);
  EXPECT_EQ(Form->PanY, 0.0f);
  EXPECT_EQ(ProjectionMatrix(), start);
}

// F fits the gear's drawn extent into the view, as large as the margin
// allows and centred; R goes back to the start view.
TEST_F(TFormFixture, FFitsTheWholeGearIntoTheViewAndRUndoesIt) {
  Show();
  const std::vector<float> start = ProjectionMatrix();
  EXPECT_TRUE(Press(*Form, 'F'));
  const std::vector<float> m = ProjectionMatrix();
  const gear::TExtent e = Form->Scene->DrawnExtent();
  auto ndc = [&](double X, double Y) {
    return std::pair<double, double>{m[0] * X + m[4] * Y + m[12], m[1] * X + m[5] * Y + m[13]};
  };
  const auto [left, bottom] = ndc(e.Left, e.Bottom);
  const auto [right, top] = ndc(e.Right, e.Top);
  const double edge = 1 - gear::kFitMargin;
  EXPECT_NEAR(left, -right, 1e-5);
  EXPECT_NEAR(bottom, -top, 1e-5);
  EXPECT_LE(right, edge + 1e-5);
  EXPECT_LE(top, edge + 1e-5);
  EXPECT_NEAR(std::max(right, top), edge, 1e-5);
  EXPECT_TRUE(Press(*Form, 'R'));
  EXPECT_EQ(ProjectionMatrix(), start);
}

// After F the view stays fitted at every size the window takes, until a
// reset, a pan or a zoom.
TEST_F(TFormFixture, AfterFTheViewStaysFittedAsItsSizeChangesUntilR) {
  Show();
  EXPECT_TRUE(Press(*Form, 'F'));
  const std::pair<int, int> sizes[] = {{1920, 1006}, {1469, 439}, {640, 286}, {500, 900}};
  auto resize = [&](int W, int H) {
    Form->SetBounds(Form->Left, Form->Top, W, H + 74);
    Form->OpenGLControl1->DoResize();  // as the shown window reports it
  };
  for (const auto& [w, h] : sizes) {
    resize(w, h);
    ASSERT_EQ(Form->OpenGLControl1->Width, w);
    ASSERT_EQ(Form->OpenGLControl1->Height, h);
    const TViewState fitted = gear::FitView(Form->Scene->DrawnExtent(), w, h);
    EXPECT_EQ(Form->Scale, fitted.Scale) << w << "x" << h;
    EXPECT_EQ(Form->PanX, fitted.PanX) << w << "x" << h;
    EXPECT_EQ(Form->PanY, fitted.PanY) << w << "x" << h;
  }
  EXPECT_TRUE(Press(*Form, 'R'));
  resize(1000, 600);
  EXPECT_EQ(Form->Scale, gear::kStartScale);
  // A zoom ends the fitting too.
  EXPECT_TRUE(Press(*Form, 'F'));
  bool handled = false;
  Form->OpenGLControl1MouseWheelUp(Form->OpenGLControl1, 0, tk::TPoint{10, 10}, handled);
  const float zoomed = Form->Scale;
  resize(1469, 439);
  EXPECT_EQ(Form->Scale, zoomed);
}

// . and , step the paused crank in the running direction (the angle falls
// at and below mid gear, grows above it), Shift by 10°; while the clock runs
// they do nothing.
TEST_F(TFormFixture, StepKeysTurnThePausedCrankInTheRunningDirection) {
  const struct {
    int Position, Key;
    tk::TShiftState Shift;
    int Presses;
    float From, To;
  } cases[] = {
      {-150, tk::VK_OEM_PERIOD, 0, 5, 100, 95},   {-150, tk::VK_OEM_COMMA, 0, 5, 100, 105},
      {150, tk::VK_OEM_PERIOD, 0, 5, 100, 105},   {150, tk::VK_OEM_COMMA, 0, 3, 100, 97},
      {150, tk::VK_OEM_PERIOD, tk::ssShift, 4, 340, 20}, {-150, tk::VK_OEM_PERIOD, tk::ssShift, 2, 5, 345},
      {0, tk::VK_OEM_PERIOD, 0, 1, 0, 359},
  };
  EXPECT_TRUE(Press(*Form, tk::VK_SPACE));  // pause
  for (const auto& c : cases) {
    SCOPED_TRACE("position " + std::to_string(c.Position) + " key " + std::to_string(c.Key));
    Form->ScrollBar1->SetPosition(c.Position);
    Form->CrankAngle = c.From;
    for (int i = 0; i < c.Presses; ++i) EXPECT_TRUE(Press(*Form, c.Key, c.Shift));
    EXPECT_NEAR(Form->CrankAngle, c.To, 1e-4);
  }
  EXPECT_TRUE(Press(*Form, tk::VK_SPACE));  // running again
  Form->CrankAngle = 100;
  EXPECT_TRUE(Press(*Form, tk::VK_OEM_PERIOD));
  EXPECT_EQ(Form->CrankAngle, 100);
}

// S turns the crank a quarter as fast per tick, and back; L goes from all
// names to the pointer's alone to none; I shows and hides the readout. None
// of them changes the speed set with + and -.
TEST_F(TFormFixture, SlowMotionNamesAndReadoutKeys) {
  Form->ScrollBar1->SetPosition(150);
  const float step = Form->AngleStep;
  EXPECT_TRUE(Press(*Form, 'S'));
  Form->CrankAngle = 100;
  Form->Timer1->Tick();
  EXPECT_FLOAT_EQ(Form->CrankAngle, 100 + step / 4);
  EXPECT_TRUE(Press(*Form, 'S'));
  Form->Timer1->Tick();
  EXPECT_FLOAT_EQ(Form->CrankAngle, 100 + step / 4 + step);
  EXPECT_EQ(Form->AngleStep, step);

  EXPECT_EQ(Form->Names, TNames::None);
  const TNames cycle[] = {TNames::All, TNames::Pointer, TNames::None};
  for (TNames n : cycle) {
    EXPECT_TRUE(Press(*Form, 'L'));
    EXPECT_EQ(Form->Names, n);
  }
  EXPECT_FALSE(Form->ShowReadout);
  EXPECT_TRUE(Press(*Form, 'I'));
  EXPECT_TRUE(Form->ShowReadout);
  EXPECT_TRUE(Press(*Form, 'I'));
  EXPECT_FALSE(Form->ShowReadout);
}

// The readout's speed is the clock's: the step 50 times a second, a quarter
// of it in slow motion, none while paused; its crank angle the window's.
TEST_F(TFormFixture, TheReadoutFollowsTheClockAndTheCrank) {
  Show();
  EXPECT_TRUE(Press(*Form, 'I'));
  Form->ScrollBar1->SetPosition(-150);
  Form->CrankAngle = 123.4f;
  const struct {
    char Key;
    const char* Speed;
  } steps[] = {{0, "speed 25.9 turns/min, 5.8 km/h"}, {'S', "speed 6.5 turns/min, 1.5 km/h"},
               {' ', "speed 0.0 turns/min, 0.0 km/h"}};
  for (const auto& step : steps) {
    if (step.Key == ' ') {
      EXPECT_TRUE(Press(*Form, tk::VK_SPACE));
    } else if (step.Key) {
      EXPECT_TRUE(Press(*Form, step.Key));
    }
    Form->OpenGLControl1Paint(Form->OpenGLControl1);
    ASSERT_EQ(Form->Readout.Count, 5);
    EXPECT_STREQ(Form->Readout.Lines[2], step.Speed);
  }
  EXPECT_STREQ(Form->Readout.Lines[0], "crank 123.4°");
  EXPECT_NE(std::string(Form->Readout.Lines[1]).find("reverser -150: forward"), std::string::npos)
      << Form->Readout.Lines[1];
}

// The names and the readout are drawn over the gear: the picture changes
// where they stand and goes back to the plain one when they are off.
TEST_F(TFormFixture, NamesAndReadoutDrawOverTheViewAndLeaveNoTrace) {
  Show();
  auto paintAt = [&](int X, int Y) {
    Form->OpenGLControl1Paint(Form->OpenGLControl1);
    return PixelAt(X, Y);
  };
  const int h = Form->OpenGLControl1->Height;
  const std::array<int, 4> plainCorner = paintAt(10, h - 10);
  EXPECT_TRUE(Press(*Form, 'I'));
  const std::array<int, 4> panelCorner = paintAt(10, h - 10);
  EXPECT_NE(panelCorner, plainCorner);
  EXPECT_TRUE(Press(*Form, 'I'));
  EXPECT_EQ(paintAt(10, h - 10), plainCorner);
  EXPECT_TRUE(Press(*Form, 'L'));
  Form->OpenGLControl1Paint(Form->OpenGLControl1);
  ASSERT_EQ(Form->Labels.Count, parts::kPartCount);
  const overlay::TLabelBox box = Form->Labels.Boxes[0];
  const int x = (box.Left + box.Right) / 2, y = h - 1 - (box.Top + box.Bottom) / 2;
  const std::array<int, 4> named = PixelAt(x, y);
  EXPECT_TRUE(Press(*Form, 'L'));
  EXPECT_TRUE(Press(*Form, 'L'));
  EXPECT_NE(paintAt(x, y), named);
}

// Another gear's names: key L names every body drawn (and drawn rod) of each
// shipped gear, as its file names them; key I shows its readout.
TEST_F(TFormFixture, KeyLNamesEveryShippedGearsBodies) {
  Show();
  for (const linkage::TShippedGear& shipped : linkage::ShippedGears()) {
    SCOPED_TRACE(shipped.Name);
    Form->SetDesign(gear::LoadDesignFile(shipped.Name));
    Form->OpenGLControl1->MakeCurrent();
    Form->FitView();
    if (Form->Names != TNames::All) {
      EXPECT_TRUE(Press(*Form, 'L'));
    }
    Form->OpenGLControl1Paint(Form->OpenGLControl1);
    const auto plan = gear::PlanOf(Form->Scene->Design());
    std::multiset<std::string> expected(plan->DrawnLabels.begin(), plan->DrawnLabels.end()), shown;
    for (const linkage::TPlanBody& body : plan->Bodies)
      if (body.Style.Kind != linkage::TStyleKind::Hidden) expected.insert(body.Label);
    for (std::size_t i = 0; i < Form->Labels.Count; ++i) shown.insert(Form->Labels.Boxes[i].Name);
    EXPECT_EQ(shown, expected);
    if (!Form->ShowReadout) {
      EXPECT_TRUE(Press(*Form, 'I'));
    }
    EXPECT_TRUE(Form->ShowReadout);
  }
}

// A gear whose range is -1 to 1 (every shipped linkage gear): the scroll bar
// and its keys move the reverser by 0.005 and 50 × 0.005, the caption and
// the readout show the fraction, and a change of design keeps the position.
TEST_F(TFormFixture, AFractionalRangeMovesInFineSteps) {
  Show();
  Form->SetDesign(gear::LoadDesignFile("stephenson-open"));
  ASSERT_EQ(Form->ReverserSteps.Step(), 0.005);
  EXPECT_EQ(Form->ScrollBar1->GetMin(), -200);
  EXPECT_EQ(Form->ScrollBar1->GetMax(), 200);
  EXPECT_NE(Form->ScrollBar1->Hint.find("Left/Right by 0.005, Page Up/Page Down by 0.250"), std::string::npos)
      << Form->ScrollBar1->Hint;
  const struct {
    int Key;
    double From, To;
    const char* Caption;
  } cases[] = {
      {tk::VK_RIGHT, 0, 0.005, "0.005"}, {tk::VK_LEFT, 0, -0.005, "-0.005"}, {tk::VK_LEFT, -0.595, -0.6, "-0.600"},
      {tk::VK_NEXT, 0, 0.25, "0.250"},   {tk::VK_PRIOR, -0.9, -1, "-1.000"}, {tk::VK_RIGHT, 1, 1, "1.000"},
      {tk::VK_HOME, 0.3, -1, "-1.000"},  {tk::VK_END, -0.3, 1, "1.000"},     {'0', 0.635, 0, "0.000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("key " + std::to_string(c.Key) + " from " + std::to_string(c.From));
    Form->ScrollBar1->SetPosition(Form->ReverserSteps.NearestIndex(c.From));
    ASSERT_EQ(Form->Position, c.From);
    EXPECT_TRUE(Press(*Form, c.Key));
    EXPECT_EQ(Form->Position, c.To);
    EXPECT_EQ(Form->ReversePosition, static_cast<float>(c.To));
    EXPECT_EQ(Form->Caption, c.Caption);
    EXPECT_EQ(Form->Forward, gear::CrankSense(c.To) > 0 ? 1 : 0);
  }
  // The readout reads the same fraction as the caption.
  Form->ScrollBar1->SetPosition(-120);
  EXPECT_TRUE(Press(*Form, 'I'));
  Form->OpenGLControl1Paint(Form->OpenGLControl1);
  EXPECT_EQ(std::string(Form->Readout.Text[1]).rfind("reverser -0.600: ", 0), 0u) << Form->Readout.Text[1];
  // Another design keeps the position as far as its range reaches; back in
  // the built-in gear the keys step it by whole numbers again.
  Form->SetDesign(gear::LoadDesignFile("joy"));
  EXPECT_EQ(Form->Position, -0.6);
  EXPECT_EQ(Form->Caption, "-0.600");
  Form->SetDesign(gear::BuiltInDesign());
  EXPECT_EQ(Form->ReverserSteps.Step(), 1);
  EXPECT_NE(Form->ScrollBar1->Hint.find("Left/Right by 1, Page Up/Page Down by 50,"), std::string::npos)
      << Form->ScrollBar1->Hint;
  EXPECT_EQ(Form->Position, -0.6);
  EXPECT_TRUE(Press(*Form, tk::VK_LEFT));  // the next whole step down
  EXPECT_EQ(Form->Position, -1);
  EXPECT_EQ(Form->Caption, "-1");
  EXPECT_TRUE(Press(*Form, tk::VK_LEFT));
  EXPECT_EQ(Form->Position, -2);
  Form->ScrollBar1->SetPosition(300);
  Form->SetDesign(gear::LoadDesignFile("stephenson-open"));
  EXPECT_EQ(Form->Position, 1);
  EXPECT_EQ(Form->ScrollBar1->GetPosition(), 200);
  EXPECT_EQ(Form->Caption, "1.000");
}

// In a window too narrow for the scroll bar's layout width it gives up what
// the panel lacks, down to its least width; at the layout's size it is as laid out.
TEST_F(TFormFixture, TheScrollBarNarrowsWithANarrowWindow) {
  Show();
  const std::pair<int, int> widths[] = {{640, 312}, {1469, 353}, {400, 120}, {700, 353}, {681, 353}, {680, 352}};
  for (const auto& [window, bar] : widths) {
    Form->SetBounds(Form->Left, Form->Top, window, 360);
    Form->OpenGLControl1->DoResize();
    EXPECT_EQ(Form->ScrollBar1->Width, bar) << "window " << window;
    EXPECT_EQ(Form->ScrollBar1->Left, 320);
  }
}

TEST_F(TFormFixture, F11TogglesFullScreen) {
  EXPECT_EQ(Form->GetWindowState(), tk::TWindowState::wsNormal);
  EXPECT_TRUE(Press(*Form, tk::VK_F11));
  EXPECT_EQ(Form->GetWindowState(), tk::TWindowState::wsFullScreen);
  EXPECT_TRUE(Press(*Form, tk::VK_F11));
  EXPECT_EQ(Form->GetWindowState(), tk::TWindowState::wsNormal);
}

TEST_F(TFormFixture, KeysWithOtherModifiersAndUnknownKeysGoToTheControls) {
  const TForm1& f = *Form;
  const float step = f.AngleStep;
  const struct {
    int Key;
    tk::TShiftState Shift;
  } cases[] = {
      {tk::VK_RIGHT, tk::ssCtrl}, {'R', tk::ssCtrl},  {tk::VK_OEM_PLUS, tk::ssAlt},
      {'Q', 0},                   {'Q', tk::ssAlt},   {'W', tk::ssShift | tk::ssCtrl | tk::ssAlt},
      {tk::VK_TAB, 0},            {tk::VK_UP, 0},     {'5', 0},
      {tk::VK_SPACE, tk::ssSuper}, {tk::VK_UNKNOWN, 0},
  };
  for (const auto& c : cases) EXPECT_FALSE(Press(*Form, c.Key, c.Shift)) << "key " << c.Key << " shift " << c.Shift;
  EXPECT_EQ(f.ScrollBar1->GetPosition(), 0);
  EXPECT_EQ(f.AngleStep, step);
  EXPECT_TRUE(f.ToggleBoxTimer->GetChecked());
}

TEST_F(TFormFixture, ButtonsAndTheScrollBarNameTheirKeysInTheirHints) {
  const std::pair<const tk::TControl*, const char*> hints[] = {
      {Form->Button1, "+"},         {Form->Button1, "="},           {Form->Button1, "keypad +"},
      {Form->Button2, "-"},         {Form->Button2, "keypad -"},    {Form->ToggleBoxTimer, "Space"},
      {Form->ToolButton3, "1"},     {Form->ToolButton4, "2"},       {Form->ToolButton5, "3"},
      {Form->ToolButton6, "4"},     {Form->ScrollBar1, "Left/Right"}, {Form->ScrollBar1, "Page Up"},
      {Form->ScrollBar1, "Home/End"}, {Form->ScrollBar1, "0 mid gear"},
  };
  for (const auto& [control, key] : hints)
    EXPECT_NE(control->Hint.find(key), std::string::npos) << control->Name << ": \"" << control->Hint << "\"";
}

// --- Start options --------------------------------------------------------

/// A window created with the given start options.
class StartOptionsTest : public ::testing::Test {
 protected:
  void Create(const TStartOptions& Start) {
    tk::Application.Initialize();
    tk::Application.CreateForm(Form1, [&](TForm1& F) { F.Start = Start; });
  }
  void TearDown() override {
    tk::Application.DestroyForms();
    Form1 = nullptr;
  }
};

TEST_F(StartOptionsTest, FlagsGiveTheStartState) {
  TStartOptions start;
  start.CrankAngle = -270;
  start.Position = -150;
  start.Paused = true;
  start.AngleStep = 10;
  start.FullScreen = true;
  Create(start);
  EXPECT_EQ(Form1->CrankAngle, 90.0f);
  EXPECT_EQ(Form1->ScrollBar1->GetPosition(), -150);
  EXPECT_EQ(Form1->Caption, "-150");
  EXPECT_EQ(Form1->ReversePosition, -150.0f);
  EXPECT_EQ(Form1->Forward, 0);
  EXPECT_FALSE(Form1->ToggleBoxTimer->GetChecked());
  EXPECT_EQ(Form1->AngleStep, 10.0f);
  EXPECT_EQ(Form1->GetWindowState(), tk::TWindowState::wsFullScreen);
  // Paused: a tick leaves the angle alone.
  Form1->Timer1->Tick();
  EXPECT_EQ(Form1->CrankAngle, 90.0f);
}

TEST_F(StartOptionsTest, AngleIsReducedIntoOneTurn) {
  const std::pair<float, float> cases[] = {{0, 0}, {90, 90}, {450, 90}, {-90, 270}, {720, 0}, {359.5f, 359.5f}};
  for (const auto& [given, expected] : cases) {
    TStartOptions start;
    start.CrankAngle = given;
    Create(start);
    EXPECT_EQ(Form1->CrankAngle, expected) << "--angle " << given;
    tk::Application.DestroyForms();
  }
}

// --position in a gear of fine steps: on a step the scroll bar stands at it;
// between steps the thumb stands at the nearest and the reverser at the
// position given, until a key moves it onto a step.
TEST_F(StartOptionsTest, AFractionalPositionStartsWhereItIsGiven) {
  const struct {
    double Position;
    int Index;
    const char* Caption;
    int Key;
    int KeyIndex;  // after the key
    const char* KeyCaption;
  } cases[] = {
      {-0.6, -120, "-0.600", tk::VK_RIGHT, -119, "-0.595"},
      {-0.6337, -127, "-0.6337", tk::VK_RIGHT, -126, "-0.630"},  // to the next step up
      {-0.6337, -127, "-0.6337", tk::VK_LEFT, -127, "-0.635"},   // down: the thumb's own step
      {-0.6337, -127, "-0.6337", tk::VK_PRIOR, -176, "-0.880"},
      {0.999, 200, "0.999", tk::VK_RIGHT, 200, "1.000"},  // onto the end where the thumb stands
      {0.999, 200, "0.999", tk::VK_END, 200, "1.000"},
      {-1, -200, "-1.000", tk::VK_RIGHT, -199, "-0.995"},
      {-1, -200, "-1.000", tk::VK_LEFT, -200, "-1.000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Position);
    TStartOptions start;
    start.Position = c.Position;
    tk::Application.Initialize();
    tk::Application.CreateForm(Form1, [&](TForm1& F) {
      F.Start = start;
      F.Design = gear::LoadDesignFile("stephenson-open");
      F.Kinematics = gear::TKinematics::Exact;
    });
    EXPECT_EQ(Form1->ScrollBar1->GetPosition(), c.Index);
    EXPECT_EQ(Form1->Position, c.Position);
    EXPECT_EQ(Form1->ReversePosition, static_cast<float>(c.Position));
    EXPECT_EQ(Form1->Caption, c.Caption);
    EXPECT_EQ(Form1->Forward, gear::CrankSense(c.Position) > 0 ? 1 : 0);
    EXPECT_TRUE(Press(*Form1, c.Key));
    EXPECT_EQ(Form1->ScrollBar1->GetPosition(), c.KeyIndex);
    EXPECT_EQ(Form1->Caption, c.KeyCaption);
    tk::Application.DestroyForms();
  }
}

/// An analysis window that only records what the main window tells it.
class TRecordingCompanion : public analysiswindow::TCompanionWindow {
 public:
  explicit TRecordingCompanion(double* Followed) : FFollowed(Followed) {}
  void Show() override { FShowing = true; }
  void Hide() override { FShowing = false; }
  bool Showing() const override { return FShowing; }
  void DesignChanged(const gear::TDesign&, gear::TKinematics) override {}
  void Follow(double, double Position) override { *FFollowed = Position; }
  bool ConfirmClose() override { return true; }

 private:
  double* FFollowed;
  bool FShowing = false;
};

// The analysis window and the readout take the position as given, not its
// single-precision copy that the picture takes: their events are those of
// `events --positions -0.6337`.
TEST_F(StartOptionsTest, TheAnalysisWindowAndTheReadoutFollowThePositionAsGiven) {
  TStartOptions start;
  start.Position = -0.6337;
  start.Readout = true;
  double followed = 99;
  tk::Application.Initialize();
  tk::Application.CreateForm(Form1, [&](TForm1& F) {
    F.Start = start;
    F.Design = gear::LoadDesignFile("stephenson-open");
    F.Kinematics = gear::TKinematics::Exact;
    F.MakeCompanion = [&followed](TForm1&) { return std::make_unique<TRecordingCompanion>(&followed); };
  });
  ASSERT_NE(static_cast<double>(static_cast<float>(-0.6337)), -0.6337);
  EXPECT_TRUE(Press(*Form1, 'E'));
  EXPECT_EQ(followed, -0.6337);
  Form1->OpenGLControl1->DoResize();
  Form1->OpenGLControl1Paint(Form1->OpenGLControl1);
  EXPECT_EQ(std::string(Form1->Readout.Text[1]).rfind("reverser -0.6337: ", 0), 0u) << Form1->Readout.Text[1];
  EXPECT_TRUE(Press(*Form1, tk::VK_RIGHT));
  Form1->Timer1->Tick();
  EXPECT_EQ(followed, -0.63);
}

// The start view is made for a gear of its default size: a gear far smaller
// or larger (drawn at a scale of its own) starts fitted, as after F, and the
// view follows the window's size; any other starts in the start view.
TEST_F(StartOptionsTest, AGearFarFromItsDefaultSizeStartsFitted) {
  const struct {
    double Times;
    bool Fitted;
  } cases[] = {{0.001, true}, {0.2, true}, {0.6, false}, {1, false}, {1.5, false}, {5, true}, {160, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Times);
    tk::Application.Initialize();
    tk::Application.CreateForm(Form1, [&](TForm1& F) {
      F.Design = testing_support::ScaledBuiltIn(c.Times);
      F.Kinematics = gear::TKinematics::Exact;
    });
    Form1->OpenGLControl1->DoResize();
    const gear::TViewState fitted = gear::FitView(Form1->Scene->DrawnExtent(), Form1->OpenGLControl1->Width,
                                                  Form1->OpenGLControl1->Height);
    if (c.Fitted) {
      EXPECT_DOUBLE_EQ(Form1->Scale, fitted.Scale);
      EXPECT_DOUBLE_EQ(Form1->PanX, fitted.PanX);
      EXPECT_DOUBLE_EQ(Form1->PanY, fitted.PanY);
    } else {
      EXPECT_EQ(Form1->Scale, gear::kStartScale);
    }
    tk::Application.DestroyForms();
    Form1 = nullptr;
  }
}

TEST_F(StartOptionsTest, DefaultsAreTheWindowsOwnStart) {
  Create(TStartOptions{});
  EXPECT_EQ(Form1->CrankAngle, 0.0f);
  EXPECT_EQ(Form1->AngleStep, 3.10344f);
  EXPECT_EQ(Form1->Caption, "0");
  EXPECT_TRUE(Form1->ToggleBoxTimer->GetChecked());
  EXPECT_EQ(Form1->GetWindowState(), tk::TWindowState::wsNormal);
}

}  // namespace
