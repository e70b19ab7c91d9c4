// data/blender/positions.py run in Debian's Blender (skipped where Blender
// is not installed): a model from `valvegear gltf --fps` imported into a
// scene of another rate, gathered by the script — from the shell, which
// imports and saves a .blend, and inside Blender after an import with the
// numpy line of docs/commands.md — switches with the armature's one action to each
// position, and there the main rod and the radius rods stand on the joints
// that `poses` gives, a key on every frame of the turn the scene's range
// shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Design.h"
#include "PoseRows.h"
#include "RunProgram.h"

namespace {

using testing_support::RunProgram;

const std::string kScript = std::string(VALVEGEAR_SOURCE_DIR) + "/data/blender/positions.py";
const std::string kMatrices = std::string(VALVEGEAR_SOURCE_DIR) + "/tests/blender/part-matrices.py";
/// The line docs/commands.md gives for Debian's Blender 3.4 with numpy 1.24.
const std::string kNumpyLine = "import numpy; numpy.bool = bool";

bool HaveBlender() { return access(BLENDER_PROGRAM, X_OK) == 0; }

class BlenderTest : public ::testing::Test {
 protected:
  std::string Dir;
  void SetUp() override {
    if (!HaveBlender()) GTEST_SKIP() << "Blender is not installed (scripts/setup-deps.sh installs it)";
    char name[] = "/tmp/blender-test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    Dir = name;
  }
  void TearDown() override {
    std::error_code error;
    if (!Dir.empty()) {
      std::filesystem::remove_all(Dir, error);
      EXPECT_FALSE(error) << error.message();
    }
  }
  /// Blender in the background, with no user settings and none of the
  /// user's add-ons.
  testing_support::TProgramRun Blender(std::vector<std::string> Args) const {
    Args.insert(Args.begin(), {"-b", "--factory-startup", "--python-exit-code", "1"});
    return RunProgram(BLENDER_PROGRAM, Args);
  }
  void ExpectSavedSceneGathered(const std::string& Blend) const;
};

using TMatrix = std::array<std::array<double, 4>, 4>;  // rows, as Blender gives them

/// Where Matrix puts the point X metres along the part's own x axis, in the
/// side view's millimetres (x forward, y up from the driving axle, with the
/// rail origin AxleHeight below it), and its distance out from the track's
/// centre line (Blender's y, metres).
struct TEye {
  double X, Y, Out;
};
TEye Eye(const nlohmann::json& Matrix, double XMm, double AxleHeight) {
  auto at = [&](int Row) {
    return Matrix[Row][0].get<double>() * XMm / 1000 + Matrix[Row][3].get<double>();
  };
  return {at(0) * 1000, at(2) * 1000 - AxleHeight, at(1)};
}

void ExpectOn(const TEye& E, const gear::TXY& P, const std::string& What) {
  EXPECT_NEAR(E.X, P.X, 0.1) << What;
  EXPECT_NEAR(E.Y, P.Y, 0.1) << What;
}

/// Checks the part matrices that part-matrices.py wrote: one action and
/// one NLA track per position and no other action, the scene one turn of
/// 70 frames at 30 a second, and at every seventh frame (a whole number of
/// degrees) of both positions the parts on the poses' joints — the left
/// side's a quarter turn from the right's (which way is the glTF test's
/// concern), mirrored.
void ExpectGathered(const std::string& JsonPath) {
  const auto m = nlohmann::json::parse(testing_support::ReadWhole(JsonPath));
  EXPECT_EQ(m["fps"], 30.0);
  EXPECT_EQ(m["frame_start"], 1);
  EXPECT_EQ(m["frame_end"], 70);
  EXPECT_EQ(m["actions"], (nlohmann::json{"position +150", "position -300"}));
  EXPECT_EQ(m["tracks"], (nlohmann::json{"position -300", "position +150"}));
  const gear::TDesign& d = gear::BuiltInDesign();
  const double axle = d.TyreRadius();
  const auto poses = testing_support::PosesByDegree(VALVEGEAR_PROGRAM, "-300,150");
  int leftOffset = 0;
  for (double p : {-300.0, 150.0}) {
    const auto& frames = m["positions"][p > 0 ? "position +150" : "position -300"];
    const int sense = p > 0 ? 1 : -1;
    for (int k = 0; k <= 70; k += 7) {
      SCOPED_TRACE("position " + std::to_string(p) + ", frame " + std::to_string(1 + k));
      const auto& at = frames[std::to_string(1 + k)];
      const int angle = ((sense * 36 * (k / 7)) % 360 + 360) % 360;
      const gear::TJoints& j = poses.at({p, angle});
      const TEye crosshead = Eye(at["right main rod"], 0, axle);
      ExpectOn(crosshead, j.Crosshead, "right crosshead");
      ExpectOn(Eye(at["right main rod"], d.MainRod, axle), j.CrankPin, "right crank pin");
      ExpectOn(Eye(at["right radius rod"], 0, axle), j.RadiusRodPin, "right radius-rod pin");
      ExpectOn(Eye(at["right radius rod"], d.RadiusRod, axle), j.DieBlock, "right die block");
      EXPECT_NEAR(crosshead.Out, -1.435 / 2, 1e-6) << "the right side towards Blender's -y";
      const TEye pin = Eye(at["left radius rod"], 0, axle);
      if (leftOffset == 0) {
        for (int offset : {90, -90})
          if (std::fabs(pin.X - poses.at({p, (angle + offset + 360) % 360}).RadiusRodPin.X) < 0.1)
            leftOffset = offset;
        ASSERT_NE(leftOffset, 0) << "the left radius rod a quarter turn from the right";
      }
      const gear::TJoints& left = poses.at({p, (angle + leftOffset + 360) % 360});
      ExpectOn(pin, left.RadiusRodPin, "left radius-rod pin");
      ExpectOn(Eye(at["left radius rod"], d.RadiusRod, axle), left.DieBlock, "left die block");
      EXPECT_NEAR(pin.Out, 1.435 / 2, 1e-6) << "the left side, mirrored, towards +y";
    }
  }
}

const std::vector<std::string> kParts = {"right main rod", "right radius rod", "left radius rod"};

std::vector<std::string> MatricesArgs(const std::string& Json) {
  std::vector<std::string> args = {"--python", kMatrices, "--", Json};
  args.insert(args.end(), kParts.begin(), kParts.end());
  return args;
}

void MakeModel(const std::string& Path, const std::vector<std::string>& Extra) {
  std::vector<std::string> args = {"gltf", "-o", Path, "--sides", "both", "--positions", "-300,150",
                                   "--origin", "rail"};
  args.insert(args.end(), Extra.begin(), Extra.end());
  const auto run = RunProgram(VALVEGEAR_PROGRAM, args);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
}

/// Opens the saved scene Blend and checks its part matrices (ExpectGathered).
void BlenderTest::ExpectSavedSceneGathered(const std::string& Blend) const {
  std::vector<std::string> check = {Blend};
  const auto args = MatricesArgs(Dir + "/parts.json");
  check.insert(check.end(), args.begin(), args.end());
  const auto run = Blender(check);
  ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
  ExpectGathered(Dir + "/parts.json");
}

// From the shell: the script imports the model into an empty scene (24
// frames a second) and saves a .blend, which keeps the switch when opened.
TEST_F(BlenderTest, TheShellsConversionSwitchesEveryPartAtOnce) {
  MakeModel(Dir + "/gear.glb", {"--fps", "30"});
  const auto gather = Blender({"--python", kScript, "--", Dir + "/gear.glb", Dir + "/gear.blend"});
  ASSERT_EQ(gather.ExitCode, 0) << gather.Out << gather.Err;
  EXPECT_NE(gather.Out.find("valve gear: 2 positions, one turn is frames 1 to 70 at 30 frames a second"),
            std::string::npos)
      << gather.Out;
  ExpectSavedSceneGathered(Dir + "/gear.blend");
}

// Inside Blender, after an import made possible by the numpy line of docs/commands.md,
// into the default scene (24 frames a second); saved, then opened again.
TEST_F(BlenderTest, AfterAnImportTheScriptSwitchesEveryPartAtOnce) {
  MakeModel(Dir + "/gear.glb", {"--fps", "30"});
  const auto gather = Blender(
      {"--python-expr", kNumpyLine + "; import bpy; bpy.ops.import_scene.gltf(filepath='" + Dir + "/gear.glb')",
       "--python", kScript, "--python-expr",
       "import bpy; bpy.ops.wm.save_as_mainfile(filepath='" + Dir + "/gear.blend')"});
  ASSERT_EQ(gather.ExitCode, 0) << gather.Out << gather.Err;
  ExpectSavedSceneGathered(Dir + "/gear.blend");
}

// A model written without --fps is gathered too, and the script says that
// its turn loops on no whole frame; a scene with no model is one line and
// status 1.
TEST_F(BlenderTest, WithoutARateOrAModelTheScriptSaysSo) {
  MakeModel(Dir + "/timed.glb", {});
  const auto timed = Blender({"--python", kScript, "--", Dir + "/timed.glb", Dir + "/timed.blend"});
  ASSERT_EQ(timed.ExitCode, 0) << timed.Out << timed.Err;
  EXPECT_NE(timed.Out.find("a turn lasts 55.68 frames at the scene's 24 frames a second and loops on no "
                           "whole frame: write the model with `valvegear gltf --fps 24`"),
            std::string::npos)
      << timed.Out;
  EXPECT_EQ(access((Dir + "/timed.blend").c_str(), F_OK), 0);

  const auto empty = Blender({"--python", kScript});
  EXPECT_EQ(empty.ExitCode, 1) << empty.Out << empty.Err;
  EXPECT_NE(empty.Err.find("positions.py: no part with the importer's tracks"), std::string::npos) << empty.Err;
  const auto missing = Blender({"--python", kScript, "--", Dir + "/none.glb", Dir + "/none.blend"});
  EXPECT_EQ(missing.ExitCode, 1) << missing.Out << missing.Err;
  EXPECT_NE(missing.Err.find("none.glb"), std::string::npos) << missing.Err;
  EXPECT_NE(access((Dir + "/none.blend").c_str(), F_OK), 0) << "nothing saved";
}

}  // namespace
