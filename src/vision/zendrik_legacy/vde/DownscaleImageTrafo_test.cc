// The downscale transform: block means worked out by hand, regions, the
// graph's mapping, refusals, and its record.
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/eim/TestImages.h"
#include "vision/zendrik_legacy/vde/ClassRegistry.h"
#include "vision/zendrik_legacy/vde/DownscaleImageTrafo.h"

namespace downscale_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// vde_init runs once for the whole suite, before any test builds a transform or reads a record.
class DownscaleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vde_init(); }
};

TEST_F(DownscaleTest, BlockMeansRoundAsTheFactorSays) {
  // A 5 x 5 ramp whose pixel at row r, column c is 5r + c, so each block sum below can be checked
  // by hand.
  const eim_ByteImage ramp = eim_testGray(5, 5, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                                 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24});
  const egp_SpatialGraph graph = egp_testGraph({{1, 3, 4, 2}});
  eim_ByteImage out;
  egp_SpatialGraph outGraph;
  // The default transform uses the whole image and factor 1, so it must give back the same pixels
  // and leave the node at (3, 4, 2).
  vde_DownscaleImageTrafo().process(ramp, graph, out, outGraph);
  EXPECT_EQ(eim_pixelsOf(out), eim_pixelsOf(ramp));
  EXPECT_EQ(outGraph.position(0), ets_Float3DVec(3, 4, 2));

  // 2 x 2 blocks (0 1 5 6), (2 3 7 8), (10 11 15 16), (12 13 17 18); the last
  // row and column are not used; halves round up.
  vde_DownscaleImageTrafo(2).process(ramp, graph, out, outGraph);
  // The block sums 12, 20, 52 and 60 divide by 4 exactly, so this checks which pixels are used
  // rather than how they round.
  EXPECT_THAT(eim_pixelsOf(out), ElementsAre(3, 5, 13, 15));
  // With the region's minimum at the origin, (3, 4, 2) / 2 gives (1.5, 2, 1); z is halved too.
  EXPECT_EQ(outGraph.position(0), ets_Float3DVec(1.5f, 2, 1));
  // A sum of 2 over 4 pixels is 0.5, which factor 2 rounds up to 1.
  vde_DownscaleImageTrafo(2).process(eim_testGray(2, 2, {0, 0, 1, 1}), graph, out);
  EXPECT_THAT(eim_pixelsOf(out), ElementsAre(1));

  // Sums 8 and 24 of 16 pixels: 0.5 and 1.5 round to even.
  std::vector<uint8> blocks(8 * 4, 0);
  // In the 8 x 4 image, the ones fill the first two columns of every row of the left 4 x 4 block,
  // 8 pixels in all.
  for (int32 i : {0, 1, 8, 9, 16, 17, 24, 25}) blocks[static_cast<size_t>(i)] = 1;
  for (int32 i = 0; i < 4; ++i) {
    // The right block gets 3 in its top two rows: 8 pixels summing to 24.
    for (int32 j = 4; j < 8; ++j) blocks[static_cast<size_t>(i * 8 + j)] = i < 2 ? 3 : 0;
  }
  vde_DownscaleImageTrafo(4).process(eim_testGray(8, 4, blocks), graph, out);
  // 8 / 16 = 0.5 rounds to 0 and 24 / 16 = 1.5 rounds to 2, both to even.
  EXPECT_THAT(eim_pixelsOf(out), ElementsAre(0, 2));
}

TEST_F(DownscaleTest, TheRegionCutsTheImageAndMovesTheGraph) {
  eim_ByteImage image(640, 480, false);
  image.init(7);
  eim_ByteImage out;
  egp_SpatialGraph outGraph;
  // A 100 x 200 region at (10, 20) with factor 2 gives 50 x 100, and the node at (30, 40) maps to
  // ((30 - 10) / 2, (40 - 20) / 2) = (10, 10).
  vde_DownscaleImageTrafo(ets_IntRect(10, 20, 110, 220), 2)
      .process(image, egp_testGraph({{1, 30, 40, 0}}), out, outGraph);
  EXPECT_EQ(out.width(), 50);
  EXPECT_EQ(out.height(), 100);
  EXPECT_EQ(outGraph.position(0), ets_Float3DVec(10, 10, 0));

  // No overlap: nothing left; the graph moves by the larger minimum corner.
  vde_DownscaleImageTrafo(ets_IntRect(700, -50, 800, 10), 2)
      .process(image, egp_testGraph({{1, 720, 0, 0}}), out, outGraph);
  EXPECT_EQ(out.size(), 0);
  // The intersection's minimum is (700, 0), because y -50 is clipped to the image edge 0, so (720,
  // 0) maps to (10, 0).
  EXPECT_EQ(outGraph.position(0), ets_Float3DVec(10, 0, 0));

  // Colour blocks per channel; the output may be the input.
  eim_RGBByteImage colour(4, 2, false);
  for (int32 i = 0; i < 8; ++i) {
    colour.pixels()[i] = ebs_RGBByte(static_cast<uint8>(10 * i), 200, static_cast<uint8>(i % 2));
  }
  vde_DownscaleImageTrafo(2).process(colour, egp_SpatialGraph(), colour);
  ASSERT_EQ(colour.size(), 2);
  // Red (0 + 10 + 40 + 50 + 2) >> 2 and (20 + 30 + 60 + 70 + 2) >> 2.
  EXPECT_EQ(colour.pixels()[0], ebs_RGBByte(25, 200, 1));
  // Green is (4 * 200 + 2) >> 2 = 200 and blue is (0 + 1 + 0 + 1 + 2) >> 2 = 1.
  EXPECT_EQ(colour.pixels()[1], ebs_RGBByte(45, 200, 1));
}

