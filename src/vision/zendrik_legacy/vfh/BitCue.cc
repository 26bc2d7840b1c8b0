/*
 * Implements bit-vector cues. vfh_BitCue turns a float vector into packed sign bits and scores
 * another bit cue by its fraction of equal bits. vfh_BitVecArrCue keeps many such vectors in
 * equal-width word blocks, built from a vfr_SivCue whose parts are all bit cues, and scores by a
 * weighted sum of per-vector equal-bit fractions passed through evc_fastFermi. exportArr flattens
 * that cue into a word template, and vfh_BitVecArrCueRelator compares two templates directly after
 * checking every header field. Reads and conversions run their checks before any member is
 * assigned.
 */
#include "vision/zendrik_legacy/vfh/BitCue.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/evc/FastFermi.h"
#include "vision/zendrik_legacy/vfh/BitErrCount.h"
#include "vision/zendrik_legacy/vfh/ClassRows.h"
#include "vision/zendrik_legacy/vfr/SivCue.h"

namespace {

constexpr int32 kBitCueVersion = 100;
constexpr int32 kBitVecArrVersion = 100;
constexpr int32 kBitVecRelatorVersion = 100;
// Words in a packed template besides the weights and data: header words 0 to 7 plus the trailing
// check word.
constexpr int32 kBitVecHeaderWords = 9;

// Function signatures used as the first line of each error message, naming where it was raised.
constexpr const char* kBitCueSim = "float vfh_BitCue::sim( const evc_Cue& cueA ) const";
constexpr const char* kBitCueRead = "esm_InStream& vfh_BitCue::read( esm_InStream& inA )";
constexpr const char* kBitVecAssign =
    "ebs_Object& vfh_BitVecArrCue::operator=( const ebs_Object& objectA )";
constexpr const char* kBitVecSim = "float vfh_BitVecArrCue::sim( const evc_Cue& cueA ) const";
constexpr const char* kBitVecRead = "esm_InStream& vfh_BitVecArrCue::read( esm_InStream& inA )";
constexpr const char* kBitVecExport =
    "int32 vfh_BitVecArrCue::exportArr( uint32* arrA, int32 arrSizeA ) const";
constexpr const char* kBitVecPackedSim =
    "float vfh_BitVecArrCueRelator::sim( const uint32* arr1A, int32 size1A, const uint32* arr2A, "
    "int32 size2A ) const";

// Reinterprets the int array's storage as unsigned words for bit counting and export, without
// copying.
const uint32* dataWords(const ebs_IntArr& arrA) {
  return reinterpret_cast<const uint32*>(arrA.arrPtr());
}

// valueA truncated towards zero into a template word; NaN and values beyond
// the int32 range are refused.
uint32 templateWord(double valueA, const char* whatA) {
  // The negated test also refuses NaN. The bounds lie one past each int32 end, so -2147483648.9
  // passes and truncates to INT32_MIN, while 2147483648.0 is refused.
  if (!(valueA > -2147483649.0 && valueA < 2147483648.0)) {
    throw ert_Error("%s:\n%s (%g) does not fit a template word", kBitVecExport, whatA, valueA);
  }
  return static_cast<uint32>(static_cast<int32>(valueA));
}

}  // namespace

// ---------------------------------------------------------------------------
// vfh_BitCue

vfh_BitCue::vfh_BitCue(const vfh_BitCue& cueA) : ert_RefCounter(), evc_Cue(cueA), sizeE(0) {
  *this = cueA;
}

// Delegates to the default constructor first, so the assignment below can take the float-array
// path on a zero-sized cue.
vfh_BitCue::vfh_BitCue(const ebs_Object& objectA) : vfh_BitCue() { *this = objectA; }

ebs_Object& vfh_BitCue::operator=(const ebs_Object& objectA) {
  // An exact bit cue is copied. Any float array (or derived class) is converted with create(). Any
  // other class goes to ebs_refuseConversion.
  if (const vfh_BitCue* cue = ebs_objectAs<vfh_BitCue>(objectA, vfh_bitCueRow())) {
    return *this = *cue;
  }
  if (const ebs_FloatArr* values = ebs_objectAs<ebs_FloatArr>(objectA, vfh_floatArrRow())) {
    create(*values);
    return *this;
  }
  ebs_refuseConversion("ebs_Object& vfh_BitCue::operator=( const ebs_Object& objectA ) ",
                       objectA.pid(), pid());
}

