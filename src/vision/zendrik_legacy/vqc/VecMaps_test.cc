// The template module's vector maps: what differs from the operator
// module's maps (clipped ranges, the double blend of the Fourier feature
// checked against a DFT in double, own class rows and messages) and the
// shared behaviour the quantiser relies on.
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ets/VecTestUtil.h"
#include "vision/zendrik_legacy/vqc/ClassRegistry.h"
#include "vision/zendrik_legacy/vqc/VecMap.h"

namespace vqc_vec_maps_test {

using ets_test::mat;
using ets_test::values;
using ets_test::vec;
using testing::ElementsAre;
using testing::FloatNear;

// vqc_init runs once for the whole suite rather than before each test.
class VecMapsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vqc_init(); }
};

// Builds the expected prefix of an error thrown inside a map's map function by inserting the class
// name into the fixed signature.
std::string mapFunction(const char* classA) {
  return std::string("ert_Error const ets_VectorMap& ") + classA +
         "::map( const ets_FloatVec& inVecA, ets_FloatVec& outVecA ) const:\n";
}

TEST_F(VecMapsTest, SubVecMapClipsItsRangeToTheInput) {
  struct Case {
    int32 offs, size;
    std::vector<float> out;
  };
  // Each case is traced on the input {5, 6, 7}: {1, -1} takes the rest from index 1; {3, -1}
  // starts at the end and gives nothing; {5, 2} clips offs to 3 with count 0; {1, 5} clips the
  // size to 2; {2, 0} asks for zero values.
  const Case cases[] = {
      {1, -1, {6, 7}}, {3, -1, {}}, {5, 2, {}}, {1, 5, {6, 7}}, {0, 2, {5, 6}}, {2, 0, {}},
  };
  for (const Case& c : cases) {
    // Streams c.offs so that a failing case can be identified.
    EXPECT_EQ(values(vqc_SubVecMap(c.offs, c.size).map(vec({5, 6, 7}))), c.out) << c.offs;
  }
  // Both a negative offs and a size of -2 are rejected, and each message carries both values.
  EXPECT_EQ(ebs_errorOf([] { vqc_SubVecMap(-1, 2).map(vec({5})); }),
            mapFunction("vqc_SubVecMap") + "invalid range: offs(-1), size(2)");
  EXPECT_EQ(ebs_errorOf([] { vqc_SubVecMap(0, -2).map(vec({5})); }),
            mapFunction("vqc_SubVecMap") + "invalid range: offs(0), size(-2)");
}

