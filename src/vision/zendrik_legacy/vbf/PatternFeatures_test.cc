// The bit-pattern features: word-parallel scores against a per-cell
// reference on random patches and features, the Part's hand-worked cases,
// records (round trips, typed bytes, the 1.00 tiled record) and refusals.
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ClassTableTestUtil.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vbf/BlockFeatures.h"
#include "vision/zendrik_legacy/vbf/CellFeatures.h"
#include "vision/zendrik_legacy/vbf/ScanDetector.h"
#include "vision/zendrik_legacy/vbf/VoteFeatures.h"

namespace pattern_features_test {
namespace {

// vbf_init runs once before the suite's first test rather than before each test.
class VbfPatternFeaturesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vbf_init(); }
};

using Patch = std::vector<uint32>;

// The message of the ert_Error that functionA raises, without the type.
template <class F>
std::string messageOf(F functionA) {
  // rfind(prefix, 0) == 0 tests that the text starts with "ert_Error ", and substr(10) drops those
  // 10 characters.
  std::string message = ebs_errorOf(functionA);
  return message.rfind("ert_Error ", 0) == 0 ? message.substr(10) : message;
}

// Rows 32 and above read as 0. This keeps the shift below 32 and lets the references score cells
// that hang below the word, such as a y offset of 31 plus a 4-row block.
int bitAt(const Patch& patchA, int columnA, int rowA) {
  return rowA < 32 ? static_cast<int>((patchA[columnA] >> rowA) & 1u) : 0;
}

// The cast to uint32 comes first so the shift is logical and bit 31 of a negative word reads as 1.
int bitOf(int32 wordA, int bitA) {
  return static_cast<int>((static_cast<uint32>(wordA) >> bitA) & 1u);
}

// Nibble q covers bits 4q .. 4q + 3, so q = 2 reads bits 8 .. 11.
int nibbleOf(int32 wordA, int q) {
  return static_cast<int>((static_cast<uint32>(wordA) >> (4 * q)) & 15u);
}

// The layout of a Dns class per column step, for the reference.
enum Scoring { kMasked, kWeighted, kTable, kCoefficients };
// One row per Dns class: the cell's columns and rows and where each part sits among a column
// step's words, so one reference can score every class.
struct DnsCase {
  std::function<vbf_PatternFeature*()> makeE;
  int colsE;
  int rowsE;
  bool thresholdsE;  // false: exact 2x2 match, complemented planes
  Scoring scoringE;
  int wordsE;         // data words per step
  int thrAtE;         // first threshold word (in data, or in words2 for W16)
  int extraAtE;       // mask word or first weight plane
  int planesE;        // weight planes
  int coefficientsE;  // W16 coefficients per step
  bool shiftE;        // L04Dns2x2
  int layersE;        // NxL
};

// The per-cell reference score of a Dns feature.
int64_t dnsReference(const DnsCase& cA, const vbf_PatternData& dA, const Patch& pA,
                     int32* matchedA) {
  // There is one step per horizontal cell position: width 8 with 3 columns gives 6 steps. A patch
  // narrower than the cell gives none, so its score is 0 apart from the W16 offset.
  int steps = dA.widthE >= cA.colsE ? dA.widthE - cA.colsE + 1 : 0;
  // There is one match bit per vertical cell position: height 32 with 4 rows gives 29 cells, the
  // coefficient count per step of the 4x4 W16 row, and 3 rows give 30.
  int cells = dA.heightE - cA.rowsE + 1;
  // Plane k holds the wanted bit of cell column k / rowsE and row k % rowsE; bit r gives it for
  // the cell at row r.
  int nPlanes = cA.colsE * cA.rowsE;
  int64_t total = 0;
  // layersE 0 still scores one layer; each layer's steps follow all steps of the layer before, at
  // (layer * steps + i) * wordsE.
  for (int layer = 0; layer < std::max(1, cA.layersE); ++layer) {
    for (int i = 0; i < steps; ++i) {
      const int32* step = dA.wordsE.arrPtr() + static_cast<int64_t>(layer) * steps * cA.wordsE +
                          static_cast<int64_t>(i) * cA.wordsE;
      const int32* pattern = step;
      uint32 match = 0;
      for (int r = 0; r < cells; ++r) {
        int mismatches = 0;
        for (int k = 0; k < nPlanes; ++k) {
          int want = bitOf(pattern[k], r);
          // Without thresholds the planes are stored complemented and the threshold below stays 0,
          // so a cell matches only when all four bits agree.
          if (!cA.thresholdsE) want = 1 - want;
          mismatches += bitAt(pA, i + k / cA.rowsE, r + k % cA.rowsE) != want;
        }
        int threshold = 0;
        if (cA.thresholdsE) {
          // Four threshold words serve 32 cells: cell r reads nibble r / 4 of word r % 4, so cell
          // 13 uses nibble 3 of word 1. W16 classes keep their four words per step in words2E.
          const int32* thr =
              cA.scoringE == kCoefficients ? dA.words2E.arrPtr() + 4 * i : step + cA.thrAtE;
          int nibble = nibbleOf(thr[r % 4], r / 4);
          // 2x4 nibbles hold 7 - threshold, wider cells 15 - threshold.
          threshold = (nPlanes == 8 ? 7 : 15) - nibble;
        }
        // Up to the threshold of mismatches still counts as a match: a 2x4 nibble of 5 allows 2
        // mismatched bits.
        if (mismatches <= threshold) match |= 1u << r;
      }
      // matched sums the matched cells over all steps and layers; only the L04Dns2x2 expectation
      // uses it, multiplied by shiftE.
      if (matchedA != nullptr) *matchedA += __builtin_popcount(match);
      switch (cA.scoringE) {
        case kMasked:
          // A matched cell counts once when its bit in the step's mask word is set.
          total += __builtin_popcount(match & static_cast<uint32>(step[cA.extraAtE]));
          break;
        case kWeighted:
          for (int r = 0; r < 32; ++r) {
            if (!((match >> r) & 1u)) continue;
            int q = 0;
            // Plane extraAtE is the most significant: with 4 planes and bits 1, 0, 1, 1 at row r
            // the cell adds 11.
            for (int b = 0; b < cA.planesE; ++b) q = 2 * q + bitOf(step[cA.extraAtE + b], r);
            total += q;
          }
          break;
        case kTable: {
          // Each nibble of the match word (4 cells) picks one of 16 entries of its own table. With
          // height 32 a step has 8 tables, or 128 shorts, and nibble q of step i starts at 128 i +
          // 16 q.
          int nibbles = dA.heightE / 4;
          for (int q = 0; q < nibbles; ++q) {
            total += dA.shortsE[16 * nibbles * i + 16 * q + ((match >> (4 * q)) & 15u)];
          }
          break;
        }
        case kCoefficients:
          // The coefficient is added for each cell that did not match, and sumOffsE is taken off
          // once after all steps.
          for (int r = 0; r < cells; ++r) {
            if (!((match >> r) & 1u)) total += dA.shortsE[cA.coefficientsE * i + r];
          }
          break;
      }
    }
  }
  if (cA.scoringE == kCoefficients) total -= dA.sumOffsE;
  return total;
}

