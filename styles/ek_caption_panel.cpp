// The live part of a caption band: a panel over it holding the standard
// caption buttons and the control's own caption buttons, laid out from the
// right, rebuilt on every layout pass and dropped when the control lets go
// of its style data. The caption text is painted into what the buttons leave.
#include "styles/ek_textured_style.h"

#include "controls/ek_caption_button.h"
#include "controls/ek_content.h"
#include "controls/ek_control.h"
#include "controls/ek_layout.h"
#include "core/ek_enum_tables.h"
#include "core/ek_formatter.h"
#include "platform/ek_font.h"
#include "raster/ek_drawer.h"
#include "raster/ek_drawer_contrast.h"
#include "styles/ek_style_faces.h"

#include <algorithm>
#include <atomic>

namespace {

// Null until EkSetStyleButtonFactory installs one. PlaceCaptionButton then makes no new buttons,
// so the band shows just its text. It is atomic, so it can be exchanged and loaded without a lock.
std::atomic<EkStyleButtonFactory> g_buttonFactory{nullptr};

constexpr int32_t kSeparatorGap = 8;
constexpr int32_t kButtonSpacing = 2;

// Gives null both for a null button and for one that does not implement the face interface, so
// callers test this one result for both cases.
EkStyleButtonFace* FaceOf(EkControl* button) { return dynamic_cast<EkStyleButtonFace*>(button); }

// The handler keeps a raw pointer to target, so target must outlive whatever the handler is
// connected to. ReleaseControl therefore deletes the panel before it drops the instance.
template <class T>
EkHandlerNoAdditionals ClickHandler(T* target, void (T::*method)(EkOnClickParams&)) {
  return EkHandlerNoAdditionals{target, EkMakeHandlerMethod(method), &EkHandlerInvoker<EkOnClickParams>};
}

// Whether no owner of the window waits on a dialog of someone else's: the
// window's own dialogs (a modal window it opened) leave it its Minimize
// button, so the caption does not change with a rebuild while they show.
bool OwnerChainFree(EkControl* window) {
  for (EkControl* owner = window->ownerWindow; owner != nullptr; owner = owner->ownerWindow) {
    EkControl* blocking = owner->GetBlockingModalWindow();
    // Climbs from the blocking dialog through its owners. If the climb meets window, the dialog
    // belongs to window's own chain and is cleared. With A owning window and window owning dialog
    // D, D leads to window and does not count; a dialog owned directly by A climbs past A to null
    // and makes the result false.
    for (EkControl* up = blocking; up != nullptr && blocking != nullptr; up = up->ownerWindow)
      if (up == window) blocking = nullptr;
    if (blocking != nullptr) return false;
  }
  return true;
}

bool ResizableBothWays(EkControl* control) {
  return control->GetFlag(EkControlFlag::resizableX) && control->GetFlag(EkControlFlag::resizableY);
}

// The text rectangle: client, or the full rectangle centred on a text of
// width s when that stays inside client, else client centred on it. A text
// wider than client starts at its left edge: centring it there would push
// it out of the band on the left and under the buttons on the right.
EkRect CentredTextRect(const EkRect& full, const EkRect& client, int32_t s, bool centre) {
  // Right and bottom edges are inclusive, hence the + 1 here and the - 1 where DrawCaption builds
  // the full rectangle.
  const int32_t fullWidth = full.right - full.left + 1;
  if (!centre || s >= fullWidth) return client;
  // With full 0..199, s 100 and client 0..139, the inset is 50 and narrowed is 50..149, which
  // passes client's right edge. The fallback inset is (140 - 100) / 2 = 20, giving 20..119.
  // Division rounds down, so an odd remainder leaves the rectangle one pixel wider than the text,
  // not narrower.
  const int32_t inset = (fullWidth - s) / 2;
  const EkRect narrowed{full.left + inset, full.top, full.right - inset, full.bottom};
  if (narrowed.left >= client.left && narrowed.right <= client.right) return narrowed;
  const int32_t clientInset = (client.right - client.left + 1 - s) / 2;
  if (clientInset < 0) return client;
  return {client.left + clientInset, client.top, client.right - clientInset, client.bottom};
}

// An image-only content of a caption-band button: the band is short, so the
// mark fills the button's frame without the content borders around it.
EkContentHandle BandMark(const EkContentHandle& content) {
  if (content.IsEmpty() || (content->flags & EkContentData::HasImage) == 0 ||
      (content->flags & (EkContentData::HasText | EkContentData::HasSTML | EkContentData::HasPainter)) != 0)
    return content;
  // Copying the handle does not separate the content behind it, so it is made unique before the
  // borders change. Otherwise the zero borders could reach the caption button's own content.
  EkContentHandle mark = content;
  mark.MakeUnique();
  mark->SetBorders(0, 0);
  return mark;
}

}  // namespace

