/*
 * Scores a bit-packed patch against trained pattern features. A patch holds one 32-bit word per
 * column, with bit r standing for row r. Each feature class names the record layout it is read
 * with, checks that its loaded arrays are large enough for its width and height, and computes an
 * activity value. Dns features slide a cell of fixed columns and rows over every column step and
 * compare its bits with pattern planes at all 32 row offsets at once. The resulting match word
 * becomes a weighted sum, a table lookup or a coefficient sum; Tld features do the same per block
 * of 4 or 8 columns. activity reads the arrays with no bounds tests and relies on the sizes that
 * check enforces, and every result is an integer total times the record's activity factor.
 */
#include "vision/zendrik_legacy/vbf/CellFeatures.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"

namespace {

// ---------------------------------------------------------------------------
// Record layouts

constexpr vbf_FieldSpec kWideKeys[] = {{vbf_WIDTH, "patch width =     "},
                                       {vbf_HEIGHT, "patch height =    "},
                                       {vbf_WORDS, "data arr =        "},
                                       {vbf_FACTOR, "activity factor = "}};
// Same fields as kWideKeys; only the width and height keys carry less padding.
constexpr vbf_FieldSpec kNarrowKeys[] = {{vbf_WIDTH, "patch width =  "},
                                         {vbf_HEIGHT, "patch height = "},
                                         {vbf_WORDS, "data arr =        "},
                                         {vbf_FACTOR, "activity factor = "}};
// Adds the w shift field between the data array and the factor; L04Dns2x2 reads it as shiftE.
constexpr vbf_FieldSpec kShiftKeys[] = {{vbf_WIDTH, "patch width =     "},
                                        {vbf_HEIGHT, "patch height =    "},
                                        {vbf_WORDS, "data arr = "},
                                        {vbf_SHIFT, "w shift =  "},
                                        {vbf_FACTOR, "activity factor = "}};
// Adds a layers count, read as layersE by the layered 4x4 feature.
constexpr vbf_FieldSpec kLayerKeys[] = {{vbf_WIDTH, "patch width =  "},
                                        {vbf_HEIGHT, "patch height = "},
                                        {vbf_LAYERS, "layers =          "},
                                        {vbf_WORDS, "data arr =        "},
                                        {vbf_FACTOR, "activity factor = "}};
// The word array is keyed as ptn arr here, with the shorts under table.
constexpr vbf_FieldSpec kPatternTableKeys[] = {{vbf_WIDTH, "patch width =     "},
                                               {vbf_HEIGHT, "patch height =    "},
                                               {vbf_WORDS, "ptn arr =         "},
                                               {vbf_SHORTS, "table =           "},
                                               {vbf_FACTOR, "activity factor = "}};
// Same fields as kPatternTableKeys with the word array keyed as data arr; also used, at version
// 101, for the tiled table layout.
constexpr vbf_FieldSpec kDataTableKeys[] = {{vbf_WIDTH, "patch width =     "},
                                            {vbf_HEIGHT, "patch height =    "},
                                            {vbf_WORDS, "data arr =        "},
                                            {vbf_SHORTS, "table =           "},
                                            {vbf_FACTOR, "activity factor = "}};
// Coefficient records carry two word arrays (patterns and thresholds), the coefficients as shorts,
// and a sum offset subtracted before scaling.
constexpr vbf_FieldSpec kCoefficientKeys[] = {
    {vbf_WIDTH, "patch width =  "},     {vbf_HEIGHT, "patch height = "},
    {vbf_WORDS, "ptn arr =         "},  {vbf_WORDS2, "thr arr =         "},
    {vbf_SHORTS, "ffc arr =         "}, {vbf_FACTOR, "activity factor = "},
    {vbf_SUM_OFFS, "sum offs = "}};

// The field count is taken from the array length, so a key table can't get out of step with its
// count; the version defaults to 100.
template <size_t N>
constexpr vbf_RecordLayout layoutOf(const vbf_FieldSpec (&fieldsA)[N], int32 versionA = 100) {
  return vbf_RecordLayout{fieldsA, static_cast<int32>(N), versionA};
}

constexpr vbf_RecordLayout kWideLayout = layoutOf(kWideKeys);
constexpr vbf_RecordLayout kNarrowLayout = layoutOf(kNarrowKeys);
constexpr vbf_RecordLayout kShiftLayout = layoutOf(kShiftKeys);
constexpr vbf_RecordLayout kLayerLayout = layoutOf(kLayerKeys);
constexpr vbf_RecordLayout kPatternTableLayout = layoutOf(kPatternTableKeys);
constexpr vbf_RecordLayout kDataTableLayout = layoutOf(kDataTableKeys);
// Version 101 marks records whose pattern and threshold words are already interleaved; see
// vbf_I04Tld2x4Ftr::readWords.
constexpr vbf_RecordLayout kTiledTableLayout = layoutOf(kDataTableKeys, 101);
constexpr vbf_RecordLayout kCoefficientLayout = layoutOf(kCoefficientKeys);

// ---------------------------------------------------------------------------
// Geometry

// A Dns geometry: cells of colsE columns by rowsE rows.
struct Cell {
  int32 colsE;
  int32 rowsE;
};

// colsE times rowsE is the number of pattern planes per step; the largest, 16, fills dnsMatch's
// buffer.
constexpr Cell k2x2{2, 2};
constexpr Cell k2x4{2, 4};
constexpr Cell k3x3{3, 3};
constexpr Cell k4x4{4, 4};

// Column steps of a Dns geometry on a patch of w columns.
int32 stepsOf(Cell cellA, int32 widthA) {
  // Example: width 10 with 3-column cells gives 8 steps, at columns 0 through 7; a patch narrower
  // than the cell gives none.
  return widthA >= cellA.colsE ? widthA - cellA.colsE + 1 : 0;
}

// The bits of the cells that exist on a patch of h rows.
uint32 cellMaskOf(Cell cellA, int32 heightA) {
  // Cell r spans rows r .. r + rowsE - 1, so height h leaves h - rowsE + 1 cells; height 32 with
  // 3x3 cells gives 30 cells, mask 0x3FFFFFFF.
  int32 cells = heightA - cellA.rowsE + 1;
  if (cells <= 0) return 0;
  // Shifting 1u by 32 or more is undefined, so a full count returns all ones directly.
  return cells >= 32 ? 0xFFFFFFFFu : (1u << cells) - 1u;
}

// The mismatch planes of the cells of column step i: plane k holds, at bit
// r, whether pattern bit k of the cell at row offset r differs.
void mismatchPlanes(const uint32* patchA, int32 stepA, const int32* planesA, Cell cellA,
                    uint32* mismatchA) {
  // Plane k belongs to cell column k / rowsE and cell row k % rowsE; shifting the patch column
  // right by that row lines up the patch bit at row r + k % rowsE with bit r, so one XOR compares
  // this position for every row offset.
  int32 count = cellA.colsE * cellA.rowsE;
  for (int32 k = 0; k < count; ++k) {
    mismatchA[k] =
        static_cast<uint32>(planesA[k]) ^ (patchA[stepA + k / cellA.rowsE] >> (k % cellA.rowsE));
  }
}

// The match bits of 8-bit cells at row offsets 4q + t: their mismatch counts
// plus the stored nibbles 7 - threshold, summed in 4-bit lanes; bit 3 of a
// lane tells that the count exceeds the threshold.
uint32 match8(const uint32* mismatchA, int32 residueA, uint32 thresholdWordA) {
  // Each nibble lane starts at 7 - threshold; adding up to 8 mismatch bits keeps it at most 15, so
  // lanes never carry into each other. Example: threshold 2 stores 5; 2 mismatches reach 7 with
  // bit 3 clear and match, 3 reach 8 and fail.
  uint32 sum = thresholdWordA;
  for (int32 k = 0; k < 8; ++k) sum += (mismatchA[k] >> residueA) & 0x11111111u;
  // A clear bit 3 means the count is at most the threshold; the lane bit is moved back to row
  // offset 4q + residue.
  return ((~sum >> 3) & 0x11111111u) << residueA;
}

// The same for cells of 9 or 16 bits in byte lanes with the stored nibbles
// 15 - threshold; bit 4 of a lane tells that the count exceeds it.
uint32 matchWide(const uint32* mismatchA, int32 countA, int32 residueA, uint32 thresholdWordA) {
  // Nibble lanes could overflow with up to 16 mismatches, so row offsets 8q + residue (even) and
  // 8q + 4 + residue (odd) are summed in separate byte lanes, where a total stays at most 31.
  uint32 even = thresholdWordA & 0x0F0F0F0Fu;
  uint32 odd = (thresholdWordA >> 4) & 0x0F0F0F0Fu;
  for (int32 k = 0; k < countA; ++k) {
    uint32 plane = mismatchA[k] >> residueA;
    even += plane & 0x01010101u;
    odd += (plane >> 4) & 0x01010101u;
  }
  // Bit 4 clear means a sum below 16, so the count is at most the threshold. Example: threshold 3
  // stores 12; 3 mismatches give 15 and match, 4 give 16 and fail. Even results land at bit 8q,
  // odd at 8q + 4, then both shift back by the residue.
  return (((~even >> 4) & 0x01010101u) | (((~odd >> 4) & 0x01010101u) << 4)) << residueA;
}

// The match word of column step i of a Dns feature whose step data start
// with the pattern planes and, for thresholded cells, are followed by the
// four threshold words at thresholdsA.
uint32 dnsMatch(const uint32* patchA, int32 stepA, const int32* planesA, const int32* thresholdsA,
                Cell cellA, uint32 cellMaskA) {
  uint32 mismatch[16];
  mismatchPlanes(patchA, stepA, planesA, cellA, mismatch);
  int32 count = cellA.colsE * cellA.rowsE;
  uint32 match = 0;
  // With no threshold words a cell matches only when every one of its positions matches.
  if (thresholdsA == nullptr) {
    // Complemented planes: a plane bit is 1 where the patch bit equals the
    // pattern bit.
    match = 0xFFFFFFFFu;
    for (int32 k = 0; k < count; ++k) match &= mismatch[k];
  } else {
    // Threshold word t covers the row offsets congruent to t mod 4, so the four words fill all 32
    // bits; 8-position cells use nibble lanes, larger cells byte lanes.
    for (int32 t = 0; t < 4; ++t) {
      uint32 thresholds = static_cast<uint32>(thresholdsA[t]);
      match |=
          count == 8 ? match8(mismatch, t, thresholds) : matchWide(mismatch, count, t, thresholds);
    }
  }
  // Clears row offsets where the cell would run past the patch height.
  return match & cellMaskA;
}

// The match word of 8-column group g of a Tld2x4 feature whose (L, H, T)
// words per pair start at lhtA.
uint32 tiledMatch(const uint32* patchA, int32 groupA, const int32* lhtA) {
  // Pair s compares patch columns 8g + 2s and 8g + 2s + 1 with its L and H words and adds
  // vbf_nibbleCounts of both results to its T word; a lane whose bit 3 stays clear sets bit 4q +
  // s, so the four pairs interleave over all 32 bits.
  uint32 match = 0;
  for (int32 s = 0; s < 4; ++s) {
    const int32* lht = lhtA + 3 * s;
    uint32 left = static_cast<uint32>(lht[0]) ^ patchA[8 * groupA + 2 * s];
    uint32 right = static_cast<uint32>(lht[1]) ^ patchA[8 * groupA + 2 * s + 1];
    uint32 sum = vbf_nibbleCounts(left) + vbf_nibbleCounts(right) + static_cast<uint32>(lht[2]);
    match |= ((~sum >> 3) & 0x11111111u) << s;
  }
  return match;
}

// The table entries selected by the nibbles of the match word.
int32 tableOf(uint32 matchA, const int16* tableA, int32 nibblesA) {
  // Nibble q selects one of the 16 entries in its own block of 16; example: match 0x21 with 2
  // nibbles adds tableA[1] and tableA[16 + 2].
  int32 total = 0;
  for (int32 q = 0; q < nibblesA; ++q) total += tableA[16 * q + ((matchA >> (4 * q)) & 15u)];
  return total;
}

// The coefficients of the cells that exist and do not match.
int32 failingOf(uint32 matchA, uint32 cellMaskA, const int16* coefficientsA) {
  int32 total = 0;
  // Walks the set bits of existing non-matching cells, clearing the lowest each pass; its ctz is
  // that cell's row offset, which indexes the coefficient. The loop ends before ctz could see
  // zero.
  for (uint32 failing = ~matchA & cellMaskA; failing != 0; failing &= failing - 1) {
    total += coefficientsA[__builtin_ctz(failing)];
  }
  return total;
}

float scaled(int64 totalA, float factorA) { return static_cast<float>(totalA) * factorA; }

// Dns weighted scoring: per step wordsA words, the thresholds (if any) at
// thresholdAtA and planeCountA weight planes at weightAtA.
int32 dnsWeighted(const uint32* patchA, const vbf_PatternData& dataA, Cell cellA,
                  const int32* blockA, int32 wordsA, int32 thresholdAtA, int32 weightAtA,
                  int32 planeCountA, int32* matchedA = nullptr) {
  // Step i reads wordsA words from i * wordsA: the cell planes first, then the threshold words if
  // any, then the weight planes passed to vbf_weightOf.
  uint32 cellMask = cellMaskOf(cellA, dataA.heightE);
  int32 total = 0;
  for (int32 i = 0, steps = stepsOf(cellA, dataA.widthE); i < steps; ++i) {
    const int32* step = blockA + static_cast<int64>(wordsA) * i;
    uint32 match = dnsMatch(patchA, i, step, thresholdAtA < 0 ? nullptr : step + thresholdAtA,
                            cellA, cellMask);
    total += vbf_weightOf(match, step + weightAtA, planeCountA);
    // matchedA is added to, not set, so the caller must start it at zero.
    if (matchedA != nullptr) *matchedA += vbf_bitCount(match);
  }
  return total;
}

// ---------------------------------------------------------------------------
// Record checks

// The height of a feature that has a column step (narrower ones score 0 and
// read nothing).
void checkDnsHeight(const vbf_PatternData& dataA, Cell cellA, const char* functionA) {
  // A patch narrower than the cell has no steps, so activity reads nothing and the height is left
  // unchecked.
  if (stepsOf(cellA, dataA.widthE) == 0) return;
  // The height must hold at least one whole cell and fit in a 32-bit column word.
  if (dataA.heightE < cellA.rowsE || dataA.heightE > 32) {
    throw ert_Error("%s:\npatch height %i outside %i .. 32", functionA, dataA.heightE, cellA.rowsE);
  }
}

// A Dns record with wordsA data words and tableA (table or coefficient)
// entries per column step.
void checkDns(const vbf_PatternData& dataA, Cell cellA, int32 wordsA, int64 shortsA,
              const char* functionA) {
  checkDnsHeight(dataA, cellA, functionA);
  // Widened to int64 so steps times per-step counts cannot overflow int32.
  int64 steps = stepsOf(cellA, dataA.widthE);
  vbf_checkArray(dataA.wordsE.size(), steps * wordsA, "data", functionA);
  vbf_checkArray(dataA.shortsE.size(), steps * shortsA, "table", functionA);
}

// Only whole nibbles of the match word get table entries; height 30 gives 7 nibbles, covering row
// offsets 0 .. 27.
int32 nibblesOf(const vbf_PatternData& dataA) { return dataA.heightE / 4; }

void checkTiled(const vbf_PatternData& dataA, int32 wordsA, const char* functionA) {
  // Only whole 8-column groups count, as in the tiled activity loops; leftover columns are
  // ignored.
  vbf_checkArray(dataA.wordsE.size(), static_cast<int64>(dataA.widthE / 8) * wordsA, "data arr",
                 functionA);
}

void checkColumns(const vbf_PatternData& dataA, int32 wordsA, const char* functionA) {
  // Whole 4-column blocks only, matching the width rounded down in the Tld1x1 activity.
  vbf_checkArray(dataA.wordsE.size(), static_cast<int64>(dataA.widthE / 4) * 4 * wordsA, "data arr",
                 functionA);
}

const int32* words(const vbf_PatternData& dataA) { return dataA.wordsE.arrPtr(); }
const int16* shorts(const vbf_PatternData& dataA) { return dataA.shortsE.arrPtr(); }

}  // namespace

