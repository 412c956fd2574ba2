// The text parsers: dates and times, integers and decimals, every value type's
// text reading, and every code page's decoder (with the encoders back).
// Links: ek_values
#include "core/ek_codec.h"
#include "core/ek_datetime.h"
#include "core/ek_exception.h"
#include "core/ek_string.h"
#include "streams/ek_xml_item.h"
#include "values/ek_value_creators.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  EkString text = EkString::FromUtf8(bytes);

  try {
    (void)EkDateTime::Parse(text);
  } catch (const EkException&) {
  }
  // These two stand outside any try, so an EkException from them would escape and count as a
  // failure, unlike the combined date and time above, which may refuse the text.
  EkDate date = EkDate::Parse(text);
  EkTime time = EkTime::Parse(text);
  (void)date.ToText();
  (void)time.ToShortText();
  for (int radix : {2, 8, 10, 16, 36}) {
    // Starting at -1 makes the range test below also catch a ToInteger that leaves the count
    // unset.
    int32_t consumed = -1;
    (void)text.ToInteger(radix, &consumed);
    if (consumed < 0 || consumed > text.Length()) std::abort();
  }
  (void)text.ToDouble();

  for (int32_t i = 0; i < EkValueCreatorCount; ++i) {
    EkXmlItem element;
    element.SetName("value");
    // One try per type: a refusal skips that type's remaining calls and the loop goes on with the
    // next type.
    try {
      std::unique_ptr<EkValue> value(EkValueCreators[i].create(element));
      if (value == nullptr) continue;
      (void)value->ParseText(text);
      value->FromText(text);
      (void)value->ToText();
      (void)value->ToDisplayText();
      (void)value->SetFromDisplayText(text);
    } catch (const EkException&) {
    }
  }

  EkSharedBuffer raw = EkSharedBuffer::FromBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
  for (int32_t page = 0; page < kEkCodePageCount; ++page) {
    const EkEncoding::Codec& codec = EkEncoding::FindCodec(kEkCodePages[page].names[0]);
    EkString decoded = codec.Decode(raw);
    (void)codec.Encode(decoded, false);
  }
  // Here the encoders get true as their second argument, where the page loop above passes false,
  // so both settings are run.
  for (const EkEncoding::Codec* codec : {&EkEncoding::UTF8(), &EkEncoding::UTF16()}) {
    EkString decoded = codec->Decode(raw);
    (void)codec->Encode(decoded, true);
  }
  return 0;
}
