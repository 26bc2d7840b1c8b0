// The regression and heat-map tracers: steps driven by constant networks,
// limits, shared networks, patches, the heat-map read-out and records.
#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/KeyedSet.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ebs/StringArr.h"
#include "vision/zendrik_legacy/vin/ClassRegistry.h"
#include "vision/zendrik_legacy/vin/HmsTracer.h"
#include "vision/zendrik_legacy/vin/NetTracer.h"
#include "vision/zendrik_legacy/vin/TestNets.h"

namespace tracers_test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::FloatEq;
using ::testing::HasSubstr;

class TracersTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vin_init(); }
};

// The output of the constant network planted for o (o to float precision;
// the network layers' own tests fix its exact value).
float outputFor(float oA) {
  const vin_NetStack net = vin_constantNet(vin_ImageSize(1, 1), vin_ImageSize(1, 1), {oA});
  return net.activity(vin_Image(1, 1, 0.0f));
}

eim_ByteImage grayImage(int32 wA, int32 hA, uint8 valueA) {
  eim_ByteImage image;
  image.size(wA, hA);
  image.init(valueA);
  return image;
}

// A regression tracer over a 4 x 4 patch whose network answers (act, dx,
// dy, l scale, roll).
vin_NetTracer regressionTracer() {
  vin_NetTracer tracer;
  tracer.netE = vin_constantNet(vin_ImageSize(4, 4), vin_ImageSize(5, 1),
                                {0.75f, 0.5f, -0.25f, 0.125f, 0.625f});
  for (int32 k = 0; k < 5; ++k) tracer.indexArrE[k] = k;
  tracer.update();
  return tracer;
}

TEST_F(TracersTest, RegressionStep) {
  const eim_ByteImage image = grayImage(20, 20, 128);
  vin_NetTracer tracer = regressionTracer();
  vlf_WayPoint wp;
  wp.reset(ets_Float2DVec(10.0f, 10.0f));
  wp.lScaleE = 1.0f;
  EXPECT_EQ(tracer.evaluate(image, wp), 0);
  EXPECT_EQ(wp.posE.xE, 10.0f + outputFor(0.5f));
  EXPECT_EQ(wp.posE.yE, 10.0f + outputFor(-0.25f));
  EXPECT_EQ(wp.activityE, outputFor(0.75f));
  EXPECT_EQ(wp.lScaleE, outputFor(0.125f));  // set, not added, without warp input
  EXPECT_EQ(wp.rollE, outputFor(0.625f));
  EXPECT_EQ(wp.stageE, 1);
  EXPECT_EQ(wp.confidenceE, static_cast<float>(1.0 + (outputFor(0.75f) - (-1.0f))));
  EXPECT_EQ(wp.valueStack().size(), 0);

  // d = 0 rejects with confidence + 1; a zero trans limit rejects any move,
  // yet the step still moves the way point.
  tracer.rejThrE = outputFor(0.75f);
  wp.reset(ets_Float2DVec(10.0f, 10.0f));
  EXPECT_EQ(tracer.evaluate(image, wp), -1);
  EXPECT_EQ(wp.confidenceE, 1.0f);
  EXPECT_EQ(wp.stageE, 0);
  tracer.rejThrE = -1.0f;
  tracer.transLimitE = 0.0f;
  wp.reset(ets_Float2DVec(10.0f, 10.0f));
  EXPECT_EQ(tracer.evaluate(image, wp), -1);
  EXPECT_EQ(wp.posE.xE, 10.0f + outputFor(0.5f));
  tracer.transLimitE = 1.0f;
  tracer.rollLimitE = 0.5f;
  wp.reset(ets_Float2DVec(10.0f, 10.0f));
  EXPECT_EQ(tracer.evaluate(image, wp), -1);

  // All indices unused: only the stage moves, the status stays.
  vin_NetTracer idle = regressionTracer();
  std::fill(idle.indexArrE, idle.indexArrE + vin_NetTracer::INDICES, -1);
  wp.reset(ets_Float2DVec(3.0f, 4.0f));
  wp.statusE = -1;
  EXPECT_EQ(idle.evaluate(image, wp), -1);
  EXPECT_EQ(wp.stageE, 0);
  EXPECT_EQ(wp.posE.xE, 3.0f);
}

