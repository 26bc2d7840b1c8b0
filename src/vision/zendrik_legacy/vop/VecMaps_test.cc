// The operator module's vector maps and Fourier features: outputs worked
// out by hand, the refusals, and the records in text and binary.
#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/CompactMat.h"
#include "vision/zendrik_legacy/ets/FloatMat.h"
#include "vision/zendrik_legacy/ets/VecTestUtil.h"
#include "vision/zendrik_legacy/vop/ClassRegistry.h"
#include "vision/zendrik_legacy/vop/FourierMap.h"
#include "vision/zendrik_legacy/vop/SclOp.h"
#include "vision/zendrik_legacy/vop/VecMap.h"

namespace vop_vec_maps_test {

using ets_test::mat;
using ets_test::values;
using ets_test::vec;
using testing::ElementsAre;
using testing::FloatNear;

// Shared fixture for every test below; the suite-level setup runs once before the first test, not
// around each test.
class VecMapsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The three module init calls run once for the whole suite, so the record reads and class
    // checks in every test find them done.
    egp_init();
    eim_init();
    vop_init();
  }
};

// Every refusal raised from a map reads kMapPrefix, the class name, kMapArgs, then the detail, so
// tests compare whole messages by joining these pieces.
const std::string kMapPrefix = "ert_Error const ets_VectorMap& ";
const std::string kMapArgs = "::map( const ets_FloatVec& inVecA, ets_FloatVec& outVecA ) const:\n";

// Sums the squares in double and takes the root before narrowing to float, so the unit-length
// checks can hold to 1e-5.
float length(const ets_FloatVec& vecA) {
  double sum = 0;
  for (int32 i = 0; i < vecA.size(); ++i) sum += double(vecA[i]) * vecA[i];
  return static_cast<float>(sqrt(sum));
}

// Compares the Fourier image map's class id with the base id reached through a vector map's
// qualified pid call.
TEST_F(VecMapsTest, TheFourierImageMapCountsAmongTheVectorMaps) {
  // Row 15 names ets_VectorMap as its base although the class is an image map.
  EXPECT_TRUE(vop_Fourier32ImgVecMap().pid().is(vop_SquVecMap().ets_VectorMap::pid()));
}

TEST_F(VecMapsTest, ElementwiseAndPolynomialMaps) {
  // Traces the degree-two order: 1, x0=2, x0·x0=4, x1·x0=6, x1=3, x1·x1=9.
  EXPECT_THAT(values(vop_SquVecMap().map(vec({2, 3}))), ElementsAre(1, 2, 4, 6, 3, 9));
  // An empty input still yields the leading 1, for both degree two and degree three.
  EXPECT_THAT(values(vop_SquVecMap().map(vec({}))), ElementsAre(1));
  EXPECT_THAT(values(vop_CubVecMap().map(vec({}))), ElementsAre(1));
  // A single value x gives 1, x, x², x³, here 1, 2, 4, 8.
  EXPECT_THAT(values(vop_CubVecMap().map(vec({2}))), ElementsAre(1, 2, 4, 8));
  // (1, x0, x0², x0³, x1·x0², x1·x0, x1²·x0, x1, x1², x1³)
  EXPECT_THAT(values(vop_CubVecMap().map(vec({2, 3}))),
              ElementsAre(1, 2, 4, 8, 12, 6, 18, 3, 9, 27));
  // (3, 4) has length 5, so the output is (0.6, 0.8).
  EXPECT_THAT(values(vop_L2NormVecMap().map(vec({3, 4}))), ElementsAre(0.6f, 0.8f));
  // A zero vector falls under the 1e-30 bound and is copied, so zeros come back rather than a
  // division by zero.
  EXPECT_THAT(values(vop_L2NormVecMap().map(vec({0, 0}))), ElementsAre(0, 0));
  EXPECT_THAT(values(vop_ScaleVecMap(-2).map(vec({1, 0.5f}))), ElementsAre(-2, -1));
  EXPECT_THAT(values(vop_IdentityVecMap().map(vec({7, 8}))), ElementsAre(7, 8));

  vop_AddVecMap add(vec({1, 1}));
  EXPECT_THAT(values(add.map(vec({1, 2}))), ElementsAre(2, 3));
  // Adding to an empty input follows the += rule and yields "vec" itself.
  EXPECT_THAT(values(add.map(vec({}))), ElementsAre(1, 1));
  // Two non-empty vectors of different sizes raise; only the "!= sizeE" part of the message is
  // checked.
  EXPECT_NE(ebs_errorOf([&] { add.map(vec({1, 2, 3})); }).find("!= sizeE"), std::string::npos);
}

