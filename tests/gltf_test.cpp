// `valvegear gltf` run as the built program: the file passes the Khronos
// validator, and read back with tinygltf its parts stand on the joints that
// `poses` gives, both sides a quarter turn apart, looping exactly; every bad
// argument is one line and no file.
#include <gtest/gtest.h>

#include <filesystem>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Catalogue.h"
#include "Design.h"
#include "DesignFile.h"
#include "GearLinkage.h"
#include "Joints.h"
#include "Motion.h"
#include "Running.h"
#include "Solver.h"
#include "PoseRows.h"
#include "RunProgram.h"
#include "ScaledDesign.h"
#include "Running.h"

namespace {

using testing_support::RunProgram;

class GltfTest : public ::testing::Test {
 protected:
  std::string Dir;
  void SetUp() override {
    char name[] = "/tmp/gltf-test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    Dir = name;
  }
  void TearDown() override {
    std::error_code error;
    std::filesystem::remove_all(Dir, error);
    EXPECT_FALSE(error) << error.message();
  }
  int Entries() const {
    int n = 0;
    if (DIR* dir = opendir(Dir.c_str())) {
      while (dirent* e = readdir(dir))
        if (e->d_name[0] != '.') ++n;
      closedir(dir);
    }
    return n;
  }
  void Make(const std::vector<std::string>& Args) {
    std::vector<std::string> all = {"gltf"};
    all.insert(all.end(), Args.begin(), Args.end());
    const auto run = RunProgram(VALVEGEAR_PROGRAM, all);
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    ASSERT_EQ(run.Err, "");
  }
  /// The Khronos validator's verdict on File: no error and no warning.
  void ExpectValid(const std::string& File) {
    const auto run = RunProgram(NODE_PROGRAM, {GLTF_VALIDATE_SCRIPT, GLTF_VALIDATOR_DIR, File});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const auto report = nlohmann::json::parse(run.Out);
    EXPECT_EQ(report["errors"], 0) << run.Out;
    EXPECT_EQ(report["warnings"], 0) << run.Out;
  }
};

// --- Reading the model back ----------------------------------------------------

using TMatrix = std::array<double, 16>;  // column-major, as glTF

TMatrix Multiply(const TMatrix& A, const TMatrix& B) {
  TMatrix c{};
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row)
      for (int k = 0; k < 4; ++k) c[col * 4 + row] += A[k * 4 + row] * B[col * 4 + k];
  return c;
}

TMatrix Compose(const std::vector<double>& T, const std::vector<double>& R,
                const std::vector<double>& S) {
  const double x = R.empty() ? 0 : R[0], y = R.empty() ? 0 : R[1], z = R.empty() ? 0 : R[2],
               w = R.empty() ? 1 : R[3];
  const double sx = S.empty() ? 1 : S[0], sy = S.empty() ? 1 : S[1], sz = S.empty() ? 1 : S[2];
  TMatrix m = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),     0,
               2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),     0,
               2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y), 0,
               0,                       0,                       0,                       1};
  for (int r = 0; r < 3; ++r) {
    m[0 + r] *= sx;
    m[4 + r] *= sy;
    m[8 + r] *= sz;
  }
  if (!T.empty()) {
    m[12] = T[0];
    m[13] = T[1];
    m[14] = T[2];
  }
  return m;
}

std::array<double, 3> Apply(const TMatrix& M, double X, double Y, double Z) {
  return {M[0] * X + M[4] * Y + M[8] * Z + M[12], M[1] * X + M[5] * Y + M[9] * Z + M[13],
          M[2] * X + M[6] * Y + M[10] * Z + M[14]};
}

struct TModel {
  tinygltf::Model Gltf;

  explicit TModel(const std::string& Path) {
    tinygltf::TinyGLTF loader;
    std::string err, warn;
    const bool binary = Path.size() > 4 && Path.substr(Path.size() - 4) == ".glb";
    const bool ok = binary ? loader.LoadBinaryFromFile(&Gltf, &err, &warn, Path)
                           : loader.LoadASCIIFromFile(&Gltf, &err, &warn, Path);
    EXPECT_TRUE(ok) << err << warn;
  }

