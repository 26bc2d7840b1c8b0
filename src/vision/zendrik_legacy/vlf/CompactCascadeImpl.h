// Member definitions of vlf_QuadCascade (CompactQuadFeature.h) and
// vlf_WaveCascade (CompactWaveFeature.h), included by the sources that
// instantiate them: the gray and the colour quad and wave features.
#ifndef VISION_ZENDRIK_LEGACY_VLF_COMPACT_CASCADE_IMPL_H_
#define VISION_ZENDRIK_LEGACY_VLF_COMPACT_CASCADE_IMPL_H_

#include <cfloat>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/vlf/CompactQuadFeature.h"
#include "vision/zendrik_legacy/vlf/CompactWaveFeature.h"

// ---------------------------------------------------------------- quad

template <class Types>
void vlf_QuadCascade<Types>::checkIntegrity() const {
  // Delegates to the shared cascade data, passing the Types constant for this check.
  this->dataE.checkIntegrity(Types::kCheckIntegrity);
}

template <class Types>
void vlf_QuadCascade<Types>::roll(float angleA) {
  this->dataE.roll(angleA, Types::kRoll);
}

template <class Types>
void vlf_QuadCascade<Types>::mirror(float angleA) {
  this->dataE.mirror(angleA, Types::kMirror);
}

// An item's response comes from the patch's integral and square-integral images and the minimum
// variance, and its bins turn that into a contribution. With no evaluated stages the method
// returns 0 before the patch is checked at all.
template <class Types>
float vlf_QuadCascade<Types>::activity(const Patch& patchA) const {
  int32 n = this->dataE.evaluatedStages();
  if (n <= 0) return 0.0f;
  this->dataE.checkPatch(patchA, Types::kEvaluate);
  uint32 intWidth = static_cast<uint32>(patchA.intWidth());
  return this->dataE.sumStages(
      n,
      [&](const typename Types::Item& itemA) {
        return itemA.contribution(
            itemA.response(patchA.intPtr(), patchA.sqrPtr(), intWidth, this->minVarianceE));
      },
      Types::kEvaluate);
}

template <class Types>
int32 vlf_QuadCascade<Types>::evaluate(const Patch& patchA, Opinion& opinionA) const {
  this->dataE.checkPatch(patchA, Types::kEvaluate);
  uint32 intWidth = static_cast<uint32>(patchA.intWidth());
  // Unlike activity, this always checks the patch first. The quad cascade passes nullptr for
  // acceptance thresholds, whereas the wave cascade passes its acc thr arr.
  return this->dataE.evaluateOpinion(
      opinionA,
      [&](const typename Types::Item& itemA) {
        return itemA.contribution(
            itemA.response(patchA.intPtr(), patchA.sqrPtr(), intWidth, this->minVarianceE));
      },
      nullptr, Types::kEvaluate);
}

template <class Types>
void vlf_QuadCascade<Types>::writeFields(esm_OutStream& outA) const {
  const auto& data = this->dataE;
  ebs_writeField(outA, "patch width =    ", data.patchWidthE);
  ebs_writeField(outA, "patch height =   ", data.patchHeightE);
  ebs_writeField(outA, "min variance =   ", this->minVarianceE);
  ebs_writeField(outA, "stage size arr = ", data.stageSizeArrE);
  ebs_writeField(outA, "rej thr arr =    ", data.rejThrArrE);
  ebs_writeField(outA, "fpr arr =        ", data.fprArrE);
  ebs_writeField(outA, "specs =          ", data.specsE);
  ebs_writeField(outA, "active stages = ", data.activeStagesE);
  data.writeItems(outA);
}

// The fields are read in the order writeFields writes them. checkIntegrity runs last, after every
// field and item has been stored.
template <class Types>
void vlf_QuadCascade<Types>::readFields(esm_InStream& inA) {
  auto& data = this->dataE;
  ebs_readField(inA, "patch width =", data.patchWidthE);
  ebs_readField(inA, "patch height =", data.patchHeightE);
  ebs_readField(inA, "min variance =", this->minVarianceE);
  ebs_readField(inA, "stage size arr =", data.stageSizeArrE);
  ebs_readField(inA, "rej thr arr =", data.rejThrArrE);
  ebs_readField(inA, "fpr arr =", data.fprArrE);
  ebs_readField(inA, "specs =", data.specsE);
  ebs_readField(inA, "active stages =", data.activeStagesE);
  data.readItems(inA, Types::kRead);
  checkIntegrity();
}

// ---------------------------------------------------------------- wave

template <class Types>
vlf_WaveCascade<Types>::vlf_WaveCascade(const vlf_WaveCascade& cascadeA)
    : ert_RefCounter(),
      vlf_CompactFeatureT<typename Types::Feature, typename Types::Item, typename Types::Specs>(
          cascadeA),
      colsE(0) {}

// The base state is reset first, then cols; acc thr arr is not touched here.
template <class Types>
void vlf_WaveCascade<Types>::rawInit() {
  vlf_CompactFeatureT<typename Types::Feature, typename Types::Item,
                      typename Types::Specs>::rawInit();
  colsE = 0;
}

