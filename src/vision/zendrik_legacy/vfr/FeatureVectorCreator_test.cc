// The direct feature-vector creator and the creator array.
#include "vision/zendrik_legacy/vfr/FeatureVectorCreator.h"

#include <cmath>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/ets/FloatMat.h"
#include "vision/zendrik_legacy/vcv/TestCreators.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/TestFaces.h"
#include "vision/zendrik_legacy/vop/ClassRegistry.h"
#include "vision/zendrik_legacy/vop/FourierMap.h"

namespace vfr_creator_test {

// Registers the vfr classes and the test creators once, before the suite's first test, so its
// tests can build, assign and read these objects.
class VfrCreatorTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    vfr_init();
    vcv_registerTestCreators();
  }
};

// Prefix of every error the direct creator's process throws; each test appends the reason that
// follows the newline.
const char* const kDirectProcess =
    "ert_Error void vfr_DirectFeatureVectorCreator::process( const eim_Image& imageA, const "
    "egp_SpatialGraph& graphA, ets_FloatVec& vecA ) const:\n";

// The pixels in the given order, minus their mean, at unit length.
std::vector<double> expectedVector(const eim_ByteImage& imageA, const std::vector<int32>& orderA) {
  // The mean is taken over the listed pixels only. For pixels 1 and 3 the mean is 2, the centred
  // values are -1 and 1 and their squared length is 2, so the result is about -0.707 and 0.707.
  double mean = 0;
  for (int32 i : orderA) mean += imageA.pixels()[i];
  mean /= static_cast<double>(orderA.size());
  std::vector<double> v;
  double sq = 0;
  for (int32 i : orderA) {
    v.push_back(imageA.pixels()[i] - mean);
    sq += v.back() * v.back();
  }
  for (double& x : v) x /= std::sqrt(sq);
  return v;
}

// The face is processed with its own graph as reference at the default width 128, so the warp
// should leave the 128 by 128 pixels in place. The vector then equals the centred, unit-length
// pixels. With halves, every row's left 64 pixels come first, then every row's right half read
// from x 127 down to 64: halves[64] is pixel 128 (row 1, x 0) and halves[8192] is pixel 127.
TEST_F(VfrCreatorTest, DirectCreatorTakesTheNormalisedPixels) {
  const eim_ByteImage face = vfr_testFace(128);
  const egp_SpatialGraph graph = vfr_testRefGraph();
  std::vector<int32> rowMajor;
  std::vector<int32> halves;
  for (int32 i = 0; i < 128 * 128; ++i) rowMajor.push_back(i);
  for (int32 y = 0; y < 128; ++y) {
    for (int32 x = 0; x < 64; ++x) halves.push_back(x + 128 * y);
  }
  for (int32 y = 0; y < 128; ++y) {
    for (int32 x = 127; x >= 64; --x) halves.push_back(x + 128 * y);
  }
  struct Case {
    bool landmarks;
    bool halves;
  };
  // Landmark warping and separated halves are each tried alone; the two together are not among
  // these cases.
  for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
    vfr_DirectFeatureVectorCreator creator;
    creator.refGraphE = graph;
    creator.normalizeLandmarksE = c.landmarks;
    creator.separateSymmetricHalvesE = c.halves;
    ets_FloatVec vec;
    EXPECT_EQ(creator.process(face, graph, vec), 1.0f);
    // 128 times 128 values, one per pixel of the work image.
    ASSERT_EQ(vec.size(), 16384);
    const std::vector<double> expected = expectedVector(face, c.halves ? halves : rowMajor);
    double sum = 0;
    double sq = 0;
    for (int32 i = 0; i < vec.size(); ++i) {
      sum += vec[i];
      sq += static_cast<double>(vec[i]) * vec[i];
      ASSERT_NEAR(vec[i], expected[i], 1e-5) << i << " landmarks " << c.landmarks;
    }
    // The sum of 16384 rounded floats gets a looser bound than the squared length.
    EXPECT_NEAR(sum, 0, 1e-3);
    EXPECT_NEAR(sq, 1, 1e-5);
  }

  // Without normalisation, through a map that sums the vector and takes
  // element 1: the centred grey values.
  vfr_DirectFeatureVectorCreator creator;
  creator.refGraphE = graph;
  creator.normalizeVectorE = false;
  // A 2-row map over 16384 inputs: map[0] set to ones yields their sum and map[1][1] = 1 yields
  // input 1, so the output has 2 values.
  ets_FloatMat map(16384, 2);
  map.init(0);
  map[0].init(1);
  map[1][1] = 1;
  creator.vectorMapE = map;
  ets_FloatVec vec;
  creator.process(face, graph, vec);
  ASSERT_EQ(vec.size(), 2);
  double mean = 0;
  for (int32 i = 0; i < face.size(); ++i) mean += face.pixels()[i];
  mean /= face.size();
  // The centred values sum to zero only up to float rounding, which grows with the unscaled grey
  // values, hence the 0.05 bound.
  EXPECT_NEAR(vec[0], 0, 0.05);
  EXPECT_NEAR(vec[1], face.pixels()[1] - mean, 1e-3);
}

