/*
 * Answers the style and renderer interfaces from settable fields and fixed values, and records the
 * calls as text so that a test can check what was called and in which order. Lookups read the
 * tables through one bounds-checked helper and leave no record, while loading, event, preparation,
 * release and drawing calls do. Style and renderer keep separate logs, so the order between an
 * entry in one and an entry in the other cannot be read from them. LoadDefinition connects the two
 * by passing the windows manager on to the renderer that GetRenderer hands out.
 */
#include "tests/common/ek_style_double.h"

#include "raster/ek_system_event.h"
#include "raster/ek_window_client.h"
#include "tests/common/ek_control_double.h"
#include "tests/common/ek_window_system_double.h"

namespace EkTest {

namespace {

// An index outside the table gives a value-initialized entry: a null pointer, 0 or a default
// colour. With the 27 metrics, index 26 reads the last entry, while 27 and -1 both give 0.
template <class T, size_t N>
T Entry(const std::array<T, N>& table, int32_t index) {
  // The sign is tested before the cast, since a negative index turns into a huge unsigned value.
  return index >= 0 && static_cast<size_t>(index) < N ? table[index] : T{};
}

}  // namespace

// The flag belongs to the test and has to outlive the renderer, because it is written during
// destruction.
EkRendererDouble::~EkRendererDouble() {
  if (destroyed != nullptr) *destroyed = true;
}

void EkRendererDouble::SetOwner(EkWindows* windowsManager) {
  calls.push_back("SetOwner");
  owner = windowsManager;
}

void EkRendererDouble::GeometryChanged(EkWindowClient* control) {
  calls.push_back("GeometryChanged(" + NameOf(control) + ")");
}

// The answer is the same for every control and rectangle until the test changes it.
bool EkRendererDouble::InvalidateRect(EkWindowClient* control, const EkRect& rect) {
  calls.push_back("InvalidateRect(" + NameOf(control) + "," + Describe(rect) + ")");
  return invalidateAnswer;
}

void EkRendererDouble::RenderControl(EkWindowClient* control, const EkRect& rect) {
  calls.push_back("RenderControl(" + NameOf(control) + "," + Describe(rect) + ")");
}

// The drawer is lent, not made: each call returns the same pointer, null unless the test set one,
// and DeleteDrawer only records the call without freeing it.
EkDrawer* EkRendererDouble::CreateDrawer(EkWindowClient* control) {
  calls.push_back("CreateDrawer(" + NameOf(control) + ")");
  return drawer;
}

void EkRendererDouble::DeleteDrawer(EkWindowClient* control, EkDrawer*) {
  calls.push_back("DeleteDrawer(" + NameOf(control) + ")");
}

void EkRendererDouble::UpdateBitmap(EkBitmap&) { calls.push_back("UpdateBitmap"); }

void EkRendererDouble::CreateBitmap(EkBitmap&, int32_t width, int32_t height) {
  calls.push_back("CreateBitmap(" + std::to_string(width) + "," + std::to_string(height) + ")");
}

void EkRendererDouble::ReleaseControlBitmap(EkWindowClient* control) {
  calls.push_back("ReleaseControlBitmap(" + NameOf(control) + ")");
}

void EkRendererDouble::ReleaseControl(EkWindowClient* control) {
  calls.push_back("ReleaseControl(" + NameOf(control) + ")");
}

EkStyleDouble::EkStyleDouble() {
  metrics[10] = 255;
  metrics[11] = 128;
  textShadowAlpha.fill(100);
}

EkStyleDouble::~EkStyleDouble() = default;

// The whole structure is reset first, so nothing the caller left in it survives beside the fields
// set here.
EkStyleInfo& EkStyleDouble::GetInfo(EkStyleInfo& info) {
  info = EkStyleInfo{};
  info.version = 1;
  info.className = "EkStyleDouble";
  return info;
}

void EkStyleDouble::LoadResources(EkStream&) { calls.push_back("LoadResources"); }

void EkStyleDouble::SaveResources(EkStream&) { calls.push_back("SaveResources"); }

// The caller's string comes back unchanged, and the call is not recorded.
EkString& EkStyleDouble::GetStylesDirectory(EkString& directory) { return directory; }

void EkStyleDouble::LoadConfiguration(EkXmlItem&) { calls.push_back("LoadConfiguration"); }

void EkStyleDouble::SaveConfiguration(EkXmlItem&) { calls.push_back("SaveConfiguration"); }

// One call leaves two records, "LoadDefinition" in the style's log and "SetOwner" in the
// renderer's.
void EkStyleDouble::LoadDefinition(EkWindows* windowsManager) {
  calls.push_back("LoadDefinition");
  windows = windowsManager;
  rendererDouble.SetOwner(windowsManager);
}

bool EkStyleDouble::ShowConfiguration(EkWindowClient*) {
  calls.push_back("ShowConfiguration");
  return false;
}

// Like the other table getters, this ignores the control and its state, so a test cannot give two
// controls different icons through one index.
EkBitmap* EkStyleDouble::GetIcon(int32_t index, EkWindowClient*, uint8_t) { return Entry(icons, index); }

EkBitmap* EkStyleDouble::GetBitmap(int32_t index, EkWindowClient*, uint8_t) { return Entry(bitmaps, index); }

EkFont* EkStyleDouble::GetFont(int32_t index, EkWindowClient*, uint8_t) { return Entry(fonts, index); }

EkCursor* EkStyleDouble::GetCursor(int32_t index, EkWindowClient*, uint8_t) { return Entry(cursors, index); }

// The colour is copied into the caller's object, so changing the result does not alter the table.
EkColor& EkStyleDouble::GetColor(EkColor& color, int32_t index, EkWindowClient*, uint8_t) {
  color = Entry(colors, index);
  return color;
}

int32_t EkStyleDouble::GetMetric(int32_t index) { return Entry(metrics, index); }

// A null control gets type -1, which falls outside the table and so yields 255.
uint8_t EkStyleDouble::GetTextShadowAlpha(EkWindowClient* control) {
  int32_t type = control != nullptr ? control->GetControlType() : -1;
  return type >= 0 && type < kControlTypes ? textShadowAlpha[type] : 255;
}

void EkStyleDouble::AdjustClientForCaption(EkWindowClient*, EkRect&) {}

// The border is added on both sides whichever axis is asked for: with a frameBorder of 3, a size
// of 100 becomes 106.
int32_t EkStyleDouble::AddFrameSize(EkWindowClient*, bool, int32_t size) { return size + 2 * frameBorder; }

// The result is not clamped, so a size of 4 with a border of 3 gives -2.
int32_t EkStyleDouble::SubtractFrameSize(EkWindowClient*, bool, int32_t size) { return size - 2 * frameBorder; }

// The right and bottom edges are the last pixels inside, hence the -1. A 100x50 control with a
// border of 3 gets the frame 0,0,99,49 and the client 3,3,96,46, which is 94 wide and agrees with
// SubtractFrameSize. The control must not be null.
void EkStyleDouble::GetClientRects(EkWindowClient* control, EkRect& frame, EkRect& client) {
  EkSize size = control->GetEffectiveSize();
  frame = {0, 0, size.width - 1, size.height - 1};
  client = {frameBorder, frameBorder, size.width - 1 - frameBorder, size.height - 1 - frameBorder};
}

bool EkStyleDouble::IsPointInside(EkWindowClient* control, int32_t x, int32_t y) {
  return control->GetVisibleRect().Contains(x, y);
}

bool EkStyleDouble::IsPointInCaption(EkWindowClient*, int32_t, int32_t) { return false; }

void EkStyleDouble::GetMinimalClientSize(EkWindowClient*, int32_t& width, int32_t& height) { width = height = 0; }

void EkStyleDouble::GetDefaultSize(EkWindowClient*, int32_t& width, int32_t& height) { width = height = 0; }

void EkStyleDouble::GetCaptionSize(EkWindowClient*, int32_t& width, int32_t& height) { width = height = 0; }

// With a factor of 1.5, 5 becomes 7 and -5 becomes -7. The two axes have separate factors.
int32_t EkStyleDouble::ScaleX(int32_t value) { return static_cast<int32_t>(value * scaleX); }

int32_t EkStyleDouble::ScaleY(int32_t value) { return static_cast<int32_t>(value * scaleY); }

// Uses the same border sum as AddFrameSize, so both ways of sizing a control agree; the border
// kind makes no difference.
void EkStyleDouble::SizeFromContent(EkWindowClient*, int32_t contentWidth, int32_t contentHeight, int32_t& width,
                                    int32_t& height, int32_t) {
  width = contentWidth + 2 * frameBorder;
  height = contentHeight + 2 * frameBorder;
}

void EkStyleDouble::PrepareControl(EkWindowClient* control) {
  calls.push_back("PrepareControl(" + NameOf(control) + ")");
}

// The event's type goes into the record as a number, and the preset answer is returned whatever
// the event was.
int32_t EkStyleDouble::HandleControlEvent(EkWindowClient* control, const EkSystemEvent& event) {
  calls.push_back("HandleControlEvent(" + NameOf(control) + "," + std::to_string(event.type) + ")");
  return eventAnswer;
}

// All controls share this one renderer. It is a member of the style, so the pointer is valid only
// as long as the style lives.
EkRenderer* EkStyleDouble::GetRenderer(EkWindowClient*) { return &rendererDouble; }

void EkStyleDouble::DrawFrame(EkWindowClient* control, EkDrawer*) {
  calls.push_back("DrawFrame(" + NameOf(control) + ")");
}

// The renderer's method of the same name writes identical text, so only the log it lands in tells
// which of the two was called.
void EkStyleDouble::ReleaseControl(EkWindowClient* control) {
  calls.push_back("ReleaseControl(" + NameOf(control) + ")");
}

// The mask is left as the caller passed it.
void EkStyleDouble::GetWindowShape(EkWindowClient* window, EkAlphaMask*) {
  calls.push_back("GetWindowShape(" + NameOf(window) + ")");
}

void EkStyleDouble::OffsetPressedContent(EkWindowClient*, EkRect&) {}

double EkStyleDouble::PositionToValue(EkWindowClient*, int32_t) { return 0.0; }

// With inclusive edges, a right and bottom of -1 make the rectangle empty.
EkRect& EkStyleDouble::GetValueButtonRect(EkRect& rect, EkWindowClient*) {
  rect = {0, 0, -1, -1};
  return rect;
}

void EkStyleDouble::GetRotatorCenter(EkWindowClient*, int32_t& x, int32_t& y) { x = y = 0; }

double EkStyleDouble::PointToRotatorValue(EkWindowClient*, int32_t, int32_t) { return 0.0; }

// The direction is a constant vector of length one, whatever the value, so callers can scale it
// without meeting a zero length.
void EkStyleDouble::RotatorValueToDirection(EkWindowClient*, double, double& dx, double& dy) {
  dx = 0.0;
  dy = -1.0;
}

int32_t EkStyleDouble::ScrollBarMouseEvent(EkWindowClient*, const EkSystemEvent&) { return 0; }

int32_t EkStyleDouble::ScrollBarHitTest(EkWindowClient*, int32_t, int32_t, int32_t) { return 0; }

// The drawing methods from here on never touch the drawer, so a test may pass null for it. Their
// records hold the control's name but no state, rectangle or coordinates.
void EkStyleDouble::DrawItemCheckBox(EkWindowClient* control, EkDrawer*, uint8_t, const EkRect&) {
  calls.push_back("DrawItemCheckBox(" + NameOf(control) + ")");
}

void EkStyleDouble::DrawSelector(EkWindowClient* control, EkDrawer*, const EkRect&, uint8_t, bool) {
  calls.push_back("DrawSelector(" + NameOf(control) + ")");
}

void EkStyleDouble::DrawTreeExpander(EkWindowClient* control, EkDrawer*, const EkRect&, int32_t, int32_t, bool) {
  calls.push_back("DrawTreeExpander(" + NameOf(control) + ")");
}

void EkStyleDouble::DrawTreeLine(EkWindowClient* control, EkDrawer*, int32_t, int32_t, int32_t, int32_t) {
  calls.push_back("DrawTreeLine(" + NameOf(control) + ")");
}

void EkStyleDouble::DrawTabSetItem(EkWindowClient* control, EkDrawer*, int32_t, int32_t, int32_t, int32_t, bool) {
  calls.push_back("DrawTabSetItem(" + NameOf(control) + ")");
}

void EkStyleDouble::DrawMenuBarItem(EkWindowClient* control, EkDrawer*, int32_t, int32_t, int32_t, int32_t, bool,
                                    bool) {
  calls.push_back("DrawMenuBarItem(" + NameOf(control) + ")");
}

void EkStyleDouble::DrawSplitterBar(EkWindowClient* control, EkDrawer*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                    bool) {
  calls.push_back("DrawSplitterBar(" + NameOf(control) + ")");
}

}  // namespace EkTest
