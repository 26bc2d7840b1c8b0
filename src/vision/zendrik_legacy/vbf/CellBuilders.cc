// The builders of the cell-pattern features: they pack trained patterns,
// thresholds, masks and weights into the words the activities read.
#include <algorithm>
#include <cmath>
#include <string>

#include "vision/zendrik_legacy/vbf/CellFeatures.h"
#include "vision/zendrik_legacy/vbf/Functions.h"

namespace vbf_cell_builders {
namespace {

// ---------------------------------------------------------------------------
// Function texts and size checks

const char kTiledArgs[] =
    "int32 patchWidthA, int32 patchHeightA, const "
    "ebs_ByteArr& ptnArrA, const ebs_ByteArr& thrArrA";
// The argument list spliced into the error text of the weighted builders; the refusal tests
// compare the whole message, so its spacing is part of what callers see.
const char kTiledWeightArgs[] =
    "int32 patchWidthA, int32 patchHeightA, const ebs_ByteArr& ptnArrA, const "
    "ebs_ByteArr& thrArrA, "
    "const ebs_FloatArr& ffcArrA";
// Builders given this text report "create( .... )" in their errors, as the tests for the 2x2, 3x3
// and 4x4 and L01Dns2x4 builders expect.
const char kElided[] = "....";

// Builds the "void Class::create( args )" prefix that every check passes as the %s of its format,
// so each refusal starts with the builder it came from.
std::string functionOf(const char* classA, const char* argsA) {
  return std::string("void ") + classA + "::create( " + argsA + " )";
}

// Throws before anything is packed, so a refused create never reaches take and the feature keeps
// its previous record.
void checkHeight32(int32 heightA, const char* formatA, const std::string& functionA) {
  if (heightA != 32) throw ert_Error(formatA, functionA.c_str());
}

void checkWidthMultiple(int32 widthA, int32 multipleA, const char* formatA,
                        const std::string& functionA) {
  // A negative width that is a multiple passes here (e.g. -8 % 8 == 0), which is why the Tld map
  // helpers follow this with vbf_checkNotNegative.
  if (widthA % multipleA != 0) throw ert_Error(formatA, functionA.c_str());
}

template <class Arr>
void checkThresholds(const Arr& thrA, int32 maxA, const char* formatA,
                     const std::string& functionA) {
  // Only the upper bound is compared; the first entry above maxA throws, and an empty array
  // passes.
  for (int32 i = 0; i < thrA.size(); ++i) {
    if (thrA[i] > maxA) throw ert_Error(formatA, functionA.c_str());
  }
}

// Forwards to vbf_checkArray with the array's name; the tests expect text such as "ptnArrA holds
// 29 entries, the feature needs 58".
void checkLength(int32 sizeA, int64 neededA, const char* nameA, const std::string& functionA) {
  vbf_checkArray(sizeA, neededA, nameA, functionA.c_str());
}

// ---------------------------------------------------------------------------
// Cell maps: which trained cell sits at bit b of step (or group) i.

struct CellMap {
  // Number of steps: column positions for Dns cells, 8-column groups for tiled cells, multiplied
  // by the layer count in buildWeighted.
  int32 stepsE = 0;
  // At most 32, since each cell of a step owns one bit of that step's words.
  int32 cellsE = 0;  // cells per step
  // Selects the tiled numbering in cellAt, where every bit maps to a cell and none reads -1.
  bool tiledE = false;

