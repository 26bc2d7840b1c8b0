// The tile-merge scan tracers: the mosaic and its grid indices, the checks
// of initTiling and evaluate, precomputed against per-way-point tiles, the
// heat-map read-out and the records.
#include <algorithm>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vin/ClassRegistry.h"
#include "vision/zendrik_legacy/vin/TestNets.h"
#include "vision/zendrik_legacy/vin/TileMergeTracers.h"

namespace tile_merge_test {
namespace {

using ::testing::HasSubstr;

class TileMergeTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vin_init(); }
};

// A 2 x 2 -> 1 merge layer with the four weights.
vin_FullLayer mergeLayer(std::initializer_list<float> weightsA) {
  vin_ImageArr weights;
  weights.size(1, false);
  weights[0] = vin_floatMap(2, 2, weightsA);
  vin_FullLayer layer;
  layer.init(vin_ImageSize(2, 2), vin_ImageSize(1, 1), weights, -6);
  return layer;
}

// Gray columns in blocks of 24 starting at x = -22: 100 + 20 k in block k.
eim_ByteImage blockImage() {
  eim_ByteImage image;
  image.size(124, 24);
  for (int32 y = 0; y < 24; ++y) {
    for (int32 x = 0; x < 124; ++x) image.pixels()[y * 124 + x] = 100 + 20 * ((x + 22) / 24);
  }
  return image;
}

// The value the averaging tile net gives a block of gray g.
float tileValue(int32 grayA) { return (grayA - 128) * 0.0078f; }

TEST_F(TileMergeTest, MosaicGrid) {
  vin_TileMergeScanTracer tracer;
  tracer.tileNetE = vin_testFullLayer(vin_ImageSize(24, 24), vin_ImageSize(1, 1), {1.0f / 576});
  tracer.mergeNetE = mergeLayer({1, 0, 0, 0});  // the block's top-left tile
  tracer.actIndexE = 0;
  tracer.rejThrE = -10.0f;
  const eim_ByteImage image = blockImage();
  vlf_WayPoint wp;
  const std::string evaluate =
      "ert_Error int32 vin_TileMergeScanTracer::evaluate( const eim_ByteImage& imageA, "
      "vlf_WayPoint& wayPointA ) const:\n";
  EXPECT_EQ(ebs_errorOf([&] { tracer.evaluate(image, wp); }),
            evaluate + "tiling has not been initialized");

  tracer.initTiling(image, -22, -12, 24, 24, 5, 1);
  // x = 2 is tile 0 (its first columns repeat the image's edge), x = 98
  // tile 4; half-way points (14, 38, 62) round to the even index.
  struct Case {
    float xE;
    int32 grayE;
  };
  for (const Case& c : std::vector<Case>{{2, 100}, {98, 180}, {14, 100}, {38, 140}, {62, 140}}) {
    wp.reset(ets_Float2DVec(c.xE, 12.0f));
    EXPECT_EQ(tracer.evaluate(image, wp), 0);
    EXPECT_NEAR(wp.activityE, tileValue(c.grayE), 1e-5) << c.xE;
    EXPECT_EQ(wp.stageE, 1);
  }

  // A way point whose block leaves the mosaic, an image of another size and
  // a tile size that differs from the step are refused; the old tiling
  // stays.
  wp.reset(ets_Float2DVec(130.0f, 12.0f));
  EXPECT_EQ(ebs_errorOf([&] { tracer.evaluate(image, wp); }),
            evaluate + "way point (130,12) lies outside the tiled grid");
  wp.reset(ets_Float2DVec(2.0f, 12.0f));
  eim_ByteImage other;
  other.size(120, 24);
  EXPECT_EQ(ebs_errorOf([&] { tracer.evaluate(other, wp); }),
            evaluate + "image (120x24) is not the tiled image (124x24)");
  EXPECT_EQ(ebs_errorOf([&] { tracer.initTiling(other, 0, 0, 20, 24, 5, 0); }),
            "ert_Error void vin_TileMergeScanTracer::initTiling( const eim_ByteImage& srcA, int32 "
            "x0A, int32 y0A, int32 xStepA, int32 yStepA, int32 xStepsA, int32 yStepsA ): x-tile "
            "mismatch( 24 vs. 20)\n");
  EXPECT_EQ(tracer.evaluate(image, wp), 0);

  // A grid of one tile: a mosaic of one tile result, a block that does not
  // fit it.
  tracer.initTiling(image, 0, 0, 24, 24, 0, 0);
  EXPECT_THAT(ebs_errorOf([&] { tracer.evaluate(image, wp); }), HasSubstr("outside the tiled grid"));
}

