// Generic integer-to-float entries: scalar conversions that round by the current
// rounding mode, four elements per step while four remain.
#include "vector/ek_vec_convert.h"
#include "vector/ek_vec_status.h"

namespace {

// Elements at any byte address.
template <class T>
struct Loose;
template <> struct Loose<int16_t> { using type = int16_t __attribute__((aligned(1), may_alias)); };
template <> struct Loose<int32_t> { using type = int32_t __attribute__((aligned(1), may_alias)); };
template <> struct Loose<float> { using type = float __attribute__((aligned(1), may_alias)); };

template <class T>
int32_t ToFloat(const T* src, float* dst, int32_t len) {
  if (!src || !dst) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  const auto* s = reinterpret_cast<const typename Loose<T>::type*>(src);
  auto* d = reinterpret_cast<Loose<float>::type*>(dst);
  int32_t i = 0;
  for (; len - i >= 4; i += 4) {
    const float a = float(int32_t(s[i])), b = float(int32_t(s[i + 1]));
    const float c = float(int32_t(s[i + 2])), e = float(int32_t(s[i + 3]));
    d[i] = a, d[i + 1] = b, d[i + 2] = c, d[i + 3] = e;
  }
  for (; i < len; ++i) d[i] = float(int32_t(s[i]));
  return VecOk;
}

}  // namespace

int32_t VecConvert16sTo32f_Gen(const int16_t* src, float* dst, int32_t len) { return ToFloat(src, dst, len); }
int32_t VecConvert32sTo32f_Gen(const int32_t* src, float* dst, int32_t len) { return ToFloat(src, dst, len); }
