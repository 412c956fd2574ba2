// The control base: identity, tree lifetime, geometry rules, enabled state,
// tab ring, help button, style access, events and the window lock.
#include "controls/ek_caption_button.h"
#include "controls/ek_control.h"
#include "controls/ek_layout.h"
#include "core/ek_exception.h"
#include "core/ek_sync.h"
#include "tests/support/ek_test_style.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using EkTest::EkTestControlHost;

std::string Text(const EkString& s) { return s.Utf8(); }

// Records the id of its control when the control's property map lets go of it,
// which is the last thing a control's destruction does.
struct DeathRecorder : EkObject {
  DeathRecorder(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
  ~DeathRecorder() override { log->push_back(name); }
  std::vector<std::string>* log;
  std::string name;
};

// Hangs a DeathRecorder on the control and returns the control, so that it can wrap a new
// expression. The id is copied now, because the control is gone when the recorder writes its log
// entry.
EkControl* Recorded(EkControl* c, std::vector<std::string>* log) {
  // kOwned makes the property map delete the recorder. The map stores a plain integer, so the
  // pointer is converted to EkObject* first: the number is then the address of the base through
  // which it is deleted.
  c->properties.Insert(EkPropertyKey("TEST"), EkControlProperties::kOwned,
                       reinterpret_cast<intptr_t>(static_cast<EkObject*>(new DeathRecorder(log, Text(c->id)))));
  return c;
}

// A plastic control whose content area is fixed: height = area / width and back.
class PlasticControl : public EkControl {
 public:
  PlasticControl(EkControl* parent, int32_t area) : EkControl(parent, "plastic"), area(area) {
    SetFlag(EkControlFlag::plastic, true);
  }
  // The axis doesn't matter, since dividing the area by one side gives the other: 600 / 30 = 20
  // and 600 / 20 = 30. A length of 0 or less returns 0 and avoids the division by zero.
  int32_t ComputePlasticSize(int32_t, int32_t length) override { return length > 0 ? area / length : 0; }
  int32_t area;
};

// Stores sender and processor of each event it gets, so a test can tell a direct call, which has
// no processor, from one delivered by the queue.
struct Receiver : EkEventTarget {
  void Changed(EkOnNotifyParams& p) {
    senders.push_back(p.sender);
    processors.push_back(p.processor);
  }
  std::vector<EkObject*> senders;
  std::vector<EkEventProcessor*> processors;
};

TEST(ControlIdentity, UnnamedControlsCountAndNamedKeepTheirId) {
  EkControl a(nullptr, "");
  EkControl b(nullptr, "");
  EkControl named(nullptr, "ok");
  // Ids are compared with each other and not with fixed numbers, because the counter also runs for
  // unnamed controls of other tests in the same process.
  EXPECT_EQ(std::stoi(Text(b.GetID())), std::stoi(Text(a.GetID())) + 1);
  EXPECT_EQ(std::to_string(std::stoi(Text(a.GetID()))), Text(a.GetID()));  // plain decimal
  EXPECT_EQ(Text(named.GetID()), "ok");
}

TEST(ControlIdentity, PropertyKeysAreTheFourCharactersInMemoryOrder) {
  for (const char* tag : {"W3WD", "KBCP", "CCDE", "CCBI"}) {
    uint32_t key = 0;
    std::memcpy(&key, tag, 4);
    // EkPropertyKey takes an array of five characters, four plus the terminator, so the pointer is
    // turned back into such an array.
    EXPECT_EQ(key, EkPropertyKey(*reinterpret_cast<const char(*)[5]>(tag))) << tag;
  }
  EXPECT_EQ(kEkPropertyNativeWindow, EkPropertyKey("W3WD"));
  EXPECT_EQ(kEkPropertyBackBuffer, EkPropertyKey("KBCP"));
  EXPECT_EQ(kEkPropertyCaptionPanel, EkPropertyKey("CCDE"));
  EXPECT_EQ(kEkPropertyCaptionButton, EkPropertyKey("CCBI"));
}

TEST(ControlIdentity, IdPathJoinsAncestorsAndCutsEachId) {
  // These controls are on the stack with the parent first. Destruction runs in reverse, so each
  // child leaves its parent before the parent is destroyed, which would otherwise delete the
  // children it still has.
  EkControl main(nullptr, "main");
  EkPanel buttons(&main, "buttons", false);
  EkControl ok(&buttons, "ok");
  EkControl unnamedParent(nullptr, "");
  // An empty id passed to the constructor is replaced by a number, so the id is cleared afterwards
  // to get a parent without one. Such a parent adds neither a name nor a separator to the path.
  unnamedParent.id = EkString();
  EkControl child(&unnamedParent, "child");
  struct Case {
    EkControl* control;
    int32_t maxLength;
    const char* path;
  };
  // -1 means no cut, and a limit above the length of an id changes nothing. A limit of 0 gives an
  // empty path, without a row of underscores.
  for (const Case& c : {Case{&ok, -1, "main_buttons_ok"}, Case{&ok, 2, "ma_bu_ok"}, Case{&ok, 0, ""},
                        Case{&buttons, 100, "main_buttons"}, Case{&main, -1, "main"}, Case{&child, -1, "child"}})
    EXPECT_EQ(Text(c.control->GetIdPath(c.maxLength)), c.path) << c.path;
}

TEST(ControlFlags, EveryDefaultIsTheTablesValue) {
  // Bits set by construction; every other bit of the 12 bytes starts clear.
  const std::vector<EkControlFlag> set = {EkControlFlag::visible,
                                          EkControlFlag::helpKey,
                                          EkControlFlag::enabled,
                                          EkControlFlag::tabStop,
                                          EkControlFlag::closeOnEscape,
                                          EkControlFlag::resizableX,
                                          EkControlFlag::resizableY,
                                          EkControlFlag::movable,
                                          EkControlFlag::captionDragOnly,
                                          EkControlFlag::autoDetectMinimalSize,
                                          EkControlFlag::styleDefaultSize,
                                          EkControlFlag::adaptSize,
                                          EkControlFlag::moveToScreenCenter,
                                          EkControlFlag::autoSaveState,
                                          EkControlFlag::saveWindowPosSize,
                                          EkControlFlag::enableSaveState,
                                          EkControlFlag::saveSubControlState,
                                          EkControlFlag::countFreeChildren,
                                          EkControlFlag::pressedLook,
                                          EkControlFlag::helpEnabled,
                                          EkControlFlag::passesEnable,
                                          EkControlFlag::acceptsInput,
                                          EkControlFlag::documented,
                                          EkControlFlag::textShadow};
  EkControl c(nullptr, "c");
  // An enumerator's value is its bit number over all 12 bytes, 8 * byte + bit. The loop goes
  // through all 96, so a flag that is set without being in the list fails too.
  for (int bit = 0; bit < 96; ++bit) {
    bool expected = false;
    for (EkControlFlag f : set) expected = expected || static_cast<int>(f) == bit;
    EXPECT_EQ(c.GetFlag(static_cast<EkControlFlag>(bit)), expected) << "byte " << bit / 8 << " bit " << bit % 8;
  }
  EXPECT_FALSE(c.KeepsFocus());
  EXPECT_TRUE(c.HasTextShadow());
  // The other defaults of construction.
  EXPECT_EQ(c.maximalSize, (EkSize{2147483647, 2147483647}));
  EXPECT_EQ(c.layoutRatio, (EkSize{100, 100}));
  EXPECT_EQ(c.layoutPlacement, 1);
  EXPECT_EQ(c.resizeBorder, 6);
  EXPECT_EQ(c.controlType, 4);
  EXPECT_EQ(c.captionFlags, 0x0F);
  EXPECT_EQ(c.layoutScale, 1.0f);
  // Right and bottom edges are inclusive, so -1 with an origin of 0 is an empty rectangle: -1 - 0
  // + 1 = 0.
  EXPECT_EQ(c.frameRect, (EkRect{0, 0, -1, -1}));
  EXPECT_EQ(c.visibleRect, (EkRect{0, 0, -1, -1}));
}

TEST(ControlTree, ParentlessControlIsItsOwnWindowWithoutLock) {
  EkTestControlHost host;
  EkControl root(nullptr, "root");
  EkControl child(&root, "child");
  EXPECT_EQ(root.GetWindow(), &root);
  EXPECT_EQ(child.GetWindow(), &root);
  EXPECT_EQ(child.GetParent(), &root);
  EXPECT_EQ(root.GetLock(), nullptr);
  EXPECT_EQ(child.GetLock(), nullptr);
  // The setters must also work in a tree without a lock, which is the state until CreateLock is
  // called.
  child.SetHelpText("help");
  child.SetFont(3);
  child.SetControlType(7);
  child.SetEnabled(false);
  EXPECT_EQ(Text(child.GetHelpText()), "help");
  EXPECT_EQ(child.GetFontIndex(), 3);
  EXPECT_EQ(child.GetControlType(), 7);
  EXPECT_FALSE(child.IsEnabled());
  root.CreateLock();
  EXPECT_NE(root.GetLock(), nullptr);
  // A child has no lock of its own to return; it hands out the one of its window, even when that
  // is created after the child.
  EXPECT_EQ(child.GetLock(), root.GetLock());
}

TEST(ControlTree, DeletingASubtreeDeletesDepthFirstAndUnlinksIt) {
  // Declared first so that it outlives the controls: deleting a control calls the host's renderer
  // and style.
  EkTestControlHost host;
  std::vector<std::string> log;
  auto* root = Recorded(new EkControl(nullptr, "root"), &log);
  auto* a = Recorded(new EkControl(root, "a"), &log);
  Recorded(new EkControl(a, "a1"), &log);
  Recorded(new EkControl(a, "a2"), &log);
  auto* b = Recorded(new EkControl(root, "b"), &log);
  auto* b1 = Recorded(new EkControl(b, "b1"), &log);
  auto* layout = new EkLayout(root);
  layout->Add(a);
  layout->Add(b);
  b->AddCaptionButton(new EkCaptionButton("pin"));
  root->SetClientControl(b1);
  // b1 holds style resources too but lies outside the subtree deleted first, so it must not show
  // up among the release calls.
  b1->SetFlag(EkControlFlag::styleResources, true);
  // The window's focus points to a grandchild, the other links to a itself. Deleting a has to
  // clear both kinds, or the window would keep pointers to freed controls.
  root->focusedControl = a->children[1];
  root->activeChild = a;
  a->activeChild = a->children[1];
  root->hoverChild = root->captureChild = a;

  delete a;
  // No link into the deleted subtree is left behind.
  EXPECT_EQ(root->focusedControl, nullptr);
  EXPECT_EQ(root->activeChild, nullptr);
  EXPECT_EQ(root->hoverChild, nullptr);
  EXPECT_EQ(root->captureChild, nullptr);
  // Destruction ends with the children, then their parent, while the release calls below name the
  // parent first.
  EXPECT_EQ(log, (std::vector<std::string>{"a1", "a2", "a"}));
  ASSERT_EQ(root->children.Count(), 1);
  EXPECT_EQ(root->children[0], b);
  EXPECT_EQ(layout->controls.Count(), 1);  // the managing layout dropped it
  // The renderer and the style forgot each deleted control, a parent before
  // its children are deleted.
  EXPECT_EQ(host.style.testRenderer.calls,
            (std::vector<std::string>{"ReleaseControlBitmap(root_a)", "ReleaseControlBitmap(root_a_a1)",
                                      "ReleaseControlBitmap(root_a_a2)"}));
  EXPECT_EQ(host.style.calls, (std::vector<std::string>{"ReleaseControl(root_a)", "ReleaseControl(root_a_a1)",
                                                        "ReleaseControl(root_a_a2)"}));
  log.clear();
  delete root;
  EXPECT_EQ(log, (std::vector<std::string>{"b1", "b", "root"}));
}

TEST(ControlTree, DeletingAWindowClosesOwnedWindowsAndLeavesOwnerAndHost) {
  EkTestControlHost host;
  auto* owner = new EkControl(nullptr, "owner");
  owner->CreateLock();
  auto* window = new EkControl(nullptr, "window");
  window->CreateLock();
  // On the stack because it has to survive its owner; deleting a window closes the windows it owns
  // but doesn't delete them.
  EkControl dialog(nullptr, "dialog");
  for (EkControl* w : {window, &dialog}) w->ownerWindow = owner;
  owner->ownedWindows.Add(window);
  window->ownedWindows.Add(&dialog);
  // These two flags make the destruction call the window system; the calls it causes are checked
  // below.
  window->SetFlag(EkControlFlag::nativeWindow, true);
  window->SetFlag(EkControlFlag::timerRunning, true);
  dialog.SetFlag(EkControlFlag::dialog, true);
  dialog.SetFlag(EkControlFlag::shownModeless, true);
  // Replaces the owner set by the loop: the dialog belongs to the window that is about to be
  // deleted.
  dialog.ownerWindow = window;
  host.AddWindow(owner);  // still visible: closing the dialog posts no quit message
  Receiver closed;
  dialog.OnClosed.Connect(&closed, &Receiver::Changed);

  delete window;
  // The owned dialog is closed with result 2, not deleted, and forgets its owner.
  EXPECT_EQ(closed.senders, (std::vector<EkObject*>{&dialog}));
  EXPECT_EQ(dialog.modalResult, 2);
  // The dialog lives on to the end of the test, so an owner pointer left in it would lead to a
  // freed window.
  EXPECT_EQ(dialog.ownerWindow, nullptr);
  EXPECT_FALSE(dialog.GetFlag(EkControlFlag::visible));
  // The window left its owner's list and the host's, its timer stopped, and
  // its native window was hidden and destroyed.
  EXPECT_EQ(owner->ownedWindows.Count(), 0);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"RemoveWindow(window)"}));
  std::vector<std::string> system;
  // Keeps the name of each call and cuts off its arguments, so the check is about which calls are
  // made and in what order.
  for (const std::string& call : host.windowSystem.calls) system.push_back(call.substr(0, call.find('(')));
  // The timer is stopped while the native window still exists, and the window is hidden before it
  // is destroyed.
  EXPECT_EQ(system, (std::vector<std::string>{"SetControlTimer", "HideSystemWindow", "DestroySystemWindow"}));
  delete owner;
}

