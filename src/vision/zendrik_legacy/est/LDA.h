// Linear discriminant analysis of the statistics module: est_LDA (class id
// 0xC00C) computes Fisher's discriminant directions for classes of float
// vectors: class sizes and means, the within-class scatter Sw and the
// between-class scatter Sb (each class weighted by its share of the
// vectors), and the eigen-decomposition of Sb against Sw, done as two
// symmetric (Jacobi) decompositions with whitening by Sw in between. All
// arithmetic is single precision. A singular Sw (fewer vectors than
// dimensions, say) gives infinite or NaN directions without a report.
//
// Record after the class header: the version "1.00" alone on its line
// (binary int32 100), then "size arr =", "avg =", "avg arr =", "sb mat =",
// "sw mat =", "eigen value arr =" and "eigen vector mat =" lines, each
// followed by its field's own record (binary the records alone).
#ifndef VISION_ZENDRIK_LEGACY_EST_LDA_H_
#define VISION_ZENDRIK_LEGACY_EST_LDA_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectCollection.h"
#include "vision/zendrik_legacy/ets/FloatMat.h"

class est_LDA : public ebs_Object {
 public:
  est_LDA() {}
  est_LDA(const est_LDA& ldaA);
  explicit est_LDA(const ebs_Object& objectA);
  ~est_LDA() override {}
  void rawInit() {}

  // Accepts est_LDA and the classes derived from it.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  virtual est_LDA& operator=(const est_LDA& ldaA);
  // True for any est_LDA: the contents are not compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Empties every field.
  void free() override;

  // The analysis of the classes, each element of classArrA an
  // ets_FloatVecArr of one class's vectors; returns true. An empty
  // collection, an element that is no vector array, a class without vectors
  // and vectors of another size than the first raise ert_Error before any
  // field changes.
  bool analyze(const ebs_ObjectCollection& classArrA);

  // The number of vectors of each class.
  ebs_IntArr sizeArrE;
  // The unweighted mean of the class means.
  ets_FloatVec avgE;
  ets_FloatVecArr avgArrE;
  ets_FloatMat sbMatE;
  ets_FloatMat swMatE;
  // One discriminant direction per row, in the order of the values.
  ets_FloatMat eigenVectorMatE;
  // In decreasing order.
  ebs_FloatArr eigenValueArrE;
};

#endif  // VISION_ZENDRIK_LEGACY_EST_LDA_H_