TEST_F(VecMapsTest, SharedMapsComputeAsTheOperatorModule) {
  // With phase averaging on, the pair 3 and -3 averages to -3.1415927f and not to 0, while 3 and 2
  // still give 2.5.
  EXPECT_THAT(values(vqc_PairAvgVecMap(-1, true).map(vec({3, -3}))), ElementsAre(-3.1415927f));
  EXPECT_THAT(values(vqc_PairAvgVecMap(-1, true).map(vec({3, 2}))), ElementsAre(2.5f));
  // With offs 1 the pairs are (1, 3) and (5, 7), which average to 2 and 6.
  EXPECT_THAT(values(vqc_PairAvgVecMap(1, false).map(vec({1, 3, 5, 7}))), ElementsAre(2, 6));
  EXPECT_EQ(ebs_errorOf([] {
              vqc_PairAvgVecMap(0, false).map(vec({1, 2}));
            }),
            mapFunction("vqc_PairAvgVecMap") + "offsE == 0");
  // Only checks that some error is raised, since ebs_errorOf yields "no error" when the call does
  // not throw.
  EXPECT_NE(ebs_errorOf([] {
              vqc_PairAvgVecMap(2, false).map(vec({1, 2, 3, 4, 5, 6}));
            }),
            "no error");

  // The parallel map concatenates its maps' outputs: the scale by 2.5 gives {2.5, 5}, followed by
  // the identity's {1, 2}.
  vqc_VecMapPrlArrVecMap parallel;
  parallel.add(vqc_ScaleVecMap(2.5f));
  parallel.add(vqc_IdentityVecMap());
  EXPECT_THAT(values(parallel.map(vec({1, 2}))), ElementsAre(2.5f, 5, 1, 2));
  // Traced through the chain: {1, 1.5} times 2 is {2, 3}; adding {1, 1} gives {3, 4}; L2
  // normalisation gives {0.6, 0.8}.
  vqc_VecMapArrChnVecMap chain;
  chain.add(vqc_ScaleVecMap(2));
  chain.add(vqc_AddVecMap(vec({1, 1})));
  chain.add(vqc_L2NormVecMap());
  EXPECT_THAT(values(chain.map(vec({1, 1.5f}))),
              ElementsAre(FloatNear(0.6f, 1e-6f), FloatNear(0.8f, 1e-6f)));

  EXPECT_THAT(values(vqc_PrjVecMap(mat({{1, 0}}), false, vec({1, 1})).map(vec({3, 4}))),
              ElementsAre(1, 5));
  // A sub space that is not a matrix is named by its class in the error.
  EXPECT_EQ(ebs_errorOf([] {
              vqc_PrjVecMap(ebs_IntObj(1), false, vec({})).map(vec({3, 4}));
            }),
            mapFunction("vqc_PrjVecMap") + "invalid sub-space object 'ebs_IntObj'");
  // A default-constructed projection cannot map an input.
  EXPECT_NE(ebs_errorOf([] { vqc_PrjVecMap().map(vec({3, 4})); }), "no error");
  // Rows shorter than the input.
  EXPECT_NE(ebs_errorOf([] {
              vqc_PrjVecMap(mat({{1}}), false, vec({})).map(vec({3, 4}));
            }),
            "no error");
}

TEST_F(VecMapsTest, EachMapTakesItsOwnClassOnly) {
  vqc_SubVecMap sub(1, 1);
  // The operator module's map is refused through the ebs_Object& overload, even though it is the
  // same kind of map.
  EXPECT_EQ(ebs_errorOf([&] { sub = static_cast<const ebs_Object&>(vop_SubVecMap(2, 2)); }),
            "ert_Error ebs_Object& vqc_SubVecMap::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'vop_SubVecMap&' into 'vqc_SubVecMap&'");
  // Assigning through the ets_VectorMap& overload with the module's own class succeeds, and copies
  // offs 0 and size 1, so {5, 6} maps to {5}.
  sub = static_cast<const ets_VectorMap&>(vqc_SubVecMap(0, 1));
  EXPECT_THAT(values(sub.map(vec({5, 6}))), ElementsAre(5));
  // The chain takes no bare object list, and runs only vector maps.
  ebs_ObjectList list;
  list.add() = static_cast<const ebs_Object&>(vqc_ScaleVecMap(3));
  vqc_VecMapArrChnVecMap chain;
  // An object list that holds a vector map still cannot be assigned to the chain.
  EXPECT_NE(ebs_errorOf([&] { chain = static_cast<const ebs_Object&>(list); }), "no error");
  // Reading a chain whose single element is an integer array succeeds; the type is only checked
  // when map runs.
  ebs_readText(chain, "vqc_VecMapArrChnVecMap 1.00\nebs_IntArr size = 1 ( 4 )\nend_of_list\n");
  EXPECT_EQ(ebs_errorOf([&] { chain.map(vec({1})); }),
            mapFunction("vqc_VecMapArrChnVecMap") +
                "element 0 of 'vec map arr' is not a vector map ('ebs_IntArr')");
}

