/*
 * Implements the composite maps declared in CompositeMaps.h. The split, local and bi maps look up
 * their member maps when map() is called and run them one after another into the shared mutable
 * scratchE, copying each result onto the end of the output with appendAt. The split and local maps
 * remember the last output length in lastSizeE and presize the next output to it. The cascade map
 * adds up the stage scores of its scalar members against its thresholds. Every class writes and
 * reads a short header with version 100 and its fields in a fixed order, and the key order in
 * write() must match the order in read().
 */
#include "vision/zendrik_legacy/vfs/CompositeMaps.h"

#include <algorithm>

#include "vision/zendrik_legacy/ebs/AssignOwn.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/vfs/ClassRegistry.h"
#include "vision/zendrik_legacy/vfs/HeldObject.h"

namespace {

constexpr int32 kCompositeVersion = 100;

const char* const kSplitMap =
    "const ets_VectorMap& vfs_SplitMap::map( const ets_FloatVec& inVecA, ets_FloatVec& outVecA ) "
    "const";
const char* const kLocalMap =
    "const ets_VectorMap& vfs_LocalMapArr::map( const ets_FloatVec& inVecA, ets_FloatVec& "
    "outVecA ) const";
const char* const kBiMap =
    "const ets_VectorMap& vfs_BiMap::map( const ets_FloatVec& inVecA, ets_FloatVec& outVecA ) "
    "const";
const char* const kCascadeMap = "float vfs_CascadeMap::map( const ets_FloatVec& inVecA ) const";

// A view of countA values of inA from firstA (no copy).
void viewOf(const ets_FloatVec& inA, int32 firstA, int32 countA, ets_FloatVec& viewA) {
  // The const_cast is needed because view() takes a mutable pointer; the view is only ever passed
  // as the const input of a member map.
  viewA.view(const_cast<float*>(inA.arrPtr()) + firstA, countA);
}

// Appends partA to outA at position atA (outA keeps its first atA values).
void appendAt(ets_FloatVec& outA, int32 atA, const ets_FloatVec& partA) {
  // Example: with atA 3 and a part of 2 values, outA grows to 5 and the part is copied to
  // positions 3 and 4.
  outA.size(atA + partA.size(), true);
  std::copy(partA.arrPtr(), partA.arrPtr() + partA.size(), outA.arrPtr() + atA);
}

}  // namespace

// ---------------------------------------------------------------------------
// vfs_SplitMap

vfs_SplitMap::vfs_SplitMap(int32 offs1A, int32 size1A, const ets_VectorMap* map1PtrA, int32 offs2A,
                           int32 size2A, const ets_VectorMap* map2PtrA)
    : offs1E(offs1A), size1E(size1A), offs2E(offs2A), size2E(size2A), lastSizeE(0) {
  // Either map may be null, and an empty reference contributes nothing when map() runs.
  vfs_holdClone(map1E, map1PtrA);
  vfs_holdClone(map2E, map2PtrA);
}

// lastSizeE and scratchE are not copied: they are per-object scratch state for map().
vfs_SplitMap& vfs_SplitMap::operator=(const vfs_SplitMap& mapA) {
  ets_VectorMap::operator=(mapA);
  offs1E = mapA.offs1E;
  size1E = mapA.size1E;
  offs2E = mapA.offs2E;
  size2E = mapA.size2E;
  map1E = mapA.map1E;
  map2E = mapA.map2E;
  return *this;
}

ebs_Object& vfs_SplitMap::operator=(const ebs_Object& objectA) {
  return ebs_assignOwn(*this, objectA);
}

// Goes through the ebs_Object overload, so assigning through the vector-map interface follows the
// same ebs_assignOwn path.
ets_VectorMap& vfs_SplitMap::operator=(const ets_VectorMap& mapA) {
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

// Row 8 is 0x413008 in vfs_classIdArrG.
const ebs_ClassId& vfs_SplitMap::pid() const { return vfs_classIdArrG[0x08]; }

esm_OutStream& vfs_SplitMap::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kCompositeVersion);
  ebs_writeField(outA, "offs 1 = ", offs1E);
  ebs_writeField(outA, "size 1 = ", size1E);
  ebs_writeField(outA, "offs 2 = ", offs2E);
  ebs_writeField(outA, "size 2 = ", size2E);
  ebs_writeField(outA, "map 1 = ", map1E);
  ebs_writeField(outA, "map 2 = ", map2E);
  return outA;
}

