// Every standard control kind painted by the built-in skin through the real
// paint pass: a window per cell on the window host, the textured style's
// back-buffer renderer, the cell read back from the window surface. Each
// golden is a strip with a row per variant and a column per state: normal,
// hover, pressed, disabled, focused. The scenes of the earlier controls'
// goldens painted by the textured style the same way (their names with
// "_skin"). And what a user sees when hovering: only the hovered button's
// pixels change.
#include "controls/ek_control.h"
#include "controls/ek_window.h"
#include "core/ek_enum_tables.h"
#include "core/ek_startup.h"
#include "styles/ek_textured_style.h"
#include "tests/common/ek_golden.h"
#include "tests/common/ek_test_xml.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_skin_windows.h"
#include "values/ek_value_number.h"
#include "widgets/ek_button.h"
#include "widgets/ek_edit.h"
#include "widgets/ek_progress.h"
#include "widgets/ek_scroll_bar.h"
#include "widgets/ek_tab_set.h"
#include "widgets/ek_value_controls.h"
#include "widgets/ek_widgets_xml.h"
#include "widgets/lists/ek_list_box.h"
#include "widgets/trees/ek_tree_control_item.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

EkStartupGlobals g_startup(EkWidgetsStartupSteps());

// Paints what its function draws with the style, over the frame of its type.
class ItemPainter : public EkControl {
 public:
  using Draw = std::function<void(EkStyle& style, EkControl* self, EkDrawer* drawer, EkSize size)>;
  ItemPainter(EkControl* parent, const EkString& id, int32_t type, Draw draw)
      : EkControl(parent, id), draw_(std::move(draw)) {
    controlType = type;
  }
  void Paint(EkDrawer* drawer) override {
    EkControl::Paint(drawer);
    if (EkStyle* style = GetStyle()) draw_(*style, this, drawer, GetEffectiveSize());
  }

 private:
  Draw draw_;
};

// Makes one variant of a kind in a cell window at rect; the window itself
// for the window kind.
using Maker = std::function<EkControl*(EkControl* window, EkRect rect)>;

template <class T, class... Args>
Maker Make(Args... args) {
  return [=](EkControl* w, EkRect rect) -> EkControl* { return EkTest::Place<T>(w, "c", rect, args...); };
}

Maker Typed(int32_t type) {
  return [type](EkControl* w, EkRect rect) -> EkControl* {
    EkControl* c = EkTest::Place(w, "c", rect);
    c->controlType = type;
    return c;
  };
}

Maker Painter(int32_t type, ItemPainter::Draw draw) {
  return [type, draw](EkControl* w, EkRect rect) -> EkControl* {
    return EkTest::Place<ItemPainter>(w, "c", rect, type, draw);
  };
}

EkValue* IntValue(int32_t v) { return new EkValueInt(EkValueRef<int>(v), 0, 10); }

Maker Tracker(int32_t first, int32_t second, bool valueButton) {
  return [=](EkControl* w, EkRect rect) -> EkControl* {
    auto* t = EkTest::Place<EkTracker>(w, "c", rect, IntValue(first), true, second >= 0 ? IntValue(second) : nullptr,
                                       second >= 0);
    if (valueButton) t->Options() |= EkTracker::ValueEntry;
    return t;
  };
}

Maker Rotator(int32_t v) {
  return [=](EkControl* w, EkRect rect) -> EkControl* {
    return EkTest::Place<EkRotator>(w, "c", rect, IntValue(v), true);
  };
}

Maker Progress(double position) {
  return [=](EkControl* w, EkRect rect) -> EkControl* {
    auto* bar = EkTest::Place<EkProgressBar>(w, "c", rect, 0.0, 1.0);
    bar->SetPosition(position);
    return bar;
  };
}

Maker CheckBox(uint8_t state, bool inGroup) {
  return [=](EkControl* w, EkRect rect) -> EkControl* {
    auto* box =
        EkTest::Place<EkCheckBox>(w, "c", rect, EkContentHandle::FromText("Check"), EkValueBinding<uint8_t>(state));
    if (inGroup) {
      static EkButtonGroup group;
      group.Clear();
      group.Add(box);
    }
    return box;
  };
}

