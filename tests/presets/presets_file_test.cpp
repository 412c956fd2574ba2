// The presets file: its path, the strict reader, packing and unpacking, tree order.
#include "presets/ek_presets_file.h"

#include "streams/ek_compress_stream.h"
#include "tests/presets/preset_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace EkPresetTest;
using EkTest::MessageOf;
using Manager = EkPresetManagerBase;

// Packs presets in memory and unpacks them again, and reads whole files from the test's own folder
// tree. Pack takes the real way through CompressPresets, while Deflate and PackedOf build a packed
// element from chosen bytes, which allows damaged input. Unpack returns the result of
// ReadPackedPreset as text, so a round trip is checked by comparing texts. The path and reader
// tests need a PresetFiles object and a manager whose typeName is set first, since the file name
// is made from it.
constexpr const char* kDamaged = "The packed preset \"p\" is damaged.";
constexpr const char* kBadHex = "Invalid character to be converted to a number.";

// A packed preset named "p" whose text is the hexadecimal form of bytes.
std::unique_ptr<EkXmlItem> PackedOf(const std::string& bytes, bool lowerCase = false) {
  auto packed = Xml("<preset name=\"p\" compressed=\"1\"/>");
  EkMemoryStream source;
  source.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  packed->SetHexData(source, false);
  // Packed text has upper-case digits, so the lower-case form is made from the finished text.
  if (lowerCase) packed->SetText(packed->GetText().ToLower());
  return packed;
}

std::string Deflate(const std::string& bytes) {
  EkMemoryStream out;
  EkZLibStream deflate(&out, true, 100);
  deflate.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  // Terminate writes the end of the zlib stream, so out is complete only after it and must not be
  // read earlier.
  deflate.Terminate();
  deflate.Close();
  return std::string(reinterpret_cast<const char*>(out.Data()), static_cast<size_t>(out.Size()));
}

// The element packed alone below a root, returned packed.
std::unique_ptr<EkXmlItem> Pack(const std::string& preset) {
  // CompressPresets packs what lies below the element it is given and leaves that element plain,
  // hence the root around the preset.
  auto root = Xml("<r>" + preset + "</r>");
  EXPECT_EQ(Manager::CompressPresets(*root), 1);
  auto packed = std::make_unique<EkXmlItem>();
  // The element belongs to root, which is gone on return, so a copy is handed out.
  packed->CopyFrom(*root->SubItems()[0]);
  return packed;
}

// An exception from ReadPackedPreset passes through to the caller, which is how the test of
// damaged presets gets its messages.
std::string Unpack(const EkXmlItem& packed) {
  EkXmlItem plain;
  Manager::ReadPackedPreset(packed, plain);
  return Text(plain);
}

TEST(PresetsPath, NamesTheFileInTheApplicationDataFolderOnly) {
  PresetFiles files;
  Manager manager;
  manager.typeName = "StepSequence";
  EXPECT_EQ(manager.PresetsFileName().Utf8(), "StepSequencepresets.xml");
  EXPECT_EQ(manager.GetPresetsPath().Utf8(), files.Path("StepSequence"));
  // A slash without dots and a backslash are refused as well as the step up to the parent folder,
  // both when asking for the path and when reading.
  for (const char* bad : {"../x", "a/b", "..\\x"}) {
    manager.typeName = bad;
    EXPECT_EQ(MessageOf([&] { manager.GetPresetsPath(); }), "Invalid presets file name.") << bad;
    EkXmlItem document;
    EXPECT_EQ(MessageOf([&] { manager.ReadPresetsFile(document); }), "Invalid presets file name.") << bad;
  }
  EXPECT_TRUE(std::filesystem::is_empty(files.sysroot.Root()));
}

