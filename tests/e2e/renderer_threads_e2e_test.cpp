// End-to-end tests of the software renderer's thread count, which the
// program chooses from the view's size when the user has not set
// LP_NUM_THREADS: the count in force is the chosen one or the user's, and
// the picture is the same, pixel for pixel, whatever the count: at the four
// crank-angle presets in full gear both ways and in mid gear, with 4 samples
// and with 1, it equals the pictures recorded in window-view-digests.txt
// from the window as it was drawn with the renderer's own count (one thread
// per core). The digests belong to one renderer version; with another they
// are not compared. Two of the states (one of each sample count, in full
// gear each way) are also kept as PNG files in window-view/:
// with the recorded renderer they must match pixel for pixel, with another
// within 8 levels on all but 0.5 % of the pixels, and a mismatch writes the
// expected and the actual picture, their difference and the count of
// differing pixels to the test's output folder.
//
// The digests and the two pictures are recomputed on every run and written,
// in the recording's own form, to the test's output folder: after a
// deliberate change of the picture, they are the new recording.
// The harness (and GoogleTest) first: Xlib's None and Bool macros would break its headers.
#include "ProgramHarness.h"
#include "RendererThreads.h"
#include "ViewGeometry.h"
#include "ViewPicture.h"

#include <GL/glx.h>
#include <dirent.h>
#include <dlfcn.h>
#include <link.h>

