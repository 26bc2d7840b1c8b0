/*
 * Runs a linear Kalman filter whose transition matrix A and process noise Q are polynomials in the
 * time step, one coefficient vector per matrix entry, and writes and reads its model as a record.
 * setDim, init, reInit or reset must come first, because they size and zero every model and
 * working member that the later calls index without checks. propagate evaluates A and Q through
 * adjust2DT only when the step or the coefficients have changed, then predicts the state and its
 * covariance. The continuous-model conversions fill coefficient layers from a matrix F by power
 * series. The flags coeffChangedE, noiseChangedE and covChangedE mark what must be recomputed.
 */
#include "vision/zendrik_legacy/est/Kalman.h"

#include <cmath>
#include <cstdio>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/InnerProduct.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/est/ClassRegistry.h"

namespace {

// The version that write records and read requires, in the record's own header and in the extra
// header of the variant records.
constexpr int32 kKalmanVersion = 100;
// The largest state pred coeff order a record may hold: the prediction
// polynomials are allocated from it before anything else bounds it.
constexpr int32 kMaxStatePredOrder = 4096;

// The class id that pid reports and that the conversions require.
const ebs_ClassId& kalmanRow() { return est_classIdArrG[0x08]; }

// The first termsA coefficients of cA as a polynomial at tA, summed in float
// with the running power.
float polynomialAt(const ets_FloatVec& cA, int32 termsA, float tA) {
  // Example: c = (1, 2, 3), three terms, t = 2 gives 1 + 2 * 2 + 3 * 4 = 17. Zero terms give 0.
  float sum = 0.0f;
  float power = 1.0f;
  for (int32 k = 0; k < termsA; ++k) {
    sum += cA[k] * power;
    power *= tA;
  }
  return sum;
}

void zeroFilterVec(ets_FloatVec& vecA, int32 sizeA) {
  // Resizes first and then sets every entry to 0, so no earlier values survive whatever the resize
  // keeps.
  vecA.size(sizeA, false);
  vecA.init(0.0f);
}

// heightA rows of widthA zeros.
void zeroFilterMat(ets_FloatMat& matA, int32 widthA, int32 heightA) {
  // Every entry is set to 0 after the resize, as for the vectors above.
  matA.size(widthA, heightA);
  matA.init(0.0f);
}

// Whether both have the same number of rows and every row the same size.
bool sameMatShape(const ets_FloatMat& aA, const ets_FloatMat& bA) {
  // Rows are compared one by one, so a ragged matrix matches only a matrix ragged in the same way.
  if (aA.height() != bA.height()) return false;
  for (int32 i = 0; i < aA.height(); ++i) {
    if (aA[i].size() != bA[i].size()) return false;
  }
  return true;
}

// Whether every row of the matrix has as many entries as it has rows.
bool isSquareMat(const ets_FloatMat& matA) {
  // A matrix without rows counts as square, so an empty measurement noise covariance passes the
  // check in read.
  for (int32 i = 0; i < matA.height(); ++i) {
    if (matA[i].size() != matA.height()) return false;
  }
  return true;
}

// Whether the coefficient argument holds nA entries of nA vectors each.
bool coeffShapeFits(const est_KalmanCoeffArr& arrA, int32 nA) {
  // Only the n by n layout is checked here; copyCoeffs checks the length of each vector.
  if (arrA.size() != nA) return false;
  for (int32 i = 0; i < nA; ++i) {
    if (arrA[i].size() != nA) return false;
  }
  return true;
}

// Copies the vectors of sourceA (which fits targetA's shape) in row order as
// long as each holds exactly orderA values.
bool copyCoeffs(const est_KalmanCoeffArr& sourceA, int32 orderA, est_KalmanCoeffArr& targetA) {
  for (int32 i = 0; i < sourceA.size(); ++i) {
    for (int32 j = 0; j < sourceA[i].size(); ++j) {
      // Returns false at the first vector of another length; the vectors before it have already
      // been copied.
      if (sourceA[i][j].size() != orderA) return false;
      targetA[i][j] = sourceA[i][j];
    }
  }
  return true;
}

// Whether every coefficient vector holds at least orderA values.
bool coeffsCover(const est_KalmanCoeffArr& arrA, int32 orderA) {
  for (int32 i = 0; i < arrA.size(); ++i) {
    for (int32 j = 0; j < arrA[i].size(); ++j) {
      // Empty arrays pass. A negative order passes every vector.
      if (arrA[i][j].size() < orderA) return false;
    }
  }
  return true;
}

// Layer kA of the coefficient vectors from matA.
bool copyLayer(est_KalmanCoeffArr& arrA, int32 kA, const ets_FloatMat& matA) {
  // The width is the size of row 0 of arrA. A false return can come after some entries have
  // already been written, when a later vector is too short for layer kA.
  if (matA.height() != est_Kalman::height(arrA) || matA.width() != est_Kalman::width(arrA)) {
    return false;
  }
  for (int32 i = 0; i < matA.height(); ++i) {
    for (int32 j = 0; j < matA.width(); ++j) {
      ets_FloatVec& coeffs = arrA[i][j];
      if (kA < 0 || kA >= coeffs.size()) return false;
      coeffs[kA] = matA[i][j];
    }
  }
  return true;
}

// The refusals of the continuous-model conversions (functionA): an
// expansion order above the stored order, or a factorial vector of no more
// than neededA values.
void checkExpansion(int32 orderA, int32 storedOrderA, const ebs_FloatArr& factA, int32 neededA,
                    const char* functionA) {
  // Example: an expansion order of 2 with neededA 3 requires at least 4 factorial values, because
  // the conversions read up to index 3.
  if (orderA > storedOrderA) throw ert_Error("%s : expansion order too high", functionA);
  if (factA.size() <= neededA) throw ert_Error("%s : factorial vector too short", functionA);
}

void writeCoeffs(esm_OutStream& outA, const char* nameA, const est_KalmanCoeffArr& arrA, int32 nA) {
  char key[64];
  for (int32 i = 0; i < nA; ++i) {
    for (int32 j = 0; j < nA; ++j) {
      // Keys are cut at 63 characters by snprintf. Each key ends in "= ", and readCoeffs matches
      // the same key without the trailing space.
      snprintf(key, sizeof(key), "%s[%i][%i] = ", nameA, i, j);
      ebs_writeField(outA, key, arrA[i][j]);
    }
  }
}

void readCoeffs(esm_InStream& inA, const char* nameA, est_KalmanCoeffArr& arrA) {
  char key[64];
  // Reads follow arrA's own shape, so the caller must size arrA first; read makes it n by n.
  for (int32 i = 0; i < arrA.size(); ++i) {
    for (int32 j = 0; j < arrA[i].size(); ++j) {
      snprintf(key, sizeof(key), "%s[%i][%i] =", nameA, i, j);
      ebs_readField(inA, key, arrA[i][j]);
    }
  }
}

// The texts of one matrix's sanity report.
struct CovCheckTexts {
  // The line text starts each reported pair in mode 2. The summary text is written once per check
  // in mode 0.
  const char* symmetryLineE;
  const char* symmetrySummaryE;
  const char* correlationLineE;
  const char* correlationSummaryE;
};

void reportIndices(int32 iA, int32 jA) {
  eout.write(iA);
  eout.write(",");
  eout.write(jA);
  eout.write(") ");
}

void checkCovMatrix(const ets_FloatMat& matA, int32 nA, float factorA, int32 modeA,
                    const CovCheckTexts& textsA) {
  // Reads matA[0][0], so nA must be at least 1; checks returns early when n is 0.
  float max = matA[0][0];
  float min = matA[0][0];
  for (int32 i = 0; i < nA; ++i) {
    for (int32 j = 0; j < nA; ++j) {
      if (matA[i][j] > max) max = matA[i][j];
      if (matA[i][j] < min) min = matA[i][j];
    }
  }
  // The tolerance grows with the range of the entries. Example: max 10 and min -2 give 12 * 3e-8 =
  // 3.6e-7 before factorA is applied.
  float tolerance = ((max - min) * 3e-8f) * factorA;
  bool defect = false;
  for (int32 i = 0; i < nA; ++i) {
    for (int32 j = 0; j < nA; ++j) {
      // A pair is a defect when the entry and its mirror differ by more than the tolerance. Each
      // unequal pair is seen twice, as (i, j) and as (j, i).
      if (!(std::fabs(matA[i][j] - matA[j][i]) > tolerance)) continue;
      defect = true;
      if (modeA != 2) continue;
      eout.write("Kalman: ");
      eout.write(textsA.symmetryLineE);
      reportIndices(i, j);
      eout.write(matA[i][j]);
      eout.write(" != ");
      eout.write(matA[j][i]);
      esm_endl(eout);
    }
  }
  if (defect && modeA == 0) {
    eout.write(textsA.symmetrySummaryE);
    esm_endl(eout);
  }
  defect = false;
  for (int32 i = 0; i < nA; ++i) {
    for (int32 j = 0; j < nA; ++j) {
      if (i == j) continue;
      float sdI = std::sqrt(matA[i][i]);
      float sdJ = std::sqrt(matA[j][j]);
      // An off-diagonal entry is a defect when it reaches the product of the two standard
      // deviations plus the tolerance, a bound no true covariance exceeds.
      if (!(std::fabs(matA[i][j]) >= sdJ * sdI + tolerance)) continue;
      defect = true;
      if (modeA != 2) continue;
      eout.write("Kalman: ");
      eout.write(textsA.correlationLineE);
      reportIndices(i, j);
      eout.write("cross-corr larger than square root of their vars ");
      eout.write(matA[i][j]);
      eout.write(" >= ");
      eout.write(sdI);
      eout.write(" * ");
      eout.write(sdJ);
      esm_endl(eout);
    }
  }
  if (defect && modeA == 0) {
    eout.write(textsA.correlationSummaryE);
    esm_endl(eout);
  }
}

}  // namespace

