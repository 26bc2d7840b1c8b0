// enn_FastMlpNet (class id 0xD009): the evaluation form of a trained
// two-layer perceptron (input, one hidden layer, outputs), with all weights
// and thresholds in one flat array, so that a forward pass is two tight
// loops over contiguous memory. It converts from and to an enn_MlpNet of
// exactly two layers and cannot be trained.
//
// Weight layout: for each hidden node its I input weights and its threshold,
// then for each output node its H hidden weights and its threshold:
// H·(I+1) + O·(H+1) values, the output block from index (I+1)·H on.
//
// Record: the enn_Net part, "enn_FastMlpNet version = 1.00", "in nodes =",
// "hidden nodes =", "out nodes =" and "weight arr =" with the weights as an
// ebs_FloatArr object; binary int32 100, the three counts and the array.
// Reading also takes the record of an enn_MlpNet, which is converted.
// Negative counts and a weight array of another length are refused.
#ifndef VISION_ZENDRIK_LEGACY_ENN_FAST_MLP_NET_H_
#define VISION_ZENDRIK_LEGACY_ENN_FAST_MLP_NET_H_

#include "vision/zendrik_legacy/enn/Net.h"

class enn_MlpNet;

class enn_FastMlpNet : public enn_Net {
 public:
  enn_FastMlpNet();
  enn_FastMlpNet(const enn_FastMlpNet& netA);
  explicit enn_FastMlpNet(const enn_MlpNet& netA);
  explicit enn_FastMlpNet(const ebs_Object& objectA);
  ~enn_FastMlpNet() override {}

  // Counts and weights.
  enn_FastMlpNet& operator=(const enn_FastMlpNet& netA);
  // The flat form of a perceptron of exactly two layers (else ert_Error,
  // nothing changed); prenatal layers are first randomized as recall would.
  enn_FastMlpNet& operator=(const enn_MlpNet& netA);
  // Accepts enn_FastMlpNet (copied) and enn_MlpNet (converted), and classes
  // derived from them.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Counts 0, arrays released.
  void free() override;

  // Makes the perceptron the two-layer network this network stands for
  // (its layers before are removed).
  void exportIt(enn_MlpNet& mlpNetA) const;

  int32 inNodes() const override { return inNodesE; }
  int32 hiddenNodes() const { return hiddenNodesE; }
  int32 outNodes() const override { return outNodesE; }
  const ebs_FloatArr& weightArr() const { return weightArrE; }

  // The outputs for an input of at least I values (an ebs_FloatArr, else
  // ert_Error).
  const ebs_FloatArr& recall(const ebs_Object& inObjA) const override;
  // Refused: the network cannot be trained.
  const ebs_FloatArr& learn(const ebs_Object& inObjA, const ebs_FloatArr& refArrA,
                            const enn_LearnParam& learnParamA) override;
  float learn(const ebs_Object& inObjA, float refActivityA,
              const enn_LearnParam& learnParamA) override;

  // Paints the equivalent perceptron.
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const override;
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
             int32 heightA) const override;

 private:
  // Takes the counts and weights, sizing the outputs of both layers.
  void set(int32 inNodesA, int32 hiddenNodesA, int32 outNodesA, const ebs_FloatArr& weightArrA);

  int32 inNodesE;
  int32 hiddenNodesE;
  int32 outNodesE;
  ebs_FloatArr weightArrE;
  mutable ebs_FloatArr hiddenArrE;
  mutable ebs_FloatArr outArrE;
};

// One layer of countA logistic nodes over nA inputs: out_k =
// enn_fastFermi(Σ_i in_i·w_i − w_n) with the sum in float in index order, the
// weights of one node (nA weights and the threshold) after the other's.
// Returns outA.
float* enn_processLayer(const float* inA, const float* weightA, float* outA, int32 nA,
                        int32 countA);

inline constexpr char enn_fastMlpNetPtrName[] = "enn_FastMlpNetPtr";

class enn_FastMlpNetPtr : public enn_TmplPtr<enn_FastMlpNet, 9, enn_fastMlpNetPtrName, false> {
 public:
  using enn_TmplPtr::operator=;
};

#endif  // VISION_ZENDRIK_LEGACY_ENN_FAST_MLP_NET_H_