evc_Cue& vfh_BitCue::operator=(const evc_Cue& cueA) {
  // Routes through the ebs_Object assignment, so a cue of another class meets the same class
  // checks.
  operator=(static_cast<const ebs_Object&>(cueA));
  return *this;
}

vfh_BitCue& vfh_BitCue::operator=(const vfh_BitCue& cueA) {
  // Self-assignment returns early.
  if (this == &cueA) return *this;
  sizeE = cueA.sizeE;
  bitArrE = cueA.bitArrE;
  return *this;
}

const ebs_ClassId& vfh_BitCue::pid() const { return vfh_bitCueRow(); }

esm_OutStream& vfh_BitCue::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kBitCueVersion);
  ebs_writeField(outA, "size =    ", sizeE);
  ebs_writeField(outA, "bit arr = ", bitArrE);
  return outA;
}

esm_InStream& vfh_BitCue::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kBitCueVersion);
  int32 size = 0;
  ebs_IntArr bits;
  ebs_readField(inA, "size =", size);
  ebs_readField(inA, "bit arr =", bits);
  // Example: size 40 needs two words, so a one-word array is refused here and the cue keeps its
  // old contents, because the fields were read into locals.
  if (size < 0 || bits.size() < vfh_bitWords(size)) {
    throw ert_Error("%s:\nsize %i does not match %i words", kBitCueRead, size, bits.size());
  }
  sizeE = size;
  bitArrE = bits;
  return inA;
}

void vfh_BitCue::free() {
  bitArrE.free();
  sizeE = 0;
}

void vfh_BitCue::create(const ebs_FloatArr& valuesA) {
  const int32 n = valuesA.size();
  // Sizes the array to the words n bits need and zeroes all of them, so padding bits past n stay
  // 0. Two cues of the same size therefore never differ in the padding of their last word.
  bitArrE.size(vfh_bitWords(n), false);
  for (int32 w = 0; w < bitArrE.size(); ++w) bitArrE[w] = 0;
  uint32* words = reinterpret_cast<uint32*>(bitArrE.arrPtr());
  for (int32 i = 0; i < n; ++i) {
    // Bit i goes to word i >> 5 at position i & 31. Example: i = 37 lands in word 1, bit 5. Only
    // strictly positive values set a bit, so 0 and NaN leave it clear.
    if (valuesA[i] > 0.0f) words[i >> 5] |= 1u << (i & 31);
  }
  sizeE = n;
}

float vfh_BitCue::sim(const evc_Cue& cueA) const {
  const vfh_BitCue* other = ebs_objectAs<vfh_BitCue>(cueA, vfh_bitCueRow());
  if (other == nullptr) ebs_refuseConversion(kBitCueSim, cueA.pid(), pid());
  // Compares over the smaller size. An empty cue on either side returns 0 instead of dividing by
  // zero.
  const int32 n = sizeE < other->sizeE ? sizeE : other->sizeE;
  if (n <= 0) return 0.0f;
  const int32 words = vfh_bitWords(n);
  // Both arrays must hold the words the compared bits need before they are read as raw words.
  if (bitArrE.size() < words || other->bitArrE.size() < words) {
    throw ert_Error("%s:\nbit arrays are shorter than their sizes", kBitCueSim);
  }
  // d counts the differing bits. Example: n = 10 with d = 3 gives (10 - 3) / 10 = 0.7.
  const uint32 d = vfh_bitErrCountX(wordPtr(), other->wordPtr(), words);
  return static_cast<float>(n - static_cast<int32>(d)) / static_cast<float>(n);
}

// ---------------------------------------------------------------------------
// vfh_BitVecArrCue

vfh_BitVecArrCue::vfh_BitVecArrCue()
    : sizeE(0), subSizeE(0), blockSizeE(0), fermiCenterE(0.0f), fermiFactorE(0.0f) {}

// Members start at zero, and the assignment below then copies every field.
vfh_BitVecArrCue::vfh_BitVecArrCue(const vfh_BitVecArrCue& cueA)
    : ert_RefCounter(),
      evc_Cue(cueA),
      sizeE(0),
      subSizeE(0),
      blockSizeE(0),
      fermiCenterE(0.0f),
      fermiFactorE(0.0f) {
  *this = cueA;
}