TEST(ControlTree, AConstructorThatThrowsLeavesNoChildBehind) {
  struct Throwing : EkControl {
    // The base constructor has already entered the control in its parent when this throws. C++
    // then runs the base destructor alone, and that must take the entry out again; otherwise the
    // parent would later delete a control that no longer exists.
    explicit Throwing(EkControl* parent) : EkControl(parent, "t") { throw EkException("refused"); }
  };
  EkControl parent(nullptr, "p");
  EXPECT_THROW(Throwing{&parent}, EkException);
  EXPECT_EQ(parent.children.Count(), 0);
}

TEST(ControlTree, ClientControlAndLayoutsMarkControlsManaged) {
  EkControl root(nullptr, "root");
  EkControl a(&root, "a"), b(&root, "b");
  root.SetClientControl(&a);
  EXPECT_TRUE(a.GetFlag(EkControlFlag::layoutManaged));
  root.SetClientControl(&b);
  EXPECT_EQ(root.clientControl, &b);
  EXPECT_TRUE(b.GetFlag(EkControlFlag::layoutManaged));
  auto* layout = new EkLayout(&root);
  // -1 leaves an axis as it is. Add applies this to the control, so its border {1, 2} becomes {3,
  // 2}, and its space of 9 is set to 0.
  layout->SetDefaultBorder(3, -1);
  EkControl c(&root, "c");
  c.layoutBorder = {1, 2};
  c.layoutSpace = 9;
  layout->Add(&c);
  EXPECT_EQ(c.managingLayout, layout);
  EXPECT_EQ(c.layoutBorder, (EkSize{3, 2}));
  EXPECT_EQ(c.layoutSpace, 0);
  root.RemoveAllLayouts();
  EXPECT_EQ(c.managingLayout, nullptr);
  EXPECT_FALSE(c.GetFlag(EkControlFlag::layoutManaged));
  // A layout that doesn't hold the control: removing from it is an error that throws, not a call
  // without effect.
  EkLayout other(nullptr);
  try {
    other.RemoveControl(&c);
    FAIL() << "no throw";
  } catch (const EkException& e) {
    EXPECT_EQ(Text(e.Message()), "Index out of range.");
  }
}