// Draws 8 thresholds in 0 .. maxA, one per nibble. Complemented words store the threshold and then
// invert, so threshold 3 becomes nibble 12 and the wide-cell reference reads 15 - 12 = 3.
// Otherwise the nibble is 7 - threshold, which the 2x4 reference turns back the same way.
uint32 randomThresholds(std::mt19937& rngA, int maxA, bool complementA) {
  uint32 word = 0;
  for (int q = 0; q < 8; ++q) {
    uint32 threshold = rngA() % (maxA + 1);
    word |= (complementA ? threshold : 7 - threshold) << (4 * q);
  }
  return complementA ? ~word : word;
}

// A patch whose bits agree with the first step's pattern planes more often
// than chance, so that cells match.
Patch randomPatch(std::mt19937& rngA, int widthA) {
  // Each bit is set with probability 1/2 x 3/4 = 3/8; the patch has one column more than widthA.
  Patch patch(static_cast<size_t>(widthA) + 1);
  for (uint32& word : patch) word = rngA() & (rngA() | rngA());
  return patch;
}

// A factory per class, convertible to the std::function of the case table.
template <class Feature>
vbf_PatternFeature* make() {
  return new Feature();
}

TEST_F(VbfPatternFeaturesTest, DnsScoresEqualThePerCellReference) {
  // Columns follow DnsCase. L04Dns2x4's 16 words per step are 8 pattern planes, threshold words 8
  // .. 11 and weight planes 12 .. 15. L01Dns2x4's 13 put the mask at 8 and thresholds at 9 .. 12.
  // L06Dns4x4's 26 are 16 planes, thresholds 16 .. 19 and 6 weight planes from 20.
  const std::vector<DnsCase> cases = {
      {make<vbf_L04Dns2x2Ftr>, 2, 2, false, kWeighted, 8, 0, 4, 4, 0, true, 0},
      {make<vbf_I04Dns2x2Ftr>, 2, 2, false, kTable, 4, 0, 0, 0, 0, false, 0},
      {make<vbf_L01Dns2x4Ftr>, 2, 4, true, kMasked, 13, 9, 8, 0, 0, false, 0},
      {make<vbf_L04Dns2x4Ftr>, 2, 4, true, kWeighted, 16, 8, 12, 4, 0, false, 0},
      {make<vbf_I04Dns2x4Ftr>, 2, 4, true, kTable, 12, 8, 0, 0, 0, false, 0},
      {make<vbf_L04Dns3x3Ftr>, 3, 3, true, kWeighted, 17, 9, 13, 4, 0, false, 0},
      {make<vbf_L06Dns3x3Ftr>, 3, 3, true, kWeighted, 19, 9, 13, 6, 0, false, 0},
      {make<vbf_W16Dns3x3Ftr>, 3, 3, true, kCoefficients, 9, 0, 0, 0, 30, false, 0},
      {make<vbf_L06Dns4x4Ftr>, 4, 4, true, kWeighted, 26, 16, 20, 6, 0, false, 0},
      {make<vbf_L06DnsNx4x4Ftr>, 4, 4, true, kWeighted, 26, 16, 20, 6, 0, false, 2},
      {make<vbf_W16Dns4x4Ftr>, 4, 4, true, kCoefficients, 16, 0, 0, 0, 29, false, 0},
  };
  // With a fixed seed, a failing case repeats exactly.
  std::mt19937 rng(84);
  for (const DnsCase& c : cases) {
    std::unique_ptr<vbf_PatternFeature> feature(c.makeE());
    for (int round = 0; round < 40; ++round) {
      vbf_PatternData d;
      d.widthE = 1 + static_cast<int32>(rng() % 9);
      // Every third round uses the full 32 rows; the others draw a height from rowsE to 32.
      d.heightE = round % 3 == 0 ? 32 : c.rowsE + static_cast<int32>(rng() % (33 - c.rowsE));
      d.layersE = c.layersE;
      int steps = d.widthE >= c.colsE ? d.widthE - c.colsE + 1 : 0;
      int nPlanes = c.colsE * c.rowsE;
      // Sized to steps x words per step x layers (at least one layer); the random words serve as
      // pattern planes, masks and weight planes alike.
      d.wordsE.size(steps * c.wordsE * std::max(1, c.layersE), false);
      for (int32 i = 0; i < d.wordsE.size(); ++i) d.wordsE[i] = static_cast<int32>(rng());
      // Threshold words are redrawn within range, because a raw random 2x4 nibble above 7 would
      // make the threshold negative and the cell could never match.
      if (c.thresholdsE && c.scoringE != kCoefficients) {
        for (int l = 0; l < std::max(1, c.layersE); ++l) {
          for (int i = 0; i < steps; ++i) {
            for (int t = 0; t < 4; ++t) {
              d.wordsE[(l * steps + i) * c.wordsE + c.thrAtE + t] =
                  static_cast<int32>(randomThresholds(rng, nPlanes == 8 ? 7 : 15, nPlanes != 8));
            }
          }
        }
      }
      if (c.scoringE == kCoefficients) {
        // W16 keeps 4 threshold words per step in words2E, coefficientsE coefficients per step in
        // shortsE and an offset in -500 .. 499.
        d.words2E.size(4 * steps, false);
        for (int32 i = 0; i < d.words2E.size(); ++i) {
          d.words2E[i] = static_cast<int32>(randomThresholds(rng, 15, true));
        }
        d.shortsE.size(c.coefficientsE * steps, false);
        d.sumOffsE = static_cast<int32>(rng() % 1000) - 500;
      }
      // Table classes need 16 entries per 4 cells per step, for height / 4 nibbles.
      if (c.scoringE == kTable) d.shortsE.size(16 * (d.heightE / 4) * steps, false);
      for (int32 i = 0; i < d.shortsE.size(); ++i) d.shortsE[i] = static_cast<int16>(rng());
      d.factorE = 1.0f / static_cast<float>(1 + rng() % 100);
      d.shiftE = c.shiftE ? 0.125f : 0.0f;
      // data runs the class's record check, so a case whose sizes do not fit its layout fails here
      // with ert_Error.
      feature->data(d);
      for (int p = 0; p < 5; ++p) {
        Patch patch = randomPatch(rng, d.widthE);
        int32 matched = 0;
        int64_t total = dnsReference(c, d, patch, &matched);
        // The comparison uses exact float equality, so the feature must reach the same float: the
        // integer total times factorE, plus the matched count times shiftE.
        float expected = static_cast<float>(total) * d.factorE;
        if (c.shiftE) expected += static_cast<float>(matched) * d.shiftE;
        ASSERT_EQ(feature->activity(patch.data()), expected)
            << feature->pid().name() << " width " << d.widthE << " height " << d.heightE;
      }
    }
  }
}

