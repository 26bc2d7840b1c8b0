/*
 * Gives the array of 2D clusters and the array of 3D clusters their object behaviour: assignment,
 * equality, class id, a versioned record, and typed pointers that convert, create and load them.
 * Each class method forwards to a template in the anonymous namespace, passing its own row of
 * ege_classIdArrG, so both classes share one implementation. A record is the base header, the
 * version, the count, then each cluster's own record. The text form adds labels and commas, as in
 * "size = 2 ( A, B )".
 */
#include "vision/zendrik_legacy/ege/ClusterArr.h"

#include "vision/zendrik_legacy/ebs/ObjectCollection.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/ege/ClassRegistry.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"

namespace {

// One version value serves both array classes, and readClusters checks it against the value that
// writeClusters wrote.
constexpr int32 kClusterArrVersion = 100;

// pid(), the checked assignment, equality and pointer conversion all use these rows, so each
// class's identity rests on its table index.
inline const ebs_ClassId& cluster3DArrRow() { return ege_classIdArrG[12]; }
inline const ebs_ClassId& cluster2DArrRow() { return ege_classIdArrG[13]; }

// The fewest bytes of a cluster record: text "x 1.00 size = 0", binary the
// class header, the version and the count.
constexpr int64 kMinClusterText = 15;
// readClusters picks one of these by the stream's mode and passes it to esm_readSizedArr as the
// per-element minimum.
constexpr int64 kMinClusterBinary = 14;

// What the two array classes share: Arr is an ert_TmplArr of clusters and
// an ebs_Object whose row is rowA.
template <class Arr>
Arr& assignClusters(Arr& targetA, const Arr& sourceA) {
  // Returns early on self-assignment so the resize never acts on the array being copied from.
  if (&targetA == &sourceA) return targetA;
  // Each element is then assigned with the cluster's own assignment.
  targetA.size(sourceA.size(), false);
  for (int32 i = 0; i < sourceA.size(); ++i) targetA[i] = sourceA[i];
  return targetA;
}

template <class Arr>
bool equalClusters(const Arr& arrA, const ebs_Object& objectA, const ebs_ClassId& rowA) {
  // A null result, when objectA is not of the row's class, counts as unequal, as does a size
  // difference; otherwise the clusters must match pairwise in order under their own ==.
  const Arr* other = ebs_objectAs<Arr>(objectA, rowA);
  if (other == nullptr || other->size() != arrA.size()) return false;
  for (int32 i = 0; i < arrA.size(); ++i) {
    if (!(arrA[i] == (*other)[i])) return false;
  }
  return true;
}

template <class Arr>
void writeClusters(esm_OutStream& outA, const Arr& arrA, const ebs_ClassId& rowA) {
  // The base header comes first, then the version, and the reader consumes them in the same order.
  arrA.ebs_Object::write(outA);
  ebs_version(outA, rowA, kClusterArrVersion, false);
  bool text = outA.ascii();
  if (text) outA.write("size = ");
  outA.write(arrA.size());
  if (text) outA.write(" ( ");
  for (int32 i = 0; i < arrA.size(); ++i) {
    // A comma goes before every cluster except the first.
    if (text && i > 0) outA.write(", ");
    arrA[i].write(outA);
  }
  if (text) outA.write(" )");
}

template <class Arr>
void readClusters(esm_InStream& inA, Arr& arrA, const ebs_ClassId& rowA) {
  arrA.ebs_Object::read(inA);
  ebs_version(inA, rowA, kClusterArrVersion, false);
  bool text = inA.ascii();
  if (text) inA.check("size =");
  int32 count = 0;
  inA.read(count);
  if (text) inA.check("(");
  // The lambda uses the absolute index i, so ranges after the first still expect a comma before
  // each of their clusters, matching the writer.
  esm_readSizedArr(inA, arrA, count, text ? kMinClusterText : kMinClusterBinary,
                   [&](int32 firstA, int32 countA) {
                     for (int32 i = firstA; i < firstA + countA; ++i) {
                       if (text && i > 0) inA.check(",");
                       arrA[i].read(inA);
                     }
                   });
  if (text) inA.check(")");
}

// The typed pointers' peeking load: a new object of the class the header
// names (which create() checks), then its own read.
template <class Ptr>
Ptr& loadByHeader(Ptr& ptrA, esm_InStream& inA) {
  // peek leaves the header in the stream, so the created object's read consumes it as the start of
  // its own record.
  ebs_ClassId header;
  header.peek(inA);
  ptrA.create(header);
  ptrA->read(inA);
  return ptrA;
}

}  // namespace

// ---------------------------------------------------------------------------
// ege_Cluster2DArr

ege_Cluster2DArr::ege_Cluster2DArr(const ege_Cluster2DArr& arrA)
    : ert_RefCounter(), ert_TmplArr<ege_Cluster2D>(), ebs_Object(arrA) {
  *this = arrA;
}

// Goes through the checked assignment, so an object of another class is refused.
ege_Cluster2DArr::ege_Cluster2DArr(const ebs_Object& objectA) { *this = objectA; }

// Starts with countA default clusters.
ege_Cluster2DArr::ege_Cluster2DArr(int32 countA) { size(countA, false); }

ege_Cluster2DArr& ege_Cluster2DArr::operator=(const ege_Cluster2DArr& arrA) {
  return assignClusters(*this, arrA);
}

