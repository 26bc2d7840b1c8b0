/*
 * Runs the square-root information filter on the est_Kalman base. In place of P it keeps the
 * information square root infoSqrtE and the information state infoStateE, which initConversion
 * builds from P0, R and x. timeUpdate stacks the whitened process-noise equation over the prior
 * propagated through the inverse transition. mexsUpdate stacks the whitened measurements under the
 * prior. Both triangularise with Householder reflections and read the new pair out of the result,
 * and mexsUpdate then back-substitutes for x. updateAlternationE is 1 after a measurement update
 * and 2 after a time update. Both updates throw until checkConverted finds the pair sized for n.
 */
#include "vision/zendrik_legacy/est/KalmanSRIF.h"

#include "vision/zendrik_legacy/est/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/Solvers.h"

namespace {

// Registry row used by pid() and by the class check in operator=.
const ebs_ClassId& srifRow() { return est_classIdArrG[0x0B]; }

// Outcome of whitenCov; each caller turns the two failures into its own ert_Error message.
enum class CovWhitening { kDone, kNotDecomposable, kNotInvertible };

// targetA becomes the inverse of the lower Cholesky factor L of covA; when
// covA cannot be factorised it holds L.
CovWhitening whitenCov(const ets_FloatMat& covA, ets_FloatMat& targetA) {
  bool success = true;
  ets_FloatMat lower = ets_choleskyDecompose(covA, &success);
  targetA = lower;
  if (!success) return CovWhitening::kNotDecomposable;
  // For example covA = [[4]] gives L = 2 and targetA = 0.5, so targetAt targetA = 0.25 = covA^-1.
  targetA = ets_choleskyInvertsDecomposedLower(lower, &success);
  return success ? CovWhitening::kDone : CovWhitening::kNotInvertible;
}

// Zeroes the first columnsA columns below the diagonal by Householder
// reflections, column by column.
void triangulariseColumns(ets_FloatMat& matA, int32 columnsA) {
  // Work storage reused for every column. As in a Householder QR, each later reflection keeps the
  // zeros made earlier, so the first columnsA columns end upper triangular.
  ets_FloatMat reflection;
  ets_FloatMat product;
  for (int32 c = 0; c < columnsA; ++c) {
    ets_householderZeroColBelowOf(matA, c, c, reflection, product);
  }
}

}  // namespace

// Runs the SRIF copy assignment, which also copies the square-root fields.
est_KalmanSRIF::est_KalmanSRIF(const est_KalmanSRIF& kalmanA) : ert_RefCounter(), est_Kalman() {
  *this = kalmanA;
}

// Class-checked like the assignment, so an object of another class throws ert_Error.
est_KalmanSRIF::est_KalmanSRIF(const ebs_Object& objectA) { *this = objectA; }

est_Kalman& est_KalmanSRIF::operator=(const est_Kalman& kalmanA) {
  *this = static_cast<const ebs_Object&>(kalmanA);
  return *this;
}

ebs_Object& est_KalmanSRIF::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, srifRow(),
                      "ebs_Object& est_KalmanSRIF::operator=( const ebs_Object& objectA ) ");
}

// Copies the base, then the square-root pair and the work data. whiteMexE, whiteJacobianE and
// invTransE are not copied; each update rebuilds them before it reads them.
est_KalmanSRIF& est_KalmanSRIF::operator=(const est_KalmanSRIF& kalmanA) {
  if (this == &kalmanA) return *this;
  est_Kalman::operator=(kalmanA);
  infoSqrtE = kalmanA.infoSqrtE;
  procNoiseSqrtE = kalmanA.procNoiseSqrtE;
  dataEquationE = kalmanA.dataEquationE;
  timeEquationE = kalmanA.timeEquationE;
  infoStateE = kalmanA.infoStateE;
  noiseDataE = kalmanA.noiseDataE;
  mexWhiteningE = kalmanA.mexWhiteningE;
  return *this;
}

