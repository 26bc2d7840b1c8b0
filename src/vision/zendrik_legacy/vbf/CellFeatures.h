// The cell-pattern bit features: they test many small cells of the bit patch
// against stored patterns at once and add up what the matching cells weigh.
//
// Geometry (w patch width, h patch height, p[c] the word of column c):
// - Tld1x1: every bit of the first 4 floor(w/4) columns is a cell; a cell
//   counts when it differs from the pattern.
// - Tld2x4: 8-column groups; pair s (columns 8g+2s, 8g+2s+1) and band k
//   (rows 4k..4k+3) form tile (s, k), its bits sitting at bit 4k+s of the
//   group's match, mask and weight words. Per pair the group stores L_s and
//   H_s (nibble k: left and right column pattern of tile k) and T_s (nibble
//   k: 7 minus the tile's threshold).
// - DnsCxR: cells of C columns and R rows at every column step i (0..w-C)
//   and every row offset r (0..h-R); pattern plane k (bit r for the cell at
//   offset r) tests column i + k/R, row r + k%R. Dns2x2 cells match
//   exactly (planes stored complemented); the other cells match when at
//   most their threshold of bits differ. Threshold word t holds in nibble q
//   the cell at offset 4q+t: 7 minus the threshold for 2x4 cells, 15 minus
//   it for 3x3 and 4x4 cells.
// Scoring: L00 differing bits, L01 masked count, L04/L06 the sum of 4- or
// 6-bit weights stored as bit planes (most significant first), W16 the
// 16-bit coefficients of the failing cells minus sum offs, I04 one table
// entry per nibble of a step's match word. The integer total times the
// activity factor is the activity; a width below the geometry's minimum
// scores 0.
//
// Records are version 1.00 (vbf_I04Tld2x4Ftr 1.01; its 1.00 records, with
// separate "ptn arr" and "thr arr", are merged when read and written back as
// 1.01). Reading refuses sizes that the arrays do not fill, Dns heights
// above 32 or below the cell height (for patches wide enough for a cell) and
// layer counts below 0.
#ifndef VISION_ZENDRIK_LEGACY_VBF_CELL_FEATURES_H_
#define VISION_ZENDRIK_LEGACY_VBF_CELL_FEATURES_H_

#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/vbf/PatternFeature.h"

// Data per column (Tld1x1), per 8-column group (Tld2x4) or per column step
// (Dns), in words of "data arr" unless said otherwise:
// L00Tld1x1 1 (pattern); L01Tld1x1 2 (pattern, mask); L01Tld2x4 13 (mask,
// then L, H, T per pair); L04Tld2x4 16 (L, H, T per pair, weights 8..1);
// I04Tld2x4 12 (L, H, T per pair) and 128 table entries; L04Dns2x2 8
// (planes, weights 8..1) and "w shift"; I04Dns2x2 4 planes ("ptn arr") and
// 16 floor(h/4) table entries; L01Dns2x4 13 (8 planes, mask, 4 thresholds);
// L04Dns2x4 16 (planes, thresholds, weights); I04Dns2x4 12 (planes,
// thresholds) and 16 floor(h/4) table entries; L04Dns3x3 17, L06Dns3x3 19;
// W16Dns3x3 9 planes ("ptn arr"), 4 thresholds ("thr arr"), 30 coefficients
// ("ffc arr") and "sum offs"; L06Dns4x4 26; L06DnsNx4x4 "layers" blocks of
// the L06Dns4x4 data; W16Dns4x4 16 planes, 4 thresholds, 29 coefficients.
//
// Builders (create) fill a feature from trained arrays given cell by cell:
// column step by column step (column by column for Tld1x1, group by group
// for Tld2x4), within a step by row offset (Tld2x4: index 32g + 8s + k).
// Patterns give bit k of a cell in bit k of its entry; masks count the
// cells whose entry is non-zero; weights are normalized to absolute sum 1
// (S the sum before) and quantized into 4- or 6-bit planes (L04, L06; the
// activity factor is the largest weight over 15 or 63, negative weights
// count 0), tables (I04; activity t/S for the trained score t = sum of +w
// over matching cells and -w over the others) or coefficients (W16). Builders
// with an offset argument store -0.5 factor (sum of the quantized weights)
// in it when it is not null and return 2 S (2 when S is 0): t = 2 S
// (activity + offset). A builder checks its sizes, thresholds and array
// lengths and builds into a scratch record: on ert_Error the feature is
// unchanged. An empty mask gives the factor 0. Builders store the height
// 32, except those of L04Dns2x2, I04Dns2x2 and L04Tld2x4 (the height given).
VBF_DECLARE_PATTERN_FEATURE_WITH(vbf_L00Tld1x1Ftr, 0x10,
                                 void create(int32 patchWidthA, int32 patchHeightA,
                                             const ebs_ByteArr& ptnArrA););
VBF_DECLARE_PATTERN_FEATURE_WITH(vbf_L01Tld1x1Ftr, 0x11,
                                 void create(int32 patchWidthA, int32 patchHeightA,
                                             const ebs_ByteArr& ptnArrA,
                                             const ebs_IntArr& maskArrA););
