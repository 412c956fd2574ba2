// Fixtures of the preset suites: XML texts made into items and back, a fake
// editor kind that records what it reads, and presets files written to the
// application-data folder of a scratch EK_SYSROOT.
#pragma once

#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_object.h"
#include "presets/ek_preset_manager.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_xml_item.h"
#include "tests/common/ek_test_files.h"

#include <memory>
#include <string>
#include <vector>

namespace EkPresetTest {

// An element tree from XML text (strict); throws the parser's message.
inline std::unique_ptr<EkXmlItem> Xml(const std::string& text) {
  auto item = std::make_unique<EkXmlItem>();
  EkMemoryStream in;
  in.Write(text.data(), static_cast<int32_t>(text.size()));
  in.Seek(0, EkSeekBegin);
  EkXmlLines lines;
  if (!item->Parse(in, &lines)) throw EkException("no mark-up");
  return item;
}

// The compact XML of an element without declaration or line breaks, its
// attributes in their sorted order: equal texts mean equal elements.
inline std::string Text(const EkXmlItem& item) {
  EkMemoryStream out;
  item.Write(out, true);
  std::string s(reinterpret_cast<const char*>(out.Data()), static_cast<size_t>(out.Size()));
  if (s.rfind("<?xml", 0) == 0) s.erase(0, s.find("?>") + 2);
  std::erase(s, '\n');
  std::erase(s, '\r');
  return s;
}

// Text of the element that the XML text parses to.
inline std::string Text(const std::string& xml) { return Text(*Xml(xml)); }

// Names of the attributes of an element, in their order.
inline std::vector<std::string> AttributeNames(const EkXmlItem& item) {
  std::vector<std::string> names;
  for (const EkAttribute* a : item.Attributes()) names.push_back(a->name.Utf8());
  return names;
}

// An editor kind that records every preset it is given to read.
class FakeKind : public EkObject {
 public:
  bool LoadPreset(EkXmlItem& preset) {
    read.push_back(Text(preset));
    if (throwOnRead) throw EkException("payload failed");
    return answer;
  }
  bool SavePreset(EkXmlItem& preset) {
    preset.SetAttribute("fake", "1");
    return answer;
  }
  bool MakePresetIcon(EkXmlItem&, EkContentHandle&, EkControl*) { return answer; }

  std::vector<std::string> read;
  bool answer = true;
  bool throwOnRead = false;
};

// The application-data folder of a scratch EK_SYSROOT for presets files.
class PresetFiles {
 public:
  // The logical path of the presets file of the type.
  std::string Path(const std::string& typeName) const {
    return (EkFileSystem::GetSystemPath(EkFileSystem::Folder::UserData) + "/" + typeName.c_str() + "presets.xml")
        .Utf8();
  }
  void Write(const std::string& typeName, const std::string& bytes) const {
    EkFileSystem::CreatePath(EkFileSystem::GetSystemPath(EkFileSystem::Folder::UserData));
    EkWriteFileReplacing(Path(typeName).c_str(), bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  // The file's bytes, "" when it cannot be read.
  std::string Read(const std::string& typeName) const {
    try {
      EkStdFileStream file(Path(typeName).c_str(), EkFileRead);
      std::string bytes;
      char block[4096];
      for (int32_t n; (n = file.Read(block, sizeof block)) > 0;) bytes.append(block, static_cast<size_t>(n));
      return bytes;
    } catch (const EkException&) {
      return "";
    }
  }
  // A document of plain presets A .. E in tree order: A at the root, a folder
  // with B, a sub-folder with C and D, then E at the root.
  static std::string FolderDocument(const std::string& typeName) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<" + typeName +
           "presets>\n <preset name=\"A\" v=\"0\"/>\n <Directory Name=\"F\">\n  <preset name=\"B\" v=\"1\"/>\n"
           "  <Directory Name=\"G\">\n   <preset name=\"C\" v=\"2\"/>\n  </Directory>\n  <preset name=\"D\" v=\"3\"/>\n"
           " </Directory>\n <preset name=\"E\" v=\"4\"/>\n</" +
           typeName + "presets>\n";
  }

  EkTest::TempSysroot sysroot{"ek_presets"};
};

}  // namespace EkPresetTest
