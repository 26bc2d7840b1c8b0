/*
 * Shift checks, int16 weight layouts and SSE2 kernels for the int8 layers. prepare scales every
 * weight map to the smallest exponent among them, so one shift serves all channels, and lays the
 * widened weights out for one of two kernels or falls back to plain when the sums could leave
 * int32. vin_convSumSSE01 sums one channel over contiguous weights; vin_convBytesSSE02 computes 16
 * or 4 channels at a time from pair-interleaved weights, rounds by the shift, saturates to int8
 * and can keep the larger of new and stored bytes. prepare has to fill shortArrE before either
 * kernel reads it.
 */
#include "vision/zendrik_legacy/vin/Int8Arithmetic.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "vision/zendrik_legacy/vin/Net.h"

void vin_checkShifts(const vin_Int8ImageArr& weightArrA, int32 countA, int32 rExpA, int32 inputExpA,
                     const char* functionA) {
  // The kernels shift by shift - 1 before the final halving, so every one of the first countA maps
  // needs a shift of at least 1; the first that falls short throws with all three exponents.
  for (int32 k = 0; k < countA; ++k) {
    const int64 shift = vin_shiftOf(rExpA, inputExpA, weightArrA[k].expE);
    if (shift < 1) {
      throw ert_Error(
          "%s:\nshift %lli of weight map %i is below 1 (r exp %i, input exp %i, weight exp %i)",
          functionA, shift, k, rExpA, inputExpA, weightArrA[k].expE);
    }
  }
}

void vin_checkWeightExps(const vin_Int8ImageArr& weightArrA, int32 countA, int32 rExpA,
                         const char* functionA) {
  for (int32 k = 0; k < countA; ++k) {
    // Only vin_MIN_EXP is tried as the input exponent; a failure reports the whole range.
    if (vin_shiftOf(rExpA, vin_MIN_EXP, weightArrA[k].expE) < 1) {
      throw ert_Error(
          "%s:\nweight map %i at exponent %i leaves no shift of at least 1 for r exp %i with any "
          "input exponent in [%i, %i]",
          functionA, k, weightArrA[k].expE, rExpA, vin_MIN_EXP, vin_MAX_EXP);
    }
  }
}

// ---------------------------------------------------------------------------
// vin_ConvWeights