  // Widened to int64 so that steps times cells cannot overflow before the length checks compare
  // it.
  int64 count() const { return static_cast<int64>(stepsE) * cellsE; }
  // The index of the cell at bit bitA of step stepA's words, -1 for none.
  int64 cellAt(int32 stepA, int32 bitA) const {
    // Bit b holds pair s = b % 4 and row group k = b / 4, the cell numbered 32 g + 8 s + k; e.g.
    // bit 5 of group 1 is cell 32 + 8 + 1 = 41.
    if (tiledE) return 32 * static_cast<int64>(stepA) + 8 * (bitA % 4) + bitA / 4;
    // Dns cells of step i are numbered i * cellsE + r; with height 12 and 2 rows cellsE is 11, so
    // bits 11..31 read -1 and the packers skip them.
    return bitA < cellsE ? static_cast<int64>(stepA) * cellsE + bitA : -1;
  }
};

// Dns cells of colsA x rowsA on a patch of widthA x heightA.
CellMap dnsMap(int32 colsA, int32 rowsA, int32 widthA, int32 heightA) {
  CellMap map;
  // One step per column position: width 6 with 2 columns gives 5 steps; a patch narrower than the
  // cell gives 0 steps and empty data.
  map.stepsE = widthA >= colsA ? widthA - colsA + 1 : 0;
  // At most 32 cells fit a word; taller patches are refused when the
  // record is taken.
  map.cellsE = std::min(32, std::max(0, heightA - rowsA + 1));
  return map;
}

CellMap tiledMap(int32 widthA) {
  CellMap map;
  // Each step covers 8 columns and holds 4 column pairs times 8 row groups, 32 cells; width 16
  // gives 2 steps and 64 cells, and leftover columns are dropped.
  map.stepsE = widthA / 8;
  map.cellsE = 32;
  map.tiledE = true;
  return map;
}

// A zeroed word array of stepsA x strideA words.
void zeroWords(ebs_IntArr& arrA, int64 countA) {
  // The packers only OR bits into these words, so every word must start at 0; the loop clears each
  // one whatever size leaves in it.
  arrA.size(static_cast<int32>(countA), false);
  for (int32 i = 0; i < arrA.size(); ++i) arrA[i] = 0;
}

// A record of the size with wordsA zeroed data words.
vbf_PatternData startData(int32 widthA, int32 heightA, int64 wordsA) {
  // Only width, height and the data words are set here; each builder fills factorE and the other
  // fields it uses before take.
  vbf_PatternData data;
  data.widthE = widthA;
  data.heightE = heightA;
  zeroWords(data.wordsE, wordsA);
  return data;
}

// ---------------------------------------------------------------------------
// Patterns and thresholds of Dns cells

// Plane k of step i (at word strideA i + atA + k) holds at bit r pattern
// bit k of the cell at row offset r; complemented for exact-match cells.
template <class Arr>
void packPlanes(const Arr& ptnA, const CellMap& mapA, int32 planesA, bool complementA,
                int32* wordsA, int32 strideA, int32 atA) {
  // For every step the cells' pattern bits are transposed: pattern bit k of row offset r becomes
  // bit r of plane k, so one plane word holds that bit for all the step's cells.
  for (int32 i = 0; i < mapA.stepsE; ++i) {
    int32* planes = wordsA + static_cast<int64>(strideA) * i + atA;
    for (int32 r = 0; r < mapA.cellsE; ++r) {
      // Patterns are read as 16 bits, enough for the 16 planes of 4x4 cells; rows at or beyond
      // cellsE are never visited and keep 0 bits.
      uint32 pattern = static_cast<uint16>(ptnA[static_cast<int32>(mapA.cellAt(i, r))]);
      for (int32 k = 0; k < planesA; ++k) {
        if ((pattern >> k) & 1u)
          planes[k] = static_cast<int32>(static_cast<uint32>(planes[k]) | (1u << r));
      }
    }
    // Complementing after all rows are packed also sets the bits of absent rows in every plane;
    // the hand-worked 2x2 case expects ~0x5 for plane 0.
    if (complementA) {
      for (int32 k = 0; k < planesA; ++k) planes[k] = ~planes[k];
    }
  }
}

// Threshold word t of step i holds in nibble q the cell at row offset
// 4q + t: 7 minus the threshold for 8-bit cells; for wider cells the
// complement of the threshold (clamped to 0..15), so missing cells read 15.
template <class Arr>
void packThresholds(const Arr& thrA, const CellMap& mapA, bool wideA, int32* wordsA, int32 strideA,
                    int32 atA) {
  // Four threshold words per step: row offset r goes to word r % 4, nibble r / 4; e.g. r = 9 lands
  // in word 1, nibble 2.
  for (int32 i = 0; i < mapA.stepsE; ++i) {
    uint32 words[4] = {0, 0, 0, 0};
    for (int32 r = 0; r < mapA.cellsE; ++r) {
      int32 threshold = thrA[static_cast<int32>(mapA.cellAt(i, r))];
      // Wide cells clamp to 0..15 and are complemented below; 8-bit cells store 7 - threshold,
      // which the callers keep in 0..7 by refusing thresholds above 7 where they check them.
      uint32 nibble = wideA ? static_cast<uint32>(std::min(15, std::max(0, threshold)))
                            : static_cast<uint32>(7 - threshold);
      words[r % 4] |= nibble << (4 * (r / 4));
    }
    int32* out = wordsA + static_cast<int64>(strideA) * i + atA;
    // Complementing the wide words turns the 0 nibbles of absent rows into 15: a 3x3 patch of
    // height 32 has 30 rows, so rows 30 and 31 (nibble 7 of words 2 and 3) read 15.
    for (int32 t = 0; t < 4; ++t) out[t] = static_cast<int32>(wideA ? ~words[t] : words[t]);
  }
}

// Tld2x4 groups: per pair s the words L_s, H_s, T_s (at atA + 3s).
void packTiles(const ebs_ByteArr& ptnA, const ebs_ByteArr& thrA, const CellMap& mapA, int32* wordsA,
               int32 strideA, int32 atA) {
  // Each group g gets 12 words at atA: for pair s, word 3s holds the low pattern nibbles, 3s+1 the
  // high nibbles and 3s+2 the values 7 - threshold of its 8 cells.
  for (int32 g = 0; g < mapA.stepsE; ++g) {
    int32* lht = wordsA + static_cast<int64>(strideA) * g + atA;
    for (int32 s = 0; s < 4; ++s) {
      uint32 low = 0;
      uint32 high = 0;
      uint32 thresholds = 0;
      for (int32 k = 0; k < 8; ++k) {
        // The same numbering tiledMap's cellAt uses, so nibble k of pair s's words belongs to mask
        // and weight bit 4k + s.
        int32 cell = 32 * g + 8 * s + k;
        // A tiled pattern is 8 bits split into two nibbles, kept 4 bits per cell so a word holds
        // all 8 cells of a pair.
        low |= static_cast<uint32>(ptnA[cell] & 15) << (4 * k);
        high |= static_cast<uint32>(ptnA[cell] >> 4) << (4 * k);
        // tld2x4Map refuses thresholds above 7 first, so 7 - threshold stays in 0..7 and never
        // spills into the next nibble.
        thresholds |= static_cast<uint32>(7 - thrA[cell]) << (4 * k);
      }
      lht[3 * s] = static_cast<int32>(low);
      lht[3 * s + 1] = static_cast<int32>(high);
      lht[3 * s + 2] = static_cast<int32>(thresholds);
    }
  }
}

// The mask word of every step at atA: bit b set where the cell's entry is
// non-zero. Returns the activity factor 1 / (number of non-zero entries), 0
// for an empty mask.
template <class Arr>
float packMask(const Arr& maskA, const CellMap& mapA, int32* wordsA, int32 strideA, int32 atA) {
  // The count runs over every step, so the returned factor is 1 over the non-zero entries of the
  // whole feature, not per step.
  int32 counted = 0;
  for (int32 i = 0; i < mapA.stepsE; ++i) {
    uint32 mask = 0;
    for (int32 b = 0; b < 32; ++b) {
      int64 cell = mapA.cellAt(i, b);
      // Absent cells (-1) are skipped, so mask entries past the used rows never set bits or add to
      // the count.
      if (cell >= 0 && maskA[static_cast<int32>(cell)] != 0) {
        mask |= 1u << b;
        ++counted;
      }
    }
    wordsA[static_cast<int64>(strideA) * i + atA] = static_cast<int32>(mask);
  }
  // E.g. entries 3 and 7 set in a one-step 2x4 mask give word 0x88 and factor 0.5, as the tests
  // expect; no entries gives 0.
  return counted > 0 ? 1.0f / static_cast<float>(counted) : 0.0f;
}

// ---------------------------------------------------------------------------
// Weights

// The first countA weights, normalized; returns S, their absolute sum.
float normalized(const ebs_FloatArr& ffcA, int64 countA, ebs_FloatArr& outA) {
  // checkCellArrays has already required ffcA to hold at least countA entries, so only the weights
  // of existing cells are copied.
  outA.size(static_cast<int32>(countA), false);
  for (int32 i = 0; i < outA.size(); ++i) outA[i] = ffcA[i];
  // vbf_normalize rescales outA in place and reports a factor; the reciprocal is returned, so
  // weights 1, 2, 5 become 0.125, 0.25, 0.625 and 8 is returned. A factor that is not positive
  // returns 0.
  float factor = vbf_normalize(outA);
  return factor > 0.0f ? 1.0f / factor : 0.0f;
}

// Quantizes the weights to 0..levelsA (the nearest integer, ties to even,
// of w / factor; the factor is the largest weight over levelsA) and stores
// bit b of each cell's value in the plane of value 2^b, most significant
// plane first at atA. Returns the factor; sumA receives the sum of the values.
float packWeights(const ebs_FloatArr& weightsA, const CellMap& mapA, int32 bitsA, int32* wordsA,
                  int32 strideA, int32 atA, int64& sumA) {
  // 4 bits give 15 levels, 6 bits give 63.
  int32 levels = (1 << bitsA) - 1;
  float largest = 0.0f;
  // The maximum starts at 0, so when no weight is positive the factor is 0 and every cell is
  // skipped below, leaving the planes and the sum at 0.
  for (int32 i = 0; i < weightsA.size(); ++i) largest = std::max(largest, weightsA[i]);
  float factor = largest / static_cast<float>(levels);
  sumA = 0;
  for (int32 i = 0; i < mapA.stepsE; ++i) {
    int32* planes = wordsA + static_cast<int64>(strideA) * i + atA;
    for (int32 b = 0; b < 32; ++b) {
      int64 cell = mapA.cellAt(i, b);
      if (cell < 0 || factor <= 0.0f) continue;
      // nearbyint follows the current rounding mode. Worked case: weights 0, 0.125, 0.5 with
      // factor 0.5 / 15 give 0, 3.75 -> 4 and 15.
      float q = std::nearbyint(weightsA[static_cast<int32>(cell)] / factor);
      // Negative weights clamp to 0, which is why the Dns2x2 builder shifts its weights by their
      // minimum before calling this.
      int32 value = static_cast<int32>(std::min(static_cast<float>(levels), std::max(0.0f, q)));
      sumA += value;
      for (int32 p = 0; p < bitsA; ++p) {
        // Plane p holds bit bitsA - 1 - p, so plane 0 is the most significant: the value 4 in 4
        // bits (0100) sets only plane 1.
        if ((value >> (bitsA - 1 - p)) & 1) {
          planes[p] = static_cast<int32>(static_cast<uint32>(planes[p]) | (1u << b));
        }
      }
    }
  }
  return factor;
}

// Per step nibblesA blocks of 16 entries: entry v of nibble q is the sum
// over its cells b (bit 4q + b) of +w when bit b of v is set, -w otherwise.
// Entries are stored as int16 of entry / factor, the factor being the
// largest absolute entry over 32767.
float packTable(const ebs_FloatArr& weightsA, const CellMap& mapA, int32 nibblesA,
                ebs_ShortArr& tableA) {
  // One 16-entry block per nibble of four cells, per step; I04Tld2x4 uses 8 nibbles per group (32
  // cells) and I04Dns2x2 height / 4 nibbles.
  int64 count = static_cast<int64>(mapA.stepsE) * nibblesA * 16;
  ebs_FloatArr entries;
  entries.size(static_cast<int32>(count), false);
  float largest = 0.0f;
  float smallest = 0.0f;
  for (int32 i = 0; i < mapA.stepsE; ++i) {
    for (int32 q = 0; q < nibblesA; ++q) {
      // Absent cells read weight 0, so they add nothing to any entry of their block.
      float w[4];
      for (int32 b = 0; b < 4; ++b) {
        int64 cell = mapA.cellAt(i, 4 * q + b);
        w[b] = cell < 0 ? 0.0f : weightsA[static_cast<int32>(cell)];
      }
      for (int32 v = 0; v < 16; ++v) {
        float entry = 0.0f;
        // Bit b of v chooses +w or -w for cell 4q + b; e.g. w = {1, 2, 0, 0} and v = 1 give 1 - 2
        // - 0 - 0 = -1.
        for (int32 b = 0; b < 4; ++b) entry += ((v >> b) & 1) ? w[b] : -w[b];
        entries[static_cast<int32>((static_cast<int64>(i) * nibblesA + q) * 16 + v)] = entry;
        largest = std::max(largest, entry);
        smallest = std::min(smallest, entry);
      }
    }
  }
  // The largest absolute entry maps to 32767; the factor turns stored shorts back into entries.
  float factor = std::max(largest, -smallest) / 32767.0f;
  tableA.size(static_cast<int32>(count), false);
  for (int32 e = 0; e < tableA.size(); ++e) {
    // When every weight is 0 the factor is 0 and the whole table is stored as 0.
    float value = factor > 0.0f ? std::nearbyint(entries[e] / factor) : 0.0f;
    // Clamped to the symmetric range -32767..32767, so -32768 is never stored.
    tableA[e] = static_cast<int16>(std::min(32767.0f, std::max(-32767.0f, value)));
  }
  return factor;
}

// The offset and result of a builder with an offset argument.
float offsetResult(float sumA, float factorA, int64 quantizedA, float* offsetA) {
  // The offset is half the quantized sum in activity units: sum 100 gives -50 times the factor; a
  // null offsetA only skips this store.
  if (offsetA != nullptr) *offsetA = -0.5f * factorA * static_cast<float>(quantizedA);
  // The result is 2 S, or 2 when S is 0; callers multiply it back in as result * (activity +
  // offset) to recover the trained score.
  return sumA > 0.0f ? 2.0f * sumA : 2.0f;
}

// A weighted Dns builder: strideA words per step, planesA pattern planes at
// 0, the threshold words after them and bitsA weight planes after those.
struct DnsWeighted {
  // Number of columns of a cell.
  int32 colsE;
  // Number of rows of a cell; cols times rows is the pattern plane count.
  int32 rowsE;
  // Words per step: the planes, 4 threshold words, then bitsE weight planes, e.g. 2x4 with 4 bits
  // is 8 + 4 + 4 = 16 and 4x4 with 6 bits is 16 + 4 + 6 = 26.
  int32 strideE;
  // Bits per quantized weight, one plane each.
  int32 bitsE;
};

template <class PtnArr, class ThrArr>
void checkCellArrays(const CellMap& mapA, const PtnArr& ptnA, const ThrArr* thrA,
                     const ebs_FloatArr* ffcA, const ebs_IntArr* maskA,
                     const std::string& functionA) {
  // Arrays are checked in the order pattern, threshold, weight, mask and the first short one
  // throws; a null pointer skips that array. Callers passing nullptr for the thresholds name the
  // template arguments, since they cannot be deduced from it.
  checkLength(ptnA.size(), mapA.count(), "ptnArrA", functionA);
  if (thrA != nullptr) checkLength(thrA->size(), mapA.count(), "thrArrA", functionA);
  if (ffcA != nullptr) checkLength(ffcA->size(), mapA.count(), "ffcArrA", functionA);
  if (maskA != nullptr) checkLength(maskA->size(), mapA.count(), "maskArrA", functionA);
}

// What the offset and result of a weighted builder come from: S and the
// sum of the quantized weights.
struct WeightSums {
  // The absolute weight sum S, from normalized.
  float sumE;
  // The sum of the quantized weights, which offsetResult turns into the offset.
  int64 quantizedE;
};

// A weighted Dns feature of layersA layers (blocks of all column steps, one
// after the other) of width widthA and height 32: its data in dataA.
template <class PtnArr, class ThrArr>
WeightSums buildWeighted(const DnsWeighted& kindA, int32 widthA, int32 layersA, const PtnArr& ptnA,
                         const ThrArr& thrA, const ebs_FloatArr& ffcA, const std::string& functionA,
                         vbf_PatternData& dataA) {
  // The height is fixed at 32 here; callers check patchHeightA first.
  CellMap map = dnsMap(kindA.colsE, kindA.rowsE, widthA, 32);
  // Layers extend the step range, so with the i * cellsE numbering layer L's cells start at L
  // times the cells of one layer, and its words follow those of the layer before.
  map.stepsE *= layersA;
  checkCellArrays(map, ptnA, &thrA, &ffcA, nullptr, functionA);
  int32 planes = kindA.colsE * kindA.rowsE;
  // Every step occupies strideE words, planes, thresholds and weights side by side.
  dataA = startData(widthA, 32, map.stepsE * static_cast<int64>(kindA.strideE));
  packPlanes(ptnA, map, planes, false, dataA.wordsE.arrPtr(), kindA.strideE, 0);
  // More than 8 planes (3x3 and 4x4 cells) select the wide, complemented threshold format.
  packThresholds(thrA, map, planes > 8, dataA.wordsE.arrPtr(), kindA.strideE, planes);
  ebs_FloatArr weights;
  float sum = normalized(ffcA, map.count(), weights);
  int64 quantized = 0;
  // The weight planes start after the planes and their 4 threshold words; the factor packWeights
  // returns becomes the feature's factor.
  dataA.factorE = packWeights(weights, map, kindA.bitsE, dataA.wordsE.arrPtr(), kindA.strideE,
                              planes + 4, quantized);
  return WeightSums{sum, quantized};
}

// The common steps of a Tld1x1 builder: height 32, width a multiple of 4.
CellMap tld1x1Map(int32 widthA, int32 heightA, const std::string& functionA) {
  // Height before width: a call wrong in both reports the height.
  checkHeight32(heightA, "%s:\npatchHeightA must be 32", functionA);
  checkWidthMultiple(widthA, 4, "%s:\npatchWidthA must multiple of 4", functionA);
  vbf_checkNotNegative(widthA, "patchWidthA", functionA.c_str());
  CellMap map;
  // One step per column, its 32 rows being the 32 cells of that step's word.
  map.stepsE = widthA;
  map.cellsE = 32;
  return map;
}

// The common steps of a Tld2x4 builder: width a multiple of 8, then (when
// checked) height 32, then thresholds at most 7.
CellMap tld2x4Map(int32 widthA, int32 heightA, bool checkHeightA, const ebs_ByteArr& thrA,
                  const std::string& functionA) {
  // Width is checked first: width 12 with height 31 and thresholds 9 reports only the width, as a
  // test expects.
  checkWidthMultiple(widthA, 8, "%s:\npatchWidthA must be a multiple of 8", functionA);
  if (checkHeightA) checkHeight32(heightA, "%s:\npatchHeightA must be 32", functionA);
  checkThresholds(thrA, 7, "%s:\nthreshold >= 8 found", functionA);
  vbf_checkNotNegative(widthA, "patchWidthA", functionA.c_str());
  return tiledMap(widthA);
}

}  // namespace
}  // namespace vbf_cell_builders

