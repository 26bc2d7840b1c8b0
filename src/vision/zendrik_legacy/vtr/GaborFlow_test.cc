// The Gabor flow: following a translated texture, the acceptance threshold,
// what init and process refuse, and the record.
#include "vision/zendrik_legacy/vtr/GaborFlow.h"

#include <cmath>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/eim/FloatImage.h"
#include "vision/zendrik_legacy/vtr/ClassRegistry.h"

namespace vtr_gabor_flow_test {

using ::testing::HasSubstr;

// A smooth aperiodic texture moved by (dx, dy): pixel (x, y) shows the
// texture at (x - dx, y - dy).
eim_ByteImage texture(float dxA, float dyA) {
  // A 160 x 160 grey image, large enough to hold a 48-wide work frame about (80, 80) after small
  // shifts.
  eim_ByteImage image(160, 160, false);
  for (int32 y = 0; y < 160; ++y) {
    for (int32 x = 0; x < 160; ++x) {
      // Sampling at (x - dx, y - dy) shifts the content by +dx, +dy.
      const double u = x - dxA, v = y - dyA;
      const double value = 128 + 40 * std::sin(0.31 * u + 0.17 * v) +
                           30 * std::sin(0.23 * u - 0.41 * v + 1) +
                           25 * std::sin(0.13 * u + 0.29 * v + 2) +
                           20 * std::sin(-0.37 * u + 0.07 * v + 3);
      // Rounded to the nearest byte; the sine amplitudes keep values within 33 to 243.
      image.pixels()[y * 160 + x] = static_cast<uint8>(std::lround(value));
    }
  }
  return image;
}

// The face: nodes 0 and 1 20 apart about (80, 80), node 2 below.
egp_SpatialGraph face(float dxA, float dyA) {
  // Shifting the face by the same (dx, dy) as the texture gives the expected tracked graph.
  return egp_testGraph(
      {{{0, 70 + dxA, 80 + dyA, 0}}, {{1, 90 + dxA, 80 + dyA, 0}}, {{2, 80 + dxA, 95 + dyA, 0}}});
}

// Kernels of wavelengths 10 to 21 pixels; a work frame 48 wide at the face's
// own size (reference distance 20); a 3 x 3 grid of points about the centre.
vtr_GaborFlow configuredFlow() {
  vtr_init();
  vtr_GaborFlow flow;
  flow.gaborParamE.create(3, 6, 0.6, M_SQRT1_2, 2 * M_PI, 1);
  // Nodes 0 and 1 are 20 apart, matching the reference distance of 20, so init scales by 1.
  flow.refGraphE = static_cast<const ebs_Object&>(
      egp_testGraph({{{0, -10, 0, 0}}, {{1, 10, 0, 0}}, {{2, 0, 15, 0}}}));
  flow.refDistanceE.init(0, 1, 20);
  // The face's centre is placed at (24, 24) in the work image.
  flow.workWidthE = 48;
  flow.initClusterE.create(16.0f, 16.0f, 3, 3, 8.0f);
  flow.dispIterationsE = 3;
  flow.simThrE = 0.5f;
  return flow;
}

TEST(VtrGaborFlow, FollowsATranslatedTexture) {
  vtr_GaborFlow flow = configuredFlow();
  flow.init(texture(0, 0), face(0, 0));
  egp_SpatialGraph out;
  // The incoming content of the output graph does not matter.
  out = egp_testGraph({{{5, 1, 1, 1}}});
  // The content moves by (2.6, -1.8), so every node should move by the same amount.
  const float confidence = flow.process(texture(2.6f, -1.8f), out);
  const egp_SpatialGraph expected = face(2.6f, -1.8f);
  ASSERT_EQ(out.numberOfNodes(), 3);
  for (int32 i = 0; i < 3; ++i) {
    EXPECT_EQ(out.node(i)->id(), i);
    EXPECT_NEAR(out.node(i)->position().xE, expected.node(i)->position().xE, 0.5);
    EXPECT_NEAR(out.node(i)->position().yE, expected.node(i)->position().yE, 0.5);
  }
  // A nearly pure translation keeps the jets close to the reference jets.
  EXPECT_GT(confidence, 0.8f);

  // The next frame goes on from there.
  flow.process(texture(4.0f, -3.0f), out);
  // The texture now sits at (4, -3) from the start, so node 0 goes from (70, 80) to (74, 77).
  EXPECT_NEAR(out.node(0)->position().xE, 74, 0.5);
  EXPECT_NEAR(out.node(0)->position().yE, 77, 0.5);

  // A copy carries the configuration only.
  vtr_GaborFlow copy(flow);
  // The copy's initializedE is false, so its process() throws.
  EXPECT_THAT(ebs_errorOf([&] { copy.process(texture(0, 0), out); }),
              HasSubstr(":\nnot initialised"));
}

TEST(VtrGaborFlow, AcceptsASimilarityEqualToTheThreshold) {
  // One point, following by translation only: a rejected point stays, so
  // the confidence is the similarity its one displacement step found.
  vtr_GaborFlow flow = configuredFlow();
  // A single point, so the rigid fit is skipped and rejection leaves the point where it was.
  flow.initClusterE.size(0);
  flow.initClusterE.add(ets_Float2DVec(24, 24));
  flow.dispIterationsE = 1;
  flow.trackTypeE = ets_TRANS;
  // A threshold of 2 rejects the point, so the first process returns the similarity of its one
  // displacement step.
  flow.simThrE = 2;
  const eim_ByteImage first = texture(0, 0), second = texture(1.5f, 1);
  egp_SpatialGraph out;
  flow.init(first, face(0, 0));
  const float similarity = flow.process(second, out);
  // Nothing moved: the output equals the init graph.
  EXPECT_EQ(out.node(0)->position().xE, 70);

  // The smallest float above the similarity still rejects the point.
  flow.simThrE = std::nextafter(similarity, 2.0f);
  // Re-initialised each time, so every trial starts from the same state.
  flow.init(first, face(0, 0));
  flow.process(second, out);
  EXPECT_EQ(out.node(0)->position().xE, 70);

  flow.simThrE = similarity;
  flow.init(first, face(0, 0));
  flow.process(second, out);
  // At an equal threshold the point is accepted and the face moves towards +1.5 in x.
  EXPECT_GT(out.node(0)->position().xE, 70.5f);
}

TEST(VtrGaborFlow, RefusesWhatItCannotFollow) {
  const eim_ByteImage image = texture(0, 0);
  egp_SpatialGraph out;
  struct Case {
    void (*edit)(vtr_GaborFlow&);
    const char* error;
  };
  // Each edit breaks one precondition of init, and each error message must follow the init
  // signature.
  const Case cases[] = {
      {[](vtr_GaborFlow& f) { f.initClusterE.size(0); }, ":\nthe init cluster is empty"},
      {[](vtr_GaborFlow& f) { f.refGraphE.free(); }, ":\nno ref graph"},
      {[](vtr_GaborFlow& f) { f.refDistanceE.init(0, 7, 20); },
       ":\nthe ref graph has no distance between nodes 0 and 7"},
  };
  for (const Case& c : cases) {
    vtr_GaborFlow flow = configuredFlow();
    c.edit(flow);
    EXPECT_THAT(ebs_errorOf([&] { flow.init(image, face(0, 0)); }),
                HasSubstr(std::string("void vtr_GaborFlow::init( const eim_Image& imageA, const "
                                      "egp_SpatialGraph& inGraphA ) const") +
                          c.error));
    // A refused init leaves the flow uninitialised.
    EXPECT_THAT(ebs_errorOf([&] { flow.process(image, out); }), HasSubstr("not initialised"));
  }
  vtr_GaborFlow flow = configuredFlow();
  // A float image is neither of the accepted grey types.
  EXPECT_THAT(ebs_errorOf([&] { flow.init(eim_FloatImage(4, 4, false), face(0, 0)); }),
              HasSubstr(":\neim_ByteImage or eim_SegmLCByteImage required"));
}

TEST(VtrGaborFlow, Records) {
  vtr_GaborFlow flow = configuredFlow();
  flow.yOffsE = -3;
  flow.confOffsetE = -0.25f;
  // Non-default values make every field visible in the round trip.
  flow.trackTypeE = ets_TRANS_SCALE;
  flow.filterWarpCoordAdjustE = true;
  ebs_expectRoundTrip(flow);
  const std::string text = ebs_recordOf(flow, esm_IO_ASCII);
  // The record starts with the class name and version, then the first field label.
  EXPECT_EQ(text.find("vtr_GaborFlow 1.02\ngabor param =     "), 0u) << text;
  EXPECT_THAT(text, HasSubstr("\nwork width =      48\ny offs =          -3\n"));
  EXPECT_THAT(text, HasSubstr("\nconf offset =     -0.25\ntrack type =      ets_TRANS_SCALE\n"
                              "filter warp coord adjust = "));

  // Text 1.00: a bare distance, no track type nor coordinate adjustment.
  const size_t from = text.find("ref distance =    ") + 18;
  // The structured distance is replaced by a bare 33, and the text is cut at the track type to
  // drop the last two fields.
  std::string old = text.substr(0, from) + "33\n" + text.substr(text.find("work width ="));
  old = old.substr(0, old.find("track type ="));
  old.replace(old.find("1.02"), 4, "1.00");
  vtr_GaborFlow fromOld;
  ebs_readRecord(fromOld, old, esm_IO_ASCII);
  EXPECT_EQ(fromOld.refDistanceE.id1E, 0);
  EXPECT_EQ(fromOld.refDistanceE.id2E, 1);
  EXPECT_EQ(fromOld.refDistanceE.valueE, 33);
  // Missing fields keep the fresh flow's defaults.
  EXPECT_EQ(fromOld.trackTypeE, ets_RIGID);
  EXPECT_FALSE(fromOld.filterWarpCoordAdjustE);
  EXPECT_EQ(fromOld.confOffsetE, -0.25f);

  // Binary 1.00: the version twice, the fields up to the confidence offset.
  auto bytesOf = [](const auto& valueA) {
    esm_OutMemStream out(esm_IO_BINARY);
    valueA.write(out);
    return ebs_bytesOf(out);
  };
  // The fields from work width to conf offset, shared by the 1.00 and 1.02 layouts.
  const std::string middle = ebs_rawBytes(int32(48)) + ebs_rawBytes(int32(-3)) +
                             bytesOf(flow.initClusterE) + ebs_rawBytes(int32(3)) +
                             ebs_rawBytes(0.5f) + ebs_rawBytes(-0.25f);
  const std::string head = bytesOf(flow.gaborParamE) + bytesOf(flow.refGraphE);
  EXPECT_EQ(ebs_recordOf(flow, esm_IO_BINARY),
            ebs_binaryHeader(0x429007, 102) + head + bytesOf(flow.refDistanceE) + middle +
                ebs_rawBytes(int32(3)) + ebs_rawBytes(true));
  // The binary 1.00 record carries the version a second time and a bare float distance.
  const std::string binaryOld = ebs_binaryHeader(0x429007, 100) + ebs_rawBytes(int32(100)) +
                                head + ebs_rawBytes(20.0f) + middle;
  vtr_GaborFlow fromBinaryOld;
  EXPECT_EQ(ebs_readRecord(fromBinaryOld, binaryOld, esm_IO_BINARY),
            static_cast<int64>(binaryOld.size()));
  EXPECT_EQ(fromBinaryOld.refDistanceE.valueE, 20);
  EXPECT_EQ(fromBinaryOld.dispIterationsE, 3);
  EXPECT_EQ(fromBinaryOld.trackTypeE, ets_RIGID);

  // A negative width fails the range check, an unknown kind name fails text parsing, and a newer
  // version is refused.
  ebs_expectEditsRefused(flow, {{"work width =      48", "work width =      -1", "work width -1"},
                                {"disp iterations = 3", "disp iterations = -2",
                                 ":\ndisp iterations -2 is negative"},
                                {"ets_TRANS_SCALE", "ets_SHEAR", "invalid string"},
                                {"1.02", "1.03", "version"}});
  vtr_GaborFlow wrongRef = configuredFlow();
  // A valid object, but not a spatial graph, as the reference.
  wrongRef.refGraphE = static_cast<const ebs_Object&>(vde_RefDistance());
  for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
    vtr_GaborFlow target;
    EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(target, ebs_recordOf(wrongRef, type), type); }),
                HasSubstr("the ref graph is a 'vde_RefDistance', not an egp_SpatialGraph"));
    // The refusal comes before any assignment, so the target keeps its empty reference.
    EXPECT_TRUE(target.refGraphE.empty());
  }
}

}  // namespace vtr_gabor_flow_test
