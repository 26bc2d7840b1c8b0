// The int8 convolution kernels on AVX2 (see int8_conv_isa.h). Only the
// functions marked with the target below use its instructions; the rest of
// the program is built for the baseline, and these run only where
// SelectedInt8Isa has found them.

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "tflite/kernels/internal/int8_conv_isa.h"

#define FK_TARGET_AVX2 __attribute__((target("avx2")))

namespace tflite {
namespace optimized {
namespace int8_conv {
namespace avx2 {
namespace {

constexpr int kLanes = 8;
constexpr int kBlockVectors = 2;
// A multiple of the rows of every tile (12 and 6), and the most.
constexpr int kWholeTiles = 12;
constexpr int kMostTileRows = 12;

template <int kVectors>
constexpr int kTileRows = kVectors == 1 ? 12 : 6;

FK_TARGET_AVX2 inline __m256i Load(const void* p) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

// The rescaled outputs of the sums `x` of channels [c, c + 8), clamped, as
// int32 (see int8_conv_isa.h).
FK_TARGET_AVX2 inline __m256i Rescale(__m256i x, const Rescaling& r, int c) {
  const __m256i multiplier = Load(r.multiplier + c);
  const __m256i nudge = _mm256_set1_epi64x(int64_t{1} << 30);
  if (r.shifts_left) x = _mm256_sllv_epi32(x, Load(r.left_shift + c));
  const __m256i even = _mm256_add_epi64(_mm256_mul_epi32(x, multiplier), nudge);
  const __m256i odd = _mm256_add_epi64(
      _mm256_mul_epi32(_mm256_srli_epi64(x, 32), Load(r.odd_multiplier + c)),
      nudge);
  __m256i s = _mm256_blend_epi32(_mm256_srli_epi64(even, 31),
                                 _mm256_slli_epi64(odd, 1), 0xAA);
  const __m256i negative =
      _mm256_and_si256(_mm256_srai_epi32(s, 31), Load(r.shifts_right + c));
  s = _mm256_add_epi32(_mm256_add_epi32(s, Load(r.rounding + c)), negative);
  s = _mm256_srav_epi32(s, Load(r.right_shift + c));
  s = _mm256_add_epi32(s, _mm256_set1_epi32(r.output_offset));
  return _mm256_min_epi32(_mm256_max_epi32(s, _mm256_set1_epi32(r.min)),
                          _mm256_set1_epi32(r.max));
}

// Eight int32 values within the int8 range as eight bytes.
FK_TARGET_AVX2 inline __m128i Narrow(__m256i v) {
  const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(v),
                                        _mm256_extracti128_si256(v, 1));
  return _mm_packs_epi16(words, words);
}

// kRows patch rows times kVectors vectors of weights into int8 outputs.
template <int kRows, int kVectors>
FK_TARGET_AVX2 void Tile(const int16_t* patches, int patch_depth,
                         const int8_t* weights, const Rescaling& r, int8_t* out,
                         int64_t out_stride) {
  __m256i acc[kRows][kVectors];
#pragma GCC unroll 16
  for (int v = 0; v < kVectors; ++v) {
    const __m256i bias = Load(r.bias + v * kLanes);
#pragma GCC unroll 16
    for (int i = 0; i < kRows; ++i) acc[i][v] = bias;
  }
  const int groups = patch_depth / 2;
  for (int g = 0; g < groups; ++g) {
    __m256i w[kVectors];
#pragma GCC unroll 16
    for (int v = 0; v < kVectors; ++v) {
      w[v] = _mm256_load_si256(
          reinterpret_cast<const __m256i*>(weights + (g * kVectors + v) * 32));
    }
#pragma GCC unroll 16
    for (int i = 0; i < kRows; ++i) {
      int32_t two;
      std::memcpy(&two, patches + int64_t{i} * patch_depth + 2 * g, 4);
      const __m256i x = _mm256_set1_epi32(two);
#pragma GCC unroll 16
      for (int v = 0; v < kVectors; ++v) {
        acc[i][v] = _mm256_add_epi32(acc[i][v], _mm256_madd_epi16(x, w[v]));
      }
    }
  }
#pragma GCC unroll 16
  for (int v = 0; v < kVectors; ++v) {
#pragma GCC unroll 16
    for (int i = 0; i < kRows; ++i) {
      _mm_storel_epi64(
          reinterpret_cast<__m128i*>(out + i * out_stride + v * kLanes),
          Narrow(Rescale(acc[i][v], r, v * kLanes)));
    }
  }
}

template <int kVectors>
FK_TARGET_AVX2 void GemmRows(const GemmBlock& b) {
  constexpr int kRows = kTileRows<kVectors>;
  const auto* patches = static_cast<const int16_t*>(b.patches);
  const bool whole_block = b.channels == kVectors * kLanes;
  alignas(32) int8_t tile[kRows * kVectors * kLanes];
  for (int r = 0; r < b.rows; r += kRows) {
    const int16_t* rows = patches + int64_t{r} * b.patch_depth;
    if (whole_block && r + kRows <= b.rows) {
      Tile<kRows, kVectors>(rows, b.patch_depth, b.weights, b.rescaling,
                            b.out + r * b.out_stride, b.out_stride);
      continue;
    }
    Tile<kRows, kVectors>(rows, b.patch_depth, b.weights, b.rescaling, tile,
                          kVectors * kLanes);
    for (int i = 0; i < std::min(kRows, b.rows - r); ++i) {
      std::memcpy(b.out + (r + i) * b.out_stride, tile + i * kVectors * kLanes,
                  b.channels);
    }
  }
}

FK_TARGET_AVX2 void Gemm(const GemmBlock& block) {
  if (block.vectors == 1) return GemmRows<1>(block);
  GemmRows<2>(block);
}

FK_TARGET_AVX2 void ToPatch(const int8_t* in, int64_t count, int32_t zero_point,
                            void* out) {
  auto* words = static_cast<int16_t*>(out);
  const __m256i offset = _mm256_set1_epi16(static_cast<int16_t>(zero_point));
  int64_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m256i wide = _mm256_cvtepi8_epi16(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + i),
                        _mm256_sub_epi16(wide, offset));
  }
  for (; i < count; ++i) {
    words[i] = static_cast<int16_t>(in[i] - zero_point);
  }
}

// Depthwise outputs of kPixels pixels, channels [c, c + 8 * kVectors):
// `taps` holds each pixel's tap pointers in turn.
template <int kVectors, int kPixels>
FK_TARGET_AVX2 void DepthwisePixels(const DepthwiseFilter& d,
                                    const int8_t* const* taps, int64_t step,
                                    int c, int8_t* out) {
  const Rescaling& r = d.rescaling;
  const int count = d.taps;
  __m256i acc[kPixels][kVectors];
#pragma GCC unroll 16
  for (int v = 0; v < kVectors; ++v) {
    const __m256i bias = Load(r.bias + c + v * kLanes);
#pragma GCC unroll 16
    for (int p = 0; p < kPixels; ++p) acc[p][v] = bias;
  }
  for (int t = 0; t < count; ++t) {
    const int32_t* w = d.weights + int64_t{t} * d.padded_channels + c;
#pragma GCC unroll 16
    for (int v = 0; v < kVectors; ++v) {
      const __m256i weights = Load(w + v * kLanes);
#pragma GCC unroll 16
      for (int p = 0; p < kPixels; ++p) {
        const __m256i x = _mm256_cvtepi8_epi32(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(
                taps[t] + p * step + c + v * kLanes)));
        acc[p][v] = _mm256_add_epi32(acc[p][v], _mm256_madd_epi16(x, weights));
      }
    }
  }
#pragma GCC unroll 16
  for (int p = 0; p < kPixels; ++p) {
#pragma GCC unroll 16
    for (int v = 0; v < kVectors; ++v) {
      _mm_storel_epi64(
          reinterpret_cast<__m128i*>(out + p * d.channels + c + v * kLanes),
          Narrow(Rescale(acc[p][v], r, c + v * kLanes)));
    }
  }
}

// The channels that whole vectors cover, kPixels pixels at a time.
template <int kPixels>
FK_TARGET_AVX2 void DepthwiseVectors(const DepthwiseFilter& d,
                                     const int8_t* const* taps, int64_t step,
                                     int8_t* out) {
  const int whole = d.channels / kLanes * kLanes;
  int c = 0;
  for (; c + 2 * kLanes <= whole; c += 2 * kLanes) {
    DepthwisePixels<2, kPixels>(d, taps, step, c, out);
  }
  if (c < whole) DepthwisePixels<1, kPixels>(d, taps, step, c, out);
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

FK_TARGET_AVX2 void Depthwise(const DepthwiseFilter& d,
                              const int8_t* const* taps, int64_t step,
                              int pixels, int8_t* out) {
  if (pixels == kDepthwisePixels) {
    DepthwiseVectors<kDepthwisePixels>(d, taps, step, out);
  } else {
    DepthwiseVectors<1>(d, taps, step, out);
  }
  if (d.channels % kLanes != 0) {
    for (int p = 0; p < pixels; ++p) {
      DepthwiseRest(d, taps, p * step, out + p * d.channels);
    }
  }
}

}  // namespace
}  // namespace avx2

const Kernels& Avx2Kernels() {
  static const Kernels kernels = {avx2::kLanes,
                                  2,
                                  2,
                                  avx2::kBlockVectors,
                                  avx2::kMostTileRows,
                                  avx2::kWholeTiles,
                                  avx2::ToPatch,
                                  avx2::Gemm,
                                  avx2::Depthwise};
  return kernels;
}

}  // namespace int8_conv
}  // namespace optimized
}  // namespace tflite

#undef FK_TARGET_AVX2
