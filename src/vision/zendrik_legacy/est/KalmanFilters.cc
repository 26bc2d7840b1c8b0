/*
 * Runs two measurement updates over the shared est_Kalman state. est_KalmanReg folds in all
 * recorded measurements at once through the inverse of their innovation covariance. est_KalmanSeq
 * folds them in one scalar update per row, reading only the diagonal of R. Measurements are
 * recorded through addMexRow into row k of the Jacobian, with a residual (Reg) or the raw value
 * (Seq) stored for that row. mexsUpdate uses the first mexCountE rows and sets the count back to
 * zero. Both time updates call the base propagate, and assignment between objects goes through
 * ebs_assignAs, which refuses a source of another class.
 */
#include "vision/zendrik_legacy/est/KalmanFilters.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/InnerProduct.h"
#include "vision/zendrik_legacy/est/ClassRegistry.h"

namespace {

// Registry rows of the two classes: pid() returns them, and ebs_assignAs checks an assigned source
// against them.
const ebs_ClassId& regRow() { return est_classIdArrG[0x09]; }
const ebs_ClassId& seqRow() { return est_classIdArrG[0x0A]; }

// The matrix aA bAt of two vectors.
ets_FloatMat kalmanOuter(const ets_FloatVec& aA, const ets_FloatVec& bA) {
  ets_FloatMat result(bA.size(), aA.size());
  for (int32 i = 0; i < aA.size(); ++i) {
    for (int32 j = 0; j < bA.size(); ++j) result[i][j] = aA[i] * bA[j];
  }
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// est_KalmanReg

est_KalmanReg::est_KalmanReg(const est_KalmanReg& kalmanA) : ert_RefCounter(), est_Kalman() {
  *this = kalmanA;
}

// Goes through the class-checked ebs_Object assignment, so constructing from an object of another
// class throws ert_Error.
est_KalmanReg::est_KalmanReg(const ebs_Object& objectA) { *this = objectA; }

// Forwards to the ebs_Object overload, so assigning through an est_Kalman reference gets the same
// class check.
est_Kalman& est_KalmanReg::operator=(const est_Kalman& kalmanA) {
  *this = static_cast<const ebs_Object&>(kalmanA);
  return *this;
}

ebs_Object& est_KalmanReg::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, regRow(),
                      "ebs_Object& est_KalmanReg::operator=( const ebs_Object& objectA )");
}

// est_KalmanReg has no fields of its own, so the base assignment is the whole copy.
est_KalmanReg& est_KalmanReg::operator=(const est_KalmanReg& kalmanA) {
  if (this != &kalmanA) est_Kalman::operator=(kalmanA);
  return *this;
}

const ebs_ClassId& est_KalmanReg::pid() const { return regRow(); }

esm_OutStream& est_KalmanReg::write(esm_OutStream& outA) const { return writeVariant(outA); }

esm_InStream& est_KalmanReg::read(esm_InStream& inA) { return readVariant(inA); }

void est_KalmanReg::timeUpdate(float dtA) { propagate(dtA); }

bool est_KalmanReg::mexsUpdate() {
  int32 k = mexCountE;
  // With nothing recorded, x and P are left alone and the update still reports success.
  if (k == 0) return true;
  // R, the residuals and the Jacobian are resized to the k recorded rows so that the products
  // below fit. A later update with more measurements grows R again.
  resizeMexNoiseCov(k);
  residualE.size(k, true);
  mexJacobianE.ert_TmplArr<ets_FloatVec>::size(k, true);
  ets_FloatMat jacobianT = mexJacobianE.transposed();
  // S = C P Ct + R, a k x k matrix.
  ets_FloatMat innovation = (mexJacobianE * stateCovE) * jacobianT + mexNoiseCovE;
  bool invertible = true;
  // A single measurement is inverted as a scalar with a 1e-20 threshold; for example S = 5 becomes
  // 0.2. Larger S go through the general inverse, which reports failure through invertible.
  if (innovation.height() == 1 && innovation.width() == 1) {
    float s = innovation[0][0];
    invertible = std::fabs(static_cast<double>(s)) > 1e-20;
    if (invertible) {
      innovation[0][0] = 1.0f / s;
    } else {
      ert_warning(
          "est_KalmanReg::mexsUpdate() : the denominator of the kalman gain is poorly "
          "conditioned");
    }
  } else {
    innovation = innovation.inverse(&invertible);
  }
  // Thrown before anything is written, so x, P and mexCountE keep their values and the same
  // measurements can be retried.
  if (!invertible) throw ert_Error("Kalman: mexsUpdate: gain comp.: non-invertible!");
  // K = P Ct S^-1. With P = 4, R = 1 and c = 1: S = 5 and K = 0.8.
  gainE = stateCovE * (jacobianT * innovation);
  // From x = 0 and a residual of 2, this gives x = 1.6 in that example.
  stateE = stateE + gainE * residualE;
  // P = 4 - 0.8 * 4 = 0.8 in the same example.
  stateCovE = stateCovE - (gainE * mexJacobianE) * stateCovE;
  mexCountE = 0;
  return true;
}

