// Perceptron nodes, layers and networks, and the fast two-layer form.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egr/TestGraphics.h"
#include "vision/zendrik_legacy/enn/ClassRegistry.h"
#include "vision/zendrik_legacy/enn/FastFermi.h"
#include "vision/zendrik_legacy/enn/FastMlpNet.h"
#include "vision/zendrik_legacy/enn/LearnParam.h"
#include "vision/zendrik_legacy/enn/MlpNet.h"
#include "vision/zendrik_legacy/enn/TestValues.h"
#include "vision/zendrik_legacy/ets/FloatVecArr.h"

namespace mlp_test {
namespace {

// Builds a node from a list of weights and a threshold; the input count needs no separate call,
// since inNodes() is the size of the weight array.
enn_MlpNode node(std::initializer_list<float> weightsA, float thresholdA) {
  enn_MlpNode result;
  result.weightArr() = enn_floats(weightsA);
  result.threshold(thresholdA);
  return result;
}

// The network 3-2-1 of prenatal layers.
enn_MlpNet net321() {
  enn_MlpNet net;
  net.inNodes(3);
  // addLayer only sizes the layers and leaves them prenatal, so every call of this helper gives an
  // equal network, whose weights appear on the first recall from a fixed seed.
  net.addLayer(2);
  net.addLayer(1);
  return net;
}

// A node that counts the samples it learns.
class CountingNode : public enn_MlpNode {
 public:
  using enn_MlpNode::learn;
  // Counts each call before delegating. batchLearn reaches this override through the virtual
  // learn, so learnedE gives the number of samples trained over all epochs.
  float learn(const ebs_Object& inObjA, float refActivityA,
              const enn_LearnParam& learnParamA) override {
    ++learnedE;
    return enn_MlpNode::learn(inObjA, refActivityA, learnParamA);
  }
  int32 learnedE = 0;
};

// A record's bytes with the int32 at offsetA replaced.
std::string patched(std::string recordA, size_t offsetA, int32 valueA) {
  // Overwrites four bytes in place with the value as it lies in memory; the record is not grown,
  // so offsetA plus four must lie inside it.
  memcpy(&recordA[offsetA], &valueA, sizeof(valueA));
  return recordA;
}

class MlpTest : public testing::Test {
 protected:
  // enn_init runs once, before the first test of the suite, not before each test.
  static void SetUpTestSuite() { enn_init(); }
};

TEST_F(MlpTest, NodeActivityAndBackPropagationStep) {
  // The weighted sum is 0.5 − 0.5 − 0 = 0, and enn_fastFermi(0) gives exactly 0.5, so the first
  // check can use exact equality.
  enn_MlpNode plain = node({0.5f, -0.5f}, 0.0f);
  ebs_FloatArr ones = enn_floats({1, 1});
  EXPECT_EQ(plain.activity(ones), 0.5f);
  ebs_FloatArr bpOut = enn_floats({0, 0});
  // Learn factor 0.01 with no decay and no momentum; the error at the output is 1.
  plain.adapt(ones, 1.0f, enn_MlpLearnParam(0.01f, 0.0f, 0.0f), bpOut);
  // g = 0.5 · (1 · 0.5) = 0.25, s = 0.0025; the error passed back uses the
  // weights before the step.
  EXPECT_FLOAT_EQ(plain.weightArr()[0], 0.5025f);
  // The input is 1, so the step is −0.5 + 1·0.0025 = −0.4975.
  EXPECT_FLOAT_EQ(plain.weightArr()[1], -0.4975f);
  // The threshold moves against the weights: 0 − 0.0025.
  EXPECT_FLOAT_EQ(plain.threshold(), -0.0025f);
  // 0 + 0.5·0.25, with the weight as it stood before the step (0.5, not 0.5025).
  EXPECT_EQ(bpOut[0], 0.125f);
  EXPECT_EQ(bpOut[1], -0.125f);

  // Decay shrinks weights and threshold by its fraction: (u − δ·w) + w.
  enn_MlpNode decayed = node({0.5f, -0.5f}, 0.5f);
  // The second input is 0, so only the first weight counts: 0.5 − 0.5 = 0, again giving output
  // 0.5.
  ebs_FloatArr first = enn_floats({1, 0});
  EXPECT_EQ(decayed.activity(first), 0.5f);
  // Decay 0.1. First weight: 0.0025 − 0.1·0.5 + 0.5 = 0.4525. Second weight: its input is 0, so 0
  // − 0.1·(−0.5) − 0.5 = −0.45. Threshold: 0.5 − 0.0025 − 0.05 = 0.4475.
  decayed.adapt(first, 1.0f, enn_MlpLearnParam(0.01f, 0.1f, 0.0f));
  EXPECT_FLOAT_EQ(decayed.weightArr()[0], 0.4525f);
  EXPECT_FLOAT_EQ(decayed.weightArr()[1], -0.45f);
  EXPECT_FLOAT_EQ(decayed.threshold(), 0.4475f);

  // Momentum: the first step is the plain one; the second adds μ times the
  // first raw step to the plain second step.
  enn_MlpNode withMomentum = node({0.5f, -0.5f}, 0.0f);
  enn_MlpNode without = node({0.5f, -0.5f}, 0.0f);
  // activity runs before each adapt because adapt uses the output kept by the last activity.
  // Without it, the second round would build its gradient from the first round's output.
  for (int32 round = 0; round < 2; ++round) {
    withMomentum.activity(ones);
    without.activity(ones);
    withMomentum.adapt(ones, 1.0f, enn_MlpLearnParam(0.01f, 0.0f, 0.9f));
    without.adapt(ones, 1.0f, enn_MlpLearnParam(0.01f, 0.0f, 0.0f));
    if (round == 0) {
      // Fresh nodes have empty step memories, so momentum adds nothing to the first step.
      EXPECT_EQ(withMomentum.weightArr()[0], without.weightArr()[0]);
      EXPECT_EQ(withMomentum.threshold(), without.threshold());
    }
  }
  // Both nodes hold equal weights after round one, so their outputs and plain second steps match.
  // What is left is μ·0.0025 from the remembered raw step.
  EXPECT_NEAR(withMomentum.weightArr()[0] - without.weightArr()[0], 0.9f * 0.0025f, 1e-7);
  // The remembered threshold step has the opposite sign, because the threshold moved by −0.0025.
  EXPECT_NEAR(withMomentum.threshold() - without.threshold(), -0.9f * 0.0025f, 1e-7);

  EXPECT_NE(ebs_errorOf([&] {
              // One value against two weights is refused before anything is computed.
              plain.activity(enn_floats({1}));
            }).find("inArrA.size() '1' is smaller than the number of weights '2'"),
            std::string::npos);
  EXPECT_NE(ebs_errorOf([&] {
              // The ebs_Object form accepts only an ebs_FloatArr as input.
              plain.activity(enn_MlpLearnParam());
            }).find("inObjA 'enn_MlpLearnParam' must be ebs_FloatArr"),
            std::string::npos);
  // learn turns its parameter into an enn_MlpLearnParam by assignment. The error the caller sees
  // is therefore the one from that operator=, not from learn.
  EXPECT_EQ(ebs_errorOf([&] { plain.learn(ones, 1.0f, enn_LearnParam()); }),
            "ert_Error ebs_Object& enn_MlpLearnParam::operator=( const ebs_Object& objectA ): "
            "cannot convert class 'enn_LearnParam&' into 'enn_MlpLearnParam&'");
}

TEST_F(MlpTest, NodeRandomizeRunsTheShiftRegister) {
  enn_MlpNode a;
  // Three weights, all 0.
  a.inNodes(3);
  // The copy is taken before randomize, so b starts from the same zero weights as a.
  enn_MlpNode b = a;
  // Values of an independent run of the register from 1.
  EXPECT_EQ(a.randomize(1), 42249);
  EXPECT_EQ(a.weightArr()[0], -0.625030517578125f);
  EXPECT_EQ(a.weightArr()[1], 0.299468994140625f);
  EXPECT_EQ(a.weightArr()[2], 0.289337158203125f);
  // A seed below 2 runs as 1, so b ends with the same register and the same weights as a.
  EXPECT_EQ(b.randomize(0), 42249);
  EXPECT_TRUE(b.weightArr() == a.weightArr());
  // A start value of 0 is replaced by 1 before the 16 steps.
  EXPECT_EQ(enn_random(0), 12287);
  // With no weights nothing is drawn, and the seed comes back unchanged.
  EXPECT_EQ(enn_MlpNode().randomize(99), 99);
}

TEST_F(MlpTest, NodeEpochTraining) {
  ebs_FloatArrArr samples;
  samples.size(3, false);
  samples[0] = enn_floats({1, 0});
  samples[1] = enn_floats({0, 1});
  samples[2] = enn_floats({1, 1});
  CountingNode counting;
  counting.weightArr() = enn_floats({0.3f, -0.2f});
  ebs_FloatArr references;
  references.size(3, false);
  // The references are the node's own outputs, so every sample starts with an error of 0.
  for (int32 i = 0; i < 3; ++i) references[i] = counting.activity(samples[i]);
  // Samples at their references: two epochs of error 0.
  EXPECT_EQ(counting.batchLearn(samples, references, enn_MlpLearnParam()), 0.0f);
  // Three samples in each of the two epochs.
  EXPECT_EQ(counting.learnedE, 6);

  // Training moves the outputs towards the references and stops when an
  // epoch no longer lowers the error.
  enn_MlpNode trained = node({0, 0}, 0.0f);
  ebs_FloatArr targets = enn_floats({0.9f, 0.1f, 0.5f});
  float before = 0.0f;
  for (int32 i = 0; i < 3; ++i) {
    float d = trained.activity(samples[i]) - targets[i];
    before += d * d / 3.0f;
  }
  // Learn factor 1, with no decay and no momentum.
  float error = trained.batchLearn(samples, targets, enn_MlpLearnParam(1.0f, 0.0f, 0.0f));
  EXPECT_LT(error, before);
  EXPECT_GT(trained.activity(samples[0]), 0.7f);
  EXPECT_LT(trained.activity(samples[1]), 0.3f);

  // A sample holding a NaN gives a NaN error, which ends the training.
  ets_FloatVecArr nanSamples(1);
  // ets_FloatVecArr is the second kind of sample set that is accepted.
  nanSamples[0].size(2, false);
  nanSamples[0][0] = std::numeric_limits<float>::quiet_NaN();
  nanSamples[0][1] = 0.0f;
  EXPECT_TRUE(std::isnan(trained.batchLearn(nanSamples, enn_floats({1}), enn_MlpLearnParam())));

  EXPECT_NE(ebs_errorOf([&] {
              // A single array is not a sample set, even though it holds floats.
              trained.batchLearn(enn_floats({1, 2}), enn_floats({1}), enn_MlpLearnParam());
            }).find("sample set 'ebs_FloatArr' is neither ebs_FloatArrArr nor ets_FloatVecArr"),
            std::string::npos);
  EXPECT_NE(ebs_errorOf([&] {
              // Without explicit sample weights, their number follows the references, here 4. This
              // disagrees with the 3 samples.
              trained.batchLearn(samples, enn_floats({1, 1, 1, 1}), enn_MlpLearnParam());
            }).find("3 samples and 4 references for 4 sample weights"),
            std::string::npos);
  EXPECT_NE(ebs_errorOf([&] {
              // Explicit sample weights are checked against both the samples and the references.
              trained.batchLearn(samples, enn_floats({1, 1, 1}), enn_floats({1, 1, 1, 1}),
                                 enn_MlpLearnParam());
            }).find("3 samples and 3 references for 4 sample weights"),
            std::string::npos);
}

TEST_F(MlpTest, NodePaintsBarsOfWeightsAndThreshold) {
  egr_TestGraphics graphics;
  // Weight scale 0.25, and threshold scale 0, which falls back to 0.1 for the threshold.
  node({0.6f, 0.8f}, 1.0f).paint(graphics, 0, 0, 36, 100, 0.25f, 0.0f);
  const std::vector<std::string>& log = graphics.log();
  // Frame, middle line at 50; bars of width 7 every 10 pixels from x = 4,
  // reaching 15 and 20 (weights · 0.25 · 100) and 10 (threshold · 0.1 · 100)
  // above the middle.
  ASSERT_EQ(log.size(), 4u + 1 + 14 + 1 + 7);
  EXPECT_EQ(log[0], "color 255 255 255");
  EXPECT_EQ(log[1], "rect 0 0 36 100");
  EXPECT_EQ(log[2], "rect 1 1 34 98");
  EXPECT_EQ(log[3], "line 0 50 36 50");
  EXPECT_EQ(log[4], "color 0 255 0");
  EXPECT_EQ(log[5], "line 4 35 4 50");
  EXPECT_EQ(log[11], "line 10 35 10 50");
  // The second weight bar starts 10 pixels on, at x = 14. Its top is 50 − 0.8·0.25·100 = 30.
  EXPECT_EQ(log[12], "line 14 30 14 50");
  EXPECT_EQ(log[19], "color 255 0 0");
  // The threshold bar starts at x = 24, with its top at 50 − 1·0.1·100 = 40.
  EXPECT_EQ(log[20], "line 24 40 24 50");
}

TEST_F(MlpTest, LayerRecallAndAdapt) {
  enn_MlpLayer layer;
  layer.inNodes(2);
  layer.outNodes(3);
  // Setting the counts creates no nodes; the layer stays prenatal until a recall or randomize.
  EXPECT_TRUE(layer.prenatal());
  EXPECT_EQ(ebs_errorOf([&] {
              layer.recall(enn_floats({1, 2, 3}));
            }),
            "ert_Error const ebs_FloatArr& enn_MlpLayer::recall( const ebs_FloatArr& inArrA ) "
            "const:size inArrA '3' differs from inNodesE '2'");
  // The size check comes before the randomizing, so a refused recall leaves the layer prenatal.
  EXPECT_TRUE(layer.prenatal());
  // adapt does not randomize, and it refuses a prenatal layer.
  EXPECT_EQ(ebs_errorOf([&] {
              layer.adapt(enn_floats({1, 2}), enn_floats({1, 1, 1}), enn_MlpLearnParam());
            }),
            "ert_Error enn_MlpLayer::adapt( const ebs_FloatArr& inArrA, const ebs_FloatArr& "
            "bpArrA, float learnFactorA, float decayFactorA, float momentumFactorA ):network has "
            "not been initialized yet");
  // A prenatal layer randomizes with the seed 4660 on first recall, node
  // after node from the seed the previous one returned.
  ebs_FloatArr in = enn_floats({0.5f, -1});
  ebs_FloatArr outputs = layer.recall(in);
  enn_MlpNode first;
  first.inNodes(2);
  // The register returned after node 0 seeds node 1, which is why second is seeded with it.
  int32 seed = first.randomize(4660);
  EXPECT_EQ(layer.node(0).weightArr()[0], -0.797027587890625f);
  EXPECT_TRUE(layer.node(0).weightArr() == first.weightArr());
  enn_MlpNode second;
  second.inNodes(2);
  second.randomize(seed);
  EXPECT_TRUE(layer.node(1).weightArr() == second.weightArr());
  EXPECT_EQ(outputs[1], second.activity(in));

  // The errors passed back are Σ_j w_ji · g_j over the nodes.
  ebs_FloatArr errors = enn_floats({1, 0, 0});
  float a0 = outputs[0];
  // The same gradient as the node's, g = (1 − a)·(bp·a), with bp = 1 for node 0.
  float g0 = static_cast<float>((1.0 - a0) * (1.0f * a0));
  float w00 = layer.node(0).weightArr()[0];
  // Nodes 1 and 2 get error 0 and so gradient 0, which leaves only node 0's w·g in each
  // passed-back value.
  const ebs_FloatArr& passed = layer.adapt(in, errors, enn_MlpLearnParam());
  EXPECT_EQ(passed.size(), 2);
  EXPECT_FLOAT_EQ(passed[0], w00 * g0);
  // A zero input count is refused.
  EXPECT_EQ(ebs_errorOf([&] { layer.inNodes(0); }),
            "ert_Error void enn_MlpLayer::inNodes( int32 inNodesA ): inNodesA = '0' need to be "
            "larger than zero");
  // Changing the output count makes the layer prenatal again but keeps its input count.
  layer.outNodes(4);
  EXPECT_TRUE(layer.prenatal());
  EXPECT_EQ(layer.inNodes(), 2);
}

TEST_F(MlpTest, LayerRecords) {
  enn_MlpLayer layer;
  layer.inNodes(2);
  layer.outNodes(2);
  // Randomizing creates the nodes, so the round trip carries real weights.
  layer.randomize(5);
  ebs_ObjectPtr back = ebs_expectRoundTrip(layer);
  EXPECT_TRUE(dynamic_cast<enn_MlpLayer&>(*back).node(1).weightArr() == layer.node(1).weightArr());
  enn_MlpLayer prenatal;
  prenatal.inNodes(4);
  prenatal.outNodes(3);
  // A prenatal layer writes its counts and no node lines.
  EXPECT_EQ(ebs_textOf(prenatal), "enn_MlpLayer 1.02  innodes = 4 outnodes = 3 prenatal\n");
  ebs_expectRoundTrip(prenatal);
  ebs_expectRoundTrip(node({0.25f, -1}, 0.5f));

  // Older records: a layer of 1.01 and nodes of 1.00 name an activator.
  enn_MlpLayer old;
  // Both activator names are read and dropped; only threshold and weights remain.
  ebs_readText(old,
               "enn_MlpLayer 1.01 innodes = 1 outnodes = 1 activator type = enn_S_ACTIVATOR\n"
               "node 0: enn_MlpNode 1.00\nactivator type = enn_Z_ACTIVATOR\nthreshold = 0.5\n"
               "weight arr = ebs_FloatArr size = 1 ( 2 )\n");
  EXPECT_EQ(old.nodes(), 1);
  EXPECT_EQ(old.node(0).threshold(), 0.5f);
  EXPECT_EQ(old.node(0).weightArr()[0], 2.0f);
  // The layer is written back at the current version, so the bytes below are reshaped into a 1.01
  // record.
  std::string binary = ebs_recordOf(old, esm_IO_BINARY);
  // Class header, version, counts: the version becomes 1.01 and 4 bytes of
  // activator follow the counts.
  std::string old101 = patched(binary, 6, 101);
  // The four activator bytes go in at offset 18, straight after the two counts.
  old101.insert(18, "S\0\0\0", 4);
  enn_MlpLayer fromBinary;
  ebs_readRecord(fromBinary, old101, esm_IO_BINARY);
  EXPECT_EQ(fromBinary.node(0).weightArr()[0], 2.0f);

  // Refused: unknown activator names, negative counts, node numbers other
  // than the output count, nodes of another input count, and counts the data
  // cannot hold.
  struct Refused {
    const char* text;
    const char* message;
  };
  for (const Refused& c : {
           Refused{"enn_MlpLayer 1.01 innodes = 1 outnodes = 0 activator type = sigmoid prenatal",
                   "invalid string 'sigmoid'"},
           Refused{"enn_MlpLayer 1.02 innodes = -1 outnodes = 0 prenatal",
                   "0 nodes for innodes = -1, outnodes = 0"},
           Refused{"enn_MlpLayer 1.02 innodes = 2 outnodes = 1\nnode 0: enn_MlpNode 1.01 "
                   "threshold = 0 weight arr = ebs_FloatArr size = 1 ( 2 )",
                   "node 0 has 1 weights for innodes = 2"},
           Refused{"enn_MlpLayer 1.02 innodes = 2 outnodes = 2000000000\nnode 0:",
                   "exceeds the data left"},
           Refused{"enn_MlpLayer 1.03 innodes = 2 outnodes = 1 prenatal",
                   "Detected data block with higher version number '1.03'"},
       }) {
    // A fresh target for each case; a refused read must leave it without nodes.
    enn_MlpLayer target;
    EXPECT_NE(ebs_errorOf([&] { ebs_readText(target, c.text); }).find(c.message), std::string::npos)
        << c.text << "\n"
        << ebs_errorOf([&] { ebs_readText(target, c.text); });
    EXPECT_EQ(target.nodes(), 0);
  }
  std::string twoNodes = ebs_recordOf(layer, esm_IO_BINARY);
  EXPECT_NE(ebs_errorOf([&] {
              // In a 1.02 binary layer record, the int32 at offset 18 is the node count. One node
              // against two outputs is refused.
              ebs_readRecord(*back, patched(twoNodes, 18, 1), esm_IO_BINARY);
            }).find("1 nodes for innodes = 2, outnodes = 2"),
            std::string::npos);
}

TEST_F(MlpTest, NetworkRecallIsDeterministic) {
  enn_MlpNet net = net321();
  ebs_FloatArr in = enn_floats({0.2f, -0.4f, 0.9f});
  // The output of the logistic node lies strictly between 0 and 1.
  float y = net.activity(in);
  EXPECT_GT(y, 0.0f);
  EXPECT_LT(y, 1.0f);
  EXPECT_EQ(net.activity(in), y);
  // A fresh network randomizes its prenatal layers from the same fixed seed, so it gives the same
  // output.
  EXPECT_EQ(net321().activity(in), y);
  EXPECT_EQ(ebs_errorOf([&] {
              // The size check comes from the first layer's recall.
              net321().recall(enn_floats({1, 2, 3, 4}));
            }),
            "ert_Error const ebs_FloatArr& enn_MlpLayer::recall( const ebs_FloatArr& inArrA ) "
            "const:size inArrA '4' differs from inNodesE '3'");
  EXPECT_EQ(ebs_errorOf([&] { net.recall(ebs_IntArr()); }),
            "ert_Error const ebs_FloatArr& enn_MlpNet::recall( const ebs_Object& inObjA ) const: "
            "inObjA 'ebs_IntArr' mut be ebs_FloatArr");
  EXPECT_EQ(ebs_errorOf([] { enn_MlpNet().recall(ebs_FloatArr()); }),
            "ert_Error const ebs_FloatArr& enn_MlpNet::recall( const ebs_Object& inObjA ) const: "
            "network has no layers");

  // randomize seeds below 2 as 1.
  enn_MlpNet one = net321();
  enn_MlpNet zero = net321();
  // Seeds 1 and 0 leave the register in the same state, so both networks get equal weights.
  EXPECT_EQ(one.randomize(1), zero.randomize(0));
  EXPECT_EQ(one.activity(in), zero.activity(in));
  EXPECT_EQ(ebs_errorOf([] { enn_MlpNet().randomize(1); }),
            "ert_Error int32 enn_MlpNet::randomize( int32 rValA ): network has no layers");
  // Without an input count the first recall sets it.
  enn_MlpNet open;
  // No input count is set here; the first recall takes it from the length of its input.
  open.addLayer(1);
  open.activity(in);
  EXPECT_EQ(open.inNodes(), 3);
  EXPECT_EQ(open.layer(0).inNodes(), 3);
  EXPECT_TRUE(one == open);
}

TEST_F(MlpTest, NetworkBackPropagatesThroughItsLayers) {
  // A 1-1-1 network with known weights: one learn step, worked out by hand.
  enn_MlpNet net;
  net.inNodes(1);
  // allocate creates the nodes without randomizing, so weights and thresholds start at 0 and can
  // be set by hand.
  net.addLayer(1).allocate();
  net.addLayer(1).allocate();
  net.layer(0).node(0).weightArr()[0] = 0.5f;
  net.layer(1).node(0).weightArr()[0] = 1.0f;
  // Hidden output for input 1: enn_fastFermi(1·0.5 − 0).
  float h = enn_fastFermi(0.5f);
  float y = enn_fastFermi(h);
  // The output error is the reference 1 minus y.
  float g1 = static_cast<float>((1.0 - y) * ((1.0f - y) * y));
  // The error passed to the hidden node is 1·g1, using the output weight before its step.
  float g0 = static_cast<float>((1.0 - h) * ((1.0f * g1) * h));
  float eta = 0.5f;
  // learn returns the output from before the step.
  EXPECT_EQ(net.learn(enn_floats({1}), 1.0f, enn_MlpLearnParam(eta, 0.0f, 0.0f)), y);
  // The output node's input is h, so its weight gains h·η·g1.
  EXPECT_FLOAT_EQ(net.layer(1).node(0).weightArr()[0], 1.0f + h * (eta * g1));
  EXPECT_FLOAT_EQ(net.layer(1).node(0).threshold(), -(eta * g1));
  // The hidden node's input is 1, so its weight gains η·g0.
  EXPECT_FLOAT_EQ(net.layer(0).node(0).weightArr()[0], 0.5f + eta * g0);
  EXPECT_FLOAT_EQ(net.layer(0).node(0).threshold(), -(eta * g0));

  EXPECT_NE(ebs_errorOf([&] {
              // The error array needs one value per output node.
              net.adapt(enn_floats({1}), enn_floats({1, 2}), enn_MlpLearnParam());
            }).find("bpArrA.size() = '2' differs from the number of output nodes '1'"),
            std::string::npos);
  EXPECT_NE(ebs_errorOf([&] {
              // adapt refuses a parameter that is not an enn_MlpLearnParam.
              net.adapt(enn_floats({1}), enn_floats({1}), enn_LearnParam());
            }).find(": learnParamA 'enn_LearnParam' is of wrong type"),
            std::string::npos);
  EXPECT_NE(ebs_errorOf([&] {
              net.learn(enn_floats({1}), enn_floats({1, 2}), enn_MlpLearnParam());
            }).find("refArrA.size() = '2' differs from number of output nodes 1"),
            std::string::npos);
}

TEST_F(MlpTest, NetworkEpochTraining) {
  ebs_FloatArrArr samples;
  samples.size(2, false);
  samples[0] = enn_floats({1, 0, 0});
  samples[1] = enn_floats({0, 1, 1});
  // An untrained network takes its output count from the first reference.
  enn_MlpNet net;
  net.inNodes(3);
  net.addLayer(2);
  // A layer with no count gives the network 0 outputs until a reference sets them.
  net.addLayer();
  EXPECT_EQ(net.outNodes(), 0);
  // Learn factor 0, so only the output count changes and no weight moves.
  net.learn(samples[0], enn_floats({0.5f, 0.5f}), enn_MlpLearnParam(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(net.outNodes(), 2);

  ebs_FloatArrArr references;
  references.size(2, false);
  for (int32 i = 0; i < 2; ++i) references[i] = net.recall(samples[i]);
  // The references are the network's own recalls, so the first epoch's error is 0 and training
  // stops after the next.
  EXPECT_EQ(net.batchLearn(samples, references, enn_MlpLearnParam()), 0.0f);

  enn_MlpNet single = net321();
  ebs_FloatArr activities = enn_floats({single.activity(samples[0]), single.activity(samples[1])});
  // The float references are the single-output form of the same case.
  EXPECT_EQ(single.batchLearn(samples, activities, enn_MlpLearnParam()), 0.0f);
  float trained =
      single.batchLearn(samples, enn_floats({0.9f, 0.1f}), enn_MlpLearnParam(2.0f, 0, 0));
  EXPECT_LT(trained, 0.1f);
  EXPECT_GT(single.activity(samples[0]), single.activity(samples[1]));
  EXPECT_NE(ebs_errorOf([&] {
              // A single float reference needs exactly one output node.
              net.learn(samples[0], 1.0f, enn_MlpLearnParam());
            }).find("number of output nodes '2' is not 1"),
            std::string::npos);
}

TEST_F(MlpTest, NetworkRecords) {
  enn_MlpNet net = net321();
  // Only layer 0 gets weights; layer 1 stays prenatal and is written as a node count alone.
  net.layer(0).randomize(3);
  std::string text = ebs_textOf(net);
  EXPECT_EQ(
      text.rfind("enn_MlpNet 1.01\n1.01\ninnodes = 3\nlayer 0: enn_MlpLayer 1.02  innodes = 3 "
                 "outnodes = 2\nnode 0: enn_MlpNode 1.01\nthreshold =      0\nweight arr =  ",
                 0),
      0u)
      << text;
  EXPECT_NE(text.find("\nlayer 1: prenatal 1 nodes \nend_of_list\n"), std::string::npos) << text;
  ebs_ObjectPtr back = ebs_expectRoundTrip(net);
  enn_MlpNet& read = dynamic_cast<enn_MlpNet&>(*back);
  EXPECT_EQ(read.layers(), 2);
  EXPECT_TRUE(read.layer(1).prenatal());
  // The prenatal layer's record holds no input count. Reading gives it the output count of layer
  // 0, which is 2.
  EXPECT_EQ(read.layer(1).inNodes(), 2);
  EXPECT_TRUE(read.layer(0).node(1).weightArr() == net.layer(0).node(1).weightArr());
  ebs_expectRoundTrip(enn_MlpNet());

  // A record with layers of version 1.01 typed by hand.
  enn_MlpNet old;
  ebs_readText(old,
               "enn_MlpNet 1.01\n1.01\ninnodes = 1\nlayer 0: enn_MlpLayer 1.01 innodes = 1 "
               "outnodes = 1 activator type = enn_S_ACTIVATOR\nnode 0: enn_MlpNode 1.01\n"
               "threshold = 0\nweight arr = ebs_FloatArr size = 1 ( 0 )\nend_of_list\n");
  // Zero weight and zero threshold give enn_fastFermi(0) = 0.5 for any input.
  EXPECT_EQ(old.activity(enn_floats({3})), 0.5f);
  // Negative counts are refused in the data's words.
  const std::pair<const char*, const char*> negative[] = {
      {"enn_MlpNet 1.01 1.01 innodes = -2 end_of_list",
       "the number of input nodes, -2, is negative"},
      {"enn_MlpNet 1.01 1.01 innodes = 2 layer 0: prenatal -3 nodes end_of_list",
       "layer 0: the number of nodes, -3, is negative"},
  };
  for (const auto& c : negative) {
    EXPECT_EQ(ebs_errorOf([&] { ebs_readText(old, c.first); }),
              std::string("ert_Error esm_InStream& enn_MlpNet::read( esm_InStream& inA ):\n") +
                  c.second);
  }
  EXPECT_NE(ebs_errorOf([&] {
              // Layers must be numbered from 0.
              ebs_readText(
                  old, "enn_MlpNet 1.01 1.01 innodes = 2 layer 1: prenatal 3 nodes end_of_list");
            }).find("expected 'layer 0:'"),
            std::string::npos);
  std::string binary = ebs_recordOf(enn_MlpNet(), esm_IO_BINARY);
  EXPECT_NE(ebs_errorOf([&] {
              // In the empty network's binary record, the int32 at offset 18 is set to 1000. Data
              // that ends too soon refuses this count.
              ebs_readRecord(old, patched(binary, 18, 1000), esm_IO_BINARY);
            }).find("exceeds the data left"),
            std::string::npos);
}

TEST_F(MlpTest, FastNetworkEvaluatesTheTwoLayerPerceptron) {
  enn_MlpNet net = net321();
  net.randomize(77);
  enn_FastMlpNet fast(net);
  EXPECT_EQ(fast.inNodes(), 3);
  EXPECT_EQ(fast.hiddenNodes(), 2);
  EXPECT_EQ(fast.outNodes(), 1);
  // Each hidden node holds its input weights and then its threshold, and each output node does the
  // same over the hidden outputs: 2·(3 + 1) + 1·(2 + 1) = 11.
  ASSERT_EQ(fast.weightArr().size(), 11);
  // Hidden node 0 takes indices 0 to 3, and node 1 takes 4 to 7, so its first weight sits at 4 and
  // its threshold at 7.
  EXPECT_EQ(fast.weightArr()[4], net.layer(0).node(1).weightArr()[0]);
  EXPECT_EQ(fast.weightArr()[7], net.layer(0).node(1).threshold());
  // The output node starts at 8, so its second weight sits at 9.
  EXPECT_EQ(fast.weightArr()[9], net.layer(1).node(0).weightArr()[1]);
  for (const ebs_FloatArr& in : {enn_floats({0.2f, -0.4f, 0.9f}), enn_floats({3, 1, -2})}) {
    EXPECT_NEAR(fast.activity(in), net.activity(in), 1e-6);
  }
  // Prenatal layers are randomized first, as the perceptron's recall would.
  enn_FastMlpNet fresh(net321());
  ebs_FloatArr in = enn_floats({0.2f, -0.4f, 0.9f});
  EXPECT_NEAR(fresh.activity(in), net321().activity(in), 1e-6);

  // Export into an empty perceptron and back.
  enn_MlpNet exported(fast);
  EXPECT_EQ(exported.layers(), 2);
  EXPECT_TRUE(enn_FastMlpNet(exported).weightArr() == fast.weightArr());
  // Index 10 is the output node's threshold, the last value.
  EXPECT_EQ(enn_FastMlpNet(exported).weightArr()[10], fast.weightArr()[10]);
  // Assigned to a perceptron with layers, it replaces them.
  enn_MlpNet filled = net321();
  filled.addLayer(4);
  // The ebs_Object assignment replaces all three layers of filled with the two from the fast
  // network.
  static_cast<ebs_Object&>(filled) = fast;
  EXPECT_EQ(filled.layers(), 2);
  EXPECT_NEAR(filled.activity(in), fast.activity(in), 1e-6);

  // Three layers cannot be converted; the fast network stays as it was.
  enn_MlpNet three = net321();
  three.addLayer(1);
  // The refusal comes before anything changes, so the 11 weights stay.
  EXPECT_EQ(ebs_errorOf([&] { fast = three; }),
            "ert_Error enn_FastMlpNet& enn_FastMlpNet::operator=( const enn_MlpNet& mlpNetA ): "
            "cannot copy from network with 3 layers; exactly 2 layers are required");
  EXPECT_EQ(fast.weightArr().size(), 11);

  EXPECT_NE(ebs_errorOf([&] {
              fast.recall(enn_floats({1, 2}));
            }).find("size inObjA '2' is smaller than in nodes '3'"),
            std::string::npos);
  EXPECT_NE(ebs_errorOf([&] { fast.recall(ebs_IntArr()); }).find("inObjA 'ebs_IntArr' must be"),
            std::string::npos);
  EXPECT_EQ(ebs_errorOf([&] { fast.learn(in, 1.0f, enn_MlpLearnParam()); }),
            "ert_Error enn_FastMlpNet::learn( const ebs_Object& inObjA float refActivityA, const "
            "enn_LearnParam& learnParamA ): this network cannot be trained");
}

TEST_F(MlpTest, FastNetworkWithoutHiddenNodesOutputsItsThresholds) {
  enn_FastMlpNet fast;
  ebs_readText(fast,
               "enn_FastMlpNet 1.01\nenn_FastMlpNet version = 1.00 \nin nodes =     2\nhidden "
               "nodes = 0\nout nodes =    2\nweight arr =   ebs_FloatArr size = 2 ( 0.5, -1 )\n");
  for (const ebs_FloatArr& in : {enn_floats({0, 0}), enn_floats({5, -7})}) {
    const ebs_FloatArr& out = fast.recall(in);
    // With no hidden nodes, each output holds only a threshold θ. The output is enn_fastFermi(0 −
    // θ) whatever the input: θ = 0.5 gives enn_fastFermi(−0.5), and θ = −1 gives enn_fastFermi(1).
    EXPECT_EQ(out[0], enn_fastFermi(-0.5f));
    EXPECT_EQ(out[1], enn_fastFermi(1.0f));
  }
  // The record is written back exactly as it was read.
  EXPECT_EQ(ebs_textOf(fast),
            "enn_FastMlpNet 1.01\nenn_FastMlpNet version = 1.00 \nin nodes =     2\nhidden nodes "
            "= 0\nout nodes =    2\nweight arr =   ebs_FloatArr size = 2 ( 0.5, -1 )\n");
  ebs_expectRoundTrip(fast);
  enn_MlpNet exported(fast);
  EXPECT_EQ(enn_FastMlpNet(exported).recall(enn_floats({1, 1}))[1], enn_fastFermi(1.0f));
}

TEST_F(MlpTest, FastNetworkRecords) {
  enn_MlpNet net = net321();
  net.randomize(9);
  enn_FastMlpNet fast(net);
  ebs_expectRoundTrip(fast);
  // A perceptron's record reads as its fast form.
  enn_FastMlpNet fromMlp;
  for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
    // The same weights arrive from both the text and the binary perceptron records.
    ebs_readRecord(fromMlp, ebs_recordOf(net, type), type);
    EXPECT_TRUE(fromMlp.weightArr() == fast.weightArr());
  }
  std::string binary = ebs_recordOf(fast, esm_IO_BINARY);
  // Class header, enn_Net version, own version, I, H, O, the weight array.
  struct Crafted {
    size_t offset;
    int32 value;
    const char* message;
  };
  // After the version at offset 10, the record has in, hidden and out counts at 14, 18 and 22.
  // Each patch breaks the count: 4 inputs need 2·5 + 3 = 13 weights, and 2 outputs need 8 + 2·3 =
  // 14.
  for (const Crafted& c :
       {Crafted{10, 101, "higher version number '1.01'"},
        Crafted{14, 4, "11 weights for in nodes = 4, hidden nodes = 2"},
        Crafted{22, 2, "11 weights for in nodes = 3, hidden nodes = 2, out nodes = 2"},
        Crafted{18, -1, "11 weights for in nodes = 3, hidden nodes = -1"}}) {
    enn_FastMlpNet target(fast);
    EXPECT_NE(ebs_errorOf([&] {
                ebs_readRecord(target, patched(binary, c.offset, c.value), esm_IO_BINARY);
              }).find(c.message),
              std::string::npos)
        << c.offset;
    // A refused read leaves the previous weights in place.
    EXPECT_TRUE(target.weightArr() == fast.weightArr());
  }
  std::string shortArr = ebs_textOf(fast);
  size_t sizeAt = shortArr.find("size = 11");
  ASSERT_NE(sizeAt, std::string::npos);
  // The weight array is shortened to two values, and the record is cut off after its closing
  // bracket.
  shortArr.replace(sizeAt, 9, "size = 2 ( 1, 2 )");
  shortArr.erase(shortArr.find(')') + 1);
  EXPECT_NE(
      ebs_errorOf([&] { ebs_readText(fromMlp, shortArr); }).find("2 weights for in nodes = 3"),
      std::string::npos);
  EXPECT_EQ(ebs_errorOf([&] {
              // Only fast network and perceptron records are accepted; a layer record is refused.
              ebs_readText(fromMlp, "enn_MlpLayer 1.02 innodes = 1 outnodes = 1 prenatal");
            }),
            "ert_Error esm_InStream& enn_FastMlpNet::read( esm_InStream& inA ): cannot read object "
            "'enn_MlpLayer'");
}

}  // namespace
}  // namespace mlp_test
