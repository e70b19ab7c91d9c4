// The analysis window beside the program's window: the analysis picture
// (events table, valve ellipse, notching) painted with cairo, and the
// dimension editor beside it. The window only draws and forwards input; what
// it shows comes from analysis::TAnalysisView, what an edit does from
// editor::TDesignEditor. Its GTK 2 widgets stay in AnalysisWindowGtk.cpp;
// this header includes no GTK.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "Companion.h"

namespace analysiswindow {

/// Takes a design the editor made: the main window runs it from now on.
using TApplyDesign = std::function<void(const gear::TDesign&)>;

/// The main window's view keeps the gear fitted from now on, as after key F
/// (before the analysis window makes the main window smaller).
using TFitOwnerView = std::function<void()>;

/// The analysis window for a view that starts with Design, read from File
/// (empty for none). Its figures are of Figures (rigid rods unless asked:
/// the quick scheme only for the built-in gear), whatever the main window's
/// picture shows; its title and the line above the table name both. The
/// window is made hidden; Show opens it, the first time beside the
/// program's main window (PlaceAnalysisWindow), whose tool bars take the
/// top OwnerBarsHeight pixels of its client area; where the screen has no
/// room for it beside the main window, it makes the main window lower,
/// FitOwnerView (when given) first.
std::unique_ptr<TCompanionWindow> MakeAnalysisWindow(const gear::TDesign& Design, const std::string& File,
                                                     TApplyDesign Apply, int OwnerBarsHeight = 0,
                                                     gear::TKinematics Figures = gear::TKinematics::Exact,
                                                     TFitOwnerView FitOwnerView = {});

/// The size the window wants, and where it opens beside a main window at
/// its first place on a large screen: above it.
constexpr int kAnalysisLeft = 69, kAnalysisTop = 0, kAnalysisWidth = 1469, kAnalysisHeight = 350;
/// Where the wanted size fits nowhere beside the main window (a small
/// screen), the window takes the room it gets up to this height.
constexpr int kAnalysisMostHeight = 640;
/// The width of the picture at the window's left; the editor has the rest.
constexpr int kAnalysisPictureWidth = 880;
/// The editor's least width in a narrower window, as wide as the window on
/// a 1280-wide screen (kEditorShareWidth, the client width there); in a
/// window narrower still it keeps the same share, never less than its
/// buttons and fields need.
constexpr int kLeastEditorWidth = 420, kEditorShareWidth = 1278;
/// The editor's fields, in characters: in a window as wide as a 1280-wide
/// screen gives or wider, and in a narrower one.
constexpr int kEntryChars = 10, kNarrowEntryChars = 7;
/// Between the picture and the editor: the window's column spacing.
constexpr int kEditorGap = 4;

/// The picture's width in a window Width wide (its client), the editor
/// having the rest, where the editor's buttons and fields need EditorNeeds
/// (the column spacing included): at the window's first width and wider,
/// kAnalysisPictureWidth; in a narrower window the editor keeps
/// kLeastEditorWidth where the window is kEditorShareWidth wide or wider,
/// the same share of a narrower one, never less than it needs; and the
/// picture never less than its share of the window at its first size.
constexpr int AnalysisPictureWidth(int Width, int EditorNeeds) {
  if (Width >= kAnalysisWidth) return kAnalysisPictureWidth;
  const int editor = std::max(std::min(kLeastEditorWidth, Width * kLeastEditorWidth / kEditorShareWidth), EditorNeeds);
  return std::max(Width * kAnalysisPictureWidth / kAnalysisWidth, std::min(Width - editor, kAnalysisPictureWidth));
}

}  // namespace analysiswindow
