/*
 * Appends single values or whole arrays to the legacy arrays, all through one growth step that
 * doubles a full array's allocation. It also adds three numeric helpers: L1 normalisation of a
 * float array, the 2D distance between two nodes of a spatial graph, and repeated rejection of
 * point pairs that do not fit a rigid map. The outlier search records the indices it removes with
 * the int append.
 */
#include "vision/zendrik_legacy/vbf/Functions.h"

#include <cmath>

#include "vision/zendrik_legacy/egp/SpatialGraph.h"

namespace {

// Makes room for one more element as the legacy appends do and returns the
// new last position.
template <class T>
int32 grow(ert_TmplArr<T>& arrA) {
  // The old size is the index of the new element.
  int32 size = arrA.size();
  if (size == INT32_MAX) throw ert_Error("vbf_add: the array is full");
  if (size == arrA.allocatedSize()) {
    // Computed in 64 bits so that doubling near INT32_MAX cannot overflow, then capped. For
    // example, a full array with 4 allocated grows to 8.
    int64 grown = size == 0 ? 1 : 2 * static_cast<int64>(size);
    // Setting the size to the new capacity enlarges the allocation. The next line trims the size
    // to one more than before while the allocation stays, as the test's allocations 1, 2, 4, 4, 8
    // show.
    arrA.size(static_cast<int32>(grown > INT32_MAX ? INT32_MAX : grown), true);
  }
  arrA.size(size + 1, true);
  return size;
}

template <class T, class V>
void append(ert_TmplArr<T>& arrA, const V& valueA) {
  int32 last = grow(arrA);
  arrA[last] = valueA;
}

template <class Arr>
void appendAll(Arr& arrA, const Arr& valuesA) {
  // The values may be the array itself: take the count first.
  int32 n = valuesA.size();
  for (int32 i = 0; i < n; ++i) {
    // Copied out before appending, because growing may reallocate the elements when both arguments
    // are the same array.
    auto value = valuesA[i];
    append(arrA, value);
  }
}

}  // namespace

void vbf_add(ebs_FloatArr& arrA, float valueA) { append(arrA, valueA); }
void vbf_add(ebs_FloatArr& arrA, const ebs_FloatArr& valuesA) { appendAll(arrA, valuesA); }
void vbf_add(ebs_IntArr& arrA, int32 valueA) { append(arrA, valueA); }

void vbf_add(ebs_IntArr& arrA, int32 valueA, int32 countA) {
  for (int32 i = 0; i < countA; ++i) append(arrA, valueA);
}

void vbf_add(ebs_IntArr& arrA, const ebs_IntArr& valuesA) { appendAll(arrA, valuesA); }
void vbf_add(ebs_ShortArr& arrA, int16 valueA) { append(arrA, valueA); }
void vbf_add(ebs_ByteArr& arrA, uint8 valueA) { append(arrA, valueA); }
void vbf_add(ets_Float3DVecArr& arrA, const ets_Float3DVec& vecA) { append(arrA, ets_Float3DVec(vecA)); }
void vbf_add(ets_Float2DVecArr& arrA, const ets_Float2DVec& vecA) { append(arrA, ets_Float2DVec(vecA)); }
void vbf_add(ets_Int2DVecArr& arrA, const ets_Int2DVec& vecA) { append(arrA, ets_Int2DVec(vecA)); }

void vbf_add(ebs_ObjectArr& arrA, const ebs_Object& objectA) {
  arrA.exactSize(false);
  // Cloned before growing, so an object held by this same array is copied before the array may
  // reallocate. The swap then moves the clone into place without another copy.
  ebs_ObjectRef clone(objectA);
  int32 last = grow(arrA);
  arrA[last].swap(clone);
}

void vbf_add(ebs_ObjectArr& arrA, const ebs_ObjectArr& objectsA) {
  // The count is taken first, so appending an array to itself doubles it once.
  int32 n = objectsA.size();
  for (int32 i = 0; i < n; ++i) {
    ebs_ObjectRef clone(objectsA[i]);
    arrA.exactSize(false);
    int32 last = grow(arrA);
    arrA[last].swap(clone);
  }
}

float vbf_normalize(ebs_FloatArr& arrA) {
  int32 n = arrA.size();
  if (n == 0) return 0.0f;
  float sum = 0.0f;
  for (int32 i = 0; i < n; ++i) sum += std::fabs(arrA[i]);
  // For 2 and -2, the absolute values sum to 4, giving factor 0.25 and values 0.5 and -0.5.
  float factor = sum > 0.0f ? 1.0f / sum : 0.0f;
  for (int32 i = 0; i < n; ++i) arrA[i] *= factor;
  return factor;
}

float vbf_refDistance(const egp_SpatialGraph& graphA, int32 id1A, int32 id2A) {
  bool found1 = false;
  bool found2 = false;
  ets_Float2DVec p1;
  ets_Float2DVec p2;
  // A node matching id1A is never also taken as id2A, so equal ids give -1.
  for (int32 i = 0; i < graphA.numberOfNodes() && !(found1 && found2); ++i) {
    int32 id = graphA.id(i);
    const ets_Float3DVec& position = graphA.position(i);
    if (id == id1A) {
      p1 = ets_Float2DVec(position.xE, position.yE);
      found1 = true;
    } else if (id == id2A) {
      p2 = ets_Float2DVec(position.xE, position.yE);
      found2 = true;
    }
  }
  if (!found1 || !found2) return -1.0f;
  // Only x and y count: (0, 0, 5) and (3, 4, -5) are 5 apart.
  return static_cast<float>((p1 - p2).norm());
}

ebs_IntArr vbf_outlierArr(const ege_Cluster2D& aA, const ege_Cluster2D& bA, float maxDistA) {
  int32 n = bA.ert_TmplArr<ets_Float2DVec>::size();
  if (aA.ert_TmplArr<ets_Float2DVec>::size() < n) {
    throw ert_Error("%s:\nthe first point set has %i points, fewer than the second's %i",
                    "ebs_IntArr vbf_outlierArr( const ege_Cluster2D& clusterA, const "
                    "ege_Cluster2D& clusterB, float maxDistA )",
                    aA.ert_TmplArr<ets_Float2DVec>::size(), n);
  }
  ebs_IntArr list;
  // list holds the indices still in, starting with all of bA's.
  list.size(n, false);
  for (int32 i = 0; i < n; ++i) list[i] = i;
  ebs_IntArr result;
  // Squared, so distances are compared without taking a square root.
  float limit = maxDistA * maxDistA;
  for (;;) {
    if (list.size() == 0) break;
    ege_Cluster2D subA;
    ege_Cluster2D subB;
    subA.subCluster(aA, list);
    subB.subCluster(bA, list);
    // Refits the rigid, mirror-allowed map on the points still in; each aA point is mapped and
    // compared with its bA partner.
    ets_Float2DAlt map = subA.alt(subB, ets_RIGID_MIRROR);
    bool removed = false;
    // Walking down lets a removed entry be replaced by the last one, which has already been
    // checked.
    for (int32 k = list.size() - 1; k >= 0; --k) {
      int32 index = list[k];
      ets_Float2DVec d = bA[index] - map * aA[index];
      if (d.norm2() > limit) {
        vbf_add(result, index);
        list[k] = list[list.size() - 1];
        list.size(list.size() - 1, true);
        removed = true;
      }
    }
    // Stops once a pass removes nothing, or once no point is left.
    if (!removed) break;
  }
  return result;
}
