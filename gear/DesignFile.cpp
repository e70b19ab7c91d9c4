// Reading and writing designs as JSON, with every value checked and every
// error one line that names the file and the key.
#include "DesignFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "Catalogue.h"
#include "GearLinkage.h"
#include "JsonText.h"
#include "LinkageFile.h"
#include "Printable.h"

namespace gear {

namespace {

using json = nlohmann::json;

/// What a number may be.
enum class TKind {
  Length,      // positive
  HalfAngle,   // above 0 and below 180 degrees
  Angle,       // any finite number of degrees
  Coordinate,  // any finite number of mm
  Negative,    // the reverser's lower end: -kFarthestReverserEnd to -kNearestReverserEnd
  Positive,    // the reverser's upper end: kNearestReverserEnd to kFarthestReverserEnd
  Count,       // a positive whole number
  Lap,         // 0 to TDesign::kLongestLap mm
  Percent,     // 0 or more and below 100
  Point,       // {"x": coordinate, "y": coordinate}
};

struct TField {
  const char* Key;
  TKind Kind;
  double TDesign::*Number = nullptr;
  int TDesign::*Whole = nullptr;
  TFixedPoint TDesign::*Point = nullptr;
  // What the steam meets (the ports, the cylinder's volume, where the valve
  // sits on its spindle), not the gear's motion: the approximate scheme does
  // not read it.
  bool Steam = false;
};

TField Num(const char* Key, TKind Kind, double TDesign::*Member, bool Steam = false) {
  return {Key, Kind, Member, nullptr, nullptr, Steam};
}

// Every field of the record, in its order.
const std::vector<TField>& Fields() {
  static const std::vector<TField> fields = {
      Num("wheel_radius", TKind::Length, &TDesign::WheelRadius),
      {"spoke_count", TKind::Count, nullptr, &TDesign::SpokeCount},
      Num("axle_spacing", TKind::Length, &TDesign::AxleSpacing),
      Num("crank_radius", TKind::Length, &TDesign::CrankRadius),
      Num("main_rod", TKind::Length, &TDesign::MainRod),
      Num("cylinder_radius", TKind::Length, &TDesign::CylinderRadius),
      Num("return_crank_radius", TKind::Length, &TDesign::ReturnCrankRadius),
      Num("return_crank_angle", TKind::Angle, &TDesign::ReturnCrankAngle),
      Num("eccentric_rod", TKind::Length, &TDesign::EccentricRod),
      {"link_pivot", TKind::Point, nullptr, nullptr, &TDesign::LinkPivot},
      Num("link_arm", TKind::Length, &TDesign::LinkArm),
      Num("slot_radius", TKind::Length, &TDesign::SlotRadius),
      Num("slot_half_angle", TKind::HalfAngle, &TDesign::SlotHalfAngle),
      Num("radius_rod", TKind::Length, &TDesign::RadiusRod),
      Num("radius_rod_tail", TKind::Length, &TDesign::RadiusRodTail),
      {"lifting_shaft", TKind::Point, nullptr, nullptr, &TDesign::LiftingShaft},
      Num("lifting_arm", TKind::Length, &TDesign::LiftingArm),
      Num("reverse_arm", TKind::Length, &TDesign::ReverseArm),
      Num("hanger", TKind::Length, &TDesign::Hanger),
      Num("arm_offset", TKind::Angle, &TDesign::ArmOffset),
      Num("shaft_turn", TKind::Angle, &TDesign::ShaftTurn),
      Num("shaft_turn_max", TKind::Angle, &TDesign::ShaftTurnMax),
      Num("reverser_min", TKind::Negative, &TDesign::ReverserMin),
      Num("reverser_max", TKind::Positive, &TDesign::ReverserMax),
      Num("valve_axis_y", TKind::Coordinate, &TDesign::ValveAxisY),
      Num("lever_upper_arm", TKind::Length, &TDesign::LeverUpperArm),
      Num("lever", TKind::Length, &TDesign::Lever),
      Num("union_link", TKind::Length, &TDesign::UnionLink),
      Num("crosshead_arm", TKind::Length, &TDesign::CrossheadArm),
      Num("valve_cylinder_radius", TKind::Length, &TDesign::ValveCylinderRadius),
      Num("cylinder_bore", TKind::Length, &TDesign::CylinderBore, true),
      Num("clearance_pct", TKind::Percent, &TDesign::ClearancePct, true),
      Num("lap", TKind::Lap, &TDesign::Lap, true),
      Num("exhaust_lap", TKind::Lap, &TDesign::ExhaustLap, true),
      Num("valve_spindle_change", TKind::Coordinate, &TDesign::SpindleChange, true),
  };
  return fields;
}

/// Lengths and coordinates beyond this (a kilometre) are refused: their
/// squares would lose the precision the solver needs, or overflow.
constexpr double kLargest = 1e6;
/// Lengths below this (a tenth of a millimetre, below the tolerance of any
/// part of the gear) are refused: the solver's figures lose their meaning,
/// and a crank of 1e-300 mm gives valve events that are not numbers.
constexpr double kSmallest = 0.1;
constexpr int kMostSpokes = 360;
constexpr long kLargestFile = 1 << 20;

std::string TypeName(const json& Value) { return linkage::JsonTypeName(Value); }

std::string Number(double Value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", Value);
  return text;
}

[[noreturn]] void Fail(const std::string& File, const std::string& Key,
                       const std::string& Problem) {
  throw TDesignError(File, Key, Problem);
}

/// Value with the digits that tell it from Bound (which is a round number):
/// "1000.0000000001", not "1000", beside "at most 1000".
std::string Beside(double Value, double Bound) { return NumberText(Value, std::max(10, DigitsToTell(Value, Bound))); }

}  // namespace

std::string ReverserEndProblem(double Value, bool Lower) {
  // Ends the window's reverser steps serve (TDesign::kNearestReverserEnd):
  // no more than its int scroll bar and its float hold.
  const double sign = Lower ? -1 : 1;
  const double nearest = sign * TDesign::kNearestReverserEnd, farthest = sign * TDesign::kFarthestReverserEnd;
  const double low = std::fmin(nearest, farthest), high = std::fmax(nearest, farthest);
  if (Value >= low && Value <= high) return "";
  return "must be from " + Number(low) + " to " + Number(high) + ", not " +
         (std::isfinite(Value) ? Beside(Value, Value < low ? low : high) : Number(Value));
}

namespace {

double ReadNumber(const json& Value, TKind Kind, const std::string& File, const std::string& Key) {
  if (!Value.is_number()) Fail(File, Key, "must be a number, not " + TypeName(Value));
  const double v = Value.get<double>();
  if (!std::isfinite(v)) Fail(File, Key, "must be a finite number");
  switch (Kind) {
    case TKind::Length:
      if (!(v > 0)) Fail(File, Key, "must be a positive length in mm, not " + Beside(v, 0));
      if (v > kLargest) Fail(File, Key, "must be at most 1000000 mm, not " + Beside(v, kLargest));
      if (v < kSmallest) Fail(File, Key, "must be at least " + Number(kSmallest) + " mm, not " + Beside(v, kSmallest));
      break;
    case TKind::HalfAngle:
      if (!(v > 0 && v < 180))
        Fail(File, Key, "must be above 0 and below 180 degrees, not " + Beside(v, v > 90 ? 180 : 0));
      break;
    case TKind::Coordinate:
      if (std::fabs(v) > kLargest)
        Fail(File, Key, "must lie within 1000000 mm of the axle, not " + Beside(v, std::copysign(kLargest, v)));
      break;
    case TKind::Lap:
      if (!(v >= 0 && v <= TDesign::kLongestLap))
        Fail(File, Key,
             "must be from 0 to " + std::to_string(TDesign::kLongestLap) + " mm, not " +
                 Beside(v, v > 0 ? TDesign::kLongestLap : 0));
      break;
    case TKind::Negative:
    case TKind::Positive: {
      const std::string problem = ReverserEndProblem(v, Kind == TKind::Negative);
      if (!problem.empty()) Fail(File, Key, problem);
      break;
    }
    case TKind::Percent:
      if (!(v >= 0 && v < 100)) Fail(File, Key, "must be 0 or more and below 100, not " + Beside(v, v > 0 ? 100 : 0));
      break;
    case TKind::Angle:
    case TKind::Count:
    case TKind::Point:
      break;
  }
  return v;
}

/// Byte offset (1-based, as the parser reports it) to line and column.
void LineColumn(const std::string& Text, std::size_t Byte, std::size_t& Line, std::size_t& Column) {
  Line = 1;
  Column = 1;
  const std::size_t end = std::min(Byte > 0 ? Byte - 1 : 0, Text.size());
  for (std::size_t i = 0; i < end; ++i) {
    if (Text[i] == '\n') {
      ++Line;
      Column = 1;
    } else {
      ++Column;
    }
  }
}

/// Parses Text, refusing a key named twice in one object (JSON would keep
/// the last silently).
json Parse(const std::string& Text, const std::string& File) {
  std::vector<std::set<std::string>> seen;
  std::string prefix;
  auto callback = [&](int /*Depth*/, json::parse_event_t Event, json& Parsed) {
    switch (Event) {
      case json::parse_event_t::object_start:
        seen.emplace_back();
        break;
      case json::parse_event_t::object_end:
        if (!seen.empty()) seen.pop_back();
        break;
      case json::parse_event_t::key: {
        const std::string key = Parsed.get<std::string>();
        if (!seen.empty() && !seen.back().insert(key).second)
          Fail(File, Printable(key, 60), "is named twice");
        break;
      }
      default:
        break;
    }
    return true;
  };
  try {
    return json::parse(Text, callback);
  } catch (const json::parse_error& e) {
    std::size_t line, column;
    LineColumn(Text, e.byte, line, column);
    // The library's own words after its "parse error at …: " prefix.
    std::string reason = e.what();
    const std::size_t colon = reason.find(": ", reason.find("parse error"));
    reason = colon == std::string::npos ? "syntax error" : reason.substr(colon + 2);
    Fail(File, "",
         "not valid JSON at line " + std::to_string(line) + ", column " + std::to_string(column) +
             ": " + Printable(reason, 160));
  } catch (const json::exception& e) {
    // A number too large for a double, and the like: the library's words
    // without its "[json.exception…] " tag.
    std::string reason = e.what();
    const std::size_t tag = reason.find("] ");
    if (reason.rfind("[json.exception", 0) == 0 && tag != std::string::npos)
      reason = reason.substr(tag + 2);
    Fail(File, "", "not valid JSON: " + Printable(reason, 160));
  }
}

}  // namespace

TDesignError::TDesignError(const std::string& File_, const std::string& Key_,
                           const std::string& Problem)
    : std::runtime_error(Printable(File_, 200) + ": " +
                         (Key_.empty() ? Problem : "\"" + Key_ + "\" " + Problem)),
      File(File_),
      Key(Key_) {}

namespace {

// With the field table, so that a field added to the file cannot be left out
// of the comparison.
bool SameAsBuiltIn(const TDesign& Design, bool WithSteam) {
  const TDesign& builtIn = BuiltInDesign();
  for (const TField& f : Fields()) {
    if (f.Steam && !WithSteam) continue;
    const bool same = f.Number  ? Design.*f.Number == builtIn.*f.Number
                      : f.Whole ? Design.*f.Whole == builtIn.*f.Whole
                                : (Design.*f.Point).X == (builtIn.*f.Point).X &&
                                      (Design.*f.Point).Y == (builtIn.*f.Point).Y;
    if (!same) return false;
  }
  return true;
}

}  // namespace

bool IsBuiltIn(const TDesign& Design) { return !Design.Linkage && SameAsBuiltIn(Design, true); }

bool HasBuiltInGear(const TDesign& Design) { return !Design.Linkage && SameAsBuiltIn(Design, false); }

std::vector<TFieldText> DesignFieldTexts(const TDesign& Design, TFigures Figures) {
  const bool workshop = Figures == TFigures::Workshop;
  // A figure with Decimals places for the workshop, never "-0.0".
  auto figure = [&](double V, int Decimals) {
    if (!workshop) return Number(V);
    char text[48];
    const double scale = std::pow(10.0, Decimals);
    std::snprintf(text, sizeof text, "%.*f", Decimals, std::fabs(V) * scale < 0.5 ? 0.0 : V);
    return std::string(text);
  };
  std::vector<TFieldText> texts;
  if (Design.Linkage) {
    const auto& params = Design.Linkage->Parameters;
    for (std::size_t i = 0; i < params.size(); ++i) {
      const std::string& unit = params[i].Unit;
      const std::string suffix = unit == "deg" ? "°" : unit == "mm" ? " mm" : unit == "%" ? " %" : "";
      const double v = Design.Values[i];
      texts.push_back({params[i].Name, (unit == "mm" ? figure(v, 1) : unit == "deg" || unit == "%" ? figure(v, 2)
                                                                                                  : Number(v)) +
                                           suffix});
    }
    return texts;
  }
  for (const TField& f : Fields()) {
    std::string value;
    if (f.Whole) {
      value = std::to_string(Design.*f.Whole);
    } else if (f.Point) {
      value = "(" + figure((Design.*f.Point).X, 1) + ", " + figure((Design.*f.Point).Y, 1) + ") mm";
    } else {
      const double v = Design.*f.Number;
      switch (f.Kind) {
        case TKind::HalfAngle:
        case TKind::Angle: value = figure(v, 2) + "°"; break;
        case TKind::Percent: value = figure(v, 2) + " %"; break;
        case TKind::Negative:
        case TKind::Positive: value = Number(v); break;  // reverser positions have no unit
        default: value = figure(v, 1) + " mm"; break;
      }
    }
    texts.push_back({f.Key, value});
  }
  return texts;
}

std::string DesignToJson(const TDesign& Design) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  if (Design.Linkage) {
    // A short design file: the gear, then every parameter.
    out["gear"] = Design.GearName;
    const auto& params = Design.Linkage->Parameters;
    for (std::size_t i = 0; i < params.size(); ++i) out[params[i].Name] = Design.Values[i];
    return out.dump(2) + "\n";
  }
  for (const TField& f : Fields()) {
    if (f.Number)
      out[f.Key] = Design.*f.Number;
    else if (f.Whole)
      out[f.Key] = Design.*f.Whole;
    else
      out[f.Key] = {{"x", (Design.*f.Point).X}, {"y", (Design.*f.Point).Y}};
  }
  return out.dump(2) + "\n";
}

