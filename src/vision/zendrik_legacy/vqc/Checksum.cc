#include "vision/zendrik_legacy/vqc/Checksum.h"

#include "vision/zendrik_legacy/ert/Error.h"
#include "vision/zendrik_legacy/evc/Template.h"

namespace {

constexpr int32 kMaxAddressBits = 25;

const char* const kParityFunction =
    "uint32 vqc_hammingParity( const uint32* dataA, int32 sizeA, int32 posIdxA, int32 negIdxA )";
const char* const kSetupFunction =
    "void vqc_hammingSetup( uint32* dataA, int32 sizeA, int32 posIdxA, int32 negIdxA )";

bool inRange(int32 indexA, int32 sizeA) { return indexA >= 0 && indexA < sizeA; }

// XORs a word into the overall accumulator and into the column of every
// set bit of its index.
inline void addWord(uint32 wordA, int32 indexA, uint32& allA, uint32* columnsA) {
  allA ^= wordA;
  for (uint32 bits = static_cast<uint32>(indexA); bits != 0; bits &= bits - 1) {
    columnsA[__builtin_ctz(bits)] ^= wordA;
  }
}

// The checks of vqc_hammingTest; a located single flip gives
// vqc_HAMMING_CORRECTABLE with the usable parity word in parityA and the
// syndrome (computed parity XOR stored parity) in syndromeA.
int32 diagnose(const uint32* dataA, int32 sizeA, int32 posIdxA, int32 negIdxA, uint32& parityA,
               uint32& syndromeA) {
  if (!inRange(posIdxA, sizeA) || !inRange(negIdxA, sizeA)) return vqc_HAMMING_OUT_OF_RANGE;
  uint32 a = dataA[posIdxA];
  uint32 b = 0u - dataA[negIdxA];
  // A stored parity word has even parity: of two copies that disagree, the
  // one with odd parity is damaged.
  if (a != b && vqc_parity(a) == vqc_parity(b)) return vqc_HAMMING_DOUBLE;
  parityA = vqc_parity(a) == 0 ? a : b;
  if (vqc_parity(parityA) != 0) return vqc_HAMMING_DOUBLE;
  syndromeA = vqc_hammingParity(dataA, sizeA, posIdxA, negIdxA) ^ parityA;
  if (syndromeA < 2) return vqc_HAMMING_OK;
  if ((syndromeA & 2) == 0) return vqc_HAMMING_DOUBLE;
  if ((syndromeA >> 7) >= static_cast<uint32>(sizeA)) return vqc_HAMMING_OUT_OF_RANGE;
  return vqc_HAMMING_CORRECTABLE;
}

}  // namespace

uint32 vqc_checksum(const uint32* dataA, int32 sizeA) { return evc_wordSum(dataA, sizeA); }

void vqc_checksumSetup(uint32* dataA, int32 sizeA, int32 idxA) {
  if (!inRange(idxA, sizeA)) {
    throw ert_Error("%s:\nidxA (%i) out of range [0, %i].\n",
                    "void vqc_checksumSetup( uint32* dataA, int32 sizeA, int32 idxA )", idxA,
                    sizeA - 1);
  }
  dataA[idxA] += ~vqc_checksum(dataA, sizeA);
}

uint32 vqc_parity(uint32 xA) {
  xA ^= xA >> 16;
  xA ^= xA >> 8;
  xA ^= xA >> 4;
  xA ^= xA >> 2;
  xA ^= xA >> 1;
  return xA & 1;
}

uint32 vqc_hammingParity(const uint32* dataA, int32 sizeA, int32 posIdxA, int32 negIdxA) {
  const int32 words = sizeA > 0 ? sizeA : 0;
  int32 addressBits = 0;
  while ((words >> addressBits) != 0) ++addressBits;
  if (addressBits > kMaxAddressBits) {
    throw ert_Error("%s:\nArray size (%i) too large for encoding", kParityFunction, sizeA);
  }
  uint32 all = 0;
  uint32 columns[kMaxAddressBits] = {};
  // Blocks of eight words: the three low index bits are the same in every
  // block, the others are those of the block number.
  int32 j = 0;
  for (; j + 8 <= words; j += 8) {
    const uint32* w = dataA + j;
    const uint32 odd = w[1] ^ w[3] ^ w[5] ^ w[7];
    const uint32 bit1 = w[2] ^ w[3] ^ w[6] ^ w[7];
    const uint32 bit2 = w[4] ^ w[5] ^ w[6] ^ w[7];
    const uint32 block = w[0] ^ w[2] ^ w[4] ^ w[6] ^ odd;
    columns[0] ^= odd;
    columns[1] ^= bit1;
    columns[2] ^= bit2;
    all ^= block;
    for (uint32 bits = static_cast<uint32>(j) >> 3; bits != 0; bits &= bits - 1) {
      columns[3 + __builtin_ctz(bits)] ^= block;
    }
  }
  for (; j < words; ++j) addWord(dataA[j], j, all, columns);
  // The parity pair is not covered: XOR its words out again.
  if (inRange(posIdxA, words)) addWord(dataA[posIdxA], posIdxA, all, columns);
  if (inRange(negIdxA, words) && negIdxA != posIdxA) {
    addWord(dataA[negIdxA], negIdxA, all, columns);
  }
  uint32 inner = vqc_parity(all) | vqc_parity(all & 0xAAAAAAAAu) << 1 |
                 vqc_parity(all & 0xCCCCCCCCu) << 2 | vqc_parity(all & 0xF0F0F0F0u) << 3 |
                 vqc_parity(all & 0xFF00FF00u) << 4 | vqc_parity(all & 0xFFFF0000u) << 5;
  for (int32 k = 0; k < addressBits; ++k) inner |= vqc_parity(columns[k]) << (6 + k);
  return inner << 1 | vqc_parity(inner);
}

void vqc_hammingSetup(uint32* dataA, int32 sizeA, int32 posIdxA, int32 negIdxA) {
  if (!inRange(posIdxA, sizeA)) {
    throw ert_Error("%s:\nposIdxA (%i) out of range [0, %i].\n", kSetupFunction, posIdxA,
                    sizeA - 1);
  }
  if (!inRange(negIdxA, sizeA)) {
    throw ert_Error("%s:\nnegIdxA (%i) out of range [0, %i].\n", kSetupFunction, negIdxA,
                    sizeA - 1);
  }
  const uint32 parity = vqc_hammingParity(dataA, sizeA, posIdxA, negIdxA);
  dataA[posIdxA] = parity;
  dataA[negIdxA] = 0u - parity;
}

int32 vqc_hammingCorrect(uint32* dataA, int32 sizeA, int32 posIdxA, int32 negIdxA) {
  uint32 parity = 0;
  uint32 syndrome = 0;
  int32 code = diagnose(dataA, sizeA, posIdxA, negIdxA, parity, syndrome);
  if (code != vqc_HAMMING_CORRECTABLE) return code;
  dataA[syndrome >> 7] ^= 1u << ((syndrome >> 2) & 31);
  // Rewriting the pair from its usable copy also repairs a damaged copy.
  dataA[posIdxA] = parity;
  dataA[negIdxA] = 0u - parity;
  return code;
}

int32 vqc_hammingTest(const uint32* dataA, int32 sizeA, int32 posIdxA, int32 negIdxA) {
  uint32 parity = 0;
  uint32 syndrome = 0;
  return diagnose(dataA, sizeA, posIdxA, negIdxA, parity, syndrome);
}
