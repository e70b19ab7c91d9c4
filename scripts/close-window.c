/* Asks the owner of an X window to close it, as a window manager's close
 * button does: a WM_DELETE_WINDOW client message. Used by
 * check-fresh-clone.sh, which has no window manager on its private display.
 *
 *   close-window WINDOW-ID     (decimal or 0x hex; DISPLAY names the server)
 *
 * Exit status 0 once the message is sent, 1 when it cannot be, 2 on a bad
 * argument. */
#include <X11/Xlib.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "close-window: usage: close-window WINDOW-ID\n");
    return 2;
  }
  char* end = NULL;
  errno = 0;
  const unsigned long id = strtoul(argv[1], &end, 0);
  if (errno != 0 || end == argv[1] || *end != '\0' || id == 0) {
    fprintf(stderr, "close-window: not a window id: %s\n", argv[1]);
    return 2;
  }
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "close-window: cannot open the display\n");
    return 1;
  }
  XEvent ev = {0};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = (Window)id;
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  ev.xclient.data.l[1] = CurrentTime;
  const Status sent = XSendEvent(dpy, (Window)id, False, NoEventMask, &ev);
  XSync(dpy, False);
  XCloseDisplay(dpy);
  if (!sent) {
    fprintf(stderr, "close-window: could not send to window %s\n", argv[1]);
    return 1;
  }
  return 0;
}
