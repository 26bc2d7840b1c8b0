/*
 * Builds, checks and scores block-reduced bit features, where a patch is an array of uint32
 * columns with one bit per row. create packs byte, int and float arrays into dataE: the width, the
 * sizes, a word array and an activity factor. check compares a read word array with the length the
 * width needs. activity reduces the patch to block bits, XORs them with the stored pattern word
 * and counts the differences through a mask word or four weight planes. It then scales that count
 * by dataE.factorE. The layout tables name the record fields that the shared vbf_PatternFeatureOf
 * base reads and writes.
 */
#include "vision/zendrik_legacy/vbf/BlockFeatures.h"

#include <algorithm>
#include <string>

#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/vbf/Functions.h"

namespace {

constexpr vbf_FieldSpec kReducedKeys[] = {{vbf_WIDTH, "patch width =     "},
                                          {vbf_HEIGHT, "patch height =    "},
                                          {vbf_WORDS, "data arr =        "},
                                          {vbf_FACTOR, "activity factor = "}};
constexpr vbf_FieldSpec kCompactKeys[] = {
    {vbf_WIDTH16, "patch width =     "}, {vbf_HEIGHT16, "patch height =    "},
    {vbf_XOFF16, "x off =           "},  {vbf_YOFF16, "y off =           "},
    {vbf_WORDS, "data arr =        "},   {vbf_FACTOR, "activity factor = "}};

// Both layouts use record version 100. The compact layout adds x off and y off to the width and
// height.
constexpr vbf_RecordLayout kReducedLayout{kReducedKeys, 4, 100};
constexpr vbf_RecordLayout kCompactLayout{kCompactKeys, 6, 100};

// The 2x2 blocks of two columns (left a, right b) at the even bits: bit 2m
// covers rows 2m (a0, b0) and 2m + 1 (a1, b1).
uint32 reduce(int32 rowA, uint32 aA, uint32 bA) {
  uint32 both = aA & bA;
  uint32 either = aA | bA;
  uint32 one = aA ^ bA;
  uint32 reduced = 0;
  switch (rowA) {
    case 0x0C:  // Sum: at least two bits
      // This sets the bit when a row is full or when each row has exactly one bit. For example, a
      // = 0b01 and b = 0b10 give one = 0b11, so bit 0 is set.
      reduced = both | (both >> 1) | (one & (one >> 1));
      break;
    case 0x0D:  // Raa: all four
      reduced = both & (both >> 1);
      break;
    case 0x0E:  // Roo: any
      reduced = either | (either >> 1);
      break;
    default:  // Rao: a full row
      reduced = both | (both >> 1);
      break;
  }
  // Each odd bit mixes row 2m + 1 with row 2m + 2 of the next block, so only the even bits are
  // kept.
  return reduced & 0x55555555u;
}

// The column of walk position n: from x off on, wrapping at the width; each
// word shifted up by y off.
uint32 compactColumn(const uint32* patchA, const vbf_PatternData& dataA, int32 positionA) {
  // The modulo wraps the walk back to column 0. For example, width 20, x off 18 and position 3
  // read column 1. check keeps y off within 0..31, so the shift stays defined and fills the top
  // rows with 0.
  return patchA[(dataA.xOffE + positionA) % dataA.widthE] >> dataA.yOffE;
}

// The 4x4 majority bits of 4 columns: bit 4k for block row k.
uint32 majority4x4(const uint32* columnsA) {
  // Three columns sum to at most 12 per 4-bit lane, which still fits in the lane.
  uint32 sum =
      vbf_nibbleCounts(columnsA[0]) + vbf_nibbleCounts(columnsA[1]) + vbf_nibbleCounts(columnsA[2]);
  // A lane of 12 becomes 8, so that the fourth column cannot overflow it.
  sum &= ~((sum & 0x88888888u) >> 1);
  sum += vbf_nibbleCounts(columnsA[3]);
  // Bit 3 of a lane is set exactly when the lane reaches 8. For example, counts 4, 4, 4 and 0 give
  // 12, which becomes 8 and sets the bit.
  return (sum >> 3) & 0x11111111u;
}

// Runs scoreA(blockWord, recordIndex) for every full block word of a 4x4
// compact feature.
template <class Score>
void forEachBlockWord(const uint32* patchA, const vbf_PatternData& dataA, Score scoreA) {
  // Columns past the last multiple of 4 are ignored. A block word is only scored after its fourth
  // group, so a trailing partial set of 16 columns is never scored.
  int32 groups = dataA.widthE / 4;
  uint32 block = 0;
  for (int32 j = 0; j < groups; ++j) {
    uint32 columns[4];
    for (int32 c = 0; c < 4; ++c) columns[c] = compactColumn(patchA, dataA, 4 * j + c);
    // Group j lands at bits 4k + 3 - j mod 4. For example, j = 5 fills bits 4k + 2.
    block |= majority4x4(columns) << (3 - j % 4);
    if (j % 4 == 3) {
      // Each set of 16 columns (four groups) uses record j / 4.
      scoreA(block, j / 4);
      block = 0;
    }
  }
}

// The 4-bit weights: normalised copies, factor the largest over 15, each
// the nearest integer (ties to even) of weight / factor. Negative weights
// raise ert_Error naming functionA.
float quantize4(const ebs_FloatArr& weightsA, ebs_IntArr& levelsA, const char* functionA) {
  for (int32 i = 0; i < weightsA.size(); ++i) {
    // Every weight is checked before anything is written to levelsA.
    if (weightsA[i] < 0.0f) throw ert_Error("%s:\nWeights must be all positive", functionA);
  }
  ebs_FloatArr weights = weightsA;
  vbf_normalize(weights);
  float largest = 0.0f;
  for (int32 i = 0; i < weights.size(); ++i) largest = std::max(largest, weights[i]);
  // The largest weight maps to level 15. For example, normalised weights 0.2 and 0.6 give a factor
  // of 0.04 and levels of about 5 and 15.
  float factor = largest / 15.0f;
  levelsA.size(weights.size(), false);
  for (int32 i = 0; i < weights.size(); ++i) {
    // Weights that are all zero give a factor of 0 and all levels 0, so there is no division by
    // zero.
    float level = factor > 0.0f ? weights[i] / factor : 0.0f;
    levelsA[i] = std::min(15, std::max(0, ebs_roundEvenToInt32(level)));
  }
  return factor;
}

// Sets bit i mod 32 of word wordAtA(i / 32) for every non-zero entry.
template <class Arr, class WordAt>
void packBits(const Arr& entriesA, ebs_IntArr& wordsA, WordAt wordAtA) {
  for (int32 i = 0; i < entriesA.size(); ++i) {
    int64 at = wordAtA(i / 32);
    // Entries whose word lies past the end of wordsA are ignored. The bits are ORed in, so the
    // callers clear the words first.
    if (entriesA[i] != 0 && at < wordsA.size()) wordsA[at] |= static_cast<int32>(1u << (i % 32));
  }
}

// The 1 / (number of non-zero entries) factor of the L01 builders.
template <class Arr>
float maskFactor(const Arr& maskA) {
  int32 count = 0;
  for (int32 i = 0; i < maskA.size(); ++i) count += maskA[i] != 0 ? 1 : 0;
  // The value is computed in double and then narrowed. For example, 40 non-zero mask entries give
  // 0.025.
  return static_cast<float>(1.0 / count);
}

void storeCompactSizes(vbf_PatternData& dataA, int32 widthA, int32 heightA, int32 xOffA,
                       int32 yOffA) {
  dataA.widthE = widthA;
  dataA.heightE = heightA;
  dataA.xOffE = xOffA;
  dataA.yOffE = yOffA;
}

// The L04 records: pattern bits, then the weight planes 8, 4, 2, 1.
void packWeightedRecords(vbf_PatternData& dataA, int32 recordsA, const ebs_ByteArr& ptnArrA,
                         const ebs_IntArr& levelsA) {
  // Each record has 5 words: the pattern, then the plane for bit b at word 5r + 4 - b. The
  // weight-8 plane is therefore at 5r + 1 and the weight-1 plane at 5r + 4.
  dataA.wordsE.size(5 * recordsA, false);
  dataA.wordsE.init(0);
  packBits(ptnArrA, dataA.wordsE, [](int32 recordA) { return 5 * recordA; });
  for (int32 b = 0; b < 4; ++b) {
    ebs_IntArr plane;
    plane.size(levelsA.size(), false);
    for (int32 i = 0; i < levelsA.size(); ++i) plane[i] = (levelsA[i] >> b) & 1;
    packBits(plane, dataA.wordsE, [b](int32 recordA) { return 5 * recordA + 4 - b; });
  }
}

// The L04 compact builder: the four sizes, then the weights (checked and
// quantised) and the records.
void createWeighted(vbf_PatternData& dataA, int32 widthA, int32 heightA, int32 xOffA, int32 yOffA,
                    const ebs_ByteArr& ptnArrA, const ebs_FloatArr& wgtArrA, int32 recordsA,
                    const char* functionA) {
  // The sizes are stored before quantize4 can throw. A rejected weight array therefore leaves the
  // new sizes beside the old words and factor.
  storeCompactSizes(dataA, widthA, heightA, xOffA, yOffA);
  ebs_IntArr levels;
  float factor = quantize4(wgtArrA, levels, functionA);
  packWeightedRecords(dataA, recordsA, ptnArrA, levels);
  dataA.factorE = factor;
}

void checkCompact(const vbf_PatternData& dataA, int64 wordsA, const char* functionA) {
  // The lower limit of 1 lets a zero width still accept x off 0.
  if (dataA.xOffE < 0 || dataA.xOffE >= std::max(1, dataA.widthE)) {
    throw ert_Error("%s:\nx off %i outside the %i columns", functionA, dataA.xOffE, dataA.widthE);
  }
  // A y off of 32 or more would be an undefined shift of a uint32 in compactColumn.
  if (dataA.yOffE < 0 || dataA.yOffE > 31) {
    throw ert_Error("%s:\ny off %i outside 0 .. 31", functionA, dataA.yOffE);
  }
  // wordsA is the smallest word count that activity indexes for this width.
  vbf_checkArray(dataA.wordsE.size(), wordsA, "data arr", functionA);
}

}  // namespace

