// The object lists of the legacy library.
//
// - ebs_ObjectList (class id 21): an ordered list of object references; each
//   element owns its object, copies clone, and some operations share.
// - ebs_ObjectFList (class id 30): an ordered list of file references; each
//   element names the file that holds its object and loads it when first
//   used. A plain text file of file names, one per line (extension "lst"),
//   reads as such a list.
//
// Stream form: the class header, then in text one reference per line and
// "end_of_list" (an object list also reads references between braces, and
// both read "load" and a quoted name as the list stored in that file);
// binary the int32 count and the references.
//
// Positions handed in are checked (ert_RangeError). File names read from
// data resolve only inside the data directories (ebs_composeDataPath), and
// list files that load each other stop at ebs_MAX_FILE_NESTING levels.
#ifndef VISION_ZENDRIK_LEGACY_EBS_OBJECT_LIST_H_
#define VISION_ZENDRIK_LEGACY_EBS_OBJECT_LIST_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectCollection.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/StringList.h"
#include "vision/zendrik_legacy/ert/TmplList.h"

class ebs_ObjectFList;

class ebs_ObjectList : public ebs_ObjectCollection, public ert_TmplList<ebs_ObjectRef> {
 public:
  typedef ert_TmplList<ebs_ObjectRef> Elements;

  ebs_ObjectList() {}
  ebs_ObjectList(const ebs_ObjectList& listA);
  ebs_ObjectList(const ebs_ObjectFList& listA);
  explicit ebs_ObjectList(const ebs_Object& objectA);
  ebs_ObjectList(const ebs_ObjectCollection& collectionA, ebs_CopyType copyTypeA);
  ~ebs_ObjectList() override {}

  // Element-wise: clones at common positions, clones appended, surplus
  // removed from the end.
  ebs_ObjectList& operator=(const ebs_ObjectList& listA);
  // Clones of the file list's objects (every file loaded).
  ebs_ObjectList& operator=(const ebs_ObjectFList& listA);
  // Accepts ebs_ObjectList, ebs_ObjectArr, ebs_ObjectFList and
  // ebs_StringListObj (a list of file names, every file loaded).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ebs_ObjectCollection& operator=(const ebs_ObjectCollection& collectionA) override;
  // The objects of this list's positions against the other's; false for
  // another class or when the other list is shorter.
  bool operator==(const ebs_Object& objectA) const override;
  bool operator!=(const ebs_Object& objectA) const override { return !(*this == objectA); }

  const ebs_ClassId& pid() const override;
  ebs_ClassId pid(int32 indexA) const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  ebs_Object& copy(const ebs_Object& objectA) override;
  ebs_ObjectList& copy(const ebs_ObjectCollection& collectionA, ebs_CopyType copyTypeA);
  void collectivate() override;
  void free() override;

  int32 size() const override { return Elements::size(); }
  // Appends empty elements or removes elements from the end.
  void size(int32 sizeA) { Elements::size(sizeA); }
  const ebs_Object& object(int32 indexA) const override;
  ebs_Object& object(int32 indexA) override;
  const ebs_Object& operator[](int32 indexA) const { return object(indexA); }
  ebs_Object& operator[](int32 indexA) { return object(indexA); }
  const ebs_ObjectRef& objectRef(int32 indexA) const;
  ebs_ObjectRef& objectRef(int32 indexA);
  // Shares element i's object (null for an empty element).
  ebs_ObjectPtr objectPtr(int32 indexA) const override;
  // Assigns into element i's object with its operator= (an empty element
  // receives a clone).
  ebs_Object& object(int32 indexA, const ebs_Object& objectA) override;
  int32 index(const ebs_ClassId& classIdA, int32 numberA) const override;
  // The position of the element holding that very object, or the size.
  int32 index(const ebs_Object& objectA) const override;
  int32 count(const ebs_ClassId& classIdA) const override;

  // Inserts clones of the other list's elements before positionA (0 to
  // size()).
  ebs_ObjectList& insertList(int32 positionA, const ebs_ObjectList& listA);
  ebs_ObjectList& init(const ebs_ClassId& classIdA);
  // In place: element i shares the object that was at orderA[i].
  ebs_ObjectList& reorder(const ebs_IntArr& orderA);
  ebs_ObjectList& reorder(const ebs_ObjectCollection& collectionA, const ebs_IntArr& orderA,
                          ebs_CopyType copyTypeA);
  ebs_ObjectList& subList(const ebs_ObjectCollection& collectionA, const ebs_IntArr& positionsA,
                          ebs_CopyType copyTypeA);
  ebs_ObjectList& subList(const ebs_ObjectCollection& collectionA, int32 startA, int32 countA,
                          ebs_CopyType copyTypeA);