TEST(PresetsPacking, AFirstPresetWithoutNameStopsTheWalkWithZero) {
  auto root = Xml("<r><preset name=\"a\" x=\"1\"><Point x=\"2\"/></preset><preset y=\"2\"/></r>");
  // A result of 0 does not mean that nothing changed: the first preset was packed before the walk
  // met the one without a name.
  EXPECT_EQ(Manager::CompressPresets(*root), 0);
  const EkXmlItem& first = *root->SubItems()[0];
  EXPECT_EQ(AttributeNames(first), (std::vector<std::string>{"compressed", "name"}));
  EXPECT_EQ(first.GetAttribute("compressed").Utf8(), "1");
  EXPECT_EQ(first.GetAttribute("name").Utf8(), "a");
  EXPECT_TRUE(first.SubItems().IsEmpty());
  EXPECT_EQ(first.GetText().Utf8().find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(Unpack(first), Text("<preset name=\"a\" x=\"1\"><Point x=\"2\"/></preset>"));
  EXPECT_EQ(Text(*root->SubItems()[1]), "<preset y=\"2\"/>");
}

TEST(PresetsPacking, PacksEveryNamedPresetOnceInTreeOrder) {
  // The root is itself named preset, to show that the walk starts below it. A to E are plain and
  // named; the last two already carry the compressed attribute and are left alone.
  auto root =
      Xml("<preset><preset name=\"A\" v=\"0\"/><Directory Name=\"F\"><preset name=\"B\" v=\"1\"/><preset name=\"C\" "
          "ExchangeIndex=\"9\"/><Directory Name=\"G\"><preset name=\"D\">text</preset></Directory></Directory>"
          "<preset name=\"E\" v=\"4\"/><preset name=\"old\" compressed=\"0\"/><preset name=\"old2\" compressed=\"\"/>"
          "</preset>");
  // Packing changes the elements in place, so their plain texts have to be taken before it.
  EkPresetList before;
  before.Load(*root);
  std::vector<std::string> plain;
  for (EkXmlItem* p : before) plain.push_back(Text(*p));

  EXPECT_EQ(Manager::CompressPresets(*root), 5);
  EXPECT_EQ(root->GetName().Utf8(), "preset");
  EXPECT_TRUE(root->Attributes().IsEmpty()) << "the root stays plain";
  EkPresetList after;
  after.Load(*root);
  // Five packed now and two from before; the root is not listed in spite of its name.
  ASSERT_EQ(after.Count(), 7);
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(AttributeNames(*after[i]), (std::vector<std::string>{"compressed", "name"})) << i;
    EXPECT_TRUE(after[i]->SubItems().IsEmpty());
    EXPECT_EQ(Unpack(*after[i]), plain[static_cast<size_t>(i)]);
  }
  EXPECT_EQ(Unpack(*after[2]), Text("<preset name=\"C\" ExchangeIndex=\"9\"/>"));
  EXPECT_EQ(Text(*after[5]), plain[5]) << "\"compressed\" of any value counts as packed";
  EXPECT_EQ(Text(*after[6]), plain[6]);

  std::string once = Text(*root);
  // Packing twice must not wrap a packed preset again.
  EXPECT_EQ(Manager::CompressPresets(*root), 0);
  EXPECT_EQ(Text(*root), once);
}

TEST(PresetsUnpacking, ReadsWhatWasPackedInEitherCaseAndPlainXml) {
  // Covers what a round trip could lose: escaped markup in an attribute, text beside child
  // elements, and two children of one name.
  const std::string preset =
      "<preset name=\"p\" minx=\"0.5\" text=\"&lt;b&gt;\">body<Point x=\"1\" y=\"2\"/><Point x=\"3\"/></preset>";
  auto packed = Pack(preset);
  EXPECT_EQ(Unpack(*packed), Text(preset));

  // Built by hand so that the stream is sure to begin with an XML declaration.
  std::string zlib = Deflate("<?xml version=\"1.0\" encoding=\"utf-8\"?>" + preset);
  auto lower = PackedOf(zlib, true);
  lower->SetText(lower->GetText() + "F");  // a last odd digit is dropped
  EXPECT_EQ(Unpack(*lower), Text(preset));
  EXPECT_EQ(Unpack(*PackedOf(preset)), Text(preset)) << "plain XML in place of a zlib stream";
}