// ---------------------------------------------------------------------------
// Tld1x1

const vbf_RecordLayout& vbf_L00Tld1x1Ftr::layout() const { return kWideLayout; }

void vbf_L00Tld1x1Ftr::check(const vbf_PatternData& dataA, const char* functionA) const {
  checkColumns(dataA, 1, functionA);
}

float vbf_L00Tld1x1Ftr::activity(const uint32* patchA) const {
  // Counts patch bits that differ from each column's pattern word over the width rounded down to a
  // multiple of 4; width 10 uses 8 columns.
  int32 columns = dataE.widthE / 4 * 4;
  int32 differing = 0;
  for (int32 c = 0; c < columns; ++c) {
    differing += vbf_bitCount(patchA[c] ^ static_cast<uint32>(words(dataE)[c]));
  }
  return scaled(differing, dataE.factorE);
}

const vbf_RecordLayout& vbf_L01Tld1x1Ftr::layout() const { return kWideLayout; }

void vbf_L01Tld1x1Ftr::check(const vbf_PatternData& dataA, const char* functionA) const {
  checkColumns(dataA, 2, functionA);
}

float vbf_L01Tld1x1Ftr::activity(const uint32* patchA) const {
  // Each column has a pattern word at 2c and a mask at 2c + 1; only differing bits inside the mask
  // count.
  int32 columns = dataE.widthE / 4 * 4;
  const int32* data = words(dataE);
  int32 differing = 0;
  for (int32 c = 0; c < columns; ++c) {
    differing += vbf_bitCount((patchA[c] ^ static_cast<uint32>(data[2 * c])) &
                              static_cast<uint32>(data[2 * c + 1]));
  }
  return scaled(differing, dataE.factorE);
}