esm_InStream& vfs_SplitMap::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kCompositeVersion);
  ebs_readField(inA, "offs 1 =", offs1E);
  ebs_readField(inA, "size 1 =", size1E);
  ebs_readField(inA, "offs 2 =", offs2E);
  ebs_readField(inA, "size 2 =", size2E);
  ebs_readField(inA, "map 1 =", map1E);
  ebs_readField(inA, "map 2 =", map2E);
  return inA;
}

// Negative offsets and sizes are refused first, before any member lookup or view.
const ets_VectorMap& vfs_SplitMap::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  if (offs1E < 0 || size1E < 0 || offs2E < 0 || size2E < 0) {
    throw ert_Error("%s:\nnegative offset or size", kSplitMap);
  }
  const ets_VectorMap* map1 =
      vfs_heldAs<ets_VectorMap>(map1E, vfs_vectorMapRow(), kSplitMap, "map 1");
  const ets_VectorMap* map2 =
      vfs_heldAs<ets_VectorMap>(map2E, vfs_vectorMapRow(), kSplitMap, "map 2");
  // The ends are summed in int64, so a large offset plus size cannot overflow int32. Example:
  // offs1 0, size1 4, offs2 2, size2 3 need at least 5 input values.
  if (inA.size() < std::max(int64(offs1E) + size1E, int64(offs2E) + size2E)) {
    throw ert_Error("%s:\ninput vector size too small", kSplitMap);
  }
  // Presizes the output to the length of the previous result, then appends each member's output in
  // turn.
  outA.size(lastSizeE, false);
  int32 written = 0;
  ets_FloatVec part;
  if (map1 != nullptr) {
    viewOf(inA, offs1E, size1E, part);
    // scratchE is overwritten by each member, so its content is copied into outA before the next
    // member runs.
    map1->map(part, scratchE);
    appendAt(outA, written, scratchE);
    written += scratchE.size();
  }
  if (map2 != nullptr) {
    viewOf(inA, offs2E, size2E, part);
    map2->map(part, scratchE);
    appendAt(outA, written, scratchE);
    written += scratchE.size();
  }
  // Cuts the output to what was written; with both maps empty the result has length 0.
  outA.size(written, true);
  lastSizeE = written;
  return *this;
}

// ---------------------------------------------------------------------------
// vfs_LocalMapArr

vfs_LocalMapArr& vfs_LocalMapArr::operator=(const vfs_LocalMapArr& mapA) {
  ets_VectorMap::operator=(mapA);
  sizeArrE = mapA.sizeArrE;
  mapArrE = mapA.mapArrE;
  return *this;
}

ebs_Object& vfs_LocalMapArr::operator=(const ebs_Object& objectA) {
  return ebs_assignOwn(*this, objectA);
}

ets_VectorMap& vfs_LocalMapArr::operator=(const ets_VectorMap& mapA) {
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

const ebs_ClassId& vfs_LocalMapArr::pid() const { return vfs_classIdArrG[0x06]; }

esm_OutStream& vfs_LocalMapArr::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kCompositeVersion);
  ebs_writeField(outA, "size arr = ", sizeArrE);
  ebs_writeField(outA, "map arr = ", mapArrE);
  return outA;
}

esm_InStream& vfs_LocalMapArr::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kCompositeVersion);
  ebs_readField(inA, "size arr =", sizeArrE);
  ebs_readField(inA, "map arr =", mapArrE);
  return inA;
}

void vfs_LocalMapArr::free() {
  sizeArrE.free();
  mapArrE.free();
}

void vfs_LocalMapArr::add(int32 sizeA, const ets_VectorMap* mapPtrA) {
  sizeArrE.add(sizeA);
  vfs_holdClone(mapArrE.add(), mapPtrA);
}

