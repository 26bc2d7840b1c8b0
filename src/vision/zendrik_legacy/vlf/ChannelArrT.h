// The roll channels that the gray (vlf_ChannelArr) and colour
// (vcf_ChannelArr) modules share: a list of cascade features, each trained
// for one head pose, expanded by init() into the quarter turns and the
// left-right mirror images whose roll interval overlaps the detector's roll
// range, and the per-patch evaluations of a two-pass scan over them.
//
// A feature yields up to eight channels, in the order unturned, 90, 180,
// 270, mirrored, mirrored and 90, 180, 270; features without pan have no
// mirrored channels. A turned or mirrored channel is a copy owned by the
// array; an unturned one is the feature-list object itself.
//
// Record (version 1.00, number only): text "feature list = " and the
// ebs_ObjectList record of the features, a line feed; binary the list's
// record. The channels are not stored. A record holding an empty entry or an
// entry that is no feature of the module is refused.
//
// Types describes the module: Feature, Patch, Opinion and Specs, featureOf
// (the feature a reference holds, or null), kTableChannels (uint32 words per
// cell of the integral tables: 1 gray, 4 colour, whose first channel is the
// luminance), its class row (row()), the refusals of a read (missingFeature,
// invalidFeature) and the signatures its errors name (kAssign, kInit,
// kQuickEvaluate, kChannel).
//
// Every operation but the assignments is const: the channels, the active
// indices, the inverse area and the scratch opinion are working state, so one
// array serves one thread at a time.
//
// The member definitions are in ChannelArrTImpl.h; each module instantiates
// its own types.
#ifndef VISION_ZENDRIK_LEGACY_VLF_CHANNEL_ARR_T_H_
#define VISION_ZENDRIK_LEGACY_VLF_CHANNEL_ARR_T_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"

template <class Types>
class vlf_ChannelArrT : public ebs_Object {
 public:
  using Feature = typename Types::Feature;
  using Patch = typename Types::Patch;
  using Opinion = typename Types::Opinion;
  using Specs = typename Types::Specs;

  vlf_ChannelArrT() : activeCountE(0), invAreaE(0.0f) {}
  // The feature list; no channels until init().
  vlf_ChannelArrT(const vlf_ChannelArrT& arrA)
      : ert_RefCounter(),
        ebs_Object(arrA),
        featureListE(arrA.featureListE),
        activeCountE(0),
        invAreaE(0.0f) {}
  ~vlf_ChannelArrT() override {}

  // Accepts the module's channel array and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any channel array of the module; no field is compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // Copies the feature list; the channels are released until init().
  virtual vlf_ChannelArrT& operator=(const vlf_ChannelArrT& arrA);

  // Builds the channels for the roll range [rollStartA, rollStartA +
  // rollRangeA] (a range below one degree counts as one degree): a channel
  // is kept when its roll interval overlaps the range by more than 0.01
  // degrees. The inverse area becomes 1 / (patchWidthA x patchHeightA).
  // Every feature must have the first feature's patch size, else ert_Error;
  // the array then has no channels.
  void init(float rollStartA, float rollRangeA, int32 patchWidthA, int32 patchHeightA) const;
  // The quick pre-filter: 0 at once, the active indices kept, when the
  // patch's (luminance) variance is not above minVarianceA; otherwise the
  // channels accepting the patch (evaluated with its inverse standard
  // deviation) become the active indices and their number is returned.
  int32 quickEvaluate(const Patch& patchA, float minVarianceA) const;
  // The active indices become this array's channels whose pose lies within
  // the tolerated deviation, plus 0.1 degrees, of an active channel of
  // otherA.
  void associate(const vlf_ChannelArrT& otherA) const;
  // Evaluates every channel (or the active ones) on the patch from a fresh
  // scratch opinion and hands each result to the detector's
  // feed(patch, opinion, channel specs, channel index), in channel order.
  // Detector is the scanning detector of the module.
  template <class Detector>
  void evaluate(const Patch& patchA, const Detector& detectorA) const;
  template <class Detector>
  void assocEvaluate(const Patch& patchA, const Detector& detectorA) const;
  // Every channel evaluates its stage count minus clippedA stages.
  void clippedStages(int32 clippedA) const;

  // Those of the first feature; 0 without features.
  int32 patchWidth() const;
  int32 patchHeight() const;

  // Appends a copy of the feature to the feature list; the channels are
  // released until the next init().
  void addFeature(const Feature& featureA);
  int32 features() const { return featureListE.size(); }
  int32 channels() const { return channelsE.size(); }
  // Channel iA (0 <= iA < channels()); another index raises ert_RangeError.
  const Feature& channel(int32 indexA) const;
  int32 activeCount() const { return activeCountE; }
  // The channel index in active slot iA (0 <= iA < activeCount()).
  int32 activeIndex(int32 slotA) const { return activeArrE[slotA]; }
  float invArea() const { return invAreaE; }

 private:
  // No channels, no active indices.
  void release() const;
  // Appends a copy of the feature, turned by angleA degrees unless 0, to
  // the channel list; returns the copy.
  Feature* appendCopy(const Feature& featureA, float angleA) const;
  Feature* featureAt(int32 indexA) const;
  template <class Detector>
  void feedChannel(const Patch& patchA, int32 indexA, const Detector& detectorA) const;

  ebs_ObjectList featureListE;
  mutable ebs_ObjectList channelListE;
  mutable ert_TmplArr<Feature*> channelsE;
  mutable ebs_IntArr activeArrE;
  mutable int32 activeCountE;
  mutable float invAreaE;
  mutable Opinion scratchE;
};

template <class Types>
template <class Detector>
void vlf_ChannelArrT<Types>::feedChannel(const Patch& patchA, int32 indexA,
                                         const Detector& detectorA) const {
  const Feature& channel = *channelsE[indexA];
  scratchE.reset(-1);
  channel.evaluate(patchA, scratchE);
  detectorA.feed(patchA, scratchE, channel.specs(), indexA);
}

template <class Types>
template <class Detector>
void vlf_ChannelArrT<Types>::evaluate(const Patch& patchA, const Detector& detectorA) const {
  for (int32 i = 0; i < channelsE.size(); ++i) feedChannel(patchA, i, detectorA);
}

template <class Types>
template <class Detector>
void vlf_ChannelArrT<Types>::assocEvaluate(const Patch& patchA, const Detector& detectorA) const {
  for (int32 k = 0; k < activeCountE; ++k) feedChannel(patchA, activeArrE[k], detectorA);
}

#endif  // VISION_ZENDRIK_LEGACY_VLF_CHANNEL_ARR_T_H_