const ebs_ClassId& est_KalmanSRIF::pid() const { return srifRow(); }

esm_OutStream& est_KalmanSRIF::write(esm_OutStream& outA) const { return writeVariant(outA); }

esm_InStream& est_KalmanSRIF::read(esm_InStream& inA) {
  // Conversion right after reading means a record whose P0 or R cannot be whitened fails here with
  // the conversion's error. A record that reads without error is ready for updates.
  readVariant(inA);
  initConversion();
  return inA;
}

// ---------------------------------------------------------------------------
// Conversions

void est_KalmanSRIF::initConversion() {
  // P0 comes first because convertState needs infoSqrtE. A is set to the identity before
  // convertState, which inverts it for externally propagated classes.
  convertInitStateNoiseCov();
  convertMexNoiseCov();
  if (externalPropagation()) transJacobianE.identity(nE);
  convertState();
  // The right-hand side of the process-noise rows in the time update: zero for every state.
  noiseDataE.size(nE, false);
  noiseDataE.init(0.0f);
}

void est_KalmanSRIF::convertInitStateNoiseCov() {
  switch (whitenCov(initStateCovE, infoSqrtE)) {
    case CovWhitening::kNotDecomposable:
      throw ert_Error(
          "void est_KalmanSRIF::convertInitStateNoiseCov() : initial state covariance matrix is "
          "not decomposable");
    case CovWhitening::kNotInvertible:
      throw ert_Error(
          "void est_KalmanSRIF::convertInitStateNoiseCov() : decomposed initial state covariance "
          "matrix is not invertible");
    case CovWhitening::kDone:
      break;
  }
  // Marks P0 as converted.
  covChangedE = false;
}

void est_KalmanSRIF::convertMexNoiseCov() {
  switch (whitenCov(mexNoiseCovE, mexWhiteningE)) {
    case CovWhitening::kNotDecomposable:
      throw ert_Error(
          "void est_KalmanSRIF::convertMexNoiseCov() : measurement covariance matrix is not "
          "decomposable");
    case CovWhitening::kNotInvertible:
      throw ert_Error(
          "void est_KalmanSRIF::convertMexNoiseCov() : decomposed measurement covariance matrix "
          "is not invertible");
    case CovWhitening::kDone:
      break;
  }
  // mexsUpdate converts R again only while this flag is set.
  noiseChangedE = false;
}

void est_KalmanSRIF::convertState() {
  if (externalPropagation()) {
    invertTrans();
    // With A = I, as initConversion leaves it, this equals R_info x.
    infoStateE = (infoSqrtE * invTransE) * stateE;
  } else {
    infoStateE = infoSqrtE * stateE;
  }
}

void est_KalmanSRIF::invertTrans() {
  // Externally propagated classes invert the transition Jacobian, the others Phi.
  const ets_FloatMat& trans = externalPropagation() ? transJacobianE : transE;
  bool success = true;
  invTransE = trans.inverse(&success);
  if (!success) {
    throw ert_Error(
        "void est_KalmanSRIF::invertTrans() : something went wrong inverting the transition "
        "function");
  }
}

// From R_infot R_info = P^-1, P = G Gt with G = R_info^-1; for example R_info^2 = 1.25 gives P =
// 0.8. The updates never write stateCovE, so P is current only after this call.
void est_KalmanSRIF::cmpStateCovFromDataEquation() {
  bool success = true;
  ets_FloatMat inverse = infoSqrtE.inverse(&success);
  if (!success) {
    throw ert_Error(
        "void est_KalmanSRIF::cmpStateCovFromDataEquation() : the data equation was not "
        "invertible");
  }
  stateCovE = inverse * inverse.transposed();
}

void est_KalmanSRIF::checkConverted(const char* functionA) const {
  // For example, after setDim(2, ...) without reset or reInit the pair has the wrong size and
  // every update throws.
  if (infoSqrtE.height() != nE || infoSqrtE.width() != nE || infoStateE.size() != nE) {
    throw ert_Error("%s : the information square root does not fit %i states; run reset or reInit",
                    functionA, nE);
  }
}

