#include "vision/zendrik_legacy/ets/CompactVec.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vision/zendrik_legacy/ebs/InnerProduct.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"

namespace {

const ebs_ClassId& compactVecRow() { return ets_classIdArrG[0x26]; }

constexpr int32 kCompactVecVersion = 100;
constexpr const char* kCompactCreate =
    "void ets_CompactVec::create( const ets_FloatVec& vecA, int32 bitsA )";

// Elements are unpacked in runs of this many (a multiple of every number of
// elements per word), into buffers on the stack, so that no dot product
// allocates.
constexpr int32 kUnpackRun = 256;

// The number of words of n elements of b bits.
int64 packedWordCount(int32 bitsA, int32 sizeA) {
  return static_cast<int64>(bitsA) * sizeA / 16 + 1;
}

// The integers q of countA elements from element firstA, sign-extended;
// firstA is a multiple of the elements per word where whole elements fill a
// word.
template <int32 Bits>
void unpackIntegers(const uint16* wordsA, int64 firstA, int32 countA, int16* outA) {
  constexpr int32 kShift = 16 - Bits;
  auto integer = [](uint32 bitsA) {
    return static_cast<int16>(static_cast<int16>(static_cast<uint16>(bitsA << kShift)) >> kShift);
  };
  if (16 % Bits == 0) {
    // Whole elements per word: one word read per group.
    constexpr int32 kPerWord = 16 / Bits;
    const uint16* word = wordsA + firstA / kPerWord;
    int32 full = countA - countA % kPerWord;
    for (int32 i = 0; i < full; i += kPerWord, ++word) {
      uint32 bits = *word;
      for (int32 k = 0; k < kPerWord; ++k) outA[i + k] = integer(bits >> (Bits * k));
    }
    for (int32 i = full; i < countA; ++i) outA[i] = integer(*word >> (Bits * (i - full)));
    return;
  }
  // A 32-bit window over two words; the second is read only when the element
  // reaches into it.
  uint64 bit = static_cast<uint64>(firstA) * Bits;
  for (int32 i = 0; i < countA; ++i, bit += Bits) {
    uint64 index = bit >> 4;
    uint32 offset = static_cast<uint32>(bit & 15);
    uint32 raw = static_cast<uint32>(wordsA[index]) >> offset;
    if (offset + Bits > 16) raw |= static_cast<uint32>(wordsA[index + 1]) << (16 - offset);
    outA[i] = integer(raw);
  }
}

typedef void (*UnpackFPtr)(const uint16*, int64, int32, int16*);

// The unpacking loop of a width of 2 .. 16 bits.
UnpackFPtr unpackerOf(int32 bitsA) {
  static const UnpackFPtr unpackersG[17] = {
      nullptr,
      nullptr,
      &unpackIntegers<2>,
      &unpackIntegers<3>,
      &unpackIntegers<4>,
      &unpackIntegers<5>,
      &unpackIntegers<6>,
      &unpackIntegers<7>,
      &unpackIntegers<8>,
      &unpackIntegers<9>,
      &unpackIntegers<10>,
      &unpackIntegers<11>,
      &unpackIntegers<12>,
      &unpackIntegers<13>,
      &unpackIntegers<14>,
      &unpackIntegers<15>,
      &unpackIntegers<16>,
  };
  return unpackersG[bitsA];
}

// Calls runA(first, count) for consecutive runs of at most runSizeA of the
// elements firstA .. endA - 1.
template <class Run>
void forEachRun(int32 firstA, int32 endA, int32 runSizeA, Run runA) {
  for (int32 first = firstA; first < endA; first += runSizeA) {
    runA(first, endA - first < runSizeA ? endA - first : runSizeA);
  }
}

// The packed vector's elements firstA .. endA - 1, unpacked run by run:
// eachA(first, count, integers).
template <class Each>
void forEachUnpackedRun(const ebs_ShortArr& dataA, int32 bitsA, int32 firstA, int32 endA,
                        Each eachA) {
  UnpackFPtr unpack = unpackerOf(bitsA);
  const uint16* words = reinterpret_cast<const uint16*>(dataA.arrPtr());
  int16 integers[kUnpackRun];
  forEachRun(firstA, endA, kUnpackRun, [&](int32 runFirstA, int32 countA) {
    unpack(words, runFirstA, countA, integers);
    eachA(runFirstA, countA, integers);
  });
}

#if defined(__SSE2__)
__m128i loadWords(const void* pA) { return _mm_loadu_si128(static_cast<const __m128i*>(pA)); }

int64 laneTotal(__m128i lanesA) {
  alignas(16) int32 lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), lanesA);
  return static_cast<int64>(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
}
#endif