// ---------------------------------------------------------------------------
// Tld2x4

const vbf_RecordLayout& vbf_L01Tld2x4Ftr::layout() const { return kWideLayout; }

void vbf_L01Tld2x4Ftr::check(const vbf_PatternData& dataA, const char* functionA) const {
  // 13 words per 8-column group: a mask word followed by four (L, H, T) triples.
  checkTiled(dataA, 13, functionA);
}

float vbf_L01Tld2x4Ftr::activity(const uint32* patchA) const {
  int32 matched = 0;
  for (int32 g = 0, groups = dataE.widthE / 8; g < groups; ++g) {
    const int32* group = words(dataE) + 13 * g;
    // Only the match bits selected by the group's mask word count.
    matched += vbf_bitCount(tiledMatch(patchA, g, group + 1) & static_cast<uint32>(group[0]));
  }
  return scaled(matched, dataE.factorE);
}

const vbf_RecordLayout& vbf_L04Tld2x4Ftr::layout() const { return kWideLayout; }

void vbf_L04Tld2x4Ftr::check(const vbf_PatternData& dataA, const char* functionA) const {
  // 16 words per group: the four (L, H, T) triples, then four weight planes at offset 12.
  checkTiled(dataA, 16, functionA);
}

float vbf_L04Tld2x4Ftr::activity(const uint32* patchA) const {
  int32 total = 0;
  for (int32 g = 0, groups = dataE.widthE / 8; g < groups; ++g) {
    const int32* group = words(dataE) + 16 * g;
    total += vbf_weightOf(tiledMatch(patchA, g, group), group + 12, 4);
  }
  return scaled(total, dataE.factorE);
}

