// Feeds arbitrary bytes to the XML parser (plain and zlib-packed loading) and
// writes back whatever tree it built. Bad input must end in an EkException.
// Dictionary: xml
// Links: ek_streams
#include "fuzz/fuzz_xml.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  ekfuzz::ForEachReading(data, size, [](const EkXmlItem& tree, bool packed, bool) {
    EkMemoryStream out;
    try {
      tree.Write(out, packed, "utf-8");
    } catch (const EkException&) {
    }
  });
  return 0;
}
