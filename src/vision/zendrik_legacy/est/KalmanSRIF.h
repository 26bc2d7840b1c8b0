// est_KalmanSRIF (class id 0xC00B): the square-root information Kalman
// filter on the base of Kalman.h.
//
// In place of P the filter carries the information square root R_info
// (R_info^t R_info = P^-1) and the information state z_info = R_info x, and
// updates both by Householder triangularisation of stacked data equations;
// measurement and process noise are whitened with the inverses of their
// lower Cholesky factors. x is recomputed by back substitution after each
// measurement update, P only by cmpStateCovFromDataEquation(). Time and
// measurement updates alternate; a skipped measurement update runs
// automatically with a warning.
//
// The time update propagates through the inverse transition: the inverse of
// Phi for system classes 0 and 2, of the transition Jacobian A for classes 1
// and 3. Classes 2 and 3 whiten z - h + C x with the predicted measurement
// h (predictedMexE), which must then hold a value per recorded measurement.
// At most m measurements are recorded between two measurement updates;
// further ones are ignored.
//
// Record: the base's, then "est_KalmanSRIF version = 1.00" (binary int32
// 100); reading converts P0 and R, so a record whose P0 or R is not positive
// definite is refused with the conversion's error.
#ifndef VISION_ZENDRIK_LEGACY_EST_KALMAN_SRIF_H_
#define VISION_ZENDRIK_LEGACY_EST_KALMAN_SRIF_H_

#include "vision/zendrik_legacy/est/Kalman.h"

class est_KalmanSRIF : public est_Kalman {
 public:
  est_KalmanSRIF() {}
  est_KalmanSRIF(const est_KalmanSRIF& kalmanA);
  explicit est_KalmanSRIF(const ebs_Object& objectA);
  ~est_KalmanSRIF() override {}

  // Accepts est_KalmanSRIF and the classes derived from it.
  est_Kalman& operator=(const est_Kalman& kalmanA) override;
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // The base's fields, R_info, R_w, the work matrices, z_info, the noise
  // data vector and W.
  virtual est_KalmanSRIF& operator=(const est_KalmanSRIF& kalmanA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  // Whitens Q when the step or the coefficients changed, then stacks the
  // process-noise equation on the prior propagated through the inverse
  // transition and triangularises; x and P stay.
  void timeUpdate(float dtA) override;
  // Stacks the whitened measurements on the prior data equation,
  // triangularises and solves for x; resets the count.
  bool mexsUpdate() override;
  // Converts P0 and R, sets A to the identity for classes 1 and 3, converts
  // the state and zeroes the noise data vector.
  void initConversion() override;
  // residual = absA - c x, z = absA.
  void setAbsMex(float absA, const ets_FloatVec& cA) override;
  void setAbsMex(const ets_FloatVec& absA, const ets_FloatMat& cA) override;
  // residual = resA and z = resA + c x, so that the update sees it.
  void setResMex(float resA, const ets_FloatVec& cA);
  void setResMex(const ets_FloatVec& resA, const ets_FloatMat& cA);
  void setMexNoiseCovCmp(int32 iA, int32 jA, float valueA) override;

  // R_info from the inverse of P0's lower Cholesky factor; ert_Error when P0
  // is not decomposable or its factor not invertible.
  void convertInitStateNoiseCov();
  // W from R likewise.
  void convertMexNoiseCov();
  // z_info = R_info A^-1 x (classes 1 and 3) or R_info x.
  void convertState();
  // A^-1 from A (classes 1 and 3) or Phi (classes 0 and 2); ert_Error when
  // it is singular.
  void invertTrans();
  // P = G Gt with G the inverse of R_info; ert_Error when it is singular.
  void cmpStateCovFromDataEquation();

  // R_info, R_w (n x n).
  ets_FloatMat infoSqrtE;
  ets_FloatMat procNoiseSqrtE;
  // Work matrices of the measurement update ((n + k) x (n + 1)) and of the
  // time update (2n x (2n + 1)).
  ets_FloatMat dataEquationE;
  ets_FloatMat timeEquationE;
  // The whitened measurements and Jacobian of the last measurement update.
  ets_FloatVec whiteMexE;
  ets_FloatMat whiteJacobianE;
  ets_FloatVec infoStateE;
  // The right-hand side of the process-noise equation: n zeros.
  ets_FloatVec noiseDataE;
  // W (m x m).
  ets_FloatMat mexWhiteningE;
  ets_FloatMat invTransE;

 private:
  // Raises ert_Error (functionA) unless R_info and z_info fit n, as the
  // conversion of P0 makes them.
  void checkConverted(const char* functionA) const;
  // The measurement values the update whitens: z, or z - h + C x for the
  // nonlinear form.
  ets_FloatVec mexToWhiten() const;
};

#endif  // VISION_ZENDRIK_LEGACY_EST_KALMAN_SRIF_H_
