/*
 * Implements the detection record and its list: typed assignment, stream form, sorting,
 * clustering, hit filtering and overlap removal. Field keys are written and checked only for text
 * streams, so binary streams carry bare values in the same order. Overlap removal is not done
 * here: it goes to the shared vde_suppressOverlaps through InfoEntries, which lets that routine
 * read positions and activities, exchange records, decide which pairs may suppress each other,
 * merge hits, and cut the list. Every size reduction uses shrink, which clears the exact-size flag
 * so the storage survives for the next image.
 */
#include "vision/zendrik_legacy/vde/DetInfo.h"

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/vde/ClassRegistry.h"
#include "vision/zendrik_legacy/vde/Overlap.h"
#include "vision/zendrik_legacy/vde/RecordList.h"

namespace {

// Position 2 of the class table is the vde_DetInfo row, and position 3 is the list row.
const ebs_ClassId& detInfoRow() { return vde_classIdArrG[0x002]; }
const ebs_ClassId& detInfoArrRow() { return vde_classIdArrG[0x003]; }

void writeKey(esm_OutStream& outA, const char* keyA) {
  if (outA.ascii()) outA.write(keyA);
}

void endLine(esm_OutStream& outA) {
  if (outA.ascii()) outA.write('\n');
}

// Only text streams contain keys. A key that is out of order fails here; for example, act placed
// before roll fails with "expected 'roll ='".
void checkKey(esm_InStream& inA, const char* keyA) {
  if (inA.ascii()) inA.check(keyA);
}

// The detection list seen by the shared suppression: records exchanged and
// moved whole; hits of equal gdx and roll absorbed.
struct InfoEntries {
  vde_DetInfoArr& arrE;
  bool samePanTiltE;

  int32 size() const { return arrE.size(); }
  const ets_Float3DVec& uls(int32 iA) const { return arrE[iA].ulsE; }
  float act(int32 iA) const { return arrE[iA].actE; }
  // A record moves as a whole, so every field, including hits and gdx, travels with its activity.
  void swap(int32 iA, int32 jA) {
    if (iA == jA) return;
    vde_DetInfo held(arrE[iA]);
    arrE[iA] = arrE[jA];
    arrE[jA] = held;
  }
  // When samePanTiltE is false, any pair may suppress; otherwise pan and tilt must compare exactly
  // equal as floats.
  bool suppresses(int32 keptA, int32 otherA) const {
    return !samePanTiltE ||
           (arrE[keptA].panE == arrE[otherA].panE && arrE[keptA].tiltE == arrE[otherA].tiltE);
  }
  void absorb(int32 keptA, int32 removedA) {
    // Example: kept hit 3 with gdx 2, roll 0, and removed hit 4 with the same gdx and roll gives
    // 7; a different gdx or roll leaves the kept record at 3.
    if (arrE[keptA].gdxE == arrE[removedA].gdxE && arrE[keptA].rollE == arrE[removedA].rollE) {
      arrE[keptA].hitE += arrE[removedA].hitE;
    }
  }
  void move(int32 fromA, int32 toA) { arrE[toA] = arrE[fromA]; }
  void resize(int32 sizeA) { arrE.shrink(sizeA); }
};

}  // namespace

// ---------------------------------------------------------------------------
// vde_DetInfo

vde_DetInfo::vde_DetInfo(const vde_DetInfo& infoA) : ert_RefCounter(), ebs_Object() {
  *this = infoA;
}

// The default constructor sets the field defaults first; the typed assignment then throws unless
// objectA is a vde_DetInfo.
vde_DetInfo::vde_DetInfo(const ebs_Object& objectA) : vde_DetInfo() { *this = objectA; }

vde_DetInfo::vde_DetInfo(const ets_Float3DVec& ulsA, float actA, float tiltA, float panA,
                         float rollA, int32 gdxA, int32 hitA)
    : ulsE(ulsA), tiltE(tiltA), panE(panA), rollE(rollA), actE(actA), gdxE(gdxA), hitE(hitA) {}

// For any other class, ebs_assignAs throws an error that names this signature and both class
// names.
ebs_Object& vde_DetInfo::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, detInfoRow(),
                      "ebs_Object& vde_DetInfo::operator=( const ebs_Object& objectA ) ");
}

vde_DetInfo& vde_DetInfo::operator=(const vde_DetInfo& infoA) {
  if (this == &infoA) return *this;
  ulsE = infoA.ulsE;
  tiltE = infoA.tiltE;
  panE = infoA.panE;
  rollE = infoA.rollE;
  actE = infoA.actE;
  gdxE = infoA.gdxE;
  hitE = infoA.hitE;
  return *this;
}