std::string DesignToJson(const TDesign& Design, const std::string& WrittenTo) {
  if (!Design.Linkage || WrittenTo.empty() || Design.GearName.empty() ||
      linkage::FindShippedGear(Design.GearName))
    return DesignToJson(Design);
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path gear = fs::absolute(Design.GearName, error).lexically_normal();
  const fs::path folder = fs::absolute(WrittenTo, error).lexically_normal().parent_path();
  std::string name = error ? gear.string() : fs::relative(gear, folder, error).string();
  if (error || name.empty()) name = gear.string();
  // A relative name that is also a shipped gear's would read that gear.
  if (linkage::FindShippedGear(name)) name = "./" + name;
  TDesign named = Design;
  named.GearName = name;
  return DesignToJson(named);
}

void CheckFieldsAgree(const TDesign& D, const std::string& File) {
  if (D.AxleSpacing < 2 * D.TyreRadius())
    Fail(File, "axle_spacing",
         "(" + Number(D.AxleSpacing) + " mm) is less than the wheels' diameter over the tyres, " +
             Number(2 * TDesign::kTyreOverRim) + " × \"wheel_radius\" (" +
             Number(2 * D.TyreRadius()) + " mm): neighbouring wheels would overlap");
}

namespace {

/// A linkage file's text as a design; errors name File and the key.
TDesign LinkageFromText(const std::string& Text, const std::string& File, const std::string& GearName) {
  try {
    auto linkage = std::make_shared<const linkage::TLinkageFile>(linkage::ReadLinkage(Text));
    return LinkageDesign(linkage, linkage->Values(), GearName);
  } catch (const linkage::TLinkageError& e) {
    Fail(File, e.Key, e.Problem);
  }
}

/// Path made absolute (a design saved elsewhere still finds its linkage
/// file); as given where it cannot be resolved.
std::string AbsolutePath(const std::string& Path) {
  std::unique_ptr<char, void (*)(void*)> resolved(::realpath(Path.c_str(), nullptr), std::free);
  return resolved ? std::string(resolved.get()) : Path;
}

std::string DirectoryOf(const std::string& Path) {
  const auto slash = Path.rfind('/');
  return slash == std::string::npos ? "" : Path.substr(0, slash + 1);
}

/// {"gear": NAME, PARAMETER: value, ...}: a shipped gear or a linkage file
/// (relative to the short file) with some parameters overridden.
TDesign ShortDesign(const json& Root, const std::string& File) {
  const json& name = Root["gear"];
  if (!name.is_string()) Fail(File, "gear", "must name a gear (a string), not " + TypeName(name));
  const std::string gear = name.get<std::string>();
  TDesign design;
  if (gear == "built-in") {
    json rest = Root;
    rest.erase("gear");
    return DesignFromJson(rest.dump(), File, BuiltInDesign());
  }
  if (const linkage::TShippedGear* shipped = linkage::FindShippedGear(gear)) {
    design = LinkageFromText(shipped->Text, gear, gear);
  } else {
    if (gear.empty() || gear.find('\0') != std::string::npos)
      Fail(File, "gear", "must name a shipped gear (valvegear gears) or a linkage file");
    const std::string path = gear[0] == '/' ? gear : DirectoryOf(File) + gear;
    const std::string text = ReadDesignText(path);
    if (!linkage::LooksLikeLinkage(text))
      Fail(File, "gear", "must name a shipped gear (valvegear gears) or a linkage file, not " + Printable(gear, 80));
    design = LinkageFromText(text, path, AbsolutePath(path));
  }
  const auto& params = design.Linkage->Parameters;
  for (const auto& [key, value] : Root.items()) {
    if (key == "gear") continue;
    const int i = design.Linkage->FindParameter(key);
    if (i < 0) Fail(File, Printable(key, 60), "is not a parameter of the gear \"" + Printable(gear, 80) + "\"");
    if (!value.is_number()) Fail(File, key, "must be a number, not " + TypeName(value));
    const double v = value.get<double>();
    const auto& p = params[i];
    if (!std::isfinite(v)) Fail(File, key, "must be a finite number");
    if (!(v >= p.Min && v <= p.Max))
      Fail(File, key, "must be from " + Number(p.Min) + " to " + Number(p.Max) + " " + p.Unit + ", not " + Number(v));
    if (p.Unit == "count" && v != std::floor(v)) Fail(File, key, "must be a whole number, not " + Number(v));
    design.Values[i] = v;
  }
  try {
    MirrorRoles(design);
  } catch (const linkage::TLinkageError& e) {
    Fail(File, e.Key, e.Problem);
  }
  return design;
}

}  // namespace

