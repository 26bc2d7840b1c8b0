// Inner products and the scaled vector addition of the legacy library.
//
// The float inner product is the library's hottest function: feature
// extraction, Gabor jets, perceptron layers and matrix products call it, and
// its summation order fixes their float results. It keeps four lanes over
// blocks of eight elements: lane j gathers a[i+j] * b[i+j] and
// a[i+4+j] * b[i+4+j] for every block, the high half of a block being added
// together with the low half of the next one; the lanes are reduced as
// (L0 + L2) + (L1 + L3), and the remaining n mod 8 products are added one
// by one in index order. The integer forms return the exact sum modulo 2^32
// (8-bit elements sign-extended). All kernels take raw arrays of n elements
// (n <= 0 gives 0) and check nothing.
#ifndef VISION_ZENDRIK_LEGACY_EBS_INNER_PRODUCT_H_
#define VISION_ZENDRIK_LEGACY_EBS_INNER_PRODUCT_H_

#include "vision/zendrik_legacy/ebs/Complex.h"
#include "vision/zendrik_legacy/ert/Types.h"

float ebs_dotProduct_uSSE(const float* aA, const float* bA, int32 sizeA);
// As ebs_dotProduct_uSSE, for arrays aligned to 16 bytes.
float ebs_dotProduct_SSE(const float* aA, const float* bA, int32 sizeA);
int32 ebs_dotProduct_uSSE2(const int16* aA, const int16* bA, int32 sizeA);
// As the unaligned form, for arrays aligned to 16 bytes.
int32 ebs_dotProduct_SSE2(const int16* aA, const int16* bA, int32 sizeA);
int32 ebs_dotProduct_uSSE2(const int8* aA, const int8* bA, int32 sizeA);
int32 ebs_dotProduct(const int8* aA, const int8* bA, int32 sizeA);
// Strictly in index order.
double ebs_dotProduct(const double* aA, const double* bA, int32 sizeA);
// The float sum of the complex products a[i] * b[i] (no conjugate) in index
// order.
ebs_Complex ebs_dotProduct(const ebs_Complex* aA, const ebs_Complex* bA, int32 sizeA);
// The float sum of the products of the magnitudes in index order.
float ebs_absCorrelation(const ebs_AbsPhase* aA, const ebs_AbsPhase* bA, int32 sizeA);

// One result per row (countA rows of sizeA elements): the int32 sum modulo
// 2^32, or the float sum in index order.
void ebs_dotProduct(const int16* const* rowsA, const int16* vecA, int32 sizeA, int32 countA,
                    int32* outA);
void ebs_dotProduct(const float* const* rowsA, const float* vecA, int32 sizeA, int32 countA,
                    float* outA);

// dstA[i] += factorA * srcA[i] for i < sizeA, in float.
void ebs_vecAdd_uSSE(const float* srcA, float factorA, float* dstA, int32 sizeA);

#endif  // VISION_ZENDRIK_LEGACY_EBS_INNER_PRODUCT_H_
