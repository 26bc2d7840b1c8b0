// vcf_RectFeature (class id 0x427009): the colour twin of the compact
// rectangle feature. Each item (vcf_RectData) places one of the 19
// rectangle patterns on one of the four channels of a colour patch (type =
// pattern * 4 + channel, 0 .. 75); the patch's normaliser comes from channel
// 0 without ground variance, and each stage total is added to the running
// activity in single precision. Everything else is the gray feature's
// (vlf_RectCascade).
//
// Item record (no class header, no version): text "x = ", " y = ", " w = ",
// " h = ", " shape = " (type / 4), " color = " (type mod 4) on one line;
// "arg offset = ", " arg weight = " on the next; "act arr = (" sixteen values
// ")"; "act shift = "; binary x, y, w, h, type (bytes), arg offset (int32),
// arg weight (uint16), the sixteen activation bytes and act shift. A shape
// above 18 or a color above 3 is refused.
//
// Feature record (version 1.00, number only): "patch width =    ",
// "patch height =   ", "inv area =       ", "min variance =   ",
// "stage size arr = ", "rej thr arr =    ", "fpr arr = ", "specs =   ",
// "active stages = ", one field a line, then every item followed by a line
// feed; binary the same values. Reading ends with checkIntegrity(), which
// also refuses items without width or height and more active stages than
// stages.
#ifndef VISION_ZENDRIK_LEGACY_VCF_RECT_FEATURE_H_
#define VISION_ZENDRIK_LEGACY_VCF_RECT_FEATURE_H_

#include "vision/zendrik_legacy/vcf/Feature.h"
#include "vision/zendrik_legacy/vcf/Opinion.h"
#include "vision/zendrik_legacy/vcf/Patch.h"
#include "vision/zendrik_legacy/vcf/Specs.h"
#include "vision/zendrik_legacy/vlf/RectCells.h"

// The colour rectangle item: type = pattern * 4 + channel.
struct vcf_RectKind {
  static constexpr int kColorBits = 2;
  static constexpr bool kEmptyCells = true;
  static constexpr const char* kInside =
      "bool vcf_RectData::inside( int32 patchWidthA, int32 patchHeightA ) const";
  static constexpr const char* kSetWgtOffs =
      "void vcf_RectData::setWgtOffs( float wgtA, float offsA )";
  static constexpr const char* kCheckIntegrity =
      "void vcf_RectData::checkIntegrity( int32 patchWidthA, int32 patchHeightA ) const";
  static constexpr const char* kActArr = "void vcf_RectData::actArr( const ebs_FloatArr& actArrA )";
  static constexpr const char* kRotateRight =
      "void vcf_RectData::rotateRight( int32 patchHeightA )";
  static constexpr const char* kRotateLeft = "void vcf_RectData::rotateLeft( int32 patchWidthA )";
  static constexpr const char* kMirrorX = "void vcf_RectData::mirrorX( int32 patchWidthA )";
  static constexpr const char* kMirrorY =
      "void vcf_RectData::mirrorY( vcf_RFRect& rectA, int32 patchHeightA )";
};

extern template class vlf_RectCells<vcf_RectKind>;

class vcf_RectData : public vlf_RectCells<vcf_RectKind> {
 public:
  vcf_RectData() { rawInit(); }

  esm_OutStream& write(esm_OutStream& outA) const;
  // Refuses a shape above 18 or a color above 3.
  esm_InStream& read(esm_InStream& inA);
};

struct vcf_RectTypes {
  using Feature = vcf_Feature;
  using Item = vcf_RectData;
  using Specs = vcf_Specs;
  using Patch = vcf_Patch;
  using Opinion = vcf_Opinion;
  static constexpr bool kDoubleStages = false;
  static constexpr const char* kEvaluate =
      "int32 vcf_RectFeature::evaluate( const vcf_Patch& patchA ) const";
  static constexpr const char* kCheckIntegrity = "void vcf_RectFeature::checkIntegrity() const";
  static constexpr const char* kRoll = "void vcf_RectFeature::roll( float angleA )";
  static constexpr const char* kMirror = "void vcf_RectFeature::mirror( float angleA )";
};

extern template class vlf_RectCascade<vcf_RectTypes>;

class vcf_RectFeature : public vlf_RectCascade<vcf_RectTypes> {
 public:
  vcf_RectFeature() {}
  vcf_RectFeature(const vcf_RectFeature& featureA);
  explicit vcf_RectFeature(const ebs_Object& objectA);
  ~vcf_RectFeature() override {}

  // Accepts vcf_RectFeature and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using vcf_Feature::operator==;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  vcf_Feature& operator=(const vcf_Feature& featureA) override;
  virtual vcf_RectFeature& operator=(const vcf_RectFeature& featureA);
};

#endif  // VISION_ZENDRIK_LEGACY_VCF_RECT_FEATURE_H_
