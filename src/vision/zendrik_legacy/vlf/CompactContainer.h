// The container the compact cascade features share: patch size, the number
// of items of each stage, the stage rejection thresholds, the stored
// false-positive rates, the pose, the number of active stages and the items
// of all stages in stage order.
//
// Item is the feature's item class: it reads and writes itself and offers
// checkIntegrity(patchWidth, patchHeight), rotateRight(patchHeight),
// rotateLeft(patchWidth), mirrorX(patchWidth) and mirrorY(patchHeight).
// Specs is the pose record of the gray (vlf_Specs) or colour (vcf_Specs)
// module. The gray and colour rectangle, quad and wave features all keep
// their data here.
#ifndef VISION_ZENDRIK_LEGACY_VLF_COMPACT_CONTAINER_H_
#define VISION_ZENDRIK_LEGACY_VLF_COMPACT_CONTAINER_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/ShortArr.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"
#include "vision/zendrik_legacy/vlf/Specs.h"

// The four ways an item is re-placed when its feature turns or mirrors.
enum vlf_ItemMove { vlf_ROTATE_RIGHT, vlf_ROTATE_LEFT, vlf_MIRROR_X, vlf_MIRROR_Y };

// Re-places an item through its rotateRight(patch height),
// rotateLeft(patch width), mirrorX(patch width) or mirrorY(patch height).
struct vlf_MoveItem {
  template <class Item>
  void operator()(Item& itemA, vlf_ItemMove moveA, int32 sizeA) const {
    switch (moveA) {
      case vlf_ROTATE_RIGHT:
        itemA.rotateRight(sizeA);
        break;
      case vlf_ROTATE_LEFT:
        itemA.rotateLeft(sizeA);
        break;
      case vlf_MIRROR_X:
        itemA.mirrorX(sizeA);
        break;
      case vlf_MIRROR_Y:
        itemA.mirrorY(sizeA);
        break;
    }
  }
};

template <class Item, class Specs = vlf_Specs>
class vlf_CompactContainer {
 public:
  vlf_CompactContainer() : patchWidthE(0), patchHeightE(0), activeStagesE(0) {}

  int32 stages() const { return stageSizeArrE.size(); }
  int32 atoms() const { return itemsE.size(); }
  // Items of stage iA (stage sizes are unsigned 16-bit counts).
  int32 stageSize(int32 iA) const { return static_cast<uint16>(stageSizeArrE[iA]); }
  // The sum of the stage sizes.
  int64 itemsOfStages() const {
    int64 total = 0;
    for (int32 i = 0; i < stageSizeArrE.size(); ++i) total += stageSize(i);
    return total;
  }

  // At most the number of stages; a negative count is kept.
  void activeStages(int32 stagesA) { activeStagesE = stagesA < stages() ? stagesA : stages(); }
  void resetActiveStages() { activeStagesE = stages(); }

  // The stages evaluated: the active stages, at most the stages.
  int32 evaluatedStages() const { return activeStagesE < stages() ? activeStagesE : stages(); }

  // Every item's test (checkItemA(item)), then the stage count tests: at
  // most as many active stages as stages, a threshold for every stage, and
  // as many items as the stages hold. The errors name functionA.
  template <class CheckItem>
  void checkIntegrity(const char* functionA, CheckItem checkItemA) const {
    for (int32 i = 0; i < itemsE.size(); ++i) checkItemA(itemsE[i]);
    if (activeStagesE > stages()) {
      throw ert_Error("%s:\n%i active stages exceed the stage count %i", functionA, activeStagesE,
                      stages());
    }
    checkThresholds(stages(), nullptr, functionA);
    if (itemsOfStages() != itemsE.size()) {
      throw ert_Error("%s:\nthe stages hold %lli items, the item array %i", functionA,
                      static_cast<long long>(itemsOfStages()), itemsE.size());
    }
  }

  // The same with every item's checkIntegrity(patch width, patch height).
  void checkIntegrity(const char* functionA) const {
    checkIntegrity(functionA, [this](const Item& itemA) {
      itemA.checkIntegrity(patchWidthE, patchHeightE);
    });
  }

  // Raises ert_Error naming functionA for a patch without tables or smaller
  // than the feature's patch, on which the items would read beyond the
  // tables.
  template <class Patch>
  void checkPatch(const Patch& patchA, const char* functionA) const {
    patchA.checkTables(functionA);
    if (patchWidthE > patchA.width() || patchHeightE > patchA.height()) {
      throw ert_Error("%s:\npatch of %i x %i is smaller than the feature's %i x %i", functionA,
                      patchA.width(), patchA.height(), patchWidthE, patchHeightE);
    }
  }

