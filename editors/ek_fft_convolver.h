// The real FFT of one size with a scaled inverse, and the convolver that
// smooths one periodic block with a symmetric Gaussian kernel: directly for
// short kernels, through the FFT for long ones.
#pragma once

#include "core/ek_list.h"

#include <cstdint>

struct FftSpecReal32f;

class EkRealFFT {
 public:
  EkRealFFT() = default;
  // The copy gets its own spec and work buffer of the same size.
  EkRealFFT(const EkRealFFT& other) { *this = other; }
  EkRealFFT& operator=(const EkRealFFT& other);
  ~EkRealFFT() { Release(); }

  // Sets up transforms of n values (a power of two, order at most 30);
  // nothing when n is the current size.
  void SetSize(int32_t n);
  // The inverse transform of a packed spectrum of Size values, in place, then
  // the values times Gain (and 1/Size when Normalize is set).
  void Transform(float* data);

  int32_t Size = 0;
  bool Normalize = true;
  float InverseSize = 1;
  float Gain = 1;
  int32_t Order = 0;
  FftSpecReal32f* Spec = nullptr;
  uint8_t* WorkBuffer = nullptr;

 private:
  void Release();
};

class EkFftConvolver {
 public:
  EkFftConvolver() = default;
  EkFftConvolver(const EkFftConvolver&) = default;
  EkFftConvolver& operator=(const EkFftConvolver&) = default;

  // A kernel of 2h + 1 taps, h = ceil(width), k[h +- i] proportional to
  // exp(-(2i/width)^2), adding up to 1. Nothing when width equals h.
  void SetGaussianKernel(double width);
  // Readies the block (and for the FFT path the kernel's spectrum) for n
  // values; gives the extended block length.
  int32_t Prepare(int32_t n, bool useFft);
  // Convolves one period of n values; dst may be src. The FFT runs only for
  // more than 30 taps a side and when useFft is set.
  void Process(float* dst, const float* src, int32_t n, bool useFft);

  int32_t HalfWidth = 0;
  EkList<float> Kernel;  // grows only; the first 2h + 1 entries count
  EkList<float> Block;
  int32_t FftSize = 0;  // the size the spectrum was made for; 0: stale
  EkRealFFT Fft;
  EkList<float> KernelSpectrum;
  double KernelSum = 1;
};
