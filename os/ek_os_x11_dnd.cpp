// XDND (version 5) drops: windows whose tree accepts files carry XdndAware;
// positions are answered with XdndStatus (copy of text/uri-list over a window
// that accepts files, else a refusal); a drop reads the source's
// text/uri-list, turns its local file URIs into paths and gives WM_DROPFILES
// at the drop point. XdndFinished goes back in every case.
#include "os/ek_os_window_backend.h"
#include "os/ek_os_window_script.h"
#include "os/ek_os_window_x11.h"
#include "os/ek_os_x11.h"

#include <X11/Xatom.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>

namespace ekos::x11 {

// Receives files dragged from other programs and hands them to the window under the pointer. An
// enter message records the source and whether it offers a URI list, position messages update the
// drop point and are answered, and a drop asks for the list through a selection conversion. Either
// the reply or the deadline in Tick ends that wait through Finish, which reports to the source and
// clears the drag. The list is parsed into local paths here, before delivery. The drag state
// belongs to the reader thread, while the set of accepting windows, which decides which top-level
// windows are marked as targets, has its own mutex.
std::vector<std::string> FilesOfUriList(const std::string& list, const std::string& hostName) {
  std::vector<std::string> files;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    std::string line = list.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The length test comes first, so the line is known to hold a character before line[0] is
    // read. The scheme is matched in any case.
    if (line.size() < 5 || line[0] == '#' || strncasecmp(line.c_str(), "file:", 5) != 0) continue;
    std::string rest = line.substr(5);
    if (rest.compare(0, 2, "//") == 0) {
      size_t slash = rest.find('/', 2);
      if (slash == std::string::npos) continue;
      std::string host = rest.substr(2, slash - 2);
      if (!host.empty() && strcasecmp(host.c_str(), "localhost") != 0 && host != hostName) continue;
      rest = rest.substr(slash);
    }
    if (rest.empty() || rest[0] != '/') continue;
    std::string path;
    bool bad = false;
    for (size_t i = 0; i < rest.size() && !bad; ++i) {
      if (rest[i] != '%') {
        path += rest[i];
        continue;
      }
      auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
      };
      // Both digits must lie inside the string, so "%4" at the end is broken. "%20" gives 2 and 0,
      // thus 32, a space.
      int hi = i + 2 < rest.size() ? hex(rest[i + 1]) : -1, lo = i + 2 < rest.size() ? hex(rest[i + 2]) : -1;
      if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) bad = true;  // broken escape, or a zero inside a name
      path += static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    // One bad escape drops the whole entry, including what was decoded before it; the other
    // entries are kept.
    if (!bad) files.push_back(path);
  }
  return files;
}

namespace {

using Clock = std::chrono::steady_clock;
// Without a deadline a silent source would leave reading_ set, and later drops would be refused.
constexpr auto kDropTime = std::chrono::seconds(2);
constexpr long kVersion = 5;

// The window of ours under a screen point that takes files there: it or its
// nearest ancestor with the accept-files flag.
Handle Acceptor(POINT p) {
  for (Handle h = winhost::OwnWindowFromPoint(p); h; h = GetParent(h)) {
    auto style = static_cast<uint32_t>(GetWindowLongPtr(h, GWL_STYLE));
    // Checked before the WS_CHILD test, so the top-level window itself can accept; the walk goes
    // no further than that window.
    if (static_cast<uint32_t>(GetWindowLongPtr(h, GWL_EXSTYLE)) & WS_EX_ACCEPTFILES) return h;
    if (!(style & WS_CHILD)) break;
  }
  return nullptr;
}

class Dnd final : public DragDrop {
 public:
  explicit Dnd(const Connection& c) : c_(c), d_(c.display) {
    ConnectionLock l(c_);
    auto atom = [&](const char* name) { return c_.AtomNamed(name); };
    aware_ = atom("XdndAware");
    enter_ = atom("XdndEnter");
    position_ = atom("XdndPosition");
    status_ = atom("XdndStatus");
    leave_ = atom("XdndLeave");
    drop_ = atom("XdndDrop");
    finished_ = atom("XdndFinished");
    selection_ = atom("XdndSelection");
    typeList_ = atom("XdndTypeList");
    copy_ = atom("XdndActionCopy");
    uriList_ = atom("text/uri-list");
    property_ = atom("EK_DROP");
    XSetWindowAttributes a{};
    a.override_redirect = True;
    // An unseen window that only serves as the requestor of the selection; override-redirect keeps
    // the window manager away from it.
    window_ = XCreateWindow(d_, DefaultRootWindow(d_), -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                            CWOverrideRedirect, &a);
    XFlush(d_);
    // The spare byte stays zero, so a cut name is still terminated. If the call fails, host_ stays
    // empty and only URIs with no host or "localhost" pass.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) == 0) host_ = name;
  }

  void SetAware(::Window w, bool aware) override {
    ConnectionLock l(c_);
    if (aware) {
      // Xlib takes format 32 data as an array of long, even where a long has 64 bits.
      long version = kVersion;
      XChangeProperty(d_, w, aware_, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&version), 1);
    } else {
      XDeleteProperty(d_, w, aware_);
    }
  }

