// The int8 convolution kernels on AVX-512 with VNNI (see int8_conv_isa.h).
// Only the functions marked with the target below use its instructions; the
// rest of the program is built for the baseline, and these run only where
// SelectedInt8Isa has found them.

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "tflite/kernels/internal/int8_conv_isa.h"

#define FK_TARGET_AVX512 \
  __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx512vnni")))

namespace tflite {
namespace optimized {
namespace int8_conv {
namespace avx512 {
namespace {

constexpr int kLanes = 16;
constexpr int kBlockVectors = 4;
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

FK_TARGET_AVX512 inline __m512i Load(const int32_t* p) {
  return _mm512_loadu_si512(p);
}

// acc plus the sums of four products of the unsigned bytes of x and the
// signed bytes of w in each 32-bit lane (vpdpbusd). Written out so that the
// accumulator stays in its register: GCC 12 copies it around the builtin.
FK_TARGET_AVX512 inline __m512i DotProducts(__m512i acc, __m512i x, __m512i w) {
  asm("vpdpbusd %2, %1, %0" : "+v"(acc) : "v"(x), "v"(w));
  return acc;
}

// The rescaled outputs of the sums `x` of channels [c, c + 16), clamped,
// as int32 (see int8_conv_isa.h).
FK_TARGET_AVX512 inline __m512i Rescale(__m512i x, const Rescaling& r, int c) {
  const __m512i multiplier = Load(r.multiplier + c);
  const __m512i nudge = _mm512_set1_epi64(int64_t{1} << 30);
  if (r.shifts_left) x = _mm512_sllv_epi32(x, Load(r.left_shift + c));
  const __m512i even = _mm512_add_epi64(_mm512_mul_epi32(x, multiplier), nudge);
  const __m512i odd = _mm512_add_epi64(
      _mm512_mul_epi32(_mm512_srli_epi64(x, 32), Load(r.odd_multiplier + c)),
      nudge);
  __m512i s = _mm512_mask_blend_epi32(0xAAAA, _mm512_srli_epi64(even, 31),
                                      _mm512_slli_epi64(odd, 1));
  const __m512i negative =
      _mm512_and_si512(_mm512_srai_epi32(s, 31), Load(r.shifts_right + c));
  s = _mm512_add_epi32(_mm512_add_epi32(s, Load(r.rounding + c)), negative);
  s = _mm512_srav_epi32(s, Load(r.right_shift + c));
  s = _mm512_add_epi32(s, _mm512_set1_epi32(r.output_offset));
  return _mm512_min_epi32(_mm512_max_epi32(s, _mm512_set1_epi32(r.min)),
                          _mm512_set1_epi32(r.max));
}

// kRows patch rows times kVectors vectors of weights into int8 outputs.
template <int kRows, int kVectors>
FK_TARGET_AVX512 void Tile(const uint8_t* patches, int patch_depth,
                           const int8_t* weights, const Rescaling& r,
                           int8_t* out, int64_t out_stride) {
  __m512i acc[kRows][kVectors];
#pragma GCC unroll 16
  for (int v = 0; v < kVectors; ++v) {
    const __m512i bias = Load(r.bias + v * kLanes);
#pragma GCC unroll 16
    for (int i = 0; i < kRows; ++i) acc[i][v] = bias;
  }
  const int groups = patch_depth / 4;
  for (int g = 0; g < groups; ++g) {
    __m512i w[kVectors];
#pragma GCC unroll 16
    for (int v = 0; v < kVectors; ++v) {
      w[v] = _mm512_load_si512(weights + (g * kVectors + v) * 64);
    }
#pragma GCC unroll 16
    for (int i = 0; i < kRows; ++i) {
      int32_t four;
      std::memcpy(&four, patches + int64_t{i} * patch_depth + 4 * g, 4);
      const __m512i x = _mm512_set1_epi32(four);
#pragma GCC unroll 16
      for (int v = 0; v < kVectors; ++v) {
        acc[i][v] = DotProducts(acc[i][v], x, w[v]);
      }
    }
  }
#pragma GCC unroll 16
  for (int v = 0; v < kVectors; ++v) {
#pragma GCC unroll 16
    for (int i = 0; i < kRows; ++i) {
      _mm_storeu_si128(
          reinterpret_cast<__m128i*>(out + i * out_stride + v * kLanes),
          _mm512_cvtepi32_epi8(Rescale(acc[i][v], r, v * kLanes)));
    }
  }
}

template <int kVectors>
FK_TARGET_AVX512 void GemmRows(const GemmBlock& b) {
  constexpr int kRows = kTileRows<kVectors>;
  const auto* patches = static_cast<const uint8_t*>(b.patches);
  const bool whole_block = b.channels == kVectors * kLanes;
  alignas(64) int8_t tile[kRows * kVectors * kLanes];
  for (int r = 0; r < b.rows; r += kRows) {
    const uint8_t* rows = patches + int64_t{r} * b.patch_depth;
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

FK_TARGET_AVX512 void Gemm(const GemmBlock& block) {
  switch (block.vectors) {
    case 1:
      return GemmRows<1>(block);
    case 2:
      return GemmRows<2>(block);
    case 3:
      return GemmRows<3>(block);
    default:
      return GemmRows<4>(block);
  }
}

FK_TARGET_AVX512 void ToPatch(const int8_t* in, int64_t count, int32_t,
                              void* out) {
  auto* bytes = static_cast<uint8_t*>(out);
  const __m512i top = _mm512_set1_epi8(static_cast<char>(0x80));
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

// acc plus the products of the signed 16-bit halves of x and w, summed in
// pairs in each 32-bit lane (vpdpwssd), kept in its register as above.
FK_TARGET_AVX512 inline __m512i WordProducts(__m512i acc, __m512i x,
                                             __m512i w) {
  asm("vpdpwssd %2, %1, %0" : "+v"(acc) : "v"(x), "v"(w));
  return acc;
}

// Depthwise outputs of kPixels pixels, channels [c, c + 16 * kVectors):
// `taps` holds each pixel's tap pointers in turn. Independent sums for
// several pixels and vectors hide the latency of the products.
template <int kVectors, int kPixels>
FK_TARGET_AVX512 void DepthwisePixels(const DepthwiseFilter& d,
                                      const int8_t* const* taps, int64_t step,
                                      int c, int8_t* out) {
  const Rescaling& r = d.rescaling;
  const int count = d.taps;
  __m512i acc[kPixels][kVectors];
#pragma GCC unroll 16
  for (int v = 0; v < kVectors; ++v) {
    const __m512i bias = Load(r.bias + c + v * kLanes);
#pragma GCC unroll 16
    for (int p = 0; p < kPixels; ++p) acc[p][v] = bias;
  }
  for (int t = 0; t < count; ++t) {
    const int32_t* w = d.weights + int64_t{t} * d.padded_channels + c;
#pragma GCC unroll 16
    for (int v = 0; v < kVectors; ++v) {
      const __m512i weights = Load(w + v * kLanes);
#pragma GCC unroll 16
      for (int p = 0; p < kPixels; ++p) {
        const __m512i x = _mm512_cvtepi8_epi32(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                taps[t] + p * step + c + v * kLanes)));
        acc[p][v] = WordProducts(acc[p][v], x, weights);
      }
    }
  }
#pragma GCC unroll 16
  for (int p = 0; p < kPixels; ++p) {
#pragma GCC unroll 16
    for (int v = 0; v < kVectors; ++v) {
      _mm_storeu_si128(
          reinterpret_cast<__m128i*>(out + p * d.channels + c + v * kLanes),
          _mm512_cvtepi32_epi8(Rescale(acc[p][v], r, c + v * kLanes)));
    }
  }
}

// The channels that whole vectors cover, kPixels pixels at a time.
template <int kPixels>
FK_TARGET_AVX512 void DepthwiseVectors(const DepthwiseFilter& d,
                                       const int8_t* const* taps, int64_t step,
                                       int8_t* out) {
  const int whole = d.channels / kLanes * kLanes;
  int c = 0;
  for (; c + 4 * kLanes <= whole; c += 4 * kLanes) {
    DepthwisePixels<4, kPixels>(d, taps, step, c, out);
  }
  switch ((whole - c) / kLanes) {
    case 3:
      return DepthwisePixels<3, kPixels>(d, taps, step, c, out);
    case 2:
      return DepthwisePixels<2, kPixels>(d, taps, step, c, out);
    case 1:
      return DepthwisePixels<1, kPixels>(d, taps, step, c, out);
  }
}

// The channels past the last whole vector, of one pixel.
FK_TARGET_AVX512 void DepthwiseRest(const DepthwiseFilter& d,
                                    const int8_t* const* taps, int64_t step,
                                    int8_t* out) {
  const int c = d.channels / kLanes * kLanes;
  const __mmask16 rest = static_cast<__mmask16>((1u << (d.channels - c)) - 1);
  __m512i acc = Load(d.rescaling.bias + c);
  for (int t = 0; t < d.taps; ++t) {
    const __m512i x =
        _mm512_cvtepi8_epi32(_mm_maskz_loadu_epi8(rest, taps[t] + step + c));
    acc = WordProducts(acc, x,
                       Load(d.weights + int64_t{t} * d.padded_channels + c));
  }
  _mm_mask_storeu_epi8(out + c, rest,
                       _mm512_cvtepi32_epi8(Rescale(acc, d.rescaling, c)));
}

FK_TARGET_AVX512 void Depthwise(const DepthwiseFilter& d,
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
}  // namespace avx512

const Kernels& Avx512VnniKernels() {
  static const Kernels kernels = {avx512::kLanes,
                                  4,
                                  1,
                                  avx512::kBlockVectors,
                                  avx512::kMostTileRows,
                                  avx512::kWholeTiles,
                                  avx512::ToPatch,
                                  avx512::Gemm,
                                  avx512::Depthwise};
  return kernels;
}

}  // namespace int8_conv
}  // namespace optimized
}  // namespace tflite

#undef FK_TARGET_AVX512