TEST_F(VbfPatternFeaturesTest, TiledScoresEqualThePerTileReference) {
  std::mt19937 rng(1084);
  for (int round = 0; round < 60; ++round) {
    // Widths 0 .. 19 include patches with no whole tile group.
    int width = static_cast<int>(rng() % 20);
    Patch patch = randomPatch(rng, width);
    // Tld1x1: differing bits of the first 4 floor(w/4) columns.
    vbf_PatternData d;
    d.widthE = width;
    d.heightE = 32;
    d.factorE = 0.5f;
    // 2 x width words serve both classes: L00 reads word c as column c's pattern, and L01 reads
    // the pair 2c, 2c + 1 as pattern and mask.
    d.wordsE.size(2 * width, false);
    for (int32 i = 0; i < d.wordsE.size(); ++i) d.wordsE[i] = static_cast<int32>(rng());
    int64_t differing = 0;
    int64_t masked = 0;
    // Only whole groups of 4 columns count, so width 10 scores columns 0 .. 7.
    for (int c = 0; c < width / 4 * 4; ++c) {
      for (int r = 0; r < 32; ++r) {
        bool differs = bitAt(patch, c, r) != bitOf(d.wordsE[c], r);
        differing += differs;
        masked +=
            (bitAt(patch, c, r) != bitOf(d.wordsE[2 * c], r)) && bitOf(d.wordsE[2 * c + 1], r);
      }
    }
    vbf_L00Tld1x1Ftr l00;
    l00.data(d);
    EXPECT_EQ(l00.activity(patch.data()), static_cast<float>(differing) * 0.5f);
    vbf_L01Tld1x1Ftr l01;
    l01.data(d);
    EXPECT_EQ(l01.activity(patch.data()), static_cast<float>(masked) * 0.5f);

    // Tld2x4: tile (s, k) of group g, bit 4k + s.
    int groups = width / 8;
    std::vector<uint32> matches(groups);
    vbf_PatternData t = d;
    t.wordsE.size(16 * groups, false);
    for (int32 i = 0; i < t.wordsE.size(); ++i) t.wordsE[i] = static_cast<int32>(rng());
    for (int g = 0; g < groups; ++g) {
      for (int s = 0; s < 4; ++s) {
        t.wordsE[16 * g + 3 * s + 2] = static_cast<int32>(randomThresholds(rng, 7, false));
      }
      for (int s = 0; s < 4; ++s) {
        for (int k = 0; k < 8; ++k) {
          int mismatches = 0;
          for (int b = 0; b < 4; ++b) {
            mismatches += bitAt(patch, 8 * g + 2 * s, 4 * k + b) !=
                          bitOf(t.wordsE[16 * g + 3 * s], 4 * k + b);
            mismatches += bitAt(patch, 8 * g + 2 * s + 1, 4 * k + b) !=
                          bitOf(t.wordsE[16 * g + 3 * s + 1], 4 * k + b);
          }
          // The 2-column tile at rows 4k .. 4k + 3 matches with up to 7 - nibble k mismatches and
          // sets bit 4k + s, so s = 2, k = 5 gives bit 22.
          if (mismatches <= 7 - nibbleOf(t.wordsE[16 * g + 3 * s + 2], k))
            matches[g] |= 1u << (4 * k + s);
        }
      }
    }
    int64_t weighted = 0;
    for (int g = 0; g < groups; ++g) {
      for (int bit = 0; bit < 32; ++bit) {
        if (!((matches[g] >> bit) & 1u)) continue;
        // Weight plane b (word 12 + b) is worth 2^(3 - b).
        for (int b = 0; b < 4; ++b) weighted += bitOf(t.wordsE[16 * g + 12 + b], bit) << (3 - b);
      }
    }
    vbf_L04Tld2x4Ftr l04;
    l04.data(t);
    EXPECT_EQ(l04.activity(patch.data()), static_cast<float>(weighted) * 0.5f);

    // The same tiles with a mask first, and with a table.
    vbf_PatternData m = t;
    vbf_PatternData table = t;
    // The masked layout is 13 words per group, the mask first and the 12 pattern and threshold
    // words after it. The table layout keeps only those 12 and adds 128 shorts, 16 for each of the
    // 8 nibbles.
    m.wordsE.size(13 * groups, false);
    table.wordsE.size(12 * groups, false);
    table.shortsE.size(128 * groups, false);
    int64_t counted = 0;
    int64_t looked = 0;
    for (int g = 0; g < groups; ++g) {
      int32 mask = static_cast<int32>(rng());
      m.wordsE[13 * g] = mask;
      for (int w = 0; w < 12; ++w) {
        m.wordsE[13 * g + 1 + w] = t.wordsE[16 * g + w];
        table.wordsE[12 * g + w] = t.wordsE[16 * g + w];
      }
      counted += __builtin_popcount(matches[g] & static_cast<uint32>(mask));
      for (int q = 0; q < 8; ++q) {
        for (int v = 0; v < 16; ++v)
          table.shortsE[128 * g + 16 * q + v] = static_cast<int16>(rng());
        // Nibble q of a group's match word holds the four sub-step bits of tile row q and picks
        // one of its 16 entries.
        looked += table.shortsE[128 * g + 16 * q + ((matches[g] >> (4 * q)) & 15u)];
      }
    }
    vbf_L01Tld2x4Ftr l01t;
    l01t.data(m);
    EXPECT_EQ(l01t.activity(patch.data()), static_cast<float>(counted) * 0.5f);
    vbf_I04Tld2x4Ftr i04;
    i04.data(table);
    EXPECT_EQ(i04.activity(patch.data()), static_cast<float>(looked) * 0.5f);
  }
}

// Dns2x2 at width 1 has no column step and Tld2x4 at width 7 has no whole group, so both score 0
// even with shiftE 1 and factor 1.
TEST_F(VbfPatternFeaturesTest, NarrowPatchesScoreZero) {
  vbf_PatternData d;
  d.widthE = 1;
  d.heightE = 32;
  d.factorE = 1.0f;
  d.wordsE.size(16, false);
  d.wordsE.init(0);
  d.shiftE = 1.0f;
  vbf_L04Dns2x2Ftr dns;
  dns.data(d);
  // take assigned a copy of d to dns, so widening d now changes only what tiled takes.
  d.widthE = 7;
  vbf_L04Tld2x4Ftr tiled;
  tiled.data(d);
  const Patch zeros(8, 0u);
  EXPECT_EQ(dns.activity(zeros.data()), 0.0f);
  EXPECT_EQ(tiled.activity(zeros.data()), 0.0f);
}

// ---------------------------------------------------------------------------
// Voting features