  int Node(const std::string& Name) const {
    for (std::size_t i = 0; i < Gltf.nodes.size(); ++i)
      if (Gltf.nodes[i].name == Name) return static_cast<int>(i);
    ADD_FAILURE() << "no node " << Name;
    return -1;
  }
  /// The part on Side ("right") whose extras carry Key as its "key" (a
  /// linkage's body) or Between as its "between" (a bar of a drawn rod); -1
  /// when none does, and a failure when more than one does.
  int Keyed(const std::string& Side, const std::string& Key, const std::vector<std::string>& Between = {}) const {
    int found = -1;
    const int side = Node(Side + " side");
    if (side < 0) return -1;
    for (const int child : Gltf.nodes.at(static_cast<std::size_t>(side)).children) {
      if (!Key.empty() ? KeyOf(child) != Key : BetweenOf(child) != Between) continue;
      if (found >= 0) ADD_FAILURE() << Side << ": two parts of " << (Key.empty() ? Between.at(0) : Key);
      found = child;
    }
    return found;
  }
  /// The key in Node's extras, "" for none.
  std::string KeyOf(int Node) const {
    const tinygltf::Value& extras = Gltf.nodes.at(static_cast<std::size_t>(Node)).extras;
    return extras.IsObject() && extras.Has("key") && extras.Get("key").IsString() ? extras.Get("key").Get<std::string>()
                                                                                  : "";
  }
  /// The points in Node's extras' "between", none for none.
  std::vector<std::string> BetweenOf(int Node) const {
    const tinygltf::Value& extras = Gltf.nodes.at(static_cast<std::size_t>(Node)).extras;
    std::vector<std::string> points;
    if (!extras.IsObject() || !extras.Has("between") || !extras.Get("between").IsArray()) return points;
    const tinygltf::Value& between = extras.Get("between");
    for (std::size_t i = 0; i < between.ArrayLen(); ++i)
      points.push_back(between.Get(static_cast<int>(i)).Get<std::string>());
    return points;
  }
  /// The key-found part's node that must be there.
  int MustKeyed(const std::string& Side, const std::string& Key) const {
    const int node = Keyed(Side, Key);
    if (node < 0) ADD_FAILURE() << "no part of key " << Key << " on the " << Side << " side";
    return node;
  }
  int Parent(int Node) const {
    for (std::size_t i = 0; i < Gltf.nodes.size(); ++i)
      for (int c : Gltf.nodes[i].children)
        if (c == Node) return static_cast<int>(i);
    return -1;
  }
  const tinygltf::Animation& Animation(const std::string& Name) const {
    for (const auto& a : Gltf.animations)
      if (a.name == Name) return a;
    ADD_FAILURE() << "no animation " << Name;
    return Gltf.animations.at(0);
  }
  /// The floats of an accessor.
  std::vector<float> Floats(int Accessor) const {
    const auto& a = Gltf.accessors.at(static_cast<std::size_t>(Accessor));
    const auto& view = Gltf.bufferViews.at(static_cast<std::size_t>(a.bufferView));
    const auto& data = Gltf.buffers.at(static_cast<std::size_t>(view.buffer)).data;
    const std::size_t width = static_cast<std::size_t>(tinygltf::GetNumComponentsInType(a.type));
    std::vector<float> out(a.count * width);
    std::memcpy(out.data(), data.data() + view.byteOffset + a.byteOffset, out.size() * 4);
    return out;
  }
  /// The key frame values of Path ("translation", "rotation") for Node in
  /// Animation; empty when the node has no such channel.
  std::vector<float> Channel(const tinygltf::Animation& A, int Node, const std::string& Path) const {
    for (const auto& c : A.channels)
      if (c.target_node == Node && c.target_path == Path)
        return Floats(A.samplers.at(static_cast<std::size_t>(c.sampler)).output);
    return {};
  }
  /// Node's transform from its parent at key K of A.
  TMatrix Local(const tinygltf::Animation& A, int Node, std::size_t K) const {
    const auto& n = Gltf.nodes.at(static_cast<std::size_t>(Node));
    std::vector<double> t = n.translation, r = n.rotation;
    const auto tk = Channel(A, Node, "translation"), rk = Channel(A, Node, "rotation");
    if (!tk.empty()) t.assign(tk.begin() + 3 * K, tk.begin() + 3 * K + 3);
    if (!rk.empty()) r.assign(rk.begin() + 4 * K, rk.begin() + 4 * K + 4);
    return Compose(t, r, n.scale);
  }
  TMatrix World(const tinygltf::Animation& A, int Node, std::size_t K) const {
    TMatrix m = Local(A, Node, K);
    for (int p = Parent(Node); p >= 0; p = Parent(p)) m = Multiply(Local(A, p, K), m);
    return m;
  }
};

/// Where the eye at X along the part's own x axis stands, in millimetres of
/// the side view, and the z (metres) of its side.
struct TEye {
  double X, Y, Z;
};
TEye Eye(const TModel& M, const tinygltf::Animation& A, const std::string& Node, std::size_t K,
         double XMm) {
  const auto p = Apply(M.World(A, M.Node(Node), K), XMm / 1000, 0, 0);
  return {p[0] * 1000, p[1] * 1000, p[2]};
}

constexpr double kToleranceMm = 0.1;

