// ets_DoubleVecArr (class id 0x102F): an ordered array of double vectors
// (the rows of ets_DoubleMat), with element-wise statistics; and
// ets_DoubleVecArrPtr, the counted pointer through which estimators share
// one.
//
// Unlike its float twin the array is no vector map and has no average; its
// sum adds vector by vector with the size rule of ets_DoubleVec::operator+=
// (empty vectors are skipped, other size mismatches raise ert_Error).
//
// Record after the class header: text "ets_DoubleVecArr version = 1.00 ", a
// line feed, "size = N (", a line feed and the vectors' complete records
// separated by ", " and a line feed, then " )"; binary the int32 version
// 100, the int32 count and the records. Versions up to 1.00 read; a count
// the data cannot hold is a read error.
#ifndef VISION_ZENDRIK_LEGACY_ETS_DOUBLE_VEC_ARR_H_
#define VISION_ZENDRIK_LEGACY_ETS_DOUBLE_VEC_ARR_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"
#include "vision/zendrik_legacy/ets/DoubleVec.h"

class ets_DoubleVecArr : public ebs_Object, public ert_TmplArr<ets_DoubleVec> {
 public:
  ets_DoubleVecArr() {}
  ets_DoubleVecArr(const ets_DoubleVecArr& arrA);
  // countA empty vectors.
  explicit ets_DoubleVecArr(int32 countA);
  explicit ets_DoubleVecArr(const ebs_Object& objectA);
  ~ets_DoubleVecArr() override {}

  ets_DoubleVecArr& operator=(const ets_DoubleVecArr& arrA);
  // Accepts ets_DoubleVecArr and the classes derived from it.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // Equal counts and equal vectors at every position.
  bool operator==(const ets_DoubleVecArr& arrA) const;
  bool operator==(const ebs_Object& objectA) const override;

  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  ebs_Object& copy(const ebs_Object& objectA) override;
  void free() override;

  // A copy of the first vector to which every further one is added with
  // ets_DoubleVec::operator+=; empty for an empty array.
  ets_DoubleVec sum() const;
  // The double sum of the squared distances |e - vecA|^2; 0 when empty.
  double sumSqrDev(const ets_DoubleVec& vecA) const;
  // The sum of the differences e - vecA, in order; empty for an empty array.
  ets_DoubleVec sumDif(const ets_DoubleVec& vecA) const;

  // The array becomes copies of srcA's vectors at the given positions; a
  // position outside srcA raises ert_RangeError and changes nothing.
  ets_DoubleVecArr& subArr(const ets_DoubleVecArr& srcA, const ebs_IntArr& indexArrA);
  // srcA's vectors positionA .. positionA + lengthA - 1 (fewer at its end);
  // a negative position or length raises ert_Error.
  ets_DoubleVecArr& subArr(const ets_DoubleVecArr& srcA, int32 positionA, int32 lengthA);
};

// A counted pointer to a double vector array; a new pointer holds a new
// empty one.
class ets_DoubleVecArrPtr : public ebs_LoadablePtr<ets_DoubleVecArr> {
 public:
  ets_DoubleVecArrPtr() { adopt(new ets_DoubleVecArr()); }
  ~ets_DoubleVecArrPtr() override {}
  using ebs_LoadablePtr<ets_DoubleVecArr>::operator=;
  // Shares the pointer's object, which must be an ets_DoubleVecArr (or
  // derived); a null pointer empties this one.
  ets_DoubleVecArrPtr& operator=(const ebs_ObjectPtr& ptrA);
};

#endif  // VISION_ZENDRIK_LEGACY_ETS_DOUBLE_VEC_ARR_H_