// Returns the previous factory so that a caller can put it back. Buttons already made stay in
// their slots, because the factory is consulted just for empty ones.
EkStyleButtonFactory EkSetStyleButtonFactory(EkStyleButtonFactory factory) { return g_buttonFactory.exchange(factory); }

EkStyleButtonFactory EkGetStyleButtonFactory() { return g_buttonFactory.load(); }

// ---- The instance and its handlers.

EkTexturedStyle::ControlCaptionInstance::ControlCaptionInstance(EkControl* control, EkTexturedStyle&)
    : owner(control), panel(new EkPanel(control, "CaptionPanel", false)) {
  panel->SetFlag(EkControlFlag::overlay, true);
  panel->SetFlag(EkControlFlag::tabStop, false);
  panel->SetFlag(EkControlFlag::enableSaveState, false);
  panel->SetFlag(EkControlFlag::autoSaveState, false);
  panel->OnDoubleClick.Connect(this, &ControlCaptionInstance::OnCaptionDoubleClick);
}

// The slot is a reference to the place that keeps the button between passes: a field of the
// instance for standard buttons, the tag's field for the control's own. The first shown pass fills
// it and later passes reuse it. Each placed button takes the next strip from the right, so the
// order of calls is the order on screen.
void EkTexturedStyle::ControlCaptionInstance::PlaceCaptionButton(EkControl*& slot, bool show, const EkString& name,
                                                                 const EkContentHandle& content,
                                                                 const EkHandlerNoAdditionals& handler, bool separated,
                                                                 EkSize size) {
  if (!show) {
    // The button is hidden, not deleted, and keeps its click handler for a later pass that shows
    // it again. It gets no strip and is not counted, so it takes no room.
    if (slot != nullptr) slot->SetVisible(false);
    return;
  }
  // The gap is reserved before the button's own strip, which puts it between this button and the
  // one placed before it on the right.
  if (separated) new EkLayoutOccupyBorder(panel, 0, 0, kSeparatorGap, 0);
  if (slot != nullptr) {
    // A reused button gets just new content and visibility. Its name, minimal size and click
    // handler remain those given at creation, so changing these arguments on a later pass has no
    // effect.
    slot->SetContent(content);
    slot->SetVisible(true);
  } else {
    const EkStyleButtonFactory factory = g_buttonFactory.load();
    EkControl* button = factory != nullptr ? factory(panel, name, content) : nullptr;
    if (button == nullptr) return;
    button->SetControlType(EkControlType::CaptionButton);
    button->minClientSize = size;
    button->ComputeSize();
    button->SetFlag(EkControlFlag::tabStop, false);
    button->SetFlag(EkControlFlag::enableSaveState, false);
    button->SetFlag(EkControlFlag::autoSaveState, false);
    // The control's own caption buttons arrive with an empty handler; CreateCaptionButtons
    // connects their clicks separately.
    if (handler.target != nullptr) {
      if (EkStyleButtonFace* face = FaceOf(button)) face->AddClickHandler(handler);
    }
    slot = button;
  }
  auto* strip = new EkLayoutRight(panel);
  strip->layoutSpace = kButtonSpacing;
  strip->Add(slot);
  ++buttonCount;
}

// Collapsing takes precedence: a collapsable control toggles its collapsed state even if it could
// also be maximized. With neither ability the double click does nothing.
void EkTexturedStyle::ControlCaptionInstance::OnCaptionDoubleClick(EkOnClickParams&) {
  if (owner->GetFlag(EkControlFlag::collapsable)) {
    owner->SetCollapsed(!owner->GetFlag(EkControlFlag::collapsed));
  } else if (EkIsTopLevelWindow(owner) && (owner->captionFlags & EkControl::CaptionMaximize) != 0) {
    owner->ToggleMaximized();
  }
}

void EkTexturedStyle::ControlCaptionInstance::OnCloseClick(EkOnClickParams&) { owner->CloseIfQueryAllows(); }

void EkTexturedStyle::ControlCaptionInstance::OnMaximizeClick(EkOnClickParams&) { owner->ToggleMaximized(); }

void EkTexturedStyle::ControlCaptionInstance::OnMinimizeClick(EkOnClickParams&) { owner->MinimizeWindow(); }

