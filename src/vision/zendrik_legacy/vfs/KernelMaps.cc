/*
 * Four vector and scalar maps used in feature-space mapping. vfs_KernelMap weights each member map
 * by a kernel between the (optionally pre-mapped) input and that member's centre, then either adds
 * the weighted outputs or puts them one after another. vfs_KernelScalarMap is one kernel value
 * against a fixed vector. vfs_LdpMap projects onto a set of directions with optional per-direction
 * weights. vfs_Hist2DScalarMap looks up a byte table at two clamped projections. Every held object
 * is checked against its required class, through vfs_heldAs and vfs_requiredAs, each time a map is
 * applied.
 */
#include "vision/zendrik_legacy/vfs/KernelMaps.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/AssignOwn.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/InnerProduct.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/ets/CompactVec.h"
#include "vision/zendrik_legacy/vfs/ClassRegistry.h"
#include "vision/zendrik_legacy/vfs/HeldObject.h"

namespace {

// The kernel and histogram maps share this version; the LDP map has its own, and its read depends
// on it.
constexpr int32 kKernelMapVersion = 100;
constexpr int32 kLdpVersion = 103;

const ebs_ClassId& floatVecRow() { return ets_classIdArrG[0x14]; }
const ebs_ClassId& compactVecRow() { return ets_classIdArrG[0x26]; }

// Used as the function part of every error message raised by the two vector maps.
const char* const kKernelMap =
    "const ets_VectorMap& vfs_KernelMap::map( const ets_FloatVec& inVecA, ets_FloatVec& outVecA ) "
    "const";
const char* const kLdpMap =
    "const ets_VectorMap& vfs_LdpMap::map( const ets_FloatVec& inVecA, ets_FloatVec& outVecA ) "
    "const";

// An element of "vec arr" of vfs_LdpMap as a float vector (expanded into
// scratchA when compact), or null for another class.
const ets_FloatVec* direction(const ebs_ObjectRef& refA, ets_FloatVec& scratchA) {
  // An element that is neither a float vector nor a compact vector gives null, and map skips it.
  if (refA.empty()) return nullptr;
  if (const ets_FloatVec* vec = ebs_objectAs<ets_FloatVec>(*refA.ptr(), floatVecRow())) return vec;
  if (const ets_CompactVec* vec = ebs_objectAs<ets_CompactVec>(*refA.ptr(), compactVecRow())) {
    // Compact elements are expanded into the caller's buffer, so the pointer returned stays valid
    // only until the next call with that buffer.
    vec->exportIt(scratchA);
    return &scratchA;
  }
  return nullptr;
}

// valueA clamped to [0, 1]; a NaN gives 0 (the first bin).
float clampToUnit(float valueA) { return valueA > 1.0f ? 1.0f : (valueA >= 0.0f ? valueA : 0.0f); }

}  // namespace

// ---------------------------------------------------------------------------
// vfs_KernelMap

vfs_KernelMap& vfs_KernelMap::operator=(const vfs_KernelMap& mapA) {
  ets_VectorMap::operator=(mapA);
  vecArrE = mapA.vecArrE;
  kernelArrE = mapA.kernelArrE;
  mapArrE = mapA.mapArrE;
  sphericE = mapA.sphericE;
  additiveE = mapA.additiveE;
  mainPreMapE = mapA.mainPreMapE;
  weightPreMapE = mapA.weightPreMapE;
  fixedMapE = mapA.fixedMapE;
  fixedWeightE = mapA.fixedWeightE;
  bypassWeightE = mapA.bypassWeightE;
  return *this;
}

ebs_Object& vfs_KernelMap::operator=(const ebs_Object& objectA) {
  return ebs_assignOwn(*this, objectA);
}

ets_VectorMap& vfs_KernelMap::operator=(const ets_VectorMap& mapA) {
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

const ebs_ClassId& vfs_KernelMap::pid() const { return vfs_classIdArrG[0x04]; }

esm_OutStream& vfs_KernelMap::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kKernelMapVersion);
  ebs_writeField(outA, "vec arr = ", vecArrE);
  ebs_writeField(outA, "kernel arr = ", kernelArrE);
  ebs_writeField(outA, "map arr = ", mapArrE);
  ebs_writeField(outA, "spheric = ", sphericE);
  ebs_writeField(outA, "additive = ", additiveE);
  ebs_writeField(outA, "main pre map = ", mainPreMapE);
  ebs_writeField(outA, "weight pre map = ", weightPreMapE);
  ebs_writeField(outA, "fixed map = ", fixedMapE);
  ebs_writeField(outA, "fixed weight = ", fixedWeightE);
  ebs_writeField(outA, "bypass weight = ", bypassWeightE);
  return outA;
}

