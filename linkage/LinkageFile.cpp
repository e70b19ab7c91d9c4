// Reading linkage files: every key known, every name well formed and every
// expression parsed by muparser; a file that reads also compiles.
#include "LinkageFile.h"

#include <cmath>
#include <cstdio>
#include <muParser.h>
#include <nlohmann/json.hpp>
#include <set>

#include "JsonText.h"
#include "Plan.h"
#include "Solver.h"

namespace linkage {

namespace {

// Ordered: the parameters keep the file's order (the editor shows them so).
using json = nlohmann::ordered_json;

[[noreturn]] void Fail(const std::string& Key, const std::string& Problem) {
  throw TLinkageError(Key, Problem);
}

std::string TypeName(const json& Value) { return linkage::JsonTypeName(Value); }

/// A name of a parameter, body, point or slot: a letter, then letters,
/// digits, '_' or '.' (at most 64), so that it is safe to print and to use
/// in an expression or a column heading.
bool IsName(const std::string& Name, bool Dots) {
  if (Name.empty() || Name.size() > 64) return false;
  if (!std::isalpha(static_cast<unsigned char>(Name[0]))) return false;
  for (const char c : Name) {
    const bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || (Dots && c == '.');
    if (!ok) return false;
  }
  return true;
}

void CheckName(const std::string& Name, const std::string& Key, bool Dots) {
  if (!IsName(Name, Dots))
    Fail(Key, std::string("must be a name: a letter, then letters, digits or '_'") +
                  (Dots ? " or '.'" : "") + ", at most 64");
}

const json& Object(const json& Value, const std::string& Key) {
  if (!Value.is_object()) Fail(Key, "must be an object, not " + TypeName(Value));
  return Value;
}

void OnlyKeys(const json& Value, const std::string& Key, const std::set<std::string>& Allowed) {
  for (auto it = Value.begin(); it != Value.end(); ++it)
    if (!Allowed.count(it.key())) {
      const std::string where = Key.empty() ? "" : Key + ".";
      if (IsName(it.key(), true))
        Fail(where + it.key(), "is not a key of a linkage file here");
      Fail(Key.empty() ? "(top level)" : Key, "has a key that is not a name of this format");
    }
}

std::string Text(const json& Value, const std::string& Key) {
  if (!Value.is_string()) Fail(Key, "must be a string, not " + TypeName(Value));
  const std::string s = Value.get<std::string>();
  if (s.size() > 400) Fail(Key, "must be at most 400 characters");
  for (const unsigned char c : s)
    if (c < 0x20 || c == 0x7f) Fail(Key, "must not hold control characters");
  return s;
}

/// A part's name as the view shows it (a body's or a drawn rod's "name"):
/// one line of printable ASCII, which the view's glyphs cover, 1 to
/// kMaxLabelCharacters characters, without spaces at either end.
std::string Label(const json& Value, const std::string& Key) {
  const std::string s = Text(Value, Key);
  if (s.empty() || s.front() == ' ' || s.back() == ' ')
    Fail(Key, "must be a name to show: not empty, no spaces at either end");
  for (const unsigned char c : s)
    if (c > 0x7e) Fail(Key, "must be printable ASCII: letters, digits, spaces and punctuation");
  if (s.size() > kMaxLabelCharacters)
    Fail(Key, "must be at most " + std::to_string(kMaxLabelCharacters) + " characters");
  return s;
}

std::string ShortestText(double Value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", Value);
  return text;
}

/// A number or an expression, as text for muparser.
TExpression Expr(const json& Value, const std::string& Key) {
  if (Value.is_number()) {
    const double v = Value.get<double>();
    if (!std::isfinite(v)) Fail(Key, "must be a finite number");
    // A negative number is parenthesised so that it can stand in any sum.
    return v < 0 ? "(" + ShortestText(v) + ")" : ShortestText(v);
  }
  if (Value.is_string()) {
    const std::string s = Text(Value, Key);
    if (s.empty()) Fail(Key, "must be a number or an expression, not an empty string");
    return "(" + s + ")";
  }
  Fail(Key, "must be a number or an expression, not " + TypeName(Value));
}

TExprXY Pair(const json& Value, const std::string& Key) {
  if (!Value.is_array() || Value.size() != 2)
    Fail(Key, "must be a list of two numbers or expressions [x, y]");
  return {Expr(Value[0], Key + "[0]"), Expr(Value[1], Key + "[1]")};
}

double Number(const json& Value, const std::string& Key) {
  if (!Value.is_number()) Fail(Key, "must be a number, not " + TypeName(Value));
  const double v = Value.get<double>();
  if (!std::isfinite(v)) Fail(Key, "must be a finite number");
  return v;
}

/// A reference "BODY.POINT" (or "BODY.SLOT"): the parts are checked as names
/// here, their existence by the plan.
std::string Reference(const json& Value, const std::string& Key) {
  const std::string s = Text(Value, Key);
  const auto dot = s.find('.');
  if (dot == std::string::npos || !IsName(s.substr(0, dot), false) ||
      !IsName(s.substr(dot + 1), false))
    Fail(Key, "must name a point as \"BODY.POINT\"");
  return s;
}

TStyleDef ReadStyle(const json& Value, const std::string& Key) {
  Object(Value, Key);
  OnlyKeys(Value, Key, {"kind", "width", "radius", "spokes"});
  TStyleDef style;
  if (!Value.contains("kind")) Fail(Key + ".kind", "is missing: say how the body is drawn");
  const std::string kind = Text(Value["kind"], Key + ".kind");
  if (!StyleFromName(kind, style.Kind))
    Fail(Key + ".kind",
         "must be one of wheel, rod, lever, slotted_link, crosshead, valve, cylinder, "
         "valve_chest, bracket, hidden");
  if (Value.contains("width")) style.Width = Expr(Value["width"], Key + ".width");
  if (Value.contains("radius")) style.Radius = Expr(Value["radius"], Key + ".radius");
  if (Value.contains("spokes")) {
    const double n = Number(Value["spokes"], Key + ".spokes");
    if (!(n >= 1 && n <= 360 && n == std::floor(n)))
      Fail(Key + ".spokes", "must be a whole number from 1 to 360");
    style.Spokes = static_cast<int>(n);
  }
  return style;
}

void ReadParameters(const json& Value, TLinkageFile& File) {
  Object(Value, "parameters");
  if (Value.size() > 500) Fail("parameters", "must be at most 500");
  static const std::set<std::string> units = {"mm", "deg", "%", "count", "position"};
  for (auto it = Value.begin(); it != Value.end(); ++it) {
    const std::string key = "parameters." + it.key();
    if (!IsName(it.key(), true)) Fail("parameters", "has a parameter whose name is not a name");
    const json& p = it.value();
    Object(p, key);
    OnlyKeys(p, key, {"value", "unit", "min", "max", "meaning", "group"});
    TParameter param;
    param.Name = it.key();
    for (const char* need : {"value", "unit", "min", "max", "meaning"})
      if (!p.contains(need)) Fail(key + "." + need, "is missing");
    param.Value = Number(p["value"], key + ".value");
    param.Min = Number(p["min"], key + ".min");
    param.Max = Number(p["max"], key + ".max");
    param.Unit = Text(p["unit"], key + ".unit");
    if (!units.count(param.Unit)) Fail(key + ".unit", "must be one of mm, deg, %, count, position");
    param.Meaning = Text(p["meaning"], key + ".meaning");
    param.Group = p.contains("group") ? Text(p["group"], key + ".group") : "";
    if (!(param.Min <= param.Max)) Fail(key + ".min", "must not be above max");
    if (!(param.Value >= param.Min && param.Value <= param.Max))
      Fail(key + ".value", "must lie within min and max");
    if (param.Unit == "count" && param.Value != std::floor(param.Value))
      Fail(key + ".value", "must be a whole number");
    File.Parameters.push_back(param);
  }
}

void ReadBodies(const json& Value, TLinkageFile& File) {
  Object(Value, "bodies");
  if (Value.empty()) Fail("bodies", "must name at least one body");
  if (Value.size() > 200) Fail("bodies", "must be at most 200");
  for (auto it = Value.begin(); it != Value.end(); ++it) {
    const std::string key = "bodies." + it.key();
    if (!IsName(it.key(), false)) Fail("bodies", "has a body whose name is not a name (letters, digits, '_')");
    const json& b = it.value();
    Object(b, key);
    OnlyKeys(b, key, {"name", "points", "pivot", "fixed", "slots", "style"});
    TBodyDef body;
    body.Name = it.key();
    if (b.contains("name")) body.Label = Label(b["name"], key + ".name");
    if (b.contains("pivot") && b.contains("fixed"))
      Fail(key, "must not have both a pivot and \"fixed\"");
    if (b.contains("pivot")) {
      body.Mobility = TMobility::Pivoted;
      body.Pivot = Pair(b["pivot"], key + ".pivot");
    }
    if (b.contains("fixed")) {
      if (!b["fixed"].is_boolean()) Fail(key + ".fixed", "must be true or false");
      if (b["fixed"].get<bool>()) body.Mobility = TMobility::Fixed;
    }
    if (!b.contains("points")) Fail(key + ".points", "is missing: a body needs its points");
    const json& points = Object(b["points"], key + ".points");
    if (points.empty()) Fail(key + ".points", "must name at least one point");
    for (auto p = points.begin(); p != points.end(); ++p) {
      CheckName(p.key(), key + ".points", false);
      body.Points.push_back({p.key(), Pair(p.value(), key + ".points." + p.key())});
    }
    if (b.contains("slots")) {
      const json& slots = Object(b["slots"], key + ".slots");
      for (auto s = slots.begin(); s != slots.end(); ++s) {
        const std::string skey = key + ".slots." + s.key();
        CheckName(s.key(), key + ".slots", false);
        Object(s.value(), skey);
        OnlyKeys(s.value(), skey, {"centre", "radius", "half_angle", "middle", "from", "to"});
        TSlotDef slot;
        slot.Name = s.key();
        const json& v = s.value();
        if (v.contains("centre")) {
          slot.Curved = true;
          slot.Centre = Text(v["centre"], skey + ".centre");
          if (!v.contains("radius")) Fail(skey + ".radius", "is missing: a curved slot needs its radius");
          slot.Radius = Expr(v["radius"], skey + ".radius");
          if (v.contains("half_angle")) slot.HalfAngle = Expr(v["half_angle"], skey + ".half_angle");
          if (v.contains("middle")) slot.Middle = Text(v["middle"], skey + ".middle");
          if (v.contains("from") || v.contains("to"))
            Fail(skey, "must be curved (centre, radius) or straight (from, to), not both");
        } else if (v.contains("from") && v.contains("to")) {
          slot.Curved = false;
          slot.From = Text(v["from"], skey + ".from");
          slot.To = Text(v["to"], skey + ".to");
        } else {
          Fail(skey, "must be curved (centre, radius) or straight (from, to)");
        }
        body.Slots.push_back(slot);
      }
    }
    if (!b.contains("style")) Fail(key + ".style", "is missing: say how the body is drawn");
    body.Style = ReadStyle(b["style"], key + ".style");
    File.Bodies.push_back(body);
  }
}

void ReadJoints(const json& Value, TLinkageFile& File) {
  if (!Value.is_array()) Fail("joints", "must be a list, not " + TypeName(Value));
  if (Value.size() > 500) Fail("joints", "must be at most 500");
  for (std::size_t i = 0; i < Value.size(); ++i) {
    const std::string key = "joints[" + std::to_string(i) + "]";
    const json& j = Object(Value[i], key);
    TJointDef joint;
    if (j.contains("pin")) {
      OnlyKeys(j, key, {"pin"});
      if (!j["pin"].is_array() || j["pin"].size() != 2)
        Fail(key + ".pin", "must be a list of two points [\"A.p\", \"B.q\"]");
      joint.Kind = TJointKind::Pin;
      joint.A = Reference(j["pin"][0], key + ".pin[0]");
      joint.B = Reference(j["pin"][1], key + ".pin[1]");
    } else if (j.contains("line")) {
      OnlyKeys(j, key, {"line", "through", "angle", "translates"});
      joint.Kind = TJointKind::Line;
      joint.A = Reference(j["line"], key + ".line");
      if (!j.contains("through")) Fail(key + ".through", "is missing: a point of the line");
      joint.Through = Pair(j["through"], key + ".through");
      if (j.contains("angle")) joint.Angle = Expr(j["angle"], key + ".angle");
      if (j.contains("translates")) {
        if (!j["translates"].is_boolean()) Fail(key + ".translates", "must be true or false");
        joint.Translates = j["translates"].get<bool>();
      }
    } else if (j.contains("slot")) {
      OnlyKeys(j, key, {"slot", "in"});
      joint.Kind = TJointKind::Slot;
      joint.A = Reference(j["slot"], key + ".slot");
      if (!j.contains("in")) Fail(key + ".in", "is missing: the slot, as \"BODY.SLOT\"");
      joint.B = Reference(j["in"], key + ".in");
    } else if (j.contains("same_turn")) {
      OnlyKeys(j, key, {"same_turn"});
      const json& s = j["same_turn"];
      if (!s.is_array() || s.size() != 2)
        Fail(key + ".same_turn", "must be a list of two bodies [\"A\", \"B\"]");
      joint.Kind = TJointKind::SameTurn;
      joint.A = Text(s[0], key + ".same_turn[0]");
      joint.B = Text(s[1], key + ".same_turn[1]");
    } else {
      Fail(key, "must be a pin, line, slot or same_turn joint");
    }
    File.Joints.push_back(joint);
  }
}

void ReadInputs(const json& Value, TLinkageFile& File) {
  Object(Value, "inputs");
  OnlyKeys(Value, "inputs", {"crank", "reverser"});
  if (!Value.contains("crank")) Fail("inputs.crank", "is missing: the body the crank turns");
  const json& crank = Object(Value["crank"], "inputs.crank");
  OnlyKeys(crank, "inputs.crank", {"body"});
  if (!crank.contains("body")) Fail("inputs.crank.body", "is missing");
  File.CrankBody = Text(crank["body"], "inputs.crank.body");
  if (!Value.contains("reverser")) Fail("inputs.reverser", "is missing: at least its range");
  const json& rev = Object(Value["reverser"], "inputs.reverser");
  OnlyKeys(rev, "inputs.reverser", {"body", "angle", "range"});
  if (!rev.contains("range")) Fail("inputs.reverser.range", "is missing: [MIN, MAX]");
  const TExprXY range = Pair(rev["range"], "inputs.reverser.range");
  File.ReverserMin = range.X;
  File.ReverserMax = range.Y;
  if (rev.contains("body")) {
    File.ReverserBody = Text(rev["body"], "inputs.reverser.body");
    if (!rev.contains("angle"))
      Fail("inputs.reverser.angle", "is missing: the body's angle as an expression of position");
    File.ReverserAngle = Expr(rev["angle"], "inputs.reverser.angle");
  } else if (rev.contains("angle")) {
    Fail("inputs.reverser.body", "is missing: the body that the angle turns");
  }
}

void ReadRoles(const json& Value, TLinkageFile& File) {
  Object(Value, "roles");
  OnlyKeys(Value, "roles", {"piston", "valve", "cylinder", "wheel_radius"});
  if (!Value.contains("piston")) Fail("roles.piston", "is missing: the crosshead's point");
  const json& piston = Object(Value["piston"], "roles.piston");
  OnlyKeys(piston, "roles.piston", {"point"});
  if (!piston.contains("point")) Fail("roles.piston.point", "is missing");
  File.PistonPoint = Reference(piston["point"], "roles.piston.point");
  if (!Value.contains("valve")) Fail("roles.valve", "is missing: the valve spindle's point and the ports");
  const json& valve = Object(Value["valve"], "roles.valve");
  OnlyKeys(valve, "roles.valve", {"point", "admission", "lap", "exhaust_lap"});
  for (const char* need : {"point", "admission", "lap", "exhaust_lap"})
    if (!valve.contains(need)) Fail(std::string("roles.valve.") + need, "is missing");
  File.ValvePoint = Reference(valve["point"], "roles.valve.point");
  const std::string admission = Text(valve["admission"], "roles.valve.admission");
  if (admission != "outside" && admission != "inside")
    Fail("roles.valve.admission", "must be \"outside\" or \"inside\"");
  File.InsideAdmission = admission == "inside";
  File.Lap = Expr(valve["lap"], "roles.valve.lap");
  File.ExhaustLap = Expr(valve["exhaust_lap"], "roles.valve.exhaust_lap");
  if (!Value.contains("cylinder")) Fail("roles.cylinder", "is missing: its bore and clearance");
  const json& cyl = Object(Value["cylinder"], "roles.cylinder");
  OnlyKeys(cyl, "roles.cylinder", {"bore", "clearance_pct"});
  for (const char* need : {"bore", "clearance_pct"})
    if (!cyl.contains(need)) Fail(std::string("roles.cylinder.") + need, "is missing");
  File.Bore = Expr(cyl["bore"], "roles.cylinder.bore");
  File.ClearancePct = Expr(cyl["clearance_pct"], "roles.cylinder.clearance_pct");
  if (!Value.contains("wheel_radius")) Fail("roles.wheel_radius", "is missing");
  File.WheelRadius = Expr(Value["wheel_radius"], "roles.wheel_radius");
}

}  // namespace

TLinkageError::TLinkageError(const std::string& Key_, const std::string& Problem_)
    : std::runtime_error(Key_.empty() ? Problem_ : "\"" + Key_ + "\" " + Problem_),
      Key(Key_),
      Problem(Problem_) {}

std::string LabelFromKey(const std::string& Key) {
  std::string label = Key;
  for (char& c : label)
    if (c == '_') c = ' ';
  return label;
}

namespace {
struct TStyleNameRow {
  TStyleKind Kind;
  const char* Name;
};
constexpr TStyleNameRow kStyleNames[] = {
    {TStyleKind::Wheel, "wheel"},         {TStyleKind::Rod, "rod"},
    {TStyleKind::Lever, "lever"},         {TStyleKind::SlottedLink, "slotted_link"},
    {TStyleKind::Crosshead, "crosshead"}, {TStyleKind::Valve, "valve"},
    {TStyleKind::Cylinder, "cylinder"},   {TStyleKind::ValveChest, "valve_chest"},
    {TStyleKind::Bracket, "bracket"},     {TStyleKind::Hidden, "hidden"},
};
}  // namespace

const char* StyleName(TStyleKind Kind) {
  for (const auto& row : kStyleNames)
    if (row.Kind == Kind) return row.Name;
  return "rod";
}

bool StyleFromName(const std::string& Name, TStyleKind& Kind) {
  for (const auto& row : kStyleNames)
    if (Name == row.Name) {
      Kind = row.Kind;
      return true;
    }
  return false;
}

int TLinkageFile::FindParameter(const std::string& Name) const {
  for (std::size_t i = 0; i < Parameters.size(); ++i)
    if (Parameters[i].Name == Name) return static_cast<int>(i);
  return -1;
}

std::vector<double> TLinkageFile::Values() const {
  std::vector<double> values;
  for (const auto& p : Parameters) values.push_back(p.Value);
  return values;
}

bool LooksLikeLinkage(const std::string& Text) {
  const json j = json::parse(Text, nullptr, false);
  return j.is_object() && j.contains("bodies");
}

TLinkageFile ReadLinkage(const std::string& Text_) {
  const json j = json::parse(Text_, nullptr, false);
  if (j.is_discarded()) Fail("", "is not JSON");
  if (!j.is_object()) Fail("", "must be a JSON object");
  OnlyKeys(j, "", {"format", "name", "about", "parameters", "bodies", "joints", "inputs", "roles",
                   "hints", "draw", "loops"});
  for (const char* need : {"format", "name", "about", "parameters", "bodies", "joints", "inputs", "roles"})
    if (!j.contains(need)) Fail(need, "is missing");
  if (Text(j["format"], "format") != "valvegear-linkage 1")
    Fail("format", "must be \"valvegear-linkage 1\"");
  TLinkageFile file;
  file.Name = Text(j["name"], "name");
  if (file.Name.empty()) Fail("name", "must not be empty");
  file.About = Text(j["about"], "about");
  ReadParameters(j["parameters"], file);
  ReadBodies(j["bodies"], file);
  ReadJoints(j["joints"], file);
  ReadInputs(j["inputs"], file);
  ReadRoles(j["roles"], file);
  if (j.contains("hints")) {
    const json& hints = Object(j["hints"], "hints");
    for (auto it = hints.begin(); it != hints.end(); ++it) {
      const std::string key = "hints." + it.key();
      file.Hints.push_back({Reference(json(it.key()), "hints"), Pair(it.value(), key)});
    }
  }
  if (j.contains("draw")) {
    const json& draw = j["draw"];
    if (!draw.is_array()) Fail("draw", "must be a list");
    for (std::size_t i = 0; i < draw.size(); ++i) {
      const std::string key = "draw[" + std::to_string(i) + "]";
      const json& d = Object(draw[i], key);
      OnlyKeys(d, key, {"name", "between", "style"});
      TDrawnRod rod;
      if (d.contains("name")) rod.Label = Label(d["name"], key + ".name");
      if (!d.contains("between") || !d["between"].is_array() || d["between"].size() < 2 ||
          d["between"].size() > 16)
        Fail(key + ".between", "must be a list of two to 16 points");
      for (std::size_t k = 0; k < d["between"].size(); ++k)
        rod.Points.push_back(Reference(d["between"][k], key + ".between[" + std::to_string(k) + "]"));
      if (d.contains("style")) rod.Style = ReadStyle(d["style"], key + ".style");
      file.Drawn.push_back(rod);
    }
  }
  if (j.contains("loops")) {
    const json& loops = Object(j["loops"], "loops");
    for (auto it = loops.begin(); it != loops.end(); ++it) {
      CheckName(it.key(), "loops", false);
      file.Loops.push_back({it.key(), Text(it.value(), "loops." + it.key())});
    }
  }
  // Compiling at the file's own values checks every reference, expression
  // and freedom; the solver then assembles it at crank angle 0 in mid gear.
  const TSolver solver(std::make_shared<const TPlan>(CompilePlan(file, file.Values())));
  if (solver.HomeFailure())
    Fail("hints", std::string("leave the gear unassembled at crank angle 0 in mid gear: the ") +
                      solver.HomeFailure() + " loop does not close there");
  return file;
}

}  // namespace linkage
