// The frames command's plan: the flags checked, every frame's crank angle
// and reverser position as the window turns them, the number of workers,
// and the estimate of the disk and the memory that the run takes.
#include "FramesPlan.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

#include "CommandLine.h"
#include "FrameRate.h"
#include "Narrow.h"
#include "Output.h"
#include "PoseTable.h"
#include "Printable.h"
#include "Ranges.h"
#include "Running.h"
#include "VideoFile.h"

namespace cli {
namespace {

constexpr int kMaxFrames = 100000;
constexpr int kMaxJobs = 256;

int CoreCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

bool IsDirectory(const std::string& Path) {
  struct stat st;
  return stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

/// Bytes of memory free for new work (MemAvailable), or none when unknown.
std::optional<double> FreeMemory() {
  std::FILE* info = std::fopen("/proc/meminfo", "r");
  if (!info) return std::nullopt;
  char line[256];
  std::optional<double> free;
  long long kb = 0;
  while (std::fgets(line, sizeof line, info))
    if (std::sscanf(line, "MemAvailable: %lld kB", &kb) == 1) free = static_cast<double>(kb) * 1024.0;
  std::fclose(info);
  return free;
}

/// Bytes free to an ordinary user on the filesystem that holds Path, or of
/// the nearest folder above it that exists; none when unknown.
std::optional<double> FreeDisk(std::string Path) {
  while (true) {
    struct statvfs disk;
    if (!Path.empty() && statvfs(Path.c_str(), &disk) == 0)
      return static_cast<double>(disk.f_bavail) * static_cast<double>(disk.f_frsize);
    const std::size_t slash = Path.find_last_of('/', Path.size() > 1 ? Path.size() - 2 : 0);
    if (Path.empty() || Path == "." || Path == "/") return std::nullopt;
    Path = slash == std::string::npos ? "." : slash == 0 ? "/" : Path.substr(0, slash);
  }
}

/// Bytes of file a frame takes at most as the program draws it, a pixel
/// giving a quarter of a byte: 160 KB a PNG frame at 1469 × 439 (one turn
/// measured 38–151 KB); animation frames, coded against the one before, take less.
constexpr double kFileBytesPerPixel = 0.25;

/// What an animation's encoder holds per pixel of its frames, bytes:
/// libvpx's VP9 its reference and work frames, libwebp's animation encoder
/// its canvases (measured at 4096 × 2160 against a run of PNG files: 75–82
/// and 28).
constexpr double kVideoEncoderBytesPerPixel = 84, kWebPEncoderBytesPerPixel = 30;

/// A worker's memory: its buffers, the program and its driver, the frame
/// read back and the encoder's copies of it, and the encoder.
double WorkerBytes(const TPlan& Plan) {
  const double pixels = static_cast<double>(Plan.Picture.Width) * Plan.Picture.Height;
  const double encoder = Plan.Video ? kVideoEncoderBytesPerPixel : Plan.WebP ? kWebPEncoderBytesPerPixel : 0;
  return BufferBytes(Plan.Picture.Width, Plan.Picture.Height, Plan.Picture.Samples) + pixels * (4.0 * 3.0 + encoder) +
         64e6;
}

/// The address space the process may take (ulimit -v), or none when unlimited.
std::optional<double> AddressSpaceLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<double>(limit.rlim_cur);
}

}  // namespace

int TimestampMs(const TPlan& Plan, int Index) {
  return static_cast<int>(std::lround(Index * 1000.0 / Plan.Fps));
}

int PieceCount(const TPlan& Plan) {
  return render::WebPPieceCount(static_cast<int>(Plan.States.size()), Plan.PieceFrames);
}

std::vector<int> WorkerFrames(const TPlan& Plan, int Worker) {
  const int count = static_cast<int>(Plan.States.size());
  std::vector<int> frames;
  if (!Plan.WebP) {
    for (int i = Worker; i < count; i += Plan.Jobs) frames.push_back(i);
    return frames;
  }
  for (int piece = Worker; piece < PieceCount(Plan); piece += Plan.Jobs) {
    const render::TFrameRange range = render::WebPPiece(count, piece, Plan.PieceFrames);
    for (int i = range.Begin; i < range.End; ++i) frames.push_back(i);
  }
  return frames;
}

std::string FrameName(const TPlan& Plan, int Index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%0*d.png", Plan.Digits, Index);
  return Plan.Output + name;
}

TPlan MakePlan(const TFramesArgs& Args) {
  TPlan plan;
  plan.Picture = Args.Picture.Check();
  if (Args.Output.empty()) throw TUsageError("-o: no output given");
  // A .webp file, or else a directory; any other extension is a mistake.
  const std::string& out = Args.Output;
  const std::size_t slash = out.find_last_of('/');
  const std::string last = slash == std::string::npos ? out : out.substr(slash + 1);
  if (NamesFileWithExtension(out, ".webp") || NamesFileWithExtension(out, ".webm")) {
    plan.WebP = true;
    plan.Video = NamesFileWithExtension(out, ".webm");
    plan.Output = out;
  } else if (out.back() == '/' || IsDirectory(out) || last.find('.') == std::string::npos ||
             last == "." || last == "..") {
    plan.Output = out.back() == '/' ? out : out + "/";
  } else {
    throw TUsageError("-o: " + gear::Quoted(out) + " is neither a directory nor a .webp or .webm file");
  }
  if (Args.Quality && !(*Args.Quality >= 1 && *Args.Quality <= 100))
    throw TUsageError("--quality: must be 1 to 100");
  if (Args.Quality && !plan.WebP)
    throw TUsageError("--quality: only for a .webp or .webm file; PNG frames are lossless");
  plan.Quality = Args.Quality.value_or(plan.Video ? render::kDefaultQuality : 0);
  if (plan.WebP && !plan.Video &&
      (plan.Picture.Width > render::kWebPMaxSide || plan.Picture.Height > render::kWebPMaxSide))
    throw TUsageError("--size: a WebP image is at most " + std::to_string(render::kWebPMaxSide) +
                      " pixels a side; give a smaller size, or a directory for PNG frames");
  if (plan.Video) {
    plan.PieceFrames = render::kVideoPieceFrames;
    if (plan.Picture.Transparent)
      throw TUsageError("--background transparent: a WebM video has no transparency");
    plan.Notes += PadToEven(plan.Picture, "frames", "a WebM video");
  }

  if (Args.Turns < 1 || Args.Turns > 1000) throw TUsageError("--turns: must be 1 to 1000");
  if (Args.FramesPerTurn && Args.Fps)
    throw TUsageError("--frames-per-turn and --fps: give one of them");
  int perTurn = 0;
  if (Args.FramesPerTurn) {
    if (*Args.FramesPerTurn < 1 || *Args.FramesPerTurn > kMaxFrames)
      throw TUsageError("--frames-per-turn: must be 1 to " + std::to_string(kMaxFrames));
    perTurn = *Args.FramesPerTurn;
  } else {
    const TTurnTiming timing = WholeFramesPerTurn(Args.Fps.value_or(50), "--fps");
    plan.Fps = timing.Fps;
    perTurn = timing.FramesPerTurn;
    plan.Notes += SpeedNote("frames", timing);
  }
  // One clip of --turns turns for each listed position, or one clip for a
  // single position or a sweep.
  const int given = (Args.Position ? 1 : 0) + (Args.Positions.empty() ? 0 : 1) +
                    (Args.Sweep.empty() ? 0 : 1);
  if (given > 1) throw TUsageError("--position, --positions and --sweep: give one of them");
  // The two-number form of --positions is a sweep, as it always was.
  const bool twoNumbers = std::count(Args.Positions.begin(), Args.Positions.end(), ':') == 1;
  const std::string sweep = twoNumbers ? Args.Positions : Args.Sweep;
  const char* sweepFlag = twoNumbers ? "--positions" : "--sweep";
  std::vector<double> clips = {Args.Position.value_or(0)};
  if (!Args.Positions.empty() && !twoNumbers) clips = ParsePositions(Args.Positions, plan.Picture.Design);
  if (Args.Position) CheckPosition(*Args.Position, plan.Picture.Design, "--position");
  double from = clips[0], to = from;
  if (!sweep.empty()) {
    const std::size_t colon = sweep.find(':');
    if (colon == std::string::npos || sweep.find(':', colon + 1) != std::string::npos)
      throw TUsageError(std::string(sweepFlag) + ": " + gear::Quoted(sweep) + " is not FROM:TO");
    from = ParseNumber(sweep.substr(0, colon), sweepFlag);
    to = ParseNumber(sweep.substr(colon + 1), sweepFlag);
    for (double p : {from, to}) CheckPosition(p, plan.Picture.Design, sweepFlag);
  }
  const long clipFrames = static_cast<long>(perTurn) * Args.Turns;
  const long count = clipFrames * static_cast<long>(clips.size());
  if (count > kMaxFrames)
    throw TUsageError(std::string(clips.size() > 1 ? "--positions × " : "") +
                      "--turns × frames per turn: " + std::to_string(count) + " frames, more than " +
                      std::to_string(kMaxFrames));

  // The crank turns as the window turns it, each frame a step on from the
  // one before in the sense of that frame's position (gear::CrankSense):
  // the angle grows above position 0 and falls at 0 and below, also in the
  // middle of a sweep. Each listed position's clip starts at 0°.
  long steps = 0;  // signed steps from 0° in this clip
  for (long i = 0; i < count; ++i) {
    const long clip = i / clipFrames;
    double position = clips[static_cast<std::size_t>(clip)];
    if (!sweep.empty())
      position = count > 1 ? from + (to - from) * static_cast<double>(i) / static_cast<double>(count - 1)
                           : from;
    if (i % clipFrames == 0)
      steps = 0;
    else
      steps += gear::CrankSense(position);
    double angle = 360.0 * static_cast<double>(steps % perTurn) / perTurn;
    if (angle < 0) angle += 360.0;
    angle += 0.0;  // no "-0" in the table
    plan.Angles.push_back(angle);
    plan.Positions.push_back(position);
    plan.States.push_back(TGearState{gear::WrappedAngle(angle), gear::NarrowToFloat(position, "--position")});
  }
  plan.Digits = std::max(5, static_cast<int>(std::to_string(count - 1).size()));
  // The readout's speed: a turn of perTurn frames at the animation's rate.
  plan.Picture.ReadoutDegreesPerSecond = plan.Fps * 360.0 / perTurn;

  const int cores = CoreCount();
  if (Args.Jobs && (*Args.Jobs < 1 || *Args.Jobs > kMaxJobs))
    throw TUsageError("--jobs: must be 1 to " + std::to_string(kMaxJobs));
  plan.Jobs = static_cast<int>(std::min<long>(Args.Jobs.value_or(cores), count));
  if (plan.WebP) plan.Jobs = std::min(plan.Jobs, PieceCount(plan));
  // One rasteriser thread per worker when the workers fill the cores; a
  // single worker keeps the rasteriser's threads for the cores left over.
  plan.RasteriserThreads = std::max(1, cores / plan.Jobs);
  return plan;
}

std::string FitResources(TPlan& Plan, std::optional<double> Memory, std::optional<double> Disk) {
  const double pixels = static_cast<double>(Plan.Picture.Width) * Plan.Picture.Height;
  const double output = pixels * kFileBytesPerPixel * static_cast<double>(Plan.States.size());
  if (Disk && output > *Disk)
    throw TFailure("-o: " + std::to_string(Plan.States.size()) + " frames need about " + Gigabytes(output) +
                   " of disk, and " + gear::Printable(Plan.Output, 200) + " has " + Gigabytes(*Disk) + " free");
  const double each = WorkerBytes(Plan);
  // One worker that cannot have the memory it needs would fail at some
  // frame after the drawing began: said before it begins.
  if (const std::optional<double> space = AddressSpaceLimit(); space && each > *space)
    throw TFailure("frames: a job drawing and encoding frames of " + std::to_string(Plan.Picture.Width) + " x " +
                   std::to_string(Plan.Picture.Height) + " takes about " + Gigabytes(each) + ", more than the " +
                   Gigabytes(*space) + " of address space the process may have (ulimit -v)");
  if (!Memory) return "";
  const int fit = static_cast<int>(std::max(1.0, std::floor(*Memory / each)));
  if (fit >= Plan.Jobs) return "";
  const std::string note = "frames: " + std::to_string(Plan.Jobs) + " jobs of " + Gigabytes(each) +
                           " each do not fit in the " + Gigabytes(*Memory) + " of free memory; running " +
                           std::to_string(fit);
  Plan.RasteriserThreads = std::max(1, Plan.RasteriserThreads * Plan.Jobs / fit);
  Plan.Jobs = fit;
  return note;
}

void FitResources(TPlan& Plan) {
  const std::string note =
      FitResources(Plan, FreeMemory(), FreeDisk(Plan.WebP ? Plan.Output : Plan.Output.substr(0, Plan.Output.size() - 1)));
  if (!note.empty()) std::fprintf(stderr, "valvegear: %s\n", note.c_str());
}

}  // namespace cli