using namespace vbf_cell_builders;  // NOLINT

// ---------------------------------------------------------------------------
// Tld1x1

void vbf_L00Tld1x1Ftr::create(int32 patchWidthA, int32 patchHeightA, const ebs_ByteArr& ptnArrA) {
  // This builder's message lists the tiled argument text, which the refusal test expects verbatim.
  std::string function = functionOf("vbf_L00Tld1x1Ftr", kTiledArgs);
  CellMap map = tld1x1Map(patchWidthA, patchHeightA, function);
  // No thresholds, weights or mask: only the pattern length of width times 32 is checked.
  checkCellArrays<ebs_ByteArr, ebs_ByteArr>(map, ptnArrA, nullptr, nullptr, nullptr, function);
  vbf_PatternData data = startData(patchWidthA, 32, patchWidthA);
  // One mask word per column marks the cells whose pattern is non-zero; the count-based factor it
  // returns is not used.
  packMask(ptnArrA, map, data.wordsE.arrPtr(), 1, 0);
  // The factor is one over all cells, 32 per column: width 8 gives 1/256, as the hand-worked test
  // expects.
  data.factorE = patchWidthA > 0 ? static_cast<float>(1.0 / (32.0 * patchWidthA)) : 0.0f;
  // take receives the finished record and may still refuse it, as it does for a 2x2 patch taller
  // than a word holds.
  take(data, function.c_str());
}