void ExpectOn(const TEye& E, const gear::TXY& P, const std::string& What) {
  EXPECT_NEAR(E.X, P.X, kToleranceMm) << What;
  EXPECT_NEAR(E.Y, P.Y, kToleranceMm) << What;
}

// --- The tests -------------------------------------------------------------------

// Two positions of both sides: no error and no warning from the validator,
// as .glb and as .gltf with its buffer inside.
TEST_F(GltfTest, TheValidatorFindsNothingToReport) {
  const std::string validator = GLTF_VALIDATOR_DIR;
  struct stat st;
  ASSERT_EQ(stat((validator + "/node_modules/gltf-validator/package.json").c_str(), &st), 0)
      << "the glTF validator is not in " << validator << ": run scripts/setup-deps.sh";
  for (const char* name : {"/two.glb", "/two.gltf"}) {
    SCOPED_TRACE(name);
    Make({"-o", Dir + name, "--positions", "-300,300", "--sides", "both"});
    ExpectValid(Dir + name);
    // The built-in gear's nodes are named by its parts alone: no file's key.
    const TModel model(Dir + name);
    for (const auto& node : model.Gltf.nodes) EXPECT_FALSE(node.extras.IsObject()) << node.name;
  }
}

// At every key of every position, the main rod's eyes stand on the crank
// pin and the crosshead that `poses` gives for that frame, the radius rod's
// on its pin and the die block, the combination lever's on its top pin and
// its foot; the left side's the same a quarter turn behind (or ahead with
// the left leading) as the engine runs forward, mirrored across the track's
// centre line.
TEST_F(GltfTest, PartsStandOnThePosesJointsOnBothSides) {
  const gear::TDesign& d = gear::BuiltInDesign();
  const std::string positions = "-300,0,150";
  const auto poses = testing_support::PosesByDegree(VALVEGEAR_PROGRAM, positions);
  for (const char* leading : {"right", "left"}) {
    SCOPED_TRACE(std::string("leading ") + leading);
    const std::string file = Dir + "/" + leading + ".glb";
    Make({"-o", file, "--positions", positions, "--sides", "both", "--leading", leading,
          "--frames-per-turn", "360", "--gauge", "1000"});
    const TModel model(file);
    // Running forward the crank angle falls: the trailing crank's angle is
    // the leading one's plus a quarter turn.
    const int behind = std::string(leading) == "right" ? 90 : -90;
    for (double p : {-300.0, 0.0, 150.0}) {
      const auto& animation = model.Animation(p == 0 ? "position 0" : p > 0 ? "position +150" : "position -300");
      const int sense = p > 0 ? 1 : -1;
      for (std::size_t k = 0; k <= 360; k += 7) {
        SCOPED_TRACE("position " + std::to_string(p) + ", key " + std::to_string(k));
        struct Side {
          const char* Name;
          int Offset;
          double Z;  // of the side's wheel plane, metres
        } sides[] = {{"right", 0, 0.5}, {"left", behind, -0.5}};
        for (const Side& s : sides) {
          const int angle = ((sense * static_cast<int>(k) + s.Offset) % 360 + 360) % 360;
          const gear::TJoints& j = poses.at({p, angle});
          const std::string side = s.Name;
          const TEye pin = Eye(model, animation, side + " main rod", k, d.MainRod);
          ExpectOn(Eye(model, animation, side + " main rod", k, 0), j.Crosshead, side + " crosshead");
          ExpectOn(pin, j.CrankPin, side + " crank pin");
          // The part's frame on its side's wheel plane, its +z pointing out
          // on that side's own outside.
          EXPECT_NEAR(pin.Z, s.Z, 1e-6) << side;
          const auto out = Apply(model.World(animation, model.Node(side + " main rod"), k), 0, 0, 0.1);
          EXPECT_NEAR(out[2], s.Z > 0 ? s.Z + 0.1 : s.Z - 0.1, 1e-6) << side;
          ExpectOn(Eye(model, animation, side + " radius rod", k, 0), j.RadiusRodPin, side + " radius-rod pin");
          ExpectOn(Eye(model, animation, side + " radius rod", k, d.RadiusRod), j.DieBlock, side + " die block");
          ExpectOn(Eye(model, animation, side + " combination lever", k, 0), j.LeverTop, side + " lever top");
          ExpectOn(Eye(model, animation, side + " combination lever", k, d.Lever), j.LeverFoot, side + " lever foot");
        }
      }
    }
  }
}

