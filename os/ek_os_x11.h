// Parts of the X11 window host: the connection they share, text conversion,
// the CLIPBOARD selection, XDND drops and the message box.
#pragma once

#include "os/ek_os_window.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ekos::x11 {

// XOpenDisplay of $DISPLAY, or null when it fails or the server has not
// answered within the connect deadline (EK_X_CONNECT_TIMEOUT_MS, 15 s by
// default), with which display and why in *why: DISPLAY is not set, the
// connection was refused, or no answer came in time.
// A connection it opened that breaks asks a stop (ekos::RaiseStop with
// StopCause::kDisplayLost); without stop handlers the program ends with 1,
// as Xlib ends it.
Display* OpenDisplayWithin(std::string* why = nullptr);
// A connection broke: every call on it fails at once; the host's threads stop
// using it.
bool ConnectionLost();

// UTF-16 <-> UTF-8; unpaired surrogates and broken sequences become U+FFFD.
std::string Utf8(const std::u16string& text);
std::u16string Utf16(const char* text, size_t size);

// The host's connection. A reader thread takes every event; other threads
// hold a ConnectionLock around their Xlib calls. Its release wakes the reader,
// since a reply read by another thread can leave events queued in Xlib that
// poll() on the socket does not see.
struct Connection {
  Display* display = nullptr;
  int wake = -1;  // eventfd the reader polls
  // The atoms of every part, interned together when the host starts (one
  // round trip instead of one per atom).
  std::map<std::string, Atom, std::less<>> atoms;
  void Wake() const;
  // The atom of that name: from the table, else interned on its own.
  Atom AtomNamed(const char* name) const;
};

// Fills the table with the atoms of the names in one request and its reply.
void InternAtoms(Connection& c, const std::vector<const char*>& names);

class ConnectionLock {
 public:
  explicit ConnectionLock(const Connection& c);
  ~ConnectionLock();
  ConnectionLock(const ConnectionLock&) = delete;
  ConnectionLock& operator=(const ConnectionLock&) = delete;

 private:
  const Connection& c_;
};

// A window property read whole: its type, format (8, 16, 32) and items (for
// format 32 each item is a long, as Xlib hands them out). False when absent.
struct Property {
  Atom type = None;
  int format = 0;
  std::vector<unsigned char> bytes;  // format 8: the bytes; 32: longs
  size_t items = 0;
};
bool ReadProperty(Display* d, ::Window w, Atom property, bool remove, Property* out);

// A host part fed by the reader thread.
class Part {
 public:
  virtual ~Part() = default;
  // Takes the event when it is the part's.
  virtual bool OnEvent(const XEvent& e) = 0;
  // Due work between events; milliseconds until the next, or -1 for none.
  virtual int Tick() { return -1; }
};

// The CLIPBOARD selection served from the clipboard store, which it bridges.
std::unique_ptr<Part> MakeClipboard(const Connection& c);
// How long a clipboard read waits for another program's answer (2 s by
// default); tests whose other program runs on a loaded machine raise it.
void SetClipboardAnswerTime(std::chrono::milliseconds time);

// XDND drops onto windows that accept files.
class DragDrop : public Part {
 public:
  // Marks a top-level X window as a drop target or not.
  virtual void SetAware(::Window w, bool aware) = 0;
};
std::unique_ptr<DragDrop> MakeDragDrop(const Connection& c);

// The file names of a text/uri-list: local "file:" URIs percent-decoded; other
// schemes, other hosts, relative and broken entries skipped.
std::vector<std::string> FilesOfUriList(const std::string& list, const std::string& hostName);

// A modal box on its own connection, over the owner's X window (0: centred on
// the screen). Without a display the text goes to stderr. Answers IDOK.
int32_t ShowBox(::Window owner, const std::u16string& text, const std::u16string& caption);

}  // namespace ekos::x11