void vbf_L01Tld1x1Ftr::create(int32 patchWidthA, int32 patchHeightA, const ebs_ByteArr& ptnArrA,
                              const ebs_IntArr& maskArrA) {
  std::string function = functionOf("vbf_L01Tld1x1Ftr", kTiledArgs);
  CellMap map = tld1x1Map(patchWidthA, patchHeightA, function);
  checkCellArrays<ebs_ByteArr, ebs_ByteArr>(map, ptnArrA, nullptr, nullptr, &maskArrA, function);
  // Two words per column: the pattern mask at 0 and the mask array's bits at 1.
  vbf_PatternData data = startData(patchWidthA, 32, 2 * static_cast<int64>(patchWidthA));
  packMask(ptnArrA, map, data.wordsE.arrPtr(), 2, 0);
  // Here the factor comes from the mask array's non-zero entries, not from the patch size.
  data.factorE = packMask(maskArrA, map, data.wordsE.arrPtr(), 2, 1);
  take(data, function.c_str());
}

// ---------------------------------------------------------------------------
// Tld2x4

void vbf_L01Tld2x4Ftr::create(int32 patchWidthA, int32 patchHeightA, const ebs_ByteArr& ptnArrA,
                              const ebs_ByteArr& thrArrA, const ebs_IntArr& maskArrA) {
  std::string function = functionOf("vbf_L01Tld2x4Ftr", kTiledArgs);
  CellMap map = tld2x4Map(patchWidthA, patchHeightA, true, thrArrA, function);
  checkCellArrays(map, ptnArrA, &thrArrA, nullptr, &maskArrA, function);
  // 13 words per group: the mask word at 0 and the 12 tile words at 1..12.
  vbf_PatternData data = startData(patchWidthA, 32, 13 * static_cast<int64>(map.stepsE));
  packTiles(ptnArrA, thrArrA, map, data.wordsE.arrPtr(), 13, 1);
  data.factorE = packMask(maskArrA, map, data.wordsE.arrPtr(), 13, 0);
  take(data, function.c_str());
}

