// A captioned window of the built-in skin on the X11 host, used through XTest:
// the Maximize caption button fills the work area and restores, no Minimize
// is offered (no window manager runs under Xvfb to give a minimised window
// back), and the pixels the server shows are the headless golden's. The
// host's window state is what is checked. Runs only with EK_WINDOW_HOST=x11 on a display with XTest.
#include "controls/ek_tooltip.h"
#include "controls/ek_window.h"
#include "core/ek_enum_tables.h"
#include "core/ek_startup.h"
#include "tests/common/ek_golden.h"
#include "tests/integration/x11_fixture.h"
#include "widgets/ek_widgets_xml.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace EkTest {
namespace {

EkStartupGlobals g_startup(EkWidgetsStartupSteps());

class X11CaptionTest : public X11SkinFixture {
 protected:
  void SetUp() override {
    X11SkinFixture::SetUp();
    if (IsSkipped()) return;
    if (!HasXTest()) GTEST_SKIP() << "no XTest on this server";
  }

  std::unique_ptr<EkWindow> MakeWindow(const char* id, uint8_t captionFlags) {
    auto w = std::make_unique<EkWindow>(nullptr, id, id, 1);
    w->captionType = EkCaptionType::Normal;
    w->captionFlags = captionFlags;
    w->minClientSize = {200, 90};
    w->SetFlag(EkControlFlag::autoDetectMinimalSize, false);
    w->SetFlag(EkControlFlag::autoSaveState, false);
    return w;
  }

  // Maps w and waits until the server shows it.
  ::Window Map(EkControl* w, const char* title) {
    w->ShowWindowTree();
    ::Window x = 0;
    EXPECT_TRUE(PumpUntilShown(title, &x));
    return x;
  }

  // The window's rectangle on the screen, inclusive.
  EkRect ScreenRect(EkControl* w) {
    ekos::RECT r{};
    ekos::GetWindowRect(Hwnd(w), &r);
    return {r.left, r.top, r.right - 1, r.bottom - 1};
  }

  // A real click in the middle of control.
  void ClickOn(::Window x, EkControl* control) {
    const EkPoint at = control->GetAbsolutePosition();
    const EkSize size = control->GetEffectiveSize();
    int sx = 0, sy = 0;
    ::Window child = 0;
    XTranslateCoordinates(display_, x, DefaultRootWindow(display_), at.x + size.width / 2, at.y + size.height / 2, &sx,
                          &sy, &child);
    XTestFakeMotionEvent(display_, -1, sx, sy, 0);
    XTestFakeButtonEvent(display_, 1, True, 0);
    XTestFakeButtonEvent(display_, 1, False, 0);
    XSync(display_, False);
  }

  // The window's pixels as the server shows them, read from the root window.
  EkBitmap ServerPixels(::Window x, int32_t width, int32_t height) {
    EkBitmap shot(width, height, false);
    int sx = 0, sy = 0;
    ::Window child = 0;
    XTranslateCoordinates(display_, x, DefaultRootWindow(display_), 0, 0, &sx, &sy, &child);
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), sx, sy, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return shot;
    for (int32_t y = 0; y < height; ++y)
      for (int32_t i = 0; i < width; ++i) {
        const auto p = static_cast<uint32_t>(XGetPixel(image, i, y));
        shot.Pixels()[static_cast<size_t>(y) * width + i] =
            EkColor{static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p >> 16), 255};
      }
    XDestroyImage(image);
    return shot;
  }
};

TEST_F(X11CaptionTest, MaximizeFillsTheWorkAreaAndRestoresAndNoMinimizeWithoutAManager) {
  auto w = MakeWindow("captioned", EkControl::CaptionClose | EkControl::CaptionMaximize | EkControl::CaptionMinimize);
  const ::Window x = Map(w.get(), "captioned");
  ASSERT_NE(x, 0u);
  const EkRect before = ScreenRect(w.get());
  const auto* instance = EkTexturedStyle::CaptionInstanceOf(w.get());
  ASSERT_NE(instance, nullptr);
  ASSERT_NE(instance->maximize, nullptr);

  ClickOn(x, instance->maximize);
  ASSERT_TRUE(PumpUntil([&] { return w->IsWindowMaximized(); }));
  const EkRect work = EkControl::GetWorkArea(w.get());
  EXPECT_TRUE(PumpUntil([&] { return ScreenRect(w.get()) == work; }))
      << ScreenRect(w.get()).left << "," << ScreenRect(w.get()).top << "," << ScreenRect(w.get()).right << ","
      << ScreenRect(w.get()).bottom << " for " << work.left << "," << work.top << "," << work.right << ","
      << work.bottom;

  ClickOn(x, instance->maximize);
  ASSERT_TRUE(PumpUntil([&] { return !w->IsWindowMaximized(); }));
  EXPECT_TRUE(PumpUntil([&] { return ScreenRect(w.get()) == before; }));

  EXPECT_TRUE(instance->minimize == nullptr || !instance->minimize->GetFlag(EkControlFlag::visible));
}