TDesign DesignFromJson(const std::string& Text, const std::string& File, const TDesign& Base) {
  // JSON text holds no NUL byte; a reader that stops at one would take what
  // follows for nothing.
  const std::size_t nul = Text.find('\0');
  if (nul != std::string::npos) {
    std::size_t line, column;
    LineColumn(Text, nul + 1, line, column);
    Fail(File, "", "holds a NUL byte at line " + std::to_string(line) + ", column " + std::to_string(column) +
                       ": not a JSON text");
  }
  const json root = Parse(Text, File);
  if (!root.is_object())
    Fail(File, "", "must hold one JSON object of design keys, not " + TypeName(root));
  if (root.contains("bodies")) return LinkageFromText(Text, File, AbsolutePath(File));
  if (root.contains("gear")) return ShortDesign(root, File);
  TDesign design = Base;
  for (const auto& [key, value] : root.items()) {
    const TField* field = nullptr;
    for (const TField& f : Fields())
      if (key == f.Key) field = &f;
    if (!field && key.empty()) Fail(File, "", "\"\" (an empty key) is not a key of a design");
    if (!field) Fail(File, Printable(key, 60), "is not a key of a design");
    if (field->Number) {
      design.*field->Number = ReadNumber(value, field->Kind, File, key);
    } else if (field->Whole) {
      if (!value.is_number_integer())
        Fail(File, key,
             "must be a whole number, not " +
                 (value.is_number() ? Number(value.get<double>()) : TypeName(value)));
      // Unsigned first: a count beyond the signed range would wrap.
      const bool inRange =
          value.is_number_unsigned()
              ? value.get<std::uint64_t>() >= 1 && value.get<std::uint64_t>() <= kMostSpokes
              : value.get<std::int64_t>() >= 1 && value.get<std::int64_t>() <= kMostSpokes;
      if (!inRange)
        Fail(File, key, "must be 1 to " + std::to_string(kMostSpokes) + ", not " + value.dump());
      design.*field->Whole = value.get<int>();
    } else {
      if (!value.is_object())
        Fail(File, key, "must be an object {\"x\": ..., \"y\": ...}, not " + TypeName(value));
      TFixedPoint& point = design.*field->Point;
      for (const auto& [axis, coordinate] : value.items()) {
        const std::string name = key + "." + Printable(axis, 60);
        if (axis == "x")
          point.X = ReadNumber(coordinate, TKind::Coordinate, File, name);
        else if (axis == "y")
          point.Y = ReadNumber(coordinate, TKind::Coordinate, File, name);
        else
          Fail(File, name, "is not a key of a point (x or y)");
      }
    }
  }
  // A file that turns the shaft by one figure turns it as far both ways (as
  // files did before each end had a figure of its own), unless the design it
  // is read over turns the ends differently.
  if (root.contains("shaft_turn") && !root.contains("shaft_turn_max") && Base.ShaftTurnMax == Base.ShaftTurn)
    design.ShaftTurnMax = design.ShaftTurn;
  CheckFieldsAgree(design, File);
  return design;
}

