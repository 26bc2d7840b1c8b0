/*
 * Computes inner products and a scaled vector addition; the float, integer and addition kernels
 * each have an SSE2 path and a plain path that give the same results. Float blocks follow the lane
 * order and leave the remainder to addTail; integer kernels add products in 32-bit lanes through
 * integerProduct and finish in wrappingTail, whose uint32 sum wraps modulo 2^32.
 */
#include "vision/zendrik_legacy/ebs/InnerProduct.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Adds the products of the elements from firstA on, one at a time.
template <class T, class Acc>
Acc addTail(const T* aA, const T* bA, int32 firstA, int32 sizeA, Acc sumA) {
  for (int32 i = firstA; i < sizeA; ++i) sumA += static_cast<Acc>(aA[i]) * static_cast<Acc>(bA[i]);
  return sumA;
}

// The exact integer inner product modulo 2^32.
template <class T>
int32 wrappingTail(const T* aA, const T* bA, int32 firstA, int32 sizeA, uint32 sumA) {
  for (int32 i = firstA; i < sizeA; ++i) {
    // Each product is at most 2^30 in magnitude and fits in int32; only the sum can overflow, and
    // adding in uint32 makes it wrap.
    sumA += static_cast<uint32>(static_cast<int32>(aA[i]) * static_cast<int32>(bA[i]));
  }
  return static_cast<int32>(sumA);
}

#if defined(__SSE2__)

uint32 laneSum(__m128i lanesA) {
  alignas(16) uint32 lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), lanesA);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

// Eight 8-bit elements sign-extended to 16 bits.
__m128i loadInt8x8(const int8* pA) {
  __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pA));
  // Unpacking each byte with itself fills a 16-bit word, and the arithmetic shift by 8
  // sign-extends it: -128 gives 0x8080, then 0xFF80.
  return _mm_srai_epi16(_mm_unpacklo_epi8(bytes, bytes), 8);
}

__m128i loadInt16x8(const int16* pA) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pA));
}

// Integer groups of eight: the products added in adjacent pairs into four
// 32-bit lanes, two groups per round while 16 or more elements remain.
template <class T, class Load>
int32 integerProduct(const T* aA, const T* bA, int32 sizeA, Load loadA) {
  __m128i lanes = _mm_setzero_si128();
  int32 i = 0;
  for (; i + 16 <= sizeA; i += 16) {
    // madd multiplies eight 16-bit pairs and adds adjacent products; its one overflow, two
    // products of -32768 squared making 2^31, still agrees modulo 2^32.
    lanes = _mm_add_epi32(lanes, _mm_madd_epi16(loadA(aA + i), loadA(bA + i)));
    lanes = _mm_add_epi32(lanes, _mm_madd_epi16(loadA(aA + i + 8), loadA(bA + i + 8)));
  }
  if (i + 8 <= sizeA) {
    lanes = _mm_add_epi32(lanes, _mm_madd_epi16(loadA(aA + i), loadA(bA + i)));
    i += 8;
  }
  return wrappingTail(aA, bA, i, sizeA, laneSum(lanes));
}

#endif

}  // namespace

float ebs_dotProduct_uSSE(const float* aA, const float* bA, int32 sizeA) {
  // The largest multiple of 8 not above sizeA: 13 gives 8 and five tail products; sizes of 0 or
  // less give 0, so the result is 0.
  int32 blocks = sizeA > 0 ? sizeA - sizeA % 8 : 0;
#if defined(__SSE2__)
  __m128 lanes = _mm_setzero_ps();
  __m128 high = _mm_setzero_ps();
  for (int32 i = 0; i < blocks; i += 8) {
    __m128 low = _mm_mul_ps(_mm_loadu_ps(aA + i), _mm_loadu_ps(bA + i));
    // The previous block's high half joins before this block's low half, the order the header
    // fixes.
    lanes = _mm_add_ps(_mm_add_ps(lanes, high), low);
    high = _mm_mul_ps(_mm_loadu_ps(aA + i + 4), _mm_loadu_ps(bA + i + 4));
  }
  lanes = _mm_add_ps(lanes, high);
  // movehl brings lanes 2 and 3 down, so pairs holds L0 + L2 and L1 + L3; the shuffle then adds
  // these two.
  __m128 pairs = _mm_add_ps(lanes, _mm_movehl_ps(lanes, lanes));
  float sum = _mm_cvtss_f32(_mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, 1)));
