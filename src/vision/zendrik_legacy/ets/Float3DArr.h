// ets_Float3DVecArr (class id 0x1010) and ets_Float3DMatArr (0x100E):
// arrays of 3D points (hit positions, mesh vertices) and of 3x3 matrices.
//
// Records after the class header (no version): points as text
// "size = N ( p0, p1 )" and a line feed, binary the int32 count and three
// raw floats per point; matrices as text "size = N", a line feed and each
// matrix's complete record followed by a line feed, binary the count and
// the records. A count the data cannot hold is a read error.
#ifndef VISION_ZENDRIK_LEGACY_ETS_FLOAT_3D_ARR_H_
#define VISION_ZENDRIK_LEGACY_ETS_FLOAT_3D_ARR_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"
#include "vision/zendrik_legacy/ets/Float3DMat.h"

class ets_Float3DVecArr : public ert_TmplArr<ets_Float3DVec>, public ebs_Object {
 public:
  ets_Float3DVecArr() {}
  ets_Float3DVecArr(const ets_Float3DVecArr& arrA);
  explicit ets_Float3DVecArr(const ebs_Object& objectA);
  ~ets_Float3DVecArr() override {}

  ets_Float3DVecArr& operator=(const ets_Float3DVecArr& arrA);
  // Accepts ets_Float3DVecArr only.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using ebs_Object::operator==;
  bool operator==(const ets_Float3DVecArr& arrA) const;

  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override;

  // The points of srcA at the given positions; a position outside srcA
  // raises ert_RangeError and changes nothing.
  ets_Float3DVecArr& subArr(const ets_Float3DVecArr& srcA, const ebs_IntArr& indexArrA);
};

class ets_Float3DMatArr : public ert_TmplArr<ets_Float3DMat>, public ebs_Object {
 public:
  ets_Float3DMatArr() {}
  ets_Float3DMatArr(const ets_Float3DMatArr& arrA);
  explicit ets_Float3DMatArr(const ebs_Object& objectA);
  ~ets_Float3DMatArr() override {}

  ets_Float3DMatArr& operator=(const ets_Float3DMatArr& arrA);
  // Accepts ets_Float3DMatArr only.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using ebs_Object::operator==;
  bool operator==(const ets_Float3DMatArr& arrA) const;

  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override;
};

#endif  // VISION_ZENDRIK_LEGACY_ETS_FLOAT_3D_ARR_H_
