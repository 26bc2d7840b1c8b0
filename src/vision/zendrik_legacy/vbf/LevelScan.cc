/*
 * Runs a detector of several feature levels over the scales of an image and keeps the windows
 * every level accepts. levels() stores each level's feature and bit parameter, flattening a single
 * object or a collection, and scan and rescore read them by level. At each scale, scan scores
 * windows with level 0, then scoreLevels rescores the surviving window indices (indexArrE,
 * activities in actArrE) level by level. gather turns what is left into positions and activities;
 * when a scale keeps nothing, its best proposal may become the fallback result. rescore runs all
 * levels, from level 0, on given positions instead of a scan.
 */
#include "vision/zendrik_legacy/vbf/LevelScan.h"

#include <cfloat>

#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/vbf/DetectorCommon.h"
#include "vision/zendrik_legacy/vbf/Functions.h"
#include "vision/zendrik_legacy/vde/Detections.h"

namespace {

// The objects of a setting that is one object or a collection of them.
void levelObjects(const ebs_ObjectRef& refA, ebs_ObjectArr& levelsA) {
  // Cleared first. An empty setting gives no level, a collection gives one level per member in its
  // order, and any other object gives one level.
  levelsA.size(0, false);
  if (refA.empty()) return;
  if (const ebs_ObjectCollection* collection = collectionOf(refA)) {
    for (int32 i = 0; i < collection->size(); ++i)
      levelsA.add().objectPtr(collection->objectPtr(i));
  } else {
    levelsA.add().objectPtr(refA.objectPtr());
  }
}

// Scores a combiner with its leading stages only while alive.
class StageLimit {
 public:
  // Sets the combiner's stage limit for this object's lifetime and restores the previous limit
  // when destroyed. featureA must be a vbf_Cascade or vbf_Sequence, because the previous limit is
  // read through one of the two; levels() requires this for any pre scan.
  StageLimit(const vbf_Feature& featureA, int32 limitA)
      : cascadeE(dynamic_cast<const vbf_Cascade*>(&featureA)),
        sequenceE(dynamic_cast<const vbf_Sequence*>(&featureA)),
        previousE(cascadeE != nullptr ? cascadeE->stageLimit() : sequenceE->stageLimit()) {
    // Non-positive levels become 0.
    int32 limit = limitA > 0 ? limitA : 0;
    if (cascadeE != nullptr) cascadeE->stageLimit(limit);
    if (sequenceE != nullptr) sequenceE->stageLimit(limit);
  }
  // Not copyable, so the limit is restored exactly once.
  StageLimit(const StageLimit&) = delete;
  StageLimit& operator=(const StageLimit&) = delete;
  ~StageLimit() {
    if (cascadeE != nullptr) cascadeE->stageLimit(previousE);
    if (sequenceE != nullptr) sequenceE->stageLimit(previousE);
  }

 private:
  const vbf_Cascade* cascadeE;
  const vbf_Sequence* sequenceE;
  int32 previousE;
};

}  // namespace

// Null for an empty ref. A non-empty ref can also give null, which checkObjects reports as the
// wrong class.
const egp_SpatialGraph* vbf_LevelScan::graphOf(const ebs_ObjectRef& refGraphA) {
  return refGraphA.empty() ? nullptr
                           : ebs_objectAs<egp_SpatialGraph>(*refGraphA.ptr(), spatialGraphRow());
}