namespace {
/// A field of the built-in gear's table as a number of the design.
TNumericField TableField(const std::string& Name, TFieldUnit Unit, std::size_t Index, int Axis) {
  TNumericField f;
  f.Name = Name;
  f.Unit = Unit;
  f.Index = Index;
  f.Axis = Axis;
  return f;
}
}  // namespace

const std::vector<TNumericField>& NumericFields() {
  static const std::vector<TNumericField> numbers = [] {
    std::vector<TNumericField> out;
    const auto& fields = Fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const TField& f = fields[i];
      switch (f.Kind) {
        case TKind::Point:
          out.push_back(TableField(std::string(f.Key) + ".x", TFieldUnit::Coordinate, i, 1));
          out.push_back(TableField(std::string(f.Key) + ".y", TFieldUnit::Coordinate, i, 2));
          break;
        case TKind::Length:
          out.push_back(TableField(f.Key, TFieldUnit::Length, i, 0));
          break;
        case TKind::HalfAngle:
        case TKind::Angle:
          out.push_back(TableField(f.Key, TFieldUnit::Angle, i, 0));
          break;
        case TKind::Coordinate:
          out.push_back(TableField(f.Key, TFieldUnit::Coordinate, i, 0));
          break;
        case TKind::Negative:
        case TKind::Positive:
          out.push_back(TableField(f.Key, TFieldUnit::Reverser, i, 0));
          break;
        case TKind::Count:
          out.push_back(TableField(f.Key, TFieldUnit::Count, i, 0));
          break;
        case TKind::Lap:
          out.push_back(TableField(f.Key, TFieldUnit::Lap, i, 0));
          break;
        case TKind::Percent:
          out.push_back(TableField(f.Key, TFieldUnit::Percent, i, 0));
          break;
      }
    }
    return out;
  }();
  return numbers;
}