est_Kalman::est_Kalman() { rawInit(); }

est_Kalman::est_Kalman(const est_Kalman& kalmanA) : ert_RefCounter(), ebs_Object(kalmanA) {
  // rawInit gives every member valid empty dimensions before the assignment copies the source.
  rawInit();
  *this = kalmanA;
}

est_Kalman::est_Kalman(const ebs_Object& objectA) {
  // The assignment refuses any object that is not an est_Kalman, so construction fails with it.
  rawInit();
  *this = objectA;
}

void est_Kalman::rawInit() {
  systemClassE = 0;
  setDim(0, 0, 0, 0, 0, 0);
  dTE = 0.0f;
  mexCountE = 0;
  updateAlternationE = 0;
  coeffChangedE = true;
  noiseChangedE = true;
  covChangedE = true;
}

ebs_Object& est_Kalman::operator=(const ebs_Object& objectA) {
  // Gives nullptr when objectA is not of the Kalman class. That case is handed to
  // ebs_refuseConversion with both class ids.
  const est_Kalman* kalman = ebs_objectAs<est_Kalman>(objectA, kalmanRow());
  if (kalman == nullptr) {
    ebs_refuseConversion("ebs_Object& est_Kalman::operator=( const ebs_Object& objectA )",
                         objectA.pid(), kalmanRow());
  }
  return *this = *kalman;
}