// The int8 act tracer over 4 x 4 tiles of an averaging tile net and a merge
// net that passes the block on (clipped), scoring its bottom-right tile.
vin_TileMergeScanInt8Tracer int8Tracer() {
  vin_ClinActLayer pass;
  pass.init(vin_ImageSize(2, 2));
  vin_TileMergeScanInt8Tracer tracer;
  tracer.tileNetE = *vin_testFullLayer(vin_ImageSize(4, 4), vin_ImageSize(1, 1), {1.0f / 16})
                         .convertToInt8()
                         .ptr();
  tracer.mergeNetE = *pass.convertToInt8().ptr();
  tracer.actIndexE = 3;
  tracer.rejThrE = -10.0f;
  tracer.update();
  return tracer;
}

TEST_F(TileMergeTest, PrecomputedAndPerWayPointAgree) {
  eim_ByteImage image;
  image.size(18, 14);
  uint32 state = 12345;
  for (int32 i = 0; i < image.size(); ++i) {
    state = state * 1103515245u + 12345u;
    image.pixels()[i] = static_cast<uint8>(state >> 24);
  }
  // The tiled detector's grid for 4 x 4 steps: origin ((18 mod 4) / 2 - 4,
  // (14 mod 4) / 2 - 4), 18 / 4 + 1 and 14 / 4 + 1 steps.
  vin_TileMergeScanInt8Tracer tiled = int8Tracer();
  vin_TileMergeScanInt8Tracer perPoint = int8Tracer();
  perPoint.optimizedTilingE = false;
  tiled.initTiling(image, -3, -3, 4, 4, 5, 4);
  perPoint.initTiling(image, -3, -3, 4, 4, 5, 4);
  std::vector<float> activities;
  for (int32 j = 0; j <= 3; ++j) {
    for (int32 i = 0; i <= 4; ++i) {
      const ets_Float2DVec pos(1.0f + 4 * i, 1.0f + 4 * j);
      vlf_WayPoint a;
      vlf_WayPoint b;
      a.reset(pos);
      b.reset(pos);
      tiled.evaluate(image, a);
      perPoint.evaluate(image, b);
      EXPECT_EQ(a.activityE, b.activityE) << i << "," << j;
      EXPECT_EQ(a.valueStack().size(), 0);
      activities.push_back(a.activityE);
    }
  }
  EXPECT_NE(*std::min_element(activities.begin(), activities.end()),
            *std::max_element(activities.begin(), activities.end()));

  // Shared networks: missing until registered.
  vin_TileMergeScanInt8Tracer named = int8Tracer();
  named.optimizedTilingE = false;
  named.mergeNetE = ebs_StringObj(ebs_String("merge"));
  named.update();
  vlf_WayPoint wp;
  EXPECT_EQ(ebs_errorOf([&] { named.evaluate(image, wp); }),
            "ert_Error int32 vin_TileMergeScanInt8Tracer::evaluate( const eim_ByteImage& imageA, "
            "vlf_WayPoint& wayPointA ) const: merge-net missing\n");
  ebs_ObjectSSet shared;
  shared.set(ebs_String("merge"), *tiled.mergeNetE.ptr());
  named.registerShared(shared);
  named.evaluate(image, wp);
  named.clearShared(shared);
  EXPECT_THAT(ebs_errorOf([&] { named.evaluate(image, wp); }), HasSubstr("merge-net missing"));
}