// The feature by its description, in double: the border blended into the
// mean, the 2-D DFT (rows counted downward: row j holds the vertical
// frequency j - h / 2), radius times magnitude in the band, unit length.
std::vector<double> referenceFeature(const std::vector<float>& inA, int32 wA, double fMaxA) {
  // For width 8: c0 = 4, the blend edge e = 3 and slope = 2, so a pixel at radius 3 keeps half its
  // value and half the mean.
  const int32 c0 = wA / 2;
  const double e = c0 - wA / 8;
  const double slope = 8.0 / c0;
  double mean = 0;
  for (float v : inA) mean += v;
  mean /= inA.size();
  std::vector<double> image(inA.size());
  for (int32 y = 0; y < wA; ++y) {
    for (int32 x = 0; x < wA; ++x) {
      // x indexes columns and y indexes rows; both are measured from the centre pixel (c0, c0).
      double r = std::hypot(c0 - x, c0 - y);
      // A logistic weight near 1 inside radius e and near 0 beyond it, so the border fades to the
      // mean.
      double s = 1 / (1 + std::exp((r - e) * slope));
      image[y * wA + x] = (1 - s) * mean + s * inA[y * wA + x];
    }
  }
  // The band limit is rounded to float (4 for the default pi as float).
  const double rMax = static_cast<float>(c0 * fMaxA / M_PI);
  std::vector<double> result;
  double squares = 0;
  // Only the rows above the centre row are visited; for a real image the DFT magnitude at (u, v)
  // equals the magnitude at (-u, -v).
  for (int32 j = 0; j < c0; ++j) {
    for (int32 c = 0; c < wA; ++c) {
      double r = std::hypot(c0 - c, c0 - j);
      // Points at radius rMax or beyond are outside the band and are not part of the feature.
      if (r >= rMax) continue;
      std::complex<double> f = 0;
      for (int32 y = 0; y < wA; ++y) {
        for (int32 x = 0; x < wA; ++x) {
          f += image[y * wA + x] *
               std::polar(1.0, -2 * M_PI * ((c - c0) * x + (j - c0) * y) / static_cast<double>(wA));
        }
      }
      // The magnitude is weighted by the radius and divided by the pixel count.
      result.push_back(r * std::abs(f) / (wA * wA));
      squares += result.back() * result.back();
    }
  }
  // Scales the whole feature to unit Euclidean length.
  for (double& v : result) v /= std::sqrt(squares);
  return result;
}

TEST_F(VecMapsTest, Fd2AbsVecMapMatchesADoubleDft) {
  std::vector<float> input;
  ets_FloatVec in;
  for (int32 i = 0; i < 64; ++i) {
    // A deterministic, uneven 8 x 8 pattern: (i * 37) % 11 plus a quarter step that cycles with i
    // % 3.
    input.push_back(static_cast<float>((i * 37) % 11) + 0.25f * (i % 3));
    in.add(input.back());
  }
  // Checks both the default band of pi and a narrower band of 2.
  for (float fMax : {3.1415927f, 2.0f}) {
    std::vector<double> expected = referenceFeature(input, 8, fMax);
    std::vector<float> got = values(vqc_Fd2AbsVecMap(8, 0, fMax).map(in));
    // ASSERT stops before the element loop when the lengths differ.
    ASSERT_EQ(got.size(), expected.size()) << fMax;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-5) << i;
  }
  // 64 x 64: unit length.
  ets_FloatVec large;
  // 4096 values form the 64 x 64 input that the default-constructed map takes.
  for (int32 i = 0; i < 4096; ++i) large.add(static_cast<float>((i * 7919) % 251));
  ets_FloatVec feature = vqc_Fd2AbsVecMap().map(large);
  double length = 0;
  for (float v : values(feature)) length += double(v) * v;
  EXPECT_NEAR(std::sqrt(length), 1.0, 1e-5);

  // Width 0 and inputs that are not width x height values.
  EXPECT_EQ(ebs_errorOf([&] { vqc_Fd2AbsVecMap(0, 0, 1).map(in); }),
            mapFunction("vqc_Fd2AbsVecMap") + "invalid width 0");
  // 60 values at width 8 imply a height of 7 by integer division, but 8 x 7 is 56, so the input is
  // rejected.
  EXPECT_EQ(ebs_errorOf([&] { vqc_Fd2AbsVecMap(8, 0, 1).map(in.subVec(60, 0)); }),
            mapFunction("vqc_Fd2AbsVecMap") + "input size 60 is not 8 x 7");
  // The default map rejects 63 values.
  EXPECT_NE(ebs_errorOf([&] { vqc_Fd2AbsVecMap().map(in.subVec(63, 0)); }), "no error");
}