void EkTexturedStyle::ControlCaptionInstance::OnCollapseClick(EkOnClickParams&) { owner->ToggleCollapsed(); }

void EkTexturedStyle::ControlCaptionInstance::OnHelpClick(EkOnClickParams&) { owner->OnHelpButtonClick(); }

// The tag owns the button although the panel is its parent. ReleaseControl drops the tags while
// the panel still exists, so these buttons go before their parent does.
EkTexturedStyle::SpecialCaptionButtonTag::~SpecialCaptionButtonTag() { delete button; }

// ---- Preparation and release.

EkTexturedStyle::ControlCaptionInstance* EkTexturedStyle::CaptionInstanceOf(EkControl* control) {
  return control != nullptr ? dynamic_cast<ControlCaptionInstance*>(control->properties.Find(kEkPropertyCaptionPanel))
                            : nullptr;
}

// The instance is stored on the captioned control, not on the panel, so the test looks it up
// through the parent and compares addresses.
bool EkTexturedStyle::IsCaptionPanel(EkControl* control) {
  if (control == nullptr) return false;
  const ControlCaptionInstance* instance = CaptionInstanceOf(control->parent);
  return instance != nullptr && instance->panel == control;
}

void EkTexturedStyle::PrepareControl(EkWindowClient* client) {
  EkBaseStyle::PrepareControl(client);
  auto* control = dynamic_cast<EkControl*>(client);
  if (control == nullptr) return;
  ControlCaptionInstance* instance = CaptionInstanceOf(control);
  // A control whose type has no caption texture keeps its instance and buttons, just hidden. If
  // its caption type changes back, the next pass reuses them and CreateCaptionButtons shows the
  // panel again.
  if (CaptionTexture(control->controlType, control->captionType, false) == nullptr) {
    if (instance != nullptr) instance->panel->SetVisible(false);
    return;
  }
  if (instance == nullptr) {
    auto made = std::make_unique<ControlCaptionInstance>(control, *this);
    // The cast to EkObject comes first because CaptionInstanceOf reads the stored integer back as
    // an object of that base. The unique_ptr keeps ownership until Insert has returned; after that
    // the property owns the instance.
    control->properties.Insert(kEkPropertyCaptionPanel, EkControlProperties::kOwned,
                               reinterpret_cast<intptr_t>(static_cast<EkObject*>(made.get())));
    instance = made.release();
  }
  CreateCaptionButtons(*instance, control);
}

