// The container the compact cascade features share: patch size, the number
// of items of each stage, the stage rejection thresholds, the stored
// false-positive rates, the pose, the number of active stages and the items
// of all stages in stage order.
//
// Item is the feature's item class: it reads and writes itself and offers
// inside(patchWidth, patchHeight), checkIntegrity(patchWidth, patchHeight),
// rotateRight(patchHeight), rotateLeft(patchWidth), mirrorX(patchWidth) and
// mirrorY(patchHeight).
#ifndef VISION_ZENDRIK_LEGACY_VLF_COMPACT_CONTAINER_H_
#define VISION_ZENDRIK_LEGACY_VLF_COMPACT_CONTAINER_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/ShortArr.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"
#include "vision/zendrik_legacy/vlf/Specs.h"

template <class Item>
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

  // Every item inside the patch, then the stage count tests: at most as
  // many active stages as stages, a threshold for every stage, and as many
  // items as the stages hold. The errors name functionA.
  void checkIntegrity(const char* functionA) const {
    for (int32 i = 0; i < itemsE.size(); ++i) itemsE[i].checkIntegrity(patchWidthE, patchHeightE);
    if (activeStagesE > stages()) {
      throw ert_Error("%s:\nactiveStagesE > stageSizeArrE.size()", functionA);
    }
    if (rejThrArrE.size() < stages()) {
      throw ert_Error("%s:\nrejThrArrE.size() = %i < stageSizeArrE.size() = %i", functionA,
                      rejThrArrE.size(), stages());
    }
    if (itemsOfStages() != itemsE.size()) {
      throw ert_Error("%s:\nthe stages hold %lli items, the item array %i", functionA,
                      static_cast<long long>(itemsOfStages()), itemsE.size());
    }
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
  // item, the patch size and the pose.
  void quarterTurn(bool clockwiseA) {
    for (int32 i = 0; i < itemsE.size(); ++i) {
      if (clockwiseA) {
        itemsE[i].rotateRight(patchHeightE);
      } else {
        itemsE[i].rotateLeft(patchWidthE);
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
  void roll(float angleA, const char* functionA) {
    if (angleA == 0.0f) return;
    if (angleA == 90.0f || angleA == -270.0f) {
      quarterTurn(true);
    } else if (angleA == -90.0f || angleA == 270.0f) {
      quarterTurn(false);
    } else if (angleA == 180.0f || angleA == -180.0f) {
      quarterTurn(true);
      quarterTurn(true);
    } else {
      throw ert_Error("%s:\nangleA must be multiple of 90 within range -270, ..., 270",
                      functionA);
    }
  }

  // 0 mirrors every item left-right, 90 upside-down, then the pose; another
  // angle raises ert_Error naming functionA, and nothing changes.
  void mirror(float angleA, const char* functionA) {
    if (angleA != 0.0f && angleA != 90.0f) {
      throw ert_Error("%s:\nonly angle values 0, 90 are allowed", functionA);
    }
    for (int32 i = 0; i < itemsE.size(); ++i) {
      if (angleA == 0.0f) {
        itemsE[i].mirrorX(patchWidthE);
      } else {
        itemsE[i].mirrorY(patchHeightE);
      }
    }
    specsE.mirror(angleA);
  }

  int32 patchWidthE;
  int32 patchHeightE;
  ebs_ShortArr stageSizeArrE;
  ebs_FloatArr rejThrArrE;
  ebs_FloatArr fprArrE;
  vlf_Specs specsE;
  int32 activeStagesE;
  ert_TmplArr<Item> itemsE;
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_COMPACT_CONTAINER_H_