bool est_Kalman::operator==(const ebs_Object& objectA) const {
  // Equality is decided by ebs_Object alone; no filter member is compared.
  return ebs_Object::operator==(objectA);
}

const ebs_ClassId& est_Kalman::pid() const { return kalmanRow(); }

est_Kalman& est_Kalman::operator=(const est_Kalman& kalmanA) {
  // Without this return, a self-assignment would copy every member onto itself for nothing.
  if (this == &kalmanA) return *this;
  systemClassE = kalmanA.systemClassE;
  nE = kalmanA.nE;
  mE = kalmanA.mE;
  pE = kalmanA.pE;
  dTE = kalmanA.dTE;
  controlInputE = kalmanA.controlInputE;
  mexNoiseCovE = kalmanA.mexNoiseCovE;
  initStateCovE = kalmanA.initStateCovE;
  transCoeffE = kalmanA.transCoeffE;
  transCoeffOrderE = kalmanA.transCoeffOrderE;
  procNoiseCovCoeffE = kalmanA.procNoiseCovCoeffE;
  procNoiseCoeffOrderE = kalmanA.procNoiseCoeffOrderE;
  statePredCoeffE = kalmanA.statePredCoeffE;
  statePredCoeffOrderE = kalmanA.statePredCoeffOrderE;
  mexCountE = kalmanA.mexCountE;
  stateE = kalmanA.stateE;
  controlE = kalmanA.controlE;
  absMexE = kalmanA.absMexE;
  residualE = kalmanA.residualE;
  stateCovE = kalmanA.stateCovE;
  gainE = kalmanA.gainE;
  transE = kalmanA.transE;
  procNoiseE = kalmanA.procNoiseE;
  mexJacobianE = kalmanA.mexJacobianE;
  stateDerivativeE = kalmanA.stateDerivativeE;
  predictedMexE = kalmanA.predictedMexE;
  updateAlternationE = kalmanA.updateAlternationE;
  coeffChangedE = kalmanA.coeffChangedE;
  noiseChangedE = kalmanA.noiseChangedE;
  covChangedE = kalmanA.covChangedE;
  return *this;
}

// ---------------------------------------------------------------------------
// Record

esm_OutStream& est_Kalman::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // The record holds the version, the three model matrices, the n by n transition and process
  // noise coefficients, the step and the three orders.
  ebs_version(outA, kalmanRow(), kKalmanVersion, false);
  ebs_writeField(outA, "system class = ", systemClassE);
  ebs_writeField(outA, "init state cov = ", initStateCovE);
  ebs_writeField(outA, "mex noise cov = ", mexNoiseCovE);
  ebs_writeField(outA, "control input = ", controlInputE);
  // The count of coefficients written comes from P0's width, so the coefficient arrays must be at
  // least n by n.
  int32 n = initStateCovE.width();
  writeCoeffs(outA, "transCoeff", transCoeffE, n);
  writeCoeffs(outA, "procNoiseCovCoeff", procNoiseCovCoeffE, n);
  ebs_writeField(outA, "dTE =                    ", dTE);
  ebs_writeField(outA, "trans coeff order =      ", transCoeffOrderE);
  ebs_writeField(outA, "proc noise coeff order = ", procNoiseCoeffOrderE);
  ebs_writeField(outA, "state pred coeff order = ", statePredCoeffOrderE);
  return outA;
}