TEST(ControlGeometry, EffectiveSizeKeepsTheNormalSizeOnZeroCollapsedAxes) {
  EkControl c(nullptr, "c");
  c.sizex = 40;
  c.sizey = 30;
  struct Case {
    // When collapsed, a 0 in collapsedSize means "keep the normal size on this axis", so {0, 6}
    // gives 40 x 6. When not collapsed, collapsedSize is ignored.
    bool collapsed;
    EkSize collapsedSize;
    EkSize effective;
  };
  for (const Case& k : {Case{false, {5, 6}, {40, 30}}, Case{true, {0, 6}, {40, 6}}, Case{true, {5, 0}, {5, 30}},
                        Case{true, {0, 0}, {40, 30}}}) {
    c.SetFlag(EkControlFlag::collapsed, k.collapsed);
    c.collapsedSize = k.collapsedSize;
    EXPECT_EQ(c.GetEffectiveSize(), k.effective) << k.collapsed << " " << k.collapsedSize.width;
  }
}

TEST(ControlGeometry, PlaceInCell) {
  // Cell x 10..20 (width 11), y 100..119 (height 20); control 4 x 6, border 1.
  const EkRect cell{10, 100, 20, 119};
  struct Case {
    const char* name;
    int32_t ratio;
    bool plastic;
    // Bits: 1 left, 2 right, 4 top, 8 bottom; an axis without a bit is centred, as in 10 + (11 -
    // 4) / 2 = 13 and 100 + (20 - 6) / 2 = 107.
    uint8_t placement;
    bool collapsed;
    int32_t border;
    EkRect placed;  // posx, posy, sizex, sizey
  };
  // Ratio 100 or the plastic flag fills the cell less the border on both sides, whatever the
  // placement: 11 - 2 * 1 = 9 and 20 - 2 * 1 = 18. The collapsed control fills its width but keeps
  // height 6, and it sits at the cell's top, 100, not centred at 107.
  const Case cases[] = {
      {"centred", 0, false, 0, false, 0, {13, 107, 4, 6}},
      {"left and top", 0, false, 1 | 4, false, 1, {11, 101, 4, 6}},
      {"right and bottom flush", 0, false, 2 | 8, false, 1, {20 - 4 + 1 - 1, 119 - 6 + 1 - 1, 4, 6}},
      {"right without border", 0, false, 2 | 8, false, 0, {17, 114, 4, 6}},
      {"ratio fills", 100, false, 1, false, 1, {11, 101, 9, 18}},
      {"plastic fills", 0, true, 2, false, 2, {12, 102, 7, 16}},
      {"collapsed keeps y size", 100, false, 0, true, 0, {10, 100, 11, 6}},
  };
  for (const Case& k : cases) {
    EkControl parent(nullptr, "p");
    EkControl c(&parent, "c");
    c.sizex = 4;
    c.sizey = 6;
    c.layoutRatio = {k.ratio, k.ratio};
    c.SetFlag(EkControlFlag::plastic, k.plastic);
    c.layoutPlacement = k.placement;
    c.SetFlag(EkControlFlag::collapsed, k.collapsed);
    c.layoutBorder = {k.border, k.border};
    // A managed control's position doesn't have the parent's client origin added, so with the
    // parent at 0, 0 the absolute position checked below equals posx, posy.
    c.SetFlag(EkControlFlag::layoutManaged, true);
    c.PlaceInCell(cell);
    EXPECT_EQ((EkRect{c.posx, c.posy, c.sizex, c.sizey}), k.placed) << k.name;
    EXPECT_EQ(c.absolutePosition, (EkPoint{c.posx, c.posy})) << k.name;
  }
}

