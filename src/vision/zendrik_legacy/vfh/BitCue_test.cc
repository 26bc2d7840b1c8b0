// The module frame, the bit cues, the bit-error counters and the classifier
// cascade.
#include "vision/zendrik_legacy/vfh/BitCue.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/evc/FastFermi.h"
#include "vision/zendrik_legacy/vfh/BitErrCount.h"
#include "vision/zendrik_legacy/vfh/ClassRegistry.h"
#include "vision/zendrik_legacy/vfh/ClassRows.h"
#include "vision/zendrik_legacy/vfh/ClassifierCascade.h"
#include "vision/zendrik_legacy/vfr/SivCue.h"

namespace vfh_bit_cue_test {

using testing::HasSubstr;

class VfhBitCueTest : public testing::Test {
 protected:
  // Runs vfh_init once for the whole suite, before its first test, rather than once per test.
  static void SetUpTestSuite() { vfh_init(); }
};

// Appends the given values in order; the tests use the result both as raw cue input and as a
// linear classifier stage.
ets_FloatVec values(const std::vector<float>& valuesA) {
  ets_FloatVec v;
  for (float value : valuesA) v.add(value);
  return v;
}

// A deterministic stream of words.
std::vector<uint32> words(int32 countA, uint32 seedA) {
  std::vector<uint32> out;
  uint32 x = seedA;
  for (int32 i = 0; i < countA; ++i) {
    // A linear congruential step that wraps modulo 2^32 through unsigned overflow; the XOR with x
    // >> 13 folds high bits into the low ones, which in the bare recurrence cycle with short
    // periods.
    x = x * 1664525u + 1013904223u;
    out.push_back(x ^ (x >> 13));
  }
  return out;
}

// The differing bits, counted one bit at a time.
uint32 referenceCount(const uint32* aA, const uint32* bA, int32 nA) {
  uint32 count = 0;
  for (int32 i = 0; i < nA; ++i) {
    // Tests each of the 32 bit positions of the XOR on its own, sharing no trick with the counters
    // it checks; for nA <= 0 the loop does not run and the count is 0.
    for (int32 b = 0; b < 32; ++b) count += ((aA[i] ^ bA[i]) >> b) & 1u;
  }
  return count;
}

// Packs the values through create, one bit per value.
vfh_BitCue bitCue(const std::vector<float>& valuesA) {
  vfh_BitCue cue;
  cue.create(values(valuesA));
  return cue;
}

TEST_F(VfhBitCueTest, FactoryCreatesTheBuiltRowsAndNamesTheOthers) {
  // 31 class rows; the loop below builds the 16 that the factory creates, and each object must
  // report the id it was created under.
  EXPECT_EQ(vfh_numberOfClasses(), 31);
  for (uint32 row : {1, 4, 13, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30}) {
    ebs_ObjectPtr object;
    object.adopt(vfh_create(0x415000 + row));
    EXPECT_EQ(object->pid().id(), 0x415000 + row);
  }
  // Row 12 is registered but its creation is switched off, so the factory throws; the delete would
  // run only if an object came back.
  EXPECT_EQ(ebs_errorOf([] { delete vfh_create(0x41500C); }),
            "ert_Error ebs_Object* vfh_create( uint32 classIdA ): creation of class "
            "'vfh_RegionClassifier' is disabled or not implemented");
  // 0x41501F is 4280351 in decimal, the number the message gives for an id with no registered
  // class.
  EXPECT_EQ(ebs_errorOf([] { delete vfh_create(0x41501F); }),
            "ert_Error ebs_Object* vfh_create( uint32 classIdA ): cannot create class of type "
            "number '4280351' class is not registred");
  // The cascade is registered under ebs_Object, not as a scalar map.
  EXPECT_FALSE(vfh_classifierCascadeRow().is(vfh_scalarMapRow()));
}

TEST_F(VfhBitCueTest, BitCuesPackPositiveValues) {
  const vfh_BitCue four = bitCue({0.5f, 0.0f, -1.0f, 2.0f});
  EXPECT_EQ(four.sizeE, 4);
  ASSERT_EQ(four.bitArrE.size(), 1);
  // Only strictly positive values set a bit, with value i at bit i: 0.5 and 2.0 at positions 0 and
  // 3 give 0x9, while 0.0 and -1.0 stay clear.
  EXPECT_EQ(static_cast<uint32>(four.bitArrE[0]), 0x9u);

  const vfh_BitCue long33 = bitCue(std::vector<float>(33, 1.0f));
  // 33 bits need two words; the second word holds bit 32 alone, as its bit 0.
  ASSERT_EQ(long33.bitArrE.size(), 2);
  EXPECT_EQ(static_cast<uint32>(long33.bitArrE[0]), 0xFFFFFFFFu);
  EXPECT_EQ(static_cast<uint32>(long33.bitArrE[1]), 0x1u);

  // From a float vector through the object assignment.
  vfh_BitCue assigned;
  // Assigning a float vector through the ebs_Object operator packs it like create: 1.0 sets bit 0,
  // and -1.0 leaves bit 1 clear.
  assigned = static_cast<const ebs_Object&>(values({1.0f, -1.0f}));
  EXPECT_EQ(assigned.sizeE, 2);
  EXPECT_EQ(static_cast<uint32>(assigned.bitArrE[0]), 0x1u);
  // Any other class is refused with an error that names both types.
  EXPECT_THAT(ebs_errorOf([&] { assigned = static_cast<const ebs_Object&>(vfh_BitVecArrCue()); }),
              HasSubstr("cannot convert class 'vfh_BitVecArrCue&' into 'vfh_BitCue&'"));
}

TEST_F(VfhBitCueTest, BitCueSimilarityCountsTheShorterSize) {
  // Sizes 40 and 33: 33 bits over two words. The 40-bit cue has bits 0..39
  // set; the 33-bit one bits 0..31 set and bit 32 clear: bit 32 and the
  // longer cue's bits 33..39 in the second word differ (8 of 33).
  const vfh_BitCue a = bitCue(std::vector<float>(40, 1.0f));
  std::vector<float> bValues(33, 1.0f);
  bValues[32] = -1.0f;
  const vfh_BitCue b = bitCue(bValues);
  // The sum runs over the 33 bits of the shorter cue, of which 33 - 8 = 25 agree; swapping the
  // cues gives the same result.
  EXPECT_EQ(a.sim(b), 25.0f / 33.0f);
  EXPECT_EQ(b.sim(a), 25.0f / 33.0f);

  // Empty cues compare as 0, not 0 / 0; other classes are refused.
  EXPECT_EQ(vfh_BitCue().sim(vfh_BitCue()), 0.0f);
  EXPECT_THAT(ebs_errorOf([&] { a.sim(vfh_BitVecArrCue()); }),
              HasSubstr("float vfh_BitCue::sim( const evc_Cue& cueA ) const: cannot convert "
                        "class 'vfh_BitVecArrCue&' into 'vfh_BitCue&'"));
}

TEST_F(VfhBitCueTest, CountersAgreeWithABitByBitCount) {
  const std::vector<uint32> a = words(37, 1);
  const std::vector<uint32> b = words(37, 2);
  // Every length from 0 to 37 words, so under SSE2 the four-word blocks end with each remainder 0
  // .. 3 and both the pair path and the single-word tail are reached.
  for (int32 n = 0; n <= 37; ++n) {
    const uint32 expected = referenceCount(a.data(), b.data(), n);
    EXPECT_EQ(vfh_bitErrCount(a.data(), b.data(), n), expected) << n;
    EXPECT_EQ(vfh_bitErrCountX(a.data(), b.data(), n), expected) << n;
  }
  // A negative word count counts nothing.
  EXPECT_EQ(vfh_bitErrCount(a.data(), b.data(), -3), 0u);
  EXPECT_EQ(vfh_bitErrCount08(a.data(), b.data()), referenceCount(a.data(), b.data(), 8));
  EXPECT_EQ(vfh_bitErrCount32(a.data(), b.data()), referenceCount(a.data(), b.data(), 32));
  EXPECT_EQ(vfh_bitErrCount32SSE2(a.data(), b.data()), referenceCount(a.data(), b.data(), 32));
  const std::vector<uint32> ones(32, 0xFFFFFFFFu);
  const std::vector<uint32> zeros(32, 0u);
  // All 1024 bits differ, the largest possible result; each SIMD lane adds eight counts of at most
  // 32, so no lane overflows.
  EXPECT_EQ(vfh_bitErrCount32SSE2(ones.data(), zeros.data()), 1024u);
  EXPECT_EQ(vfh_bitErrCount32(ones.data(), zeros.data()), 1024u);
}

// Three bit cues of 100 bits with the given weights.
vfr_SivCue sivOfBits(const std::vector<float>& weightsA) {
  vfr_SivCue siv;
  // Cue i sets bits i, i + 3, i + 6, ... of its 100, so with three weights the three cues split
  // the 100 bits between them.
  for (size_t i = 0; i < weightsA.size(); ++i) {
    std::vector<float> v(100, -1.0f);
    for (size_t j = i; j < 100; j += 3) v[j] = 1.0f;
    siv.vecArrE.add() = bitCue(v);
    siv.wgtArrE.add(weightsA[i]);
  }
  // The conversion and similarity tests expect center 0.5 and factor 4 back from these values.
  siv.fermiCenterE = 0.5f;
  siv.fermiFactorE = 4.0f;
  return siv;
}

TEST_F(VfhBitCueTest, ConversionFromRecognitionCues) {
  const vfh_BitVecArrCue cue(sivOfBits({0.25f, 0.25f, 0.5f}));
  // Three vectors of 100 bits; 100 bits need four words, so the packed data holds 3 x 4 = 12
  // words, one block after another.
  EXPECT_EQ(cue.sizeE, 3);
  EXPECT_EQ(cue.subSizeE, 100);
  EXPECT_EQ(cue.blockSizeE, 4);
  EXPECT_EQ(cue.dataE.size(), 12);
  EXPECT_EQ(cue.fermiCenterE, 0.5f);
  // Part 1 sets bits 1, 4, 7, ...: word 0 of the second block.
  EXPECT_EQ(static_cast<uint32>(cue.dataE[4]), 0x92492492u);

  struct Case {
    vfr_SivCue siv;
    const char* message;
  };
  // Each case breaks one rule: two cues with three weights, a float vector among bit cues, a
  // 99-bit cue beside 100-bit ones (still four words, so only the size differs), and a 100-bit cue
  // carrying a fifth word.
  vfr_SivCue empty;
  vfr_SivCue weights = sivOfBits({1.0f, 1.0f});
  weights.wgtArrE.add(1.0f);
  vfr_SivCue floats = sivOfBits({1.0f});
  floats.vecArrE.add() = values({1.0f});
  floats.wgtArrE.add(1.0f);
  vfr_SivCue sizes = sivOfBits({1.0f});
  sizes.vecArrE.add() = bitCue(std::vector<float>(99, 1.0f));
  sizes.wgtArrE.add(1.0f);
  vfr_SivCue blocks = sivOfBits({1.0f});
  vfh_BitCue wide = bitCue(std::vector<float>(100, 1.0f));
  wide.bitArrE.add(0);
  blocks.vecArrE.add() = wide;
  blocks.wgtArrE.add(1.0f);
  const Case cases[] = {
      {empty, "contains no cues"},
      {weights, "inconsistent weight array"},
      {floats, "contains unhandled cues (vfh_BitCue expected)"},
      {sizes, "sub-cues have no uniform size"},
      {blocks, "sub-cues have no uniform block size"},
  };
  for (const Case& c : cases) {
    // Each case starts from a copy of the valid cue, so it can be checked that a refused
    // assignment leaves the target untouched.
    vfh_BitVecArrCue target(cue);
    EXPECT_EQ(ebs_errorOf([&] { target = static_cast<const ebs_Object&>(c.siv); }),
              std::string("ert_Error ebs_Object& vfh_BitVecArrCue::operator=( const ebs_Object& "
                          "objectA ):\nobjectA (vfr_SivCue) ") +
                  c.message);
    EXPECT_EQ(target.sizeE, 3);  // unchanged
  }
}

// Adds the words modulo 2^32, the same sum the export's check word is built against.
uint32 wordSum(const std::vector<uint32>& arrA) {
  uint32 sum = 0;
  for (uint32 w : arrA) sum += w;
  return sum;
}

TEST_F(VfhBitCueTest, ExportWritesTheTemplateLayout) {
  vfh_BitVecArrCue cue(sivOfBits({0.25f, 0.25f, 0.5f}));
  const int32 n = cue.exportArrSize();
  // Nine fixed words, the 12 data words and one weight per vector.
  ASSERT_EQ(n, 3 + 12 + 9);
  // One spare word holding a marker shows that export writes nothing past the length it reports.
  std::vector<uint32> arr(static_cast<size_t>(n) + 1, 0xABCDu);
  EXPECT_EQ(cue.exportArr(arr.data(), n + 1), n);
  // Word 0 is the length in bytes, 1 the class id, 2 zero, 3 the vector count, 4 the bits per
  // vector, 5 the words per block, 6 and 7 center and factor in fixed point, then the weights
  // scaled by 2^30 (0.25 gives 0x10000000), the data, and a closing check word.
  EXPECT_EQ(arr[0], static_cast<uint32>(4 * n));
  EXPECT_EQ(arr[1], 0x41501Du);
  EXPECT_EQ(arr[2], 0u);
  EXPECT_EQ(arr[3], 3u);
  EXPECT_EQ(arr[4], 100u);
  EXPECT_EQ(arr[5], 4u);
  EXPECT_EQ(arr[6], 32818u);   // 0.5 * 65636
  EXPECT_EQ(arr[7], 262544u);  // 4 * 65636
  EXPECT_EQ(arr[8], 0x10000000u);
  EXPECT_EQ(arr[10], 0x20000000u);
  // The data starts after the three weights, at word 11, so word 12 is the second data word.
  EXPECT_EQ(arr[12], static_cast<uint32>(cue.dataE[1]));
  EXPECT_EQ(arr[static_cast<size_t>(n)], 0xABCDu);
  arr.resize(static_cast<size_t>(n));
  // The check word makes all n words sum to 0xFFFFFFFF modulo 2^32.
  EXPECT_EQ(wordSum(arr), 0xFFFFFFFFu);

  // One word short: refused, nothing written.
  std::vector<uint32> shortArr(static_cast<size_t>(n) - 1, 7u);
  EXPECT_THAT(ebs_errorOf([&] { cue.exportArr(shortArr.data(), n - 1); }),
              HasSubstr("arrSizeA < exportArrSize()"));
  // The refusal comes before any write, so the buffer keeps its 7s.
  EXPECT_EQ(shortArr, std::vector<uint32>(static_cast<size_t>(n) - 1, 7u));

  // An empty cue is nine words; values beyond an int32 word are refused.
  vfh_BitVecArrCue empty;
  std::vector<uint32> nine(9);
  // With no vectors there are no weights or data: eight header words and the check word.
  EXPECT_EQ(empty.exportArr(nine.data(), 9), 9);
  EXPECT_EQ(wordSum(nine), 0xFFFFFFFFu);
  // 2.0 scaled by 2^30 is 2^31, one past the largest int32, so export refuses it.
  cue.wgtArrE[0] = 2.0f;
  EXPECT_THAT(ebs_errorOf([&] { cue.exportArr(arr.data(), n); }),
              HasSubstr("weight (2.14748e+09) does not fit a template word"));
}

TEST_F(VfhBitCueTest, ExportRefusesWhatThePackedComparisonWouldRefuse) {
  const vfh_BitVecArrCue whole(sivOfBits({0.25f, 0.25f, 0.5f}));  // 3 x 100 bits, blocks of 4
  struct Case {
    int32 dataWords, blockSize, subSize;
    const char* message;
  };
  // Eleven or zero data words where 3 x 4 are needed, a negative block size or sub size, and
  // blocks of 3 words that cannot hold 100 bits, which need four.
  const Case cases[] = {
      {11, 4, 100, " dataE is inconsistent"},
      {0, 4, 100, " dataE is inconsistent"},
      {12, -1, 100, " dataE is inconsistent"},
      {12, 4, -1, " dataE is inconsistent"},
      {12, 3, 100, "size32 > blockSize"},
  };
  for (const Case& c : cases) {
    vfh_BitVecArrCue cue(whole);
    cue.dataE.size(c.dataWords, true);
    cue.blockSizeE = c.blockSize;
    cue.subSizeE = c.subSize;
    // The export size is taken from the corrupted fields, so the buffer matches what export would
    // ask for and only the consistency checks can refuse.
    const int32 n = cue.exportArrSize();
    std::vector<uint32> arr(static_cast<size_t>(n), 7u);
    EXPECT_EQ(ebs_errorOf([&] { cue.exportArr(arr.data(), n); }),
              std::string("ert_Error int32 vfh_BitVecArrCue::exportArr( uint32* arrA, int32 "
                          "arrSizeA ) const:\n") +
                  c.message)
        << c.dataWords << " " << c.blockSize;
    EXPECT_EQ(arr, std::vector<uint32>(static_cast<size_t>(n), 7u));
  }
}

// A packed template typed from the layout: two vectors of 40 bits in
// blocks of 2 words, weights 0.75 and 0.25, center 0.5, factor 2.
std::vector<uint32> handTemplate(uint32 vector0A, uint32 vector1A) {
  // Word 0 is 15 words in bytes; 32818 and 131272 are the fixed-point center and factor;
  // 0x30000000 and 0x10000000 are 0.75 and 0.25 times 2^30; each vector's second word holds its
  // bits 32 and up.
  std::vector<uint32> arr = {4 * 15, 0x41501D, 0, 2, 40, 2, 32818, 131272,
                             0x30000000, 0x10000000, vector0A, 0xFF, vector1A, 0x0F};
  uint32 sum = 0;
  for (uint32 w : arr) sum += w;
  // The check word is the complement of the sum of the others, so all 15 words sum to 0xFFFFFFFF.
  arr.push_back(~sum);
  return arr;
}

TEST_F(VfhBitCueTest, PackedComparisonFollowsTheWords) {
  const vfh_BitVecArrCueRelator relator;
  const std::vector<uint32> a = handTemplate(0xFFFFFFFF, 0x0);
  std::vector<uint32> b = handTemplate(0xFFFF0000, 0x3);
  // Vector 0 differs in 16 of 40 bits, vector 1 in 2 (the second words
  // agree; bits past 40 of the last word are compared as stored).
  const float s = (0.75f * 1073741824.0f * (24.0f / 40.0f) +
                   0.25f * 1073741824.0f * (38.0f / 40.0f)) *
                  (1.0f / 1073741824.0f);
  // The score is then shifted by the center and scaled by the factor, both read as 65536ths,
  // before the Fermi function.
  const float expected = evc_fastFermi((s - 32818.0f / 65536.0f) * (131272.0f / 65536.0f));
  EXPECT_EQ(relator.sim(a.data(), 15, b.data(), 15), expected);
  // The check word is not looked at.
  b[14] ^= 0x5A5A;
  EXPECT_EQ(relator.sim(a.data(), 15, b.data(), 15), expected);

  // A negative center reads back negative.
  std::vector<uint32> negative = handTemplate(0xFFFFFFFF, 0x0);
  negative[6] = static_cast<uint32>(-32818);
  // A template compared with itself agrees in every bit, so the score is 1, and subtracting the
  // negative center adds 32818/65536.
  EXPECT_EQ(relator.sim(negative.data(), 15, negative.data(), 15),
            evc_fastFermi((1.0f + 32818.0f / 65536.0f) * (131272.0f / 65536.0f)));

  struct Case {
    int32 word;
    uint32 value;
    int32 size;
    const char* message;
  };
  // Each case overwrites one word of the second template and passes a stated size: 1 or 14 against
  // the 15 words the length word claims, a length word of 16 words, or a header field that no
  // longer matches the first template.
  const Case cases[] = {
      {0, 4 * 15, 1, "inconsistent cue data"},
      {0, 4 * 15, 14, "inconsistent cue data"},  // the stated length passes the array
      {0, 4 * 16, 15, "cues have different size"},
      {3, 3, 15, "cues have different size values"},
      {5, 1, 15, "cues have different block size values"},
      {6, 1, 15, "cues have different fermi center values"},
  };
  for (const Case& c : cases) {
    std::vector<uint32> changed = a;
    changed[static_cast<size_t>(c.word)] = c.value;
    EXPECT_THAT(ebs_errorOf([&] { relator.sim(a.data(), c.size, changed.data(), c.size); }),
                HasSubstr(c.message))
        << c.word;
  }
  // Header counts that reach past the stated length, and wrong classes.
  std::vector<uint32> big = a;
  // Seven vectors would need more weight and data words than the 15 stated; a count of 0x80000000
  // is refused as well.
  big[3] = 7;
  EXPECT_THAT(ebs_errorOf([&] { relator.sim(big.data(), 15, big.data(), 15); }),
              HasSubstr("inconsistent cue data"));
  big[3] = 0x80000000u;
  EXPECT_THAT(ebs_errorOf([&] { relator.sim(big.data(), 15, big.data(), 15); }),
              HasSubstr("inconsistent cue data"));
  std::vector<uint32> other = a;
  other[1] = 0x41501C;
  // An unexpected id in the first template gives one message; a second template whose id differs
  // from the first gives another.
  EXPECT_THAT(ebs_errorOf([&] { relator.sim(other.data(), 15, a.data(), 15); }),
              HasSubstr("cues have incorrect class id"));
  EXPECT_THAT(ebs_errorOf([&] { relator.sim(a.data(), 15, other.data(), 15); }),
              HasSubstr("cues have different class ids"));
}

TEST_F(VfhBitCueTest, ObjectSimilarityAndExportAgree) {
  const vfh_BitVecArrCue a(sivOfBits({0.25f, 0.25f, 0.5f}));
  vfh_BitVecArrCue b(a);
  b.dataE[0] = ~b.dataE[0];  // 32 of vector 0's 100 bits differ
  // Vector 0 keeps 68 of its 100 bits in agreement and the other two keep all of theirs: 0.17 +
  // 0.25 + 0.5 = 0.92, and then (0.92 - 0.5) x 4 goes into the Fermi function.
  const float s = 0.25f * (68.0f / 100.0f) + 0.25f * 1.0f + 0.5f * 1.0f;
  EXPECT_EQ(a.sim(b), evc_fastFermi((s - 0.5f) * 4.0f));
  // The relator's object comparison gives the same result as the cue's own sim.
  EXPECT_EQ(vfh_BitVecArrCueRelator().sim(a, b), a.sim(b));
  // Two default cues compare without error.
  EXPECT_EQ(vfh_BitVecArrCue().sim(vfh_BitVecArrCue()), evc_fastFermi(-0.0f * 0.0f));

  vfh_BitVecArrCue shortData(a);
  shortData.dataE.size(11, true);
  // When the argument's data is short, the message names it as cueL; when the receiver's data is
  // short, the message has no prefix.
  EXPECT_THAT(ebs_errorOf([&] { a.sim(shortData); }), HasSubstr("cueL.dataE is inconsistent"));
  EXPECT_THAT(ebs_errorOf([&] { shortData.sim(a); }), HasSubstr(" dataE is inconsistent"));
  EXPECT_THAT(ebs_errorOf([&] { a.sim(vfh_BitCue()); }),
              HasSubstr("cueA (vfh_BitCue) must be vfh_BitVecArrCue"));
}

TEST_F(VfhBitCueTest, RecordsRoundTripAndStartAsTyped) {
  const vfh_BitVecArrCue cue(sivOfBits({0.25f, 0.25f, 0.5f}));
  const ebs_ObjectPtr back = ebs_expectRoundTrip(cue);
  const vfh_BitVecArrCue& arrBack = dynamic_cast<const vfh_BitVecArrCue&>(*back);
  EXPECT_EQ(arrBack.dataE.size(), 12);
  EXPECT_EQ(arrBack.dataE[5], cue.dataE[5]);
  EXPECT_EQ(arrBack.wgtArrE[2], 0.5f);
  // Values 1, -1, 1 set bits 0 and 2.
  const ebs_ObjectPtr bits = ebs_expectRoundTrip(bitCue({1, -1, 1}));
  EXPECT_EQ(static_cast<uint32>(dynamic_cast<const vfh_BitCue&>(*bits).bitArrE[0]), 0x5u);
  ebs_expectRoundTrip(vfh_BitVecArrCueRelator());
  EXPECT_THAT(ebs_textOf(bitCue({1})), testing::StartsWith("vfh_BitCue 1.00\nsize =    1\nbit arr = "));
  EXPECT_THAT(ebs_textOf(cue), testing::StartsWith("vfh_BitVecArrCue 1.00\nsize =         3\n"
                                                   "sub size =     100\nblock size =   4\n"
                                                   "fermi center = 0.5\nfermi factor = 4\n"));
  // A bit cue whose array is shorter than its size is refused.
  std::string text = ebs_textOf(bitCue(std::vector<float>(33, 1.0f)));
  // A 33-bit cue stores two words; claiming 65 bits would need three, so reading the edited text
  // fails.
  text.replace(text.find("size =    33"), 12, "size =    65");
  vfh_BitCue bad;
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(bad, text); }), HasSubstr("does not match 2 words"));
  // Newer versions are refused.
  std::string newer = ebs_textOf(vfh_BitVecArrCueRelator());
  // Version 1.01 is above the 1.00 that is written, and reading it must produce some error.
  newer.replace(newer.find("1.00"), 4, "1.01");
  vfh_BitVecArrCueRelator relator;
  EXPECT_NE(ebs_errorOf([&] { ebs_readText(relator, newer); }), "no error");
}

