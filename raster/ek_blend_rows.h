// Row kernels of the three blends that painting spends most of its time in,
// one variant per instruction set, chosen per call by VecDispatchIndex
// (vector/ek_vec_dispatch.h): generic C++ for index 0, SSE2 for 1 to 3, SSE4.1
// for 4 and 5 (no VEX encodings). Every variant gives the same bytes as the
// scalar rule for any length and alignment.
//
// - fill row:   Alphablend of one colour at weight a (0..255): B, G, R become
//               (s a + d (255 - a)) >> 8; A stays.
// - copy row:   Alphablend of source pixels under an overall alpha: weight
//               a = (alpha (source A + 1)) >> 8 per pixel, then as the fill row.
// - system row: the system blend of premultiplied source pixels under a
//               constant alpha C (docs/os-gdi.md, ekos::AlphaBlendRowScalar):
//               s' = (s C + 127) / 255 for all four bytes, then
//               d' = min(255, s' + (d (255 - A') + 127) / 255) with A' the
//               alpha byte of s'.
#pragma once

#include "core/ek_color.h"

#include <cstdint>

namespace ekraster {

void BlendFillRow(EkColor* row, int32_t count, EkColor color, int32_t a);
void BlendCopyRow(EkColor* row, const EkColor* source, int32_t count, int32_t alpha);
void SystemBlendRow(uint32_t* row, const uint32_t* source, int32_t count, uint32_t alpha);

using BlendFillRowFn = void (*)(EkColor* row, int32_t count, EkColor color, int32_t a);
using BlendCopyRowFn = void (*)(EkColor* row, const EkColor* source, int32_t count, int32_t alpha);
using SystemBlendRowFn = void (*)(uint32_t* row, const uint32_t* source, int32_t count, uint32_t alpha);

void BlendFillRow_Gen(EkColor* row, int32_t count, EkColor color, int32_t a);
void BlendFillRow_Sse2(EkColor* row, int32_t count, EkColor color, int32_t a);
void BlendFillRow_Sse41(EkColor* row, int32_t count, EkColor color, int32_t a);
void BlendCopyRow_Gen(EkColor* row, const EkColor* source, int32_t count, int32_t alpha);
void BlendCopyRow_Sse2(EkColor* row, const EkColor* source, int32_t count, int32_t alpha);
void BlendCopyRow_Sse41(EkColor* row, const EkColor* source, int32_t count, int32_t alpha);
void SystemBlendRow_Gen(uint32_t* row, const uint32_t* source, int32_t count, uint32_t alpha);
void SystemBlendRow_Sse2(uint32_t* row, const uint32_t* source, int32_t count, uint32_t alpha);
void SystemBlendRow_Sse41(uint32_t* row, const uint32_t* source, int32_t count, uint32_t alpha);

// Indexed by the dispatch index.
extern const BlendFillRowFn BlendFillRowTable[6];
extern const BlendCopyRowFn BlendCopyRowTable[6];
extern const SystemBlendRowFn SystemBlendRowTable[6];

// Makes the system's AlphaBlend use SystemBlendRow for unscaled rows; idempotent.
void InstallSystemBlendRow();

}  // namespace ekraster
