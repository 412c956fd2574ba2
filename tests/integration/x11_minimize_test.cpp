// Minimising on the X11 host, with no window manager and under openbox: a
// dialog over a window that offers no Minimize (the installer's window under
// its Browse dialog) offers none, tells the window manager so, and comes back
// with its owner when the manager minimises it anyway (openbox minimises a
// dialog's whole group); over a window that offers Minimize it offers it too,
// where a manager that iconifies windows and keeps them runs.
// Runs only with EK_WINDOW_HOST=x11 on a display with XTest.
#include "controls/ek_window.h"
#include "core/ek_enum_tables.h"
#include "core/ek_startup.h"
#include "tests/integration/x11_fixture.h"
#include "widgets/ek_widgets_xml.h"

#include <X11/Xatom.h>

#include <chrono>
#include <vector>
#include <memory>

namespace EkTest {
namespace {

EkStartupGlobals g_startup(EkWidgetsStartupSteps());

constexpr long kMotifMinimize = 8;  // of the functions of _MOTIF_WM_HINTS

class X11MinimizeTest : public X11InputFixtureOn<SkinWindowsTest> {
 protected:
  void TearDown() override {
    dialog_.reset();
    owner_.reset();
    X11InputFixtureOn<SkinWindowsTest>::TearDown();
  }

  std::unique_ptr<EkWindow> MakeWindow(const char* id, uint8_t captionFlags) {
    auto w = std::make_unique<EkWindow>(nullptr, id, id, 1);
    w->captionType = EkCaptionType::Normal;
    w->captionFlags = captionFlags;
    w->minClientSize = {240, 120};
    w->SetFlag(EkControlFlag::autoDetectMinimalSize, false);
    w->SetFlag(EkControlFlag::autoSaveState, false);
    return w;
  }

  // The owner with the given caption flags and a dialog over it that asks for
  // every caption button, both shown.
  void ShowBoth(uint8_t ownerFlags) {
    owner_ = MakeWindow("owner", ownerFlags);
    owner_->Show(nullptr);
    ASSERT_TRUE(PumpUntilShown("owner", &ownerX_));
    dialog_ = MakeWindow("dialog", EkControl::CaptionClose | EkControl::CaptionMaximize | EkControl::CaptionMinimize);
    dialog_->Show(owner_.get());
    ASSERT_TRUE(PumpUntilShown("dialog", &dialogX_));
    Settle();
  }

