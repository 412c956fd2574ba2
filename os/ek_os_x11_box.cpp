// The X11 message box: a small dialog on its own connection with the text
// wrapped in the core "fixed" font and one OK button; Enter, Escape, the
// button and the close request answer IDOK. The text is also kept in the
// window's EK_MESSAGE_TEXT property (UTF-8).
#include "os/ek_os_x11.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>

namespace ekos::x11 {
namespace {

// Shows a modal message box and holds the caller until it is dismissed. The text is reduced to
// Latin-1 and wrapped by the font's measured widths, and the resulting lines set the window's
// size. The window is then created, given its properties, mapped and run by an event loop of its
// own. Since the layout is computed once, the window is held to that size and each redraw reuses
// the same lines. When no connection or font can be had, the text goes to stderr and the call
// returns without waiting for an answer.
constexpr int kPad = 16, kButtonWidth = 80, kButtonHeight = 26, kMaxTextWidth = 420, kMinWidth = 220;

// Latin-1 for the core font; what it lacks becomes '?'.
std::string Latin1(const std::u16string& text) {
  std::string out;
  // Works on UTF-16 units, so a character stored as a surrogate pair comes out as two '?'.
  for (char16_t u : text) out += u < 0x100 ? static_cast<char>(u) : '?';
  return out;
}

int Width(XFontStruct* font, const std::string& s) { return XTextWidth(font, s.data(), static_cast<int>(s.size())); }

// Lines of at most the width, broken at spaces where one fits and at line feeds.
std::vector<std::string> Wrap(XFontStruct* font, const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // The test is <= so that empty text still yields one empty line, and "a\n" yields "a" and an
  // empty line.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string paragraph = text.substr(start, end - start);
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
    std::string line;
    size_t i = 0;
    while (i < paragraph.size()) {
      size_t space = paragraph.find(' ', i);
      std::string word = paragraph.substr(i, space == std::string::npos ? std::string::npos : space - i);
      // The empty word between two spaces joins as well, so "a  b" keeps both spaces, while spaces
      // at the start of a paragraph are dropped.
      std::string joined = line.empty() ? word : line + " " + word;
      // An empty line takes the word whatever its width; the cutting loop below deals with one
      // that is too wide.
      if (!line.empty() && Width(font, joined) > kMaxTextWidth) {
        lines.push_back(line);
        line = word;
      } else {
        line = joined;
      }
      // A word wider than a line is cut.
      while (Width(font, line) > kMaxTextWidth && line.size() > 1) {
        // At least one character is taken each round, so the loop ends even when a single glyph is
        // wider than the limit. The remainder stays in line, where the next word may join it.
        size_t n = line.size();
        while (n > 1 && Width(font, line.substr(0, n)) > kMaxTextWidth) --n;
        lines.push_back(line.substr(0, n));
        line = line.substr(n);
      }
      i = space == std::string::npos ? paragraph.size() : space + 1;
    }
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace

int32_t ShowBox(::Window owner, const std::u16string& text, const std::u16string& caption) {
  Display* d = OpenDisplayWithin();
  if (!d) {
    std::string c = Utf8(caption), t = Utf8(text);
    std::fprintf(stderr, "%s%s%s\n", c.c_str(), c.empty() ? "" : ": ", t.c_str());
    return IDOK;
  }
  int screen = DefaultScreen(d);
  ::Window root = RootWindow(d, screen);
  XFontStruct* font = XLoadQueryFont(d, "fixed");
  // Remembers where the font came from, since the two sources need different release calls at the
  // end.
  bool loaded = font != nullptr;
  if (!font) font = XQueryFont(d, XGContextFromGC(DefaultGC(d, screen)));
  if (!font) {
    XCloseDisplay(d);
    std::fprintf(stderr, "%s\n", Utf8(text).c_str());
    return IDOK;
  }
  std::vector<std::string> lines = Wrap(font, Latin1(text));
  int lineHeight = font->ascent + font->descent;
  int width = kMinWidth;
  // Lines of up to 188 pixels fit the minimum of 220; a line of 420 gives 452.
  for (const std::string& l : lines) width = std::max(width, Width(font, l) + 2 * kPad);
  // Two lines of 13 pixels give 16 + 26 + 16 + 26 + 16 = 100.
  int height = kPad + static_cast<int>(lines.size()) * lineHeight + kPad + kButtonHeight + kPad;

  // Centred over the owner, else on the screen.
  int cx = DisplayWidth(d, screen) / 2, cy = DisplayHeight(d, screen) / 2;
  XWindowAttributes oa;
  if (owner && XGetWindowAttributes(d, owner, &oa)) {
    ::Window child;
    XTranslateCoordinates(d, owner, root, oa.width / 2, oa.height / 2, &cx, &cy, &child);
  }
  XSetWindowAttributes a{};
  a.background_pixel = WhitePixel(d, screen);
  // StructureNotifyMask brings the MapNotify on which the loop takes the focus.
  a.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
  ::Window w = XCreateWindow(d, root, cx - width / 2, cy - height / 2, static_cast<unsigned>(width),
                             static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWBackPixel | CWEventMask, &a);
  std::string title = Utf8(caption), body = Utf8(text);
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  // The Latin-1 name serves window managers that do not read _NET_WM_NAME, which carries the whole
  // title in UTF-8.
  XStoreName(d, w, Latin1(caption).c_str());
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
  Atom dialog = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&dialog), 1);
  if (owner) XSetTransientForHint(d, w, owner);
  Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False), close = XInternAtom(d, "WM_DELETE_WINDOW", False);
  // Makes the window manager send a message on close, which the loop can answer, instead of
  // cutting the connection.
  XSetWMProtocols(d, w, &close, 1);
  XSizeHints hints{};
  // Equal minimum and maximum sizes keep the window from being resized, as nothing lays the text
  // out again.
  hints.flags = PMinSize | PMaxSize | PPosition;
  hints.min_width = hints.max_width = width;
  hints.min_height = hints.max_height = height;
  XSetWMNormalHints(d, w, &hints);
  // Last of the properties: whoever finds the box by its text finds it whole.
  XChangeProperty(d, w, XInternAtom(d, "EK_MESSAGE_TEXT", False), utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(body.data()), static_cast<int>(body.size()));
  GC gc = XCreateGC(d, w, 0, nullptr);
  XSetFont(d, gc, font->fid);
  XMapRaised(d, w);

