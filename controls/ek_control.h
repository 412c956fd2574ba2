// EkControl: the base of every control and every top-level window. A control is
// a node of a tree: it owns its children, layouts and caption buttons, knows
// its parent and the top-level window of its tree, and carries the state the
// rest of the framework reads and writes.
//
// Lock protocol: every operation takes the lock of its window through
// EkSyncLocker (shared to read, exclusive to change, no time-out). A tree that
// is not a window yet has a null lock and runs unlocked. The lock is
// re-entrant, so operations nest freely.
#pragma once

#include "controls/ek_control_flags.h"
#include "controls/ek_tag_map.h"
#include "core/ek_event.h"
#include "core/ek_geometry.h"
#include "core/ek_hash.h"
#include "core/ek_list.h"
#include "core/ek_string.h"
#include "raster/ek_window_client.h"

#include <cstdint>

class EkBitmap;
class EkCaptionButton;
struct EkColor;
class EkContentHandle;
class EkCursor;
class EkERWLock;
class EkEventProcessor;
class EkFont;
class EkLayout;
class EkPanelGradientBlack;
class EkStatic;
class EkStyle;
class EkXmlItem;

// The property map of a control: the entries it owns (kind 2) are deleted with it.
class EkControlProperties : public EkOwningTagMap<16> {};

inline constexpr uint32_t kEkPropertyNativeWindow = EkPropertyKey("W3WD");
inline constexpr uint32_t kEkPropertyBackBuffer = EkPropertyKey("KBCP");
inline constexpr uint32_t kEkPropertyCaptionPanel = EkPropertyKey("CCDE");
inline constexpr uint32_t kEkPropertyCaptionButton = EkPropertyKey("CCBI");

// Control types the base uses by number.
enum : int32_t {
  kEkControlTypeEmpty = 0,
  kEkControlTypePanel = 3,
  kEkControlTypeDefault = 4,
};

// A length code or a control tree gives in pixels at 96 dpi (layout borders
// and spaces), on this desktop (ekos::DesktopScale), toward zero.
int32_t EkDesktopPixels(int32_t length);

// A control made without an id is named by a process-wide count ("0", "1",
// ...). Fuzz harnesses restart the count before each input, so that what an
// input reaches does not hang on the inputs run before it; only while no
// unnamed control lives.
void EkRestartUnnamedControlIds();

class EkControl : public EkEventTarget, public EkWindowClient {
 public:
  using ClickEvent = EkEvent<EkOnClickParams, EkHandlerNoAdditionals>;
  using NotifyEvent = EkEvent<EkOnNotifyParams, EkHandlerNoAdditionals>;
  using NotifyCallback = EkCallback<EkOnNotifyParams, EkHandlerNoAdditionals>;

  // The last child of parent (null for a root). An empty id takes the next
  // number of the process-wide counter of unnamed controls ("0", "1", ...).
  // Takes no lock: the caller holds the parent's window lock or builds the
  // tree before it is shown.
  EkControl(EkControl* parent, const EkString& id);
  // Deletes the subtree, the layouts and the caption buttons, closes (without
  // deleting) the windows this one owns, under the window's exclusive lock.
  ~EkControl() override;
  EkControl(const EkControl&) = delete;
  EkControl& operator=(const EkControl&) = delete;

  // Builds layouts, controls and values from control-tree XML (ek_xml_loader.h).
  class EkXmlLoader;

  // ---- Virtual operations, in slot order after the destructor.

