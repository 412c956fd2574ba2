// The colour editor on the headless host: colour bindings and the component
// rules, its sliders, palette, hex text and strip switch, the clipboard with
// hostile data, XML and saved state.
#include "controls/ek_window.h"
#include "core/ek_enum_tables.h"
#include "core/ek_startup.h"
#include "os/ek_os_clipboard.h"
#include "platform/ek_clipboard_system.h"
#include "raster/ek_system_event.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_xml_item.h"
#include "styleconfig/ek_color_button.h"
#include "styleconfig/ek_color_editor.h"
#include "styleconfig/ek_color_field.h"
#include "styleconfig/ek_styleconfig_xml.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_style.h"
#include "tests/support/ek_test_xml.h"
#include "widgets/ek_edit.h"
#include "widgets/ek_value_controls.h"
#include "widgets/ek_widgets_xml.h"

#include "styleconfig_test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using styleconfig_test::ChangeCounter;
using styleconfig_test::Hex;
using styleconfig_test::Rgb;

// Puts the widget library's start-up steps first and appends the style configuration's in their
// own order, so one list serves the whole test program.
std::vector<EkStartupStep> ProgramSteps() {
  std::vector<EkStartupStep> steps = EkWidgetsStartupSteps();
  for (const EkStartupStep& step : EkStyleConfigStartupSteps()) steps.push_back(step);
  return steps;
}

// A namespace-scope object, built from the joined list during static initialisation, so the steps
// are in place before a fixture creates its first control.
EkStartupGlobals g_startup(ProgramSteps());

using Binding = EkValueBinding<EkColor>;

// Gives each test a fresh window, editor and change count. Tests drive the editor through its
// public members and then call Run, because handlers of posted events do their work only when the
// host's queue runs.
class ColorEditorTest : public ::testing::Test {
 protected:
  ColorEditorTest() {
    EkClipboard::InstallSystemProvider();
    // The clipboard outlives a single test, so it is emptied here; otherwise a paste could pick up
    // what an earlier test had copied.
    ekos::OpenClipboard(nullptr);
    ekos::EmptyClipboard();
    ekos::CloseClipboard();
    window = EkTest::MakeTestWindow("w", 640, 480);
    editor = EkTest::Place<EkColorEditor>(window.get(), "editor", {0, 0, 639, 479});
    window->ShowWindowTree();
    // Connected last, so the count starts at zero and covers only changes reported after the
    // set-up.
    editor->OnChanged.Connect(&changes, &ChangeCounter::Changed);
  }
  // The destructor body runs before the members are destroyed, so the provider is removed while
  // the window and the host still exist.
  ~ColorEditorTest() override { EkClipboard::SetProvider(nullptr); }

  static void PutClipboard(uint32_t format, const std::string& bytes) {
    EkMemoryStream s;
    s.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    EkClipboard::SetData(format, s);
  }
  std::string Components() {
    return std::to_string(editor->hsv[0].Get()) + "," + std::to_string(editor->hsv[1].Get()) + "," +
           std::to_string(editor->hsv[2].Get());
  }
  // The field keeps its own three bytes apart from the editor's hsv bindings; comparing this
  // string with Components() shows that the two agree.
  std::string FieldBytes() {
    EkColorEditorField* f = editor->Field;
    return std::to_string(f->hue) + "," + std::to_string(f->saturation) + "," + std::to_string(f->value);
  }
  // Lets the posted change events run.
  void Run() { host.queue.Run(); }

  // Declared before the window so that it is constructed first and destroyed last; controls live
  // entirely within the host's lifetime.
  EkTest::EkTestControlHost host;
  std::unique_ptr<EkWindow> window;
  EkColorEditor* editor = nullptr;
  ChangeCounter changes;
};