float vbf_L04Tld2x4Ftr::create(int32 patchWidthA, int32 patchHeightA, const ebs_ByteArr& ptnArrA,
                               const ebs_ByteArr& thrArrA, const ebs_FloatArr& ffcArrA,
                               float* offsetA) {
  std::string function = functionOf("vbf_L04Tld2x4Ftr", kTiledWeightArgs);
  // The height is not checked here and is stored as given.
  CellMap map = tld2x4Map(patchWidthA, patchHeightA, false, thrArrA, function);
  checkCellArrays(map, ptnArrA, &thrArrA, &ffcArrA, nullptr, function);
  // 16 words per group: the 12 tile words at 0..11 and 4 weight planes at 12..15.
  vbf_PatternData data = startData(patchWidthA, patchHeightA, 16 * static_cast<int64>(map.stepsE));
  packTiles(ptnArrA, thrArrA, map, data.wordsE.arrPtr(), 16, 0);
  ebs_FloatArr weights;
  float sum = normalized(ffcArrA, map.count(), weights);
  int64 quantized = 0;
  // 4-bit weights, so tiled weights quantize to 0..15 in the planes at word 12.
  data.factorE = packWeights(weights, map, 4, data.wordsE.arrPtr(), 16, 12, quantized);
  take(data, function.c_str());
  return offsetResult(sum, data.factorE, quantized, offsetA);
}

