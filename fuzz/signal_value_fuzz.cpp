// Any bytes as the saved value of a signal generator: parsed as XML and
// loaded into a default generator. A refused element must end in an
// EkException that leaves the waveform as it was; after a successful load
// every sample is finite, and saving and loading into a second generator
// succeeds and, when that brought back the same parameters (numbers with more
// than 12 decimals do not come back exactly), gives the same waveform.
// Dictionary: xml
// Links: ek_editors
#include "core/ek_exception.h"
#include "editors/ek_signal_generator.h"
#include "fuzz/fuzz_xml.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_xml_item.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

bool SamePoints(const EkEnvelope& a, const EkEnvelope& b) {
  if (a.Points.Count() != b.Points.Count()) return false;
  for (int32_t i = 0; i < a.Points.Count(); ++i) {
    const EkEnvelopePoint& p = *a.Points[i];
    const EkEnvelopePoint& q = *b.Points[i];
    if (p.x != q.x || p.y != q.y || p.Flags != q.Flags || p.cx != q.cx || p.c != q.c || p.SmoothX1 != q.SmoothX1 ||
        p.SmoothX2 != q.SmoothX2 || p.Type != q.Type || p.SmoothingType != q.SmoothingType)
      return false;
  }
  return true;
}

bool SameParameters(const EkSignalGenerator& a, const EkSignalGenerator& b) {
  const EkSignalOperations& p = a.Operations;
  const EkSignalOperations& q = b.Operations;
  return a.Shape == b.Shape && a.Smoothness == b.Smoothness && a.EnvelopeDepth == b.EnvelopeDepth &&
         a.StepDepth == b.StepDepth && a.StepCount == b.StepCount &&
         std::memcmp(a.Steps, b.Steps, sizeof a.Steps) == 0 && p.Skew == q.Skew && p.FullSkew == q.FullSkew &&
         p.Halve == q.Halve &&
         std::memcmp(p.HarmonicAmplitudes, q.HarmonicAmplitudes, sizeof p.HarmonicAmplitudes) == 0 &&
         std::memcmp(p.HarmonicPhases, q.HarmonicPhases, sizeof p.HarmonicPhases) == 0 &&
         p.TransformEnable == q.TransformEnable && p.AmplitudeTransformEnable == q.AmplitudeTransformEnable &&
         SamePoints(a.CustomShape, b.CustomShape) && SamePoints(p.Transform, q.Transform) &&
         SamePoints(p.AmplitudeTransform, q.AmplitudeTransform);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  EkXmlItem item;
  if (!ekfuzz::ParseXml(data, size, item)) return 0;
  static EkSignalGenerator* fresh = new EkSignalGenerator;
  auto generator = std::make_unique<EkSignalGenerator>();
  try {
    generator->LoadValue(item);
  } catch (const EkException&) {
    if (std::memcmp(generator->Waveform, fresh->Waveform, sizeof fresh->Waveform) != 0) std::abort();
    return 0;
  }
  for (float v : generator->Waveform)
    if (!std::isfinite(v)) std::abort();

  EkXmlItem saved;
  saved.SetName("value");
  generator->SaveValue(saved);
  std::string text = EkTest::XmlText(saved);
  EkXmlItem reread;
  ekfuzz::ParseXml(text.data(), text.size(), reread);
  auto second = std::make_unique<EkSignalGenerator>();
  second->LoadValue(reread);
  for (float v : second->Waveform)
    if (!std::isfinite(v)) std::abort();
  if (SameParameters(*generator, *second) &&
      std::memcmp(second->Waveform, generator->Waveform, sizeof generator->Waveform) != 0)
    std::abort();
  return 0;
}