TEST_F(VecMapsTest, SubVecMapTakesARangeAndRefusesBadOnes) {
  // "size" -1 takes everything from "offs" to the end: from index 1 of (5, 6, 7) that is (6, 7).
  EXPECT_THAT(values(vop_SubVecMap(1, -1).map(vec({5, 6, 7}))), ElementsAre(6, 7));
  // An offset equal to the input size is allowed and gives an empty output.
  EXPECT_THAT(values(vop_SubVecMap(3, -1).map(vec({5, 6, 7}))), ElementsAre());
  const std::string function = kMapPrefix + "vop_SubVecMap" + kMapArgs;
  // 2 + 2 exceeds the 3 values, and the message spells out both sides of that check.
  EXPECT_EQ(ebs_errorOf([] {
              vop_SubVecMap(2, 2).map(vec({5, 6, 7}));
            }),
            function + "offs(2) + size(2) > inVecA.size()(3)");
  // Negative offsets, sizes below -1 and offsets past the end are refused.
  for (vop_SubVecMap bad : {vop_SubVecMap(-1, 2), vop_SubVecMap(0, -2), vop_SubVecMap(4, -1)}) {
    // ebs_errorOf yields "no error" when the call raises nothing, so inequality here means each
    // bad range was refused.
    EXPECT_NE(ebs_errorOf([&] { bad.map(vec({5, 6, 7})); }), "no error");
  }
}

TEST_F(VecMapsTest, PairAvgVecMapAveragesPairsAndPhases) {
  // One pair-average case: offset, phase mode, input and the exact expected output.
  struct Case {
    int32 offs;
    bool phase;
    ets_FloatVec in;
    std::vector<float> out;
  };
  // Traces: offs -1 on four values pairs the halves, 1 with 3 and 2 with 4, giving (2, 3); offs 1
  // pairs neighbours in blocks of two, giving (2, 6). In phase mode (3, -3) are 6 apart, more than
  // pi, so their average 0 moves by half a turn to -pi. (3, -2) average 0.5 and move to 0.5 - pi.
  // (1, 2) stay at 1.5. A single value with offs -1 gives an empty output, not a refusal.
  const Case cases[] = {
      {-1, false, vec({1, 2, 3, 4}), {2, 3}},
      {1, false, vec({1, 3, 5, 7}), {2, 6}},
      {3, false, vec({1, 2, 3, 4, 5}), {2.5f, 3.5f}},
      {-1, true, vec({3, -3}), {-3.1415927f}},
      {-1, true, vec({-3, 3}), {-3.1415927f}},
      {-1, true, vec({3, -2}), {0.5f - 3.1415927f}},  // |b - a| = 5 > pi
      {-1, true, vec({1, 2}), {1.5f}},
      {-1, false, vec({9}), {}},
  };
  for (const Case& c : cases) {
    // Streams the offset into any failure message to tell the cases apart.
    EXPECT_EQ(values(vop_PairAvgVecMap(c.offs, c.phase).map(c.in)), c.out) << c.offs;
  }
  const std::string function = kMapPrefix + "vop_PairAvgVecMap" + kMapArgs;
  // An offset of 0 is refused with a message naming the field.
  EXPECT_EQ(ebs_errorOf([] {
              vop_PairAvgVecMap(0, false).map(vec({1, 2}));
            }),
            function + "offsE == 0");
  // The last block's partners would lie past the input; offsets below -1.
  EXPECT_NE(ebs_errorOf([] {
              // Offset 2 makes blocks of four; the second block of the six values would need
              // partners at indices 6 and 7.
              vop_PairAvgVecMap(2, false).map(vec({1, 2, 3, 4, 5, 6}));
            }),
            "no error");
  EXPECT_NE(ebs_errorOf([] { vop_PairAvgVecMap(-2, false).map(vec({1, 2})); }), "no error");
}