// The leading side, read from the model alone: running forward (-300) its
// crank pin stands where the other side's comes a quarter turn later;
// running backward (+150) the other way round.
TEST_F(GltfTest, TheLeadingCrankReachesEachAngleAQuarterTurnFirstRunningForward) {
  const gear::TDesign& d = gear::BuiltInDesign();
  ASSERT_STREQ(gear::RunningWord(-300), "forward");
  ASSERT_STREQ(gear::RunningWord(150), "backward");
  for (const char* leading : {"right", "left"}) {
    SCOPED_TRACE(std::string("leading ") + leading);
    const std::string file = Dir + "/lead-" + leading + ".glb";
    Make({"-o", file, "--positions", "-300,150", "--sides", "both", "--leading", leading,
          "--frames-per-turn", "360"});
    const TModel model(file);
    const std::string leader = leading, other = leader == "right" ? "left" : "right";
    for (const double p : {-300.0, 150.0}) {
      SCOPED_TRACE(gear::RunningWord(p));
      const auto& animation = model.Animation(p > 0 ? "position +150" : "position -300");
      const std::string first = p < 0 ? leader : other, second = p < 0 ? other : leader;
      for (std::size_t k = 0; k + 90 <= 360; k += 15) {
        const TEye a = Eye(model, animation, first + " main rod", k, d.MainRod);
        const TEye b = Eye(model, animation, second + " main rod", k + 90, d.MainRod);
        EXPECT_NEAR(a.X, b.X, kToleranceMm) << "key " << k;
        EXPECT_NEAR(a.Y, b.Y, kToleranceMm) << "key " << k;
        // And not the other way round: a quarter turn is no half turn.
        const TEye c = Eye(model, animation, first + " main rod", k + 90, d.MainRod);
        const TEye e = Eye(model, animation, second + " main rod", k, d.MainRod);
        EXPECT_GT(std::hypot(c.X - e.X, c.Y - e.Y), d.CrankRadius) << "key " << k;
      }
    }
  }
}

// One turn loops exactly: the last key is the first again (a turn's
// rotation equals the first as a rotation), and a wheel's rotation moves
// on by the same small step from each key to the next, through 360°.
TEST_F(GltfTest, EachAnimationLoopsWithoutAJump) {
  const std::string file = Dir + "/loop.glb";
  Make({"-o", file, "--positions", "-100,200"});
  const TModel model(file);
  ASSERT_EQ(model.Gltf.animations.size(), 2u);
  for (const auto& animation : model.Gltf.animations) {
    SCOPED_TRACE(animation.name);
    for (const auto& channel : animation.channels) {
      const auto& sampler = animation.samplers.at(static_cast<std::size_t>(channel.sampler));
      const auto times = model.Floats(sampler.input);
      const auto values = model.Floats(sampler.output);
      ASSERT_EQ(times.size(), 117u);
      EXPECT_NEAR(times.back(), 360 / (3.10344 * 50), 1e-4);
      const std::size_t w = values.size() / times.size(), last = values.size() - w;
      const std::string node = model.Gltf.nodes.at(static_cast<std::size_t>(channel.target_node)).name;
      if (channel.target_path == "translation") {
        for (std::size_t i = 0; i < w; ++i) EXPECT_EQ(values[last + i], values[i]) << node;
        continue;
      }
      double dot = 0;
      for (std::size_t i = 0; i < 4; ++i) dot += values[last + i] * values[i];
      EXPECT_NEAR(std::fabs(dot), 1, 1e-6) << node;
      for (std::size_t k = 1; k < times.size(); ++k) {
        double step = 0;
        for (std::size_t i = 0; i < 4; ++i) step += values[4 * k + i] * values[4 * (k - 1) + i];
        // No key turns more than a few degrees from the one before it.
        EXPECT_GT(step, std::cos(10 * M_PI / 360)) << node << " key " << k;
      }
      if (node == "right driving wheel") {
        // A whole turn: the quaternion comes back negated, a rotation of 360°.
        EXPECT_NEAR(dot, -1, 1e-6);
      }
    }
  }
}

