// The liveness check over frames of one face with scripted analyzers: the
// spread of the two buffers through the logistic function, the filling of
// the buffers, "reset", and the record with its refusals.
#include <cmath>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/LiveCheckModule.h"
#include "vision/zendrik_legacy/vfr/TestFaces.h"
#include "vision/zendrik_legacy/vfr/TestFinders.h"

namespace live_check_test {
namespace {

using ::testing::HasSubstr;

// A fresh carrier per frame: the 128 test face with the reference graph as its main spatial graph.
epi_CommonDCR faceCarrier() {
  epi_CommonDCR carrier;
  carrier.set(epi_MAIN_BYTE_IMAGE, vfr_testFace(128));
  carrier.set(epi_MAIN_SPATIAL_GRAPH, vfr_testRefGraph());
  return carrier;
}

// The two scripted vector maps go under ids 0 and 1, the ids inProcess reads.
ebs_ObjectSet analyzers(std::vector<float> firstA, std::vector<float> secondA) {
  egu_ScriptedMap first;
  first.outputsE = std::move(firstA);
  egu_ScriptedMap second;
  second.outputsE = std::move(secondA);
  ebs_ObjectSet set;
  set.set(0, first);
  set.set(1, second);
  return set;
}

// The confidences of framesA runs.
std::vector<float> scores(const vfr_LiveCheckModule& moduleA, int32 framesA) {
  // The module's buffers and counter are mutable, so frames build up across these calls despite
  // the const reference.
  std::vector<float> result;
  for (int32 i = 0; i < framesA; ++i) {
    epi_CommonDCR carrier = faceCarrier();
    moduleA.in(carrier);
    result.push_back(carrier.confidence());
  }
  return result;
}

class LiveCheckModuleTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    vfr_init();
    efs_initOnce();
  }
  static void efs_initOnce() { egu_init(); }

  static vfr_LiveCheckModule moduleWith(int32 bufSizeA, std::vector<float> firstA,
                                        std::vector<float> secondA) {
    vfr_LiveCheckModule module;
    module.processApprovedOnly(false);
    module.refGraphE = vfr_testRefGraph();
    module.bufSizeE = bufSizeA;
    module.analyzerRefE = analyzers(std::move(firstA), std::move(secondA));
    return module;
  }
};

// Column 0 has mean 2 and squares 4, 0 and 4; column 1 adds nothing; 8 / (3 - 1) = 4.
TEST_F(LiveCheckModuleTest, TheVarianceIsTheSpreadAboutTheMeanOverNMinusOne) {
  ets_FloatVecArr buffer(3);
  const float values[3][2] = {{0, 1}, {2, 1}, {4, 1}};
  for (int32 i = 0; i < 3; ++i) {
    buffer[i].size(2, false);
    buffer[i][0] = values[i][0];
    buffer[i][1] = values[i][1];
  }
  EXPECT_FLOAT_EQ(vfr_LiveCheckModule::variance(buffer), 4.0f);  // (4 + 0 + 4) / 2
}

// With two frames, frame 0 scores 0 and frame 1 is the first scored. In the second case both
// analyzers spread 0.5, so the difference is 0 and the logistic gives 0.5.
TEST_F(LiveCheckModuleTest, EqualSpreadsGiveOneHalfAndAHundredthMoreGivesTheLogistic) {
  // Buffer 2: s0 = 0.02 / 2 = 0.01, s1 = 0.
  vfr_LiveCheckModule module = moduleWith(2, {0, std::sqrt(0.02f)}, {5, 5});
  std::vector<float> got = scores(module, 2);
  EXPECT_EQ(got[0], 0);
  EXPECT_NEAR(got[1], 1 / (1 + std::exp(-5.0)), 1e-4);  // 0.9933

  module = moduleWith(2, {0, 1}, {3, 4});
  EXPECT_FLOAT_EQ(scores(module, 2)[1], 0.5f);
}

TEST_F(LiveCheckModuleTest, TheBuffersFillForNineFramesAndRefillAfterReset) {
  // Buffer size 10: frames 0 to 8 score 0 and frame 9 is the first scored. The alternating first
  // outputs spread more than the second's, so the score is above 0.5.
  vfr_LiveCheckModule module = moduleWith(10, {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1,
                                               0, 1, 0, 1, 0, 1, 0, 1},
                                          {2});
  std::vector<float> got = scores(module, 11);
  for (int32 i = 0; i < 9; ++i) EXPECT_EQ(got[i], 0) << i;
  EXPECT_GT(got[9], 0.5f);
  EXPECT_GT(got[10], 0.5f);

  EXPECT_TRUE(module.executes("reset"));
  EXPECT_FALSE(module.executes("set roll"));
  EXPECT_EQ(module.execute("reset", nullptr), nullptr);
  // After reset the counter starts again, so nine more zeros come before a score.
  got = scores(module, 10);
  for (int32 i = 0; i < 9; ++i) EXPECT_EQ(got[i], 0) << i;
  EXPECT_GT(got[9], 0.5f);
  // Unknown commands fall through to the base module, which refuses them.
  EXPECT_THAT(ebs_errorOf([&] { module.execute("set roll", nullptr); }),
              HasSubstr("no function matches command 'set roll'"));

  // Without an analyzer set the confidence stays 0 whatever the frame count.
  vfr_LiveCheckModule bare;
  bare.processApprovedOnly(false);
  bare.refGraphE = vfr_testRefGraph();
  bare.bufSizeE = 2;
  EXPECT_EQ(scores(bare, 3), std::vector<float>({0, 0, 0}));
}

