// est_Kalman (class id 0xC008): the abstract base of the statistics
// module's Kalman filters (the regular and sequential filters of
// KalmanFilters.h, the square-root information filter of KalmanSRIF.h).
//
// The base holds what the three share: the state x and its covariance P,
// the model matrices, the coefficient layers from which the discrete
// transition Phi and process noise Q are evaluated as polynomials in the
// time step, the conversion of a continuous-time model into those layers,
// the measurements recorded since the last measurement update, a covariance
// sanity report on the standard output stream eout, and the record. The
// variants supply the time update, the measurement update and the recording
// of measurements.
//
// n is the state dimension, m the largest number of measurements in one
// update, p the control dimension; matrices are given as rows x columns.
// All arithmetic is single precision.
//
// System classes: 0 and 2 propagate the state through Phi, 1 and 3 through
// the caller (continuous integration) and the covariance through the
// transition Jacobian A (transJacobianE); 2 and 3 use the nonlinear
// measurement form of the square-root filter (predictedMexE).
//
// Record after the class header: "est_Kalman version = 1.00" (binary int32
// 100), then "system class", "init state cov" (P0), "mex noise cov" (R),
// "control input" (B), "transCoeff[i][j]" and "procNoiseCovCoeff[i][j]" for
// i, j in [0, n) (i outer), "dTE", "trans coeff order", "proc noise coeff
// order", "state pred coeff order" (binary the values alone), with n the
// width of P0. Records come from model files: a P0 that is not square, an R
// that is not square, a B that has rows but not n of them, coefficient
// vectors shorter than their orders or a state pred coeff order outside
// [-1, 4096] are refused with the stream's parse error. Reading resizes and
// zeroes the state, P becomes P0; measurements recorded before are dropped
// when they exceed the new m.
#ifndef VISION_ZENDRIK_LEGACY_EST_KALMAN_H_
#define VISION_ZENDRIK_LEGACY_EST_KALMAN_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"
#include "vision/zendrik_legacy/ert/TmplList.h"
#include "vision/zendrik_legacy/ets/FloatMat.h"

// n x n coefficient vectors: entry [i][j] holds the polynomial coefficients
// of matrix element (i, j) in the time step.
typedef ert_TmplArr<ert_TmplArr<ets_FloatVec> > est_KalmanCoeffArr;

class est_Kalman : public ebs_Object {
 public:
  // setDim(0, 0, 0, 0, 0, 0), dTE 0, no measurement, all flags set.
  est_Kalman();
  est_Kalman(const est_Kalman& kalmanA);
  explicit est_Kalman(const ebs_Object& objectA);
  ~est_Kalman() override {}
  void rawInit();

  // Accepts est_Kalman and the classes derived from it.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // Whether both objects report the same class id; contents are not compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases nothing.
  void free() override {}

  // Copies everything but F and A.
  virtual est_Kalman& operator=(const est_Kalman& kalmanA);
  // Propagates the state (and its uncertainty) over the time step dtA.
  virtual void timeUpdate(float dtA) = 0;
  // Processes the recorded measurements; true on success.
  virtual bool mexsUpdate() = 0;
  // Prepares the variant's own representation; run by init, reInit, reset.
  virtual void initConversion() = 0;
  // Records the measurement absA with the Jacobian row cA.
  virtual void setAbsMex(float absA, const ets_FloatVec& cA) = 0;
  // Records the first min(m, size) measurements, measurement i with row i
  // of cA; more than m warn, a matrix with fewer rows raises ert_RangeError.
  virtual void setAbsMex(const ets_FloatVec& absA, const ets_FloatMat& cA) = 0;
  virtual void setMexNoiseCovCmp(int32 iA, int32 jA, float valueA) = 0;