// Only the class is compared, never the fields, so two different detections count as equal.
bool vde_DetInfo::operator==(const ebs_Object& objectA) const {
  return ebs_objectAs<vde_DetInfo>(objectA, detInfoRow()) != nullptr;
}

const ebs_ClassId& vde_DetInfo::pid() const { return detInfoRow(); }

esm_OutStream& vde_DetInfo::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // Version 1.00 follows the base header; read rejects any higher version, such as 1.01.
  vde_writeVersion(outA);
  writeKey(outA, "uls =  ");
  ulsE.write(outA);
  endLine(outA);
  // This array fixes the stream order tilt, pan, roll, act. The read list must keep the same
  // order, or existing streams stop parsing.
  const std::pair<const char*, float> angles[] = {
      {"tilt = ", tiltE}, {"pan =  ", panE}, {"roll = ", rollE}, {"act =  ", actE}};
  for (const auto& field : angles) {
    writeKey(outA, field.first);
    outA.write(field.second);
    endLine(outA);
  }
  writeKey(outA, "gdx =  ");
  outA.write(gdxE);
  endLine(outA);
  writeKey(outA, "hit =  ");
  outA.write(hitE);
  endLine(outA);
  return outA;
}

esm_InStream& vde_DetInfo::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  vde_readVersion(inA, pid());
  checkKey(inA, "uls =");
  ulsE.read(inA);
  const std::pair<const char*, float*> angles[] = {
      {"tilt =", &tiltE}, {"pan =", &panE}, {"roll =", &rollE}, {"act =", &actE}};
  for (const auto& field : angles) {
    checkKey(inA, field.first);
    inA.read(*field.second);
  }
  checkKey(inA, "gdx =");
  inA.read(gdxE);
  checkKey(inA, "hit =");
  inA.read(hitE);
  return inA;
}

ets_Float3DMat vde_DetInfo::poseMat(vde_EulerConvention conventionA) const {
  return vde_poseMat(ets_Float3DVec(tiltE, panE, rollE), conventionA);
}

// ---------------------------------------------------------------------------
// vde_DetInfoArr

vde_DetInfoArr::vde_DetInfoArr(const vde_DetInfoArr& arrA)
    : ert_RefCounter(), ert_TmplArr<vde_DetInfo>(), ebs_Object() {
  *this = arrA;
}

// Runs the default base constructors, then the typed assignment, which throws for any other class.
vde_DetInfoArr::vde_DetInfoArr(const ebs_Object& objectA) { *this = objectA; }

ebs_Object& vde_DetInfoArr::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, detInfoArrRow(),
                      "ebs_Object& vde_DetInfoArr::operator=( const ebs_Object& objectA ) ");
}

vde_DetInfoArr& vde_DetInfoArr::operator=(const vde_DetInfoArr& arrA) {
  ert_TmplArr<vde_DetInfo>::operator=(arrA);
  return *this;
}

bool vde_DetInfoArr::operator==(const ebs_Object& objectA) const {
  return ebs_objectAs<vde_DetInfoArr>(objectA, detInfoArrRow()) != nullptr;
}

const ebs_ClassId& vde_DetInfoArr::pid() const { return detInfoArrRow(); }

esm_OutStream& vde_DetInfoArr::write(esm_OutStream& outA) const {
  return vde_writeRecordList(*this, outA);
}

esm_InStream& vde_DetInfoArr::read(esm_InStream& inA) { return vde_readRecordList(*this, inA); }

vde_DetInfoArr& vde_DetInfoArr::add(const vde_DetInfo& infoA) {
  // The copy keeps add(arr[i]) valid if growing the list moves its storage.
  vde_DetInfo held(infoA);  // infoA may be a record of this list
  int32 count = size();
  // Without the exact-size flag, a full list doubles before appending, so capacities after the
  // first three adds are 1, 2 and 4.
  if (!exactSize() && count == allocatedSize()) size(count > 0 ? 2 * count : 1, true);
  size(count + 1, true);
  (*this)[count] = held;
  return *this;
}

vde_DetInfoArr& vde_DetInfoArr::add(const vde_DetInfoArr& arrA) {
  // The snapshot makes arr.add(arr) append each original record once, turning 1, 2, 3 into 1, 2,
  // 3, 1, 2, 3; iterating arrA directly would follow its own growing size.
  vde_DetInfoArr source(arrA);
  for (int32 i = 0; i < source.size(); ++i) add(source[i]);
  return *this;
}

