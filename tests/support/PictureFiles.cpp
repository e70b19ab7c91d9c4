// Program runs and picture decoding for the picture command tests.
#include <cstdio>
#include "PictureFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <png.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webp/demux.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <sstream>

#ifndef VALVEGEAR_PROGRAM
#error "VALVEGEAR_PROGRAM must name the program under test"
#endif

namespace picturetest {
namespace {

pid_t Spawn(const std::vector<std::string>& Args, const std::vector<std::string>& Unset,
            const std::vector<std::string>& Set, const std::string& OutPath,
            const std::string& ErrPath, bool OwnGroup = false) {
  std::vector<std::string> argv{VALVEGEAR_PROGRAM};
  argv.insert(argv.end(), Args.begin(), Args.end());
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (OwnGroup) setpgid(0, 0);
  for (const auto& name : Unset) unsetenv(name.c_str());
  for (const auto& entry : Set) putenv(const_cast<char*>(entry.c_str()));
  const int in = open("/dev/null", O_RDONLY);
  const int out = open(OutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = open(ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  execv(cargv[0], cargv.data());
  _exit(127);
}

std::string TempPath(const char* Stem) {
  const char* dir = std::getenv("TEST_TMPDIR");
  std::string base = dir ? dir : "/tmp";
  return base + "/valvegear-picture-" + std::to_string(getpid()) + "-" + Stem;
}

}  // namespace

std::string ReadFile(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int WaitProgram(pid_t Pid) {
  int status = 0;
  while (waitpid(Pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

TRun RunProgram(const std::vector<std::string>& Args, const std::vector<std::string>& Unset,
                const std::vector<std::string>& Set) {
  const std::string out = TempPath("stdout"), err = TempPath("stderr");
  TRun run;
  run.Status = WaitProgram(Spawn(Args, Unset, Set, out, err));
  run.Stdout = ReadFile(out);
  run.Stderr = ReadFile(err);
  unlink(out.c_str());
  unlink(err.c_str());
  return run;
}

pid_t StartProgram(const std::vector<std::string>& Args, const std::string& StderrPath,
                   bool OwnGroup) {
  return Spawn(Args, {}, {}, "/dev/null", StderrPath, OwnGroup);
}

std::string RenderPicture(const std::vector<std::string>& Args, const std::string& File, TPicture& Out) {
  std::remove(File.c_str());
  std::vector<std::string> args = {"render", "-o", File};
  args.insert(args.end(), Args.begin(), Args.end());
  const TRun run = RunProgram(args, {"DISPLAY", "WAYLAND_DISPLAY"});
  if (run.Status != 0) return "render exited " + std::to_string(run.Status) + ": " + run.Stderr;
  std::string error;
  if (!ReadPng(File, Out, &error)) return error;
  return "";
}

TRun RunProgramOnTerminal(const std::vector<std::string>& Args) {
  TRun run;
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return run;
  const std::string out = TempPath("stdout");
  std::vector<std::string> argv{VALVEGEAR_PROGRAM};
  argv.insert(argv.end(), Args.begin(), Args.end());
  const pid_t pid = fork();
  if (pid == 0) {
    // A session of its own with the terminal as its controlling terminal,
    // as a shell starts a command; only standard error goes to it.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    const int in = open("/dev/null", O_RDONLY);
    const int file = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(file, 1);
    dup2(slave, 2);
    close(master);
    close(slave);
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  close(slave);
  // Everything written to the terminal, until the last process holding it
  // (the program or a worker of it) has gone.
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.Stderr.append(buffer, static_cast<std::size_t>(n));
  }
  close(master);
  run.Status = WaitProgram(pid);
  run.Stdout = ReadFile(out);
  unlink(out.c_str());
  return run;
}

bool ReadPng(const std::string& Path, TPicture& Out, std::string* Error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, Path.c_str())) {
    if (Error) *Error = image.message;
    return false;
  }
  Out.HasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format = PNG_FORMAT_RGBA;
  Out.Width = static_cast<int>(image.width);
  Out.Height = static_cast<int>(image.height);
  Out.Rgba.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, Out.Rgba.data(), 0, nullptr)) {
    if (Error) *Error = image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

bool WritePng(const std::string& Path, const TPicture& Picture) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(Picture.Width);
  image.height = static_cast<png_uint_32>(Picture.Height);
  image.format = PNG_FORMAT_RGBA;
  if (Picture.HasAlpha) return png_image_write_to_file(&image, Path.c_str(), 0, Picture.Rgba.data(), 0, nullptr) != 0;
  // Opaque: the file without the alpha channel, as the program writes it.
  std::vector<std::uint8_t> rgb;
  rgb.reserve(Picture.Rgba.size() / 4 * 3);
  for (std::size_t i = 0; i < Picture.Rgba.size(); i += 4)
    rgb.insert(rgb.end(), {Picture.Rgba[i], Picture.Rgba[i + 1], Picture.Rgba[i + 2]});
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, Path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

bool ReadWebPInfo(const std::string& Path, TAnimationInfo& Out) {
  return DecodeWebPInfo(ReadFile(Path), Out);
}

bool DecodeWebPInfo(const std::string& Bytes, TAnimationInfo& Out) {
  WebPData data{reinterpret_cast<const std::uint8_t*>(Bytes.data()), Bytes.size()};
  WebPDemuxer* demux = WebPDemux(&data);
  if (!demux) return false;
  Out.Frames = static_cast<int>(WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT));
  Out.Width = static_cast<int>(WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH));
  Out.Height = static_cast<int>(WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT));
  Out.Loops = static_cast<int>(WebPDemuxGetI(demux, WEBP_FF_LOOP_COUNT));
  WebPIterator it;
  if (WebPDemuxGetFrame(demux, 1, &it)) {
    do Out.DurationsMs.push_back(it.duration);
    while (WebPDemuxNextFrame(&it));
    WebPDemuxReleaseIterator(&it);
  }
  WebPDemuxDelete(demux);
  return true;
}

bool ReadWebPFrames(const std::string& Path, std::vector<TPicture>& Out) {
  return DecodeWebPFrames(ReadFile(Path), Out);
}

bool DecodeWebPFrames(const std::string& Bytes, std::vector<TPicture>& Out) {
  WebPData data{reinterpret_cast<const std::uint8_t*>(Bytes.data()), Bytes.size()};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return false;
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (!decoder) return false;
  WebPAnimInfo info;
  bool ok = WebPAnimDecoderGetInfo(decoder, &info) != 0;
  while (ok && WebPAnimDecoderHasMoreFrames(decoder)) {
    std::uint8_t* pixels = nullptr;
    int timestamp = 0;
    ok = WebPAnimDecoderGetNext(decoder, &pixels, &timestamp) != 0;
    if (!ok) break;
    TPicture frame;
    frame.Width = static_cast<int>(info.canvas_width);
    frame.Height = static_cast<int>(info.canvas_height);
    frame.Rgba.assign(pixels, pixels + static_cast<std::size_t>(frame.Width) * frame.Height * 4);
    Out.push_back(std::move(frame));
  }
  WebPAnimDecoderDelete(decoder);
  return ok;
}

TDifference Compare(const TPicture& A, const TPicture& B, int Tolerance) {
  TDifference d;
  const std::size_t pixels = static_cast<std::size_t>(A.Width) * A.Height;
  if (A.Width != B.Width || A.Height != B.Height || pixels == 0) {
    d.MeanAbs = 1e9;
    d.Differing = static_cast<long>(std::max(pixels, static_cast<std::size_t>(B.Width) * B.Height));
    return d;
  }
  // Alpha counts only where a picture has it: an opaque picture's alpha
  // channel always agrees and would water the mean down.
  const int channels = A.HasAlpha || B.HasAlpha ? 4 : 3;
  double sum = 0;
  std::size_t within = 0;
  for (std::size_t i = 0; i < pixels; ++i) {
    int worst = 0;
    for (int c = 0; c < channels; ++c) {
      const int diff = std::abs(int{A.Rgba[i * 4 + c]} - int{B.Rgba[i * 4 + c]});
      sum += diff;
      worst = std::max(worst, diff);
    }
    within += worst <= Tolerance;
    d.Max = std::max(d.Max, worst);
  }
  d.MeanAbs = sum / (static_cast<double>(pixels) * channels);
  d.WithinFraction = static_cast<double>(within) / static_cast<double>(pixels);
  d.Differing = static_cast<long>(pixels - within);
  d.Pixels = static_cast<long>(pixels);
  return d;
}

std::string ExplainDifference(const TPicture& Expected, const TPicture& Actual, int Tolerance,
                              const std::string& Stem) {
  const TDifference d = Compare(Expected, Actual, Tolerance);
  std::ostringstream text;
  text << d.Differing << " of " << static_cast<long>(Expected.Width) * Expected.Height << " pixels differ by more than "
       << Tolerance << " levels (largest " << d.Max << "); ";
  const bool expectedWritten = WritePng(Stem + "-expected.png", Expected);
  const bool actualWritten = WritePng(Stem + "-actual.png", Actual);
  bool diffWritten = false;
  if (Expected.Width == Actual.Width && Expected.Height == Actual.Height) {
    TPicture diff;
    diff.Width = Expected.Width;
    diff.Height = Expected.Height;
    diff.Rgba.resize(Expected.Rgba.size());
    const int channels = Expected.HasAlpha || Actual.HasAlpha ? 4 : 3;
    for (std::size_t i = 0; i < diff.Rgba.size(); i += 4) {
      int worst = 0;
      for (int c = 0; c < channels; ++c)
        worst = std::max(worst, std::abs(int{Expected.Rgba[i + c]} - int{Actual.Rgba[i + c]}));
      // The expected picture, greyed and faded, for where the red is.
      const int grey = (Expected.Rgba[i] + Expected.Rgba[i + 1] + Expected.Rgba[i + 2]) / 3;
      const std::uint8_t faded = static_cast<std::uint8_t>(160 + grey * 95 / 255);
      const bool differs = worst > Tolerance;
      diff.Rgba[i] = differs ? 255 : faded;
      diff.Rgba[i + 1] = differs ? 0 : faded;
      diff.Rgba[i + 2] = differs ? 0 : faded;
      diff.Rgba[i + 3] = 255;
    }
    diffWritten = WritePng(Stem + "-diff.png", diff);
  }
  text << "pictures: " << (expectedWritten ? Stem + "-expected.png" : "<expected not written>") << ", "
       << (actualWritten ? Stem + "-actual.png" : "<actual not written>") << ", "
       << (diffWritten ? Stem + "-diff.png" : "<no difference image: the sizes differ>");
  return text.str();
}

bool Within(const TDifference& D, const TPictureTolerance& T) {
  return D.Pixels > 0 && static_cast<double>(D.Differing) <= T.Share * static_cast<double>(D.Pixels) &&
         D.MeanAbs <= T.MeanAbs;
}

::testing::AssertionResult SamePicture(const TPicture& Expected, const TPicture& Actual, const TPictureTolerance& T,
                                       const std::string& Stem) {
  const TDifference d = Compare(Expected, Actual, T.Levels);
  if (Within(d, T)) return ::testing::AssertionSuccess();
  const long allowed = static_cast<long>(T.Share * static_cast<double>(d.Pixels));
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  if (d.Pixels == 0)
    failure << "the actual picture is " << Actual.Width << "x" << Actual.Height << ", the expected one "
            << Expected.Width << "x" << Expected.Height << "; ";
  else
    failure << "mean difference " << d.MeanAbs << " levels per channel (at most " << T.MeanAbs << "), at most "
            << allowed << " pixels may differ; ";
  return failure << ExplainDifference(Expected, Actual, T.Levels, Stem);
}

std::string FailureStem(const std::string& Label) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : "outside-a-test";
  for (char& c : test)
    if (c == '/') c = '_';
  const std::string dir = ::testing::TempDir() + "valvegear-picture-failures/" + test;
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  return dir + "/" + Label;
}

std::string FreshDirectory(const std::string& Name) {
  const std::string path = TempPath(Name.c_str());
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path;
}

}  // namespace picturetest