// A gear of another kind from its linkage file: the validator finds
// nothing to report, there is a node for each body drawn on each side
// (found by the body's key in its extras) and for each bar of a coupling
// rod (by its two points), and at every key the rods' eyes stand where the
// general solver puts their points, the left side a quarter turn behind.
TEST_F(GltfTest, ALinkageFilesBodiesStandOnItsPoses) {
  struct Gear {
    const char* File;
    std::vector<const char*> Rods;     // bodies whose points are checked
    std::vector<const char*> Others;   // bodies that must be there too
    std::vector<std::vector<std::string>> Bars;  // bars of drawn rods
  } gears[] = {
      {"docs/example-linkage.json",
       {"main_rod", "eccentric_rod"},
       {"wheel", "crosshead", "valve", "cylinder", "valve_chest"},
       {}},
      {"data/gears/built-in.json",
       {"main_rod", "eccentric_rod", "radius_rod", "hanger", "union_link"},
       {"wheel", "rear_wheel", "link", "lifting_shaft", "lever"},
       {{"rear_wheel.crank_pin", "middle_wheel.crank_pin"}, {"middle_wheel.crank_pin", "wheel.crank_pin"}}},
  };
  for (const Gear& g : gears) {
    SCOPED_TRACE(g.File);
    const std::string source = std::string(VALVEGEAR_SOURCE_DIR) + "/" + g.File;
    const std::string file = Dir + "/linkage.glb";
    Make({"-o", file, "--design", source, "--positions", "0", "--sides", "both", "--frames-per-turn", "36",
          "--gauge", "1000"});
    ExpectValid(file);

    const TModel model(file);
    for (const char* side : {"right", "left"}) {
      for (const char* key : g.Others) model.MustKeyed(side, key);
      for (const auto& bar : g.Bars) EXPECT_GE(model.Keyed(side, "", bar), 0) << side << " " << bar[0];
    }
    const gear::TDesign design = gear::LoadDesignFile(source);
    auto motion = gear::MakeMotion(gear::TKinematics::Exact, design);
    const linkage::TPlan& plan = *motion->LinkagePlan();
    const auto& animation = model.Animation("position 0");
    const int sense = gear::CrankSense(0);
    gear::TJoints joints;
    for (std::size_t k = 0; k <= 36; k += 5) {
      // The right side leads running forward, where the crank angle falls:
      // the left's is a quarter turn more.
      for (const auto& [side, offset] : {std::pair<std::string, int>{"right", 0}, {"left", 90}}) {
        SCOPED_TRACE(side + " key " + std::to_string(k));
        const double angle = std::fmod(sense * 10.0 * static_cast<double>(k % 36) + offset + 720, 360);
        motion->Pose(angle, 0, joints);
        const linkage::TPose& pose = *motion->LinkagePose();
        for (const char* rod : g.Rods) {
          const auto& body = plan.Bodies[static_cast<std::size_t>(plan.FindBody(rod))];
          for (const int p : body.Points) {
            const auto local = plan.Points[static_cast<std::size_t>(p)].Local;
            const auto at =
                Apply(model.World(animation, model.MustKeyed(side, rod), k), local.X / 1000, local.Y / 1000, 0);
            ExpectOn({at[0] * 1000, at[1] * 1000, at[2]}, pose.Points[static_cast<std::size_t>(p)],
                     plan.Points[static_cast<std::size_t>(p)].Name);
          }
        }
      }
    }
  }
}

// Every shipped linkage gear's nodes carry the names the window gives its
// parts, and the file's keys in their extras: the validator finds nothing
// to report; on each side every name is the side's and no two alike; each
// body drawn is there once by its key, named by its label (with its key
// where another body has the same label), a hidden one not at all; each
// bar of a drawn rod once by its two points, named by its rod's label.
TEST_F(GltfTest, ALinkageGearsNodesCarryTheWindowsNamesAndTheFilesKeys) {
  for (const linkage::TShippedGear& shipped : linkage::ShippedGears()) {
    SCOPED_TRACE(shipped.Name);
    const std::string file = Dir + "/" + shipped.Name + ".glb";
    Make({"-o", file, "--design", shipped.Name, "--positions", "0", "--sides", "both", "--frames-per-turn", "8"});
    ExpectValid(file);

    const TModel model(file);
    const auto plan = gear::PlanOf(gear::LoadDesignFile(shipped.Name));
    std::map<std::string, int> labels;  // of the bodies drawn
    std::size_t parts = 0;
    for (const linkage::TPlanBody& body : plan->Bodies)
      if (body.Style.Kind != linkage::TStyleKind::Hidden && !body.Points.empty()) ++labels[body.Label], ++parts;
    for (const auto& drawn : plan->Drawn) parts += drawn.first.size() - 1;
    for (const std::string side : {"right", "left"}) {
      const auto& children = model.Gltf.nodes.at(static_cast<std::size_t>(model.Node(side + " side"))).children;
      EXPECT_EQ(children.size(), parts) << side;
      std::set<std::string> names;
      for (const int child : children) {
        const std::string& name = model.Gltf.nodes.at(static_cast<std::size_t>(child)).name;
        EXPECT_EQ(name.rfind(side + " ", 0), 0u) << name;
        EXPECT_TRUE(names.insert(name).second) << name << " twice";
      }
      for (const linkage::TPlanBody& body : plan->Bodies) {
        const int node = model.Keyed(side, body.Name);
        if (body.Style.Kind == linkage::TStyleKind::Hidden || body.Points.empty()) {
          EXPECT_EQ(node, -1) << body.Name << " is not drawn";
          continue;
        }
        ASSERT_GE(node, 0) << "no part of key " << body.Name;
        const std::string label = side + " " + body.Label;
        EXPECT_EQ(model.Gltf.nodes.at(static_cast<std::size_t>(node)).name,
                  labels[body.Label] > 1 ? label + " (" + body.Name + ")" : label);
      }
      for (std::size_t d = 0; d < plan->Drawn.size(); ++d) {
        const auto& points = plan->Drawn[d].first;
        for (std::size_t k = 0; k + 1 < points.size(); ++k) {
          const int node = model.Keyed(side, "", {plan->Points[points[k]].Name, plan->Points[points[k + 1]].Name});
          ASSERT_GE(node, 0) << "no bar from " << plan->Points[points[k]].Name;
          EXPECT_EQ(
              model.Gltf.nodes.at(static_cast<std::size_t>(node)).name.rfind(side + " " + plan->DrawnLabels[d], 0), 0u);
        }
      }
    }
  }
  // As a modeller finds them.
  struct TNamed {
    const char* Gear;
    const char* Node;
    std::string Key;
    std::vector<std::string> Between;
  } named[] = {
      {"baker", "right gear connecting rod", "gear_rod", {}},
      {"baker", "left driving wheel", "wheel", {}},
      {"baker", "right radius bar", "radius_bar", {}},
      {"built-in", "right driving wheel (middle_wheel)", "middle_wheel", {}},
      {"built-in", "left coupling rods 1", "", {"rear_wheel.crank_pin", "middle_wheel.crank_pin"}},
      {"built-in", "right coupling rods 2", "", {"middle_wheel.crank_pin", "wheel.crank_pin"}},
  };
  for (const TNamed& n : named) {
    SCOPED_TRACE(std::string(n.Gear) + ": " + n.Node);
    const TModel model(Dir + "/" + n.Gear + ".glb");
    const int node = model.Node(n.Node);
    ASSERT_GE(node, 0);
    EXPECT_EQ(model.KeyOf(node), n.Key);
    EXPECT_EQ(model.BetweenOf(node), n.Between);
  }
}

