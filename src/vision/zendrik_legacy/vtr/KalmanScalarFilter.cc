/*
 * Tracks one value and its rate of change with a two-state Kalman filter over irregular time
 * steps. Each measurement is folded into the state by update(); predict() extrapolates the state
 * without changing it. reset() only makes the stored time negative, and the next update() tests
 * for that to start a new history from its measurement. The stream methods and the assignments
 * carry pInitE, qE and rE only; value, rate, time and covariance stay with each object.
 */
#include "vision/zendrik_legacy/vtr/KalmanScalarFilter.h"

#include <cfloat>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vtr/ClassRows.h"

namespace {

// Written and checked as version 1.00.
constexpr int32 kKalmanVersion = 100;

// The last time of a reset filter: the most negative finite float.
constexpr double kResetMark = -static_cast<double>(FLT_MAX);

}  // namespace

vtr_KalmanScalarFilter::vtr_KalmanScalarFilter()
    : rE(0), xE(0), vE(0), timeE(0), p00E(0), p11E(0), p01E(0) {}

vtr_KalmanScalarFilter::vtr_KalmanScalarFilter(const vtr_KalmanScalarFilter& filterA)
    : vtr_KalmanScalarFilter() {
  *this = filterA;
}

vtr_KalmanScalarFilter::vtr_KalmanScalarFilter(const ebs_Object& objectA)
    : vtr_KalmanScalarFilter() {
  *this = objectA;
}

ebs_Object& vtr_KalmanScalarFilter::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, vtr_kalmanScalarFilterRow(),
      "ebs_Object& vtr_KalmanScalarFilter::operator=( const ebs_Object& objectA ) ");
}

vtr_ScalarFilter& vtr_KalmanScalarFilter::operator=(const vtr_ScalarFilter& filterA) {
  operator=(static_cast<const ebs_Object&>(filterA));
  return *this;
}

// Value, rate, time and covariance of this filter are kept, so an assigned filter continues its
// own history under the new configuration.
vtr_KalmanScalarFilter& vtr_KalmanScalarFilter::operator=(const vtr_KalmanScalarFilter& filterA) {
  pInitE = filterA.pInitE;
  qE = filterA.qE;
  rE = filterA.rE;
  return *this;
}

const ebs_ClassId& vtr_KalmanScalarFilter::pid() const { return vtr_kalmanScalarFilterRow(); }

esm_OutStream& vtr_KalmanScalarFilter::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kKalmanVersion, true);
  ebs_writeField(outA, "p init = ", pInitE);
  ebs_writeField(outA, "q =      ", qE);
  ebs_writeField(outA, "r =      ", rE);
  return outA;
}

// The three fields go into locals and are stored only after all of them have been read.
esm_InStream& vtr_KalmanScalarFilter::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kKalmanVersion, true);
  ets_Float3DVec pInit, q;
  float r = 0;
  ebs_readField(inA, "p init =", pInit);
  ebs_readField(inA, "q =", q);
  ebs_readField(inA, "r =", r);
  pInitE = pInit;
  qE = q;
  rE = r;
  return inA;
}

void vtr_KalmanScalarFilter::reset() { timeE = kResetMark; }

float vtr_KalmanScalarFilter::update(double timeA, float valueA) {
  return update(timeA, valueA, 1.0f);
}

float vtr_KalmanScalarFilter::update(double timeA, float valueA, float weightA) {
  // Any negative stored time restarts the history, so an update with a negative time stamp makes
  // the next update restart as well.
  if (timeE < 0) {
    timeE = timeA;
    xE = valueA;
    vE = 0;
    p00E = pInitE.xE;
    p11E = pInitE.yE;
    p01E = pInitE.zE;
    return valueA;
  }
  // The difference is taken in double and only then narrowed, which keeps small steps between
  // large time stamps.
  const float dt = static_cast<float>(timeA - timeE);

  // Prediction with F = [[1, dt], [0, 1]]; the old cross term enters the
  // value's variance only.
  const float x = xE + dt * vE;
  // Predicted value variance p00E + q.x + 2·dt·p01E + dt²·p11E, summed in double; with p00E 1,
  // p01E 0, p11E 1, q.x 0 and dt 2 it is 1 + 0 + 4 = 5.
  const float p00 = static_cast<float>(static_cast<double>(p00E + qE.xE) +
                                       2.0 * static_cast<double>(dt) * static_cast<double>(p01E) +
                                       static_cast<double>(dt * dt * p11E));
  const float p11 = p11E + qE.yE;
  const float p01 = dt * p11E + qE.zE;

  // Correction; without innovation variance the prediction stands.
  const float s = weightA * rE + p00;
  // A zero or negative s, for example weight 0 with p00 0, gives zero gains, and the predicted
  // covariance is stored unchanged.
  const float inverse = s > 0 ? 1.0f / s : 0.0f;
  // With p00 5, r 1 and weight 1, s is 6, k0 is 5/6 and the value moves five sixths of the way to
  // the measurement.
  const float k0 = p00 * inverse;
  const float k1 = p01 * inverse;
  const float residual = valueA - x;
  xE = x + k0 * residual;
  vE = vE + k1 * residual;
  p00E = p00 - k0 * p00;
  p01E = p01 - k0 * p01;
  p11E = p11 - k1 * p01;
  timeE = timeA;
  return xE;
}

float vtr_KalmanScalarFilter::predict(double timeA) const {
  // The stored value unmoved, without applying the rate.
  if (timeE < 0) return xE;
  return static_cast<float>(static_cast<double>(xE) + (timeA - timeE) * static_cast<double>(vE));
}
