// The rectangle items and the rectangle cascade that the gray
// (vlf_CompactRectFeature) and colour (vcf_RectFeature) compact rectangle
// features share.
//
// An item places one of 19 rectangle patterns (cells of w x h pixels from
// its corner, a weight per cell) on one channel of a patch's integral table,
// scales the pattern sum by the patch's inverse standard deviation in fixed
// point, maps it to one of 16 bins and looks up a small signed activation.
// Its type is the pattern (gray), or pattern * 4 + channel (colour, four
// interleaved channels per table entry).
//
// Kind describes the item class: kColorBits (0 gray, 2 colour), the
// signatures its errors name (kInside, kSetWgtOffs, kCheckIntegrity,
// kActArr, kRotateRight, kRotateLeft, kMirrorX, kMirrorY) and kEmptyCells,
// whether checkIntegrity refuses an item without width or height.
//
// The member definitions are in RectCellsImpl.h; each module instantiates
// its own kind.
#ifndef VISION_ZENDRIK_LEGACY_VLF_RECT_CELLS_H_
#define VISION_ZENDRIK_LEGACY_VLF_RECT_CELLS_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/esm/InStream.h"
#include "vision/zendrik_legacy/esm/OutStream.h"
#include "vision/zendrik_legacy/vlf/CompactContainer.h"

template <class Kind>
class vlf_RectCells {
 public:
  static constexpr int kColorBits = Kind::kColorBits;
  // Patterns (19) times channels.
  static constexpr uint32 kTypes = 19u << Kind::kColorBits;

  // The pattern 0 .. 18 and the channel of the item's type.
  uint32 shape() const { return static_cast<uint32>(typeE) >> Kind::kColorBits; }
  uint32 channel() const { return typeE & ((1u << Kind::kColorBits) - 1u); }

  // Every field 0.
  void rawInit();
  // Width and height of the pattern's extent; a type above the last raises.
  int32 extentWidth() const;
  int32 extentHeight() const;
  // Whether the extent lies inside the patch; a type above the last raises.
  bool inside(int32 patchWidthA, int32 patchHeightA) const;
  void checkIntegrity(int32 patchWidthA, int32 patchHeightA) const;
  // Places a pattern (positions truncated to 8 bits) with weight 1, offset 0
  // and no activation; false for a type above the last, a zero width or
  // height, or an extent outside the patch.
  bool create(int32 patchWidthA, int32 patchHeightA, int32 xA, int32 yA, int32 wA, int32 hA,
              uint32 typeA);
  // arg weight = min(round(wgtA * (16384 / extent area)), 65535) and arg
  // offset = round(offsA * 2^24) (ties to even). A type above the last or an
  // item without width or height raises.
  void setWgtOffs(float wgtA, float offsA);
  // Quantises sixteen activations into act arr and act shift; another count
  // raises.
  void actArr(const ebs_FloatArr& actArrA);
  // The item whose activation for a pattern sum s is this one's for -s.
  void invert();
  // The pattern sum on the item's channel times arg weight (32-bit
  // wrap-around), 0 for a type above the last; integralA is the patch's
  // top-left table entry (channel 0).
  int32 response(const uint32* integralA, uint32 intWidthA) const;
  // The activation for a patch with normaliser normA.
  int32 activation(int32 normA, const uint32* integralA, uint32 intWidthA) const {
    uint32 a = static_cast<uint32>(normA) * static_cast<uint32>(response(integralA, intWidthA)) +
               static_cast<uint32>(argOffsetE);
    int32 bin = static_cast<int32>(a) >> 24;
    if (bin < 0) bin = 0;
    if (bin > 15) bin = 15;
    if (actShiftE >= 32) return 0;
    return static_cast<int32>(static_cast<uint32>(static_cast<int32>(actArrE[bin])) << actShiftE);
  }
  // Re-placed for a patch turned by a quarter turn or mirrored; items whose
  // pattern becomes the negative of the new one are inverted; the channel
  // stays. A type above the last raises.
  void rotateRight(int32 patchHeightA);
  void rotateLeft(int32 patchWidthA);
  void mirrorX(int32 patchWidthA);
  void mirrorY(int32 patchHeightA);