const vbf_RecordLayout& vbf_I04Tld2x4Ftr::layout() const { return kTiledTableLayout; }

void vbf_I04Tld2x4Ftr::check(const vbf_PatternData& dataA, const char* functionA) const {
  // 12 triple words and 128 table entries (8 nibbles of 16) per group.
  checkTiled(dataA, 12, functionA);
  vbf_checkArray(dataA.shortsE.size(), static_cast<int64>(dataA.widthE / 8) * 128, "table",
                 functionA);
}

void vbf_I04Tld2x4Ftr::readWords(esm_InStream& inA, const char* keyA, int32 versionA,
                                 vbf_PatternData& dataA) {
  // Version 101 records hold the words already interleaved, so the base reader loads them
  // unchanged.
  if (versionA > 100) {
    vbf_PatternFeature::readWords(inA, keyA, versionA, dataA);
    return;
  }
  ebs_IntArr patterns;
  ebs_IntArr thresholds;
  ebs_readField(inA, "ptn arr =", patterns);
  ebs_readField(inA, "thr arr =", thresholds);
  int32 pairs = thresholds.size();
  // Each threshold needs its pair of pattern words; checking before the copy keeps the indexing
  // below within patterns.
  if (patterns.size() < 2 * static_cast<int64>(pairs)) {
    throw ert_Error("%s:\n%i pattern words for %i threshold words",
                    "esm_InStream& vbf_I04Tld2x4Ftr::read( esm_InStream& inA )", patterns.size(),
                    pairs);
  }
  // Rebuilds the interleaved order activity expects; example: patterns a b c d e with thresholds x
  // y give a b x c d y e.
  ebs_IntArr merged;
  merged.size(patterns.size() + pairs, false);
  int32 at = 0;
  for (int32 b = 0; b < pairs; ++b) {
    merged[at++] = patterns[2 * b];
    merged[at++] = patterns[2 * b + 1];
    merged[at++] = thresholds[b];
  }
  // Pattern words beyond the paired ones are appended unchanged.
  for (int32 i = 2 * pairs; i < patterns.size(); ++i) merged[at++] = patterns[i];
  dataA.wordsE = merged;
}

