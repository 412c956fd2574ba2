// Every tree the XML reader builds, from the input read plain and zlib-packed,
// is written indented and compact and read again: the tree must be the same and
// a second write must give the same bytes. A refusal must be an EkException.
// Dictionary: xml
// Links: ek_streams
#include "fuzz/fuzz_xml.h"
#include "tests/streams/xml_tree_dump.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Written(const EkXmlItem& item, bool compact) {
  EkMemoryStream out;
  item.Write(out, compact);  // never throws on a tree the reader built
  return std::string(reinterpret_cast<const char*>(out.Data()), out.Size());
}

void Check(const EkXmlItem& tree) {
  const std::string dump = EkTest::DumpTree(tree);
  for (bool compact : {false, true}) {
    const std::string first = Written(tree, compact);
    EkMemoryStream in;
    in.Write(first.data(), static_cast<int32_t>(first.size()));
    in.Seek(0, EkSeekBegin);
    EkXmlItem back;
    try {
      if (!back.Parse(in)) std::abort();
    } catch (const EkException& e) {
      std::fprintf(stderr, "written form refused: %s\n%s\n", e.Message().Utf8().c_str(), first.c_str());
      std::abort();
    }
    if (EkTest::DumpTree(back) != dump) {
      std::fprintf(stderr, "tree changed\n%s\n--- read back ---\n%s\n", dump.c_str(), EkTest::DumpTree(back).c_str());
      std::abort();
    }
    if (Written(back, compact) != first) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  ekfuzz::ForEachReading(data, size, [](const EkXmlItem& tree, bool, bool parsed) {
    // LoadZLib of bytes without mark-up reads nothing
    if (parsed && !tree.GetName().IsEmpty()) Check(tree);
  });
  return 0;
}