// At a frame rate, a turn is a whole number of frames: for each rate every
// animation's last key falls on a whole frame, a key a frame, and the last
// pose is the first again; the scene's extras name the rate and the keys a
// turn for modelling programs; one line says how far the crank's speed moved
// (under 1 %), and nothing when it did not.
TEST_F(GltfTest, AtAFrameRateATurnIsAWholeNumberOfFrames) {
  struct Case {
    const char* Fps;
    std::size_t FramesPerTurn;
    const char* Says;  // in the line on standard error; "" for no line
  } cases[] = {
      {"24", 56, "56 frames a turn at 24 frames a second, the crank 0.57 % slower"},
      {"25", 58, ""},
      {"30", 70, "70 frames a turn at 30 frames a second, the crank 0.57 % slower"},
      {"60", 139, "139 frames a turn at 60 frames a second, the crank 0.14 % faster"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("--fps ") + c.Fps);
    const std::string file = Dir + "/fps" + c.Fps + ".glb";
    const auto run = RunProgram(VALVEGEAR_PROGRAM, {"gltf", "-o", file, "--fps", c.Fps, "--positions",
                                                    "-300,150", "--sides", "both", "--turns", "2"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    if (*c.Says) {
      EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
      EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << "one line: " << run.Err;
    } else {
      EXPECT_EQ(run.Err, "");
    }
    const TModel model(file);
    const double fps = std::stod(c.Fps);
    const auto& extras = model.Gltf.scenes.at(0).extras;
    ASSERT_TRUE(extras.Has("keys_per_turn") && extras.Has("frames_per_second"));
    EXPECT_EQ(extras.Get("keys_per_turn").GetNumberAsInt(), static_cast<int>(c.FramesPerTurn));
    EXPECT_EQ(extras.Get("frames_per_second").GetNumberAsDouble(), fps);
    ASSERT_EQ(model.Gltf.animations.size(), 2u);
    for (const auto& animation : model.Gltf.animations) {
      SCOPED_TRACE(animation.name);
      for (const auto& channel : animation.channels) {
        const auto& sampler = animation.samplers.at(static_cast<std::size_t>(channel.sampler));
        const auto times = model.Floats(sampler.input);
        ASSERT_EQ(times.size(), 2 * c.FramesPerTurn + 1);
        for (std::size_t k = 0; k < times.size(); ++k)
          ASSERT_NEAR(times[k] * fps, static_cast<double>(k), 1e-3) << "key " << k << " on frame " << k;
        const auto values = model.Floats(sampler.output);
        const std::size_t w = values.size() / times.size(), last = values.size() - w;
        double dot = 0;
        for (std::size_t i = 0; i < w; ++i) {
          if (w == 3) {
            EXPECT_NEAR(values[last + i], values[i], 1e-6);
          }
          dot += values[last + i] * values[i];
        }
        if (w == 4) {
          EXPECT_NEAR(std::fabs(dot), 1, 1e-6) << "the last turn ends where the first began";
        }
      }
    }
  }
}

// --origin rail puts the model's origin where the driving wheels' tyres
// stand on the rail: at every key the lowest point of every wheel's tyre
// lies at y = 0 (--origin axle, the default: a tyre's radius below), and
// every part stands exactly that much higher.
TEST_F(GltfTest, TheRailOriginPutsTheTyresOnYZero) {
  const double tyre = gear::BuiltInDesign().TyreRadius() / 1000;
  const std::string rail = Dir + "/rail.glb", axle = Dir + "/axle.glb";
  // 72 keys a turn: a key every 5°, where a vertex of the tyre's 72-gon
  // is lowest.
  Make({"-o", rail, "--origin", "rail", "--positions", "150", "--frames-per-turn", "72", "--sides", "both"});
  Make({"-o", axle, "--positions", "150", "--frames-per-turn", "72", "--sides", "both"});
  const TModel onRail(rail), onAxle(axle);
  const auto& a = onRail.Gltf.animations.at(0);
  for (const char* side : {"right", "left"})
    for (const char* wheel : {"driving wheel", "middle wheel", "rear wheel"}) {
      const std::string name = std::string(side) + " " + wheel;
      SCOPED_TRACE(name);
      const auto& mesh = onRail.Gltf.meshes.at(static_cast<std::size_t>(onRail.Gltf.nodes.at(
          static_cast<std::size_t>(onRail.Node(name))).mesh));
      std::vector<float> tyreVertices;
      for (const auto& primitive : mesh.primitives)
        if (onRail.Gltf.materials.at(static_cast<std::size_t>(primitive.material)).name == "tyre")
          tyreVertices = onRail.Floats(primitive.attributes.at("POSITION"));
      ASSERT_FALSE(tyreVertices.empty()) << "no tyre";
      for (std::size_t k = 0; k <= 72; k += 5) {
        const TMatrix m = onRail.World(a, onRail.Node(name), k);
        double lowest = HUGE_VAL;
        for (std::size_t v = 0; v < tyreVertices.size(); v += 3)
          lowest = std::min(lowest, Apply(m, tyreVertices[v], tyreVertices[v + 1], tyreVertices[v + 2])[1]);
        EXPECT_NEAR(lowest, 0, 1e-6) << "key " << k;
        const auto axleHere = Apply(onAxle.World(onAxle.Gltf.animations.at(0), onAxle.Node(name), k), 0, 0, 0);
        EXPECT_NEAR(Apply(m, 0, 0, 0)[1] - axleHere[1], tyre, 1e-7) << "key " << k;
      }
    }
  for (const char* part : {"right main rod", "left radius rod", "right cylinder"}) {
    const auto high = Apply(onRail.World(a, onRail.Node(part), 9), 0, 0, 0);
    const auto low = Apply(onAxle.World(onAxle.Gltf.animations.at(0), onAxle.Node(part), 9), 0, 0, 0);
    EXPECT_NEAR(high[0], low[0], 1e-7) << part;
    EXPECT_NEAR(high[1] - low[1], tyre, 1e-7) << part;
    EXPECT_NEAR(high[2], low[2], 1e-7) << part;
  }
}

// The model's rods are as wide and as thick as the picture's at the gear's
// drawn scale: their mm within half and twice the default size, scaled with
// the gear far from it (a thousandth or 160 times the built-in design, or of
// a linkage whose every length is a parameter).
TEST_F(GltfTest, RodWidthsAndDepthsFollowTheGearsDrawnScale) {
  const std::string linkage = Dir + "/scalable.json";
  std::ofstream(linkage) << testing_support::kScalableLinkage;
  struct TCase {
    bool BuiltIn;
    double Scale, Drawn;
  };
  for (const TCase c : {TCase{true, 1, 1}, {true, 1.5, 1}, {true, 0.001, 0.001}, {true, 160, 160},
                        {false, 1, 1}, {false, 0.001, 0.001}, {false, 160, 160}}) {
    SCOPED_TRACE(std::string(c.BuiltIn ? "built-in" : "linkage") + " ×" + std::to_string(c.Scale));
    const gear::TDesign design = testing_support::ScaledBuiltIn(c.Scale);
    const std::string designFile = Dir + "/design.json", out = Dir + "/gear.glb";
    std::ofstream(designFile) << (c.BuiltIn ? gear::DesignToJson(design)
                                            : testing_support::ScaledLinkageDesign(linkage, c.Scale));
    Make({"-o", out, "--design", designFile, "--positions", "0"});
    const TModel model(out);
    struct TRod {
      const char* Part;  // the built-in gear's part, or the linkage's body key
      double LengthMm, WidthMm;
    };
    const std::vector<TRod> rods =
        c.BuiltIn ? std::vector<TRod>{{"main rod", design.MainRod, 75}, {"hanger", design.Hanger, 50}}
                  : std::vector<TRod>{{"main_rod", c.Scale * 2400, 75}, {"eccentric_rod", c.Scale * 2000, 50}};
    for (const TRod& rod : rods) {
      SCOPED_TRACE(rod.Part);
      const int node = c.BuiltIn ? model.Node(std::string("right ") + rod.Part) : model.MustKeyed("right", rod.Part);
      ASSERT_GE(node, 0);
      const auto& mesh =
          model.Gltf.meshes.at(static_cast<std::size_t>(model.Gltf.nodes.at(static_cast<std::size_t>(node)).mesh));
      double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
      for (const auto& primitive : mesh.primitives) {
        const std::vector<float> p = model.Floats(primitive.attributes.at("POSITION"));
        for (std::size_t v = 0; v < p.size(); v += 3)
          for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], static_cast<double>(p[v + i]));
            hi[i] = std::max(hi[i], static_cast<double>(p[v + i]));
          }
      }
      // Metres: the bar between the eyes' outer edges, the eyes' radius
      // the rod's width, its layer 25 mm deep and the eyes 2 mm proud of
      // each face.
      const double width = c.Drawn * rod.WidthMm / 1000, length = rod.LengthMm / 1000;
      EXPECT_NEAR(hi[0] - lo[0], length + 2 * width, 1e-5 * (length + 2 * width));
      EXPECT_NEAR(hi[1], width, 1e-5 * width);
      EXPECT_NEAR(lo[1], -width, 1e-5 * width);
      EXPECT_NEAR(hi[2] - lo[2], c.Drawn * 0.029, 1e-5 * c.Drawn * 0.029);
    }
  }
}