esm_InStream& est_Kalman::read(esm_InStream& inA) {
  const char* function = "esm_InStream& est_Kalman::read( esm_InStream& inA )";
  ebs_Object::read(inA);
  ebs_version(inA, kalmanRow(), kKalmanVersion, false);
  // Every field is read into a local and checked before any member is assigned.
  int32 systemClass = 0;
  ets_FloatMat initStateCov;
  ets_FloatMat mexNoiseCov;
  ets_FloatMat controlInput;
  ebs_readField(inA, "system class =", systemClass);
  ebs_readField(inA, "init state cov =", initStateCov);
  ebs_readField(inA, "mex noise cov =", mexNoiseCov);
  ebs_readField(inA, "control input =", controlInput);
  int32 n = initStateCov.width();
  // P0 must have n rows of n values, where n is its width. An empty P0 gives a filter without
  // states.
  if (!isSquareMat(initStateCov) || initStateCov.height() != n) {
    inA.parseError("%s:\nthe initial state covariance is not square", function);
  }
  // R only has to be square, and its width becomes the number of measurements m.
  if (!isSquareMat(mexNoiseCov)) {
    inA.parseError("%s:\nthe measurement noise covariance is not square", function);
  }
  // B may be empty or have one row per state; its width becomes the size of the control vector.
  if (controlInput.height() != 0 && controlInput.height() != n) {
    inA.parseError("%s:\nthe control input has %i rows for %i states", function,
                   controlInput.height(), n);
  }
  est_KalmanCoeffArr transCoeff;
  est_KalmanCoeffArr procNoiseCoeff;
  size(transCoeff, n, n);
  size(procNoiseCoeff, n, n);
  readCoeffs(inA, "transCoeff", transCoeff);
  readCoeffs(inA, "procNoiseCovCoeff", procNoiseCoeff);
  float dT = 0.0f;
  int32 transOrder = 0;
  int32 procNoiseOrder = 0;
  int32 statePredOrder = 0;
  ebs_readField(inA, "dTE =", dT);
  ebs_readField(inA, "trans coeff order =", transOrder);
  ebs_readField(inA, "proc noise coeff order =", procNoiseOrder);
  ebs_readField(inA, "state pred coeff order =", statePredOrder);
  // Each coefficient vector must hold at least as many values as its order, because adjust2DT
  // reads that many terms.
  if (!coeffsCover(transCoeff, transOrder)) {
    inA.parseError("%s:\na transition coefficient vector holds fewer than %i values", function,
                   transOrder);
  }
  if (!coeffsCover(procNoiseCoeff, procNoiseOrder)) {
    inA.parseError("%s:\na process noise coefficient vector holds fewer than %i values", function,
                   procNoiseOrder);
  }
  // Checked before use because sizeState allocates order + 1 values per state. An order of -1
  // gives empty prediction vectors.
  if (statePredOrder < -1 || statePredOrder > kMaxStatePredOrder) {
    inA.parseError("%s:\nstate pred coeff order %i is outside [-1, %i]", function, statePredOrder,
                   kMaxStatePredOrder);
  }

  systemClassE = systemClass;
  initStateCovE = initStateCov;
  mexNoiseCovE = mexNoiseCov;
  controlInputE = controlInput;
  transCoeffE = transCoeff;
  procNoiseCovCoeffE = procNoiseCoeff;
  dTE = dT;
  transCoeffOrderE = transOrder;
  procNoiseCoeffOrderE = procNoiseOrder;
  statePredCoeffOrderE = statePredOrder;
  nE = n;
  mE = mexNoiseCov.width();
  pE = controlInput.width();
  // Resets every working vector and matrix to zeros of the new size and marks the coefficients
  // changed. P is then restarted from P0.
  sizeState();
  stateCovE = initStateCovE;
  noiseChangedE = true;
  covChangedE = true;
  // The recorded measurements were zeroed with z and C; more than m of them
  // would make the next update read past both.
  if (mexCountE > mE) mexCountE = 0;
  return inA;
}

esm_OutStream& est_Kalman::writeVariant(esm_OutStream& outA) const {
  // The full est_Kalman record is followed by a second version header for the class pid reports.
  // readVariant reads both in the same order.
  est_Kalman::write(outA);
  ebs_version(outA, pid(), kKalmanVersion, false);
  return outA;
}

esm_InStream& est_Kalman::readVariant(esm_InStream& inA) {
  est_Kalman::read(inA);
  ebs_version(inA, pid(), kKalmanVersion, false);
  return inA;
}

// ---------------------------------------------------------------------------
// Set-up

