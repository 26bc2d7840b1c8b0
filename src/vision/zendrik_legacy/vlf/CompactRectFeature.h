// vlf_CompactRectFeature (class id 0x425007): the gray cascade feature built
// from integer rectangle items. Each item (vlf_CompactRectData) computes one
// of 19 fixed rectangle patterns on the patch's integral table, scales the
// sum by the patch's inverse standard deviation in fixed point, maps it to
// one of 16 bins and looks up a small signed activation; a stage sums its
// items' activations, and the running sum over the stages meets each
// stage's rejection threshold.
//
// Patterns (cells of w x h pixels from the item's corner, weights row by
// row): 0 "+1 -1", 1 "+1 -2 +1", 2 "+1 -1 -1 +1" (one row); 3, 4, 5 the same
// as one column; 6 "+1 +1 +1 / +1 -8 +1 / +1 +1 +1"; 7 "+1 -1 / -1 +1";
// 8 "+1 -3 / +1 +1"; 9 "+1 +1 / +1 -3"; 10 "+1 +1 / -3 +1"; 11 "-3 +1 / +1 +1";
// 12 "+1 -5 +1 / +1 +1 +1"; 13 "+1 +1 +1 / +1 -5 +1"; 14 "+1 +1 / +1 -5 / +1 +1";
// 15 "+1 +1 / -5 +1 / +1 +1"; 16 "+1 -1 +1 / -1 +1 -1"; 17 "+1 -1 / -1 +1 / +1 -1";
// 18 "+1".
//
// Item record (no class header, no version): text "x = ", "y = ", "w = ",
// "h = ", "type = " on one line; "arg offset = ", "arg weight = " on the
// next; "act arr = (" sixteen values separated by "," and ")"; "act shift = ";
// binary x, y, w, h, type (bytes), arg offset (int32), arg weight (uint16),
// the sixteen activation bytes and act shift.
//
// Feature record (version 1.01, number only): "patch width =     ",
// "patch height =    ", "inv area =        ", "ground variance = ",
// "min variance =    ", "stage size arr =  ", "rej thr arr =     ",
// "fpr arr = ", "specs =   ", "active stages = ", one field a line, then
// every item followed by a line feed; binary the same values. Version 1.00
// has no ground variance. Reading ends with checkIntegrity().
#ifndef VISION_ZENDRIK_LEGACY_VLF_COMPACT_RECT_FEATURE_H_
#define VISION_ZENDRIK_LEGACY_VLF_COMPACT_RECT_FEATURE_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/ShortArr.h"
#include "vision/zendrik_legacy/vlf/CompactContainer.h"
#include "vision/zendrik_legacy/vlf/Feature.h"
#include "vision/zendrik_legacy/vlf/Opinion.h"
#include "vision/zendrik_legacy/vlf/Patch.h"
#include "vision/zendrik_legacy/vlf/Specs.h"

class vlf_CompactRectData {
 public:
  vlf_CompactRectData() { rawInit(); }
  vlf_CompactRectData(const vlf_CompactRectData& dataA) { *this = dataA; }
  virtual ~vlf_CompactRectData() {}

  virtual vlf_CompactRectData& operator=(const vlf_CompactRectData& dataA);
  // The row 0x425006 of the gray class table (a record, not an object).
  virtual const ebs_ClassId& pid() const;
  virtual esm_OutStream& write(esm_OutStream& outA) const;
  virtual esm_InStream& read(esm_InStream& inA);

  // Every field 0.
  void rawInit();
  // Width and height of the pattern's extent; a type above 18 raises.
  int32 extentWidth() const;
  int32 extentHeight() const;
  // Whether the extent lies inside the patch; a type above 18 raises.
  bool inside(int32 patchWidthA, int32 patchHeightA) const;
  void checkIntegrity(int32 patchWidthA, int32 patchHeightA) const;
  // Places a pattern (positions truncated to 8 bits) with weight 1, offset 0
  // and no activation; false for a type above 18, a zero width or height,
  // or an extent outside the patch.
  bool create(int32 patchWidthA, int32 patchHeightA, int32 xA, int32 yA, int32 wA, int32 hA,
              uint32 typeA);
  // arg weight = min(round(wgtA * (16384 / extent area)), 65535) and arg
  // offset = round(offsA * 2^24) (ties to even). A type above 18 or an item
  // without width or height raises.
  void setWgtOffs(float wgtA, float offsA);
  // Quantises sixteen activations into act arr and act shift; another count
  // raises.
  void actArr(const ebs_FloatArr& actArrA);
  // The item whose activation for a pattern sum s is this one's for -s.
  void invert();
  // The pattern sum times arg weight (32-bit wrap-around), 0 for a type
  // above 18; integralA is the patch's top-left table entry.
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
  // pattern becomes the negative of the new type are inverted. A type above
  // 18 raises.
  void rotateRight(int32 patchHeightA);
  void rotateLeft(int32 patchWidthA);
  void mirrorX(int32 patchWidthA);
  void mirrorY(int32 patchHeightA);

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
  // Applies a type map and its inversion flags.
  void turn(const uint8* typeMapA, const bool* invertA);
};

