// The window host: Win32-shaped windows, window classes and per-thread message
// queues, painting into a 32-bit surface per window, timers, focus, capture,
// monitors and dropped files. One host serves the process; it is chosen once,
// at the first call or by InstallWindowHost, from EK_WINDOW_HOST ("headless" or
// "x11"; unset: x11 when DISPLAY is set, else headless).
//
// Every window belongs to the thread that created it, and only that thread
// runs its procedure. PostMessage, PostThreadMessage and InvalidateRect may be
// called from any thread and wake a GetMessage blocked on the owner's queue.
// Messages that Win32 sends (WM_CREATE, WM_DESTROY, WM_SIZE, WM_SETFOCUS,
// WM_KILLFOCUS, WM_CAPTURECHANGED, SendMessage) enter the procedure at once on
// the owner thread; from any other thread they are queued ahead of the
// owner's posted messages and the call returns 0 without waiting.
//
// All windows are borderless: a window's rectangle is its client area.
// Rectangles here are Win32 rectangles (right and bottom exclusive).
#pragma once

#include <cstdint>
#include <string>

namespace ekos {

class Region;

using Handle = void*;  // windows, monitors, dropped-file sets, device contexts
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

struct POINT {
  int32_t x = 0;
  int32_t y = 0;
};

struct SIZE {
  int32_t cx = 0;
  int32_t cy = 0;
};

struct RECT {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

struct Msg {
  Handle hwnd = nullptr;
  uint32_t message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  uint32_t time = 0;  // timeGetTime when the message was taken
  POINT pt;           // pointer position in screen coordinates at that time
};

using WndProc = LRESULT (*)(Handle hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);

struct WndClass {
  uint32_t style = 0;
  WndProc proc = nullptr;
  Handle instance = nullptr;
  Handle icon = nullptr;
  Handle cursor = nullptr;
  Handle background = nullptr;
  const char16_t* className = nullptr;
};

// What WM_CREATE's lParam points to.
struct CreateStruct {
  void* createParams;
  Handle instance;
  uintptr_t id;
  Handle parent;
  int32_t cy, cx, y, x;
  uint32_t style;
  const char16_t* name;
  const char16_t* className;
  uint32_t exStyle;
};

struct PaintStruct {
  Handle hdc = nullptr;  // from the device-context hooks; null without them
  bool erase = false;
  RECT rcPaint;
};

struct MonitorInfo {
  RECT rcMonitor;
  RECT rcWork;
  uint32_t dwFlags = 0;  // MONITORINFOF_PRIMARY
};

struct TrackMouseEventInfo {
  uint32_t dwFlags = 0;  // TME_LEAVE, TME_CANCEL
  Handle hwndTrack = nullptr;
  uint32_t dwHoverTime = 0;
};

// Messages.
constexpr uint32_t WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005,
                   WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008, WM_PAINT = 0x000F, WM_CLOSE = 0x0010, WM_QUIT = 0x0012,
                   WM_ERASEBKGND = 0x0014, WM_HELP = 0x0053, WM_STYLECHANGING = 0x007C, WM_STYLECHANGED = 0x007D,
                   WM_NCHITTEST = 0x0084, WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102,
                   WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105, WM_SYSCHAR = 0x0106, WM_TIMER = 0x0113,
                   WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202, WM_LBUTTONDBLCLK = 0x0203,
                   WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205, WM_RBUTTONDBLCLK = 0x0206, WM_MBUTTONDOWN = 0x0207,
                   WM_MBUTTONUP = 0x0208, WM_MBUTTONDBLCLK = 0x0209, WM_MOUSEWHEEL = 0x020A, WM_SIZING = 0x0214,
                   WM_CAPTURECHANGED = 0x0215, WM_DROPFILES = 0x0233, WM_MOUSELEAVE = 0x02A3, WM_USER = 0x0400;

// Class and window styles.
constexpr uint32_t CS_VREDRAW = 0x0001, CS_HREDRAW = 0x0002, CS_DBLCLKS = 0x0008, CS_PARENTDC = 0x0080;
constexpr uint32_t WS_POPUP = 0x80000000u, WS_CHILD = 0x40000000u, WS_MINIMIZE = 0x20000000u, WS_VISIBLE = 0x10000000u,
                   WS_CLIPSIBLINGS = 0x04000000u, WS_MAXIMIZE = 0x01000000u, WS_SYSMENU = 0x00080000u,
                   WS_MINIMIZEBOX = 0x00020000u;
constexpr uint32_t WS_EX_ACCEPTFILES = 0x00000010u, WS_EX_TOOLWINDOW = 0x00000080u;

// Window longs.
constexpr int32_t GWLP_WNDPROC = -4, GWLP_HWNDPARENT = -8, GWLP_ID = -12, GWL_STYLE = -16, GWL_EXSTYLE = -20,
                  GWLP_USERDATA = -21;

// ShowWindow commands and WM_SIZE kinds.
constexpr int32_t SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_MAXIMIZE = 3, SW_SHOWNOACTIVATE = 4, SW_SHOW = 5, SW_MINIMIZE = 6,
                  SW_SHOWNA = 8, SW_RESTORE = 9;
constexpr WPARAM SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2;

// SetWindowPos flags.
constexpr uint32_t SWP_NOSIZE = 0x0001, SWP_NOMOVE = 0x0002, SWP_NOZORDER = 0x0004, SWP_NOACTIVATE = 0x0010,
                   SWP_SHOWWINDOW = 0x0040, SWP_HIDEWINDOW = 0x0080;

// Message retrieval, mouse tracking, monitors, system parameters.
constexpr uint32_t PM_NOREMOVE = 0x0000, PM_REMOVE = 0x0001;
constexpr uint32_t TME_LEAVE = 0x00000002u, TME_CANCEL = 0x80000000u;
constexpr uint32_t MONITOR_DEFAULTTONULL = 0, MONITOR_DEFAULTTOPRIMARY = 1, MONITOR_DEFAULTTONEAREST = 2;
constexpr uint32_t MONITORINFOF_PRIMARY = 1;
constexpr uint32_t SPI_GETWORKAREA = 0x0030;

// Mouse and key state in the wParam of mouse and wheel messages, from the
// moment the pointer moved, a button went down or up, or the wheel turned.
constexpr WPARAM MK_LBUTTON = 0x0001, MK_RBUTTON = 0x0002, MK_SHIFT = 0x0004, MK_CONTROL = 0x0008, MK_MBUTTON = 0x0010,
                 MK_ALT = 0x0100;

// Key messages (WM_KEYDOWN to WM_SYSCHAR) carry in lParam the Shift, Ctrl
// and Alt state of the moment their key went down or up, however late they
// are handled.
constexpr LPARAM KF_ALTSTATE = LPARAM{1} << 29, KF_SHIFTSTATE = LPARAM{1} << 48, KF_CONTROLSTATE = LPARAM{1} << 49;

// Virtual keys.
constexpr uint32_t VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04, VK_BACK = 0x08, VK_TAB = 0x09,
                   VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_ESCAPE = 0x1B,
                   VK_SPACE = 0x20, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_DELETE = 0x2E,
                   VK_F1 = 0x70, VK_F4 = 0x73, VK_F10 = 0x79, VK_PACKET = 0xE7;

// Message boxes.
constexpr uint32_t MB_OK = 0x0000, MB_OKCANCEL = 0x0001, MB_YESNO = 0x0004, MB_ICONERROR = 0x0010,
                   MB_ICONQUESTION = 0x0020, MB_ICONEXCLAMATION = 0x0030, MB_ICONINFORMATION = 0x0040;
constexpr int32_t IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7;

constexpr uint32_t WHEEL_DELTA = 120;

// Packing of pointer positions and sizes into lParam, and the wheel delta of wParam.
constexpr LPARAM MakeLParam(int32_t low, int32_t high) {
  return static_cast<LPARAM>((static_cast<uint32_t>(low) & 0xFFFFu) | ((static_cast<uint32_t>(high) & 0xFFFFu) << 16));
}
constexpr int32_t GetXLParam(LPARAM l) { return static_cast<int16_t>(static_cast<uint32_t>(l) & 0xFFFFu); }
constexpr int32_t GetYLParam(LPARAM l) { return static_cast<int16_t>((static_cast<uint32_t>(l) >> 16) & 0xFFFFu); }
constexpr int32_t GetWheelDelta(WPARAM w) { return static_cast<int16_t>((static_cast<uint32_t>(w) >> 16) & 0xFFFFu); }

// Host choice. Kind: "headless" or "x11". False, with the reason in *error,
// when the kind is unknown or not built, or when another host was chosen
// before. Installing the host that is already installed succeeds.
bool InstallWindowHost(const std::string& kind, std::string* error = nullptr);
// The installed host's kind; chooses it from the environment when none is
// installed yet (a host that cannot be installed then ends the process with a
// message on stderr).
std::string WindowHostKind();
// Whether a minimised window can come back: the display has a window manager
// that iconifies windows and keeps them for the user to restore (always on the
// headless host). Without one a minimised window would be lost for good.
bool MinimizedWindowsComeBack();

// Identifier of the calling thread, as PostThreadMessage takes it; never 0.
uint32_t GetCurrentThreadId();

// Classes.
uint16_t RegisterClass(const WndClass& wc);  // 0 when the name is taken or missing
bool UnregisterClass(const char16_t* className, Handle instance);
// The program's icons come from the layer that holds its resources, which
// installs a loader (null: none; a new loader forgets the icons loaded). Each
// icon is loaded once and then shared. Null when there is no such icon.
using IconLoader = Handle (*)(Handle instance, uintptr_t resourceId);
void SetIconLoader(IconLoader loader);
Handle LoadIcon(Handle instance, uintptr_t resourceId);
// The program's name and class for the desktop (WM_CLASS on X11, for example
// "eksetup" and "EkSetup"), given to the top-level windows made from now on;
// empty: none.
void SetApplicationClass(const std::string& instance, const std::string& className);

// Windows. parent: the parent of a WS_CHILD window, else the owner (or null).
// id: the control id of a child (GWLP_ID). Sends WM_CREATE; -1 from it
// destroys the window and gives null.
Handle CreateWindowEx(uint32_t exStyle, const char16_t* className, const char16_t* title, uint32_t style, int32_t x,
                      int32_t y, int32_t width, int32_t height, Handle parent, uintptr_t id, Handle instance,
                      void* createParam);
// Owner thread only. Destroys owned and child windows first, sends WM_DESTROY,
// and drops the window's posted messages, timers and update region.
bool DestroyWindow(Handle hwnd);
bool IsWindow(Handle hwnd);                    // also for a live window of another program from WindowFromPoint
Handle SetParent(Handle hwnd, Handle parent);  // returns the former parent or owner
Handle GetParent(Handle hwnd);
intptr_t GetWindowLongPtr(Handle hwnd, int32_t index);
intptr_t SetWindowLongPtr(Handle hwnd, int32_t index, intptr_t value);  // returns the former value
uint32_t GetWindowThreadId(Handle hwnd);
bool IsWindowVisible(Handle hwnd);  // its own and every ancestor's WS_VISIBLE
bool IsIconic(Handle hwnd);
bool IsZoomed(Handle hwnd);
bool ShowWindow(Handle hwnd, int32_t command);  // returns whether it was visible before
bool SetWindowPos(Handle hwnd, Handle insertAfter, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags);
bool MoveWindow(Handle hwnd, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);
bool GetWindowRect(Handle hwnd, RECT* rect);  // screen coordinates
bool GetClientRect(Handle hwnd, RECT* rect);
bool SetWindowText(Handle hwnd, const char16_t* text);
// Characters copied; another program's window (from WindowFromPoint) gives its title.
int32_t GetWindowText(Handle hwnd, char16_t* buffer, int32_t capacity);
int32_t GetWindowTextLength(Handle hwnd);
// The window's shape in window coordinates (copied; null removes it). Hit
// testing and mouse input honour it.
bool SetWindowRgn(Handle hwnd, const Region* region, bool redraw);
// The sizes a window manager may give the window (what a window answers to
// WM_GETMINMAXINFO on Win32); extents below 1 are taken as 1. A display sees
// them only when they change.
bool SetWindowSizeLimits(Handle hwnd, SIZE minimal, SIZE maximal);
// 1 x 1 and INT32_MAX each until set.
bool GetWindowSizeLimits(Handle hwnd, SIZE* minimal, SIZE* maximal);
// What a top-level window is to a display's window manager: a normal window
// it frames and places, a dialog it keeps above its owner, or a menu or a
// tooltip it leaves alone (the program places it and keeps its keyboard). The core itself does
// not use it; a display sees it only when it changes. Normal and no owner
// until set.
enum class WindowRole : uint8_t { Normal, Dialog, PopupMenu, DropDownMenu, Tooltip, ModalDialog };
bool SetWindowRole(Handle hwnd, WindowRole role, Handle owner);
WindowRole GetWindowRole(Handle hwnd, Handle* owner);
// Hands a move of the top-level window by the pointer (the left button held
// since a press on it at the client point) to the display's window manager.
// True when it took it: the capture is released and the left button is
// taken as up without a message (the manager gets its release); false leaves
// the move to the program, also when the button went up before the press was
// handled (the move's steps and release wait in the queue).
bool BeginWindowMove(Handle hwnd, POINT pressed);
// The deepest visible window there, other programs' included: on a display
// their windows have handles of their own, which IsWindow, GetWindowText and
// GetWindowTextLength take (other calls treat them as no window).
Handle WindowFromPoint(POINT screenPoint);
bool ScreenToClient(Handle hwnd, POINT* point);
bool ClientToScreen(Handle hwnd, POINT* point);

// Messages.
bool PostMessage(Handle hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);  // false for a dead window
bool PostThreadMessage(uint32_t threadId, uint32_t message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int32_t exitCode);
LRESULT SendMessage(Handle hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
// 1 for a message, 0 for WM_QUIT, -1 for a bad window filter. Order: sent
// messages (run inside), posted (FIFO), input, quit, WM_PAINT, WM_TIMER.
int32_t GetMessage(Msg* msg, Handle hwnd, uint32_t filterMin, uint32_t filterMax);
bool PeekMessage(Msg* msg, Handle hwnd, uint32_t filterMin, uint32_t filterMax, uint32_t removeFlags);
bool TranslateMessage(const Msg* msg);  // WM_CHAR for each UTF-16 unit a key press types
LRESULT DispatchMessage(const Msg* msg);
// Alt+F4 (WM_SYSKEYDOWN) sends WM_CLOSE; WM_PAINT is validated; otherwise 0.
LRESULT DefWindowProc(Handle hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);

// Painting.
bool InvalidateRect(Handle hwnd, const RECT* rect, bool erase);  // null: the whole window
bool ValidateRect(Handle hwnd, const RECT* rect);
bool GetUpdateRect(Handle hwnd, RECT* rect, bool erase);  // true while something is to paint
Handle BeginPaint(Handle hwnd, PaintStruct* paint);       // validates
bool EndPaint(Handle hwnd, const PaintStruct* paint);     // shows the painted area
bool UpdateWindow(Handle hwnd);                           // WM_PAINT now when invalid

// The window's screen surface: width × height 32-bit pixels (B, G, R, A bytes),
// top row first, resized with the window. Held while the lock lives.
class SurfaceLock {
 public:
  explicit SurfaceLock(Handle hwnd);
  ~SurfaceLock();
  SurfaceLock(const SurfaceLock&) = delete;
  SurfaceLock& operator=(const SurfaceLock&) = delete;
  bool Valid() const { return pixels != nullptr; }
  uint32_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;  // pixels per row

 private:
  void* held_ = nullptr;
};
// Tells the host that an area of the surface changed outside EndPaint.
void PresentWindowSurface(Handle hwnd, const RECT* rect);
// Device contexts for BeginPaint: the graphics layer installs a maker and a
// releaser of window device contexts.
using WindowDcMaker = Handle (*)(Handle hwnd);
using WindowDcReleaser = void (*)(Handle hwnd, Handle hdc);
void SetWindowDcHooks(WindowDcMaker make, WindowDcReleaser release);

// Time. timeGetTime follows the host clock, which tests may make virtual.
uint32_t timeGetTime();
// Ids are per window (hwnd non-null, returns id or 1 for id 0) or new per
// thread (hwnd null). Periods below 10 ms count as 10. Due timers give one
// WM_TIMER however many periods passed. Callbacks are not called: the timer
// always comes as WM_TIMER with its id in wParam.
uintptr_t SetTimer(Handle hwnd, uintptr_t id, uint32_t periodMs, void* callback);
bool KillTimer(Handle hwnd, uintptr_t id);

// Pointer and keys.
bool GetCursorPos(POINT* point);
// Where the display's pointer is now, also over other programs' windows,
// which the program gets no moves from; false when the host cannot tell.
bool GetDisplayPointer(POINT* point);
bool SetCursorPos(int32_t x, int32_t y);  // moves the pointer like the user would
// 0x8000 while the key or button is down: as the program's windows got it,
// or, for buttons, Shift, Ctrl and Alt, as the display has it now.
int16_t GetAsyncKeyState(int32_t vk);
Handle SetCursor(Handle cursor);  // returns the former cursor
Handle GetCursor();

// Focus, activation and capture.
bool SetForegroundWindow(Handle hwnd);
Handle GetForegroundWindow();
Handle SetFocus(Handle hwnd);  // returns the former focus window
Handle GetFocus();
Handle SetCapture(Handle hwnd);  // returns the former capture window
bool ReleaseCapture();
Handle GetCapture();
bool TrackMouseEvent(TrackMouseEventInfo* info);

// Monitors.
Handle MonitorFromPoint(POINT point, uint32_t flags);
bool GetMonitorInfo(Handle monitor, MonitorInfo* info);
bool SystemParametersInfo(uint32_t action, uint32_t uiParam, void* pvParam, uint32_t winIni);
// How much larger than at 96 dpi the desktop shows things: a multiple of 0.25,
// found when the host started (the X11 host: Xft.dpi, else the primary
// monitor's size; the headless host: 1). 1 while no host is installed.
double DesktopScale();

// Dropped files.
void DragAcceptFiles(Handle hwnd, bool accept);
// index 0xFFFFFFFF: the count. buffer null: the name's length. Otherwise copies
// at most capacity-1 characters and a terminating zero; 0 for an unreadable name.
uint32_t DragQueryFile(Handle drop, uint32_t index, char16_t* buffer, uint32_t capacity);
bool DragQueryPoint(Handle drop, POINT* clientPoint);
void DragFinish(Handle drop);

// A message box: the test hook answers it when one is set (see
// ek_os_window_script.h); the headless host records it and answers IDOK.
int32_t MessageBox(Handle owner, const char16_t* text, const char16_t* caption, uint32_t flags);

}  // namespace ekos
