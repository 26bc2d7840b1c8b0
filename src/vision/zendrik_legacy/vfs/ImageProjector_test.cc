// The image projector and the gray-value conversions.
#include "vision/zendrik_legacy/vfs/ImageProjector.h"

#include <cmath>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/FloatAlt.h"
#include "vision/zendrik_legacy/ets/VecTestUtil.h"
#include "vision/zendrik_legacy/vfs/ClassRegistry.h"
#include "vision/zendrik_legacy/vfs/LinearMaps.h"

namespace vfs_image_projector_test {

using ets_test::mat;
using ets_test::values;
using ets_test::vec;
using testing::ElementsAre;
using testing::FloatNear;

// The class registries of three modules are set up once for the suite, before any record is read
// or any class is checked.
class ImageProjectorTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    egp_init();
    eim_init();
    vfs_init();
  }
};

// Copies the pixels into ints so that gmock matchers compare numbers and not characters.
std::vector<int> pixelsOf(const eim_ByteImage& imageA) {
  return std::vector<int>(imageA.pixels(), imageA.pixels() + imageA.size());
}

TEST_F(ImageProjectorTest, ConvertsImagesToUnitVectorsAndBack) {
  eim_ByteImage pair(2, 1, false);
  pair.pixels()[0] = 10;
  pair.pixels()[1] = 30;
  // 10 and 30 have mean 20 and leave -10 and 10, which become ±1/√2 at unit length.
  EXPECT_THAT(values(vfs_convert(pair)),
              ElementsAre(FloatNear(-0.7071068f, 1e-6f), FloatNear(0.7071068f, 1e-6f)));
  eim_ByteImage flat(3, 2, false);
  for (int32 i = 0; i < 6; ++i) flat.pixels()[i] = 128;
  EXPECT_THAT(values(vfs_convert(flat)), ElementsAre(0, 0, 0, 0, 0, 0));
  {
    ebs_WarningLog log;
    // For an empty image the test expects an empty vector and exactly one warning line.
    EXPECT_EQ(vfs_convert(eim_ByteImage()).size(), 0);
    EXPECT_EQ(ebs_WarningLog::lines().size(), 1u);
  }

  eim_ByteImage square = vfs_convert(vec({1, 2, 3, 4}), 2);
  EXPECT_EQ(square.width(), 2);
  EXPECT_EQ(square.height(), 2);
  // With range 1 to 4 the scale is 85, so the four values map to 0, 85, 170 and 255.
  EXPECT_THAT(pixelsOf(square), ElementsAre(0, 85, 170, 255));
  eim_ByteImage row = vfs_convert(vec({1, 2, 3, 4}), 3);
  EXPECT_EQ(row.height(), 1);
  // A width of 3 gives one row, and 4 is left out of the image but still sets the top of the
  // range.
  EXPECT_THAT(pixelsOf(row), ElementsAre(0, 85, 170));
  EXPECT_THAT(pixelsOf(vfs_convert(vec({7, 7}), 1)), ElementsAre(0, 0));
  // The NaN entry comes out as 0.
  EXPECT_THAT(pixelsOf(vfs_convert(vec({1, 2, NAN}), 3)), ElementsAre(0, 255, 0));
  EXPECT_EQ(ebs_errorOf([] {
              vfs_convert(vec({1, 2}), 0);
            }),
            "ert_Error eim_ByteImage vfs_convert( const ets_FloatVec& vecA, int32 widthA ):\n"
            "width 0 is not positive");
}

// A 64 x 64 face with a gradient and its landmarks at their crop places.
eim_ByteImage face() {
  eim_ByteImage image(64, 64, false);
  for (int32 y = 0; y < 64; ++y) {
    // 2x + y is at most 189, so each value fits a byte and the gradient differs in both
    // directions.
    for (int32 x = 0; x < 64; ++x) image.pixels()[y * 64 + x] = static_cast<uint8>(2 * x + y);
  }
  return image;
}

egp_SpatialGraph landmarks() {
  return egp_testGraph({{0, 16, 20, 0}, {1, 48, 20, 0}, {2, 32, 44, 0}, {3, 20, 52, 0}});
}