vfh_BitVecArrCue::vfh_BitVecArrCue(const ebs_Object& objectA) : vfh_BitVecArrCue() {
  *this = objectA;
}

ebs_Object& vfh_BitVecArrCue::operator=(const ebs_Object& objectA) {
  // An exact vfh_BitVecArrCue is copied. Anything else whose class id matches vfr_SivCue is
  // converted, and every other class raises ert_Error.
  if (const vfh_BitVecArrCue* cue = ebs_objectAs<vfh_BitVecArrCue>(objectA, vfh_bitVecArrCueRow())) {
    return *this = *cue;
  }
  if (objectA.pid().is(vfh_sivCueRow())) {
    convert(objectA);
    return *this;
  }
  throw ert_Error("%s:\ncannot convert class '%s&' into '%s&'", kBitVecAssign, objectA.pid().name(),
                  pid().name());
}

// Every check runs before any member is assigned, so a refused vfr_SivCue leaves this cue
// unchanged.
void vfh_BitVecArrCue::convert(const ebs_Object& sivCueA) {
  const vfr_SivCue& siv = dynamic_cast<const vfr_SivCue&>(sivCueA);
  const int32 n = siv.vecArrE.size();
  if (n == 0) throw ert_Error("%s:\nobjectA (vfr_SivCue) contains no cues", kBitVecAssign);
  if (siv.wgtArrE.size() != n) {
    throw ert_Error("%s:\nobjectA (vfr_SivCue) inconsistent weight array", kBitVecAssign);
  }
  for (int32 i = 0; i < n; ++i) {
    const ebs_Object* part = siv.vecArrE[i].ptr();
    // Each part must be present and a bit cue before any of the dynamic_casts below run.
    if (part == nullptr || ebs_objectAs<vfh_BitCue>(*part, vfh_bitCueRow()) == nullptr) {
      throw ert_Error("%s:\nobjectA (vfr_SivCue) contains unhandled cues (vfh_BitCue expected)",
                      kBitVecAssign);
    }
  }
  const vfh_BitCue& first = dynamic_cast<const vfh_BitCue&>(*siv.vecArrE[0].ptr());
  // The block width is the first part's word count, not its bit count. Every other part must match
  // both its bit size and this word count.
  const int32 block = first.bitArrE.size();
  for (int32 i = 1; i < n; ++i) {
    const vfh_BitCue& part = dynamic_cast<const vfh_BitCue&>(*siv.vecArrE[i].ptr());
    if (part.sizeE != first.sizeE) {
      throw ert_Error("%s:\nobjectA (vfr_SivCue) sub-cues have no uniform size", kBitVecAssign);
    }
    if (part.bitArrE.size() != block) {
      throw ert_Error("%s:\nobjectA (vfr_SivCue) sub-cues have no uniform block size", kBitVecAssign);
    }
  }
  // Keeps n * block data words plus n weights plus the header and check words within int32, so
  // exportArrSize() cannot overflow.
  if (int64(n) * block > 0x7FFFFFFF - kBitVecHeaderWords - n) {
    throw ert_Error("%s:\nobjectA (vfr_SivCue) holds too many bits", kBitVecAssign);
  }
  ebs_IntArr data;
  // Vector i occupies words i * block to i * block + block - 1. Example: with block 2, vector 3
  // sits in words 6 and 7.
  data.size(n * block, false);
  for (int32 i = 0; i < n; ++i) {
    const vfh_BitCue& part = dynamic_cast<const vfh_BitCue&>(*siv.vecArrE[i].ptr());
    for (int32 w = 0; w < block; ++w) data[i * block + w] = part.bitArrE[w];
  }
  // Only now are members assigned, after every check has passed.
  sizeE = n;
  subSizeE = first.sizeE;
  blockSizeE = block;
  fermiCenterE = siv.fermiCenterE;
  fermiFactorE = siv.fermiFactorE;
  wgtArrE = siv.wgtArrE;
  dataE = data;
}

evc_Cue& vfh_BitVecArrCue::operator=(const evc_Cue& cueA) {
  operator=(static_cast<const ebs_Object&>(cueA));
  return *this;
}

