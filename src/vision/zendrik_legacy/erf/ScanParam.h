// The two small value types of the rectangle-feature module.
//
// erf_ScanParam (class id 0x1F004): the parameters of a multi-scale scan,
// all floats, all 0 after construction: the grid step as a fraction of the
// reference distance, the smallest reference distance in image pixels that
// a scan covers, the reference distance at which it stops (exclusive), and
// the factor between successive scales. Record (version 1.00): "ref grid
// base =     ", "min ref distance =  ", "max ref distance =  ", "scale step
// factor = ", one a line; binary the four floats.
//
// erf_SgnThr: a one-feature decision, a value v being positive when
// sign v - thr > 0.
#ifndef VISION_ZENDRIK_LEGACY_ERF_SCAN_PARAM_H_
#define VISION_ZENDRIK_LEGACY_ERF_SCAN_PARAM_H_

#include "vision/zendrik_legacy/ebs/Object.h"

struct erf_SgnThr {
  float signE;
  float thrE;
};

class erf_ScanParam : public virtual ebs_Object {
 public:
  erf_ScanParam();
  erf_ScanParam(const erf_ScanParam& paramA);
  explicit erf_ScanParam(const ebs_Object& objectA);
  erf_ScanParam(float refGridBaseA, float minRefDistanceA, float maxRefDistanceA,
                float scaleStepFactorA);
  ~erf_ScanParam() override {}

  erf_ScanParam& operator=(const erf_ScanParam& paramA);
  // Accepts erf_ScanParam and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any erf_ScanParam; no value is compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  float refGridBaseE;
  float minRefDistanceE;
  float maxRefDistanceE;
  float scaleStepFactorE;
};

#endif  // VISION_ZENDRIK_LEGACY_ERF_SCAN_PARAM_H_