// Each call fails on the first setting process cannot use: no reference graph, a graph without eye
// nodes, a colour image, then an odd width once halves are separated. Each step mends the previous
// fault so the next check is reached.
TEST_F(VfrCreatorTest, DirectCreatorRefusesWhatItCannotNormalise) {
  const egp_SpatialGraph graph = vfr_testRefGraph();
  vfr_DirectFeatureVectorCreator creator;
  ets_FloatVec vec;
  const eim_ByteImage face = vfr_testFace(64);
  EXPECT_EQ(ebs_errorOf([&] { creator.process(face, graph, vec); }),
            std::string(kDirectProcess) + "no reference graph");
  creator.refGraphE = egp_testGraph({{0, 1, 1, 0}, {2, 3, 3, 0}});
  EXPECT_EQ(ebs_errorOf([&] { creator.process(face, graph, vec); }),
            std::string(kDirectProcess) + "reference graph has no eye nodes");
  creator.refGraphE = graph;
  EXPECT_EQ(ebs_errorOf([&] { creator.process(eim_RGBByteImage(), graph, vec); }),
            std::string(kDirectProcess) + "imageA must be eim_ByteImage");
  creator.imageWidthE = 127;
  creator.separateSymmetricHalvesE = true;
  EXPECT_EQ(ebs_errorOf([&] { creator.process(face, graph, vec); }),
            std::string(kDirectProcess) + "width of working image (imageWidthE) must be even");
  EXPECT_EQ(creator.blockSize(), -1);
}

// vop's table files its image-to-vector map under the vector maps' row: a
// creator refuses it as its vector map when reading and when mapping, with
// the library's error rather than a failed C++ cast.
TEST_F(VfrCreatorTest, ImageToVectorMapIsNoVectorMap) {
  // Registers the vop classes so the Fourier image-to-vector map can be built and written into the
  // record.
  vop_init();
  vfr_DirectFeatureVectorCreator creator;
  creator.refGraphE = vfr_testRefGraph();
  creator.vectorMapE = vop_Fourier32ImgVecMap(0.25f, 2.0f, true);
  const std::string record = ebs_recordOf(creator, esm_IO_ASCII);
  vfr_DirectFeatureVectorCreator back;
  EXPECT_NE(ebs_errorOf([&] { ebs_readRecord(back, record, esm_IO_ASCII); })
                .find("vector map holds 'vop_Fourier32ImgVecMap', not 'ets_VectorMap'"),
            std::string::npos);
  // The refused read leaves back's default empty vector map.
  EXPECT_TRUE(back.vectorMapE.empty());
  ets_FloatVec vec;
  EXPECT_NE(ebs_errorOf([&] {
              creator.process(vfr_testFace(128), vfr_testRefGraph(), vec);
            }).find("vector map holds 'vop_Fourier32ImgVecMap', not 'ets_VectorMap'"),
            std::string::npos);
}

TEST_F(VfrCreatorTest, DirectCreatorRecord) {
  vfr_DirectFeatureVectorCreator creator;
  creator.refGraphE = vfr_testRefGraph();
  creator.eyeDistanceE = 60;
  creator.imageWidthE = 96;
  creator.normalizeLandmarksE = true;
  creator.separateSymmetricHalvesE = true;
  creator.normalizeVectorE = false;
  ets_FloatMat map(3, 1);
  map.init(2);
  creator.vectorMapE = map;
  ebs_expectRoundTrip(creator);
  const std::string text = ebs_recordOf(creator, esm_IO_ASCII);
  // The ASCII keys are padded to a common column, so the searches include the spaces.
  EXPECT_NE(text.find("1.01\nref graph =           ebs_ObjectRef to "), std::string::npos) << text;
  EXPECT_NE(text.find("\neye distance =        60"), std::string::npos) << text;
  EXPECT_NE(text.find("\nimage width =         96\nnormalize landmarks = true\n"
                      "separate symmetric halves = true\nnormalize vector = false\n"
                      "vector map =      ebs_ObjectRef to "),
            std::string::npos)
      << text;

  // Version 1.00 has no halves: they keep their value.
  const std::string header = text.substr(0, text.find("1.01\n"));
  // A 1.00 record is read over a copy of the creator: the fields it holds are overwritten, while
  // separateSymmetricHalvesE, absent from 1.00, stays true.
  const std::string old = header +
                          "1.00\nref graph = NULL\neye distance = 50\nimage width = 64\n"
                          "normalize landmarks = false\nnormalize vector = true\n"
                          "vector map = NULL\n";
  vfr_DirectFeatureVectorCreator back(creator);
  ebs_readRecord(back, old, esm_IO_ASCII);
  EXPECT_TRUE(back.refGraphE.empty());
  EXPECT_EQ(back.eyeDistanceE, 50.0f);
  EXPECT_EQ(back.imageWidthE, 64);
  EXPECT_TRUE(back.separateSymmetricHalvesE);
  EXPECT_TRUE(back.vectorMapE.empty());

  // Binary by hand: the fields in stream order without keys.
  esm_OutMemStream nullOut(esm_IO_BINARY);
  ebs_ObjectRef().write(nullOut);
  const std::string nullRef = ebs_bytesOf(nullOut);
  // The defaults in stream order: an empty reference graph, eye distance 100 and width 128. Then
  // come one byte each for landmarks (false), halves (false) and vector normalisation (true), and
  // last an empty vector map.
  EXPECT_EQ(ebs_recordOf(vfr_DirectFeatureVectorCreator(), esm_IO_BINARY),
            ebs_binaryHeader(0x401023, 101) + nullRef + ebs_rawBytes(100.0f) +
                ebs_rawBytes<int32>(128) + std::string("\0\0\1", 3) + nullRef);

  // Each pair rewrites the text into a record the reader must refuse: an unknown version, a
  // reference graph holding a matrix, and a renamed key.
  ebs_expectEditsRefused(creator, {{"1.01", "1.02", "version"},
                                   {"ref graph =           ebs_ObjectRef to egp_SpatialGraph",
                                    "ref graph = ebs_ObjectRef to ets_FloatMat", ""},
                                   {"image width =", "image breadth =", "image width ="}});
}

