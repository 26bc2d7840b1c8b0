// Principal component analysis of the statistics module: est_PCA computes
// the mean, the covariance matrix and the eigen-decomposition (eigenvalues in
// decreasing order) of a set of float vectors and hands them out as a PCA
// result.
//
// These are counted objects outside the ebs_Object tree: est_PCA (class row
// 0xC003), the abstract result est_PCAResult (0xC004) and its one
// implementation est_FloatPCAResult (0xC001) derive from ert_RefCounter, are
// held through est_PCAPtr and est_PCAResultPtr, and write a small header of
// their own instead of a class header; the statistics factory does not
// build them.
//
// Records: est_PCA writes nothing in text and the bytes 0, 0 and an int16 0
// in binary. A result writes its type name ("FloatPCAResult") and a line
// feed (binary 0, 0 and the int16 type value 1), then "mean vector:",
// "covariance matrix:", "eigenvector matrix:" and "eigenvalue array:", each
// followed by its member's own record (binary the four records alone).
#ifndef VISION_ZENDRIK_LEGACY_EST_PCA_H_
#define VISION_ZENDRIK_LEGACY_EST_PCA_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/ets/FloatMat.h"

// The kinds of PCA result: 1 is the float result, 0 the value of the PCA's
// own binary header. Only 1 has a name.
enum est_PCAResultType : int32 {
  est_NO_PCA_RESULT = 0,
  est_FLOAT_PCA_RESULT = 1,
};

// Appends or writes the type's name ("FloatPCAResult"); another type raises
// ert_Error "... undefined jet type".
ebs_String& operator<<(ebs_String& stringA, est_PCAResultType typeA);
esm_OutStream& operator<<(esm_OutStream& outA, est_PCAResultType typeA);

class est_PCAResult : public ert_RefCounter {
 public:
  est_PCAResult() {}
  est_PCAResult(const est_PCAResult&) : ert_RefCounter() {}
  ~est_PCAResult() override {}

  // Nothing to copy in the interface.
  virtual est_PCAResult& operator=(const est_PCAResult& resultA);
  // True in the interface.
  virtual bool operator==(const est_PCAResult& resultA) const;
  // The eigenvector matrix and the eigenvalue array; the interface raises
  // ert_NotImplementedError.
  virtual operator const ets_FloatMat&() const;
  virtual operator ets_FloatMat&();
  virtual operator const ebs_FloatArr&() const;
  virtual operator ebs_FloatArr&();
  virtual const ebs_ClassId& pid() const;
  virtual est_PCAResultType pcaResultType() const = 0;
  // Setters of the members; the interface raises ert_NotImplementedError.
  virtual void meanVec(const ets_FloatVec& vecA);
  virtual void covarianceMat(const ets_FloatMat& matA);
  virtual void eigenVectorMat(const ets_FloatMat& matA);
  virtual void eigenValueArr(const ebs_FloatArr& arrA);
  // The result header: the type name, or 0, 0 and the int16 type value.
  virtual esm_OutStream& write(esm_OutStream& outA) const;
  // free(), then the header, which must name this result's type.
  virtual esm_InStream& read(esm_InStream& inA);
  virtual void free() {}

  // The result in a file of the type (created or truncated), or read from a
  // file with type recognition.
  void write(const char* fileA, esm_IOType ioTypeA) const;
  void read(const char* fileA);
};

class est_FloatPCAResult : public est_PCAResult {
 public:
  est_FloatPCAResult() {}
  est_FloatPCAResult(const est_FloatPCAResult& resultA)
      : est_PCAResult(resultA),
        meanE(resultA.meanE),
        covarianceE(resultA.covarianceE),
        eigenVectorsE(resultA.eigenVectorsE),
        eigenValuesE(resultA.eigenValuesE) {}
  ~est_FloatPCAResult() override {}