float vbf_I04Tld2x4Ftr::activity(const uint32* patchA) const {
  int32 total = 0;
  for (int32 g = 0, groups = dataE.widthE / 8; g < groups; ++g) {
    // Group g reads 12 words at 12g and a 128-entry table at 128g; all 8 nibbles are used since
    // the tiled match fills every bit.
    total += tableOf(tiledMatch(patchA, g, words(dataE) + 12 * g), shorts(dataE) + 128 * g, 8);
  }
  return scaled(total, dataE.factorE);
}

// ---------------------------------------------------------------------------
// Dns2x2

const vbf_RecordLayout& vbf_L04Dns2x2Ftr::layout() const { return kShiftLayout; }

void vbf_L04Dns2x2Ftr::check(const vbf_PatternData& dataA, const char* functionA) const {
  // 8 words per step: 4 complemented planes, then 4 weight planes; no threshold words.
  checkDns(dataA, k2x2, 8, 0, functionA);
}

float vbf_L04Dns2x2Ftr::activity(const uint32* patchA) const {
  int32 matched = 0;
  int32 total = dnsWeighted(patchA, dataE, k2x2, words(dataE), 8, -1, 4, 4, &matched);
  // Besides the scaled weighted sum, every matching cell adds shiftE once, unscaled by the factor.
  return scaled(total, dataE.factorE) + static_cast<float>(matched) * dataE.shiftE;
}