TEST_F(TileMergeTest, HeatMapReadOut) {
  // The merge net answers two heat rows: the right end of row 0, the left
  // end of row 1; only the position moves, also when tiles are sampled from
  // a larger area.
  vin_HmsTileMergeScanInt8Tracer tracer;
  tracer.tileNetE =
      *vin_constantNet(vin_ImageSize(4, 4), vin_ImageSize(1, 1), {0.0f}).convertToInt8().ptr();
  tracer.mergeNetE = *vin_constantNet(vin_ImageSize(2, 2), vin_ImageSize(3, 2),
                                      {0, 0, 0.5f, 0.5f, 0, 0})
                          .convertToInt8()
                          .ptr();
  tracer.groundActE = 0.0f;
  tracer.optimizedTilingE = false;
  tracer.update();
  eim_ByteImage image;
  image.size(16, 16);
  image.init(50);
  for (vin_ImageSize area : {vin_ImageSize(0, 0), vin_ImageSize(8, 8)}) {
    tracer.fAreaE = area;
    vlf_WayPoint wp;
    wp.reset(ets_Float2DVec(1.0f, 8.0f));
    wp.lScaleE = 0.25f;
    EXPECT_EQ(tracer.evaluate(image, wp), 0);
    EXPECT_EQ(wp.posE.xE, 2.0f);
    EXPECT_EQ(wp.posE.yE, 7.0f);
    EXPECT_EQ(wp.lScaleE, 0.25f);
    EXPECT_EQ(wp.activityE, 1.0f);
    EXPECT_EQ(wp.stageE, 1);
  }
}

TEST_F(TileMergeTest, Records) {
  vin_TileMergeScanTracer floatTracer;
  floatTracer.tileNetE = vin_testFullLayer(vin_ImageSize(2, 2), vin_ImageSize(1, 1), {0.5f});
  floatTracer.actIndexE = 0;
  ebs_expectRoundTrip(floatTracer);
  EXPECT_THAT(ebs_recordOf(floatTracer, esm_IO_ASCII),
              HasSubstr("vin_TileMergeScanTracer 1.00\n{\n\ttile net =      "));

  vin_TileMergeScanInt8Tracer int8 = int8Tracer();
  int8.optimizedTilingE = false;
  ebs_expectRoundTrip(int8);
  EXPECT_THAT(ebs_recordOf(int8, esm_IO_ASCII),
              HasSubstr("\trej thr =       -10\n\toptimized tiling = false\n}"));
  ebs_expectEditsRefused(int8, {{"act index =     3", "act index =     -3", "act index -3"}});
  // Binary 1.00 ends before optimized tiling, which keeps its value.
  std::string bytes = ebs_recordOf(int8, esm_IO_BINARY);
  bytes.resize(bytes.size() - 1);
  bytes.replace(6, 4, ebs_rawBytes<int32>(100));
  vin_TileMergeScanInt8Tracer old;
  EXPECT_EQ(ebs_readRecord(old, bytes, esm_IO_BINARY), static_cast<int64>(bytes.size()));
  EXPECT_TRUE(old.optimizedTilingE);
  EXPECT_EQ(old.actIndexE, 3);

  vin_HmsTileMergeScanInt8Tracer hms;
  hms.tileNetE = ebs_StringObj(ebs_String("tiles"));
  hms.fAreaE = vin_ImageSize(8, 8);
  hms.diagE.add(2.0f);
  ebs_expectRoundTrip(hms);
  EXPECT_THAT(ebs_recordOf(hms, esm_IO_ASCII),
              HasSubstr("vin_HmsTileMergeScanInt8Tracer 1.01\n{\n\ttile net =         "));
  EXPECT_THAT(ebs_errorOf([&] {
                egp_SpatialGraph graph;
                hms.getRefGraph(graph);
              }),
              HasSubstr("ert_Error"));
}

}  // namespace
}  // namespace tile_merge_test