ebs_Object& ege_Cluster2DArr::operator=(const ebs_Object& objectA) {
  const ege_Cluster2DArr* source = ebs_objectAs<ege_Cluster2DArr>(objectA, cluster2DArrRow());
  // Any class whose check through the 2D array row fails is refused, and the refusal names both
  // class ids.
  if (source == nullptr) {
    ebs_refuseConversion("ebs_Object& ege_Cluster2DArr::operator=( const ebs_Object& objectA )",
                         objectA.pid(), pid());
  }
  // Once the class is confirmed, the typed assignment does the element-wise copy.
  return *this = *source;
}

bool ege_Cluster2DArr::operator==(const ebs_Object& objectA) const {
  return equalClusters(*this, objectA, cluster2DArrRow());
}

const ebs_ClassId& ege_Cluster2DArr::pid() const { return cluster2DArrRow(); }

esm_OutStream& ege_Cluster2DArr::write(esm_OutStream& outA) const {
  writeClusters(outA, *this, cluster2DArrRow());
  return outA;
}

esm_InStream& ege_Cluster2DArr::read(esm_InStream& inA) {
  readClusters(inA, *this, cluster2DArrRow());
  return inA;
}

// ---------------------------------------------------------------------------
// ege_Cluster3DArr

ege_Cluster3DArr::ege_Cluster3DArr(const ege_Cluster3DArr& arrA)
    : ert_RefCounter(), ert_TmplArr<ege_Cluster3D>(), ebs_Object(arrA) {
  *this = arrA;
}

ege_Cluster3DArr::ege_Cluster3DArr(const ebs_Object& objectA) { *this = objectA; }

ege_Cluster3DArr::ege_Cluster3DArr(int32 countA) { size(countA, false); }

ege_Cluster3DArr& ege_Cluster3DArr::operator=(const ege_Cluster3DArr& arrA) {
  return assignClusters(*this, arrA);
}

ebs_Object& ege_Cluster3DArr::operator=(const ebs_Object& objectA) {
  // The 3D array's checks use its own row; the rest mirrors the 2D array.
  const ege_Cluster3DArr* source = ebs_objectAs<ege_Cluster3DArr>(objectA, cluster3DArrRow());
  if (source == nullptr) {
    ebs_refuseConversion("ebs_Object& ege_Cluster3DArr::operator=( const ebs_Object& objectA )",
                         objectA.pid(), pid());
  }
  return *this = *source;
}

bool ege_Cluster3DArr::operator==(const ebs_Object& objectA) const {
  return equalClusters(*this, objectA, cluster3DArrRow());
}

const ebs_ClassId& ege_Cluster3DArr::pid() const { return cluster3DArrRow(); }

esm_OutStream& ege_Cluster3DArr::write(esm_OutStream& outA) const {
  writeClusters(outA, *this, cluster3DArrRow());
  return outA;
}

esm_InStream& ege_Cluster3DArr::read(esm_InStream& inA) {
  readClusters(inA, *this, cluster3DArrRow());
  return inA;
}

// ---------------------------------------------------------------------------
// Pointers

ege_Cluster2DArrPtr& ege_Cluster2DArrPtr::operator=(const ebs_ObjectPtr& ptrA) {
  // The held object must match the 2D array row, and the name appears in the refusal.
  ebs_assignTypedPtr(*this, ptrA, cluster2DArrRow(), "ege_Cluster2DArrPtr");
  return *this;
}

ege_Cluster2DArrPtr& ege_Cluster2DArrPtr::create(const ebs_ClassId& classIdA) {
  // Class ids not derived from the 2D array are refused, and the class name fills the %s in the
  // message.
  ebs_createTypedPtr(*this, classIdA, cluster2DArrRow(),
                     "ege_Cluster2DArrPtr::create( const ebs_ClassId& classIdA ): request to "
                     "create a class '%s' that is not derived from ege_Cluster2DArr");
  return *this;
}

ege_Cluster2DArrPtr& ege_Cluster2DArrPtr::load(esm_InStream& inA) {
  return loadByHeader(*this, inA);
}

ege_Cluster2DArrPtr& ege_Cluster2DArrPtr::load(const char* fileA) {
  // Opens fileA and hands the stream to the stream overload, so a load from a file follows the
  // same peek, create and read path.
  loadFile(fileA, "ege_Cluster2DArrPtr::load: could not open %s",
           [&](esm_InStream& inA) { load(inA); });
  return *this;
}

ege_Cluster3DArrPtr& ege_Cluster3DArrPtr::operator=(const ebs_ObjectPtr& ptrA) {
  ebs_assignTypedPtr(*this, ptrA, cluster3DArrRow(), "ege_Cluster3DArrPtr");
  return *this;
}

ege_Cluster3DArrPtr& ege_Cluster3DArrPtr::create(const ebs_ClassId& classIdA) {
  ebs_createTypedPtr(*this, classIdA, cluster3DArrRow(),
                     "ege_Cluster3DArrPtr::create( const ebs_ClassId& classIdA ): request to "
                     "create a class '%s' that is not derived from ege_Cluster3DArr");
  return *this;
}

ege_Cluster3DArrPtr& ege_Cluster3DArrPtr::load(esm_InStream& inA) {
  return loadByHeader(*this, inA);
}

ege_Cluster3DArrPtr& ege_Cluster3DArrPtr::load(const char* fileA) {
  // Same as the 2D file load, with the 3D pointer's message and stream overload.
  loadFile(fileA, "ege_Cluster3DArrPtr::load: could not open %s",
           [&](esm_InStream& inA) { load(inA); });
  return *this;
}