const TNumericField* FindNumericField(const std::string& Name) {
  for (const TNumericField& f : NumericFields())
    if (f.Name == Name) return &f;
  return nullptr;
}

std::vector<TNumericField> NumericFields(const TDesign& Design) {
  if (!Design.Linkage) return NumericFields();
  std::vector<TNumericField> out;
  const auto& params = Design.Linkage->Parameters;
  for (std::size_t i = 0; i < params.size(); ++i) {
    const auto& p = params[i];
    TNumericField f;
    f.Name = p.Name;
    f.Index = i;
    f.Parameter = true;
    f.Min = p.Min;
    f.Max = p.Max;
    f.Meaning = p.Meaning;
    f.Group = p.Group;
    f.Unit = p.Unit == "deg"        ? TFieldUnit::Angle
             : p.Unit == "%"        ? TFieldUnit::Percent
             : p.Unit == "count"    ? TFieldUnit::Count
             : p.Unit == "position" ? TFieldUnit::Reverser
             : p.Min > 0            ? TFieldUnit::Length
                                    : TFieldUnit::Coordinate;
    out.push_back(f);
  }
  return out;
}

bool FindNumericField(const TDesign& Design, const std::string& Name, TNumericField& Out) {
  for (const TNumericField& f : NumericFields(Design))
    if (f.Name == Name) {
      Out = f;
      return true;
    }
  return false;
}

