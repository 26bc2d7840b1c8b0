// Gabor kernel sets: construction, level ranges, comparison, records and the
// module registry.
#include "vision/zendrik_legacy/egc/GaborParam.h"

#include <cmath>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egc/ClassRegistry.h"

namespace gabor_param_test {
namespace {

using ::testing::HasSubstr;

// Runs egc_init() once before the first test of the suite.
class GaborParamTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { egc_init(); }
};

// Fills a set through kernels() and kernel() with sigma 4.63 and precision 6, so the set ends up
// explicit with both flags cleared.
egc_GaborParam explicitSet(std::initializer_list<ets_Float2DVec> kArrA) {
  egc_GaborParam param;
  param.kernels(static_cast<int32>(kArrA.size()));
  int32 i = 0;
  for (const ets_Float2DVec& k : kArrA) param.kernel(i++, k, 4.63f, 6.0f);
  return param;
}

TEST_F(GaborParamTest, RegistryCreatesTheBuiltClasses) {
  // A second call after the suite setup must leave the class count at 35.
  egc_init();
  EXPECT_EQ(egc_numberOfClasses(), 35);
  for (uint32 id :
       {0x16001u, 0x16002u, 0x16003u, 0x16004u, 0x16005u, 0x16006u, 0x16007u, 0x16008u, 0x16009u,
        0x1600Au, 0x1600Bu, 0x1600Cu, 0x1600Du, 0x1600Eu, 0x1600Fu, 0x16010u, 0x16011u, 0x16012u,
        0x16013u, 0x16014u, 0x16015u, 0x16016u, 0x16017u, 0x16018u, 0x16019u, 0x1601Au, 0x1601Bu, 0x1601Cu, 0x1601Du, 0x1601Eu,
        0x1601Fu, 0x16020u, 0x16021u, 0x16022u}) {
    ebs_ObjectPtr object;
    object.adopt(egc_create(id));
    // Each listed id must create an object whose pid reports the same id.
    EXPECT_EQ(object->pid().id(), id);
  }
  ebs_ObjectPtr param;
  param.adopt(egc_create(0x16001));
  EXPECT_STREQ(param->pid().name(), "egc_GaborParam");
  EXPECT_EQ(ebs_errorOf([] { egc_create(0x16000); }),
            "ert_Error ebs_Object* egc_create( uint32 classIdA ): creation of class 'egc_NoClass' "
            "is disabled or not implemented");
  // The message gives the id in decimal: 0x16023 is 90147.
  EXPECT_EQ(ebs_errorOf([] { egc_create(0x16023); }),
            "ert_Error ebs_Object* egc_create( uint32 classIdA ): cannot create class of type "
            "number '90147' class is not registred");
}

TEST_F(GaborParamTest, CompactSetsAndTheirLevelRanges) {
  egc_GaborParam param;
  // 2 levels of 4 directions give 8 kernels; factor 0.8333 is at most 1, so the set is sorted.
  param.create(2, 4, 1.4, 0.8333, 4.63, 6);
  ASSERT_EQ(param.size(), 8);
  EXPECT_TRUE(param.compact());
  EXPECT_TRUE(param.sorted());
  // Made from the stored (float) numbers.
  const double length = static_cast<double>(0.8333f) * 1.4f;
  EXPECT_EQ(param.kArr()[5].xE, static_cast<float>(length * std::cos(M_PI / 4)));
  EXPECT_EQ(param.kArr()[5].yE, static_cast<float>(length * std::sin(M_PI / 4)));
  // Level 0, direction 0 lies on the x axis with length 1.4 exactly.
  EXPECT_EQ(param.kArr()[0].xE, 1.4f);
  EXPECT_EQ(param.kArr()[0].yE, 0.0f);
  EXPECT_FLOAT_EQ(param.kLengthArr()[5], static_cast<float>(length));
  EXPECT_EQ(param.sigmaArr()[7], 4.63f);

  param.create(3, 8, 1.4, 0.8333, 4.63, 6);
  struct {
    int32 skip;
    int32 begin;
    int32 end;
  } const cases[] = {{0, 0, 24}, {1, 8, 16}, {2, 16, 8}, {3, 24, 0}, {5, 24, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(param.highLevelBeginIndex(c.skip), c.begin) << c.skip;
    EXPECT_EQ(param.lowLevelEndIndex(c.skip), c.end) << c.skip;
  }

  // Factor 1.2 makes the lengths grow, so both level-range queries refuse the set.
  param.create(3, 8, 1.4, 1.2, 4.63, 6);
  EXPECT_FALSE(param.sorted());
  EXPECT_EQ(ebs_errorOf([&] { param.highLevelBeginIndex(1); }),
            "ert_Error int32 egc_GaborParam::highLevelBeginIndex( int32 skipHighLevelsA ) const: "
            "parameters are not sorted");
  EXPECT_THAT(ebs_errorOf([&] { param.lowLevelEndIndex(1); }),
              HasSubstr("const: parameter are not sorted"));

  egc_GaborParam single;
  single.create(1, 1, 1.4, 0.8333, 4.63, 6);
  EXPECT_TRUE(single.sortedCheck());
  // With one kernel there are no boundaries: begin is 1 and end is 0.
  EXPECT_EQ(single.highLevelBeginIndex(1), 1);
  EXPECT_EQ(single.lowLevelEndIndex(1), 0);
  egc_GaborParam empty;
  // Zero levels give an empty set that stays compact and keeps its direction count; its end index
  // is -1.
  empty.create(0, 8, 1.4, 0.8333, 4.63, 6);
  EXPECT_TRUE(empty.compact());
  EXPECT_EQ(empty.directions(), 8);
  EXPECT_EQ(empty.lowLevelEndIndex(1), -1);
}

TEST_F(GaborParamTest, CountsBeyondTheCapsAreRefused) {
  egc_GaborParam param;
  param.create(2, 4, 1.4, 0.8333, 4.63, 6);
  for (auto counts : {std::pair<int32, int32>{egc_MAX_GABOR_LEVELS + 1, 1},
                      {1, egc_MAX_GABOR_DIRECTIONS + 1},
                      {-1, 8},
                      {5, -8},
                      {1 << 20, 1 << 20}}) {
    // Each pair is refused; 1 << 20 for both counts would overflow the product, but the range
    // check comes first.
    EXPECT_THROW(param.create(counts.first, counts.second, 1.4, 0.8333, 4.63, 6), ert_RangeError);
  }
  // The refused calls left the earlier 8-kernel set unchanged.
  EXPECT_EQ(param.size(), 8);
  EXPECT_EQ(param.levels(), 2);
  EXPECT_THROW(param.kernels(-1), ert_RangeError);
  // The caps themselves are accepted: 64 x 256 = 16384 kernels.
  param.create(egc_MAX_GABOR_LEVELS, egc_MAX_GABOR_DIRECTIONS, 1.4, 0.8333, 4.63, 6);
  EXPECT_EQ(param.size(), egc_MAX_GABOR_LEVELS * egc_MAX_GABOR_DIRECTIONS);
}

TEST_F(GaborParamTest, EqualityAndEquivalence) {
  egc_GaborParam compact;
  compact.create(1, 2, 1.4, 0.8333, 4.63, 6);
  egc_GaborParam same = explicitSet({compact.kArr()[0], compact.kArr()[1]});
  // Same kernels, but one set is compact and the other explicit, so they are unequal.
  EXPECT_FALSE(compact == same);
  egc_GaborParam nearby;
  // A maximum 5e-5 larger stays within the 1e-4 relative tolerance.
  nearby.create(1, 2, 1.4 * 1.00005, 0.8333, 4.63, 6);
  EXPECT_TRUE(compact == nearby);
  egc_GaborParam otherPrecision;
  otherPrecision.create(1, 2, 1.4, 0.8333, 4.63, 5);
  EXPECT_FALSE(compact == otherPrecision);
  // Precision alone differs, so the sets are not equal but are equivalent.
  EXPECT_TRUE(compact.isEquivalent(otherPrecision));
  egc_GaborParam farther;
  // 2e-4 larger exceeds the tolerance.
  farther.create(1, 2, 1.4 * 1.0002, 0.8333, 4.63, 6);
  EXPECT_FALSE(compact == farther);
  EXPECT_FALSE(compact == ebs_FloatArr());
  EXPECT_EQ(ebs_errorOf([&] { compact = static_cast<const ebs_Object&>(ebs_FloatArr()); }),
            "ert_Error ebs_Object& egc_GaborParam::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'ebs_FloatArr&' into 'egc_GaborParam&'");
}

TEST_F(GaborParamTest, CompactRecordsHoldTheSixNumbers) {
  egc_GaborParam param;
  param.create(2, 4, 1.4, 0.8333, 4.63, 6);
  const std::string text =
      "egc_GaborParam 1.00\nlevels =     2\ndirections = 4\nmaximum =    1.4\nfactor =     "
      "0.8333\nsigma =      4.63\nprecision =  6\n";
  EXPECT_EQ(ebs_recordOf(param, esm_IO_ASCII), text);
  // Binary layout: the class header, the compact and sorted flags as one byte each, two int32
  // counts and four floats.
  std::string binary = ebs_binaryHeader(0x16001) + '\1' + '\1' + ebs_rawBytes<int32>(2) +
                       ebs_rawBytes<int32>(4) + ebs_rawBytes(1.4f) + ebs_rawBytes(0.8333f) +
                       ebs_rawBytes(4.63f) + ebs_rawBytes(6.0f);
  EXPECT_EQ(ebs_recordOf(param, esm_IO_BINARY), binary);

  for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
    egc_GaborParam back;
    ebs_readRecord(back, type == esm_IO_ASCII ? text : binary, type);
    EXPECT_TRUE(back.compact());
    EXPECT_TRUE(back.sorted());
    ASSERT_EQ(back.size(), 8);
    for (int32 i = 0; i < 8; ++i) {
      // Reading rebuilds the kernels through create() from the same floats, so they match bit for
      // bit.
      EXPECT_EQ(back.kArr()[i].xE, param.kArr()[i].xE) << i;
      EXPECT_EQ(back.kArr()[i].yE, param.kArr()[i].yE) << i;
      EXPECT_EQ(back.kLengthArr()[i], param.kLengthArr()[i]) << i;
    }
  }
  ebs_expectRoundTrip(param);
  egc_GaborParam typical;
  typical.create(5, 8, M_PI / 2, M_SQRT1_2, 2 * M_PI, 1.5);
  ebs_expectRoundTrip(typical);
  // Edits that are refused: a newer version, 65 levels (one above the cap) and a mangled label.
  ebs_expectEditsRefused(param, {{"1.00", "1.01", "is newer"},
                                 {"levels =     2", "levels =     65", "levels or"},
                                 {"directions", "direction", "expected"}});
}

TEST_F(GaborParamTest, ExplicitRecordsHoldTheKernels) {
  egc_GaborParam param = explicitSet({{1.0f, 0.0f}, {0.0f, 1.0f}, {0.5f, 0.0f}});
  EXPECT_FALSE(param.compact());
  EXPECT_FALSE(param.sorted());
  ebs_ObjectPtr back = ebs_expectRoundTrip(param);
  const egc_GaborParam& fromBinary = static_cast<const egc_GaborParam&>(*back);
  // Lengths 1, 1 and 0.5 never grow, yet the binary record keeps the cleared flag.
  EXPECT_FALSE(fromBinary.sorted());  // binary keeps the flag
  EXPECT_EQ(fromBinary.kLengthArr()[2], 0.5f);
  egc_GaborParam fromText;
  ebs_readRecord(fromText, ebs_recordOf(param, esm_IO_ASCII), esm_IO_ASCII);
  EXPECT_TRUE(fromText.sorted());  // text checks the lengths
  // The two reads differ only in the sorted flag, which is enough to make them unequal.
  EXPECT_FALSE(fromText == fromBinary);
  EXPECT_THAT(ebs_recordOf(param, esm_IO_ASCII), HasSubstr("k arr =         ets_Float2DVecArr"));
  // Shrinking the sigma array to 2 entries makes read refuse the record with the size mismatch
  // message.
  ebs_expectEditsRefused(param, {{"size = 3 ( 4.63, 4.63, 4.63 )", "size = 2 ( 4.63, 4.63 )",
                                  "3 wave vectors, 2 sigmas"},
                                 {"precision arr", "precision", "expected"}});

  egc_GaborParam growing = explicitSet({{0.5f, 0.0f}, {1.0f, 0.0f}});
  // 0.5 followed by 1.0 grows by 100 %, so the set is not sorted.
  EXPECT_FALSE(growing.sortedCheck());
  egc_GaborParam withZero = explicitSet({{0.5f, 0.0f}, {0.4995f, 0.0f}, {0.0f, 0.0f}});
  // 0.5 / 0.4995 is about 1.001, not below 0.999, and the zero length is skipped.
  EXPECT_TRUE(withZero.sortedCheck());
}

TEST_F(GaborParamTest, ExplicitSetsBecomeCompactWhenCreateReproducesThem) {
  egc_GaborParam reference;
  reference.create(3, 4, 1.4, 0.8333, 4.63, 6);
  egc_GaborParam param;
  param.kernels(12);
  for (int32 i = 0; i < 12; ++i) param.kernel(i, reference.kArr()[i], 4.63f, 6.0f);
  // Direction 0 of level 1 sits at index 4, the first later kernel with y exactly 0, so the set is
  // read as 4 directions and 12 / 4 = 3 levels.
  param.convertToCompact();
  EXPECT_TRUE(param.compact());
  EXPECT_EQ(param.levels(), 3);
  EXPECT_EQ(param.directions(), 4);
  EXPECT_TRUE(param == reference);

  egc_GaborParam odd;
  odd.kernels(12);
  // Kernel 7 gets precision 5, which the candidate built from precision 6 cannot reproduce.
  for (int32 i = 0; i < 12; ++i) odd.kernel(i, reference.kArr()[i], 4.63f, i == 7 ? 5.0f : 6.0f);
  EXPECT_EQ(ebs_errorOf([&] { odd.convertToCompact(); }),
            "ert_Error void egc_GaborParam::convertToCompact():\nCannot convert parameters");
  EXPECT_FALSE(odd.compact());
  // The refused conversion left the explicit set, and its odd precision, untouched.
  EXPECT_EQ(odd.precisionArr()[7], 5.0f);
  egc_GaborParam none;
  // An empty explicit set becomes the empty compact set with zero levels.
  none.convertToCompact();
  EXPECT_TRUE(none.compact());
  EXPECT_EQ(none.levels(), 0);
}

}  // namespace
}  // namespace gabor_param_test
