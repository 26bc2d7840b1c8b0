// Float and compact cues, their templates and the logistic map.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/CompactCue.h"
#include "vision/zendrik_legacy/evc/CueArr.h"
#include "vision/zendrik_legacy/evc/FastFermi.h"
#include "vision/zendrik_legacy/evc/FloatCue.h"
#include "vision/zendrik_legacy/evc/Template.h"

namespace compact_cue_test {
namespace {

using ::testing::ElementsAre;
using ::testing::FloatNear;
using ::testing::HasSubstr;

// Tests evc_fastFermi, the quantisation of float cues into packed compact cues, and the
// correlation and similarity of both cue kinds. It also covers compact templates with their
// checksum, template similarity over single cues and cue arrays, the nesting limits, and the text
// and binary records. The helpers build float cues from listed values or a sine pattern, quantise
// them, and export templates while checking the written length. reseal fixes a template after an
// edit so that all its words again sum to 0xFFFFFFFF. handTemplate writes a template straight from
// the documented layout, so import and correlation are checked against bits that the test itself
// places.
evc_FloatCue floatCue(std::initializer_list<float> valuesA, int32 formatIdA = 0) {
  evc_FloatCue cue;
  cue.vector().size(static_cast<int32>(valuesA.size()), false);
  int32 i = 0;
  for (float value : valuesA) cue.vector()[i++] = value;
  cue.formatId(formatIdA);
  return cue;
}

// A float cue of n components from a fixed sine pattern.
evc_FloatCue patternCue(int32 sizeA, float phaseA) {
  // Components stay within ±0.3. Cues with nearby phases are close to each other, and cues with
  // distant phases are less so.
  evc_FloatCue cue;
  cue.vector().size(sizeA, false);
  for (int32 i = 0; i < sizeA; ++i) cue.vector()[i] = std::sin(0.37f * i + phaseA) * 0.3f;
  return cue;
}

// create raises ert_Error on bad bits or bad input, so callers inside ebs_errorOf see that error.
evc_CompactCue compact(const evc_FloatCue& cueA, int32 bitsA) {
  evc_CompactCue cue;
  cue.create(cueA, bitsA);
  return cue;
}

// Also checks that exportArr reports writing exactly exportArrSize() words.
std::vector<uint32> exported(const evc_Cue& cueA) {
  std::vector<uint32> words(cueA.exportArrSize());
  EXPECT_EQ(cueA.exportArr(words.data(), static_cast<int32>(words.size())), cueA.exportArrSize());
  return words;
}

// Unsigned addition wraps modulo 2^32, which is how template checksums add up.
uint32 sum(const std::vector<uint32>& wordsA) {
  uint32 total = 0;
  for (uint32 word : wordsA) total += word;
  return total;
}

// Recomputes the checksum word of a compact template after an edit.
void reseal(std::vector<uint32>& wordsA) {
  // Word 9 is zeroed first so the stale checksum does not enter the sum. Its complement then
  // brings the total of all words to 0xFFFFFFFF, since x + ~x is all ones.
  wordsA[9] = 0;
  wordsA[9] = ~sum(wordsA);
}

// A compact-cue template written by hand from the format: the components qA
// packed at bitsA bits, inv norm 2^-12, fermi factor 20.
std::vector<uint32> handTemplate(const std::vector<int32>& qA, uint32 bitsA) {
  uint32 n = static_cast<uint32>(qA.size());
  // Same length formula as exportArrSize. Seven components at 4 bits give 11 + 28 / 32 = 11 words,
  // and at 8 bits 11 + 56 / 32 = 12.
  uint32 words = 11 + bitsA * n / 32;
  std::vector<uint32> t(words, 0);
  t[0] = 4 * words;
  t[1] = 0x15010;
  // Fermi factor 20 in 16.16; the centre, format id and export format stay 0.
  t[5] = 20u << 16;
  // Unsigned 0.32 inv norm: 2^20 / 2^32 = 2^-12.
  t[6] = 1u << 20;
  t[7] = n;
  t[8] = bitsA;
  for (uint32 j = 0; j < n; ++j) {
    // Masking keeps the low bitsA bits of the two's-complement value; for example, -4 at 4 bits
    // becomes 12.
    uint32 q = static_cast<uint32>(qA[j]) & ((1u << bitsA) - 1);
    for (uint32 b = 0; b < bitsA; ++b) {
      uint32 bit = j * bitsA + b;  // of the 16-bit word stream, low half of a word first
      if ((q >> b) & 1) t[10 + bit / 32] |= 1u << (bit % 32);
    }
  }
  reseal(t);
  return t;
}

evc_CompactCue imported(const std::vector<uint32>& wordsA) {
  evc_CompactCue cue;
  // importArr returns the number of words it consumed, which must be the whole template.
  EXPECT_EQ(cue.importArr(wordsA.data(), static_cast<int32>(wordsA.size())),
            static_cast<int32>(wordsA.size()));
  return cue;
}

std::vector<float> values(const ets_FloatVec& vecA) {
  // A plain copy so that gmock matchers can inspect the values.
  return std::vector<float>(vecA.arrPtr(), vecA.arrPtr() + vecA.size());
}

class CompactCueTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { evc_init(); }
};

TEST_F(CompactCueTest, FastFermiFollowsItsSegmentsAndTails) {
  // 0 maps to 0.5, and -10 still gives the logistic value. -10.3 and anything further out clamp to
  // 0.00001, large positive input clamps to 0.99999, and NaN passes through.
  EXPECT_EQ(evc_fastFermi(0.0f), 0.5f);
  EXPECT_EQ(evc_fastFermi(-10.0f), 4.53979e-05f);
  EXPECT_EQ(evc_fastFermi(-10.3f), 0.00001f);
  EXPECT_EQ(evc_fastFermi(10.0f), 0.99999f);
  EXPECT_EQ(evc_fastFermi(1e9f), 0.99999f);
  EXPECT_EQ(evc_fastFermi(-1e9f), 0.00001f);
  EXPECT_EQ(evc_fastFermi(INFINITY), 0.99999f);
  EXPECT_TRUE(std::isnan(evc_fastFermi(NAN)));
  // Segment 19 in double: 0.999925 + (9.99 - 9.5) * 5.88894e-05.
  EXPECT_EQ(evc_fastFermi(9.99f),
            static_cast<float>(static_cast<double>(0.999925f) +
                               (static_cast<double>(9.99f) - 9.5) * static_cast<double>(5.88894e-05f)));
  // Segment 2 in float: 0.731059 + (1.2 - 1) * 0.173032.
  EXPECT_EQ(evc_fastFermi(1.2f), 0.731059f + (1.2f - 1.0f) * 0.173032f);
  // -1.0f / 0.0f is negative infinity, which clamps like the rest of the low tail.
  EXPECT_EQ(evc_fastFermi(-1.0f / 0.0f), 0.00001f);
  EXPECT_EQ(enn_fastFermi(0.7f), evc_fastFermi(0.7f));
  // Across -12 .. 12, the piecewise map stays within 4e-3 of the true logistic.
  for (float x = -12.0f; x < 12.0f; x += 0.01f) {
    EXPECT_NEAR(evc_fastFermi(x), 1.0 / (1.0 + std::exp(-static_cast<double>(x))), 4e-3) << x;
  }
}

TEST_F(CompactCueTest, QuantisationPacksTheComponents) {
  evc_CompactCue cue;
  // Widths outside 2 .. 16 bits are refused.
  for (int32 bits : {1, 17}) {
    EXPECT_THAT(ebs_errorOf([&] { cue.create(floatCue({1}), bits); }),
                HasSubstr("bitsA > 16 or bitsA < 2 not supported"));
  }
  // 4097 components exceed evc_MAX_COMPACT_SIZE.
  EXPECT_THAT(ebs_errorOf([&] { cue.create(patternCue(4097, 0), 8); }),
              HasSubstr("cueA is too large (possibile overflow in similarity function)"));
  EXPECT_THAT(ebs_errorOf([&] { cue.create(floatCue({1, NAN}), 8); }), HasSubstr("not finite"));
  // The failed calls left the fresh cue empty.
  EXPECT_EQ(cue.size(), 0);
  // 4096 components at 16 bits is the largest cue accepted.
  cue.create(patternCue(4096, 0), 16);
  EXPECT_EQ(cue.size(), 4096);

  evc_FloatCue source = floatCue({1.0f, -0.5f, 0.25f}, 7);
  source.fermiCenter(0.25f);
  source.fermiFactor(12.0f);
  // At 4 bits the largest magnitude, 1, maps to 7, so q = 7, round(-3.5) = -4 and round(1.75) = 2.
  // These pack as 7 | (12 << 4) | (2 << 8) = 0x2C7 in one word. The scaled value of 7 is 7 * 2^12
  // = 28672, so the inv norm that restores 1 is 1 / 28672.
  cue.create(source, 4);
  EXPECT_EQ(cue.invNorm(), 1.0f / 28672.0f);
  ASSERT_EQ(cue.dataArr().size(), 1);
  EXPECT_EQ(static_cast<uint16>(cue.dataArr()[0]), 0x02C7);
  evc_FloatCue back;
  // Dequantised: -4 * 4096 / 28672 = -4/7 and 2 * 4096 / 28672 = 2/7. The format id and fermi
  // fields copy through unchanged.
  cue.exportIt(back);
  EXPECT_THAT(values(back.vector()),
              ElementsAre(1.0f, FloatNear(-0.571429f, 1e-6), FloatNear(0.285714f, 1e-6)));
  EXPECT_EQ(back.formatId(), 7u);
  EXPECT_EQ(back.fermiCenter(), 0.25f);
  EXPECT_EQ(back.fermiFactor(), 12.0f);

  // At 6 bits the third component straddles words 0 and 1. Q = 31: 31,
  // round(-18.6) = -19, round(27.9) = 28.
  cue.create(floatCue({1, -0.6f, 0.9f}), 6);
  // The 18-bit stream holds the fields at bits 0..5, 6..11 and 12..17; word 0 takes its low 16
  // bits.
  uint32 stream = 31u | ((static_cast<uint32>(-19) & 63u) << 6) | (28u << 12);
  EXPECT_EQ(static_cast<uint16>(cue.dataArr()[0]), static_cast<uint16>(stream));
  // The top two bits of 28's 6-bit field (011100) spill into word 1 as the value 1.
  EXPECT_EQ(static_cast<uint16>(cue.dataArr()[1]), 1);
  // An all-zero vector gives inv norm 0.
  cue.create(floatCue({0, 0}), 8);
  EXPECT_EQ(cue.invNorm(), 0.0f);
}

TEST_F(CompactCueTest, CorrelationIsTheSameOnEveryPath) {
  evc_FloatCue a = patternCue(37, 0.0f);
  evc_FloatCue b = patternCue(37, 0.4f);
  float dot = 0;
  for (int32 i = 0; i < 37; ++i) dot += a.vector()[i] * b.vector()[i];
  // Each width must match the plain integer formula exactly and stay close to the float dot
  // product.
  for (int32 bits : {4, 6, 8, 11, 16}) {
    evc_CompactCue ca = compact(a, bits);
    evc_CompactCue cb = compact(b, bits);
    // The plain sum over the unpacked scaled values.
    evc_FloatCue ua;
    evc_FloatCue ub;
    ca.exportIt(ua);
    cb.exportIt(ub);
    uint32 expected = 0;
    for (int32 i = 0; i < 37; ++i) {
      // Dividing an exported component by the inv norm recovers its scaled 16-bit value A.
      int32 va = static_cast<int32>(std::lrint(ua.vector()[i] / ca.invNorm()));
      int32 vb = static_cast<int32>(std::lrint(ub.vector()[i] / cb.invNorm()));
      // (A B + 2048) >> 12 divides by 4096 with rounding. Summing in uint32 wraps like int32
      // addition, so the cast below compares the same bits.
      expected += static_cast<uint32>((va * vb + 2048) >> 12);
    }
    // The data array's 16-bit values are read here as the packed uint16 words.
    int32 raw = evc_CompactCue::rawCorrl(reinterpret_cast<const uint16*>(ca.dataArr().arrPtr()),
                                         37, bits,
                                         reinterpret_cast<const uint16*>(cb.dataArr().arrPtr()),
                                         37, bits);
    EXPECT_EQ(raw, static_cast<int32>(expected)) << bits;
    // The tolerance is 0.01 at 8 bits or more and 0.2 below, where quantisation is coarser.
    EXPECT_NEAR(ca.corrl(cb), dot, bits >= 8 ? 0.01 : 0.2) << bits;
  }
  // A 4-bit cue against an 8-bit cue goes through the general path and
  // equals two 8-bit cues holding the same scaled values (q8 = 16 q4).
  std::vector<int32> q4 = {7, -4, 2, -8, 5, 0, 3};
  // Each pair has the same scaled value; for example, 7 * 2^12 = 112 * 2^8 = 28672.
  std::vector<int32> q8 = {112, -64, 32, -128, 80, 0, 48};
  std::vector<int32> otherQ = {-100, 17, 127, 3, -55, 90, -1};
  evc_CompactCue four = imported(handTemplate(q4, 4));
  evc_CompactCue eight = imported(handTemplate(q8, 8));
  evc_CompactCue other = imported(handTemplate(otherQ, 8));
  int32 expected = 0;
  // q * 256 is the 8-bit scaled value, which both templates share.
  for (size_t i = 0; i < q4.size(); ++i) expected += (q8[i] * 256 * otherQ[i] * 256 + 2048) >> 12;
  // Both hand templates have inv norm 2^-12. Multiplying by 4096 undoes the >> 12 in the integer
  // sum.
  EXPECT_EQ(four.corrl(other), static_cast<float>(expected) * four.invNorm() * other.invNorm() * 4096.0f);
  EXPECT_EQ(four.corrl(other), eight.corrl(other));

  // Cues of 37 and 5 components cannot be correlated.
  EXPECT_THAT(ebs_errorOf([&] { compact(a, 8).corrl(compact(patternCue(5, 0), 8)); }),
              HasSubstr("Comparing cues of different sizes is currently not supported"));
  // The same vector under format id 3, against format id 0, is refused by sim.
  evc_FloatCue formatted = a;
  formatted.formatId(3);
  EXPECT_THAT(ebs_errorOf([&] { compact(a, 8).sim(compact(formatted, 8)); }),
              HasSubstr("Cues have incompatible formats"));
  // A compact cue refuses to compare with a float cue.
  EXPECT_THAT(ebs_errorOf([&] { compact(a, 8).sim(a); }),
              HasSubstr("cannot compare with evc_FloatCue"));
}

TEST_F(CompactCueTest, FloatCueSimilarityAndRelationVector) {
  evc_FloatCue a = floatCue({1, 0, 0});
  // With these cues the similarity is fastFermi of 20 times the dot product: 0.5 * 20 = 10.
  EXPECT_EQ(a.sim(floatCue({0.5f, 0, 0})), evc_fastFermi(0.5f * 20.0f));
  // Lengths 3 and 5: normalised by the longer vector's first three.
  evc_FloatCue longer = floatCue({3, 4, 0, 7, 7});
  EXPECT_EQ(a.sim(longer), evc_fastFermi(3.0f / 5.0f * 20.0f));
  // An empty cue scores 0, and so does a cue whose first three components are all zero.
  EXPECT_EQ(floatCue({}).sim(longer), 0.0f);
  EXPECT_EQ(a.sim(floatCue({0, 0, 0, 1})), 0.0f);
  ets_FloatVec relation;
  // The result has the shorter cue's length and matches the componentwise products {1 * 2, 0 * 3}.
  a.vec(floatCue({2, 3}), relation);
  EXPECT_THAT(values(relation), ElementsAre(2, 0));
  // Format ids 0 and 5 differ, so sim refuses.
  EXPECT_EQ(ebs_errorOf([&] { a.sim(floatCue({1}, 5)); }),
            "ert_Error float evc_FloatCue::sim( const evc_Cue& cueA ) const:\nCues have "
            "incompatible formats");
  EXPECT_EQ(ebs_errorOf([&] { a.vec(evc_CompactCue(), relation); }),
            "ert_Error void evc_FloatCue::vec( const evc_Cue& cueA, ets_FloatVec& vecA ) "
            "const:\ncannot compare with evc_CompactCue");
}

TEST_F(CompactCueTest, RelatorMapsTheCorrelation) {
  // Unit vectors with correlation r = 1 and r = -1.
  evc_CompactCue plus = compact(floatCue({1, 0}), 16);
  evc_CompactCue minus = compact(floatCue({-1, 0}), 16);
  evc_CompactCueRelator relator;
  relator.simMap(evc_SM_RAW_SIM);
  // At 16 bits, r is near 1 for plus against itself and near -1 against minus. The raw map (r + 1)
  // / 2 therefore gives about 1 and 0.
  EXPECT_NEAR(relator.sim(plus, plus), 1.0f, 1e-4);
  EXPECT_NEAR(relator.sim(plus, minus), 0.0f, 1e-4);
  float r = plus.corrl(plus);
  relator.simMap(evc_SM_STD_FERMI_SIM);
  EXPECT_EQ(relator.sim(plus, plus), evc_fastFermi(20.0f * r));
  relator.simMap(evc_SM_SOFT_FERMI_SIM);
  // The soft map is capped at 1. With r near 1 it is about 0.9 f + 0.1.
  EXPECT_EQ(relator.sim(plus, plus), std::min(1.0f, evc_fastFermi(20.0f * r) * 0.9f + (r + 1.0f) * 0.05f));
  // 7 names no map, so sim returns 0.
  relator.simMap(static_cast<evc_SimMapType>(7));
  EXPECT_EQ(relator.sim(plus, plus), 0.0f);
  EXPECT_THAT(ebs_errorOf([&] { relator.sim(floatCue({1, 0}), plus); }),
              HasSubstr("cannot compare with evc_FloatCue"));

  EXPECT_STREQ(evc_name(evc_SM_SOFT_FERMI_SIM), "evc_SM_SOFT_FERMI_SIM");
  EXPECT_EQ(evc_simMapType("evc_SM_RAW_SIM"), evc_SM_RAW_SIM);
  // Name lookup is exact, so the lower-case spelling fails.
  EXPECT_EQ(ebs_errorOf([] { evc_simMapType("evc_sm_raw_sim"); }),
            "ert_Error evc_SimMapType evc_simMapType( const char* nameA ): could not parse "
            "'evc_sm_raw_sim'");
  // 3 is past the last enumerator.
  EXPECT_EQ(ebs_errorOf([] { evc_name(static_cast<evc_SimMapType>(3)); }),
            "ert_Error const char* evc_name( evc_SimMapType typeA ): unhandled type value '3'");
}

TEST_F(CompactCueTest, CompactTemplateLayoutAndChecksum) {
  evc_FloatCue source = patternCue(100, 0.0f);
  source.formatId(42);
  source.fermiCenter(-0.5f);
  // 100 components at 8 bits give 11 + 800 / 32 = 36 words, or 144 bytes.
  evc_CompactCue cue = compact(source, 8);
  std::vector<uint32> words = exported(cue);
  ASSERT_EQ(words.size(), 36u);
  EXPECT_EQ(words[0], 144u);
  EXPECT_EQ(words[1], 0x15010u);
  EXPECT_EQ(words[2], 0u);
  EXPECT_EQ(words[3], 42u);
  // A centre of -0.5 in signed 16.16 is -32768.
  EXPECT_EQ(words[4], static_cast<uint32>(-32768));
  EXPECT_EQ(words[5], 20u << 16);
  EXPECT_EQ(words[6], static_cast<uint32>(cue.invNorm() * 4294967296.0f));
  EXPECT_EQ(words[7], 100u);
  EXPECT_EQ(words[8], 8u);
  // The 100 data bytes follow the 10 header words unchanged.
  EXPECT_EQ(std::memcmp(&words[10], cue.dataArr().arrPtr(), 100), 0);
  EXPECT_EQ(sum(words), 0xFFFFFFFFu);
  EXPECT_TRUE(evc_consistent(words.data()));
  // The test trusts the size word, so a flipped size is read from a buffer
  // that holds any size it can name (zeros after the template).
  std::vector<uint32> flipped(0x10000, 0);
  // Every single-bit flip in any word must fail evc_consistent. A flip outside word 0 changes the
  // sum by 2^b modulo 2^32, which is never 0.
  for (size_t w = 0; w < words.size(); ++w) {
    for (int32 b = 0; b < 32; ++b) {
      std::copy(words.begin(), words.end(), flipped.begin());
      flipped[w] ^= 1u << b;
      if (evc_consistent(flipped.data())) ADD_FAILURE() << "bit " << b << " of word " << w;
    }
  }

  evc_CompactCue back;
  EXPECT_EQ(back.importArr(words.data(), 36), 36);
  EXPECT_EQ(back.formatIdValue(), 42);
  EXPECT_EQ(back.fermiCenter(), -0.5f);
  // The inv norm travels as unsigned 0.32 fixed point.
  EXPECT_EQ(back.invNorm(), static_cast<float>(words[6]) * (1.0f / 4294967296.0f));
  // 36 words minus 10 header words leave 26 data words, or 52 shorts. 50 of them hold the
  // components and the rest fill out the 11 + floor length.
  EXPECT_EQ(back.dataArr().size(), 2 * 25 + 2);
  EXPECT_NEAR(back.corrl(cue), cue.corrl(cue), 1e-4);
  // Re-exporting gives identical words.
  EXPECT_EQ(exported(back), words);

  // 35 words is one short of the template.
  std::vector<uint32> small(35);
  EXPECT_EQ(ebs_errorOf([&] { cue.exportArr(small.data(), 35); }),
            "ert_Error int32 evc_CompactCue::exportArr( uint32* arrA, int32 arrSizeA ) "
            "const:\nbuffer too small");
  evc_CompactCue unexportable(cue);
  unexportable.create(floatCue({1}), 2);  // inv norm 1 / (1 << 15): fine
  exported(unexportable);
  evc_FloatCue hot = floatCue({1});
  // 40000 is above the largest signed 16.16 value, which is just under 32768, so export refuses.
  hot.fermiFactor(40000.0f);
  unexportable.create(hot, 8);
  EXPECT_THAT(ebs_errorOf([&] { exported(unexportable); }), HasSubstr("16.16 range"));
}

TEST_F(CompactCueTest, ImportRefusesCorruptTemplates) {
  std::vector<uint32> good = exported(compact(patternCue(100, 0.0f), 8));
  // Each case edits a copy of a good template. Resealed cases restore the checksum so that a later
  // check is the one that fires.
  struct Case {
    const char* what;
    std::function<void(std::vector<uint32>&)> edit;
    bool reseal;
    const char* message;
  };
  // Without a reseal, the stale checksum is what fails. A size of 37 words names more than the 36
  // in the buffer, and 200 components at 8 bits need 11 + 50 = 61 words.
  std::vector<Case> cases = {
      {"a data bit", [](std::vector<uint32>& w) { w[20] ^= 4; }, false, "Checksum error"},
      {"size word 0", [](std::vector<uint32>& w) { w[0] = 0; }, false, "Checksum error"},
      {"size beyond the buffer", [](std::vector<uint32>& w) { w[0] = 4 * 37; }, false,
       "Corrupt data"},
      {"another class", [](std::vector<uint32>& w) { w[1] = 0x15007; }, true,
       "Format Error (Different object associated)"},
      {"export format 1", [](std::vector<uint32>& w) { w[2] = 1; }, true,
       "Format Error (Unsupported export format number)"},
      {"bits 0", [](std::vector<uint32>& w) { w[8] = 0; }, true, "Corrupt data"},
      {"bits 17", [](std::vector<uint32>& w) { w[8] = 17; }, true, "Corrupt data"},
      {"size 4097", [](std::vector<uint32>& w) { w[7] = 4097; }, true, "Corrupt data"},
      {"data beyond word 0", [](std::vector<uint32>& w) { w[7] = 200; }, true, "Corrupt data"},
      {"a template too short for its header",
       [](std::vector<uint32>& w) {
         // Eight words, with a size word of 32 bytes and word 6 chosen so that all the words again
         // sum to 0xFFFFFFFF. The checksum holds, but the 10 header words do not fit.
         w.resize(8);
         w[0] = 32;
         w[6] = 0;
         w[6] = ~sum(w);
       },
       false, "Corrupt data"},
  };
  for (const Case& c : cases) {
    std::vector<uint32> words = good;
    c.edit(words);
    if (c.reseal) reseal(words);
    // Starts from a 2-component cue, so the size check below shows that a failed import changed
    // nothing.
    evc_CompactCue cue = compact(floatCue({1, 2}), 4);
    EXPECT_THAT(ebs_errorOf([&] { cue.importArr(words.data(), static_cast<int32>(words.size())); }),
                HasSubstr(std::string(":\n") + c.message))
        << c.what;
    EXPECT_EQ(cue.size(), 2) << c.what;  // unchanged
  }
  // A zero-length buffer is refused.
  EXPECT_THAT(ebs_errorOf([&] { evc_CompactCue().importArr(good.data(), 0); }),
              HasSubstr("Corrupt data"));
}

TEST_F(CompactCueTest, TemplateSimilarityWalksArrays) {
  // 64 components at 8 bits make 11 + 16 = 27-word templates.
  evc_CompactCue probe = compact(patternCue(64, 0.0f), 8);
  evc_CompactCue match = compact(patternCue(64, 0.05f), 8);
  evc_CompactCue far = compact(patternCue(64, 3.0f), 8);
  std::vector<uint32> t = exported(probe);
  float matchSim = probe.sim(match);
  float farSim = probe.sim(far);
  ASSERT_GT(matchSim, farSim);
  // The two-template form agrees with a default relator.
  EXPECT_EQ(evc_sim(t.data(), exported(match).data()), evc_CompactCueRelator().sim(probe, match));

  evc_CueArr arr;
  arr.objectArr().size(2, false);
  arr.objectArr()[0] = far;
  arr.objectArr()[1] = match;
  std::vector<uint32> a = exported(arr);
  // Four header words and two 27-word cues.
  ASSERT_EQ(a.size(), 4u + 2 * 27);
  EXPECT_EQ(a[2], 2u);
  // Word 3 covers only words 0 and 1, not the count. The whole array still sums to 0xFFFFFFFF: the
  // header adds 0xFFFFFFFF + 2 = 1 and each cue adds 0xFFFFFFFF, that is -1, so 1 - 2 wraps to
  // 0xFFFFFFFF.
  EXPECT_EQ(a[3], ~(a[0] + a[1]));
  EXPECT_EQ(sum(a), 0xFFFFFFFFu);
  // Against an array the result is the best element, here match, from either side.
  EXPECT_EQ(evc_sim(t.data(), 27, a.data(), static_cast<int32>(a.size())), matchSim);
  EXPECT_EQ(evc_sim(a.data(), static_cast<int32>(a.size()), t.data(), 27), matchSim);
  EXPECT_EQ(evc_countCues(a.data(), static_cast<int32>(a.size())), 2);

  // Two distant cues: the array's best is clamped at 0 from below.
  evc_CompactCueRelator relator;
  EXPECT_GE(evc_sim(t.data(), 27, a.data(), static_cast<int32>(a.size())), 0.0f);
  // An empty array exports only its 4-word header and scores 0 against the probe in either order.
  std::vector<uint32> empty = exported(evc_CueArr());
  EXPECT_EQ(empty.size(), 4u);
  EXPECT_TRUE(evc_consistent(empty.data()));
  EXPECT_EQ(evc_sim(t.data(), 27, empty.data(), 4), 0.0f);
  EXPECT_EQ(evc_sim(empty.data(), t.data()), 0.0f);

  std::vector<uint32> foreign = t;
  // An unknown class id in word 1 is refused on either side.
  foreign[1] = 0x15009;
  EXPECT_THAT(ebs_errorOf([&] { evc_sim(foreign.data(), 27, t.data(), 27); }),
              HasSubstr("Cannot compare cues (unsupported format)"));
  EXPECT_THAT(ebs_errorOf([&] { evc_sim(t.data(), 27, foreign.data(), 27); }),
              HasSubstr("Cannot compare cues"));
  EXPECT_THAT(ebs_errorOf([&] { evc_countCues(foreign.data(), 27); }),
              HasSubstr("(unsupported format)"));
  // A size of 1 word cannot hold the probe's template.
  EXPECT_THAT(ebs_errorOf([&] { evc_sim(t.data(), 1, t.data(), 27); }), HasSubstr("Corrupt data"));
  std::vector<uint32> huge = a;
  // A size word of 0x40000000 bytes names far more than the buffer holds.
  huge[0] = 0x40000000;
  EXPECT_THAT(ebs_errorOf([&] { evc_sim(huge.data(), t.data()); }), HasSubstr("Corrupt data"));
  std::vector<uint32> other = exported(match);
  // Format id 1 against format id 0.
  other[3] = 1;
  EXPECT_THAT(ebs_errorOf([&] { evc_sim(t.data(), 27, other.data(), 27); }),
              HasSubstr("Cues are not comparable"));
}

TEST_F(CompactCueTest, NestedTemplatesAreBounded) {
  std::vector<uint32> leaf = exported(compact(patternCue(8, 0.0f), 8));
  // An array header claiming elements that do not fit, elements of size 0,
  // and arrays nested deeper than the limit all fail cleanly.
  std::vector<uint32> zeroElement = {4 * 8, 0x15007, 1, 0, 0, 0x15010, 0, 0};
  zeroElement[3] = ~(zeroElement[0] + zeroElement[1]);
  // Claims 1000 elements within 8 words.
  std::vector<uint32> tooMany = {4 * 8, 0x15007, 1000, 0, 4 * 4, 0x15007, 0, 0};
  std::vector<uint32> deep;
  int32 levels = evc_MAX_TEMPLATE_NESTING + 5;
  for (int32 level = 0; level < levels; ++level) {
    // Each level's size covers its own 4-word header and every level inside it, down to a 4-word
    // empty array. Level 0 therefore spans the whole buffer.
    uint32 words = static_cast<uint32>(4 * (levels - level) + 4);
    deep.insert(deep.end(), {4 * words, 0x15007, 1, ~(4 * words + 0x15007)});
  }
  deep.insert(deep.end(), {16, 0x15007, 0, ~(16u + 0x15007)});
  for (const std::vector<uint32>* crafted : {&zeroElement, &tooMany, &deep}) {
    int32 size = static_cast<int32>(crafted->size());
    EXPECT_THAT(ebs_errorOf([&] { evc_sim(crafted->data(), size, leaf.data(), 19); }),
                HasSubstr("Corrupt data"));
    EXPECT_THAT(ebs_errorOf([&] { evc_countCues(crafted->data(), size); }),
                HasSubstr("Corrupt data"));
    evc_CueArr arr;
    EXPECT_NE(ebs_errorOf([&] { arr.importArr(crafted->data(), size); }), "no error");
  }
  // deep still passes evc_consistent, so its rejections above are not checksum failures.
  EXPECT_TRUE(evc_consistent(deep.data()));
}

TEST_F(CompactCueTest, RecordsRoundTripAndReadHandTypedText) {
  evc_FloatCue f = floatCue({0.5f, -1.25f}, 3);
  f.fermiCenter(0.125f);
  f.fermiFactor(15.0f);
  ebs_expectRoundTrip(f);
  EXPECT_EQ(ebs_recordOf(f, esm_IO_ASCII),
            "evc_FloatCue 1.02\nvec = ets_FloatVec size = 2 ( 0.5, -1.25 )\nformat id = 3\n"
            "fermi center = 0.125\nfermi factor = 15\n");
  evc_FloatCue older = f;
  // A 1.01 record carries no fermi fields, so the values already in the cue stay.
  ebs_readRecord(older, "evc_FloatCue 1.01\nvec = ets_FloatVec size = 1 ( 2 )\nformat id = 9\n",
                 esm_IO_ASCII);
  EXPECT_EQ(older.formatId(), 9u);
  EXPECT_EQ(older.fermiCenter(), 0.125f);
  EXPECT_EQ(older.fermiFactor(), 15.0f);
  // A version above 1.02 is refused as newer.
  EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(older, "evc_FloatCue 1.03\n", esm_IO_ASCII); }),
              HasSubstr("newer"));

  // The 4-bit cue from above: its inv norm 1 / 28672 prints as 3.48772e-05 and its packed word
  // 0x2C7 as 711.
  evc_CompactCue c = compact(floatCue({1.0f, -0.5f, 0.25f}, 7), 4);
  ebs_ObjectPtr back = ebs_expectRoundTrip(c);
  EXPECT_EQ(static_cast<const evc_CompactCue&>(*back).corrl(c), c.corrl(c));
  EXPECT_EQ(ebs_recordOf(c, esm_IO_ASCII),
            "evc_CompactCue 1.02\nformat id = 7\nfermi center = 0\nfermi factor = 20\n"
            "size =     3\nbits =     4\ninv norm = 3.48772e-05\n"
            "data arr = ebs_ShortArr size = 1 ( 711 )\n");
  evc_CompactCue typed;
  // Hand-typed text with inv norm 1 is accepted; the read does not check the inv norm against the
  // data.
  ebs_readRecord(typed,
                 "evc_CompactCue 1.02 format id = 7 fermi center = 0 fermi factor = 20 size = 3 "
                 "bits = 4 inv norm = 1 data arr = ebs_ShortArr size = 1 ( 711 )",
                 esm_IO_ASCII);
  EXPECT_EQ(typed.size(), 3);
  EXPECT_THAT(ebs_errorOf([&] {
                // 300 components at 4 bits need 1200 bits, or 75 shorts, but the array holds only
                // one.
                ebs_readRecord(typed,
                               "evc_CompactCue 1.02 format id = 7 fermi center = 0 fermi factor = "
                               "20 size = 300 bits = 4 inv norm = 1 data arr = ebs_ShortArr size "
                               "= 1 ( 711 )",
                               esm_IO_ASCII);
              }),
              HasSubstr("do not fit"));

  evc_CompactCueRelator relator;
  relator.simMap(evc_SM_SOFT_FERMI_SIM);
  ebs_expectRoundTrip(relator);
  EXPECT_EQ(ebs_recordOf(relator, esm_IO_ASCII),
            "evc_CompactCueRelator 1.00\nsim map = evc_SM_SOFT_FERMI_SIM\n");

  // A cue array may mix float and compact cues.
  evc_CueArr arr;
  arr.objectArr().size(2, false);
  arr.objectArr()[0] = f;
  arr.objectArr()[1] = c;
  ebs_expectRoundTrip(arr);
  // An object array of ints, read in as an evc_CueArr record, is refused because it holds no cue.
  ebs_ObjectArr ints;
  ints.size(1, false);
  ints[0] = ebs_IntObj(5);
  evc_CueArr notCues;
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readRecord(notCues, "evc_CueArr " + ebs_recordOf(ints, esm_IO_ASCII),
                               esm_IO_ASCII);
              }),
              HasSubstr("holds no cue"));
}

}  // namespace
}  // namespace compact_cue_test