Maker TabSet() {
  return [](EkControl* w, EkRect rect) -> EkControl* {
    auto* tabs = EkTest::Place<EkTabSet>(w, "c", rect, true);
    for (const char* text : {"One", "Two", "Three"}) tabs->AddTab(EkContentHandle::FromText(text), nullptr);
    return tabs;
  };
}

struct Kind {
  const char* name;
  EkSize cell;
  std::vector<Maker> variants;
};

std::vector<Kind> Kinds() {
  using T = EkControlType;
  return {
      {"window", {60, 30}, {[](EkControl* w, EkRect) { return w; }}},
      {"panel", {60, 30}, {Make<EkPanel>(true)}},
      {"control", {60, 30}, {Typed(T::Control), Make<EkListBox>(), Make<EkTreeControl>()}},
      {"edit", {60, 24}, {Make<EkEdit>(EkString("Edit")), Typed(T::Switcher)}},
      {"menu", {60, 30}, {Typed(T::Menu)}},
      {"button", {60, 24}, {Make<EkButton>(EkContentHandle::FromText("OK"))}},
      {"checkbox", {60, 22}, {CheckBox(0, false), CheckBox(1, false), CheckBox(2, false), CheckBox(1, true)}},
      {"tracker", {80, 22}, {Tracker(5, -1, false), Tracker(2, 7, false), Tracker(5, -1, true)}},
      {"rotator", {40, 40}, {Rotator(0), Rotator(5), Rotator(10)}},
      {"progressbar", {60, 20}, {Progress(0.0), Progress(0.5), Progress(1.0)}},
      {"hscrollbar", {80, 18}, {Make<EkScrollBar>(EkScrollBar::Horizontal, 0, 100, 30, 20)}},
      {"vscrollbar", {18, 80}, {Make<EkScrollBar>(EkScrollBar::Vertical, 0, 100, 30, 20)}},
      {"tabset", {140, 24}, {TabSet()}},
      {"menubar",
       {60, 22},
       {Painter(T::MenuBar,
                [](EkStyle& s, EkControl* c, EkDrawer* d, EkSize z) {
                  s.DrawMenuBarItem(c, d, 4, 2, z.width / 2, z.height - 3, true, true);
                  s.DrawMenuBarItem(c, d, z.width / 2 + 1, 2, z.width - 5, z.height - 3, false, false);
                })}},
      {"splitter",
       {60, 30},
       {Painter(T::Panel,
                [](EkStyle& s, EkControl* c, EkDrawer* d, EkSize z) {
                  s.DrawSplitterBar(c, d, 10, 0, 14, z.height - 1, 1, false);
                  s.DrawSplitterBar(c, d, 30, 0, 34, z.height - 1, 1, true);
                  s.DrawSplitterBar(c, d, 40, 10, z.width - 1, 14, 2, false);
                })}},
      {"items",
       {90, 20},
       {Painter(T::ListBox,
                [](EkStyle& s, EkControl* c, EkDrawer* d, EkSize) {
                  for (uint8_t state = 0; state < 4; ++state)
                    s.DrawItemCheckBox(c, d, state, EkRect{2 + state * 18, 2, 17 + state * 18, 17});
                }),
        Painter(T::ListBox,
                [](EkStyle& s, EkControl* c, EkDrawer* d, EkSize) {
                  s.DrawSelector(c, d, EkRect{2, 2, 28, 17}, 0x04, true);
                  s.DrawSelector(c, d, EkRect{31, 2, 57, 17}, 0x0C, false);
                  s.DrawSelector(c, d, EkRect{60, 2, 87, 17}, 0x08, false);
                }),
        Painter(T::TreeControl,
                [](EkStyle& s, EkControl* c, EkDrawer* d, EkSize) {
                  s.DrawTreeLine(c, d, 10, 0, 10, 19);
                  s.DrawTreeLine(c, d, 10, 10, 30, 10);
                  s.DrawTreeExpander(c, d, EkRect{5, 5, 15, 15}, 10, 10, true);
                  s.DrawTreeExpander(c, d, EkRect{35, 5, 45, 15}, 40, 10, false);
                  s.DrawTreeLine(c, d, 50, 10, 88, 10);
                })}},
  };
}

enum class State { Normal, Hover, Pressed, Disabled, Focused };

