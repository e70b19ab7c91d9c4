// Building the glTF document in tinygltf's model and writing it to memory.
#include "GltfFile.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include "Angles.h"

namespace model {
namespace {

// glTF counts in metres, the parts in millimetres: positions and translations are multiplied by
// this, while normals and rotations have no length and stay as they are.
constexpr double kMetresPerMm = 0.001;

/// A colour as the screen shows it, in the linear light that glTF's
/// material factors are given in.
double LinearLight(float Screen) {
  // The sRGB curve undone: a straight piece near black, a power above it. For a channel from 0 to
  // 1; 0.5 on the screen gives about 0.214.
  const double c = Screen;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

/// The turn by AngleDeg about +Z, as glTF's x, y, z, w.
std::array<double, 4> TurnAboutZ(double AngleDeg) {
  // A quaternion holds half the angle, so 90° gives (0, 0, 0.707, 0.707), and 360° gives (0, 0, 0,
  // -1): the same attitude as 0° with the opposite sign, which AddAnimation has to allow for.
  const double half = gear::Radians(AngleDeg) / 2;
  return {0, 0, std::sin(half), std::cos(half)};
}

// Gathers the model with all its binary data in one buffer. The methods return indices into the
// model's lists, and other entries refer to them by these, so the lists may only be appended to.
class TDocument {
 public:
  tinygltf::Model Model;

  TDocument() {
    Model.asset.version = "2.0";
    Model.asset.generator = "valvegear";
    // The one buffer that View appends to and each view names as buffer 0; it has to exist before
    // the first call.
    Model.buffers.emplace_back();
  }

  /// Appends Bytes to the buffer in a view of their own; Target 0 for none.
  int View(const void* Data, std::size_t Size, int Target) {
    // Padding goes in before the offset is read, so that each view starts on a multiple of four,
    // as floats and 32-bit indices need. With 6 bytes in the buffer, two zeros follow and the view
    // starts at 8; the padding belongs to no view's length.
    auto& bytes = Model.buffers[0].data;
    while (bytes.size() % 4 != 0) bytes.push_back(0);
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = bytes.size();
    view.byteLength = Size;
    view.target = Target;
    const auto* p = static_cast<const unsigned char*>(Data);
    bytes.insert(bytes.end(), p, p + Size);
    Model.bufferViews.push_back(view);
    return static_cast<int>(Model.bufferViews.size()) - 1;
  }

  /// Floats, Width of them to an element, in a view of their own; with
  /// Bounds the accessor carries their minimum and maximum.
  int Floats(const std::vector<float>& Values, int Width, int Type, int Target, bool Bounds) {
    tinygltf::Accessor accessor;
    accessor.bufferView = View(Values.data(), Values.size() * sizeof(float), Target);
    accessor.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    // Counts elements, not floats: 12 floats of Width 3 are 4 vertices.
    accessor.count = Values.size() / static_cast<std::size_t>(Width);
    accessor.type = Type;
    if (Bounds) {
      // Starting from the infinities lets the first value replace both bounds. glTF demands bounds
      // for vertex positions and for an animation's times, hence the callers that ask for them.
      accessor.minValues.assign(static_cast<std::size_t>(Width), HUGE_VAL);
      accessor.maxValues.assign(static_cast<std::size_t>(Width), -HUGE_VAL);
      for (std::size_t i = 0; i < Values.size(); ++i) {
        // The component within its element: at Width 3, value 7 is the y of the third vertex (7 %
        // 3 = 1).
        const std::size_t k = i % static_cast<std::size_t>(Width);
        accessor.minValues[k] = std::min(accessor.minValues[k], static_cast<double>(Values[i]));
        accessor.maxValues[k] = std::max(accessor.maxValues[k], static_cast<double>(Values[i]));
      }
    }
    Model.accessors.push_back(accessor);
    return static_cast<int>(Model.accessors.size()) - 1;
  }

  int Indices(const std::vector<std::uint32_t>& Values, std::size_t VertexCount) {
    tinygltf::Accessor accessor;
    // Indices run below VertexCount, so up to 65535 vertices the highest is 65534, which fits 16
    // bits and keeps clear of 65535, a value glTF reserves. One vertex more and the indices are
    // written in 32 bits.
    if (VertexCount <= 0xffff) {
      const std::vector<std::uint16_t> small(Values.begin(), Values.end());
      // View copies the bytes at once, so the narrowed list need not outlive this block. Three
      // indices take 6 bytes; the next View pads.
      accessor.bufferView = View(small.data(), small.size() * 2, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
      accessor.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
    } else {
      accessor.bufferView = View(Values.data(), Values.size() * 4, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
      accessor.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
    }
    accessor.count = Values.size();
    accessor.type = TINYGLTF_TYPE_SCALAR;
    Model.accessors.push_back(accessor);
    return static_cast<int>(Model.accessors.size()) - 1;
  }
};

// Keeps the order of Materials(), so that a material has the same index in the document as in that
// list; MaterialIndex counts on this, and on the document having no materials before.
void AddMaterials(TDocument& Doc) {
  for (const TMaterial& m : Materials()) {
    tinygltf::Material material;
    material.name = m.Name;
    material.pbrMetallicRoughness.baseColorFactor = {LinearLight(m.Colour.R), LinearLight(m.Colour.G),
                                                     LinearLight(m.Colour.B), 1.0};
    // Has to be set, since glTF takes a material without this factor as fully metallic.
    material.pbrMetallicRoughness.metallicFactor = 0.0;
    material.pbrMetallicRoughness.roughnessFactor = 0.6;
    Doc.Model.materials.push_back(material);
  }
}

// Looks the name up in Materials(), not in the document. An unknown name is a mistake in building
// the parts, hence the logic_error.
int MaterialIndex(const std::string& Name) {
  const auto& all = Materials();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].Name == Name) return static_cast<int>(i);
  throw std::logic_error("a part of the model has no material named " + Name);
}

// Compares exactly, with pieces in the same order. Normals are left out because they are flat and
// so follow from the positions and the winding.
bool SameSolids(const TPart& A, const TPart& B) {
  if (A.Pieces.size() != B.Pieces.size()) return false;
  for (std::size_t i = 0; i < A.Pieces.size(); ++i) {
    const TPiece &a = A.Pieces[i], &b = B.Pieces[i];
    if (a.Material != b.Material || a.Solid.Positions != b.Solid.Positions ||
        a.Solid.Indices != b.Solid.Indices)
      return false;
  }
  return true;
}

/// A mesh for every part; parts of the same shape share one. Returns the
/// mesh of each part.
std::vector<int> AddMeshes(TDocument& Doc, const std::vector<TPart>& Parts) {
  std::vector<int> meshOf;
  for (std::size_t i = 0; i < Parts.size(); ++i) {
    // Looks for an equal among the earlier parts. Each pass adds exactly one entry to meshOf, so
    // meshOf[j] exists for every j below i. Parts shaped A, B, A give 0, 1, 0.
    int same = -1;
    for (std::size_t j = 0; j < i && same < 0; ++j)
      if (SameSolids(Parts[i], Parts[j])) same = meshOf[j];
    if (same >= 0) {
      meshOf.push_back(same);
      continue;
    }
    tinygltf::Mesh mesh;
    // A shared mesh bears the name of the first part that has its shape; the nodes carry each
    // part's own name.
    mesh.name = Parts[i].Name;
    for (const TPiece& piece : Parts[i].Pieces) {
      std::vector<float> metres(piece.Solid.Positions);
      for (float& v : metres) v = static_cast<float>(v * kMetresPerMm);
      // A primitive takes a single material, so each piece becomes one of its own.
      tinygltf::Primitive primitive;
      primitive.mode = TINYGLTF_MODE_TRIANGLES;
      primitive.material = MaterialIndex(piece.Material);
      primitive.attributes["POSITION"] =
          Doc.Floats(metres, 3, TINYGLTF_TYPE_VEC3, TINYGLTF_TARGET_ARRAY_BUFFER, true);
      primitive.attributes["NORMAL"] =
          Doc.Floats(piece.Solid.Normals, 3, TINYGLTF_TYPE_VEC3, TINYGLTF_TARGET_ARRAY_BUFFER, false);
      primitive.indices = Doc.Indices(piece.Solid.Indices, piece.Solid.VertexCount());
      mesh.primitives.push_back(primitive);
    }
    Doc.Model.meshes.push_back(mesh);
    meshOf.push_back(static_cast<int>(Doc.Model.meshes.size()) - 1);
  }
  return meshOf;
}

// z stays 0 because the distance out from the wheels is already in the part's mesh.
std::vector<double> Translation(const TPlacement& P) {
  return {P.X * kMetresPerMm, P.Y * kMetresPerMm, 0};
}

std::vector<double> Rotation(const TPlacement& P) {
  const auto q = TurnAboutZ(P.AngleDeg);
  return {q[0], q[1], q[2], q[3]};
}

/// What finds a linkage's part by its file: {"key": "main_rod"} for a
/// body, {"between": ["A.p", "B.q"]} for a bar of a drawn rod; none (a null
/// value, not written) for the built-in gear's parts.
tinygltf::Value PartExtras(const TPart& Part) {
  tinygltf::Value::Object extras;
  if (!Part.Key.empty()) extras["key"] = tinygltf::Value(Part.Key);
  if (!Part.Between.empty()) {
    tinygltf::Value::Array between;
    for (const std::string& point : Part.Between) between.emplace_back(point);
    extras["between"] = tinygltf::Value(std::move(between));
  }
  return extras.empty() ? tinygltf::Value() : tinygltf::Value(std::move(extras));
}

/// One animation: a shared clock, and for every moving part of every side
/// the channels of what changes.
void AddAnimation(TDocument& Doc, const TGltfScene& Scene, const TAnimation& Animation,
                  const std::vector<std::vector<int>>& NodeOf) {
  tinygltf::Animation animation;
  animation.name = Animation.Name;
  // The first side's count stands for all, since the sides share one clock: each side must have as
  // many keys.
  const std::size_t keys = Animation.Sides.empty() ? 0 : Animation.Sides[0].Keys.size();
  std::vector<float> times(keys);
  // Each time is multiplied out from its key's number, not summed, so rounding does not build up:
  // at 0.05 s a key, key 30 stands at 1.5 s.
  for (std::size_t k = 0; k < keys; ++k)
    times[k] = static_cast<float>(static_cast<double>(k) * Scene.SecondsPerKey);
  const int clock = Doc.Floats(times, 1, TINYGLTF_TYPE_SCALAR, 0, true);
  // Ties one node's property to the shared clock through a sampler of its own; the sampler's index
  // counts within this animation.
  auto channel = [&](int Node, const char* Path, int Output) {
    tinygltf::AnimationSampler sampler;
    sampler.input = clock;
    sampler.output = Output;
    sampler.interpolation = "LINEAR";
    animation.samplers.push_back(sampler);
    tinygltf::AnimationChannel channel;
    channel.sampler = static_cast<int>(animation.samplers.size()) - 1;
    channel.target_node = Node;
    channel.target_path = Path;
    animation.channels.push_back(channel);
  };
  for (std::size_t s = 0; s < Animation.Sides.size(); ++s) {
    const TSideKeys& side = Animation.Sides[s];
    for (std::size_t i = 0; i < Scene.Parts.size(); ++i) {
      const TMotionKind motion = Scene.Parts[i].Motion;
      // The kinds are bits: kMovesAndTurns (3) passes both this test and the one for kTurns, and
      // kFixed (0) passes neither, so a fixed part keeps its node's rest placement.
      if (motion & kMoves) {
        std::vector<float> values;
        values.reserve(keys * 3);
        for (const auto& key : side.Keys)
          for (double v : Translation(key[i])) values.push_back(static_cast<float>(v));
        channel(NodeOf[s][i], "translation",
                Doc.Floats(values, 3, TINYGLTF_TYPE_VEC3, 0, false));
      }
      if (motion & kTurns) {
        // Each key on the same side of the quaternions' double cover as the
        // key before it, so that the turn between keys is the short one and
        // a wheel turns on through 360° without a jump.
        std::vector<float> values;
        values.reserve(keys * 4);
        std::array<double, 4> last{0, 0, 0, 1};
        for (std::size_t k = 0; k < keys; ++k) {
          std::array<double, 4> q = TurnAboutZ(side.Keys[k][i].AngleDeg);
          // x and y are 0, so z and w make the whole dot product, which is negative when the
          // angles differ by more than 180° (and less than 540°). From 350° to 10° it is cos 170°,
          // and the sign flips; from 350° to 370° it is cos 10°, and nothing changes. Keys must
          // therefore lie less than half a turn apart for the turn to keep its direction.
          if (k > 0 && q[2] * last[2] + q[3] * last[3] < 0)
            for (double& v : q) v = -v;
          last = q;
          for (double v : q) values.push_back(static_cast<float>(v));
        }
        channel(NodeOf[s][i], "rotation", Doc.Floats(values, 4, TINYGLTF_TYPE_VEC4, 0, false));
      }
    }
  }
  Doc.Model.animations.push_back(animation);
}

}  // namespace

const char* SideName(TSide Side) { return Side == TSide::Right ? "right" : "left"; }

// Both sides have the same parts, so the side's name in front tells their nodes apart: "right main
// rod", "left main rod".
std::string NodeName(TSide Side, const std::string& Part) {
  return std::string(SideName(Side)) + " " + Part;
}

// Builds the document in the order its indices require: materials before meshes, meshes before
// nodes, nodes before the animations that point at them. Binary picks the GLB container, otherwise
// the result is indented JSON. Each side of the first animation needs at least one key, or at(0)
// throws std::out_of_range.
std::vector<std::uint8_t> GltfBytes(const TGltfScene& Scene, bool Binary) {
  if (Scene.Animations.empty()) throw std::runtime_error("glTF: no animation to write");
  for (const TAnimation& a : Scene.Animations) {
    // These checks come first because the code below indexes sides and placements by number
    // without looking at the sizes.
    if (a.Sides.size() != Scene.Sides.size())
      throw std::logic_error("glTF: an animation without every side");
    for (const TSideKeys& side : a.Sides)
      for (const auto& key : side.Keys)
        if (key.size() != Scene.Parts.size())
          throw std::logic_error("glTF: a key without every part");
  }
  TDocument doc;
  AddMaterials(doc);
  const std::vector<int> meshOf = AddMeshes(doc, Scene.Parts);

  tinygltf::Scene scene;
  scene.name = "valve gear";
  std::vector<std::vector<int>> nodeOf(Scene.Sides.size());
  for (std::size_t s = 0; s < Scene.Sides.size(); ++s) {
    const TSide side = Scene.Sides[s];
    tinygltf::Node root;
    root.name = NodeName(side, kSideName);
    // Half the gauge to either side of the middle: 1000 mm puts the sides at z = 0.5 and -0.5.
    // With x forward and y up, the right side is +z.
    const double z = Scene.GaugeMm / 2 * kMetresPerMm;
    root.translation = {0, Scene.AxleHeightMm * kMetresPerMm, side == TSide::Right ? z : -z};
    // Turns the parts' outward z towards -z, so the same meshes and the same placements serve both
    // sides.
    if (side == TSide::Left) root.scale = {1, 1, -1};  // the mirror image
    const int rootIndex = static_cast<int>(doc.Model.nodes.size());
    doc.Model.nodes.push_back(root);
    scene.nodes.push_back(rootIndex);
    // At rest every part stands as at the first key of the first animation.
    const std::vector<TPlacement>& rest = Scene.Animations[0].Sides[s].Keys.at(0);
    for (std::size_t i = 0; i < Scene.Parts.size(); ++i) {
      tinygltf::Node node;
      node.name = NodeName(side, Scene.Parts[i].Name);
      node.mesh = meshOf[i];
      node.extras = PartExtras(Scene.Parts[i]);
      // A placement left out means none in glTF, so zeros need not be written.
      if (rest[i].X != 0 || rest[i].Y != 0) node.translation = Translation(rest[i]);
      if (rest[i].AngleDeg != 0) node.rotation = Rotation(rest[i]);
      nodeOf[s].push_back(static_cast<int>(doc.Model.nodes.size()));
      // The root is reached by its index, since adding nodes may move the list's storage. The
      // child's index was taken just before the child itself is added.
      doc.Model.nodes[static_cast<std::size_t>(rootIndex)].children.push_back(nodeOf[s].back());
      doc.Model.nodes.push_back(node);
    }
  }
  tinygltf::Value::Object extras;
  extras["keys_per_turn"] = tinygltf::Value(Scene.KeysPerTurn);
  // A rate of zero or less is left out of the extras.
  if (Scene.FramesPerSecond > 0) extras["frames_per_second"] = tinygltf::Value(Scene.FramesPerSecond);
  scene.extras = tinygltf::Value(extras);
  doc.Model.scenes.push_back(scene);
  doc.Model.defaultScene = 0;
  for (const TAnimation& a : Scene.Animations) AddAnimation(doc, Scene, a, nodeOf);
  // Rounds the finished buffer up to a multiple of four, 10 bytes to 12. It comes after the
  // animations because they still append data; no view changes.
  doc.Model.buffers[0].data.resize((doc.Model.buffers[0].data.size() + 3) / 4 * 4, 0);

  std::ostringstream out;
  tinygltf::TinyGLTF writer;
  if (!writer.WriteGltfSceneToStream(&doc.Model, out, /*prettyPrint=*/!Binary, Binary))
    throw std::runtime_error("glTF: the library could not write the asset");
  const std::string bytes = out.str();
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace model
