/*
 * Implements the quantiser declared in Quantizer.h. map checks the exponent, runs the optional
 * vector map into the mutable work vector and sizes the cue. Only after that does it check
 * thresholds and indices, then packs each value's level, found by the binary search in level, into
 * the data words. read stores every field straight into the members, so a quantiser read from a
 * stream is checked only when map runs. qtm is the checked public entry to the same search.
 */
#include "vision/zendrik_legacy/vqc/Quantizer.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"
#include "vision/zendrik_legacy/vqc/ClassRegistry.h"

namespace {

// Written as the record version, shown as 1.00 in text records.
constexpr int32 kQuantizerVersion = 100;
// One bit per value at least; at 16 bits a value has 2^16 - 1 = 65535 thresholds and two values
// fill a word.
constexpr int32 kMinExp = 1;
constexpr int32 kMaxExp = 16;

const char* const kMapFunction =
    "void vqc_Quantizer::map( const ets_FloatVec& fVecA, vqc_Cue& cueA ) const";

const ebs_ClassId& quantizerRow() { return vqc_classIdArrG[4]; }
const ebs_ClassId& vectorMapRow() { return ets_classIdArrG[0x23]; }

// Shared by qtm and map, which both call it before any threshold is read or the cue is touched.
void checkExp(int32 expA, const char* functionA) {
  if (expA < kMinExp || expA > kMaxExp) {
    throw ert_Error("%s:\nqtmExpE (%i) out of range [%i, %i]", functionA, expA, kMinExp, kMaxExp);
  }
}

// The binary search of qtm for a valid exponent.
inline int32 level(float xA, const float* thrA, int32 expA) {
  // Starts at 2^e - 1 (every threshold reached) and takes off each halving step while the
  // threshold just below the current count lies above xA, so the result is the count of thresholds
  // <= xA. Example e = 2, thresholds 0.5, 1.5, 2.5, xA = 1: start 3; thr[1] = 1.5 > 1 gives 1;
  // thr[0] = 0.5 is not above 1, result 1. A NaN fails every comparison and stays at 2^e - 1;
  // indices read stay in 0 .. 2^e - 2.
  int32 result = (1 << expA) - 1;
  for (int32 step = 1 << (expA - 1); step >= 1; step >>= 1) {
    if (thrA[result - step] > xA) result -= step;
  }
  return result;
}

}  // namespace

// Starts from qtmExpE 0 and an empty work vector, then copies the parameters through operator=.
vqc_Quantizer::vqc_Quantizer(const vqc_Quantizer& quantizerA)
    : ert_RefCounter(), ebs_Object(quantizerA), qtmExpE(0) {
  *this = quantizerA;
}

vqc_Quantizer::vqc_Quantizer(const ebs_Object& objectA) : vqc_Quantizer() { *this = objectA; }

ebs_Object& vqc_Quantizer::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, quantizerRow(),
                      "ebs_Object& vqc_Quantizer::operator=( const ebs_Object& objectA ) ");
}

vqc_Quantizer& vqc_Quantizer::operator=(const vqc_Quantizer& quantizerA) {
  vecMapE = quantizerA.vecMapE;
  qtmExpE = quantizerA.qtmExpE;
  idxArrE = quantizerA.idxArrE;
  thrArrE = quantizerA.thrArrE;
  return *this;
}

bool vqc_Quantizer::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(quantizerRow());
}

const ebs_ClassId& vqc_Quantizer::pid() const { return quantizerRow(); }

esm_OutStream& vqc_Quantizer::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kQuantizerVersion);
  ebs_writeField(outA, "vec map = ", vecMapE);
  ebs_writeField(outA, "qtm exp = ", qtmExpE);
  ebs_writeField(outA, "idx arr = ", idxArrE);
  ebs_writeField(outA, "thr arr = ", thrArrE);
  return outA;
}

// Each field goes straight into its member, so a read that fails midway leaves the earlier fields
// already replaced.
esm_InStream& vqc_Quantizer::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kQuantizerVersion);
  ebs_readField(inA, "vec map =", vecMapE);
  ebs_readField(inA, "qtm exp =", qtmExpE);
  ebs_readField(inA, "idx arr =", idxArrE);
  ebs_readField(inA, "thr arr =", thrArrE);
  return inA;
}