const vbf_RecordLayout& vbf_I04Dns2x2Ftr::layout() const { return kPatternTableLayout; }

void vbf_I04Dns2x2Ftr::check(const vbf_PatternData& dataA, const char* functionA) const {
  // 4 complemented planes per step and 16 table entries per nibble of height.
  checkDns(dataA, k2x2, 4, int64{16} * nibblesOf(dataA), functionA);
}

float vbf_I04Dns2x2Ftr::activity(const uint32* patchA) const {
  uint32 cellMask = cellMaskOf(k2x2, dataE.heightE);
  int32 nibbles = nibblesOf(dataE);
  int32 total = 0;
  for (int32 i = 0, steps = stepsOf(k2x2, dataE.widthE); i < steps; ++i) {
    uint32 match = dnsMatch(patchA, i, words(dataE) + 4 * i, nullptr, k2x2, cellMask);
    // The table block of step i starts at 16 * nibbles * i.
    total += tableOf(match, shorts(dataE) + 16 * nibbles * i, nibbles);
  }
  return scaled(total, dataE.factorE);
}

// ---------------------------------------------------------------------------
// Dns2x4

const vbf_RecordLayout& vbf_L01Dns2x4Ftr::layout() const { return kWideLayout; }

void vbf_L01Dns2x4Ftr::check(const vbf_PatternData& dataA, const char* functionA) const {
  // 13 words per step: 8 planes, a mask at 8 and threshold words at 9 .. 12.
  checkDns(dataA, k2x4, 13, 0, functionA);
}

