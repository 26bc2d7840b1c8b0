// The template relators: raw similarities against sums worked out here from
// the values, grouping and early stop, the checks of exported templates and
// their diagnosis, the repair of protected templates, init refusals and the
// records.
#include "vision/zendrik_legacy/vqc/Relator.h"

#include <cmath>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/evc/FastFermi.h"
#include "vision/zendrik_legacy/vqc/AdvancedCue.h"
#include "vision/zendrik_legacy/vqc/Checksum.h"
#include "vision/zendrik_legacy/vqc/ClassRegistry.h"
#include "vision/zendrik_legacy/vqc/Cue.h"

namespace vqc_relator_test {

using Words = std::vector<uint32>;

class RelatorTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vqc_init(); }
};

const std::string kArraySim =
    "ert_Error virtual float vqc_Relator::sim( const uint32* arr1A, int32 arr1SizeA, const "
    "uint32* arr2A, int32 arr2SizeA ) const:\n";
const std::string kRelatorInit = "ert_Error void vqc_Relator::init():\n";

// Pseudo-random values below 2^bitsA.
std::vector<uint32> randomValues(int32 countA, int32 bitsA, uint32 seedA) {
  std::vector<uint32> values(countA);
  for (uint32& value : values) {
    seedA = seedA * 1664525u + 1013904223u;
    value = (seedA >> 11) & ((1u << bitsA) - 1u);
  }
  return values;
}

// A 4-bit vqc_Cue holding the values.
vqc_Cue cueOf(const std::vector<uint32>& valuesA, int32 formatIdA = 0, float invNormA = 1.0f,
              uint32 stampA = 0) {
  vqc_Cue cue;
  cue.bits(4);
  cue.packSize(8);
  cue.size(static_cast<int32>(valuesA.size()));
  for (size_t k = 0; k < valuesA.size(); ++k) {
    cue.data()[static_cast<int32>(k / 8)] |= static_cast<int32>(valuesA[k] << (4 * (k % 8)));
  }
  cue.formatId(formatIdA);
  cue.invNorm(invNormA);
  cue.imageStamp(stampA);
  return cue;
}

Words exported(const evc_Cue& cueA) {
  Words words(cueA.exportArrSize());
  cueA.exportArr(words.data(), static_cast<int32>(words.size()));
  return words;
}

// The trained data set: weights, quantum exponent and optionally a delta.
ebs_ObjectSet dataSet(const std::vector<float>& weightsA, int32 quantumExpA,
                      const float* deltaA = nullptr) {
  ebs_ObjectSet set;
  ebs_FloatArr weights;
  for (float w : weightsA) weights.add(w);
  set.set(0, weights);
  set.set(1, ebs_IntObj(quantumExpA));
  if (deltaA != nullptr) set.set(2, ebs_FloatObj(*deltaA));
  return set;
}

// A relator of unit weights over wordsA words (linear map: sim factor 1).
vqc_Relator unitRelator(int32 wordsA, float groupFractionA = 0,
                        const std::vector<float>& thresholdsA = {}) {
  vqc_Relator relator;
  relator.unbiasExpE = 1;
  relator.groupFractionE = groupFractionA;
  relator.simFactorE = 1;
  for (float t : thresholdsA) relator.trmThrArrE.add(t);
  relator.dataE = dataSet(std::vector<float>(8 * wordsA, 1.0f), 4);
  relator.init();
  return relator;
}

