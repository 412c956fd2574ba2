// The combo edit on the window-system double: a choice in its menu replaces
// the text, a cancel keeps it, the keys and the button open the menu at the
// mouse cursor; its XML items; its help. And the window menu's end when the
// focus leaves it.
#include "widgets/menus/ek_combo_edit.h"

#include "core/ek_exception.h"
#include "streams/ek_xml_item.h"
#include "tests/common/ek_fixed_style_drawer.h"
#include "tests/common/ek_font_double.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_style.h"
#include "tests/values/value_test_util.h"
#include "widgets/ek_button.h"
#include "widgets/ek_key_codes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using EkTest::MakeEvent;
using Ev = EkSystemEvent;

// Counts the change notifications of the combo. The fixture connects it once, so the count runs on
// until a test sets it back to zero.
struct Changes : EkEventTarget {
  void Changed(EkOnNotifyParams&) { ++count; }
  int count = 0;
};

class ComboEditTest : public ::testing::Test {
 protected:
  ComboEditTest() {
    host.style.fonts[0] = &font;
    host.style.testRenderer.drawer = &measure;
    measure.fonts.fill(&font);
    host.style.metrics[EkStdSize::DefaultListBoxItemHeight] = 20;
    // The monitor spans 0 to 799 by 0 to 599. A menu opened at 300, 400 with two rows of 20
    // reaches to about 440, so it fits there without being moved.
    host.windowSystem.monitors = {{{0, 0, 799, 599}, {0, 0, 799, 599}}};
    window = EkTest::MakeTestWindow("w", 200, 100);
    combo = EkTest::Place<EkComboEdit>(window.get(), "combo", {10, 10, 109, 29}, EkString("typed"));
    combo->OnChanged.Connect(&changes, &Changes::Changed);
    window->ShowWindowTree();
  }
  // Copies the menu's texts in item order and keeps duplicates, so a comparison checks order and
  // number too. An empty menu gives an empty vector.
  std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < combo->Menu.GetItemCount(); ++i) out.push_back(combo->Menu.GetItemAt(i)->Text.Utf8());
    return out;
  }
  // Asks the window-system double for the state of the menu's window, so the tests check what was
  // really shown and not a flag of the control.
  bool MenuShown() { return host.windowSystem.WindowOf(&combo->Menu).visible; }

  // Members are destroyed in reverse order: the window goes before the drawer, the font and the
  // host it was built on. Keep it declared after them.
  EkTest::EkTestControlHost host;
  EkTest::EkFontDouble font{6, 10};
  EkTest::EkFixedStyleDrawer measure{1, 1};
  std::unique_ptr<EkWindow> window;
  // Points to the control placed in the window; the fixture does not delete it, and it must not be
  // used once the window is gone.
  EkComboEdit* combo = nullptr;
  Changes changes;
};

