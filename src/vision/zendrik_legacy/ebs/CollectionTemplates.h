// Shared pieces of the object collections (arrays, lists, sets): reading
// references up to an end mark, element access with its checks, class
// searches and position ranges.
#ifndef VISION_ZENDRIK_LEGACY_EBS_COLLECTION_TEMPLATES_H_
#define VISION_ZENDRIK_LEGACY_EBS_COLLECTION_TEMPLATES_H_

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/IndexArrTemplates.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectCollection.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ert/TmplList.h"

namespace {

// The class table rows of the object list and array.
inline const ebs_ClassId& listRow() { return ebs_classIdArrG[21]; }
inline const ebs_ClassId& arrRow() { return ebs_classIdArrG[22]; }

// The smallest binary reference: a class header and a bool.
constexpr int64 kMinBinaryReference = 7;

}  // namespace

// Appends references read from the stream until endA is taken or the stream
// ends.
template <class Ref>
void ebs_readRefsUntil(esm_InStream& inA, ert_TmplList<Ref>& listA, const char* endA) {
  for (;;) {
    esm_cws(inA);
    if (inA._eof() || inA.take(endA)) return;
    listA.add().read(inA);
  }
}

// The object of element indexA, which must hold one.
template <class Ref>
ebs_Object& ebs_heldObject(const Ref& refA, int32 indexA, const char* functionA) {
  ebs_Object* object = refA.ptr();
  if (object == nullptr) throw ert_Error("%s: element %i holds no object", functionA, indexA);
  return *object;
}

// Assigns objectA into the element's object when it has objectA's class id,
// else the element receives a clone; returns the element's object.
inline ebs_Object& ebs_assignInto(ebs_ObjectRef& refA, const ebs_Object& objectA) {
  if (!refA.empty() && refA.ptr()->pid().id() == objectA.pid().id()) {
    return *refA.ptr() = objectA;
  }
  return refA = objectA;
}

// Collectivates the object of each element that holds one; the collection
// (ownerA) counts as one more level of objects.
template <class Elements>
void ebs_collectivateElements(const ebs_Object& ownerA, const Elements& elementsA) {
  ebs_NestingGuard objects(ebs_NestingGuard::OBJECTS, ownerA.pid().name());
  for (int32 i = 0; i < elementsA.size(); ++i) {
    if (!elementsA[i].empty()) elementsA[i].ptr()->collectivate();
  }
}

// The position of the (n+1)-th element whose object's class is classIdA or
// derived from it, or the size; elements without object are passed over.
template <class Elements>
int32 ebs_indexOfClass(const Elements& elementsA, const ebs_ClassId& classIdA, int32 numberA) {
  int32 found = 0;
  for (int32 i = 0; i < elementsA.size(); ++i) {
    const ebs_Object* object = elementsA[i].ptr();
    if (object != nullptr && object->pid().is(classIdA) && found++ == numberA) return i;
  }
  return elementsA.size();
}

template <class Elements>
int32 ebs_countOfClass(const Elements& elementsA, const ebs_ClassId& classIdA) {
  int32 count = 0;
  for (int32 i = 0; i < elementsA.size(); ++i) {
    const ebs_Object* object = elementsA[i].ptr();
    if (object != nullptr && object->pid().is(classIdA)) ++count;
  }
  return count;
}

// The positions firstA, firstA + 1, ... of at most countA elements of a
// source of sizeA; empty from beyond the end. A negative first position or
// count raises ert_RangeError.
inline ebs_IntArr ebs_rangePositions(int32 sizeA, int32 firstA, int32 countA,
                                     const char* functionA) {
  if (firstA < 0 || countA < 0) {
    throw ert_RangeError("%s: positionA = %i or lengthA = %i is smaller 0", functionA, firstA,
                         countA);
  }
  int32 count = firstA >= sizeA ? 0 : (sizeA - firstA < countA ? sizeA - firstA : countA);
  ebs_IntArr positions;
  positions.size(count, false);
  for (int32 i = 0; i < count; ++i) positions[i] = firstA + i;
  return positions;
}

// Element targetA from the source's element indexA: a clone of its object
// (ebs_COPY) or the object shared (ebs_SHARE); an element without object
// leaves the target empty.
inline void ebs_takeElement(ebs_ObjectRef& targetA, const ebs_ObjectCollection& sourceA,
                            int32 indexA, ebs_CopyType copyTypeA) {
  ebs_ObjectPtr object = sourceA.objectPtr(indexA);
  if (object.null()) {
    targetA.free();
  } else if (copyTypeA == ebs_SHARE) {
    targetA.objectPtr(object);
  } else {
    targetA = *object;
  }
}

inline void ebs_resizeElements(ert_TmplArr<ebs_ObjectRef>& elementsA, int32 sizeA) {
  elementsA.size(sizeA, false);
}
inline void ebs_resizeElements(ert_TmplList<ebs_ObjectRef>& elementsA, int32 sizeA) {
  elementsA.size(sizeA);
}

// The reordering and sub-collections of the arrays and lists: element i of
// the target from the source position positionsA[i] (with restA, for the
// positions both have, then the source's own position i up to the source's
// size), cloned or shared. Positions are checked before anything changes; a
// source that is the target (ownerA, the collection of elementsA) is read
// through a sharing copy.
template <class Elements>
void ebs_fillElements(const ebs_ObjectCollection& ownerA, Elements& elementsA,
                      const ebs_ObjectCollection& collectionA, const ebs_IntArr& positionsA,
                      bool restA, ebs_CopyType copyTypeA, const char* functionA) {
  int32 sourceSize = collectionA.size();
  int32 named = restA && positionsA.size() > sourceSize ? sourceSize : positionsA.size();
  ebs_checkIndexArr(positionsA, named, sourceSize, functionA);
  if (&collectionA == &ownerA) {
    ebs_ObjectArr shared(collectionA, ebs_SHARE);
    ebs_fillElements(ownerA, elementsA, shared, positionsA, restA, copyTypeA, functionA);
    return;
  }
  int32 count = restA ? sourceSize : positionsA.size();
  ebs_resizeElements(elementsA, count);
  for (int32 i = 0; i < count; ++i) {
    ebs_takeElement(elementsA[i], collectionA, i < named ? positionsA[i] : i, copyTypeA);
  }
}

#endif  // VISION_ZENDRIK_LEGACY_EBS_COLLECTION_TEMPLATES_H_