TEST_F(VbfPatternFeaturesTest, VotesEqualTheReference) {
  std::mt19937 rng(2084);
  for (int round = 0; round < 60; ++round) {
    // Widths 2 .. 11 leave room for a 2-column element.
    int width = 2 + static_cast<int>(rng() % 10);
    Patch patch = randomPatch(rng, width);
    // Loose cells.
    for (int columns = 1; columns <= 2; ++columns) {
      vbf_PatternData d;
      d.widthE = width;
      d.heightE = 32;
      d.factorE = 0.25f;
      // Up to 5 elements of 3 shorts each: (y << 8) | x, then (threshold << 8) | pattern, then the
      // coefficient; y 5, x 3 gives 0x0503.
      int elements = static_cast<int>(rng() % 6);
      int64_t expected = 0;
      d.shortsE.size(3 * elements, false);
      for (int e = 0; e < elements; ++e) {
        int x = static_cast<int>(rng() % (width - columns + 1));
        int y = static_cast<int>(rng() % 32);
        int pattern = static_cast<int>(rng() % 256);
        int threshold = static_cast<int>(rng() % 10);
        int coefficient = static_cast<int>(rng() % 2001) - 1000;
        d.shortsE[3 * e] = static_cast<int16>((y << 8) | x);
        d.shortsE[3 * e + 1] = static_cast<int16>((threshold << 8) | pattern);
        d.shortsE[3 * e + 2] = static_cast<int16>(coefficient);
        int differing = 0;
        for (int b = 0; b < 8; ++b) {
          // One column reads rows y .. y + 7 of column x. Two columns read rows y .. y + 3 of
          // columns x and x + 1, with bit b at column b / 4 and row b % 4. Rows past 31 read as 0.
          int bit = columns == 1 ? bitAt(patch, x, y + b) : bitAt(patch, x + b / 4, y + b % 4);
          differing += bit != ((pattern >> b) & 1);
        }
        // Each element votes its coefficient when at most threshold bits differ, and its negation
        // otherwise.
        expected += differing <= threshold ? coefficient : -coefficient;
      }
      std::unique_ptr<vbf_PatternFeature> loose(
          columns == 1 ? static_cast<vbf_PatternFeature*>(new vbf_Loose1x8Feature())
                       : new vbf_Loose2x4Feature());
      loose->data(d);
      EXPECT_EQ(loose->activity(patch.data()), static_cast<float>(expected) * 0.25f);
    }
    // Cover and full features over the whole patch.
    vbf_PatternData cover;
    cover.widthE = width;
    cover.heightE = 32;
    cover.factorE = 0.5f;
    vbf_PatternData full = cover;
    // Cover stores width pattern words per element and a (threshold, coefficient) pair of shorts.
    // Full stores (mask, pattern) word pairs per column, one threshold short and one float
    // coefficient.
    int elements = static_cast<int>(rng() % 4);
    cover.wordsE.size(elements * width, false);
    cover.shortsE.size(2 * elements, false);
    full.wordsE.size(2 * elements * width, false);
    full.shortsE.size(elements, false);
    full.floatsE.size(elements, false);
    int64_t coverVote = 0;
    float fullVote = 0.0f;
    for (int e = 0; e < elements; ++e) {
      int differing = 0;
      int maskedDiffering = 0;
      for (int j = 0; j < width; ++j) {
        // Flipping each patch bit with probability 1/8 gives about 4 x width differing bits per
        // element, in the middle of thresholds drawn from 0 .. 4 x width, so both vote signs
        // occur.
        uint32 pattern = patch[j] ^ (rng() & rng() & rng());
        uint32 mask = rng();
        cover.wordsE[e * width + j] = static_cast<int32>(pattern);
        full.wordsE[2 * (e * width + j)] = static_cast<int32>(mask);
        full.wordsE[2 * (e * width + j) + 1] = static_cast<int32>(pattern);
        for (int r = 0; r < 32; ++r) {
          bool differs = bitAt(patch, j, r) != bitOf(static_cast<int32>(pattern), r);
          differing += differs;
          maskedDiffering += differs && bitOf(static_cast<int32>(mask), r);
        }
      }
      int threshold = static_cast<int>(rng() % (4 * width + 1));
      int coefficient = static_cast<int>(rng() % 201) - 100;
      cover.shortsE[2 * e] = static_cast<int16>(threshold);
      cover.shortsE[2 * e + 1] = static_cast<int16>(coefficient);
      coverVote += differing <= threshold ? coefficient : -coefficient;
      full.shortsE[e] = static_cast<int16>(threshold);
      full.floatsE[e] = static_cast<float>(coefficient) / 64.0f;
      // Only bits whose mask bit is set count, and the full feature is expected to give the plain
      // sum of its float votes with no factorE applied.
      fullVote += maskedDiffering <= threshold ? full.floatsE[e] : -full.floatsE[e];
    }
    vbf_CoverFeature coverFeature;
    coverFeature.data(cover);
    EXPECT_EQ(coverFeature.activity(patch.data()), static_cast<float>(coverVote) * 0.5f);
    vbf_FullFeature fullFeature;
    fullFeature.data(full);
    EXPECT_EQ(fullFeature.activity(patch.data()), fullVote);
  }
}

TEST_F(VbfPatternFeaturesTest, VotingBuildersAndNormalize) {
  vbf_FullFeature full;
  vbf_PatternData d;
  d.widthE = 1;
  d.floatsE.size(2, false);
  d.floatsE[0] = 1.0f;
  d.floatsE[1] = -3.0f;
  d.wordsE.size(4, false);
  d.wordsE.init(0);
  d.shortsE.size(2, false);
  d.shortsE.init(0);
  full.data(d);
  // Both coefficients are expected divided by 4, the sum of their magnitudes |1| + |-3|.
  full.normalize();
  EXPECT_EQ(full.data().floatsE[0], 0.25f);
  EXPECT_EQ(full.data().floatsE[1], -0.75f);

  // Loose builder: (y << 8) | x, (threshold << 8) | pattern, coefficients
  // scaled so that the largest magnitude is 32767.
  vbf_Loose2x4Feature loose;
  ets_Int2DVecArr positions;
  positions.size(2, false);
  positions[0] = ets_Int2DVec(3, 5);
  positions[1] = ets_Int2DVec(0, 31);
  ebs_ByteArr patterns;
  patterns.size(2, false);
  patterns[0] = 0xA5;
  patterns[1] = 0x0F;
  ebs_ByteArr thresholds = patterns;
  thresholds[0] = 2;
  thresholds[1] = 8;
  ebs_FloatArr coefficients;
  coefficients.size(2, false);
  coefficients[0] = 1.0f;
  coefficients[1] = -2.0f;
  loose.create(8, 32, positions, patterns, thresholds, coefficients);
  const ebs_ShortArr& data = loose.data().shortsE;
  ASSERT_EQ(data.size(), 6);
  // Position (3, 5) packs as (5 << 8) | 3, and pattern 0xA5 with threshold 2 packs as (2 << 8) |
  // 0xA5.
  EXPECT_EQ(data[0], 0x0503);
  EXPECT_EQ(data[1], 0x02A5);
  EXPECT_NEAR(data[2], 16383.5, 1.0);  // (1/3) / ((2/3) / 32767)
  // The second element packs as (31 << 8) | 0, and its coefficient -2, the larger magnitude, lands
  // on -32767.
  EXPECT_EQ(data[3], 0x1F00);
  EXPECT_EQ(data[5], -32767);
  EXPECT_FLOAT_EQ(loose.activityFactor(), (2.0f / 3.0f) / 32767.0f);

  // A cover feature built for a 16-high patch is refused, and create's function text is shortened
  // to "( .... )".
  EXPECT_EQ(messageOf([] {
              vbf_CoverFeature().create(4, 16, ebs_IntArr(), ebs_ShortArr(), ebs_FloatArr());
            }),
            "void vbf_CoverFeature::create( .... ):\npatchHeightA must be 32");
}

// ---------------------------------------------------------------------------
// Block-reduced features

// A patch with the bits (column, row) set.
Patch patchWith(int widthA, const std::vector<std::pair<int, int>>& bitsA) {
  // widthA columns, with each (column, row) pair setting one bit.
  Patch patch(widthA, 0u);
  for (const auto& bit : bitsA) patch[bit.first] |= 1u << bit.second;
  return patch;
}

