// Generic integer-to-float entries: scalar conversions that round by the current
// rounding mode, four elements per step while four remain.
#include "vector/ek_vec_convert.h"
#include "vector/ek_vec_status.h"

namespace {

// Elements at any byte address.
template <class T>
struct __attribute__((packed, may_alias)) Loose {
  T v;
};

template <class T>
int32_t ToFloat(const T* src, float* dst, int32_t len) {
  if (!src || !dst) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  const auto* s = reinterpret_cast<const Loose<T>*>(src);
  auto* d = reinterpret_cast<Loose<float>*>(dst);
  int32_t i = 0;
  for (; len - i >= 4; i += 4) {
    const float a = float(int32_t(s[i].v)), b = float(int32_t(s[i + 1].v));
    const float c = float(int32_t(s[i + 2].v)), e = float(int32_t(s[i + 3].v));
    d[i].v = a, d[i + 1].v = b, d[i + 2].v = c, d[i + 3].v = e;
  }
  for (; i < len; ++i) d[i].v = float(int32_t(s[i].v));
  return VecOk;
}

}  // namespace

int32_t VecConvert16sTo32f_Gen(const int16_t* src, float* dst, int32_t len) { return ToFloat(src, dst, len); }
int32_t VecConvert32sTo32f_Gen(const int32_t* src, float* dst, int32_t len) { return ToFloat(src, dst, len); }
