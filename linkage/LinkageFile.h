// A linkage file as read: the gear's parameters, its bodies with their named
// points, the joints, the two inputs, the roles the analysis reads, the
// drawing styles and the assembly hints (docs/linkage-files.md). Numbers of
// the bodies are kept as expressions of the parameters, so that the plan
// can be compiled again after a parameter changes; ReadLinkage checks every
// name and compiles every expression once, so that a file that reads is a
// file that compiles at its own values.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace linkage {

/// A file that cannot be used: the key at fault ("bodies.link.points.foot",
/// "joints[3]") and what is wrong, one line. The reader of the file adds its
/// name.
struct TLinkageError : std::runtime_error {
  TLinkageError(const std::string& Key, const std::string& Problem);
  std::string Key;
  std::string Problem;
};

/// An expression of the parameters as written (a number is written as its
/// shortest exact text).
using TExpression = std::string;

/// A pair of expressions: a point's x and y.
struct TExprXY {
  TExpression X = "0";
  TExpression Y = "0";
};

/// One named number of the gear.
struct TParameter {
  std::string Name;
  double Value = 0;
  double Min = 0;
  double Max = 0;
  std::string Unit;     ///< "mm", "deg", "%", "count" or "position"
  std::string Meaning;  ///< one line
  std::string Group;    ///< the editor's group
};

/// How a body may move.
enum class TMobility {
  Free,     ///< three freedoms in the plane
  Pivoted,  ///< turns about a fixed pivot
  Fixed,    ///< part of the frame
};

/// How a body is drawn.
enum class TStyleKind { Wheel, Rod, Lever, SlottedLink, Crosshead, Valve, Cylinder, ValveChest, Bracket, Hidden };

/// The style's name in files ("slotted_link"), and back; false for a name
/// that is no style.
const char* StyleName(TStyleKind Kind);
bool StyleFromName(const std::string& Name, TStyleKind& Kind);

struct TStyleDef {
  TStyleKind Kind = TStyleKind::Rod;
  TExpression Width;   ///< rods and levers; empty: the style's own
  TExpression Radius;  ///< wheels, cylinders and chests
  int Spokes = 0;      ///< wheels; 0: the style's own
};

struct TPointDef {
  std::string Name;  ///< within its body
  TExprXY At;        ///< in the body's frame
};

struct TSlotDef {
  std::string Name;
  bool Curved = true;
  std::string Centre;  ///< curved: the arc's centre, a point of the body
  TExpression Radius;  ///< curved
  TExpression HalfAngle = "10";  ///< curved: drawn ± this about Middle
  std::string Middle;  ///< curved: the point the slot's middle lies towards; empty: the body's origin
  std::string From, To;  ///< straight: two points of the body
};

struct TBodyDef {
  std::string Name;
  std::string Label;  ///< the name the view shows beside it ("radius bar"); empty: made from Name
  TMobility Mobility = TMobility::Free;
  TExprXY Pivot;  ///< Pivoted: the fixed point it turns about
  std::vector<TPointDef> Points;
  std::vector<TSlotDef> Slots;
  TStyleDef Style;
};

enum class TJointKind {
  Pin,       ///< two points are one
  Line,      ///< a point stays on a fixed line (Translates: the body keeps its angle too)
  Slot,      ///< a point stays in another body's slot
  SameTurn,  ///< a body turns as another does
};

struct TJointDef {
  TJointKind Kind = TJointKind::Pin;
  std::string A, B;  ///< Pin: "BODY.POINT" twice; Line: A; Slot: A and "BODY.SLOT"; SameTurn: two bodies
  TExprXY Through;   ///< Line
  TExpression Angle = "0";  ///< Line, degrees
  bool Translates = false;  ///< Line
};

/// A rod drawn between points that is not a body of the motion.
struct TDrawnRod {
  std::vector<std::string> Points;  ///< "BODY.POINT", two or more
  std::string Label;                ///< the name the view shows beside it; empty: kDrawnRodLabel
  TStyleDef Style;
};

struct THint {
  std::string Point;  ///< "BODY.POINT"
  TExprXY At;
};

/// The name the view shows beside a drawn rod that the file names not:
/// what the `draw` rods are for.
constexpr const char* kDrawnRodLabel = "coupling rods";
/// The longest name shown beside a part, in characters.
constexpr std::size_t kMaxLabelCharacters = 40;
/// The name shown beside a body that the file names not: its key with
/// spaces for '_' ("main_rod": "main rod").
std::string LabelFromKey(const std::string& Key);

/// A loop's name in messages, given for one body that the loop moves.
struct TLoopName {
  std::string Body;
  std::string Name;
};

struct TLinkageFile {
  std::string Name;
  std::string About;
  std::vector<TParameter> Parameters;
  std::vector<TBodyDef> Bodies;
  std::vector<TJointDef> Joints;
  std::string CrankBody;
  std::string ReverserBody;  ///< empty: the gear does not reverse
  TExpression ReverserAngle = "0";
  TExpression ReverserMin, ReverserMax;
  std::string PistonPoint;
  std::string ValvePoint;
  bool InsideAdmission = false;
  TExpression Lap, ExhaustLap, Bore, ClearancePct, WheelRadius;
  std::vector<THint> Hints;
  std::vector<TDrawnRod> Drawn;
  std::vector<TLoopName> Loops;

  /// The parameter named Name, or -1.
  int FindParameter(const std::string& Name) const;
  /// Every parameter's value, in the file's order.
  std::vector<double> Values() const;
};

/// Reads the JSON text of a linkage file, checking every key, name, range and
/// expression and that the file compiles into a plan at its own values
/// (Plan.h: freedoms, loops). Throws TLinkageError.
TLinkageFile ReadLinkage(const std::string& Text);

/// True when the JSON object's keys look like a linkage file's (it has
/// "bodies"), as opposed to a design file.
bool LooksLikeLinkage(const std::string& Text);

}  // namespace linkage