class SkinScenesTest : public EkTest::SkinWindowsTest {
 protected:
  void SetUp() override {
    SkinWindowsTest::SetUp();
    ekos::script::Move(4000, 4000);  // off every window
  }

  // One cell: a window of the cell's size holding the variant with a
  // 2-pixel margin, in the state, as the surface shows it.
  EkBitmap Cell(const Kind& kind, const Maker& make, State state) {
    auto w = EkTest::MakeTestWindow("cell", kind.cell.width, kind.cell.height);
    w->captionType = EkCaptionType::None;
    w->SetFlag(EkControlFlag::autoSaveState, false);
    // Only the window kind shows the size grip of a resizable window.
    const bool window = std::string(kind.name) == "window";
    w->SetFlag(EkControlFlag::resizableX, window);
    w->SetFlag(EkControlFlag::resizableY, window);
    EkControl* c = make(w.get(), EkRect{2, 2, kind.cell.width - 3, kind.cell.height - 3});
    Show(w.get());
    // The hover comes from the pointer; the focus is set, so that no other
    // column shows it.
    w->focusedControl = state == State::Focused ? c : nullptr;
    switch (state) {
      case State::Normal:
      case State::Focused: break;
      case State::Hover: PointAt(c); break;
      case State::Pressed:
        // Held as between a press and its release; a real press would
        // change what a check box or scroll bar shows.
        PointAt(c);
        c->SetFlag(EkControlFlag::leftPressed, true);
        if (auto* button = dynamic_cast<EkButton*>(c)) button->Options() |= EkButton::HeldByPointer;
        break;
      case State::Disabled: c->SetEnabled(false); break;
    }
    c->RedrawNow();
    Drain();
    EkBitmap shot = Screen(w.get());
    ekos::script::Move(4000, 4000);
    Drain();
    w->focusedControl = nullptr;
    return shot;
  }

  // The whole window of each cell, frame included.
  EkBitmap Strip(const Kind& kind) {
    constexpr State kStates[] = {State::Normal, State::Hover, State::Pressed, State::Disabled, State::Focused};
    const int32_t rows = static_cast<int32_t>(kind.variants.size());
    EkBitmap strip;
    for (int32_t row = 0; row < rows; ++row)
      for (int32_t column = 0; column < 5; ++column) {
        const EkBitmap cell = Cell(kind, kind.variants[static_cast<size_t>(row)], kStates[column]);
        if (strip.width == 0) strip.CreateSystemBitmap(5 * cell.width, rows * cell.height, false);
        const int32_t cw = strip.width / 5, ch = strip.height / rows;
        for (int32_t y = 0; y < ch && y < cell.height; ++y)
          for (int32_t x = 0; x < cw && x < cell.width; ++x)
            strip.Pixels()[int64_t{row * ch + y} * strip.width + column * cw + x] =
                cell.Pixels()[int64_t{y} * cell.width + x];
      }
    return strip;
  }
};

TEST_F(SkinScenesTest, SkinGoldenEveryKindInEveryState) {
  const EkTest::FrozenTimedLooks frozen;  // the shots see no timer run
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    EXPECT_TRUE(EkTest::MatchesGolden(Strip(kind), std::string("skin_") + kind.name));
  }
}

// A tree control filling the window, read from xml.
void Tree(EkControl* w, int32_t height, const std::string& xml) {
  auto* tree = EkTest::Place<EkTreeControl>(w, "tree", {0, 0, 109, height - 1});
  w->SetClientControl(tree);
  const std::unique_ptr<EkXmlItem> doc = EkTest::ParseXml(xml);
  tree->LoadFromXml(*doc);
}

// A list box of texts filling the window but a 2-pixel margin.
EkListBox* Texts(EkControl* w, uint8_t listFlags, std::initializer_list<const char*> texts) {
  const EkSize size = w->minClientSize;
  auto* list = EkTest::Place<EkListBox>(w, "list", {2, 2, size.width - 3, size.height - 3});
  list->ListFlags() |= listFlags;
  for (const char* t : texts) list->AddItemValue(new EkListBoxItem(EkContentHandle::FromText(EkString::FromUtf8(t))));
  return list;
}

