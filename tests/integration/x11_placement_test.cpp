// Where windows open on the X11 host, with no window manager and under
// openbox: a window with a position of its own, a message box centred on its
// owner, a pop-up menu at the pointer and a drop-down under its menu-bar
// entry open where the program put them; menus are override-redirect and
// typed as menus; a message box is a dialog transient for its owner. Runs only
// with EK_WINDOW_HOST=x11 on a display with XTest.
#include "controls/ek_window.h"
#include "core/ek_startup.h"
#include "tests/integration/x11_fixture.h"
#include "tests/integration/x11_menu_window.h"
#include "tests/integration/x11_stand_in_manager.h"
#include "tests/values/value_test_util.h"
#include "widgets/dialogs/ek_message_dialog.h"
#include "widgets/ek_widgets_xml.h"
#include "widgets/menus/ek_menu_bar.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace EkTest {
namespace {

EkStartupGlobals g_startup(EkWidgetsStartupSteps());

class X11PlacementTest : public X11InputFixture {
 protected:
  void SetUp() override {
    X11InputFixture::SetUp();
    if (IsSkipped()) return;
    window_ = MenuBarWindow(style, "placed",
                            "<window><menubar id=\"bar\" posx=\"0\" posy=\"0\" sizex=\"300\" sizey=\"20\">"
                            "<item text=\"File\"><item text=\"Open\" id=\"1\"/><item text=\"Save\" id=\"2\"/></item>"
                            "<item text=\"Edit\"><item text=\"Cut\" id=\"3\"/></item></menubar></window>",
                            &bar_);
    ASSERT_NE(bar_, nullptr);
    window_->SetFlag(EkControlFlag::moveToScreenCenter, false);
    window_->posx = 417;  // as a restored state file puts it
    window_->posy = 325;
    window_->Show(nullptr);
    ASSERT_TRUE(PumpUntilShown("placed", &x_));
    Settle();
  }
  void TearDown() override {
    window_.reset();
    X11InputFixture::TearDown();
  }

  // Where the server shows the window's top-left corner.
  EkPoint OnScreen(::Window x) {
    XSync(display_, False);
    int sx = 0, sy = 0;
    ::Window child = 0;
    XTranslateCoordinates(display_, x, DefaultRootWindow(display_), 0, 0, &sx, &sy, &child);
    return {sx, sy};
  }
  // The X window of a control's window.
  ::Window XOf(EkControl* control) {
    ::Window found = 0;
    PumpUntil([&] {
      const ekos::Handle h = Hwnd(control);
      std::u16string title(256, u'\0');
      title.resize(static_cast<size_t>(ekos::GetWindowText(h, title.data(), 256)));
      found = FindByTitle(EkString(title.data(), static_cast<int32_t>(title.size())).Utf8());
      return found != 0 && Viewable(found);
    });
    return found;
  }
  // Waits until the server shows x at the point (within 2 px).
  bool OpensAt(::Window x, EkPoint expected) {
    EkPoint at{};
    const bool ok = PumpUntil([&] {
      at = OnScreen(x);
      return std::abs(at.x - expected.x) <= 2 && std::abs(at.y - expected.y) <= 2;
    });
    if (!ok) ADD_FAILURE() << "at " << at.x << "," << at.y << ", expected " << expected.x << "," << expected.y;
    return ok;
  }
  std::string AtomProperty(::Window x, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string value;
    if (XGetWindowProperty(display_, x, XInternAtom(display_, name, False), 0, 1, False, XA_ATOM, &type, &format,
                           &items, &after, &data) == Success &&
        items == 1 && format == 32) {
      char* text = XGetAtomName(display_, static_cast<Atom>(*reinterpret_cast<long*>(data)));
      if (text != nullptr) value = text;
      XFree(text);
    }
    if (data != nullptr) XFree(data);
    return value;
  }
  bool OverrideRedirect(::Window x) {
    XWindowAttributes a;
    return XGetWindowAttributes(display_, x, &a) != 0 && a.override_redirect;
  }