namespace {

/// What a linkage file's parameter would say of Value, or empty.
std::string ParameterProblem(const TNumericField& Field, double Value) {
  if (!std::isfinite(Value)) return "must be a finite number";
  if (!(Value >= Field.Min && Value <= Field.Max))
    return "must be from " + Number(Field.Min) + " to " + Number(Field.Max) + ", not " + Number(Value);
  if (Field.Unit == TFieldUnit::Count && Value != std::trunc(Value))
    return "must be a whole number, not " + Number(Value);
  return "";
}

}  // namespace

std::string DesignProblem(const TDesign& Design) {
  if (Design.Linkage) {
    // Each value in its range, then the file compiled once at them all
    // (not once a parameter: every motion of the gear asks this).
    for (const TNumericField& f : NumericFields(Design)) {
      const std::string problem = ParameterProblem(f, GetNumericField(Design, f));
      if (!problem.empty()) return "\"" + f.Name + "\" " + problem;
    }
    try {
      PlanOf(Design);
    } catch (const linkage::TLinkageError& e) {
      return std::string("the gear's file is unusable at these values: ") + e.what();
    }
    return "";
  }
  for (const TNumericField& f : NumericFields(Design)) {
    TDesign copy = Design;
    const std::string problem = SetNumericField(copy, f, GetNumericField(Design, f));
    if (!problem.empty()) return "\"" + f.Name + "\" " + problem;
  }
  if (Design.Linkage) return "";
  try {
    CheckFieldsAgree(Design, "");
  } catch (const TDesignError& e) {
    return std::string(e.what()).substr(2);
  }
  return "";
}

