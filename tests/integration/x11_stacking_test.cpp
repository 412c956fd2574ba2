// A dialog stays above the window it blocks on the X11 host, with no window
// manager and under openbox: through changes to the owner (its size, its
// title, a style refresh) and through a real click on the owner. Runs only
// with EK_WINDOW_HOST=x11 on a display with XTest.
#include "controls/ek_window.h"
#include "core/ek_startup.h"
#include "tests/integration/x11_fixture.h"
#include "widgets/dialogs/ek_message_dialog.h"
#include "widgets/ek_widgets_xml.h"

#include <chrono>
#include <memory>

namespace EkTest {
namespace {

EkStartupGlobals g_startup(EkWidgetsStartupSteps());

class X11StackingTest : public X11InputFixture {
 protected:
  void SetUp() override {
    X11InputFixture::SetUp();
    if (IsSkipped()) return;
    owner_ = std::make_unique<EkWindow>(nullptr, "owner", "owner", 1);
    owner_->minClientSize = {400, 300};
    owner_->SetFlag(EkControlFlag::autoDetectMinimalSize, false);
    owner_->SetFlag(EkControlFlag::autoSaveState, false);
    owner_->SetFlag(EkControlFlag::moveToScreenCenter, false);
    owner_->posx = 200;
    owner_->posy = 150;
    owner_->Show(nullptr);
    ASSERT_TRUE(PumpUntilShown("owner", &ownerX_));
    box_ = std::make_unique<EkMessageDialogWindow>(owner_.get(), "Box", EkContentHandle::FromText("A message."),
                                                   EkContentHandle(), 1, 0);
    box_->SetFlag(EkControlFlag::moveToScreenCenter, true);
    box_->Show(owner_.get());  // a showing dialog blocks its owner
    ASSERT_TRUE(PumpUntilShown("Box", &boxX_));
    Settle();
    ASSERT_FALSE(owner_->IsNotBlockedByModal());
  }
  void TearDown() override {
    box_.reset();
    owner_.reset();
    X11InputFixture::TearDown();
  }

  // The root's child that holds x (x itself, or a window manager's frame).
  ::Window TopOf(::Window x) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    while (XQueryTree(display_, x, &root, &parent, &children, &n) != 0) {
      if (children != nullptr) XFree(children);
      if (parent == root || parent == 0) break;
      x = parent;
    }
    return x;
  }
  // Whether the server stacks the dialog (or its frame) above the owner's.
  bool BoxAboveOwner() {
    XSync(display_, False);
    const ::Window box = TopOf(boxX_), owner = TopOf(ownerX_);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &n) == 0) return false;
    int boxAt = -1, ownerAt = -1;  // bottom to top
    for (unsigned i = 0; i < n; ++i) {
      if (children[i] == box) boxAt = static_cast<int>(i);
      if (children[i] == owner) ownerAt = static_cast<int>(i);
    }
    if (children != nullptr) XFree(children);
    return boxAt >= 0 && ownerAt >= 0 && boxAt > ownerAt;
  }
  // Pumps a while, then whether the dialog is still above (a window
  // manager's restacking comes late on a loaded machine).
  bool StaysAbove() {
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    return BoxAboveOwner();
  }

  std::unique_ptr<EkWindow> owner_;
  std::unique_ptr<EkMessageDialogWindow> box_;
  ::Window ownerX_ = 0, boxX_ = 0;
};

TEST_P(X11StackingTest, ADialogStaysAboveItsOwnerThroughChangesAndClicks) {
  ASSERT_TRUE(PumpUntil([&] { return BoxAboveOwner(); }));

  owner_->SetSize(440, 330);
  EXPECT_TRUE(StaysAbove()) << "after a resize of the owner";
  owner_->SetCaption("owner renamed");
  EXPECT_TRUE(StaysAbove()) << "after a new title of the owner";
  EkRefreshWindows(nullptr);
  owner_->SetSize(420, 320);
  EXPECT_TRUE(StaysAbove()) << "after a style refresh";

  // A click on the part of the owner the dialog leaves free.
  ClickAt(ownerX_, 10, 10);
  EXPECT_TRUE(StaysAbove()) << "after a click on the owner";
  EXPECT_TRUE(box_->IsShowing());
}

INSTANTIATE_TEST_SUITE_P(Hosts, X11StackingTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Openbox" : "NoManager";
                         });

}  // namespace
}  // namespace EkTest
