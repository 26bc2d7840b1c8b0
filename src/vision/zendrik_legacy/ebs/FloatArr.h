// ebs_FloatArr: the legacy array of float values (class id 7), base of the
// float vector of the mathematics module.
//
// Data part, after the class header: text "size = N ( e0, e1, ... )" (the
// reader also takes the open form "( e0 e1, e2 )"), binary the int32 count
// and the raw values. Two arrays are equal when every pair of elements is
// within 1e-4 of the larger magnitude.
#ifndef VISION_ZENDRIK_LEGACY_EBS_FLOAT_ARR_H_
#define VISION_ZENDRIK_LEGACY_EBS_FLOAT_ARR_H_

#include "vision/zendrik_legacy/ebs/HeapSort.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"

class ebs_ByteArr;
class ebs_ShortArr;
class ebs_DoubleArr;
class ebs_ComplexArr;
class ebs_AbsPhaseArr;

class ebs_FloatArr : public ert_TmplArr<float>, public ebs_Object {
 public:
  ebs_FloatArr() {}
  ebs_FloatArr(const ebs_FloatArr& arrA);
  // Conversions: integers and doubles rounded to float, complex and polar
  // values give their magnitudes.
  ebs_FloatArr(const ebs_ByteArr& arrA);
  ebs_FloatArr(const ebs_ShortArr& arrA);
  ebs_FloatArr(const ebs_IntArr& arrA);
  ebs_FloatArr(const ebs_DoubleArr& arrA);
  ebs_FloatArr(const ebs_ComplexArr& arrA);
  ebs_FloatArr(const ebs_AbsPhaseArr& arrA);
  explicit ebs_FloatArr(const ebs_Object& objectA);
  ~ebs_FloatArr() override {}

  ebs_FloatArr& operator=(const ebs_FloatArr& arrA);
  ebs_FloatArr& operator=(const ebs_ByteArr& arrA);
  ebs_FloatArr& operator=(const ebs_ShortArr& arrA);
  ebs_FloatArr& operator=(const ebs_IntArr& arrA);
  ebs_FloatArr& operator=(const ebs_DoubleArr& arrA);
  ebs_FloatArr& operator=(const ebs_ComplexArr& arrA);
  ebs_FloatArr& operator=(const ebs_AbsPhaseArr& arrA);
  // Accepts ebs_FloatArr.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using ebs_Object::operator==;
  bool operator==(const ebs_FloatArr& arrA) const;

  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
  void free() override;

  ebs_FloatArr& init(float valueA);
  ebs_FloatArr& add(float valueA);
  ebs_FloatArr& add(const ebs_FloatArr& arrA);

  // Statistics: sums run in double from the first element and are rounded
  // to float; squares are formed in float.
  float min() const;
  float max() const;
  int32 minIndex() const;
  int32 maxIndex() const;
  float sum() const;
  float sqrSum() const;
  float mean() const;
  float variance() const;
  float percentile(float fractionA) const;

  // Counting and selecting as ebs_IntArr's; an element that is not a number
  // is in every Not form and in no plain form.
  int32 countEqual(float valueA) const;
  int32 countLarger(float valueA) const;
  int32 countSmaller(float valueA) const;
  int32 countRange(float lowerA, float upperA) const;
  ebs_IntArr indexArrEqual(float valueA) const;
  ebs_IntArr indexArrNotEqual(float valueA) const;
  ebs_IntArr indexArrLarger(float valueA) const;
  ebs_IntArr indexArrNotLarger(float valueA) const;
  ebs_IntArr indexArrSmaller(float valueA) const;
  ebs_IntArr indexArrNotSmaller(float valueA) const;
  ebs_IntArr indexArrRange(float lowerA, float upperA) const;
  ebs_IntArr indexArrNotRange(float lowerA, float upperA) const;

  // Sub-arrays, reordering and sorting as ebs_IntArr's.
  ebs_FloatArr& subArr(const ebs_FloatArr& floatArrA, const ebs_IntArr& indexArrA);
  ebs_FloatArr& subArr(const ebs_FloatArr& floatArrA, int32 positionA, int32 lengthA);
  ebs_FloatArr& reorder(const ebs_FloatArr& floatArrA, const ebs_IntArr& indexArrA);
  ebs_FloatArr subArr(const ebs_IntArr& indexArrA) const;
  ebs_FloatArr subArr(int32 positionA, int32 lengthA) const;
  ebs_FloatArr& sort(const ebs_FloatArr& floatArrA, ebs_SortDir dirA);
  ebs_IntArr sortIndex(const ebs_FloatArr& floatArrA, ebs_SortDir dirA);
  ebs_IntArr indexArrSorted(ebs_SortDir dirA) const;
};

void ebs_sortAscend(ebs_FloatArr& arrA);
void ebs_sortDescend(ebs_FloatArr& arrA);
void ebs_sortAscend(ebs_FloatArr& arrA, int32 index1A, int32 index2A);
void ebs_sortDescend(ebs_FloatArr& arrA, int32 index1A, int32 index2A);
// Ascending sort of the range moving the index array along.
void ebs_sortAscend(ebs_FloatArr& arrA, ebs_IntArr& indexArrA, int32 index1A, int32 index2A);
// The position of valueA in arrA sorted through indexArrA.
int32 ebs_search(float valueA, const ebs_FloatArr& arrA, const ebs_IntArr& indexArrA);

#endif  // VISION_ZENDRIK_LEGACY_EBS_FLOAT_ARR_H_