  bool OnEvent(const XEvent& e) override {
    if (e.type == SelectionNotify && e.xselection.requestor == window_) {
      Read(e.xselection);
      return true;
    }
    if (e.type != ClientMessage || e.xclient.format != 32) return false;
    const XClientMessageEvent& m = e.xclient;
    auto source = static_cast<::Window>(m.data.l[0]);
    if (m.message_type == enter_) {
      drag_ = Drag{source, m.window, false, {}};
      // Bit 0 says the source has more than three types, with the full list in a property on its
      // window; the message itself carries up to three.
      if (m.data.l[1] & 1) {
        Property p;
        if (ReadProperty(d_, source, typeList_, false, &p) && p.format == 32) {
          const long* types = reinterpret_cast<const long*>(p.bytes.data());
          for (size_t i = 0; i < p.items; ++i) drag_.uris = drag_.uris || static_cast<Atom>(types[i]) == uriList_;
        }
      }
      for (int i = 2; i < 5; ++i) drag_.uris = drag_.uris || static_cast<Atom>(m.data.l[i]) == uriList_;
    } else if (m.message_type == position_) {
      // A position from a source that sent no enter starts a drag without a URI list, so it is
      // refused.
      if (source != drag_.source) drag_ = Drag{source, m.window, false, {}};
      drag_.point =
          POINT{static_cast<int32_t>((m.data.l[2] >> 16) & 0xFFFF), static_cast<int32_t>(m.data.l[2] & 0xFFFF)};
      bool accept = drag_.uris && Acceptor(drag_.point) != nullptr;
      // Bit 0 accepts. Bit 1 asks for further positions everywhere, and the empty rectangle agrees
      // with that, since the answer can change from one window to the next.
      Send(source, status_, m.window, (accept ? 1 : 0) | 2, 0, 0, accept ? static_cast<long>(copy_) : None);
    } else if (m.message_type == leave_) {
      if (source == drag_.source) drag_ = Drag{};
    } else if (m.message_type == drop_) {
      if (source != drag_.source || !drag_.uris || reading_ || !Acceptor(drag_.point)) {
        Send(source, finished_, m.window, 0, None);
        drag_ = Drag{};
      } else {
        reading_ = true;
        due_ = Clock::now() + kDropTime;
        // Removes what an earlier reply may have left, so that it cannot be taken for this one.
        XDeleteProperty(d_, window_, property_);
        // Uses the time stamp from the drop message, so the request refers to the selection as it
        // was at the drop.
        XConvertSelection(d_, selection_, uriList_, property_, window_, static_cast<Time>(m.data.l[2]));
        XFlush(d_);
      }
    } else {
      return false;
    }
    return true;
  }

  int Tick() override {
    if (!reading_) return -1;
    // Rounds down to whole milliseconds, so a remainder under one already counts as expired.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due_ - Clock::now()).count();
    if (left > 0) return static_cast<int>(left);
    Finish(false);  // the source did not answer
    return -1;
  }

 private:
  struct Drag {
    ::Window source = 0;
    ::Window target = 0;
    bool uris = false;
    POINT point;
  };

  void Read(const XSelectionEvent& e) {
    // A reply that comes after the deadline is ignored, since Finish has already answered the
    // source.
    if (!reading_) return;
    bool done = false;
    Property p;
    // A property of None means the source could not convert. Reading also deletes the property.
    if (e.property != None && ReadProperty(d_, window_, e.property, true, &p) && p.format == 8) {
      std::string list(p.bytes.begin(), p.bytes.end());
      std::vector<std::u16string> files;
      for (const std::string& f : FilesOfUriList(list, host_)) files.push_back(Utf16(f.data(), f.size()));
      // A list without one usable local file counts as a failed drop.
      done = !files.empty() && script::DropFiles(drag_.point, files);
    }
    Finish(done);
  }

  void Finish(bool done) {
    // Must come before the reset below, which clears the source and target it needs.
    Send(drag_.source, finished_, drag_.target, done ? 1 : 0, done ? static_cast<long>(copy_) : None);
    reading_ = false;
    drag_ = Drag{};
  }

  void Send(::Window to, Atom type, ::Window from, long l1, long l2, long l3 = 0, long l4 = 0) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = to;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    // XDND expects the sender's own window first, which for these answers is the window the source
    // addressed.
    e.xclient.data.l[0] = static_cast<long>(from);
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    // With an empty event mask the server delivers to the client that created the window.
    XSendEvent(d_, to, False, NoEventMask, &e);
    XFlush(d_);
  }

  const Connection& c_;
  Display* d_;
  ::Window window_ = 0;
  std::string host_;
  Atom aware_, enter_, position_, status_, leave_, drop_, finished_, selection_, typeList_, copy_, uriList_, property_;
  // Reader thread only.
  Drag drag_;
  bool reading_ = false;
  Clock::time_point due_;
};

}  // namespace

std::unique_ptr<DragDrop> MakeDragDrop(const Connection& c) { return std::make_unique<Dnd>(c); }

}  // namespace ekos::x11

namespace ekos::winhost {

// A top-level X window is a drop target while a window in its tree takes files.
void X11::NoteAcceptor(Handle h) {
  Handle top = h;
  while (top && IsChild(top)) top = GetParent(top);
  bool accepts = (static_cast<uint32_t>(GetWindowLongPtr(h, GWL_EXSTYLE)) & WS_EX_ACCEPTFILES) != 0;
  ::Window x = top ? XOf(top) : 0;
  bool aware = false, was = false;
  {
    std::lock_guard<std::mutex> g(lock_);
    // Compares the state before and after the change, so the property is touched only when the
    // tree's answer changes. With two accepting windows in one tree, removing the first changes
    // nothing; removing the second clears the mark.
    for (const auto& [handle, topX] : acceptors_) was = was || (topX == x && x);
    if (accepts && x)
      acceptors_[h] = x;
    else
      acceptors_.erase(h);
    for (const auto& [handle, topX] : acceptors_) aware = aware || (topX == x && x);
  }
  // Runs after lock_ is released, because SetAware takes the connection lock.
  if (x && aware != was) dnd_->SetAware(x, aware);
}

}  // namespace ekos::winhost
