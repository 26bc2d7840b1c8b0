// vcf_Specs (class id 0x427008): the head pose a colour cascade feature was
// trained for and the deviations it tolerates (the gray pose fields and
// operations, scale dev 0 by default), and the colour format of the tables
// it expects (1000, no format, by default). There is no scale reference.
//
// Record (version 1.00, number only): text "tilt =      ", "pan =       ",
// "roll =      ", "tilt dev =  ", "pan dev =   ", "roll dev =  ",
// "trans dev = ", "scale dev = " (floats) and "color format = " int32, one a
// line; binary the same values. In text the reader also takes the names
// "vcf_YRGB" (0) and "vcf_YUV0" (1) for the format; the writer writes the
// number.
#ifndef VISION_ZENDRIK_LEGACY_VCF_SPECS_H_
#define VISION_ZENDRIK_LEGACY_VCF_SPECS_H_

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/vcf/Patch.h"
#include "vision/zendrik_legacy/vlf/Specs.h"

class vcf_Specs : public ebs_Object, public vlf_Pose {
 public:
  vcf_Specs() : vlf_Pose(0.0f), colorFormatE(static_cast<vcf_ColorFormat>(1000)) {}
  vcf_Specs(const vcf_Specs& specsA);
  explicit vcf_Specs(const ebs_Object& objectA);
  ~vcf_Specs() override {}

  // Accepts vcf_Specs and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vcf_Specs; no field is compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  virtual vcf_Specs& operator=(const vcf_Specs& specsA);

  vcf_ColorFormat colorFormatE;
};

#endif  // VISION_ZENDRIK_LEGACY_VCF_SPECS_H_
