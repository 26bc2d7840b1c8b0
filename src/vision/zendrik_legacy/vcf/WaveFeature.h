// vcf_WaveFeature (class id 0x42700B): the colour twin of the compact wave
// feature (vlf_WaveCascade). Each item (vcf_WaveData) is a plane-wave
// filter on one of the four channels of a colour patch (its color, 0 .. 3);
// the arithmetic, window, bins, stage loop with early acceptance, turns and
// mirrors are the gray ones.
//
// Item record (no class header, no version): the gray item's followed by
// "color = " and a line feed in text, by the color as uint32 in binary.
//
// Feature record (version 1.00, number only): "patch width =    ",
// "patch height =   ", "min variance =   ", "cols =           ",
// "stage size arr = ", "acc thr arr =    ", "rej thr arr =    ",
// "fpr arr =        ", "specs =          ", "active stages =  ", one field a
// line, then every item followed by a line feed; binary the same values. An
// empty acc thr arr reads as one of the stages' count holding the largest
// float. Reading ends with checkIntegrity(), which refuses items outside
// the patch, without cells, on a channel above 3 or with a window beyond
// the table, and more active stages than stages.
#ifndef VISION_ZENDRIK_LEGACY_VCF_WAVE_FEATURE_H_
#define VISION_ZENDRIK_LEGACY_VCF_WAVE_FEATURE_H_

#include "vision/zendrik_legacy/vcf/Feature.h"
#include "vision/zendrik_legacy/vcf/Opinion.h"
#include "vision/zendrik_legacy/vcf/Patch.h"
#include "vision/zendrik_legacy/vcf/Specs.h"
#include "vision/zendrik_legacy/vlf/CompactWaveFeature.h"

// The sine and Gaussian tables of the colour wave items: the gray module's
// tables (the same values).
extern const float (&vcf_sin256TblG)[256];
extern const float (&vcf_gauss257TblG)[257];

class vcf_WaveData : public vlf_WaveCells {
 public:
  vcf_WaveData() : colorE(0) { rawInit(); }

  esm_OutStream& write(esm_OutStream& outA) const;
  esm_InStream& read(esm_InStream& inA);

  // See vlf_WaveCells::place; the channel colorA is stored once the range
  // tests passed, and false is returned for a channel outside 0 .. 3.
  bool create(int32 patchWidthA, int32 patchHeightA, int32 xA, int32 yA, int32 wA, int32 hA,
              int32 colsA, float kA, float angleA, float sigmaA, int32 colorA);
  // Raises ert_Error for a grid outside the patch, without cells, with a
  // window beyond the table, or on a channel above 3.
  void checkIntegrity(int32 patchWidthA, int32 patchHeightA, int32 colsA) const;
  // Fifteen thresholds (vlf_BinnedItem::setThresholds); another count raises.
  void thrArr(const ebs_FloatArr& thrArrA);
  void thrArr(float minA, float maxA, const ebs_FloatArr& thrArrA);
  // Sixteen activations quantised; another count raises.
  void actArr(const ebs_FloatArr& actArrA);
  // The wave energy on the item's channel of a colour patch whose top-left
  // table entries (channel 0) are integralA and squaredA.
  float response(const uint32* integralA, const uint32* squaredA, uint32 intWidthA, int32 colsA,
                 float minVarianceA, float meanFactorA) const;

  uint32 colorE;
};

struct vcf_WaveTypes {
  using Feature = vcf_Feature;
  using Item = vcf_WaveData;
  using Specs = vcf_Specs;
  using Patch = vcf_Patch;
  using Opinion = vcf_Opinion;
  static constexpr const char* kEvaluate =
      "int32 vcf_WaveFeature::evaluate( const vcf_Patch& patchA, vcf_Opinion& opinionA ) const";
  static constexpr const char* kCheckIntegrity = "void vcf_WaveFeature::checkIntegrity() const";
  static constexpr const char* kRoll = "void vcf_WaveFeature::roll( float angleA )";
  static constexpr const char* kMirror = "void vcf_WaveFeature::mirror( float angleA )";
  static constexpr const char* kRead = "esm_InStream& vcf_WaveFeature::read( esm_InStream& inA )";
  static constexpr const char* kFprKey = "fpr arr =        ";
  static constexpr const char* kSpecsKey = "specs =          ";
  static constexpr const char* kActiveStagesKey = "active stages =  ";
};

extern template class vlf_WaveCascade<vcf_WaveTypes>;

class vcf_WaveFeature : public vlf_WaveCascade<vcf_WaveTypes> {
 public:
  vcf_WaveFeature() {}
  vcf_WaveFeature(const vcf_WaveFeature& featureA);
  explicit vcf_WaveFeature(const ebs_Object& objectA);
  ~vcf_WaveFeature() override {}

  // Accepts vcf_WaveFeature and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using vcf_Feature::operator==;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  vcf_Feature& operator=(const vcf_Feature& featureA) override;
  virtual vcf_WaveFeature& operator=(const vcf_WaveFeature& featureA);
};

#endif  // VISION_ZENDRIK_LEGACY_VCF_WAVE_FEATURE_H_
