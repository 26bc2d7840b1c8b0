// The linear least-squares estimator of the statistics module:
// est_LinearEstimator (class id 0xC006) fits an affine map from input to
// output vectors over example pairs, through the normal equations or
// through a singular value decomposition of the inputs with rank truncation,
// and returns the fit as an est_FloatLinEstResult (0xC005): input offset,
// output offset and matrix, so that y ~ M (x - input offset) + output offset.
// All arithmetic is single precision; the estimator has no state.
//
// Every input vector must have the size d of the first, every output the
// size e of the first (else ert_RangeError). A result is sized d and e and
// starts as zeros: the offsets stay zero without centring, and the rows of a
// normal-equation fit whose matrix is singular stay zero.
//
// Records after the class header: "est_LinearEstimator version = 1.00 "
// and a line feed (binary int32 100); "est_FloatLinEstResult version = 1.00 "
// and a line feed, then "in offset vector =  ", "out offset vector = " and
// "matrix =            " lines with the fields' own records (binary the
// version and the three records). The rank and the relative singular values
// are not part of the record.
#ifndef VISION_ZENDRIK_LEGACY_EST_LINEAR_ESTIMATOR_H_
#define VISION_ZENDRIK_LEGACY_EST_LINEAR_ESTIMATOR_H_

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ets/FloatMat.h"

class est_FloatLinEstResult : public ebs_Object {
 public:
  est_FloatLinEstResult() : rankE(0.0f) {}
  // Offsets of dA and eA zeros, an eA x dA matrix of zeros, rank 0.
  est_FloatLinEstResult(int32 dA, int32 eA);
  est_FloatLinEstResult(const est_FloatLinEstResult& resultA);
  explicit est_FloatLinEstResult(const ebs_Object& objectA);
  ~est_FloatLinEstResult() override {}
  // Rank 0.
  void rawInit() { rankE = 0.0f; }

  // Accepts est_FloatLinEstResult and the classes derived from it.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  est_FloatLinEstResult& operator=(const est_FloatLinEstResult& resultA);
  // The offsets and the matrices equal (relative tolerance 1e-4).
  bool operator==(const ebs_Object& objectA) const override;
  bool operator==(const est_FloatLinEstResult& resultA) const;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Empties the offsets, the matrix and the singular values; the rank stays.
  void free() override;

  ets_FloatVec inOffsetE;
  ets_FloatVec outOffsetE;
  // Row k maps the centred input to output component k.
  ets_FloatMat matE;
  // The number of input directions the fit used.
  float rankE;
  // The singular values of the inputs in decreasing order, divided by the
  // largest (SVD fit only).
  ets_FloatVec relSingularValuesE;
};

class est_LinearEstimator : public ebs_Object {
 public:
  est_LinearEstimator() {}
  est_LinearEstimator(const est_LinearEstimator& estimatorA)
      : ert_RefCounter(), ebs_Object(estimatorA) {}
  explicit est_LinearEstimator(const ebs_Object& objectA) { *this = objectA; }
  ~est_LinearEstimator() override {}

  // Accepts est_LinearEstimator and the classes derived from it.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  est_LinearEstimator& operator=(const est_LinearEstimator&) { return *this; }
  // Whether the other is an estimator of the same class.
  bool operator==(const ebs_Object& objectA) const override;
  bool operator==(const est_LinearEstimator& estimatorA) const;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // The fit through the normal equations, with the inputs and outputs
  // centred first when zeroMeanA; the rank is d. *okA receives whether
  // every solve succeeded: at the first singular one the fit stops. A null
  // okA raises ert_Error.
  est_FloatLinEstResult analyze(const ets_FloatVecArr& inA, const ets_FloatVecArr& outA,
                                bool zeroMeanA, bool* okA) const;
  // The fit through the singular values of the inputs: those below
  // relThresholdA times the largest, and all beyond maxRankA, count as
  // zero. okA is not used.
  est_FloatLinEstResult analyzeSVD(const ets_FloatVecArr& inA, const ets_FloatVecArr& outA,
                                   bool zeroMeanA, bool* okA, float relThresholdA,
                                   int32 maxRankA) const;
  // Centres the first N vectors of both arrays (N = the inputs' count) on
  // their means, which go to inMeanA and outMeanA. The output array must
  // hold N vectors and all vectors of an array one size (else
  // ert_RangeError).
  void zeroMean(ets_FloatVecArr& inA, ets_FloatVecArr& outA, ets_FloatVec& inMeanA,
                ets_FloatVec& outMeanA) const;
};

class est_FloatLinEstResultPtr : public ebs_LoadablePtr<est_FloatLinEstResult> {
 public:
  using ebs_LoadablePtr<est_FloatLinEstResult>::operator=;
  // Shares the pointer's object, which must be an est_FloatLinEstResult (or
  // derived); a null pointer empties this one.
  est_FloatLinEstResultPtr& operator=(const ebs_ObjectPtr& ptrA);
};

class est_LinearEstimatorPtr : public ebs_LoadablePtr<est_LinearEstimator> {
 public:
  using ebs_LoadablePtr<est_LinearEstimator>::operator=;
  // Shares the pointer's object, which must be an est_LinearEstimator (or
  // derived); a null pointer empties this one.
  est_LinearEstimatorPtr& operator=(const ebs_ObjectPtr& ptrA);
};

#endif  // VISION_ZENDRIK_LEGACY_EST_LINEAR_ESTIMATOR_H_
