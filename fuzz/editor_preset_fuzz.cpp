// Any bytes as an editor preset: parsed as XML and read as a step-sequence
// preset, the reading the step-sequencer window applies. A refused preset must
// end in an EkException that leaves count and steps as they were; an accepted
// one leaves the count in 2..32 and every step finite.
// Links: ek_editors
#include "core/ek_exception.h"
#include "editors/ek_step_sequencer.h"
#include "fuzz/fuzz_xml.h"
#include "streams/ek_xml_item.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  EkXmlItem item;
  if (!ekfuzz::ParseXml(data, size, item)) return 0;
  int32_t count = 7;
  float values[32];
  for (float& v : values) v = 0.5f;
  try {
    EkReadStepSequencePreset(item, count, values);
  } catch (const EkException&) {
    if (count != 7) std::abort();
    for (float v : values)
      if (v != 0.5f) std::abort();
    return 0;
  }
  if (count < 2 || count > 32) std::abort();
  for (float v : values)
    if (!std::isfinite(v)) std::abort();
  return 0;
}