// ---------------------------------------------------------------------------
// Updates

void est_KalmanSRIF::timeUpdate(float dtA) {
  const char* function = "void est_KalmanSRIF::timeUpdate( float )";
  // 2 means the last step was a time update. The pending measurement update runs first, possibly
  // with no measurements, so the order stays time, measurement, time.
  if (updateAlternationE == 2) {
    ert_warning(
        "%s : time/mex updates must alternate, trying automatic repair by running the skipped "
        "operation now!",
        function);
    mexsUpdate();
  }
  checkConverted(function);
  // Phi and Q are evaluated again, and Q whitened into procNoiseSqrtE, when the step or the
  // coefficients changed. This also happens on the first call, before procNoiseSqrtE has n rows.
  if (stepChanged(dtA) || procNoiseSqrtE.height() != nE) {
    dTE = dtA;
    adjust2DT();
    if (whitenCov(procNoiseE, procNoiseSqrtE) != CovWhitening::kDone) {
      throw ert_Error("%s : something went wrong computing the process noise data equation",
                      function);
    }
  }
  // z_info is rebuilt from the current x, which the last measurement update solved for.
  convertState();
  // Classes 0 and 2 propagate through Phi, whose inverse the conversion does
  // not need.
  if (!externalPropagation()) invertTrans();
  // R_info Phi^-1 restates the prior R_info x_old = z_info in the new state, since x_old = Phi^-1
  // (x_new - w).
  ets_FloatMat propagated = infoSqrtE * invTransE;
  int32 n = nE;
  // Rows 0..n-1 hold [R_w | 0 | noise data] and rows n..2n-1 hold [-R_info Phi^-1 | R_info Phi^-1
  // | z_info]. The first n columns belong to the noise w, the next n to the new state, the last
  // column to the right-hand side.
  timeEquationE.size(2 * n + 1, 2 * n);
  timeEquationE.init(0.0f);
  for (int32 i = 0; i < n; ++i) {
    for (int32 j = 0; j < n; ++j) {
      timeEquationE[i][j] = procNoiseSqrtE[i][j];
      timeEquationE[n + i][j] = -propagated[i][j];
      timeEquationE[n + i][n + j] = propagated[i][j];
    }
    timeEquationE[i][2 * n] = noiseDataE[i];
    timeEquationE[n + i][2 * n] = infoStateE[i];
  }
  // Clearing the noise columns below the diagonal leaves the lower-right rows as an equation in
  // the new state alone. For one state with P = 4, Q = 0.25 and Phi = 1, the new R_info^2 is 1 /
  // 4.25 = 1 / (P + Q).
  triangulariseColumns(timeEquationE, n);
  for (int32 i = 0; i < n; ++i) {
    for (int32 j = 0; j < n; ++j) infoSqrtE[i][j] = timeEquationE[n + i][n + j];
    infoStateE[i] = timeEquationE[n + i][2 * n];
  }
  // A second time update before the next measurement update triggers the repair at the top of this
  // method.
  updateAlternationE = 2;
}

ets_FloatVec est_KalmanSRIF::mexToWhiten() const {
  // Linear classes whiten z as recorded. The nonlinear ones need h for each recorded row and use z
  // - h + C x; for example z = 2, h = 0 and C x = 0 give 2.
  if (!nonlinearMex()) return absMexE;
  int32 k = mexCountE;
  if (predictedMexE.size() < k) {
    throw ert_Error(
        "bool est_KalmanSRIF::mexsUpdate() : the predicted measurement holds %i values for %i "
        "measurements",
        predictedMexE.size(), k);
  }
  // W is lower triangular: the rows of the recorded measurements see only
  // their own values.
  ets_FloatVec values;
  values.size(mE, false);
  values.init(0.0f);
  for (int32 i = 0; i < k; ++i) {
    values[i] = (absMexE[i] - predictedMexE[i]) + predictedByRow(i);
  }
  return values;
}