float vbf_L01Dns2x4Ftr::activity(const uint32* patchA) const {
  uint32 cellMask = cellMaskOf(k2x4, dataE.heightE);
  int32 matched = 0;
  for (int32 i = 0, steps = stepsOf(k2x4, dataE.widthE); i < steps; ++i) {
    const int32* step = words(dataE) + 13 * i;
    uint32 match = dnsMatch(patchA, i, step, step + 9, k2x4, cellMask);
    // Counts matching cells that the step's mask word also selects.
    matched += vbf_bitCount(match & static_cast<uint32>(step[8]));
  }
  return scaled(matched, dataE.factorE);
}

const vbf_RecordLayout& vbf_L04Dns2x4Ftr::layout() const { return kNarrowLayout; }

void vbf_L04Dns2x4Ftr::check(const vbf_PatternData& dataA, const char* functionA) const {
  // 16 words per step: 8 planes, thresholds at 8 .. 11, 4 weight planes at 12.
  checkDns(dataA, k2x4, 16, 0, functionA);
}

float vbf_L04Dns2x4Ftr::activity(const uint32* patchA) const {
  return scaled(dnsWeighted(patchA, dataE, k2x4, words(dataE), 16, 8, 12, 4), dataE.factorE);
}

const vbf_RecordLayout& vbf_I04Dns2x4Ftr::layout() const { return kDataTableLayout; }

void vbf_I04Dns2x4Ftr::check(const vbf_PatternData& dataA, const char* functionA) const {
  // 12 words per step: 8 planes then thresholds at 8 .. 11, plus 16 table entries per nibble.
  checkDns(dataA, k2x4, 12, int64{16} * nibblesOf(dataA), functionA);
}

float vbf_I04Dns2x4Ftr::activity(const uint32* patchA) const {
  uint32 cellMask = cellMaskOf(k2x4, dataE.heightE);
  int32 nibbles = nibblesOf(dataE);
  int32 total = 0;
  for (int32 i = 0, steps = stepsOf(k2x4, dataE.widthE); i < steps; ++i) {
    const int32* step = words(dataE) + 12 * i;
    uint32 match = dnsMatch(patchA, i, step, step + 8, k2x4, cellMask);
    total += tableOf(match, shorts(dataE) + 16 * nibbles * i, nibbles);
  }
  return scaled(total, dataE.factorE);
}

// ---------------------------------------------------------------------------
// Dns3x3 and Dns4x4

const vbf_RecordLayout& vbf_L04Dns3x3Ftr::layout() const { return kNarrowLayout; }

void vbf_L04Dns3x3Ftr::check(const vbf_PatternData& dataA, const char* functionA) const {
  // 17 words per step: 9 planes, thresholds at 9 .. 12, 4 weight planes at 13.
  checkDns(dataA, k3x3, 17, 0, functionA);
}

float vbf_L04Dns3x3Ftr::activity(const uint32* patchA) const {
  return scaled(dnsWeighted(patchA, dataE, k3x3, words(dataE), 17, 9, 13, 4), dataE.factorE);
}

const vbf_RecordLayout& vbf_L06Dns3x3Ftr::layout() const { return kNarrowLayout; }

void vbf_L06Dns3x3Ftr::check(const vbf_PatternData& dataA, const char* functionA) const {
  // 19 words: the 3x3 layout with 6 weight planes at 13 .. 18.
  checkDns(dataA, k3x3, 19, 0, functionA);
}

float vbf_L06Dns3x3Ftr::activity(const uint32* patchA) const {
  return scaled(dnsWeighted(patchA, dataE, k3x3, words(dataE), 19, 9, 13, 6), dataE.factorE);
}

const vbf_RecordLayout& vbf_L06Dns4x4Ftr::layout() const { return kNarrowLayout; }

void vbf_L06Dns4x4Ftr::check(const vbf_PatternData& dataA, const char* functionA) const {
  // 26 words: 16 planes, thresholds at 16 .. 19, 6 weight planes at 20 .. 25.
  checkDns(dataA, k4x4, 26, 0, functionA);
}