void est_Kalman::sizeState() {
  // Working storage: x has n values, u has p, the measurements and residuals have m. P, A and Q
  // are n by n, and the gain and measurement Jacobian have m rows of n.
  zeroFilterVec(stateE, nE);
  zeroFilterVec(controlE, pE);
  zeroFilterVec(absMexE, mE);
  zeroFilterVec(residualE, mE);
  zeroFilterMat(stateCovE, nE, nE);
  zeroFilterMat(transE, nE, nE);
  zeroFilterMat(procNoiseE, nE, nE);
  zeroFilterMat(gainE, nE, mE);
  zeroFilterMat(mexJacobianE, nE, mE);
  statePredCoeffE.size(nE, false);
  // Each state's prediction polynomial holds order + 1 coefficients.
  for (int32 i = 0; i < nE; ++i) zeroFilterVec(statePredCoeffE[i], statePredCoeffOrderE + 1);
  // Forces the next propagate to evaluate A and Q from the coefficients.
  coeffChangedE = true;
}

void est_Kalman::setDim(int32 nA, int32 mA, int32 pA, int32 transOrderA, int32 procNoiseOrderA,
                        int32 statePredOrderA) {
  nE = nA;
  mE = mA;
  pE = pA;
  transCoeffOrderE = transOrderA;
  procNoiseCoeffOrderE = procNoiseOrderA;
  statePredCoeffOrderE = statePredOrderA;
  sizeState();
  // B has n rows of p values.
  zeroFilterMat(controlInputE, pA, nA);
  zeroFilterMat(mexNoiseCovE, mA, mA);
  // Zeroed as well, so that reset() never copies stale storage into P.
  zeroFilterMat(initStateCovE, nA, nA);
  size(transCoeffE, nA, nA);
  size(procNoiseCovCoeffE, nA, nA);
  for (int32 i = 0; i < nA; ++i) {
    for (int32 j = 0; j < nA; ++j) {
      // Coefficient vectors hold order + 1 values, all zero, so A and Q evaluate to zero until
      // coefficients are set.
      zeroFilterVec(transCoeffE[i][j], transOrderA + 1);
      zeroFilterVec(procNoiseCovCoeffE[i][j], procNoiseOrderA + 1);
    }
  }
  noiseChangedE = true;
  covChangedE = true;
}

// Every order is set to the state count. Example: setDim(3, 2, 1) gives coefficient vectors of 4
// values.
void est_Kalman::setDim(int32 nA, int32 mA, int32 pA) { setDim(nA, mA, pA, nA, nA, nA); }

bool est_Kalman::initModel(int32 systemClassA, const ets_FloatVec& x0A, const ets_FloatMat& p0A,
                           const est_KalmanCoeffArr& transCoeffA,
                           const est_KalmanCoeffArr& procNoiseCoeffA, int32 transOrderA,
                           int32 procNoiseOrderA, int32 statePredOrderA, int32 mA, int32 pA) {
  systemClassE = systemClassA;
  // Sizes everything from x0, m and p first, so the shape checks below compare against the new
  // dimensions. A false return leaves the object resized and partly set.
  setDim(x0A.size(), mA, pA, transOrderA, procNoiseOrderA, statePredOrderA);
  if (!sameMatShape(p0A, initStateCovE)) return false;
  stateE = x0A;
  initStateCovE = p0A;
  covChangedE = true;
  stateCovE = initStateCovE;
  // Each argument must hold n rows of n coefficient vectors. Each vector must hold exactly the
  // order's count of values, and it replaces the zeroed vector whole.
  if (!coeffShapeFits(transCoeffA, nE) || !coeffShapeFits(procNoiseCoeffA, nE)) return false;
  return copyCoeffs(transCoeffA, transOrderA, transCoeffE) &&
         copyCoeffs(procNoiseCoeffA, procNoiseOrderA, procNoiseCovCoeffE);
}

bool est_Kalman::init(int32 systemClassA, const ets_FloatVec& x0A, const ets_FloatMat& p0A,
                      const est_KalmanCoeffArr& transCoeffA,
                      const est_KalmanCoeffArr& procNoiseCoeffA, int32 transOrderA,
                      int32 procNoiseOrderA, int32 statePredOrderA, int32 mA, int32 pA,
                      double dTA) {
  if (!initModel(systemClassA, x0A, p0A, transCoeffA, procNoiseCoeffA, transOrderA, procNoiseOrderA,
                 statePredOrderA, mA, pA)) {
    return false;
  }
  // Runs after the model is complete and before the step is stored.
  initConversion();
  dTE = static_cast<float>(dTA);
  updateAlternationE = 0;
  return true;
}

bool est_Kalman::init(int32 systemClassA, const ets_FloatVec& x0A, const ets_FloatMat& p0A,
                      const est_KalmanCoeffArr& transCoeffA,
                      const est_KalmanCoeffArr& procNoiseCoeffA, int32 transOrderA,
                      int32 procNoiseOrderA, int32 statePredOrderA, const ets_FloatMat& r0A,
                      const ets_FloatMat& b0A, double dTA) {
  if (!initModel(systemClassA, x0A, p0A, transCoeffA, procNoiseCoeffA, transOrderA, procNoiseOrderA,
                 statePredOrderA, r0A.width(), b0A.width())) {
    return false;
  }
  // R and B are in place before the conversion, which whitens with R.
  if (!sameMatShape(r0A, mexNoiseCovE)) return false;
  mexNoiseCovE = r0A;
  noiseChangedE = true;
  if (!sameMatShape(b0A, controlInputE)) return false;
  controlInputE = b0A;
  initConversion();
  dTE = static_cast<float>(dTA);
  return true;
}