// The exact sum of the products of sizeA pairs of 16-bit integers.
int64 wideDot(const int16* aA, const int16* bA, int32 sizeA) {
  int64 total = 0;
  int32 i = 0;
#if defined(__SSE2__)
  // A pair sum of _mm_madd_epi16 lies in (-2^31, 2^31]: one less fits int32
  // and is widened to 64 bits; the ones come back at the end.
  __m128i low = _mm_setzero_si128();
  __m128i high = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi32(1);
  for (; i + 8 <= sizeA; i += 8) {
    __m128i pairs = _mm_sub_epi32(_mm_madd_epi16(loadWords(aA + i), loadWords(bA + i)), one);
    __m128i sign = _mm_srai_epi32(pairs, 31);
    low = _mm_add_epi64(low, _mm_unpacklo_epi32(pairs, sign));
    high = _mm_add_epi64(high, _mm_unpackhi_epi32(pairs, sign));
  }
  alignas(16) int64 lanes[2];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_add_epi64(low, high));
  total = lanes[0] + lanes[1] + i / 2;
#endif
  for (; i < sizeA; ++i) total += static_cast<int32>(aA[i]) * bA[i];
  return total;
}

#if defined(__SSE2__)
// The exact sum of the products q_a q_b of the elements of groupsA groups of
// eight words of two vectors of Bits-bit elements (Bits 2 or 4): field k of
// eight words at once, in an order that both vectors share.
template <int32 Bits>
int64 fieldDot(const uint16* aA, const uint16* bA, int32 groupsA) {
  int64 total = 0;
  constexpr int32 kPerWord = 16 / Bits;
  // A run of 1024 groups adds at most 2^19 to a lane.
  forEachRun(0, groupsA, 1024, [&](int32 firstA, int32 countA) {
    __m128i lanes = _mm_setzero_si128();
    for (int32 g = firstA; g < firstA + countA; ++g) {
      __m128i a = loadWords(aA + 8 * g);
      __m128i b = loadWords(bA + 8 * g);
      for (int32 k = 0; k < kPerWord; ++k) {
        __m128i up = _mm_cvtsi32_si128(16 - Bits * (k + 1));
        __m128i down = _mm_cvtsi32_si128(16 - Bits);
        lanes = _mm_add_epi32(lanes, _mm_madd_epi16(_mm_sra_epi16(_mm_sll_epi16(a, up), down),
                                                    _mm_sra_epi16(_mm_sll_epi16(b, up), down)));
      }
    }
    total += laneTotal(lanes);
  });
  return total;
}
#endif

// The exact sum of the products q_a q_b of two packed vectors of sizeA
// elements.
int64 integerDot(const ebs_ShortArr& aA, int32 bitsAA, const ebs_ShortArr& bA, int32 bitsBA,
                 int32 sizeA) {
  const uint16* wordsA = reinterpret_cast<const uint16*>(aA.arrPtr());
  const uint16* wordsB = reinterpret_cast<const uint16*>(bA.arrPtr());
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (bitsAA == 8 && bitsBA == 8) {
    // Element k is byte k of the words; a run of 2^16 products of at most
    // 2^14 stays inside int32.
    const int8* a = reinterpret_cast<const int8*>(aA.arrPtr());
    const int8* b = reinterpret_cast<const int8*>(bA.arrPtr());
    int64 total = 0;
    forEachRun(0, sizeA, 1 << 16, [&](int32 firstA, int32 countA) {
      total += ebs_dotProduct_uSSE2(a + firstA, b + firstA, countA);
    });
    return total;
  }
#endif
  if (bitsAA == 16 && bitsBA == 16) return wideDot(aA.arrPtr(), bA.arrPtr(), sizeA);
  int64 total = 0;
  int32 first = 0;
#if defined(__SSE2__)
  if (bitsAA == bitsBA && (bitsAA == 2 || bitsAA == 4)) {
    int32 perGroup = 8 * 16 / bitsAA;
    int32 groups = sizeA / perGroup;
    total = bitsAA == 2 ? fieldDot<2>(wordsA, wordsB, groups) : fieldDot<4>(wordsA, wordsB, groups);
    first = groups * perGroup;
  }
#endif
  // Below 25 bits together a run's sum fits int32 and the SIMD product of
  // 16-bit integers (exact modulo 2^32) serves.
  bool narrow = bitsAA + bitsBA <= 24;
  UnpackFPtr unpackB = unpackerOf(bitsBA);
  int16 other[kUnpackRun];
  forEachUnpackedRun(
      aA, bitsAA, first, sizeA, [&](int32 runFirstA, int32 countA, const int16* ownA) {
        unpackB(wordsB, runFirstA, countA, other);
        total += narrow ? ebs_dotProduct_uSSE2(ownA, other, countA) : wideDot(ownA, other, countA);
      });
  return total;
}

}  // namespace

