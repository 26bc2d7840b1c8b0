// Strings as legacy objects: ebs_StringArr (class id 36), an array of strings;
// ebs_StringListObj (28), a boxed ebs_StringList; ebs_StringObj (27), a boxed
// string; and the pointer ebs_StringObjPtr.
//
// Stream forms, after the class header:
// - ebs_StringArr: the version 1.00 (number only), then text "size = N" and
//   one quoted string per line (read also as quoted strings between braces),
//   binary the int32 count and the NUL-terminated strings;
// - ebs_StringListObj: the list's block form (ebs_StringList);
// - ebs_StringObj: the string as a block (quoted in text).
#ifndef VISION_ZENDRIK_LEGACY_EBS_STRING_ARR_H_
#define VISION_ZENDRIK_LEGACY_EBS_STRING_ARR_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/ebs/StringList.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"

class ebs_StringArr : public ebs_Object, public ert_TmplArr<ebs_String> {
 public:
  ebs_StringArr() {}
  ebs_StringArr(const ebs_StringArr& arrA);
  ebs_StringArr(const ebs_StringList& listA);
  explicit ebs_StringArr(const ebs_Object& objectA);
  ~ebs_StringArr() override {}

  virtual ebs_StringArr& operator=(const ebs_StringArr& arrA);
  ebs_StringArr& operator=(const ebs_StringList& listA);
  // Accepts ebs_StringArr (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // The same size and equal strings; false for another class.
  bool operator==(const ebs_Object& objectA) const override;

  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override;

  ebs_StringArr& add(const ebs_String& stringA);
  ebs_StringArr& add(const ebs_StringArr& arrA);
  ebs_StringArr& init(const ebs_String& stringA);
  // Element k is element indexA[k]; an index outside the array raises
  // ert_RangeError.
  ebs_StringArr subArr(const ebs_IntArr& indexA) const;
  // The source elements from min(startA, size) on, at most countA of them; a
  // negative start or count raises ert_RangeError.
  ebs_StringArr& subArr(const ebs_StringArr& sourceA, int32 startA, int32 countA);
  int32 countEqual(const ebs_String& stringA) const;
  ebs_IntArr indexArrEqual(const ebs_String& stringA) const;
  ebs_IntArr indexArrNotEqual(const ebs_String& stringA) const;
  int32 firstIndexEqual(const ebs_String& stringA) const;
  // The heap sort in place; sortIndex returns the old position of each
  // element now at k; indexArrSorted the permutation that would sort the
  // array (empty for fewer than two elements), the array unchanged.
  ebs_StringArr& sort(ebs_SortDir dirA);
  ebs_StringArr& sort(const ebs_StringArr& sourceA, ebs_SortDir dirA);
  ebs_IntArr sortIndex(ebs_SortDir dirA);
  ebs_IntArr sortIndex(const ebs_StringArr& sourceA, ebs_SortDir dirA);
  ebs_IntArr indexArrSorted(ebs_SortDir dirA) const;
};

void ebs_sortAscend(ebs_StringArr& arrA);
void ebs_sortDescend(ebs_StringArr& arrA);

class ebs_StringListObj : public ebs_Object {
 public:
  ebs_StringListObj() {}
  ebs_StringListObj(const ebs_StringListObj& objA)
      : ert_RefCounter(), ebs_Object(objA), listE(objA.listE) {}
  explicit ebs_StringListObj(const ebs_StringList& listA) : listE(listA) {}
  ~ebs_StringListObj() override {}

  ebs_StringListObj& operator=(const ebs_StringListObj& objA) {
    listE = objA.listE;
    return *this;
  }
  // Accepts ebs_StringListObj (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // The same class id and equal lists.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override { listE.size(0); }

  const ebs_StringList& list() const { return listE; }
  ebs_StringList& list() { return listE; }

 private:
  ebs_StringList listE;
};

class ebs_StringObj : public ebs_Object {
 public:
  ebs_StringObj() {}
  ebs_StringObj(const ebs_StringObj& objA)
      : ert_RefCounter(), ebs_Object(objA), valueE(objA.valueE) {}
  explicit ebs_StringObj(const ebs_String& valueA) : valueE(valueA) {}
  ~ebs_StringObj() override {}

  ebs_StringObj& operator=(const ebs_StringObj& objA) {
    valueE = objA.valueE;
    return *this;
  }
  // Accepts ebs_StringObj (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // The same class id and equal strings.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // A new empty string.
  void free() override { valueE = ebs_String(); }

  const ebs_String& value() const { return valueE; }
  void value(const ebs_String& valueA) { valueE = valueA; }

 private:
  ebs_String valueE;
};

class ebs_StringObjPtr : public ebs_LoadablePtr<ebs_StringObj> {};

#endif  // VISION_ZENDRIK_LEGACY_EBS_STRING_ARR_H_
