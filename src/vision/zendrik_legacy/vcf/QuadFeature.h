// vcf_QuadFeature (class id 0x42700A): the colour twin of the compact quad
// feature (vlf_QuadCascade). Each item (vcf_QuadData) is a 4 x 4 sign grid
// on one of the four channels of a colour patch (its color, 0 .. 3); the
// arithmetic, bins, stage loop, turns and mirrors are the gray ones.
//
// Item record (no class header, no version): text the gray item's with a
// line "color = " after the "sig" line; binary x, y, w, h (bytes), sig
// (uint16), color (byte), arg weight, arg offset (floats), fifteen
// threshold bytes, sixteen activation bytes and act shift.
//
// Feature record (version 1.00, number only): the gray quad feature's keys
// and layout over vcf_Specs. Reading ends with checkIntegrity(), which
// refuses items outside the patch, without cells or on a channel above 3,
// and more active stages than stages.
#ifndef VISION_ZENDRIK_LEGACY_VCF_QUAD_FEATURE_H_
#define VISION_ZENDRIK_LEGACY_VCF_QUAD_FEATURE_H_

#include "vision/zendrik_legacy/vcf/Feature.h"
#include "vision/zendrik_legacy/vcf/Opinion.h"
#include "vision/zendrik_legacy/vcf/Patch.h"
#include "vision/zendrik_legacy/vcf/Specs.h"
#include "vision/zendrik_legacy/vlf/CompactQuadFeature.h"

class vcf_QuadData : public vlf_QuadCells {
 public:
  vcf_QuadData() : colorE(0) { rawInit(); }

  esm_OutStream& write(esm_OutStream& outA) const;
  // The coefficients are rebuilt from the signs read.
  esm_InStream& read(esm_InStream& inA);

  // Places a grid on channel colorA (arg weight, arg offset and act shift
  // kept); false when it lies outside the patch or the channel is not one
  // of 0 .. 3.
  bool create(int32 patchWidthA, int32 patchHeightA, int32 xA, int32 yA, int32 wA, int32 hA,
              uint16 sigA, int32 colorA);
  // Raises ert_Error for a grid outside the patch, without cells, or on a
  // channel above 3.
  void checkIntegrity(int32 patchWidthA, int32 patchHeightA) const;
  bool getSig(const uint16* sigPtrA, int32 rowA, int32 colA) const;
  void setSig(uint16* sigPtrA, int32 rowA, int32 colA, bool valA) const;
  // Fifteen thresholds (vlf_BinnedItem::setThresholds); another count raises.
  void thrArr(const ebs_FloatArr& thrArrA);
  void thrArr(float minA, float maxA, const ebs_FloatArr& thrArrA);
  // Sixteen activations quantised; another count raises.
  void actArr(const ebs_FloatArr& actArrA);
  // The normalised response on the item's channel of a colour patch whose
  // top-left table entries (channel 0) are integralA and squaredA.
  float response(const uint32* integralA, const uint32* squaredA, uint32 intWidthA,
                 float minVarianceA) const;

  uint8 colorE;
};

struct vcf_QuadTypes {
  using Feature = vcf_Feature;
  using Item = vcf_QuadData;
  using Specs = vcf_Specs;
  using Patch = vcf_Patch;
  using Opinion = vcf_Opinion;
  static constexpr const char* kEvaluate =
      "int32 vcf_QuadFeature::evaluate( const vcf_Patch& patchA, vcf_Opinion& opinionA ) const";
  static constexpr const char* kCheckIntegrity = "void vcf_QuadFeature::checkIntegrity() const";
  static constexpr const char* kRoll = "void vcf_QuadFeature::roll( float angleA )";
  static constexpr const char* kMirror = "void vcf_QuadFeature::mirror( float angleA )";
  static constexpr const char* kRead = "esm_InStream& vcf_QuadFeature::read( esm_InStream& inA )";
};

extern template class vlf_QuadCascade<vcf_QuadTypes>;

class vcf_QuadFeature : public vlf_QuadCascade<vcf_QuadTypes> {
 public:
  vcf_QuadFeature() {}
  vcf_QuadFeature(const vcf_QuadFeature& featureA);
  explicit vcf_QuadFeature(const ebs_Object& objectA);
  ~vcf_QuadFeature() override {}

  // Accepts vcf_QuadFeature and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using vcf_Feature::operator==;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  vcf_Feature& operator=(const vcf_Feature& featureA) override;
  virtual vcf_QuadFeature& operator=(const vcf_QuadFeature& featureA);
};

#endif  // VISION_ZENDRIK_LEGACY_VCF_QUAD_FEATURE_H_