float vbf_L06Dns4x4Ftr::activity(const uint32* patchA) const {
  return scaled(dnsWeighted(patchA, dataE, k4x4, words(dataE), 26, 16, 20, 6), dataE.factorE);
}

const vbf_RecordLayout& vbf_L06DnsNx4x4Ftr::layout() const { return kLayerLayout; }

void vbf_L06DnsNx4x4Ftr::check(const vbf_PatternData& dataA, const char* functionA) const {
  // layersE is checked before it multiplies the required array size.
  vbf_checkNotNegative(dataA.layersE, "layers", functionA);
  checkDnsHeight(dataA, k4x4, functionA);
  vbf_checkArray(dataA.wordsE.size(),
                 static_cast<int64>(dataA.layersE) * stepsOf(k4x4, dataA.widthE) * 26, "data arr",
                 functionA);
}

float vbf_L06DnsNx4x4Ftr::activity(const uint32* patchA) const {
  // Layer l's block starts at l times steps × 26 words; all layers are summed before scaling.
  int32 block = stepsOf(k4x4, dataE.widthE) * 26;
  int32 total = 0;
  for (int32 l = 0; l < dataE.layersE; ++l) {
    total += dnsWeighted(patchA, dataE, k4x4, words(dataE) + static_cast<int64>(block) * l, 26, 16,
                         20, 6);
  }
  return scaled(total, dataE.factorE);
}

// W16: the coefficients of the failing cells, by row offset per step.
namespace {

float coefficientActivity(const uint32* patchA, const vbf_PatternData& dataA, Cell cellA,
                          int32 coefficientsA) {
  uint32 cellMask = cellMaskOf(cellA, dataA.heightE);
  int32 planes = cellA.colsE * cellA.rowsE;
  int32 failing = 0;
  for (int32 i = 0, steps = stepsOf(cellA, dataA.widthE); i < steps; ++i) {
    // Per step, the planes come from wordsE, four threshold words from words2E and coefficientsA
    // entries from shortsE, one per possible row offset.
    uint32 match = dnsMatch(patchA, i, words(dataA) + planes * i, dataA.words2E.arrPtr() + 4 * i,
                            cellA, cellMask);
    failing += failingOf(match, cellMask, shorts(dataA) + coefficientsA * i);
  }
  // sumOffsE is subtracted from the integer sum before scaling.
  return scaled(static_cast<int64>(failing) - dataA.sumOffsE, dataA.factorE);
}

void checkCoefficients(const vbf_PatternData& dataA, Cell cellA, int32 coefficientsA,
                       const char* functionA) {
  checkDnsHeight(dataA, cellA, functionA);
  int64 steps = stepsOf(cellA, dataA.widthE);
  vbf_checkArray(dataA.wordsE.size(), steps * cellA.colsE * cellA.rowsE, "ptn arr", functionA);
  vbf_checkArray(dataA.words2E.size(), steps * 4, "thr arr", functionA);
  vbf_checkArray(dataA.shortsE.size(), steps * coefficientsA, "ffc arr", functionA);
}

}  // namespace

const vbf_RecordLayout& vbf_W16Dns3x3Ftr::layout() const { return kCoefficientLayout; }

void vbf_W16Dns3x3Ftr::check(const vbf_PatternData& dataA, const char* functionA) const {
  // 30 coefficients cover every row offset a 3x3 cell can take in a 32-row patch (32 - 3 + 1).
  checkCoefficients(dataA, k3x3, 30, functionA);
}

float vbf_W16Dns3x3Ftr::activity(const uint32* patchA) const {
  return coefficientActivity(patchA, dataE, k3x3, 30);
}

const vbf_RecordLayout& vbf_W16Dns4x4Ftr::layout() const { return kCoefficientLayout; }

void vbf_W16Dns4x4Ftr::check(const vbf_PatternData& dataA, const char* functionA) const {
  // 29 = 32 - 4 + 1, the most 4x4 cells one column step can hold.
  checkCoefficients(dataA, k4x4, 29, functionA);
}

float vbf_W16Dns4x4Ftr::activity(const uint32* patchA) const {
  return coefficientActivity(patchA, dataE, k4x4, 29);
}