#else
  float lanes[4] = {0, 0, 0, 0};
  float high[4] = {0, 0, 0, 0};
  for (int32 i = 0; i < blocks; i += 8) {
    for (int32 j = 0; j < 4; ++j) {
      lanes[j] = (lanes[j] + high[j]) + aA[i + j] * bA[i + j];
      high[j] = aA[i + 4 + j] * bA[i + 4 + j];
    }
  }
  for (int32 j = 0; j < 4; ++j) lanes[j] += high[j];
  float sum = (lanes[0] + lanes[2]) + (lanes[1] + lanes[3]);
#endif
  return addTail(aA, bA, blocks, sizeA, sum);
}

float ebs_dotProduct_SSE(const float* aA, const float* bA, int32 sizeA) {
  // Aligned arrays take the unaligned path, so both forms give identical bits.
  return ebs_dotProduct_uSSE(aA, bA, sizeA);
}

int32 ebs_dotProduct_uSSE2(const int16* aA, const int16* bA, int32 sizeA) {
#if defined(__SSE2__)
  return integerProduct(aA, bA, sizeA, loadInt16x8);
#else
  // Without SSE2 the scalar loop gives the same sum modulo 2^32.
  return wrappingTail(aA, bA, 0, sizeA, 0);
#endif
}

int32 ebs_dotProduct_SSE2(const int16* aA, const int16* bA, int32 sizeA) {
  return ebs_dotProduct_uSSE2(aA, bA, sizeA);
}

int32 ebs_dotProduct_uSSE2(const int8* aA, const int8* bA, int32 sizeA) {
#if defined(__SSE2__)
  return integerProduct(aA, bA, sizeA, loadInt8x8);
#else
  return wrappingTail(aA, bA, 0, sizeA, 0);
#endif
}

int32 ebs_dotProduct(const int8* aA, const int8* bA, int32 sizeA) {
  return ebs_dotProduct_uSSE2(aA, bA, sizeA);
}

double ebs_dotProduct(const double* aA, const double* bA, int32 sizeA) {
  return addTail(aA, bA, 0, sizeA, 0.0);
}

ebs_Complex ebs_dotProduct(const ebs_Complex* aA, const ebs_Complex* bA, int32 sizeA) {
  ebs_Complex sum;
  for (int32 i = 0; i < sizeA; ++i) sum += aA[i] * bA[i];
  return sum;
}

float ebs_absCorrelation(const ebs_AbsPhase* aA, const ebs_AbsPhase* bA, int32 sizeA) {
  float sum = 0;
  for (int32 i = 0; i < sizeA; ++i) sum += aA[i].absE * bA[i].absE;
  return sum;
}

void ebs_dotProduct(const int16* const* rowsA, const int16* vecA, int32 sizeA, int32 countA,
                    int32* outA) {
  for (int32 r = 0; r < countA; ++r) outA[r] = ebs_dotProduct_uSSE2(rowsA[r], vecA, sizeA);
}

void ebs_dotProduct(const float* const* rowsA, const float* vecA, int32 sizeA, int32 countA,
                    float* outA) {
  // Rows use plain index order, not the lane order of ebs_dotProduct_uSSE.
  for (int32 r = 0; r < countA; ++r) outA[r] = addTail(rowsA[r], vecA, 0, sizeA, 0.0f);
}

void ebs_vecAdd_uSSE(const float* srcA, float factorA, float* dstA, int32 sizeA) {
  int32 i = 0;
#if defined(__SSE2__)
  __m128 factor = _mm_set1_ps(factorA);
  for (; i + 8 <= sizeA; i += 8) {
    __m128 low = _mm_add_ps(_mm_loadu_ps(dstA + i), _mm_mul_ps(factor, _mm_loadu_ps(srcA + i)));
    __m128 high =
        _mm_add_ps(_mm_loadu_ps(dstA + i + 4), _mm_mul_ps(factor, _mm_loadu_ps(srcA + i + 4)));
    _mm_storeu_ps(dstA + i, low);
    _mm_storeu_ps(dstA + i + 4, high);
  }
#endif
  // The tail, or every element without SSE2; each element is updated on its own, so the paths
  // agree.
  for (; i < sizeA; ++i) dstA[i] = dstA[i] + factorA * srcA[i];
}