  // The common attributes, then the child elements.
  virtual void LoadFromXml(EkXmlItem& element);
  virtual void GetContentMinimalSize(int32_t& width, int32_t& height);
  virtual void GetContentSize(int32_t& width, int32_t& height);
  // Bits 1 width, 2 height.
  virtual void GetLayoutDrivenAxes(uint8_t& bits);
  virtual void ComputeSize();
  // The content length along the other axis for a content length along axis
  // (0: a width gives the height; 1: a height gives the width). Plastic
  // controls override it; the base throws.
  virtual int32_t ComputePlasticSize(int32_t axis, int32_t length);
  virtual void AdjustClientRects(EkRect& frame, EkRect& client);
  virtual void UpdateGeometry();
  virtual void OnResize(EkSize oldSize, EkSize newSize);
  virtual void GetStyleColor(EkColor& color, int32_t index);
  void GetStateFlags(uint8_t& bits) override;
  void PaintBackground(EkDrawer* drawer) override;
  void Paint(EkDrawer* drawer) override;
  virtual void Refresh();
  // Stores a non-empty help text as attribute "info" of item.
  virtual void StoreHelpInfo(EkXmlItem& item);
  virtual bool HasBuiltInHelp();
  virtual void ShowHelp(EkControl* context, EkControl* control);
  // OnChanged {0, this} posted to the host's processor.
  virtual void PostChanged();
  // OnChanged {0, this} called now; true when a handler ran.
  virtual bool FireChanged();
  virtual int32_t OnInputEvent(EkControl* child, const EkSystemEvent& event);
  virtual int32_t OnUnhandledInput(const EkSystemEvent& event);
  virtual int32_t OnEvent(const EkSystemEvent& event);
  virtual bool QueryClose();
  virtual void OnCollapsedChanged();
  void ResetHover() override;
  virtual void OnMouseEnter();
  void OnMouseLeave() override;
  // An EkStdCursor index, or a cursor object of the control's own in cursor.
  virtual int32_t HitTest(int32_t x, int32_t y, EkCursor*& cursor);
  virtual int32_t ShowModal(EkControl* owner);
  virtual void Show(EkControl* owner);
  virtual void StartResizeDrag(int32_t x, int32_t y, uint8_t edges);
  virtual void StartMoveDrag(int32_t x, int32_t y);
  void SetSize(int32_t width, int32_t height) override;
  void SetSizeFromHost(int32_t width, int32_t height) override;
  virtual void ResizeEdgeAt(uint8_t& edges, int32_t x, int32_t y);
  bool OnDropFiles(const EkList<EkString>& files) override;
  void RedrawNow() override;
  // The control's state into item; true when anything worth keeping was written.
  virtual bool SaveState(EkXmlItem& item);
  virtual void LoadState(EkXmlItem& item);
  // Replaces what a content control shows (ek_control_content.cpp); a control
  // without a content throws "not implemented".
  virtual void SetContent(const EkContentHandle& handle);

  // ---- The rest of the window-client face.

  int32_t DispatchEvent(const EkSystemEvent& event) override;
  void ActivateWindow() override;
  bool IsNotBlockedByModal() override;
  EkWindowClient* FindControlAt(int32_t x, int32_t y) override;
  void RefreshHover() override;
  EkPoint GetCursorPosition() override;
  EkRect GetWindowWorkArea() override;
  EkSize GetMinimalClientSize() override;
  void GetSizeLimits(EkSize& minimal, EkSize& maximal) override;
  void Invalidate() override;
  void InvalidateRect(const EkRect& rect) override;
  void MarkAllDirty() override;
  void CollectPaintRegion(const EkRect* inherited) override;
  void PaintTree() override;
  bool DropFiles(const EkList<EkString>& files) override;
  EkString GetCaption() override;
  bool CloseIfQueryAllows() override;

  EkWindowClient* GetWindow() override { return window; }
  EkERWLock* GetLock() override { return window->lock; }
  EkSmallMap16& GetProperties() override { return properties; }
  EkWindowClient* GetParent() override { return parent; }
  int32_t GetControlType() override { return controlType; }
  EkStyle* GetStyle() override;
  EkPoint GetStoredPosition() override { return {posx, posy}; }
  void SetStoredPosition(EkPoint position) override;
  EkSize GetSize() override { return {sizex, sizey}; }
  EkSize GetEffectiveSize() override;
  EkSize GetCollapsedSize() override { return collapsedSize; }
  bool IsCollapsed() override { return GetFlag(EkControlFlag::collapsed); }
  EkRect GetPendingRect() override { return pendingRect; }
  bool GetPendingFlag() override { return pendingFlag != 0; }
  void SetPending(const EkRect& rect, bool flag) override;
  EkRect GetVisibleRect() override { return visibleRect; }
  EkPoint GetAbsolutePosition() override { return absolutePosition; }
  EkPoint GetLayoutPosition() override;
  int32_t GetFontIndex() override { return font; }
  int32_t GetModalResult() override { return modalResult; }
  void SetModalResult(int32_t result) override { modalResult = result; }
  bool IsActive() override { return window->GetFlag(EkControlFlag::active); }
  bool IsRunningModally() override;
  bool KeepsFocus() override { return GetFlag(EkControlFlag::keepFocus); }
  bool ActivatesOnAnyInput() override { return GetFlag(EkControlFlag::activateOnAnyInput); }
  bool IsClickThrough() override { return GetFlag(EkControlFlag::clickThrough); }
  bool AcceptsFiles() override { return GetFlag(EkControlFlag::acceptsFiles); }
  bool HasTextShadow() override { return GetFlag(EkControlFlag::textShadow); }