TEST_F(X11CaptionTest, TheServerShowsTheHeadlessGolden) {
  auto w = MakeWindow("own", EkControl::CaptionClose);
  w->SetCaption("Own");
  uint8_t flag = 1;
  AddOwnCaptionButtons(w.get(), flag);
  const ::Window x = Map(w.get(), "Own");
  ASSERT_NE(x, 0u);
  const EkSize size = w->GetEffectiveSize();
  EkBitmap golden;
  ASSERT_TRUE(ReadPng(golden, GoldenDirectory() + "skin_caption_own.png"));
  ASSERT_EQ(golden.width, size.width);
  ASSERT_EQ(golden.height, size.height);
  auto same = [&] {
    const EkBitmap shown = ServerPixels(x, size.width, size.height);
    return std::equal(shown.Pixels(), shown.Pixels() + int64_t{size.width} * size.height, golden.Pixels(),
                      [](const EkColor& a, const EkColor& b) { return a.r == b.r && a.g == b.g && a.b == b.b; });
  };
  EXPECT_TRUE(PumpUntil(same));
}

// A real pointer resting on the Close button: its tooltip appears as an
// override-redirect tooltip window that leaves the keyboard focus where it
// was, and goes when the pointer moves off.
TEST_F(X11CaptionTest, ARestingPointerShowsTheButtonsTooltipWithoutTakingTheFocus) {
  auto w = MakeWindow("tipped", EkControl::CaptionClose);
  const ::Window x = Map(w.get(), "tipped");
  ASSERT_NE(x, 0u);
  Settle();
  const auto* instance = EkTexturedStyle::CaptionInstanceOf(w.get());
  ASSERT_NE(instance, nullptr);
  ASSERT_NE(instance->close, nullptr);
  ::Window focusBefore = 0, focus = 0;
  int revert = 0;
  XGetInputFocus(display_, &focusBefore, &revert);

  const EkPoint at = instance->close->GetAbsolutePosition();
  const EkSize size = instance->close->GetEffectiveSize();
  PointerTo(x, at.x + size.width / 2 - 1, at.y + size.height / 2);
  PointerTo(x, at.x + size.width / 2, at.y + size.height / 2);
  const Atom tooltipType = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_TOOLTIP", False);
  // A shown top-level window typed as a tooltip, or 0.
  auto shownTooltip = [&]() -> ::Window {
    ::Window root = 0, parent = 0, *children = nullptr, found = 0;
    unsigned n = 0;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &n) == 0) return 0;
    for (unsigned i = 0; i < n && found == 0; ++i) {
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display_, children[i], XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False), 0, 1, False,
                             XA_ATOM, &type, &format, &items, &after, &data) == Success &&
          items == 1 && *reinterpret_cast<long*>(data) == static_cast<long>(tooltipType) && Viewable(children[i]))
        found = children[i];
      if (data != nullptr) XFree(data);
    }
    if (children != nullptr) XFree(children);
    return found;
  };
  ::Window tipX = 0;
  ASSERT_TRUE(PumpUntil([&] { return (tipX = shownTooltip()) != 0; }));
  EkTooltipWindow* tip = EkTooltipWindow::Of(w.get());
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(tip->IsShown());
  EXPECT_EQ(tip->GetContent()->text.Utf8(), "Close");
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(display_, tipX, &attributes));
  EXPECT_TRUE(attributes.override_redirect);
  XGetInputFocus(display_, &focus, &revert);
  EXPECT_EQ(focus, focusBefore);
  EXPECT_NE(focus, tipX);

  PointerTo(x, 20, 60);
  EXPECT_TRUE(PumpUntil([&] { return !Viewable(tipX); }));
  EXPECT_FALSE(tip->IsShown());
}

}  // namespace
}  // namespace EkTest