void vbf_I04Tld2x4Ftr::create(int32 patchWidthA, int32 patchHeightA, const ebs_ByteArr& ptnArrA,
                              const ebs_ByteArr& thrArrA, const ebs_FloatArr& ffcArrA) {
  std::string function = functionOf("vbf_I04Tld2x4Ftr", kTiledWeightArgs);
  CellMap map = tld2x4Map(patchWidthA, patchHeightA, true, thrArrA, function);
  checkCellArrays(map, ptnArrA, &thrArrA, &ffcArrA, nullptr, function);
  // 12 tile words per group; the weights go into the int16 table in shortsE instead of planes.
  vbf_PatternData data = startData(patchWidthA, 32, 12 * static_cast<int64>(map.stepsE));
  packTiles(ptnArrA, thrArrA, map, data.wordsE.arrPtr(), 12, 0);
  ebs_FloatArr weights;
  // S is not needed, since the table holds signed sums of the normalized weights directly.
  normalized(ffcArrA, map.count(), weights);
  // 8 nibbles cover the 32 cells of a group.
  data.factorE = packTable(weights, map, 8, data.shortsE);
  take(data, function.c_str());
}

// ---------------------------------------------------------------------------
// Dns2x2 (exact-match cells, the height as given)

void vbf_L04Dns2x2Ftr::create(int32 patchWidthA, int32 patchHeightA, const ebs_ByteArr& ptnArrA,
                              const ebs_FloatArr& ffcArrA) {
  std::string function = functionOf("vbf_L04Dns2x2Ftr", kElided);
  // The height is taken as given; dnsMap caps the cells per step at 32 and taller heights are
  // refused when taken.
  CellMap map = dnsMap(2, 2, patchWidthA, patchHeightA);
  checkCellArrays<ebs_ByteArr, ebs_ByteArr>(map, ptnArrA, nullptr, &ffcArrA, nullptr, function);
  // 8 words per step: 4 complemented pattern planes, then 4 weight planes at 4.
  vbf_PatternData data = startData(patchWidthA, patchHeightA, 8 * static_cast<int64>(map.stepsE));
  packPlanes(ptnArrA, map, 4, true, data.wordsE.arrPtr(), 8, 0);
  ebs_FloatArr weights;
  normalized(ffcArrA, map.count(), weights);
  float shift = 0.0f;
  // With no cells (e.g. width below 2) the weights are empty and the shift stays 0.
  if (weights.size() > 0) {
    // Subtracting the smallest weight makes every weight non-negative so the unsigned planes can
    // hold it; shiftE keeps the amount, 0.125 for weights 1, 2, 5.
    shift = *std::min_element(weights.arrPtr(), weights.arrPtr() + weights.size());
    for (int32 i = 0; i < weights.size(); ++i) weights[i] -= shift;
  }
  data.shiftE = shift;
  int64 quantized = 0;
  data.factorE = packWeights(weights, map, 4, data.wordsE.arrPtr(), 8, 4, quantized);
  take(data, function.c_str());
}

float vbf_I04Dns2x2Ftr::create(int32 patchWidthA, int32 patchHeightA, const ebs_ByteArr& ptnArrA,
                               const ebs_FloatArr& ffcArrA) {
  std::string function = functionOf("vbf_I04Dns2x2Ftr", kElided);
  CellMap map = dnsMap(2, 2, patchWidthA, patchHeightA);
  checkCellArrays<ebs_ByteArr, ebs_ByteArr>(map, ptnArrA, nullptr, &ffcArrA, nullptr, function);
  // 4 words per step, only the complemented planes; the weights go into the table.
  vbf_PatternData data = startData(patchWidthA, patchHeightA, 4 * static_cast<int64>(map.stepsE));
  packPlanes(ptnArrA, map, 4, true, data.wordsE.arrPtr(), 4, 0);
  ebs_FloatArr weights;
  float sum = normalized(ffcArrA, map.count(), weights);
  // height / 4 nibbles: height 13 has 12 cells per step and 3 nibbles, and at height 12 the
  // twelfth bit reads -1 and weighs 0.
  data.factorE = packTable(weights, map, std::max(0, patchHeightA / 4), data.shortsE);
  take(data, function.c_str());
  // Returns S, or 1 when the weights sum to nothing.
  return sum > 0.0f ? sum : 1.0f;
}

