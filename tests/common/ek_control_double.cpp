/*
 * Implements the control tree in memory: operations append a line to the calls of the control they
 * run on and hand back what the test has put in the public fields. Rectangles have inclusive
 * edges, and positions add up from the root, which counts as 0,0. Lock and style are taken from
 * the root, so a whole tree shares them. An operation that uses others, such as DropFiles, leaves
 * its records on the controls it passes through, in call order.
 */
#include "tests/common/ek_control_double.h"

namespace EkTest {

std::string Describe(const EkRect& rect) {
  return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," + std::to_string(rect.right) + "," +
         std::to_string(rect.bottom);
}

// Only a root creates a lock; in a child lock_ stays null and GetLock goes to the root. Passing a
// parent here does not enter the control in that parent's children, which AddChild does.
EkControlDouble::EkControlDouble(std::string name, EkRect rect, EkControlDouble* parent)
    : name(std::move(name)), rect(rect), parent(parent) {
  if (parent == nullptr) lock_ = std::make_unique<EkERWLock>();
}

EkControlDouble::~EkControlDouble() = default;

// The returned reference stays valid while more children are added, since the vector moves the
// pointers and not the controls. It ends with this control, which owns the child.
EkControlDouble& EkControlDouble::AddChild(std::string childName, EkRect childRect) {
  children.push_back(std::make_unique<EkControlDouble>(std::move(childName), childRect, this));
  return *children.back();
}

EkControlDouble* EkControlDouble::Root() {
  EkControlDouble* control = this;
  while (control->parent != nullptr) control = control->parent;
  return control;
}

int32_t EkControlDouble::DispatchEvent(const EkSystemEvent& event) {
  // The whole event is kept here, while the call text carries just its type.
  events.push_back(event);
  Note("DispatchEvent(" + std::to_string(event.type) + ")");
  return dispatchAnswer;
}

void EkControlDouble::ActivateWindow() { Note("ActivateWindow"); }

bool EkControlDouble::IsNotBlockedByModal() {
  Note("IsNotBlockedByModal");
  return notBlockedByModal;
}

// Goes down one level per round until no child of the found control is hit. The point is relative
// to the root's corner, not to the screen. This control's own rectangle is not tested, so a point
// outside it still yields this control.
EkWindowClient* EkControlDouble::FindControlAt(int32_t x, int32_t y) {
  Note("FindControlAt(" + std::to_string(x) + "," + std::to_string(y) + ")");
  EkControlDouble* found = this;
  for (bool descended = true; descended;) {
    descended = false;
    EkPoint origin = found->GetAbsolutePosition();
    for (auto& child : found->children) {
      // The effective size makes a collapsed child answer only within its collapsed area.
      EkSize size = child->GetEffectiveSize();
      EkRect area{origin.x + child->rect.left, origin.y + child->rect.top, 0, 0};
      // The right edge is inclusive: left 10 and width 20 give 29.
      area.right = area.left + size.width - 1;
      area.bottom = area.top + size.height - 1;
      if (child->visible && area.Contains(x, y)) {
        found = child.get();
        descended = true;
        // Without leaving the loop here, a later sibling that overlaps would replace the earlier
        // one.
        break;
      }
    }
  }
  return found;
}

void EkControlDouble::RefreshHover() { Note("RefreshHover"); }

EkPoint EkControlDouble::GetCursorPosition() {
  Note("GetCursorPosition");
  return cursorPosition;
}

EkRect EkControlDouble::GetWindowWorkArea() {
  Note("GetWindowWorkArea");
  return workArea;
}

EkSize EkControlDouble::GetMinimalClientSize() {
  Note("GetMinimalClientSize");
  return minimalClientSize;
}

void EkControlDouble::GetSizeLimits(EkSize& minimal, EkSize& maximal) {
  Note("GetSizeLimits");
  minimal = minimalSize;
  maximal = maximalSize;
}

void EkControlDouble::Invalidate() { Note("Invalidate"); }

void EkControlDouble::InvalidateRect(const EkRect& r) { Note("InvalidateRect(" + Describe(r) + ")"); }

void EkControlDouble::MarkAllDirty() { Note("MarkAllDirty"); }

// A null rectangle is recorded as "none", which keeps it apart from an empty one.
void EkControlDouble::CollectPaintRegion(const EkRect* inherited) {
  Note("CollectPaintRegion(" + (inherited != nullptr ? Describe(*inherited) : std::string("none")) + ")");
}

void EkControlDouble::PaintTree() { Note("PaintTree"); }

bool EkControlDouble::DropFiles(const EkList<EkString>& files) {
  Note("DropFiles(" + std::to_string(files.Count()) + ")");
  // The cast holds because FindControlAt returns this control or one of its descendants, all of
  // them doubles. The walk up follows parent and may pass this control on its way to the root.
  auto* control = static_cast<EkControlDouble*>(FindControlAt(cursorPosition.x, cursorPosition.y));
  while (control != nullptr && !control->acceptsFiles) control = control->parent;
  // The result is false if no control on the way accepts files; otherwise it is the accepting
  // control's dropAnswer, and OnDropFiles is recorded there.
  return control != nullptr && control->OnDropFiles(files);
}

EkString EkControlDouble::GetCaption() {
  Note("GetCaption");
  return caption;
}

bool EkControlDouble::CloseIfQueryAllows() {
  Note("CloseIfQueryAllows");
  return closeAnswer;
}

void EkControlDouble::GetStateFlags(uint8_t& bits) {
  Note("GetStateFlags");
  bits = stateFlags;
}

void EkControlDouble::PaintBackground(EkDrawer*) { Note("PaintBackground"); }

void EkControlDouble::Paint(EkDrawer*) { Note("Paint"); }

void EkControlDouble::ResetHover() { Note("ResetHover"); }

void EkControlDouble::OnMouseLeave() { Note("OnMouseLeave"); }

// Left and top stay put: width 50 at left 10 sets right to 59, from which GetSize gets 50 again.
// Width 0 puts right one below left.
void EkControlDouble::SetSize(int32_t width, int32_t height) {
  Note("SetSize(" + std::to_string(width) + "," + std::to_string(height) + ")");
  rect.right = rect.left + width - 1;
  rect.bottom = rect.top + height - 1;
}

bool EkControlDouble::OnDropFiles(const EkList<EkString>& files) {
  Note("OnDropFiles(" + std::to_string(files.Count()) + ")");
  return dropAnswer;
}

void EkControlDouble::RedrawNow() { Note("RedrawNow"); }

EkWindowClient* EkControlDouble::GetWindow() { return Root(); }

EkERWLock* EkControlDouble::GetLock() { return Root()->lock_.get(); }

EkSmallMap16& EkControlDouble::GetProperties() { return properties; }

EkWindowClient* EkControlDouble::GetParent() { return parent; }

int32_t EkControlDouble::GetControlType() { return controlType; }

// A style set on a child has no effect; the root's counts.
EkStyle* EkControlDouble::GetStyle() { return Root()->style; }

EkPoint EkControlDouble::GetStoredPosition() { return {rect.left, rect.top}; }

void EkControlDouble::SetStoredPosition(EkPoint position) {
  // The braces build the new rectangle from the old edges before it is assigned, so the size is
  // kept: 10,10,29,19 moved to 0,5 becomes 0,5,19,14.
  rect = {position.x, position.y, position.x + rect.right - rect.left, position.y + rect.bottom - rect.top};
}

EkSize EkControlDouble::GetSize() { return {rect.right - rect.left + 1, rect.bottom - rect.top + 1}; }

EkSize EkControlDouble::GetEffectiveSize() {
  EkSize size = GetSize();
  if (collapsed) {
    // Zero in a dimension means that it does not collapse: 100 by 80 with a collapsed size of 0 by
    // 20 gives 100 by 20.
    if (collapsedSize.width != 0) size.width = collapsedSize.width;
    if (collapsedSize.height != 0) size.height = collapsedSize.height;
  }
  return size;
}

EkSize EkControlDouble::GetCollapsedSize() { return collapsedSize; }

bool EkControlDouble::IsCollapsed() { return collapsed; }

EkRect EkControlDouble::GetPendingRect() { return pendingRect; }

bool EkControlDouble::GetPendingFlag() { return pendingFlag; }

void EkControlDouble::SetPending(const EkRect& r, bool flag) {
  pendingRect = r;
  pendingFlag = flag;
}

EkRect EkControlDouble::GetVisibleRect() {
  if (visibleRect) return *visibleRect;
  EkSize size = GetEffectiveSize();
  // Counted from the control's own corner, so a 100 by 100 control gives 0,0,99,99 wherever it
  // lies.
  return {0, 0, size.width - 1, size.height - 1};
}

EkPoint EkControlDouble::GetAbsolutePosition() {
  // The root's rect holds screen coordinates and is left out, so results are relative to the
  // window. A control at 5,7 in a child at 10,10 of the root gets 15,17.
  if (parent == nullptr) return {0, 0};
  EkPoint origin = parent->GetAbsolutePosition();
  return {origin.x + rect.left, origin.y + rect.top};
}

EkPoint EkControlDouble::GetLayoutPosition() { return {rect.left, rect.top}; }

int32_t EkControlDouble::GetFontIndex() { return fontIndex; }

int32_t EkControlDouble::GetModalResult() { return modalResult; }

void EkControlDouble::SetModalResult(int32_t result) { modalResult = result; }

bool EkControlDouble::IsActive() { return active; }

bool EkControlDouble::IsRunningModally() { return runningModally; }

bool EkControlDouble::KeepsFocus() { return keepsFocus; }

bool EkControlDouble::ActivatesOnAnyInput() { return activatesOnAnyInput; }

bool EkControlDouble::IsClickThrough() { return clickThrough; }

bool EkControlDouble::AcceptsFiles() { return acceptsFiles; }

bool EkControlDouble::HasTextShadow() { return textShadow; }

}  // namespace EkTest
