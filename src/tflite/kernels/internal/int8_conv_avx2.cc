// The int8 convolution kernels on AVX2 (see int8_conv_isa.h). The code
// after the includes is compiled for these instructions (the rest of the
// program for the baseline) and runs only where SelectedInt8Isa has found
// them; it lies in an unnamed namespace, so that nothing of it can stand in
// for code that other files compile.

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "tflite/kernels/internal/int8_conv_isa.h"

TFLITE_INT8_CONV_TARGET_BEGIN("avx2")

namespace tflite {
namespace optimized {
namespace int8_conv {
namespace {

using Vector = __m256i;
using Patch = int16_t;
constexpr int kLanes = 8;
constexpr int kBlockVectors = 2;
constexpr int kDepthwiseVectors = 2;
// A multiple of the rows of every tile (12 and 6), and the most.
constexpr int kWholeTiles = 12;
constexpr int kMostTileRows = 12;

template <int kVectors>
constexpr int kTileRows = kVectors == 1 ? 12 : 6;

inline Vector Load(const int32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

inline Vector LoadWeights(const int8_t* p) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}

inline Vector Broadcast(int32_t x) { return _mm256_set1_epi32(x); }

// vpmaddwd: two products of int16 patch elements and weights a lane.
inline Vector DotPatches(Vector acc, Vector x, Vector w) {
  return _mm256_add_epi32(acc, _mm256_madd_epi16(x, w));
}

inline Vector WidenInputs(const int8_t* p) {
  return _mm256_cvtepi8_epi32(
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

inline Vector DotWords(Vector acc, Vector x, Vector w) {
  return _mm256_add_epi32(acc, _mm256_madd_epi16(x, w));
}

// The rescaled outputs of the sums `x` of channels [c, c + 8), clamped, as
// int32 (see int8_conv_isa.h).
inline Vector Rescale(Vector x, const Rescaling& r, int c) {
  const Vector multiplier = Load(r.multiplier + c);
  const Vector nudge = _mm256_set1_epi64x(int64_t{1} << 30);
  if (r.shifts_left) x = _mm256_sllv_epi32(x, Load(r.left_shift + c));
  const Vector even = _mm256_add_epi64(_mm256_mul_epi32(x, multiplier), nudge);
  const Vector odd = _mm256_add_epi64(
      _mm256_mul_epi32(_mm256_srli_epi64(x, 32), Load(r.odd_multiplier + c)),
      nudge);
  Vector s = _mm256_blend_epi32(_mm256_srli_epi64(even, 31),
                                _mm256_slli_epi64(odd, 1), 0xAA);
  const Vector negative =
      _mm256_and_si256(_mm256_srai_epi32(s, 31), Load(r.shifts_right + c));
  s = _mm256_add_epi32(_mm256_add_epi32(s, Load(r.rounding + c)), negative);
  s = _mm256_srav_epi32(s, Load(r.right_shift + c));
  s = _mm256_add_epi32(s, _mm256_set1_epi32(r.output_offset));
  return _mm256_min_epi32(_mm256_max_epi32(s, _mm256_set1_epi32(r.min)),
                          _mm256_set1_epi32(r.max));
}

// Eight int32 values within the int8 range as eight bytes.
inline void StoreRescaled(int8_t* out, Vector sums, const Rescaling& r,
                          int c) {
  const Vector v = Rescale(sums, r, c);
  const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(v),
                                        _mm256_extracti128_si256(v, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                   _mm_packs_epi16(words, words));
}

#include "tflite/kernels/internal/int8_conv_kernels.inc"

void ToPatch(const int8_t* in, int64_t count, int32_t zero_point, void* out) {
  auto* words = static_cast<int16_t*>(out);
  const Vector offset = _mm256_set1_epi16(static_cast<int16_t>(zero_point));
  int64_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const Vector wide = _mm256_cvtepi8_epi16(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + i),
                        _mm256_sub_epi16(wide, offset));
  }
  for (; i < count; ++i) {
    words[i] = static_cast<int16_t>(in[i] - zero_point);
  }
}

// The channels past the last whole vector, of one pixel, one at a time.
void DepthwiseRest(const DepthwiseFilter& d, const int8_t* const* taps,
                   int64_t step, int8_t* out) {
  for (int c = d.channels / kLanes * kLanes; c < d.channels; ++c) {
    uint32_t sum = static_cast<uint32_t>(d.rescaling.bias[c]);
    for (int t = 0; t < d.taps; ++t) {
      const int32_t weight = static_cast<int16_t>(
          d.weights[int64_t{t} * d.padded_channels + c] & 0xFFFF);
      sum += static_cast<uint32_t>(taps[t][step + c] * weight);
    }
    out[c] = RescaleChannel(d.rescaling, c, sum);
  }
}

}  // namespace
}  // namespace int8_conv
}  // namespace optimized
}  // namespace tflite

TFLITE_INT8_CONV_TARGET_END

namespace tflite {
namespace optimized {
namespace int8_conv {

const Kernels& Avx2Kernels() {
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
