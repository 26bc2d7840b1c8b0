// vpf_RectFeature (class id 0x41C009): a boosted set of rectangle weak
// classifiers on a W x H patch. Each weak classifier sums a few weighted
// rectangle sums of the patch, scales the sum by the window's inverse
// standard deviation, subtracts its threshold, rounds the result to a bin
// of its own T-entry table and contributes the table value. Without
// rejection values the activity is the sum of the contributions; with them
// the classifiers form stages (a stage closes after a classifier whose
// rejection value is above -1e20) that reject a window once the running sum
// falls below a stage threshold (activity -1 / (stage + 1)).
//
// Rectangles are given by the indices of their top-left, top-right,
// bottom-left and bottom-right corners in a (W + 1)-wide integral patch.
//
// Record (version 1.01, number only): "patch width =  ", "patch height = ",
// "tbl size =     " (int32), "idx arr =      ", "cnt arr =      " (short
// arrays), "wgt arr =      ", "thr arr =      ", "act arr =      ",
// "rej arr =      " (float arrays), "prp trn fpr = ", "prp trn fnr = ",
// "prp tst fpr = ", "prp tst fnr = " (floats, from version 1.01), one a
// line; binary the same values. A record whose sizes do not fit together
// (corner, weight, threshold and table counts; corners outside the patch;
// a table of no entries; a rejection array neither empty nor closed) is
// refused.
#ifndef VISION_ZENDRIK_LEGACY_VPF_RECT_FEATURE_H_
#define VISION_ZENDRIK_LEGACY_VPF_RECT_FEATURE_H_

#include <vector>

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/ShortArr.h"
#include "vision/zendrik_legacy/vpf/Feature.h"

// Fills the (widthA + 1) x (heightA + 1) integral patch outA (row 0 and
// column 0 zero) from widthA x heightA pixels whose rows lie strideA bytes
// apart (uint32 sums).
void vpf_createIntegralPatch(const uint8* dataA, int32 strideA, int32 widthA, int32 heightA,
                             uint32* outA);

// Whether a rejection value closes a stage (above -1e20 in double
// precision).
inline bool vpf_closesStage(float rejectionA) { return static_cast<double>(rejectionA) > -1e20; }

class vpf_RectFeature : public vpf_Feature {
 public:
  vpf_RectFeature();
  vpf_RectFeature(const vpf_RectFeature& featureA);
  explicit vpf_RectFeature(const ebs_Object& objectA);
  ~vpf_RectFeature() override {}

  // Accepts vpf_RectFeature and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using vpf_Feature::operator==;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  vpf_Feature& operator=(const vpf_Feature& featureA) override;
  int32 patchWidth() const override { return widthE; }
  int32 patchHeight() const override { return heightE; }
  // On a window of a summed-area table with row step iWidthA: the stages'
  // mean margin with rejection values (-1 / (s + 1) for a rejection in
  // stage s), the summed contributions without.
  float activity(const uint32* iPatchA, int32 iWidthA, float invDevA) const override;
  // On a byte patch: its integral patch through the integral-patch form.
  float activity(const uint8* patchA, int32 imageWidthA, float avgA,
                 float invDevA) const override;
  using vpf_Feature::activity;
  // Quarter turns and mirrors of the corners; weights, thresholds and
  // tables stay.
  void rotateRight90() override;
  void rotateLeft90() override;
  void mirrorX() override;
  void mirrorY() override;

  virtual vpf_RectFeature& operator=(const vpf_RectFeature& featureA);
  // On a (W + 1)-wide integral patch of the patch: with rejection values
  // every classifier meets its own (-1 / (j + 1) for a rejection after
  // classifier j) and the result is (A - last rejection value) / N.
  virtual float activity(const uint32* patchA, float invDevA) const;

  // Editing (features without rejection values; a feature with them is
  // refused). The patch size and table size.
  void init(int32 widthA, int32 heightA, int32 tableSizeA);
  // Appends a weak classifier of rectsA rectangles: 4 rectsA corners (inside
  // the patch), rectsA weights, its threshold and T table values.
  void add(int32 rectsA, const ebs_ShortArr& idxArrA, const ebs_FloatArr& wgtArrA, float thrA,
           const ebs_FloatArr& actArrA);
  // Removes weak classifier indexA.
  void remove(int32 indexA);
  // The first sizeA weak classifiers of featureA, with their rejection
  // values if it has any.
  void subFeature(const vpf_RectFeature& featureA, int32 sizeA);
  // Weak classifier indexA of featureA alone.
  void singleFeature(const vpf_RectFeature& featureA, int32 indexA);

  // Raises ert_Error naming functionA when the fields do not fit together.
  void checkIntegrity(const char* functionA) const;

  int32 size() const { return cntArrE.size(); }
  int32 tableSize() const { return tableSizeE; }
  const ebs_ShortArr& idxArr() const { return idxArrE; }
  const ebs_ShortArr& cntArr() const { return cntArrE; }
  const ebs_FloatArr& wgtArr() const { return wgtArrE; }
  const ebs_FloatArr& thrArr() const { return thrArrE; }
  const ebs_FloatArr& actArr() const { return actArrE; }
  const ebs_FloatArr& rejArr() const { return rejArrE; }

 private:
  // The contribution of classifier jA for the value xA.
  float contribution(int32 jA, float xA) const;
  // Forgets the corner table and the stages (rebuilt on demand).
  void changed();
  void buildStages() const;
  // Copies classifiers [firstA, firstA + countA) of featureA.
  void copyClassifiers(const vpf_RectFeature& featureA, int32 firstA, int32 countA);

  int32 widthE;
  int32 heightE;
  int32 tableSizeE;
  ebs_ShortArr idxArrE;
  ebs_ShortArr cntArrE;
  ebs_FloatArr wgtArrE;
  ebs_FloatArr thrArrE;
  ebs_FloatArr actArrE;
  ebs_FloatArr rejArrE;
  float trainFprE;
  float trainFnrE;
  float testFprE;
  float testFnrE;

  mutable std::vector<int32> cornersE;  // corners at the row stride below
  mutable int32 cornerStrideE;          // -1: no table yet
  mutable std::vector<int32> stageSizesE;
  mutable std::vector<float> stageThrE;
  mutable bool stagesBuiltE;
  mutable std::vector<uint32> scratchE;
};

#endif  // VISION_ZENDRIK_LEGACY_VPF_RECT_FEATURE_H_