double GetNumericField(const TDesign& Design, const TNumericField& Field) {
  if (Field.Parameter) return Design.Values.at(Field.Index);
  const TField& f = Fields().at(Field.Index);
  if (f.Number) return Design.*f.Number;
  if (f.Whole) return Design.*f.Whole;
  return Field.Axis == 1 ? (Design.*f.Point).X : (Design.*f.Point).Y;
}

std::string SetNumericField(TDesign& Design, const TNumericField& Field, double Value) {
  if (Field.Parameter) {
    const std::string problem = ParameterProblem(Field, Value);
    if (!problem.empty()) return problem;
    const double before = Design.Values.at(Field.Index);
    Design.Values[Field.Index] = Value;
    try {
      MirrorRoles(Design);
    } catch (const linkage::TLinkageError& e) {
      Design.Values[Field.Index] = before;
      MirrorRoles(Design);
      return std::string("makes the gear's file unusable: ") + e.what();
    }
    return "";
  }
  const TField& f = Fields().at(Field.Index);
  if (f.Whole) {
    if (!(Value >= 1 && Value <= kMostSpokes && Value == std::trunc(Value)))
      return "must be a whole number from 1 to " + std::to_string(kMostSpokes) + ", not " + Number(Value);
    Design.*f.Whole = static_cast<int>(Value);
    return "";
  }
  try {
    // With no file and no key the complaint is ": " and the problem alone.
    ReadNumber(json(Value), f.Point ? TKind::Coordinate : f.Kind, "", "");
  } catch (const TDesignError& e) {
    return std::string(e.what()).substr(2);
  }
  if (f.Number)
    Design.*f.Number = Value;
  else if (Field.Axis == 1)
    (Design.*f.Point).X = Value;
  else
    (Design.*f.Point).Y = Value;
  return "";
}

std::string ReadDesignText(const std::string& Path) {
  struct stat info;
  if (::stat(Path.c_str(), &info) != 0)
    Fail(Path, "", std::string("cannot read: ") + std::strerror(errno));
  if (S_ISDIR(info.st_mode)) Fail(Path, "", "cannot read: it is a directory");
  // A pipe or a device would block or never end.
  if (!S_ISREG(info.st_mode)) Fail(Path, "", "cannot read: it is not a regular file");
  // Opened without waiting, and checked again once open: a path that was
  // made a pipe after the check above must not block the reading either.
  const int fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) Fail(Path, "", std::string("cannot read: ") + std::strerror(errno));
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    Fail(Path, "", "cannot read: it is not a regular file");
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(::fdopen(fd, "rb"), std::fclose);
  if (!file) {
    const int error = errno;
    ::close(fd);
    Fail(Path, "", std::string("cannot read: ") + std::strerror(error));
  }
  std::string text;
  char buffer[16384];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    text.append(buffer, got);
    if (static_cast<long>(text.size()) > kLargestFile)
      Fail(Path, "", "is larger than 1 MiB, too large for a design");
  }
  if (std::ferror(file.get())) Fail(Path, "", std::string("cannot read: ") + std::strerror(errno));

  return text;
}

}  // namespace gear