const ets_VectorMap& vfs_LocalMapArr::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  const int32 blocks = sizeArrE.size();
  // Entries of 'map arr' beyond the number of blocks are never used.
  if (mapArrE.size() < blocks) {
    throw ert_Error("%s:\n'map arr' has %i entries for %i blocks", kLocalMap, mapArrE.size(),
                    blocks);
  }
  int64 sum = 0;
  // All blocks are checked before any mapping, so a negative size or a member of the wrong kind
  // raises the error before outA is touched.
  for (int32 i = 0; i < blocks; ++i) {
    if (sizeArrE[i] < 0) throw ert_Error("%s:\nblock %i has negative size", kLocalMap, i);
    sum += sizeArrE[i];
    vfs_heldAs<ets_VectorMap>(mapArrE[i], vfs_vectorMapRow(), kLocalMap, "map arr");
  }
  // Example: sizes {2, 3} need exactly 5 input values; block 0 is values 0 and 1, and block 1 is
  // values 2 to 4.
  if (sum != inA.size()) {
    throw ert_Error("%s:\n input vector size (%i) differs from local size sum (%i)", kLocalMap,
                    inA.size(), static_cast<int32>(sum));
  }
  outA.size(lastSizeE, false);
  int32 written = 0;
  int32 start = 0;
  ets_FloatVec part;
  for (int32 i = 0; i < blocks; ++i) {
    const ets_VectorMap* member =
        vfs_heldAs<ets_VectorMap>(mapArrE[i], vfs_vectorMapRow(), kLocalMap, "map arr");
    // An empty element writes nothing, but start still advances past its block so the later blocks
    // stay aligned.
    if (member != nullptr) {
      viewOf(inA, start, sizeArrE[i], part);
      member->map(part, scratchE);
      appendAt(outA, written, scratchE);
      written += scratchE.size();
    }
    start += sizeArrE[i];
  }
  outA.size(written, true);
  lastSizeE = written;
  return *this;
}

// ---------------------------------------------------------------------------
// vfs_BiMap

vfs_BiMap& vfs_BiMap::operator=(const vfs_BiMap& mapA) {
  ets_VectorMap::operator=(mapA);
  scalarMapE = mapA.scalarMapE;
  mapQE = mapA.mapQE;
  mapRE = mapA.mapRE;
  weightPreMapE = mapA.weightPreMapE;
  mainPreMapE = mapA.mainPreMapE;
  return *this;
}

ebs_Object& vfs_BiMap::operator=(const ebs_Object& objectA) {
  return ebs_assignOwn(*this, objectA);
}

ets_VectorMap& vfs_BiMap::operator=(const ets_VectorMap& mapA) {
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

const ebs_ClassId& vfs_BiMap::pid() const { return vfs_classIdArrG[0x09]; }

esm_OutStream& vfs_BiMap::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kCompositeVersion);
  ebs_writeField(outA, "scalar map = ", scalarMapE);
  ebs_writeField(outA, "map Q = ", mapQE);
  ebs_writeField(outA, "map R = ", mapRE);
  ebs_writeField(outA, "weight pre map = ", weightPreMapE);
  ebs_writeField(outA, "main pre map = ", mainPreMapE);
  return outA;
}

esm_InStream& vfs_BiMap::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kCompositeVersion);
  ebs_readField(inA, "scalar map =", scalarMapE);
  ebs_readField(inA, "map Q =", mapQE);
  ebs_readField(inA, "map R =", mapRE);
  ebs_readField(inA, "weight pre map =", weightPreMapE);
  ebs_readField(inA, "main pre map =", mainPreMapE);
  return inA;
}

void vfs_BiMap::free() {
  scalarMapE.free();
  mapQE.free();
  mapRE.free();
}

void vfs_BiMap::scalarMap(const ets_ScalarMap& mapA) { scalarMapE = mapA; }
void vfs_BiMap::mapQ(const ets_VectorMap& mapA) { mapQE = mapA; }
void vfs_BiMap::mapR(const ets_VectorMap& mapA) { mapRE = mapA; }
void vfs_BiMap::weightPreMap(const ets_VectorMap* mapPtrA) {
  vfs_holdClone(weightPreMapE, mapPtrA);
}
void vfs_BiMap::mainPreMap(const ets_VectorMap* mapPtrA) { vfs_holdClone(mainPreMapE, mapPtrA); }

