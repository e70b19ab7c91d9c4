// End-to-end tests of the analysis window: the real program on its own
// display, the analysis window opened with E, its fields typed into and its
// keys pressed as a person would, and the main window's view compared with
// what `render` draws of the same design.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "AnalysisWindow.h"
#include "PictureFiles.h"
#include "ProgramHarness.h"
#include "ViewPicture.h"

namespace e2e {
namespace {

namespace aw = analysiswindow;

const char* const kTitleEnd = " — valve gear analysis";
// What the title then says of the figures and of the main window's picture:
// the built-in gear animated by the quick scheme, an edited one by rigid rods.
const std::string kQuickPicture = " — figures: rigid rods; picture: the quick scheme";
const std::string kRigidPicture = " — figures: rigid rods; picture: rigid rods";

std::string Trimmed(std::string Text) {
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == ' ')) Text.pop_back();
  return Text;
}

std::string ReadText(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class AnalysisWindowTest : public ProgramTest {
 protected:
  /// The visible window whose title ends as Title does, or 0 when none
  /// shows within Timeout.
  unsigned long FindWindow(const std::string& Title, Ms Timeout = Ms(20000)) {
    const auto deadline = std::chrono::steady_clock::now() + Timeout;
    for (;;) {
      const ToolResult r = RunTool({"xdotool", "search", "--onlyvisible", "--name", Title}, Ms(5000));
      if (r.Ok()) return std::strtoul(r.Output.c_str(), nullptr, 10);
      if (std::chrono::steady_clock::now() > deadline) return 0;
      std::this_thread::sleep_for(Ms(100));
    }
  }
  /// The dialog whose title ends as Title does, once it takes the focus (a
  /// window is listed as visible a moment before the server lets it have
  /// the focus), or 0 when none does within Timeout.
  unsigned long FindDialog(const std::string& Title, Ms Timeout = Ms(20000)) {
    const auto deadline = std::chrono::steady_clock::now() + Timeout;
    const unsigned long id = FindWindow(Title, Timeout);
    if (id == 0) return 0;
    while (!RunTool({"xdotool", "windowfocus", "--sync", std::to_string(id)}, Ms(5000)).Ok()) {
      if (std::chrono::steady_clock::now() > deadline) return 0;
      std::this_thread::sleep_for(Ms(100));
    }
    return id;
  }
  unsigned long OpenAnalysis() {
    PressKeys({"e"});
    const unsigned long id = FindWindow(kTitleEnd);
    EXPECT_NE(id, 0u) << "key E showed no analysis window";
    return id;
  }
  std::string TitleOf(unsigned long Id) {
    return Trimmed(RunTool({"xdotool", "getwindowname", std::to_string(Id)}, Ms(5000)).Output);
  }
  /// Polls the title of Id until it is Expected.
  bool WaitForTitle(unsigned long Id, const std::string& Expected, Ms Timeout = Ms(20000)) {
    const auto deadline = std::chrono::steady_clock::now() + Timeout;
    while (TitleOf(Id) != Expected) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "title '" << TitleOf(Id) << "', not '" << Expected << "'";
        return false;
      }
      std::this_thread::sleep_for(Ms(100));
    }
    return true;
  }
  void KeysTo(unsigned long Id, const std::vector<std::string>& Keys) {
    std::vector<std::string> args = {"xdotool", "windowfocus", "--sync", std::to_string(Id), "key", "--delay", "60"};
    args.insert(args.end(), Keys.begin(), Keys.end());
    EXPECT_TRUE(RunTool(args, Ms(20000)).Ok());
  }
  void TypeTo(unsigned long Id, const std::string& Text) {
    EXPECT_TRUE(RunTool({"xdotool", "windowfocus", "--sync", std::to_string(Id), "type", "--delay", "40", Text},
                        Ms(20000))
                    .Ok());
  }
  /// Gives the file chooser Chooser the path Path and presses Return, until
  /// the title of Id is Wanted. The chooser takes keys only once it has
  /// filled its list, its location's completion takes over keys typed as it
  /// opens, and it may refuse the focus for a moment: on a loaded machine (a
  /// sanitizer build) a key can go astray. So an attempt whose keys did not
  /// all arrive is made again, slower, the location's text replaced; only a
  /// title that never comes fails the test. Path is a name in the
  /// chooser's own folder (the program runs in the test's folder): a path
  /// typed through other folders makes the chooser load each as the path
  /// reaches it, and through one of many entries (/tmp) it loses keys.
  bool GivePath(unsigned long Id, unsigned long Chooser, const std::string& Path, const std::string& Wanted,
                bool OpenLocation = false) {
    const std::string chooser = std::to_string(Chooser);
    const auto keys = [&](const std::vector<std::string>& Keys) {
      std::vector<std::string> args = {"xdotool", "windowfocus", "--sync", chooser, "key", "--delay", "60"};
      args.insert(args.end(), Keys.begin(), Keys.end());
      return RunTool(args, Ms(20000)).Ok();
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
      std::this_thread::sleep_for(Ms(500 + 1000 * attempt));
      if (TitleOf(Id) == Wanted) return true;
      // The chooser offers a name of its own: ctrl+a selects it to be replaced.
      if ((OpenLocation && !keys({"ctrl+l"})) || !keys({"ctrl+a"})) continue;
      const std::string delay = attempt == 0 ? "40" : "150";
      if (!RunTool({"xdotool", "windowfocus", "--sync", chooser, "type", "--delay", delay, Path}, Ms(30000)).Ok())
        continue;
      if (!keys({"Return"})) continue;
      const auto deadline = std::chrono::steady_clock::now() + Ms(15000);
      while (std::chrono::steady_clock::now() < deadline) {
        if (TitleOf(Id) == Wanted) return true;
        std::this_thread::sleep_for(Ms(100));
      }
    }
    return WaitForTitle(Id, Wanted);
  }
  /// Types Value into the field Tabs steps after the first one (the
  /// drive's wheel radius, where the keyboard starts) and presses Return.
  void SetField(unsigned long Id, int Tabs, const std::string& Value) {
    std::vector<std::string> keys(static_cast<std::size_t>(Tabs), "Tab");
    keys.push_back("ctrl+a");
    KeysTo(Id, keys);
    TypeTo(Id, Value);
    KeysTo(Id, {"Return"});
  }
  /// The analysis picture as it is on the screen.
  Screenshot GrabAnalysis() {
    return Xvfb.Grab(aw::kAnalysisLeft, aw::kAnalysisTop, aw::kAnalysisPictureWidth, aw::kAnalysisHeight);
  }
  /// Compares the main view, once still, with `render` of the same state.
  void ExpectViewIsRender(const std::vector<std::string>& RenderArgs, const std::string& Label) {
    Screenshot shot;
    ASSERT_TRUE(WaitUntilViewIsStill(&shot, Ms(600))) << SaveShot(shot, Label + "-moving");
    picturetest::TPicture picture;
    ASSERT_EQ(picturetest::RenderPicture(RenderArgs, OutputDir() + "/" + Label + "-render.png", picture), "");
    const picturetest::TPicture window = ViewOf(shot);
    EXPECT_TRUE(picturetest::SamePicture(picture, window, picturetest::kSameDrawing, OutputDir() + "/" + Label))
        << Label;
  }
  std::string WriteDesign(const std::string& Name, const std::string& Json) {
    const std::string path = OutputDir() + "/" + Name;
    std::ofstream(path) << Json;
    return path;
  }
};