TEST_F(TracersTest, RegressionFaults) {
  const eim_ByteImage image = grayImage(20, 20, 128);
  const std::string evaluate =
      "ert_Error int32 vin_NetTracer::evaluate( const eim_ByteImage& imageA, vlf_WayPoint& "
      "wayPointA ) const:\n";
  vin_NetTracer tracer = regressionTracer();
  vlf_WayPoint wp;

  // An index beyond the five outputs is refused before it is used, and the
  // scratch objects are popped again.
  tracer.indexArrE[vin_NetTracer::PAN] = 5;
  EXPECT_EQ(ebs_errorOf([&] { tracer.evaluate(image, wp); }),
            evaluate + "output index 5 out of range (5 elements)");
  EXPECT_EQ(wp.valueStack().size(), 0);
  ebs_expectEditsRefused(tracer, {{"pan index =      5", "pan index =      -2",
                                   "pan index -2 is invalid"}});

  // A network named in a shared set: missing until registered, and missing
  // again once the set's owner clears it before freeing the set.
  vin_NetTracer named = regressionTracer();
  named.netE = ebs_StringObj(ebs_String("regression"));
  named.update();
  EXPECT_EQ(ebs_errorOf([&] { named.evaluate(image, wp); }), evaluate + "missing network");
  EXPECT_EQ(named.sampleSize().widthE, 0);
  {
    ebs_ObjectSSet shared;
    named.registerShared(ebs_ObjectSSet());
    named.registerShared(vin_ImageSize());
    EXPECT_EQ(named.sampleSize().widthE, 0);
    shared.set(ebs_String("regression"), *tracer.netE.ptr());
    named.registerShared(shared);
    EXPECT_EQ(named.sampleSize().widthE, 4);
    wp.reset(ets_Float2DVec(10.0f, 10.0f));
    EXPECT_EQ(named.evaluate(image, wp), 0);
    named.clearShared(shared);
  }
  EXPECT_EQ(ebs_errorOf([&] { named.evaluate(image, wp); }), evaluate + "missing network");
  named.netE = vin_ImageSize(1, 1);
  named.update();
  EXPECT_EQ(ebs_errorOf([&] { named.evaluate(image, wp); }), evaluate + "invalid network");
  named.free();
  EXPECT_EQ(ebs_errorOf([&] { named.sampleSize(); }),
            "ert_Error vlf_PatchSize vin_NetTracer::sampleSize() const:\nno network specified");
}

TEST_F(TracersTest, Patches) {
  // A 10 x 1 ramp: a patch inside is copied, one touching the right edge
  // too, one beyond it is warped with edge replication.
  eim_ByteImage ramp;
  ramp.size(10, 1);
  for (int32 x = 0; x < 10; ++x) ramp.pixels()[x] = static_cast<uint8>(128 + 10 * x);
  vin_NetTracer tracer;
  vin_Int8Image map;
  vlf_WayPoint wp;
  wp.posE = ets_Float2DVec(8.0f, 0.5f);
  tracer.createImage(ramp, wp, vin_ImageSize(4, 1), map);
  EXPECT_THAT(vin_valuesOf(map), ElementsAre(60, 70, 80, 90));
  EXPECT_EQ(map.expE, -7);
  wp.posE = ets_Float2DVec(9.0f, 0.5f);
  tracer.createImage(ramp, wp, vin_ImageSize(4, 1), map);
  EXPECT_THAT(vin_valuesOf(map), ElementsAre(70, 80, 90, 90));

  vin_Image floats;
  eim_ByteImage extremes;
  extremes.size(3, 1);
  extremes.pixels()[0] = 0;
  extremes.pixels()[1] = 128;
  extremes.pixels()[2] = 255;
  wp.posE = ets_Float2DVec(1.5f, 0.5f);
  tracer.createImage(extremes, wp, vin_ImageSize(3, 1), floats);
  EXPECT_THAT(vin_valuesOf(floats), ElementsAre(FloatEq(-128 * 0.0078f), 0.0f,
                                                FloatEq(127 * 0.0078f)));

  // The heat-map tracer samples a larger area and resamples it; outside
  // the image the area repeats the edge pixels.
  vin_HmsTracer hms;
  hms.fAreaE = vin_ImageSize(8, 8);
  const eim_ByteImage gray = grayImage(6, 6, 200);
  wp.posE = ets_Float2DVec(0.0f, 0.0f);
  hms.createImage(gray, wp, vin_ImageSize(4, 4), map);
  EXPECT_THAT(vin_valuesOf(map), Each(72));
}

TEST_F(TracersTest, HeatReadOut) {
  ets_FloatVec rows;
  const vin_Image lastColumn = vin_floatMap(5, 1, {0, 0, 0, 0, 0.5f});
  EXPECT_DOUBLE_EQ(vin_HmsTracer::estimate(lastColumn, 0.0f, 0.0f, rows), 0.5);
  EXPECT_EQ(rows[0], 1.0f);
  vin_HmsTracer::estimate(lastColumn, 0.0f, 0.5f, rows);
  EXPECT_EQ(rows[0], 0.5f);
  // The int8 map: 64 * 2^-7 = 0.5 in the first column, above zero act 0.25.
  vin_HmsTracer::estimate(vin_int8Map(3, 1, -7, {64, 0, 0}), 0.25f, 0.0f, rows);
  EXPECT_EQ(rows[0], -1.0f);

  const vin_Image zeros(3, 4, 0.0f);
  EXPECT_NEAR(vin_HmsTracer::estimate(zeros, 0.0f, 0.1f, rows), 0.4, 1e-7);
  EXPECT_THAT(std::vector<float>(rows.arrPtr(), rows.arrPtr() + rows.size()), Each(0.0f));
  EXPECT_EQ(vin_HmsTracer::estimate(zeros, 0.0f, 0.0f, rows), 0.0);
  vin_HmsTracer::estimate(vin_floatMap(1, 2, {3, 4}), 0.0f, 0.0f, rows);
  EXPECT_THAT(std::vector<float>(rows.arrPtr(), rows.arrPtr() + rows.size()), Each(0.0f));
}

