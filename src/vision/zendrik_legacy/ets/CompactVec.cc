#include "vision/zendrik_legacy/ets/CompactVec.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"

namespace {

const ebs_ClassId& compactVecRow() { return ets_classIdArrG[0x26]; }

constexpr int32 kCompactVecVersion = 100;
constexpr const char* kCompactCreate =
    "void ets_CompactVec::create( const ets_FloatVec& vecA, int32 bitsA )";

// Elements are unpacked in runs of this many (a multiple of every number of
// elements per word), into buffers on the stack.
constexpr int32 kUnpackRun = 256;

// Below this size the products of two compact vectors are summed exactly in
// int64: each is at most 2^30 in magnitude, so every partial sum of the
// element-order double sum stays below 2^53 and is exact as well.
constexpr int32 kExactIntegerSize = 1 << 23;

// The number of words of n elements of b bits.
int64 packedWordCount(int32 bitsA, int32 sizeA) {
  return static_cast<int64>(bitsA) * sizeA / 16 + 1;
}

// countA elements from element firstA (a multiple of kUnpackRun) as
// top-aligned signed 16-bit values q 2^(16 - Bits).
template <int32 Bits>
void unpackTopAligned(const uint16* wordsA, int64 firstA, int32 countA, int32* outA) {
  if (16 % Bits == 0) {
    // Whole elements per word: one word read per group.
    constexpr int32 kPerWord = 16 / Bits;
    const uint16* word = wordsA + firstA / kPerWord;
    for (int32 i = 0; i < countA; i += kPerWord, ++word) {
      uint32 bits = *word;
      int32 group = countA - i < kPerWord ? countA - i : kPerWord;
      for (int32 k = 0; k < group; ++k) {
        outA[i + k] = static_cast<int16>(static_cast<uint16>((bits >> (Bits * k)) << (16 - Bits)));
      }
    }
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
    outA[i] = static_cast<int16>(static_cast<uint16>(raw << (16 - Bits)));
  }
}

typedef void (*UnpackFPtr)(const uint16*, int64, int32, int32*);

// The unpacking loop of a width of 2 .. 16 bits.
UnpackFPtr unpackerOf(int32 bitsA) {
  static const UnpackFPtr unpackersG[17] = {
      nullptr,
      nullptr,
      &unpackTopAligned<2>,
      &unpackTopAligned<3>,
      &unpackTopAligned<4>,
      &unpackTopAligned<5>,
      &unpackTopAligned<6>,
      &unpackTopAligned<7>,
      &unpackTopAligned<8>,
      &unpackTopAligned<9>,
      &unpackTopAligned<10>,
      &unpackTopAligned<11>,
      &unpackTopAligned<12>,
      &unpackTopAligned<13>,
      &unpackTopAligned<14>,
      &unpackTopAligned<15>,
      &unpackTopAligned<16>,
  };
  return unpackersG[bitsA];
}

const uint16* wordsOf(const ebs_ShortArr& arrA) {
  return reinterpret_cast<const uint16*>(arrA.arrPtr());
}

// The sum of the products of the top-aligned integers of two packed vectors
// of sizeA elements, accumulated in Sum (exact for the sizes each caller
// chooses it for).
template <class Sum>
double integerDot(const uint16* aA, int32 bitsAA, const uint16* bA, int32 bitsBA, int32 sizeA) {
  UnpackFPtr unpackA = unpackerOf(bitsAA);
  UnpackFPtr unpackB = unpackerOf(bitsBA);
  int32 a[kUnpackRun];
  int32 b[kUnpackRun];
  Sum sum = 0;
  for (int32 first = 0; first < sizeA; first += kUnpackRun) {
    int32 count = sizeA - first < kUnpackRun ? sizeA - first : kUnpackRun;
    unpackA(aA, first, count, a);
    unpackB(bA, first, count, b);
    for (int32 i = 0; i < count; ++i) sum += static_cast<Sum>(a[i] * b[i]);
  }
  return static_cast<double>(sum);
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
  UnpackFPtr unpack = unpackerOf(bitsE);
  int32 values[kUnpackRun];
  for (int32 first = 0; first < sizeE; first += kUnpackRun) {
    int32 count = sizeE - first < kUnpackRun ? sizeE - first : kUnpackRun;
    unpack(wordsOf(dataArrE), first, count, values);
    for (int32 i = 0; i < count; ++i) vecA[first + i] = static_cast<float>(values[i]) * bwdFactorE;
  }
}

float ets_CompactVec::operator*(const ets_CompactVec& vecA) const {
  if (vecA.sizeE != sizeE) {
    throw ert_Error("%s:\nVectors have different size\n",
                    "float ets_CompactVec::operator*( const ets_CompactVec& vecA )");
  }
  const uint16* own = wordsOf(dataArrE);
  const uint16* other = wordsOf(vecA.dataArrE);
  double sum = sizeE < kExactIntegerSize ? integerDot<int64>(own, bitsE, other, vecA.bitsE, sizeE)
                                         : integerDot<double>(own, bitsE, other, vecA.bitsE, sizeE);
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
  UnpackFPtr unpack = unpackerOf(bitsE);
  int32 values[kUnpackRun];
  double sum = 0.0;
  for (int32 first = 0; first < sizeE; first += kUnpackRun) {
    int32 count = sizeE - first < kUnpackRun ? sizeE - first : kUnpackRun;
    unpack(wordsOf(dataArrE), first, count, values);
    const float* w = valuesA + first;
    for (int32 i = 0; i < count; ++i)
      sum += static_cast<double>(static_cast<float>(values[i]) * w[i]);
  }
  return static_cast<float>(static_cast<double>(bwdFactorE) * sum);
}