TEST_F(RelatorTest, RawSimilarityIsTheCentredCorrelation) {
  // Equal templates, unit weights: the sum of (x - 7.5)^2.
  const std::vector<uint32> values = randomValues(64, 4, 7);
  const vqc_Cue cue = cueOf(values);
  double expected = 0;
  for (uint32 x : values) expected += (x - 7.5) * (x - 7.5);
  const vqc_Relator relator = unitRelator(8);
  EXPECT_EQ(relator.rawSim(cue, cue), static_cast<float>(expected));

  // The delta term of the data set is added; weights scale each value.
  const float delta = 2.5f;
  vqc_Relator weighted;
  weighted.unbiasExpE = 1;
  std::vector<float> weights(64, 1.0f);
  weights[3] = 3.0f;
  weights[60] = 0.0f;
  weighted.applyInternalDeltaE = true;
  weighted.dataE = dataSet(weights, 4, &delta);
  weighted.init();
  const std::vector<uint32> other = randomValues(64, 4, 8);
  double sum = 0;
  for (int32 k = 0; k < 64; ++k) sum += (values[k] - 7.5) * (other[k] - 7.5) * weights[k];
  // The mean of the weights is kept by the unbiasing (exponent 1).
  EXPECT_FLOAT_EQ(weighted.rawSim(cue, cueOf(other)), static_cast<float>(2.5 + sum));

  // Other quantum exponents: four 8-bit values to a word about 127.5.
  vqc_Relator bytes;
  bytes.unbiasExpE = 1;
  bytes.dataE = dataSet({1, 2, 1, 1, 1, 1, 1, 1}, 8);
  bytes.init();
  const Words a = {0x01FF8000u, 0x00000000u};
  const Words b = {0x80FF0000u, 0xFFFFFFFFu};
  // Mean 1.125 kept: the weights stay.
  const double byValues = (0 - 127.5) * (0 - 127.5) + (0x80 - 127.5) * (0 - 127.5) * 2 +
                          (0xFF - 127.5) * (0xFF - 127.5) + (1 - 127.5) * (0x80 - 127.5) +
                          4 * (0 - 127.5) * (255 - 127.5);
  EXPECT_FLOAT_EQ(bytes.rawSim(a.data(), b.data()), static_cast<float>(byValues));
}

TEST_F(RelatorTest, GroupingAndEarlyStop) {
  // Group fraction 0.5 at 8 words: 32 per-value weights and the weight of
  // each trailing word's first value.
  vqc_Relator grouped;
  grouped.unbiasExpE = 1;
  grouped.groupFractionE = 0.5f;
  std::vector<float> weights(64);
  for (int32 i = 0; i < 64; ++i) weights[i] = static_cast<float>(i + 1);
  grouped.dataE = dataSet(weights, 4);
  grouped.init();
  const ebs_FloatArr& working = grouped.weights().weightsE;
  ASSERT_EQ(working.size(), 36);
  EXPECT_EQ(working[31], 32.0f);
  EXPECT_EQ(working[32], 33.0f);
  EXPECT_EQ(working[33], 41.0f);
  EXPECT_EQ(working[35], 57.0f);
  EXPECT_EQ(grouped.weights().ungroupedWordsE, 4);

  // Group fraction 1 and one stage with an unreachable threshold: the
  // comparison stops after half of the words.
  const std::vector<uint32> x = randomValues(64, 4, 1);
  const std::vector<uint32> y = randomValues(64, 4, 2);
  double half = 0;
  double all = 0;
  for (int32 k = 0; k < 64; ++k) {
    const double term = (2.0 * x[k] - 15) * (2.0 * y[k] - 15);
    all += term;
    if (k < 32) half += term;
  }
  EXPECT_EQ(unitRelator(8, 1.0f, {1e30f}).rawSim(cueOf(x), cueOf(y)),
            static_cast<float>(0.25 * half));
  EXPECT_EQ(unitRelator(8, 1.0f, {-1e30f}).rawSim(cueOf(x), cueOf(y)),
            static_cast<float>(0.25 * all));
  // Two stages: words 0-1, then 2-3 (n >> 2, n >> 1); the first stops.
  double quarter = 0;
  for (int32 k = 0; k < 16; ++k) quarter += (2.0 * x[k] - 15) * (2.0 * y[k] - 15);
  EXPECT_EQ(unitRelator(8, 1.0f, {1e30f, -1e30f}).rawSim(cueOf(x), cueOf(y)),
            static_cast<float>(0.25 * quarter));
}

