// ets_Float2DVecArr (class id 0x100C): an array of 2D float points (a
// landmark set, a polygon's vertices).
//
// Record after the class header (no version): text "size = N ( p0, p1 )"
// with the points in their "( x, y )" form, binary the int32 count and two
// raw floats per point. A count the data cannot hold is a read error.
#ifndef VISION_ZENDRIK_LEGACY_ETS_FLOAT_2D_VEC_ARR_H_
#define VISION_ZENDRIK_LEGACY_ETS_FLOAT_2D_VEC_ARR_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"
#include "vision/zendrik_legacy/ets/Float2DVec.h"

class ets_Int2DVecArr;
class ets_Float3DVecArr;

class ets_Float2DVecArr : public ert_TmplArr<ets_Float2DVec>, public ebs_Object {
 public:
  ets_Float2DVecArr() {}
  ets_Float2DVecArr(const ets_Float2DVecArr& arrA);
  ets_Float2DVecArr(const ets_Int2DVecArr& arrA);
  // x and y of every point.
  ets_Float2DVecArr(const ets_Float3DVecArr& arrA);
  explicit ets_Float2DVecArr(const ebs_Object& objectA);
  ~ets_Float2DVecArr() override {}

  ets_Float2DVecArr& operator=(const ets_Float2DVecArr& arrA);
  ets_Float2DVecArr& operator=(const ets_Int2DVecArr& arrA);
  ets_Float2DVecArr& operator=(const ets_Float3DVecArr& arrA);
  // Accepts ets_Float2DVecArr (or derived, such as a polygon),
  // ets_Int2DVecArr and ets_Float3DVecArr.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using ebs_Object::operator==;
  // Equal sizes and every pair of points equal within the tolerance.
  bool operator==(const ets_Float2DVecArr& arrA) const;

  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override;

  // The array becomes [src[indices[0]], src[indices[1]], ...]; an index
  // outside the source raises ert_RangeError and changes nothing.
  ets_Float2DVecArr& subArr(const ets_Float2DVecArr& srcA, const ebs_IntArr& indexArrA);
};

#endif  // VISION_ZENDRIK_LEGACY_ETS_FLOAT_2D_VEC_ARR_H_