esm_InStream& vfs_KernelMap::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kKernelMapVersion);
  ebs_readField(inA, "vec arr =", vecArrE);
  ebs_readField(inA, "kernel arr =", kernelArrE);
  ebs_readField(inA, "map arr =", mapArrE);
  ebs_readField(inA, "spheric =", sphericE);
  ebs_readField(inA, "additive =", additiveE);
  ebs_readField(inA, "main pre map =", mainPreMapE);
  ebs_readField(inA, "weight pre map =", weightPreMapE);
  ebs_readField(inA, "fixed map =", fixedMapE);
  ebs_readField(inA, "fixed weight =", fixedWeightE);
  ebs_readField(inA, "bypass weight =", bypassWeightE);
  return inA;
}

// Only the three arrays are emptied; the pre maps, the fixed map and the flags are kept.
void vfs_KernelMap::free() {
  vecArrE.free();
  kernelArrE.free();
  mapArrE.free();
}

// The centre is appended at the same index as its map, which keeps vec arr and map arr in step.
void vfs_KernelMap::add(const ets_VectorMap& mapA, const ets_FloatVec& centreA) {
  mapArrE.add() = static_cast<const ebs_Object&>(mapA);
  int32 count = vecArrE.size();
  vecArrE.size(count + 1, true);
  vecArrE[count] = centreA;
}

void vfs_KernelMap::addKernel(const ets_ScalarRelation& kernelA) {
  kernelArrE.add() = static_cast<const ebs_Object&>(kernelA);
}

void vfs_KernelMap::mainPreMap(const ets_VectorMap* mapPtrA) {
  // A null pointer drops the held map, so map then uses the input unchanged.
  vfs_holdClone(mainPreMapE, mapPtrA);
}

void vfs_KernelMap::weightPreMap(const ets_VectorMap* mapPtrA) {
  vfs_holdClone(weightPreMapE, mapPtrA);
}

void vfs_KernelMap::fixedMap(const ets_VectorMap* mapPtrA, float weightA) {
  vfs_holdClone(fixedMapE, mapPtrA);
  fixedWeightE = weightA;
}