TEST_F(TracersTest, HeatStep) {
  // Two rows of three columns: heat 0.5 at the right of row 0 and 0.25 at
  // the left of row 1; ground act 0.
  vin_HmsTracer tracer;
  tracer.netE = vin_constantNet(vin_ImageSize(4, 4), vin_ImageSize(3, 2),
                                {0, 0, 0.5f, 0.25f, 0, 0});
  tracer.groundActE = 0.0f;
  tracer.netRowIdxArrE.add(1);
  tracer.netRowIdxArrE.add(0);
  tracer.diagE.add(2.0f);
  tracer.diagE.add(4.0f);
  tracer.update();
  const eim_ByteImage image = grayImage(12, 12, 90);
  vlf_WayPoint wp;
  wp.reset(ets_Float2DVec(6.0f, 6.0f));
  EXPECT_EQ(tracer.evaluate(image, wp), 0);
  EXPECT_FLOAT_EQ(wp.posE.xE, 6.0f - 4.0f);  // row 1 (coordinate -1) times 4
  EXPECT_FLOAT_EQ(wp.posE.yE, 6.0f + 2.0f);  // row 0 (coordinate 1) times 2
  EXPECT_FLOAT_EQ(wp.activityE, outputFor(0.5f) + outputFor(0.25f));
  EXPECT_EQ(wp.confidenceE, 1.0f);
  EXPECT_EQ(wp.stageE, 1);

  // diag shorter than the rows, and a row entry beyond them, are refused.
  const std::string evaluate =
      "ert_Error int32 vin_HmsTracer::evaluate( const eim_ByteImage& imageA, vlf_WayPoint& "
      "wayPointA ) const:\n";
  vin_HmsTracer shortDiag(tracer);
  shortDiag.diagE.size(1, true);
  EXPECT_EQ(ebs_errorOf([&] { shortDiag.evaluate(image, wp); }),
            evaluate + "diag has 1 values for 2 rows");
  vin_HmsTracer farRow(tracer);
  farRow.netRowIdxArrE[0] = 2;
  EXPECT_EQ(ebs_errorOf([&] { farRow.evaluate(image, wp); }),
            evaluate + "output index 2 out of range (2 elements)");
  EXPECT_EQ(wp.valueStack().size(), 0);
}

TEST_F(TracersTest, Records) {
  vin_NetTracer net = regressionTracer();
  net.warpInputE = true;
  net.transLimitE = 2.5f;
  ebs_expectRoundTrip(net);
  EXPECT_THAT(ebs_recordOf(net, esm_IO_ASCII),
              HasSubstr("vin_NetTracer 1.00\n{\n\twarp input =     true\n\tnet =            "));
  vin_NetTracer sparse;
  ebs_readRecord(sparse, "vin_NetTracer 1.00\n{\n act index = 3\n net = NULL\n}\n", esm_IO_ASCII);
  EXPECT_EQ(sparse.indexArrE[vin_NetTracer::ACT], 3);
  EXPECT_EQ(sparse.rejThrE, -1.0f);
  EXPECT_EQ(sparse.indexArrE[vin_NetTracer::X], -1);

  vin_HmsTracer hms;
  hms.netE = ebs_StringObj(ebs_String("heat"));
  hms.netRowIdxArrE.add(0);
  hms.fAreaE = vin_ImageSize(8, 6);
  hms.filterWarpCoordAdjustE = true;
  ebs_expectRoundTrip(hms);
  const std::string text = ebs_recordOf(hms, esm_IO_ASCII);
  EXPECT_THAT(text, HasSubstr("vin_HmsTracer 1.02\n{\n\twarp input =      false\n"));
  EXPECT_THAT(text, HasSubstr("\tfilter warp coord adjust = true\n}"));
  // "net" is tried before "net row idx arr" and takes its first letters.
  vin_HmsTracer target;
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readRecord(target, "vin_HmsTracer 1.02\n{\n net row idx arr = ebs_IntArr ",
                               esm_IO_ASCII);
              }),
              HasSubstr("ert_Error"));

  // A binary record of version 1.00 ends before f area and the flag.
  vin_HmsTracer old;
  old.netE = vin_ImageSize(2, 2);
  std::string bytes = ebs_recordOf(old, esm_IO_BINARY);
  const std::string tail = ebs_recordOf(old.fAreaE, esm_IO_BINARY) + std::string(1, '\0');
  ASSERT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
  bytes.resize(bytes.size() - tail.size());
  bytes.replace(6, 4, ebs_rawBytes<int32>(100));
  vin_HmsTracer fromOld;
  fromOld.fAreaE = vin_ImageSize(5, 5);
  EXPECT_EQ(ebs_readRecord(fromOld, bytes, esm_IO_BINARY), static_cast<int64>(bytes.size()));
  EXPECT_EQ(fromOld.fAreaE.wE, 5);
}

}  // namespace
}  // namespace tracers_test