TEST_F(VecMapsTest, PrjVecMapProjectsOutOfAndIntoTheSubSpace) {
  // One row along the first axis: removing that component from (3, 4) leaves (0, 4).
  const ets_FloatMat rows = mat({{1, 0}});
  EXPECT_THAT(values(vop_PrjVecMap(rows, false, vec({})).map(vec({3, 4}))), ElementsAre(0, 4));
  // "adj vec" is added after the removal: (0, 4) + (1, 1) = (1, 5).
  EXPECT_THAT(values(vop_PrjVecMap(rows, false, vec({1, 1})).map(vec({3, 4}))), ElementsAre(1, 5));
  // Into the sub space: one coordinate per row, then "adj vec".
  const ets_FloatMat two = mat({{0.6f, 0.8f}, {0, 1}});
  // Coordinates along the rows: 0.6·3 + 0.8·4 = 5 and 0·3 + 1·4 = 4.
  EXPECT_THAT(values(vop_PrjVecMap(two, true, vec({})).map(vec({3, 4}))), ElementsAre(5, 4));
  // Adding (1, -1) to the coordinates (5, 4) gives (6, 3).
  EXPECT_THAT(values(vop_PrjVecMap(two, true, vec({1, -1})).map(vec({3, 4}))), ElementsAre(6, 3));
  // A compact matrix serves as well (values exact in 16 bits).
  ets_CompactMat compact(mat({{1, 0}, {0, 1}}), 16);
  EXPECT_THAT(values(vop_PrjVecMap(compact, false, vec({})).map(vec({3, 4}))),
              ElementsAre(FloatNear(0, 1e-3), FloatNear(0, 1e-3)));

  const std::string function = kMapPrefix + "vop_PrjVecMap" + kMapArgs;
  EXPECT_EQ(ebs_errorOf([] {
              // A sub-space object of the wrong class is refused at map time, and the message
              // names that class.
              vop_PrjVecMap(ebs_IntObj(1), false, vec({})).map(vec({3, 4}));
            }),
            function + "invalid sub-space object 'ebs_IntObj'");
  // A default-built map has no sub-space object, so mapping raises.
  EXPECT_NE(ebs_errorOf([] { vop_PrjVecMap().map(vec({3, 4})); }), "no error");
  // Rows of length 3 against a 2-value input are refused in both modes.
  for (bool into : {false, true}) {
    EXPECT_NE(ebs_errorOf([&] {
                vop_PrjVecMap(mat({{1, 0, 0}}), into, vec({})).map(vec({3, 4}));
              }),
              "no error");
  }
}

TEST_F(VecMapsTest, CompositesChainAndConcatenate) {
  vop_VecMapArrChnVecMap chain;
  // The chain runs in insertion order: 3·2 = 6, then 6 + 1 = 7.
  chain.add(vop_ScaleVecMap(2));
  chain.add(vop_AddVecMap(vec({1})));
  EXPECT_THAT(values(chain.map(vec({3}))), ElementsAre(7));
  // The parallel map feeds the same input to each member and concatenates: (3·2, 3 + 1) = (6, 4).
  vop_VecMapPrlArrVecMap parallel;
  parallel.add(vop_ScaleVecMap(2));
  parallel.add(vop_AddVecMap(vec({1})));
  EXPECT_THAT(values(parallel.map(vec({3}))), ElementsAre(6, 4));
  // An empty chain hands the input back unchanged; an empty parallel map yields an empty vector.
  EXPECT_THAT(values(vop_VecMapArrChnVecMap().map(vec({3}))), ElementsAre(3));
  EXPECT_THAT(values(vop_VecMapPrlArrVecMap().map(vec({3}))), ElementsAre());

  // A copy of the two-map chain; appending it to itself doubles it to four maps before the fifth
  // is added.
  vop_VecMapArrChnVecMap three(chain);
  three.append(three);
  three.add(vop_ScaleVecMap(10));
  EXPECT_EQ(three.vecMapArr().size(), 5);
  EXPECT_THAT(values(three.map(vec({3}))), ElementsAre(150));  // ((3·2+1)·2+1)·10

  // The chain takes an object list as its array; the parallel map refuses it.
  ebs_ObjectList list;
  // list.add() gives a new element, and assigning through ebs_Object stores the scale map in it.
  list.add() = static_cast<const ebs_Object&>(vop_ScaleVecMap(3));
  vop_VecMapArrChnVecMap fromList;
  // Assigning through the ebs_Object overload is what lets the chain accept a list as its array.
  fromList = static_cast<const ebs_Object&>(list);
  EXPECT_THAT(values(fromList.map(vec({2}))), ElementsAre(6));
  vop_VecMapPrlArrVecMap refused;
  // The parallel map refuses the same list at assignment, with the full conversion message.
  EXPECT_EQ(
      ebs_errorOf([&] { refused = static_cast<const ebs_Object&>(list); }),
      "ert_Error ebs_Object& vop_VecMapPrlArrVecMap::operator=( const ebs_Object& objectA ) : "
      "cannot convert class 'ebs_ObjectList&' into 'vop_VecMapPrlArrVecMap&'");

  // An element that is not a vector map is refused before anything runs.
  ebs_ObjectList foreign;
  // The list element is a scalar operator, not a vector map; the chain accepts it at assignment
  // and refuses it only when mapping, naming its index and class.
  foreign.add() = static_cast<const ebs_Object&>(vop_LogitSclOp());
  vop_VecMapArrChnVecMap bad;
  bad = static_cast<const ebs_Object&>(foreign);
  EXPECT_EQ(ebs_errorOf([&] { bad.map(vec({1})); }),
            kMapPrefix + "vop_VecMapArrChnVecMap" + kMapArgs +
                "element 0 of 'vec map arr' is not a vector map ('vop_LogitSclOp')");
}