  // Sets the dimensions and orders and sizes every matrix and vector for
  // them, all zeros (coefficient vectors of order + 1 values); sets the
  // noise-changed and covariance-changed flags.
  void setDim(int32 nA, int32 mA, int32 pA, int32 transOrderA, int32 procNoiseOrderA,
              int32 statePredOrderA);
  void setDim(int32 nA, int32 mA, int32 pA);
  // A filter of the system class with the state x0A (n = its size), P0 and
  // P = P0A, exactly transOrderA (procNoiseOrderA) coefficients per vector,
  // then initConversion(). False when P0A is not n x n or a coefficient
  // argument does not fit (the fields set before the failing check stay).
  bool init(int32 systemClassA, const ets_FloatVec& x0A, const ets_FloatMat& p0A,
            const est_KalmanCoeffArr& transCoeffA, const est_KalmanCoeffArr& procNoiseCoeffA,
            int32 transOrderA, int32 procNoiseOrderA, int32 statePredOrderA, int32 mA, int32 pA,
            double dTA);
  // The same with m and p from R0A and B0A, which must then have R's (m x m)
  // and B's (n x p) shape; both are in place before initConversion().
  bool init(int32 systemClassA, const ets_FloatVec& x0A, const ets_FloatMat& p0A,
            const est_KalmanCoeffArr& transCoeffA, const est_KalmanCoeffArr& procNoiseCoeffA,
            int32 transOrderA, int32 procNoiseOrderA, int32 statePredOrderA,
            const ets_FloatMat& r0A, const ets_FloatMat& b0A, double dTA);
  // x = x0A, P0 = P = p0A, initConversion(); false when a size differs.
  bool reInit(const ets_FloatVec& x0A, const ets_FloatMat& p0A);
  // x = x0A, P = P0, initConversion(); false unless x0A has x's size n and
  // P0 is n x n.
  bool reset(const ets_FloatVec& x0A);
  // P = P0.
  void resetStateCov();

  // Component setters; the indices must lie inside the current shapes.
  void setStateCmp(int32 iA, float valueA);
  void setTransCmp(int32 iA, int32 jA, float valueA);
  void setControlInputCmp(int32 iA, int32 jA, float valueA);
  void setProcNoiseCmp(int32 iA, int32 jA, float valueA);
  // Also sets the covariance-changed flag.
  void setInitStateCovCmp(int32 iA, int32 jA, float valueA);
  // These two leave the coefficients-changed flag alone.
  void setTransCoeffCmp(int32 iA, int32 jA, int32 kA, float valueA);
  void setProcNoiseCoeffCmp(int32 iA, int32 jA, int32 kA, float valueA);
  // R[i][j]; also sets the noise-changed flag.
  void setMexNoiseCovCmpAllAllowed(int32 iA, int32 jA, float valueA);
  void setControl(const ets_FloatVec& uA);

  // Transition layers I, F / fact[2], F^2 / fact[3], ... up to layer aA, and
  // the coefficients-changed flag. aA above the trans coeff order, or a
  // factorial vector of aA + 1 values or fewer, raises ert_Error.
  void discreteTransFromContinuousTrans(const ets_FloatMat& fA, int32 aA,
                                        const ebs_FloatArr& factA);
  // Process-noise layers k = 0 .. aA: the symmetrised sum over l <= k of
  // F^l Qc (F^t)^(k-l) weightsA[k][l] / fact[k + 1]. The errors as above;
  // weight rows missing or shorter than k + 1 raise ert_RangeError.
  void discreteProcNoiseFromContinuousProcNoise(const ets_FloatMat& qcA, const ets_FloatMat& fA,
                                                int32 aA,
                                                const ert_TmplList<ebs_FloatArr>& weightsA,
                                                const ebs_FloatArr& factA);
  // State prediction layers: 0 from x, j from F^(j-1) s / fact[j] with s the
  // state derivative. Errors as above, the factorial vector needing more
  // than aA values.
  void discreteStatePredFromContinuousTrans(const ets_FloatMat& fA, int32 aA,
                                            const ebs_FloatArr& factA);
  // Classes 1 and 3: x from the state prediction polynomials at dtA.
  void integrateContinuousUpdate(float dtA);

  // Layer kA of the coefficient vectors from the matrix (the vector); false
  // when the shape differs or kA lies outside a vector (entries written
  // before stay written).
  bool copyTransCoeffLayerIntoInternalRep(int32 kA, const ets_FloatMat& matA);
  bool copyProcNoiseCoeffLayerIntoInternalRep(int32 kA, const ets_FloatMat& matA);
  bool copyStatePredCoeffLayerIntoInternalRep(int32 kA, const ets_FloatVec& vecA);

  // The outer count, the count of the first entry (0 without entries), and
  // heightA entries of widthA vectors each.
  static int32 height(const est_KalmanCoeffArr& arrA);
  static int32 width(const est_KalmanCoeffArr& arrA);
  static void size(est_KalmanCoeffArr& arrA, int32 widthA, int32 heightA);