/// Pixels of the ellipse's dot (pure red) and of text (near black) in a grab
/// of the analysis picture.
struct TDrawn {
  long Dot = 0, Ink = 0;
};
TDrawn DrawnIn(const Screenshot& Shot) {
  TDrawn drawn;
  for (int y = 0; y < Shot.Height(); ++y)
    for (int x = 0; x < Shot.Width(); ++x) {
      const Rgb c = Shot.At(x, y);
      if (c.R > 200 && c.G < 30 && c.B < 30) ++drawn.Dot;
      if (c.R < 60 && c.G < 60 && c.B < 60) ++drawn.Ink;
    }
  return drawn;
}

// E opens the analysis window beside the main one, which keeps its place;
// the window draws the table, the charts and the dot, follows the reverser,
// and E closes it again.
TEST_F(AnalysisWindowTest, KeyEOpensAndClosesTheAnalysisWindow) {
  const std::string geometry = WindowGeometry();
  const unsigned long id = OpenAnalysis();
  ASSERT_NE(id, 0u);
  EXPECT_EQ(TitleOf(id), std::string("built-in design") + kTitleEnd + kQuickPicture);
  EXPECT_EQ(WindowGeometry(), geometry);

  Screenshot mid;
  ASSERT_TRUE(WaitForPicture([](const Screenshot& S) { return DrawnIn(S).Dot > 40 && DrawnIn(S).Ink > 2000; },
                             &mid, Ms(20000)))
      << SaveShot(mid, "analysis-mid-gear");
  KeepShot(mid, "analysis-mid-gear");
  // Full gear forward: the caption follows, and so does the analysis.
  PressKeys({"End"});
  ASSERT_TRUE(WaitForCaption("300"));
  Pause();
  Screenshot forward;
  ASSERT_TRUE(WaitForPicture([&](const Screenshot& S) { return S.CountDifferences(mid, 0, 0, 300, 120) > 200; },
                             &forward, Ms(20000)))
      << "the table did not change with the reverser; " << SaveShot(forward, "analysis-forward");
  KeepShot(forward, "analysis-forward");
  KeepShot(Xvfb.Grab(0, 0, 1600, 1000), "both-windows");

  PressKeys({"e"});
  const auto deadline = std::chrono::steady_clock::now() + Ms(20000);
  while (FindWindow(kTitleEnd, Ms(0)) != 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "E did not close the analysis window";
    std::this_thread::sleep_for(Ms(100));
  }
}