  // In a box of 220 by 100 the button starts at 70, 58.
  XRectangle button{static_cast<short>((width - kButtonWidth) / 2), static_cast<short>(height - kPad - kButtonHeight),
                    kButtonWidth, kButtonHeight};
  auto inButton = [&](int x, int y) {
    return x >= button.x && x < button.x + button.width && y >= button.y && y < button.y + button.height;
  };
  bool pressed = false, done = false;
  while (!done) {
    XEvent e;
    XNextEvent(d, &e);
    switch (e.type) {
      // X refuses the focus to a window that is not viewable yet, so this waits for the mapping.
      case MapNotify: XSetInputFocus(d, w, RevertToParent, CurrentTime); break;
      case Expose:
        // Counts the Expose events still to follow; only the last one redraws, and it redraws
        // everything.
        if (e.xexpose.count) break;
        XSetForeground(d, gc, BlackPixel(d, screen));
        for (size_t i = 0; i < lines.size(); ++i)
          XDrawString(d, w, gc, kPad, kPad + font->ascent + static_cast<int>(i) * lineHeight, lines[i].data(),
                      static_cast<int>(lines[i].size()));
        // The outline covers one pixel more than the size passed, so one less keeps it inside the
        // area inButton tests.
        XDrawRectangle(d, w, gc, button.x, button.y, button.width - 1, button.height - 1);
        XDrawString(d, w, gc, button.x + (button.width - Width(font, "OK")) / 2,
                    button.y + (button.height + font->ascent - font->descent) / 2, "OK", 2);
        break;
      case KeyPress: {
        KeySym sym = XLookupKeysym(&e.xkey, 0);
        done = sym == XK_Return || sym == XK_KP_Enter || sym == XK_Escape || sym == XK_space;
        break;
      }
      // Any other press clears the flag, so a click counts only when it both starts and ends on
      // the button.
      case ButtonPress: pressed = e.xbutton.button == Button1 && inButton(e.xbutton.x, e.xbutton.y); break;
      case ButtonRelease:
        done = pressed && e.xbutton.button == Button1 && inButton(e.xbutton.x, e.xbutton.y);
        pressed = false;
        break;
      case ClientMessage:
        done = e.xclient.message_type == protocols && static_cast<Atom>(e.xclient.data.l[0]) == close;
        break;
      default: break;
    }
  }
  XFreeGC(d, gc);
  XDestroyWindow(d, w);
  if (loaded)
    XFreeFont(d, font);
  else
    XFreeFontInfo(nullptr, font, 1);
  XCloseDisplay(d);
  return IDOK;
}

}  // namespace ekos::x11