  // The record lines from "arg offset" on: text "\narg offset = ", " arg
  // weight = ", "\nact arr = (" sixteen values ")\nact shift = " and a line
  // feed; binary the int32, the uint16, sixteen bytes and one byte.
  void writeWeights(esm_OutStream& outA) const;
  void readWeights(esm_InStream& inA);

  uint8 xE;
  uint8 yE;
  uint8 wE;
  uint8 hE;
  uint8 typeE;
  uint8 actShiftE;
  uint16 argWeightE;
  int8 actArrE[16];
  int32 argOffsetE;

 private:
  // Raises "unhandled type" naming functionA for a type above the last.
  void checkMovable(const char* functionA) const;
  // The new pattern after a move, inverting the item when it must.
  void turn(vlf_ItemMove moveA);
};

// The cascade of a compact rectangle feature: one normaliser per patch
// (16384 / standard deviation, rounded), the integer activations of each
// stage summed and added to the running activity, which meets each stage's
// rejection threshold.
//
// Types describes the feature class: Feature (its interface), Item, Specs,
// Patch and Opinion, kDoubleStages (the gray feature adds each stage total
// to the running activity in double precision and rounds once, the colour
// one in single precision) and the signatures its errors name (kEvaluate,
// kCheckIntegrity, kRoll, kMirror).
template <class Types>
class vlf_RectCascade
    : public vlf_CompactFeatureT<typename Types::Feature, typename Types::Item,
                                 typename Types::Specs> {
 public:
  using Patch = typename Types::Patch;
  using Opinion = typename Types::Opinion;

  vlf_RectCascade() : invAreaE(0.0f), groundVarianceE(0.0f) {}
  vlf_RectCascade(const vlf_RectCascade& cascadeA);

  // Every item's test; at most as many active stages as stages; a
  // rejection threshold for every stage; the items the stages hold.
  void checkIntegrity() const override;
  // Multiples of 90 from -270 to 270; other angles raise.
  void roll(float angleA) override;
  // 0 left-right, 90 upside-down; other angles raise.
  void mirror(float angleA) override;

  // The sum of all active stages (all stages for a negative count), the
  // variance raised to min variance (a patch whose variance stays at or
  // below 0 gets normaliser 0).
  float activity(const Patch& patchA) const override;
  // The stage loop on the caller's opinion; a patch whose variance is below
  // min variance, or not positive, is rejected at once (status -1, nothing
  // else changed).
  int32 evaluate(const Patch& patchA, Opinion& opinionA) const override;
  // The decision alone: -1 for a flat patch or a failed stage, else 0.
  int32 evaluate(const Patch& patchA) const override;
  // The same with the normaliser from the given inverse deviation and no
  // flatness test.
  int32 evaluate(const Patch& patchA, float invDevA) const override;
  int32 evaluate(const Patch& patchA, float invDevA, Opinion& opinionA) const override;

  // Patch size, the three float fields and active stages 0.
  void rawInit();

  float invAreaE;
  // Added to the patch variance (the colour feature has none: 0).
  float groundVarianceE;

 protected:
  // Copies the float fields and the data.
  void assignCascade(const vlf_RectCascade& cascadeA);

 private:
  // The normaliser of the patch (16384 / sqrt(var) rounded), with var
  // floored at min variance; false for a patch whose variance is below min
  // variance or not positive (when rejectA), the normaliser then 0.
  bool normaliser(const Patch& patchA, bool rejectA, int32& normA) const;
  // Runs stages from 0 while they pass (all of them, no thresholds, when
  // thresholdsA is false) and returns the number passed; activityA and
  // confidenceA accumulate.
  int32 stageLoop(const Patch& patchA, int32 normA, int32 stagesA, bool thresholdsA,
                  float& activityA, float& confidenceA) const;
  int32 evaluateWithNorm(const Patch& patchA, int32 normA, Opinion& opinionA) const;
  int32 decideWithNorm(const Patch& patchA, int32 normA) const;
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_RECT_CELLS_H_