// Places buttons from right to left: close, maximize, minimize, collapse, help, then the control's
// own from last to first, so that own button 0 ends up leftmost. Safe to repeat on an existing
// instance, since layouts are rebuilt and filled slots reused.
void EkTexturedStyle::CreateCaptionButtons(ControlCaptionInstance& instance, EkControl* control) {
  const EkCaptionTexture* caption = CaptionTexture(control->controlType, control->captionType, false);
  if (caption == nullptr) return;
  EkControl* panel = instance.panel;
  // One re-arrangement after the rebuild, not one per button.
  EkWindowRealizedGuard quiet(control);
  panel->posx = caption->contentleftborder;
  panel->posy = caption->contenttopborder;
  // A control 300 wide with borders of 4 and 6 gets a panel 290 wide. One narrower than its
  // borders gets 0 instead of a negative size.
  panel->sizex =
      std::max(0, control->GetEffectiveSize().width - caption->contentrightborder - caption->contentleftborder);
  panel->sizey = std::max(0, caption->captionimageheight + GetCaptionGrowth(control) - caption->contentbottomborder -
                                 caption->contenttopborder);
  // The strips and gaps of the previous pass must go first, or they would keep taking room beside
  // the new ones. The buttons themselves survive in their slots.
  panel->RemoveAllLayouts();
  instance.buttonCount = 0;

  const bool topLevel = EkIsTopLevelWindow(control);
  const uint8_t flags = control->captionFlags;
  const bool collapsed = control->GetFlag(EkControlFlag::collapsed);
  using Instance = ControlCaptionInstance;
  // The standard buttons show only an icon: each says what it does in its help
  // text and names itself in its tooltip.
  auto standard = [&](EkControl*& slot, bool show, const char* name, int32_t icon,
                      void (Instance::*method)(EkOnClickParams&), const char* help) {
    instance.PlaceCaptionButton(slot, show, name, BandMark(EkContentHandle::FromStdIcon(icon)),
                                ClickHandler(&instance, method), false, EkSize{0, 0});
    // The slot can still be null after a shown placement when no factory is installed or it
    // returned nothing.
    if (show && slot != nullptr) {
      slot->SetHelpText(EkTranslate(help));
      slot->tooltipText = EkTranslate(name);
    }
  };
  standard(instance.close, (flags & EkControl::CaptionClose) != 0 && topLevel, "Close", EkStdIcon::Close,
           &Instance::OnCloseClick, "Closes the window.");
  standard(instance.maximize,
           (flags & EkControl::CaptionMaximize) != 0 && topLevel && !collapsed &&
               control->backgroundBitmap == nullptr && ResizableBothWays(control),
           "Maximize", EkStdIcon::Maximize, &Instance::OnMaximizeClick, "Maximizes the window or restores its size.");
  if (EkStyleButtonFace* face = FaceOf(instance.maximize)) {
    face->SetSwitchable(true);
    // Read from the window on every pass, so the button also follows a maximize or restore that
    // did not come from a click on it.
    face->SetSwitched(control->IsWindowMaximized());
  }
  standard(instance.minimize,
           (flags & EkControl::CaptionMinimize) != 0 && topLevel && OwnerChainFree(control->window) &&
               control->window->CanMinimize(),
           "Minimize", EkStdIcon::Minimize, &Instance::OnMinimizeClick, "Minimizes the window.");
  standard(instance.collapse, control->GetFlag(EkControlFlag::collapsable), "Collapse", EkStdIcon::Collapse,
           &Instance::OnCollapseClick, "Collapses or expands this part.");
  standard(instance.help, (flags & EkControl::CaptionHelp) != 0 && !control->GetFlag(EkControlFlag::useParentHelp),
           "Help", EkStdIcon::Help, &Instance::OnHelpClick, "Shows the help of this part.");

  for (int32_t i = control->captionButtons.Count() - 1; i >= 0; --i) {
    EkCaptionButton* own = control->captionButtons[i];
    auto* tag = dynamic_cast<SpecialCaptionButtonTag*>(own->tags.Find(kEkTagSpecialCaptionButton));
    if (tag == nullptr) {
      auto made = std::make_unique<SpecialCaptionButtonTag>();
      own->tags.Insert(kEkTagSpecialCaptionButton, EkOwningTagMap<8>::kOwned,
                       reinterpret_cast<intptr_t>(static_cast<EkObject*>(made.get())));
      tag = made.release();
    }
    // Must be read before PlaceCaptionButton fills the slot. It limits the click connection below
    // to the pass that creates the button; otherwise each layout pass would add another handler.
    const bool isNew = tag->button == nullptr;
    // A separator needs a button to its right, so the first button placed gets none even if its
    // flag asks for one.
    const bool separated = instance.buttonCount > 0 && (own->flags & EkCaptionButton::Separated) != 0;
    instance.PlaceCaptionButton(tag->button, true, EkFormat("Button{0}", i), BandMark(own->GetContent()), {}, separated,
                                EkSize{0, 0});
    EkControl* button = tag->button;
    EkStyleButtonFace* face = FaceOf(button);
    // Also covers a button that was not created, since FaceOf gives null for null; the lines below
    // can then dereference button.
    if (face == nullptr) continue;
    if (isNew) face->AddCaptionButtonClickHandler(control);
    // Stored as a plain pointer, not owned: the caption button already owns this button through
    // its tag, and owning it back would form a cycle.
    if (button->properties.SlotOf(kEkPropertyCaptionButton) < 0)
      button->properties.Insert(kEkPropertyCaptionButton, EkControlProperties::kPointer,
                                reinterpret_cast<intptr_t>(static_cast<EkObject*>(own)));
    button->SetHelpText(own->GetHelpText());
    // PlaceCaptionButton has just made the button visible, so the caption button's own Visible
    // flag has to be applied after it.
    button->SetVisible((own->flags & EkCaptionButton::Visible) != 0);
    button->SetEnabled((own->flags & EkCaptionButton::Enabled) != 0);
    // A flag saved with the window state is a toggle.
    const bool switchable = (own->flags & EkCaptionButton::SavedWithState) != 0;
    face->SetSwitchable(switchable);
    if (!switchable) continue;
    face->SetUnswitchable((own->flags & EkCaptionButton::Unswitchable) != 0);
    // Both branches are needed because the button outlives the pass: content set while the flag
    // was on would otherwise remain after it is turned off.
    if ((own->flags & EkCaptionButton::SecondContentWhileSwitched) != 0)
      face->SetSwitchedContent(BandMark(own->GetAlternateContent()));
    else
      face->DisableSwitchedContent();
    // Only buttons with SavedWithState get here, and for them flagPointer must point to a variable
    // that lives as long as the binding.
    face->BindSwitchedVariable(*own->flagPointer);
  }
  panel->SetVisible(true);
}

