// Feeds arbitrary text to the rich-text mark-up parser, copies the document it
// built and destroys both. Bad mark-up must end in an EkException.
// Dictionary: xml
// Links: ek_controls
#include "controls/ek_stml.h"
#include "core/ek_exception.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  auto doc = std::make_unique<EkSTML>();
  doc->singleLine = size > 0 && (data[0] & 1) != 0 ? 1 : 0;
  try {
    doc->Parse(EkString::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size)));
  } catch (const EkException&) {
  }
  std::unique_ptr<EkSTMLItem> copy(doc->Clone());
  doc.reset();
  copy->CanWrap();
  return 0;
}