// A scene: built into a window of its client size.
struct Scene {
  const char* golden;
  EkSize size;
  std::function<void(EkControl* window)> build;
};

std::vector<Scene> EarlierScenes() {
  return {
      {"tracker_states",
       {120, 90},
       [](EkControl* w) {
         for (int32_t i = 0; i < 3; ++i)
           EkTest::Place<EkTracker>(w, "t", {4, 4 + 20 * i, 115, 19 + 20 * i}, IntValue(5 * i), true);
         EkTest::Place<EkTracker>(w, "i", {4, 64, 115, 79}, IntValue(3), true, IntValue(8), true);
       }},
      {"switcher_rotator",
       {120, 90},
       [](EkControl* w) {
         EkTest::Place<EkSwitcher>(w, "s", {4, 4, 115, 23}, IntValue(2), true);
         EkTest::Place<EkRotator>(w, "k", {40, 34, 79, 73}, IntValue(7), true);
       }},
      {"tabset_three",
       {120, 24},
       [](EkControl* w) {
         auto* tabs = EkTest::Place<EkTabSet>(w, "tabs", {0, 0, 119, 23}, true);
         for (const char* text : {"One", "Two", "Three"}) tabs->AddTab(EkContentHandle::FromText(text), nullptr, 30);
         tabs->SetValue(EkValueBinding<int32_t>(1), false);
       }},
      {"edit_single",
       {80, 24},
       [](EkControl* w) {
         auto* edit = EkTest::Place<EkEdit>(w, "e", {2, 2, 77, 21}, EkString("hello world"));
         edit->SetSelection(2, 5);
       }},
      {"edit_masked",
       {80, 24},
       [](EkControl* w) {
         EkTest::Place<EkEdit>(w, "e", {2, 2, 77, 21}, EkString("secret"))->SetShowChar(u'*');
       }},
      {"edit_hint",
       {80, 24},
       [](EkControl* w) {
         EkTest::Place<EkEdit>(w, "e", {2, 2, 77, 21}, EkString())->SetHintText("hint");
       }},
      {"edit_multiline_wrap",
       {80, 44},
       [](EkControl* w) {
         EkTest::Place<EkMultiLineEdit>(w, "e", {2, 2, 77, 41}, EkString("one two three four\nfive six"));
       }},
      {"listbox_single",
       {90, 64},
       [](EkControl* w) {
         EkListBox* list = Texts(w, 0, {"one", "two", "three"});
         list->GetItemAt(2)->flags &= static_cast<uint8_t>(~EkListItemFlags::Enabled);
         list->SetSelectedItem(1, false);
       }},
      {"listbox_checks_multi",
       {90, 84},
       [](EkControl* w) {
         EkListBox* list =
             Texts(w, EkListBoxOfItems::MultiSelection | EkListBoxOfItems::ItemChecks, {"a", "b", "c", "d"});
         list->SetItemSelected(2, true, false);
         list->SetItemCheck(0, 1, false);
         list->SetItemCheck(1, 2, false);
         list->SetItemCheck(2, 1, false);
       }},
      {"tree_lines",
       {110, 96},
       [](EkControl* w) {
         Tree(w, 96,
              "<tree><item text=\"r\"><item text=\"A\"><item text=\"A1\"/><item text=\"A2\"/></item>"
              "<item text=\"B\" open=\"0\"><item text=\"B1\"/></item><item text=\"C\" selected=\"1\"/></item></tree>");
       }},
      {"tree_checks",
       {110, 64},
       [](EkControl* w) {
         Tree(w, 64,
              "<tree itemchecks=\"1\" showroot=\"0\"><item><item text=\"A\" check=\"0\"/><item text=\"B\" check=\"1\"/>"
              "<item text=\"C\" check=\"2\"/><item text=\"D\" check=\"1\" enabled=\"0\"/></item></tree>");
       }},
  };
}

