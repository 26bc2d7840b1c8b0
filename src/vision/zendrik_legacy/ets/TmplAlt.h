// ets_TmplAlt: what the affine maps over the sparse and the compact matrices
// share. The map is x -> M x + t with a matrix M of class Mat (a vector map
// of float vectors) and a float offset t; its record behind the class header
// is the version 1.00 (the number only), then text "mat = " and "vec = " with
// the two records, binary the two records.
#ifndef VISION_ZENDRIK_LEGACY_ETS_TMPL_ALT_H_
#define VISION_ZENDRIK_LEGACY_ETS_TMPL_ALT_H_

#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/ets/RecordForms.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"

template <class Mat>
class ets_TmplAlt : public ets_VectorMap {
 public:
  ets_TmplAlt() {}
  ets_TmplAlt(const ets_TmplAlt& altA)
      : ert_RefCounter(), ets_VectorMap(altA), matE(altA.matE), vecE(altA.vecE) {}
  // The offset first, then the matrix.
  ets_TmplAlt(const ets_FloatVec& vecA, const Mat& matA) : matE(matA), vecE(vecA) {}
  ~ets_TmplAlt() override {}

  // The converting assignment of the class.
  ets_VectorMap& operator=(const ets_VectorMap& mapA) override {
    static_cast<ebs_Object&>(*this) = static_cast<const ebs_Object&>(mapA);
    return *this;
  }
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    ets_writeAlt(outA, pid(), matE, vecE);
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_Object::read(inA);
    ets_readAlt(inA, pid(), matE, vecE);
    return inA;
  }
  // Releases the matrix and the offset.
  void free() override {
    matE.free();
    vecE.free();
  }

  // t + M x under the size rule of ets_FloatVec (an empty t gives M x).
  ets_FloatVec operator*(const ets_FloatVec& vecA) const {
    ets_FloatVec result(vecE);
    return result += matE.map(vecA);
  }
  using ets_VectorMap::map;
  const ets_VectorMap& map(const ets_FloatVec& inA, ets_FloatVec& outA) const override {
    outA = *this * inA;
    return *this;
  }

  Mat matE;
  ets_FloatVec vecE;

 protected:
  // Copies the matrix and the offset of another map.
  void assign(const ets_TmplAlt& altA) {
    if (this == &altA) return;
    matE = altA.matE;
    vecE = altA.vecE;
  }
};

#endif  // VISION_ZENDRIK_LEGACY_ETS_TMPL_ALT_H_
