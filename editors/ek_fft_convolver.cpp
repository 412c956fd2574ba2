/*
 * Smooths one periodic block with a Gaussian kernel, by direct summation or by multiplying
 * spectra. SetGaussianKernel builds the taps and marks the kernel's spectrum stale. Process then
 * calls Prepare, which sizes the shared Block and remakes the spectrum when it is stale or the
 * transform size has changed, and extends the input by wrap-around before convolving. The FFT
 * object owns its spec and work buffer, and its size must match the spectrum's.
 */
#include "editors/ek_fft_convolver.h"

#include "vector/ek_sse_kernels.h"
#include "vector/ek_vec_arith.h"
#include "vector/ek_vec_copy.h"
#include "vector/fft/ek_fft.h"

#include <cmath>
#include <cstdlib>
#include <new>

namespace {

// Makes the list hold at least n entries (new ones 0).
void GrowTo(EkList<float>& list, int32_t n) {
  while (list.Count() < n) list.Add(0.0f);
}

}  // namespace

// ---- real FFT ----------------------------------------------------------------

EkRealFFT& EkRealFFT::operator=(const EkRealFFT& other) {
  if (this == &other) return *this;
  Normalize = other.Normalize;
  Gain = other.Gain;
  SetSize(other.Size);
  return *this;
}

void EkRealFFT::Release() {
  if (Spec != nullptr) FftFreeReal32f(Spec);
  Spec = nullptr;
  std::free(WorkBuffer);
  WorkBuffer = nullptr;
}

void EkRealFFT::SetSize(int32_t n) {
  if (n == Size) return;
  Release();
  // Size goes back to 0 before the new set-up and is set last, so a failed allocation does not
  // leave a size that promises a usable work buffer.
  Size = 0;
  InverseSize = 1;
  if (n <= 0) return;
  int32_t order = 0;
  for (int32_t m = n; m > 1; m /= 2) ++order;
  Order = order;
  FftInitReal32f(&Spec, Order, FftScaleNone, 1);
  int32_t bytes = 0;
  FftGetBufferSizeReal32f(Spec, &bytes);
  if (bytes > 0) {
    WorkBuffer = static_cast<uint8_t*>(std::aligned_alloc(32, (static_cast<size_t>(bytes) + 31) / 32 * 32));
    if (WorkBuffer == nullptr) throw std::bad_alloc();
  }
  Size = n;
  InverseSize = 1.0f / static_cast<float>(n);
}

void EkRealFFT::Transform(float* data) {
  FftInverseReal32f(data, Spec, WorkBuffer);
  float k = Gain * (Normalize ? InverseSize : 1.0f);
  if (std::fabs(k - 1.0) >= 1e-20) EkMulScalar(data, Size, k);
}

// ---- convolver -------------------------------------------------------------------

void EkFftConvolver::SetGaussianKernel(double width) {
  if (width == HalfWidth) return;
  // Widths come from 256 x a smoothness of 0..1; a width that is no number or
  // beyond any block would make no kernel.
  if (!(width >= 0)) width = 0;
  if (width > 65536) width = 65536;
  int32_t h = static_cast<int32_t>(std::ceil(width));
  HalfWidth = h;
  GrowTo(Kernel, 2 * h + 1);
  FftSize = 0;
  float* k = Kernel.Data();
  k[h] = 1;
  // For width 2 the step is 1 and h is 2: the side taps are exp(-1) = 0.368 and exp(-4) = 0.018,
  // and KernelSum is 1.772 before scaling.
  double step = 2 / width;
  double t = step;
  double sum = 0;
  for (int32_t i = 1; i <= h; ++i) {
    float v = static_cast<float>(std::exp(-t * t));
    k[h - i] = k[h + i] = v;
    sum += v;
    t += step;
  }
  KernelSum = 2 * sum + 1;
  EkMulScalar(k, 2 * h + 1, static_cast<float>(1 / KernelSum));
}

int32_t EkFftConvolver::Prepare(int32_t n, bool useFft) {
  int32_t h = HalfWidth;
  int32_t size = n + 2 * h;
  if (!useFft) {
    GrowTo(Block, size);
    return size;
  }
  if (size > 2) {
    int32_t p = 1;
    while (p < size) p *= 2;
    size = p;
  }
  GrowTo(Block, size);
  if (FftSize == size) return size;
  if (KernelSpectrum.Count() > size) KernelSpectrum.Truncate(size);
  GrowTo(KernelSpectrum, size);
  FftSize = size;
  float* s = KernelSpectrum.Data();
  VecCopy32(Kernel.Data(), s, 2 * h + 1);
  VecZero32(s + 2 * h + 1, size - 2 * h - 1);
  Fft.SetSize(size);
  FftForwardReal32f(s, Fft.Spec, Fft.WorkBuffer);
  EkAddScalar(s, size, 1e-15f);
  return size;
}

void EkFftConvolver::Process(float* dst, const float* src, int32_t n, bool useFft) {
  if (n <= 0) return;
  int32_t h = HalfWidth;
  bool fft = useFft && h > 30;
  int32_t size = Prepare(n, fft);
  float* b = Block.Data();
  // The periodic extension: the last h values, the block, the block again
  // from its start. A block shorter than the run it must fill wraps by index.
  if (h <= n && size - h - n <= n) {
    VecCopy32(src + n - h, b, h);
    VecCopy32(src, b + h, n);
    VecCopy32(src, b + h + n, size - h - n);
  } else {
    // For n = 5 and h = 7 start is 3, so b[7] is src[(3 + 7) % 5] = src[0], the same place the
    // copies above give it.
    int32_t start = (n - h % n) % n;
    for (int32_t j = 0; j < size; ++j) b[j] = src[(start + j) % n];
  }
  const float* k = Kernel.Data();
  if (!fft) {
    // Block holds its own copy, so dst may overwrite src. Output i sums k[m] * b[i + m]; as the
    // kernel is symmetric, this equals the convolution.
    EkScaledCopy(dst, b, n, k[0]);
    for (int32_t m = 1; m <= 2 * h; ++m) EkScaledAdd(dst, b + m, n, k[m]);
    return;
  }
  const float* s = KernelSpectrum.Data();
  FftForwardReal32f(b, Fft.Spec, Fft.WorkBuffer);
  EkAddScalar(b, Fft.Size, 1e-15f);
  // The packed spectrum keeps two purely real bins in front, so they are multiplied apart from the
  // size / 2 - 1 complex pairs.
  b[0] *= s[0];
  b[1] *= s[1];
  VecMulComplex32f(b + 2, s + 2, b + 2, size / 2 - 1);
  Fft.Transform(b);
  // The kernel starts at index 0 with its centre at h, and the block starts h values early, so
  // result i stands at 2h + i. The first 2h results mix in the circular wrap and are dropped.
  VecCopy32(b + 2 * h, dst, n);
}
