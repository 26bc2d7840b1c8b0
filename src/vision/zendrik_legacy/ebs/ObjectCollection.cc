/*
 * Provides the defaults of the abstract collection and its counted pointer: a no-op assignment, a
 * shared pointer to an element, recursive unloading, and creation and loading of a collection
 * class. Loading peeks at the class header, creates that class, and then lets the new object read
 * the whole record. ebs_checkPosition is the bounds check shared by the element accessors.
 */
#include "vision/zendrik_legacy/ebs/ObjectCollection.h"

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"

namespace {

const ebs_ClassId& collectionRow() { return ebs_classIdArrG[33]; }

}  // namespace

// The interface holds no elements, so there is nothing to assign.
ebs_ObjectCollection& ebs_ObjectCollection::operator=(const ebs_ObjectCollection&) { return *this; }

ebs_ObjectPtr ebs_ObjectCollection::objectPtr(int32 indexA) const {
  // The const_cast lets the counted pointer refer to the element's object, which is shared rather
  // than copied.
  return ebs_ObjectPtr(const_cast<ebs_Object&>(object(indexA)));
}

int32 ebs_ObjectCollection::index(const ebs_Object&) const {
  throw ert_NotImplementedError(
      "int32 ebs_ObjectCollection::index( const ebs_Object& ) const: "
      "function is not implemented in %s",
      pid().name());
}

void ebs_ObjectCollection::unLoad(int32 indexA, bool recursiveA) const {
  // Only a recursive call goes further, and only for an element whose class derives from the
  // collection row.
  if (!recursiveA || !pid(indexA).is(collectionRow())) return;
  const ebs_ObjectCollection* nested = dynamic_cast<const ebs_ObjectCollection*>(&object(indexA));
  if (nested != nullptr) nested->unLoad(true);
}

void ebs_ObjectCollection::unLoad(bool recursiveA) const {
  for (int32 i = 0; i < size(); ++i) unLoad(i, recursiveA);
}

ebs_ObjectCollectionPtr& ebs_ObjectCollectionPtr::operator=(const ebs_ObjectPtr& ptrA) {
  ebs_assignTypedPtr(*this, ptrA, collectionRow(), "ebs_ObjectCollectionPtr");
  return *this;
}

ebs_ObjectCollectionPtr& ebs_ObjectCollectionPtr::create(const ebs_ClassId& classIdA) {
  if (!classIdA.is(collectionRow())) {
    throw ert_Error(
        "ebs_ObjectCollectionPtr& ebs_ObjectCollectionPtr::create( const ebs_ClassId& "
        "classIdA ):request to create a class '%s' that is not derived from "
        "ebs_ObjectCollection",
        classIdA.name());
  }
  ebs_ObjectPtr created;
  created.adopt(classIdA.create());
  *this = created;
  return *this;
}

ebs_ObjectCollectionPtr& ebs_ObjectCollectionPtr::load(esm_InStream& inA) {
  ebs_ClassId header;
  // The header is only peeked, so the read below still sees the full record, header included.
  header.peek(inA);
  create(header);
  ptr()->read(inA);
  return *this;
}

ebs_ObjectCollectionPtr& ebs_ObjectCollectionPtr::load(const char* fileA) {
  ert_TmplPtr<esm_InStream> in = esm_inStreamOpen(fileA, esm_IO_AUTO);
  return load(*in);
}

void ebs_checkPosition(int32 indexA, int32 sizeA, const char* functionA) {
  // Valid positions run from 0 to sizeA - 1. Example: with size 3, positions 0, 1 and 2 pass,
  // while -1 and 3 raise.
  if (indexA < 0 || indexA >= sizeA) {
    throw ert_RangeError("%s: position %i is outside [0, %i)", functionA, indexA, sizeA);
  }
}