TEST_F(RelatorTest, InitRefusesWhatItCannotUse) {
  struct Case {
    const char* what;
    ebs_ObjectSet data;
    float groupFraction;
    int32 thresholds;
    std::string error;
  };
  ebs_ObjectSet noWeights;
  noWeights.set(1, ebs_IntObj(4));
  const std::vector<float> eight(16, 1.0f);
  const std::vector<Case> cases = {
      {"q 0", dataSet(eight, 0), 0, 0, "quantum exponent '0' must lie in [1, 32]"},
      {"q 33", dataSet(eight, 33), 0, 0, "quantum exponent '33' must lie in [1, 32]"},
      {"no weights", noWeights, 0, 0, "weight array missing"},
      {"fraction -0.1", dataSet(eight, 4), -0.1f, 0, "group fraction -0.1 lies outside [0, 1]"},
      {"fraction 1.5", dataSet(eight, 4), 1.5f, 0, "group fraction 1.5 lies outside [0, 1]"},
      {"fraction NaN", dataSet(eight, 4), NAN, 0, "group fraction nan lies outside [0, 1]"},
      {"grouped q 8", dataSet(eight, 8), 0.5f, 0,
       "group fraction 0.5 needs quantum exponent 4, not 8"},
      {"32 stages", dataSet(eight, 4), 0, 32,
       "32 termination thresholds; at most 31 are supported"},
  };
  for (const Case& c : cases) {
    vqc_Relator relator;
    relator.groupFractionE = c.groupFraction;
    for (int32 t = 0; t < c.thresholds; ++t) relator.trmThrArrE.add(0);
    relator.dataE = c.data;
    EXPECT_EQ(ebs_errorOf([&] { relator.init(); }), kRelatorInit + c.error) << c.what;
    EXPECT_FALSE(relator.initialized()) << c.what;
  }
  vqc_Relator empty;
  EXPECT_EQ(ebs_errorOf([&] { empty.init(); }),
            kRelatorInit + "the data is empty, not an ebs_ObjectSet");
  EXPECT_FALSE(empty.initialized());
  const Words t = exported(cueOf(randomValues(16, 4, 3)));
  EXPECT_EQ(ebs_errorOf([&] { empty.sim(t.data(), 13, t.data(), 13); }),
            kArraySim + "relator was not initialized");
  // A copy of a relator without data stays uninitialised instead of failing.
  vqc_Relator copy(empty);
  EXPECT_FALSE(copy.initialized());
}

TEST_F(RelatorTest, ArrayAndObjectFormsMapAndAdjust) {
  const std::vector<uint32> x = randomValues(16, 4, 11);
  const std::vector<uint32> y = randomValues(16, 4, 12);
  vqc_Relator relator = unitRelator(2);
  relator.simFactorE = 0.01f;
  relator.simDeltaE = -0.2f;
  const vqc_Cue a = cueOf(x, 1, 0.5f, 77);
  const vqc_Cue b = cueOf(y, 1, 0.25f, 77);
  const float raw = relator.rawSim(a, b);
  const float linear =
      static_cast<float>(static_cast<double>(-0.2f) +
                         static_cast<double>(0.01f) * (static_cast<double>(0.125f) * raw));
  const Words wa = exported(a);
  const Words wb = exported(b);
  EXPECT_EQ(relator.sim(a, b), linear);
  EXPECT_EQ(relator.sim(wa.data(), 13, wb.data(), 13), linear);

  // Logistic map with equal image stamps: the array form always applies the
  // factor and clamps, the object form only below the threshold.
  relator.logisticMapE = true;
  relator.imageStampFactorE = 3.0f;
  relator.imageStampThrE = 0.1f;
  const float fermi = evc_fastFermi(linear);
  EXPECT_EQ(relator.sim(wa.data(), 13, wb.data(), 13), std::fmin(1.0f, 3.0f * fermi));
  EXPECT_EQ(relator.sim(a, b), fermi < 0.1f ? 3.0f * fermi : fermi);
  EXPECT_EQ(relator.imageStamp(wa.data(), 13), 77u);
  EXPECT_EQ(relator.imageStamp(b), 77u);
}

