// The preset manager: applying plain and packed presets, the loaded event and
// the owner's re-layout, stepping through the presets file with wrap-around.
#include "presets/ek_preset_manager.h"

#include "tests/presets/preset_fixtures.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_style.h"

#include <gtest/gtest.h>

namespace {

using namespace EkPresetTest;
using EkTest::MessageOf;

// Collects the sender of each loaded event it is handed. The manager queues these events, so
// senders stays empty until the host's queue runs.
struct Loaded : EkEventTarget {
  void OnLoaded(EkOnNotifyParams& p) { senders.push_back(p.sender); }
  std::vector<EkObject*> senders;
};

class PresetManagerTest : public ::testing::Test {
 protected:
  // The type name "t" ties the manager to tpresets.xml, the file that files.Write("t", ...)
  // produces, so both must use the same name.
  PresetManagerTest() {
    manager.typeName = "t";
    manager.target = &kind;
    manager.OnPresetLoaded.Connect(&loaded, &Loaded::OnLoaded);
  }
  // A file of root presets named 0 .. count-1.
  void WriteRootPresets(int32_t count) {
    std::string xml = "<tpresets>";
    for (int32_t i = 0; i < count; ++i) xml += "<preset name=\"" + std::to_string(i) + "\"/>";
    files.Write("t", xml + "</tpresets>");
  }
  // The expected text goes through Text as FakeKind's records do, so the two compare as strings
  // whatever the original spacing or attribute order.
  static std::string Named(int32_t i) { return Text("<preset name=\"" + std::to_string(i) + "\"/>"); }
  // Steps once; the name of the preset read, "" when none.
  std::string Step(int32_t step) {
    // The size is compared because a step may read nothing, and back() would then give an earlier
    // preset. What comes back is the whole element's text, which callers compare with Named or
    // parse again.
    size_t before = kind.read.size();
    manager.LoadAdjacentPreset(step);
    return kind.read.size() > before ? kind.read.back() : "";
  }
  // Runs the queued events, then gives the total since the test began, not the number delivered by
  // this call.
  size_t Delivered() {
    host.queue.ProcessEvents();
    return loaded.senders.size();
  }