TEST_F(VfrCreatorTest, ArrayJoinsItsCreatorsWeightedByLength) {
  vfr_FeatureVectorCreatorArr arr;
  ets_FloatVec vec;
  // An empty array yields no values and confidence 0.
  EXPECT_EQ(arr.process(vfr_testFace(8), egp_SpatialGraph(), vec), 0.0f);
  EXPECT_EQ(vec.size(), 0);

  arr.arrE.add() = eap_ConstCreator(10, 1.0f, 0.5f);
  arr.arrE.add() = eap_ConstCreator(30, 1.0f, 1.0f);
  // The two creators give 10 and 30 values at confidences 0.5 and 1, so the confidence is (10
  // times 0.5 + 30 times 1) / 40 = 0.875. The 40 equal values at unit length are each 1/sqrt(40).
  EXPECT_EQ(arr.process(vfr_testFace(8), egp_SpatialGraph(), vec), 0.875f);
  ASSERT_EQ(vec.size(), 40);
  EXPECT_FLOAT_EQ(vec[0], 1.0f / std::sqrt(40.0f));
  EXPECT_FLOAT_EQ(vec[39], 1.0f / std::sqrt(40.0f));

  arr.weightByConfidenceE = true;
  arr.normalizeVectorE = false;
  EXPECT_EQ(arr.process(vfr_testFace(8), egp_SpatialGraph(), vec), 0.875f);
  ASSERT_EQ(vec.size(), 40);
  // Weighted by confidence and not rescaled, element 9 ends the first part at 0.5 and element 10
  // starts the second at 1.
  EXPECT_EQ(vec[9], 0.5f);
  EXPECT_EQ(vec[10], 1.0f);

  // Element 2 is a graph, not a creator, so process fails naming its index.
  arr.arrE.add() = vfr_testRefGraph();
  EXPECT_EQ(ebs_errorOf([&] { arr.process(vfr_testFace(8), egp_SpatialGraph(), vec); }),
            "ert_Error float vfr_FeatureVectorCreatorArr::process( const eim_Image& imageA, const "
            "egp_SpatialGraph& graphA, ets_FloatVec& vecA ) const:\nelement 2 of 'arr' "
            "is a 'egp_SpatialGraph', not a vcv_FeatureVectorCreator");
}

TEST_F(VfrCreatorTest, ArrayRecord) {
  vfr_FeatureVectorCreatorArr arr;
  vfr_DirectFeatureVectorCreator direct;
  direct.imageWidthE = 32;
  arr.arrE.add() = direct;
  arr.weightByConfidenceE = true;
  ebs_expectRoundTrip(arr);
  const std::string text = ebs_recordOf(arr, esm_IO_ASCII);
  EXPECT_NE(text.find("1.01\narr = ebs_ObjectArr"), std::string::npos) << text;
  EXPECT_NE(text.find("\nweight by confidence = true\nnormalize vector = true\n"
                      "vector map =       ebs_ObjectRef to NULL"),
            std::string::npos)
      << text;
  // Replacing the element's class name with a graph's must make the read fail. Assigning a direct
  // creator to the array through ebs_Object& is refused with a conversion error.
  ebs_expectEditsRefused(arr, {{"vfr_DirectFeatureVectorCreator", "egp_SpatialGraph", ""}});
  EXPECT_EQ(ebs_errorOf([&] {
              static_cast<ebs_Object&>(arr) = direct;
            }),
            "ert_Error ebs_Object& vfr_FeatureVectorCreatorArr::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'vfr_DirectFeatureVectorCreator&' into "
            "'vfr_FeatureVectorCreatorArr&'");
}

}  // namespace vfr_creator_test
