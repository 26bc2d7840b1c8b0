// Nested float arrays: ebs_FloatArrArr (class id 8), an array of
// ebs_FloatArr rows that may differ in length, and ebs_FloatArrArrArr (9),
// an array of ebs_FloatArrArr tables.
//
// Stream form, after the class header: binary the int32 count and every
// element as a complete object (class header and data); text "size = N ("
// followed by the elements, each a complete object: ebs_FloatArrArr puts a
// line break after the parenthesis and ", " plus a line break between
// elements, ebs_FloatArrArrArr single blanks ("size = N ( e0, e1 )").
#ifndef VISION_ZENDRIK_LEGACY_EBS_FLOAT_ARR_ARR_H_
#define VISION_ZENDRIK_LEGACY_EBS_FLOAT_ARR_ARR_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"

class ebs_FloatArrArr : public ert_TmplArr<ebs_FloatArr>, public ebs_Object {
 public:
  ebs_FloatArrArr() {}
  ebs_FloatArrArr(const ebs_FloatArrArr& arrA);
  explicit ebs_FloatArrArr(const ebs_Object& objectA);
  ~ebs_FloatArrArr() override {}

  // A deep copy of the rows.
  ebs_FloatArrArr& operator=(const ebs_FloatArrArr& arrA);
  // Accepts ebs_FloatArrArr (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using ebs_Object::operator==;
  // Row by row with the rows' own comparison.
  bool operator==(const ebs_FloatArrArr& arrA) const;

  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override;
  void rawInit() {}
};

class ebs_FloatArrArrArr : public ert_TmplArr<ebs_FloatArrArr>, public ebs_Object {
 public:
  ebs_FloatArrArrArr() {}
  ebs_FloatArrArrArr(const ebs_FloatArrArrArr& arrA);
  explicit ebs_FloatArrArrArr(const ebs_Object& objectA);
  ~ebs_FloatArrArrArr() override {}

  ebs_FloatArrArrArr& operator=(const ebs_FloatArrArrArr& arrA);
  // Accepts ebs_FloatArrArrArr (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using ebs_Object::operator==;
  bool operator==(const ebs_FloatArrArrArr& arrA) const;

  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override;
  void rawInit() {}
};

class ebs_FloatArrArrArrPtr : public ebs_LoadablePtr<ebs_FloatArrArrArr> {};

#endif  // VISION_ZENDRIK_LEGACY_EBS_FLOAT_ARR_ARR_H_
