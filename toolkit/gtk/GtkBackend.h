// What the GTK backend lets its tests reach that the toolkit interface hides:
// the widgets that stand for a control.
#pragma once

#include <gtk/gtk.h>

#include "Forms.h"

namespace tk::gtkbackend {

/// The widget placed at the control's rectangle (a form's GtkWindow), or null
/// before the form is created or for a control without one.
GtkWidget* WidgetOf(const TControl& Control);
/// The GtkFixed that holds the control's children (a form's client area), or
/// null for a control that holds none.
GtkWidget* ContainerOf(const TControl& Control);

}  // namespace tk::gtkbackend