class AnalysisAtStartTest : public AnalysisWindowTest {
 protected:
  std::vector<std::string> ProgramCommand() const override { return {VALVEGEAR_PROGRAM, "--analysis"}; }
};

// --analysis opens it with the main window.
TEST_F(AnalysisAtStartTest, FlagOpensTheAnalysisWindow) {
  EXPECT_NE(FindWindow(kTitleEnd), 0u);
}

class AnalysisEditTest : public AnalysisWindowTest {
 protected:
  // GTK's file chooser records the files it picks among the user's recent
  // files: here in a folder of the test's own (the cases run side by side),
  // which exists.
  std::vector<std::string> ProgramCommand() const override {
    const std::string data = OutputDir() + "/data-home";
    ::mkdir(data.c_str(), 0700);
    return {"env",
            "-C",
            OutputDir(),
            "XDG_DATA_HOME=" + data,
            VALVEGEAR_PROGRAM,
            "--angle",
            "90",
            "--position",
            "150",
            "--paused",
            "--samples",
            "4"};
  }
  const std::vector<std::string> kState = {"--angle", "90", "--position", "150"};
};

// An edit of one field runs the edited design in the main window, as
// `render --design` draws it; undo brings back the picture of before, redo
// the edit again.
TEST_F(AnalysisEditTest, EditChangesThePictureAndUndoRestoresIt) {
  const unsigned long id = OpenAnalysis();
  ASSERT_NE(id, 0u);
  Screenshot before;
  ASSERT_TRUE(WaitUntilViewIsStill(&before));
  SetField(id, 3, "330");  // the crank radius
  ASSERT_TRUE(WaitForTitle(id, std::string("new design *") + kTitleEnd + kRigidPicture));
  std::vector<std::string> edited = kState;
  edited.push_back("--design");
  edited.push_back(WriteDesign("crank330.json", "{\"crank_radius\": 330}"));
  ExpectViewIsRender(edited, "edited");

  KeysTo(id, {"ctrl+z"});
  ASSERT_TRUE(WaitForTitle(id, std::string("built-in design") + kTitleEnd + kQuickPicture));
  ExpectViewIsRender(kState, "undone");
  KeysTo(id, {"ctrl+shift+z"});
  ASSERT_TRUE(WaitForTitle(id, std::string("new design *") + kTitleEnd + kRigidPicture));
  ExpectViewIsRender(edited, "redone");
  KeysTo(id, {"ctrl+z"});
  ASSERT_TRUE(WaitForTitle(id, std::string("built-in design") + kTitleEnd + kQuickPicture));
}

