// The operator module's scalar maps (float vector to float).
//
// - vop_LinSclMap (class id 0x42C012): the dot product with a weight vector
//   plus an offset. Record (version 100): the block "{ vec = <vector>
//   offs = <float> }"; binary the vector, then the float.
// - vop_SclMapSclOpChnSclMap (class id 0x42C013): a scalar map followed by
//   an optional scalar operator. Record (version 100): the block "{ scl map
//   = <reference> scl op = <reference> }"; binary the two references. A
//   reference read must hold an ets_ScalarMap and an ets_ScalarOperator
//   respectively (or nothing); anything else is refused.
//
// Both compare equal (operator==) to any scalar map; fields are not
// compared.
#ifndef VISION_ZENDRIK_LEGACY_VOP_SCL_MAP_H_
#define VISION_ZENDRIK_LEGACY_VOP_SCL_MAP_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"

class vop_LinSclMap : public ets_ScalarMap {
 public:
  // An empty weight vector, offset 0.
  vop_LinSclMap() : offsE(0.0f) {}
  vop_LinSclMap(const ets_FloatVec& vecA, float offsA) : vecE(vecA), offsE(offsA) {}
  vop_LinSclMap(const vop_LinSclMap& mapA) : ert_RefCounter(), ets_ScalarMap(), offsE(0.0f) {
    *this = mapA;
  }
  explicit vop_LinSclMap(const ebs_Object& objectA) : vop_LinSclMap() { *this = objectA; }
  ~vop_LinSclMap() override {}

  vop_LinSclMap& operator=(const vop_LinSclMap& mapA);
  // Accepts vop_LinSclMap (or derived).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_ScalarMap& operator=(const ets_ScalarMap& mapA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // vec · vecA + offs in single precision; vecA must have the size of vec,
  // else ert_Error.
  float map(const ets_FloatVec& vecA) const override;

  const ets_FloatVec& vec() const { return vecE; }
  float offs() const { return offsE; }

 private:
  ets_FloatVec vecE;
  float offsE;
};

class vop_SclMapSclOpChnSclMap : public ets_ScalarMap {
 public:
  vop_SclMapSclOpChnSclMap() {}
  // Holds clones of both.
  vop_SclMapSclOpChnSclMap(const ets_ScalarMap& mapA, const ets_ScalarOperator& opA);
  vop_SclMapSclOpChnSclMap(const vop_SclMapSclOpChnSclMap& mapA)
      : ert_RefCounter(), ets_ScalarMap() {
    *this = mapA;
  }
  explicit vop_SclMapSclOpChnSclMap(const ebs_Object& objectA) { *this = objectA; }
  ~vop_SclMapSclOpChnSclMap() override {}

  // Clones the other's map and operator.
  vop_SclMapSclOpChnSclMap& operator=(const vop_SclMapSclOpChnSclMap& mapA);
  // Accepts vop_SclMapSclOpChnSclMap (or derived).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_ScalarMap& operator=(const ets_ScalarMap& mapA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // The operator applied to the map's value, or the map's value when there
  // is no operator. Without a map it raises ert_Error.
  float map(const ets_FloatVec& vecA) const override;

  const ebs_ObjectRef& sclMap() const { return sclMapE; }
  const ebs_ObjectRef& sclOp() const { return sclOpE; }

 private:
  ebs_ObjectRef sclMapE;
  ebs_ObjectRef sclOpE;
};

#endif  // VISION_ZENDRIK_LEGACY_VOP_SCL_MAP_H_