  // ---- Flags.

  bool GetFlag(EkControlFlag flag) const {
    auto bit = static_cast<uint8_t>(flag);
    return (flags[bit >> 3] >> (bit & 7) & 1) != 0;
  }
  void SetFlag(EkControlFlag flag, bool on) {
    auto bit = static_cast<uint8_t>(flag);
    auto mask = static_cast<uint8_t>(1u << (bit & 7));
    flags[bit >> 3] = static_cast<uint8_t>(on ? flags[bit >> 3] | mask : flags[bit >> 3] & ~mask);
  }

  // ---- Tree, identity and small accessors.

  EkString GetID();
  // The ids of the control and its ancestors joined by "_", outermost first;
  // with maxLength >= 0 each id is cut to that many characters. Empty ids add nothing.
  EkString GetIdPath(int32_t maxLength = -1);
  void SetHelpText(const EkString& text);
  EkString GetHelpText();
  void SetCaption(const EkString& text);
  // Also the linked control; re-arranges and repaints only in a realised window.
  void SetVisible(bool visible);
  void SetCollapsed(bool collapsed);
  void SetCaptionType(int32_t type);
  void SetCaptionFlags(uint8_t bits);
  // Marks the old and the new client control layout-managed.
  void SetClientControl(EkControl* child);
  // Appends this control to its window's key handlers.
  void RegisterWindowKeyHandler();
  // Takes ownership of button.
  void AddCaptionButton(EkCaptionButton* button);
  void SetFont(int32_t index);
  void SetControlType(int32_t type);
  // Also the linked control; disabling a control that contains the focus moves it on.
  void SetEnabled(bool enabled);
  void RemoveAllLayouts();
  // Restores the windowRealized flag of control's window to saved.
  static void SetWindowFlag(EkControl* control, bool saved);
  int32_t GetLayoutX();
  int32_t GetLayoutY();
  void UpdateAbsolutePosition();
  // The style's frame and client rectangles, adjusted; layoutClientRect follows.
  void UpdateClientRects();
  // Places the control inside a layout cell (inclusive edges).
  void PlaceInCell(const EkRect& cell);
  EkRect GetRectLocked();
  // frameRect through the style's pressed-content offset.
  EkRect GetContentRect();
  // The control rectangle in parent coordinates, with the effective size.
  EkRect GetPosition();
  // Per axis maximalSize when resizable along it, else minimalSize.
  EkSize GetMaximalSize();
  // Enabled here and, up the tree, passed on by each parent (or independent of it).
  bool IsEnabled();
  // Visible up to the top and of a non-empty effective size.
  bool IsShowing();
  // The focus is on this control or below it.
  bool ContainsFocus();
  // Links the window's controls in depth-first pre-order into a ring through
  // the window; hidden and disabled controls too.
  void BuildTabOrder();
  // Clears CaptionHelp of captionFlags (the help button) unless this control, a shown
  // caption button or a visible child has help to show.
  void UpdateHelpButton();
  // The STML help of the caption buttons and the documented children, as the
  // window's help page lists it (ek_help.cpp).
  EkString BuildHelpText();
  // The Help caption button's click: the handler installed with
  // EkSetHelpButtonHandler, else the help page of this control with its
  // window as context (which says so when there is no help).
  void OnHelpButtonClick();

