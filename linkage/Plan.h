// The solve plan of a linkage: its bodies, points and joints in numbers (the
// file's expressions evaluated at one set of parameter values), its
// unknowns and equations, and the order in which the solver finds them.
//
// The unknowns: each free body's place and angle (x, y, θ), a body that
// turns about a pivot its angle θ, a body that slides along a fixed line
// (a crosshead, a valve spindle) its travel s along it; a body that an input
// turns, or that turns as another does, has none. A body that is a plain
// rod between two pins of other bodies is no unknown either: it holds its
// two ends a length apart (one equation), and is placed from them once they
// are known.
//
// The equations: a pin two (the points are one), a point on a line one, a
// point in a slot one, a rod between two pins one. Their count must equal
// the unknowns' and every equation must fix a freedom of its own (a
// bipartite matching of equations to unknowns); the equations then fall
// into groups (the strongly connected parts of what needs what) that are
// solved one after another. A group of one unknown and one equation that is
// a circle meeting a circle or a line is placed in closed form; any other
// group by Newton's method on its analytic Jacobian.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "LinkageFile.h"
#include "Point.h"

namespace linkage {

/// A point of a body: where it lies in the body's frame.
struct TPlanPoint {
  std::string Name;  ///< "BODY.POINT"
  int Body = -1;
  TXY Local;
};

struct TPlanSlot {
  std::string Name;  ///< "BODY.SLOT"
  int Body = -1;
  bool Curved = true;
  int Centre = -1;         ///< curved: the arc's centre (a point of the body)
  double Radius = 0;       ///< curved
  double HalfAngleDeg = 0; ///< curved: drawn ± this about the middle
  int Middle = -1;         ///< curved: the point towards the slot's middle; -1: the body's origin
  int From = -1, To = -1;  ///< straight
};

/// What sets a body's angle, if anything does.
enum class TDriver { None, Crank, Reverser };

struct TStyle {
  TStyleKind Kind = TStyleKind::Rod;
  double Width = 0;   ///< mm, 0: the style's own
  double Radius = 0;  ///< mm
  int Spokes = 0;
  /// Whether the width's (the radius's) expression names a parameter: a
  /// length of the gear, drawn as it is; else a size of the drawing, mm at
  /// the file's own values (gear/PartShapes.h scales it with the gear).
  bool WidthOfParameters = false;
  bool RadiusOfParameters = false;
};

struct TPlanBody {
  std::string Name;
  std::string Label;  ///< the name the view shows beside it: the file's, or made from Name
  TMobility Mobility = TMobility::Free;
  TXY Pivot;                 ///< Pivoted
  bool Slides = false;       ///< Free, but held to a line at a fixed angle (0)
  TXY LineThrough, LineDir;  ///< Slides: where the slide point is at s = 0, and the unit direction
  int SlidePoint = -1;       ///< Slides: the point on the line
  TDriver Driver = TDriver::None;  ///< Pivoted bodies that an input turns (directly or by same_turn)
  std::vector<int> Points;
  std::vector<int> Slots;
  TStyle Style;
  /// A rod between two pins: placed from its two ends, no unknown of its own.
  bool FromEnds = false;
  int EndA = -1, EndB = -1;   ///< FromEnds: its own two points
  /// A slider held by one pin alone: placed from its partner's point.
  bool FollowsPin = false;
  int PinPartner = -1;        ///< FollowsPin: the partner's point
  int PinOwn = -1;            ///< FollowsPin: its own point of the pin
  TXY PinLineThrough;         ///< FollowsPin: where the partner's point is at s = 0
  int Var = -1;               ///< first unknown, -1 when it has none
  int VarCount = 0;           ///< 0, 1 (θ or s) or 3 (x, y, θ)
};

enum class TEquationKind {
  PinX,          ///< P.x − Q.x
  PinY,          ///< P.y − Q.y
  Distance,      ///< |P − Q| − Length
  Line,          ///< P's distance from the fixed line (Through, Dir)
  CurvedSlot,    ///< |P − centre| − radius
  StraightSlot,  ///< P's distance from the line of the slot's two points
};

struct TEquation {
  TEquationKind Kind = TEquationKind::PinX;
  int P = -1, Q = -1;  ///< points
  double Length = 0;   ///< Distance
  TXY Through, Dir;    ///< Line
  int Slot = -1;       ///< the slots
  int Joint = -1;      ///< the file's joint, -1 for a rod between two pins
  int Rod = -1;        ///< Distance: the rod that holds the two ends apart; Line: the slider placed from P
};

/// One group of unknowns and the equations that fix them, solved together.
struct TBlock {
  std::vector<int> Vars;
  std::vector<int> Equations;
  bool ClosedForm = false;  ///< one unknown, one equation, a circle meeting a circle or line
  std::string Name;         ///< the loop's name in messages
};

struct TPlan {
  std::string Name;
  std::string About;
  std::vector<TPlanBody> Bodies;
  std::vector<TPlanPoint> Points;
  std::vector<TPlanSlot> Slots;
  std::vector<TEquation> Equations;
  std::vector<TBlock> Blocks;  ///< in the order they are solved
  int VarCount = 0;
  /// For each unknown: its body and which of its unknowns (0 x or θ or s, 1 y, 2 θ).
  std::vector<int> VarBody;
  std::vector<int> VarIndex;
  int Freedoms = 0;    ///< the bodies' freedoms before the inputs
  int JointEquations = 0;
  int Inputs = 0;      ///< 1 (the crank) or 2 (the crank and the reverser)

