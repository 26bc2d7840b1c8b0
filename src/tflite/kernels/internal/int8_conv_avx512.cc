// The int8 convolution kernels on AVX-512 with VNNI (see int8_conv_isa.h).
// The code after the includes is compiled for these instructions (the rest
// of the program for the baseline) and runs only where SelectedInt8Isa has
// found them; it lies in an unnamed namespace, so that nothing of it can
// stand in for code that other files compile.

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "tflite/kernels/internal/int8_conv_isa.h"

TFLITE_INT8_CONV_TARGET_BEGIN("avx512f,avx512bw,avx512vl,avx512dq,avx512vnni")

namespace tflite {
namespace optimized {
namespace int8_conv {
namespace {

using Vector = __m512i;
using Patch = uint8_t;
constexpr int kLanes = 16;
constexpr int kBlockVectors = 4;
constexpr int kDepthwiseVectors = 4;
// A multiple of the rows of every tile (16, 12, 8 and 6), and the most.
constexpr int kWholeTiles = 48;
constexpr int kMostTileRows = 16;

// Tile rows by block vectors: as many accumulators as leave registers for
// the weights and the broadcast patch element.
template <int kVectors>
constexpr int kTileRows = kVectors == 1   ? 16
                          : kVectors == 2 ? 12
                          : kVectors == 3 ? 8
                                          : 6;

inline Vector Load(const int32_t* p) { return _mm512_loadu_si512(p); }

inline Vector LoadWeights(const int8_t* p) { return _mm512_load_si512(p); }

inline Vector Broadcast(int32_t x) { return _mm512_set1_epi32(x); }

// vpdpbusd: four products of unsigned patch bytes and signed weights a
// lane. Written out so that the accumulator stays in its register: GCC 12
// copies it around the builtin.
inline Vector DotPatches(Vector acc, Vector x, Vector w) {
  asm("vpdpbusd %2, %1, %0" : "+v"(acc) : "v"(x), "v"(w));
  return acc;
}

inline Vector WidenInputs(const int8_t* p) {
  return _mm512_cvtepi8_epi32(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// vpdpwssd, kept in its register as above.
inline Vector DotWords(Vector acc, Vector x, Vector w) {
  asm("vpdpwssd %2, %1, %0" : "+v"(acc) : "v"(x), "v"(w));
  return acc;
}

// The rescaled outputs of the sums `x` of channels [c, c + 16), clamped,
// as int32 (see int8_conv_isa.h).
inline Vector Rescale(Vector x, const Rescaling& r, int c) {
  const Vector multiplier = Load(r.multiplier + c);
  const Vector nudge = _mm512_set1_epi64(int64_t{1} << 30);
  if (r.shifts_left) x = _mm512_sllv_epi32(x, Load(r.left_shift + c));
  const Vector even = _mm512_add_epi64(_mm512_mul_epi32(x, multiplier), nudge);
  const Vector odd = _mm512_add_epi64(
      _mm512_mul_epi32(_mm512_srli_epi64(x, 32), Load(r.odd_multiplier + c)),
      nudge);
  Vector s = _mm512_mask_blend_epi32(0xAAAA, _mm512_srli_epi64(even, 31),
                                     _mm512_slli_epi64(odd, 1));
  const Vector negative =
      _mm512_and_si512(_mm512_srai_epi32(s, 31), Load(r.shifts_right + c));
  s = _mm512_add_epi32(_mm512_add_epi32(s, Load(r.rounding + c)), negative);
  s = _mm512_srav_epi32(s, Load(r.right_shift + c));
  s = _mm512_add_epi32(s, _mm512_set1_epi32(r.output_offset));
  return _mm512_min_epi32(_mm512_max_epi32(s, _mm512_set1_epi32(r.min)),
                          _mm512_set1_epi32(r.max));
}

inline void StoreRescaled(int8_t* out, Vector sums, const Rescaling& r,
                          int c) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm512_cvtepi32_epi8(Rescale(sums, r, c)));
}

#include "tflite/kernels/internal/int8_conv_kernels.inc"

void ToPatch(const int8_t* in, int64_t count, int32_t, void* out) {
  auto* bytes = static_cast<uint8_t*>(out);
  const Vector top = _mm512_set1_epi8(static_cast<char>(0x80));
  int64_t i = 0;
  for (; i + 64 <= count; i += 64) {
    _mm512_storeu_si512(bytes + i,
                        _mm512_xor_si512(_mm512_loadu_si512(in + i), top));
  }
  if (i < count) {
    const __mmask64 rest = (uint64_t{1} << (count - i)) - 1;
    _mm512_mask_storeu_epi8(
        bytes + i, rest,
        _mm512_xor_si512(_mm512_maskz_loadu_epi8(rest, in + i), top));
  }
}

// The channels past the last whole vector, of one pixel, under a mask.
void DepthwiseRest(const DepthwiseFilter& d, const int8_t* const* taps,
                   int64_t step, int8_t* out) {
  const int c = d.channels / kLanes * kLanes;
  const __mmask16 rest = static_cast<__mmask16>((1u << (d.channels - c)) - 1);
  Vector acc = Load(d.rescaling.bias + c);
  for (int t = 0; t < d.taps; ++t) {
    const Vector x =
        _mm512_cvtepi8_epi32(_mm_maskz_loadu_epi8(rest, taps[t] + step + c));
    acc = DotWords(acc, x, Load(d.weights + int64_t{t} * d.padded_channels + c));
  }
  _mm_mask_storeu_epi8(out + c, rest,
                       _mm512_cvtepi32_epi8(Rescale(acc, d.rescaling, c)));
}

}  // namespace
}  // namespace int8_conv
}  // namespace optimized
}  // namespace tflite

TFLITE_INT8_CONV_TARGET_END

namespace tflite {
namespace optimized {
namespace int8_conv {

const Kernels& Avx512VnniKernels() {
  static const Kernels kernels = {
      kLanes,        kGroup,        int{sizeof(Patch)},
      kBlockVectors, kMostTileRows, kWholeTiles,
      ToPatch,       Gemm,          Depthwise,
      DepthwiseRest};
  return kernels;
}

}  // namespace int8_conv
}  // namespace optimized
}  // namespace tflite