void vbf_LevelScan::checkObjects(const char* functionA, const ebs_ObjectRef& featureA,
                                 const ebs_ObjectRef& bitParamA, const ebs_ObjectRef& refGraphA) {
  // Checks run in order: the graph's class, each feature level, then, only when there is a
  // feature, each bit parameter and their count. Surplus bit parameters are allowed.
  if (!refGraphA.empty() && graphOf(refGraphA) == nullptr) {
    throw ert_Error("%s:\nthe ref graph holds '%s', not an egp_SpatialGraph", functionA,
                    refGraphA.ptr()->pid().name());
  }
  ebs_ObjectArr features, bitParams;
  levelObjects(featureA, features);
  levelObjects(bitParamA, bitParams);
  for (int32 i = 0; i < features.size(); ++i) {
    if (vbf_featureOf(features[i].ptr()) == nullptr) {
      throw ert_Error("%s:\nfeature level %i holds '%s', not a vbf_Feature", functionA, i,
                      features[i].empty() ? "NULL" : features[i].ptr()->pid().name());
    }
  }
  // With no feature level, the bit parameters are not checked.
  if (features.size() == 0) return;
  for (int32 i = 0; i < bitParams.size(); ++i) {
    if (vbf_bitParamOf(bitParams[i].ptr()) == nullptr) {
      throw ert_Error("%s:\nbit parameter %i holds '%s', not a vbf_BitParam", functionA, i,
                      bitParams[i].empty() ? "NULL" : bitParams[i].ptr()->pid().name());
    }
  }
  if (bitParams.size() < features.size()) {
    throw ert_Error("%s:\n%i bit parameters for %i feature levels", functionA, bitParams.size(),
                    features.size());
  }
}

// sizeA picks the dimension, such as &vbf_Feature::patchWidth.
int32 vbf_LevelScan::featurePatch(const ebs_ObjectRef& featureA,
                                  int32 (vbf_Feature::*sizeA)() const) {
  // -1 for no setting. 0 when the setting, or a collection's first member, is no feature, or when
  // the collection is empty.
  if (featureA.empty()) return -1;
  const vbf_Feature* feature = vbf_featureOf(featureA.ptr());
  if (const ebs_ObjectCollection* collection = collectionOf(featureA)) {
    feature = collection->size() > 0 ? vbf_featureOf(collection->objectPtr(0).ptr()) : nullptr;
  }
  return feature != nullptr ? (feature->*sizeA)() : 0;
}

void vbf_LevelScan::scaleRange(const char* functionA, const ebs_ObjectRef& refGraphA, int32 id1A,
                               int32 id2A, float minDistA, float maxDistA, float& minScaleA,
                               float& maxScaleA) {
  const egp_SpatialGraph* graph = graphOf(refGraphA);
  float distance = graph != nullptr ? vbf_refDistance(*graph, id1A, id2A) : -1.0f;
  if (distance < 0.0f) {
    throw ert_Error("%s:\nCould not determine reference distance in reference graph", functionA);
  }
  // With reference distance 20, minDistA 10 and maxDistA 60: maxScaleA is 3, and minScaleA is 0.5,
  // raised to 1.
  maxScaleA = maxDistA / distance;
  // The smaller of the two distances sets the lower bound, which is never below 1.
  float smaller = (minDistA < maxDistA ? minDistA : maxDistA) / distance;
  minScaleA = smaller > 1.0f ? smaller : 1.0f;
}

void vbf_LevelScan::addLevel(const char* functionA, ebs_ObjectRef& bitParamA,
                             ebs_ObjectRef& featureA, const vbf_BitParam& newBitParamA,
                             const vbf_Feature& newFeatureA) {
  // Turns a setting into a list: empty becomes an empty list, a single element becomes a
  // one-element list holding it, and a list stays as it is.
  auto asList = [](ebs_ObjectRef& refA, bool singleA) {
    if (refA.empty()) {
      refA = ebs_ObjectList();
    } else if (singleA) {
      ebs_ObjectList list;
      list.size(1);
      list.objectRef(0) = *refA.ptr();
      refA = list;
    }
  };
  asList(bitParamA, vbf_bitParamOf(bitParamA.ptr()) != nullptr);
  asList(featureA, vbf_featureOf(featureA.ptr()) != nullptr);
  ebs_ObjectList* bitParams =
      bitParamA.empty() ? nullptr : dynamic_cast<ebs_ObjectList*>(bitParamA.ptr());
  ebs_ObjectList* features =
      featureA.empty() ? nullptr : dynamic_cast<ebs_ObjectList*>(featureA.ptr());
  // Anything else, neither a list nor an element, fails here before either list grows.
  if (bitParams == nullptr) throw ert_Error("%s\n:invalid bit parameters", functionA);
  if (features == nullptr) throw ert_Error("%s\n:invalid feature data", functionA);
  // Both lists grow by one, so feature level l stays paired with bit parameter l.
  bitParams->size(bitParams->size() + 1);
  bitParams->objectRef(bitParams->size() - 1) = newBitParamA;
  features->size(features->size() + 1);
  features->objectRef(features->size() - 1) = newFeatureA;
}