class vlf_CompactRectFeature : public vlf_Feature {
 public:
  vlf_CompactRectFeature() { rawInit(); }
  vlf_CompactRectFeature(const vlf_CompactRectFeature& featureA);
  explicit vlf_CompactRectFeature(const ebs_Object& objectA);
  ~vlf_CompactRectFeature() override {}

  // Accepts vlf_CompactRectFeature and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using vlf_Feature::operator==;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  vlf_Feature& operator=(const vlf_Feature& featureA) override;
  int32 atoms() const override { return dataE.atoms(); }
  int32 stages() const override { return dataE.stages(); }
  int32 activeStages() const override { return dataE.activeStagesE; }
  const vlf_Specs& specs() const override { return dataE.specsE; }
  int32 patchWidth() const override { return dataE.patchWidthE; }
  int32 patchHeight() const override { return dataE.patchHeightE; }
  void specs(const vlf_Specs& specsA) override { dataE.specsE = specsA; }
  void activeStages(int32 stagesA) override { dataE.activeStages(stagesA); }
  void resetActiveStages() override { dataE.resetActiveStages(); }
  // Every item inside the patch; at most as many active stages as stages; a
  // rejection threshold for every stage; the items the stages hold.
  void checkIntegrity() const override;
  // The sum of all active stages, the variance raised to min variance (a
  // patch whose variance stays at or below 0 gets normaliser 0).
  float activity(const vlf_Patch& patchA) const override;
  // The stage loop on the caller's opinion; a patch whose variance is below
  // min variance, or not positive, is rejected at once (status -1, nothing
  // else changed).
  int32 evaluate(const vlf_Patch& patchA, vlf_Opinion& opinionA) const override;
  // The decision alone: -1 for a flat patch or a failed stage, else 0.
  int32 evaluate(const vlf_Patch& patchA) const override;
  // The same with the normaliser from the given inverse deviation and no
  // flatness test.
  int32 evaluate(const vlf_Patch& patchA, float invDevA) const override;
  int32 evaluate(const vlf_Patch& patchA, float invDevA, vlf_Opinion& opinionA) const override;
  // Multiples of 90 from -270 to 270; other angles raise.
  void roll(float angleA) override;
  // 0 left-right, 90 upside-down; other angles raise.
  void mirror(float angleA) override;

  virtual vlf_CompactRectFeature& operator=(const vlf_CompactRectFeature& featureA);

  // Patch size, the three float fields and active stages 0.
  void rawInit();

  float invAreaE;
  float groundVarianceE;
  float minVarianceE;
  vlf_CompactContainer<vlf_CompactRectData> dataE;

 private:
  // Raises ert_Error for a patch without tables or smaller than the
  // feature's patch.
  void checkPatch(const vlf_Patch& patchA) const;
  // The normaliser of the patch (16384 / sqrt(var) rounded), with var
  // floored at floorA; false for a patch whose variance is below floorA or
  // not positive (when rejectA), the normaliser then 0.
  bool normaliser(const vlf_Patch& patchA, bool rejectA, int32& normA) const;
  // Runs stages from 0 while they pass (all of them, no thresholds, when
  // thresholdsA is false) and returns the number passed; activityA and
  // confidenceA accumulate.
  int32 stageLoop(const vlf_Patch& patchA, int32 normA, int32 stagesA, bool thresholdsA,
                  float& activityA, float& confidenceA) const;
  // The number of stages evaluated: the active stages, at most the stages.
  int32 evaluatedStages() const;
  int32 evaluateWithNorm(const vlf_Patch& patchA, int32 normA, vlf_Opinion& opinionA) const;
  int32 decideWithNorm(const vlf_Patch& patchA, int32 normA) const;
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_COMPACT_RECT_FEATURE_H_
