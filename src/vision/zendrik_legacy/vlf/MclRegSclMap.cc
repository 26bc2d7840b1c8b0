/*
 * A scalar regression map: each input element, optionally passed through a vector pre map first,
 * is raised to the powers 1 to order. map weighs these powers with vec through fPrd, then offsets,
 * optionally exponentiates, and clamps the result. fMap produces the power features in the same
 * layout that fPrd expects, so fPrd(x, v) equals the dot product of fMap(x) with v. Records hold
 * the eight fields in a fixed order.
 */
#include "vision/zendrik_legacy/vlf/MclRegSclMap.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vlf/ClassRows.h"

namespace {

const ebs_ClassId& regressionMapRow() { return vlf_classIdArrG[0x014]; }

constexpr int32 kRegressionMapVersion = 100;

}  // namespace

vlf_MclRegSclMap::vlf_MclRegSclMap(const vlf_MclRegSclMap& mapA) : vlf_MclRegSclMap() {
  *this = mapA;
}

// Goes through the class check of the ebs_Object overload.
vlf_MclRegSclMap::vlf_MclRegSclMap(const ebs_Object& objectA) : vlf_MclRegSclMap() {
  *this = objectA;
}

ebs_Object& vlf_MclRegSclMap::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vlf_MclRegSclMap>(
      *this, objectA, regressionMapRow(),
      "ebs_Object& vlf_MclRegSclMap::operator=( const ebs_Object& objectA ) ");
}

ets_ScalarMap& vlf_MclRegSclMap::operator=(const ets_ScalarMap& mapA) {
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

vlf_MclRegSclMap& vlf_MclRegSclMap::operator=(const vlf_MclRegSclMap& mapA) {
  if (this == &mapA) return *this;
  preMapE = mapA.preMapE;
  orderE = mapA.orderE;
  vecE = mapA.vecE;
  mapOffsE = mapA.mapOffsE;
  useExpE = mapA.useExpE;
  fixOffsE = mapA.fixOffsE;
  minOutE = mapA.minOutE;
  maxOutE = mapA.maxOutE;
  return *this;
}

const ebs_ClassId& vlf_MclRegSclMap::pid() const { return regressionMapRow(); }

esm_OutStream& vlf_MclRegSclMap::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kRegressionMapVersion, true);
  ebs_writeField(outA, "pre map =  ", preMapE);
  ebs_writeField(outA, "order =    ", orderE);
  ebs_writeField(outA, "vec =      ", vecE);
  ebs_writeField(outA, "map offs = ", mapOffsE);
  ebs_writeField(outA, "use exp =  ", useExpE);
  ebs_writeField(outA, "fix offs = ", fixOffsE);
  ebs_writeField(outA, "min out =  ", minOutE);
  ebs_writeField(outA, "max out =  ", maxOutE);
  return outA;
}

esm_InStream& vlf_MclRegSclMap::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kRegressionMapVersion, true);
  ebs_readField(inA, "pre map =", preMapE);
  ebs_readField(inA, "order =", orderE);
  // Checked straight after reading order, before vec, so a record with an unusable order stops
  // here instead of failing later in fPrd.
  if (orderE < 1) {
    inA.parseError("%s:\norder %i is below 1",
                   "esm_InStream& vlf_MclRegSclMap::read( esm_InStream& inA )", orderE);
  }
  ebs_readField(inA, "vec =", vecE);
  ebs_readField(inA, "map offs =", mapOffsE);
  ebs_readField(inA, "use exp =", useExpE);
  ebs_readField(inA, "fix offs =", fixOffsE);
  ebs_readField(inA, "min out =", minOutE);
  ebs_readField(inA, "max out =", maxOutE);
  return inA;
}

ets_FloatVec vlf_MclRegSclMap::preMapped(const ets_FloatVec& inVecA) const {
  if (preMapE.empty()) return inVecA;
  // The pre map's output length, not the raw input's, decides the size that fPrd and fMap require.
  return dynamic_cast<const ets_VectorMap&>(preMapE.object(vlf_vectorMapRow()))(inVecA);
}

float vlf_MclRegSclMap::fPrd(const ets_FloatVec& inVecA, const ets_FloatVec& refVecA) const {
  const ets_FloatVec u = preMapped(inVecA);
  // For example, 3 pre-mapped elements with order 2 need exactly 6 coefficients. The int64 product
  // avoids overflow, and order is tested again because objects that were built in code and never
  // read can still hold the default 0.
  if (orderE < 1 || static_cast<int64>(u.size()) * orderE != refVecA.size()) {
    throw ert_Error(
        "%s:\nrefVecA has incorrect size",
        "float vlf_MclRegSclMap::fPrd( const ets_FloatVec& inVecA, const ets_FloatVec& refVecA ) "
        "const");
  }
  double sum = 0;
  for (int32 i = 0; i < u.size(); ++i) {
    // The power is built up by repeated multiplication: for u = 2, order 3 and coefficients a, b,
    // c, the element adds 2a + 4b + 8c.
    float power = u[i];
    for (int32 k = 0; k < orderE; ++k) {
      if (k > 0) power *= u[i];
      const float product = refVecA[i * orderE + k] * power;
      sum += product;
    }
  }
  return static_cast<float>(sum);
}

void vlf_MclRegSclMap::fMap(const ets_FloatVec& inVecA, ets_FloatVec& outVecA) const {
  const ets_FloatVec u = preMapped(inVecA);
  // A negative order is treated as 0, which gives an empty output.
  const int32 order = orderE > 0 ? orderE : 0;
  // The output length must fit in int32; the product is taken in int64 so that the test itself
  // cannot overflow.
  if (static_cast<int64>(u.size()) * order > 0x7FFFFFFF) {
    throw ert_Error("%s:\n%i elements of order %i are too many",
                    "void vlf_MclRegSclMap::fMap( const ets_FloatVec& inVecA, ets_FloatVec& "
                    "outVecA ) const",
                    u.size(), order);
  }
  outVecA.size(u.size() * order, false);
  for (int32 i = 0; i < u.size(); ++i) {
    float power = u[i];
    for (int32 k = 0; k < order; ++k) {
      if (k > 0) power *= u[i];
      outVecA[i * order + k] = power;
    }
  }
}

float vlf_MclRegSclMap::map(const ets_FloatVec& vecA) const {
  const float sum = fPrd(vecA, vecE) + mapOffsE;
  // For example, a weighted sum of 1, map offs 0, use exp set and fix offs 1 give e - 1 ≈ 1.718,
  // which min out 0 and max out 1 clamp to 1.
  const float raised = useExpE ? expf(sum) : sum;
  const float result = raised - fixOffsE;
  const float lower = result < minOutE ? minOutE : result;
  return lower > maxOutE ? maxOutE : lower;
}