void est_KalmanReg::setAbsMex(float absA, const ets_FloatVec& cA) {
  // addMexRow returns the row the measurement took, or a negative value when all m rows are taken.
  // The residual uses the state at recording time, not at update time.
  int32 k = addMexRow(cA,
                      "void est_KalmanReg::setAbsMex( float absA, ets_FloatVec cA ): jacobian of "
                      "measurement equation has wrong size");
  if (k >= 0) residualE[k] = absA - predictedByRow(k);
}

void est_KalmanReg::setAbsMex(const ets_FloatVec& absA, const ets_FloatMat& cA) {
  // mexsToRecord returns how many pairs fit. It warns about the rest and raises when the row count
  // does not match the values. Each pair that fits then takes the scalar path.
  int32 count = mexsToRecord(absA, cA, false);
  for (int32 i = 0; i < count; ++i) setAbsMex(absA[i], cA[i]);
}

void est_KalmanReg::setResMex(float resA, const ets_FloatVec& cA) {
  int32 k = addMexRow(cA,
                      "void est_KalmanReg::setResMex( float resA, ets_FloatVec cA ): jacobian of "
                      "measurement equation has wrong size");
  // The caller's residual is stored as given; no prediction is subtracted.
  if (k >= 0) residualE[k] = resA;
}

void est_KalmanReg::setMexNoiseCovCmp(int32 iA, int32 jA, float valueA) {
  setMexNoiseCovCmpAllAllowed(iA, jA, valueA);
}

// ---------------------------------------------------------------------------
// est_KalmanSeq

est_KalmanSeq::est_KalmanSeq(const est_KalmanSeq& kalmanA) : ert_RefCounter(), est_Kalman() {
  *this = kalmanA;
}

est_KalmanSeq::est_KalmanSeq(const ebs_Object& objectA) { *this = objectA; }

est_Kalman& est_KalmanSeq::operator=(const est_Kalman& kalmanA) {
  *this = static_cast<const ebs_Object&>(kalmanA);
  return *this;
}

ebs_Object& est_KalmanSeq::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, seqRow(),
                      "ebs_Object& est_KalmanSeq::operator=( const ebs_Object& objectA )");
}

est_KalmanSeq& est_KalmanSeq::operator=(const est_KalmanSeq& kalmanA) {
  if (this != &kalmanA) est_Kalman::operator=(kalmanA);
  return *this;
}

const ebs_ClassId& est_KalmanSeq::pid() const { return seqRow(); }

esm_OutStream& est_KalmanSeq::write(esm_OutStream& outA) const { return writeVariant(outA); }

esm_InStream& est_KalmanSeq::read(esm_InStream& inA) { return readVariant(inA); }

void est_KalmanSeq::timeUpdate(float dtA) { propagate(dtA); }

bool est_KalmanSeq::mexsUpdate() {
  // Row i is a scalar update: h = P c, s = ct h + r_ii, g = h / s. The residual is taken against
  // the x already changed by earlier rows. With P = 4, r = 1, c = 1 and z = 2: h = 4, s = 5, g =
  // 0.8 and x = 1.6.
  for (int32 i = 0; i < mexCountE; ++i) {
    const ets_FloatVec& c = mexJacobianE[i];
    // Only the diagonal of R enters; setMexNoiseCovCmp refuses off-diagonal entries for this
    // class.
    float r = mexNoiseCovE[i][i];
    ets_FloatVec h = stateCovE * c;
    float s = ebs_dotProduct_uSSE(c.arrPtr(), h.arrPtr(), c.size()) + r;
    ets_FloatVec g = h * (1.0f / s);
    residualE[i] = absMexE[i] - predictedByRow(i);
    stateE = stateE + g * residualE[i];
    // Joseph form (I - g ct) P (I - g ct)t + r g gt, expanded as w = P - g ht and then w - (w c)
    // gt + r g gt. In the example: w = 4 - 3.2 = 0.8, wc = 0.8, P = 0.8 - 0.64 + 0.64 = 0.8.
    ets_FloatMat w = stateCovE - kalmanOuter(g, h);
    ets_FloatVec wc = w * c;
    stateCovE = (w - kalmanOuter(wc, g)) + kalmanOuter(g, g) * r;
  }
  mexCountE = 0;
  return true;
}

void est_KalmanSeq::setAbsMex(float absA, const ets_FloatVec& cA) {
  // Only the raw value is stored here; the residual is formed in mexsUpdate against the state
  // current for that row.
  int32 k = addMexRow(cA,
                      "void est_KalmanSeq::setAbsMex( float absA, ets_FloatVec cA ): jacobian of "
                      "measurement equation has wrong size");
  if (k >= 0) absMexE[k] = absA;
}

void est_KalmanSeq::setAbsMex(const ets_FloatVec& absA, const ets_FloatMat& cA) {
  int32 count = mexsToRecord(absA, cA, false);
  for (int32 i = 0; i < count; ++i) setAbsMex(absA[i], cA[i]);
}

void est_KalmanSeq::setMexNoiseCovCmp(int32 iA, int32 jA, float valueA) {
  // Off-diagonal entries warn and leave R unchanged, because the sequential update reads only
  // R[i][i].
  if (iA != jA) {
    ert_warning(
        "est_KalmanSeq::setR( * ) : addressing an off-diagonal element in the measurement "
        "covariance matrix");
    return;
  }
  setMexNoiseCovCmpAllAllowed(iA, jA, valueA);
}