  const Elements& elements() const { return *this; }

 private:
  ebs_ObjectList& fill(const ebs_ObjectCollection& collectionA, const ebs_IntArr& positionsA,
                       bool restA, ebs_CopyType copyTypeA, const char* functionA);
};

class ebs_ObjectFList : public ebs_ObjectCollection, public ert_TmplList<ebs_ObjectFRef> {
 public:
  typedef ert_TmplList<ebs_ObjectFRef> Elements;

  ebs_ObjectFList() {}
  ebs_ObjectFList(const ebs_ObjectFList& listA);
  ebs_ObjectFList(const ebs_ObjectList& listA);
  explicit ebs_ObjectFList(const ebs_Object& objectA);
  ~ebs_ObjectFList() override {}

  ebs_ObjectFList& operator=(const ebs_ObjectFList& listA);
  // File references holding clones of the list's objects, without names.
  ebs_ObjectFList& operator=(const ebs_ObjectList& listA);
  // Accepts ebs_ObjectFList, ebs_ObjectList and ebs_StringListObj (names,
  // nothing loaded).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ebs_ObjectCollection& operator=(const ebs_ObjectCollection& collectionA) override;
  bool operator==(const ebs_Object& objectA) const override;
  bool operator!=(const ebs_Object& objectA) const override { return !(*this == objectA); }

  const ebs_ClassId& pid() const override;
  ebs_ClassId pid(int32 indexA) const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Copies the source's objects into this list's objects; the elements keep
  // their names.
  ebs_Object& copy(const ebs_Object& objectA) override;
  void collectivate() override;
  void free() override;

  // The file names of the elements (empty for an element without name).
  ebs_StringList fileList() const;
  // One named, unloaded element per name.
  void fileList(const ebs_StringList& namesA);
  // Element i takes the other's name and shares its object.
  ebs_ObjectFList& reference(const ebs_ObjectFList& listA);
  ebs_ObjectFList& reference(const ebs_ObjectCollection& collectionA);

  int32 size() const override { return Elements::size(); }
  const ebs_Object& object(int32 indexA) const override;
  ebs_Object& object(int32 indexA) override;
  const ebs_Object& operator[](int32 indexA) const { return object(indexA); }
  ebs_Object& operator[](int32 indexA) { return object(indexA); }
  const ebs_ObjectFRef& objectFRef(int32 indexA) const;
  ebs_ObjectFRef& objectFRef(int32 indexA);
  // The element's object; an unloaded element is read into a private copy
  // each time and stays unloaded.
  ebs_ObjectPtr objectPtr(int32 indexA) const override;
  ebs_Object& object(int32 indexA, const ebs_Object& objectA) override;
  int32 index(const ebs_ClassId& classIdA, int32 numberA) const override;
  using ebs_ObjectCollection::index;
  int32 count(const ebs_ClassId& classIdA) const override;
  // A named element releases its object (loaded again at the next access).
  void unLoad(int32 indexA, bool recursiveA) const override;
  using ebs_ObjectCollection::unLoad;

  ebs_ObjectFList& insertList(int32 positionA, const ebs_ObjectFList& listA);
  // Copies of the elements from startA up to min(size, startA + countA).
  ebs_ObjectFList subList(int32 startA, int32 countA) const;

  const Elements& elements() const { return *this; }

 private:
  void names(const ebs_StringList& namesA, bool fromDataA);
};

class ebs_ObjectListPtr : public ebs_LoadablePtr<ebs_ObjectList> {
 public:
  ebs_ObjectListPtr& operator=(const ebs_ObjectPtr& ptrA);
};

class ebs_ObjectFListPtr : public ebs_LoadablePtr<ebs_ObjectFList> {
 public:
  ebs_ObjectFListPtr& operator=(const ebs_ObjectPtr& ptrA);
};

#endif  // VISION_ZENDRIK_LEGACY_EBS_OBJECT_LIST_H_
