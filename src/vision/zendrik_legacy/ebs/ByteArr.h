// ebs_ByteArr: the legacy array of uint8 values, a growable array and a
// legacy object at once (class id 3).
//
// Data part, after the class header: text "size = N ( e0, e1, ... )" with
// each byte written as a number and read as an int16 of which the low byte is
// kept; binary the int32 count and the raw bytes. The byte image stores its
// pixels with writeData.
#ifndef VISION_ZENDRIK_LEGACY_EBS_BYTE_ARR_H_
#define VISION_ZENDRIK_LEGACY_EBS_BYTE_ARR_H_

#include "vision/zendrik_legacy/ebs/HeapSort.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"

class ebs_ShortArr;
class ebs_IntArr;
class ebs_FloatArr;
class ebs_DoubleArr;
class ebs_ComplexArr;
class ebs_AbsPhaseArr;

class ebs_ByteArr : public ert_TmplArr<uint8>, public ebs_Object {
 public:
  ebs_ByteArr() {}
  // sizeA elements, not initialised.
  explicit ebs_ByteArr(int32 sizeA) { size(sizeA, false); }
  ebs_ByteArr(const ebs_ByteArr& arrA);
  // Conversions (see ebs_castElement): integers keep their low byte, floating
  // values are truncated first, complex and polar values give magnitudes.
  ebs_ByteArr(const ebs_ShortArr& arrA);
  ebs_ByteArr(const ebs_IntArr& arrA);
  ebs_ByteArr(const ebs_FloatArr& arrA);
  ebs_ByteArr(const ebs_DoubleArr& arrA);
  ebs_ByteArr(const ebs_ComplexArr& arrA);
  ebs_ByteArr(const ebs_AbsPhaseArr& arrA);
  // Empty, then operator=(const ebs_Object&).
  explicit ebs_ByteArr(const ebs_Object& objectA);
  ~ebs_ByteArr() override {}

  ebs_ByteArr& operator=(const ebs_ByteArr& arrA);
  ebs_ByteArr& operator=(const ebs_ShortArr& arrA);
  ebs_ByteArr& operator=(const ebs_IntArr& arrA);
  ebs_ByteArr& operator=(const ebs_FloatArr& arrA);
  ebs_ByteArr& operator=(const ebs_DoubleArr& arrA);
  ebs_ByteArr& operator=(const ebs_ComplexArr& arrA);
  ebs_ByteArr& operator=(const ebs_AbsPhaseArr& arrA);
  // Accepts ebs_ByteArr (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using ebs_Object::operator==;
  bool operator==(const ebs_ByteArr& arrA) const;

  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
  void free() override;

  ebs_ByteArr& init(uint8 valueA);
  ebs_ByteArr& add(uint8 valueA);
  ebs_ByteArr& add(const ebs_ByteArr& arrA);

  // Statistics; min, max, sum, sqrSum and mean of an empty array warn and
  // give 0; sums wrap around in int32.
  uint8 min() const;
  uint8 max() const;
  int32 sum() const;
  int32 sqrSum() const;
  float mean() const;
  // Sample variance (divisor n - 1); fewer than two elements raise ert_Error.
  float variance() const;
  // The element at ceil(percentA * (n - 1)) of a sorted copy; an empty array
  // raises ert_Error, a fraction outside [0, 1] ert_RangeError.
  uint8 percentile(float percentA) const;
};

void ebs_sortAscend(ebs_ByteArr& arrA);
void ebs_sortDescend(ebs_ByteArr& arrA);
void ebs_sortAscend(ebs_ByteArr& arrA, int32 index1A, int32 index2A);
void ebs_sortDescend(ebs_ByteArr& arrA, int32 index1A, int32 index2A);

#endif  // VISION_ZENDRIK_LEGACY_EBS_BYTE_ARR_H_