  // ---- Contents and composites (ek_control_content.cpp).

  // SetContent with the single-line bit (0x10) of the text alignment cleared;
  // a content that someone besides the caller holds is copied first, so its
  // other owners keep their alignment.
  void SetWrappingContent(const EkContentHandle& handle);
  // A new reference to the caption content; without one a new content of the
  // caption text (left, centred vertically), which is not kept.
  EkContentHandle GetCaptionContent();
  // One row of the last layout (a new two-column grid when there is none): a
  // label "<control id>Label" showing content at its own size, then control
  // taking the spare width, linked to the label. Gives the label.
  EkStatic* AddLabeledControl(const EkContentHandle& content, EkControl* control);
  // A dark gradient panel "gradient" (large font) on top, no caption, the
  // frame variant, and a 10-pixel border around the rest. Gives the panel.
  EkPanelGradientBlack* AddGradientHeader(const EkContentHandle& content);

  // ---- Sizing passes.

  // The minimal-size pass over the subtree, children first.
  void UpdateMinimalSizes();
  // The width and height at which a plastic control's content takes the
  // aspect of its monitor's work area; raises needX and needY to them.
  void AdaptPlasticSize(int32_t& needX, int32_t& needY);
  // Client rectangles, the layouts in order, then the client control.
  void ArrangeChildren();
  // Stores a new size and re-arranges or invalidates what it affects.
  void ApplySize(int32_t width, int32_t height);
  // The preferred-size pass over the subtree, children first (adaptSize controls).
  void ComputeSizes();
  // The sizing steps of a window's realisation: preferred sizes once, minimal
  // sizes and stretchable axes once (with autoDetectMinimalSize), then
  // windowRealized is set and the whole tree re-arranged.
  void RealizeLayout();
  // UpdateGeometry on this control and every visible control below it, parents first.
  void RearrangeTree();

  // ---- Style access.

  // style null means the host's default style.
  void SetStyle(EkStyle* newStyle);
  void UseStyleOf(EkControl* other);
  void InvalidateStyle();
  // Lets the renderer and the style forget the subtree.
  void ReleaseStyleData();
  // After the style changed under the control: ReleaseStyleData, then
  // InvalidateStyle (ek_control_refresh.cpp).
  void ApplyPendingLayout();
  // Window coordinates.
  bool StyleContainsPoint(int32_t x, int32_t y);
  // The outer length along the other axis for an outer length along axis.
  int32_t StyleAdjust(int32_t axis, int32_t length);
  // The smallest minClientSize (in the style's unscaled units) that the
  // style's ScaleX and ScaleY make at least the measured pixels.
  EkSize UnscaledSize(EkSize pixels);
  void ApplyStyleDefaultSize();

  // ---- Events.

  // Posts {processor, this, item} to the host's processor; false without a handler.
  template <class T>
  bool PostItemEvent(EkEvent<EkOnItemParams<T>, EkHandlerNoAdditionals>& event, T item) {
    return event.Post(EventProcessor(), this, item);
  }
  static EkEventProcessor* EventProcessor();

  // ---- Windows (ek_control_window.cpp). An owner argument of kEkKeepOwner
  // keeps the current owner; any other control's window becomes the owner.

