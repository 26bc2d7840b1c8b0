// Block-reduced bit features: the patch is first reduced to one bit per
// block of patch bits, then compared with a stored pattern; the score counts
// the differing reduced bits under a mask (L01) or 4-bit weights (L04), so
// lower scores mean closer to the pattern.
//
// - 2x2 reductions (vbf_L01Sum2x2Ftr 0x41600c, vbf_L01Raa2x2Ftr 0x41600d,
//   vbf_L01Roo2x2Ftr 0x41600e, vbf_L01Rao2x2Ftr 0x41600f): each group g of
//   4 columns gives a word whose bit 2m is the block of columns 4g, 4g+1 and
//   rows 2m, 2m+1 and bit 2m+1 the block of columns 4g+2, 4g+3. A block
//   with rows (a0, b0) and (a1, b1) reduces to: Raa all four bits, Rao both
//   bits of a row, Roo any bit, Sum at least two bits. "data arr" holds a
//   pattern and a mask word per group.
// - Compact majority blocks (vbf_L01Cpt4x4Ftr 0x41600b, vbf_L04Cpt4x4Ftr
//   0x41600a, vbf_L04Cpt6x6Ftr 0x416009): the columns are read from x off
//   on, wrapping from the last column to column 0, each shifted up by y off
//   (rows beyond 31 read 0). A 4x4 block is 1 when at least 8 of its 16 bits
//   are set; four consecutive groups of 4 columns fill a block word (block
//   row k of the group with j mod 4 = i at bit 4k + 3 - i), compared with
//   one record per 16 columns: L01 (pattern, mask), L04 (pattern, weight
//   planes 8, 4, 2, 1). A 6x6 block (block column j < 5, block row k < 5)
//   is 1 when at least 19 of its 36 bits are set in block rows 0, 2, 4 and
//   18 in rows 1, 3; it sits at bit 6k + 5 - j of the single block word,
//   compared with the one L04 record.
//
// Records are version 1.00; the compact classes write their four sizes as
// int16. Reading refuses data shorter than the width needs, x off outside
// the columns, y off outside 0..31 and 6x6 patches wider than 32.
#ifndef VISION_ZENDRIK_LEGACY_VBF_BLOCK_FEATURES_H_
#define VISION_ZENDRIK_LEGACY_VBF_BLOCK_FEATURES_H_

#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/vbf/PatternFeature.h"

// The 2x2 reductions of one rule. Bit b of the pattern and mask word of
// group g comes from entry 32g + b of the given arrays (non-zero for 1).
// The height must be 32 and the width a multiple of 4 (ert_Error); the
// activity factor is 1 over the number of non-zero mask entries.
template <class Derived, int Row>
class vbf_Reduced2x2FeatureOf : public vbf_PatternFeatureOf<Derived, Row> {
 public:
  using vbf_PatternFeatureOf<Derived, Row>::operator=;
  float activity(const uint32* patchA) const override;
  void create(int32 patchWidthA, int32 patchHeightA, const ebs_ByteArr& ptnArrA,
              const ebs_IntArr& mskArrA);

 protected:
  const vbf_RecordLayout& layout() const override;
  void check(const vbf_PatternData& dataA, const char* functionA) const override;
};

#define VBF_DECLARE_REDUCED_2X2_FEATURE(ClassA, RowA)                                       \
  class ClassA : public vbf_Reduced2x2FeatureOf<ClassA, RowA> {                             \
   public:                                                                                  \
    ClassA() {}                                                                             \
    ClassA(const ClassA& featureA) : ert_RefCounter(), vbf_Reduced2x2FeatureOf(featureA) {} \
    explicit ClassA(const ebs_Object& objectA) : ClassA() { *this = objectA; }              \
    ClassA& operator=(const ClassA& featureA) {                                             \
      vbf_Reduced2x2FeatureOf::operator=(featureA);                                         \
      return *this;                                                                         \
    }                                                                                       \
    using vbf_Reduced2x2FeatureOf::operator=;                                               \
  }