// A bad argument is one line on standard error, exit 2 (1 when the file
// cannot be written), and no file.
TEST_F(GltfTest, BadArgumentsAreOneLineAndNoFile) {
  const std::string out = Dir + "/gear.glb";
  struct Case {
    std::vector<std::string> Args;
    int Exit;
    std::string Says;
  } cases[] = {
      {{"-o", Dir + "/gear.obj"}, 2, "neither a .glb nor a .gltf"},
      {{"-o", Dir + "/gear"}, 2, "neither a .glb nor a .gltf"},
      {{"-o", Dir + "/.glb"}, 2, "neither a .glb nor a .gltf"},
      {{"-o", out, "--gauge", "0"}, 2, "--gauge"},
      {{"-o", out, "--gauge", "-1435"}, 2, "--gauge"},
      {{"-o", out, "--gauge", "nan"}, 2, "--gauge"},
      {{"-o", out, "--sides", "front"}, 2, "--sides"},
      {{"-o", out, "--sides", ""}, 2, "--sides"},
      {{"-o", out, "--leading", "both"}, 2, "--leading"},
      {{"-o", out, "--positions", "0,0"}, 2, "twice"},
      {{"-o", out, "--positions", "400"}, 2, "outside"},
      {{"-o", out, "--frames-per-turn", "0"}, 2, "--frames-per-turn"},
      {{"-o", out, "--fps", "0"}, 2, "--fps: must be 1 to 1000"},
      {{"-o", out, "--fps", "1001"}, 2, "--fps: must be 1 to 1000"},
      {{"-o", out, "--fps", "nan"}, 2, "--fps"},
      {{"-o", out, "--fps", "24", "--frames-per-turn", "56"}, 2, "give one of them"},
      {{"-o", out, "--origin", "wheel"}, 2, "--origin: 'wheel' is not axle or rail"},
      {{"-o", out, "--origin", ""}, 2, "--origin"},
      {{"-o", out, "--turns", "0"}, 2, "--turns"},
      {{"-o", out, "--kinematics", "roughly"}, 2, "--kinematics"},
      {{"-o", Dir + "/no/such/dir/gear.glb"}, 1, "no/such/dir"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"gltf"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    std::string line;
    for (const auto& a : args) line += a + " ";
    SCOPED_TRACE(line);
    const auto run = RunProgram(VALVEGEAR_PROGRAM, args);
    EXPECT_EQ(run.ExitCode, c.Exit) << run.Err;
    EXPECT_EQ(run.Out, "");
    ASSERT_FALSE(run.Err.empty());
    EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << "more than one line: " << run.Err;
    EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
    EXPECT_EQ(Entries(), 0);
  }
}

}  // namespace
