// The analysis window on GTK 2: GTK widgets around the analysis picture and the
// dimension editor, forwarding every edit, key and file choice to them.
#include "AnalysisWindow.h"

#include <cairo.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>

#include "AnalysisPicture.h"
#include "AnalysisView.h"
#include "CairoOutput.h"
#include "DesignDimensions.h"
#include "DesignEditor.h"
#include "DesignFile.h"
#include "Placement.h"
#include "ScreenArea.h"

namespace analysiswindow {

namespace {

const GdkColor kRefusedBase = {0, 0xffff, 0xc8c8, 0xc8c8};

/// The desktop's normal text size, px: GTK's font (gtk-font-name) at the
/// screen's resolution; the charts' least size where it says nothing.
double DesktopTextPx() {
  gchar* name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-font-name", &name, nullptr);
  double px = charts::kLeastTextPx;
  if (name) {
    PangoFontDescription* font = pango_font_description_from_string(name);
    const double size = static_cast<double>(pango_font_description_get_size(font)) / PANGO_SCALE;
    if (size > 0) {
      double dpi = gdk_screen_get_resolution(gdk_screen_get_default());
      if (!(dpi > 0)) dpi = 96;
      px = pango_font_description_get_size_is_absolute(font) ? size : size * dpi / 72;
    }
    pango_font_description_free(font);
    g_free(name);
  }
  return std::clamp(px, 6.0, 48.0);
}

class TAnalysisWindow final : public TCompanionWindow {
 public:
  TAnalysisWindow(const gear::TDesign& Design, const std::string& File, TApplyDesign Apply, int OwnerBarsHeight,
                  gear::TKinematics Figures, TFitOwnerView FitOwnerView)
      : FEditor(Design, File),
        FApply(std::move(Apply)),
        FFitOwnerView(std::move(FitOwnerView)),
        FOwnerBarsHeight(OwnerBarsHeight),
        FAskedFigures(Figures) {
    Build();
  }
  ~TAnalysisWindow() override {
    g_signal_handlers_disconnect_matched(FWindow, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    for (auto& [key, entry] : FEntries)
      g_signal_handlers_disconnect_matched(entry, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    gtk_widget_destroy(FWindow);
    if (FDrawn) cairo_surface_destroy(FDrawn);
  }

  void Show() override {
    // Placed once, and again each time the main window got back the height
    // it gave up for this one.
    if (!FShownBefore || FPlaceAgain) PlaceBesideOwner();
    FPlaceAgain = false;
    gtk_widget_show_all(FWindow);
    gtk_window_present(GTK_WINDOW(FWindow));
    // The keyboard starts in the first field, so that Tab walks the fields.
    if (!FShownBefore && FFirstField) gtk_widget_grab_focus(FFirstField);
    FShownBefore = true;
    FShowing = true;
    FPainted = false;
    Refresh();
  }
  void Hide() override {
    gtk_widget_hide(FWindow);
    FShowing = false;
    GiveBackOwnersHeight();
  }
  bool Showing() const override { return FShowing; }

  void DesignChanged(const gear::TDesign& Design, gear::TKinematics Kinematics) override {
    FKinematics = Kinematics;
    // The figures are of rigid rods unless the quick scheme was asked for
    // and this gear has it.
    const gear::TKinematics figures = analysis::FiguresKinematics(FAskedFigures, Design);
    const bool same = FView && FView->Kinematics() == figures && gear::DesignToJson(FView->Design()) == gear::DesignToJson(Design) &&
                      !Design.Linkage && !FView->Design().Linkage;
    if (!same) {
      FView.reset();
      try {
        FView = std::make_unique<analysis::TAnalysisView>(Design, figures, analysis::PortsOf(Design));
      } catch (const std::exception& e) {
        SetStatus(std::string("No analysis of this design: ") + e.what(), true);
      }
    }
    FPicture.SetKinematicsLine(charts::AnalysisKinematicsLine(figures, Kinematics));
    FFigures = figures;
    UpdateTitle();
    FPicture.Invalidate();
    FPainted = false;
    Refresh();
  }

  void Follow(double CrankDeg, double Position) override {
    const bool moved = !FHaveState || CrankDeg != FCrank || Position != FPosition;
    FCrank = CrankDeg;
    FPosition = Position;
    FHaveState = true;
    if (FShowing && (moved || !FPainted)) Refresh();
  }

  bool ConfirmClose() override { return !FEditor.Modified() || AskToSave("closing"); }

 private:
  editor::TDesignEditor FEditor;
  TApplyDesign FApply;
  TFitOwnerView FFitOwnerView;
  int FOwnerBarsHeight = 0;
  bool FPlacedOnMap = false;
  gear::TKinematics FKinematics = gear::TKinematics::Exact;  // the main window's picture
  gear::TKinematics FAskedFigures = gear::TKinematics::Exact;
  gear::TKinematics FFigures = gear::TKinematics::Exact;     // the figures' (the quick scheme fits the built-in gear alone)
  std::unique_ptr<analysis::TAnalysisView> FView;
  charts::TAnalysisPicture FPicture;
  analysis::TLiveFigures FLive;
  double FCrank = 0, FPosition = 0;
  bool FHaveState = false;
  bool FShowing = false;
  bool FShownBefore = false;
  bool FPlaceAgain = false;  // placed anew at the next Show
  bool FOwnerGaveUp = false;  // the main window gave up height for this one
  TBox FOwnerBefore;          // and had this frame origin and client size before
  GtkWidget* FFirstField = nullptr;
  bool FPainted = false;  // the picture shows FCrank and FPosition
  bool FBusy = false;     // an edit, a dialog or a refresh of the fields is under way
  int FPictureWidth = 0, FPictureHeight = 0;  // the picture's size at its last paint
  const std::string FShortFormsKey = charts::AnalysisShortFormsKey();
  bool FShortFormsTip = false;  // the picture's tip says what its short forms mean

  GtkWidget* FWindow = nullptr;
  GtkWidget* FArea = nullptr;
  GtkWidget* FStatus = nullptr;
  GtkWidget* FSide = nullptr;     // the editor: its buttons, fields and status line
  int FFitWidth = 0;              // the window's width the picture and the editor were last fitted to
  int FEntryChars = kEntryChars;  // the fields' width: fewer in a narrow window
  GtkWidget* FDrawing = nullptr;
  cairo_surface_t* FDrawn = nullptr;  // the drawing of the editor's design at its size
  bool FDrawnValid = false;
  GtkWidget* FNotebook = nullptr;
  // The fields of the editor's design (the built-in gear's, or a linkage
  // file's parameters), one page of the notebook per group before the
  // drawing's page; made again when a design of another gear is opened.
  std::vector<editor::TField> FFields;
  std::vector<GtkWidget*> FFieldPages;
  std::map<std::string, GtkWidget*> FEntries;
  std::map<GtkWidget*, const editor::TField*> FFieldOf;

  // --- Building ----------------------------------------------------------

  void Build() {
    FPicture.SetLeastText(DesktopTextPx());
    FWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(FWindow), kAnalysisWidth, WantedHeight());
    gtk_window_move(GTK_WINDOW(FWindow), kAnalysisLeft, kAnalysisTop);
    g_signal_connect(FWindow, "delete-event", G_CALLBACK(OnDelete), this);
    g_signal_connect(FWindow, "key-press-event", G_CALLBACK(OnKey), this);
    g_signal_connect_after(FWindow, "map-event", G_CALLBACK(OnMapped), this);

    GtkWidget* columns = gtk_hbox_new(FALSE, kEditorGap);
    gtk_container_add(GTK_CONTAINER(FWindow), columns);
    FArea = gtk_drawing_area_new();
    gtk_widget_set_size_request(FArea, kAnalysisPictureWidth, -1);
    g_signal_connect(FArea, "expose-event", G_CALLBACK(OnExpose), this);
    gtk_box_pack_start(GTK_BOX(columns), FArea, TRUE, TRUE, 0);

    GtkWidget* side = gtk_vbox_new(FALSE, 2);
    FSide = side;
    gtk_container_set_border_width(GTK_CONTAINER(side), 2);
    gtk_box_pack_start(GTK_BOX(columns), side, FALSE, FALSE, 0);
    GtkWidget* buttons = gtk_hbox_new(FALSE, 2);
    gtk_box_pack_start(GTK_BOX(side), buttons, FALSE, FALSE, 0);
    AddButton(buttons, "Open…", "Open a design file (Ctrl+O)", &TAnalysisWindow::Open);
    AddButton(buttons, "Save", "Save the design (Ctrl+S)", &TAnalysisWindow::Save);
    AddButton(buttons, "Save as…", "Save the design under another name (Ctrl+Shift+S)", &TAnalysisWindow::SaveAs);
    AddButton(buttons, "Undo", "Undo the last change (Ctrl+Z)", &TAnalysisWindow::Undo);
    AddButton(buttons, "Redo", "Redo (Ctrl+Shift+Z)", &TAnalysisWindow::Redo);

    GtkWidget* notebook = gtk_notebook_new();
    FNotebook = notebook;
    // The groups' tabs scroll rather than widen the window.
    gtk_notebook_set_scrollable(GTK_NOTEBOOK(notebook), TRUE);
    gtk_box_pack_start(GTK_BOX(side), notebook, TRUE, TRUE, 0);
    // The dimensioned drawing, which shows which length each key is (the
    // fields' tips name their keys).
    FDrawing = gtk_drawing_area_new();
    g_signal_connect(FDrawing, "expose-event", G_CALLBACK(OnDrawingExpose), this);
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook), FDrawing, gtk_label_new("drawing"));
    BuildFields();
    FStatus = gtk_label_new("");
    gtk_label_set_line_wrap(GTK_LABEL(FStatus), TRUE);
    gtk_widget_set_size_request(FStatus, kAnalysisWidth - kAnalysisPictureWidth - 16, -1);
    gtk_misc_set_alignment(GTK_MISC(FStatus), 0, 0);
    gtk_box_pack_start(GTK_BOX(side), FStatus, FALSE, FALSE, 0);
    FillFields();
    UpdateTitle();
  }