vfh_BitVecArrCue& vfh_BitVecArrCue::operator=(const vfh_BitVecArrCue& cueA) {
  if (this == &cueA) return *this;
  sizeE = cueA.sizeE;
  subSizeE = cueA.subSizeE;
  blockSizeE = cueA.blockSizeE;
  fermiCenterE = cueA.fermiCenterE;
  fermiFactorE = cueA.fermiFactorE;
  wgtArrE = cueA.wgtArrE;
  dataE = cueA.dataE;
  return *this;
}

const ebs_ClassId& vfh_BitVecArrCue::pid() const { return vfh_bitVecArrCueRow(); }

esm_OutStream& vfh_BitVecArrCue::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kBitVecArrVersion);
  ebs_writeField(outA, "size =         ", sizeE);
  ebs_writeField(outA, "sub size =     ", subSizeE);
  ebs_writeField(outA, "block size =   ", blockSizeE);
  ebs_writeField(outA, "fermi center = ", fermiCenterE);
  ebs_writeField(outA, "fermi factor = ", fermiFactorE);
  ebs_writeField(outA, "wgt arr =      ", wgtArrE);
  ebs_writeField(outA, "data =         ", dataE);
  return outA;
}

esm_InStream& vfh_BitVecArrCue::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kBitVecArrVersion);
  // Reads into a temporary so that the sign check runs before this cue changes. Array lengths are
  // checked later, by sim and exportArr.
  vfh_BitVecArrCue in;
  ebs_readField(inA, "size =", in.sizeE);
  ebs_readField(inA, "sub size =", in.subSizeE);
  ebs_readField(inA, "block size =", in.blockSizeE);
  ebs_readField(inA, "fermi center =", in.fermiCenterE);
  ebs_readField(inA, "fermi factor =", in.fermiFactorE);
  ebs_readField(inA, "wgt arr =", in.wgtArrE);
  ebs_readField(inA, "data =", in.dataE);
  if (in.sizeE < 0 || in.subSizeE < 0 || in.blockSizeE < 0) {
    throw ert_Error("%s:\nnegative size (%i), sub size (%i) or block size (%i)", kBitVecRead, in.sizeE,
                    in.subSizeE, in.blockSizeE);
  }
  *this = in;
  return inA;
}

// Example: 3 vectors with 6 data words give 3 + 6 + 9 = 18 words.
int32 vfh_BitVecArrCue::exportArrSize() const { return sizeE + dataE.size() + kBitVecHeaderWords; }

int32 vfh_BitVecArrCue::exportArr(uint32* arrA, int32 arrSizeA) const {
  const int32 words = exportArrSize();
  // Every check, including the conversion of all weights, runs before arrA is written.
  if (arrSizeA < words) throw ert_Error("%s:\narrSizeA < exportArrSize()", kBitVecExport);
  if (sizeE < 0 || wgtArrE.size() < sizeE) {
    throw ert_Error("%s:\n%i weights for %i vectors", kBitVecExport, wgtArrE.size(), sizeE);
  }
  // What the packed comparison would refuse is not written: data shorter
  // than its vectors, or blocks narrower than the vectors' bits.
  if (subSizeE < 0 || blockSizeE < 0 || dataE.size() < int64(sizeE) * blockSizeE) {
    throw ert_Error("%s:\n dataE is inconsistent", kBitVecExport);
  }
  if (vfh_bitWords(subSizeE) > blockSizeE) throw ert_Error("%s:\nsize32 > blockSize", kBitVecExport);
  // Center, factor and every weight are converted once before writing, so a value that does not
  // fit raises before arrA changes. The weights are converted again while they are written.
  const uint32 center = templateWord(static_cast<double>(fermiCenterE) * 65636.0, "fermi center");
  const uint32 factor = templateWord(static_cast<double>(fermiFactorE) * 65636.0, "fermi factor");
  for (int32 i = 0; i < sizeE; ++i) {
    templateWord(static_cast<double>(wgtArrE[i]) * 1073741824.0, "weight");
  }
  // Word 0 holds the length in bytes. Example: 18 words give 72.
  arrA[0] = static_cast<uint32>(words) * 4u;
  arrA[1] = pid().id();
  arrA[2] = 0;
  arrA[3] = static_cast<uint32>(sizeE);
  arrA[4] = static_cast<uint32>(subSizeE);
  arrA[5] = static_cast<uint32>(blockSizeE);
  arrA[6] = center;
  arrA[7] = factor;
  int32 k = 8;
  // Weights fill words 8 to 8 + sizeE - 1.
  for (int32 i = 0; i < sizeE; ++i) {
    arrA[k++] = templateWord(static_cast<double>(wgtArrE[i]) * 1073741824.0, "weight");
  }
  const uint32* data = dataWords(dataE);
  // All of dataE is copied, including any words past size x block size, which matches
  // exportArrSize().
  for (int32 i = 0; i < dataE.size(); ++i) arrA[k++] = data[i];
  // k here equals words - 1, so the check word goes in the last slot. Because x + ~x is all ones,
  // the 32-bit sum of all words comes to 0xFFFFFFFF.
  uint32 sum = 0;
  for (int32 i = 0; i < k; ++i) sum += arrA[i];
  arrA[k] = ~sum;
  return words;
}