const ets_VectorMap& vfs_KernelMap::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  const int32 members = mapArrE.size();
  const int32 kernels = kernelArrE.size();
  // All checks come before any output is written, so a map that fails leaves outA as it was.
  if (members > 0 && kernels == 0)
    throw ert_Error("%s:\nno kernel for %i maps", kKernelMap, members);
  if (vecArrE.size() < members) {
    throw ert_Error("%s:\n'vec arr' has %i centres for %i maps", kKernelMap, vecArrE.size(),
                    members);
  }
  // Also checks kernels beyond the member count, so any bad entry fails even if it is never used.
  for (int32 i = 0; i < kernels; ++i) {
    vfs_requiredAs<ets_ScalarRelation>(kernelArrE[i], vfs_scalarRelationRow(), kKernelMap,
                                       "kernel arr");
  }
  for (int32 i = 0; i < members; ++i) {
    vfs_requiredAs<ets_VectorMap>(mapArrE[i], vfs_vectorMapRow(), kKernelMap, "map arr");
  }
  const ets_VectorMap* weightPre =
      vfs_heldAs<ets_VectorMap>(weightPreMapE, vfs_vectorMapRow(), kKernelMap, "weight pre map");
  const ets_VectorMap* mainPre =
      vfs_heldAs<ets_VectorMap>(mainPreMapE, vfs_vectorMapRow(), kKernelMap, "main pre map");
  const ets_VectorMap* fixed =
      vfs_heldAs<ets_VectorMap>(fixedMapE, vfs_vectorMapRow(), kKernelMap, "fixed map");

  ets_FloatVec weightInput;
  if (weightPre != nullptr) weightPre->map(inA, weightInput);
  // The kernels see the weight-pre-mapped input, while the member maps below see the
  // main-pre-mapped input.
  const ets_FloatVec& u = weightPre != nullptr ? weightInput : inA;
  weightsE.size(members, false);
  for (int32 i = 0; i < members; ++i) {
    // When there are fewer kernels than maps, the last kernel serves the rest; one kernel serves
    // all members.
    const ets_ScalarRelation& kernel =
        vfs_requiredAs<ets_ScalarRelation>(kernelArrE[i < kernels ? i : kernels - 1],
                                           vfs_scalarRelationRow(), kKernelMap, "kernel arr");
    weightsE[i] = kernel.relation(u, vecArrE[i]);
  }
  float total = weightsE.sum();
  if (fixed != nullptr) total += fixedWeightE;
  total += bypassWeightE;
  // Example: member weights 1 and 3 with no fixed map and bypass 0 give total 4 and factors 0.25
  // and 0.75. A total of zero or less makes every factor 0.
  const float inverse = total > 0 ? 1.0f / total : 0.0f;

  if (mainPre != nullptr) {
    mainPre->map(inA, mainE);
  } else {
    mainE = inA;
  }
  ets_FloatVec result;
  int32 written = 0;
  // Scales the part, then either adds it to result or appends it at the next free offset of
  // result.
  auto addPart = [&](ets_FloatVec& partA, float factorA) {
    partA *= factorA;
    if (additiveE) {
      result += partA;
      return;
    }
    // In the appending mode each part may be at most as long as the main input.
    if (partA.size() > mainE.size()) {
      throw ert_Error("%s:\na part of %i values is longer than the input (%i)", kKernelMap,
                      partA.size(), mainE.size());
    }
    result.size(written + partA.size(), true);
    for (int32 k = 0; k < partA.size(); ++k) result[written + k] = partA[k];
    written += partA.size();
  };
  for (int32 i = 0; i < members; ++i) {
    const ets_VectorMap& member =
        vfs_requiredAs<ets_VectorMap>(mapArrE[i], vfs_vectorMapRow(), kKernelMap, "map arr");
    member.map(mainE, partE);
    // In spheric mode each part is made unit length before it is weighted, and the sum is made
    // unit length again at the end.
    if (sphericE) partE.normalize();
    addPart(partE, weightsE[i] * inverse);
  }
  if (fixed != nullptr) {
    fixed->map(mainE, partE);
    if (sphericE) partE.normalize();
    addPart(partE, fixedWeightE * inverse);
  }
  // The bypass adds the main input itself with its share of the total weight.
  if (bypassWeightE > 0) {
    partE = mainE;
    addPart(partE, bypassWeightE * inverse);
  }
  if (sphericE) result.normalize();
  outA = result;
  return *this;
}

// ---------------------------------------------------------------------------
// vfs_KernelScalarMap

vfs_KernelScalarMap::vfs_KernelScalarMap(const ets_ScalarRelation& kernelA,
                                         const ets_FloatVec& vecA)
    : vecE(vecA) {
  // The kernel is stored by its ebs_Object assignment, and map checks its class only when it is
  // used.
  kernelE = static_cast<const ebs_Object&>(kernelA);
}

vfs_KernelScalarMap& vfs_KernelScalarMap::operator=(const vfs_KernelScalarMap& mapA) {
  ets_ScalarMap::operator=(mapA);
  kernelE = mapA.kernelE;
  vecE = mapA.vecE;
  return *this;
}

ebs_Object& vfs_KernelScalarMap::operator=(const ebs_Object& objectA) {
  return ebs_assignOwn(*this, objectA);
}

ets_ScalarMap& vfs_KernelScalarMap::operator=(const ets_ScalarMap& mapA) {
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

const ebs_ClassId& vfs_KernelScalarMap::pid() const { return vfs_classIdArrG[0x0A]; }

esm_OutStream& vfs_KernelScalarMap::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kKernelMapVersion);
  ebs_writeField(outA, "kernel = ", kernelE);
  ebs_writeField(outA, "vec = ", vecE);
  return outA;
}

esm_InStream& vfs_KernelScalarMap::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kKernelMapVersion);
  ebs_readField(inA, "kernel =", kernelE);
  ebs_readField(inA, "vec =", vecE);
  return inA;
}

// The result is the kernel relation between the input and the stored vector; an empty kernel or
// one of another class raises ert_Error.
float vfs_KernelScalarMap::map(const ets_FloatVec& inA) const {
  return vfs_requiredAs<ets_ScalarRelation>(
             kernelE, vfs_scalarRelationRow(),
             "float vfs_KernelScalarMap::map( const ets_FloatVec& inVecA ) const", "kernel")
      .relation(inA, vecE);
}