// The cases build on each other, so their order matters: blue sets hue 170, which black then
// keeps, and green sets hue 85, which the grey and the last black keep. That last case also keeps
// the grey's saturation 0.
TEST_F(ColorEditorTest, SetColorKeepsHueAndSaturationWhereTheColourHasNone) {
  struct Case {
    uint32_t rgba;
    const char* components;  // hue, saturation, value, and the field's bytes alike
  } cases[] = {
      {0x0000FFFF, "170,255,255"}, {0x000000FF, "170,255,0"},  // black: hue and saturation stay
      {0x00FF0080, "85,255,255"},  {0x606060FF, "85,0,96"},    // grey: the hue stays
      {0x00000000, "85,0,0"},
  };
  for (const Case& c : cases) {
    // The shift drops the alpha byte and the cast keeps only it: 0x00FF0080 gives the colour
    // 0x00FF00 with alpha 0x80.
    editor->SetColor(Binding(Rgb(c.rgba >> 8, static_cast<uint8_t>(c.rgba))), true);
    EXPECT_EQ(Components(), c.components) << std::hex << c.rgba;
    EXPECT_EQ(FieldBytes(), c.components) << std::hex << c.rgba;
    EXPECT_EQ(Hex(editor->GetColor()), Hex(Rgb(c.rgba >> 8, static_cast<uint8_t>(c.rgba))));
    EXPECT_EQ(editor->HexEdit->GetText().Utf8(), Hex(editor->GetColor()));
  }
}

TEST_F(ColorEditorTest, BoundEditorWritesItsOwnersVariable) {
  EkColor outside = Rgb(0x102030);
  editor->SetColor(Binding(&outside), true);
  EXPECT_EQ(Hex(editor->GetColor()), "102030FF");
  EXPECT_EQ(editor->red.Get(), 0x10);
  editor->HexEdit->SetText("ABCDEF");
  // Setting the text alone does not stand for a finished entry; the posted Enter event does, and
  // Run delivers it.
  editor->HexEdit->OnEnter.Post(EkControl::EventProcessor(), editor->HexEdit);
  Run();
  EXPECT_EQ(Hex(outside), "ABCDEFFF");  // six digits: opaque
  EXPECT_EQ(Hex(editor->GetColor()), "ABCDEFFF");
  EXPECT_GT(changes.count, 0);
}

TEST_F(ColorEditorTest, SlidersAndPaletteSetTheColour) {
  editor->SetColor(Binding(Rgb(0x000000)), true);
  // Set changes only the bound component; the slider's posted change event makes the editor
  // rebuild its colour. Red 200 is C8 in the hex text, and as a pure red it gives hue 0,
  // saturation 255, value 200.
  editor->red.Set(200);
  editor->sliders[0]->OnChanged.Post(EkControl::EventProcessor(), editor->sliders[0]);
  Run();
  EXPECT_EQ(Hex(editor->GetColor()), "C80000FF");
  EXPECT_EQ(FieldBytes(), "0,255,200");

  editor->hsv[0].Set(85);  // the hue slider: green at the same saturation and value, alpha kept
  // No event is posted for alpha itself: the hue slider's event is enough to carry it into the
  // colour, giving 00C80040.
  editor->alpha.Set(0x40);
  editor->sliders[4]->OnChanged.Post(EkControl::EventProcessor(), editor->sliders[4]);
  Run();
  EXPECT_EQ(Hex(editor->GetColor()), "00C80040");

  // The slider steps have already raised the count, so the click is measured against its present
  // value.
  const int32_t before = changes.count;
  EkControl* palette = nullptr;
  for (EkControl* child : editor->children)
    if (child->GetID().Utf8() == "palette") palette = child;
  ASSERT_NE(palette, nullptr);
  auto* yellow = dynamic_cast<EkColorButton*>(palette->children[2]);
  ASSERT_NE(yellow, nullptr);
  // The palette colour replaces alpha as well: the 40 left by the previous step becomes FF.
  yellow->OnClick(0, 0);
  Run();
  EXPECT_EQ(Hex(editor->GetColor()), "FFFF00FF");
  EXPECT_GT(changes.count, before);
}

TEST_F(ColorEditorTest, SwitchingTheStripComponentKeepsTheColourAndRebuildsTheImages) {
  editor->SetColor(Binding(Rgb(0xFF0000)), true);
  EkColorEditorField* f = editor->Field;
  EXPECT_EQ(Hex(f->field.Pixels()[0]), "FFFFFFFF");  // top left: saturation 0, value 255
  EXPECT_EQ(f->StripByte(), 0);                      // the hue marker at the bottom
  // Toggling the third box selects strip component 2 and also clears the first box, so one choice
  // replaces the other.
  editor->stripBoxes[2]->Toggle();                   // "Value"
  Run();
  EXPECT_EQ(f->stripComponent, 2);
  EXPECT_EQ(editor->stripBoxes[0]->GetState(), 0);
  EXPECT_EQ(Hex(editor->GetColor()), "FF0000FF");
  // The strip is 24 pixels wide, so index 255 * 24 = 6120 is the first pixel of its last row.
  EXPECT_EQ(Hex(f->strip.Pixels()[255 * 24]), "000000FF");  // value 0 at the bottom
  EXPECT_EQ(Hex(f->field.Pixels()[0]), "FF0000FF");         // top left now: hue 0, saturation 255
  EXPECT_EQ(f->StripByte(), 255);                           // the marker moved to the top: value 255
}

