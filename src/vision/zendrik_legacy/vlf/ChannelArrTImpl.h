// Member definitions of vlf_ChannelArrT (ChannelArrT.h), included by the
// sources that instantiate it: the gray and the colour channel arrays.
#ifndef VISION_ZENDRIK_LEGACY_VLF_CHANNEL_ARR_T_IMPL_H_
#define VISION_ZENDRIK_LEGACY_VLF_CHANNEL_ARR_T_IMPL_H_

#include <cmath>
#include <vector>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vlf/ChannelArrT.h"
#include "vision/zendrik_legacy/vlf/Feature.h"
#include "vision/zendrik_legacy/vlf/Patch.h"
#include "vision/zendrik_legacy/vlf/Specs.h"

// Called before any change to the feature list or any rebuild, so that no channel or active index
// outlives the objects it points to.
template <class Types>
void vlf_ChannelArrT<Types>::release() const {
  activeCountE = 0;
  channelsE.size(0, false);
  activeArrE.size(0, false);
  channelListE.size(0);
}

template <class Types>
auto vlf_ChannelArrT<Types>::featureAt(int32 indexA) const -> Feature* {
  return Types::featureOf(featureListE.objectRef(indexA));
}

// The clone is rolled by the full angle from the unturned feature, for example 270 in one turn,
// not three turns of 90.
template <class Types>
auto vlf_ChannelArrT<Types>::appendCopy(const Feature& featureA, float angleA) const -> Feature* {
  ebs_ObjectRef& ref = channelListE.add();
  ref.objectPtr(featureA.clone());
  Feature* copy = Types::featureOf(ref);
  if (angleA != 0.0f) copy->roll(angleA);
  return copy;
}

template <class Types>
void vlf_ChannelArrT<Types>::init(float rollStartA, float rollRangeA, int32 patchWidthA,
                                  int32 patchHeightA) const {
  // The product is taken in int64 and the division in double before narrowing, for example 4 x 4
  // gives 0.0625.
  invAreaE =
      static_cast<float>(1.0 / static_cast<double>(static_cast<int64>(patchWidthA) * patchHeightA));
  // Releasing first means that an error thrown for an inconsistent patch size leaves the array
  // with no channels.
  release();
  std::vector<Feature*> found;
  if (featureListE.size() > 0) {
    const float range = rollRangeA < 1.0f ? 1.0f : rollRangeA;
    auto overlaps = [&](const vlf_Pose& poseA) {
      return static_cast<double>(poseA.rollOverlap(rollStartA, range)) > 0.01;
    };
    const Feature& first = *featureAt(0);
    for (int32 i = 0; i < featureListE.size(); ++i) {
      Feature& feature = *featureAt(i);
      if (feature.patchWidth() != first.patchWidth() ||
          feature.patchHeight() != first.patchHeight()) {
        throw ert_Error("%s:\ninconsistent feature patch size", Types::kInit);
      }
      vlf_Pose pose = feature.specs();
      if (overlaps(pose)) found.push_back(&feature);
      // The pose turns 90 more degrees on each pass, so it tracks the absolute angle that each
      // copy is rolled by.
      for (float angle : {90.0f, 180.0f, 270.0f}) {
        pose.rotate(90.0f);
        if (overlaps(pose)) found.push_back(appendCopy(feature, angle));
      }
      if (feature.specs().panE != 0.0f) {
        pose = feature.specs();
        pose.mirrorX();
        // The mirrored clone is only a template: appendCopy clones it again, and this temporary is
        // dropped at the end of the block.
        ebs_ObjectPtr mirrored = feature.clone();
        Feature& mirror = *dynamic_cast<Feature*>(mirrored.ptr());
        mirror.mirror(0.0f);
        if (overlaps(pose)) found.push_back(appendCopy(mirror, 0.0f));
        for (float angle : {90.0f, 180.0f, 270.0f}) {
          pose.rotate(90.0f);
          if (overlaps(pose)) found.push_back(appendCopy(mirror, angle));
        }
      }
    }
  }
  const int32 count = static_cast<int32>(found.size());
  channelsE.size(count, false);
  for (int32 i = 0; i < count; ++i) channelsE[i] = found[static_cast<size_t>(i)];
  // The active array is sized to the channel count, which bounds the number of indices that
  // quickEvaluate and associate write.
  activeArrE.size(count, false);
}