  // Makes this root the holder of its tree's lock.
  void CreateLock();
  // Makes this control a top-level window: its own lock, the owner's style, a
  // native window and a place in the host's list of windows. flags and extra
  // go to the window system unchanged.
  void CreateAsWindow(EkControl* owner, const EkString& text, int32_t flagsArg, EkPoint position, EkSize size,
                      int32_t extra);
  void CreateNativeWindow(const EkString& text, int32_t flagsArg, EkPoint position, EkSize size, EkControl* owner,
                          int32_t extra);
  // The owner becomes control's window (null for none); the native window follows.
  void SetOwnerWindow(EkControl* control);
  // The window-state file "<id>.winstate" in the module's data folder
  // (ek_control_state.cpp); the id is made a safe file name.
  EkString GetStateFilePath();
  // Reads and applies the file; true when there was none or it failed.
  bool LoadStateFile();
  // True when writing failed; the old file stays whole then.
  bool SaveStateFile();
  // Saved state, tab ring, sizes, shape, arrangement, first centring; the
  // one-time steps are guarded by their flags.
  void RealizeWindow();
  // Nothing until realised; a visible child is invalidated and re-arranged, a
  // window realised again.
  void RequestLayout();
  // RearrangeTree while the window is realised.
  void UpdateGeometryTree();
  void ShowWindowTree();
  void HideWindowTree();
  void ShowAndActivate();
  // A modeless window or dialog closes at once; a modal dialog ends its run
  // with the result unless it has one already.
  void CloseWithResult(int32_t result);
  // Owned windows first; hides a visible window, posts the quit message when
  // no window of the host's list is visible any more, then OnClosed.
  void CloseWindow();
  // Owned windows first; a dialog ends with 2, any other window closes.
  void CloseWindowTree();
  // Owned windows first, then the native window goes; no quit message, no
  // OnClosed, no end of a modal run.
  void DestroyWindowTree();
  EkControl* GetBlockingModalWindow();
  EkControl* FindModalOwnedWindow();
  EkControl* FindTopModalWindow();
  bool CanMinimize();
  void SyncWindowRect(bool withSize);
  void SetWindowPos(EkPoint point);
  // Moves and sizes the window to an inclusive rectangle.
  void SetWindowPosition(const EkRect& rect);
  void MoveOnScreen(EkPoint point);
  void CenterOnOwner();
  // The work area of the monitor holding the centre of control (the primary
  // one for null); inclusive.
  static EkRect GetWorkArea(EkControl* control);
  bool IsWindowVisible();
  bool IsWindowMaximized();
  void MaximizeWindow();
  void RestoreWindow();
  void MinimizeWindow();
  void ToggleMaximized();
  void ToggleCollapsed();
  void SetCaption(const EkString& text, int32_t type);
  void PumpMessages();
  // The drag rectangle for a pointer at (x, y) in window coordinates, into dragRect.
  void ComputeDragRect(int32_t x, int32_t y);
  // A pointer move or left release over a window while a drag runs; false without one.
  bool DragMove(int32_t x, int32_t y);
  bool DragRelease(int32_t x, int32_t y);

  // ---- Input services (ek_control_input.cpp). Points are in window
  // coordinates unless named local.

  // Passes event to target's DispatchEvent; a pointer event's position is
  // moved from this control's window to the target's.
  int32_t ForwardEvent(EkControl* target, const EkSystemEvent& event);
  // A change handler that re-posts this control's OnChanged with the
  // incoming sender, so an embedded part's edits reach this control's handlers.
  void ForwardChanged(EkOnNotifyParams& params);
  // Focus on a press, capture, pressed marks, focus and activation changes.
  void HandleDefaultInput(const EkSystemEvent& event);
  // Clears the pressed mark and the capture of a release and posts the click
  // events of a release or double click inside the frame; true when posted.
  bool HandleClickRelease(const EkSystemEvent& event);
  // A focusable control becomes the window's focused control; FocusLost and
  // FocusGained go to the previous and the new one.
  void SetFocus();
  // The next (previous) focusable control of the tab ring gets the focus.
  void FocusNext();
  void FocusPrevious();
  // Whether Tab (and FocusNext, FocusPrevious) stops at this focusable
  // control; a click or SetFocus still focuses it.
  virtual bool TakesTabStop() { return true; }
  // Takes input, shows (or its window is not on the screen yet), is enabled
  // and is a tab stop.
  bool IsFocusable();
  bool IsFocused();
  void TrackHover(int32_t x, int32_t y, EkControl* child);
  void SetMouseOverChild(EkControl* child);
  // Captures the mouse for this control through its ancestors' capture
  // links; the top-level control captures natively.
  void CaptureMouse();
  void CaptureMouseFor(EkControl* child);
  // Clears the capture links from this control (from its parent) up and the
  // native capture.
  void ReleaseMouse();
  void ReleaseMouseInParents();
  // The parent's capture child is this control and this control has none.
  bool IsCaptureLeaf();
  // The first visible child whose style shape holds the point.
  EkControl* ChildAt(int32_t x, int32_t y);
  // Sets the cursor the control asks for at a local point.
  void UpdateCursor(int32_t x, int32_t y);
  EkPoint GetCursorPositionLocal();
  EkPoint GetScreenCursorPosition();
  // Moves the pointer to a local point; false when the window system could not.
  bool SetCursorPosition(int32_t x, int32_t y);
  // Buttons and modifier keys as EkSystemEvent::modifiers.
  uint8_t GetMouseKeyState();
  // Sets the default-button bit (8 of byte 10), takes font 1 and joins the
  // window's key handlers, so that Enter reaches OnUnhandledInput.
  void MakeDefaultButton();
  // Enter, one rule for every window: a focused control that takes Enter
  // itself (a button, a writable multi-line field) gets it; from any other
  // control the window's default button (DefaultButtonOnEnter) takes it,
  // and while that button is disabled Enter does nothing. A window with no
  // default button shown leaves Enter to the focused control.
  virtual bool TakesEnter() { return false; }
  // Enter is about to go from this focused control to the default button: a
  // field hands on what was typed first.
  virtual void EnterGoesOn() {}
  // A default button that shows (its window may not be laid out yet),
  // enabled or not.
  virtual bool IsShownDefaultButton() { return false; }
  // The window's first default button that shows (in the order they were
  // made), nullptr for none; called on any control of the window.
  EkControl* DefaultButtonOnEnter();
  // On the window: Enter's key-down or key-up handed to the default button by
  // the rule above (1), or left to the focused control (0).
  int32_t RouteEnter(const EkSystemEvent& event);
  // Every tick calls RedrawNow.
  void StartTimer(int32_t interval);
  void StopTimer();