bool est_Kalman::reInit(const ets_FloatVec& x0A, const ets_FloatMat& p0A) {
  // Keeps the dimensions and the model. The new x0 and P0 must have the shapes already in place.
  if (x0A.size() != stateE.size() || !sameMatShape(p0A, initStateCovE)) return false;
  stateE = x0A;
  initStateCovE = p0A;
  covChangedE = true;
  stateCovE = initStateCovE;
  initConversion();
  return true;
}

bool est_Kalman::reset(const ets_FloatVec& x0A) {
  int32 n = x0A.size();
  // Only the state restarts; P is restarted from the stored P0, which must be square with n rows.
  if (n != stateE.size() || initStateCovE.height() != n || !isSquareMat(initStateCovE)) {
    return false;
  }
  stateE = x0A;
  stateCovE = initStateCovE;
  initConversion();
  return true;
}

// Leaves the state and every flag unchanged.
void est_Kalman::resetStateCov() { stateCovE = initStateCovE; }

// The setters below do no bounds checks; the indices must lie within the sizes set by setDim.
void est_Kalman::setStateCmp(int32 iA, float valueA) { stateE[iA] = valueA; }

// Writes the evaluated A directly. The next adjust2DT overwrites it, which happens when the step
// changes or the coefficients are marked changed.
void est_Kalman::setTransCmp(int32 iA, int32 jA, float valueA) { transE[iA][jA] = valueA; }

void est_Kalman::setControlInputCmp(int32 iA, int32 jA, float valueA) {
  controlInputE[iA][jA] = valueA;
}

void est_Kalman::setProcNoiseCmp(int32 iA, int32 jA, float valueA) { procNoiseE[iA][jA] = valueA; }

void est_Kalman::setInitStateCovCmp(int32 iA, int32 jA, float valueA) {
  initStateCovE[iA][jA] = valueA;
  covChangedE = true;
}

void est_Kalman::setTransCoeffCmp(int32 iA, int32 jA, int32 kA, float valueA) {
  // coeffChangedE is left as it is, so A reflects this value only after the next re-evaluation in
  // propagate.
  transCoeffE[iA][jA][kA] = valueA;
}

void est_Kalman::setProcNoiseCoeffCmp(int32 iA, int32 jA, int32 kA, float valueA) {
  procNoiseCovCoeffE[iA][jA][kA] = valueA;
}

void est_Kalman::setMexNoiseCovCmpAllAllowed(int32 iA, int32 jA, float valueA) {
  mexNoiseCovE[iA][jA] = valueA;
  noiseChangedE = true;
}

void est_Kalman::setControl(const ets_FloatVec& uA) { controlE = uA; }

// ---------------------------------------------------------------------------
// Continuous-time model

void est_Kalman::discreteTransFromContinuousTrans(const ets_FloatMat& fA, int32 aA,
                                                  const ebs_FloatArr& factA) {
  // aA may not exceed the transition order, so the aA + 1 layers fit in vectors of order + 1
  // values.
  checkExpansion(aA, transCoeffOrderE, factA, aA + 1,
                 "void est_Kalman::discreteTransFromContinuousTrans( * )");
  contTransE = fA;
  ets_FloatMat power;
  power.identity(nE);
  copyTransCoeffLayerIntoInternalRep(0, power);
  // Layer k is F^k divided by factA[k + 1]; layer 0 is the identity, not divided. Example with aA
  // = 2: I, F / factA[2] and F^2 / factA[3].
  for (int32 k = 1; k <= aA; ++k) {
    power = power * fA;
    copyTransCoeffLayerIntoInternalRep(k, power * (1.0f / factA[k + 1]));
  }
  coeffChangedE = true;
}