TEST_F(VbfPatternFeaturesTest, TwoByTwoReductionsFollowTheirRules) {
  // One group; pattern 0 and mask bit 0 only: the activity is block 0's bit.
  vbf_PatternData d;
  d.widthE = 6;  // columns 4 and 5 are not read
  d.heightE = 32;
  d.factorE = 1.0f;
  d.wordsE.size(2, false);
  d.wordsE[0] = 0;
  d.wordsE[1] = 1;
  struct Case {
    vbf_PatternFeature* featureE;
    std::vector<std::pair<int, int>> bitsE;
    float blockE;
  };
  vbf_L01Raa2x2Ftr raa;
  vbf_L01Rao2x2Ftr rao;
  vbf_L01Roo2x2Ftr roo;
  vbf_L01Sum2x2Ftr sum;
  // raa gives 1 only with all four block bits set. rao gives 1 for both bits of row 1 and 0 for
  // one bit in each row. roo gives 1 for the single bit (1, 1) and 0 for bits in columns 4 and 5.
  // sum gives 1 for two bits and 0 for one.
  const Case cases[] = {
      {&raa, {{0, 0}, {1, 0}, {0, 1}}, 0.0f},
      {&raa, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, 1.0f},
      {&rao, {{0, 1}, {1, 1}}, 1.0f},
      {&rao, {{0, 0}, {1, 1}}, 0.0f},
      {&roo, {{1, 1}}, 1.0f},
      {&roo, {{4, 0}, {5, 0}}, 0.0f},
      {&sum, {{0, 0}, {1, 1}}, 1.0f},
      {&sum, {{0, 1}}, 0.0f},
  };
  for (const Case& c : cases) {
    c.featureE->data(d);
    Patch patch = patchWith(6, c.bitsE);
    EXPECT_EQ(c.featureE->activity(patch.data()), c.blockE) << c.featureE->pid().name();
  }
}

// The reference majority block word of a 4x4 compact feature's record r.
uint32 blockWord4x4(const Patch& patchA, const vbf_PatternData& dA, int recordA) {
  uint32 word = 0;
  for (int i = 0; i < 4; ++i) {
    int group = 4 * recordA + i;
    for (int k = 0; k < 8; ++k) {
      int count = 0;
      for (int c = 0; c < 4; ++c) {
        int column = (dA.xOffE + 4 * group + c) % dA.widthE;
        for (int r = 0; r < 4; ++r) count += bitAt(patchA, column, dA.yOffE + 4 * k + r);
      }
      if (count >= 8) word |= 1u << (4 * k + 3 - i);
    }
  }
  return word;
}

TEST_F(VbfPatternFeaturesTest, CompactBlocksEqualTheReference) {
  std::mt19937 rng(3084);
  for (int round = 0; round < 60; ++round) {
    vbf_PatternData d;
    // Widths 4 .. 40 give 0 .. 2 whole 16-column records.
    d.widthE = 4 + static_cast<int32>(rng() % 37);
    d.heightE = 32;
    d.xOffE = static_cast<int32>(rng() % d.widthE);
    d.yOffE = static_cast<int32>(rng() % 32);
    d.factorE = 0.125f;
    int records = d.widthE / 16;
    // 5 words per record plus 5 fit at once the L01 layout (2 per record), the L04 layout (5 per
    // record) and the 6x6 layout (5 words).
    d.wordsE.size(5 * records + 5, false);
    for (int32 i = 0; i < d.wordsE.size(); ++i) d.wordsE[i] = static_cast<int32>(rng());
    Patch patch(d.widthE);
    for (uint32& word : patch) word = rng();
    int64_t masked = 0;
    int64_t weighted = 0;
    for (int r = 0; r < records; ++r) {
      uint32 block = blockWord4x4(patch, d, r);
      // L01 uses pattern word 2r and mask 2r + 1; L04 below uses pattern 5r and weight planes 5r +
      // 1 .. 5r + 4, worth 8, 4, 2 and 1.
      masked += __builtin_popcount((block ^ static_cast<uint32>(d.wordsE[2 * r])) &
                                   static_cast<uint32>(d.wordsE[2 * r + 1]));
      uint32 differing = block ^ static_cast<uint32>(d.wordsE[5 * r]);
      for (int b = 0; b < 4; ++b) {
        weighted += __builtin_popcount(differing & static_cast<uint32>(d.wordsE[5 * r + 1 + b]))
                    << (3 - b);
      }
    }
    vbf_L01Cpt4x4Ftr l01;
    l01.data(d);
    EXPECT_EQ(l01.activity(patch.data()), static_cast<float>(masked) * 0.125f);
    vbf_L04Cpt4x4Ftr l04;
    l04.data(d);
    EXPECT_EQ(l04.activity(patch.data()), static_cast<float>(weighted) * 0.125f);
    // The 6x6 reference runs only up to width 32, the widest its builder accepts.
    if (d.widthE > 32) continue;
    uint32 block = 0;
    // There are width / 6 block columns j by 5 block rows k of 6 x 6 = 36 bits. Even block rows
    // need 19 set bits and odd ones 18, and the bit is 6k + 5 - j, so block (0, 1) is bit 11.
    for (int j = 0; j < d.widthE / 6; ++j) {
      for (int k = 0; k < 5; ++k) {
        int count = 0;
        for (int c = 0; c < 6; ++c) {
          for (int r = 0; r < 6; ++r) {
            count += bitAt(patch, (d.xOffE + 6 * j + c) % d.widthE, d.yOffE + 6 * k + r);
          }
        }
        if (count >= (k % 2 == 0 ? 19 : 18)) block |= 1u << (6 * k + 5 - j);
      }
    }
    int64_t six = 0;
    for (int b = 0; b < 4; ++b) {
      six += __builtin_popcount((block ^ static_cast<uint32>(d.wordsE[0])) &
                                static_cast<uint32>(d.wordsE[1 + b]))
             << (3 - b);
    }
    vbf_L04Cpt6x6Ftr l046;
    l046.data(d);
    EXPECT_EQ(l046.activity(patch.data()), static_cast<float>(six) * 0.125f);
  }
}

TEST_F(VbfPatternFeaturesTest, CompactBlockEdgeCases) {
  // Pattern 0 and mask = the bit of block row 0 of the record's first group
  // (bit 3): the activity is that block's bit.
  vbf_PatternData d;
  d.widthE = 16;
  d.heightE = 32;
  d.factorE = 1.0f;
  d.wordsE.size(2, false);
  d.wordsE[0] = 0;
  d.wordsE[1] = 1 << 3;
  vbf_L01Cpt4x4Ftr feature;
  feature.data(d);
  // 8 of 16 bits set: 1; 7: 0.
  Patch eight = patchWith(16, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 0}, {2, 1}, {3, 2}, {3, 3}});
  EXPECT_EQ(feature.activity(eight.data()), 1.0f);
  // Clearing column 3, row 3 leaves 7 set bits, one short of the majority.
  eight[3] &= ~(1u << 3);
  EXPECT_EQ(feature.activity(eight.data()), 0.0f);
  // x off w - 2: the first group is columns 14, 15, 0 and 1.
  d.xOffE = 14;
  feature.data(d);
  Patch wrapped =
      patchWith(16, {{14, 0}, {14, 1}, {15, 0}, {15, 1}, {0, 0}, {0, 1}, {1, 0}, {1, 1}});
  EXPECT_EQ(feature.activity(wrapped.data()), 1.0f);
  // Columns 2 and 3 stand where the wrapped group reads 14 and 15, so the group sees only 4 bits.
  Patch unwrapped = patchWith(16, {{2, 0}, {2, 1}, {3, 0}, {3, 1}, {0, 0}, {0, 1}, {1, 0}, {1, 1}});
  EXPECT_EQ(feature.activity(unwrapped.data()), 0.0f);

  // 6x6 with 18 bits set: 0 in block row 0, 1 in block row 1.
  vbf_PatternData six;
  six.widthE = 6;
  six.heightE = 32;
  six.factorE = 1.0f;
  six.wordsE.size(5, false);
  six.wordsE.init(0);
  six.wordsE[4] = (1 << 5) | (1 << 11);  // weight 1 on blocks (0, 0) and (1, 0)
  vbf_L04Cpt6x6Ftr sixFeature;
  sixFeature.data(six);
  Patch rows(6, 0u);
  for (int c = 0; c < 6; ++c) rows[c] = 0x7u;  // 3 rows of 6 columns: 18 bits in block row 0
  // 18 bits in block row 0 miss its 19-bit majority; the same 18 in block row 1 reach its 18.
  EXPECT_EQ(sixFeature.activity(rows.data()), 0.0f);
  for (int c = 0; c < 6; ++c) rows[c] = 0x7u << 6;  // the same in block row 1
  EXPECT_EQ(sixFeature.activity(rows.data()), 1.0f);

  EXPECT_EQ(messageOf([&] { sixFeature.create(33, 32, 0, 0, ebs_ByteArr(), ebs_FloatArr()); }),
            "void vbf_L04Cpt6x6Ftr::create( .... ):\nPatch width must not exceed 32");
  // The refused create leaves the width of the earlier record.
  EXPECT_EQ(sixFeature.patchWidth(), 6);
}