TEST(PresetsUnpacking, RefusesDamagedPresetsWhole) {
  const std::string preset = "<preset name=\"p\"><Point x=\"1\"/><Point x=\"2\"/></preset>";
  std::string zlib = Deflate(preset);
  // 17 MiB of blanks inside an element inflate beyond the limit.
  std::string huge = Deflate("<preset>" + std::string(17u << 20, ' ') + "</preset>");

  struct Case {
    const char* what;
    std::unique_ptr<EkXmlItem> packed;
    std::string message;  // empty: the parser's own
  };
  // The stage that fails decides the message. 0G fails in the conversion of digits; no bytes, a
  // foreign root and too much output count as damage. A stream cut in half yields XML that ends
  // early, so the parser complains, as it does for the plain text, whose 20 characters end inside
  // the first Point tag.
  Case cases[] = {
      {"bad digit", Xml("<preset name=\"p\" compressed=\"1\">0G</preset>"), kBadHex},
      {"empty text", Xml("<preset name=\"p\" compressed=\"1\"/>"), kDamaged},
      {"another root", PackedOf(Deflate("<colour/>")), kDamaged},
      {"too large", PackedOf(huge), kDamaged},
      {"zlib cut in half", PackedOf(zlib.substr(0, zlib.size() / 2)), ""},
      {"plain XML cut short", PackedOf(preset.substr(0, 20)), ""},
  };
  for (Case& c : cases) {
    std::string message = MessageOf([&] { Unpack(*c.packed); });
    if (c.message.empty())
      EXPECT_NE(message.find("Line "), std::string::npos) << c.what << ": " << message;
    else
      EXPECT_EQ(message, c.message) << c.what;
  }
}

TEST(PresetsList, ListsPresetsInTreeOrderAtAnyDepth) {
  PresetFiles files;
  auto root = Xml(PresetFiles::FolderDocument("t"));
  EkPresetList list;
  list.Load(*root);
  ASSERT_EQ(list.Count(), 5);
  // The document numbers its presets by v in tree order, so each index must meet its own number.
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(list[i]->GetAttribute("v").Utf8(), std::to_string(i));
}

TEST(PresetsReader, MissingOrBlankIsNoDocumentAndDamageIsTheParsersMessage) {
  PresetFiles files;
  Manager manager;
  manager.typeName = "t";
  EkXmlItem document(nullptr, "tpresets");
  // Left over on purpose: reading must empty the document even when there is no file.
  document.SetAttribute("stale", "1");
  EXPECT_FALSE(manager.ReadPresetsFile(document));
  EXPECT_TRUE(document.Attributes().IsEmpty());
  EXPECT_TRUE(files.Read("t").empty());
  EXPECT_TRUE(std::filesystem::is_empty(files.sysroot.Root())) << "nothing created";

  files.Write("t", " \n\t");
  EXPECT_FALSE(manager.ReadPresetsFile(document));
  EXPECT_TRUE(document.SubItems().IsEmpty());
  EXPECT_EQ(document.GetName().Utf8(), "tpresets");

  files.Write("t", PresetFiles::FolderDocument("t"));
  EXPECT_TRUE(manager.ReadPresetsFile(document));
  // The five presets make three direct children: A, the folder F and E.
  EXPECT_EQ(document.SubItems().Count(), 3);

  std::string whole = PresetFiles::FolderDocument("t");
  // The first cut comes 12 characters into the tag of C, right after the word name; the last takes
  // away the final 10 characters of the document.
  for (const std::string& bytes : {whole.substr(0, whole.find("<preset name=\"C\"") + 12), std::string("not xml"),
                                   whole.substr(0, whole.size() - 10)}) {
    files.Write("t", bytes);
    // In the first round the document still holds the three items of the good file. A failed read
    // must leave neither those nor a half-read part behind.
    std::string message = MessageOf([&] { manager.ReadPresetsFile(document); });
    EXPECT_EQ(message.rfind("Line ", 0), 0u) << message;
    EXPECT_TRUE(document.SubItems().IsEmpty());
    EXPECT_EQ(files.Read("t"), bytes);
  }
}

}  // namespace