ets_CompactVec::ets_CompactVec(const ets_CompactVec& vecA)
    : ert_RefCounter(),
      ebs_Object(vecA),
      sizeE(vecA.sizeE),
      bitsE(vecA.bitsE),
      bwdFactorE(vecA.bwdFactorE),
      dataArrE(vecA.dataArrE) {}

ets_CompactVec::ets_CompactVec(const ebs_Object& objectA) : ets_CompactVec() { *this = objectA; }

ets_CompactVec::ets_CompactVec(const ets_FloatVec& vecA, int32 bitsA) : ets_CompactVec() {
  create(vecA, bitsA);
}

ebs_Object& ets_CompactVec::operator=(const ebs_Object& objectA) {
  if (const ets_CompactVec* vec = ebs_objectAs<ets_CompactVec>(objectA, compactVecRow())) {
    return *this = *vec;
  }
  if (const ets_FloatVec* vec = ebs_objectAs<ets_FloatVec>(objectA, ets_classIdArrG[0x14])) {
    create(*vec, bitsE);
    return *this;
  }
  ebs_refuseConversion("ebs_Object& ets_CompactVec::operator=( const ebs_Object& objectA ) ",
                       objectA.pid(), compactVecRow());
}

ets_CompactVec& ets_CompactVec::operator=(const ets_CompactVec& vecA) {
  if (this == &vecA) return *this;
  sizeE = vecA.sizeE;
  bitsE = vecA.bitsE;
  bwdFactorE = vecA.bwdFactorE;
  dataArrE = vecA.dataArrE;
  return *this;
}

bool ets_CompactVec::operator==(const ebs_Object& objectA) const {
  const ets_CompactVec* vec = ebs_objectAs<ets_CompactVec>(objectA, compactVecRow());
  return vec != nullptr && vec->sizeE == sizeE && vec->bitsE == bitsE &&
         vec->bwdFactorE == bwdFactorE && vec->dataArrE == dataArrE;
}

const ebs_ClassId& ets_CompactVec::pid() const { return compactVecRow(); }

esm_OutStream& ets_CompactVec::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kCompactVecVersion, true);
  bool text = outA.ascii();
  if (text) outA.write("size =       ");
  outA.write(sizeE);
  if (text) outA.write("\nbits =       ");
  outA.write(bitsE);
  if (text) outA.write("\nbwd factor = ");
  outA.write(bwdFactorE);
  if (text) outA.write("\ndata arr =   ");
  dataArrE.write(outA);
  if (text) outA.write('\n');
  return outA;
}

esm_InStream& ets_CompactVec::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kCompactVecVersion, true);
  bool text = inA.ascii();
  int32 size = 0;
  int32 bits = 0;
  float factor = 0.0f;
  ebs_ShortArr data;
  if (text) inA.check("size =");
  inA.read(size);
  if (text) inA.check("bits =");
  inA.read(bits);
  if (text) inA.check("bwd factor =");
  inA.read(factor);
  if (text) inA.check("data arr =");
  data.read(inA);
  const char* function = "esm_InStream& ets_CompactVec::read( esm_InStream& inA )";
  if (bits < 2 || bits > 16)
    inA.parseError("%s: %i bits per element are not supported", function, bits);
  if (size < 0 ||
      (data.size() != packedWordCount(bits, size) && !(size == 0 && data.size() == 0))) {
    inA.parseError("%s: %i elements of %i bits do not fit %i data words", function, size, bits,
                   data.size());
  }
  sizeE = size;
  bitsE = bits;
  bwdFactorE = factor;
  dataArrE = data;
  return inA;
}

void ets_CompactVec::free() {
  dataArrE.free();
  sizeE = 0;
}

