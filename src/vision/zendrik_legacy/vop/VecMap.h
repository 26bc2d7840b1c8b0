// The operator module's vector maps (float vector to float vector), which
// model files chain into feature pipelines:
//
// - vop_IdentityVecMap (0x42C00D): a copy of the input. Its record is the
//   class header alone (no version).
// - vop_AddVecMap (0x42C00B): adds "vec" (the rules of ets_FloatVec's +=).
// - vop_ScaleVecMap (0x42C00C): multiplies by "factor".
// - vop_L2NormVecMap (0x42C009): scales to unit length (a vector of length
//   1e-30 or less is copied).
// - vop_SquVecMap (0x42C004), vop_CubVecMap (0x42C003): all monomials up to
//   degree two (three), led by 1.
// - vop_SubVecMap (0x42C002): "size" values from "offs" ("size" -1: to the
//   end).
// - vop_PairAvgVecMap (0x42C00A): averages each value with the one "offs"
//   places later, in blocks of 2 "offs" ("offs" -1: the two halves); with
//   "phs avg" the values are angles and a pair across the wrap-around is
//   moved by half a turn. Record version 101; 100 has no "phs avg".
// - vop_PrjVecMap (0x42C008): with "into sub space" false removes the
//   input's components along the rows of "sub space" (an ets_FloatMat or
//   ets_CompactMat); with it true gives the coordinates along the rows, one
//   value per row. "adj vec" is added last. Record version 101; 100 has a
//   trailing "sub space dim", which must be -1.
// - vop_VecMapArrChnVecMap (0x42C001): the maps of "vec map arr" one after
//   the other; vop_VecMapPrlArrVecMap (0x42C007): their outputs
//   concatenated. Their text record also reads a bare list of references up
//   to "end_of_list" in place of the key and the array.
//
// Records: class header, version (100 unless said) and "key = value" lines
// (binary the values alone). Every map compares equal to any vector map.
// Inputs a map cannot take (sizes, offsets, missing or foreign member maps)
// raise ert_Error; the output may then be partly written.
#ifndef VISION_ZENDRIK_LEGACY_VOP_VEC_MAP_H_
#define VISION_ZENDRIK_LEGACY_VOP_VEC_MAP_H_

#include <string>

#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"

// "const ets_VectorMap& <class>::map( const ets_FloatVec& inVecA,
// ets_FloatVec& outVecA ) const", the function the maps' messages name.
std::string vop_mapSignature(const ebs_ClassId& rowA);

class vop_IdentityVecMap : public ets_VectorMap {
 public:
  vop_IdentityVecMap() {}
  vop_IdentityVecMap(const vop_IdentityVecMap& mapA) : ert_RefCounter(), ets_VectorMap() {
    *this = mapA;
  }
  explicit vop_IdentityVecMap(const ebs_Object& objectA) { *this = objectA; }
  ~vop_IdentityVecMap() override {}

  vop_IdentityVecMap& operator=(const vop_IdentityVecMap& mapA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_VectorMap& operator=(const ets_VectorMap& mapA) override;
  const ebs_ClassId& pid() const override;

  using ets_VectorMap::map;
  const ets_VectorMap& map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;
};

class vop_AddVecMap : public ets_VectorMap {
 public:
  vop_AddVecMap() {}
  explicit vop_AddVecMap(const ets_FloatVec& vecA) : vecE(vecA) {}
  vop_AddVecMap(const vop_AddVecMap& mapA) : ert_RefCounter(), ets_VectorMap() { *this = mapA; }
  explicit vop_AddVecMap(const ebs_Object& objectA) { *this = objectA; }
  ~vop_AddVecMap() override {}