TEST_F(VbfPatternFeaturesTest, BlockBuildersPackBitsAndQuantize) {
  ebs_ByteArr pattern;
  pattern.size(32, false);
  pattern.init(0);
  pattern[3] = 1;
  ebs_IntArr mask;
  mask.size(32, false);
  mask.init(0);
  mask[0] = 1;
  mask[3] = 5;
  vbf_L01Raa2x2Ftr raa;
  // Byte 3 of the pattern sets bit 3 (8), and mask entries 1 at block 0 and 5 at block 3 set bits
  // 0 and 3 (9).
  raa.create(4, 32, pattern, mask);
  ASSERT_EQ(raa.data().wordsE.size(), 2);
  EXPECT_EQ(raa.data().wordsE[0], 8);
  EXPECT_EQ(raa.data().wordsE[1], 9);
  EXPECT_EQ(raa.activityFactor(), 0.5f);
  // Width 6 is not a multiple of 4, so it is refused with create's full function text.
  EXPECT_EQ(messageOf([&] { raa.create(6, 32, pattern, mask); }),
            "void vbf_L01Raa2x2Ftr::create( int32 patchWidthA, int32 patchHeightA, const "
            "ebs_ByteArr& ptnArrA, const ebs_ByteArr& thrArrA ):\npatchWidthA must multiple of 4");
  EXPECT_EQ(messageOf([&] { vbf_L01Sum2x2Ftr().create(4, 31, pattern, mask); }),
            "void vbf_L01Sum2x2Ftr::create( int32 patchWidthA, int32 patchHeightA, const "
            "ebs_ByteArr& ptnArrA, const ebs_ByteArr& thrArrA ):\npatchHeightA must be 32");

  // Weights 1, 2, 5 of 8: normalised 0.125, 0.25, 0.625, factor 0.625 / 15,
  // levels 3 (2.999..), 6, 15.
  ebs_FloatArr weights;
  weights.size(3, false);
  weights[0] = 1.0f;
  weights[1] = 2.0f;
  weights[2] = 5.0f;
  vbf_L04Cpt4x4Ftr l04(16, 32, 0, 0, pattern, weights);
  EXPECT_FLOAT_EQ(l04.activityFactor(), 0.625f / 15.0f);
  const ebs_IntArr& words = l04.data().wordsE;
  ASSERT_EQ(words.size(), 5);
  // Levels 3, 6 and 15 are 0011, 0110 and 1111 for blocks 0, 1 and 2, and plane word 1 + b holds
  // bit 3 - b of each level at its block's position. Word 0 is the pattern, with block 3 set.
  EXPECT_EQ(words[0], 8);
  EXPECT_EQ(words[1], 4);      // value 8: level 15
  EXPECT_EQ(words[2], 2 | 4);  // value 4: levels 6 and 15
  EXPECT_EQ(words[3], 1 | 2 | 4);
  EXPECT_EQ(words[4], 1 | 4);
  weights[1] = -1.0f;
  EXPECT_EQ(messageOf([&] { l04.create(8, 32, 1, 2, pattern, weights); }),
            "void vbf_L04Cpt4x4Ftr::create( .... ):\nWeights must be all positive");
  EXPECT_EQ(l04.data().xOffE, 1);  // the sizes are stored before the check
}

// ---------------------------------------------------------------------------
// Records

template <class Feature>
Feature filled(vbf_PatternData dataA) {
  Feature feature;
  feature.data(dataA);
  return feature;
}

