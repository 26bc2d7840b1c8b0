// vbf_BitParam (class id 0x416004): the two box radii of the centre-surround
// bit image. A bit is set where the mean gray value of the (2r + 1)^2 centre
// box around a sample is greater than the mean of the (2R + 1)^2 surround
// box, R being the outer and r the inner radius (defaults 1 and 0).
//
// Record: version 1.01 (number only), "outer radius = " and "inner radius = "
// (binary two int32). A 1.00 record holds the outer radius alone, under
// "radius =" in text; the inner radius then keeps its value.
#ifndef VISION_ZENDRIK_LEGACY_VBF_BIT_PARAM_H_
#define VISION_ZENDRIK_LEGACY_VBF_BIT_PARAM_H_

#include "vision/zendrik_legacy/ebs/Object.h"

class vbf_BitParam : public ebs_Object {
 public:
  vbf_BitParam() { rawInit(); }
  vbf_BitParam(int32 outerRadiusA, int32 innerRadiusA)
      : outerRadiusE(outerRadiusA), innerRadiusE(innerRadiusA) {}
  vbf_BitParam(const vbf_BitParam& paramA);
  explicit vbf_BitParam(const ebs_Object& objectA);
  ~vbf_BitParam() override {}

  // Accepts vbf_BitParam and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // A vbf_BitParam with the same two radii.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  virtual vbf_BitParam& operator=(const vbf_BitParam& paramA);

  void rawInit() {
    outerRadiusE = 1;
    innerRadiusE = 0;
  }
  int32 outerRadius() const { return outerRadiusE; }
  int32 innerRadius() const { return innerRadiusE; }
  void outerRadius(int32 radiusA) { outerRadiusE = radiusA; }
  void innerRadius(int32 radiusA) { innerRadiusE = radiusA; }

 private:
  int32 outerRadiusE;
  int32 innerRadiusE;
};

// The bit parameters a reference holds; null when it is empty or holds
// another class.
const vbf_BitParam* vbf_bitParamOf(const ebs_Object* objectA);

#endif  // VISION_ZENDRIK_LEGACY_VBF_BIT_PARAM_H_