  // Raises ert_Error naming functionA when fewer than stagesA rejection
  // thresholds (or acceptance thresholds, when given) are there: a feature
  // changed by hand after its integrity test.
  void checkThresholds(int32 stagesA, const ebs_FloatArr* accThrArrA,
                       const char* functionA) const {
    if (stagesA > rejThrArrE.size()) {
      throw ert_Error("%s:\n%i stages but %i rejection thresholds", functionA, stagesA,
                      rejThrArrE.size());
    }
    if (accThrArrA != nullptr && stagesA > accThrArrA->size()) {
      throw ert_Error("%s:\n%i stages but %i acceptance thresholds", functionA, stagesA,
                      accThrArrA->size());
    }
  }

  // The number of items of stage iA, whose first item is nextA, after the
  // test that they are there.
  int32 stageItems(int32 iA, int32 nextA, const char* functionA) const {
    int32 size = stageSize(iA);
    if (size > itemsE.size() - nextA) {
      throw ert_Error("%s:\nstage %i reaches beyond the %i items", functionA, iA, itemsE.size());
    }
    return size;
  }

  // The stage walk of the features whose items each add a float
  // contribution (contributionA(item)) to the running activity: stages 0 ..
  // stagesA - 1 in turn, item by item; a stage whose rejection threshold
  // exceeds the activity ends the walk with -1; otherwise its margin is
  // added to the confidence and, with acceptance thresholds, an activity
  // above the stage's acceptance threshold ends the walk with +1 (the stage
  // not counted as passed). Returns 0 when all stages pass; passedA is the
  // number of stages passed.
  template <class Contribution>
  int32 walkStages(int32 stagesA, Contribution contributionA, const ebs_FloatArr* accThrArrA,
                   float& activityA, float& confidenceA, int32& passedA,
                   const char* functionA) const {
    checkThresholds(stagesA, accThrArrA, functionA);
    int32 next = 0;
    for (passedA = 0; passedA < stagesA; ++passedA) {
      int32 size = stageItems(passedA, next, functionA);
      for (int32 j = 0; j < size; ++j) activityA += contributionA(itemsE[next + j]);
      next += size;
      float thr = rejThrArrE[passedA];
      if (thr > activityA) return -1;
      confidenceA += activityA - thr;
      if (accThrArrA != nullptr && activityA > (*accThrArrA)[passedA]) return 1;
    }
    return 0;
  }

  // The opinion bookkeeping of the quad and wave features around
  // walkStages: the evaluated stages are added to stages, the stages passed
  // to stage; activity and confidence continue from the opinion's. Without
  // acceptance thresholds the status is 0 exactly when every evaluated
  // stage passed (so -1 for a negative count); with them it is the walk's.
  template <class Opinion, class Contribution>
  int32 evaluateOpinion(Opinion& opinionA, Contribution contributionA,
                        const ebs_FloatArr* accThrArrA, const char* functionA) const {
    int32 n = evaluatedStages();
    float activity = opinionA.activityE;
    float confidence = opinionA.confidenceE;
    int32 passed = 0;
    int32 status =
        walkStages(n, contributionA, accThrArrA, activity, confidence, passed, functionA);
    if (accThrArrA == nullptr) status = passed == n ? 0 : -1;
    opinionA.stagesE += static_cast<uint32>(n);
    opinionA.stageE += static_cast<uint32>(passed);
    opinionA.activityE = activity;
    opinionA.confidenceE = confidence;
    opinionA.statusE = status;
    return status;
  }

  // The contributions of all items of the first stagesA stages, from 0 and
  // without thresholds.
  template <class Contribution>
  float sumStages(int32 stagesA, Contribution contributionA, const char* functionA) const {
    float activity = 0.0f;
    int32 next = 0;
    for (int32 i = 0; i < stagesA; ++i) {
      int32 size = stageItems(i, next, functionA);
      for (int32 j = 0; j < size; ++j) activity += contributionA(itemsE[next + j]);
      next += size;
    }
    return activity;
  }

  // Reads as many items as the stages hold. The array grows with the items
  // actually read, so a count larger than the data fails at the end of the
  // data instead of allocating for it.
  void readItems(esm_InStream& inA, const char* functionA) {
    int64 count = itemsOfStages();
    if (count > INT32_MAX) inA.parseError("%s:\n%lli items are too many", functionA,
                                          static_cast<long long>(count));
    int32 n = static_cast<int32>(count);
    itemsE.size(0, false);
    for (int32 i = 0; i < n; ++i) {
      if (i == itemsE.allocatedSize()) {
        int64 grown = 2 * static_cast<int64>(i);
        if (grown < 64) grown = 64;
        if (grown > n) grown = n;
        itemsE.size(static_cast<int32>(grown), true);
      }
      itemsE.size(i + 1, true);
      itemsE[i].read(inA);
    }
  }

  void writeItems(esm_OutStream& outA) const {
    for (int32 i = 0; i < itemsE.size(); ++i) {
      itemsE[i].write(outA);
      if (outA.ascii()) outA.write('\n');
    }
  }