  std::unique_ptr<EkWindow> window_;
  EkMenuBar* bar_ = nullptr;
  ::Window x_ = 0;
};

// Two monitors side by side, the left one primary, set before the host
// starts and read as it starts.
class X11CentringTest : public X11WiredFixture {
 protected:
  void SetUp() override {
    randr_ = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    monitors_ = randr_ != nullptr && XRRQueryExtension(randr_, &event, &error) &&
                XRRQueryVersion(randr_, &major, &minor) && (major > 1 || minor >= 5);
    if (monitors_) {
      width_ = DisplayWidth(randr_, DefaultScreen(randr_));
      for (int i = 0; i < 2; ++i) {
        XRRMonitorInfo* m = XRRAllocateMonitor(randr_, 0);
        m->name = XInternAtom(randr_, kNames[i], False);
        m->primary = i == 0;
        m->x = i * width_ / 2;
        m->width = width_ / 2;
        m->height = DisplayHeight(randr_, DefaultScreen(randr_));
        m->mwidth = m->mheight = 100;
        XRRSetMonitor(randr_, DefaultRootWindow(randr_), m);
        XRRFreeMonitors(m);
      }
      XSync(randr_, False);
    }
    X11WiredFixture::SetUp();
    if (!IsSkipped() && !monitors_) GTEST_SKIP() << "no RandR 1.5 monitors on this server";
  }
  void TearDown() override {
    X11WiredFixture::TearDown();
    if (randr_ == nullptr) return;
    if (monitors_)
      for (const char* name : kNames)
        XRRDeleteMonitor(randr_, DefaultRootWindow(randr_), XInternAtom(randr_, name, False));
    XCloseDisplay(randr_);
  }
  static constexpr const char* kNames[2] = {"EK-LEFT", "EK-RIGHT"};
  Display* randr_ = nullptr;
  bool monitors_ = false;
  int width_ = 0;
};

// A window without an owner opens centred on the monitor that holds the
// pointer, not across both nor always on the primary one.
TEST_F(X11CentringTest, AWindowWithoutOwnerOpensOnThePointersMonitor) {
  if (!HasXTest()) GTEST_SKIP() << "no XTest on this server";
  for (const int side : {1, 0}) {
    SCOPED_TRACE(side);
    const EkPoint pointer{side * width_ / 2 + 40, 40};
    XTestFakeMotionEvent(display_, -1, pointer.x, pointer.y, 0);
    XSync(display_, False);
    auto w = std::make_unique<EkWindow>(nullptr, "centred", "centred", 1);
    w->minClientSize = {240, 120};
    w->SetFlag(EkControlFlag::autoDetectMinimalSize, false);
    w->SetFlag(EkControlFlag::autoSaveState, false);
    w->SetFlag(EkControlFlag::moveToScreenCenter, true);
    w->Show(nullptr);
    ::Window x = 0;
    ASSERT_TRUE(PumpUntilShown("centred", &x));
    const EkRect work = system->GetWorkArea(&pointer);
    const EkSize size = w->GetEffectiveSize();
    EXPECT_NEAR(w->posx + size.width / 2, (work.left + work.right) / 2, 2);
    EXPECT_NEAR(w->posy + size.height / 2, (work.top + work.bottom) / 2, 2);
    EXPECT_GE(w->posx, side * width_ / 2);
    EXPECT_LE(w->posx + size.width, (side + 1) * width_ / 2);
    w.reset();
    Drain();
  }
}

using X11StandInPlacementTest = X11WiredFixture;

// A manager that maps a window a title bar's height off the place asked for
// and tells no frame: a window opened centred on the work area, then shown
// again and again where it was, stays there; it does not creep by the
// manager's offset with each showing.
TEST_F(X11StandInPlacementTest, AWindowShownAgainWhereItWasStaysThere) {
  StandInManager manager(display_, 2, 18);
  auto w = std::make_unique<EkWindow>(nullptr, "reopened", "reopened", 1);
  w->minClientSize = {240, 120};
  w->SetFlag(EkControlFlag::autoDetectMinimalSize, false);
  w->SetFlag(EkControlFlag::autoSaveState, false);
  w->SetFlag(EkControlFlag::moveToScreenCenter, true);
  for (int showing = 0; showing < 5; ++showing) {
    SCOPED_TRACE(showing);
    w->Show(nullptr);
    ::Window x = 0;
    ASSERT_TRUE(PumpUntil([&] {
      manager.Serve();
      return (x = FindByTitle("reopened")) != 0 && Viewable(x);
    }));
    const EkRect work = EkControl::GetWorkArea(nullptr);
    const EkSize size = w->GetEffectiveSize();
    const EkPoint centred{work.left + (work.right - work.left + 1 - size.width) / 2,
                          work.top + (work.bottom - work.top + 1 - size.height) / 2};
    EkPoint at{};
    EXPECT_TRUE(PumpUntil([&] {
      manager.Serve();
      XSync(display_, False);
      ::Window child = 0;
      XTranslateCoordinates(display_, x, DefaultRootWindow(display_), 0, 0, &at.x, &at.y, &child);
      return at.x == w->posx && at.y == w->posy && std::abs(at.x - centred.x) <= 1 && std::abs(at.y - centred.y) <= 1;
    })) << "on the screen at "
        << at.x << "," << at.y << ", the program at " << w->posx << "," << w->posy << ", centred at " << centred.x
        << "," << centred.y;
    w->HideWindowTree();
    ASSERT_TRUE(PumpUntil([&] {
      manager.Serve();
      return !Viewable(x);
    }));
  }
}

TEST_P(X11PlacementTest, AWindowOpensAtItsOwnPosition) {
  EXPECT_TRUE(OpensAt(x_, {417, 325}));
  EXPECT_EQ(AtomProperty(x_, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_NORMAL");
}

TEST_P(X11PlacementTest, AMessageBoxIsADialogCentredOnItsOwner) {
  EkMessageDialogWindow box(window_.get(), "Box", EkContentHandle::FromText("A message."), EkContentHandle(), 1, 0);
  box.SetFlag(EkControlFlag::moveToScreenCenter, true);
  box.Show(window_.get());
  const ::Window x = XOf(&box);
  ASSERT_NE(x, 0u);
  const EkSize size = box.GetEffectiveSize();
  const EkSize owner = window_->GetEffectiveSize();
  EXPECT_TRUE(OpensAt(x, {417 + (owner.width - size.width) / 2, 325 + (owner.height - size.height) / 2}));
  EXPECT_EQ(AtomProperty(x, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_DIALOG");
  ::Window transientFor = 0;
  EXPECT_TRUE(XGetTransientForHint(display_, x, &transientFor));
  EXPECT_EQ(transientFor, x_);
  EXPECT_FALSE(OverrideRedirect(x));
}

TEST_P(X11PlacementTest, APopUpMenuOpensAtThePointer) {
  EkMenu* menu = bar_->Entries[0]->Menu;
  PointerTo(x_, 200, 100);
  ASSERT_TRUE(PumpUntil([&] {
    ekos::POINT p{};
    ekos::GetCursorPos(&p);
    return p.x == 617 && p.y == 425;
  }));
  menu->Show(window_.get());
  ASSERT_TRUE(PumpUntil([&] { return ekos::IsWindowVisible(Hwnd(menu)); }));
  ekos::RECT r{};
  ekos::GetWindowRect(Hwnd(menu), &r);
  EXPECT_EQ(r.left, 617);
  EXPECT_EQ(r.top, 425);
  // A menu has no title: the server's window is found by its place.
  ::Window x = 0;
  ASSERT_TRUE(PumpUntil([&] {
    XSync(display_, False);
    ::Window child = 0;
    int cx = 0, cy = 0;
    XTranslateCoordinates(display_, DefaultRootWindow(display_), DefaultRootWindow(display_), 622, 430, &cx, &cy,
                          &child);
    x = child;
    return x != 0 && x != x_ && Viewable(x);
  }));
  EXPECT_TRUE(OpensAt(x, {617, 425}));
  EXPECT_TRUE(OverrideRedirect(x));
  EXPECT_EQ(AtomProperty(x, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_POPUP_MENU");
}

TEST_P(X11PlacementTest, ADropDownOpensUnderItsEntry) {
  const EkRect entry = bar_->GetEntryRect(0);
  ClickAt(x_, (entry.left + entry.right) / 2, 10);
  EkMenu* menu = bar_->Entries[0]->Menu;
  ASSERT_TRUE(PumpUntil([&] { return ekos::IsWindowVisible(Hwnd(menu)); }));
  const EkPoint bar = bar_->GetAbsolutePosition();
  const EkPoint expected{417 + bar.x + entry.left, 325 + bar.y + entry.bottom + 1};
  ekos::RECT r{};
  ekos::GetWindowRect(Hwnd(menu), &r);
  ::Window x = 0;
  ASSERT_TRUE(PumpUntil([&] {
    XSync(display_, False);
    ::Window child = 0;
    int cx = 0, cy = 0;
    XTranslateCoordinates(display_, DefaultRootWindow(display_), DefaultRootWindow(display_), r.left + 5, r.top + 5,
                          &cx, &cy, &child);
    x = child;
    return x != 0 && x != x_ && Viewable(x);
  }));
  EXPECT_TRUE(OpensAt(x, {r.left, r.top}));
  EXPECT_NEAR(r.left, expected.x, 2);
  EXPECT_NEAR(r.top, expected.y, 2);
  EXPECT_TRUE(OverrideRedirect(x));
  EXPECT_EQ(AtomProperty(x, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU");
}

INSTANTIATE_TEST_SUITE_P(WindowManager, X11PlacementTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Openbox" : "None"; });

}  // namespace
}  // namespace EkTest