// Compares whole words, ceil(bitsA / 32) of them. Example: bitsA = 40 reads two words and divides
// by 40.
float vfh_BitVecArrCue::sim(const uint32* aA, const uint32* bA, int32 bitsA) {
  if (bitsA <= 0) return 0.0f;
  const uint32 d = vfh_bitErrCount(aA, bA, vfh_bitWords(bitsA));
  return static_cast<float>(bitsA - static_cast<int32>(d)) / static_cast<float>(bitsA);
}

float vfh_BitVecArrCue::sim(const evc_Cue& cueA) const {
  const vfh_BitVecArrCue* other = ebs_objectAs<vfh_BitVecArrCue>(cueA, vfh_bitVecArrCueRow());
  if (other == nullptr) {
    throw ert_Error("%s:\n cueA (%s) must be vfh_BitVecArrCue", kBitVecSim, cueA.pid().name());
  }
  // Both cues must have vectors of the same bit size.
  if (subSizeE != other->subSizeE) throw ert_Error("%s:\n sub size of both cues differ", kBitVecSim);
  // Both data arrays are read at this cue's block offsets, so both must hold at least this cue's
  // size x block size words.
  const int64 needed = int64(sizeE) * blockSizeE;
  if (sizeE < 0 || blockSizeE < 0 || dataE.size() < needed) {
    throw ert_Error("%s:\n dataE is inconsistent", kBitVecSim);
  }
  if (other->dataE.size() < needed) throw ert_Error("%s:\n cueL.dataE is inconsistent", kBitVecSim);
  if (vfh_bitWords(subSizeE) > blockSizeE) {
    throw ert_Error("%s:\nsize32 > blockSize", kBitVecSim);
  }
  // Sums over the smaller vector count, using this cue's weights, which must cover that count.
  const int32 n = sizeE < other->sizeE ? sizeE : other->sizeE;
  if (wgtArrE.size() < n) throw ert_Error("%s:\n wgtArrE is inconsistent", kBitVecSim);
  const uint32* mine = dataWords(dataE);
  const uint32* theirs = dataWords(other->dataE);
  float s = 0.0f;
  for (int32 i = 0; i < n; ++i) {
    // Vector i starts at word i * blockSizeE. Only its first subSizeE bits count toward the
    // denominator.
    s += wgtArrE[i] * sim(mine + i * blockSizeE, theirs + i * blockSizeE, subSizeE);
  }
  // Example: s = 0.8, center 0.5 and factor 10 pass 3.0 to evc_fastFermi.
  return evc_fastFermi((s - fermiCenterE) * fermiFactorE);
}

// ---------------------------------------------------------------------------
// vfh_BitVecArrCueRelator

ebs_Object& vfh_BitVecArrCueRelator::operator=(const ebs_Object& objectA) {
  // The relator has no fields, so assignment only checks the class.
  return ebs_assignAs(
      *this, objectA, vfh_bitVecArrCueRelatorRow(),
      "ebs_Object& vfh_BitVecArrCueRelator::operator=( const ebs_Object& objectA ) ");
}

evc_Relator& vfh_BitVecArrCueRelator::operator=(const evc_Relator& relatorA) {
  operator=(static_cast<const ebs_Object&>(relatorA));
  return *this;
}

const ebs_ClassId& vfh_BitVecArrCueRelator::pid() const { return vfh_bitVecArrCueRelatorRow(); }

esm_OutStream& vfh_BitVecArrCueRelator::write(esm_OutStream& outA) const {
  // The record is the version header alone.
  ebs_writeShortHeader(outA, *this, kBitVecRelatorVersion);
  return outA;
}