TEST_F(LiveCheckModuleTest, RecordsRoundTripAndBadSettingsAreRefused) {
  vfr_LiveCheckModule module;
  module.refGraphE = vfr_testRefGraph();
  module.scaleFactorE = 1.25f;
  module.bufSizeE = 4;
  module.fermiFactorE = 300;
  ebs_expectRoundTrip(module);
  const std::string text = ebs_recordOf(module, esm_IO_ASCII);
  EXPECT_THAT(text, HasSubstr("\n1.01\nref graph =         ebs_ObjectRef to egp_SpatialGraph"));
  EXPECT_THAT(text, HasSubstr("\nscale factor =      1.25\nwork width =        128\n"
                              "hist equalization = true\ngabor param =       "));
  EXPECT_THAT(text, HasSubstr("\nanalyzer ref = ebs_ObjectRef to NULL \nbuf size = 4\nfermi factor = 300\n"));

  // 1.00 ends after the buffer size: the fermi factor stays.
  const std::string v100 =
      "vfr_LiveCheckModule\nepi_Module version = 2.01\nmodule id = 0\nprocess approved only = "
      "true\n1.00\nref graph = NULL\nscale factor = 1\nwork width = 64\nhist equalization = "
      "false\ngabor param = " +
      ebs_recordOf(egc_GaborParam(), esm_IO_ASCII) + "\nanalyzer ref = NULL\nbuf size = 3\n";
  // The 1.00 record has no fermi factor, so read keeps the default 500 from the copy it started
  // with.
  vfr_LiveCheckModule old;
  ebs_readRecord(old, v100, esm_IO_ASCII);
  EXPECT_EQ(old.workWidthE, 64);
  EXPECT_EQ(old.bufSizeE, 3);
  EXPECT_EQ(old.fermiFactorE, 500);

  // A buffer size of 1 is refused by checkSettings during read.
  ebs_expectEditsRefused(module, {
      {"buf size = 4", "buf size = 1", "\nbuffer size 1 is below 2"},
  });
  vfr_LiveCheckModule notAGraph;
  notAGraph.refGraphE = ebs_IntObj(3);
  const std::string graphRecord = ebs_recordOf(notAGraph, esm_IO_ASCII);
  // The refusal comes before the copy is taken over, so the target's ref graph stays empty.
  vfr_LiveCheckModule refused;
  EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(refused, graphRecord, esm_IO_ASCII); }),
              HasSubstr(":\nref graph holds 'ebs_IntObj', not 'egp_SpatialGraph'"));
  EXPECT_TRUE(refused.refGraphE.empty());

  vfr_LiveCheckModule withSet = moduleWith(3, {1}, {2});
  withSet.analyzerRefE = ebs_IntObj(1);
  const std::string notASet = ":\nthe analyzer ref holds 'ebs_IntObj', not an ebs_ObjectSet";
  // The set check refuses both at run time and when a record is read.
  EXPECT_THAT(ebs_errorOf([&] { scores(withSet, 1); }), HasSubstr(notASet));
  vfr_LiveCheckModule readAnalyzer;
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readRecord(readAnalyzer, ebs_recordOf(withSet, esm_IO_ASCII), esm_IO_ASCII);
              }),
              HasSubstr(notASet));
  // Id 0 holds a number, so analyzer(0) refuses; read leaves the target's analyzer ref empty.
  ebs_ObjectSet bad;
  bad.set(0, ebs_IntObj(3));
  withSet.analyzerRefE = bad;
  EXPECT_THAT(ebs_errorOf([&] { scores(withSet, 1); }),
              HasSubstr("analyzer 0 is ebs_IntObj, not ets_VectorMap"));
  const std::string record = ebs_recordOf(withSet, esm_IO_ASCII);
  vfr_LiveCheckModule target;
  EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(target, record, esm_IO_ASCII); }),
              HasSubstr("analyzer 0 is ebs_IntObj, not ets_VectorMap"));
  EXPECT_TRUE(target.analyzerRefE.empty());
}

}  // namespace
}  // namespace live_check_test
