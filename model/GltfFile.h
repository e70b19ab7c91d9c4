// The gear as a glTF 2.0 asset, written with tinygltf: a node for every part
// of each side asked for, a mesh and a material for each, and one animation
// per reverser position.
//
// Units and axes as glTF has them: metres, +Y up. The locomotive runs along
// +X, the side view lies in the X–Y plane, and the right side is the one
// nearer +Z (seen from +Z the engine's front is on the right, as in the
// window). The left side is the right side mirrored across the track's centre
// line, Z = 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "GearModel.h"

namespace model {

enum class TSide { Right, Left };

/// "right" or "left".
const char* SideName(TSide Side);

/// One side's placements in one animation: Keys[k][i] places part i at key k.
struct TSideKeys {
  TSide Side = TSide::Right;
  std::vector<std::vector<TPlacement>> Keys;
};

struct TAnimation {
  std::string Name;              ///< "position +300"
  std::vector<TSideKeys> Sides;  ///< in the order of TGltfScene::Sides
};

struct TGltfScene {
  std::vector<TPart> Parts;
  std::vector<TSide> Sides;
  double GaugeMm = 1435;       ///< between the two sides' wheel planes
  /// The driving axle above the model's origin: 0 puts the origin on the
  /// axle, the tyre's radius on the rail.
  double AxleHeightMm = 0;
  double SecondsPerKey = 0.02;
  /// Written into the scene's extras for modelling programs:
  /// "keys_per_turn", and "frames_per_second" when a key is a frame at that
  /// rate (0: the keys are timed at the window's crank speed, no rate).
  int KeysPerTurn = 0;
  double FramesPerSecond = 0;
  std::vector<TAnimation> Animations;  ///< every one with as many keys
};

/// The node of part Part on Side: "right main rod" (its extras carry the
/// part's Key and Between, where it has them); "right side" holds them.
std::string NodeName(TSide Side, const std::string& Part);

/// The asset as a binary .glb, or as .gltf JSON with its buffer inside.
/// Throws std::runtime_error when the library cannot write it.
std::vector<std::uint8_t> GltfBytes(const TGltfScene& Scene, bool Binary);

}  // namespace model