  // A quarter turn (clockwise for 90, counter-clockwise for -90) of every
  // item (moveA(item, vlf_ROTATE_RIGHT, patch height) or moveA(item,
  // vlf_ROTATE_LEFT, patch width)), the patch size and the pose.
  template <class Move>
  void quarterTurn(bool clockwiseA, Move moveA) {
    for (int32 i = 0; i < itemsE.size(); ++i) {
      if (clockwiseA) {
        moveA(itemsE[i], vlf_ROTATE_RIGHT, patchHeightE);
      } else {
        moveA(itemsE[i], vlf_ROTATE_LEFT, patchWidthE);
      }
    }
    int32 width = patchWidthE;
    patchWidthE = patchHeightE;
    patchHeightE = width;
    specsE.rotate(clockwiseA ? 90.0f : -90.0f);
  }

  // The turns of roll(angleA): 0 none, 90 or -270 one clockwise, -90 or 270
  // one counter-clockwise, 180 or -180 two clockwise. Another angle raises
  // ert_Error naming functionA, and nothing changes.
  template <class Move = vlf_MoveItem>
  void roll(float angleA, const char* functionA, Move moveA = Move()) {
    if (angleA == 0.0f) return;
    if (angleA == 90.0f || angleA == -270.0f) {
      quarterTurn(true, moveA);
    } else if (angleA == -90.0f || angleA == 270.0f) {
      quarterTurn(false, moveA);
    } else if (angleA == 180.0f || angleA == -180.0f) {
      quarterTurn(true, moveA);
      quarterTurn(true, moveA);
    } else {
      throw ert_Error("%s:\nangleA must be multiple of 90 within range -270, ..., 270",
                      functionA);
    }
  }

  // 0 mirrors every item left-right (moveA(item, vlf_MIRROR_X, patch
  // width)), 90 upside-down (vlf_MIRROR_Y, patch height), then the pose;
  // another angle raises ert_Error naming functionA, and nothing changes.
  template <class Move = vlf_MoveItem>
  void mirror(float angleA, const char* functionA, Move moveA = Move()) {
    if (angleA != 0.0f && angleA != 90.0f) {
      throw ert_Error("%s:\nonly angle values 0, 90 are allowed", functionA);
    }
    for (int32 i = 0; i < itemsE.size(); ++i) {
      if (angleA == 0.0f) {
        moveA(itemsE[i], vlf_MIRROR_X, patchWidthE);
      } else {
        moveA(itemsE[i], vlf_MIRROR_Y, patchHeightE);
      }
    }
    if (angleA == 0.0f) {
      specsE.mirrorX();
    } else {
      specsE.mirrorY();
    }
  }

  int32 patchWidthE;
  int32 patchHeightE;
  ebs_ShortArr stageSizeArrE;
  ebs_FloatArr rejThrArrE;
  ebs_FloatArr fprArrE;
  Specs specsE;
  int32 activeStagesE;
  ert_TmplArr<Item> itemsE;
};

// The interface operations that every compact feature answers from its
// container. Base is the module's feature interface (vlf_Feature or
// vcf_Feature), Specs its pose record.
template <class Base, class Item, class Specs>
class vlf_CompactFeatureT : public Base {
 public:
  vlf_CompactFeatureT() : minVarianceE(0.0f) {}
  // The data are copied by the feature's own assignment.
  vlf_CompactFeatureT(const vlf_CompactFeatureT& featureA)
      : ert_RefCounter(), Base(featureA), minVarianceE(0.0f) {}

  int32 atoms() const override { return dataE.atoms(); }
  int32 stages() const override { return dataE.stages(); }
  int32 activeStages() const override { return dataE.activeStagesE; }
  const Specs& specs() const override { return dataE.specsE; }
  int32 patchWidth() const override { return dataE.patchWidthE; }
  int32 patchHeight() const override { return dataE.patchHeightE; }
  void specs(const Specs& specsA) override { dataE.specsE = specsA; }
  // At most the number of stages; a negative count is kept.
  void activeStages(int32 stagesA) override { dataE.activeStages(stagesA); }
  void resetActiveStages() override { dataE.resetActiveStages(); }

  // Patch size, min variance and active stages 0; the arrays and the specs
  // stay.
  void rawInit() {
    dataE.patchWidthE = 0;
    dataE.patchHeightE = 0;
    minVarianceE = 0.0f;
    dataE.activeStagesE = 0;
  }

  // Every compact feature's flatness floor of the variance (per patch for
  // the rectangle features, per item for the quad and wave features).
  float minVarianceE;
  vlf_CompactContainer<Item, Specs> dataE;

 protected:
  // Copies min variance and the data.
  void assignCompact(const vlf_CompactFeatureT& featureA) {
    minVarianceE = featureA.minVarianceE;
    dataE = featureA.dataE;
  }
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_COMPACT_CONTAINER_H_
