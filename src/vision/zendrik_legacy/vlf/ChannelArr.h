// vlf_ChannelArr (class id 0x425010): the roll channels of a gray scanning
// detector (vlf_ChannelArrT): its features expanded into quarter turns and
// left-right mirror images for the detector's roll range, with the quick
// pre-filter, the association of main channels with accepting pre channels,
// and the evaluations that feed each result to the detector.
//
// Record (version 1.00, number only): text "feature list = " and the
// ebs_ObjectList record of the features, a line feed; binary the list's
// record. The channels are not stored. Every entry must hold a vlf_Feature:
// an empty entry is refused with "missing feature", another class with
// "incorrect feature (<class>)".
#ifndef VISION_ZENDRIK_LEGACY_VLF_CHANNEL_ARR_H_
#define VISION_ZENDRIK_LEGACY_VLF_CHANNEL_ARR_H_

#include "vision/zendrik_legacy/vlf/ChannelArrT.h"
#include "vision/zendrik_legacy/vlf/Feature.h"
#include "vision/zendrik_legacy/vlf/Opinion.h"
#include "vision/zendrik_legacy/vlf/Patch.h"
#include "vision/zendrik_legacy/vlf/Specs.h"

struct vlf_ChannelTypes {
  using Feature = vlf_Feature;
  using Patch = vlf_Patch;
  using Opinion = vlf_Opinion;
  using Specs = vlf_Specs;
  static const ebs_ClassId& row();
  static constexpr int32 kTableChannels = 1;
  static vlf_Feature* featureOf(const ebs_ObjectRef& refA) { return vlf_featureOf(refA); }
  [[noreturn]] static void missingFeature();
  [[noreturn]] static void invalidFeature(const char* classNameA);
  static constexpr const char* kAssign =
      "ebs_Object& vlf_ChannelArr::operator=( const ebs_Object& objectA ) ";
  static constexpr const char* kInit =
      "void vlf_ChannelArr::init( float rollStartA, float rollRangeA, int32 patchWidthA, "
      "int32 patchHeightA ) const";
  static constexpr const char* kQuickEvaluate =
      "int32 vlf_ChannelArr::quickEvaluate( const vlf_Patch& patchA, float minVarA ) const";
  static constexpr const char* kChannel =
      "const vlf_Feature& vlf_ChannelArr::channel( int32 indexA ) const";
};

extern template class vlf_ChannelArrT<vlf_ChannelTypes>;

class vlf_ChannelArr : public vlf_ChannelArrT<vlf_ChannelTypes> {
 public:
  vlf_ChannelArr() {}
  vlf_ChannelArr(const vlf_ChannelArr& arrA) : ert_RefCounter(), vlf_ChannelArrT(arrA) {}
  explicit vlf_ChannelArr(const ebs_Object& objectA) { *this = objectA; }
  ~vlf_ChannelArr() override {}

  using vlf_ChannelArrT::operator=;
  vlf_ChannelArr& operator=(const vlf_ChannelArr& arrA) {
    vlf_ChannelArrT::operator=(arrA);
    return *this;
  }
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_CHANNEL_ARR_H_
