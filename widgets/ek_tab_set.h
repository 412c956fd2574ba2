// EkTabSet: a row of tabs, each with a content and an optional page control
// that shows only while its tab is selected. The tabs either scroll, with a
// "Down" and an "Up" repeat button at the ends, or are squeezed into the
// width (fit-all). Tabs are painted through the style's tab slot.
//
// Tab geometry uses the style metrics "tabsetleftsize" (l), "tabsetrightsize"
// (r) and "tabsetoverlapsize" (o): a tab is its content width plus l + r wide
// and neighbours overlap by o. The tab strip is the frame rectangle, which is
// what the scroll buttons' layouts leave.
#pragma once

#include "controls/ek_content.h"
#include "controls/ek_control.h"
#include "core/ek_list.h"
#include "widgets/ek_binding.h"

#include <cstdint>

class EkMenu;
class EkRepeaterButton;

class EkTabSet : public EkControl {
 public:
  // Option bits (the control's own flag byte).
  enum : uint8_t {
    FitAllButtons = 1,
    EqualWidths = 2,
  };

  struct Tab {
    EkControl* page = nullptr;  // not owned
    EkContentHandle content;
    int32_t width = 0;
  };

  EkTabSet(EkControl* parent, const EkString& id, bool fitAllButtons);
  ~EkTabSet() override;

  // A width of 0 takes the content's preferred width; the tab set refreshes,
  // so the page shows only when its tab is the selected one.
  void AddTab(const EkContentHandle& content, EkControl* page, int32_t width = 0);
  void SetFitAllButtons(bool on);
  // Binds or assigns the selected index (widgets/ek_binding.h), keeps it to
  // the tabs, switches the pages and lays the window out again; with notify
  // the change event is posted.
  void SetValue(EkValueBinding<int32_t> binding, bool notify);
  int32_t GetSelected();
  int32_t TabCount();

  // Control coordinates; without tabs the whole strip, for an index outside
  // the tabs the empty rectangle.
  EkRect GetTabRect(int32_t index);
  // The first tab whose rectangle holds the point, else -1.
  int32_t TabAtPoint(int32_t x, int32_t y);
  // rect narrowed by l on the left and by r on the right: where a tab's content goes.
  EkRect GetTabArea(const EkRect& rect);
  // Nothing while fit-all; else shifts the tabs so that tab index is whole in
  // the strip and the last tab does not end short of its right edge.
  void ScrollToTab(int32_t index);
  // A menu of the tabs ("MixerModeMenu"), shown modelessly at the cursor;
  // choosing a tab selects it and posts the change. It replaces the menu
  // shown before.
  void ShowTabMenu();

  // The selected tab's page shows, every other page hides; then the scrolling.
  void Refresh() override;
  void UpdateGeometry() override;
  void GetContentMinimalSize(int32_t& width, int32_t& height) override;
  // None while fit-all, else both.
  void GetLayoutDrivenAxes(uint8_t& bits) override;
  void Paint(EkDrawer* drawer) override;
  // "link" over a tab.
  int32_t HitTest(int32_t x, int32_t y, EkCursor*& cursor) override;
  // Key presses and releases go to the keyboard shortcuts of the selected tab's page.
  int32_t OnInputEvent(EkControl* child, const EkSystemEvent& event) override;
  // A click selects the tab under it, Left and Right the neighbours; the
  // pointer's tab is the hover tab. A right click offers the tabs in a menu
  // unless they all fit.
  int32_t OnEvent(const EkSystemEvent& event) override;
  // "fitallbuttons" and "items" with one "item" per tab: its content
  // attributes, its width "size" (0..65535, 0 measured) and optionally one
  // control element, built beside the tab set, as its page.
  void LoadFromXml(EkXmlItem& element) override;
  // "selected"; loading keeps it to the tabs and posts nothing.
  bool SaveState(EkXmlItem& item) override;
  void LoadState(EkXmlItem& item) override;
  void StoreHelpInfo(EkXmlItem& item) override;
  bool HasBuiltInHelp() override { return true; }

  uint8_t& Options() { return flags[10]; }

  EkList<Tab> tabs;
  int32_t ownSelected = 0;
  int32_t* selected = &ownSelected;
  uint8_t assign = 0;
  int32_t hover = -1;
  int32_t scrollOffset = 0;
  EkRepeaterButton* downButton;
  EkRepeaterButton* upButton;
  EkMenu* tabMenu = nullptr;  // owned

 private:
  struct Metrics {
    int32_t left, right, overlap;
  };
  Metrics GetMetrics();
  // The tab under a local point becomes the hover tab.
  void SetHover(int32_t tab);
  // The item's first control element, built under the tab set's parent; null without one.
  EkControl* LoadPage(EkXmlItem& item);
  EkRect TabRect(int32_t index, const Metrics& m);
  // The selected tab when it is one, else -1.
  int32_t SelectedTab();
  // The scroll buttons are hidden while fit-all or without tabs; Show answers
  // whether they show, Update also enables each where it can scroll.
  bool ShowScrollButtons();
  void UpdateScrollButtons();
  void ScrollBack(EkOnClickParams& params);
  void ScrollForward(EkOnClickParams& params);
  void OnTabMenuClosed(EkOnNotifyParams& params);
  // Draws tab index clipped to clip; selected tabs in the selected look.
  void PaintTab(EkDrawer* drawer, int32_t index, const EkRect& clip, uint8_t state, int32_t height, bool isSelected,
                const Metrics& m);
};