// Undoes PrepareControl in a fixed order: the own buttons through their tags, then the panel,
// whose handlers point into the instance, and last the instance itself. A control without an
// instance is left alone after the base part.
void EkTexturedStyle::ReleaseControl(EkWindowClient* client) {
  EkBaseStyle::ReleaseControl(client);
  auto* control = dynamic_cast<EkControl*>(client);
  ControlCaptionInstance* instance = CaptionInstanceOf(control);
  if (instance == nullptr) return;
  for (int32_t i = control->captionButtons.Count() - 1; i >= 0; --i)
    control->captionButtons[i]->tags.Drop(kEkTagSpecialCaptionButton);
  delete instance->panel;
  instance->panel = nullptr;
  control->properties.Drop(kEkPropertyCaptionPanel);
}

// ---- The caption text.

void EkTexturedStyle::DrawCaption(EkWindowClient* client, EkDrawer* drawer) {
  auto* control = dynamic_cast<EkControl*>(client);
  if (control == nullptr || drawer == nullptr) return;
  const EkCaptionTexture* caption = CaptionTexture(control->controlType, control->captionType, false);
  const ControlCaptionInstance* instance = CaptionInstanceOf(control);
  // Nothing is painted before PrepareControl has made the panel, because the text's position comes
  // from it.
  if (caption == nullptr || instance == nullptr || instance->panel == nullptr) return;
  const EkControl* panel = instance->panel;
  const int32_t dx = panel->posx, dy = panel->posy + caption->captiontextoffset;
  const EkRect& free = panel->clientRect;
  // The panel's client rectangle is relative to the panel, so it is moved into the control's
  // coordinates. With posx 4 and a free width of 0..219, area spans 4..223, while full covers the
  // whole panel, buttons included.
  const EkRect area{free.left + dx, free.top + dy, free.right + dx, free.bottom + dy};
  const EkRect full{dx, dy, dx + panel->sizex - 1, dy + panel->sizey - 1};

  uint8_t state = 0;
  control->GetStateFlags(state);
  EkColor color = caption->captiontextcolor;
  // Clamped before the cast because a state factor above 1 could exceed a byte: alpha 200 times
  // 1.5 is 300 and becomes 255, while a factor of 0.5 gives 100.
  color.a = static_cast<uint8_t>(std::clamp(color.a * GetStateFactor(state), 0.0f, 255.0f));
  const bool centre = caption->centertext != 0;

  if (control->captionContent != nullptr) {
    EkContentHandle content = control->GetCaptionContent();
    // The font, colour and alignment below belong to this drawing alone, so they are set on a
    // private copy and the control's caption content stays unchanged.
    content.MakeUnique();
    content->fontIndex = caption->captionfont;
    content->textColorIndex = -1;
    content->textColor = color;
    // Left aligned because CentredTextRect already does the horizontal centring by moving the
    // rectangle.
    content->alignment = EkAlignment::LeftCenter;
    int32_t width = 0, height = 0;
    // Measured after the font is set, since the width that decides the centring depends on it.
    content->GetSize(content, drawer, width, height);
    const EkRect r = CentredTextRect(full, area, width, centre);
    // A user's title colour may be light: the text turns dark where the skin's
    // colour would not stand out from the band, judged column by column over
    // the whole band (glyphs may overhang their measured box and the band).
    EkDrawReadableText(
        drawer, full, color,
        [&](EkColor readable) {
          content->textColor = readable;
          content.Draw(drawer, r);
        },
        false);
    return;
  }
  const EkString text = control->GetCaption();
  if (text.IsEmpty()) return;
  EkFont* font = GetFont(caption->captionfont, control, state);
  if (font == nullptr) return;
  // A title wider than the room beside the caption buttons ends in an ellipsis.
  const EkString shown = EkShortenedText(text, font, int64_t{area.right} - area.left + 1);
  // Uses the width of the shortened text, since that is what gets drawn; the full title's width
  // would centre it wrongly.
  const EkRect r = CentredTextRect(full, area, font->TextWidth(shown), centre);
  EkDrawReadableText(
      drawer, full, color,
      [&](EkColor readable) {
        drawer->AlignedTextOut(font, r.left, r.top, r.right, r.bottom, shown, 24, readable, caption->captiontextop);
      },
      false);
}
