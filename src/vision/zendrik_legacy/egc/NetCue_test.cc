// Net-scored cues, their arrays and graphs.
#include "vision/zendrik_legacy/egc/NetCue.h"

#include <cmath>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egc/ClassRegistry.h"
#include "vision/zendrik_legacy/enn/MlpNet.h"

namespace net_cue_test {
namespace {

using ::testing::HasSubstr;

class NetCueTest : public testing::Test {
 protected:
  // Registers the classes once per suite, before any test creates, compares or reads records.
  static void SetUpTestSuite() { egc_init(); }
};

// One level of four directions.
egc_GaborParam fourKernels() {
  // Yields four kernels, matching the four values each jet in these tests holds.
  egc_GaborParam param;
  param.create(1, 4, 1.4, 0.8333, 4.63, 6);
  return param;
}

// A single logistic node over inputsA inputs with the weights of the seed.
ebs_ObjectPtr perceptron(int32 inputsA, int32 seedA) {
  enn_MlpNet* net = new enn_MlpNet();
  net->inNodes(inputsA);
  net->addLayer(1);
  // The seed fixes the random weights, so each test gets the same network every run and different
  // seeds give different networks.
  net->randomize(seedA);
  ebs_ObjectPtr ptr;
  ptr.adopt(net);
  return ptr;
}

const float kValues[] = {0.1f, 0.7f, 0.5f, 0.5f};

TEST_F(NetCueTest, MagnitudeAndPhaseJetsScoreByTheirMagnitudes) {
  const ebs_ObjectPtr net = perceptron(4, 7);
  egc_AbsCue abs;
  abs.gaborParam(fourKernels());
  abs.size(4);
  egc_APhCue aPh;
  aPh.gaborParam(fourKernels());
  aPh.size(4);
  ebs_FloatArr input;
  input.size(4, false);
  for (int32 k = 0; k < 4; ++k) {
    abs[k] = kValues[k];
    // The phases differ from element to element but must not change the score, since only
    // magnitudes enter the network.
    aPh[k] = ebs_AbsPhase(kValues[k], ebs_Phase(static_cast<uint16>(9000 * k)));
    input[k] = kValues[k];
  }
  // The expected value comes straight from the network on a plain copy of the values, so every sim
  // path must match it exactly, not just nearly.
  const float expected = static_cast<const enn_Net&>(*net).activity(input);

  egc_AbsNetCue cue;
  cue.gaborParam(fourKernels());
  // Before net() is called the reference is empty and scoring throws.
  EXPECT_THAT(ebs_errorOf([&] { cue.sim(abs); }), HasSubstr("no network referenced"));
  cue.net(net);
  EXPECT_EQ(cue.sim(static_cast<const evc_Cue&>(abs)), expected);
  EXPECT_EQ(cue.sim(static_cast<const evc_Cue&>(aPh)), expected);
  // Scoring the magnitude jet again after the copy path has resized inputE must still give the
  // same result through the view.
  EXPECT_EQ(cue.sim(abs), expected);  // the view of the magnitude jet again
  // A collection class is neither jet class, so it falls through both id checks to the throw.
  EXPECT_EQ(ebs_errorOf([&] { cue.sim(static_cast<const evc_Cue&>(egc_AbsHomCueArr())); }),
            "ert_Error float egc_AbsCue::sim( const evc_Cue& cueA ) const: cannot compare "
            "egc_AbsNetCue to egc_AbsNetCue");

  // The network must take the jet's values and be a network.
  cue.net(perceptron(3, 7));
  // A three-input network against a four-value jet is refused before the network runs.
  EXPECT_THAT(ebs_errorOf([&] { cue.sim(aPh); }),
              HasSubstr("the network takes 3 inputs, the jet has 4 values"));
  ebs_ObjectPtr notNet;
  notNet.adopt(new ebs_FloatArr());
  EXPECT_THAT(ebs_errorOf([&] { cue.net(notNet); }),
              HasSubstr("the net ref holds a 'ebs_FloatArr', not an enn_Net"));

  // Copies share the network.
  cue.net(net);
  const egc_AbsNetCue copy(cue);
  // The copy refers to the very same network object, not to a duplicate.
  EXPECT_EQ(copy.netRef().ptr(), net.ptr());
  EXPECT_THAT(ebs_errorOf([&] { static_cast<ebs_Object&>(cue) = abs; }),
              HasSubstr("egc_AbsNetCue::operator=( const ebs_Object& objectA ) : cannot convert "
                        "class 'egc_AbsCue&' into 'egc_AbsNetCue&'"));
}

TEST_F(NetCueTest, ArrayHandsOutOneWindowOverSharedNetworks) {
  const ebs_ObjectPtr net0 = perceptron(4, 3);
  const ebs_ObjectPtr net1 = perceptron(4, 11);
  egc_AbsNetCueArr arr;
  arr.init(2, fourKernels());
  arr.net(0, net0);
  arr.net(1, net1);
  const evc_Cue& first = arr.cue(0);
  const evc_Cue& second = arr.cue(1);
  // Both calls return the one window cue, which now refers to the second network.
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(static_cast<const egc_AbsNetCue&>(second).netRef().ptr(), net1.ptr());
  EXPECT_THAT(ebs_errorOf([&] { arr.cue(2); }), HasSubstr("index 2 outside [0, 2)"));

  egc_AbsNetCueArr copy(arr);
  // collectivate() leaves the shared networks in place, so the copy still points at both
  // originals.
  copy.collectivate();
  EXPECT_EQ(copy.netArr()[0].ptr(), net0.ptr());
  EXPECT_EQ(copy.netArr()[1].ptr(), net1.ptr());
  EXPECT_TRUE(copy.gaborParam() == fourKernels());
  // Re-initializing drops the networks and leaves one empty reference.
  arr.init(1, fourKernels());
  EXPECT_EQ(arr.size(), 1);
  EXPECT_TRUE(arr.netArr()[0].empty());
}

TEST_F(NetCueTest, RecordsHoldParametersAndNetworks) {
  egc_AbsNetCue cue;
  cue.gaborParam(fourKernels());
  cue.net(perceptron(4, 5));
  ebs_expectRoundTrip(cue);
  EXPECT_THAT(ebs_recordOf(cue, esm_IO_ASCII),
              HasSubstr("egc_AbsNetCue version = 1.00\ngabor param = egc_GaborParam"));
  EXPECT_THAT(ebs_recordOf(cue, esm_IO_ASCII), HasSubstr("\nnet ref =     ebs_ObjectRef to"));

  egc_AbsNetCueArr arr;
  arr.init(2, fourKernels());
  arr.net(0, perceptron(4, 5));
  arr.net(1, perceptron(4, 6));
  const ebs_ObjectPtr back = ebs_expectRoundTrip(arr);
  const auto& read = static_cast<const egc_AbsNetCueArr&>(*back);
  EXPECT_TRUE(read.gaborParam() == fourKernels());
  EXPECT_EQ(read.size(), 2);

  egc_AbsNetGraph graph;
  // The graph needs an egc_AbsNetCueArr as its cue collection, or gaborParam() would throw.
  graph.cueCollectionRef() = ebs_ObjectRef(arr);
  ebs_expectRoundTrip(graph);
  EXPECT_THAT(ebs_recordOf(graph, esm_IO_ASCII), HasSubstr("egc_AbsNetGraph version = 1.00"));

  // A reference to anything but a network is refused.
  std::string text = ebs_recordOf(cue, esm_IO_ASCII);
  // Keeps the record up to the net reference and splices in a reference to a float array.
  const size_t at = text.find("net ref =");
  text = text.substr(0, at) + "net ref = ebs_ObjectRef to ebs_FloatArr size = 0 ( )\n";
  egc_AbsNetCue target;
  EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(target, text, esm_IO_ASCII); }),
              HasSubstr("the net ref holds a 'ebs_FloatArr', not an enn_Net"));
  // read() validates before swapping, so the failed read leaves the target's reference empty.
  EXPECT_TRUE(target.netRef().empty());
}

}  // namespace
}  // namespace net_cue_test
