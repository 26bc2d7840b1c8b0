// ets_Int2DVecArr (class id 0x1016) and ets_Int3DVecArr (0x1018): arrays of
// integer points (polygon vertices) and triples (mesh triangles).
//
// Record after the class header (no version), which names the object's own
// class (so a polygon writes its own name): text "size = N ( e0, e1 )",
// binary the int32 count and the raw int32 components. The reader also takes
// the older header-less forms: text "Int2DVec array size = N ( ... )" (3D:
// "Int3DVec array size = "), binary an int32 0 in place of the header. A
// count the data cannot hold is a read error.
#ifndef VISION_ZENDRIK_LEGACY_ETS_INT_VEC_ARR_H_
#define VISION_ZENDRIK_LEGACY_ETS_INT_VEC_ARR_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"
#include "vision/zendrik_legacy/ets/IntVec.h"

class ets_Float2DVecArr;
class ets_Float3DVecArr;

class ets_Int2DVecArr : public ert_TmplArr<ets_Int2DVec>, public ebs_Object {
 public:
  ets_Int2DVecArr() {}
  ets_Int2DVecArr(const ets_Int2DVecArr& arrA);
  // Each coordinate truncated toward zero.
  ets_Int2DVecArr(const ets_Float2DVecArr& arrA);
  explicit ets_Int2DVecArr(const ebs_Object& objectA);
  ~ets_Int2DVecArr() override {}
  void rawInit() {}

  ets_Int2DVecArr& operator=(const ets_Int2DVecArr& arrA);
  ets_Int2DVecArr& operator=(const ets_Float2DVecArr& arrA);
  // Accepts ets_Int2DVecArr and the classes derived from it.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using ebs_Object::operator==;
  bool operator==(const ets_Int2DVecArr& arrA) const;

  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override;

  // The points of srcA at the given positions; a position outside srcA
  // raises ert_RangeError and changes nothing.
  ets_Int2DVecArr& subArr(const ets_Int2DVecArr& srcA, const ebs_IntArr& indexArrA);
};

class ets_Int3DVecArr : public ert_TmplArr<ets_Int3DVec>, public ebs_Object {
 public:
  ets_Int3DVecArr() {}
  ets_Int3DVecArr(const ets_Int3DVecArr& arrA);
  ets_Int3DVecArr(const ets_Float3DVecArr& arrA);
  explicit ets_Int3DVecArr(const ebs_Object& objectA);
  ~ets_Int3DVecArr() override {}
  void rawInit() {}

  ets_Int3DVecArr& operator=(const ets_Int3DVecArr& arrA);
  ets_Int3DVecArr& operator=(const ets_Float3DVecArr& arrA);
  // Accepts ets_Int3DVecArr and the classes derived from it.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using ebs_Object::operator==;
  bool operator==(const ets_Int3DVecArr& arrA) const;

  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override;

  ets_Int3DVecArr& subArr(const ets_Int3DVecArr& srcA, const ebs_IntArr& indexArrA);
};

#endif  // VISION_ZENDRIK_LEGACY_ETS_INT_VEC_ARR_H_
