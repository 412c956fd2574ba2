// A top-level window holding one menu bar, loaded from XML, for the X11 input
// tests: list items 20 px high, 4 px at each end of the bar, no saved state.
#pragma once

#include "controls/ek_window.h"
#include "tests/support/ek_test_style.h"
#include "tests/values/value_test_util.h"
#include "widgets/menus/ek_menu_bar.h"

#include <memory>

namespace EkTest {

// The window (of title, sized at least 300x150) from xml, a "window" element
// whose first child is the menu bar; the bar is *bar, null when it is not one.
inline std::unique_ptr<EkWindow> MenuBarWindow(EkTestStyle* style, const char* title, const char* xml,
                                               EkMenuBar** bar) {
  style->metrics[EkStdSize::DefaultListBoxItemHeight] = 20;
  style->metrics[EkStdSize::MenuBarLeftSize] = 4;
  style->metrics[EkStdSize::MenuBarRightSize] = 4;
  auto window = std::make_unique<EkWindow>(nullptr, title, title, 1);
  window->minClientSize = {300, 150};
  window->SetFlag(EkControlFlag::autoDetectMinimalSize, false);
  window->SetFlag(EkControlFlag::autoSaveState, false);
  window->LoadFromXml(*values_test::ParseXml(xml));
  *bar = window->children.Count() > 0 ? dynamic_cast<EkMenuBar*>(window->children[0]) : nullptr;
  if (*bar != nullptr) (*bar)->SetFlag(EkControlFlag::styleDefaultSize, false);
  return window;
}

}  // namespace EkTest
