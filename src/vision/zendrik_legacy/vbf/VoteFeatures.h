// Bit features that vote with a list of weak elements: each element counts
// the bits in which part of the patch differs from its pattern and adds its
// coefficient when the count is within its threshold, else subtracts it.
//
// - vbf_CoverFeature (0x416017): whole-patch patterns ("ptn arr", w words
//   each) with (threshold, coefficient) int16 pairs ("tfc arr"); the int32
//   vote times the activity factor.
// - vbf_FullFeature (0x416007): per element a masked whole-patch pattern
//   ("mp arr", mask and pattern word per column), an int16 threshold ("thr
//   arr") and a float coefficient ("ffc arr", one per element); the float
//   vote itself, without a factor.
// - vbf_Loose1x8Feature (0x416014) and vbf_Loose2x4Feature (0x416015):
//   cells anywhere in the patch, three int16 per element in "data":
//   position (low byte x, high byte y: the cell's top row), pattern entry
//   (low byte the pattern, high byte the threshold; 8 or more always
//   passes) and coefficient. A 1x8 cell is column x, rows y..y+7; a 2x4 cell
//   columns x and x+1, rows y..y+3 (pattern bits 0..3 the left column).
//   Rows beyond 31 read as 0.
//
// Records are version 1.00. Reading refuses pattern arrays shorter than the
// elements need, a loose "data" that is not whole elements, and loose cells
// whose columns leave the patch or whose row lies beyond 31.
#ifndef VISION_ZENDRIK_LEGACY_VBF_VOTE_FEATURES_H_
#define VISION_ZENDRIK_LEGACY_VBF_VOTE_FEATURES_H_

#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ets/IntVecArr.h"
#include "vision/zendrik_legacy/vbf/PatternFeature.h"

class vbf_CoverFeature : public vbf_PatternFeatureOf<vbf_CoverFeature, 0x17> {
 public:
  VBF_PATTERN_FEATURE_CONSTRUCTORS(vbf_CoverFeature)
  float activity(const uint32* patchA) const override;

  // The patterns (w words each) with thresholds and coefficients, one per
  // pattern; the coefficients are normalised to an absolute sum of 1 and
  // scaled to int16 (the factor, the largest magnitude over 32767, becomes
  // the activity factor). The height must be 32 (ert_Error before anything
  // is stored).
  void create(int32 patchWidthA, int32 patchHeightA, const ebs_IntArr& ptnArrA,
              const ebs_ShortArr& thrArrA, const ebs_FloatArr& ffcArrA);

 protected:
  const vbf_RecordLayout& layout() const override;
  void check(const vbf_PatternData& dataA, const char* functionA) const override;
};

class vbf_FullFeature : public vbf_PatternFeatureOf<vbf_FullFeature, 0x07> {
 public:
  VBF_PATTERN_FEATURE_CONSTRUCTORS(vbf_FullFeature)
  float activity(const uint32* patchA) const override;

  // Divides the coefficients by the sum of their magnitudes (all 0 when it
  // is 0).
  void normalize();

 protected:
  const vbf_RecordLayout& layout() const override;
  void check(const vbf_PatternData& dataA, const char* functionA) const override;
};

// The loose cells of one geometry: columnsA 1 (1x8) or 2 (2x4).
template <class Derived, int Row, int Columns>
class vbf_LooseFeatureOf : public vbf_PatternFeatureOf<Derived, Row> {
 public:
  using vbf_PatternFeatureOf<Derived, Row>::operator=;
  float activity(const uint32* patchA) const override;

  // One element per position (x, y below 256) with its pattern byte,
  // threshold byte and coefficient; the coefficients are normalised and
  // scaled to int16 as the cover feature's. The sizes are stored unchecked;
  // arrays shorter than the positions raise ert_Error.
  void create(int32 patchWidthA, int32 patchHeightA, const ets_Int2DVecArr& posArrA,
              const ebs_ByteArr& ptnArrA, const ebs_ByteArr& thrArrA, const ebs_FloatArr& ffcArrA);

 protected:
  const vbf_RecordLayout& layout() const override;
  void check(const vbf_PatternData& dataA, const char* functionA) const override;
};

class vbf_Loose1x8Feature : public vbf_LooseFeatureOf<vbf_Loose1x8Feature, 0x14, 1> {
 public:
  vbf_Loose1x8Feature() {}
  vbf_Loose1x8Feature(const vbf_Loose1x8Feature& featureA)
      : ert_RefCounter(), vbf_LooseFeatureOf(featureA) {}
  explicit vbf_Loose1x8Feature(const ebs_Object& objectA) : vbf_Loose1x8Feature() {
    *this = objectA;
  }
  vbf_Loose1x8Feature& operator=(const vbf_Loose1x8Feature& featureA) {
    vbf_LooseFeatureOf::operator=(featureA);
    return *this;
  }
  using vbf_LooseFeatureOf::operator=;
};

class vbf_Loose2x4Feature : public vbf_LooseFeatureOf<vbf_Loose2x4Feature, 0x15, 2> {
 public:
  vbf_Loose2x4Feature() {}
  vbf_Loose2x4Feature(const vbf_Loose2x4Feature& featureA)
      : ert_RefCounter(), vbf_LooseFeatureOf(featureA) {}
  explicit vbf_Loose2x4Feature(const ebs_Object& objectA) : vbf_Loose2x4Feature() {
    *this = objectA;
  }
  vbf_Loose2x4Feature& operator=(const vbf_Loose2x4Feature& featureA) {
    vbf_LooseFeatureOf::operator=(featureA);
    return *this;
  }
  using vbf_LooseFeatureOf::operator=;
};

#endif  // VISION_ZENDRIK_LEGACY_VBF_VOTE_FEATURES_H_
