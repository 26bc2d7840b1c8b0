// ebs_ObjectCollection: the interface through which every container of legacy
// objects (arrays, lists, file lists, id sets, keyed sets) is read element by
// element, whatever its layout. It is abstract (class id 0x021 is refused by
// the basic module's create function).
//
// Positions handed to the element accessors are checked: a position outside
// the collection, or an element without object where one is needed, raises
// ert_RangeError / ert_Error instead of reaching outside the storage.
#ifndef VISION_ZENDRIK_LEGACY_EBS_OBJECT_COLLECTION_H_
#define VISION_ZENDRIK_LEGACY_EBS_OBJECT_COLLECTION_H_

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ebs/ObjectPtr.h"

// How a collection is filled from another: 0 copies every element (a clone
// of its object), 1 shares every element's object.
enum ebs_CopyType : int32 {
  ebs_COPY = 0,
  ebs_SHARE = 1,
};

class ebs_ObjectCollection : public ebs_Object {
 public:
  ebs_ObjectCollection() {}
  ebs_ObjectCollection(const ebs_ObjectCollection& collectionA)
      : ert_RefCounter(), ebs_Object(collectionA) {}
  ~ebs_ObjectCollection() override {}

  // Does nothing in the interface.
  virtual ebs_ObjectCollection& operator=(const ebs_ObjectCollection& collectionA);
  using ebs_Object::operator=;
  virtual bool operator!=(const ebs_Object& objectA) const = 0;
  using ebs_Object::pid;
  // The class record of element i's object.
  virtual ebs_ClassId pid(int32 indexA) const = 0;
  // Element i's object (it must hold one).
  virtual const ebs_Object& object(int32 indexA) const = 0;
  // A counted pointer sharing object(i).
  virtual ebs_ObjectPtr objectPtr(int32 indexA) const;
  // The position of the (n+1)-th element whose class is classIdA or derived
  // from it; size() when there are not that many.
  virtual int32 index(const ebs_ClassId& classIdA, int32 numberA) const = 0;
  // Raises ert_NotImplementedError unless a collection provides it.
  virtual int32 index(const ebs_Object& objectA) const;
  virtual int32 size() const = 0;
  // The number of elements whose class is classIdA or derived from it.
  virtual int32 count(const ebs_ClassId& classIdA) const = 0;
  // Puts (a copy of) objectA at position i; returns the object held there.
  virtual ebs_Object& object(int32 indexA, const ebs_Object& objectA) = 0;
  virtual ebs_Object& object(int32 indexA) = 0;
  // With recursiveA, lets a nested collection at position i release what it
  // can load again; file-backed collections drop the element's object.
  virtual void unLoad(int32 indexA, bool recursiveA) const;
  // unLoad of every position.
  void unLoad(bool recursiveA) const;
};

// Counted pointer to a collection of any class.
class ebs_ObjectCollectionPtr : public ert_TmplPtr<ebs_ObjectCollection> {
 public:
  ebs_ObjectCollectionPtr() {}
  // Shares the object when it is a collection (else ert_Error); a null
  // pointer empties this one.
  ebs_ObjectCollectionPtr& operator=(const ebs_ObjectPtr& ptrA);
  // A new collection of the class, which must derive from
  // ebs_ObjectCollection.
  ebs_ObjectCollectionPtr& create(const ebs_ClassId& classIdA);
  // The collection whose record follows (its class from its header).
  ebs_ObjectCollectionPtr& load(esm_InStream& inA);
  ebs_ObjectCollectionPtr& load(const char* fileA);
};

// Shares ptrA's object into targetA when its class is rowA or derived from
// it; a null ptrA empties targetA; another class raises the typed pointer's
// error ("<ptrClassA>& <ptrClassA>::operator=( const ebs_ObjectPtr&
// objectPtrA ): cannot convert class '<class>*' to '<row>*'").
template <class T>
void ebs_assignTypedPtr(ert_TmplPtr<T>& targetA, const ebs_ObjectPtr& ptrA, const ebs_ClassId& rowA,
                        const char* ptrClassA) {
  if (ptrA.null()) {
    targetA.free();
    return;
  }
  const T* object = ebs_objectAs<T>(*ptrA, rowA);
  if (object == nullptr) {
    throw ert_Error(
        "%s& %s::operator=( const ebs_ObjectPtr& objectPtrA ): cannot convert class '%s*' "
        "to '%s*'",
        ptrClassA, ptrClassA, ptrA->pid().name(), rowA.name());
  }
  targetA.ptr(const_cast<T*>(object));
}

// Makes a new object of classIdA the pointee of targetA when the class is
// rowA or derived from it; otherwise raises errorA, a format whose one %s
// receives the class name.
template <class T>
void ebs_createTypedPtr(ert_TmplPtr<T>& targetA, const ebs_ClassId& classIdA,
                        const ebs_ClassId& rowA, const char* errorA) {
  if (!classIdA.is(rowA)) throw ert_Error(errorA, classIdA.name());
  ebs_ObjectPtr object;
  object.adopt(classIdA.create());
  const T* typed = ebs_objectAs<T>(*object, rowA);
  if (typed == nullptr) throw ert_Error(errorA, classIdA.name());
  targetA.ptr(const_cast<T*>(typed));
}

// Checks a position handed to a collection of sizeA elements.
void ebs_checkPosition(int32 indexA, int32 sizeA, const char* functionA);

#endif  // VISION_ZENDRIK_LEGACY_EBS_OBJECT_COLLECTION_H_
