// The object set and the object stack of the legacy library.
//
// ebs_ObjectSet (class id 32) keeps object references under unique int32 ids
// in ascending id order; the pipeline's data carrier keeps its slots in one.
// In the collection interface the int argument of pid(int), object(int) and
// object(int, const ebs_Object&) is an id, not a position. Stream form, after
// the class header: text "id = N", a line feed and the reference, per
// element, then "end_of_list" (read also between braces, in any id order, in
// O(n log n) for n elements); binary the ids as an ebs_IntArr record, the
// int32 element count (left out for esm_IO_BINARY2) and the references.
//
// ebs_ObjectStack (class id 47) is a stack of reusable scratch objects: a push
// asks for an object of a class and gets one the stack already holds when it
// can (in the top slot, or within the look-ahead steps of free slots above
// it); a pop keeps the slot's object for the next push.
#ifndef VISION_ZENDRIK_LEGACY_EBS_OBJECT_SET_H_
#define VISION_ZENDRIK_LEGACY_EBS_OBJECT_SET_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectCollection.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ert/TmplList.h"

class ebs_ObjectSet : public ebs_ObjectCollection, public ert_TmplList<ebs_ObjectRef> {
 public:
  typedef ert_TmplList<ebs_ObjectRef> Elements;

  ebs_ObjectSet();
  ebs_ObjectSet(const ebs_ObjectSet& setA);
  explicit ebs_ObjectSet(const ebs_Object& objectA);
  ~ebs_ObjectSet() override {}

  ebs_ObjectSet& operator=(const ebs_ObjectSet& setA);
  // Accepts ebs_ObjectSet (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ebs_ObjectCollection& operator=(const ebs_ObjectCollection& collectionA) override;
  // The same ids and equal objects at equal positions.
  bool operator==(const ebs_Object& objectA) const override;
  bool operator!=(const ebs_Object& objectA) const override { return !(*this == objectA); }

  const ebs_ClassId& pid() const override;
  // The class of the object under the id.
  ebs_ClassId pid(int32 idA) const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  ebs_Object& copy(const ebs_Object& objectA) override;
  void collectivate() override;
  void free() override;

  bool contains(int32 idA) const;
  // The position of the id, or size() when it is absent.
  int32 index(int32 idA) const;
  // 0 for an empty set, else the largest id plus one.
  int32 newId() const;
  int32 size() const override { return Elements::size(); }
  const ebs_IntArr& ids() const { return idsE; }

  // A new empty element for the id (an id in use raises ert_Error).
  ebs_ObjectRef& insert(int32 idA);
  ebs_Object& insert(int32 idA, const ebs_Object& objectA);
  // The element of the id, inserted when absent.
  ebs_ObjectRef& set(int32 idA);
  // Assigns into the held object when its class is objectA's or derived from
  // it, else holds a clone of objectA.
  ebs_Object& set(int32 idA, const ebs_Object& objectA);
  // A new object of the class unless the held one is of it (or derived).
  ebs_Object& set(int32 idA, const ebs_ClassId& classIdA);
  // Removes the id and returns the new size; for an absent id, the position
  // where it would go.
  int32 remove(int32 idA);

  // The element or object of an id; an absent id raises ert_Error.
  const ebs_ObjectRef& objectRef(int32 idA) const;
  ebs_ObjectRef& objectRef(int32 idA);
  const ebs_Object& object(int32 idA) const override;
  ebs_Object& object(int32 idA) override;
  // The element of the id (which must be present) holds a clone of objectA.
  ebs_Object& object(int32 idA, const ebs_Object& objectA) override;
  // By position (checked).
  const ebs_Object& indexedObject(int32 indexA) const;
  const ebs_ObjectRef& indexedObjectRef(int32 indexA) const;
  ebs_ObjectRef& indexedObjectRef(int32 indexA);

  int32 index(const ebs_ClassId& classIdA, int32 numberA) const override;
  using ebs_ObjectCollection::index;
  // The id of the (n+1)-th element of the class; ert_Error when there is
  // none.
  int32 id(const ebs_ClassId& classIdA, int32 numberA) const;
  int32 count(const ebs_ClassId& classIdA) const override;
  // Checks that idA may stand at position indexA (it is there already, or
  // held by no other element); changes nothing.
  void id(int32 indexA, int32 idA);

  // Takes the other's ids; each element shares the other's object.
  ebs_ObjectSet& reference(const ebs_ObjectSet& setA);
  // Inserts clones of the other's elements under their ids.
  ebs_ObjectSet& insertSet(const ebs_ObjectSet& setA);
  // A new set with clones of the listed ids' elements (absent ids skipped).
  ebs_ObjectSet subSet(const ebs_IntArr& idsA) const;

 private:
  // Adds the id at its position and an empty element there; an id in use
  // raises ert_Error.
  ebs_ObjectRef& addId(int32 idA);
  // Puts the id and an empty element at position atA (0 to size(), checked
  // by the caller); the ids' storage doubles when full, by 64 entries at
  // least.
  ebs_ObjectRef& placeId(int32 idA, int32 atA);
  int32 position(int32 idA) const;

  ebs_IntArr idsE;
};

// Holds a new empty set from construction on; free() replaces the set with a
// new empty one.
class ebs_ObjectSetPtr : public ebs_LoadablePtr<ebs_ObjectSet> {
 public:
  ebs_ObjectSetPtr() { adopt(new ebs_ObjectSet()); }
  ebs_ObjectSetPtr(const ebs_ObjectSetPtr& ptrA) : ebs_LoadablePtr<ebs_ObjectSet>(ptrA) {}
  ebs_ObjectSetPtr& operator=(const ebs_ObjectSetPtr& ptrA) {
    ebs_LoadablePtr<ebs_ObjectSet>::operator=(ptrA);
    return *this;
  }
  ebs_ObjectSetPtr& operator=(const ebs_ObjectPtr& ptrA);
  void free() { adopt(new ebs_ObjectSet()); }
};

class ebs_ObjectStack : public ebs_Object {
 public:
  ebs_ObjectStack() : sizeE(0), stepsE(8) {}
  ebs_ObjectStack(const ebs_ObjectStack& stackA);
  explicit ebs_ObjectStack(const ebs_Object& objectA);
  // A stack that is not empty reports the leak through ert_warning.
  ~ebs_ObjectStack() override;

  virtual ebs_ObjectStack& operator=(const ebs_ObjectStack& stackA);
  // Accepts ebs_ObjectStack (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any other stack.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void collectivate() override;
  void free() override;

  // One more slot in use; its reference (which may still hold an object).
  ebs_ObjectRef& push();
  // An object of the class on top: the one the top slot holds, or one of the
  // free slots within the look-ahead steps, or a new one.
  ebs_Object& push(const ebs_ClassId& classIdA);
  // push of the object's class, then the object assigned into the top object.
  ebs_Object& push(const ebs_Object& objectA);
  // One slot less; the former top (its object stays). ert_Error when empty.
  ebs_ObjectRef& pop();
  // pop(), then the popped object, which must be of the class.
  ebs_Object& pop(const ebs_ClassId& classIdA);
  // sizeA slots less (0 to size); returns the new size.
  int32 pop(int32 sizeA);

  int32 size() const { return sizeE; }
  int32 steps() const { return stepsE; }
  void steps(int32 stepsA) { stepsE = stepsA; }
  const ebs_ObjectArr& slots() const { return slotsE; }

 private:
  ebs_ObjectArr slotsE;
  int32 sizeE;
  int32 stepsE;
};

#endif  // VISION_ZENDRIK_LEGACY_EBS_OBJECT_SET_H_
