// enn_MlpLayer (class id 0xD006): a fully connected layer of logistic
// neurons (enn_MlpNode) of the multilayer perceptron.
//
// A layer has an input count and an output count and either no nodes
// ("prenatal") or exactly one node per output, each with one weight per
// input. A prenatal layer gets its nodes, with random weights, on first use
// (recall, randomize); changing a count drops the nodes again. recall and
// adapt return arrays owned by the layer, valid until its next call.
//
// Record after the class header: the version 1.02 as ebs_Version writes it,
// " innodes = ", " outnodes = ", then " prenatal" or one line "node i: "
// with each node's record; binary int32 102, the two counts, the number of
// nodes and the node records. Records of 1.01 carry an activator kind behind
// the counts, which is dropped. Reading refuses negative counts, a number of
// nodes that is neither 0 nor the output count, and nodes whose number of
// weights differs from the input count.
#ifndef VISION_ZENDRIK_LEGACY_ENN_MLP_LAYER_H_
#define VISION_ZENDRIK_LEGACY_ENN_MLP_LAYER_H_

#include "vision/zendrik_legacy/enn/MlpNode.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"

class enn_MlpLayer : public enn_Layer {
 public:
  enn_MlpLayer();
  // Counts, nodes and outputs (not the back-propagated errors).
  enn_MlpLayer(const enn_MlpLayer& layerA);
  ~enn_MlpLayer() override {}

  enn_MlpLayer& operator=(const enn_MlpLayer& layerA);
  // Accepts enn_MlpLayer and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  // A layer whose number of nodes is neither 0 nor the output count cannot
  // be written (ert_Error).
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Drops the nodes.
  void free() override { reset(); }

  // Another count (above 0, else ert_Error) drops the nodes.
  void inNodes(int32 inNodesA);
  void outNodes(int32 outNodesA);
  int32 inNodes() const override { return inNodesE; }
  int32 outNodes() const override { return outNodesE; }

  // One node per output (existing nodes kept where the storage allows),
  // each with one weight per input (zeros where their number changes), and
  // the outputs sized.
  void allocate() const;
  // Drops the nodes; the counts stay.
  void reset();
  // Allocates when needed, then randomizes node after node, each from the
  // seed the previous one returned; returns the last seed.
  int32 randomize(int32 seedA);
  // Gives a layer whose number of nodes differs from its output count its
  // nodes as recall does: randomized with the seed 4660.
  void randomizePrenatal() const;
  // Whether the layer holds no nodes.
  bool prenatal() const { return nodeArrE.size() == 0; }
  int32 nodes() const { return nodeArrE.size(); }
  // The outputs of the last recall.
  const ebs_FloatArr& outArr() const { return outArrE; }
  // Node i (ert_RangeError outside the nodes).
  const enn_MlpNode& node(int32 indexA) const;
  enn_MlpNode& node(int32 indexA);

  // The outputs for an input of the input count (else ert_Error); a
  // prenatal layer is first randomized with the seed 4660.
  const ebs_FloatArr& recall(const ebs_FloatArr& inArrA) const override;
  // One back-propagation step of every node for the input of the last
  // recall and the errors at the outputs (at least one per output);
  // returns the errors passed to the inputs. The layer must hold its nodes.
  const ebs_FloatArr& adapt(const ebs_FloatArr& inArrA, const ebs_FloatArr& bpArrA,
                            const enn_MlpLearnParam& learnParamA);

  // The nodes side by side in the area (the target's rest from (x, y)),
  // weights and thresholds on one scale.
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const override;
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
             int32 heightA) const override;

 private:
  int32 randomizeNodes(int32 seedA) const;

  int32 inNodesE;
  int32 outNodesE;
  mutable ert_TmplArr<enn_MlpNode> nodeArrE;
  mutable ebs_FloatArr outArrE;
  ebs_FloatArr bpArrE;
};

inline constexpr char enn_mlpLayerPtrName[] = "enn_MlpLayerPtr";

class enn_MlpLayerPtr : public enn_TmplPtr<enn_MlpLayer, 6, enn_mlpLayerPtrName, false> {
 public:
  using enn_TmplPtr::operator=;
};

#endif  // VISION_ZENDRIK_LEGACY_ENN_MLP_LAYER_H_