  // Members are destroyed in reverse order, so the manager goes first, while the kind and the
  // event target it points to still exist, and the host with its queue goes last.
  EkTest::EkTestControlHost host;
  PresetFiles files;
  FakeKind kind;
  Loaded loaded;
  EkPresetManagerT<FakeKind> manager;
};

TEST_F(PresetManagerTest, StartsWithTheInitialFields) {
  // The fixture's constructor has already set fields on its own manager, so the defaults are
  // checked on a new one.
  EkPresetManagerT<FakeKind> fresh;
  EXPECT_EQ(fresh.target, nullptr);
  EXPECT_EQ(fresh.owner, nullptr);
  EXPECT_TRUE(fresh.exchangeAddress.IsEmpty());
  EXPECT_EQ(fresh.exchangeInterval, 7);
  EXPECT_EQ(fresh.presetButton, nullptr);
  EXPECT_EQ(fresh.currentPreset, -1);
  EXPECT_EQ(fresh.presetWindow, nullptr);
  EXPECT_TRUE(fresh.ownsWindow);
}

TEST_F(PresetManagerTest, StepsWrapAroundTheFile) {
  struct Case {
    int32_t presets, index, step;
    int32_t expected;
  };
  // The new index is index + step wrapped into 0 .. presets-1, also for sums below zero: -1 - 1 =
  // -2 becomes 1 with three presets, and the out-of-range 7 + 1 = 8 becomes 2.
  for (const Case& c : {Case{3, -1, 1, 0}, Case{3, -1, -1, 1}, Case{3, 2, 1, 0}, Case{3, 0, -1, 2}, Case{3, 7, 1, 2},
                        Case{1, 0, 1, 0}, Case{1, 0, -1, 0}, Case{1, -1, -1, 0}}) {
    WriteRootPresets(c.presets);
    manager.currentPreset = c.index;
    EXPECT_EQ(Step(c.step), Named(c.expected)) << c.presets << " " << c.index << " " << c.step;
    EXPECT_EQ(manager.currentPreset, c.expected);
  }
  EXPECT_EQ(Delivered(), 8u) << "each step posts, also with a single preset";
}

TEST_F(PresetManagerTest, FoldersAreSteppedInTreeOrder) {
  files.Write("t", PresetFiles::FolderDocument("t"));
  std::string names;
  // The index starts at -1, so five steps read indexes 0 to 4 and the sixth wraps to A. Folder
  // elements take no index of their own, and the step back from 0 then lands on E at 4.
  for (int i = 0; i < 6; ++i) names += Xml(Step(1))->GetAttribute("name").Utf8();
  EXPECT_EQ(names, "ABCDEA");
  EXPECT_EQ(Xml(Step(-1))->GetAttribute("name").Utf8(), "E");
}

TEST_F(PresetManagerTest, NoUsableFileChangesNothing) {
  manager.currentPreset = 1;
  std::string whole = PresetFiles::FolderDocument("t");
  EXPECT_FALSE(manager.LoadAdjacentPreset(1)) << "missing";
  // Blank text, a document cut off in the middle, and two well-formed ones without a preset, where
  // there is no count to wrap by. All must give false rather than an exception, in both
  // directions.
  for (const std::string& bytes : {std::string("  \n"), whole.substr(0, whole.size() / 2), std::string("<tpresets/>"),
                                   std::string("<tpresets><Directory Name=\"x\"/></tpresets>")}) {
    files.Write("t", bytes);
    EXPECT_FALSE(manager.LoadAdjacentPreset(1)) << bytes;
    EXPECT_FALSE(manager.LoadAdjacentPreset(-1)) << bytes;
  }
  EXPECT_EQ(manager.currentPreset, 1);
  EXPECT_TRUE(kind.read.empty());
  EXPECT_EQ(host.queue.PendingCount(), 0);
}

TEST_F(PresetManagerTest, AReaderThatDeclinesPostsNothingButTheIndexMoves) {
  auto window = EkTest::MakeTestWindow("w", 200, 100);
  EkControl* editor = EkTest::Place(window.get(), "editor", {0, 0, 99, 49});
  window->ShowWindowTree();
  manager.owner = editor;
  // Clears the renderer's calls after searching them, so each use reports only what happened since
  // the previous one.
  auto relaidOut = [&] {
    bool found = false;
    for (const std::string& call : host.style.testRenderer.calls) found |= call.find("editor") != std::string::npos;
    host.style.testRenderer.calls.clear();
    return found;
  };
  // Drops the calls recorded while the window was first shown, which would otherwise count as a
  // re-layout.
  relaidOut();

  auto preset = Xml("<preset v=\"1\"/>");
  kind.answer = false;
  EXPECT_FALSE(manager.ApplyPreset(*preset));
  EXPECT_EQ(host.queue.PendingCount(), 0);
  EXPECT_FALSE(relaidOut());
  WriteRootPresets(2);
  // True although the reader declines: the result says that a preset was found and stepped to, not
  // that it was accepted. The index therefore moves from -1 to 0, while no event is posted.
  EXPECT_TRUE(manager.LoadAdjacentPreset(1));
  EXPECT_EQ(manager.currentPreset, 0);
  EXPECT_EQ(Delivered(), 0u);

  kind.answer = true;
  EXPECT_TRUE(manager.ApplyPreset(*preset));
  EXPECT_TRUE(relaidOut());
  EXPECT_TRUE(loaded.senders.empty()) << "delivered only when the queue runs";
  EXPECT_EQ(Delivered(), 1u);
  // The event names the target object as its sender, not the manager.
  EXPECT_EQ(loaded.senders[0], &kind);

  manager.OnPresetLoaded.RemoveTarget(&loaded);
  EXPECT_TRUE(manager.ApplyPreset(*preset));
  EXPECT_EQ(host.queue.PendingCount(), 0) << "no handler, nothing queued";
}

TEST_F(PresetManagerTest, PackedAndPlainCopiesReadTheSame) {
  const std::string plain = "<preset Count=\"4\" ExchangeIndex=\"3\" name=\"p\"><Point x=\"1\"/></preset>";
  auto root = Xml("<tpresets>" + plain + plain + "</tpresets>");
  ASSERT_EQ(EkPresetManagerBase::CompressPresets(*root), 2);
  // Writing the packed element out and parsing it again gives the form it would have after a trip
  // through a file.
  auto packed = Xml(Text(*root->SubItems()[0]));
  // Taken before applying, to show that unpacking does not happen inside the caller's element.
  std::string stored = Text(*packed);
  EXPECT_TRUE(manager.ApplyPreset(*packed));
  EXPECT_TRUE(manager.ApplyPreset(*Xml(plain)));
  ASSERT_EQ(kind.read.size(), 2u);
  EXPECT_EQ(kind.read[0], Text(plain));
  EXPECT_EQ(kind.read[1], Text(plain));
  EXPECT_EQ(Text(*packed), stored) << "applying leaves the stored element alone";
}

TEST_F(PresetManagerTest, FailuresOfApplyingLeaveTheIndex) {
  // From index 0 a step forward reaches "b", whose packed text fails to convert at G. The
  // exception leaves LoadAdjacentPreset before the index changes and before the kind is asked to
  // read.
  files.Write("t", "<tpresets><preset name=\"a\"/><preset name=\"b\" compressed=\"1\">0G</preset></tpresets>");
  manager.currentPreset = 0;
  EXPECT_EQ(MessageOf([&] { manager.LoadAdjacentPreset(1); }), "Invalid character to be converted to a number.");
  EXPECT_EQ(manager.currentPreset, 0);
  EXPECT_TRUE(kind.read.empty());

  files.Write("t", "<tpresets><preset name=\"a\"/><preset name=\"b\" compressed=\"1\"/></tpresets>");
  // Stepping back from 0 wraps to 1, so this reaches "b" again, now marked as packed but with no
  // content.
  EXPECT_EQ(MessageOf([&] { manager.LoadAdjacentPreset(-1); }), "The packed preset \"b\" is damaged.");
  EXPECT_EQ(manager.currentPreset, 0);
  EXPECT_TRUE(kind.read.empty());

  WriteRootPresets(2);
  // Here the kind itself throws. Unlike a reader that answers false, this keeps the index at 0,
  // and no event is queued.
  kind.throwOnRead = true;
  EXPECT_EQ(MessageOf([&] { manager.LoadAdjacentPreset(1); }), "payload failed");
  EXPECT_EQ(manager.currentPreset, 0);
  EXPECT_EQ(host.queue.PendingCount(), 0);
}

TEST_F(PresetManagerTest, CaptionButtonsStepForwardAndBack) {
  WriteRootPresets(3);
  // The handlers get only null fields, so stepping must not depend on them. From -1, two steps
  // forward give 1 and one back gives 0.
  EkOnItemParams<EkCaptionButton*> click{nullptr, nullptr, nullptr};
  manager.OnNextPreset(click);
  manager.OnNextPreset(click);
  EXPECT_EQ(manager.currentPreset, 1);
  manager.OnPreviousPreset(click);
  EXPECT_EQ(manager.currentPreset, 0);
}

// The adapter takes either writer and either content maker.
struct TextKind : EkObject {
  bool LoadPreset(EkXmlItem&) { return true; }
  bool SavePreset(EkXmlItem& e, int32_t count, EkControl*, bool replace) {
    e.SetAttributeInteger("count", count + (replace ? 100 : 0));
    return true;
  }
  bool MakePresetText(EkXmlItem&, EkContentHandle& content, EkControl*) {
    content = EkContentHandle::FromText("text");
    return true;
  }
  // Declines, so a true answer from MakeContent can only come from MakePresetText.
  bool MakePresetIcon(EkXmlItem&, EkContentHandle&, EkControl*) { return false; }
};

TEST(PresetKind, PicksTheFourArgumentWriterAndTheTextMakerWhenPresent) {
  TextKind textKind;
  FakeKind fake;
  EkXmlItem a(nullptr, "preset"), b(nullptr, "preset");
  EXPECT_TRUE(EkPresetKind<TextKind>::Write(&textKind, a, 3, static_cast<EkControl*>(nullptr), true));
  // 3 + 100 = 103 shows that both the count and the replace flag reached the four-argument writer.
  EXPECT_EQ(a.GetAttribute("count").Utf8(), "103");
  EXPECT_TRUE(EkPresetKind<FakeKind>::Write(&fake, b, 3, static_cast<EkControl*>(nullptr), false));
  EXPECT_EQ(b.GetAttribute("fake").Utf8(), "1");
  EkContentHandle content;
  EXPECT_TRUE(EkPresetKind<TextKind>::MakeContent(&textKind, a, content, nullptr));
  EXPECT_EQ(content->text.Utf8(), "text");
  fake.answer = false;
  // FakeKind has no text maker, so the adapter falls back to MakePresetIcon and passes its false
  // answer on.
  EXPECT_FALSE(EkPresetKind<FakeKind>::MakeContent(&fake, a, content, nullptr));
}

}  // namespace