  /// The parameters' names and the values the plan was compiled at.
  std::vector<std::string> ParameterNames;
  std::vector<double> Values;

  int CrankBody = -1;
  int ReverserBody = -1;  ///< -1: the gear does not reverse
  TExpression ReverserAngle;  ///< degrees, of `position` and the parameters
  double ReverserMin = -1, ReverserMax = 1;

  int PistonPoint = -1;
  TXY PistonLine;      ///< unit direction of the piston's travel
  int ValvePoint = -1;
  TXY ValveLine;       ///< unit direction of the valve's travel
  bool InsideAdmission = false;
  double Lap = 0, ExhaustLap = 0, Bore = 0, ClearancePct = 0, WheelRadius = 0;

  /// Where hinted points lie at crank angle 0 in mid gear.
  std::vector<std::pair<int, TXY>> Hints;
  /// Rods drawn between points that are not bodies of the motion.
  std::vector<std::pair<std::vector<int>, TStyle>> Drawn;
  std::vector<std::string> DrawnLabels;  ///< the name the view shows beside each drawn rod
  /// The gear's largest coordinate or length, mm (0 for a gear of no size):
  /// what its drawn widths are scaled by (gear/PartShapes.h).
  double Largest = 0;
  /// The gear's size: Largest, and never below 1 mm; tolerances are
  /// relative to it.
  double Size = 1;

  /// The point named "BODY.POINT", or -1.
  int FindPoint(const std::string& Name) const;
  int FindBody(const std::string& Name) const;
  /// Each constraint's tolerance, mm: 1e-13 of the gear's size, and never
  /// below 1e-10 mm (the built-in gear's size gives 3e-10 mm).
  double Tolerance() const;
  /// The plan as `linkage --check` prints it: the freedoms, then each group
  /// in order, then the rods placed from their ends.
  std::string Describe() const;
};

/// Compiles File at Values (one per parameter, in the file's order). Throws
/// TLinkageError naming the key, body or joint at fault: an unknown body or
/// point, an expression that does not parse or is not finite, a body whose
/// freedoms the joints do not take (naming it), two joints fixing the same
/// freedom (naming them), a role whose point is on no line.
TPlan CompilePlan(const TLinkageFile& File, const std::vector<double>& Values);

/// Evaluates expressions of File's parameters at Values; with Motion, the
/// variables `crank` and `position` too (SetMotion). Keeps one muparser
/// parser, whose variables point into this object: it is neither copied
/// nor moved.
class TExpressionEvaluator {
 public:
  TExpressionEvaluator(const TLinkageFile& File, const std::vector<double>& Values, bool Motion);
  TExpressionEvaluator(const std::vector<std::string>& Names, const std::vector<double>& Values,
                       bool Motion);
  ~TExpressionEvaluator();
  TExpressionEvaluator(const TExpressionEvaluator&) = delete;
  TExpressionEvaluator& operator=(const TExpressionEvaluator&) = delete;

  /// Expression's value; throws TLinkageError naming Key where it does not
  /// parse, names what is not a parameter or is not finite.
  double Value(const TExpression& Expression, const std::string& Key);
  /// Compiles Expression once, for ValueOfCompiled.
  void Compile(const TExpression& Expression, const std::string& Key);
  /// Whether Expression names any of the evaluator's variables (the
  /// parameters, and the motion's where it has them); throws as Value does.
  bool NamesAVariable(const TExpression& Expression, const std::string& Key);
  /// The compiled expression's value at Crank and Position; NaN where it is
  /// not finite.
  double ValueOfCompiled(double Crank, double Position);

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace linkage
