// EkSignalGenerator: one periodic waveform of 8192 samples (plus a guard
// sample repeating the first) made from a shape or a crossfade of two, a
// hand-drawn custom shape, a step sequence, smoothing and the advanced
// operations, normalised to a peak of 1. Lock guards the waveform: Compute
// holds it for its whole run, readers take it to see a whole waveform.
//
// Value XML (SaveValue, LoadValue), names matched without regard to case:
//   <value value=".." Smoothness=".." EnvelopeDepth="..">      12 decimals
//     <Envelope>(envelope form, editors/ek_envelope.h)</Envelope>
//     <Step StepItemCount="8" StepDepth=".." Item0="1.000000" .../>
//     <Operations Skew=".." FullSkew=".." Halve=".." Harmonic2..8=".."
//                 HarmonicPhase2..8=".." TransformEnable="1" AmplitudeTransformEnable="1">
//       <Transform>(envelope form)</Transform>
//       <AmplitudeTransform>(envelope form)</AmplitudeTransform>
//     </Operations>
//   </value>
// Operations at 0 and cleared flags are written as no attribute. Loading
// refuses non-finite numbers and a step count outside 1..32, clamps the
// smoothness and the depths into 0..1 and skew, full skew, halve and the
// harmonic amplitudes into -1..1, and changes nothing unless the whole element
// was read.
#pragma once

#include "core/ek_sync.h"
#include "editors/ek_envelope.h"
#include "editors/ek_fft_convolver.h"

#include <cstdint>

class EkXmlItem;

// The operations of the advanced settings.
class EkSignalOperations {
 public:
  EkSignalOperations();
  EkSignalOperations(const EkSignalOperations& other);
  EkSignalOperations& operator=(const EkSignalOperations& other) {
    Assign(other);
    return *this;
  }
  // Copies the values and both envelopes (new points).
  void Assign(const EkSignalOperations& other);

  double Skew = 0;                    // slope of the cubic time warp at both ends: 3^Skew
  double FullSkew = 0;                // exponent 10^|FullSkew| of the power time warp
  double Halve = 0;                   // moves the middle of the cycle
  double HarmonicAmplitudes[7] = {};  // harmonics 2..8
  double HarmonicPhases[7] = {};      // in cycles
  uint8_t TransformEnable = 0;
  uint8_t AmplitudeTransformEnable = 0;
  EkEnvelope Transform;           // target position -> source position, 0..1
  EkEnvelope AmplitudeTransform;  // value -> new value, -1..1
};

class EkSignalGenerator {
 public:
  static constexpr int32_t Length = 8192;
  static constexpr int32_t MaxSteps = 32;

  EkSignalGenerator();
  EkSignalGenerator(const EkSignalGenerator&) = delete;
  EkSignalGenerator& operator=(const EkSignalGenerator&) = delete;

  // Recomputes Waveform from the parameters under Lock.
  void Compute();
  // Every field but Lock, Target and CopyOnBind; takes no lock, computes nothing.
  void CopyFrom(const EkSignalGenerator& source);
  // The waveform at a phase (taken modulo 1), interpolated linearly.
  float ValueAt(double phase) const;

  bool SaveValue(EkXmlItem& element);
  void LoadValue(EkXmlItem& element);

  double CycleRate = 1;
  double CycleTableStep = 8192;
  double ShapeFraction = 0;
  float Waveform[Length + 1] = {};
  float Work1[Length] = {};
  float Work2[Length] = {};
  float Work3[Length] = {};
  double Shape = 5;
  double CycleSpan = 1.0;
  int32_t CycleCount = 1;
  EkEnvelope CustomShape;
  double EnvelopeDepth = 0;
  float Steps[MaxSteps] = {};
  int32_t StepCount = 8;
  double StepDepth = 0;
  double Smoothness = 0;
  EkFftConvolver Smoother;
  uint8_t Dirty = 0;
  EkLock Lock;
  EkSignalOperations Operations;
  EkSignalGenerator* Target = nullptr;
  bool CopyOnBind = false;

 private:
  // W2 at position p (wrapping both neighbours into 0..8191).
  float Interpolated(double p) const;
};