void vbf_LevelScan::levels(const char* functionA, const ebs_ObjectRef& featureA,
                           const ebs_ObjectRef& bitParamA, int32 widthA, int32 heightA,
                           int32 preScanStrideA) {
  levelObjects(featureA, featuresE);
  levelObjects(bitParamA, bitParamsE);
  // Every level reads its window from the patch words the scanner keeps for
  // a window of this size.
  for (int32 l = 0; l < featuresE.size(); ++l) {
    // Each level's patch must fit in the widthA x heightA window.
    if (feature(l).patchWidth() > widthA) {
      throw ert_Error("%s:\npatch width inconsistent", functionA);
    }
    if (feature(l).patchHeight() > heightA) {
      throw ert_Error("%s:\npatch height inconsistent", functionA);
    }
  }
  // A pre scan limits level 0's stages through StageLimit, which works only on these two
  // combiners.
  if (preScanStrideA > 1 && featuresE.size() > 0 &&
      dynamic_cast<const vbf_Cascade*>(&feature(0)) == nullptr &&
      dynamic_cast<const vbf_Sequence*>(&feature(0)) == nullptr) {
    throw ert_Error("%s:\na pre scan needs a vbf_Cascade or vbf_Sequence at level 0", functionA);
  }
}

const vbf_Feature& vbf_LevelScan::feature(int32 levelA) const {
  // Assumes the level holds a feature, as checkObjects requires; nothing is checked here.
  return *vbf_featureOf(featuresE[levelA].ptr());
}

const vbf_BitParam& vbf_LevelScan::bitParam(int32 levelA) const {
  return *vbf_bitParamOf(bitParamsE[levelA].ptr());
}

void vbf_LevelScan::scanFirstLevel(vbf_Scanner& scannerA, const Settings& settingsA, Best& bestA) {
  const vbf_Feature& first = feature(0);
  const int32 bitWidth = scannerA.bitImageWidth();
  // Scores each window from the current one on, stepping by strideA. An index encodes x + y *
  // bitWidth, so x 7, y 3 in a 100-wide bit image gives 307.
  auto scanGrid = [&](uint32 strideA, bool keepActA) {
    do {
      float act = first.activity(scannerA.patch() + scannerA.x());
      int32 index = scannerA.x() + scannerA.y() * bitWidth;
      // Only positive activity keeps a window. In the pre scan its activity is stored as 0 until
      // the neighbourhood search below overwrites it.
      if (act > 0.0f) {
        indexArrE.add(index);
        actArrE.add(keepActA ? act : 0.0f);
      }
      // The best is tracked over all windows, kept or not, for the fallback proposal.
      if (act > bestA.act) {
        bestA.act = act;
        bestA.index = index;
      }
    } while (scannerA.next(strideA));
  };
  if (settingsA.preScanStride <= 1) {
    scanGrid(1, true);
    return;
  }
  {
    // The limit covers the strided pass only and is lifted at the block's end, so the refinement
    // scores with all stages.
    StageLimit limit(first, settingsA.preScanLevel);
    scanGrid(static_cast<uint32>(settingsA.preScanStride), false);
  }
  // Each hit moves to the best window of its neighbourhood.
  const int32 side = settingsA.preScanStride | 1;
  for (int32 k = 0; k < indexArrE.size(); ++k) {
    scannerA.scanRegion(indexArrE[k], side, side);
    // Each hit moves to the highest activity in its neighbourhood; bestA keeps the pre scan's
    // value.
    float localBest = -FLT_MAX;
    int32 localIndex = indexArrE[k];
    do {
      float act = first.activity(scannerA.patch() + scannerA.x());
      if (act > localBest) {
        localBest = act;
        localIndex = scannerA.x() + scannerA.y() * bitWidth;
      }
    } while (scannerA.next(1));
    indexArrE[k] = localIndex;
    actArrE[k] = localBest;
  }
  // The scan region is reset to the whole bit image before later levels look windows up by index.
  scannerA.scanRegion(ets_IntRect(0, 0, bitWidth, scannerA.bitImageHeight()));
}