// ---------------------------------------------------------------------------
// vfs_LdpMap

vfs_LdpMap& vfs_LdpMap::operator=(const vfs_LdpMap& mapA) {
  ets_VectorMap::operator=(mapA);
  vecArrE = mapA.vecArrE;
  diagArrE = mapA.diagArrE;
  complementaryE = mapA.complementaryE;
  vecE = mapA.vecE;
  bijectiveE = mapA.bijectiveE;
  return *this;
}

ebs_Object& vfs_LdpMap::operator=(const ebs_Object& objectA) {
  return ebs_assignOwn(*this, objectA);
}

ets_VectorMap& vfs_LdpMap::operator=(const ets_VectorMap& mapA) {
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

const ebs_ClassId& vfs_LdpMap::pid() const { return vfs_classIdArrG[0x05]; }

esm_OutStream& vfs_LdpMap::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kLdpVersion);
  ebs_writeField(outA, "vec arr = ", vecArrE);
  ebs_writeField(outA, "diag arr = ", diagArrE);
  ebs_writeField(outA, "complementary = ", complementaryE);
  ebs_writeField(outA, "vec = ", vecE);
  ebs_writeField(outA, "bijective = ", bijectiveE);
  return outA;
}

esm_InStream& vfs_LdpMap::read(esm_InStream& inA) {
  int32 version = ebs_readShortHeader(inA, *this, kLdpVersion);
  // Records up to 1.01 store the directions as a plain vector array, and each row is put into its
  // own reference.
  if (version <= 101) {
    ets_FloatVecArr rows;
    ebs_readField(inA, "vec arr =", rows);
    vecArrE.size(0, false);
    for (int32 i = 0; i < rows.size(); ++i) vecArrE.add() = static_cast<const ebs_Object&>(rows[i]);
  } else {
    ebs_readField(inA, "vec arr =", vecArrE);
  }
  ebs_readField(inA, "diag arr =", diagArrE);
  ebs_readField(inA, "complementary =", complementaryE);
  // "vec" exists from 1.01 on and "bijective" from 1.03 on; older records keep the current values
  // of both.
  if (version > 100) ebs_readField(inA, "vec =", vecE);
  if (version > 102) ebs_readField(inA, "bijective =", bijectiveE);
  return inA;
}

void vfs_LdpMap::add(const ebs_Object& directionA) { vecArrE.add() = directionA; }

const ets_VectorMap& vfs_LdpMap::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  const int32 directions = vecArrE.size();
  if (directions == 0) throw ert_Error("%s:\nno directions", kLdpMap);
  ets_FloatVec expanded;
  const ets_FloatVec* first = direction(vecArrE[0], expanded);
  // The first element fixes the dimension; if it is not a vector the dimension is 0, so only an
  // empty input passes.
  const int32 dimension = first != nullptr ? first->size() : 0;
  const int32 n = inA.size();
  if (n != dimension) {
    throw ert_Error("%s:\nthe input has %i values, the directions %i", kLdpMap, n, dimension);
  }
  // An empty diag arr means weight 1 for every direction; a shorter non-empty one raises.
  if (diagArrE.size() > 0 && diagArrE.size() < directions) {
    throw ert_Error("%s:\n'diag arr' has %i weights for %i directions", kLdpMap, diagArrE.size(),
                    directions);
  }
  ets_FloatVec y;
  y.size(n, false);
  y.init(0.0f);
  ets_FloatVec residual;
  // The residual is kept only in bijective mode without complementary, which is the only case that
  // reads it.
  if (!complementaryE && bijectiveE) residual = inA;
  for (int32 i = 0; i < directions; ++i) {
    const ets_FloatVec* v = direction(vecArrE[i], expanded);
    if (v == nullptr) continue;
    if (v->size() != n) {
      throw ert_Error("%s:\ndirection %i has %i values, the input %i", kLdpMap, i, v->size(), n);
    }
    const float dot = ebs_dotProduct_uSSE(v->arrPtr(), inA.arrPtr(), n);
    // y gets diag_i (v_i·x) v_i. Example: x = (3, 4), one direction (1, 0) with weight 2 gives y =
    // (6, 0).
    const float weighted = (diagArrE.size() > 0 ? diagArrE[i] : 1.0f) * dot;
    for (int32 k = 0; k < n; ++k) y[k] = y[k] + weighted * (*v)[k];
    if (residual.size() > 0) {
      // The residual removes the unweighted projection, so in the example it is (0, 4).
      for (int32 k = 0; k < n; ++k) residual[k] = residual[k] - dot * (*v)[k];
    }
  }
  // Complementary returns x minus y, which is (-3, 4) in the example; bijective instead returns y
  // plus the residual, (6, 4).
  if (complementaryE) {
    for (int32 k = 0; k < n; ++k) y[k] = inA[k] - y[k];
  } else if (bijectiveE) {
    y += residual;
  }
  // A non-empty vec is added at the end as an offset.
  if (vecE.size() > 0) y += vecE;
  outA = y;
  return *this;
}

