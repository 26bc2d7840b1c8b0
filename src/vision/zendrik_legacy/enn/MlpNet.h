// enn_MlpNet (class id 0xD007): the multilayer perceptron, a chain of fully
// connected layers of logistic neurons (MlpLayer.h) evaluated front to back
// and trained by on-line back-propagation with learn factor, weight decay
// and momentum (an enn_MlpLearnParam).
//
// The network's input count is the first layer's; 0 means not yet known,
// and the first recall takes it from its input. Layers added through the
// network take the previous layer's output count as their input count.
// Layers without nodes ("prenatal") get random weights on first use (seed
// 4660 for each). A network of exactly two layers converts to and from the
// flat evaluation form enn_FastMlpNet.
//
// Record: the enn_Net part, the version 1.01 alone, "innodes = " and one
// line "layer i: " per layer with the layer's record, or for a layer without
// nodes "prenatal <output count> nodes"; then "end_of_list". Binary: the
// enn_Net part, int32 101, the input count, the number of layers and the
// layer records.
#ifndef VISION_ZENDRIK_LEGACY_ENN_MLP_NET_H_
#define VISION_ZENDRIK_LEGACY_ENN_MLP_NET_H_

#include "vision/zendrik_legacy/enn/MlpLayer.h"
#include "vision/zendrik_legacy/ert/TmplList.h"

class enn_FastMlpNet;

class enn_MlpNet : public enn_Net {
 public:
  enn_MlpNet();
  enn_MlpNet(const enn_MlpNet& netA);
  // The two-layer network the fast network stands for.
  explicit enn_MlpNet(const enn_FastMlpNet& netA);
  ~enn_MlpNet() override {}

  // The input count and copies of all layers.
  enn_MlpNet& operator=(const enn_MlpNet& netA);
  // Replaces every layer by the two of the fast network.
  enn_MlpNet& operator=(const enn_FastMlpNet& netA);
  // Accepts enn_MlpNet (copied) and enn_FastMlpNet (converted), and classes
  // derived from them.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // Reading starts from an empty network; a negative count is refused.
  esm_InStream& read(esm_InStream& inA) override;
  // Removes all layers; input count 0.
  void free() override;

  // Another count becomes the input count and the first layer's (which
  // refuses counts below 1).
  void inNodes(int32 inNodesA);
  int32 inNodes() const override { return inNodesE; }
  // The last layer's output count (0 without layers), or layer i's (0 for
  // no such layer).
  int32 outNodes() const override;
  int32 outNodes(int32 layerA) const;

  int32 layers() const { return layerListE.size(); }
  // Layer i (ert_RangeError for no such layer).
  enn_MlpLayer& layer(int32 indexA);
  const enn_MlpLayer& layer(int32 indexA) const;
  // Appends a layer (a new one, a new one with the output count, or a copy)
  // whose input count becomes the previous layer's output count (the
  // network's input count for the first); returns it.
  enn_MlpLayer& addLayer();
  enn_MlpLayer& addLayer(int32 outNodesA);
  enn_MlpLayer& addLayer(const enn_MlpLayer& layerA);
  // Appends copies of all layers of the other network, counts unchanged.
  void addNet(const enn_MlpNet& netA);
  // Drops the nodes of every layer; the counts stay.
  void reset();
  // Randomizes the layers in order, each from the seed the previous one
  // returned; returns the last seed. A network without layers, output
  // count or input count raises ert_Error.
  int32 randomize(int32 seedA);

  // The outputs for an input vector (an ebs_FloatArr of the input count).
  const ebs_FloatArr& recall(const ebs_Object& inObjA) const override;
  // Back-propagates the errors at the outputs (one per output) through all
  // layers, each trained on the input it saw at the last recall, which must
  // have been of inArrA; the learn parameter must be an enn_MlpLearnParam.
  // Returns the errors passed to the inputs.
  const ebs_FloatArr& adapt(const ebs_FloatArr& inArrA, const ebs_FloatArr& bpArrA,
                            const enn_LearnParam& learnParamA);
  // The same for a network with one output.
  const ebs_FloatArr& adapt(const ebs_FloatArr& inArrA, float bpValueA,
                            const enn_LearnParam& learnParamA);
  // One training step; an untrained network whose last layer has no output
  // count takes it from the reference. Returns the outputs before the step.
  const ebs_FloatArr& learn(const ebs_Object& inObjA, const ebs_FloatArr& refArrA,
                            const enn_LearnParam& learnParamA) override;
  float learn(const ebs_Object& inObjA, float refActivityA,
              const enn_LearnParam& learnParamA) override;
  // Epochs of on-line training over the weighted samples (an
  // ebs_FloatArrArr or ets_FloatVecArr); returns the error of the last epoch.
  float batchLearn(const ebs_Object& inObjA, const ebs_FloatArrArr& refArrArrA,
                   const ebs_FloatArr& weightArrA, const ebs_Object& learnParamA) override;
  float batchLearn(const ebs_Object& inObjA, const ebs_FloatArr& refActivityArrA,
                   const ebs_FloatArr& weightArrA, const ebs_Object& learnParamA) override;
  using enn_Net::batchLearn;
  // Sample i of a sample set.
  const ebs_FloatArr& floatArr(const ebs_Object& setA, int32 indexA) const;

  // The layers one below the other in the area (the target's rest from
  // (x, y)).
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const override;
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
             int32 heightA) const override;

 private:
  // The input count a layer appended now gets.
  int32 nextInNodes() const;
  enn_MlpLayer& appendLayer(const enn_MlpLayer& layerA);

  ert_TmplList<enn_MlpLayer> layerListE;
  int32 inNodesE;
  ebs_FloatArr errArrE;
};

inline constexpr char enn_mlpNetPtrName[] = "enn_MlpNetPtr";

class enn_MlpNetPtr : public enn_TmplPtr<enn_MlpNet, 7, enn_mlpNetPtrName, false> {
 public:
  using enn_TmplPtr::operator=;
};

#endif  // VISION_ZENDRIK_LEGACY_ENN_MLP_NET_H_