// ---------------------------------------------------------------------------
// 2x2 reductions

template <class Derived, int Row>
const vbf_RecordLayout& vbf_Reduced2x2FeatureOf<Derived, Row>::layout() const {
  return kReducedLayout;
}

template <class Derived, int Row>
void vbf_Reduced2x2FeatureOf<Derived, Row>::check(const vbf_PatternData& dataA,
                                                  const char* functionA) const {
  // Each group of 4 columns needs a pattern and a mask word. For example, width 32 needs 16 words.
  vbf_checkArray(dataA.wordsE.size(), static_cast<int64>(dataA.widthE / 4) * 2, "data arr",
                 functionA);
}

template <class Derived, int Row>
float vbf_Reduced2x2FeatureOf<Derived, Row>::activity(const uint32* patchA) const {
  const vbf_PatternData& data = this->dataE;
  int32 differing = 0;
  for (int32 g = 0, groups = data.widthE / 4; g < groups; ++g) {
    const uint32* columns = patchA + 4 * g;
    uint32 reduced =
        reduce(Row, columns[0], columns[1]) | (reduce(Row, columns[2], columns[3]) << 1);
    // The XOR marks the reduced bits that differ from the pattern. The mask word keeps only the
    // compared bits.
    differing += vbf_bitCount((reduced ^ static_cast<uint32>(data.wordsE[2 * g])) &
                              static_cast<uint32>(data.wordsE[2 * g + 1]));
  }
  // With the factor set to 1 over the mask count, a full mismatch under the mask scores 1.
  return static_cast<float>(differing) * data.factorE;
}