TEST_F(ComboEditTest, AChoiceReplacesTheTextAndACancelKeepsIt) {
  combo->SetItems({EkString("alpha"), EkString("beta")});
  enum Opener { Up, Down, Button };
  struct Case {
    const char* name;
    Opener opener;
    int32_t key;  // in the menu, on its second item
    const char* text;
    int changes;
  } cases[] = {
      {"Down, then Enter", Down, EkKey::Enter, "beta", 1},
      {"Up, then Escape", Up, EkKey::Escape, "typed", 0},
      {"the button, then Space", Button, EkKey::Space, "beta", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before may have left "beta". The count is cleared after this call, but a
    // notification still queued by it would arrive in ProcessEvents below and break the 0 expected
    // for Escape.
    combo->SetText(EkString("typed"));
    changes.count = 0;
    host.windowSystem.screenMouse = {300, 400};
    if (c.opener == Button) {
      EkOnClickParams click{};
      combo->OnMenuButtonClick(click);
    } else {
      const int32_t key = c.opener == Up ? EkKey::Up : EkKey::Down;
      EXPECT_EQ(combo->OnEvent(MakeEvent(Ev::KeyDown, 0, 0, key)), 1);
      EXPECT_EQ(combo->OnEvent(MakeEvent(Ev::KeyUp, 0, 0, key)), 1);
    }
    ASSERT_TRUE(MenuShown());
    // At the mouse cursor, not below the edit.
    const EkRect r = host.windowSystem.WindowOf(&combo->Menu).rect;
    EXPECT_EQ(r.left, 300);
    EXPECT_EQ(r.top, 400);
    // Index 1 is the second item, "beta". It is selected in the Escape case too, which shows that
    // selecting alone leaves "typed" in the edit.
    combo->Menu.SetSelectedItem(1, false);
    combo->Menu.OnEvent(MakeEvent(Ev::KeyDown, 0, 0, c.key));
    EXPECT_FALSE(MenuShown());
    EXPECT_EQ(combo->GetText().Utf8(), c.text);
    // The text must be replaced before the queue runs; the notifications are counted only after it
    // has run, so that queued ones are included.
    host.queue.ProcessEvents();
    EXPECT_EQ(changes.count, c.changes);
  }
  // Space in the edit types a blank.
  combo->SetText(EkString("typed"));
  // Position 5 is behind the five letters of "typed", so the blank lands at the end.
  combo->SetCursorPosition(5);
  EkSystemEvent space = MakeEvent(Ev::Character);
  space.character = u' ';
  combo->OnEvent(space);
  EXPECT_EQ(combo->GetText().Utf8(), "typed ");
  EXPECT_FALSE(MenuShown());
}

// The cases share one combo and depend on their order: the third expects "b", which the second
// loaded. Its valid item "c" comes before the faulty one and must not appear either, so a failed
// load changes nothing.
TEST_F(ComboEditTest, ItemsFromXml) {
  struct Case {
    const char* name;
    const char* xml;
    std::vector<std::string> texts;
    const char* error;  // null: loaded
  } cases[] = {
      {"two items of one text",
       "<comboedit><items><item text=\"a\"/><item text=\"a\"/></items></comboedit>",
       {"a", "a"},
       nullptr},
      {"a second load keeps only its items",
       "<comboedit><items><item text=\"b\"/></items></comboedit>",
       {"b"},
       nullptr},
      {"an item without a text keeps the old items",
       "<comboedit><items><item text=\"c\"/><item/></items></comboedit>",
       {"b"},
       "Could not find required attribute (text)."},
      {"no items: an empty menu", "<comboedit/>", {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = values_test::ParseXml(c.xml);
    if (c.error != nullptr) {
      try {
        combo->LoadFromXml(*doc);
        ADD_FAILURE() << "loaded";
      } catch (const EkException& e) {
        EXPECT_EQ(e.Message().Utf8(), c.error);
      }
    } else {
      combo->LoadFromXml(*doc);
    }
    EXPECT_EQ(Texts(), c.texts);
    if (c.texts.empty()) {
      EXPECT_NE(doc->FindSubItem(EkString("items")), nullptr);  // added to the element
    }
  }
  // An empty menu still opens.
  combo->OnEvent(MakeEvent(Ev::KeyDown, 0, 0, EkKey::Down));
  EXPECT_TRUE(MenuShown());
  combo->Menu.OnEvent(MakeEvent(Ev::KeyDown, 0, 0, EkKey::Escape));
}

TEST_F(ComboEditTest, HelpIsTheEditsWithTheComboLine) {
  EkXmlItem help(nullptr, "help");
  combo->StoreHelpInfo(help);
  EXPECT_EQ(help.GetAttribute("controlname").Utf8(), "Combo-edit");
  // With at least two entries the first and the last are different lines: the edit's own help
  // comes first, the combo's line last.
  ASSERT_GT(help.SubItems().Count(), 1);
  EXPECT_EQ(help.SubItems()[0]->GetText().Utf8(), "<control>Shift+arrows/home/end</control> modifies selection.");
  EXPECT_EQ(help.SubItems().Last()->GetText().Utf8(),
            "<control>Up or Down key</control> or a click on the button shows the menu.");
}

TEST_F(ComboEditTest, AWindowMenuEndsWhenTheFocusLeavesIt) {
  EkWindow foreign(nullptr, "foreign", "foreign", 1);
  struct Case {
    const char* name;
    bool toOwnModal;
    int32_t result;
  } cases[] = {{"to its own modal window", true, 0}, {"to another window", false, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EkWindowMenu menu("wmenu");
    EXPECT_EQ(menu.controlType, EkControlType::Menu);
    EXPECT_EQ(menu.captionType, 0);
    EkWindow dialog(&menu, "dialog", "dialog", 1);
    dialog.minClientSize = {20, 20};
    int32_t during = -1;
    // The script is queued before ShowModal and runs inside it. It captures by reference, which
    // works because the menu, the dialog and the case all outlive that call.
    host.windowSystem.modalScripts.push_back([&](EkWindowClient*) {
      if (c.toOwnModal) {
        dialog.SetFlag(EkControlFlag::dialog, true);
        dialog.ShowWindowTree();
      }
      EkSystemEvent lost = MakeEvent(Ev::Activation, 0, 0, 0, 0);
      lost.otherControl = c.toOwnModal ? static_cast<EkWindowClient*>(&dialog) : &foreign;
      menu.DispatchEvent(lost);
      // Read before the script closes the menu itself, as that would overwrite the result. Here 0
      // means the loss of focus did not end the menu.
      during = menu.modalResult;
      dialog.SetFlag(EkControlFlag::dialog, false);
      if (menu.modalResult == 0) menu.CloseWithResult(1);
    });
    // For the menu's own dialog the result stays 0, the script closes with 1 and ShowModal returns
    // 1. For the foreign window the menu ends itself with 2, and 2 is returned.
    EXPECT_EQ(menu.ShowModal(nullptr), c.result == 0 ? 1 : c.result);
    EXPECT_EQ(during, c.result);
  }
}

}  // namespace