// ---------------------------------------------------------------------------
// Dns2x4

void vbf_L01Dns2x4Ftr::create(int32 patchWidthA, int32 patchHeightA, const ebs_ByteArr& ptnArrA,
                              const ebs_ByteArr& thrArrA, const ebs_IntArr& maskArrA) {
  std::string function = functionOf("vbf_L01Dns2x4Ftr", kElided);
  // Checks run height, width at most 32, thresholds, then the array lengths.
  checkHeight32(patchHeightA, "%s:\npatchHeightA must be 32", function);
  if (patchWidthA > 32) throw ert_Error("%s:\npatchWidthA must not exceed 32", function.c_str());
  checkThresholds(thrArrA, 7, "%s:\nthreshold >= 8 found", function);
  CellMap map = dnsMap(2, 4, patchWidthA, 32);
  checkCellArrays(map, ptnArrA, &thrArrA, nullptr, &maskArrA, function);
  // 13 words per step: 8 pattern planes at 0..7, the mask word at 8 and the 4 threshold words at
  // 9..12.
  vbf_PatternData data = startData(patchWidthA, 32, 13 * static_cast<int64>(map.stepsE));
  packPlanes(ptnArrA, map, 8, false, data.wordsE.arrPtr(), 13, 0);
  data.factorE = packMask(maskArrA, map, data.wordsE.arrPtr(), 13, 8);
  packThresholds(thrArrA, map, false, data.wordsE.arrPtr(), 13, 9);
  take(data, function.c_str());
}

float vbf_L04Dns2x4Ftr::create(int32 patchWidthA, int32 patchHeightA, const ebs_ByteArr& ptnArrA,
                               const ebs_ByteArr& thrArrA, const ebs_FloatArr& ffcArrA,
                               float* offsetA) {
  std::string function = functionOf("vbf_L04Dns2x4Ftr", kTiledWeightArgs);
  checkHeight32(patchHeightA, "%s:\npatchHeightA must be 32", function);
  checkThresholds(thrArrA, 7, "%s:\nthreshold >= 8 found", function);
  // Negative weights are refused before any length check, so this message wins over a short array.
  for (int32 i = 0; i < ffcArrA.size(); ++i) {
    if (ffcArrA[i] < 0.0f) throw ert_Error("%s:\nWeights must be all positive", function.c_str());
  }
  vbf_PatternData data;
  // One layer; the 2x4 layout of 8 planes, 4 threshold words and 4 weight planes gives the stride
  // 16.
  WeightSums sums = buildWeighted(DnsWeighted{2, 4, 16, 4}, patchWidthA, 1, ptnArrA, thrArrA,
                                  ffcArrA, function, data);
  take(data, function.c_str());
  return offsetResult(sums.sumE, data.factorE, sums.quantizedE, offsetA);
}

void vbf_I04Dns2x4Ftr::create(int32 patchWidthA, int32 patchHeightA, const ebs_ByteArr& ptnArrA,
                              const ebs_ByteArr& thrArrA, const ebs_FloatArr& ffcArrA) {
  std::string function = functionOf("vbf_I04Dns2x4Ftr", kTiledWeightArgs);
  checkHeight32(patchHeightA, "%s:\npatchHeightA must be 32", function);
  checkThresholds(thrArrA, 7, "%s:\nthreshold >= 8 found", function);
  CellMap map = dnsMap(2, 4, patchWidthA, 32);
  checkCellArrays(map, ptnArrA, &thrArrA, &ffcArrA, nullptr, function);
  // 12 words per step: 8 pattern planes and the 4 threshold words at 8.
  vbf_PatternData data = startData(patchWidthA, 32, 12 * static_cast<int64>(map.stepsE));
  packPlanes(ptnArrA, map, 8, false, data.wordsE.arrPtr(), 12, 0);
  packThresholds(thrArrA, map, false, data.wordsE.arrPtr(), 12, 8);
  ebs_FloatArr weights;
  normalized(ffcArrA, map.count(), weights);
  // 8 nibbles cover the 32 bits of a step; cells 29 to 31 do not exist and weigh 0.
  data.factorE = packTable(weights, map, 8, data.shortsE);
  take(data, function.c_str());
}

// ---------------------------------------------------------------------------
// Dns3x3 and Dns4x4

void vbf_L04Dns3x3Ftr::create(int32 patchWidthA, int32 patchHeightA, const ebs_ShortArr& ptnArrA,
                              const ebs_ByteArr& thrArrA, const ebs_FloatArr& ffcArrA) {
  std::string function = functionOf("vbf_L04Dns3x3Ftr", kElided);
  checkHeight32(patchHeightA, "%s:\n patchHeightA must be 32", function);
  vbf_PatternData data;
  // The weight sums are not needed, since this builder returns no result or offset.
  buildWeighted(DnsWeighted{3, 3, 17, 4}, patchWidthA, 1, ptnArrA, thrArrA, ffcArrA, function,
                data);
  take(data, function.c_str());
}

