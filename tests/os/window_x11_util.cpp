/*
 * Reads and serves X11 selections for tests, with both ends of the exchange here. ReadSelection
 * opens its own connection, asks the current owner to convert the selection and collects the reply
 * from a window property, whole or in pieces. SelectionOwner claims a selection and answers
 * requests on a thread that runs Serve, which hands each request to Answer and feeds long
 * transfers piece by piece. The constructor uses the connection before the thread starts and the
 * destructor after it is joined, so two threads never share it.
 */
#include "tests/os/window_x11_util.h"

#include "tests/common/ek_test_window_host.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <algorithm>
#include <vector>

namespace EkTest {

namespace {

// Larger data goes out incrementally: exactly 65536 bytes still fit in one property, 65537 do not.
constexpr size_t kPiece = 64 * 1024;

Atom A(Display* d, const char* name) { return XInternAtom(d, name, False); }

// Waits for an event of the connection for at most the time left.
bool NextEvent(Display* d, std::chrono::steady_clock::time_point until, XEvent* e) {
  // XPending also flushes queued requests and counts events already read, which poll on the socket
  // alone would miss. A queued event is returned even when the deadline has passed.
  while (!XPending(d)) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{ConnectionNumber(d), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(std::min<int64_t>(left.count(), 50)));
  }
  XNextEvent(d, e);
  return true;
}

}  // namespace

// Reads and deletes the property in one request. The deletion matters in an incremental transfer,
// where it tells the owner to write the next piece.
bool TakeProperty(Display* d, ::Window w, Atom property, std::string* bytes, Atom* type) {
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, property, 0, 0x7FFFFFF, True, AnyPropertyType, type, &format, &count, &after, &data) !=
          Success ||
      *type == None) {
    if (data) XFree(data);
    return false;
  }
  // Xlib returns format 32 items as longs, so where long has 8 bytes one item yields 8 bytes here,
  // not 4.
  size_t unit = format == 8 ? 1 : format == 16 ? sizeof(short) : sizeof(long);
  bytes->assign(reinterpret_cast<const char*>(data), count * unit);
  XFree(data);
  return true;
}

bool ReadSelection(const char* selection, const char* target, std::string* bytes, std::string* typeName) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  // Must precede the conversion request, or notifications of incremental pieces could be missed.
  XSelectInput(d, w, PropertyChangeMask);
  Atom property = A(d, "PEER_DATA"), incr = A(d, "INCR");
  XConvertSelection(d, A(d, selection), A(d, target), property, w, CurrentTime);
  XFlush(d);
  // Only a guard: a refusal answers at once.
  auto until = std::chrono::steady_clock::now() + EkTest::kWaitGuard;
  bool incremental = false, ok = false, done = false;
  Atom type = None;
  bytes->clear();
  XEvent e;
  while (!done && NextEvent(d, until, &e)) {
    // The owner's first write also raises a PropertyNotify, but it is ignored because incremental
    // is still false until this reply has been read.
    if (e.type == SelectionNotify && !incremental) {
      std::string piece;
      if (e.xselection.property == None || !TakeProperty(d, w, property, &piece, &type)) {
        done = true;
      } else if (type == incr) {
        incremental = true;
      } else {
        *bytes = piece;
        ok = done = true;
      }
    } else if (e.type == PropertyNotify && incremental && e.xproperty.atom == property &&
               e.xproperty.state == PropertyNewValue) {
      std::string piece;
      if (!TakeProperty(d, w, property, &piece, &type)) continue;
      // A zero-length piece marks the end of the transfer. If the guard expires earlier, the
      // result is false and bytes holds only the pieces received so far.
      if (piece.empty()) ok = done = true;
      *bytes += piece;
    }
  }
  if (ok && typeName) {
    char* name = XGetAtomName(d, type);
    *typeName = name ? name : "";
    if (name) XFree(name);
  }
  XDestroyWindow(d, w);
  XCloseDisplay(d);
  return ok;
}