TEST_F(SkinScenesTest, SkinGoldenScenesOfTheEarlierControls) {
  const EkTest::FrozenTimedLooks frozen;  // the shots see no timer run
  for (const Scene& scene : EarlierScenes()) {
    SCOPED_TRACE(scene.golden);
    auto w = EkTest::MakeTestWindow("scene", scene.size.width, scene.size.height);
    w->captionType = EkCaptionType::None;
    w->SetFlag(EkControlFlag::autoSaveState, false);
    w->SetFlag(EkControlFlag::resizableX, false);
    w->SetFlag(EkControlFlag::resizableY, false);
    scene.build(w.get());
    Show(w.get());
    w->focusedControl = nullptr;
    w->RedrawNow();
    Drain();
    EXPECT_TRUE(EkTest::MatchesGolden(Screen(w.get()), std::string(scene.golden) + "_skin"));
  }
}

// A captioned window of the skin, whose rounded corners have see-through
// pixels, reads back the same after each whole repaint as after its first
// paint: how many times a window was painted does not show.
TEST_F(SkinScenesTest, RepaintingAWindowWholeChangesNoPixel) {
  const EkTest::FrozenTimedLooks frozen;  // the shots see no timer run
  auto w = EkTest::MakeTestWindow("repainted", 160, 90);
  w->SetFlag(EkControlFlag::autoSaveState, false);
  EkTest::Place<EkButton>(w.get(), "button", {10, 10, 69, 33}, EkContentHandle::FromText("One"));
  EkTest::Place<EkEdit>(w.get(), "edit", {10, 45, 149, 66}, EkString("text"));
  Show(w.get());
  const EkBitmap first = Screen(w.get());
  for (int32_t paint = 2; paint <= 5; ++paint) {
    w->RedrawNow();
    Drain();
    const EkBitmap again = Screen(w.get());
    ASSERT_EQ(again.PixelCount(), first.PixelCount());
    int32_t differing = 0;
    for (int64_t i = 0; i < first.PixelCount(); ++i) {
      const EkColor a = first.Pixels()[i], b = again.Pixels()[i];
      if (a.r == b.r && a.g == b.g && a.b == b.b) continue;
      if (++differing == 1)
        ADD_FAILURE() << "paint " << paint << " differs first at " << i % first.width << ", " << i / first.width;
    }
    EXPECT_EQ(differing, 0) << "paint " << paint;
  }
}

// Hovering one button of a window of several controls repaints that button
// and nothing else on the window surface.
TEST_F(SkinScenesTest, HoverChangesOnlyTheHoveredButton) {
  auto w = EkTest::MakeTestWindow("several", 220, 90);
  w->captionType = EkCaptionType::None;
  w->SetFlag(EkControlFlag::autoSaveState, false);
  EkTest::Place<EkButton>(w.get(), "first", {10, 10, 69, 33}, EkContentHandle::FromText("One"));
  auto* second = EkTest::Place<EkButton>(w.get(), "second", {80, 10, 139, 33}, EkContentHandle::FromText("Two"));
  EkTest::Place<EkCheckBox>(w.get(), "check", {150, 10, 209, 33}, EkContentHandle::FromText("Check"));
  EkTest::Place<EkTracker>(w.get(), "tracker", {10, 50, 139, 71}, IntValue(5), true);
  EkTest::Place<EkPanel>(w.get(), "panel", {150, 45, 209, 79}, true);
  Show(w.get());
  const EkBitmap before = Screen(w.get());
  // The first button holds the focus, whose look the skin keeps under the
  // hover: the second one shows it.
  PointAt(second);
  ASSERT_TRUE(second->GetFlag(EkControlFlag::hovered));
  w->UpdateWindowNow();  // the pending repaint, without waiting for the invalidator
  Drain();
  const EkBitmap after = Screen(w.get());
  ASSERT_EQ(before.width, after.width);
  const EkRect button = second->GetPosition();
  int32_t changedInside = 0;
  for (int32_t y = 0; y < after.height; ++y)
    for (int32_t x = 0; x < after.width; ++x) {
      const EkColor a = before.Pixels()[int64_t{y} * before.width + x];
      const EkColor b = after.Pixels()[int64_t{y} * after.width + x];
      if (a.r == b.r && a.g == b.g && a.b == b.b) continue;
      const bool inside = x >= button.left && x <= button.right && y >= button.top && y <= button.bottom;
      EXPECT_TRUE(inside) << "changed at " << x << ", " << y;
      if (!inside) return;
      ++changedInside;
    }
  EXPECT_GT(changedInside, 0);
}

}  // namespace