TEST_F(RelatorTest, ExportedTemplatesAreCheckedBeforeTheyAreRead) {
  vqc_Relator relator = unitRelator(2);
  relator.cueFormatIdE = 7;
  // A sound template of another format: the relator's own refusal.
  Words three = exported(cueOf(randomValues(16, 4, 5), 3));
  EXPECT_EQ(ebs_errorOf([&] { relator.sim(three.data(), 13, three.data(), 13); }),
            kArraySim + "cue format id 3 is not supported by this relator (7 expected)");
  relator.cueFormatIdE = -1;
  // Short arrays, and templates that lack the words the relator reads.
  EXPECT_EQ(ebs_errorOf([&] { relator.sim(three.data(), 10, three.data(), 13); }),
            kArraySim + "Incorrect cue formet");
  EXPECT_EQ(ebs_errorOf([&] { relator.sim(three.data(), 13, nullptr, 13); }),
            kArraySim + "Incorrect cue formet");
  // Diagnosed templates: a header's size word names at least 128 bytes.
  const Words full = exported(cueOf(randomValues(168, 4, 6), 3));
  const vqc_Relator longer = unitRelator(25);
  const std::string corrupt = ebs_errorOf([&] { longer.sim(full.data(), 32, full.data(), 32); });
  EXPECT_EQ(corrupt, kArraySim + "Cue 1 has errors:\nSelf comparison failed: " + kArraySim +
                         "Corrupt cue data\n\n");
  // A damaged second template is diagnosed as such.
  Words damaged = full;
  damaged[1] ^= 1;
  EXPECT_EQ(ebs_errorOf([&] { relator.sim(full.data(), 32, damaged.data(), 32); }),
            kArraySim +
                "Cue 2 has errors:\nChecksum test failed\n"
                "Class ID (4337667) of cue is invalid\n\n");
}

TEST_F(RelatorTest, IsConsistentReportsItsFindings) {
  vqc_Relator relator = unitRelator(2);
  relator.simFactorE = 0;
  relator.simDeltaE = 0.995f;
  relator.cueFormatIdE = 3;
  // 21 data words: the size word reaches 128 bytes.
  Words good = exported(cueOf(randomValues(168, 4, 9), 3));
  ebs_String report("old");
  EXPECT_TRUE(relator.isConsistent(good.data(), &report));
  EXPECT_STREQ(report.cStr(), "");
  relator.simDeltaE = 0.5f;
  EXPECT_FALSE(relator.isConsistent(good.data(), &report));
  EXPECT_STREQ(report.cStr(), "Self comparison similarity 0.500000 is too low\n");

  // Size word, checksum and quantum exponent wrong; class and format right.
  Words bad = good;
  bad[0] = 100;
  bad[5] = 3;
  EXPECT_FALSE(relator.isConsistent(bad.data(), &report));
  EXPECT_STREQ(report.cStr(),
               "Template header contains incorrect size value (100).\nChecksum test failed\n"
               "Quantum exponent 3 is incorrect. Expected was 4\nAlignment test passed\n");
  // The same header two bytes on.
  std::vector<uint8> shifted(4 * good.size() + 8, 0);
  memcpy(shifted.data() + 2, bad.data(), 4 * bad.size());
  EXPECT_FALSE(relator.isConsistent(shifted.data(), &report));
  EXPECT_NE(std::string(report.cStr()).find("Alignment test discovered an offset of 2 bytes\n"),
            std::string::npos)
      << report.cStr();
  EXPECT_FALSE(relator.isConsistent(nullptr, &report));
  EXPECT_STREQ(report.cStr(), "Template pointer is NULL\n");
}