// A one-weight linear stage, whose value is the first input entry times valueA.
ets_FloatVec stage(float valueA) { return values({valueA}); }

TEST_F(VfhBitCueTest, CascadeScoresStageByStage) {
  vfh_ClassifierCascade cascade;
  // With no stages the result is 0.
  EXPECT_EQ(cascade.map(values({1.0f})), 0.0f);
  cascade.add(stage(1.0f), -1.0f, 1.0f);
  EXPECT_EQ(cascade.map(values({0.0f})), 0.0f);
  EXPECT_EQ(cascade.map(values({3.0f})), 1.0f);
  EXPECT_EQ(cascade.map(values({-3.0f})), -1.0f);
  EXPECT_EQ(cascade.map(values({-1.0f})), -0.5f);  // equal to the lower threshold: passes with 0

  // The second stage rejects: its value alone counts.
  cascade.add(stage(2.0f), 0.0f, 10.0f);
  // Input -0.5 gives the second stage the value -1, below its lower threshold of 0.
  EXPECT_EQ(cascade.map(values({-0.5f})), (-1.0f - 0.0f) * 0.25f - 0.5f);
  // Both stages pass: their terms (0.5 - (-1)) / 2 = 0.75 and (1 - 0) / 10 = 0.1 are averaged, and
  // 0.5 is subtracted.
  EXPECT_EQ(cascade.map(values({0.5f})), (0.75f + 0.1f) / 2.0f - 0.5f);

  // Equal thresholds count their term 0 instead of 0 / 0.
  vfh_ClassifierCascade flat;
  flat.add(stage(1.0f), 2.0f, 2.0f);
  EXPECT_EQ(flat.map(values({2.0f})), -0.5f);

  // A linear stage longer than the input, and unequal arrays, are refused.
  vfh_ClassifierCascade longer;
  longer.add(values({1.0f, 1.0f}), 0.0f, 1.0f);
  // The check names the stage and both lengths.
  EXPECT_THAT(ebs_errorOf([&] { longer.map(values({1.0f})); }),
              HasSubstr("stage 0 needs 2 values, the input has 1"));
  const ebs_ObjectPtr back = ebs_expectRoundTrip(cascade);
  // The read-back cascade scores the same input identically.
  EXPECT_EQ(dynamic_cast<const vfh_ClassifierCascade&>(*back).map(values({0.5f})),
            cascade.map(values({0.5f})));
  std::string text = ebs_textOf(cascade);
  EXPECT_THAT(text, testing::StartsWith("vfh_ClassifierCascade 1.00\ncl arr = "));
  const size_t lt = text.find("lt arr = ");
  ASSERT_NE(lt, std::string::npos);
  // Replacing the lower-threshold array with an empty one leaves two stages and two upper
  // thresholds but no lower ones, which reading refuses.
  text = text.substr(0, lt) + "lt arr = " + ebs_textOf(ebs_FloatArr()) + "\n";
  vfh_ClassifierCascade bad;
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(bad, text); }),
              HasSubstr("2 stages, 2 upper and 0 lower thresholds"));
}

}  // namespace vfh_bit_cue_test