// The scalar map and maps Q and R are required; the two pre maps are optional and fall back to the
// raw input.
const ets_VectorMap& vfs_BiMap::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  const ets_ScalarMap* weightMap =
      scalarMapE.empty() ? nullptr
                         : ebs_objectAs<ets_ScalarMap>(*scalarMapE.ptr(), vfs_scalarMapRow());
  if (weightMap == nullptr) throw ert_Error("%s:\nMissing or incorrect scalar map", kBiMap);
  const ets_VectorMap* mapQ =
      mapQE.empty() ? nullptr : ebs_objectAs<ets_VectorMap>(*mapQE.ptr(), vfs_vectorMapRow());
  if (mapQ == nullptr) throw ert_Error("%s:\nMissing or incorrect vector map 1", kBiMap);
  const ets_VectorMap* mapR =
      mapRE.empty() ? nullptr : ebs_objectAs<ets_VectorMap>(*mapRE.ptr(), vfs_vectorMapRow());
  if (mapR == nullptr) throw ert_Error("%s:\nMissing or incorrect vector map 2", kBiMap);
  const ets_VectorMap* weightPre =
      vfs_heldAs<ets_VectorMap>(weightPreMapE, vfs_vectorMapRow(), kBiMap, "weight pre map");
  const ets_VectorMap* mainPre =
      vfs_heldAs<ets_VectorMap>(mainPreMapE, vfs_vectorMapRow(), kBiMap, "main pre map");

  // The weight is not clamped, so 1 - w below follows whatever the scalar map returns.
  const float w = weightPre != nullptr ? weightMap->map(weightPre->map(inA)) : weightMap->map(inA);
  ets_FloatVec preMapped;
  if (mainPre != nullptr) mainPre->map(inA, preMapped);
  const ets_FloatVec& m = mainPre != nullptr ? preMapped : inA;
  mapQ->map(m, scratchE);
  // The weighted Q output is copied into result because the call to R below overwrites scratchE.
  // Example: w 0.25, Q(m) = (4, 0), R(m) = (0, 8) gives (1, 6).
  scratchE *= w;
  ets_FloatVec result = scratchE;
  mapR->map(m, scratchE);
  scratchE *= 1.0f - w;
  result += scratchE;
  outA = result;
  return *this;
}

// ---------------------------------------------------------------------------
// vfs_CascadeMap

vfs_CascadeMap& vfs_CascadeMap::operator=(const vfs_CascadeMap& mapA) {
  ets_ScalarMap::operator=(mapA);
  mapArrE = mapA.mapArrE;
  thrArrE = mapA.thrArrE;
  return *this;
}

ebs_Object& vfs_CascadeMap::operator=(const ebs_Object& objectA) {
  return ebs_assignOwn(*this, objectA);
}

ets_ScalarMap& vfs_CascadeMap::operator=(const ets_ScalarMap& mapA) {
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

const ebs_ClassId& vfs_CascadeMap::pid() const { return vfs_classIdArrG[0x0D]; }

esm_OutStream& vfs_CascadeMap::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kCompositeVersion);
  ebs_writeField(outA, "map arr = ", mapArrE);
  ebs_writeField(outA, "thr arr = ", thrArrE);
  return outA;
}

esm_InStream& vfs_CascadeMap::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kCompositeVersion);
  ebs_readField(inA, "map arr =", mapArrE);
  ebs_readField(inA, "thr arr =", thrArrE);
  return inA;
}

void vfs_CascadeMap::add(const ets_ScalarMap& mapA, float thrA) {
  // The cast selects the ebs_Object assignment of the new array element.
  mapArrE.add() = static_cast<const ebs_Object&>(mapA);
  thrArrE.add(thrA);
}

float vfs_CascadeMap::map(const ets_FloatVec& inA) const {
  const int32 stages = mapArrE.size();
  // An empty cascade accepts with a score of 1.
  if (stages == 0) return 1.0f;
  if (thrArrE.size() < stages) {
    throw ert_Error("%s:\n'thr arr' has %i thresholds for %i maps", kCascadeMap, thrArrE.size(),
                    stages);
  }
  // All members are checked before the first stage runs, so a bad member raises an error even when
  // an earlier stage would have stopped the cascade.
  for (int32 i = 0; i < stages; ++i) {
    vfs_requiredAs<ets_ScalarMap>(mapArrE[i], vfs_scalarMapRow(), kCascadeMap, "map arr");
  }
  const float count = static_cast<float>(stages);
  float acc = 0.0f;
  for (int32 i = 0; i < stages; ++i) {
    const ets_ScalarMap& stage =
        vfs_requiredAs<ets_ScalarMap>(mapArrE[i], vfs_scalarMapRow(), kCascadeMap, "map arr");
    // A stage passes when its score is at least its threshold, so a score equal to the threshold
    // passes with s equal to 0. Example: two stages with thresholds 0.5 and scores 1.5 and 0.3
    // give s values 0.5 and then -0.1, so the cascade returns (0.5 - 2) / 2 = -0.75.
    float s = (stage.map(inA) - thrArrE[i]) * 0.5f;
    if (s < 0) return (acc - count) / count;
    acc += s;
  }
  // Example: scores 1.5 and 0.9 against thresholds 0.5 give s values 0.5 and 0.2, so the cascade
  // returns 0.7 / 2 = 0.35.
  return acc / count;
}