template <class Derived, int Row>
void vbf_Reduced2x2FeatureOf<Derived, Row>::create(int32 patchWidthA, int32 patchHeightA,
                                                   const ebs_ByteArr& ptnArrA,
                                                   const ebs_IntArr& mskArrA) {
  const std::string function = std::string("void ") + this->pid().name() +
                               "::create( int32 patchWidthA, int32 patchHeightA, const "
                               "ebs_ByteArr& ptnArrA, const ebs_ByteArr& thrArrA )";
  // Each group word holds 16 two-row blocks at its even bits, which is exactly 32 rows.
  if (patchHeightA != 32) throw ert_Error("%s:\npatchHeightA must be 32", function.c_str());
  if (patchWidthA % 4 != 0) {
    throw ert_Error("%s:\npatchWidthA must multiple of 4", function.c_str());
  }
  vbf_PatternData& data = this->dataE;
  data.widthE = patchWidthA;
  data.heightE = patchHeightA;
  // Two words per group of 4 columns gives width / 2 words.
  data.wordsE.size(patchWidthA / 2, false);
  data.wordsE.init(0);
  packBits(ptnArrA, data.wordsE, [](int32 groupA) { return 2 * groupA; });
  packBits(mskArrA, data.wordsE, [](int32 groupA) { return 2 * groupA + 1; });
  data.factorE = maskFactor(mskArrA);
}