TEST(ControlGeometry, LayoutPositionRules) {
  EkControl parent(nullptr, "p");
  parent.clientRect = {5, 7, 50, 50};
  parent.absolutePosition = {100, 200};
  EkControl c(&parent, "c");
  c.posx = 10;
  c.posy = 20;
  c.layoutOffset = {1, 2};
  struct Case {
    const char* name;
    // Two flags to set for the case. collapsed stands for "no flag" here, as the setting code
    // below skips it.
    EkControlFlag flag1, flag2;
    EkPoint position;
  };
  // A free control adds the parent's client origin and its own offset, 10 + 5 + 1 = 16 and 20 + 7
  // + 2 = 29. A managed one adds just the offset. An overlay adds neither, even when it is managed
  // as well.
  const Case cases[] = {
      {"free", EkControlFlag::collapsed, EkControlFlag::collapsed, {16, 29}},
      {"overlay", EkControlFlag::overlay, EkControlFlag::layoutManaged, {10, 20}},
      {"managed", EkControlFlag::layoutManaged, EkControlFlag::collapsed, {11, 22}},
      {"managed without offset", EkControlFlag::layoutManaged, EkControlFlag::noLayoutOffset, {10, 20}},
  };
  for (const Case& k : cases) {
    // One control serves all cases, so flags of the case before are cleared first.
    for (EkControlFlag f : {EkControlFlag::overlay, EkControlFlag::layoutManaged, EkControlFlag::noLayoutOffset,
                            EkControlFlag::collapsed})
      c.SetFlag(f, false);
    c.SetFlag(k.flag1, k.flag1 != EkControlFlag::collapsed);
    c.SetFlag(k.flag2, k.flag2 != EkControlFlag::collapsed);
    EXPECT_EQ(c.GetLayoutPosition(), k.position) << k.name;
    c.UpdateAbsolutePosition();
    EXPECT_EQ(c.absolutePosition, (EkPoint{100 + k.position.x, 200 + k.position.y})) << k.name;
  }
  c.sizex = 3;
  c.sizey = 4;
  // GetPosition gives posx, posy and the size as an inclusive rectangle, 10 + 3 - 1 = 12, without
  // offset or client origin.
  EXPECT_EQ(c.GetPosition(), (EkRect{10, 20, 12, 23}));
}