TEST_F(RelatorTest, RecordsAndVersions) {
  vqc_Relator relator = unitRelator(2, 0.5f, {-3.0f});
  relator.cueFormatIdE = 9;
  relator.logisticMapE = true;
  ebs_ObjectPtr back = ebs_expectRoundTrip(relator);
  const vqc_Relator& read = dynamic_cast<const vqc_Relator&>(*back);
  EXPECT_TRUE(read.initialized());
  EXPECT_EQ(read.weights().weightsE.size(), 8 + 1);

  // A 1.00 record lacks apply internal delta and image stamp thr.
  relator.applyInternalDeltaE = true;
  relator.imageStampThrE = 0.5f;
  std::string text = ebs_textOf(relator);
  const size_t version = text.find("1.02\n");
  ASSERT_NE(version, std::string::npos) << text;
  text.replace(version, 4, "1.00");
  for (const char* key : {"apply internal delta =", "image stamp thr ="}) {
    const size_t line = text.find(key);
    ASSERT_NE(line, std::string::npos) << text;
    text.erase(line, text.find('\n', line) + 1 - line);
  }
  vqc_Relator old;
  ebs_readText(old, text);
  EXPECT_TRUE(old.initialized());
  EXPECT_FALSE(old.applyInternalDeltaE);
  EXPECT_EQ(old.imageStampThrE, 0.98f);
  EXPECT_EQ(old.cueFormatIdE, 9);
}

// ---------------------------------------------------------------------------
// vqc_AdvancedRelator

const std::string kRepair =
    "ert_Error int32 vqc_AdvancedRelator::repair( void* templatePtrA, int32 sizeInBytesA ) "
    "const:\n";

vqc_AdvancedCue protectedCue(const std::vector<uint32>& valuesA, int32 formatIdA = 0,
                             float invNormA = 1.0f) {
  return vqc_AdvancedCue(cueOf(valuesA, formatIdA, invNormA));
}

vqc_AdvancedRelator unitAdvancedRelator(int32 wordsA) {
  vqc_AdvancedRelator relator;
  relator.unbiasExpE = 1;
  relator.simFactorE = 1;
  relator.dataE = dataSet(std::vector<float>(8 * wordsA, 1.0f), 4);
  relator.init();
  return relator;
}

TEST_F(RelatorTest, AdvancedRelatorComparesProtectedTemplates) {
  const std::vector<uint32> x = randomValues(32, 4, 21);
  const std::vector<uint32> y = randomValues(32, 4, 22);
  double sum = 0;
  for (int32 k = 0; k < 32; ++k) sum += (x[k] - 7.5) * (y[k] - 7.5);
  const vqc_AdvancedRelator relator = unitAdvancedRelator(4);
  const vqc_AdvancedCue a = protectedCue(x, 2, 0.5f);
  const vqc_AdvancedCue b = protectedCue(y, 2, 0.5f);
  EXPECT_EQ(relator.rawSim(a, b), static_cast<float>(sum));
  EXPECT_EQ(relator.sim(a, b), static_cast<float>(0.25 * static_cast<float>(sum)));
  EXPECT_EQ(ebs_errorOf([&] { relator.sim(cueOf(x), b); }),
            "ert_Error float vqc_AdvancedRelator::sim( const evc_Cue& cue1A, const evc_Cue& "
            "cue2A ) const:\ncue1A (vqc_Cue) is not vqc_AdvancedCue");

  // Taken over from a vqc_Relator of format 5, it refuses format 6.
  vqc_Relator plain = unitRelator(4);
  plain.cueFormatIdE = 5;
  vqc_AdvancedRelator converted;
  converted = static_cast<const ebs_Object&>(plain);
  EXPECT_EQ(converted.cueFormatId(), 5u);
  const Words six = exported(protectedCue(x, 6));
  EXPECT_EQ(ebs_errorOf([&] { converted.sim(six.data(), 15, six.data(), 15); }),
            "ert_Error virtual float vqc_AdvancedRelator::sim( const uint32* arr1A, int32 "
            "arr1SizeA, const uint32* arr2A, int32 arr2SizeA ) const:\ncue format id 6 is not "
            "supported by this relator (5 expected)");

  // The quantum exponent must be 4 (here through a record).
  vqc_AdvancedRelator three;
  three.dataE = dataSet({1, 1, 1, 1, 1, 1, 1, 1}, 3);
  const std::string record = ebs_textOf(three);
  vqc_AdvancedRelator target;
  EXPECT_EQ(ebs_errorOf([&] { ebs_readText(target, record); }),
            "ert_Error void vqc_AdvancedRelator::init():\nquantum exponent '3' must be 4");
  EXPECT_FALSE(target.initialized());
  // Block records take the keys in any order.
  vqc_AdvancedRelator ordered;
  ebs_readText(ordered, "vqc_AdvancedRelator 1.00\n{\n  cue format id = 4\n  sim factor = 2\n}\n");
  EXPECT_EQ(ordered.cueFormatIdE, 4);
  EXPECT_EQ(ordered.simFactorE, 2.0f);
  ebs_expectRoundTrip(relator);
}