#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace e2e {
namespace {

/// The threads of process `Pid` that the software renderer started (it names
/// them "llvmpipe-<n>").
int RendererThreadsOf(pid_t Pid) {
  const std::string tasks = "/proc/" + std::to_string(Pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return -1;
  int count = 0;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream comm(tasks + "/" + e->d_name + "/comm");
    std::string name;
    if (std::getline(comm, name) && name.rfind("llvmpipe-", 0) == 0) ++count;
  }
  closedir(dir);
  return count;
}

/// Keeps every library now loaded (the GL driver that a context brought in)
/// loaded to the end of the process: the driver keeps allocations for the
/// life of the process, and the leak checker can only tell them for the
/// driver's (and pass over them) while the driver is still there to name.
void KeepLoadedLibraries() {
  dl_iterate_phdr(
      [](dl_phdr_info* Info, std::size_t, void*) {
        if (Info->dlpi_name && Info->dlpi_name[0] != '\0') dlopen(Info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

/// GL_RENDERER and GL_VERSION of a context on `Dpy`, as the program gets them.
std::string RendererOf(Display* Dpy) {
  const int attribs[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, None};
  int n = 0;
  GLXFBConfig* configs = glXChooseFBConfig(Dpy, DefaultScreen(Dpy), attribs, &n);
  if (!configs || n == 0) return "";
  const int size[] = {GLX_PBUFFER_WIDTH, 1, GLX_PBUFFER_HEIGHT, 1, None};
  GLXPbuffer buffer = glXCreatePbuffer(Dpy, configs[0], size);
  GLXContext context = glXCreateNewContext(Dpy, configs[0], GLX_RGBA_TYPE, nullptr, True);
  std::string renderer;
  if (context && glXMakeContextCurrent(Dpy, buffer, buffer, context)) {
    renderer = std::string(reinterpret_cast<const char*>(glGetString(GL_RENDERER))) + " / " +
               reinterpret_cast<const char*>(glGetString(GL_VERSION));
    glXMakeContextCurrent(Dpy, None, None, nullptr);
    KeepLoadedLibraries();
  }
  if (context) glXDestroyContext(Dpy, context);
  glXDestroyPbuffer(Dpy, buffer);
  XFree(configs);
  return renderer;
}

/// FNV-1a (64 bits) of the view's pixels, red, green, blue, row by row.
std::string ViewDigest(const Screenshot& Shot) {
  std::uint64_t h = 14695981039346656037ull;
  const Rect& v = layout::kView;
  for (int y = v.Top; y < v.Bottom(); ++y)
    for (int x = v.Left; x < v.Right(); ++x) {
      const Rgb c = Shot.At(x, y);
      for (int byte : {c.R, c.G, c.B}) h = (h ^ static_cast<std::uint64_t>(byte)) * 1099511628211ull;
    }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

/// The recording: its renderer line and, by state name, the digests.
struct Recording {
  std::string Renderer;
  std::map<std::string, std::string> Digests;
};

Recording ReadRecording(const std::string& Path) {
  Recording r;
  std::ifstream in(Path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("renderer ", 0) == 0) {
      r.Renderer = line.substr(9);
      continue;
    }
    std::istringstream fields(line);
    std::string state, digest;
    if (fields >> state >> digest) r.Digests[state] = digest;
  }
  return r;
}

/// The states kept as PNG files in window-view/ (about 100 KB each): both
/// sample counts, full gear both ways.
const std::set<std::string> kPictureStates = {"4-samples-preset-1-position--300", "1-samples-preset-4-position-300"};

/// What another renderer may draw differently: edges smoothed another way
/// (the limits of picturetest::kSameDrawing but for the mean, which they
/// leave to the share of differing pixels).
constexpr picturetest::TPictureTolerance kOtherRenderer{8, 0.005, std::numeric_limits<double>::infinity()};

/// Checks the view in Shot, the window's picture of State, against the
/// recording: its digest where the recording is this renderer's, and, where
/// the state is kept as a picture, that picture (exactly for this renderer,
/// within kOtherRenderer for another). A failure names the count
/// of differing pixels and writes the pictures and their difference to
/// OutDir. The state's picture goes to OutDir/window-view/ as the new
/// recording.
void CheckAgainstRecording(const Screenshot& Shot, const std::string& State, const Recording& Recorded,
                           const std::string& Renderer, const std::string& OutDir) {
  const bool sameRenderer = Recorded.Renderer == Renderer;
  const picturetest::TPicture view = ViewOf(Shot);
  if (kPictureStates.count(State) != 0) {
    mkdir((OutDir + "/window-view").c_str(), 0777);
    picturetest::WritePng(OutDir + "/window-view/" + State + ".png", view);
    picturetest::TPicture expected;
    std::string error;
    const std::string reference = E2E_SOURCE_DIR "/window-view/" + State + ".png";
    if (!picturetest::ReadPng(reference, expected, &error)) {
      ADD_FAILURE() << "no recorded picture " << reference << ": " << error;
    } else {
      EXPECT_TRUE(picturetest::SamePicture(expected, view, sameRenderer ? picturetest::kExactPicture : kOtherRenderer,
                                           OutDir + "/" + State))
          << "the picture differs from the recorded one"
          << (sameRenderer ? "" : " (recorded with " + Recorded.Renderer + ")");
    }
  }
  if (!sameRenderer) return;
  const auto it = Recorded.Digests.find(State);
  ASSERT_NE(it, Recorded.Digests.end()) << "no recorded picture for " << State;
  if (it->second != ViewDigest(Shot)) {
    const std::string path = OutDir + "/" + State + ".png";
    ADD_FAILURE() << "the picture differs from the recorded one (digest " << it->second << "): "
                  << (picturetest::WritePng(path, view) ? path : "<could not save " + path + ">");
  }
}

struct ThreadCase {
  int Samples;
  bool UserCount;  // LP_NUM_THREADS set to one thread per core, else unset
};

void PrintTo(const ThreadCase& C, std::ostream* Os) {
  *Os << C.Samples << " samples, " << (C.UserCount ? "one renderer thread per core" : "the program's count");
}

class RendererThreadsTest : public ProgramTest, public ::testing::WithParamInterface<ThreadCase> {
 protected:
  std::vector<std::string> ProgramCommand() const override {
    const std::string count = GetParam().UserCount ? std::to_string(tk::gtkbackend::UsableCores()) : "";
    std::vector<std::string> command = {"env"};
    if (count.empty())
      command.insert(command.end(), {"-u", tk::gtkbackend::kRendererThreadsVariable});
    else
      command.push_back(std::string(tk::gtkbackend::kRendererThreadsVariable) + "=" + count);
    command.insert(command.end(), {VALVEGEAR_PROGRAM, "--paused", "--samples", std::to_string(GetParam().Samples)});
    return command;
  }

  int ExpectedThreads() const {
    const int cores = tk::gtkbackend::UsableCores();
    return GetParam().UserCount ? cores
                                : tk::gtkbackend::ChooseRendererThreads(layout::kView.Width, layout::kView.Height,
                                                                         GetParam().Samples, cores);
  }
};

TEST_P(RendererThreadsTest, CountInForceAndPictureAsRecorded) {
  const std::string renderer = RendererOf(Xvfb.X());
  const bool software = renderer.find("llvmpipe") != std::string::npos;
  if (software) {
    EXPECT_EQ(RendererThreadsOf(Program.Pid()), ExpectedThreads()) << renderer;
  }

  const Recording recorded = ReadRecording(E2E_SOURCE_DIR "/window-view-digests.txt");
  std::ostringstream now;
  now << "# window view digests (FNV-1a of the view's RGB), paused, by samples, preset key and position\n"
      << "renderer " << renderer << "\n";
  const struct {
    const char* Key;
    int Position;
  } positions[] = {{"Home", -300}, {"0", 0}, {"End", 300}};
  Screenshot shot;
  bool first = true;  // the window starts at the first preset's angle
  for (const auto& position : positions) {
    PressKeys({position.Key});
    ASSERT_TRUE(WaitForCaption(std::to_string(position.Position)));
    ASSERT_TRUE(WaitUntilViewIsStill(&shot));
    for (const char* preset : {"1", "2", "3", "4"}) {
      const Screenshot before = shot;
      PressKeys({preset});
      const std::string state = std::to_string(GetParam().Samples) + "-samples-preset-" + preset + "-position-" +
                                std::to_string(position.Position);
      SCOPED_TRACE(state);
      // Another angle than before: the picture must have changed first.
      if (!first) {
        ASSERT_TRUE(WaitUntilViewChanges(before, &shot)) << SaveShot(shot, state);
      }
      first = false;
      ASSERT_TRUE(WaitUntilViewIsStill(&shot, Ms(600))) << SaveShot(shot, state);
      now << state << " " << ViewDigest(shot) << "\n";
      CheckAgainstRecording(shot, state, recorded, renderer, OutputDir());
    }
  }
  std::ofstream(OutputDir() + "/window-view-digests.txt") << now.str();
  if (recorded.Renderer != renderer)
    std::cout << "The digests belong to " << recorded.Renderer << ", this display has " << renderer
              << ": only the pictures in window-view/ were compared, within " << kOtherRenderer.Levels
              << " levels; this renderer's digests are in " << OutputDir() << "\n";
}

INSTANTIATE_TEST_SUITE_P(Counts, RendererThreadsTest,
                         ::testing::Values(ThreadCase{4, false}, ThreadCase{4, true}, ThreadCase{1, false},
                                           ThreadCase{1, true}),
                         [](const ::testing::TestParamInfo<ThreadCase>& I) {
                           return std::to_string(I.param.Samples) + "Samples" +
                                  (I.param.UserCount ? "OneThreadPerCore" : "ProgramsCount");
                         });

/// A user's LP_NUM_THREADS is what the renderer runs with, whatever the view
/// would have had the program choose.
class UserThreadCountTest : public ProgramTest, public ::testing::WithParamInterface<int> {
 protected:
  std::vector<std::string> ProgramCommand() const override {
    return {"env", std::string(tk::gtkbackend::kRendererThreadsVariable) + "=" + std::to_string(GetParam()),
            VALVEGEAR_PROGRAM};
  }
};

TEST_P(UserThreadCountTest, IsNotOverridden) {
  const std::string renderer = RendererOf(Xvfb.X());
  if (renderer.find("llvmpipe") == std::string::npos) GTEST_SKIP() << "not the software renderer: " << renderer;
  EXPECT_EQ(RendererThreadsOf(Program.Pid()), GetParam());
  Screenshot shot;
  EXPECT_TRUE(WaitUntilViewChanges(Grab(layout::kView), &shot)) << "the view does not move";
}

// 0: the drawing thread rasterises; 5: more than the program chooses for
// its view with 4 samples.
INSTANTIATE_TEST_SUITE_P(Counts, UserThreadCountTest, ::testing::Values(0, 5));

/// Once the window knows where the gear can reach, each frame is drawn and
/// resolved only where it or the frame before shows the gear. After it has
/// run for a while, been panned and zoomed while running (the drawn part
/// moving about the view) and then been put back to the start view, the
/// pictures at the presets are still the recorded ones, pixel for pixel:
/// nothing of an earlier frame is left behind anywhere in the view.
class LimitedFramesTest : public ProgramTest {
 protected:
  std::vector<std::string> ProgramCommand() const override {
    return {VALVEGEAR_PROGRAM, "--samples", "4"};
  }
  bool CountsFrames() const override { return true; }

  /// Waits until the program has put Count more frames on the screen than
  /// it had when called; false when it does not within Timeout.
  bool WaitForMoreFrames(std::uint64_t Count, Ms Timeout = Ms(30000)) {
    const auto deadline = std::chrono::steady_clock::now() + Timeout;
    std::optional<std::uint64_t> start;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::optional<std::uint64_t> now = Frames.Settled();
      if (now && !start) start = now;
      if (now && start && *now >= *start + Count) return true;
      std::this_thread::sleep_for(Ms(10));
    }
    ADD_FAILURE() << "fewer than " << Count << " frames in " << Timeout.count() << " ms";
    return false;
  }
};

TEST_F(LimitedFramesTest, PicturesAfterRunningPanningAndZoomingAreAsRecorded) {
  const std::string renderer = RendererOf(Xvfb.X());
  const Recording recorded = ReadRecording(E2E_SOURCE_DIR "/window-view-digests.txt");
  // Running long enough for the gear's reach to be measured (its first 39
  // ticks): each frame shows at least one tick more than the one before.
  ASSERT_TRUE(WaitForMoreFrames(40));
  // Frames drawn with the gear moved about the view, and back.
  const PointF centre{layout::kView.CentreX(), layout::kView.CentreY()};
  Drag(centre, PointF{centre.X + 180, centre.Y + 60});
  Wheel(centre, -4);
  ASSERT_TRUE(WaitForMoreFrames(10));
  Drag(centre, PointF{centre.X - 420, centre.Y - 90});
  Wheel(centre, 7);
  ASSERT_TRUE(WaitForMoreFrames(10));
  PressKeys({"r"});
  ASSERT_TRUE(WaitForMoreFrames(10));
  Pause();
  Screenshot shot;
  for (const auto& position : {std::pair<const char*, int>{"Home", -300}, {"0", 0}, {"End", 300}}) {
    PressKeys({position.first});
    ASSERT_TRUE(WaitForCaption(std::to_string(position.second)));
    for (const char* preset : {"1", "2", "3", "4"}) {
      const std::string state = "4-samples-preset-" + std::string(preset) + "-position-" + std::to_string(position.second);
      SCOPED_TRACE(state);
      PressKeys({preset});
      ASSERT_TRUE(WaitUntilViewIsStill(&shot, Ms(600))) << SaveShot(shot, state);
      CheckAgainstRecording(shot, state, recorded, renderer, OutputDir());
    }
  }
}

}  // namespace
}  // namespace e2e