TEST_F(ImageProjectorTest, ProjectsTheNormalisedCrop) {
  vfs_ImageProjector projector;
  projector.graph(landmarks());
  projector.vectorMap(vfs_IdentityMap());
  ets_FloatVec expected = vfs_convert(face());
  // The image landmarks equal the stored graph, so both warps should leave the image unchanged;
  // every 97th value is checked against a direct conversion.
  for (bool rbf : {true, false}) {
    projector.normalizeLandmarks(rbf);
    ets_FloatVec out;
    projector.project(face(), landmarks(), out);
    ASSERT_EQ(out.size(), 4096) << rbf;
    for (int32 i = 0; i < out.size(); i += 97) EXPECT_NEAR(out[i], expected[i], 1e-3f) << i;
  }
  // A linear map from a matrix: two rows pick two pixels' values.
  ets_FloatMat pick;
  // The two set entries pick out elements 0 and 4095 of the converted crop, as the expected values
  // show.
  pick.size(4096, 2);
  pick.init(0);
  pick[0][0] = 1;
  pick[1][4095] = 1;
  projector.mat(pick);
  ets_FloatVec two;
  projector.project(face(), landmarks(), two);
  EXPECT_THAT(values(two),
              ElementsAre(FloatNear(expected[0], 1e-3f), FloatNear(expected[4095], 1e-3f)));

  const std::string function =
      "ert_Error void vfs_ImageProjector::project( const eim_ByteImage& imageA, const "
      "egp_SpatialGraph& graphA, ets_FloatVec& vecA ) const:\n";
  ets_FloatVec out;
  EXPECT_EQ(ebs_errorOf([] {
              ets_FloatVec v;
              vfs_ImageProjector().project(face(), landmarks(), v);
            }),
            function + "'vector map' is empty");
  // The copy keeps the vector map, so only the crop size can fail.
  vfs_ImageProjector zero(projector);
  zero.size(0, 64);
  EXPECT_EQ(ebs_errorOf([&] { zero.project(face(), landmarks(), out); }),
            function + "invalid crop size 0 x 64");
  vfs_ImageProjector foreign;
  std::string record = ebs_recordOf(vfs_ImageProjector(), esm_IO_ASCII);
  // The 21 replaced characters are the whole "ebs_ObjectRef to NULL", so the record now holds an
  // ebs_IntObj where a vector map belongs.
  record.replace(record.find("ebs_ObjectRef to NULL"), 21, "ebs_ObjectRef to ebs_IntObj 3");
  ebs_readText(foreign, record);
  EXPECT_EQ(ebs_errorOf([&] { foreign.project(face(), landmarks(), out); }),
            function + "'vector map' holds class 'ebs_IntObj', which is not a 'ets_VectorMap'");
}

TEST_F(ImageProjectorTest, RecordsOfEveryVersion) {
  vfs_ImageProjector projector;
  projector.graph(landmarks());
  projector.vectorMap(vfs_SubVecMap(1, 2));
  projector.normalizeLandmarks(false);
  projector.size(32, 16);
  // Non-default values in every field, so the round trip would show a field that was lost.
  ebs_expectRoundTrip(projector);
  const std::string start = "vfs_ImageProjector 1.02\nwidth = 64\nheight = 64\ngraph = ";
  std::string text = ebs_recordOf(vfs_ImageProjector(), esm_IO_ASCII);
  EXPECT_EQ(text.substr(0, start.size()), start);
  EXPECT_NE(text.find("\nvector map = ebs_ObjectRef to NULL \nnormalize landmarks = true\n"),
            std::string::npos);
  // 18 bytes are the binary header followed by the two 4-byte sizes, which leaves 10 bytes for the
  // header.
  EXPECT_EQ(ebs_recordOf(vfs_ImageProjector(), esm_IO_BINARY).substr(0, 18),
            ebs_binaryHeader(0x413002, 102) + ebs_rawBytes(int32(64)) + ebs_rawBytes(int32(64)));

  // Version 1.00: "alt" first, which becomes the vector map; the flag stays.
  const std::string graph = ebs_textOf(landmarks());
  vfs_ImageProjector old;
  // Set beforehand so that the check below shows a 1.00 record does not change the flag.
  old.normalizeLandmarks(true);
  // Offset 0.5 and a 1 x 2 matrix; after the read the record must hold the map as an ets_FloatAlt.
  ets_FloatAlt alt(vec({0.5f}), mat({{1, 1}}));
  ebs_readText(old, "vfs_ImageProjector 1.00\nalt = " + ebs_textOf(alt) +
                        "width = 8\nheight = 4\ngraph = " + graph);
  std::string newer = ebs_recordOf(old, esm_IO_ASCII);
  EXPECT_NE(newer.find("ets_FloatAlt"), std::string::npos);
  EXPECT_NE(newer.find("normalize landmarks = true"), std::string::npos);
  // Version 1.01: no flag.
  vfs_ImageProjector v101;
  // A 1.01 record has no flag, so the false set here must survive the read.
  v101.normalizeLandmarks(false);
  ebs_readText(v101, "vfs_ImageProjector 1.01\nwidth = 8\nheight = 4\ngraph = " + graph +
                         "vector map = ebs_ObjectRef to NULL\n");
  EXPECT_NE(ebs_recordOf(v101, esm_IO_ASCII).find("normalize landmarks = false"),
            std::string::npos);
  // 1.03 is above the written version 1.02, and the test expects the error to mention "newer".
  EXPECT_NE(ebs_errorOf([&] { ebs_readText(v101, "vfs_ImageProjector 1.03\n"); }).find("newer"),
            std::string::npos);
  EXPECT_TRUE(vfs_ImageProjector() == projector);
  // Equality depends only on the class, so an object of another class is never equal.
  EXPECT_FALSE(vfs_ImageProjector() == ebs_IntObj(1));
}

}  // namespace vfs_image_projector_test
