// The colour select button's modal window on the window host with the
// built-in skin, answered by script: live preview, and what each way of
// ending the window leaves in the button.
#include "controls/ek_window.h"
#include "core/ek_enum_tables.h"
#include "styleconfig/ek_color_button.h"
#include "styleconfig/ek_color_editor.h"
#include "tests/support/ek_test_dialogs.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_skin_windows.h"
#include "widgets/ek_edit.h"

#include "styleconfig_test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace EkTest {
namespace {

using styleconfig_test::ChangeCounter;
using styleconfig_test::Hex;

using Answer = DialogResponder::Answer;

// Opens a colour button's modal editor and ends it in four ways, checking the bound colour both
// during and after. The answer is queued before the click, its callback types a new colour into
// the open window, and the responder then performs the closing action. The binding points at a
// local colour, so the test reads the edits there without asking the button.
class ColorSelectButtonTest : public SkinWindowsTest {
 protected:
  DialogResponder responder;
};

TEST_F(ColorSelectButtonTest, OkKeepsTheEditedColourAndEverythingElseRestoresIt) {
  struct Case {
    Answer answer;
    // The text is red, green, blue, alpha: FF000080 is the typed half-transparent red, 00FF00FF
    // the opaque green set before the click.
    const char* want;
  } cases[] = {
      {Answer::ClickOn("buttonok"), "FF000080"},
      {Answer::ClickOn("buttoncancel"), "00FF00FF"},
      {Answer::Key(Answer::Close), "00FF00FF"},
      {Answer::Key(Answer::Escape), "00FF00FF"},
  };
  for (Case& c : cases) {
    EkColor outside{0x00, 0xFF, 0x00, 0xFF};
    auto owner = MakeTestWindow("owner", 120, 60);
    auto* button = Place<EkColorSelectButton>(owner.get(), "pick", {10, 10, 70, 40}, EkValueBinding<EkColor>(&outside));
    ChangeCounter changes;
    button->OnChanged.Connect(&changes, &ChangeCounter::Changed);
    Show(owner.get());

    std::string title, during;
    c.answer.first = [&](EkControl* window) {
      auto* editor = dynamic_cast<EkColorEditor*>(window);
      ASSERT_NE(editor, nullptr);
      title = window->caption.Utf8();
      EXPECT_EQ(Hex(editor->GetColor()), "00FF00FF");
      editor->HexEdit->SetText("FF000080");
      editor->HexEdit->OnEnter.Post(EkControl::EventProcessor(), editor->HexEdit);
      // The Enter event is only posted, so the queue has to be emptied before the bound colour can
      // show the edit.
      Drain();
      during = Hex(outside);
    };
    responder.ExpectId("pickEditor", c.answer);
    button->OnClick(0, 0);
    Drain();
    EXPECT_EQ(responder.Pending(), 0u);
    EXPECT_EQ(title, "Select a color");
    EXPECT_EQ(during, "FF000080") << "the button follows the editor while the window is open";
    EXPECT_EQ(Hex(outside), c.want) << c.want;
    EXPECT_GE(changes.count, 1);
    owner->DestroyWindowTree();
  }
}

}  // namespace
}  // namespace EkTest
