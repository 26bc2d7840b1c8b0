// Compact and reduced jet templates: blobs, packing, conversions, records.
#include "vision/zendrik_legacy/egc/CompactCueArr.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egc/ClassRegistry.h"

namespace compact_cue_arr_test {
namespace {

using ::testing::HasSubstr;

// egc_init() runs once for the whole suite, before its first test.
class TemplateTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { egc_init(); }
};

// Copies the four bytes of the float unchanged (1.0f gives 0x3F800000), the form in which blobs
// carry maximum, factor, sigma and precision.
uint32 bitsOf(float valueA) {
  uint32 bits;
  std::memcpy(&bits, &valueA, 4);
  return bits;
}

// A compact blob typed word by word: one level of `directions` kernels
// (maximum 1.4, factor 0.8333, sigma 4.63, precision 6), and the
// (magnitude, phase) pairs, one jet after the other.
std::vector<uint32> compactBlob(int32 directionsA, const std::vector<std::pair<int16, uint16>>& valuesA) {
  // Each pair is one element, so the count is n B. For example, four pairs with two directions
  // give a size word of 16, n = 2 and V = 8.
  const uint32 elements = static_cast<uint32>(valuesA.size());
  std::vector<uint32> blob = {12 + elements, 0x16020, 100, static_cast<uint32>(directionsA),
                              elements / directionsA, 1, static_cast<uint32>(directionsA),
                              bitsOf(1.4f), bitsOf(0.8333f), bitsOf(4.63f), bitsOf(6.0f),
                              2 * elements};
  for (const auto& [magnitude, phase] : valuesA) {
    // Magnitude in the low half, phase in the high half: {9830, 300} becomes 0x012C2666.
    blob.push_back(static_cast<uint16>(magnitude) | static_cast<uint32>(phase) << 16);
  }
  return blob;
}

egc_APhCompactCueArr compactOf(const std::vector<uint32>& blobA) {
  egc_APhCompactCueArr arr;
  // EXPECT rather than ASSERT, so a refused import still returns the (empty) template to the
  // caller.
  EXPECT_EQ(arr.importArr(blobA.data(), static_cast<int32>(blobA.size())),
            static_cast<int32>(blobA.size()));
  return arr;
}

std::vector<uint32> exported(const evc_Cue& cueA) {
  // Three spare words filled with a marker keep the call clear of the capacity check; resize then
  // drops them without checking them.
  std::vector<uint32> blob(cueA.exportArrSize() + 3, 0xDEADBEEF);
  EXPECT_EQ(cueA.exportArr(blob.data(), static_cast<int32>(blob.size())), cueA.exportArrSize());
  blob.resize(cueA.exportArrSize());
  return blob;
}

TEST_F(TemplateTest, CompactBlobRoundTripsWordByWord) {
  // Two directions and four pairs make n = 2 jets of B = 2 elements; value 5 is the phase of jet
  // 1's first element.
  const std::vector<uint32> blob =
      compactBlob(2, {{16384, 0}, {0, 65535}, {9830, 300}, {13107, 40000}});
  const egc_APhCompactCueArr arr = compactOf(blob);
  EXPECT_EQ(arr.size(), 2);
  EXPECT_EQ(arr.blockSize(), 2);
  EXPECT_EQ(arr.data()[5], 300);
  EXPECT_EQ(exported(arr), blob);  // 12 + n B words
  // One level of two directions describes two kernels.
  EXPECT_EQ(arr.gaborParam().size(), 2);
  ebs_expectRoundTrip(arr);

  // Back to jets: magnitudes x 2^-14, phases as stored.
  egc_APhHomCueArr jets;
  jets = arr;
  ASSERT_EQ(jets.size(), 2);
  EXPECT_EQ(jets.jet(0)[0].absE, 1.0f);
  EXPECT_EQ(jets.jet(1)[0].absE, 9830 / 16384.0f);
  // Stored as the int16 pattern -25536, the phase comes back as 40000.
  EXPECT_EQ(jets.jet(1)[1].phaseE.phaseE, 40000);
  // And again to a template, normalised: jet 1 (0.6, 0.8) stays.
  egc_APhCompactCueArr again;
  // 9830/16384 and 13107/16384 already have norm about 1, so normalising and re-rounding gives the
  // same codes at values 4 and 6.
  again = jets;
  EXPECT_EQ(again.data()[4], 9830);
  EXPECT_EQ(again.data()[6], 13107);
}

TEST_F(TemplateTest, PackingRoundsHalfUpSaturatesMagnitudesAndWrapsPhases) {
  const egc_APhCompactCueArr arr =
      compactOf(compactBlob(4, {{1000, 300}, {20000, 65535}, {16384, 32767}, {16351, 128}}));
  egc_APhReducedCueArr reduced;
  reduced.bits(8, 8);
  // With 8 bits each, a magnitude code is the value / 2^6 and a phase code the value / 2^8, both
  // rounded. The four codes of 16 bits fill two words.
  reduced = arr;
  // Codes of 16 bits, two a word: (phase << 8) | magnitude.
  ASSERT_EQ(reduced.data().size(), 2);
  // Code 0 (element 0) fills the low half of the word, code 1 (element 1) the high half.
  EXPECT_EQ(static_cast<uint32>(reduced.data()[0]), (1u << 8 | 16u) | (0u << 8 | 255u) << 16);
  ebs_ShortArr values;
  reduced.extractCues(values);
  // 1000 / 64 = 15.6 -> 16, 300 / 256 -> 1; 20000 and 16384 saturate to
  // code 255, as does 16351 by rounding; 65535 wraps to 0 and 32767 to the
  // half turn.
  const std::vector<int16> expected = {1024, 256, 16320, 0, 16320, -32768, 16320, 256};
  ASSERT_EQ(values.size(), 8);
  for (int32 i = 0; i < 8; ++i) EXPECT_EQ(values[i], expected[i]) << i;

  // Full width keeps every value below 16384; 16384 saturates to 16383.
  egc_APhReducedCueArr full;
  full = arr;
  full.extractCues(values);
  EXPECT_EQ(values[0], 1000);
  EXPECT_EQ(values[1], 300);
  // Phase 65535 survives at 16 bits and reads as int16 -1.
  EXPECT_EQ(values[3], -1);
  EXPECT_EQ(values[4], 16383);
  EXPECT_EQ(values[6], 16351);
  ebs_expectRoundTrip(full);

  egc_APhReducedCueArr badBits;
  // bits() stores the counts without checking; the range check runs at the packing.
  badBits.bits(15, 8);
  EXPECT_THAT(ebs_errorOf([&] { badBits = arr; }),
              HasSubstr("absBitsE = '15' is out of allowed range [1,14]"));
  badBits.bits(8, 0);
  EXPECT_THAT(ebs_errorOf([&] { badBits = arr; }),
              HasSubstr("phsBitsE = '0' is out of allowed range [1,16]"));
  // Four elements decode to eight values, so four slots are refused.
  int16 small[4];
  EXPECT_THAT(ebs_errorOf([&] { full.extractCues(small, 4); }),
              HasSubstr("arrSizeA 4 is too small (8 required)"));
}

TEST_F(TemplateTest, ReducedBlobsImportIntoBothTemplates) {
  const egc_APhCompactCueArr arr = compactOf(compactBlob(2, {{1000, 300}, {500, 7}, {9, 9}, {4000, 65000}}));
  egc_APhReducedCueArr reduced;
  // Codes of 10 + 12 = 22 bits: four of them take 88 bits, i.e. three words.
  reduced.bits(10, 12);
  reduced = arr;
  const std::vector<uint32> blob = exported(reduced);
  ASSERT_EQ(blob.size(), 11u + 3u);  // 4 codes of 22 bits
  // Words 3 and 4 pack A | P << 16 and levels | directions << 16; words 9 and 10 are n = 2 and W =
  // 3.
  EXPECT_EQ(blob[3], 10u | 12u << 16);
  EXPECT_EQ(blob[4], 1u | 2u << 16);
  EXPECT_EQ(blob[9], 2u);
  EXPECT_EQ(blob[10], 3u);

  egc_APhReducedCueArr back;
  back.importArr(blob.data(), static_cast<int32>(blob.size()));
  EXPECT_EQ(exported(back), blob);
  egc_APhCompactCueArr compact;
  // A compact template decodes the reduced blob, so its values equal extractCues on the source.
  compact.importArr(blob.data(), static_cast<int32>(blob.size()));
  EXPECT_EQ(compact.blockSize(), 2);
  ASSERT_EQ(compact.data().size(), 8);
  ebs_ShortArr decoded;
  reduced.extractCues(decoded);
  for (int32 i = 0; i < 8; ++i) EXPECT_EQ(compact.data()[i], decoded[i]);
  // 63 is shifted back by 4 bits, giving 1008.
  EXPECT_EQ(decoded[0], 1008);  // 1000 / 16 = 62.5 rounds up to 63
}

TEST_F(TemplateTest, CraftedBlobsFailCleanlyAndChangeNothing) {
  // Two directions and two elements make one jet in a 14-word blob, so capacity 14 fits it
  // exactly.
  const std::vector<uint32> good = compactBlob(2, {{1, 2}, {3, 4}});
  egc_APhCompactCueArr arr = compactOf(good);
  const egc_APhCompactCueArr before = arr;
  struct Case {
    int32 word;
    uint32 value;
    int32 capacity;
    const char* error;
  } const cases[] = {
      {2, 101, 14, "Version mismatch"},
      {1, 0x16001, 14, "Object id mismatch (detected id is of object egc_GaborParam)"},
      {1, 0x3FFFFFF, 14, "Object id mismatch"},
      {0, 15, 14, "Buffer too small"},
      {4, 2, 14, "Data corrupt"},          // n B past word 0
      {11, 6, 14, "Data corrupt"},         // value count
      {3, 4, 14, "Data corrupt"},          // B not levels x directions
      {6, 300, 14, "Data corrupt"},        // directions beyond the cap
      {4, 0x80000000u, 14, "Data corrupt"},
      {0, 14, 13, "Buffer too small"},
  };
  for (const Case& c : cases) {
    std::vector<uint32> blob = good;
    blob[c.word] = c.value;
    EXPECT_THAT(ebs_errorOf([&] { arr.importArr(blob.data(), c.capacity); }), HasSubstr(c.error))
        << c.word;
    // Each refused import must leave the template's export unchanged.
    EXPECT_EQ(exported(arr), exported(before));
  }

  egc_APhReducedCueArr reduced;
  reduced.bits(8, 8);
  reduced = arr;
  const std::vector<uint32> packed = exported(reduced);
  // The bits word holds A = 0, A = 17, P = 0, P = 17 and A = 15 in turn, each outside 1 .. 14 or 1
  // .. 16.
  for (uint32 bits : {0u | 8u << 16, 17u | 8u << 16, 8u | 0u << 16, 8u | 17u << 16, 15u | 8u << 16}) {
    std::vector<uint32> blob = packed;
    blob[3] = bits;
    EXPECT_THAT(ebs_errorOf([&] { reduced.importArr(blob.data(), static_cast<int32>(blob.size())); }),
                HasSubstr("Data corrupt"));
    EXPECT_THAT(ebs_errorOf([&] { arr.importArr(blob.data(), static_cast<int32>(blob.size())); }),
                HasSubstr("Data corrupt"));
  }
  // The size word 16 equals 11 + W with W = 5, yet two codes of 16 bits fill only one word, so the
  // sizes still disagree.
  std::vector<uint32> longer = packed;
  longer[10] = 5;
  longer[0] = 16;
  longer.resize(16, 0);
  EXPECT_THAT(ebs_errorOf([&] { reduced.importArr(longer.data(), 16); }), HasSubstr("Data corrupt"));
  // Only the compact template also accepts the other layout.
  EXPECT_THAT(ebs_errorOf([&] { reduced.importArr(good.data(), 14); }),
              HasSubstr("Object id mismatch (detected id is of object egc_APhCompactCueArr)"));
  EXPECT_EQ(exported(reduced), packed);
}

TEST_F(TemplateTest, StoringJetsNormalisesAndChecksThem) {
  egc_GaborParam param;
  param.create(1, 4, 1.4, 0.8333, 4.63, 6);
  egc_APhCompactCueArr arr;
  // Two jets of B = 4 make 16 values.
  arr.init(2, param);
  egc_APhCue jet;
  jet.gaborParam(param);
  jet.size(4);
  // Magnitudes (3, 0, 4, 0) have norm 5, so jet 1 is stored as 0.6 and 0.8; the phases are k.
  for (int32 k = 0; k < 4; ++k) jet[k] = ebs_AbsPhase(k == 0 ? 3.0f : k == 2 ? 4.0f : 0.0f, ebs_Phase(k));
  arr.cue(1, jet);
  // Jet 1 starts at value 2 × B = 8; its element 2 has magnitude at 12 and phase at 13.
  EXPECT_EQ(arr.data()[8], 9830);   // 0.6 x 16384 = 9830.4
  EXPECT_EQ(arr.data()[12], 13107);  // 0.8 x 16384 = 13107.2
  EXPECT_EQ(arr.data()[13], 2);
  EXPECT_THAT(ebs_errorOf([&] { arr.cue(2, jet); }), HasSubstr("indexA (2) is out of range [ 0, 1 ]"));
  EXPECT_THAT(ebs_errorOf([&] { arr.cue(0, static_cast<const evc_Cue&>(arr)); }),
              HasSubstr("cueA (egc_APhCompactCueArr) must be egc_APhCue"));
  jet.size(3);
  // A jet of three elements does not match B = 4.
  EXPECT_THAT(ebs_errorOf([&] { arr.cue(0, jet); }), HasSubstr("has incorrect gabor parameter"));
  // The one-argument cue accessor is the const overload, which is not available.
  EXPECT_THAT(ebs_errorOf([&] { arr.cue(0); }), HasSubstr("Function is not implemented"));
}

TEST_F(TemplateTest, ExplicitKernelSetsAreDescribedByDerivedNumbers) {
  egc_GaborParam compact;
  compact.create(2, 4, 1.4, 0.8333, 4.63, 6);
  egc_GaborParam explicitSet;
  explicitSet.kernels(8);
  for (int32 i = 0; i < 8; ++i) {
    // The same eight kernel vectors given one by one; set() must find 2 levels of 4 from them.
    explicitSet.kernel(i, compact.kArr()[i], 4.63f, 6);
  }
  egc_TemplateParam numbers;
  numbers.set(explicitSet);
  EXPECT_EQ(numbers.levelsE, 2);
  EXPECT_EQ(numbers.directionsE, 4);
  // The factor is the ratio of the x parts of the first kernel of level 1 and the first kernel of
  // level 0.
  EXPECT_FLOAT_EQ(numbers.factorE, compact.kArr()[4].xE / compact.kArr()[0].xE);
  // One level: no kernel follows it, the factor is 1.
  explicitSet.kernels(4);
  for (int32 i = 0; i < 4; ++i) explicitSet.kernel(i, compact.kArr()[i], 4.63f, 6);
  numbers.set(explicitSet);
  EXPECT_EQ(numbers.levelsE, 1);
  EXPECT_EQ(numbers.directionsE, 4);
  EXPECT_EQ(numbers.factorE, 1.0f);
}

TEST_F(TemplateTest, RecordsWithDisagreeingSizesAreRefused) {
  egc_APhCompactCueArr arr = compactOf(compactBlob(2, {{1, 2}, {3, 4}}));
  std::string text = ebs_recordOf(arr, esm_IO_ASCII);
  EXPECT_THAT(text, HasSubstr("egc_APhCompactCueArr version = 1.00\nblock size = 2\ncues =       1\n"));
  const size_t at = text.find("cues =       1");
  ASSERT_NE(at, std::string::npos);
  // Index 13 is the digit after "cues =" and its seven spaces. Two cues of B = 2 need 8 values,
  // but the record holds 4.
  text[at + 13] = '2';
  egc_APhCompactCueArr refused;
  EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(refused, text, esm_IO_ASCII); }),
              HasSubstr("4 values for 2 cues"));

  egc_APhReducedCueArr reduced;
  reduced.bits(3, 5);
  reduced = arr;
  std::string reducedText = ebs_recordOf(reduced, esm_IO_ASCII);
  // Reduced records list both bit counts before the level and direction numbers.
  EXPECT_THAT(reducedText, HasSubstr("abs bits =   3\nphs bits =   5\nlevels =     1\n"));
  const size_t bits = reducedText.find("abs bits =   3");
  // Changing abs bits to 0 makes the record's code width impossible, so the read is refused.
  reducedText[bits + 13] = '0';
  egc_APhReducedCueArr refusedReduced;
  EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(refusedReduced, reducedText, esm_IO_ASCII); }),
              HasSubstr("at 0 + 5 bits"));
}

}  // namespace
}  // namespace compact_cue_arr_test