VBF_DECLARE_REDUCED_2X2_FEATURE(vbf_L01Sum2x2Ftr, 0x0C);
VBF_DECLARE_REDUCED_2X2_FEATURE(vbf_L01Raa2x2Ftr, 0x0D);
VBF_DECLARE_REDUCED_2X2_FEATURE(vbf_L01Roo2x2Ftr, 0x0E);
VBF_DECLARE_REDUCED_2X2_FEATURE(vbf_L01Rao2x2Ftr, 0x0F);

// Entry i of the pattern (and mask) goes to bit i mod 32 of record i/32;
// 2 floor(w/16) words, one more when w is not a multiple of 16. The factor
// is 1 over the number of non-zero mask entries.
class vbf_L01Cpt4x4Ftr : public vbf_PatternFeatureOf<vbf_L01Cpt4x4Ftr, 0x0B> {
 public:
  VBF_PATTERN_FEATURE_CONSTRUCTORS(vbf_L01Cpt4x4Ftr)
  vbf_L01Cpt4x4Ftr(int32 patchWidthA, int32 patchHeightA, int32 xOffA, int32 yOffA,
                   const ebs_ByteArr& ptnArrA, const ebs_IntArr& mskArrA)
      : vbf_L01Cpt4x4Ftr() {
    create(patchWidthA, patchHeightA, xOffA, yOffA, ptnArrA, mskArrA);
  }
  float activity(const uint32* patchA) const override;
  void create(int32 patchWidthA, int32 patchHeightA, int32 xOffA, int32 yOffA,
              const ebs_ByteArr& ptnArrA, const ebs_IntArr& mskArrA);

 protected:
  const vbf_RecordLayout& layout() const override;
  void check(const vbf_PatternData& dataA, const char* functionA) const override;
};

// The weights (non-negative, else ert_Error after the sizes are stored) are
// normalised, the factor is the largest over 15, and each becomes the
// nearest 4-bit value (ties to even) in the weight planes; 5 ceil(w/16)
// words.
class vbf_L04Cpt4x4Ftr : public vbf_PatternFeatureOf<vbf_L04Cpt4x4Ftr, 0x0A> {
 public:
  VBF_PATTERN_FEATURE_CONSTRUCTORS(vbf_L04Cpt4x4Ftr)
  vbf_L04Cpt4x4Ftr(int32 patchWidthA, int32 patchHeightA, int32 xOffA, int32 yOffA,
                   const ebs_ByteArr& ptnArrA, const ebs_FloatArr& wgtArrA)
      : vbf_L04Cpt4x4Ftr() {
    create(patchWidthA, patchHeightA, xOffA, yOffA, ptnArrA, wgtArrA);
  }
  float activity(const uint32* patchA) const override;
  void create(int32 patchWidthA, int32 patchHeightA, int32 xOffA, int32 yOffA,
              const ebs_ByteArr& ptnArrA, const ebs_FloatArr& wgtArrA);

 protected:
  const vbf_RecordLayout& layout() const override;
  void check(const vbf_PatternData& dataA, const char* functionA) const override;
};

// As vbf_L04Cpt4x4Ftr with one record of 5 words; a width above 32 is
// refused before anything is stored.
class vbf_L04Cpt6x6Ftr : public vbf_PatternFeatureOf<vbf_L04Cpt6x6Ftr, 0x09> {
 public:
  VBF_PATTERN_FEATURE_CONSTRUCTORS(vbf_L04Cpt6x6Ftr)
  vbf_L04Cpt6x6Ftr(int32 patchWidthA, int32 patchHeightA, int32 xOffA, int32 yOffA,
                   const ebs_ByteArr& ptnArrA, const ebs_FloatArr& wgtArrA)
      : vbf_L04Cpt6x6Ftr() {
    create(patchWidthA, patchHeightA, xOffA, yOffA, ptnArrA, wgtArrA);
  }
  float activity(const uint32* patchA) const override;
  void create(int32 patchWidthA, int32 patchHeightA, int32 xOffA, int32 yOffA,
              const ebs_ByteArr& ptnArrA, const ebs_FloatArr& wgtArrA);

 protected:
  const vbf_RecordLayout& layout() const override;
  void check(const vbf_PatternData& dataA, const char* functionA) const override;
};

#endif  // VISION_ZENDRIK_LEGACY_VBF_BLOCK_FEATURES_H_