esm_InStream& vfh_BitVecArrCueRelator::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kBitVecRelatorVersion);
  return inA;
}

float vfh_BitVecArrCueRelator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  // Delegates to the first cue, so cue1A's class decides how the comparison works and which checks
  // apply.
  return cue1A.sim(cue2A);
}

float vfh_BitVecArrCueRelator::sim(const uint32* arr1A, int32 size1A, const uint32* arr2A,
                                   int32 size2A) const {
  // Requires both arrays and at least the two words read next.
  if (arr1A == nullptr || arr2A == nullptr || size1A < 2 || size2A < 2) {
    throw ert_Error("%s:\ninconsistent cue data", kBitVecPackedSim);
  }
  // Both templates must state the same byte length and carry the vfh_BitVecArrCue class id.
  if (arr1A[0] != arr2A[0]) throw ert_Error("%s:\ncues have different size", kBitVecPackedSim);
  if (arr1A[1] != vfh_bitVecArrCueRow().id()) {
    throw ert_Error("%s:\ncues have incorrect class id", kBitVecPackedSim);
  }
  if (arr1A[1] != arr2A[1]) throw ert_Error("%s:\ncues have different class ids", kBitVecPackedSim);
  // The stated length must hold the header and lie inside both arrays.
  const int64 words = arr1A[0] / 4;
  // words = byte length / 4, rounded down. The header must fit, and the stated length must not
  // exceed either given word count.
  if (words < kBitVecHeaderWords || words > size1A || words > size2A) {
    throw ert_Error("%s:\ninconsistent cue data", kBitVecPackedSim);
  }
  // Every remaining header field must match exactly, which is why the first template's weights,
  // center and factor stand for both.
  if (arr1A[2] != arr2A[2]) throw ert_Error("%s:\ncues have different format ids", kBitVecPackedSim);
  if (arr1A[3] != arr2A[3]) throw ert_Error("%s:\ncues have different size values", kBitVecPackedSim);
  if (arr1A[4] != arr2A[4]) throw ert_Error("%s:\ncues have different sub size values", kBitVecPackedSim);
  if (arr1A[5] != arr2A[5]) {
    throw ert_Error("%s:\ncues have different block size values", kBitVecPackedSim);
  }
  if (arr1A[6] != arr2A[6]) {
    throw ert_Error("%s:\ncues have different fermi center values", kBitVecPackedSim);
  }
  if (arr1A[7] != arr2A[7]) {
    throw ert_Error("%s:\ncues have different fermi factor values", kBitVecPackedSim);
  }
  const int32 size = static_cast<int32>(arr1A[3]);
  const int32 subSize = static_cast<int32>(arr1A[4]);
  const int32 blockSize = static_cast<int32>(arr1A[5]);
  // Example: size 3 and block 2 need 9 + 3 + 6 = 18 words within the stated length. int64 keeps
  // size x block from overflowing.
  if (size < 0 || subSize < 0 || blockSize < 0 ||
      kBitVecHeaderWords + int64(size) + int64(size) * blockSize > words) {
    throw ert_Error("%s:\ninconsistent cue data", kBitVecPackedSim);
  }
  if (vfh_bitWords(subSize) > blockSize) {
    throw ert_Error("%s:\nsize32 > blockSize", kBitVecPackedSim);
  }
  // Data starts after the 8 header words and the size weights.
  const uint32* data1 = arr1A + 8 + size;
  const uint32* data2 = arr2A + 8 + size;
  float s = 0.0f;
  for (int32 i = 0; i < size; ++i) {
    // Each weight is read back as a signed int32 and scaled by 2^-30 only after the sum.
    const float weight = static_cast<float>(static_cast<int32>(arr1A[8 + i]));
    s += weight * vfh_BitVecArrCue::sim(data1 + i * blockSize, data2 + i * blockSize, subSize);
  }
  s *= 1.0f / 1073741824.0f;
  // Center and factor are read back as signed words at scale 2^-16.
  const float center = static_cast<float>(static_cast<int32>(arr1A[6])) * (1.0f / 65536.0f);
  const float factor = static_cast<float>(static_cast<int32>(arr1A[7])) * (1.0f / 65536.0f);
  return evc_fastFermi((s - center) * factor);
}