float vbf_L06Dns3x3Ftr::create(int32 patchWidthA, int32 patchHeightA, const ebs_ShortArr& ptnArrA,
                               const ebs_ShortArr& thrArrA, const ebs_FloatArr& ffcArrA,
                               float* offsetA) {
  std::string function = functionOf("vbf_L06Dns3x3Ftr", kElided);
  checkHeight32(patchHeightA, "%s:\n patchHeightA must be 32", function);
  vbf_PatternData data;
  // 6-bit weights: 9 planes, 4 threshold words and 6 weight planes give stride 19.
  WeightSums sums = buildWeighted(DnsWeighted{3, 3, 19, 6}, patchWidthA, 1, ptnArrA, thrArrA,
                                  ffcArrA, function, data);
  take(data, function.c_str());
  return offsetResult(sums.sumE, data.factorE, sums.quantizedE, offsetA);
}

void vbf_W16Dns3x3Ftr::create(int32 patchWidthA, int32 patchHeightA, const ebs_ShortArr& ptnArrA,
                              const ebs_ByteArr& thrArrA, const ebs_FloatArr& ffcArrA) {
  std::string function = functionOf("vbf_W16Dns3x3Ftr", kElided);
  checkHeight32(patchHeightA, "%s:\n patchHeightA must be 32", function);
  CellMap map = dnsMap(3, 3, patchWidthA, 32);
  checkCellArrays(map, ptnArrA, &thrArrA, &ffcArrA, nullptr, function);
  // 9 pattern words per step; the thresholds go to the separate words2E array.
  vbf_PatternData data = startData(patchWidthA, 32, 9 * static_cast<int64>(map.stepsE));
  packPlanes(ptnArrA, map, 9, false, data.wordsE.arrPtr(), 9, 0);
  zeroWords(data.words2E, 4 * static_cast<int64>(map.stepsE));
  // Wide thresholds, complemented, 4 words per step in words2E.
  packThresholds(thrArrA, map, true, data.words2E.arrPtr(), 4, 0);
  ebs_FloatArr weights;
  normalized(ffcArrA, map.count(), weights);
  float largest = 0.0f;
  for (int32 i = 0; i < weights.size(); ++i) largest = std::max(largest, std::fabs(weights[i]));
  // The largest absolute weight maps to 32767.
  float unit = largest / 32767.0f;
  data.shortsE.size(weights.size(), false);
  int64 total = 0;
  for (int32 i = 0; i < weights.size(); ++i) {
    float value = unit > 0.0f ? std::nearbyint(weights[i] / unit) : 0.0f;
    // Coefficients are stored negated, -w / unit: weights 32767 and 6 store -32767 and -6.
    data.shortsE[i] = static_cast<int16>(-std::min(32767.0f, std::max(-32767.0f, value)));
    // The total is taken over the stored, negated coefficients.
    total += data.shortsE[i];
  }
  // An arithmetic shift: odd negative sums go towards minus infinity.
  data.sumOffsE = static_cast<int32>(total >= 0 ? total / 2 : -((-total + 1) / 2));
  // The factor is twice the unit, pairing with the halved sum in sumOffsE.
  data.factorE = 2.0f * unit;
  take(data, function.c_str());
}

namespace vbf_cell_builders {
namespace {

void check4x4(int32 heightA, const ebs_ShortArr& thrA, const std::string& functionA) {
  checkHeight32(heightA, "%s:\n patchHeightA must be 32", functionA);
  // 4x4 cells allow thresholds up to 15, one wide nibble.
  checkThresholds(thrA, 15, "%s:\n threshold > 15 found", functionA);
}

}  // namespace
}  // namespace vbf_cell_builders

float vbf_L06Dns4x4Ftr::create(int32 patchWidthA, int32 patchHeightA, const ebs_ShortArr& ptnArrA,
                               const ebs_ShortArr& thrArrA, const ebs_FloatArr& ffcArrA,
                               float* offsetA) {
  std::string function = functionOf("vbf_L06Dns4x4Ftr", kElided);
  check4x4(patchHeightA, thrArrA, function);
  vbf_PatternData data;
  WeightSums sums = buildWeighted(DnsWeighted{4, 4, 26, 6}, patchWidthA, 1, ptnArrA, thrArrA,
                                  ffcArrA, function, data);
  take(data, function.c_str());
  return offsetResult(sums.sumE, data.factorE, sums.quantizedE, offsetA);
}

float vbf_L06DnsNx4x4Ftr::create(int32 patchWidthA, int32 patchHeightA, const ebs_ShortArr& ptnArrA,
                                 const ebs_ShortArr& thrArrA, const ebs_FloatArr& ffcArrA,
                                 float* offsetA) {
  std::string function = functionOf("vbf_L06DnsNx4x4Ftr", kElided);
  check4x4(patchHeightA, thrArrA, function);
  // One layer holds the column steps times 29 cells (32 - 4 + 1 row offsets per step).
  int32 cellsPerLayer = dnsMap(4, 4, patchWidthA, 32).stepsE * 29;
  // Layers are the whole layers the patterns fill: 63 patterns for 29 cells per layer give 2, and
  // the leftover 5 are ignored.
  int32 layers = cellsPerLayer > 0 ? ptnArrA.size() / cellsPerLayer : 0;
  vbf_PatternData data;
  WeightSums sums = buildWeighted(DnsWeighted{4, 4, 26, 6}, patchWidthA, layers, ptnArrA, thrArrA,
                                  ffcArrA, function, data);
  // Set after buildWeighted, which replaces the whole record.
  data.layersE = layers;
  take(data, function.c_str());
  return offsetResult(sums.sumE, data.factorE, sums.quantizedE, offsetA);
}