void ets_CompactVec::create(const ets_FloatVec& vecA, int32 bitsA) {
  if (bitsA < 2 || bitsA > 16) {
    throw ert_Error("%s\nbitsA > 16 or bitsA < 2 not supported", kCompactCreate);
  }
  int32 n = vecA.size();
  for (int32 k = 0; k < n; ++k) {
    if (!std::isfinite(vecA[k]))
      throw ert_Error("%s\nvecA holds a value that is not finite", kCompactCreate);
  }
  float largest = vecA.max();
  float smallest = vecA.min();
  float magnitude = largest > -smallest ? largest : -smallest;
  int32 top = (1 << (bitsA - 1)) - 1;
  float factor = magnitude / static_cast<float>(top * (1 << (16 - bitsA)));
  float scale = magnitude > 0.0f ? static_cast<float>(top) / magnitude : 1.0f;
  int64 words = packedWordCount(bitsA, n);
  if (words > 0x7FFFFFFF) throw ert_Error("%s\nvecA is too large", kCompactCreate);
  dataArrE.size(static_cast<int32>(words), false);
  dataArrE.init(0);
  uint32 mask = (1u << bitsA) - 1;
  uint32 window = 0;
  int32 filled = 0;
  int32 word = 0;
  for (int32 k = 0; k < n; ++k) {
    int32 q = static_cast<int32>(std::nearbyint(vecA[k] * scale));
    window |= (static_cast<uint32>(q) & mask) << filled;
    filled += bitsA;
    if (filled >= 16) {
      dataArrE[word++] = static_cast<int16>(static_cast<uint16>(window));
      window >>= 16;
      filled -= 16;
    }
  }
  dataArrE[word] = static_cast<int16>(static_cast<uint16>(window));
  sizeE = n;
  bitsE = bitsA;
  bwdFactorE = factor;
}

void ets_CompactVec::exportIt(ets_FloatVec& vecA) const {
  vecA.size(sizeE, false);
  int32 scale = 1 << (16 - bitsE);
  forEachUnpackedRun(dataArrE, bitsE, 0, sizeE, [&](int32 firstA, int32 countA, const int16* qA) {
    for (int32 i = 0; i < countA; ++i) {
      vecA[firstA + i] = static_cast<float>(qA[i] * scale) * bwdFactorE;
    }
  });
}

float ets_CompactVec::operator*(const ets_CompactVec& vecA) const {
  if (vecA.sizeE != sizeE) {
    throw ert_Error("%s:\nVectors have different size\n",
                    "float ets_CompactVec::operator*( const ets_CompactVec& vecA )");
  }
  // The products of the top-aligned integers are multiples of 2^shift; their
  // element-order double sum is exact, and equal to the integer sum, while
  // the partial sums stay below 2^53 in those units.
  int32 shift = 32 - bitsE - vecA.bitsE;
  double sum = 0.0;
  if (static_cast<int64>(sizeE) <= (static_cast<int64>(1) << (23 + shift))) {
    sum = std::ldexp(
        static_cast<double>(integerDot(dataArrE, bitsE, vecA.dataArrE, vecA.bitsE, sizeE)), shift);
  } else {
    UnpackFPtr unpackB = unpackerOf(vecA.bitsE);
    const uint16* words = reinterpret_cast<const uint16*>(vecA.dataArrE.arrPtr());
    int16 other[kUnpackRun];
    int32 scaleA = 1 << (16 - bitsE);
    int32 scaleB = 1 << (16 - vecA.bitsE);
    forEachUnpackedRun(dataArrE, bitsE, 0, sizeE,
                       [&](int32 firstA, int32 countA, const int16* ownA) {
                         unpackB(words, firstA, countA, other);
                         for (int32 i = 0; i < countA; ++i) {
                           sum += static_cast<double>((ownA[i] * scaleA) * (other[i] * scaleB));
                         }
                       });
  }
  return static_cast<float>(static_cast<double>(vecA.bwdFactorE) *
                            (static_cast<double>(bwdFactorE) * sum));
}

float ets_CompactVec::operator*(const ets_FloatVec& vecA) const {
  if (vecA.size() != sizeE) {
    throw ert_Error("%s:\nVectors have different size\n",
                    "float ets_CompactVec::operator*( const ets_FloatVec& vecA )");
  }
  return dotPrd(vecA.arrPtr());
}

float ets_CompactVec::dotPrd(const float* valuesA) const {
  int32 scale = 1 << (16 - bitsE);
  double sum = 0.0;
  forEachUnpackedRun(dataArrE, bitsE, 0, sizeE, [&](int32 firstA, int32 countA, const int16* qA) {
    const float* w = valuesA + firstA;
    for (int32 i = 0; i < countA; ++i) {
      sum += static_cast<double>(static_cast<float>(qA[i] * scale) * w[i]);
    }
  });
  return static_cast<float>(static_cast<double>(bwdFactorE) * sum);
}