TEST_F(VecMapsTest, RecordsRoundTripAndMatchTheirLayout) {
  // One chain holding every map kind, wrapped in a parallel map, so a single round trip covers
  // nested records and each member's format.
  vop_VecMapArrChnVecMap chain;
  chain.add(vop_ScaleVecMap(2));
  chain.add(vop_SubVecMap(1, 2));
  chain.add(vop_PairAvgVecMap(2, true));
  chain.add(vop_PrjVecMap(mat({{1, 0}}), false, vec({1, 1})));
  chain.add(vop_IdentityVecMap());
  chain.add(vop_SquVecMap());
  chain.add(vop_CubVecMap());
  chain.add(vop_L2NormVecMap());
  chain.add(vop_AddVecMap(vec({1})));
  chain.add(vop_Fd2AbsVecMap(8, 0.5f, 2));
  chain.add(vop_Fd2AbsVecMap());
  vop_VecMapPrlArrVecMap parallel;
  parallel.add(chain);
  ebs_expectRoundTrip(parallel);
  ebs_expectRoundTrip(vop_Fourier32ImgVecMap(0.25f, 1.5f, false));

  // The identity record is the class header alone, with its trailing space and no version.
  EXPECT_EQ(ebs_recordOf(vop_IdentityVecMap(), esm_IO_ASCII), "vop_IdentityVecMap ");
  // Version 100 shows as "1.00" in text, followed by the "key = value" lines.
  EXPECT_EQ(ebs_recordOf(vop_SubVecMap(1, -1), esm_IO_ASCII),
            "vop_SubVecMap 1.00\noffs = 1\nsize = -1\n");
  // The binary record is the header for the class id followed by the raw int32 values, with no
  // keys.
  EXPECT_EQ(ebs_recordOf(vop_SubVecMap(1, -1), esm_IO_BINARY),
            ebs_binaryHeader(0x42C002) + ebs_rawBytes(int32(1)) + ebs_rawBytes(int32(-1)));
  // Version 101 shows as "1.01" and adds "phs avg"; "offs" is printed padded.
  EXPECT_EQ(ebs_recordOf(vop_PairAvgVecMap(3, true), esm_IO_ASCII),
            "vop_PairAvgVecMap 1.01\noffs =    3\nphs avg = true\n");
  // The default width -1 is left out of the text record, and "f max" prints pi to six digits.
  EXPECT_EQ(ebs_recordOf(vop_Fd2AbsVecMap(), esm_IO_ASCII),
            "vop_Fd2AbsVecMap 1.00\nf min = 0\nf max = 3.14159\n");
  // The binary record does carry the width, as int32 -1 ahead of the two floats.
  EXPECT_EQ(ebs_recordOf(vop_Fd2AbsVecMap(), esm_IO_BINARY),
            ebs_binaryHeader(0x42C00E) + ebs_rawBytes(int32(-1)) + ebs_rawBytes(0.0f) +
                ebs_rawBytes(3.1415927f));
  EXPECT_EQ(ebs_recordOf(vop_Fourier32ImgVecMap(0, 1, true), esm_IO_ASCII),
            "vop_Fourier32ImgVecMap 1.00\nf min = 0\nf max = 1\nnormalize = true\n");

  // Older versions: a PairAvg record without "phs avg"; a PrjVecMap record
  // with "sub space dim", which must be -1.
  vop_PairAvgVecMap old;
  // A version-100 record has no "phs avg", so phase mode is off: (3, -3) averages to plain 0 with
  // no half-turn.
  ebs_readText(old, "vop_PairAvgVecMap 1.00\noffs = 1\n");
  EXPECT_THAT(values(old.map(vec({3, -3}))), ElementsAre(0));
  std::string binaryOld = ebs_binaryHeader(0x42C00A, 100) + ebs_rawBytes(int32(1));
  // Reading the binary version-100 record only has to raise nothing.
  ebs_readRecord(old, binaryOld, esm_IO_BINARY);
  // Builds a version-100 record by rewriting the version of a fresh 101 record and appending "sub
  // space dim".
  std::string prj100 = ebs_recordOf(vop_PrjVecMap(mat({{1, 0}}), false, vec({})), esm_IO_ASCII);
  prj100.replace(prj100.find("1.01"), 4, "1.00");
  prj100 += "sub space dim = ";
  vop_PrjVecMap prj;
  ebs_readText(prj, prj100 + "-1\n");
  // Any "sub space dim" other than -1 is refused, and the message quotes the value read.
  EXPECT_EQ(ebs_errorOf([&] { ebs_readText(prj, prj100 + "3\n"); }),
            "ert_Error esm_InStream& vop_PrjVecMap::read( esm_InStream& inA ):sub space dim 3 "
            "is no longer supported (only -1 is)");

  // A composite's text record may hold a bare list up to "end_of_list".
  vop_VecMapArrChnVecMap bare;
  // Bare references up to "end_of_list" stand in for the array: scale by 2, then add 1, so 3 maps
  // to 7.
  ebs_readText(bare,
               "vop_VecMapArrChnVecMap 1.00\nvop_ScaleVecMap 1.00 factor = 2\n"
               "vop_AddVecMap 1.00 vec = ets_FloatVec size = 1 ( 1 )\nend_of_list\n");
  EXPECT_THAT(values(bare.map(vec({3}))), ElementsAre(7));
  // "width" is optional and means a square input.
  vop_Fd2AbsVecMap noWidth(8, 0, 1);
  ebs_readText(noWidth, "vop_Fd2AbsVecMap 1.00\nf min = 0\nf max = 3\n");
  EXPECT_EQ(ebs_recordOf(noWidth, esm_IO_ASCII), "vop_Fd2AbsVecMap 1.00\nf min = 0\nf max = 3\n");
}