  // Copies a float result; another type raises ert_Error.
  est_PCAResult& operator=(const est_PCAResult& resultA) override;
  est_FloatPCAResult& operator=(const est_FloatPCAResult& resultA);
  using est_PCAResult::operator==;
  // All four members equal (relative tolerance 1e-4).
  bool operator==(const est_FloatPCAResult& resultA) const;
  operator const ets_FloatMat&() const override { return eigenVectorsE; }
  operator ets_FloatMat&() override { return eigenVectorsE; }
  operator const ebs_FloatArr&() const override { return eigenValuesE; }
  operator ebs_FloatArr&() override { return eigenValuesE; }
  const ebs_ClassId& pid() const override;
  est_PCAResultType pcaResultType() const override { return est_FLOAT_PCA_RESULT; }
  void meanVec(const ets_FloatVec& vecA) override { meanE = vecA; }
  void covarianceMat(const ets_FloatMat& matA) override { covarianceE = matA; }
  void eigenVectorMat(const ets_FloatMat& matA) override { eigenVectorsE = matA; }
  void eigenValueArr(const ebs_FloatArr& arrA) override { eigenValuesE = arrA; }
  using est_PCAResult::read;
  using est_PCAResult::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Empties the four members.
  void free() override;

  const ets_FloatVec& meanVec() const { return meanE; }
  const ets_FloatMat& covarianceMat() const { return covarianceE; }
  // One eigenvector per row, in the order of the eigenvalues.
  const ets_FloatMat& eigenVectorMat() const { return eigenVectorsE; }
  const ebs_FloatArr& eigenValueArr() const { return eigenValuesE; }

 private:
  friend class est_PCA;

  ets_FloatVec meanE;
  ets_FloatMat covarianceE;
  ets_FloatMat eigenVectorsE;
  ebs_FloatArr eigenValuesE;
};

class est_PCAResultPtr : public ert_TmplPtr<est_PCAResult> {
 public:
  est_PCAResultPtr() {}
  ~est_PCAResultPtr() override {}
  using ert_TmplPtr<est_PCAResult>::operator=;

  // Holds a new empty result of the type (only est_FLOAT_PCA_RESULT; another
  // type raises the "undefined jet type" error).
  void create(est_PCAResultType typeA);
  // Raise ert_NotImplementedError (the file form after opening the file).
  void load(esm_InStream& inA);
  void load(const char* fileA);
};

class est_PCA : public ert_RefCounter {
 public:
  est_PCA() { rawInit(); }
  // A copy starts with a fresh result of its own.
  est_PCA(const est_PCA&) : ert_RefCounter() { rawInit(); }
  ~est_PCA() override {}

  // Nothing to copy: the result is not shared or copied.
  est_PCA& operator=(const est_PCA&) { return *this; }
  bool operator==(const est_PCA&) const { return true; }
  // A fresh empty float result.
  void rawInit();
  void free() { rawInit(); }

  virtual const ebs_ClassId& pid() const;
  virtual esm_OutStream& write(esm_OutStream& outA) const;
  // A fresh result, then the header.
  virtual esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType ioTypeA) const;
  void read(const char* fileA);

  // Replaces the result by a fresh float result and computes the mean (d
  // zeros with zeroMeanA), the covariance matrix and the eigenvalues in
  // decreasing order with their eigenvectors as rows. Vectors of another
  // size than the first raise ert_RangeError before anything changes; fewer
  // than 2 vectors raise ert_Error (the fresh result stays).
  est_PCAResult& analyze(const ets_FloatVecArr& floatVecArrA, bool zeroMeanA = false) const;
  // The mean of the vectors into the current result.
  void mean(const ets_FloatVecArr& floatVecArrA) const;
  // The covariance matrix about the current result's mean; vectors of
  // another size than that mean raise ert_RangeError.
  void covarianceMatrix(const ets_FloatVecArr& floatVecArrA) const;
  // The current result.
  est_PCAResult& result() const { return *resultE; }

 private:
  est_FloatPCAResult& floatResult() const;
  // Replaces the result by a new empty float result.
  void freshResult() const;

  mutable est_PCAResultPtr resultE;
};

class est_PCAPtr : public ebs_LoadablePtr<est_PCA> {
 public:
  using ebs_LoadablePtr<est_PCA>::operator=;
};

#endif  // VISION_ZENDRIK_LEGACY_EST_PCA_H_
