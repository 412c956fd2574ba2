// The generic blend rows, the dispatch tables and the entry points.
#include "raster/ek_blend_rows.h"

#include "os/ek_os_gdi.h"
#include "raster/ek_blend_rows_scalar.h"
#include "vector/ek_vec_dispatch.h"

namespace ekraster {

// Runs the three row blends through tables of function pointers, one table per blend. Each entry
// point looks up the current index and calls that variant with its arguments unchanged. The
// generic variants work pixel by pixel or pass the row to the scalar routine.
void BlendFillRow_Gen(EkColor* row, int32_t count, EkColor color, int32_t a) {
  for (int32_t i = 0; i < count; ++i) BlendFillPixel(row[i], color, a);
}

void BlendCopyRow_Gen(EkColor* row, const EkColor* source, int32_t count, int32_t alpha) {
  for (int32_t i = 0; i < count; ++i) BlendCopyPixel(row[i], source[i], alpha);
}

void SystemBlendRow_Gen(uint32_t* row, const uint32_t* source, int32_t count, uint32_t alpha) {
  ekos::AlphaBlendRowScalar(row, source, count, alpha);
}

#define EK_BLEND_TABLE(name) \
  { name##_Gen, name##_Sse2, name##_Sse2, name##_Sse2, name##_Sse41, name##_Sse41 }
// The order of the six entries is the meaning of the dispatch index, so all three tables share one
// macro.
const BlendFillRowFn BlendFillRowTable[6] = EK_BLEND_TABLE(BlendFillRow);
const BlendCopyRowFn BlendCopyRowTable[6] = EK_BLEND_TABLE(BlendCopyRow);
const SystemBlendRowFn SystemBlendRowTable[6] = EK_BLEND_TABLE(SystemBlendRow);
#undef EK_BLEND_TABLE

namespace {
// An index outside 0 to 5 falls back to the generic variant instead of reading past the table.
int32_t Index() { return VecDispatchIndex >= 0 && VecDispatchIndex < 6 ? VecDispatchIndex : 0; }
}  // namespace

void BlendFillRow(EkColor* row, int32_t count, EkColor color, int32_t a) {
  BlendFillRowTable[Index()](row, count, color, a);
}

void BlendCopyRow(EkColor* row, const EkColor* source, int32_t count, int32_t alpha) {
  BlendCopyRowTable[Index()](row, source, count, alpha);
}

void SystemBlendRow(uint32_t* row, const uint32_t* source, int32_t count, uint32_t alpha) {
  SystemBlendRowTable[Index()](row, source, count, alpha);
}

void InstallSystemBlendRow() {
  // A local static is initialised once, even with several threads calling. The entry point is
  // registered rather than a table entry, so later changes of the index still take effect.
  static const bool installed = (ekos::SetAlphaBlendRowKernel(SystemBlendRow), true);
  (void)installed;
}

}  // namespace ekraster