TEST_F(DownscaleTest, RefusalsLeaveTheOutputAlone) {
  const eim_ByteImage gray = eim_testGray(2, 2, {1, 2, 3, 4});
  eim_RGBByteImage colour(3, 3, false);
  egp_SpatialGraph outGraph = egp_testGraph({{1, 5, 5, 5}});
  // Factor 0 is refused, and the message carries the full signature of the four-argument process.
  EXPECT_EQ(ebs_errorOf([&] { vde_DownscaleImageTrafo(0).process(gray, egp_SpatialGraph(), colour, outGraph); }),
            "ert_Error void vde_DownscaleImageTrafo::process( const eim_Image& inImageA, const "
            "egp_SpatialGraph& inGraphA, eim_Image& outImageA, egp_SpatialGraph& outGraphA ) "
            "const:\nfactorE (0) must be larger 0");
  // A gray input with a colour output is refused even when the factor is valid.
  EXPECT_THAT(ebs_errorOf([&] { vde_DownscaleImageTrafo(1).process(gray, egp_SpatialGraph(), colour, outGraph); }),
              HasSubstr("cannot handle image formats (eim_ByteImage) --> (eim_RGBByteImage)"));
  // Neither refusal touches the outputs: the colour image stays 3 wide and the graph keeps its
  // single node.
  EXPECT_EQ(colour.width(), 3);
  EXPECT_EQ(outGraph.numberOfNodes(), 1);

  const vde_DownscaleImageTrafo trafo;
  EXPECT_TRUE(trafo.supports(colour.pid(), colour.pid(), false));
  // A gray to colour pair is unsupported whatever the flag.
  EXPECT_FALSE(trafo.supports(gray.pid(), colour.pid(), true));
}

TEST_F(DownscaleTest, RecordsReadTheirBlockInAnyOrder) {
  const vde_DownscaleImageTrafo trafo(ets_IntRect(1, 2, 30, 40), 3);
  ebs_ObjectPtr back = ebs_expectRoundTrip(trafo);
  EXPECT_EQ(static_cast<const vde_DownscaleImageTrafo&>(*back).regionE, ets_IntRect(1, 2, 30, 40));
  vde_DownscaleImageTrafo read;
  // The factor key appears twice and the later value 4 wins; region comes after factor, which
  // shows that key order does not matter.
  ebs_readRecord(read,
                 "vde_DownscaleImageTrafo 1.00 { factor = 2 factor = 4 region = ets_IntRect vecMin "
                 "= ( 5, 6 ) vecMax = ( 7, 8 ) }",
                 esm_IO_ASCII);
  EXPECT_EQ(read.factorE, 4);
  EXPECT_EQ(read.regionE, ets_IntRect(5, 6, 7, 8));
  // An unknown key ends the field list, so the reader then expects the block's closing brace.
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readRecord(read, "vde_DownscaleImageTrafo 1.00 { scale = 2 }", esm_IO_ASCII);
              }),
              HasSubstr("'}' expected"));
}

// A factor below 1 can never run: text and binary records that give one are
// refused in the record's words and leave the transform as it was.
TEST_F(DownscaleTest, RecordsWithAFactorBelowOneAreRefused) {
  const std::string refused =
      "ert_Error esm_InStream& vde_DownscaleImageTrafo::read( esm_InStream& inA ):\nfactor ";
  // A binary record built by hand: the class header, the rectangle, then a factor of -3.
  const std::string binary = ebs_binaryHeader(0x41F016) +
                             ebs_recordOf(ets_IntRect(1, 2, 30, 40), esm_IO_BINARY) +
                             ebs_rawBytes(int32(-3));
  const struct {
    std::string record;
    esm_IOType type;
    std::string cause;
  } cases[] = {
      {"vde_DownscaleImageTrafo 1.00 { factor = 0 }", esm_IO_ASCII, "0 is below 1"},
      {"vde_DownscaleImageTrafo 1.00 { region = ets_IntRect vecMin = ( 5, 6 ) vecMax = ( 7, 8 ) "
       "factor = -2 }",
       esm_IO_ASCII, "-2 is below 1"},
      {binary, esm_IO_BINARY, "-3 is below 1"},
  };
  for (const auto& c : cases) {
    // Each case starts from a known region and factor so that an unchanged transform can be
    // checked. In the second case the region is read before the bad factor, yet it must still not
    // be taken.
    vde_DownscaleImageTrafo read(ets_IntRect(9, 9, 10, 10), 2);
    EXPECT_EQ(ebs_errorOf([&] { ebs_readRecord(read, c.record, c.type); }), refused + c.cause)
        << c.record;
    EXPECT_EQ(read.factorE, 2);
    EXPECT_EQ(read.regionE, ets_IntRect(9, 9, 10, 10));
  }
}

}  // namespace
}  // namespace downscale_test