TEST_F(VbfPatternFeaturesTest, RecordsRoundTripAndRefuseBadGeometry) {
  vbf_PatternData d;
  d.widthE = 8;
  d.heightE = 32;
  d.layersE = 1;
  d.factorE = 0.25f;
  d.shiftE = -0.5f;
  d.sumOffsE = -3;
  // One record is handed to most of the classes: 416 words, 4 threshold words per column of 8 and
  // 1024 shorts.
  d.wordsE.size(2 * 26 * 8, false);
  for (int32 i = 0; i < d.wordsE.size(); ++i) d.wordsE[i] = i * 2654435761u;
  d.words2E.size(4 * 8, false);
  // -1 fills every threshold nibble with 15.
  d.words2E.init(-1);
  d.shortsE.size(16 * 8 * 8, false);
  for (int32 i = 0; i < d.shortsE.size(); ++i) d.shortsE[i] = static_cast<int16>(i - 100);
  d.floatsE.size(3, false);
  d.floatsE.init(0.5f);
  vbf_PatternData compact = d;
  compact.xOffE = 5;
  // y offset 31 is the largest the L04Cpt4x4 check accepts, and 32 is refused below.
  compact.yOffE = 31;
  vbf_PatternData loose = d;
  // Two loose elements of 3 shorts. 0x1F06 = 7942 puts the first at y 31, x 6, so a 2x4 element
  // reads columns 6 and 7 of the 8.
  loose.shortsE.size(6, false);
  loose.shortsE[0] = 0x1F06;
  loose.shortsE[3] = 0x0000;
  std::vector<std::unique_ptr<vbf_PatternFeature>> features;
  // Each feature takes its record through data, so a record its class refuses fails here.
  auto add = [&](vbf_PatternFeature* featureA, const vbf_PatternData& dataA) {
    featureA->data(dataA);
    features.emplace_back(featureA);
  };
  add(new vbf_L00Tld1x1Ftr(), d);
  add(new vbf_L01Tld1x1Ftr(), d);
  add(new vbf_L01Tld2x4Ftr(), d);
  add(new vbf_L04Tld2x4Ftr(), d);
  add(new vbf_I04Tld2x4Ftr(), d);
  add(new vbf_L04Dns2x2Ftr(), d);
  add(new vbf_I04Dns2x2Ftr(), d);
  add(new vbf_L01Dns2x4Ftr(), d);
  add(new vbf_L04Dns2x4Ftr(), d);
  add(new vbf_I04Dns2x4Ftr(), d);
  add(new vbf_L04Dns3x3Ftr(), d);
  add(new vbf_L06Dns3x3Ftr(), d);
  add(new vbf_W16Dns3x3Ftr(), d);
  add(new vbf_L06Dns4x4Ftr(), d);
  add(new vbf_L06DnsNx4x4Ftr(), d);
  add(new vbf_W16Dns4x4Ftr(), d);
  add(new vbf_CoverFeature(), loose);
  add(new vbf_FullFeature(), d);
  add(new vbf_Loose1x8Feature(), loose);
  add(new vbf_Loose2x4Feature(), loose);
  add(new vbf_L01Sum2x2Ftr(), d);
  add(new vbf_L01Raa2x2Ftr(), d);
  add(new vbf_L01Roo2x2Ftr(), d);
  add(new vbf_L01Rao2x2Ftr(), d);
  add(new vbf_L01Cpt4x4Ftr(), compact);
  add(new vbf_L04Cpt4x4Ftr(), compact);
  add(new vbf_L04Cpt6x6Ftr(), compact);
  Patch patch(8);
  for (int i = 0; i < 8; ++i) patch[i] = 0x9E3779B9u * (i + 1);
  for (const auto& feature : features) {
    // The copy read back from the record must score the fixed patch exactly as the original does.
    ebs_ObjectPtr back = ebs_expectRoundTrip(*feature);
    const vbf_Feature* copy = vbf_featureOf(back.ptr());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->activity(patch.data()), feature->activity(patch.data()))
        << feature->pid().name();
    // A copy through the object assignment; another class is refused.
    ebs_ObjectPtr assigned;
    // A fresh object of the same class takes the feature through operator=(const ebs_Object&) and
    // must write the same text record.
    assigned.adopt(feature->pid().create());
    *assigned = *feature;
    EXPECT_EQ(ebs_recordOf(*assigned, esm_IO_ASCII), ebs_recordOf(*feature, esm_IO_ASCII));
    // This is features[0], or features[1] when the feature is features[0], so other is always of
    // another class.
    const vbf_PatternFeature& other = *features[feature.get() == features[0].get() ? 1 : 0];
    EXPECT_EQ(messageOf([&] { *assigned = other; }),
              std::string("ebs_Object& ") + feature->pid().name() +
                  "::operator=( const ebs_Object& objectA ) : cannot convert class '" +
                  other.pid().name() + "&' into '" + feature->pid().name() + "&'");
  }

  // Typed text of two layouts.
  vbf_PatternData small;
  small.widthE = 2;
  small.heightE = 2;
  small.wordsE.size(8, false);
  small.wordsE.init(1);
  small.factorE = 0.5f;
  small.shiftE = 0.25f;
  // The 1.00 layout of L04Dns2x2 holds width and height, 8 words for the single column step of a
  // 2-wide patch, the shift and the factor, each key padded to align its value.
  EXPECT_EQ(ebs_recordOf(filled<vbf_L04Dns2x2Ftr>(small), esm_IO_ASCII),
            "vbf_L04Dns2x2Ftr 1.00\npatch width =     2\npatch height =    2\n"
            "data arr = ebs_IntArr size = 8 ( 1, 1, 1, 1, 1, 1, 1, 1 )\n"
            "w shift =  0.25\nactivity factor = 0.5\n");
  compact.widthE = 0;
  compact.xOffE = 0;
  compact.wordsE.size(5, false);
  std::string binary = ebs_recordOf(filled<vbf_L04Cpt6x6Ftr>(compact), esm_IO_BINARY);
  // 0x416009 is the class id, base 0x416000 plus row 9 of the class table; after it come the int16
  // width 0, height 32, x off 0 and y off 31.
  std::string expectedStart = ebs_binaryHeader(0x416009) + ebs_rawBytes<int16>(0) +
                              ebs_rawBytes<int16>(32) + ebs_rawBytes<int16>(0) +
                              ebs_rawBytes<int16>(31);
  EXPECT_EQ(binary.substr(0, expectedStart.size()), expectedStart);

  // Without column steps the height is not bounded; the table size it
  // implies must not overflow (16 x 2^28 nibbles does in 32 bits).
  vbf_PatternData tall;
  tall.heightE = 1 << 30;
  EXPECT_EQ(filled<vbf_I04Dns2x2Ftr>(tall).activity(patch.data()), 0.0f);
  EXPECT_EQ(filled<vbf_I04Dns2x4Ftr>(tall).activity(patch.data()), 0.0f);

  // L04Dns2x2 at width 99 would need 98 steps x 8 = 784 words, more than the 416 held.
  ebs_expectEditsRefused(*features[5],
                         {{"patch height =    32", "patch height =    33", "outside 2 .. 32"},
                          {"patch height =    32", "patch height =    1", "outside 2 .. 32"},
                          {"patch width =     8", "patch width =     99", "needs"}});
  // 8198 = 0x2006 moves the first element to y 32, and a size of 5 shorts does not make whole
  // 3-short elements.
  ebs_expectEditsRefused(*features[18],
                         {{"( 7942,", "( 8198,", "reads outside"},
                          {"size = 6 ( 7942, -99, -98, 0, -96, -95 )",
                           "size = 5 ( 7942, -99, -98, 0, -96 )", "whole elements"}});
  // 7943 = 0x1F07 puts the 2x4 element at x 7, reading column 8 of an 8-wide patch.
  ebs_expectEditsRefused(*features[19], {{"( 7942,", "( 7943,", "reads outside"}});
  // With width 8, x off 8 is refused, as is y off 32.
  ebs_expectEditsRefused(*features[25],
                         {{"x off =           5", "x off =           8", "x off 8"},
                          {"y off =           31", "y off =           32", "y off 32"}});
  // Four layers of 5 steps x 26 words need 520 words, more than the 416 held.
  ebs_expectEditsRefused(*features[14],
                         {{"layers =          1", "layers =          4", "needs"},
                          {"layers =          1", "layers =          -1", "negative"}});
}

