// vtr_KalmanScalarFilter (class id 0x429005): the scalar filter of the
// legacy trackers, a two-state Kalman filter of a value and its rate over
// irregularly spaced times that observes the value only.
//
// Configuration: p init (the covariance a new history starts with: x the
// value's variance, y the rate's, z their covariance), q (process noise
// added at each step, in the same order) and r (measurement noise, times
// the update's weight). Working state: value, rate, last time and the
// covariance; a negative last time marks a reset filter, whose next update
// starts from its measurement. A new filter is not reset: its first update
// is a regular step from value 0 and rate 0 at time 0.
//
// predict() of a reset filter that has not been updated since gives its
// value unmoved (rate 0) rather than extrapolating from the reset mark.
//
// Record after the class header: the version 1.00 alone, "p init = ",
// "q =      " (vectors) and "r =      " (float); binary the same values.
// Assignment copies the configuration only.
#ifndef VISION_ZENDRIK_LEGACY_VTR_KALMAN_SCALAR_FILTER_H_
#define VISION_ZENDRIK_LEGACY_VTR_KALMAN_SCALAR_FILTER_H_

#include "vision/zendrik_legacy/ets/Float3DVec.h"
#include "vision/zendrik_legacy/vtr/Flow.h"

class vtr_KalmanScalarFilter : public vtr_ScalarFilter {
 public:
  vtr_KalmanScalarFilter();
  vtr_KalmanScalarFilter(const vtr_KalmanScalarFilter& filterA);
  explicit vtr_KalmanScalarFilter(const ebs_Object& objectA);
  ~vtr_KalmanScalarFilter() override {}

  // Accepts vtr_KalmanScalarFilter and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vtr_ScalarFilter& operator=(const vtr_ScalarFilter& filterA) override;
  virtual vtr_KalmanScalarFilter& operator=(const vtr_KalmanScalarFilter& filterA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // Marks the filter reset; value, rate and covariance stay.
  void reset() override;
  float update(double timeA, float valueA) override;
  // One prediction and correction with measurement noise weightA * r;
  // returns the new value.
  float update(double timeA, float valueA, float weightA) override;
  // value + (time - last time) * rate; the value alone while reset.
  float predict(double timeA) const override;

  float value() const { return xE; }
  float rate() const { return vE; }
  double lastTime() const { return timeE; }
  // Covariance of the value, of the rate, and between them.
  float p00() const { return p00E; }
  float p11() const { return p11E; }
  float p01() const { return p01E; }

  ets_Float3DVec pInitE;
  ets_Float3DVec qE;
  float rE;

 private:
  float xE;
  float vE;
  double timeE;
  float p00E;
  float p11E;
  float p01E;
};

#endif  // VISION_ZENDRIK_LEGACY_VTR_KALMAN_SCALAR_FILTER_H_