bool est_KalmanSRIF::mexsUpdate() {
  checkConverted("bool est_KalmanSRIF::mexsUpdate()");
  // A changed R is whitened again before W is applied.
  if (noiseChangedE) convertMexNoiseCov();
  int32 n = nE;
  int32 k = mexCountE;
  ets_FloatVec values = mexToWhiten();
  // Rows 0..n-1 take the prior [R_info | z_info] and rows n..n+k-1 take the whitened [W C | W z].
  // W is m x m, and only the first k rows of each product are copied.
  dataEquationE.size(n + 1, n + k);
  for (int32 i = 0; i < n; ++i) {
    for (int32 j = 0; j < n; ++j) dataEquationE[i][j] = infoSqrtE[i][j];
    dataEquationE[i][n] = infoStateE[i];
  }
  whiteMexE = mexWhiteningE * values;
  whiteJacobianE = mexWhiteningE * mexJacobianE;
  for (int32 i = 0; i < k; ++i) {
    for (int32 j = 0; j < n; ++j) dataEquationE[n + i][j] = whiteJacobianE[i][j];
    dataEquationE[n + i][n] = whiteMexE[i];
  }
  // For the one-state record (R_info = 0.5, z_info = 0, W = 1, z = 2), the rows [0.5 | 0] and [1 |
  // 2] give R_info^2 = 0.25 + 1 = 1.25, so x = 2 / 1.25 = 1.6.
  triangulariseColumns(dataEquationE, n);
  for (int32 i = 0; i < n; ++i) {
    for (int32 j = 0; j < n; ++j) infoSqrtE[i][j] = dataEquationE[i][j];
    infoStateE[i] = dataEquationE[i][n];
  }
  // After the reflections R_info is upper triangular, so back substitution solves R_info x =
  // z_info.
  stateE = ets_solveTriangByBackSubs(infoSqrtE, infoStateE);
  mexCountE = 0;
  updateAlternationE = 1;
  return true;
}

// ---------------------------------------------------------------------------
// Measurements

void est_KalmanSRIF::setAbsMex(float absA, const ets_FloatVec& cA) {
  // Both forms are kept: the residual against the state at recording time, and the raw z that
  // mexsUpdate whitens.
  int32 k = addMexRow(cA,
                      "void est_KalmanReg::setAbsMex( float absA, ets_FloatVec cA ): jacobian of "
                      "measurement equation has wrong size");
  if (k < 0) return;
  residualE[k] = absA - predictedByRow(k);
  absMexE[k] = absA;
}

void est_KalmanSRIF::setAbsMex(const ets_FloatVec& absA, const ets_FloatMat& cA) {
  int32 count = mexsToRecord(absA, cA, false);
  for (int32 i = 0; i < count; ++i) setAbsMex(absA[i], cA[i]);
}

void est_KalmanSRIF::setResMex(float resA, const ets_FloatVec& cA) {
  int32 k = addMexRow(cA,
                      "void est_KalmanReg::setResMex( float resA, ets_FloatVec cA ): jacobian of "
                      "measurement equation has wrong size");
  if (k < 0) return;
  // The update whitens absMexE only, so the residual is turned back into z with the current
  // prediction.
  residualE[k] = resA;
  absMexE[k] = resA + predictedByRow(k);
}

void est_KalmanSRIF::setResMex(const ets_FloatVec& resA, const ets_FloatMat& cA) {
  int32 count = mexsToRecord(resA, cA, true);
  for (int32 i = 0; i < count; ++i) setResMex(resA[i], cA[i]);
}

// Every entry may be set, off-diagonal ones included, since W whitens a full R.
void est_KalmanSRIF::setMexNoiseCovCmp(int32 iA, int32 jA, float valueA) {
  setMexNoiseCovCmpAllAllowed(iA, jA, valueA);
}