// Save asks for a name the first time and writes what `valvegear design`
// prints of the design; closing with changes not saved asks first.
TEST_F(AnalysisEditTest, SaveWritesTheDesignAndClosingAsksAboutChanges) {
  const unsigned long id = OpenAnalysis();
  ASSERT_NE(id, 0u);
  SetField(id, 4, "2860.5");  // the main rod
  ASSERT_TRUE(WaitForTitle(id, std::string("new design *") + kTitleEnd + kRigidPicture));
  KeysTo(id, {"ctrl+s"});
  const unsigned long dialog = FindDialog("Save design");
  ASSERT_NE(dialog, 0u) << "Ctrl+S showed no file chooser";
  const std::string path = OutputDir() + "/saved.json";
  std::remove(path.c_str());
  ASSERT_TRUE(GivePath(id, dialog, "saved.json", std::string("saved.json") + kTitleEnd + kRigidPicture));
  const picturetest::TRun run = picturetest::RunProgram({"design", "--design", path});
  ASSERT_EQ(run.Status, 0) << run.Stderr;
  EXPECT_EQ(ReadText(path), run.Stdout);
  EXPECT_NE(run.Stdout.find("\"main_rod\": 2860.5"), std::string::npos) << run.Stdout;

  // Changed again and the program asked to close: it asks, and stays.
  SetField(id, 0, "2870");
  ASSERT_TRUE(WaitForTitle(id, std::string("saved.json *") + kTitleEnd + kRigidPicture));
  PressKeys({"ctrl+q"});
  const unsigned long ask = FindDialog("Unsaved changes");
  ASSERT_NE(ask, 0u) << "closing with unsaved changes did not ask";
  EXPECT_TRUE(Program.Running());
  KeysTo(ask, {"Escape"});  // cancel: the program goes on
  std::this_thread::sleep_for(Ms(500));
  EXPECT_TRUE(Program.Running());
  PressKeys({"ctrl+q"});
  const unsigned long again = FindDialog("Unsaved changes");
  ASSERT_NE(again, 0u);
  KeysTo(again, {"alt+n"});  // don't save
  ExpectCleanExit();
  EXPECT_NE(ReadText(path).find("\"main_rod\": 2860.5"), std::string::npos) << "the file changed unsaved";
}

class AnalysisLinkageTest : public AnalysisWindowTest {
 protected:
  std::vector<std::string> ProgramCommand() const override {
    const std::string data = OutputDir() + "/data-home";
    ::mkdir(data.c_str(), 0700);
    return {"env",
            "-C",
            OutputDir(),
            "XDG_DATA_HOME=" + data,
            VALVEGEAR_PROGRAM,
            "--design",
            GearFile(),
            "--angle",
            "90",
            "--paused",
            "--samples",
            "4"};
  }
  /// A copy of the example linkage file in the test's own folder, which the
  /// editor must not write over.
  std::string GearFile() const {
    const std::string path = OutputDir() + "/gear.json";
    std::ifstream in(std::string(VALVEGEAR_SOURCE_DIR) + "/docs/example-linkage.json", std::ios::binary);
    std::ofstream(path, std::ios::binary) << in.rdbuf();
    return path;
  }
};

// A gear of a linkage file in the dimension editor: its parameters are the
// fields (the keyboard starts in the first, the crank radius), an edit runs
// the edited gear in the main window as `render` draws it, and saving asks
// for a name rather than write the short file over the linkage file.
TEST_F(AnalysisLinkageTest, EditingALinkageGearRunsItAndSavesItsShortFile) {
  const unsigned long id = OpenAnalysis();
  ASSERT_NE(id, 0u);
  EXPECT_EQ(TitleOf(id), std::string("gear.json") + kTitleEnd + kRigidPicture);
  const std::string gear = OutputDir() + "/gear.json";
  const std::string original = ReadText(gear);
  Screenshot before;
  ASSERT_TRUE(WaitUntilViewIsStill(&before));
  SetField(id, 0, "400");  // crank_radius
  ASSERT_TRUE(WaitForTitle(id, std::string("gear.json *") + kTitleEnd + kRigidPicture));
  Screenshot after;
  EXPECT_TRUE(WaitUntilViewChanges(before, &after)) << "the picture did not follow the edit";
  const std::string edited =
      WriteDesign("crank400.json", "{\"gear\": \"" + gear + "\", \"crank_radius\": 400}");
  ExpectViewIsRender({"--angle", "90", "--design", edited}, "linkage-edited");

  KeysTo(id, {"ctrl+s"});
  const unsigned long dialog = FindDialog("Save design");
  ASSERT_NE(dialog, 0u) << "Ctrl+S wrote over the linkage file instead of asking";
  const std::string path = OutputDir() + "/mine.json";
  std::remove(path.c_str());
  ASSERT_TRUE(GivePath(id, dialog, "mine.json", std::string("mine.json") + kTitleEnd + kRigidPicture));
  EXPECT_EQ(ReadText(gear), original);
  const picturetest::TRun run = picturetest::RunProgram({"design", "--design", path});
  ASSERT_EQ(run.Status, 0) << run.Stderr;
  // The short file names the linkage file beside it.
  const std::string saved = ReadText(path);
  EXPECT_NE(saved.find("\"gear\": \"gear.json\""), std::string::npos) << saved;
  EXPECT_NE(run.Stdout.find("\"crank_radius\": 400.0,"), std::string::npos) << run.Stdout;
}

