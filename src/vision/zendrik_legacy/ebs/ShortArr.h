// ebs_ShortArr: the legacy array of int16 values (class id 13).
//
// Data part, after the class header: text "size = N ( e0, e1, ... )",
// binary the int32 count and the raw values.
#ifndef VISION_ZENDRIK_LEGACY_EBS_SHORT_ARR_H_
#define VISION_ZENDRIK_LEGACY_EBS_SHORT_ARR_H_

#include "vision/zendrik_legacy/ebs/HeapSort.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"

class ebs_ByteArr;
class ebs_IntArr;
class ebs_FloatArr;
class ebs_DoubleArr;
class ebs_ComplexArr;
class ebs_AbsPhaseArr;

class ebs_ShortArr : public ert_TmplArr<int16>, public ebs_Object {
 public:
  ebs_ShortArr() {}
  // sizeA elements, not initialised.
  explicit ebs_ShortArr(int32 sizeA) { size(sizeA, false); }
  ebs_ShortArr(const ebs_ShortArr& arrA);
  // Conversions (see ebs_castElement).
  ebs_ShortArr(const ebs_ByteArr& arrA);
  ebs_ShortArr(const ebs_IntArr& arrA);
  ebs_ShortArr(const ebs_FloatArr& arrA);
  ebs_ShortArr(const ebs_DoubleArr& arrA);
  ebs_ShortArr(const ebs_ComplexArr& arrA);
  ebs_ShortArr(const ebs_AbsPhaseArr& arrA);
  explicit ebs_ShortArr(const ebs_Object& objectA);
  ~ebs_ShortArr() override {}

  ebs_ShortArr& operator=(const ebs_ShortArr& arrA);
  ebs_ShortArr& operator=(const ebs_ByteArr& arrA);
  ebs_ShortArr& operator=(const ebs_IntArr& arrA);
  ebs_ShortArr& operator=(const ebs_FloatArr& arrA);
  ebs_ShortArr& operator=(const ebs_DoubleArr& arrA);
  ebs_ShortArr& operator=(const ebs_ComplexArr& arrA);
  ebs_ShortArr& operator=(const ebs_AbsPhaseArr& arrA);
  // Accepts ebs_ShortArr.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using ebs_Object::operator==;
  bool operator==(const ebs_ShortArr& arrA) const;

  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override;

  ebs_ShortArr& init(int16 valueA);
  ebs_ShortArr& add(int16 valueA);
  ebs_ShortArr& add(const ebs_ShortArr& arrA);

  // Statistics as ebs_ByteArr's; sqrSum is the int16 inner product of the
  // array with itself and the variance (s - n m^2) / (n - 1) in float.
  int16 min() const;
  int16 max() const;
  int32 sum() const;
  int32 sqrSum() const;
  float mean() const;
  float variance() const;
  int16 percentile(float percentA) const;
};

void ebs_sortAscend(ebs_ShortArr& arrA);
void ebs_sortDescend(ebs_ShortArr& arrA);
void ebs_sortAscend(ebs_ShortArr& arrA, int32 index1A, int32 index2A);
void ebs_sortDescend(ebs_ShortArr& arrA, int32 index1A, int32 index2A);
// Ascending sort of the range moving the index array along.
void ebs_sortAscend(ebs_ShortArr& arrA, ebs_IntArr& indexArrA, int32 index1A, int32 index2A);
// The position of valueA in arrA sorted through indexArrA.
int32 ebs_search(int16 valueA, const ebs_ShortArr& arrA, const ebs_IntArr& indexArrA);

#endif  // VISION_ZENDRIK_LEGACY_EBS_SHORT_ARR_H_
