// The GUI contracts: every slot by name in its place, the framework's window
// messages and the input event record.
#include "raster/ek_renderer.h"
#include "raster/ek_style.h"
#include "raster/ek_system_event.h"
#include "raster/ek_window_client.h"
#include "raster/ek_window_system.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

// The virtual-table entry of a virtual member function. A pointer to one holds
// 1 + the entry's byte offset in the table (x86-64 C++ ABI).
template <class M>
int64_t TableEntry(M member) {
  // Under this ABI a member function pointer is two words, the function word and an adjustment of
  // the object pointer. Where the representation has another size, the test must not compile,
  // since the copy below would read the wrong bytes.
  static_assert(sizeof(M) == 2 * sizeof(uintptr_t));
  uintptr_t words[2];
  // The language allows no cast from a member pointer to an integer, so its bytes are copied out.
  // Only the first word is used afterwards.
  std::memcpy(words, &member, sizeof words);
  // A non-virtual member stores its code address here, which is even, so the low bit tells the two
  // kinds apart. The result -1 equals no expected entry, so a member that loses its virtual
  // keyword fails its check under its own name.
  if ((words[0] & 1) == 0) return -1;  // not virtual
  // With 8-byte pointers a word of 17 means byte offset 16, hence entry 2.
  return static_cast<int64_t>((words[0] - 1) / sizeof(void*));
}

// One row of a contract: the number the contract gives the member, its name for the failure
// message, and the table position measured from the class itself. The tests compare the first with
// the last.
struct Slot {
  int64_t slot;
  const char* name;
  int64_t entry;
};

// The destructor, declared first, takes two table entries (complete and deleting).
void ExpectSlots(const std::vector<Slot>& slots, int64_t firstEntryOfSlot1) {
  // Slot numbers and table entries differ by a constant. With slot 1 at entry 2, slot 48 is
  // expected at 2 + 48 - 1 = 49. EXPECT_EQ lets the loop go on, so after an inserted member every
  // shifted slot is listed, and the first one listed shows where the order broke.
  for (const Slot& s : slots) EXPECT_EQ(s.entry, firstEntryOfSlot1 + s.slot - 1) << "slot " << s.slot << " " << s.name;
}