TEST_F(VecMapsTest, Fd2AbsVecMapGivesAUnitFeatureAndRefusesBadShapes) {
  ets_FloatVec ramp;
  // 64 values of (i·37) mod 11, read as an 8 × 8 image.
  for (int32 i = 0; i < 64; ++i) ramp.add(static_cast<float>((i * 37) % 11));
  ets_FloatVec feature = vop_Fd2AbsVecMap(8, 0, 3.1415927f).map(ramp);
  EXPECT_GT(feature.size(), 0);
  EXPECT_NEAR(length(feature), 1.0f, 1e-5f);
  // With width -1 the 64 values are taken as an 8 × 8 square, giving the same feature size as
  // width 8.
  EXPECT_EQ(vop_Fd2AbsVecMap().map(ramp).size(), feature.size());  // width -1: 8 x 8
  // A constant image has no energy off the zero frequency, which lies
  // outside the half plane: all zeros, no division.
  ets_FloatVec flat;
  flat.size(64, false);
  flat.init(5);
  for (float v : values(vop_Fd2AbsVecMap(8, 0, 3.1415927f).map(flat))) EXPECT_EQ(v, 0);

  ets_FloatVec sixteen;
  sixteen.size(16, false);
  sixteen.init(1);
  // Sixteen values make a 4-wide square under width -1, which falls below the minimum of 8.
  EXPECT_NE(ebs_errorOf([&] { vop_Fd2AbsVecMap().map(sixteen); }).find("width < 8"),
            std::string::npos);
  // Width 0 would divide by zero; 63 values are no 8-wide image.
  EXPECT_NE(ebs_errorOf([&] { vop_Fd2AbsVecMap(0, 0, 1).map(ramp); }), "no error");
  // The first 63 values of the ramp, which do not fill an 8-wide image.
  ets_FloatVec odd = ramp.subVec(63, 0);
  EXPECT_NE(ebs_errorOf([&] { vop_Fd2AbsVecMap(8, 0, 1).map(odd); }), "no error");
  EXPECT_NE(ebs_errorOf([&] { vop_Fd2AbsVecMap().map(odd); }), "no error");
}