// Opening a design of another gear gives the editor that gear's fields: the
// example's parameters after the built-in gear's, the keyboard in the first
// of them, and an edit of it taken.
TEST_F(AnalysisEditTest, OpeningALinkageFileGivesItsParametersAsFields) {
  const unsigned long id = OpenAnalysis();
  ASSERT_NE(id, 0u);
  // The example, in the folder the chooser opens in (the program's).
  {
    std::ifstream in(std::string(VALVEGEAR_SOURCE_DIR) + "/docs/example-linkage.json", std::ios::binary);
    std::ofstream(OutputDir() + "/example-linkage.json", std::ios::binary) << in.rdbuf();
  }
  KeysTo(id, {"ctrl+o"});
  const unsigned long dialog = FindDialog("Open design");
  ASSERT_NE(dialog, 0u) << "Ctrl+O showed no file chooser";
  ASSERT_TRUE(GivePath(id, dialog, "example-linkage.json",
                       std::string("example-linkage.json") + kTitleEnd + kRigidPicture,
                       /*OpenLocation=*/true));
  SetField(id, 1, "2450");  // main_rod, after crank_radius
  ASSERT_TRUE(WaitForTitle(id, std::string("example-linkage.json *") + kTitleEnd + kRigidPicture));
  const std::string path = OutputDir() + "/opened.json";
  std::remove(path.c_str());
  KeysTo(id, {"ctrl+s"});
  const unsigned long save = FindDialog("Save design");
  ASSERT_NE(save, 0u) << "Ctrl+S wrote over the linkage file instead of asking";
  ASSERT_TRUE(GivePath(id, save, "opened.json", std::string("opened.json") + kTitleEnd + kRigidPicture));
  const std::string saved = ReadText(path);
  EXPECT_NE(saved.find("\"main_rod\": 2450.0,"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"crank_radius\": 300.0,"), std::string::npos) << saved;
}

class AnalysisRunningTest : public AnalysisWindowTest {};

// A value the gear cannot be assembled with is not taken: the design stays
// the built-in one (no change in the title), the gear keeps running, and a
// value out of range is refused in the field.
TEST_F(AnalysisRunningTest, ImpossibleValueKeepsTheGearRunning) {
  const unsigned long id = OpenAnalysis();
  ASSERT_NE(id, 0u);
  SetField(id, 4, "300");  // a main rod shorter than the crank
  // The field shows it is refused: its background turns red. Once it has,
  // the edit has been weighed.
  const auto pinkOf = [](const Screenshot& Editor) {
    long pink = 0;
    for (int y = 0; y < Editor.Height(); ++y)
      for (int x = 0; x < Editor.Width(); ++x) {
        const Rgb c = Editor.At(x, y);
        if (c.R > 240 && c.G > 180 && c.G < 215 && c.B > 180 && c.B < 215) ++pink;
      }
    return pink;
  };
  Screenshot editor;
  for (auto deadline = std::chrono::steady_clock::now() + Ms(15000); std::chrono::steady_clock::now() < deadline;) {
    editor = Xvfb.Grab(aw::kAnalysisLeft + aw::kAnalysisPictureWidth, aw::kAnalysisTop,
                       aw::kAnalysisWidth - aw::kAnalysisPictureWidth, aw::kAnalysisHeight);
    if (pinkOf(editor) > 300) break;
    std::this_thread::sleep_for(Ms(50));
  }
  EXPECT_GT(pinkOf(editor), 300) << SaveShot(editor, "editor");
  EXPECT_EQ(TitleOf(id), std::string("built-in design") + kTitleEnd + kQuickPicture);
  Screenshot first = Grab(), next;
  EXPECT_TRUE(WaitUntilViewChanges(first, &next)) << "the gear stopped";
  KeepShot(Xvfb.Grab(0, 0, 1600, 1000), "not-assembled");
  SetField(id, 0, "0");  // out of range: no wheel
  std::this_thread::sleep_for(Ms(800));
  EXPECT_EQ(TitleOf(id), std::string("built-in design") + kTitleEnd + kQuickPicture);
}

}  // namespace
}  // namespace e2e