// The name is written once and serves both as text and as the member measured, so the message
// can't name a different one. Taking the address also makes the build fail if a member is renamed
// or removed, or if its name becomes overloaded, because the template could not then tell which
// one is meant.
#define EK_SLOT(Class, n, Name) \
  Slot { n, #Name, TableEntry(&Class::Name) }

// Callers compiled against the class reach a virtual member by its table position, so the order of
// declaration is part of the interface. A member inserted among these moves each later one by an
// entry and fails the test, while one appended after slot 48 moves none of them.
TEST(GuiContracts, WindowSystemSlotsInOrder) {
  // The destructor is checked by a trait because the language allows no pointer to a destructor,
  // so it can't have a row in the list below.
  EXPECT_TRUE(std::has_virtual_destructor_v<EkWindowSystem>);  // slot 0
  ExpectSlots({EK_SLOT(EkWindowSystem, 1, GetCapabilities),
               EK_SLOT(EkWindowSystem, 2, GetName),
               EK_SLOT(EkWindowSystem, 3, RegisterWindowClass),
               EK_SLOT(EkWindowSystem, 4, GetWorkArea),
               EK_SLOT(EkWindowSystem, 5, EnableInput),
               EK_SLOT(EkWindowSystem, 6, CreateSystemWindow),
               EK_SLOT(EkWindowSystem, 7, DestroySystemWindow),
               EK_SLOT(EkWindowSystem, 8, WindowRealized),
               EK_SLOT(EkWindowSystem, 9, SetOwner),
               EK_SLOT(EkWindowSystem, 10, EmbedInNativeParent),
               EK_SLOT(EkWindowSystem, 11, GetNativeHandle),
               EK_SLOT(EkWindowSystem, 12, ReservedQuery),
               EK_SLOT(EkWindowSystem, 13, IsSystemWindowVisible),
               EK_SLOT(EkWindowSystem, 14, SetWindowTitle),
               EK_SLOT(EkWindowSystem, 15, MoveSystemWindow),
               EK_SLOT(EkWindowSystem, 16, ResizeSystemWindow),
               EK_SLOT(EkWindowSystem, 17, PlaceSystemWindow),
               EK_SLOT(EkWindowSystem, 18, SetWindowShape),
               EK_SLOT(EkWindowSystem, 19, GetSystemWindowRect),
               EK_SLOT(EkWindowSystem, 20, MaximizeSystemWindow),
               EK_SLOT(EkWindowSystem, 21, RestoreSystemWindow),
               EK_SLOT(EkWindowSystem, 22, MinimizeSystemWindow),
               EK_SLOT(EkWindowSystem, 23, IsSystemWindowMaximized),
               EK_SLOT(EkWindowSystem, 24, IsSystemWindowMinimized),
               EK_SLOT(EkWindowSystem, 25, ShowSystemWindow),
               EK_SLOT(EkWindowSystem, 26, HideSystemWindow),
               EK_SLOT(EkWindowSystem, 27, ActivateSystemWindow),
               EK_SLOT(EkWindowSystem, 28, GetForegroundControl),
               EK_SLOT(EkWindowSystem, 29, ProcessPendingMessages),
               EK_SLOT(EkWindowSystem, 30, RunModal),
               EK_SLOT(EkWindowSystem, 31, EndModal),
               EK_SLOT(EkWindowSystem, 32, Run),
               EK_SLOT(EkWindowSystem, 33, PostQuit),
               EK_SLOT(EkWindowSystem, 34, PostWake),
               EK_SLOT(EkWindowSystem, 35, DrawDragFrame),
               EK_SLOT(EkWindowSystem, 36, InvalidateWindow),
               EK_SLOT(EkWindowSystem, 37, UpdateSystemWindow),
               EK_SLOT(EkWindowSystem, 38, GetWindowDrawer),
               EK_SLOT(EkWindowSystem, 39, GrabWindowImage),
               EK_SLOT(EkWindowSystem, 40, SetMouseCapture),
               EK_SLOT(EkWindowSystem, 41, SetMouseCursor),
               EK_SLOT(EkWindowSystem, 42, GetScreenMousePosition),
               EK_SLOT(EkWindowSystem, 43, GetMousePosition),
               EK_SLOT(EkWindowSystem, 44, SetMousePosition),
               EK_SLOT(EkWindowSystem, 45, TrackMouseLeave),
               EK_SLOT(EkWindowSystem, 46, GetInputState),
               EK_SLOT(EkWindowSystem, 47, SetControlTimer),
               EK_SLOT(EkWindowSystem, 48, ControlUnderMouse)},
              2);
}

// Here the operations come first in the table: slot n is entry n, with no destructor entries ahead
// of them. Moving the destructor to the top of the class would push SetOwner from entry 0 to entry
// 2 and fail all ten rows.
TEST(GuiContracts, RendererOperationsInOrderBeforeTheDestructor) {
  std::vector<Slot> operations = {EK_SLOT(EkRenderer, 0, SetOwner),
                                  EK_SLOT(EkRenderer, 1, GeometryChanged),
                                  EK_SLOT(EkRenderer, 2, InvalidateRect),
                                  EK_SLOT(EkRenderer, 3, RenderControl),
                                  EK_SLOT(EkRenderer, 4, CreateDrawer),
                                  EK_SLOT(EkRenderer, 5, DeleteDrawer),
                                  EK_SLOT(EkRenderer, 6, UpdateBitmap),
                                  EK_SLOT(EkRenderer, 7, CreateBitmap),
                                  EK_SLOT(EkRenderer, 8, ReleaseControlBitmap),
                                  EK_SLOT(EkRenderer, 9, ReleaseControl)};
  // The numbering starts at 0 and there is no offset to add, so slot and entry are compared
  // directly, without ExpectSlots.
  for (const Slot& s : operations) EXPECT_EQ(s.entry, s.slot) << s.name;
  // With entries 0 to 9 taken by the operations, a virtual destructor can only come after them.
  // This line makes sure that it is virtual, so that deleting through a base pointer reaches the
  // derived class.
  EXPECT_TRUE(std::has_virtual_destructor_v<EkRenderer>);
}

// The layout follows the window system's pattern: the destructor is slot 0 and fills entries 0 and
// 1, and slots 1 to 48 fill entries 2 to 49. The slot numbers are written out, so exchanging two
// rows of the list changes nothing; only the declaration order in the class counts.
TEST(GuiContracts, StyleSlotsInOrder) {
  EXPECT_TRUE(std::has_virtual_destructor_v<EkStyle>);  // slot 0
  ExpectSlots({EK_SLOT(EkStyle, 1, GetInfo),
               EK_SLOT(EkStyle, 2, LoadResources),
               EK_SLOT(EkStyle, 3, SaveResources),
               EK_SLOT(EkStyle, 4, GetStylesDirectory),
               EK_SLOT(EkStyle, 5, LoadConfiguration),
               EK_SLOT(EkStyle, 6, SaveConfiguration),
               EK_SLOT(EkStyle, 7, LoadDefinition),
               EK_SLOT(EkStyle, 8, ShowConfiguration),
               EK_SLOT(EkStyle, 9, GetIcon),
               EK_SLOT(EkStyle, 10, GetBitmap),
               EK_SLOT(EkStyle, 11, GetFont),
               EK_SLOT(EkStyle, 12, GetCursor),
               EK_SLOT(EkStyle, 13, GetColor),
               EK_SLOT(EkStyle, 14, GetMetric),
               EK_SLOT(EkStyle, 15, GetTextShadowAlpha),
               EK_SLOT(EkStyle, 16, AdjustClientForCaption),
               EK_SLOT(EkStyle, 17, AddFrameSize),
               EK_SLOT(EkStyle, 18, SubtractFrameSize),
               EK_SLOT(EkStyle, 19, GetClientRects),
               EK_SLOT(EkStyle, 20, IsPointInside),
               EK_SLOT(EkStyle, 21, IsPointInCaption),
               EK_SLOT(EkStyle, 22, GetMinimalClientSize),
               EK_SLOT(EkStyle, 23, GetDefaultSize),
               EK_SLOT(EkStyle, 24, GetCaptionSize),
               EK_SLOT(EkStyle, 25, ScaleX),
               EK_SLOT(EkStyle, 26, ScaleY),
               EK_SLOT(EkStyle, 27, SizeFromContent),
               EK_SLOT(EkStyle, 28, PrepareControl),
               EK_SLOT(EkStyle, 29, HandleControlEvent),
               EK_SLOT(EkStyle, 30, GetRenderer),
               EK_SLOT(EkStyle, 31, DrawFrame),
               EK_SLOT(EkStyle, 32, ReleaseControl),
               EK_SLOT(EkStyle, 33, GetWindowShape),
               EK_SLOT(EkStyle, 34, OffsetPressedContent),
               EK_SLOT(EkStyle, 35, PositionToValue),
               EK_SLOT(EkStyle, 36, GetValueButtonRect),
               EK_SLOT(EkStyle, 37, GetRotatorCenter),
               EK_SLOT(EkStyle, 38, PointToRotatorValue),
               EK_SLOT(EkStyle, 39, RotatorValueToDirection),
               EK_SLOT(EkStyle, 40, ScrollBarMouseEvent),
               EK_SLOT(EkStyle, 41, ScrollBarHitTest),
               EK_SLOT(EkStyle, 42, DrawItemCheckBox),
               EK_SLOT(EkStyle, 43, DrawSelector),
               EK_SLOT(EkStyle, 44, DrawTreeExpander),
               EK_SLOT(EkStyle, 45, DrawTreeLine),
               EK_SLOT(EkStyle, 46, DrawTabSetItem),
               EK_SLOT(EkStyle, 47, DrawMenuBarItem),
               EK_SLOT(EkStyle, 48, DrawSplitterBar)},
              2);
}

// The window client's members have no numbers of their own: they follow its
// destructor in this order.
TEST(GuiContracts, WindowClientMembersInOrder) {
// Unlike EK_SLOT this carries no number, because the row's place in the array supplies it. The
// macro is dropped again right after the array.
#define EK_MEMBER(Name) \
  std::pair<const char*, int64_t> { #Name, TableEntry(&EkWindowClient::Name) }
  // The order of the rows is itself the expectation, so they may not be sorted or regrouped. A
  // member added to the class in the middle needs its row at the same place, or every row from
  // there on fails.
  const std::pair<const char*, int64_t> members[] = {EK_MEMBER(DispatchEvent),
                                                     EK_MEMBER(ActivateWindow),
                                                     EK_MEMBER(IsNotBlockedByModal),
                                                     EK_MEMBER(FindControlAt),
                                                     EK_MEMBER(RefreshHover),
                                                     EK_MEMBER(GetCursorPosition),
                                                     EK_MEMBER(GetWindowWorkArea),
                                                     EK_MEMBER(GetMinimalClientSize),
                                                     EK_MEMBER(Invalidate),
                                                     EK_MEMBER(InvalidateRect),
                                                     EK_MEMBER(MarkAllDirty),
                                                     EK_MEMBER(CollectPaintRegion),
                                                     EK_MEMBER(PaintTree),
                                                     EK_MEMBER(DropFiles),
                                                     EK_MEMBER(GetCaption),
                                                     EK_MEMBER(CloseIfQueryAllows),
                                                     EK_MEMBER(GetStateFlags),
                                                     EK_MEMBER(PaintBackground),
                                                     EK_MEMBER(Paint),
                                                     EK_MEMBER(ResetHover),
                                                     EK_MEMBER(OnMouseLeave),
                                                     EK_MEMBER(SetSize),
                                                     EK_MEMBER(OnDropFiles),
                                                     EK_MEMBER(RedrawNow),
                                                     EK_MEMBER(GetWindow),
                                                     EK_MEMBER(GetLock),
                                                     EK_MEMBER(GetProperties),
                                                     EK_MEMBER(GetParent),
                                                     EK_MEMBER(GetControlType),
                                                     EK_MEMBER(GetStyle),
                                                     EK_MEMBER(GetStoredPosition),
                                                     EK_MEMBER(SetStoredPosition),
                                                     EK_MEMBER(GetSize),
                                                     EK_MEMBER(GetEffectiveSize),
                                                     EK_MEMBER(GetCollapsedSize),
                                                     EK_MEMBER(IsCollapsed),
                                                     EK_MEMBER(GetPendingRect),
                                                     EK_MEMBER(GetPendingFlag),
                                                     EK_MEMBER(SetPending),
                                                     EK_MEMBER(GetVisibleRect),
                                                     EK_MEMBER(GetAbsolutePosition),
                                                     EK_MEMBER(GetLayoutPosition),
                                                     EK_MEMBER(GetFontIndex),
                                                     EK_MEMBER(GetModalResult),
                                                     EK_MEMBER(SetModalResult),
                                                     EK_MEMBER(IsActive),
                                                     EK_MEMBER(IsRunningModally),
                                                     EK_MEMBER(KeepsFocus),
                                                     EK_MEMBER(ActivatesOnAnyInput),
                                                     EK_MEMBER(IsClickThrough),
                                                     EK_MEMBER(AcceptsFiles),
                                                     EK_MEMBER(HasTextShadow),
                                                     EK_MEMBER(GetSizeLimits)};
#undef EK_MEMBER
  // Entries 0 and 1 belong to the destructor, so row 0, DispatchEvent, is expected at entry 2 and
  // ActivateWindow at entry 3. The cast makes both sides signed, which also lets the -1 of a
  // non-virtual member compare as a plain mismatch.
  for (size_t i = 0; i < std::size(members); ++i)
    EXPECT_EQ(members[i].second, static_cast<int64_t>(i) + 2) << members[i].first;
}

// These numbers are fixed values, not just distinct ones: the five messages run without a gap from
// 1024 to 1028, so a constant inserted between them would renumber the rest and fail here.
TEST(GuiContracts, WindowMessages) {
  EXPECT_EQ(EK_WM_ENDMODAL, 1024u);
  EXPECT_EQ(EK_WM_WAKE, 1025u);
  EXPECT_EQ(EK_WM_INVALIDATE, 1026u);
  EXPECT_EQ(EK_WM_SHOW, 1027u);
  EXPECT_EQ(EK_WM_HIDE, 1028u);
  // The two capabilities are separate bits, so a single value can report both: 1 | 2 = 3. A
  // further one would need 4, not 3.
  EXPECT_EQ(EkWindowSystem::ReportsMouseLeave, 1u);
  EXPECT_EQ(EkWindowSystem::ResizesLive, 2u);
  // The handle type must be exactly as wide as a pointer, so that it can hold a pointer-sized
  // native handle without cutting it and passes as a single machine word.
  EXPECT_EQ(sizeof(EkNativeHandle), sizeof(void*));
}

TEST(GuiContracts, EventKindsModifiersAndTheDefaultRecord) {
  // The button events come in groups of three, down from 0, up from 3 and double click from 6,
  // each in the order left, right, middle. Adding 3 therefore turns a button's down event into its
  // up event: RightDown 1 becomes RightUp 4. The remaining kinds follow without a gap up to 21.
  const std::pair<int32_t, int32_t> kinds[] = {
      {EkSystemEvent::LeftDown, 0},        {EkSystemEvent::RightDown, 1},         {EkSystemEvent::MiddleDown, 2},
      {EkSystemEvent::LeftUp, 3},          {EkSystemEvent::RightUp, 4},           {EkSystemEvent::MiddleUp, 5},
      {EkSystemEvent::LeftDoubleClick, 6}, {EkSystemEvent::RightDoubleClick, 7},  {EkSystemEvent::MiddleDoubleClick, 8},
      {EkSystemEvent::MouseMove, 9},       {EkSystemEvent::MouseWheel, 10},       {EkSystemEvent::MouseEnter, 11},
      {EkSystemEvent::MouseLeave, 12},     {EkSystemEvent::KeyDown, 13},          {EkSystemEvent::KeyUp, 14},
      {EkSystemEvent::Character, 15},      {EkSystemEvent::FocusGained, 16},      {EkSystemEvent::FocusLost, 17},
      {EkSystemEvent::Activation, 18},     {EkSystemEvent::CollapsedChanged, 19}, {EkSystemEvent::Hidden, 20},
      {EkSystemEvent::MenuClosed, 21}};
  for (const auto& [kind, value] : kinds) EXPECT_EQ(kind, value);
  // Buttons use the low four bits and keys the high four, so they combine freely: Ctrl with the
  // left button is 0x11. The button order differs from that of the event kinds, with middle before
  // right. Shifting 1 by the RightDown value of 1 would give 0x02, the middle button's bit, so one
  // can't be computed from the other.
  const std::pair<uint8_t, uint8_t> modifiers[] = {
      {EkSystemEvent::LeftButton, 0x01}, {EkSystemEvent::MiddleButton, 0x02}, {EkSystemEvent::RightButton, 0x04},
      {EkSystemEvent::CtrlKey, 0x10},    {EkSystemEvent::AltKey, 0x20},       {EkSystemEvent::ShiftKey, 0x40}};
  for (const auto& [bit, value] : modifiers) EXPECT_EQ(bit, value);
  // The menu results start at 1, which keeps the 0 of a default record, checked below, distinct
  // from all three.
  EXPECT_EQ(EkSystemEvent::MenuChosen, 1);
  EXPECT_EQ(EkSystemEvent::MenuCancelled, 2);
  EXPECT_EQ(EkSystemEvent::MenuFocusLeft, 3);

  // Declared without braces on purpose of the check: plain default initialization leaves a member
  // without its own initializer indeterminate, so the values below hold only if the class sets
  // them itself. Code that fills in just the fields its event needs can then rely on null pointers
  // and zeros in these five.
  EkSystemEvent event;
  EXPECT_EQ(event.menu, nullptr);
  EXPECT_EQ(event.menuResult, 0);
  EXPECT_EQ(event.otherControl, nullptr);
  EXPECT_EQ(event.modifiers, 0);
  EXPECT_EQ(event.activated, 0);
}

}  // namespace
