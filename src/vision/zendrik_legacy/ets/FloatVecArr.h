// ets_FloatVecArr (class id 0x101D): an ordered array of float vectors (a
// sample set, the rows of ets_FloatMat), with element-wise statistics; and
// ets_FloatVecArrPtr, the counted pointer through which estimators share
// one.
//
// The array is an ets_VectorMap only so that ets_FloatMat can be one: its
// own map raises "Function is not available". The vectors of one array may
// differ in size; sum and the statistics built on it require equal sizes.
//
// Record after the class header: text "ets_FloatVecArr version = 1.00 ", a
// line feed, "size = N (", a line feed and the vectors' complete records
// separated by ", " and a line feed, then " )"; binary the int32 version 100,
// the int32 count and the records. Versions up to 1.00 read; a count the
// data cannot hold is a read error.
#ifndef VISION_ZENDRIK_LEGACY_ETS_FLOAT_VEC_ARR_H_
#define VISION_ZENDRIK_LEGACY_ETS_FLOAT_VEC_ARR_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectPtr.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"

class ets_FloatVecArr : public ets_VectorMap, public ert_TmplArr<ets_FloatVec> {
 public:
  ets_FloatVecArr() {}
  ets_FloatVecArr(const ets_FloatVecArr& arrA);
  // countA empty vectors.
  explicit ets_FloatVecArr(int32 countA);
  explicit ets_FloatVecArr(const ebs_Object& objectA);
  ~ets_FloatVecArr() override {}
  void rawInit() {}

  ets_FloatVecArr& operator=(const ets_FloatVecArr& arrA);
  // Accepts ets_FloatVecArr and the classes derived from it.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using ets_VectorMap::operator=;
  // Equal counts and equal vectors at every position.
  bool operator==(const ets_FloatVecArr& arrA) const;
  bool operator==(const ebs_Object& objectA) const override;

  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  ebs_Object& copy(const ebs_Object& objectA) override;
  void free() override;

  using ets_VectorMap::map;
  // Raises "Function is not available" naming the class.
  const ets_VectorMap& map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;
  // Replaces every vector by its image under mapA.
  ets_FloatVecArr& map(const ets_VectorMap& mapA);

  // The element-wise sum, added in double; vectors of different sizes raise
  // ert_Error. Empty for an empty array.
  ets_FloatVec sum() const;
  // sum() times (float)(1.0 / count).
  ets_FloatVec avg() const;
  // The double sum of the squared distances |e - vecA|^2 (each a float dot
  // product), rounded to float.
  float sumSqrDev(const ets_FloatVec& vecA) const;
  // sum() - vecA * count.
  ets_FloatVec sumDif(const ets_FloatVec& vecA) const;

  // The array becomes copies of srcA's vectors at the given positions; a
  // position outside srcA raises ert_RangeError and changes nothing.
  ets_FloatVecArr& subArr(const ets_FloatVecArr& srcA, const ebs_IntArr& indexArrA);
  // srcA's vectors positionA .. positionA + lengthA - 1 (fewer at its end);
  // a negative position or length raises ert_Error.
  ets_FloatVecArr& subArr(const ets_FloatVecArr& srcA, int32 positionA, int32 lengthA);

 protected:
  // The record behind the class header.
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
  // The count and the vectors (from "size =" on).
  esm_OutStream& writeRows(esm_OutStream& outA) const;
  esm_InStream& readRows(esm_InStream& inA);
};

// A counted pointer to a vector array; a new pointer holds a new empty one.
class ets_FloatVecArrPtr : public ebs_LoadablePtr<ets_FloatVecArr> {
 public:
  ets_FloatVecArrPtr() { adopt(new ets_FloatVecArr()); }
  ~ets_FloatVecArrPtr() override {}
  using ebs_LoadablePtr<ets_FloatVecArr>::operator=;
  // Shares the pointer's object, which must be an ets_FloatVecArr (or
  // derived); a null pointer empties this one.
  ets_FloatVecArrPtr& operator=(const ebs_ObjectPtr& ptrA);
};

#endif  // VISION_ZENDRIK_LEGACY_ETS_FLOAT_VEC_ARR_H_