template <class Types>
int32 vlf_ChannelArrT<Types>::quickEvaluate(const Patch& patchA, float minVarianceA) const {
  patchA.checkTables(Types::kQuickEvaluate);
  // With 4 words per cell the column span is 4 x width.
  const int32 right = Types::kTableChannels * patchA.width();
  const uint32 sum = vlf_rectSum(patchA.intPtr(), patchA.intWidth(), right, patchA.height());
  const uint32 squares = vlf_rectSum(patchA.sqrPtr(), patchA.intWidth(), right, patchA.height());
  const float mean = static_cast<float>(sum) * invAreaE;
  // The variance is the mean of the squares minus the square of the mean, both scaled by the
  // inverse area that init set.
  const float variance = static_cast<float>(squares) * invAreaE - mean * mean;
  // Returning here leaves activeCountE and the active indices from the previous patch unchanged.
  if (minVarianceA >= variance) return 0;
  activeCountE = 0;
  const float invDev = 1.0f / std::sqrt(variance);
  for (int32 i = 0; i < channelsE.size(); ++i) {
    if (channelsE[i]->evaluate(patchA, invDev) >= 0) activeArrE[activeCountE++] = i;
  }
  return activeCountE;
}

template <class Types>
void vlf_ChannelArrT<Types>::associate(const vlf_ChannelArrT& otherA) const {
  activeCountE = 0;
  for (int32 i = 0; i < channelsE.size(); ++i) {
    const Specs& specs = channelsE[i]->specs();
    // The break adds channel i at most once, however many pre channels accept it.
    for (int32 k = 0; k < otherA.activeCountE; ++k) {
      const Specs& pre = otherA.channelsE[otherA.activeArrE[k]]->specs();
      if (pre.inside(specs.tiltE, specs.panE, specs.rollE, 0.1f)) {
        activeArrE[activeCountE++] = i;
        break;
      }
    }
  }
}

template <class Types>
void vlf_ChannelArrT<Types>::clippedStages(int32 clippedA) const {
  for (int32 i = 0; i < channelsE.size(); ++i) {
    Feature& channel = *channelsE[i];
    channel.activeStages(vlf_stagesAfterClip(channel.stages(), clippedA));
  }
}

template <class Types>
int32 vlf_ChannelArrT<Types>::patchWidth() const {
  return featureListE.size() == 0 ? 0 : featureAt(0)->patchWidth();
}

template <class Types>
int32 vlf_ChannelArrT<Types>::patchHeight() const {
  return featureListE.size() == 0 ? 0 : featureAt(0)->patchHeight();
}

template <class Types>
void vlf_ChannelArrT<Types>::addFeature(const Feature& featureA) {
  release();
  featureListE.add().objectPtr(featureA.clone());
}

template <class Types>
auto vlf_ChannelArrT<Types>::channel(int32 indexA) const -> const Feature& {
  if (indexA < 0 || indexA >= channelsE.size()) {
    throw ert_RangeError("%s: index %i outside 0 .. %i", Types::kChannel, indexA,
                         channelsE.size() - 1);
  }
  return *channelsE[indexA];
}

template <class Types>
ebs_Object& vlf_ChannelArrT<Types>::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, Types::row(), Types::kAssign);
}

template <class Types>
bool vlf_ChannelArrT<Types>::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(Types::row());
}

template <class Types>
const ebs_ClassId& vlf_ChannelArrT<Types>::pid() const {
  return Types::row();
}

template <class Types>
auto vlf_ChannelArrT<Types>::operator=(const vlf_ChannelArrT& arrA) -> vlf_ChannelArrT& {
  // Without this guard, release would drop the channels before the list was copied onto itself.
  if (this == &arrA) return *this;
  // Unturned channels point at objects of the current feature list, so they are dropped before the
  // list is replaced.
  release();
  featureListE = arrA.featureListE;
  return *this;
}

template <class Types>
esm_OutStream& vlf_ChannelArrT<Types>::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), 100, true);
  ebs_writeField(outA, "feature list = ", featureListE);
  return outA;
}

template <class Types>
esm_InStream& vlf_ChannelArrT<Types>::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), 100, true);
  // The record is read and checked in a local list, so a refused record leaves this array's
  // features and channels as they were.
  ebs_ObjectList list;
  ebs_readField(inA, "feature list =", list);
  for (int32 i = 0; i < list.size(); ++i) {
    const ebs_ObjectRef& entry = list.objectRef(i);
    if (entry.empty()) Types::missingFeature();
    if (Types::featureOf(entry) == nullptr) Types::invalidFeature(entry.ptr()->pid().name());
  }
  release();
  featureListE = list;
  return inA;
}

#endif  // VISION_ZENDRIK_LEGACY_VLF_CHANNEL_ARR_T_IMPL_H_