  // Phi and Q from the coefficients at dTE; clears the coefficients-changed
  // flag.
  void adjust2DT();
  // x = Phi x (classes 0 and 2), then x = x + B u.
  void updateState();
  // P = T P Tt + Q with T = A (classes 1 and 3) or Phi.
  void updateCovar();
  // R becomes its leading kA x kA block; kA above m raises ert_Error.
  void resizeMexNoiseCov(int32 kA);
  // Reports symmetry defects and correlations larger than the product of
  // the standard deviations in P and then Q to eout: mode 2 line by line,
  // mode 0 one summary line per matrix and kind, other modes nothing.
  void checks(float factorA, int32 modeA) const;

  int32 systemClassE;
  int32 nE;
  int32 mE;
  int32 pE;
  // The time step at which Phi and Q were last evaluated.
  float dTE;
  // B (n x p), R (m x m), P0 (n x n).
  ets_FloatMat controlInputE;
  ets_FloatMat mexNoiseCovE;
  ets_FloatMat initStateCovE;
  est_KalmanCoeffArr transCoeffE;
  int32 transCoeffOrderE;
  est_KalmanCoeffArr procNoiseCovCoeffE;
  int32 procNoiseCoeffOrderE;
  // n vectors: x[i] as a polynomial in the time step (classes 1 and 3).
  ert_TmplArr<ets_FloatVec> statePredCoeffE;
  int32 statePredCoeffOrderE;
  // Measurements recorded since the last measurement update (k).
  int32 mexCountE;
  // x (n), u (p), z (m), residuals (m).
  ets_FloatVec stateE;
  ets_FloatVec controlE;
  ets_FloatVec absMexE;
  ets_FloatVec residualE;
  // P, K (gain of the last regular update), Phi, Q (n x n), C (one Jacobian
  // row of n per measurement).
  ets_FloatMat stateCovE;
  ets_FloatMat gainE;
  ets_FloatMat transE;
  ets_FloatMat procNoiseE;
  ets_FloatMat mexJacobianE;
  // Filled by the caller of a continuous or nonlinear model: the state
  // derivative s, the predicted measurement h(x) (classes 2 and 3, one
  // value per recorded measurement) and the transition Jacobian A (n x n,
  // classes 1 and 3).
  ets_FloatVec stateDerivativeE;
  ets_FloatVec predictedMexE;
  // 0 none yet, 1 the last update was a measurement update, 2 a time update.
  int32 updateAlternationE;
  bool coeffChangedE;
  bool noiseChangedE;
  bool covChangedE;
  // The continuous system matrix last converted.
  ets_FloatMat contTransE;
  ets_FloatMat transJacobianE;

 protected:
  // Classes 1 and 3: the caller propagates the state.
  bool externalPropagation() const { return systemClassE == 1 || systemClassE == 3; }
  // Classes 2 and 3: the square-root filter's nonlinear measurement form.
  bool nonlinearMex() const { return systemClassE == 2 || systemClassE == 3; }
  // Whether a time update over dtA must re-evaluate Phi and Q.
  bool stepChanged(float dtA) const;
  // The time update of the regular and sequential filters.
  void propagate(float dtA);
  // The index under which the next measurement is recorded, with the
  // Jacobian row cA stored there and the count raised; -1 (nothing stored)
  // when m measurements are recorded already. A row of another size than n
  // gives the warning warningA and is stored cut or padded with zeros to n
  // values. The residuals and C grow when the index reaches their size.
  int32 addMexRow(const ets_FloatVec& cA, const char* warningA);
  // Row iA of C times x.
  float predictedByRow(int32 iA) const;
  // How many of the measurements in valuesA the vector forms of setAbsMex
  // (setResMex with residualsA) record: warns ("ignoring all measurements
  // that exceed the max number") above m and raises ert_RangeError when cA
  // has fewer rows.
  int32 mexsToRecord(const ets_FloatVec& valuesA, const ets_FloatMat& cA, bool residualsA) const;
  // The variants' records: this class's record, then the variant's version.
  esm_OutStream& writeVariant(esm_OutStream& outA) const;
  esm_InStream& readVariant(esm_InStream& inA);

 private:
  // Sizes x, u, z, the residuals, P, K, Phi, Q, C and the prediction
  // vectors for n, m, p and the state pred order and zeroes them; Phi and Q
  // are then re-evaluated by the next time update.
  void sizeState();
  bool initModel(int32 systemClassA, const ets_FloatVec& x0A, const ets_FloatMat& p0A,
                 const est_KalmanCoeffArr& transCoeffA, const est_KalmanCoeffArr& procNoiseCoeffA,
                 int32 transOrderA, int32 procNoiseOrderA, int32 statePredOrderA, int32 mA,
                 int32 pA);
};

#endif  // VISION_ZENDRIK_LEGACY_EST_KALMAN_H_
