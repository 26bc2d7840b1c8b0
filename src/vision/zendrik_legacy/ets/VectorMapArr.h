// The map chains: ets_VectorMapArr (class id 0x102B) and its 2D twin
// ets_VectorMap2DArr (0x102C) hold an object collection (an object array or
// list) of maps and apply them in turn, the first element first.
//
// The chain owns its collection through an object reference (assignment
// stores a clone); an empty reference or collection maps every input to
// itself. Every element must be a map of the chain's kind: another object
// is refused when the chain is read or applied. Chains compare equal as
// their interfaces do, without looking at the maps.
//
// Record after the class header: the version "1.00" alone on its line
// (binary int32 100), then text "map arr ref = ", the reference and a line
// feed; binary the reference.
#ifndef VISION_ZENDRIK_LEGACY_ETS_VECTOR_MAP_ARR_H_
#define VISION_ZENDRIK_LEGACY_ETS_VECTOR_MAP_ARR_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"

class ets_VectorMapArr : public ets_VectorMap {
 public:
  ets_VectorMapArr() {}
  ets_VectorMapArr(const ets_VectorMapArr& arrA);
  explicit ets_VectorMapArr(const ebs_Object& objectA);
  ~ets_VectorMapArr() override {}

  virtual ets_VectorMapArr& operator=(const ets_VectorMapArr& arrA);
  // Accepts a chain, or an object collection (which the chain clones).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_VectorMap& operator=(const ets_VectorMap& mapA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void collectivate() override;
  void free() override;

  using ets_VectorMap::map;
  const ets_VectorMap& map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;

  // Empty, or holding the collection of maps.
  const ebs_ObjectRef& mapArrRef() const { return mapArrRefE; }

 private:
  ebs_ObjectRef mapArrRefE;
};

class ets_VectorMap2DArr : public ets_VectorMap2D {
 public:
  ets_VectorMap2DArr() {}
  ets_VectorMap2DArr(const ets_VectorMap2DArr& arrA);
  explicit ets_VectorMap2DArr(const ebs_Object& objectA);
  ~ets_VectorMap2DArr() override {}

  virtual ets_VectorMap2DArr& operator=(const ets_VectorMap2DArr& arrA);
  // Accepts a chain, or an object collection (which the chain clones).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_VectorMap2D& operator=(const ets_VectorMap2D& mapA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void collectivate() override;
  void free() override;

  using ets_VectorMap2D::map;
  const ets_VectorMap2D& map(const ets_Float2DVec& inA, ets_Float2DVec& outA) const override;

  const ebs_ObjectRef& mapArrRef() const { return mapArrRefE; }

 private:
  ebs_ObjectRef mapArrRefE;
};

#endif  // VISION_ZENDRIK_LEGACY_ETS_VECTOR_MAP_ARR_H_
