/*
 * Works on parallel arrays of patch positions, activities and optional values. It converts between
 * upper-left and centre positions for a given patch size or transform, and appends to arrays with
 * doubling storage. It removes overlaps through the ArrayEntries adapter and the shared
 * vde_suppressOverlaps, clusters by permuting an index array, and moves the last objects of an
 * object list. Arrays that travel with the positions are moved and shrunk in step, and shrinking
 * keeps their storage.
 */
#include "vision/zendrik_legacy/vde/Detections.h"

#include <cmath>

#include "vision/zendrik_legacy/vde/Overlap.h"

namespace {

// This signature string appears in the range errors of every vde_removeOverlaps overload.
const char kRemoveOverlaps[] =
    "int32 vde_removeOverlaps( float overlapThrA, int32 patchWidthA, int32 patchHeightA, "
    "ets_Float3DVecArr& posArrA, ebs_FloatArr& actArrA, ... )";

// Refuses an array that travels with positionsA but is shorter.
template <class Arr>
void checkLength(const Arr& arrA, const char* nameA, int32 positionsA, const char* functionA) {
  // Only arrays shorter than the positions are refused. Longer ones pass, and resize later cuts
  // them to the kept count as well.
  if (arrA.size() < positionsA) {
    throw ert_RangeError("%s: %s has %i elements, fewer than the %i positions", functionA, nameA,
                         arrA.size(), positionsA);
  }
}

template <class Arr>
void shrink(Arr& arrA, int32 sizeA) {
  arrA.exactSize(false);
  arrA.size(sizeA, true);
}

template <class T>
void exchange(T& aA, T& bA) {
  T held = aA;
  aA = bA;
  bA = held;
}

// Positions with their activities and optional value arrays, exchanged and
// moved together; no hits to absorb.
struct ArrayEntries {
  ets_Float3DVecArr& posE;
  ebs_FloatArr& actE;
  ebs_FloatArr* valuesE;
  ebs_IntArr* intsE;

  int32 size() const { return posE.size(); }
  const ets_Float3DVec& uls(int32 iA) const { return posE[iA]; }
  float act(int32 iA) const { return actE[iA]; }
  void swap(int32 iA, int32 jA) {
    exchange(posE[iA], posE[jA]);
    exchange(actE[iA], actE[jA]);
    if (valuesE != nullptr) exchange((*valuesE)[iA], (*valuesE)[jA]);
    if (intsE != nullptr) exchange((*intsE)[iA], (*intsE)[jA]);
  }
  // Any pair may suppress, and there are no hits to merge.
  bool suppresses(int32, int32) const { return true; }
  void absorb(int32, int32) {}
  void move(int32 fromA, int32 toA) {
    posE[toA] = posE[fromA];
    actE[toA] = actE[fromA];
    if (valuesE != nullptr) (*valuesE)[toA] = (*valuesE)[fromA];
    if (intsE != nullptr) (*intsE)[toA] = (*intsE)[fromA];
  }
  void resize(int32 sizeA) {
    shrink(posE, sizeA);
    shrink(actE, sizeA);
    if (valuesE != nullptr) shrink(*valuesE, sizeA);
    if (intsE != nullptr) shrink(*intsE, sizeA);
  }
};

int32 removeOverlaps(float overlapThrA, int32 widthA, int32 heightA, ArrayEntries entriesA) {
  // The position array sets the length that every other array must reach.
  int32 n = entriesA.posE.size();
  checkLength(entriesA.actE, "actArrA", n, kRemoveOverlaps);
  if (entriesA.valuesE != nullptr) checkLength(*entriesA.valuesE, "valueArrA", n, kRemoveOverlaps);
  if (entriesA.intsE != nullptr) checkLength(*entriesA.intsE, "intArrA", n, kRemoveOverlaps);
  return vde_suppressOverlaps(entriesA, overlapThrA, widthA, heightA);
}

template <class Arr, class Vec>
void append(Arr& arrA, const Vec& vecA) {
  // The copy keeps vde_add(arr, arr[i]) valid when growth moves the storage.
  Vec held = vecA;  // vecA may be an element of arrA
  int32 count = arrA.size();
  // Unlike vde_DetInfoArr::add, this ignores the exact-size flag and always doubles a full array.
  if (count == arrA.allocatedSize()) arrA.size(count > 0 ? 2 * count : 1, true);
  arrA.size(count + 1, true);
  arrA[count] = held;
}

}  // namespace

ets_Float3DVec vde_convertRdsVec(const ets_Float3DVec& ulsA, int32 patchWidthA,
                                 int32 patchHeightA) {
  // Shifts by half the patch times the scale. Example: patch 24x20 and uls (10, 5, 2) give (22,
  // 15, 2); an odd width of 25 uses a half of 12.
  return ets_Float3DVec(ulsA.xE + static_cast<float>(patchWidthA >> 1) * ulsA.zE,
                        ulsA.yE + static_cast<float>(patchHeightA >> 1) * ulsA.zE, ulsA.zE);
}

ets_Float3DVec vde_convertUlsVec(const ets_Float3DVec& rdsA, int32 patchWidthA,
                                 int32 patchHeightA) {
  // Reverses vde_convertRdsVec for the same patch size and scale.
  return ets_Float3DVec(rdsA.xE - static_cast<float>(patchWidthA >> 1) * rdsA.zE,
                        rdsA.yE - static_cast<float>(patchHeightA >> 1) * rdsA.zE, rdsA.zE);
}