SelectionOwner::SelectionOwner(const std::string& selection, std::map<std::string, std::string> offered, bool manager)
    : manager_(manager) {
  d_ = XOpenDisplay(nullptr);
  w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
  Atom s = A(d_, selection.c_str());
  for (auto& [target, bytes] : offered) offered_[s][A(d_, target.c_str())] = bytes;
  XSetSelectionOwner(d_, s, w_, CurrentTime);
  // Waits until the server has processed the claim, so another connection can request the
  // selection as soon as the constructor returns.
  XSync(d_, False);
  thread_ = std::thread([this] { Serve(); });
}

SelectionOwner::~SelectionOwner() {
  stop_ = true;
  thread_.join();
  XCloseDisplay(d_);
}

void SelectionOwner::Serve() {
  while (!stop_) {
    XEvent e;
    // The short deadline lets the loop look at stop_ again about every 20 ms when idle, which
    // bounds the wait in the destructor's join.
    if (!NextEvent(d_, std::chrono::steady_clock::now() + std::chrono::milliseconds(20), &e)) continue;
    if (e.type == SelectionRequest) {
      Answer(e.xselectionrequest);
    } else if (e.type == SelectionClear) {
      offered_.erase(e.xselectionclear.selection);
    } else if (e.type == PropertyNotify && e.xproperty.state == PropertyDelete) {
      // The requestor deleting the property asks for more. For 150000 bytes the writes are 65536,
      // 65536, 18928 and finally 0, which ends the transfer and drops its entry.
      auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
        return t.requestor == e.xproperty.window && t.property == e.xproperty.atom;
      });
      if (it == transfers_.end()) continue;
      size_t n = std::min(kPiece, it->bytes.size() - it->offset);
      XChangeProperty(d_, it->requestor, it->property, it->type, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(it->bytes.data() + it->offset), static_cast<int>(n));
      it->offset += n;
      if (n == 0) transfers_.erase(it);
      XFlush(d_);
    }
  }
}

void SelectionOwner::Answer(const XSelectionRequestEvent& r) {
  // Older clients may send no property; by convention the target atom then names it.
  Atom property = r.property != None ? r.property : r.target;
  bool ok = false;
  auto offered = offered_.find(r.selection);
  if (manager_ && r.target == A(d_, "SAVE_TARGETS")) {
    std::string text;
    // Copies the text while the previous owner still holds the clipboard, then takes ownership
    // with the data already in place. Only UTF8_STRING is kept.
    if (ReadSelection("CLIPBOARD", "UTF8_STRING", &text)) {
      Atom clipboard = A(d_, "CLIPBOARD");
      offered_[clipboard][A(d_, "UTF8_STRING")] = text;
      XSetSelectionOwner(d_, clipboard, w_, CurrentTime);
      saved_ = ok = true;
    }
  } else if (offered != offered_.end() && r.target == A(d_, "TARGETS")) {
    std::vector<long> atoms{static_cast<long>(A(d_, "TARGETS"))};
    for (auto& [target, bytes] : offered->second) atoms.push_back(static_cast<long>(target));
    XChangeProperty(d_, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
    ok = true;
  } else if (offered != offered_.end() && offered->second.count(r.target)) {
    const std::string& bytes = offered->second[r.target];
    if (bytes.size() > kPiece) {
      // Deletions happen on the requestor's window, so Serve sees them only if this connection
      // selects its property events before the requestor can react.
      XSelectInput(d_, r.requestor, PropertyChangeMask);
      long size = static_cast<long>(bytes.size());
      XChangeProperty(d_, r.requestor, property, A(d_, "INCR"), 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&size), 1);
      transfers_.push_back(Transfer{r.requestor, property, r.target, bytes, 0});
    } else {
      XChangeProperty(d_, r.requestor, property, r.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    }
    ok = true;
  }
  XEvent n{};
  n.xselection.type = SelectionNotify;
  n.xselection.requestor = r.requestor;
  n.xselection.selection = r.selection;
  n.xselection.target = r.target;
  // None reports a refusal, on which ReadSelection gives up at once instead of waiting for its
  // guard.
  n.xselection.property = ok ? property : None;
  n.xselection.time = r.time;
  XSendEvent(d_, r.requestor, False, NoEventMask, &n);
  XFlush(d_);
}

}  // namespace EkTest
