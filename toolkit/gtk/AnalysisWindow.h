// The analysis window on GTK 2: the analysis picture (events table, valve
// ellipse, notching) in a drawing area painted with cairo, and the dimension
// editor beside it. The window only draws and forwards input; what it shows
// comes from analysis::TAnalysisView, what an edit does from
// editor::TDesignEditor.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Companion.h"

namespace tk::gtkbackend {

/// Takes a design the editor made: the main window runs it from now on.
using TApplyDesign = std::function<void(const gear::TDesign&)>;

/// The analysis window for a view that starts with Design, read from File
/// (empty for none). The window is made hidden; Show opens it.
std::unique_ptr<TCompanionWindow> MakeAnalysisWindow(const gear::TDesign& Design, const std::string& File,
                                                     TApplyDesign Apply);

/// Where the window first opens and its size: above the main window.
constexpr int kAnalysisLeft = 69, kAnalysisTop = 0, kAnalysisWidth = 1469, kAnalysisHeight = 350;
/// The width of the picture at the window's left; the editor has the rest.
constexpr int kAnalysisPictureWidth = 880;

}  // namespace tk::gtkbackend
