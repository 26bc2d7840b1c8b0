// The protections of exported templates: a checksum word and a Hamming
// parity pair laid over an array of uint32 words.
//
// The checksum word makes the 32-bit wrap-around sum of all words
// 0xFFFFFFFF, so that damage changing the sum is seen. The parity pair (word
// posIdx holds the parity word R, word negIdx holds -R, so that the pair adds
// 0 to the sum) covers every other word, the checksum word included: it
// locates and repairs one flipped bit and detects two.
//
// R = (A << 1) | parity(A), where bit 0 of A is the parity of all covered
// bits, bits 1 to 5 the parities of the covered bits whose bit position has
// bit b set, and bits 6 + k the parities of the covered words whose index has
// bit k set (k below the bit length L of the word count, at most 25).
//
// Sizes and indices are int32; a count of 0 or below means no words.
#ifndef VISION_ZENDRIK_LEGACY_VQC_CHECKSUM_H_
#define VISION_ZENDRIK_LEGACY_VQC_CHECKSUM_H_

#include "vision/zendrik_legacy/ert/Types.h"

// Results of vqc_hammingTest and vqc_hammingCorrect.
enum vqc_HammingCode {
  vqc_HAMMING_OK = 0,            // no error in the covered words
  vqc_HAMMING_CORRECTABLE = 1,   // one flipped bit located (and repaired)
  vqc_HAMMING_DOUBLE = 2,        // two flipped bits, or no usable parity copy
  vqc_HAMMING_OUT_OF_RANGE = 3,  // an index, or the located word, outside the array
};

// The 32-bit wrap-around sum of the words.
uint32 vqc_checksum(const uint32* dataA, int32 sizeA);
// Adds to word idxA what makes vqc_checksum 0xFFFFFFFF; idxA outside
// [0, sizeA - 1] raises ert_Error and writes nothing.
void vqc_checksumSetup(uint32* dataA, int32 sizeA, int32 idxA);
// 1 when an odd number of bits is set, else 0.
uint32 vqc_parity(uint32 xA);
// R over the words but posIdxA and negIdxA (an index outside the array
// skips nothing); more than 2^25 - 1 words raise ert_Error.
uint32 vqc_hammingParity(const uint32* dataA, int32 sizeA, int32 posIdxA, int32 negIdxA);
// Stores R in word posIdxA and -R in word negIdxA; an index outside the
// array raises ert_Error and writes nothing.
void vqc_hammingSetup(uint32* dataA, int32 sizeA, int32 posIdxA, int32 negIdxA);
// Tests the words against their parity pair and repairs one flipped bit
// (the parity pair is then rewritten from its usable copy); returns a
// vqc_HammingCode. Two flipped bits change nothing.
int32 vqc_hammingCorrect(uint32* dataA, int32 sizeA, int32 posIdxA, int32 negIdxA);
// The code vqc_hammingCorrect would return, changing nothing.
int32 vqc_hammingTest(const uint32* dataA, int32 sizeA, int32 posIdxA, int32 negIdxA);

#endif  // VISION_ZENDRIK_LEGACY_VQC_CHECKSUM_H_
