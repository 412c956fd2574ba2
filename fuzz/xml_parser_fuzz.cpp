// Feeds arbitrary bytes to the XML parser (plain and zlib-packed loading) and
// writes back whatever tree it built. Bad input must end in an EkException.
// Links: ek_streams
#include "core/ek_exception.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_xml_item.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  EkMemoryStream input;
  input.Write(data, static_cast<int32_t>(size));
  for (int packed = 0; packed < 2; ++packed) {
    input.Seek(0, EkSeekBegin);
    EkXmlItem item;
    try {
      if (packed)
        item.LoadZLib(input);
      else
        item.Parse(input);
      EkMemoryStream out;
      item.Write(out, packed != 0, "utf-8");
    } catch (const EkException&) {
    }
  }
  return 0;
}
