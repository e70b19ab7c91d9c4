// Gears of every size: the built-in design with every length scaled, and a
// small linkage file whose every length is a parameter, so that scaling its
// parameters scales the whole gear. For the tests of the drawn widths, which
// must follow the gear's size.
#pragma once

#include <cstdio>
#include <string>

#include "Design.h"
#include "DesignFile.h"

namespace testing_support {

/// The built-in design with every length and coordinate times K (angles,
/// reverser positions, laps and the clearance as they are).
inline gear::TDesign ScaledBuiltIn(double K) {
  gear::TDesign scaled = gear::BuiltInDesign();
  for (const auto& f : gear::NumericFields())
    if (f.Unit == gear::TFieldUnit::Length || f.Unit == gear::TFieldUnit::Coordinate)
      gear::SetNumericField(scaled, f, K * gear::GetNumericField(scaled, f));
  return scaled;
}

/// A slider crank and an eccentric-driven valve whose every length is a
/// parameter (bounds from 0.01 mm to 1000 km): the worked example of
/// docs/linkage-files.md without its literal lengths.
inline const char* kScalableLinkage = R"json({
  "format": "valvegear-linkage 1",
  "name": "Scalable eccentric drive",
  "about": "A slider crank and an eccentric valve drive, every length a parameter (test fixture).",
  "parameters": {
    "crank_radius":     {"value": 300,  "unit": "mm",  "min": 0.01, "max": 1e6, "meaning": "a length", "group": "Gear"},
    "main_rod":         {"value": 2400, "unit": "mm",  "min": 0.01, "max": 1e6, "meaning": "a length", "group": "Gear"},
    "wheel_radius":     {"value": 800,  "unit": "mm",  "min": 0.01, "max": 1e6, "meaning": "a length", "group": "Gear"},
    "eccentric_radius": {"value": 80,   "unit": "mm",  "min": 0.01, "max": 1e6, "meaning": "a length", "group": "Gear"},
    "advance":          {"value": 30,   "unit": "deg", "min": 0,    "max": 60, "meaning": "a length", "group": "Gear"},
    "eccentric_rod":    {"value": 2000, "unit": "mm",  "min": 0.01, "max": 1e6, "meaning": "a length", "group": "Gear"},
    "valve_y":          {"value": 450,  "unit": "mm",  "min": -1e6, "max": 1e6, "meaning": "a length", "group": "Gear"},
    "case_gap":         {"value": 300,  "unit": "mm",  "min": 0.01, "max": 1e6, "meaning": "a length", "group": "Gear"},
    "cylinder_length":  {"value": 800,  "unit": "mm",  "min": 0.01, "max": 1e6, "meaning": "a length", "group": "Gear"},
    "chest_length":     {"value": 600,  "unit": "mm",  "min": 0.01, "max": 1e6, "meaning": "a length", "group": "Gear"},
    "lap":              {"value": 25,   "unit": "mm",  "min": 0,    "max": 200, "meaning": "a length", "group": "Gear"},
    "cylinder_bore":    {"value": 450,  "unit": "mm",  "min": 0.01, "max": 1e6, "meaning": "a length", "group": "Gear"}
  },
  "bodies": {
    "wheel": {
      "pivot": [0, 0],
      "points": {"crank_pin": ["crank_radius", 0],
                 "eccentric": ["eccentric_radius * cos(-(90 + advance) * _pi / 180)",
                               "eccentric_radius * sin(-(90 + advance) * _pi / 180)"]},
      "style": {"kind": "wheel", "radius": "wheel_radius", "spokes": 12}
    },
    "main_rod": {"points": {"big_end": [0, 0], "small_end": ["main_rod", 0]}, "style": {"kind": "rod", "width": 75}},
    "crosshead": {"points": {"pin": [0, 0]}, "style": {"kind": "crosshead"}},
    "eccentric_rod": {"points": {"back": [0, 0], "front": ["eccentric_rod", 0]}, "style": {"kind": "rod"}},
    "valve": {"points": {"pin": [0, 0]}, "style": {"kind": "valve"}},
    "cylinder": {"fixed": true,
                 "points": {"back": ["main_rod + crank_radius + case_gap", 0],
                            "front": ["main_rod + crank_radius + case_gap + cylinder_length", 0]},
                 "style": {"kind": "cylinder", "radius": "cylinder_bore / 2"}},
    "valve_chest": {"fixed": true,
                    "points": {"back": ["eccentric_rod + case_gap", "valve_y"],
                               "front": ["eccentric_rod + case_gap + chest_length", "valve_y"]},
                    "style": {"kind": "valve_chest"}}
  },
  "joints": [
    {"pin": ["wheel.crank_pin", "main_rod.big_end"]},
    {"pin": ["main_rod.small_end", "crosshead.pin"]},
    {"line": "crosshead.pin", "through": [0, 0], "angle": 0, "translates": true},
    {"pin": ["wheel.eccentric", "eccentric_rod.back"]},
    {"pin": ["eccentric_rod.front", "valve.pin"]},
    {"line": "valve.pin", "through": [0, "valve_y"], "angle": 0, "translates": true}
  ],
  "inputs": {"crank": {"body": "wheel"}, "reverser": {"range": [-1, 1]}},
  "roles": {
    "piston": {"point": "crosshead.pin"},
    "valve": {"point": "valve.pin", "admission": "outside", "lap": "lap", "exhaust_lap": 0},
    "cylinder": {"bore": "cylinder_bore", "clearance_pct": 8},
    "wheel_radius": "wheel_radius"
  },
  "hints": {"crosshead.pin": ["main_rod + crank_radius", 0], "valve.pin": ["eccentric_rod", "valve_y"]}
}
)json";

/// A short design file naming the linkage file at LinkagePath with every
/// length of kScalableLinkage times K.
inline std::string ScaledLinkageDesign(const std::string& LinkagePath, double K) {
  std::string text = "{\"gear\": \"" + LinkagePath + "\"";
  const struct {
    const char* Name;
    double Value;
  } lengths[] = {{"crank_radius", 300}, {"main_rod", 2400},      {"wheel_radius", 800},
                 {"eccentric_radius", 80}, {"eccentric_rod", 2000}, {"valve_y", 450},
                 {"case_gap", 300},     {"cylinder_length", 800}, {"chest_length", 600},
                 {"cylinder_bore", 450}};
  char number[64];
  for (const auto& l : lengths) {
    std::snprintf(number, sizeof number, "%.17g", K * l.Value);
    text += std::string(", \"") + l.Name + "\": " + number;
  }
  return text + "}";
}

}  // namespace testing_support