TEST(ControlTree, WindowRealizedGuardRestoresTheFlagAlsoOnAThrow) {
  EkControl w(nullptr, "w");
  EkControl c(&w, "c");
  // Both starting values are tried, because the guard must bring back the earlier value and not
  // simply set the flag.
  for (bool realized : {true, false}) {
    w.SetFlag(EkControlFlag::windowRealized, realized);
    try {
      // The guard is given a child but works on the flag of the child's window. The throw below
      // leaves the scope by unwinding, so the guard's destructor is what restores it.
      EkWindowRealizedGuard guard(&c);
      EXPECT_FALSE(w.GetFlag(EkControlFlag::windowRealized));
      throw EkException("x");
    } catch (const EkException&) {
    }
    EXPECT_EQ(w.GetFlag(EkControlFlag::windowRealized), realized);
  }
}

TEST(ControlGeometry, MaximalSizeFollowsResizability) {
  EkControl w(nullptr, "w");
  w.minimalSize = {30, 40};
  w.maximalSize = {300, 400};
  w.SetFlag(EkControlFlag::resizableY, false);
  // An axis that can't be resized has its minimal size as its maximum, so the height is 40 and not
  // 400.
  EXPECT_EQ(w.GetMaximalSize(), (EkSize{300, 40}));
}

TEST(ControlState, IsEnabled) {
  struct Case {
    const char* name;
    bool parentEnabled, parentPasses, childEnabled, childIndependent, grandEnabled;
    bool enabled;
  };
  // A disabled ancestor disables everything below it, whatever the child's flags say. A parent
  // that is enabled but doesn't pass its state on disables its children too, except those marked
  // independentEnable.
  const Case cases[] = {
      {"all enabled", true, true, true, false, true, true},
      {"child disabled", true, true, false, false, true, false},
      {"parent does not pass", true, false, true, false, true, false},
      {"independent child of a non-passing parent", true, false, true, true, true, true},
      {"disabled parent", false, true, true, false, true, false},
      {"disabled parent, independent child", false, false, true, true, true, false},
      {"disabled grandparent", true, true, true, false, false, false},
  };
  for (const Case& k : cases) {
    EkControl grand(nullptr, "g");
    EkControl parent(&grand, "p");
    EkControl child(&parent, "c");
    grand.SetFlag(EkControlFlag::enabled, k.grandEnabled);
    parent.SetFlag(EkControlFlag::enabled, k.parentEnabled);
    parent.SetFlag(EkControlFlag::passesEnable, k.parentPasses);
    child.SetFlag(EkControlFlag::enabled, k.childEnabled);
    child.SetFlag(EkControlFlag::independentEnable, k.childIndependent);
    EXPECT_EQ(child.IsEnabled(), k.enabled) << k.name;
  }
}

TEST(ControlState, IsShowingNeedsVisibleAncestorsAndAnEffectiveSize) {
  EkControl w(nullptr, "w");
  EkControl c(&w, "c");
  c.sizex = c.sizey = 5;
  EXPECT_TRUE(c.IsShowing());
  w.SetFlag(EkControlFlag::visible, false);
  EXPECT_FALSE(c.IsShowing());
  w.SetFlag(EkControlFlag::visible, true);
  c.SetFlag(EkControlFlag::collapsed, true);
  c.collapsedSize = {5, 0};
  // A collapsed height of 0 falls back to sizey, 5, so the control still has an area. Once sizey
  // is 0 as well, the effective height is 0 and it stops showing.
  EXPECT_TRUE(c.IsShowing());
  c.sizey = 0;
  EXPECT_FALSE(c.IsShowing());
}

