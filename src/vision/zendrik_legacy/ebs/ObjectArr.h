// ebs_ObjectArr (class id 0x016): a resizable array of object references
// that copies or shares its elements; the base of the keyed sets.
//
// Stream form, after the class header: text "size = N", a line feed and one
// reference per line (read also as references between braces, or up to
// "end_of_list"); binary the int32 count and the references. There is no
// version header.
#ifndef VISION_ZENDRIK_LEGACY_EBS_OBJECT_ARR_H_
#define VISION_ZENDRIK_LEGACY_EBS_OBJECT_ARR_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectCollection.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"

class ebs_ObjectList;

class ebs_ObjectArr : public ebs_ObjectCollection, public ert_TmplArr<ebs_ObjectRef> {
 public:
  ebs_ObjectArr() {}
  // Deep copies: every element holds a copy of the other's object.
  ebs_ObjectArr(const ebs_ObjectArr& arrA);
  ebs_ObjectArr(const ebs_ObjectList& listA);
  explicit ebs_ObjectArr(const ebs_Object& objectA);
  ebs_ObjectArr(const ebs_ObjectCollection& collectionA, ebs_CopyType copyTypeA);
  ~ebs_ObjectArr() override {}

  ebs_ObjectArr& operator=(const ebs_ObjectArr& arrA);
  ebs_ObjectArr& operator=(const ebs_ObjectList& listA);
  // Accepts ebs_ObjectArr and ebs_ObjectList (or derived classes).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ebs_ObjectCollection& operator=(const ebs_ObjectCollection& collectionA) override;
  // Element-wise: the positions of this array must equal those of the other
  // (which may be longer); false for another class.
  bool operator==(const ebs_Object& objectA) const override;
  bool operator!=(const ebs_Object& objectA) const override { return !(*this == objectA); }

  const ebs_ClassId& pid() const override;
  ebs_ClassId pid(int32 indexA) const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Each element becomes a new object of the source element's class into
  // which the source element's object is copied by its own copy.
  ebs_Object& copy(const ebs_Object& objectA) override;
  // Fills from any collection, copying or sharing.
  ebs_ObjectArr& copy(const ebs_ObjectCollection& collectionA, ebs_CopyType copyTypeA);
  void collectivate() override;
  void free() override;

  const ebs_Object& object(int32 indexA) const override;
  ebs_Object& object(int32 indexA) override;
  // Assigns into element i's object when it has objectA's class, else the
  // element receives a copy of objectA.
  ebs_Object& object(int32 indexA, const ebs_Object& objectA) override;
  ebs_ObjectPtr objectPtr(int32 indexA) const override;
  int32 index(const ebs_ClassId& classIdA, int32 numberA) const override;
  using ebs_ObjectCollection::index;
  int32 size() const override { return ert_TmplArr<ebs_ObjectRef>::size(); }
  using ert_TmplArr<ebs_ObjectRef>::size;
  int32 count(const ebs_ClassId& classIdA) const override;

  // Appends an element (the allocation doubles when full; elements keep
  // their objects) and returns it.
  ebs_ObjectRef& add();
  // Every element receives a new object of the class.
  ebs_ObjectArr& init(const ebs_ClassId& classIdA);
  // Element i from the source's position orderA[i] for the positions both
  // have, from position i after them; positions are checked.
  ebs_ObjectArr& reorder(const ebs_ObjectCollection& collectionA, const ebs_IntArr& orderA,
                         ebs_CopyType copyTypeA);
  // Element i from the source's position positionsA[i]; positions are checked.
  ebs_ObjectArr& subArr(const ebs_ObjectCollection& collectionA, const ebs_IntArr& positionsA,
                        ebs_CopyType copyTypeA);
  // The source's elements from firstA on, at most countA of them; a negative
  // first position or count raises ert_RangeError.
  ebs_ObjectArr& subArr(const ebs_ObjectCollection& collectionA, int32 firstA, int32 countA,
                        ebs_CopyType copyTypeA);

 private:
  // Sizes the array to the positions of the source named by positionsA
  // (or, with restA, followed by the rest of the source).
  ebs_ObjectArr& fill(const ebs_ObjectCollection& collectionA, const ebs_IntArr& positionsA,
                      bool restA, ebs_CopyType copyTypeA, const char* functionA);
};

class ebs_ObjectArrPtr : public ebs_LoadablePtr<ebs_ObjectArr> {
 public:
  // Shares the object when it is an ebs_ObjectArr (else ert_Error).
  ebs_ObjectArrPtr& operator=(const ebs_ObjectPtr& ptrA);
};

#endif  // VISION_ZENDRIK_LEGACY_EBS_OBJECT_ARR_H_