void est_Kalman::discreteProcNoiseFromContinuousProcNoise(
    const ets_FloatMat& qcA, const ets_FloatMat& fA, int32 aA,
    const ert_TmplList<ebs_FloatArr>& weightsA, const ebs_FloatArr& factA) {
  const char* function = "void est_Kalman::discreteProcNoiseFromContinuousProcNoise( * )";
  checkExpansion(aA, procNoiseCoeffOrderE, factA, aA + 1, function);
  // A negative aA gives no layers, and only F and the change flag are set.
  int32 layers = aA + 1 > 0 ? aA + 1 : 0;
  for (int32 k = 0; k < layers; ++k) {
    int32 weights = k < weightsA.size() ? weightsA[k].size() : 0;
    // Every weight row k needs k + 1 values. All rows are checked before anything changes.
    if (weights < k + 1) {
      throw ert_RangeError("%s : weight row %i holds %i values, %i needed: sizes do not fit",
                           function, k, weights, k + 1);
    }
  }
  contTransE = fA;
  ets_FloatMat transposed = fA.transposed();
  ert_TmplArr<ets_FloatMat> powers;
  ert_TmplArr<ets_FloatMat> transposedPowers;
  powers.size(layers, false);
  transposedPowers.size(layers, false);
  for (int32 k = 0; k < layers; ++k) {
    if (k == 0) {
      powers[0].identity(nE);
      transposedPowers[0].identity(nE);
    } else {
      powers[k] = powers[k - 1] * fA;
      transposedPowers[k] = transposedPowers[k - 1] * transposed;
    }
  }
  for (int32 k = 0; k < layers; ++k) {
    ets_FloatMat sum;
    zeroFilterMat(sum, nE, nE);
    for (int32 l = 0; l <= k; ++l) {
      float weight = weightsA[k][l];
      // Layer k sums, over l from 0 to k, weight [k][l] times F^l Qc (F^T)^(k - l), divided by
      // factA[k + 1].
      sum += ((powers[l] * qcA) * transposedPowers[k - l]) * (weight / factA[k + 1]);
    }
    // Averaging with the transpose keeps each layer exactly symmetric despite float rounding.
    sum = (sum + sum.transposed()) * 0.5f;
    copyProcNoiseCoeffLayerIntoInternalRep(k, sum);
  }
  coeffChangedE = true;
}

void est_Kalman::discreteStatePredFromContinuousTrans(const ets_FloatMat& fA, int32 aA,
                                                      const ebs_FloatArr& factA) {
  // neededA is aA here because the factorial indices run only up to aA.
  checkExpansion(aA, statePredCoeffOrderE, factA, aA,
                 "void est_Kalman::discreteStatePredFromContinuousTrans( * )");
  ets_FloatMat power;
  power.identity(nE);
  ets_FloatVec layer = stateE;
  copyStatePredCoeffLayerIntoInternalRep(0, layer);
  for (int32 j = 1; j <= aA; ++j) {
    // Layer j is F^(j - 1) times the state derivative, divided by factA[j]; the power advances
    // after its use. Example with aA = 2: x, x' / factA[1] and F x' / factA[2].
    layer = (power * stateDerivativeE) * (1.0f / factA[j]);
    power = power * fA;
    copyStatePredCoeffLayerIntoInternalRep(j, layer);
  }
}

void est_Kalman::integrateContinuousUpdate(float dtA) {
  // Applies only when the state is propagated externally. Each state value is then replaced by its
  // prediction polynomial at dtA, using all order + 1 coefficients.
  if (!externalPropagation()) return;
  for (int32 i = 0; i < stateE.size(); ++i) {
    stateE[i] = polynomialAt(statePredCoeffE[i], statePredCoeffOrderE + 1, dtA);
  }
}

bool est_Kalman::copyTransCoeffLayerIntoInternalRep(int32 kA, const ets_FloatMat& matA) {
  return copyLayer(transCoeffE, kA, matA);
}

bool est_Kalman::copyProcNoiseCoeffLayerIntoInternalRep(int32 kA, const ets_FloatMat& matA) {
  return copyLayer(procNoiseCovCoeffE, kA, matA);
}

bool est_Kalman::copyStatePredCoeffLayerIntoInternalRep(int32 kA, const ets_FloatVec& vecA) {
  if (vecA.size() != statePredCoeffE.size()) return false;
  for (int32 i = 0; i < vecA.size(); ++i) {
    if (kA < 0 || kA >= statePredCoeffE[i].size()) return false;
    statePredCoeffE[i][kA] = vecA[i];
  }
  return true;
}

int32 est_Kalman::height(const est_KalmanCoeffArr& arrA) { return arrA.size(); }

int32 est_Kalman::width(const est_KalmanCoeffArr& arrA) {
  // Taken from row 0, so a ragged array reports only its first row's width.
  return arrA.size() > 0 ? arrA[0].size() : 0;
}

void est_Kalman::size(est_KalmanCoeffArr& arrA, int32 widthA, int32 heightA) {
  // heightA rows, each of widthA coefficient vectors.
  arrA.size(heightA, false);
  for (int32 i = 0; i < heightA; ++i) arrA[i].size(widthA, false);
}

// ---------------------------------------------------------------------------
// Updates shared by the variants

void est_Kalman::adjust2DT() {
  for (int32 i = 0; i < nE; ++i) {
    for (int32 j = 0; j < nE; ++j) {
      // Sums the first transCoeffOrderE coefficients at dTE, in ascending powers of the step.
      transE[i][j] = polynomialAt(transCoeffE[i][j], transCoeffOrderE, dTE);
    }
  }
  for (int32 i = 0; i < nE; ++i) {
    for (int32 j = 0; j < nE; ++j) {
      procNoiseE[i][j] = polynomialAt(procNoiseCovCoeffE[i][j], procNoiseCoeffOrderE, dTE);
    }
  }
  // Cleared only here, so setDim, sizeState or a conversion forces the next evaluation.
  coeffChangedE = false;
}