TEST_F(VecMapsTest, RecordsUseTheModulesOwnRows) {
  vqc_VecMapArrChnVecMap chain;
  chain.add(vqc_ScaleVecMap(2));
  chain.add(vqc_SubVecMap(1, 2));
  chain.add(vqc_PairAvgVecMap(2, true));
  chain.add(vqc_PrjVecMap(mat({{1, 0}}), false, vec({1, 1})));
  chain.add(vqc_IdentityVecMap());
  chain.add(vqc_L2NormVecMap());
  chain.add(vqc_AddVecMap(vec({1})));
  chain.add(vqc_Fd2AbsVecMap(8, 0.5f, 2));
  chain.add(vqc_Fd2AbsVecMap());
  vqc_VecMapPrlArrVecMap parallel;
  parallel.add(chain);
  // The whole nested chain, placed inside a parallel map, must survive a round trip, and the
  // object read back must be of the parallel map's row.
  ebs_ObjectPtr back = ebs_expectRoundTrip(parallel);
  EXPECT_EQ(back->pid().id(), 0x423006u);

  EXPECT_EQ(ebs_recordOf(vqc_IdentityVecMap(), esm_IO_ASCII), "vqc_IdentityVecMap ");
  EXPECT_EQ(ebs_recordOf(vqc_SubVecMap(1, -1), esm_IO_ASCII),
            "vqc_SubVecMap 1.00\noffs = 1\nsize = -1\n");
  // The binary record is the header with row 0x423007 followed by offs and size as raw int32
  // values.
  EXPECT_EQ(ebs_recordOf(vqc_SubVecMap(1, -1), esm_IO_BINARY),
            ebs_binaryHeader(0x423007) + ebs_rawBytes(int32(1)) + ebs_rawBytes(int32(-1)));
  EXPECT_EQ(ebs_recordOf(vqc_Fd2AbsVecMap(), esm_IO_ASCII),
            "vqc_Fd2AbsVecMap 1.00\nf min = 0\nf max = 3.14159\n");
  vqc_PairAvgVecMap old(1, true);
  // This binary record is headed as version 100 and carries only offs 3; the map writes itself
  // back at version 1.01 with phs avg = true.
  ebs_readRecord(old, ebs_binaryHeader(0x42300A, 100) + ebs_rawBytes(int32(3)), esm_IO_BINARY);
  EXPECT_EQ(ebs_recordOf(old, esm_IO_ASCII),
            "vqc_PairAvgVecMap 1.01\noffs =    3\nphs avg = true\n");

  // A 1.00 projection record carries "sub space dim", which must be -1.
  std::string prj100 = ebs_recordOf(vqc_PrjVecMap(mat({{1, 0}}), false, vec({})), esm_IO_ASCII);
  // Turns a written 1.01 projection record into a 1.00 one, so that a "sub space dim" line can be
  // appended.
  prj100.replace(prj100.find("1.01"), 4, "1.00");
  vqc_PrjVecMap prj;
  ebs_readText(prj, prj100 + "sub space dim = -1\n");
  // Any sub space dim other than -1 is refused with a message that names the value.
  EXPECT_EQ(ebs_errorOf([&] { ebs_readText(prj, prj100 + "sub space dim = 5\n"); }),
            "ert_Error esm_InStream& vqc_PrjVecMap::read( esm_InStream& inA ):sub space dim 5 "
            "is no longer supported (only -1 is)");
}

}  // namespace vqc_vec_maps_test