TEST(ControlState, TabRingIsPreOrderThroughTheWindow) {
  EkControl w(nullptr, "w");
  EkControl a(&w, "a");
  EkControl a1(&a, "a1");
  EkControl a1x(&a1, "a1x");
  EkControl a2(&a, "a2");
  EkControl b(&w, "b");
  EkControl c(&w, "c");
  // Hidden and disabled controls stay in the ring, as the expected strings show. The ring gives
  // the order, and whether a control may take the focus is a separate question.
  b.SetFlag(EkControlFlag::visible, false);
  c.SetFlag(EkControlFlag::enabled, false);
  // Called on a grandchild, yet the ring is built for the whole window and starts at w.
  a2.BuildTabOrder();
  std::string forward, backward;
  EkControl* x = &w;
  // The walk begins and ends at w, so the test comes after the step. The length limit ends the
  // loop if the links form a cycle that misses w.
  do {
    forward += Text(x->id) + " ";
    x = x->nextInTabOrder;
  } while (x != &w && forward.size() < 100);
  x = &w;
  do {
    backward += Text(x->id) + " ";
    x = x->previousInTabOrder;
  } while (x != &w && backward.size() < 100);
  EXPECT_EQ(forward, "w a a1 a1x a2 b c ");
  EXPECT_EQ(backward, "w c b a2 a1x a1 a ");
  EkControl lone(nullptr, "lone");
  lone.BuildTabOrder();
  // A ring of one links to itself and not to null, so code that follows the links needs no special
  // case.
  EXPECT_EQ(lone.nextInTabOrder, &lone);
  EXPECT_EQ(lone.previousInTabOrder, &lone);
}

// Layout pieces are passed over by Tab; a plain control is a stop.
TEST(ControlState, PanelsAndSpacersAreNoTabStops) {
  EkControl w(nullptr, "w");
  EkPanel panel(&w, "panel", false);
  EkSpacer spacer(&w, "spacer", {8, 8});
  EkControl plain(&w, "plain");
  // All three get the same size, so that a missing area can't be the reason why a panel or spacer
  // refuses the focus.
  for (EkControl* c : {static_cast<EkControl*>(&panel), static_cast<EkControl*>(&spacer), &plain})
    c->sizex = c->sizey = 8;
  EXPECT_FALSE(panel.IsFocusable());
  EXPECT_FALSE(spacer.IsFocusable());
  EXPECT_TRUE(plain.IsFocusable());
}

TEST(ControlState, DisablingTheFocusedControlMovesTheFocusOn) {
  EkTestControlHost host;
  EkControl w(nullptr, "w");
  EkControl a(&w, "a"), b(&w, "b");
  EkControl label(&w, "label");
  a.linkedControl = &label;
  for (EkControl* c : {&w, &a, &b}) c->sizex = c->sizey = 10;
  // The ring has to exist before the focus moves on, since the next control after a, here b, is
  // found through it.
  w.BuildTabOrder();
  a.SetFocus();
  EXPECT_EQ(w.focusedControl, &a);
  // ContainsFocus holds for the focused control and for its ancestors, but not for its siblings.
  EXPECT_TRUE(a.ContainsFocus());
  EXPECT_TRUE(w.ContainsFocus());
  EXPECT_FALSE(b.ContainsFocus());
  a.SetEnabled(false);
  EXPECT_EQ(w.focusedControl, &b);
  EXPECT_EQ(w.activeChild, &b);
  EXPECT_FALSE(label.GetFlag(EkControlFlag::enabled));  // the linked control follows
  EXPECT_FALSE(a.ContainsFocus());
}

TEST(ControlState, StateFlags) {
  EkControl w(nullptr, "w");
  EkControl c(&w, "c");
  // All bits start set, which shows that GetStateFlags overwrites the value and doesn't just add
  // bits.
  uint8_t bits = 0xFF;
  c.GetStateFlags(bits);
  EXPECT_EQ(bits, 1);
  w.focusedControl = &c;
  c.SetFlag(EkControlFlag::hovered, true);      // counts only with stateRedraw
  c.SetFlag(EkControlFlag::leftPressed, true);  // counts with pressedLook (default)
  c.GetStateFlags(bits);
  // Bits: 1 enabled, 2 focused, 4 hovered, 8 pressed. The hover bit is missing until stateRedraw
  // is set.
  EXPECT_EQ(bits, 1 | 2 | 8);
  c.SetFlag(EkControlFlag::stateRedraw, true);
  c.SetFlag(EkControlFlag::pressedLook, false);
  c.SetFlag(EkControlFlag::enabled, false);
  c.GetStateFlags(bits);
  // Bit 1 went with enabled and bit 8 with pressedLook, although leftPressed is still set; hovered
  // now counts.
  EXPECT_EQ(bits, 2 | 4);
}

TEST(ControlHelp, UpdateHelpButton) {
  struct Case {
    const char* name;
    bool ownHelp, builtIn, buttonHelp, buttonShown, childHelpFromChildren, childVisible, selfHelpFromChildren;
    bool keeps;
  };
  // Help of the control itself or built in is enough. Otherwise a visible caption button with
  // help, or a visible child with helpFromChildren, keeps the button. If the control has
  // helpFromChildren itself, neither its caption buttons nor its children count.
  const Case cases[] = {
      {"own help", true, false, false, false, false, true, false, true},
      {"built-in help", false, true, false, false, false, true, false, true},
      {"helped caption button", false, false, true, true, false, true, false, true},
      {"hidden helped caption button", false, false, true, false, false, true, false, false},
      {"child with helpFromChildren", false, false, false, false, true, true, false, true},
      {"hidden child", false, false, false, false, true, false, false, false},
      {"helpFromChildren ignores its children", false, false, true, true, true, true, true, false},
      {"none", false, false, false, false, false, true, false, false},
  };
  struct BuiltIn : EkControl {
    BuiltIn(bool answer) : EkControl(nullptr, "c"), answer(answer) {}
    bool HasBuiltInHelp() override { return answer; }
    bool answer;
  };
  for (const Case& k : cases) {
    BuiltIn c(k.builtIn);
    EkControl child(&c, "child");
    if (k.ownHelp) c.helpText = "help";
    auto* button = new EkCaptionButton("b");
    if (k.buttonHelp) button->SetHelpText("button help");
    // The complement is computed as an int, so it is cast back to the 16-bit type of the flags
    // before the Visible bit is cleared.
    if (!k.buttonShown) button->flags &= static_cast<uint16_t>(~EkCaptionButton::Visible);
    c.AddCaptionButton(button);
    child.SetFlag(EkControlFlag::helpFromChildren, k.childHelpFromChildren);
    child.SetFlag(EkControlFlag::visible, k.childVisible);
    c.SetFlag(EkControlFlag::helpFromChildren, k.selfHelpFromChildren);
    c.UpdateHelpButton();
    // Without help, bit 0x08 is taken out of captionFlags, 0x0F to 0x07; the other three bits must
    // stay.
    EXPECT_EQ(c.captionFlags, k.keeps ? 0x0F : 0x07) << k.name;
  }
}