// A naive centred DFT of 32 complex values in double: (1/32) sum x[n]
// e^(-2 pi i n (m - 16) / 32).
std::vector<std::complex<double>> centredDft(const std::vector<std::complex<double>>& xA) {
  // Output index m holds frequency m - 16, so index 16 is the zero frequency.
  std::vector<std::complex<double>> result(32);
  for (int m = 0; m < 32; ++m) {
    for (int n = 0; n < 32; ++n) {
      result[m] += xA[n] * std::polar(1.0, -2 * M_PI * n * (m - 16) / 32.0);
    }
    // The 1/32 factor matches the scale of the fixed-point transform, so results compare directly.
    result[m] /= 32.0;
  }
  return result;
}

TEST_F(VecMapsTest, Fft32IsTheCentredTransformInFixedPoint) {
  // Only the first real part is 32; its transform is 32/32 = 1 at every frequency, with zero
  // imaginary parts.
  int16 impulse[64] = {32};
  vop_Fourier32ImgVecMap::fft32(impulse);
  for (int32 m = 0; m < 32; ++m) {
    EXPECT_EQ(impulse[2 * m], 1) << m;
    EXPECT_EQ(impulse[2 * m + 1], 0) << m;
  }
  int16 flat[64];
  for (int32 i = 0; i < 32; ++i) {
    // A constant 32 sums to 32·32/32 = 32 at the zero frequency, index 16, and cancels to 0
    // everywhere else.
    flat[2 * i] = 32;
    flat[2 * i + 1] = 0;
  }
  vop_Fourier32ImgVecMap::fft32(flat);
  for (int32 m = 0; m < 32; ++m) {
    EXPECT_EQ(flat[2 * m], m == 16 ? 32 : 0) << m;
    EXPECT_EQ(flat[2 * m + 1], 0) << m;
  }
  // Pseudo-random complex data against the double DFT: every stage rounds
  // once, so the error stays within a few units.
  uint32 state = 12345;
  for (int32 trial = 0; trial < 20; ++trial) {
    int16 data[64];
    std::vector<std::complex<double>> x(32);
    for (int32 i = 0; i < 32; ++i) {
      for (int32 part = 0; part < 2; ++part) {
        state = state * 1103515245u + 12345u;
        data[2 * i + part] = static_cast<int16>(static_cast<int32>((state >> 8) % 40001) - 20000);
      }
      x[i] = {double(data[2 * i]), double(data[2 * i + 1])};
    }
    vop_Fourier32ImgVecMap::fft32(data);
    std::vector<std::complex<double>> expected = centredDft(x);
    for (int32 m = 0; m < 32; ++m) {
      EXPECT_NEAR(data[2 * m], expected[m].real(), 6.0) << trial << " " << m;
      EXPECT_NEAR(data[2 * m + 1], expected[m].imag(), 6.0) << trial << " " << m;
    }
  }
}

eim_ByteImage patch(uint32 seedA) {
  // A repeatable 32 × 32 byte patch taken from the top byte of a linear congruential sequence, one
  // patch per seed.
  eim_ByteImage image(32, 32, false);
  uint32 state = seedA;
  for (int32 i = 0; i < 1024; ++i) {
    state = state * 1664525u + 1013904223u;
    image.pixels()[i] = static_cast<uint8>(state >> 24);
  }
  return image;
}