ebs_IntArr vde_DetInfoArr::indexArrSorted(ebs_SortDir dirA) const {
  ebs_IntArr indices;
  indices.size(size(), false);
  // The indices start as 0..n-1 and are returned unchanged for any direction other than ascending
  // or descending.
  indices.init(ebs_ASCENDING);
  if (dirA != ebs_ASCENDING && dirA != ebs_DESCENDING) return indices;
  ebs_FloatArr activities;
  activities.size(size(), false);
  for (int32 i = 0; i < size(); ++i) activities[i] = (*this)[i].actE;
  if (dirA == ebs_ASCENDING) {
    ebs_heapSortAscend(activities, indices, 0, size() - 1);
  } else {
    ebs_heapSortDescend(activities, indices, 0, size() - 1);
  }
  return indices;
}

int32 vde_DetInfoArr::suppress(float overlapThrA, int32 patchWidthA, int32 patchHeightA,
                               bool samePanTiltA) {
  InfoEntries entries{*this, samePanTiltA};
  return vde_suppressOverlaps(entries, overlapThrA, patchWidthA, patchHeightA);
}

int32 vde_DetInfoArr::removeOverlaps(float overlapThrA, int32 patchWidthA, int32 patchHeightA) {
  return suppress(overlapThrA, patchWidthA, patchHeightA, false);
}

int32 vde_DetInfoArr::removeOverlapsOfSamePanTilt(float overlapThrA, int32 patchWidthA,
                                                  int32 patchHeightA) {
  return suppress(overlapThrA, patchWidthA, patchHeightA, true);
}

// Each pass picks the most active detection not yet clustered as the seed and swaps it to position
// i. Every later detection whose box overlaps that seed is swapped forward to position k, so
// clusters lie next to each other in indexArrA. Example with patch 10, threshold 0.3 and records
// (x 4, 0.5), (x 8, 0.8), (x 0, 0.9): the seed is 2, record 0 joins it, and record 1 forms its own
// cluster, giving indices 2, 0, 1 and sizes 2, 1.
int32 vde_DetInfoArr::createClusters(float overlapThrA, int32 patchWidthA, int32 patchHeightA,
                                     ebs_IntArr& indexArrA, ebs_IntArr& sizeArrA) const {
  int32 n = size();
  indexArrA.size(n, false);
  sizeArrA.size(n, false);
  if (n == 0) return 0;
  indexArrA.init(ebs_ASCENDING);
  // Every size starts at 1, so a single detection returns one cluster of size 1 without running
  // the loop.
  sizeArrA.init(1);
  if (n == 1) return 1;
  int32 clusters = 0;
  for (int32 i = 0; i < n;) {
    int32 best = vde_bestPosition(i, n, [&](int32 pA) { return (*this)[indexArrA[pA]].actE; });
    int32 seed = indexArrA[best];
    indexArrA[best] = indexArrA[i];
    indexArrA[i] = seed;
    vde_DetectionBox seedBox((*this)[seed].ulsE, patchWidthA, patchHeightA);
    int32 k = i + 1;
    int32 members = 1;
    for (int32 l = i + 1; l < n; ++l) {
      // Membership is tested against the seed only, so overlapping a member is not enough to join.
      if (!vde_DetectionBox((*this)[indexArrA[l]].ulsE, patchWidthA, patchHeightA)
               .overlaps(seedBox, overlapThrA)) {
        continue;
      }
      int32 member = indexArrA[l];
      // The record swapped out of position k was already found outside the cluster, so the forward
      // scan can go on at l + 1.
      indexArrA[l] = indexArrA[k];
      indexArrA[k] = member;
      ++k;
      ++members;
    }
    sizeArrA[clusters++] = members;
    i = k;
  }
  // Cuts the size list to the number of clusters while keeping its storage.
  sizeArrA.exactSize(false);
  sizeArrA.size(clusters, true);
  return clusters;
}

// Compacts in place and keeps order. Example: hits 1, 3, 2, 1 with limit 2 keep the second and
// third records.
int32 vde_DetInfoArr::removeBelowHitLimit(int32 limitA) {
  int32 kept = 0;
  for (int32 i = 0; i < size(); ++i) {
    if ((*this)[i].hitE < limitA) continue;
    if (kept != i) (*this)[kept] = (*this)[i];
    ++kept;
  }
  shrink(kept);
  return kept;
}

void vde_DetInfoArr::shrink(int32 sizeA) {
  exactSize(false);
  size(sizeA, true);
}