TEST_F(RelatorTest, RepairMendsOneFlipAndRefusesTheRest) {
  const vqc_AdvancedRelator relator = unitAdvancedRelator(4);
  Words buffer(100001 + 11, 0);
  EXPECT_EQ(relator.repair(buffer.data(), 42), 4);
  EXPECT_EQ(relator.repair(buffer.data(), 40), 5);
  EXPECT_EQ(relator.repair(buffer.data(), 400004), 6);
  Words packed = exported(cueOf(randomValues(16, 4, 1)));
  EXPECT_EQ(relator.repair(packed.data(), static_cast<int32>(4 * packed.size())), 7);
  EXPECT_EQ(ebs_errorOf([&] { relator.repair(nullptr, 44); }), kRepair + "templatePtrA == NULL");
  EXPECT_EQ(ebs_errorOf([&] { relator.repair(nullptr); }), kRepair + "templatePtrA == NULL");

  const Words sound = exported(protectedCue(randomValues(64, 4, 31), 1));
  const int32 bytes = static_cast<int32>(4 * sound.size());
  // One flip anywhere but in the parity pair: repaired and consistent.
  for (int32 bit : {0, 2 * 32 + 5, 3 * 32 + 1, 12 * 32 + 31, 18 * 32 + 3}) {
    Words words = sound;
    words[bit / 32] ^= 1u << (bit % 32);
    EXPECT_EQ(relator.repair(words.data(), bytes), 1) << bit;
    EXPECT_EQ(words, sound) << bit;
    vqc_AdvancedCue cue;
    EXPECT_NO_THROW(cue.importArr(words.data(), static_cast<int32>(words.size()))) << bit;
  }
  // Two flips: refused, nothing changed.
  Words two = sound;
  two[11] ^= 1u << 4;
  two[14] ^= 1u << 9;
  Words before = two;
  EXPECT_EQ(relator.repair(two.data(), bytes), 2);
  EXPECT_EQ(two, before);
  // Three flips that the parity takes for one: the checksum unmasks the
  // miscorrection and the words stay as they were.
  bool found = false;
  for (int32 i = 0; i < 200 && !found; ++i) {
    Words three = sound;
    const std::vector<uint32> bits = randomValues(3, 9, 1000 + i);
    three[11 + bits[0] % 8] ^= 1u << (bits[0] % 32);
    three[12 + bits[1] % 4] ^= 1u << (bits[1] / 16);
    three[16 + bits[2] % 3] ^= 1u << (bits[2] % 31);
    if (three == sound || vqc_hammingTest(three.data(), 19, 4, 5) != vqc_HAMMING_CORRECTABLE) {
      continue;
    }
    found = true;
    before = three;
    EXPECT_EQ(relator.repair(three.data(), bytes), 2);
    EXPECT_EQ(three, before);
  }
  EXPECT_TRUE(found);
  // The one-argument form trusts word 0 only when it fits word 7.
  Words sized = sound;
  sized[15] ^= 1u << 2;
  EXPECT_EQ(relator.repair(sized.data()), 1);
  EXPECT_EQ(sized, sound);
  sized[0] = 4 * 5000;
  EXPECT_EQ(relator.repair(sized.data()), 2);
  EXPECT_EQ(sized[0], 4u * 5000);
}

}  // namespace vqc_relator_test