  // ---- Painting (ek_control_paint.cpp).

  // Hands rect (control coordinates) to the renderer; true when it added anything.
  bool MarkDirty(const EkRect& rect);
  // Drops the back buffers of the control and its visible subtree and sends them Hidden.
  void NotifyHidden();
  EkFont* GetStyleFont();
  // Repaints the window's pending area at once.
  void UpdateWindowNow();

  // ---- Fields, in order.

  uint8_t flags[12];
  EkControlProperties properties;
  EkString id;
  EkStyle* style = nullptr;
  EkList<EkControl, 2> children;
  EkControl* window = nullptr;
  EkList<EkControl*> keyHandlers;
  EkControl* parent = nullptr;
  EkControl* nextInTabOrder = nullptr;
  EkControl* previousInTabOrder = nullptr;
  int32_t posx = 0, posy = 0;
  int32_t sizex = 0, sizey = 0;
  EkSize minimalSize;
  EkSize maximalSize{2147483647, 2147483647};
  EkSize minClientSize;
  EkSize collapsedSize;
  EkPoint layoutOffset;
  EkPoint absolutePosition;
  EkRect frameRect{0, 0, -1, -1};
  EkRect clientRect{0, 0, -1, -1};
  EkRect layoutClientRect{0, 0, -1, -1};
  EkRect visibleRect{0, 0, -1, -1};
  float layoutScale = 1.0f;
  EkControl* collapseLink = nullptr;
  int32_t layoutSpace = 0;
  EkSize layoutRatio{100, 100};
  // layoutBorder on this desktop.
  EkSize LayoutBorderPixels() const {
    return {EkDesktopPixels(layoutBorder.width), EkDesktopPixels(layoutBorder.height)};
  }
  EkSize layoutBorder;  // at 96 dpi: LayoutBorderPixels on this desktop
  EkControl* clientControl = nullptr;
  EkList<EkLayout, 2> layouts;
  EkLayout* managingLayout = nullptr;
  uint8_t layoutPlacement = 1;
  EkRect pendingRect{0, 0, -1, -1};
  EkRect paintRect{0, 0, -1, -1};
  uint8_t pendingFlag = 0;
  uint8_t paintFlag = 0;
  EkString caption;
  EkContentHandle* captionContent = nullptr;  // owned; dropped when the caption changes
  int32_t captionType = 0;
  int32_t controlType = kEkControlTypeDefault;
  int32_t font = 0;
  // Bits of captionFlags: the standard caption buttons the style shows.
  enum : uint8_t { CaptionClose = 1, CaptionMaximize = 2, CaptionMinimize = 4, CaptionHelp = 8 };
  uint8_t captionFlags = CaptionClose | CaptionMaximize | CaptionMinimize | CaptionHelp;
  EkList<EkCaptionButton, 2> captionButtons;
  EkString helpText;
  // Shown in a tooltip when the pointer rests over the control (controls/ek_tooltip.h).
  EkString tooltipText;
  ClickEvent OnClick;
  ClickEvent OnRightClick;
  ClickEvent OnMiddleClick;
  ClickEvent OnPress;
  ClickEvent OnDoubleClick;
  ClickEvent OnRightDoubleClick;
  ClickEvent OnMiddleDoubleClick;
  NotifyEvent OnChanged;
  NotifyCallback OnStateLoaded;
  NotifyEvent OnClosed;
  NotifyCallback OnPainted;
  EkOnKeyboardShortcut shortcuts;
  EkControl* focusedControl = nullptr;
  EkControl* activeChild = nullptr;
  EkControl* linkedControl = nullptr;
  EkControl* hoverChild = nullptr;
  EkControl* captureChild = nullptr;
  int32_t modalResult = 0;
  EkControl* ownerWindow = nullptr;
  EkList<EkControl*> ownedWindows;
  EkBitmap* backgroundBitmap = nullptr;
  uint8_t resizeBorder = 6;
  uint8_t resizeEdges = 0;
  int32_t dragRect[4] = {0, 0, 0, 0};
  EkERWLock* lock = nullptr;  // owned by a window