void vqc_Quantizer::init(const ebs_Object* vecMapA, int32 qtmExpA, const ebs_IntArr& idxArrA,
                         const ebs_FloatArr& thrArrA) {
  if (vecMapA == nullptr) {
    vecMapE.free();
  } else {
    vecMapE = *vecMapA;
  }
  qtmExpE = qtmExpA;
  idxArrE = idxArrA;
  thrArrE = thrArrA;
}

int32 vqc_Quantizer::qtm(float xA, const float* thrA, int32 expA) {
  checkExp(expA, "int32 vqc_Quantizer::qtm( float xA, const float* thrA, int32 expA )");
  return level(xA, thrA, expA);
}

void vqc_Quantizer::map(const ets_FloatVec& vecA, vqc_Cue& cueA) const {
  const int32 e = qtmExpE;
  // Checked before anything else, so a refused exponent leaves cueA exactly as it was.
  checkExp(e, kMapFunction);
  const ets_FloatVec* work = &vecA;
  if (!vecMapE.empty()) {
    const ets_VectorMap* vecMap = ebs_objectAs<ets_VectorMap>(*vecMapE.ptr(), vectorMapRow());
    if (vecMap == nullptr) {
      throw ert_Error("%s:\nvecMapE holds '%s', which is no ets_VectorMap", kMapFunction,
                      vecMapE.ptr()->pid().name());
    }
    // The vector map may change the length, so n and the index check below use the mapped vector,
    // not vecA.
    vecMap->map(vecA, workE);
    work = &workE;
  }
  const int32 count = idxArrE.size();
  const int32 packSize = 32 / e;
  // Bits, pack size and zeroed words are set before the remaining checks, so a later refusal
  // leaves the cue with count zero values. cue.size needs the pack size set first. Example e = 3:
  // 10 values per word, 12 values give 2 words.
  cueA.bits(e);
  cueA.packSize(packSize);
  cueA.size(count);
  const int32 n = work->size();
  // An empty mapped vector returns the zero values before thresholds or indices are checked.
  if (n == 0) return;
  const int32 levels = (1 << e) - 1;
  // Each value owns 2^e - 1 thresholds; the product is taken in int64 so a large count times 65535
  // cannot overflow int32.
  if (thrArrE.size() < static_cast<int64>(count) * levels) {
    throw ert_Error("%s:\nthrArrE has incorrect size", kMapFunction);
  }
  const int32* idx = idxArrE.arrPtr();
  for (int32 k = 0; k < count; ++k) {
    // All indices are checked before any word is written, so an index refusal leaves only zero
    // words.
    if (idx[k] < 0 || idx[k] >= n) {
      throw ert_Error("%s:\nidxArrE[%i] = %i lies outside the vector (size %i)", kMapFunction, k,
                      idx[k], n);
    }
  }
  const float* x = work->arrPtr();
  const float* thr = thrArrE.arrPtr();
  int32* data = cueA.data().arrPtr();
  for (int32 first = 0; first < count; first += packSize) {
    // The last word may hold fewer than packSize values; its upper bits stay 0.
    const int32 last = count - first < packSize ? count : first + packSize;
    uint32 word = 0;
    for (int32 k = first; k < last; ++k) {
      uint32 value = static_cast<uint32>(level(x[idx[k]], thr + static_cast<int64>(k) * levels, e));
      // Value k sits at bit e * (k - first) of its word, lowest bits first; for e = 3 the ten
      // values of a word use bits 0 to 29.
      word |= value << (e * (k - first));
    }
    data[first / packSize] = static_cast<int32>(word);
  }
}

// A fresh default cue, so format id, inv norm and image stamp keep the vqc_Cue defaults.
vqc_Cue vqc_Quantizer::operator()(const ets_FloatVec& vecA) const {
  vqc_Cue cue;
  map(vecA, cue);
  return cue;
}