  /// The pages of the fields of the editor's design, grouped, before the
  /// drawing's page; any from another gear's design removed first.
  void BuildFields() {
    for (auto& [key, entry] : FEntries)
      g_signal_handlers_disconnect_matched(entry, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    for (GtkWidget* page : FFieldPages)
      gtk_notebook_remove_page(GTK_NOTEBOOK(FNotebook), gtk_notebook_page_num(GTK_NOTEBOOK(FNotebook), page));
    FFieldPages.clear();
    FEntries.clear();
    FFieldOf.clear();
    FFields = editor::FieldsOf(FEditor.Design());
    GtkWidget* notebook = FNotebook;
    GtkWidget* first = nullptr;
    gint place = 0;
    for (const std::string& group : editor::GroupsOf(FEditor.Design())) {
      std::vector<const editor::TField*> fields;
      for (const editor::TField& f : FFields)
        if (f.Group == group) fields.push_back(&f);
      GtkWidget* table = gtk_table_new(static_cast<guint>(fields.size()), 3, FALSE);
      gtk_table_set_row_spacings(GTK_TABLE(table), 1);
      gtk_table_set_col_spacings(GTK_TABLE(table), 6);
      gtk_container_set_border_width(GTK_CONTAINER(table), 4);
      GList* chain = nullptr;
      for (guint row = 0; row < fields.size(); ++row) {
        const editor::TField& f = *fields[row];
        GtkWidget* label = gtk_label_new(f.Label.c_str());
        gtk_misc_set_alignment(GTK_MISC(label), 0, 0.5);
        GtkWidget* entry = gtk_entry_new();
        gtk_entry_set_width_chars(GTK_ENTRY(entry), FEntryChars);
        gtk_widget_set_tooltip_text(entry, Tip(f).c_str());
        GtkWidget* unit = gtk_label_new(f.Unit.c_str());
        gtk_misc_set_alignment(GTK_MISC(unit), 0, 0.5);
        gtk_table_attach(GTK_TABLE(table), label, 0, 1, row, row + 1, GTK_FILL, GTK_FILL, 0, 0);
        gtk_table_attach(GTK_TABLE(table), entry, 1, 2, row, row + 1, GTK_FILL, GTK_FILL, 0, 0);
        gtk_table_attach(GTK_TABLE(table), unit, 2, 3, row, row + 1, GTK_FILL, GTK_FILL, 0, 0);
        g_signal_connect(entry, "activate", G_CALLBACK(OnActivate), this);
        g_signal_connect(entry, "focus-out-event", G_CALLBACK(OnFocusOut), this);
        FEntries[f.Key] = entry;
        FFieldOf[entry] = &f;
        chain = g_list_append(chain, entry);
        if (!first) first = entry;
      }
      // Tab goes from field to field, in the order shown.
      gtk_container_set_focus_chain(GTK_CONTAINER(table), chain);
      g_list_free(chain);
      // A group of more fields than the window's height holds scrolls, and
      // follows the keyboard from field to field, rather than make the
      // window taller than the place it was given on a small screen.
      GtkWidget* page = gtk_scrolled_window_new(nullptr, nullptr);
      gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(page), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
      gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(page), GTK_SHADOW_NONE);
      gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(page), table);
      gtk_viewport_set_shadow_type(GTK_VIEWPORT(gtk_bin_get_child(GTK_BIN(page))), GTK_SHADOW_NONE);
      gtk_container_set_focus_vadjustment(GTK_CONTAINER(table),
                                          gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(page)));
      gtk_notebook_insert_page(GTK_NOTEBOOK(notebook), page, gtk_label_new(group.c_str()), place++);
      FFieldPages.push_back(page);
    }
    FFirstField = first;
  }

  using TAction = void (TAnalysisWindow::*)();
  struct TButtonAction {
    TAnalysisWindow* Window;
    TAction Action;
  };
  std::vector<std::unique_ptr<TButtonAction>> FActions;

  void AddButton(GtkWidget* Box, const char* Label, const char* Hint, TAction Action) {
    GtkWidget* button = gtk_button_new_with_label(Label);
    gtk_widget_set_tooltip_text(button, Hint);
    gtk_widget_set_can_focus(button, FALSE);
    FActions.push_back(std::make_unique<TButtonAction>(TButtonAction{this, Action}));
    g_signal_connect(button, "clicked", G_CALLBACK(OnButton), FActions.back().get());
    gtk_box_pack_start(GTK_BOX(Box), button, FALSE, FALSE, 0);
  }

  // --- Place -------------------------------------------------------------

  /// The program's main window: its other visible top-level window.
  GtkWindow* Owner() const {
    GtkWindow* owner = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
      auto* w = GTK_WINDOW(l->data);
      if (GTK_WIDGET(w) == FWindow || !GTK_WIDGET_VISIBLE(GTK_WIDGET(w)) || !GTK_WIDGET(w)->window) continue;
      if (gtk_window_get_transient_for(w)) continue;  // a dialog
      owner = w;
      break;
    }
    g_list_free(all);
    return owner;
  }

  /// The least client height the picture's layout works at with the
  /// desktop's text, and the height the window asks for: its first size,
  /// or that least where a large desktop font needs more.
  int LeastHeight() const { return std::max(kLeastAnalysisHeight, charts::AnalysisLeastHeight(FPicture.LeastText())); }
  int WantedHeight() const { return std::max(kAnalysisHeight, LeastHeight()); }

  /// Opens beside the main window, within the work area (Placement.h); with
  /// no main window on the screen, where the layout puts it.
  void PlaceBesideOwner() {
    GtkWindow* owner = Owner();
    if (!owner || !gdk_window_is_viewable(GTK_WIDGET(owner)->window)) {
      // No main window on the screen yet: within the work area, at its top.
      const GdkRectangle work = tk::gtkbackend::ScreenWorkArea(nullptr);
      const TBox place = PlaceAnalysisWindow({work.x, work.y, work.width, work.height},
                                             {work.x, work.y + work.height, 0, 0}, work.y + work.height, kAnalysisWidth,
                                             WantedHeight(), {}, kAnalysisWidth, kAnalysisMostHeight, LeastHeight())
                             .Analysis;
      FitTo(place.Width);
      gtk_window_move(GTK_WINDOW(FWindow), place.Left, place.Top);
      gtk_window_resize(GTK_WINDOW(FWindow), place.Width, place.Height);
      return;
    }
    GdkWindow* gdk = GTK_WIDGET(owner)->window;
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    int clientX = 0, clientY = 0, clientW = 0, clientH = 0;
    gdk_window_get_origin(gdk, &clientX, &clientY);
    gdk_drawable_get_size(gdk, &clientW, &clientH);
    // This window's frame will be as the main window's (one window manager).
    const TFrameEdges edges{clientX - frame.x, clientY - frame.y, frame.x + frame.width - clientX - clientW,
                            frame.y + frame.height - clientY - clientH};
    const GdkRectangle work = tk::gtkbackend::ScreenWorkArea(gdk);
    const TPlacement both =
        PlaceAnalysisWindow({work.x, work.y, work.width, work.height}, {frame.x, frame.y, frame.width, frame.height},
                            clientY + FOwnerBarsHeight, kAnalysisWidth, WantedHeight(), edges, kAnalysisWidth,
                            kAnalysisMostHeight, LeastHeight());
    // No room beside the main window as it is: it gives up height, asked
    // of the window manager as a user's resize is, its view fitting the
    // gear to what it gets. Not while it fills the screen.
    if (both.OwnerMoves && !FillsTheScreen(gdk)) {
      if (FFitOwnerView) FFitOwnerView();
      FOwnerBefore = {frame.x, frame.y, clientW, clientH};
      FOwnerGaveUp = true;
      gtk_window_move(owner, both.Owner.Left, both.Owner.Top);
      gtk_window_resize(owner, std::max(both.Owner.Width - edges.Left - edges.Right, 1),
                        std::max(both.Owner.Height - edges.Top - edges.Bottom, 1));
    }
    const TBox& place = both.Analysis;
    FitTo(place.Width);
    gtk_window_move(GTK_WINDOW(FWindow), place.Left - edges.Left, place.Top - edges.Top);
    gtk_window_resize(GTK_WINDOW(FWindow), place.Width, place.Height);
  }

  /// Whether Window is maximised or full screen: the window manager's to
  /// size, not this window's.
  static bool FillsTheScreen(GdkWindow* Window) {
    return (gdk_window_get_state(Window) & (GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_MAXIMIZED)) != 0;
  }

  /// Closing this window gives the main window back the place and size it
  /// had before it gave up height for this one (unless it fills the screen
  /// now); its view keeps the gear fitted.
  void GiveBackOwnersHeight() {
    if (!FOwnerGaveUp) return;
    FOwnerGaveUp = false;
    FPlaceAgain = true;
    GtkWindow* owner = Owner();
    if (!owner || !GTK_WIDGET(owner)->window) return;
    if (FillsTheScreen(GTK_WIDGET(owner)->window)) return;
    gtk_window_move(owner, FOwnerBefore.Left, FOwnerBefore.Top);
    gtk_window_resize(owner, FOwnerBefore.Width, FOwnerBefore.Height);
  }

  /// What the editor's buttons and fields need of the window's width (its
  /// status line wraps to what it is given).
  int EditorNeeds() {
    // Measured as shown: a hidden widget asks for no room.
    gtk_widget_show_all(FSide);
    gtk_widget_set_size_request(FStatus, 1, -1);
    GtkRequisition need{};
    gtk_widget_size_request(FSide, &need);
    return need.width + kEditorGap;
  }

  /// The picture and the editor share a window narrower than the one laid
  /// out in the same proportion (AnalysisPictureWidth), the editor giving
  /// up width so that the window's least size is no wider than Width; its
  /// fields narrower in a window narrower than on a 1280-wide screen.
  void FitTo(int Width) {
    FFitWidth = Width;
    FEntryChars = Width < kEditorShareWidth ? kNarrowEntryChars : kEntryChars;
    for (auto& [key, entry] : FEntries) gtk_entry_set_width_chars(GTK_ENTRY(entry), FEntryChars);
    if (Width >= kAnalysisWidth) return;
    const int picture = AnalysisPictureWidth(Width, EditorNeeds());
    gtk_widget_set_size_request(FArea, picture, -1);
    gtk_widget_set_size_request(FStatus, std::max(Width - picture - 16, 1), -1);
  }

  // --- Picture -----------------------------------------------------------

  void Refresh() {
    if (!FShowing || !FView) return;
    try {
      if (FView->Position() != FPosition) {
        FView->SetPosition(FPosition);
        FPicture.Invalidate();
      }
    } catch (const std::exception&) {
      // A position where the gear does not assemble: the last one stays.
    }
    const analysis::TLiveFigures was = FLive;
    FLive = FView->Live(FCrank);
    FPainted = true;
    if (!FArea->window) return;
    // While the static layer holds, only what moves is sent to the screen.
    charts::TAnalysisPicture::TArea areas[charts::TAnalysisPicture::kMostAreas];
    const int n = FPicture.Valid() && FPictureWidth == FArea->allocation.width &&
                          FPictureHeight == FArea->allocation.height
                      ? FPicture.ChangedAreas(was, FLive, areas)
                      : 0;
    if (n == 0) gtk_widget_queue_draw(FArea);
    for (int i = 0; i < n; ++i) gtk_widget_queue_draw_area(FArea, areas[i].Left, areas[i].Top, areas[i].Width, areas[i].Height);
  }

  void Paint(GtkWidget* Widget, GdkEventExpose* Event) {
    if (!FView) return;
    FPictureWidth = Widget->allocation.width;
    FPictureHeight = Widget->allocation.height;
    cairo_t* cr = gdk_cairo_create(Widget->window);
    gdk_cairo_region(cr, Event->region);
    cairo_clip(cr);
    FPicture.Paint(cr, Widget->allocation.width, Widget->allocation.height, *FView, FLive, "");
    cairo_destroy(cr);
    // A picture too narrow for the full words writes some in short: its tip
    // says what they mean. Set on a change only, not each frame.
    if (FPicture.ShortForms() != FShortFormsTip) {
      FShortFormsTip = FPicture.ShortForms();
      gtk_widget_set_tooltip_text(FArea, FShortFormsTip ? FShortFormsKey.c_str() : nullptr);
    }
  }

  // --- Fields ------------------------------------------------------------

  /// The dimensioned drawing, made again only for another design or size.
  void PaintDrawing(GtkWidget* Widget) {
    const int w = Widget->allocation.width, h = Widget->allocation.height;
    if (w < 2 || h < 2) return;
    if (!FDrawn || !FDrawnValid || cairo_image_surface_get_width(FDrawn) != w ||
        cairo_image_surface_get_height(FDrawn) != h) {
      if (FDrawn) cairo_surface_destroy(FDrawn);
      FDrawn = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
      cairo_t* cr = cairo_create(FDrawn);
      try {
        charts::DrawDesignDimensions(cr, w, h, FEditor.Design());
      } catch (const std::exception&) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
      }
      cairo_destroy(cr);
      FDrawnValid = true;
    }
    cairo_t* cr = gdk_cairo_create(Widget->window);
    charts::PaintImageInTiles(cr, FDrawn);
    cairo_destroy(cr);
  }

  void FillFields() {
    FDrawnValid = false;
    if (FDrawing && FDrawing->window) gtk_widget_queue_draw(FDrawing);
    FBusy = true;
    for (auto& [key, entry] : FEntries) {
      gtk_entry_set_text(GTK_ENTRY(entry), FEditor.Value(key).c_str());
      Mark(entry, "");
    }
    FBusy = false;
  }

  /// A field's tip: its key, and what a linkage file's parameter is.
  static std::string Tip(const editor::TField& F) { return F.Meaning.empty() ? F.Key : F.Key + ": " + F.Meaning; }

  void Mark(GtkWidget* Entry, const std::string& Reason) {
    const auto it = FFieldOf.find(Entry);
    if (it == FFieldOf.end()) return;
    const editor::TField& f = *it->second;
    if (Reason.empty()) {
      gtk_widget_modify_base(Entry, GTK_STATE_NORMAL, nullptr);
      gtk_widget_set_tooltip_text(Entry, Tip(f).c_str());
    } else {
      gtk_widget_modify_base(Entry, GTK_STATE_NORMAL, &kRefusedBase);
      gtk_widget_set_tooltip_text(Entry, (f.Key + ": " + Reason).c_str());
    }
  }

  void SetStatus(const std::string& Text, bool Error) {
    if (!FStatus) return;
    if (Error) {
      gchar* escaped = g_markup_escape_text(Text.c_str(), -1);
      gtk_label_set_markup(GTK_LABEL(FStatus), (std::string("<span foreground=\"#b00000\">") + escaped + "</span>").c_str());
      g_free(escaped);
    } else {
      gtk_label_set_text(GTK_LABEL(FStatus), Text.c_str());
    }
  }

  void UpdateTitle() {
    if (FWindow) gtk_window_set_title(GTK_WINDOW(FWindow), charts::AnalysisTitle(FEditor.Title(), FFigures, FKinematics).c_str());
  }

  void Commit(GtkWidget* Entry) {
    const auto it = FFieldOf.find(Entry);
    if (FBusy || it == FFieldOf.end()) return;
    const editor::TField& f = *it->second;
    const std::string text = gtk_entry_get_text(GTK_ENTRY(Entry));
    FBusy = true;
    const editor::TEditResult result = FEditor.Edit(f.Key, text);
    FBusy = false;
    switch (result.Kind) {
      case editor::TEditResult::Applied:
        DesignEdited("");
        break;
      case editor::TEditResult::Unchanged:
        FBusy = true;
        gtk_entry_set_text(GTK_ENTRY(Entry), FEditor.Value(f.Key).c_str());
        FBusy = false;
        Mark(Entry, "");
        break;
      case editor::TEditResult::Refused:
        Mark(Entry, result.Message);
        SetStatus(f.Label + " " + text + ": " + result.Message + ". The design is unchanged.", true);
        break;
      case editor::TEditResult::NotAssembled:
        Mark(Entry, result.Message);
        SetStatus(f.Label + " " + text + ": " + result.Message +
                      ". The last design that assembles keeps running.",
                  true);
        break;
    }
  }

  /// The editor's design changed (an edit, undo, redo, a file opened): the
  /// fields show it and the main window runs it.
  void DesignEdited(const std::string& Status) {
    // A design of another gear has other fields.
    std::vector<std::string> keys, now;
    for (const editor::TField& f : FFields) keys.push_back(f.Key);
    for (const editor::TField& f : editor::FieldsOf(FEditor.Design())) now.push_back(f.Key);
    if (keys != now) {
      FBusy = true;
      BuildFields();
      FBusy = false;
      // Another gear's fields may need more width of a narrow window.
      if (FFitWidth > 0) FitTo(FFitWidth);
      if (FShowing) {
        gtk_widget_show_all(FNotebook);
        // The keyboard starts in the first field again, as when the window opened.
        gtk_notebook_set_current_page(GTK_NOTEBOOK(FNotebook), 0);
        if (FFirstField) gtk_widget_grab_focus(FFirstField);
      }
    }
    FillFields();
    SetStatus(Status, false);
    UpdateTitle();
    if (FApply) FApply(FEditor.Design());
  }

  void Undo() {
    if (FEditor.Undo()) DesignEdited("");
  }
  void Redo() {
    if (FEditor.Redo()) DesignEdited("");
  }

  // --- Files -------------------------------------------------------------

  /// A path chosen in GTK's file chooser; empty when cancelled.
  std::string Choose(bool Saving) {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        Saving ? "Save design" : "Open design", GTK_WINDOW(FWindow),
        Saving ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, GTK_STOCK_CANCEL,
        GTK_RESPONSE_CANCEL, Saving ? GTK_STOCK_SAVE : GTK_STOCK_OPEN, GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, "Design files (*.json)");
    gtk_file_filter_add_pattern(filter, "*.json");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, "All files");
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), all);
    // In the folder of the design's file, or the working folder: GTK's own
    // start, the recently used files, is empty until one was opened and
    // takes no typed name.
    const std::string& file = FEditor.File();
    if (Saving) gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    if (Saving && !file.empty()) {
      gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(dialog), file.c_str());
    } else {
      gchar* here = g_get_current_dir();
      gchar* folder = file.empty() ? nullptr : g_path_get_dirname(file.c_str());
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder ? folder : here);
      g_free(folder);
      g_free(here);
      if (Saving) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), "design.json");
    }
    std::string path;
    FBusy = true;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
      if (name) path = name;
      g_free(name);
    }
    FBusy = false;
    gtk_widget_destroy(dialog);
    return path;
  }

  /// Saves to Path; false (with the reason shown) when it cannot.
  bool SaveTo(const std::string& Path) {
    std::string error;
    if (!FEditor.Save(Path, error)) {
      SetStatus("Not saved: " + error, true);
      return false;
    }
    SetStatus("Saved " + Path, false);
    UpdateTitle();
    return true;
  }
  bool SaveAsked() {
    const std::string path = Choose(true);
    return !path.empty() && SaveTo(path);
  }
  void Save() {
    if (!FEditor.SavesInPlace())
      SaveAsked();
    else
      SaveTo(FEditor.File());
  }
  void SaveAs() { SaveAsked(); }

  void Open() {
    if (FEditor.Modified() && !AskToSave("opening another design")) return;
    const std::string path = Choose(false);
    if (path.empty()) return;
    std::string error;
    if (!FEditor.Open(path, error)) {
      SetStatus("Not opened: " + error, true);
      return;
    }
    DesignEdited("Opened " + path);
  }

  /// Unsaved changes: save them, drop them or stay. True to go on.
  bool AskToSave(const char* Doing) {
    GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(FWindow), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                               GTK_BUTTONS_NONE, "Save the changes to the design before %s?",
                                               Doing);
    gtk_window_set_title(GTK_WINDOW(dialog), "Unsaved changes");
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "Do_n't save", GTK_RESPONSE_REJECT, GTK_STOCK_CANCEL,
                           GTK_RESPONSE_CANCEL, GTK_STOCK_SAVE, GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    FBusy = true;
    const gint answer = gtk_dialog_run(GTK_DIALOG(dialog));
    FBusy = false;
    gtk_widget_destroy(dialog);
    if (answer == GTK_RESPONSE_REJECT) return true;
    if (answer != GTK_RESPONSE_ACCEPT) return false;
    if (!FEditor.SavesInPlace()) return SaveAsked();
    return SaveTo(FEditor.File());
  }

  void CloseAsked() {
    if (FEditor.Modified() && !AskToSave("closing")) return;
    Hide();
  }

  // --- Signals -----------------------------------------------------------

  /// Runs a handler of a GTK signal: an exception must not unwind through
  /// GTK's C code (which would end the program); it is shown instead.
  template <typename F>
  void Guarded(F&& Handler) {
    try {
      Handler();
    } catch (const std::exception& e) {
      FBusy = false;
      SetStatus(std::string("Not done: ") + e.what(), true);
    } catch (...) {
      FBusy = false;
      SetStatus("Not done: an unknown error", true);
    }
  }

  static gboolean OnExpose(GtkWidget* W, GdkEventExpose* E, gpointer Data) {
    auto* self = static_cast<TAnalysisWindow*>(Data);
    self->Guarded([&] { self->Paint(W, E); });
    return TRUE;
  }
  /// Placed once more when first on the screen: the main window may have
  /// been moved or fitted to the screen by then.
  static gboolean OnMapped(GtkWidget*, GdkEvent*, gpointer Data) {
    auto* self = static_cast<TAnalysisWindow*>(Data);
    if (!self->FPlacedOnMap) {
      self->FPlacedOnMap = true;
      self->Guarded([&] { self->PlaceBesideOwner(); });
    }
    return FALSE;
  }
  static gboolean OnDrawingExpose(GtkWidget* W, GdkEventExpose*, gpointer Data) {
    auto* self = static_cast<TAnalysisWindow*>(Data);
    self->Guarded([&] { self->PaintDrawing(W); });
    return TRUE;
  }
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer Data) {
    auto* self = static_cast<TAnalysisWindow*>(Data);
    if (!self->FBusy) self->Guarded([&] { self->CloseAsked(); });
    return TRUE;  // the window stays, hidden, for the next time it is opened
  }
  static void OnActivate(GtkEntry* E, gpointer Data) {
    auto* self = static_cast<TAnalysisWindow*>(Data);
    self->Guarded([&] { self->Commit(GTK_WIDGET(E)); });
  }
  static gboolean OnFocusOut(GtkWidget* W, GdkEventFocus*, gpointer Data) {
    auto* self = static_cast<TAnalysisWindow*>(Data);
    self->Guarded([&] { self->Commit(W); });
    return FALSE;
  }
  static void OnButton(GtkButton*, gpointer Data) {
    auto* action = static_cast<TButtonAction*>(Data);
    TAnalysisWindow* self = action->Window;
    if (!self->FBusy) self->Guarded([&] { (self->*action->Action)(); });
  }
  static gboolean OnKey(GtkWidget*, GdkEventKey* E, gpointer Data) {
    auto* self = static_cast<TAnalysisWindow*>(Data);
    gboolean handled = FALSE;
    self->Guarded([&] { handled = self->Key(E); });
    return handled;
  }
  gboolean Key(GdkEventKey* E) {
    TAnalysisWindow* self = this;
    const guint mods = E->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK);
    if (self->FBusy || !(mods & GDK_CONTROL_MASK) || (mods & GDK_MOD1_MASK)) return FALSE;
    const bool shift = mods & GDK_SHIFT_MASK;
    // The field being typed in is taken first, so that its change is what
    // undo takes back and what is saved.
    auto commitFocus = [self] {
      if (GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(self->FWindow)))
        if (self->FFieldOf.count(focus)) self->Commit(focus);
    };
    switch (gdk_keyval_to_lower(E->keyval)) {
      case GDK_z:
        commitFocus();
        shift ? self->Redo() : self->Undo();
        return TRUE;
      case GDK_y:
        if (shift) return FALSE;
        self->Redo();
        return TRUE;
      case GDK_s:
        commitFocus();
        shift ? self->SaveAs() : self->Save();
        return TRUE;
      case GDK_o:
        if (shift) return FALSE;
        self->Open();
        return TRUE;
      case GDK_w:
        if (shift) return FALSE;
        self->CloseAsked();
        return TRUE;
      default:
        return FALSE;
    }
  }
};

}  // namespace

std::unique_ptr<TCompanionWindow> MakeAnalysisWindow(const gear::TDesign& Design, const std::string& File,
                                                     TApplyDesign Apply, int OwnerBarsHeight, gear::TKinematics Figures,
                                                     TFitOwnerView FitOwnerView) {
  return std::make_unique<TAnalysisWindow>(Design, File, std::move(Apply), OwnerBarsHeight, Figures,
                                           std::move(FitOwnerView));
}

}  // namespace analysiswindow