void est_Kalman::updateState() {
  // Only system classes 0 and 2 apply A to the state. The product goes into a temporary before it
  // replaces x.
  if (systemClassE == 0 || systemClassE == 2) {
    ets_FloatVec next = transE * stateE;
    stateE = next;
  }
  // B u is added for every system class. B's width must equal the size of u.
  stateE = stateE + controlInputE * controlE;
}

void est_Kalman::updateCovar() {
  // Externally propagated systems use the transition Jacobian in place of A.
  const ets_FloatMat& trans = externalPropagation() ? transJacobianE : transE;
  ets_FloatMat transposed = trans.transposed();
  stateCovE = ((trans * stateCovE) * transposed) + procNoiseE;
}

void est_Kalman::resizeMexNoiseCov(int32 kA) {
  // R can only shrink or keep its size; growing it past the m set at set-up raises ert_Error.
  if (kA > mE) {
    throw ert_Error(
        "void est_Kalman::resizeMexNoiseCov( int32 ) : can't blow up the measurement matrix to a "
        "size greater than the intial size.");
  }
  mexNoiseCovE.size(kA, kA);
  noiseChangedE = true;
}

void est_Kalman::checks(float factorA, int32 modeA) const {
  // Without states there is no entry [0][0] to start the range from, so nothing is checked.
  if (nE <= 0) return;
  checkCovMatrix(
      stateCovE, nE, factorA, modeA,
      {"symmetry defect, state cov matrix (", "Kalman: symmetry defect, state cov matrix",
       "suspicious value, state cov matrix (", "Kalman: statistical defect, state cov matrix"});
  checkCovMatrix(
      procNoiseE, nE, factorA, modeA,
      {"symmetry defect in proc cov matrix (", "Kalman: symmetry defect, proc noise matrix",
       "suspicious value in proc cov matrix (", "Kalman: statistical defect, proc noise matrix"});
}

bool est_Kalman::stepChanged(float dtA) const {
  float difference = std::fabs(dTE - dtA);
  // A step within 1e-6 of the stored one counts as unchanged, unless the coefficients were marked
  // changed.
  return static_cast<double>(difference) > 1e-6 || coeffChangedE;
}

void est_Kalman::propagate(float dtA) {
  // A and Q are evaluated for the new step before the state and covariance use them.
  if (stepChanged(dtA)) {
    dTE = dtA;
    adjust2DT();
  }
  updateState();
  updateCovar();
}

int32 est_Kalman::addMexRow(const ets_FloatVec& cA, const char* warningA) {
  int32 k = mexCountE;
  // At most m rows are accepted per round; after that the row is refused with -1.
  if (k >= mE) return -1;
  // A row of another length is warned about and still used, cut to n values or padded with zeros.
  // Example: n = 3 and a row (a, b) gives (a, b, 0).
  if (cA.size() != nE) ert_warning("%s", warningA);
  ets_FloatVec row;
  zeroFilterVec(row, nE);
  for (int32 j = 0; j < nE && j < cA.size(); ++j) row[j] = cA[j];
  // Grows the residuals and the Jacobian by one row, keeping the rows already there.
  if (k >= residualE.size() || k >= mexJacobianE.height()) {
    residualE.size(k + 1, true);
    mexJacobianE.ert_TmplArr<ets_FloatVec>::size(k + 1, true);
  }
  mexJacobianE[k] = row;
  mexCountE = k + 1;
  return k;
}

float est_Kalman::predictedByRow(int32 iA) const {
  const ets_FloatVec& row = mexJacobianE[iA];
  // The row holds n values, as many as the state vector.
  return ebs_dotProduct_uSSE(row.arrPtr(), stateE.arrPtr(), row.size());
}

int32 est_Kalman::mexsToRecord(const ets_FloatVec& valuesA, const ets_FloatMat& cA,
                               bool residualsA) const {
  const char* functionA =
      residualsA
          ? "void est_KalmanReg::setResMex( const ets_FloatVec& resA, const ets_FloatMat& cA )"
          : "void est_KalmanReg::setAbsMex( const ets_FloatVec& absA, const ets_FloatMat& cA )";
  if (valuesA.size() > mE) {
    ert_warning("%s : ignoring all measurements that exceed the max number %d", functionA, mE);
  }
  // Example: m = 3 and five values give one warning and a count of 3, so cA needs at least 3 rows.
  int32 count = valuesA.size() < mE ? valuesA.size() : mE;
  // Fewer rows in cA than measurements kept raise ert_RangeError; nothing has been recorded by
  // then.
  if (cA.height() < count) {
    throw ert_RangeError("%s : the matrix has %i rows for %i measurements: sizes do not fit",
                         functionA, cA.height(), count);
  }
  return count;
}