TEST(ControlStyle, ComputePlasticSizeOfTheBaseIsNotImplemented) {
  EkControl c(nullptr, "c");
  try {
    c.ComputePlasticSize(0, 10);
    FAIL() << "no throw";
  } catch (const EkException& e) {
    EXPECT_EQ(Text(e.Message()), "Service \"compute plastic control size\" is not implemented.");
  }
}

TEST(ControlStyle, StyleAdjustGoesThroughTheFrameAndThePlasticSize) {
  EkTestControlHost host;
  // Index 4 is the default control type, the one of the plastic control below. The border counts
  // on both sides, 2 * 3 = 6.
  host.style.typeFrameBorder[4] = 3;
  EkControl w(nullptr, "w");
  PlasticControl p(&w, 600);
  // Outer width 36 -> inner 30 -> inner height 20 -> outer 26.
  EXPECT_EQ(p.StyleAdjust(0, 36), 26);
  // Axis 1 runs the same steps from the height: 26 - 6 = 20, 600 / 20 = 30, 30 + 6 = 36.
  EXPECT_EQ(p.StyleAdjust(1, 26), 36);
}

TEST(ControlStyle, StyleChangesReleaseTheTreeAndInvalidateLayout) {
  EkTestControlHost host;
  // Declared before the controls that will use it, so it is destroyed after them.
  EkTest::EkTestStyle other;
  EkControl w(nullptr, "w");
  EkControl a(&w, "a"), b(&w, "b");
  // a is the one control that holds style resources; w and b therefore don't appear in the release
  // calls.
  a.SetFlag(EkControlFlag::styleResources, true);
  w.SetFlag(EkControlFlag::minimalSizesDetected, true);
  EXPECT_EQ(a.GetStyle(), &host.style);
  a.SetStyle(nullptr);  // the default is in effect already: nothing happens
  EXPECT_TRUE(host.style.testRenderer.calls.empty());
  a.SetStyle(&other);
  // The style belongs to the window: setting it on a child stores it there, and the sibling b sees
  // it too.
  EXPECT_EQ(w.style, &other);
  EXPECT_EQ(b.GetStyle(), &other);
  EXPECT_FALSE(a.GetFlag(EkControlFlag::styleResources));
  // The release goes to the old style and its renderer, since they made the resources; the new
  // style knows nothing of them.
  EXPECT_EQ(host.style.testRenderer.calls, (std::vector<std::string>{"ReleaseControlBitmap(w_a)"}));
  EXPECT_EQ(host.style.calls, (std::vector<std::string>{"ReleaseControl(w_a)"}));
  // Minimal sizes found with the old style no longer hold, so the flag is cleared to have them
  // detected again.
  EXPECT_FALSE(w.GetFlag(EkControlFlag::minimalSizesDetected));
  EkControl x(nullptr, "x");
  x.UseStyleOf(&a);
  EXPECT_EQ(x.GetStyle(), &other);
}

TEST(ControlStyle, PanelsAndSpacers) {
  EkTestControlHost host;
  // The tables are indexed by control type and filled before the controls are built, as the
  // constructors read their default size from here.
  host.style.typeDefaultSize[3] = {20, 10};
  host.style.typeDefaultSize[0] = {2, 1};
  EkControl w(nullptr, "w");
  EkPanel panel(&w, "panel", true);
  EkContainer container(&w, "container", false);
  EkSpacer spacer(&w, "spacer", {8, 9});
  EXPECT_EQ(panel.controlType, 3);
  EXPECT_EQ(panel.GetSize(), (EkSize{20, 10}));
  EXPECT_FALSE(panel.GetFlag(EkControlFlag::tabStop));
  EXPECT_TRUE(panel.GetFlag(EkControlFlag::partOfParent));
  EXPECT_EQ(container.controlType, 0);
  EXPECT_EQ(container.GetSize(), (EkSize{2, 1}));
  EXPECT_EQ(spacer.controlType, 0);
  EXPECT_EQ(spacer.minClientSize, (EkSize{8, 9}));
  // The usual ratio is 100; a spacer has 0, so PlaceInCell doesn't stretch it to its cell.
  EXPECT_EQ(spacer.layoutRatio, (EkSize{0, 0}));
  w.sizex = 40;
  w.sizey = 30;
  host.style.typeFrameBorder[4] = 2;
  w.UpdateClientRects();
  EXPECT_EQ(w.frameRect, (EkRect{0, 0, 39, 29}));
  // The frame is 40 x 30 with inclusive edges; a border of 2 on each side leaves 2..37 by 2..27.
  EXPECT_EQ(w.layoutClientRect, (EkRect{2, 2, 37, 27}));
  host.style.typeFrameColor[3] = EkColor{0x33, 0x22, 0x11, 0xFF};
  // The null drawer is enough, as the test style records the frame call without drawing. The
  // colour prints its first three fields in reverse, {0x33, 0x22, 0x11} as 112233.
  panel.PaintBackground(nullptr);
  EXPECT_EQ(host.style.calls.back(), "DrawFrame(w_panel,112233FF)");
  panel.minimalSize = {5, 5};
  panel.ApplyStyleDefaultSize();
  EXPECT_EQ(panel.minimalSize, (EkSize{0, 0}));
}

