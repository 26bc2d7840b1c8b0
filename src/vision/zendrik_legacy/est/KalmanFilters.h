// The regular and the sequential Kalman filter on the base of Kalman.h.
//
// - est_KalmanReg (class id 0xC009) processes all measurements recorded
//   since the last update together, through the inverse of their innovation
//   covariance (C P Ct + R).
// - est_KalmanSeq (0xC00A) processes them one after another as scalar
//   updates with the diagonal of R and keeps P in the Joseph form; it takes
//   no inverse.
//
// Both time updates re-evaluate Phi and Q when the step changes by more than
// 1e-6 (or the coefficients changed) and then propagate x and P. At most m
// measurements are recorded between two measurement updates; further ones
// are ignored. A Jacobian row of another size than n warns and is recorded
// cut or padded with zeros to n values.
//
// Record: the base's, then the class's own version header
// ("est_KalmanReg version = 1.00", binary int32 100).
#ifndef VISION_ZENDRIK_LEGACY_EST_KALMAN_FILTERS_H_
#define VISION_ZENDRIK_LEGACY_EST_KALMAN_FILTERS_H_

#include "vision/zendrik_legacy/est/Kalman.h"

class est_KalmanReg : public est_Kalman {
 public:
  est_KalmanReg() {}
  est_KalmanReg(const est_KalmanReg& kalmanA);
  explicit est_KalmanReg(const ebs_Object& objectA);
  ~est_KalmanReg() override {}

  // Accepts est_KalmanReg and the classes derived from it.
  est_Kalman& operator=(const est_Kalman& kalmanA) override;
  ebs_Object& operator=(const ebs_Object& objectA) override;
  virtual est_KalmanReg& operator=(const est_KalmanReg& kalmanA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  void timeUpdate(float dtA) override;
  // K = P Ct S^-1, x += K residuals, P -= K C P; R, the residuals and C
  // shrink to the k measurements. A singular S raises ert_Error "Kalman:
  // mexsUpdate: gain comp.: non-invertible!" and keeps x, P and the count.
  bool mexsUpdate() override;
  void initConversion() override {}
  // residual = absA - c x.
  void setAbsMex(float absA, const ets_FloatVec& cA) override;
  void setAbsMex(const ets_FloatVec& absA, const ets_FloatMat& cA) override;
  // The residual itself.
  void setResMex(float resA, const ets_FloatVec& cA);
  void setMexNoiseCovCmp(int32 iA, int32 jA, float valueA) override;
};

class est_KalmanSeq : public est_Kalman {
 public:
  est_KalmanSeq() {}
  est_KalmanSeq(const est_KalmanSeq& kalmanA);
  explicit est_KalmanSeq(const ebs_Object& objectA);
  ~est_KalmanSeq() override {}

  // Accepts est_KalmanSeq and the classes derived from it.
  est_Kalman& operator=(const est_Kalman& kalmanA) override;
  ebs_Object& operator=(const ebs_Object& objectA) override;
  virtual est_KalmanSeq& operator=(const est_KalmanSeq& kalmanA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  void timeUpdate(float dtA) override;
  // One scalar update per recorded measurement, in recording order; a zero
  // innovation variance gives infinities or NaN without a report.
  bool mexsUpdate() override;
  void initConversion() override {}
  // z = absA.
  void setAbsMex(float absA, const ets_FloatVec& cA) override;
  void setAbsMex(const ets_FloatVec& absA, const ets_FloatMat& cA) override;
  // Only diagonal elements; others warn and change nothing.
  void setMexNoiseCovCmp(int32 iA, int32 jA, float valueA) override;
};

#endif  // VISION_ZENDRIK_LEGACY_EST_KALMAN_FILTERS_H_