// ---------------------------------------------------------------------------
// vfs_Hist2DScalarMap

vfs_Hist2DScalarMap::vfs_Hist2DScalarMap(const ets_FloatVec& vxA, const ets_FloatVec& vyA,
                                         float txA, float tyA, const eim_ByteImage& confImageA)
    : vxE(vxA), vyE(vyA), txE(txA), tyE(tyA), confImageE(confImageA) {}

vfs_Hist2DScalarMap& vfs_Hist2DScalarMap::operator=(const vfs_Hist2DScalarMap& mapA) {
  ets_ScalarMap::operator=(mapA);
  vxE = mapA.vxE;
  vyE = mapA.vyE;
  txE = mapA.txE;
  tyE = mapA.tyE;
  confImageE = mapA.confImageE;
  return *this;
}

ebs_Object& vfs_Hist2DScalarMap::operator=(const ebs_Object& objectA) {
  return ebs_assignOwn(*this, objectA);
}

ets_ScalarMap& vfs_Hist2DScalarMap::operator=(const ets_ScalarMap& mapA) {
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

const ebs_ClassId& vfs_Hist2DScalarMap::pid() const { return vfs_classIdArrG[0x10]; }

esm_OutStream& vfs_Hist2DScalarMap::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kKernelMapVersion);
  ebs_writeField(outA, "vx = ", vxE);
  ebs_writeField(outA, "vy = ", vyE);
  ebs_writeField(outA, "tx = ", txE);
  ebs_writeField(outA, "ty = ", tyE);
  ebs_writeField(outA, "conf image = ", confImageE);
  return outA;
}

esm_InStream& vfs_Hist2DScalarMap::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kKernelMapVersion);
  ebs_readField(inA, "vx =", vxE);
  ebs_readField(inA, "vy =", vyE);
  ebs_readField(inA, "tx =", txE);
  ebs_readField(inA, "ty =", tyE);
  ebs_readField(inA, "conf image =", confImageE);
  return inA;
}

float vfs_Hist2DScalarMap::map(const ets_FloatVec& inA) const {
  const char* function = "float vfs_Hist2DScalarMap::map( const ets_FloatVec& inVecA ) const";
  const int32 width = confImageE.width();
  const int32 height = confImageE.height();
  if (width <= 0 || height <= 0) throw ert_Error("%s:\nthe table is empty", function);
  // The directions may be shorter than the input; only their length of leading inputs enters each
  // dot product.
  if (vxE.size() > inA.size() || vyE.size() > inA.size()) {
    throw ert_Error("%s:\ndirections of %i and %i values for an input of %i", function, vxE.size(),
                    vyE.size(), inA.size());
  }
  const float a = ebs_dotProduct_uSSE(vxE.arrPtr(), inA.arrPtr(), vxE.size());
  const float b = ebs_dotProduct_uSSE(vyE.arrPtr(), inA.arrPtr(), vyE.size());
  // The projection on vy picks the row and the one on vx the column. Each is shifted by its
  // threshold and mapped from [-1, 1] onto [0, 1]: a - tx = 0 gives 0.5, which for width 5 is
  // column rint(2.0) = 2.
  const float u = clampToUnit((b - tyE + 1.0f) * 0.5f);
  const float v = clampToUnit((a - txE + 1.0f) * 0.5f);
  const int32 column = static_cast<int32>(rintf(v * static_cast<float>(width - 1)));
  const int32 row = static_cast<int32>(rintf(u * static_cast<float>(height - 1)));
  // Dividing by 256 keeps results in [0, 255/256].
  return static_cast<float>(confImageE.pixels()[row * width + column]) / 256.0f;
}
