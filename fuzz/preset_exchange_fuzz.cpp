// Any bytes as the body of the exchange server's download reply, without a
// network: decoded, inflated and parsed, walked against a root index, merged
// into a fixed local document of named and unnamed presets and folders, and
// the upload document selected and encoded from the result. The reply is no
// answer or a merged document; the limits must hold and every preset the merge
// added must carry the new index.
// Dictionary: xml
// Links: ek_presets
#include "core/ek_exception.h"
#include "presets/ek_preset_exchange.h"
#include "presets/ek_presets_file.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_xml_item.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char kLocal[] =
    "<StepSequencepresets ExchangeIndex=\"3\"><preset name=\"Kick\" Count=\"4\"/><preset value=\"FF0000FF\"/>"
    "<preset name=\"Preset 1\"/><preset name=\"Sent\" ExchangeIndex=\"0\"/>"
    "<Directory Name=\"Drums\"><preset name=\"Snare\"/><Directory Name=\"Deep\"><preset/></Directory></Directory>"
    "<Directory Name=\"Empty\"/></StepSequencepresets>";

void Local(EkXmlItem& into) {
  EkMemoryStream in;
  in.Write(kLocal, static_cast<int32_t>(sizeof kLocal - 1));
  in.Seek(0, EkSeekBegin);
  if (!EkParsePresetsXml(in, into)) std::abort();
}

// Presets carrying index among the folders' own presets, where the merge stamps.
int32_t CountStamped(EkXmlItem& root, const EkString& index) {
  int32_t n = 0;
  std::vector<EkXmlItem*> open{&root};
  while (!open.empty()) {
    EkXmlItem* folder = open.back();
    open.pop_back();
    for (EkXmlItem* sub : folder->SubItems()) {
      if (sub->GetName().CompareNoCase("Directory") == 0) open.push_back(sub);
      if (sub->GetName().CompareNoCase("preset") == 0 && sub->GetAttribute("ExchangeIndex") == index) ++n;
    }
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EkXmlItem received;
  if (!EkPresetExchange::ReadReply(data, size, received)) return 0;
  int64_t largest = -1;
  if (!EkPresetExchange::FilterReceived(received, 3, largest)) return 0;
  if (largest < 0 || largest > INT32_MAX) std::abort();
  EkXmlItem local;
  Local(local);
  const EkString index = EkString::FromInt64(largest + 1);
  const int32_t before = CountStamped(local, index);
  try {
    const int32_t added = EkPresetManagerBase::MergeExchangedPresets(local, received, largest + 1);
    if (added < 0 || CountStamped(local, index) != before + added) std::abort();
  } catch (const EkException&) {
    return 0;  // a required name missing where the walk does not look
  }
  EkXmlItem upload;
  const int32_t staying = EkPresetExchange::SelectUpload(local, upload);
  if (staying < 1) std::abort();  // "Kick" is the user's own and never sent
  const std::string hex = EkPresetExchange::EncodeUpload(upload).Utf8();
  EkXmlItem back;
  if (!EkPresetExchange::ReadReply(reinterpret_cast<const uint8_t*>(hex.data()), hex.size(), back)) std::abort();
  EkPresetManagerBase::SetPresetExchangeIndex(local, false, "0");
  return 0;
}
