// The X11 window host's back end, one class whose members are split by concern:
// the connection, its reader thread and the window manager
// (ek_os_window_x11.cpp), mapping and placement (_place), input and focus
// (_input), surfaces (_paint) and drop targets (ek_os_x11_dnd.cpp). The
// clipboard, drops and message boxes are parts of their own (ek_os_x11.h).
// Private to os/.
#pragma once

#include "os/ek_os_region.h"
#include "os/ek_os_window_backend.h"
#include "os/ek_os_window_script.h"
#include "os/ek_os_x11.h"

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <atomic>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ekos::winhost {

using x11::Utf16;
using x11::Utf8;

// The MIT-SHM major opcode, and whether a request of it failed.
extern std::atomic<int> shmOpcode;
extern std::atomic<bool> shmFailed;

bool IsChild(Handle h);

class X11 final : public Backend {
 public:
  // stop and wake: the reader's eventfds, taken over.
  X11(Display* display, int32_t depth, int stop, int wake);
  ~X11() override;

  std::string Kind() const override { return "x11"; }
  std::vector<script::Monitor> Monitors() override { return FindMonitors(); }
  double Scale() override { return FindScale(); }
  bool Minimizes() override { return minimizes_; }
  void Answer(Handle h, LPARAM time) override;
  bool PointerNow(POINT* p) override;

  // Mapping and placement.
  void WindowCreated(Handle h) override;
  void WindowChanged(Handle h) override;
  void WindowDestroyed(Handle h) override;
  bool BeginMove(Handle h, POINT p) override;
  void CancelMove(Handle h) override;
  // Surfaces.
  void Present(Handle h, const RECT& rect) override;
  // Input and focus.
  void Activated(Handle h) override;
  void CursorChanged(Handle cursor) override;
  void PointerMoved(POINT p) override;
  Hit WindowAt(POINT p, Handle* window) override;
  bool ForeignWindow(Handle h, std::u16string* title) override;
  bool KeyDown(int32_t vk) override;
  void CaptureChanged() override { SyncGrab(); }
  // Message boxes.
  int32_t ShowMessageBox(Handle owner, const std::u16string& text, const std::u16string& caption, uint32_t) override;

 private:
  // The conversation with a window manager about one window's place. We ask
  // for places by moving the window; a manager answers each ask late, by a
  // synthetic ConfigureNotify, and may put the window elsewhere.
  struct Placement {
    // What was asked last: the window's place, and the serial of the request.
    RECT asked{};
    unsigned long serial = 0;
    // Places asked before it, the last of them maybe answered already: a
    // manager answers late, one answer per ask, and tells the place it holds
    // again when it rereads the window's hints. Until it answers the last ask
    // (tells the window at asked), telling one of these is no news.
    std::vector<RECT> awaited;
    // Set only while the core takes a place the manager chose (a fullscreen,
    // a tiling layout; see FollowingManager): the moves that come back
    // through the core are not asked for again.
    bool following = false;
    // A manager may map a window off the place asked for (see MapAnswered).
    // What is awaited of the map: nothing; the manager's first answer to it;
    // the answer to the place asked for once more.
    enum class MapCheck { Settled, FirstAnswer, AskedAgain };
    MapCheck check = MapCheck::Settled;
    POINT mapAsked{};  // where the window was mapped
    POINT mapShift{};  // how far off the manager put it

    bool Moves(const RECT& r) const { return asked.left != r.left || asked.top != r.top; }
    // Takes what the manager told of the window, its place and size, or
    // (sizeOnly) its size alone: true when it is no news, the place asked for
    // or one awaited.
    bool Known(const RECT& told, bool sizeOnly);
  };

  struct Entry {
    ::Window x = 0;
    XIC ic = nullptr;
    Placement place;
    bool shaped = false;
    Region shape;                    // what the server was given
    bool tool = false;               // WS_EX_TOOLWINDOW
    std::optional<WindowRole> role;  // the type the server was given
    bool menu = false;               // override-redirect
    bool framed = false;             // a window manager's frame holds it
    // Serials of our first unmap since the last map, and of that map: the
    // focus leaving a window we had unmapped only reverted, however soon the
    // window is shown again.
    unsigned long unmapped = 0, mapped = 0;
    void Unmapping(unsigned long serial) {
      if (mapped >= unmapped) unmapped = serial;
    }
    bool UnmappedAt(unsigned long serial) const {
      return unmapped != 0 && serial >= unmapped && (mapped <= unmapped || serial < mapped);
    }
    std::optional<long> functions;  // the _MOTIF_WM_HINTS functions the server was given
    // The core's focus when the keyboard left for another program: it gets
    // the keys again when the keyboard comes back.
    Handle focusLeft = nullptr;
  };

  // What the core holds of a top-level window, read before the host's locks.
  struct Wanted {
    RECT rect{};
    bool visible = false;  // shown and not minimised
    bool iconic = false;
    bool active = false;
    bool menu = false;  // a menu or a tooltip: no manager's
    bool minimizable = false;
    WindowRole role{};
    ::Window owner = 0;  // the top-level window it belongs to
    std::string name;
    SIZE minimal{}, maximal{};
    std::vector<Handle> order;  // the shown top-level windows, topmost first
  };

  // A shared-memory image of a surface's size.
  struct Shared {
    XShmSegmentInfo info{};
    XImage* image = nullptr;
  };

  static unsigned Extent(int32_t v) { return v > 0 ? static_cast<unsigned>(v) : 1u; }

  // The connection, its reader thread and the window manager (ek_os_window_x11.cpp).
  bool ManagerRuns();
  // Whether a running window manager lists every atom in _NET_SUPPORTED.
  bool ManagerSupports(std::initializer_list<Atom> what);
  ::Window XOf(Handle h);
  Handle HandleOf(::Window x);
  void Read();
  void Dispatch(XEvent& e);
  bool ManagerActivates() { return ManagerSupports({activeWindow_}); }
  // Looks anew whether a manager that iconifies windows and keeps them runs
  // (connection locked). Listing hidden windows alone is no promise: a tiling
  // manager may list them and ignore every request to iconify; one that does
  // iconify names the minimise action among what it supports.
  void FindMinimizes() { minimizes_ = ManagerSupports({netHidden_, conn_.AtomNamed("_NET_WM_ACTION_MINIMIZE")}); }

  // Mapping and placement (ek_os_window_x11_place.cpp).
  Wanted WantedOf(Handle h);
  // Each of what WindowChanged tells the server (both locks held).
  void TypeLocked(Entry& e, ::Window x, const Wanted& w);
  void FunctionsLocked(Entry& e, ::Window x, const Wanted& w);
  void AskPlaceLocked(Entry& e, const Wanted& w);
  void MoveLocked(Entry& e, ::Window x, const Wanted& w, bool moved, bool unmapped);
  void HintsLocked(const Entry& e, ::Window x, const Wanted& w);
  void ShowLocked(Entry& e, ::Window x, const Wanted& w, bool unmapped);
  void RestackLocked(const std::vector<Handle>& order);
  void SendMoveResizeLocked(::Window x, POINT p, long action);
  int WatchHandedMove();
  std::u16string TitleOf(::Window x);
  void SetIcon(::Window x, Handle icon);
  std::vector<script::Monitor> FindMonitors();
  double FindScale();
  void Reshape(Handle h, ::Window x, const RECT& r);
  void StateChanged(Handle h, const XPropertyEvent& e);
  void Configured(Handle h, const XConfigureEvent& e);
  bool MapAnswered(Handle h, const XConfigureEvent& e);
  bool FrameExtentsTold(::Window x);
  void Mapped(Handle h, ::Window x);
  void SetFollowing(Handle h, bool on);
  // For its scope, the window's moves are the manager's, not the program's:
  // a guard against the core's move coming back as a request.
  class FollowingManager {
   public:
    FollowingManager(X11& host, Handle h) : host_(host), h_(h) { host_.SetFollowing(h_, true); }
    ~FollowingManager() { host_.SetFollowing(h_, false); }
    FollowingManager(const FollowingManager&) = delete;
    FollowingManager& operator=(const FollowingManager&) = delete;

   private:
    X11& host_;
    Handle h_;
  };

  // Input, focus and the pointer (ek_os_window_x11_input.cpp).
  void ForgetForeign(::Window x);
  void FocusChanged(Handle h, const XFocusChangeEvent& e);
  void SyncGrab();
  void GrabLost(const XCrossingEvent& e);
  void Key(XKeyEvent& k);
  void MovedTo(int x, int y, unsigned long serial);
  unsigned ServerMask();
  void TakeModifiers(unsigned mask);

  // Surfaces shown in the windows (ek_os_window_x11_paint.cpp).
  void ForgetSurface(Handle h);
  bool ProbeShared();
  bool MakeShared(int32_t width, int32_t height, Shared* out);
  void DropShared(Shared* shared);
  void Put(Handle h, ::Window x, const RECT& rect, int32_t dx, int32_t dy);
  void Exposed(Handle h, ::Window x, const RECT& area);

  // Drop targets (ek_os_x11_dnd.cpp).
  void NoteAcceptor(Handle h);

  Display* display_;
  int32_t depth_;
  int screen_ = 0;
  ::Window root_ = 0;
  Visual* visual_ = nullptr;
  Atom deleteWindow_ = 0, protocols_ = 0, motifHints_ = 0, netName_ = 0, utf8_ = 0, activeWindow_ = 0;
  Atom wmState_ = 0, netState_ = 0, netHidden_ = 0, netMaxVert_ = 0, netMaxHorz_ = 0, netIcon_ = 0;
  int stop_ = -1;
  std::atomic<bool> minimizes_{false};  // FindMinimizes' last answer
  std::mutex lock_;                     // taken before the connection's lock, never while holding it
  std::map<ekos::Handle, Entry> windows_;
  std::map<::Window, ekos::Handle> handles_;
  std::map<ekos::Handle, ::Window> acceptors_;  // windows that take files -> their top-level X window
  std::vector<ekos::Handle> children_;          // child windows, in the order they were made
  std::map<::Window, int> ownFocus_;            // focus requests of ours whose FocusIn is still to come
  unsigned long lastUnmap_ = 0;                 // serial of our last unmap or destroy of a window
  ekos::Handle handedMove_ = nullptr;           // the window whose move the manager was asked to take
  // How far off the place asked for the manager maps a window (see
  // MapAnswered): windows are mapped that much up and left. Under lock_.
  POINT mapShift_{};
  std::map<::Window, ekos::Handle> foreign_;  // other programs' windows WindowAt named
  std::map<ekos::Handle, ::Window> foreignX_;
  bool shapes_ = false;  // the server has the SHAPE extension
  XIM im_ = nullptr;     // the input method, when one opens
  bool shared_ = false;  // the server takes images through shared memory
  std::mutex putLock_;
  std::map<ekos::Handle, Shared> segments_;  // per surface, under putLock_
  ::Cursor cursor_ = 0;                      // the current cursor, under lock_
  std::mutex grabLock_;
  ::Window grabbed_ = 0;          // the window holding our pointer grab
  unsigned long grabSerial_ = 0;  // serial of the grab request
  std::mutex warpLock_;
  unsigned long warpSerial_ = 0;  // the program's last pointer warp: its serial and where it went
  POINT warpTarget_;
  unsigned serverModifiers_ = 0;  // Shift, Ctrl and Alt as the server last held them (reader thread)
  x11::Connection conn_;
  std::unique_ptr<x11::Part> clipboard_;
  std::unique_ptr<x11::DragDrop> dnd_;
  std::thread reader_;
};

}  // namespace ekos::winhost