void vbf_LevelScan::scoreLevels(vbf_Scanner& scannerA, int32 firstA, Best& bestA) {
  const int32 width = scannerA.bitImageWidth();
  // Stops early once no candidate is left.
  for (int32 l = firstA; l < featuresE.size() && indexArrE.size() > 0; ++l) {
    // Later levels may use their own bit parameters; scan sets level 0's back at each scale.
    scannerA.bitParam(bitParam(l));
    const vbf_Feature& levelFeature = feature(l);
    keepScored(
        l,
        [&](int32 indexA) {
          // A negative index, or a window the scanner cannot reach, scores -1. Otherwise the index
          // splits back into x = index % width and y = index / width.
          if (indexA < 0 || !scannerA.goTo(indexA % width, indexA / width)) return -1.0f;
          return levelFeature.activity(scannerA.patch() + scannerA.x());
        },
        bestA);
  }
}

void vbf_LevelScan::gather(const vbf_Scanner& scannerA, const Settings& settingsA,
                           const Best& bestA, Proposal proposalA, ets_Float3DVecArr& ulsArrA,
                           ebs_FloatArr& actArrA, ets_Float3DVec& fallbackPosA,
                           float& fallbackActA) {
  if (indexArrE.size() > 0) {
    // An overlap threshold of 1 or more keeps every window.
    if (settingsA.overlapThr < 1.0f) {
      // First among this scale's windows, by index.
      scannerA.removeOverlaps(settingsA.overlapThr, indexArrE, actArrE);
    }
    for (int32 k = 0; k < indexArrE.size(); ++k) {
      vde_add(ulsArrA, scannerA.pos(indexArrE[k]));
      actArrA.add(actArrE[k]);
    }
    // Then again over all positions gathered so far, which include earlier scales.
    if (settingsA.overlapThr < 1.0f) {
      vde_removeOverlaps(settingsA.overlapThr, scannerA.patchWidth(), scannerA.patchHeight(),
                         ulsArrA, actArrA);
    }
    return;
  }
  const float levelCount = static_cast<float>(featuresE.size());
  // RAW proposes the best activity as it is; otherwise it is mapped by the level recorded in
  // bestA. With 3 levels, activity 0.4 gives (0.4 + 1 + 1 - 3) / 3 = -0.2 at level 1 and about
  // 0.13 at level 2, so deeper levels propose higher.
  float proposal =
      proposalA == RAW
          ? bestA.act
          : (bestA.act + static_cast<float>(bestA.level) + 1.0f - levelCount) / levelCount;
  // The fallback changes only on a strictly higher proposal.
  if (proposal > fallbackActA) {
    fallbackActA = proposal;
    fallbackPosA = scannerA.pos(bestA.index);
  }
}

