// vlf_MclRegSclMap (class 0x425014): a scalar map that turns a vector of
// class scores into one value by polynomial regression.
//
// Each element u_i of the (optionally pre-mapped) input enters with its own
// coefficients for its powers 1 to order: vec holds them element by element
// (entries i x order to i x order + order - 1). map() adds map offs to the
// weighted sum, takes e to that power when use exp is set, subtracts fix
// offs and clamps the result, first to at least min out, then to at most
// max out (so max out wins when min out exceeds it).
//
// Record after the class header: the version 1.00 alone, then the keys
// (padded to 11 characters) "pre map =", "order =", "vec =", "map offs =",
// "use exp =", "fix offs =", "min out =", "max out =", all required; binary
// the same eight values. An order below 1 is refused when read.
#ifndef VISION_ZENDRIK_LEGACY_VLF_MCL_REG_SCL_MAP_H_
#define VISION_ZENDRIK_LEGACY_VLF_MCL_REG_SCL_MAP_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"

class vlf_MclRegSclMap : public ets_ScalarMap {
 public:
  vlf_MclRegSclMap()
      : orderE(0), mapOffsE(0), useExpE(false), fixOffsE(0), minOutE(0), maxOutE(0) {}
  vlf_MclRegSclMap(const vlf_MclRegSclMap& mapA);
  explicit vlf_MclRegSclMap(const ebs_Object& objectA);
  ~vlf_MclRegSclMap() override {}

  // Accepts vlf_MclRegSclMap (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_ScalarMap& operator=(const ets_ScalarMap& mapA) override;
  virtual vlf_MclRegSclMap& operator=(const vlf_MclRegSclMap& mapA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // The regression value of the input (see above).
  float map(const ets_FloatVec& vecA) const override;
  // The sum over the (pre-mapped) input's elements u_i and powers k of
  // refVecA[i x order + k - 1] x u_i^k (powers and products in float, the
  // sum in double). A coefficient vector of another length than the
  // input's times order raises ert_Error "refVecA has incorrect size".
  float fPrd(const ets_FloatVec& inVecA, const ets_FloatVec& refVecA) const;
  // The polynomial features [u0, u0^2, ..., u0^order, u1, ...] of the
  // (pre-mapped) input.
  void fMap(const ets_FloatVec& inVecA, ets_FloatVec& outVecA) const;

  // An ets_VectorMap applied to the input first, or empty.
  ebs_ObjectRef preMapE;
  int32 orderE;
  ets_FloatVec vecE;
  float mapOffsE;
  bool useExpE;
  float fixOffsE;
  float minOutE;
  float maxOutE;

 private:
  // The input, pre-mapped when there is a pre map.
  ets_FloatVec preMapped(const ets_FloatVec& inVecA) const;
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_MCL_REG_SCL_MAP_H_
