// ebs_DoubleArr: the legacy array of double values (class id 6), base of the
// double vector of the mathematics module.
//
// Data part, after the class header: text "size = N ( e0, e1, ... )",
// binary the int32 count and the raw values. Two arrays are equal when every
// pair of elements is within 1e-4 of the larger magnitude.
#ifndef VISION_ZENDRIK_LEGACY_EBS_DOUBLE_ARR_H_
#define VISION_ZENDRIK_LEGACY_EBS_DOUBLE_ARR_H_

#include "vision/zendrik_legacy/ebs/HeapSort.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"

class ebs_ByteArr;
class ebs_IntArr;
class ebs_FloatArr;
class ebs_ComplexArr;
class ebs_AbsPhaseArr;

class ebs_DoubleArr : public ert_TmplArr<double>, public ebs_Object {
 public:
  ebs_DoubleArr() {}
  // sizeA elements, not initialised.
  explicit ebs_DoubleArr(int32 sizeA) { size(sizeA, false); }
  ebs_DoubleArr(const ebs_DoubleArr& arrA);
  // Conversions: exact widening; complex and polar values give their (float)
  // magnitudes.
  ebs_DoubleArr(const ebs_ByteArr& arrA);
  ebs_DoubleArr(const ebs_IntArr& arrA);
  ebs_DoubleArr(const ebs_FloatArr& arrA);
  ebs_DoubleArr(const ebs_ComplexArr& arrA);
  ebs_DoubleArr(const ebs_AbsPhaseArr& arrA);
  explicit ebs_DoubleArr(const ebs_Object& objectA);
  ~ebs_DoubleArr() override {}

  ebs_DoubleArr& operator=(const ebs_DoubleArr& arrA);
  ebs_DoubleArr& operator=(const ebs_ByteArr& arrA);
  ebs_DoubleArr& operator=(const ebs_IntArr& arrA);
  ebs_DoubleArr& operator=(const ebs_FloatArr& arrA);
  ebs_DoubleArr& operator=(const ebs_ComplexArr& arrA);
  ebs_DoubleArr& operator=(const ebs_AbsPhaseArr& arrA);
  // Accepts, in this order, ebs_DoubleArr, ebs_FloatArr, ebs_ByteArr,
  // ebs_IntArr, ebs_ComplexArr and ebs_AbsPhaseArr.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using ebs_Object::operator==;
  bool operator==(const ebs_DoubleArr& arrA) const;

  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
  void free() override;

  ebs_DoubleArr& init(double valueA);
  ebs_DoubleArr& add(double valueA);
  ebs_DoubleArr& add(const ebs_DoubleArr& arrA);

  double min() const;
  double max() const;
  int32 minIndex() const;
  int32 maxIndex() const;
  double sum() const;
  double sqrSum() const;
  double mean() const;
  double variance() const;
  double percentile(float percentA) const;

  // Sub-arrays as ebs_IntArr's.
  ebs_DoubleArr& subArr(const ebs_DoubleArr& arrA, const ebs_IntArr& indexArrA);
  ebs_DoubleArr& subArr(const ebs_DoubleArr& arrA, int32 positionA, int32 lengthA);
};

void ebs_sortAscend(ebs_DoubleArr& arrA);
void ebs_sortDescend(ebs_DoubleArr& arrA);
void ebs_sortAscend(ebs_DoubleArr& arrA, int32 index1A, int32 index2A);
void ebs_sortDescend(ebs_DoubleArr& arrA, int32 index1A, int32 index2A);

#endif  // VISION_ZENDRIK_LEGACY_EBS_DOUBLE_ARR_H_
