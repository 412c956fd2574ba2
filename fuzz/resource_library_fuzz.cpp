// Opens arbitrary bytes as a large and as a small resource library and reads
// every entry. Bad input must end in an EkException, never in a read outside
// the data. A packed index of a hundred bytes may unpack to tens of megabytes
// (bzip2 runs): the large library's unpacked index is held to 1 MiB here, so
// that no input takes long.
// Dictionary: xml
// Links: ek_streams
#include "core/ek_exception.h"
#include "streams/ek_large_resource_library.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_resource_library.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {
void Drain(EkStream& s) {
  char buffer[4096];
  for (int i = 0; i < 64 && s.Read(buffer, sizeof buffer) == static_cast<int32_t>(sizeof buffer); ++i) {
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  EkMemoryStream input;
  input.Write(data, static_cast<int32_t>(size));
  try {
    input.Seek(0, EkSeekBegin);
    EkLargeResourceLibrary library;
    library.LimitUnpackedIndex(1 << 20);
    library.Open(&input);
    EkXmlTreeIterator walk;
    walk.Begin(&library);
    while (EkXmlItem* item = walk.Next()) {
      if (!item->HasAttribute("filestart")) continue;
      try {
        std::unique_ptr<EkLargeResourceLibraryStream> entry(library.OpenResource(item));
        Drain(*entry);
      } catch (const EkException&) {
      }
    }
  } catch (const EkException&) {
  }
  try {
    input.Seek(0, EkSeekBegin);
    EkResourceLibrary small;
    small.Load(input);
    for (EkResource* r : small.Resources()) {
      try {
        Drain(r->Open());
      } catch (const EkException&) {
      }
    }
    input.Seek(0, EkSeekBegin);
    EkResourceLibrary shared;
    shared.LoadShared(input);
  } catch (const EkException&) {
  }
  return 0;
}
