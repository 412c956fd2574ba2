// Stored files read as they always did: each file in data/stored is read and
// its tree compared with the dump beside it ("<file>.tree"), made when the file
// was added. EK_UPDATE_XML_DUMPS=1 rewrites the dumps instead.
#include "streams/ek_file_stream.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_xml_item.h"
#include "tests/streams/xml_tree_dump.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Stored {
  const char* file;
  bool packed;  // zlib-packed (read through LoadZLib)
};

}  // namespace

TEST(EkXmlStoredFilesTest, ReadAsTheDumpsMadeWhenTheyWereAdded) {
  const std::string dir = std::string(EK_SOURCE_DIR) + "/tests/streams/data/stored/";
  const Stored files[] = {
      {"setup.xml", false},           // the sample's setup definition
      {"setup.state", false},         // an installation's state, written by the engine
      {"presets_plain.xml", false},   // a presets file of plain presets
      {"presets_packed.xml", false},  // a presets file of packed presets
      {"ekstyle.xml", false},         // the built-in skin
      {"ekstyle.index.xml", false},   // its library index
      {"window.state", false},        // a window state file
      {"downloader.dat", true},       // the downloader's resume file
  };
  const bool update = std::getenv("EK_UPDATE_XML_DUMPS") != nullptr;
  for (const Stored& f : files) {
    std::string bytes = ReadBytes(dir + f.file);
    ASSERT_FALSE(bytes.empty()) << f.file;
    EkMemoryStream in;
    in.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    in.Seek(0, EkSeekBegin);
    EkXmlItem root;
    if (f.packed)
      root.LoadZLib(in);
    else
      ASSERT_TRUE(root.Parse(in)) << f.file;
    std::string dump = EkTest::DumpTree(root);
    const std::string dumpPath = dir + f.file + ".tree";
    if (update) {
      std::ofstream(dumpPath, std::ios::binary) << dump;
      continue;
    }
    EXPECT_EQ(dump, ReadBytes(dumpPath)) << f.file;
  }
}