// cols and the acceptance thresholds are copied before assignCompact copies the shared base. The
// copy constructor above copies only the base and starts cols at 0.
template <class Types>
void vlf_WaveCascade<Types>::assignCascade(const vlf_WaveCascade& cascadeA) {
  colsE = cascadeA.colsE;
  accThrArrE = cascadeA.accThrArrE;
  this->assignCompact(cascadeA);
}

// Each item is checked against the patch size and the column count. The acceptance thresholds are
// then checked together with the stages.
template <class Types>
void vlf_WaveCascade<Types>::checkIntegrity() const {
  const auto& data = this->dataE;
  data.checkIntegrity(Types::kCheckIntegrity, [&](const typename Types::Item& itemA) {
    itemA.checkIntegrity(data.patchWidthE, data.patchHeightE, colsE);
  });
  data.checkThresholds(data.stages(), &accThrArrE, Types::kCheckIntegrity);
}

template <class Types>
void vlf_WaveCascade<Types>::roll(float angleA) {
  // vlf_MoveWaveItem carries the column count so that each wave item can be repositioned under the
  // roll; mirror uses it in the same way.
  this->dataE.roll(angleA, Types::kRoll, vlf_MoveWaveItem{colsE});
}

template <class Types>
void vlf_WaveCascade<Types>::mirror(float angleA) {
  this->dataE.mirror(angleA, Types::kMirror, vlf_MoveWaveItem{colsE});
}

template <class Types>
float vlf_WaveCascade<Types>::activity(const Patch& patchA) const {
  int32 n = this->dataE.evaluatedStages();
  if (n <= 0) return 0.0f;
  this->dataE.checkPatch(patchA, Types::kEvaluate);
  uint32 intWidth = static_cast<uint32>(patchA.intWidth());
  // The mean factor depends only on cols, so it is computed once per call rather than once per
  // item.
  float meanFactor = vlf_waveMeanFactor(colsE);
  return this->dataE.sumStages(
      n,
      [&](const typename Types::Item& itemA) {
        return itemA.contribution(itemA.response(patchA.intPtr(), patchA.sqrPtr(), intWidth,
                                                 colsE, this->minVarianceE, meanFactor));
      },
      Types::kEvaluate);
}

template <class Types>
int32 vlf_WaveCascade<Types>::evaluate(const Patch& patchA, Opinion& opinionA) const {
  this->dataE.checkPatch(patchA, Types::kEvaluate);
  uint32 intWidth = static_cast<uint32>(patchA.intWidth());
  float meanFactor = vlf_waveMeanFactor(colsE);
  // The same item evaluation as activity, but scored stage by stage against the rejection
  // thresholds and, for waves, the acceptance thresholds.
  return this->dataE.evaluateOpinion(
      opinionA,
      [&](const typename Types::Item& itemA) {
        return itemA.contribution(itemA.response(patchA.intPtr(), patchA.sqrPtr(), intWidth,
                                                 colsE, this->minVarianceE, meanFactor));
      },
      &accThrArrE, Types::kEvaluate);
}

template <class Types>
void vlf_WaveCascade<Types>::writeFields(esm_OutStream& outA) const {
  const auto& data = this->dataE;
  ebs_writeField(outA, "patch width =    ", data.patchWidthE);
  ebs_writeField(outA, "patch height =   ", data.patchHeightE);
  ebs_writeField(outA, "min variance =   ", this->minVarianceE);
  ebs_writeField(outA, "cols =           ", colsE);
  ebs_writeField(outA, "stage size arr = ", data.stageSizeArrE);
  ebs_writeField(outA, "acc thr arr =    ", accThrArrE);
  ebs_writeField(outA, "rej thr arr =    ", data.rejThrArrE);
  ebs_writeField(outA, Types::kFprKey, data.fprArrE);
  ebs_writeField(outA, Types::kSpecsKey, data.specsE);
  ebs_writeField(outA, Types::kActiveStagesKey, data.activeStagesE);
  data.writeItems(outA);
}

// The reader uses fixed "fpr arr =", "specs =" and "active stages =" keys, while writeFields takes
// those three keys from Types.
template <class Types>
void vlf_WaveCascade<Types>::readFields(esm_InStream& inA) {
  auto& data = this->dataE;
  ebs_readField(inA, "patch width =", data.patchWidthE);
  ebs_readField(inA, "patch height =", data.patchHeightE);
  ebs_readField(inA, "min variance =", this->minVarianceE);
  ebs_readField(inA, "cols =", colsE);
  ebs_readField(inA, "stage size arr =", data.stageSizeArrE);
  ebs_readField(inA, "acc thr arr =", accThrArrE);
  ebs_readField(inA, "rej thr arr =", data.rejThrArrE);
  ebs_readField(inA, "fpr arr =", data.fprArrE);
  ebs_readField(inA, "specs =", data.specsE);
  ebs_readField(inA, "active stages =", data.activeStagesE);
  data.readItems(inA, Types::kRead);
  // A record with no acceptance thresholds gets one per rejection threshold, each set to FLT_MAX,
  // before checkIntegrity runs.
  if (accThrArrE.size() == 0) {
    accThrArrE.size(data.rejThrArrE.size(), false);
    accThrArrE.init(FLT_MAX);
  }
  checkIntegrity();
}

#endif  // VISION_ZENDRIK_LEGACY_VLF_COMPACT_CASCADE_IMPL_H_