TEST_F(ColorEditorTest, CopyThenPasteGivesTheSameColourInAnotherEditor) {
  // An alpha other than FF shows that the copy carries all four bytes, not just the RGB part.
  editor->SetColor(Binding(Rgb(0x12AB34, 0x56)), true);
  editor->CopyToClipboard();
  auto* other = EkTest::Place<EkColorEditor>(window.get(), "other", {0, 0, 10, 10});
  other->PasteFromClipboard();
  EXPECT_EQ(Hex(other->GetColor()), "12AB3456");
  EXPECT_EQ(other->HexEdit->GetText().Utf8(), "12AB3456");
}

TEST_F(ColorEditorTest, HostileClipboardDataLeavesTheColour) {
  // Registering the editor's own format name yields the id under which raw bytes can be stored, so
  // PasteFromClipboard reads them as if an editor had copied them.
  const uint32_t format = EkClipboard::RegisterFormat(EkColorEditor::kClipboardFormat);
  std::string deep;
  // 100000 nested elements, none closed: the paste must return with the colour unchanged, however
  // deep the input goes.
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  struct Case {
    std::string data;
    const char* want;
  } cases[] = {
      {"<EkColor a=\"1>00FF00</EkColor>", "808080FF"},  // an attribute never closed
      {"not xml at all", "808080FF"},
      {deep, "808080FF"},
      {"<x>" + std::string(1 << 20, 'F') + "</x>", "FFFFFFFF"},  // a 1 MiB text: its leading digits
  };
  for (const Case& c : cases) {
    // Restores the grey before each paste, so an ignored paste shows as 808080FF and no case
    // inherits the colour of the one before.
    editor->SetColor(Binding(Rgb(0x808080)), true);
    PutClipboard(format, c.data);
    editor->PasteFromClipboard();
    EXPECT_EQ(Hex(editor->GetColor()), c.want) << c.data.substr(0, 20);
  }
  // Only text on the clipboard: nothing to paste.
  EkClipboard::SetText("00FF00");
  // The last case left FFFFFFFF, so the grey is set again; had the plain text been pasted, the
  // result would be 00FF00FF.
  editor->SetColor(Binding(Rgb(0x808080)), true);
  editor->PasteFromClipboard();
  EXPECT_EQ(Hex(editor->GetColor()), "808080FF");
  // The root's text is read whatever the root is called.
  PutClipboard(format, "<Other>FF000080</Other>");
  editor->PasteFromClipboard();
  EXPECT_EQ(Hex(editor->GetColor()), "FF000080");
}

TEST_F(ColorEditorTest, SavedStateIsWrittenAlwaysAndReadOnlyWithSubControlState) {
  editor->SetColor(Binding(Rgb(0x336699)), true);
  EkXmlItem state(nullptr, "state");
  editor->SaveState(state);
  EXPECT_EQ(state.GetAttribute("color").Utf8(), "336699FF");

  // Differs from the editor's current colour, so the two loads can be told apart: the first leaves
  // 336699FF, the second, with the flag set, takes 00FF00FF.
  state.SetAttribute("color", "00FF00FF");
  editor->LoadState(state);
  EXPECT_EQ(Hex(editor->GetColor()), "336699FF");
  editor->SetFlag(EkControlFlag::saveSubControlState, true);
  editor->LoadState(state);
  EXPECT_EQ(Hex(editor->GetColor()), "00FF00FF");
}

using StyleConfigXmlTest = EkTest::XmlTreeTest;

// Eight digits carry their own alpha, here 80, while six digits give an opaque colour.
TEST_F(StyleConfigXmlTest, ElementsReadTheirColour) {
  Load("<root><coloreditor id=\"e\" color=\"FF000080\"/><colorselectbutton color=\"00FF00\"/></root>");
  auto* editor = dynamic_cast<EkColorEditor*>(Child(0));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(Hex(editor->GetColor()), "FF000080");
  auto* button = dynamic_cast<EkColorSelectButton*>(Child(1));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(Hex(button->GetColor()), "00FF00FF");
}

}  // namespace