 protected:
  // The lock of the control's own window, looked up when an operation starts.
  EkERWLock* WindowLock() const { return window->lock; }
  // "Service "{service}" is not implemented."
  [[noreturn]] static void ThrowNotImplemented(const char* service);
};

// The owner argument of ShowModal and Show that keeps the current owner.
// What the Help caption button does instead of showing the help page (the
// documentation generator installs one); null for the page. Gives the
// handler installed before.
using EkHelpButtonHandler = void (*)(EkControl* control);
EkHelpButtonHandler EkSetHelpButtonHandler(EkHelpButtonHandler handler);

// Every window of the control host's list whose style (its own, else the
// default style) is style runs ApplyPendingLayout; null stands for the
// default style (ek_control_refresh.cpp).
void EkRefreshWindows(EkStyle* style);

inline EkControl* const kEkKeepOwner = reinterpret_cast<EkControl*>(static_cast<intptr_t>(-1));

// A window of its own on the desktop: not embedded in a host program's window
// and no native child.
inline bool EkIsTopLevelWindow(EkControl* w) {
  return w->window == w && !w->GetFlag(EkControlFlag::embedded) && !w->GetFlag(EkControlFlag::nativeChild);
}

// Clears windowRealized on a control's window for a scope, so that many single
// changes neither repaint nor re-arrange, and restores it on the way out, also
// when an exception passes.
class EkWindowRealizedGuard {
 public:
  explicit EkWindowRealizedGuard(EkControl* control);
  ~EkWindowRealizedGuard() { EkControl::SetWindowFlag(control_, saved_); }
  EkWindowRealizedGuard(const EkWindowRealizedGuard&) = delete;
  EkWindowRealizedGuard& operator=(const EkWindowRealizedGuard&) = delete;

 private:
  EkControl* control_;
  bool saved_;
};

// A plain container: no tab stop, part of its parent; the panel type with a
// background, else the empty type; sized to the style's default for that type.
class EkPanel : public EkControl {
 public:
  EkPanel(EkControl* parent, const EkString& id, bool withBackground);
};

class EkContainer : public EkPanel {
 public:
  EkContainer(EkControl* parent, const EkString& id, bool withBackground) : EkPanel(parent, id, withBackground) {}
};

// An empty control of a fixed minimal client size that takes no layout share.
class EkSpacer : public EkControl {
 public:
  EkSpacer(EkControl* parent, const EkString& id, EkSize size);
};
