// enn_MlpNode (class id 0xD005): one logistic neuron of the multilayer
// perceptron, and a one-neuron network of its own.
//
// The output is enn_fastFermi(x · w − θ) for the input x, weights w (one per
// input) and threshold θ. Training is on-line back-propagation with learn
// factor, weight decay and momentum (adapt); the node keeps its last output
// and the raw steps of its last update between calls. Copies and records
// carry the weights and the threshold only.
//
// Record after the class header: the version alone ("1.01" and a line
// feed), "threshold = " θ and "weight arr = " the weights as an ebs_FloatArr
// object; binary int32 101, the float and the array. Records of 1.00 carry
// an activator kind before the threshold (a name in text, 4 bytes in
// binary), which is dropped.
#ifndef VISION_ZENDRIK_LEGACY_ENN_MLP_NODE_H_
#define VISION_ZENDRIK_LEGACY_ENN_MLP_NODE_H_

#include "vision/zendrik_legacy/enn/Net.h"

class enn_MlpLearnParam;

class enn_MlpNode : public enn_Node {
 public:
  enn_MlpNode();
  // Weights and threshold; no step memory and no last output.
  enn_MlpNode(const enn_MlpNode& nodeA);
  ~enn_MlpNode() override {}

  // Weights and threshold; the step memories and the last output stay.
  enn_MlpNode& operator=(const enn_MlpNode& nodeA);
  // Accepts enn_MlpNode and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // A weight array of another class than ebs_FloatArr is the stream's
  // error; versions up to 1.01 read.
  esm_InStream& read(esm_InStream& inA) override;

  // The number of weights; setting another number makes all weights 0.
  void inNodes(int32 inNodesA);
  int32 inNodes() const override { return weightArrE.size(); }
  int32 outNodes() const override { return 1; }

  // The output for the input vector, which must hold at least inNodes()
  // values (else ert_Error); kept as the node's last output.
  float activity(const ebs_FloatArr& inArrA) const override;
  // The same for an input that must be an ebs_FloatArr (else ert_Error).
  float activity(const ebs_Object& inObjA) const override;

  // One back-propagation step for the input of the last activity and the
  // error bpA at the output (reference − output): with a the last output,
  // g = (1 − a)·(bp·a), s = η·g; w_i += x_i·s (plus μ times the last raw
  // step, minus δ·w_i); θ −= s (likewise). bpOutA, when given, first
  // receives w_i·g added at i (weights before the step). x and bpOutA must
  // hold at least inNodes() values (else ert_Error).
  void adapt(const ebs_FloatArr& inArrA, float bpA, const enn_MlpLearnParam& learnParamA,
             ebs_FloatArr& bpOutA);
  void adapt(const ebs_FloatArr& inArrA, float bpA, const enn_MlpLearnParam& learnParamA);

  // One step towards the reference; returns the output before it. The learn
  // parameter must be an enn_MlpLearnParam.
  float learn(const ebs_Object& inObjA, float refActivityA,
              const enn_LearnParam& learnParamA) override;
  using enn_Net::learn;
  // Epochs of on-line training over the weighted samples (an
  // ebs_FloatArrArr or ets_FloatVecArr holding at least as many samples as
  // there are weights, each with a reference); returns the error of the last
  // epoch.
  float batchLearn(const ebs_Object& inObjA, const ebs_FloatArr& refActivityArrA,
                   const ebs_FloatArr& weightArrA, const ebs_Object& learnParamA) override;
  using enn_Net::batchLearn;

  // New weights from the 16-bit shift register started at seedA (below 2:
  // 1), threshold 0, step memories emptied; returns the register for the
  // next caller (seedA when there are no weights).
  int32 randomize(int32 seedA);
  // Sample i of a sample set (ebs_FloatArrArr or ets_FloatVecArr).
  const ebs_FloatArr& floatArr(const ebs_Object& setA, int32 indexA) const;

  // Bars of the weights and the threshold: the area (x, y, 128, 128), the
  // area given, or with the scales of weights and threshold (0: weights
  // normalised to unit length, threshold scaled by 0.1).
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const override;
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
             int32 heightA) const override;
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA, int32 heightA,
             float weightScaleA, float thresholdScaleA) const;

  const ebs_FloatArr& weightArr() const { return weightArrE; }
  ebs_FloatArr& weightArr() { return weightArrE; }
  float threshold() const { return thresholdE; }
  void threshold(float thresholdA) { thresholdE = thresholdA; }

 private:
  // Refuses (ert_Error naming functionA) an array nameA shorter than the
  // weights.
  void checkLength(const ebs_FloatArr& arrA, const char* functionA, const char* nameA) const;
  // g = (1 − a)·(bp·a) for the last output a.
  float gradient(float bpA) const;
  // The update of weights and threshold for the gradient.
  void step(const ebs_FloatArr& inArrA, float gradientA, const enn_MlpLearnParam& learnParamA);

  ebs_FloatArr weightArrE;
  float thresholdE;
  ebs_FloatArr stepArrE;
  float thresholdStepE;
  mutable float lastActivityE;
};

// The 16 steps of the node's shift register on one value (0 becomes 1).
uint16 enn_random(uint16 valueA);

inline constexpr char enn_mlpNodePtrName[] = "enn_MlpNodePtr";

class enn_MlpNodePtr : public enn_TmplPtr<enn_MlpNode, 5, enn_mlpNodePtrName, false> {
 public:
  using enn_TmplPtr::operator=;
};

#endif  // VISION_ZENDRIK_LEGACY_ENN_MLP_NODE_H_
