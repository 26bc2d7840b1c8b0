// vcf_ChannelArr (class id 0x42700D): the roll channels of the colour
// precision detector, the gray channel array's twin over colour features
// (vlf_ChannelArrT). The quick pre-filter takes the patch variance from the
// first channel (the luminance) of the four-channel colour tables.
//
// Record (version 1.00, number only): text "feature list = " and the
// ebs_ObjectList record of the features, a line feed; binary the list's
// record. The channels are not stored. Every entry must hold a vcf_Feature:
// an empty entry is refused with "missing feature", another class with
// "invalid feature (<class>); must inherit vcf_Feature".
#ifndef VISION_ZENDRIK_LEGACY_VCF_CHANNEL_ARR_H_
#define VISION_ZENDRIK_LEGACY_VCF_CHANNEL_ARR_H_

#include "vision/zendrik_legacy/vcf/Feature.h"
#include "vision/zendrik_legacy/vcf/Opinion.h"
#include "vision/zendrik_legacy/vcf/Patch.h"
#include "vision/zendrik_legacy/vcf/Specs.h"
#include "vision/zendrik_legacy/vlf/ChannelArrT.h"

struct vcf_ChannelTypes {
  using Feature = vcf_Feature;
  using Patch = vcf_Patch;
  using Opinion = vcf_Opinion;
  using Specs = vcf_Specs;
  static const ebs_ClassId& row();
  static constexpr int32 kTableChannels = 4;
  static vcf_Feature* featureOf(const ebs_ObjectRef& refA) { return vcf_featureOf(refA); }
  [[noreturn]] static void missingFeature();
  [[noreturn]] static void invalidFeature(const char* classNameA);
  static constexpr const char* kAssign =
      "ebs_Object& vcf_ChannelArr::operator=( const ebs_Object& objectA ) ";
  static constexpr const char* kInit =
      "void vcf_ChannelArr::init( float rollStartA, float rollRangeA, int32 patchWidthA, "
      "int32 patchHeightA ) const";
  static constexpr const char* kQuickEvaluate =
      "int32 vcf_ChannelArr::quickEvaluate( const vcf_Patch& patchA, float minVarA ) const";
  static constexpr const char* kChannel =
      "const vcf_Feature& vcf_ChannelArr::channel( int32 indexA ) const";
};

extern template class vlf_ChannelArrT<vcf_ChannelTypes>;

class vcf_ChannelArr : public vlf_ChannelArrT<vcf_ChannelTypes> {
 public:
  vcf_ChannelArr() {}
  vcf_ChannelArr(const vcf_ChannelArr& arrA) : ert_RefCounter(), vlf_ChannelArrT(arrA) {}
  explicit vcf_ChannelArr(const ebs_Object& objectA) { *this = objectA; }
  ~vcf_ChannelArr() override {}

  using vlf_ChannelArrT::operator=;
  vcf_ChannelArr& operator=(const vcf_ChannelArr& arrA) {
    vlf_ChannelArrT::operator=(arrA);
    return *this;
  }
};

#endif  // VISION_ZENDRIK_LEGACY_VCF_CHANNEL_ARR_H_