TEST(ControlEvents, PostChangedGoesThroughTheHostAndFireChangedCallsAtOnce) {
  EkTestControlHost host;
  EkControl c(nullptr, "c");
  EXPECT_FALSE(c.FireChanged());
  c.PostChanged();  // no handler: nothing queued
  EXPECT_EQ(host.queue.PendingCount(), 0);
  Receiver r;
  c.OnChanged.Connect(&r, &Receiver::Changed);
  EXPECT_TRUE(c.FireChanged());
  c.PostChanged();
  // Still one entry, although PostChanged has run as well: a posted event waits until the queue is
  // processed.
  ASSERT_EQ(r.senders.size(), 1u);
  // A direct call has no processor, while an event from the queue names the queue that delivered
  // it.
  EXPECT_EQ(r.processors[0], nullptr);
  host.queue.ProcessEvents();
  ASSERT_EQ(r.senders.size(), 2u);
  EXPECT_EQ(r.senders[1], static_cast<EkObject*>(&c));
  EXPECT_EQ(r.processors[1], &host.queue);

  // An item event: posted with the control as sender.
  struct ItemReceiver : EkEventTarget {
    void Item(EkOnItemParams<int32_t>& p) { items.push_back({p.sender, p.item}); }
    std::vector<std::pair<EkControl*, int32_t>> items;
  } items;
  EkEvent<EkOnItemParams<int32_t>> onItem;
  // The result tells whether anything was posted; without a handler the event is dropped at once.
  EXPECT_FALSE(c.PostItemEvent<int32_t>(onItem, 7));
  onItem.Connect(&items, &ItemReceiver::Item);
  EXPECT_TRUE(c.PostItemEvent<int32_t>(onItem, 7));
  host.queue.ProcessEvents();
  ASSERT_EQ(items.items.size(), 1u);
  EXPECT_EQ(items.items[0], (std::pair<EkControl*, int32_t>{&c, 7}));
}

TEST(ControlLock, WorkersSettersAndNestedHoldsNeverDeadlock) {
  EkTestControlHost host;
  EkControl w(nullptr, "w");
  w.CreateLock();
  EkPanel panel(&w, "panel", false);
  EkControl c(&panel, "c");
  std::atomic<bool> stop{false};
  std::atomic<int32_t> rounds{0};
  std::thread worker([&] {
    // Runs until told to stop but for at least 200 rounds, so both threads have work even if the
    // main loop ends first. The cap further down limits the rounds when the main loop is slow.
    for (int i = 0; !stop.load() || i < 200; ++i) {
      // The values alternate from round to round, so the setters keep changing something and don't
      // settle on one value.
      c.SetHelpText(i % 2 == 0 ? "even" : "odd");
      c.SetFont(i % 5);
      c.SetEnabled(i % 3 != 0);
      (void)c.IsEnabled();
      (void)c.GetIdPath();
      rounds.fetch_add(1);
      if (i > 100000) break;
    }
  });
  for (int i = 0; i < 300; ++i) {
    // Shared, then exclusive on top (an upgrade), then shared again inside.
    EkSyncLocker shared(w.GetLock(), EkSyncShared);
    (void)c.IsShowing();
    {
      // Taken while this thread still has its shared hold. If two threads each kept a shared hold
      // and waited for the other's to go, neither would get on, so the lock has to handle an
      // upgrade specially.
      EkSyncLocker exclusive(w.GetLock(), EkSyncExclusive);
      c.SetControlType(4 + i % 2);
      EkSyncLocker inner(w.GetLock(), EkSyncShared);
      (void)c.GetHelpText();
    }
    // The inner block has released its locks, but the outer shared hold is still there, so this is
    // a second upgrade within the same round.
    EkSyncLocker exclusiveFirst(w.GetLock(), EkSyncExclusive);
    panel.SetHelpText("panel");
  }
  stop.store(true);
  // The worker uses c and the counters by reference, so it must have ended before these go out of
  // scope and before the hold counts are read.
  worker.join();
  EXPECT_GE(rounds.load(), 200);
  // Each locker must give back what it took, including the shared hold under an upgrade; a count
  // above 0 would mean a hold was lost on the way.
  EXPECT_EQ(w.GetLock()->SharedHolds(), 0);
  EXPECT_EQ(w.GetLock()->ExclusiveHolds(), 0);
}

}  // namespace