int32 vbf_LevelScan::scan(const char* functionA, vbf_Scanner& scannerA, const eim_ByteImage& imageA,
                          const Settings& settingsA, Proposal proposalA, const Stage& stageA,
                          ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA) {
  ulsArrA.size(0, true);
  actArrA.size(0, true);
  if (featuresE.size() == 0) throw ert_Error("%s:\nno feature is attached", functionA);
  // Starts at -1 at position (0, 0, 0), which is returned when no scale runs or no scale proposes
  // more.
  float fallbackAct = -1.0f;
  ets_Float3DVec fallbackPos(0.0f, 0.0f, 0.0f);
  scannerA.assign(imageA.pixels(), imageA.width(), imageA.height(), bitParam(0));
  const int32 width = scannerA.patchWidth();
  const int32 height = scannerA.patchHeight();
  // Scales continue while the bit image is larger than the patch in both directions.
  while (scannerA.bitImageWidth() > width && scannerA.bitImageHeight() > height) {
    // scoreLevels leaves the last level's bit parameter set, so level 0's is restored at each
    // scale.
    scannerA.bitParam(bitParam(0));
    indexArrE.size(0, true);
    actArrE.size(0, true);
    Best best{-FLT_MAX, 0, 0};
    scanFirstLevel(scannerA, settingsA, best);
    scoreLevels(scannerA, 1, best);
    // The optional stage callback runs only when windows remain.
    if (stageA && indexArrE.size() > 0) stageA(*this, best);
    gather(scannerA, settingsA, best, proposalA, ulsArrA, actArrA, fallbackPos, fallbackAct);
    if (!scannerA.nextScale()) break;
  }
  // When no scale keeps anything, the fallback is returned, so scan always gives at least one
  // entry.
  if (ulsArrA.size() == 0) {
    vde_add(ulsArrA, fallbackPos);
    actArrA.add(fallbackAct);
  }
  return ulsArrA.size();
}

int32 vbf_LevelScan::rescore(const char* functionA, vbf_Scanner& scannerA,
                             const eim_ByteImage& imageA, const Settings& settingsA,
                             const ets_Float3DVecArr& inUlsArrA, ets_Float3DVecArr& outUlsArrA,
                             ebs_FloatArr& outActArrA) {
  outUlsArrA.size(0, true);
  outActArrA.size(0, true);
  // No input gives no output, even with no level attached.
  if (inUlsArrA.size() == 0) return 0;
  if (featuresE.size() == 0) throw ert_Error("%s:\nno feature is attached", functionA);
  // The scanner starts at the first, lowest requested scale; inputs must come in ascending scale,
  // or ert_Error is thrown.
  scannerA.minScale(inUlsArrA[0].zE);
  scannerA.assign(imageA.pixels(), imageA.width(), imageA.height(), bitParam(0));
  float fallbackAct = -1.0f;
  ets_Float3DVec fallbackPos(0.0f, 0.0f, 0.0f);
  int32 next = 0;
  while (next < inUlsArrA.size()) {
    float scale = inUlsArrA[next].zE;
    if (scale < scannerA.scale()) {
      throw ert_Error("%s:\nScales in inUlsArrA are not sorted in ascending order", functionA);
    }
    // A scale the scanner cannot reach skips one input position.
    if (!scannerA.goToScale(scale)) {
      ++next;
      continue;
    }
    indexArrE.size(0, true);
    actArrE.size(0, true);
    // Every position at the scanner's current scale becomes a candidate with activity 0.
    for (; next < inUlsArrA.size() && inUlsArrA[next].zE == scannerA.scale(); ++next) {
      indexArrE.add(scannerA.scanIndex(ets_Float2DVec(inUlsArrA[next].xE, inUlsArrA[next].yE)));
      actArrE.add(0.0f);
    }
    Best best{-FLT_MAX, 0, 0};
    // All levels, from level 0, score the given windows.
    scoreLevels(scannerA, 0, best);
    // Proposals here are always mapped by level.
    gather(scannerA, settingsA, best, MAPPED, outUlsArrA, outActArrA, fallbackPos, fallbackAct);
  }
  // As in scan, a non-empty input yields at least one entry.
  if (outUlsArrA.size() == 0) {
    vde_add(outUlsArrA, fallbackPos);
    outActArrA.add(fallbackAct);
  }
  return outUlsArrA.size();
}
