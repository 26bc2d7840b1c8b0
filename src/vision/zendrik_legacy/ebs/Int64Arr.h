// ebs_Int64Arr: the legacy array of int64 values (class id 35).
//
// Data part, after the class header: text "size = N ( e0, e1, ... )",
// binary the int32 count and the raw values.
#ifndef VISION_ZENDRIK_LEGACY_EBS_INT64_ARR_H_
#define VISION_ZENDRIK_LEGACY_EBS_INT64_ARR_H_

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"

class ebs_Int64Arr : public ebs_Object, public ert_TmplArr<int64> {
 public:
  ebs_Int64Arr() {}
  ebs_Int64Arr(const ebs_Int64Arr& arrA);
  explicit ebs_Int64Arr(const ebs_Object& objectA);
  ~ebs_Int64Arr() override {}

  ebs_Int64Arr& operator=(const ebs_Int64Arr& arrA);
  // Accepts ebs_Int64Arr and ebs_IntArr (sign-extended).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // False for another class, else the typed comparison.
  bool operator==(const ebs_Object& objectA) const override;
  bool operator==(const ebs_Int64Arr& arrA) const;

  // The count's low 32 bits are the new size; one that reads negative is
  // refused with ert_RangeError.
  using ert_TmplArr<int64>::size;
  void size(int64 sizeA, bool keepA);

  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override;

  ebs_Int64Arr& init(int64 valueA);
};

#endif  // VISION_ZENDRIK_LEGACY_EBS_INT64_ARR_H_