// The member templates are defined only here, so each feature class is instantiated explicitly.
// Its Row value picks the reduction rule in reduce.
template class vbf_Reduced2x2FeatureOf<vbf_L01Sum2x2Ftr, 0x0C>;
template class vbf_Reduced2x2FeatureOf<vbf_L01Raa2x2Ftr, 0x0D>;
template class vbf_Reduced2x2FeatureOf<vbf_L01Roo2x2Ftr, 0x0E>;
template class vbf_Reduced2x2FeatureOf<vbf_L01Rao2x2Ftr, 0x0F>;

// ---------------------------------------------------------------------------
// 4x4 compact blocks

const vbf_RecordLayout& vbf_L01Cpt4x4Ftr::layout() const { return kCompactLayout; }

void vbf_L01Cpt4x4Ftr::check(const vbf_PatternData& dataA, const char* functionA) const {
  // Only full sets of 16 columns are scored, so check asks for two words for each of them.
  checkCompact(dataA, static_cast<int64>(dataA.widthE / 16) * 2, functionA);
}

float vbf_L01Cpt4x4Ftr::activity(const uint32* patchA) const {
  int32 differing = 0;
  // Record r keeps its pattern at word 2r and its mask at word 2r + 1.
  forEachBlockWord(patchA, dataE, [&](uint32 blockA, int32 recordA) {
    differing += vbf_bitCount((blockA ^ static_cast<uint32>(dataE.wordsE[2 * recordA])) &
                              static_cast<uint32>(dataE.wordsE[2 * recordA + 1]));
  });
  return static_cast<float>(differing) * dataE.factorE;
}

void vbf_L01Cpt4x4Ftr::create(int32 patchWidthA, int32 patchHeightA, int32 xOffA, int32 yOffA,
                              const ebs_ByteArr& ptnArrA, const ebs_IntArr& mskArrA) {
  storeCompactSizes(dataE, patchWidthA, patchHeightA, xOffA, yOffA);
  dataE.wordsE.size(2 * (patchWidthA / 16) + (patchWidthA % 16 != 0 ? 1 : 0), false);
  dataE.wordsE.init(0);
  packBits(ptnArrA, dataE.wordsE, [](int32 recordA) { return 2 * recordA; });
  packBits(mskArrA, dataE.wordsE, [](int32 recordA) { return 2 * recordA + 1; });
  dataE.factorE = maskFactor(mskArrA);
}

const vbf_RecordLayout& vbf_L04Cpt4x4Ftr::layout() const { return kCompactLayout; }

void vbf_L04Cpt4x4Ftr::check(const vbf_PatternData& dataA, const char* functionA) const {
  checkCompact(dataA, static_cast<int64>(dataA.widthE / 16) * 5, functionA);
}