VBF_DECLARE_PATTERN_FEATURE_WITH(vbf_L01Tld2x4Ftr, 0x1B,
                                 void create(int32 patchWidthA, int32 patchHeightA,
                                             const ebs_ByteArr& ptnArrA, const ebs_ByteArr& thrArrA,
                                             const ebs_IntArr& maskArrA););
VBF_DECLARE_PATTERN_FEATURE_WITH(vbf_L04Tld2x4Ftr, 0x27,
                                 float create(int32 patchWidthA, int32 patchHeightA,
                                              const ebs_ByteArr& ptnArrA,
                                              const ebs_ByteArr& thrArrA,
                                              const ebs_FloatArr& ffcArrA, float* offsetA););
VBF_DECLARE_PATTERN_FEATURE_WITH(vbf_L04Dns2x2Ftr, 0x16,
                                 void create(int32 patchWidthA, int32 patchHeightA,
                                             const ebs_ByteArr& ptnArrA,
                                             const ebs_FloatArr& ffcArrA););
VBF_DECLARE_PATTERN_FEATURE_WITH(vbf_I04Dns2x2Ftr, 0x18,
                                 float create(int32 patchWidthA, int32 patchHeightA,
                                              const ebs_ByteArr& ptnArrA,
                                              const ebs_FloatArr& ffcArrA););
VBF_DECLARE_PATTERN_FEATURE_WITH(vbf_L01Dns2x4Ftr, 0x1C,
                                 void create(int32 patchWidthA, int32 patchHeightA,
                                             const ebs_ByteArr& ptnArrA, const ebs_ByteArr& thrArrA,
                                             const ebs_IntArr& maskArrA););
VBF_DECLARE_PATTERN_FEATURE_WITH(vbf_L04Dns2x4Ftr, 0x1D,
                                 float create(int32 patchWidthA, int32 patchHeightA,
                                              const ebs_ByteArr& ptnArrA,
                                              const ebs_ByteArr& thrArrA,
                                              const ebs_FloatArr& ffcArrA, float* offsetA););
VBF_DECLARE_PATTERN_FEATURE_WITH(vbf_I04Dns2x4Ftr, 0x1A,
                                 void create(int32 patchWidthA, int32 patchHeightA,
                                             const ebs_ByteArr& ptnArrA, const ebs_ByteArr& thrArrA,
                                             const ebs_FloatArr& ffcArrA););
VBF_DECLARE_PATTERN_FEATURE_WITH(vbf_L04Dns3x3Ftr, 0x1F,
                                 void create(int32 patchWidthA, int32 patchHeightA,
                                             const ebs_ShortArr& ptnArrA,
                                             const ebs_ByteArr& thrArrA,
                                             const ebs_FloatArr& ffcArrA););
VBF_DECLARE_PATTERN_FEATURE_WITH(vbf_L06Dns3x3Ftr, 0x20,
                                 float create(int32 patchWidthA, int32 patchHeightA,
                                              const ebs_ShortArr& ptnArrA,
                                              const ebs_ShortArr& thrArrA,
                                              const ebs_FloatArr& ffcArrA, float* offsetA););
VBF_DECLARE_PATTERN_FEATURE_WITH(vbf_W16Dns3x3Ftr, 0x1E,
                                 void create(int32 patchWidthA, int32 patchHeightA,
                                             const ebs_ShortArr& ptnArrA,
                                             const ebs_ByteArr& thrArrA,
                                             const ebs_FloatArr& ffcArrA););
VBF_DECLARE_PATTERN_FEATURE_WITH(vbf_L06Dns4x4Ftr, 0x22,
                                 float create(int32 patchWidthA, int32 patchHeightA,
                                              const ebs_ShortArr& ptnArrA,
                                              const ebs_ShortArr& thrArrA,
                                              const ebs_FloatArr& ffcArrA, float* offsetA););
VBF_DECLARE_PATTERN_FEATURE_WITH(vbf_L06DnsNx4x4Ftr, 0x23,
                                 float create(int32 patchWidthA, int32 patchHeightA,
                                              const ebs_ShortArr& ptnArrA,
                                              const ebs_ShortArr& thrArrA,
                                              const ebs_FloatArr& ffcArrA, float* offsetA););
VBF_DECLARE_PATTERN_FEATURE(vbf_W16Dns4x4Ftr, 0x21);

class vbf_I04Tld2x4Ftr : public vbf_PatternFeatureOf<vbf_I04Tld2x4Ftr, 0x19> {
 public:
  VBF_PATTERN_FEATURE_CONSTRUCTORS(vbf_I04Tld2x4Ftr)
  float activity(const uint32* patchA) const override;
  void create(int32 patchWidthA, int32 patchHeightA, const ebs_ByteArr& ptnArrA,
              const ebs_ByteArr& thrArrA, const ebs_FloatArr& ffcArrA);

 protected:
  const vbf_RecordLayout& layout() const override;
  void check(const vbf_PatternData& dataA, const char* functionA) const override;
  void readWords(esm_InStream& inA, const char* keyA, int32 versionA,
                 vbf_PatternData& dataA) override;
};

#endif  // VISION_ZENDRIK_LEGACY_VBF_CELL_FEATURES_H_