void vin_ConvWeights::prepare(const vin_Int8ImageArr& weightArrA, int32 countA, int32 nA,
                              bool variantsA) {
  // SSE02 needs n a multiple of 8 (four value pairs per step) and whole groups of four channels;
  // SSE01 needs n a multiple of 16 (two 8-value loads per step). Example: n = 24 with 6 channels
  // meets neither and stays plain.
  int32 variant = vin_CONV_PLAIN;
  if (variantsA && nA % 8 == 0 && countA % 4 == 0) {
    variant = vin_CONV_SSE02;
  } else if (variantsA && nA % 16 == 0) {
    variant = vin_CONV_SSE01;
  }
  int32 minExp = 0;
  int32 maxExp = 0;
  // With countA 0 both exponents stay 0.
  for (int32 k = 0; k < countA; ++k) {
    const int32 exp = weightArrA[k].expE;
    if (k == 0 || exp < minExp) minExp = exp;
    if (k == 0 || exp > maxExp) maxExp = exp;
  }
  minExpE = minExp;
  // variantE is set to plain before the checks, so each early return leaves plain while minExpE is
  // already stored.
  variantE = vin_CONV_PLAIN;
  const int64 spread = static_cast<int64>(maxExp) - minExp;
  // The largest magnitude of a sum: n products of 128 and 128 * 2^spread.
  if (variant == vin_CONV_PLAIN || spread > 8 ||
      (static_cast<int64>(nA) * 128 * 128 << spread) > 2147483647LL) {
    return;
  }
  variantE = variant;
  shortArrE.size(nA * countA, false);
  int16* out = shortArrE.arrPtr();
  auto widened = [&](int32 kA, int32 iA) {
    const vin_Int8Image& map = weightArrA[kA];
    // Each weight is scaled by 2^(its exponent - minExp), so all channels share exponent minExp.
    return static_cast<int16>(map.pixels()[iA] * (int32(1) << (map.expE - minExp)));
  };
  // SSE01 layout: channel k's n values start at k * n.
  if (variant == vin_CONV_SSE01) {
    for (int32 k = 0; k < countA; ++k) {
      for (int32 i = 0; i < nA; ++i) *out++ = widened(k, i);
    }
    return;
  }
  // SSE02 layout: per group of four channels and per value pair p, eight values k0[p], k0[p+1],
  // k1[p], k1[p+1] and so on, which is what pairWeights loads at 8 * p.
  for (int32 g = 0; g < countA; g += 4) {
    for (int32 p = 0; p < nA; p += 2) {
      for (int32 k = g; k < g + 4; ++k) {
        *out++ = widened(k, p);
        *out++ = widened(k, p + 1);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Kernels

namespace {

// The sum of the four int32 lanes (modulo 2^32).
int32 laneSum(__m128i vA) {
  // Swapping the halves and then adjacent lanes leaves the total of all four lanes in lane 0.
  vA = _mm_add_epi32(vA, _mm_shuffle_epi32(vA, _MM_SHUFFLE(1, 0, 3, 2)));
  vA = _mm_add_epi32(vA, _mm_shuffle_epi32(vA, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(vA);
}

// The window's value pair p in all four int32 lanes.
__m128i pairInLanes(const int16* windowA, int32 pA) {
  int32 pair;
  // memcpy reads the two int16 values without an alignment or aliasing demand; broadcast, they
  // meet each channel's pair in _mm_madd_epi16, so lane k gets x[2p] * wk[2p] + x[2p+1] *
  // wk[2p+1].
  std::memcpy(&pair, windowA + 2 * pA, sizeof(pair));
  return _mm_set1_epi32(pair);
}

// floor((v + 2^(s-1)) / 2^s) per lane as floor((floor(v / 2^(s-1)) + 1) / 2),
// which cannot overflow; shifts beyond 31 give the sign as the exact floor
// does.
__m128i requantizeLanes(__m128i vA, __m128i countA) {
  // Example, s = 2: v = 5 gives 5 >> 1 = 2, then (2 + 1) >> 1 = 1, equal to floor(7 / 4); v = -6
  // gives -3, then -2 >> 1 = -1, equal to floor(-4 / 4).
  const __m128i halved = _mm_sra_epi32(vA, countA);
  return _mm_srai_epi32(_mm_add_epi32(halved, _mm_set1_epi32(1)), 1);
}

// The bytes of one group of four channels from its lane sums.
void storeGroup(__m128i sumsA, __m128i countA, bool keepMaxA, int8* outA) {
  // Both packs saturate: a lane of 300 ends as 127 and one of -300 as -128.
  __m128i words = _mm_packs_epi32(requantizeLanes(sumsA, countA), _mm_setzero_si128());
  if (keepMaxA) {
    int32 stored;
    std::memcpy(&stored, outA, sizeof(stored));
    const __m128i bytes = _mm_cvtsi32_si128(stored);
    // Unpacking each stored byte with itself and shifting right by 8 sign-extends it, so the
    // maximum is taken as signed values and the result is never below what was stored.
    words = _mm_max_epi16(words, _mm_srai_epi16(_mm_unpacklo_epi8(bytes, bytes), 8));
  }
  const int32 packed = _mm_cvtsi128_si32(_mm_packs_epi16(words, words));
  std::memcpy(outA, &packed, sizeof(packed));
}

// The weights of pair p of a group (each group n x 4 values).
__m128i pairWeights(const int16* groupA, int32 pA) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(groupA + 8 * pA));
}

// Four groups (16 channels) that share each broadcast of a window pair.
void fourGroups(const int16* windowA, const int16* weightsA, int32 nA, __m128i countA,
                bool keepMaxA, int8* outA) {
  // Each group holds n * 4 values, so w1 to w3 are the next three groups; each broadcast pair is
  // loaded once and used by all four.
  const int64 stride = static_cast<int64>(nA) * 4;
  const int16* w0 = weightsA;
  const int16* w1 = w0 + stride;
  const int16* w2 = w1 + stride;
  const int16* w3 = w2 + stride;
  __m128i acc0 = _mm_setzero_si128();
  __m128i acc1 = _mm_setzero_si128();
  __m128i acc2 = _mm_setzero_si128();
  __m128i acc3 = _mm_setzero_si128();
  for (int32 p = 0; p < nA / 2; ++p) {
    const __m128i x = pairInLanes(windowA, p);
    acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(x, pairWeights(w0, p)));
    acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(x, pairWeights(w1, p)));
    acc2 = _mm_add_epi32(acc2, _mm_madd_epi16(x, pairWeights(w2, p)));
    acc3 = _mm_add_epi32(acc3, _mm_madd_epi16(x, pairWeights(w3, p)));
  }
  storeGroup(acc0, countA, keepMaxA, outA);
  storeGroup(acc1, countA, keepMaxA, outA + 4);
  storeGroup(acc2, countA, keepMaxA, outA + 8);
  storeGroup(acc3, countA, keepMaxA, outA + 12);
}

// One group of four channels, eight window values per step.
void oneGroup(const int16* windowA, const int16* weightsA, int32 nA, __m128i countA,
              bool keepMaxA, int8* outA) {
  __m128i acc0 = _mm_setzero_si128();
  __m128i acc1 = _mm_setzero_si128();
  // Four pairs per step need n / 2 to be a multiple of 4; the two accumulators are added only at
  // the end.
  for (int32 p = 0; p < nA / 2; p += 4) {
    acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(pairInLanes(windowA, p), pairWeights(weightsA, p)));
    acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(pairInLanes(windowA, p + 1),
                                              pairWeights(weightsA, p + 1)));
    acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(pairInLanes(windowA, p + 2),
                                              pairWeights(weightsA, p + 2)));
    acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(pairInLanes(windowA, p + 3),
                                              pairWeights(weightsA, p + 3)));
  }
  storeGroup(_mm_add_epi32(acc0, acc1), countA, keepMaxA, outA);
}

}  // namespace