// The new scale is the position's scale divided by the square root of the transform's determinant.
// Example: det 4 and z 6 give scale 3 and x - vecE.xE * 3. A determinant that is not positive
// keeps z.
ets_Float3DVec vde_convertUlsVec(const ets_Float3DVec& posA, const ets_Float2DAlt& altA) {
  float det = altA.matE.det();
  float scale = det > 0 ? posA.zE / std::sqrt(det) : posA.zE;
  return ets_Float3DVec(posA.xE - altA.vecE.xE * scale, posA.yE - altA.vecE.yE * scale, scale);
}

void vde_add(ets_Float3DVecArr& arrA, const ets_Float3DVec& vecA) { append(arrA, vecA); }

void vde_add(ets_Float2DVecArr& arrA, const ets_Float2DVec& vecA) { append(arrA, vecA); }

void vde_add(ets_Int2DVecArr& arrA, const ets_Int2DVec& vecA) { append(arrA, vecA); }

int32 vde_removeOverlaps(float overlapThrA, int32 patchWidthA, int32 patchHeightA,
                         ets_Float3DVecArr& posArrA, ebs_FloatArr& actArrA) {
  return removeOverlaps(overlapThrA, patchWidthA, patchHeightA,
                        ArrayEntries{posArrA, actArrA, nullptr, nullptr});
}

int32 vde_removeOverlaps(float overlapThrA, int32 patchWidthA, int32 patchHeightA,
                         ets_Float3DVecArr& posArrA, ebs_FloatArr& actArrA,
                         ebs_FloatArr& valueArrA) {
  return removeOverlaps(overlapThrA, patchWidthA, patchHeightA,
                        ArrayEntries{posArrA, actArrA, &valueArrA, nullptr});
}

int32 vde_removeOverlaps(float overlapThrA, int32 patchWidthA, int32 patchHeightA,
                         ets_Float3DVecArr& posArrA, ebs_FloatArr& actArrA, ebs_FloatArr& valueArrA,
                         ebs_IntArr& intArrA) {
  return removeOverlaps(overlapThrA, patchWidthA, patchHeightA,
                        ArrayEntries{posArrA, actArrA, &valueArrA, &intArrA});
}

// Clusters like vde_DetInfoArr::createClusters, but scans the unclustered part from the end
// backwards and needs actArrA to be at least as long as the positions.
int32 vde_cluster(float overlapThrA, int32 patchWidthA, int32 patchHeightA,
                  const ets_Float3DVecArr& posArrA, const ebs_FloatArr& actArrA,
                  ebs_IntArr& indexArrA, ebs_IntArr& sizeArrA) {
  int32 n = posArrA.size();
  checkLength(actArrA, "actArrA", n,
              "int32 vde_cluster( float overlapThrA, int32 patchWidthA, int32 patchHeightA, const "
              "ets_Float3DVecArr& posArrA, const ebs_FloatArr& actArrA, ebs_IntArr& indexArrA, "
              "ebs_IntArr& sizeArrA )");
  indexArrA.size(n, false);
  indexArrA.init(ebs_ASCENDING);
  sizeArrA.size(actArrA.size(), false);
  sizeArrA.init(1);
  // A threshold of 1 or more stops here: every size stays 1 and the indices stay in their original
  // order, without sorting.
  if (overlapThrA >= 1) return sizeArrA.size();
  int32 clusters = 0;
  for (int32 i = 0; i < n;) {
    int32 best = vde_bestPosition(i, n, [&](int32 pA) { return actArrA[indexArrA[pA]]; });
    exchange(indexArrA[i], indexArrA[best]);
    vde_DetectionBox seed(posArrA[indexArrA[i]], patchWidthA, patchHeightA);
    int32 k = i + 1;
    int32 members = 1;
    // After a swap, l is not decreased, because the entry that came from position k has not been
    // tested yet.
    for (int32 l = n - 1; l >= k;) {
      if (vde_DetectionBox(posArrA[indexArrA[l]], patchWidthA, patchHeightA)
              .overlaps(seed, overlapThrA)) {
        exchange(indexArrA[l], indexArrA[k]);
        ++k;
        ++members;
      } else {
        --l;
      }
    }
    sizeArrA[clusters++] = members;
    i = k;
  }
  // Cuts the size list to the cluster count while keeping its storage.
  shrink(sizeArrA, clusters);
  return clusters;
}

// countA is limited to the list size, and a count of zero or less changes nothing.
void vde_defragment(ebs_ObjectList& listA, int32 countA) {
  int32 size = listA.size();
  int32 count = countA < size ? countA : size;
  if (count <= 0) return;
  ert_TmplArr<ebs_ObjectPtr> held;
  held.size(count, false);
  // The pointers of the last count objects are copied first, so they are still held while entries
  // are removed.
  for (int32 i = 0; i < count; ++i) held[i] = listA.objectRef(size - count + i).objectPtr();
  for (int32 i = 0; i < count; ++i) listA.Elements::remove();
  for (int32 i = 0; i < count; ++i) listA.Elements::add().objectPtr(held[i]);
}
