// Compiling a linkage file into its solve plan: names resolved, expressions
// evaluated, rods between two pins folded into lengths, freedoms counted,
// and the equations matched to the unknowns and cut into groups solved one
// after another (see Plan.h).
#include "Plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <muParser.h>

#include "Radians.h"

namespace linkage {

namespace {

[[noreturn]] void Fail(const std::string& Key, const std::string& Problem) {
  throw TLinkageError(Key, Problem);
}

std::string Join(const std::vector<std::string>& Names) {
  std::string out;
  for (std::size_t i = 0; i < Names.size(); ++i) {
    if (i) out += i + 1 == Names.size() ? " and " : ", ";
    out += Names[i];
  }
  return out;
}

double Atan2(double Y, double X) { return std::atan2(Y, X); }

}  // namespace

struct TExpressionEvaluator::TImpl {
  mu::Parser Parser;
  std::vector<double> Values;
  double Crank = 0;
  double Position = 0;
};

namespace {
std::vector<std::string> NamesOf(const TLinkageFile& File) {
  std::vector<std::string> names;
  for (const auto& p : File.Parameters) names.push_back(p.Name);
  return names;
}
}  // namespace

TExpressionEvaluator::TExpressionEvaluator(const TLinkageFile& File,
                                           const std::vector<double>& Values, bool Motion)
    : TExpressionEvaluator(NamesOf(File), Values, Motion) {}

TExpressionEvaluator::TExpressionEvaluator(const std::vector<std::string>& Names,
                                           const std::vector<double>& Values, bool Motion)
    : FImpl(std::make_unique<TImpl>()) {
  FImpl->Values = Values;
  FImpl->Values.resize(Names.size(), 0);
  auto& p = FImpl->Parser;
  p.DefineNameChars("0123456789_.abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
  try {
    p.DefineFun("atan2", Atan2);
  } catch (const mu::Parser::exception_type&) {
    // This muparser has atan2 of its own.
  }
  for (std::size_t i = 0; i < Names.size(); ++i) p.DefineVar(Names[i], &FImpl->Values[i]);
  if (Motion) {
    p.DefineVar("crank", &FImpl->Crank);
    p.DefineVar("position", &FImpl->Position);
  }
}

TExpressionEvaluator::~TExpressionEvaluator() = default;

void TExpressionEvaluator::Compile(const TExpression& Expression, const std::string& Key) {
  try {
    FImpl->Parser.SetExpr(Expression);
    FImpl->Parser.Eval();
  } catch (const mu::Parser::exception_type& e) {
    Fail(Key, "is not an expression of the parameters: " + e.GetMsg());
  }
}

bool TExpressionEvaluator::NamesAVariable(const TExpression& Expression, const std::string& Key) {
  Compile(Expression, Key);
  return !FImpl->Parser.GetUsedVar().empty();
}

double TExpressionEvaluator::Value(const TExpression& Expression, const std::string& Key) {
  Compile(Expression, Key);
  double v = 0;
  try {
    v = FImpl->Parser.Eval();
  } catch (const mu::Parser::exception_type& e) {
    Fail(Key, "is not an expression of the parameters: " + e.GetMsg());
  }
  if (!std::isfinite(v)) Fail(Key, "must give a finite number");
  return v;
}

double TExpressionEvaluator::ValueOfCompiled(double Crank, double Position) {
  FImpl->Crank = Crank;
  FImpl->Position = Position;
  try {
    const double v = FImpl->Parser.Eval();
    return std::isfinite(v) ? v : std::nan("");
  } catch (const mu::Parser::exception_type&) {
    return std::nan("");
  }
}

int TPlan::FindPoint(const std::string& Name) const {
  for (std::size_t i = 0; i < Points.size(); ++i)
    if (Points[i].Name == Name) return static_cast<int>(i);
  return -1;
}

int TPlan::FindBody(const std::string& Name) const {
  for (std::size_t i = 0; i < Bodies.size(); ++i)
    if (Bodies[i].Name == Name) return static_cast<int>(i);
  return -1;
}

double TPlan::Tolerance() const { return std::max(1e-10, 1e-13 * Size); }

namespace {

/// Resolves names to indices while the plan is built.
struct TBuilder {
  const TLinkageFile& File;
  TPlan& Plan;
  TExpressionEvaluator Eval;

  TBuilder(const TLinkageFile& File_, const std::vector<double>& Values, TPlan& Plan_)
      : File(File_), Plan(Plan_), Eval(File_, Values, false) {}

  double Num(const TExpression& E, const std::string& Key) { return Eval.Value(E, Key); }
  TXY Pair(const TExprXY& E, const std::string& Key) {
    return {Num(E.X, Key + "[0]"), Num(E.Y, Key + "[1]")};
  }
  int Point(const std::string& Name, const std::string& Key) {
    const int i = Plan.FindPoint(Name);
    if (i < 0) {
      const auto dot = Name.find('.');
      if (Plan.FindBody(Name.substr(0, dot)) < 0)
        Fail(Key, "names the body \"" + Name.substr(0, dot) + "\", which is not in \"bodies\"");
      Fail(Key, "names the point \"" + Name + "\", which its body does not have");
    }
    return i;
  }
  int Body(const std::string& Name, const std::string& Key) {
    const int i = Plan.FindBody(Name);
    if (i < 0) Fail(Key, "names the body \"" + Name + "\", which is not in \"bodies\"");
    return i;
  }
  int BodyPoint(int B, const std::string& Name, const std::string& Key) {
    return Point(Plan.Bodies[B].Name + "." + Name, Key);
  }
  TStyle Style(const TStyleDef& S, const std::string& Key) {
    TStyle s;
    s.Kind = S.Kind;
    s.Spokes = S.Spokes;
    if (!S.Width.empty()) s.Width = Num(S.Width, Key + ".width");
    if (!S.Radius.empty()) s.Radius = Num(S.Radius, Key + ".radius");
    s.WidthOfParameters = !S.Width.empty() && Eval.NamesAVariable(S.Width, Key + ".width");
    s.RadiusOfParameters = !S.Radius.empty() && Eval.NamesAVariable(S.Radius, Key + ".radius");
    if (s.Width < 0 || s.Radius < 0) Fail(Key, "must not have a negative width or radius");
    return s;
  }
};

/// Builds bodies, points and slots.
void Bodies(TBuilder& B) {
  TPlan& plan = B.Plan;
  for (const auto& def : B.File.Bodies) {
    TPlanBody body;
    body.Name = def.Name;
    body.Label = def.Label.empty() ? LabelFromKey(def.Name) : def.Label;
    body.Mobility = def.Mobility;
    const std::string key = "bodies." + def.Name;
    if (def.Mobility == TMobility::Pivoted) body.Pivot = B.Pair(def.Pivot, key + ".pivot");
    const int index = static_cast<int>(plan.Bodies.size());
    for (const auto& p : def.Points) {
      TPlanPoint point;
      point.Name = def.Name + "." + p.Name;
      point.Body = index;
      point.Local = B.Pair(p.At, key + ".points." + p.Name);
      body.Points.push_back(static_cast<int>(plan.Points.size()));
      plan.Points.push_back(point);
    }
    body.Style = B.Style(def.Style, key + ".style");
    plan.Bodies.push_back(body);
  }
  for (std::size_t b = 0; b < B.File.Bodies.size(); ++b) {
    const auto& def = B.File.Bodies[b];
    for (const auto& s : def.Slots) {
      const std::string key = "bodies." + def.Name + ".slots." + s.Name;
      TPlanSlot slot;
      slot.Name = def.Name + "." + s.Name;
      slot.Body = static_cast<int>(b);
      slot.Curved = s.Curved;
      if (s.Curved) {
        slot.Centre = B.BodyPoint(slot.Body, s.Centre, key + ".centre");
        slot.Radius = B.Num(s.Radius, key + ".radius");
        if (!(slot.Radius > 0)) Fail(key + ".radius", "must be a positive length");
        slot.HalfAngleDeg = B.Num(s.HalfAngle, key + ".half_angle");
        if (!(slot.HalfAngleDeg > 0 && slot.HalfAngleDeg < 180))
          Fail(key + ".half_angle", "must be above 0 and below 180 degrees");
        if (!s.Middle.empty()) slot.Middle = B.BodyPoint(slot.Body, s.Middle, key + ".middle");
      } else {
        slot.From = B.BodyPoint(slot.Body, s.From, key + ".from");
        slot.To = B.BodyPoint(slot.Body, s.To, key + ".to");
        const TXY a = plan.Points[slot.From].Local, c = plan.Points[slot.To].Local;
        if (std::hypot(c.X - a.X, c.Y - a.Y) <= 0)
          Fail(key, "must run between two points that are apart");
      }
      plan.Bodies[b].Slots.push_back(static_cast<int>(plan.Slots.size()));
      plan.Slots.push_back(slot);
    }
  }
}

/// The inputs: which bodies they turn, directly or through same_turn.
void Inputs(TBuilder& B) {
  TPlan& plan = B.Plan;
  plan.CrankBody = B.Body(B.File.CrankBody, "inputs.crank.body");
  if (plan.Bodies[plan.CrankBody].Mobility != TMobility::Pivoted)
    Fail("inputs.crank.body", "must name a body that turns about a pivot");
  plan.Bodies[plan.CrankBody].Driver = TDriver::Crank;
  plan.Inputs = 1;
  plan.ReverserMin = B.Num(B.File.ReverserMin, "inputs.reverser.range[0]");
  plan.ReverserMax = B.Num(B.File.ReverserMax, "inputs.reverser.range[1]");
  if (!(plan.ReverserMin < 0 && plan.ReverserMax > 0))
    Fail("inputs.reverser.range", "must run from below 0 to above 0");
  if (!B.File.ReverserBody.empty()) {
    plan.ReverserBody = B.Body(B.File.ReverserBody, "inputs.reverser.body");
    if (plan.ReverserBody == plan.CrankBody)
      Fail("inputs.reverser.body", "must not be the body the crank turns");
    if (plan.Bodies[plan.ReverserBody].Mobility != TMobility::Pivoted)
      Fail("inputs.reverser.body", "must name a body that turns about a pivot");
    plan.Bodies[plan.ReverserBody].Driver = TDriver::Reverser;
    plan.Inputs = 2;
    TExpressionEvaluator motion(B.File, B.Plan.Values, true);
    motion.Compile(B.File.ReverserAngle, "inputs.reverser.angle");
    plan.ReverserAngle = B.File.ReverserAngle;
  }
}

/// Freedoms, joints, rods folded into lengths, equations.
void Joints(TBuilder& B, std::vector<int>& SameTurn) {
  TPlan& plan = B.Plan;
  const auto& file = B.File;
  const int bodyCount = static_cast<int>(plan.Bodies.size());
  SameTurn.assign(bodyCount, -1);
  // Each body's joints, to find the rods between two pins.
  std::vector<std::vector<int>> jointsOf(bodyCount);
  std::vector<std::pair<int, int>> pins(file.Joints.size(), {-1, -1});
  for (std::size_t j = 0; j < file.Joints.size(); ++j) {
    const auto& def = file.Joints[j];
    const std::string key = "joints[" + std::to_string(j) + "]";
    switch (def.Kind) {
      case TJointKind::Pin: {
        const int p = B.Point(def.A, key + ".pin[0]"), q = B.Point(def.B, key + ".pin[1]");
        if (plan.Points[p].Body == plan.Points[q].Body)
          Fail(key, "joins two points of the same body \"" + plan.Bodies[plan.Points[p].Body].Name + "\"");
        pins[j] = {p, q};
        jointsOf[plan.Points[p].Body].push_back(static_cast<int>(j));
        jointsOf[plan.Points[q].Body].push_back(static_cast<int>(j));
        break;
      }
      case TJointKind::Line: {
        const int p = B.Point(def.A, key + ".line");
        jointsOf[plan.Points[p].Body].push_back(static_cast<int>(j));
        break;
      }
      case TJointKind::Slot: {
        const int p = B.Point(def.A, key + ".slot");
        int slot = -1;
        for (std::size_t s = 0; s < plan.Slots.size(); ++s)
          if (plan.Slots[s].Name == def.B) slot = static_cast<int>(s);
        if (slot < 0) {
          const auto dot = def.B.find('.');
          B.Body(def.B.substr(0, dot), key + ".in");
          Fail(key + ".in", "names the slot \"" + def.B + "\", which its body does not have");
        }
        if (plan.Slots[slot].Body == plan.Points[p].Body)
          Fail(key, "puts a point in a slot of its own body");
        jointsOf[plan.Points[p].Body].push_back(static_cast<int>(j));
        jointsOf[plan.Slots[slot].Body].push_back(static_cast<int>(j));
        break;
      }
      case TJointKind::SameTurn: {
        const int a = B.Body(def.A, key + ".same_turn[0]"), b = B.Body(def.B, key + ".same_turn[1]");
        if (plan.Bodies[b].Mobility != TMobility::Pivoted || plan.Bodies[a].Mobility != TMobility::Pivoted)
          Fail(key, "must join two bodies that each turn about a pivot");
        if (SameTurn[b] >= 0 || plan.Bodies[b].Driver != TDriver::None)
          Fail(key, "turns \"" + def.B + "\", which something else turns already");
        SameTurn[b] = a;
        break;
      }
    }
  }
  // same_turn: the follower takes its leader's driver (leaders first).
  for (int pass = 0; pass < bodyCount; ++pass)
    for (int b = 0; b < bodyCount; ++b)
      if (SameTurn[b] >= 0 && plan.Bodies[SameTurn[b]].Driver != TDriver::None)
        plan.Bodies[b].Driver = plan.Bodies[SameTurn[b]].Driver;
  for (int b = 0; b < bodyCount; ++b)
    if (SameTurn[b] >= 0 && plan.Bodies[b].Driver == TDriver::None)
      Fail("bodies." + plan.Bodies[b].Name,
           "turns as \"" + plan.Bodies[SameTurn[b]].Name + "\" does, which no input turns");

  // Sliders: a line joint that also holds the body's angle.
  for (std::size_t j = 0; j < file.Joints.size(); ++j) {
    const auto& def = file.Joints[j];
    if (def.Kind != TJointKind::Line || !def.Translates) continue;
    const std::string key = "joints[" + std::to_string(j) + "]";
    const int p = B.Point(def.A, key + ".line");
    TPlanBody& body = plan.Bodies[plan.Points[p].Body];
    if (body.Mobility != TMobility::Free)
      Fail(key, "makes \"" + body.Name + "\" slide, but it is fixed or turns about a pivot");
    if (body.Slides)
      Fail(key, "holds \"" + body.Name + "\" to a second line: two joints fix the same freedom");
    const double a = Radians(B.Num(def.Angle, key + ".angle"));
    body.Slides = true;
    body.SlidePoint = p;
    body.LineThrough = B.Pair(def.Through, key + ".through");
    body.LineDir = {std::cos(a), std::sin(a)};
  }

  // The freedoms before the inputs, and the joints' equations.
  plan.Freedoms = 0;
  for (int b = 0; b < bodyCount; ++b) {
    const auto& body = plan.Bodies[b];
    plan.Freedoms += body.Mobility == TMobility::Free ? 3 : body.Mobility == TMobility::Pivoted ? 1 : 0;
  }
  plan.JointEquations = 0;
  for (const auto& def : file.Joints)
    plan.JointEquations += def.Kind == TJointKind::Pin ? 2 : def.Kind == TJointKind::Line ? (def.Translates ? 2 : 1) : 1;

  // Rods between two pins: a free body, not sliding, with exactly two
  // joints, both pins at two different points of its own, whose partners
  // are not such rods themselves.
  for (int b = 0; b < bodyCount; ++b) {
    TPlanBody& body = plan.Bodies[b];
    if (body.Mobility != TMobility::Free || body.Slides || jointsOf[b].size() != 2) continue;
    const int j0 = jointsOf[b][0], j1 = jointsOf[b][1];
    if (file.Joints[j0].Kind != TJointKind::Pin || file.Joints[j1].Kind != TJointKind::Pin) continue;
    auto own = [&](int j) { return plan.Points[pins[j].first].Body == b ? pins[j].first : pins[j].second; };
    auto other = [&](int j) { return plan.Points[pins[j].first].Body == b ? pins[j].second : pins[j].first; };
    const int a = own(j0), c = own(j1);
    if (a == c) continue;
    if (plan.Bodies[plan.Points[other(j0)].Body].FromEnds || plan.Bodies[plan.Points[other(j1)].Body].FromEnds)
      continue;
    const TXY la = plan.Points[a].Local, lc = plan.Points[c].Local;
    const double length = std::hypot(lc.X - la.X, lc.Y - la.Y);
    if (!(length > 0)) continue;
    body.FromEnds = true;
    body.EndA = a;
    body.EndB = c;
    TEquation e;
    e.Kind = TEquationKind::Distance;
    e.P = other(j0);
    e.Q = other(j1);
    e.Length = length;
    e.Rod = b;
    e.Joint = j0;
    plan.Equations.push_back(e);
  }
  // Sliders held by one pin and nothing else (a valve spindle on the
  // combination lever's top pin): no unknown of their own; the partner's
  // point stays on the slider's line instead (one equation), and the slider
  // is placed from it.
  for (int b = 0; b < bodyCount; ++b) {
    TPlanBody& body = plan.Bodies[b];
    if (!body.Slides || jointsOf[b].size() != 2) continue;
    int pin = -1;
    for (const int j : jointsOf[b])
      if (file.Joints[j].Kind == TJointKind::Pin) pin = j;
    if (pin < 0) continue;
    const bool first = plan.Points[pins[pin].first].Body == b;
    const int own = first ? pins[pin].first : pins[pin].second;
    const int other = first ? pins[pin].second : pins[pin].first;
    const TPlanBody& partner = plan.Bodies[plan.Points[other].Body];
    if (partner.FromEnds || partner.FollowsPin) continue;
    body.FollowsPin = true;
    body.PinPartner = other;
    body.PinOwn = own;
    const TXY lo = plan.Points[own].Local, ls = plan.Points[body.SlidePoint].Local;
    body.PinLineThrough = {body.LineThrough.X + lo.X - ls.X, body.LineThrough.Y + lo.Y - ls.Y};
    TEquation e;
    e.Kind = TEquationKind::Line;
    e.P = other;
    e.Through = body.PinLineThrough;
    e.Dir = body.LineDir;
    e.Joint = pin;
    e.Rod = b;
    plan.Equations.push_back(e);
  }
  auto folded = [&](int j) {
    const auto& pq = pins[j];
    const TPlanBody& a = plan.Bodies[plan.Points[pq.first].Body];
    const TPlanBody& c = plan.Bodies[plan.Points[pq.second].Body];
    return a.FromEnds || c.FromEnds || a.FollowsPin || c.FollowsPin;
  };
  for (std::size_t j = 0; j < file.Joints.size(); ++j) {
    const auto& def = file.Joints[j];
    const std::string key = "joints[" + std::to_string(j) + "]";
    TEquation e;
    e.Joint = static_cast<int>(j);
    switch (def.Kind) {
      case TJointKind::Pin:
        if (folded(static_cast<int>(j))) break;
        e.P = pins[j].first;
        e.Q = pins[j].second;
        e.Kind = TEquationKind::PinX;
        plan.Equations.push_back(e);
        e.Kind = TEquationKind::PinY;
        plan.Equations.push_back(e);
        break;
      case TJointKind::Line: {
        if (def.Translates) break;  // built into the slider's unknown
        e.Kind = TEquationKind::Line;
        e.P = B.Point(def.A, key + ".line");
        e.Through = B.Pair(def.Through, key + ".through");
        const double a = Radians(B.Num(def.Angle, key + ".angle"));
        e.Dir = {std::cos(a), std::sin(a)};
        plan.Equations.push_back(e);
        break;
      }
      case TJointKind::Slot: {
        e.P = B.Point(def.A, key + ".slot");
        for (std::size_t s = 0; s < plan.Slots.size(); ++s)
          if (plan.Slots[s].Name == def.B) e.Slot = static_cast<int>(s);
        e.Kind = plan.Slots[e.Slot].Curved ? TEquationKind::CurvedSlot : TEquationKind::StraightSlot;
        plan.Equations.push_back(e);
        break;
      }
      case TJointKind::SameTurn:
        break;  // the follower has no unknown
    }
  }
}

/// The unknowns of each body.
void Unknowns(TPlan& Plan) {
  Plan.VarCount = 0;
  for (std::size_t b = 0; b < Plan.Bodies.size(); ++b) {
    TPlanBody& body = Plan.Bodies[b];
    int count = 0;
    if (body.FromEnds || body.FollowsPin || body.Mobility == TMobility::Fixed) count = 0;
    else if (body.Mobility == TMobility::Pivoted) count = body.Driver == TDriver::None ? 1 : 0;
    else count = body.Slides ? 1 : 3;
    body.Var = count ? Plan.VarCount : -1;
    body.VarCount = count;
    for (int k = 0; k < count; ++k) {
      Plan.VarBody.push_back(static_cast<int>(b));
      Plan.VarIndex.push_back(k);
    }
    Plan.VarCount += count;
  }
}

/// The bodies whose unknowns an equation reads.
std::vector<int> BodiesOf(const TPlan& Plan, const TEquation& E) {
  std::vector<int> bodies;
  auto add = [&](int point) {
    if (point >= 0) bodies.push_back(Plan.Points[point].Body);
  };
  add(E.P);
  add(E.Q);
  if (E.Slot >= 0) bodies.push_back(Plan.Slots[E.Slot].Body);
  return bodies;
}

std::string JointName(const TPlan& Plan, const TEquation& E) {
  if (E.Rod >= 0 && E.Kind == TEquationKind::Distance) return "the rod \"" + Plan.Bodies[E.Rod].Name + "\"";
  return "joints[" + std::to_string(E.Joint) + "]";
}

/// Matches equations to unknowns, refuses a file whose freedoms do not
/// match, and cuts the rest into groups in solve order (Tarjan's strongly
/// connected components of "equation needs the unknown matched to another").
void Groups(TPlan& Plan) {
  const int n = Plan.VarCount;
  const int m = static_cast<int>(Plan.Equations.size());
  std::vector<std::vector<int>> varsOf(m);
  for (int e = 0; e < m; ++e)
    for (const int b : BodiesOf(Plan, Plan.Equations[e])) {
      const auto& body = Plan.Bodies[b];
      for (int k = 0; k < body.VarCount; ++k) varsOf[e].push_back(body.Var + k);
    }
  for (auto& v : varsOf) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
  }
  // The count first: it names the direction of the fault.
  const int beyond = Plan.Freedoms - Plan.JointEquations - Plan.Inputs;
  std::vector<int> matchOfVar(n, -1), matchOfEq(m, -1);
  std::function<bool(int, std::vector<char>&)> augment = [&](int e, std::vector<char>& seen) {
    for (const int v : varsOf[e]) {
      if (seen[v]) continue;
      seen[v] = 1;
      if (matchOfVar[v] < 0 || augment(matchOfVar[v], seen)) {
        matchOfVar[v] = e;
        matchOfEq[e] = v;
        return true;
      }
    }
    return false;
  };
  for (int e = 0; e < m; ++e) {
    std::vector<char> seen(n, 0);
    augment(e, seen);
  }
  std::vector<std::string> loose, doubled;
  for (int v = 0; v < n; ++v)
    if (matchOfVar[v] < 0) {
      const std::string name = Plan.Bodies[Plan.VarBody[v]].Name;
      if (std::find(loose.begin(), loose.end(), name) == loose.end()) loose.push_back(name);
    }
  for (int e = 0; e < m; ++e)
    if (matchOfEq[e] < 0) {
      const std::string name = JointName(Plan, Plan.Equations[e]);
      if (std::find(doubled.begin(), doubled.end(), name) == doubled.end()) doubled.push_back(name);
    }
  if (beyond > 0 || (!loose.empty() && beyond >= 0)) {
    Fail("joints", "leave the gear " + std::to_string(std::max(beyond, 1)) +
                       " freedom(s) more than its inputs: " + Join(loose) +
                       (loose.size() == 1 ? " is" : " are") + " not held");
  }
  if (beyond < 0 || !doubled.empty()) {
    Fail("joints", "fix " + std::to_string(std::max(-beyond, 1)) +
                       " freedom(s) more than the gear has: " + Join(doubled) +
                       " fix a freedom that other joints fix already");
  }
  // Tarjan over equations: e → f when e reads the unknown matched to f.
  std::vector<int> index(m, -1), low(m, 0), stack;
  std::vector<char> onStack(m, 0);
  int counter = 0;
  std::function<void(int)> visit = [&](int e) {
    index[e] = low[e] = counter++;
    stack.push_back(e);
    onStack[e] = 1;
    for (const int v : varsOf[e]) {
      const int f = matchOfVar[v];
      if (index[f] < 0) {
        visit(f);
        low[e] = std::min(low[e], low[f]);
      } else if (onStack[f]) {
        low[e] = std::min(low[e], index[f]);
      }
    }
    if (low[e] == index[e]) {
      TBlock block;
      int f;
      do {
        f = stack.back();
        stack.pop_back();
        onStack[f] = 0;
        block.Equations.push_back(f);
        block.Vars.push_back(matchOfEq[f]);
      } while (f != e);
      std::sort(block.Equations.begin(), block.Equations.end());
      std::sort(block.Vars.begin(), block.Vars.end());
      Plan.Blocks.push_back(block);
    }
  };
  for (int e = 0; e < m; ++e)
    if (index[e] < 0) visit(e);
}

/// Which groups have a closed form, and every group's name.
void NameGroups(TPlan& Plan, const TLinkageFile& File) {
  for (auto& block : Plan.Blocks) {
    std::vector<std::string> names;
    std::vector<int> bodies;
    for (const int v : block.Vars) bodies.push_back(Plan.VarBody[v]);
    for (const int e : block.Equations)
      if (Plan.Equations[e].Rod >= 0) bodies.push_back(Plan.Equations[e].Rod);
    std::sort(bodies.begin(), bodies.end());
    bodies.erase(std::unique(bodies.begin(), bodies.end()), bodies.end());
    for (const int b : bodies) names.push_back(Plan.Bodies[b].Name);
    block.Name = Join(names);
    for (const auto& loop : File.Loops)
      for (const int b : bodies)
        if (Plan.Bodies[b].Name == loop.Body) block.Name = loop.Name;
    if (block.Vars.size() == 1) {
      const auto& e = Plan.Equations[block.Equations[0]];
      const auto& body = Plan.Bodies[Plan.VarBody[block.Vars[0]]];
      const bool circle = e.Kind == TEquationKind::Distance ||
                          (e.Kind == TEquationKind::CurvedSlot && Plan.Slots[e.Slot].Body != Plan.VarBody[block.Vars[0]]);
      const bool line = e.Kind == TEquationKind::Line;
      block.ClosedForm = (circle || (line && body.Mobility == TMobility::Pivoted));
    }
  }
}

void Roles(TBuilder& B) {
  TPlan& plan = B.Plan;
  const auto& file = B.File;
  auto lineOf = [&](int point, const std::string& Key) {
    const TPlanBody& body = plan.Bodies[plan.Points[point].Body];
    if (body.Slides && body.SlidePoint == point) return body.LineDir;
    for (const auto& e : plan.Equations)
      if (e.Kind == TEquationKind::Line && e.P == point) return e.Dir;
    Fail(Key, "must name a point on a line joint (its travel's direction)");
  };
  plan.PistonPoint = B.Point(file.PistonPoint, "roles.piston.point");
  plan.PistonLine = lineOf(plan.PistonPoint, "roles.piston.point");
  plan.ValvePoint = B.Point(file.ValvePoint, "roles.valve.point");
  plan.ValveLine = lineOf(plan.ValvePoint, "roles.valve.point");
  plan.InsideAdmission = file.InsideAdmission;
  plan.Lap = B.Num(file.Lap, "roles.valve.lap");
  plan.ExhaustLap = B.Num(file.ExhaustLap, "roles.valve.exhaust_lap");
  plan.Bore = B.Num(file.Bore, "roles.cylinder.bore");
  plan.ClearancePct = B.Num(file.ClearancePct, "roles.cylinder.clearance_pct");
  plan.WheelRadius = B.Num(file.WheelRadius, "roles.wheel_radius");
  if (plan.Lap < 0) Fail("roles.valve.lap", "must be 0 or more");
  if (plan.ExhaustLap < 0) Fail("roles.valve.exhaust_lap", "must be 0 or more");
  if (!(plan.Bore > 0)) Fail("roles.cylinder.bore", "must be a positive length");
  if (!(plan.ClearancePct >= 0 && plan.ClearancePct < 100))
    Fail("roles.cylinder.clearance_pct", "must be 0 or more and below 100");
  if (!(plan.WheelRadius > 0)) Fail("roles.wheel_radius", "must be a positive length");
  for (const auto& h : file.Hints) plan.Hints.push_back({B.Point(h.Point, "hints." + h.Point), B.Pair(h.At, "hints." + h.Point)});
  for (std::size_t d = 0; d < file.Drawn.size(); ++d) {
    const std::string key = "draw[" + std::to_string(d) + "]";
    std::vector<int> points;
    for (std::size_t k = 0; k < file.Drawn[d].Points.size(); ++k)
      points.push_back(B.Point(file.Drawn[d].Points[k], key + ".between[" + std::to_string(k) + "]"));
    plan.Drawn.push_back({points, B.Style(file.Drawn[d].Style, key + ".style")});
    plan.DrawnLabels.push_back(file.Drawn[d].Label.empty() ? kDrawnRodLabel : file.Drawn[d].Label);
  }
  for (const auto& loop : file.Loops) B.Body(loop.Body, "loops." + loop.Body);
}

void MeasureSize(TPlan& Plan) {
  double size = 0;
  auto grow = [&](const TXY& p) { size = std::max({size, std::fabs(p.X), std::fabs(p.Y)}); };
  for (const auto& b : Plan.Bodies) {
    grow(b.Pivot);
    grow(b.LineThrough);
  }
  for (const auto& p : Plan.Points) grow(p.Local);
  for (const auto& e : Plan.Equations) {
    grow(e.Through);
    size = std::max(size, e.Length);
  }
  for (const auto& s : Plan.Slots) size = std::max(size, s.Radius);
  Plan.Largest = size;
  Plan.Size = std::max(1.0, size);
}

}  // namespace

TPlan CompilePlan(const TLinkageFile& File, const std::vector<double>& Values) {
  if (Values.size() != File.Parameters.size())
    Fail("parameters", "must have one value each");
  TPlan plan;
  plan.Name = File.Name;
  plan.About = File.About;
  for (const auto& p : File.Parameters) plan.ParameterNames.push_back(p.Name);
  plan.Values = Values;
  TBuilder builder(File, Values, plan);
  Bodies(builder);
  Inputs(builder);
  std::vector<int> sameTurn;
  Joints(builder, sameTurn);
  Unknowns(plan);
  Groups(plan);
  NameGroups(plan, File);
  Roles(builder);
  MeasureSize(plan);
  return plan;
}

std::string TPlan::Describe() const {
  std::string out;
  char line[256];
  std::snprintf(line, sizeof line,
                "%s: %zu bodies, %d freedoms less %d joint equations = %d input%s (%s)\n",
                Name.c_str(), Bodies.size(), Freedoms, JointEquations, Inputs, Inputs == 1 ? "" : "s",
                Inputs == 1 ? "the crank" : "the crank and the reverser");
  out += line;
  out += "solve plan, in order:\n";
  static const char* kVarNames[2][3] = {{"x", "y", "angle"}, {"angle", "", ""}};
  int step = 0;
  for (const auto& block : Blocks) {
    std::vector<std::string> unknowns;
    for (const int v : block.Vars) {
      const auto& body = Bodies[VarBody[v]];
      const char* what = body.VarCount == 3 ? kVarNames[0][VarIndex[v]]
                         : body.Slides      ? "travel"
                                            : "angle";
      unknowns.push_back(body.Name + " " + what);
    }
    std::snprintf(line, sizeof line, "  %d. %s, %zu unknown%s (%s): %s\n", ++step,
                  block.ClosedForm ? "closed form" : "Newton", block.Vars.size(),
                  block.Vars.size() == 1 ? "" : "s", Join(unknowns).c_str(), block.Name.c_str());
    out += line;
  }
  std::vector<std::string> fromEnds, driven;
  for (const auto& body : Bodies) {
    if (body.FromEnds || body.FollowsPin) fromEnds.push_back(body.Name);
    if (body.Driver != TDriver::None)
      driven.push_back(body.Name + (body.Driver == TDriver::Crank ? " (crank)" : " (reverser)"));
  }
  out += "turned by the inputs: " + (driven.empty() ? std::string("none") : Join(driven)) + "\n";
  out += "placed from their pins: " + (fromEnds.empty() ? std::string("none") : Join(fromEnds)) + "\n";
  return out;
}

}  // namespace linkage
