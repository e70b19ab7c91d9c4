// Translation of GDK input state into the toolkit's shift state, shared by
// the GTK backend and its tests.
#pragma once

#include <gdk/gdk.h>

#include "Forms.h"

namespace tk::gtkbackend {

/// The keys and buttons held, from a GDK event's modifier state. Super and
/// Meta arrive as Mod4 on most X servers, or as GDK's virtual masks where
/// the keymap has already resolved them.
inline TShiftState ShiftFromGdk(guint State) {
  TShiftState s = 0;
  if (State & GDK_SHIFT_MASK) s |= ssShift;
  if (State & GDK_CONTROL_MASK) s |= ssCtrl;
  if (State & GDK_MOD1_MASK) s |= ssAlt;
  if (State & GDK_BUTTON1_MASK) s |= ssLeft;
  if (State & GDK_BUTTON2_MASK) s |= ssMiddle;
  if (State & GDK_BUTTON3_MASK) s |= ssRight;
  if (State & (GDK_SUPER_MASK | GDK_MOD4_MASK)) s |= ssSuper;
  if (State & GDK_META_MASK) s |= ssMeta;
  return s;
}

}  // namespace tk::gtkbackend