TEST_F(VecMapsTest, Fourier32FeatureMatchesADoubleDft) {
  vop_Fourier32ImgVecMap band(0, 3.1415927f, false);
  // The band 0 to pi selects 381 coefficients.
  EXPECT_EQ(band.map(patch(1)).size(), 381);
  // The default band selects no coefficients, so the feature is empty.
  EXPECT_EQ(vop_Fourier32ImgVecMap().map(patch(1)).size(), 0);
  EXPECT_NEAR(length(vop_Fourier32ImgVecMap(0, 3.1415927f, true).map(patch(1))), 1.0f, 1e-5f);
  // A flat patch: everything but the zero frequency vanishes, which lies at
  // radius 0 outside the half plane; the feature stays all zeros.
  eim_ByteImage flat(32, 32, false);
  for (int32 i = 0; i < 1024; ++i) flat.pixels()[i] = 100;
  for (float v : values(vop_Fourier32ImgVecMap(0, 3.1415927f, true).map(flat))) EXPECT_EQ(v, 0);

  // Independent reference: window and blend in double, a double 2-D DFT in
  // centred order scaled by 1/1024 (in Q8 of the pixel scale), then
  // 4 · rho · |F| for the selected coefficients in table order.
  for (uint32 seed : {7u, 8u, 9u}) {
    eim_ByteImage image = patch(seed);
    double mean = 0;
    for (int32 i = 0; i < 1024; ++i) mean += image.pixels()[i];
    mean /= 1024;
    std::vector<std::complex<double>> x(1024);
    for (int32 y = 0; y < 32; ++y) {
      for (int32 c = 0; c < 32; ++c) {
        // The window weight is a logistic in the distance from the centre (16, 16), falling off
        // around radius 12; outside the window, pixels blend toward the patch mean.
        double r = std::sqrt(double((16 - c) * (16 - c) + (16 - y) * (16 - y)));
        double w = 1 / (1 + std::exp((r - 12) * 0.5));
        // Scales by 256 into Q8 and subtracts 32768 to centre the values the way the fixed-point
        // path does.
        x[y * 32 + c] = 256 * (image.pixels()[y * 32 + c] * w + mean * (1 - w)) - 32768;
      }
    }
    std::vector<float> expected;
    // Rows j 0..15 give v -16..-1, one half plane; u² + v² < 256 keeps radii below 16, and the
    // zero frequency never occurs.
    for (int32 j = 0; j < 16; ++j) {
      for (int32 k = 0; k < 32; ++k) {
        int32 u = k - 16, v = j - 16;
        if (u * u + v * v >= 256) continue;
        std::complex<double> f = 0;
        for (int32 y = 0; y < 32; ++y) {
          for (int32 c = 0; c < 32; ++c) {
            f += x[y * 32 + c] * std::polar(1.0, -2 * M_PI * (c * u + y * v) / 32.0);
          }
        }
        // Weights each magnitude by 4 times the radius and applies the 1/1024 scale of the 2-D
        // transform.
        expected.push_back(
            static_cast<float>(4 * std::sqrt(double(u * u + v * v)) * std::abs(f) / 1024));
      }
    }
    std::vector<float> got = values(band.map(image));
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      // Ten rounding stages of at most one unit each, times 4 · rho < 64.
      EXPECT_NEAR(got[i], expected[i], 64 * 8) << seed << " " << i;
    }
  }
}

TEST_F(VecMapsTest, Fourier32RefusesOtherImagesAndRebuildsAfterRead) {
  const std::string function =
      "ert_Error void vop_Fourier32ImgVecMap::map( const eim_Image& imageA, ets_FloatVec& vecA ) "
      "const:\n";
  vop_Fourier32ImgVecMap map(0, 1, true);
  ets_FloatVec vec;
  // Only 32 × 32 byte images are accepted; a 32 × 31 image and a float image each get their own
  // message.
  EXPECT_EQ(ebs_errorOf([&] { map.map(eim_ByteImage(32, 31, false), vec); }),
            function + "size of imageA must be 32x32");
  EXPECT_EQ(ebs_errorOf([&] { map.map(eim_FloatImage(), vec); }),
            function + "imageA (eim_FloatImage) must be eim_ByteImage");
  const int32 narrow = map.map(patch(3)).size();
  // Reading a record with "f max" pi widens the band, and the map rebuilds its selection to 381
  // values.
  ebs_readText(map, "vop_Fourier32ImgVecMap 1.00\nf min = 0\nf max = 3.1415927\n");
  EXPECT_EQ(map.map(patch(3)).size(), 381);
  EXPECT_LT(narrow, 381);
  vop_Fourier32ImgVecMap copy(map);
  copy = vop_Fourier32ImgVecMap(0, 1, true);
  EXPECT_EQ(copy.map(patch(3)).size(), narrow);
  EXPECT_EQ(map.map(patch(3)).size(), 381);
}

}  // namespace vop_vec_maps_test