float vbf_L04Cpt4x4Ftr::activity(const uint32* patchA) const {
  int32 total = 0;
  forEachBlockWord(patchA, dataE, [&](uint32 blockA, int32 recordA) {
    // record[0] is the pattern, followed by the weight planes 8, 4, 2 and 1.
    const int32* record = dataE.wordsE.arrPtr() + 5 * recordA;
    total += vbf_weightOf(blockA ^ static_cast<uint32>(record[0]), record + 1, 4);
  });
  return static_cast<float>(total) * dataE.factorE;
}

void vbf_L04Cpt4x4Ftr::create(int32 patchWidthA, int32 patchHeightA, int32 xOffA, int32 yOffA,
                              const ebs_ByteArr& ptnArrA, const ebs_FloatArr& wgtArrA) {
  // The record count rounds up. For example, width 20 makes 2 records, although activity scores
  // only the first.
  createWeighted(dataE, patchWidthA, patchHeightA, xOffA, yOffA, ptnArrA, wgtArrA,
                 (patchWidthA + 15) / 16, "void vbf_L04Cpt4x4Ftr::create( .... )");
}

// ---------------------------------------------------------------------------
// 6x6 compact blocks

const vbf_RecordLayout& vbf_L04Cpt6x6Ftr::layout() const { return kCompactLayout; }

void vbf_L04Cpt6x6Ftr::check(const vbf_PatternData& dataA, const char* functionA) const {
  // At most 32 columns gives at most 5 block columns, which keeps the shift 5 - j in activity
  // non-negative.
  if (dataA.widthE > 32) {
    throw ert_Error("%s:\nPatch width must not exceed 32", functionA);
  }
  // Patches narrower than a block column compare no block bits; only they
  // may come without the record (and score 0).
  checkCompact(dataA, dataA.widthE >= 6 ? 5 : 0, functionA);
}

float vbf_L04Cpt6x6Ftr::activity(const uint32* patchA) const {
  uint32 block = 0;
  // Columns past the last multiple of 6 are ignored.
  for (int32 j = 0, blockColumns = dataE.widthE / 6; j < blockColumns; ++j) {
    int32 counts[5] = {0, 0, 0, 0, 0};
    for (int32 c = 0; c < 6; ++c) {
      uint32 column = compactColumn(patchA, dataE, 6 * j + c);
      // Block row k is bits 6k..6k + 5 of each column. The five block rows cover rows 0..29, so
      // rows 30 and 31 never count.
      for (int32 k = 0; k < 5; ++k) counts[k] += vbf_bitCount((column >> (6 * k)) & 0x3Fu);
    }
    for (int32 k = 0; k < 5; ++k) {
      // For example, 18 set bits set the bit in block row 1 but not in block row 0.
      if (counts[k] >= (k % 2 == 0 ? 19 : 18)) block |= 1u << (6 * k + 5 - j);
    }
  }
  // check allows a patch narrower than 6 columns to come without the record, so such a patch
  // scores 0 here.
  if (dataE.wordsE.size() < 5) return 0.0f;
  const int32* record = dataE.wordsE.arrPtr();
  int32 total = vbf_weightOf(block ^ static_cast<uint32>(record[0]), record + 1, 4);
  return static_cast<float>(total) * dataE.factorE;
}

void vbf_L04Cpt6x6Ftr::create(int32 patchWidthA, int32 patchHeightA, int32 xOffA, int32 yOffA,
                              const ebs_ByteArr& ptnArrA, const ebs_FloatArr& wgtArrA) {
  const char* function = "void vbf_L04Cpt6x6Ftr::create( .... )";
  // The width is refused before createWeighted stores anything.
  if (patchWidthA > 32) throw ert_Error("%s:\nPatch width must not exceed 32", function);
  // A 6x6 feature always packs a single record of 5 words.
  createWeighted(dataE, patchWidthA, patchHeightA, xOffA, yOffA, ptnArrA, wgtArrA, 1, function);
}