  vop_AddVecMap& operator=(const vop_AddVecMap& mapA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_VectorMap& operator=(const ets_VectorMap& mapA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  using ets_VectorMap::map;
  const ets_VectorMap& map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;

  const ets_FloatVec& vec() const { return vecE; }

 private:
  ets_FloatVec vecE;
};

class vop_ScaleVecMap : public ets_VectorMap {
 public:
  vop_ScaleVecMap() : factorE(1.0f) {}
  explicit vop_ScaleVecMap(float factorA) : factorE(factorA) {}
  vop_ScaleVecMap(const vop_ScaleVecMap& mapA) : ert_RefCounter(), ets_VectorMap(), factorE(1.0f) {
    *this = mapA;
  }
  explicit vop_ScaleVecMap(const ebs_Object& objectA) : vop_ScaleVecMap() { *this = objectA; }
  ~vop_ScaleVecMap() override {}

  vop_ScaleVecMap& operator=(const vop_ScaleVecMap& mapA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_VectorMap& operator=(const ets_VectorMap& mapA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  using ets_VectorMap::map;
  const ets_VectorMap& map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;

  float factor() const { return factorE; }

 private:
  float factorE;
};

// The three maps without fields share their frame: KindA tells them apart.
enum vop_PlainVecMapKind { vop_L2_NORM, vop_SQUARE, vop_CUBE };

template <vop_PlainVecMapKind KindA>
class vop_PlainVecMap : public ets_VectorMap {
 public:
  vop_PlainVecMap() {}
  vop_PlainVecMap(const vop_PlainVecMap& mapA) : ert_RefCounter(), ets_VectorMap() { *this = mapA; }
  explicit vop_PlainVecMap(const ebs_Object& objectA) { *this = objectA; }
  ~vop_PlainVecMap() override {}

  vop_PlainVecMap& operator=(const vop_PlainVecMap& mapA) {
    ets_VectorMap::operator=(mapA);
    return *this;
  }
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_VectorMap& operator=(const ets_VectorMap& mapA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  using ets_VectorMap::map;
  const ets_VectorMap& map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;
};

using vop_L2NormVecMap = vop_PlainVecMap<vop_L2_NORM>;
using vop_SquVecMap = vop_PlainVecMap<vop_SQUARE>;
using vop_CubVecMap = vop_PlainVecMap<vop_CUBE>;

extern template class vop_PlainVecMap<vop_L2_NORM>;
extern template class vop_PlainVecMap<vop_SQUARE>;
extern template class vop_PlainVecMap<vop_CUBE>;

class vop_SubVecMap : public ets_VectorMap {
 public:
  vop_SubVecMap() : offsE(0), sizeE(-1) {}
  vop_SubVecMap(int32 offsA, int32 sizeA) : offsE(offsA), sizeE(sizeA) {}
  vop_SubVecMap(const vop_SubVecMap& mapA)
      : ert_RefCounter(), ets_VectorMap(), offsE(0), sizeE(-1) {
    *this = mapA;
  }
  explicit vop_SubVecMap(const ebs_Object& objectA) : vop_SubVecMap() { *this = objectA; }
  ~vop_SubVecMap() override {}

  vop_SubVecMap& operator=(const vop_SubVecMap& mapA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_VectorMap& operator=(const ets_VectorMap& mapA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  using ets_VectorMap::map;
  // A negative "offs", a "size" below -1 or a range past the input raise
  // ert_Error.
  const ets_VectorMap& map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;

  int32 offs() const { return offsE; }
  int32 size() const { return sizeE; }

 private:
  int32 offsE;
  int32 sizeE;
};

class vop_PairAvgVecMap : public ets_VectorMap {
 public:
  vop_PairAvgVecMap() : offsE(-1), phsAvgE(false) {}
  vop_PairAvgVecMap(int32 offsA, bool phsAvgA) : offsE(offsA), phsAvgE(phsAvgA) {}
  vop_PairAvgVecMap(const vop_PairAvgVecMap& mapA)
      : ert_RefCounter(), ets_VectorMap(), offsE(-1), phsAvgE(false) {
    *this = mapA;
  }
  explicit vop_PairAvgVecMap(const ebs_Object& objectA) : vop_PairAvgVecMap() { *this = objectA; }
  ~vop_PairAvgVecMap() override {}

  vop_PairAvgVecMap& operator=(const vop_PairAvgVecMap& mapA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_VectorMap& operator=(const ets_VectorMap& mapA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  using ets_VectorMap::map;
  // "offs" 0 or below -1, and inputs whose last pair partner would lie past
  // the end, raise ert_Error.
  const ets_VectorMap& map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;

 private:
  int32 offsE;
  bool phsAvgE;
};

class vop_PrjVecMap : public ets_VectorMap {
 public:
  vop_PrjVecMap() : intoSubSpaceE(true) {}
  // Holds a clone of the sub-space object.
  vop_PrjVecMap(const ebs_Object& subSpaceA, bool intoSubSpaceA, const ets_FloatVec& adjVecA);
  vop_PrjVecMap(const vop_PrjVecMap& mapA)
      : ert_RefCounter(), ets_VectorMap(), intoSubSpaceE(true) {
    *this = mapA;
  }
  explicit vop_PrjVecMap(const ebs_Object& objectA) : vop_PrjVecMap() { *this = objectA; }
  ~vop_PrjVecMap() override {}

  vop_PrjVecMap& operator=(const vop_PrjVecMap& mapA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_VectorMap& operator=(const ets_VectorMap& mapA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  using ets_VectorMap::map;
  // No sub-space object, one of another class, or (out of the sub space) a
  // row not as long as the input raise ert_Error.
  const ets_VectorMap& map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;

 private:
  ebs_ObjectRef subSpaceE;
  bool intoSubSpaceE;
  ets_FloatVec adjVecE;
};

// The two composites share their array and record; ParallelA tells them
// apart.
template <bool ParallelA>
class vop_VecMapArrVecMap : public ets_VectorMap {
 public:
  vop_VecMapArrVecMap() {}
  vop_VecMapArrVecMap(const vop_VecMapArrVecMap& mapA) : ert_RefCounter(), ets_VectorMap() {
    *this = mapA;
  }
  explicit vop_VecMapArrVecMap(const ebs_Object& objectA) { *this = objectA; }
  ~vop_VecMapArrVecMap() override {}

  // Clones the other's maps.
  vop_VecMapArrVecMap& operator=(const vop_VecMapArrVecMap& mapA);
  // The chain also takes any object collection as its array.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_VectorMap& operator=(const ets_VectorMap& mapA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  using ets_VectorMap::map;
  // An element that is empty or not a vector map raises ert_Error.
  const ets_VectorMap& map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;

  // Appends a clone of the map.
  void add(const ets_VectorMap& mapA);
  // Appends clones of the other's maps.
  void append(const vop_VecMapArrVecMap& mapA);
  const ebs_ObjectArr& vecMapArr() const { return vecMapArrE; }

 private:
  // The element as a vector map, or ert_Error.
  const ets_VectorMap& member(int32 indexA) const;

  ebs_ObjectArr vecMapArrE;
};

using vop_VecMapArrChnVecMap = vop_VecMapArrVecMap<false>;
using vop_VecMapPrlArrVecMap = vop_VecMapArrVecMap<true>;

extern template class vop_VecMapArrVecMap<false>;
extern template class vop_VecMapArrVecMap<true>;

#endif  // VISION_ZENDRIK_LEGACY_VOP_VEC_MAP_H_