int32 vin_convSumSSE01(const int16* windowA, const int16* weightsA, int32 nA) {
  __m128i acc = _mm_setzero_si128();
  // Sixteen values per step, so n must be a multiple of 16; lanes wrap modulo 2^32, and prepare's
  // bound keeps real sums inside int32.
  for (int32 i = 0; i < nA; i += 16) {
    const __m128i* a = reinterpret_cast<const __m128i*>(windowA + i);
    const __m128i* b = reinterpret_cast<const __m128i*>(weightsA + i);
    acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_loadu_si128(a), _mm_loadu_si128(b)));
    acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_loadu_si128(a + 1), _mm_loadu_si128(b + 1)));
  }
  return laneSum(acc);
}

void vin_convBytesSSE02(const int16* windowA, const int16* weightsA, int32 nA, int32 countA,
                        int64 shiftA, bool keepMaxA, int8* outA) {
  // The count is shiftA - 1, capped at 31, because requantizeLanes completes the shift with its
  // final halving.
  const __m128i count = _mm_cvtsi32_si128(static_cast<int32>(std::min<int64>(shiftA - 1, 31)));
  const int64 groupStride = static_cast<int64>(nA) * 4;
  int32 k = 0;
  // Blocks of 16 channels first, then the rest in groups of four; k / 4 groups of n * 4 values
  // lead to channel k's weights.
  for (; k + 16 <= countA; k += 16) {
    fourGroups(windowA, weightsA + k / 4 * groupStride, nA, count, keepMaxA, outA + k);
  }
  for (; k < countA; k += 4) {
    oneGroup(windowA, weightsA + k / 4 * groupStride, nA, count, keepMaxA, outA + k);
  }
}

ebs_ShortArr& vin_pushShortArr(ebs_ObjectStack& stackA, int32 sizeA) {
  // The class row is taken once from a temporary; the reference dynamic_cast throws std::bad_cast
  // if the stack returns another class.
  static const ebs_ClassId& row = ebs_ShortArr().pid();
  ebs_ShortArr& arr = dynamic_cast<ebs_ShortArr&>(stackA.push(row));
  arr.size(sizeA, false);
  return arr;
}

ebs_IntArr& vin_pushIntArr(ebs_ObjectStack& stackA, int32 sizeA) {
  static const ebs_ClassId& row = ebs_IntArr().pid();
  ebs_IntArr& arr = dynamic_cast<ebs_IntArr&>(stackA.push(row));
  arr.size(sizeA, false);
  return arr;
}