TEST_F(VbfPatternFeaturesTest, ClassTableCreatesEveryFeatureAndDefaultsRoundTrip) {
  const std::vector<ebs_TableRow> rows = {
      {"vbf_NoClass", "vbf_NoClass", false},
      {"vbf_Scanner", "ebs_Object", true},
      {"vbf_Feature", "ebs_Object", false},
      {"vbf_Cascade", "vbf_Feature", true},
      {"vbf_BitParam", "ebs_Object", true},
      {"vbf_Detector", "vde_Detector", false},
      {"vbf_ScanDetector", "vbf_Detector", true},
      {"vbf_FullFeature", "vbf_Feature", true},
      {"vbf_Sequence", "vbf_Feature", true},
      {"vbf_L04Cpt6x6Ftr", "vbf_Feature", true},
      {"vbf_L04Cpt4x4Ftr", "vbf_Feature", true},
      {"vbf_L01Cpt4x4Ftr", "vbf_Feature", true},
      {"vbf_L01Sum2x2Ftr", "vbf_Feature", true},
      {"vbf_L01Raa2x2Ftr", "vbf_Feature", true},
      {"vbf_L01Roo2x2Ftr", "vbf_Feature", true},
      {"vbf_L01Rao2x2Ftr", "vbf_Feature", true},
      {"vbf_L00Tld1x1Ftr", "vbf_Feature", true},
      {"vbf_L01Tld1x1Ftr", "vbf_Feature", true},
      {"vbf_AdvancedLocalScanDetector", "vbf_LocalDetector", true},
      {"vbf_LocalScanner", "ebs_Object", true},
      {"vbf_Loose1x8Feature", "vbf_Feature", true},
      {"vbf_Loose2x4Feature", "vbf_Feature", true},
      {"vbf_L04Dns2x2Ftr", "vbf_Feature", true},
      {"vbf_CoverFeature", "vbf_Feature", true},
      {"vbf_I04Dns2x2Ftr", "vbf_Feature", true},
      {"vbf_I04Tld2x4Ftr", "vbf_Feature", true},
      {"vbf_I04Dns2x4Ftr", "vbf_Feature", true},
      {"vbf_L01Tld2x4Ftr", "vbf_Feature", true},
      {"vbf_L01Dns2x4Ftr", "vbf_Feature", true},
      {"vbf_L04Dns2x4Ftr", "vbf_Feature", true},
      {"vbf_W16Dns3x3Ftr", "vbf_Feature", true},
      {"vbf_L04Dns3x3Ftr", "vbf_Feature", true},
      {"vbf_L06Dns3x3Ftr", "vbf_Feature", true},
      {"vbf_W16Dns4x4Ftr", "vbf_Feature", true},
      {"vbf_L06Dns4x4Ftr", "vbf_Feature", true},
      {"vbf_L06DnsNx4x4Ftr", "vbf_Feature", true},
      {"vbf_LocalDetector", "ebs_Object", false},
      {"vbf_LocalScanDetector", "vbf_LocalDetector", true},
      {"vbf_LocalScanInfo", "ebs_Object", true},
      {"vbf_L04Tld2x4Ftr", "vbf_Feature", true},
  };
  ebs_expectClassTable(vbf_classIdArrG, vbf_numberOfClasses(), 0x416000, &vbf_create,
                       "vbf_create", rows);
  // A new feature of every class scores 0 and reads its own record back.
  const uint32 zeros[32] = {};
  for (int32 row = 0; row < vbf_numberOfClasses(); ++row) {
    // Skips non-creatable rows, rows not based on vbf_Feature, and rows 3 and 8 (vbf_Cascade and
    // vbf_Sequence), leaving the bit-pattern features.
    if (!rows[row].creatableE || std::string(rows[row].baseE) != "vbf_Feature" || row == 3 ||
        row == 8) {
      continue;
    }
    ebs_ObjectPtr feature;
    // The class id is 0x416000 + row, as in the table check above.
    feature.adopt(vbf_create(0x416000 + row));
    EXPECT_EQ(vbf_featureOf(feature.ptr())->activity(zeros), 0.0f) << rows[row].nameE;
    // The expectation is the text messageOf returns when the round trip raises nothing.
    EXPECT_EQ(messageOf([&] { ebs_expectRoundTrip(*feature, false); }), "no error")
        << rows[row].nameE;
  }
}

TEST_F(VbfPatternFeaturesTest, OldTiledTableRecordsAreMerged) {
  // Version 1.00 holds ptn arr (L, H per pair) and thr arr (T per pair).
  std::string old =
      "vbf_I04Tld2x4Ftr 1.00\npatch width =     0\npatch height =    32\n"
      "ptn arr = ebs_IntArr size = 5 ( 1, 2, 3, 4, 9 )\n"
      "thr arr = ebs_IntArr size = 2 ( 7, 8 )\n"
      "table =           ebs_ShortArr size = 0 ( )\nactivity factor = 1\n";
  vbf_I04Tld2x4Ftr feature;
  ebs_readRecord(feature, old, esm_IO_ASCII);
  const ebs_IntArr& words = feature.data().wordsE;
  // Version 1.00 pairs are merged as pattern, pattern, threshold: (1, 2) with 7, then (3, 4) with
  // 8, then the left-over 9. The record is written back as 1.01.
  ASSERT_EQ(words.size(), 7);
  const int32 merged[] = {1, 2, 7, 3, 4, 8, 9};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(words[i], merged[i]);
  EXPECT_EQ(ebs_recordOf(feature, esm_IO_ASCII).substr(0, 22), "vbf_I04Tld2x4Ftr 1.01\n");
  std::string shortPatterns = old;
  // 26 is the length of "size = 5 ( 1, 2, 3, 4, 9 )".
  shortPatterns.replace(shortPatterns.find("size = 5 ( 1, 2, 3, 4, 9 )"), 26,
                        "size = 3 ( 1, 2, 3 )");
  EXPECT_NE(ebs_errorOf([&] {
              ebs_readRecord(feature, shortPatterns, esm_IO_ASCII);
            }).find("3 pattern words for 2 threshold words"),
            std::string::npos);
}

TEST_F(VbfPatternFeaturesTest, FeaturesServeAsStagesOfTheScanDetector) {
  // Random 16 x 16 features of four families as the stages of a cascade.
  std::mt19937 rng(4084);
  // Random 16 x 16 records with shorts kept to 0 .. 4095.
  auto randomData = [&](int32 wordsA, int32 shortsA) {
    vbf_PatternData d;
    d.widthE = 16;
    d.heightE = 16;
    d.factorE = 1.0f / 512.0f;
    d.wordsE.size(wordsA, false);
    for (int32 i = 0; i < wordsA; ++i) d.wordsE[i] = static_cast<int32>(rng());
    d.shortsE.size(shortsA, false);
    for (int32 i = 0; i < shortsA; ++i) d.shortsE[i] = static_cast<int16>(rng() % 4096);
    return d;
  };
  vbf_PatternData loose = randomData(0, 30);
  // Every third short packs y 0 .. 15 and x 0 .. 14, so each 2x4 element's columns x and x + 1
  // stay inside the 16 columns.
  for (int32 i = 0; i < 30; i += 3) loose.shortsE[i] = static_cast<int16>(((rng() % 16) << 8) | (rng() % 15));
  vbf_Cascade cascade;
  // L06Dns4x4 gets 13 steps (16 - 4 + 1) of 26 words, and L04Tld2x4 gets 2 groups of 16.
  cascade.add(filled<vbf_L06Dns4x4Ftr>(randomData(13 * 26, 0)), 0.0f);
  cascade.add(filled<vbf_L04Tld2x4Ftr>(randomData(2 * 16, 0)), 0.0f);
  cascade.add(filled<vbf_Loose2x4Feature>(loose), -100.0f);
  vbf_PatternData compact = randomData(5, 0);
  compact.xOffE = 3;
  compact.yOffE = 2;
  cascade.add(filled<vbf_L04Cpt6x6Ftr>(compact), 0.0f);

  vbf_ScanDetector detector;
  detector.scaleRange(1.0f, 1.6f, 1.25f);
  detector.borders(0, 0);
  detector.add(vbf_BitParam(2, 0), cascade);
  eim_ByteImage image(48, 40, false);
  for (int32 i = 0; i < 48 * 40; ++i) image.pixels()[i] = static_cast<uint8>(rng());
  ets_Float3DVecArr positions;
  ebs_FloatArr acts;
  int32 found = detector.process(image, positions, acts);
  // At least one window must be found, or the comparison below would check nothing.
  ASSERT_GT(found, 0);

  // The detector read back from its record finds the same windows.
  ebs_ObjectPtr back = ebs_expectRoundTrip(detector);
  ets_Float3DVecArr backPositions;
  ebs_FloatArr backActs;
  // The round-tripped detector must find the same number of windows, with identical activities and
  // positions.
  ASSERT_EQ(dynamic_cast<const vbf_ScanDetector&>(*back).process(image, backPositions, backActs),
            found);
  for (int32 i = 0; i < found; ++i) {
    EXPECT_EQ(backActs[i], acts[i]);
    EXPECT_EQ(backPositions[i].xE, positions[i].xE);
    EXPECT_EQ(backPositions[i].yE, positions[i].yE);
  }
}

}  // namespace
}  // namespace pattern_features_test