  // The functions a window manager may use on x, or -1 when x does not say.
  long MotifFunctions(::Window x) {
    const Atom hints = XInternAtom(display_, "_MOTIF_WM_HINTS", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    long functions = -1;
    if (XGetWindowProperty(display_, x, hints, 0, 5, False, hints, &type, &format, &items, &after, &data) == Success &&
        format == 32 && items >= 2 && (reinterpret_cast<long*>(data)[0] & 1) != 0)
      functions = reinterpret_cast<long*>(data)[1];
    if (data != nullptr) XFree(data);
    return functions;
  }

  bool MinimizeOffered() {
    const auto* instance = EkTexturedStyle::CaptionInstanceOf(dialog_.get());
    return instance != nullptr && instance->minimize != nullptr && instance->minimize->GetFlag(EkControlFlag::visible);
  }

  std::unique_ptr<EkWindow> owner_, dialog_;
  ::Window ownerX_ = 0, dialogX_ = 0;
};

TEST_P(X11MinimizeTest, ADialogOverAWindowWithoutMinimizeOffersNoneAndComesBack) {
  ShowBoth(EkControl::CaptionClose);
  EXPECT_FALSE(MinimizeOffered());
  EXPECT_EQ(MotifFunctions(dialogX_) & kMotifMinimize, 0);
  EXPECT_EQ(MotifFunctions(ownerX_) & kMotifMinimize, 0);
  EXPECT_NE(MotifFunctions(dialogX_), -1);

  // A manager's minimising, as a task bar or openbox's window menu asks it.
  XIconifyWindow(display_, dialogX_, DefaultScreen(display_));
  XSync(display_, False);
  PumpUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_TRUE(PumpUntil([&] { return Viewable(ownerX_) && Viewable(dialogX_); }));
  EXPECT_FALSE(system->IsSystemWindowMinimized(owner_.get()));
  EXPECT_FALSE(system->IsSystemWindowMinimized(dialog_.get()));
  // And still usable: the dialog closes on Escape (the pointer over it, as
  // keys go there while no manager gives the focus).
  PointerTo(dialogX_, 40, 60);
  ekos::SetForegroundWindow(Hwnd(dialog_.get()));
  ASSERT_TRUE(PumpUntil([&] { return ekos::GetFocus() == Hwnd(dialog_.get()); }));
  TypeKey(XK_Escape);
  EXPECT_TRUE(PumpUntil([&] { return !Viewable(dialogX_); }));
  EXPECT_TRUE(Viewable(ownerX_));
}

// Only a manager that keeps minimised windows gives them back: with none,
// the dialog offers no Minimize and a request to minimise leaves every window
// shown.
TEST_P(X11MinimizeTest, ADialogOverAWindowWithMinimizeOffersItUnderAManagerOnly) {
  const bool managed = GetParam();
  ShowBoth(EkControl::CaptionClose | EkControl::CaptionMinimize);
  EXPECT_EQ(MinimizeOffered(), managed);
  EXPECT_EQ((MotifFunctions(dialogX_) & kMotifMinimize) != 0, managed);
  EXPECT_EQ((MotifFunctions(ownerX_) & kMotifMinimize) != 0, managed);
  dialog_->MinimizeWindow();
  Settle();
  if (managed) {
    EXPECT_TRUE(PumpUntil([&] { return !Viewable(dialogX_) && !Viewable(ownerX_); }));
    dialog_->RestoreWindow();
    owner_->RestoreWindow();
    EXPECT_TRUE(PumpUntil([&] { return Viewable(dialogX_) && Viewable(ownerX_); })) << "the manager gives them back";
  } else {
    EXPECT_TRUE(Viewable(dialogX_));
    EXPECT_TRUE(Viewable(ownerX_));
    EXPECT_FALSE(system->IsSystemWindowMinimized(dialog_.get()));
    EXPECT_FALSE(system->IsSystemWindowMinimized(owner_.get()));
  }
}

// What a manager announces decides: it must keep iconified windows
// (_NET_WM_STATE_HIDDEN) and name the minimise action (_NET_WM_ACTION_MINIMIZE);
// a tiling manager lists the first and ignores requests to iconify. A
// stand-in marks the root window as a manager would; a window made then
// reads it.
TEST_P(X11MinimizeTest, OnlyAManagerThatIconifiesGetsMinimize) {
  if (GetParam()) GTEST_SKIP() << "a stand-in manager of its own";
  const ::Window root = DefaultRootWindow(display_);
  const Atom checkAtom = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
  const Atom supportedAtom = XInternAtom(display_, "_NET_SUPPORTED", False);
  const ::Window check = XCreateSimpleWindow(display_, root, 0, 0, 1, 1, 0, 0, 0);
  struct Case {
    const char* name;
    bool announced;
    std::vector<const char*> supported;
    bool offered;
  } cases[] = {
      {"no manager", false, {}, false},
      {"a list without a manager", false, {"_NET_WM_STATE_HIDDEN", "_NET_WM_ACTION_MINIMIZE"}, false},
      {"a manager without hidden windows", true, {"_NET_WM_STATE", "_NET_ACTIVE_WINDOW"}, false},
      {"hidden windows but no minimise action", true, {"_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"}, false},
      {"the minimise action but no hidden windows", true, {"_NET_WM_STATE", "_NET_WM_ACTION_MINIMIZE"}, false},
      {"both", true, {"_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_ACTION_MINIMIZE"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XDeleteProperty(display_, root, checkAtom);
    XDeleteProperty(display_, root, supportedAtom);
    if (c.announced) {
      const long id = static_cast<long>(check);
      XChangeProperty(display_, root, checkAtom, XA_WINDOW, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&id), 1);
    }
    if (!c.supported.empty()) {
      std::vector<long> atoms;
      for (const char* name : c.supported) atoms.push_back(static_cast<long>(XInternAtom(display_, name, False)));
      XChangeProperty(display_, root, supportedAtom, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
    }
    XSync(display_, False);
    owner_ = MakeWindow("owner", EkControl::CaptionClose | EkControl::CaptionMinimize);
    owner_->Show(nullptr);
    ASSERT_TRUE(PumpUntil([&] { return FindByTitle("owner") != 0; }));
    EXPECT_EQ(owner_->CanMinimize(), c.offered);
    owner_.reset();
    Drain();
  }
  XDeleteProperty(display_, root, checkAtom);
  XDeleteProperty(display_, root, supportedAtom);
  XDestroyWindow(display_, check);
  XSync(display_, False);
}

INSTANTIATE_TEST_SUITE_P(Hosts, X11MinimizeTest, ::testing::Values(false, true), WindowManagerName);

}  // namespace
}  // namespace EkTest
