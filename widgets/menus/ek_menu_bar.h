// The menu bar: a row of entries, each showing a content and either dropping
// down a pop-up menu or acting as a button. One entry is highlighted; in
// drop-down mode its menu is open, and the mouse or Left and Right move the
// highlight, and the open menu with it, along the bar. A choice in a dropped
// menu, or a click on an entry without a menu, is posted as OnMenu.
//
// Keys: on the focused bar Enter, Space and Down drop the highlighted entry's
// menu; anywhere in the bar's window Alt and a letter drop the menu of the
// next enabled entry whose text starts with it (or click an entry without a
// menu), and F10 puts the focus on the bar. A menu dropped by keys, or reached
// by Left and Right from one, has its first enabled item highlighted.
//
// Entry geometry, with the style metrics "menubarleftsize" L,
// "menubarrightsize" R and "menubaroverlapsize" O: entry i starts at the
// client left plus the sum over the entries before it of (L + Width + R - O)
// and is L + Width + R wide, as high as the client; its content lies inside
// less L and R. Neighbours overlap by O.
#pragma once

#include "controls/ek_content.h"
#include "controls/ek_control.h"
#include "core/ek_event.h"
#include "core/ek_list.h"
#include "widgets/menus/ek_menu.h"

#include <cstdint>

template <class M>
class EkMenuBarT : public EkControl {
 public:
  using MenuEvent = EkEvent<EkOnMenuParams, EkHandlerNoAdditionals>;

  class Item : public EkObject {
   public:
    enum : uint8_t { OwnsMenu = 1, Enabled = 2 };

    // A reference to content; with a menu, a corrector in the menu's
    // properties clears Menu when the menu is deleted elsewhere.
    Item(const EkContentHandle& content, M* menu, bool ownsMenu, bool enabled);
    // Deletes an owned menu; a menu that lives on forgets this entry.
    ~Item() override;
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;

    bool IsEnabled() const { return (Flags & Enabled) != 0; }

    EkContentHandle Content;
    M* Menu = nullptr;
    uint8_t Flags = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    EkObject* OwnedObject = nullptr;
    NotifyEvent OnClick;
  };

  // Stored, owned, in an entry's menu's properties under kCorrectorKey.
  class ItemCorrector : public EkObject {
   public:
    explicit ItemCorrector(Item* item) : entry(item) {}
    ~ItemCorrector() override {
      if (entry != nullptr) entry->Menu = nullptr;
    }
    Item* entry;
  };
  static constexpr uint32_t kCorrectorKey = EkPropertyKey("MBIC");

  EkMenuBarT(EkControl* parent, const EkString& id);
  ~EkMenuBarT() override;

  // Takes the entry over and lays the bar out again.
  void AddEntry(Item* entry);

  // ---- Overrides.

  // 0 x 0 without entries; else the entries side by side, overlapping, by
  // the highest entry.
  void GetContentMinimalSize(int32_t& width, int32_t& height) override;
  void UpdateGeometry() override;
  // Every entry in order, the highlighted one last (over its neighbours).
  void Paint(EkDrawer* drawer) override;
  // "link" over an enabled entry.
  int32_t HitTest(int32_t x, int32_t y, EkCursor*& cursor) override;
  int32_t OnEvent(const EkSystemEvent& event) override;
  // Alt and a letter, and F10, from anywhere in the window (Keys above).
  int32_t OnUnhandledInput(const EkSystemEvent& event) override;

  // Entry index's content into r in state.
  virtual void DrawItemContent(EkDrawer* drawer, int32_t index, const EkRect& r, uint8_t state);

  // ---- Geometry, in the bar's coordinates.

  EkRect GetClientRect();
  // The client rectangle without entries; empty for an index outside them.
  EkRect GetEntryRect(int32_t index);
  EkRect GetEntryContentRect(const EkRect& entryRect);
  // The first entry whose rectangle holds the point (edges included), else -1.
  int32_t EntryAtPoint(int32_t x, int32_t y);
  // Width and Height of every entry's content (centred) for a bar of height h.
  void MeasureEntries(int32_t h);

  // ---- Highlight and drop-down.

  // index, or -1 for none; closes the menu dropped before when the highlight
  // moves or drop-down mode ended, and opens the new entry's in drop-down
  // mode. Indexes outside the entries do nothing.
  void SelectEntry(int32_t index);
  // In drop-down mode: the enabled entry's menu, directly below it.
  void OpenEntryMenu(int32_t index);
  // The bar has its window's keyboard focus.
  bool IsActiveMenuBar();
  // The next enabled entry after the highlighted one, round the bar, whose
  // text starts with letter (an upper-case key code, case ignored); -1 for none.
  int32_t EntryForLetter(int32_t letter);

  EkList<Item, 2> Entries;
  int32_t CurrentEntry = -1;
  uint8_t DropDownMode = 0;
  MenuEvent OnMenu;
  // A menu of the bar is open.
  bool menuDropped = false;

 private:
  struct Metrics {
    int32_t left, right, overlap;
  };
  Metrics GetMetrics();
  bool IsValidEntry(int32_t index) { return index >= 0 && index < Entries.Count(); }
  // The open menu's entry, when it is one that can be open.
  M* DroppableMenu(int32_t index);
  // The mouse pointer is over the bar.
  bool PointerOnBar();
  void PostMenu(M* menu, EkMenuItem* item, EkObject* entry);
  // Drop-down mode on and the entry's menu open with its first enabled item
  // highlighted.
  void DropByKeys(int32_t index);
  void HighlightFirstItem(M* menu);

  // While SelectEntry hides the menu it leaves: the focus that menu lets go
  // is no reason to end drop-down mode.
  bool closingMenu_ = false;
};

// The bar of control-tree XML (element "menubar").
class EkMenuBar : public EkMenuBarT<EkMenu> {
 public:
  using EkMenuBarT<EkMenu>::EkMenuBarT;

  // The control attributes, then one entry per "item" child with its content
  // attributes; an "item" with "item" children drops down a menu read from it.
  void LoadFromXml(EkXmlItem& element) override;
};

extern template class EkMenuBarT<EkMenu>;
