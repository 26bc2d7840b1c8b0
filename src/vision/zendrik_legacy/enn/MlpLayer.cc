/*
 * Implements a fully connected layer that keeps an input count, an output count, and either no
 * nodes or one enn_MlpNode per output. Setting a different count drops the nodes. allocate sizes
 * them, and randomizeNodes fills them with weights. recall triggers both lazily through
 * randomizePrenatal, which is why those const methods change the mutable node and output arrays.
 * recall stores every node's activity in outArrE. adapt relies on the activities each node
 * remembered from that recall, so it must follow a recall on the same input. read resets the layer
 * and refills it node by node, checking each node's weight count.
 */
#include "vision/zendrik_legacy/enn/MlpLayer.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/ObjectCollection.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/egr/Graphics.h"
#include "vision/zendrik_legacy/enn/ClassRows.h"
#include "vision/zendrik_legacy/enn/VersionLine.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"

namespace {

constexpr int32 kMlpLayerVersion = 102;
// Every layer that gets its nodes through recall or randomizePrenatal starts from this seed, so
// two fresh layers with the same counts get identical weights.
constexpr int32 kRecallSeed = 4660;
// The fewest bytes a node record takes (binary: class header, version,
// threshold and an empty weight array).
constexpr int64 kMinNodeRecordBytes = 24;

}  // namespace

enn_MlpLayer::enn_MlpLayer() : inNodesE(0), outNodesE(0) {}

// The bases copy themselves, and operator= then fills the fields, so bpArrE starts empty in the
// copy.
enn_MlpLayer::enn_MlpLayer(const enn_MlpLayer& layerA)
    : ert_RefCounter(), enn_Layer(layerA), inNodesE(0), outNodesE(0) {
  *this = layerA;
}

enn_MlpLayer& enn_MlpLayer::operator=(const enn_MlpLayer& layerA) {
  if (this == &layerA) return *this;
  inNodesE = layerA.inNodesE;
  outNodesE = layerA.outNodesE;
  nodeArrE.size(layerA.nodeArrE.size(), false);
  // Node assignment takes only weights and threshold, so a node's momentum memory and last
  // activity are not carried over.
  for (int32 i = 0; i < nodeArrE.size(); ++i) nodeArrE[i] = layerA.nodeArrE[i];
  outArrE = layerA.outArrE;
  return *this;
}

ebs_Object& enn_MlpLayer::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, mlpLayerRow(),
                      "ebs_Object& enn_MlpLayer::operator=( const ebs_Object& objectA )");
}

const ebs_ClassId& enn_MlpLayer::pid() const { return mlpLayerRow(); }

esm_OutStream& enn_MlpLayer::write(esm_OutStream& outA) const {
  // Zero nodes is accepted because that is the prenatal form. Any other count must match
  // outNodesE.
  if (nodeArrE.size() != 0 && nodeArrE.size() != outNodesE) {
    throw ert_Error(
        "esm_OutStream& enn_MlpLayer::write( esm_OutStream& outA ) const: nodeArrE.size() '%i' != "
        "outNodesE '%i'",
        nodeArrE.size(), outNodesE);
  }
  enn_Layer::write(outA);
  enn_writeVersion(outA, nullptr, kMlpLayerVersion);
  bool text = outA.ascii();
  if (text) outA.write(" innodes = ");
  outA.write(inNodesE);
  if (text) outA.write(" outnodes = ");
  outA.write(outNodesE);
  // The binary form writes the node count explicitly. The text form writes either "prenatal" or
  // node lines, and the reader infers their number from outnodes.
  if (!text) {
    outA.write(nodeArrE.size());
    for (int32 i = 0; i < nodeArrE.size(); ++i) nodeArrE[i].write(outA);
    return outA;
  }
  if (prenatal()) {
    outA.write(" prenatal\n");
    return outA;
  }
  outA.write('\n');
  for (int32 i = 0; i < nodeArrE.size(); ++i) {
    outA.write("node ");
    outA.write(i);
    outA.write(": ");
    nodeArrE[i].write(outA);
    outA.write('\n');
  }
  return outA;
}

esm_InStream& enn_MlpLayer::read(esm_InStream& inA) {
  const char* function = "esm_InStream& enn_MlpLayer::read( esm_InStream& inA )";
  enn_Layer::read(inA);
  int32 version = enn_readVersion(inA, nullptr, kMlpLayerVersion, mlpLayerRow());
  bool text = inA.ascii();
  int32 in = 0;
  int32 out = 0;
  if (text) inA.check("innodes =");
  inA.read(in);
  if (text) inA.check("outnodes =");
  inA.read(out);
  // Records of version 101 carry an activator kind right after the counts, and it must be skipped
  // before the node count.
  if (version == 101) enn_skipActivatorType(inA);
  // In text form the count defaults to the output count unless "prenatal" follows. For example,
  // "innodes = 3 outnodes = 2" followed by node lines gives count 2.
  int32 count = out;
  if (text) {
    if (inA.take("prenatal")) count = 0;
  } else {
    inA.read(count);
  }
  // These checks run before the counts are stored. A refused record therefore leaves inNodesE and
  // outNodesE unchanged.
  if (in < 0 || out < 0 || (count != 0 && count != out)) {
    throw ert_Error("%s:\n%i nodes for innodes = %i, outnodes = %i", function, count, in, out);
  }
  inNodesE = in;
  outNodesE = out;
  // The old nodes are dropped before reading, so a failure part-way never leaves stale nodes mixed
  // with new ones.
  reset();
  // A layer whose nodes could not all be read is left without nodes.
  try {
    // The helper is given the minimal node record size and calls the lambda for consecutive index
    // ranges [firstA, firstA + countA).
    esm_readSizedArr(inA, nodeArrE, count, kMinNodeRecordBytes, [&](int32 firstA, int32 countA) {
      for (int32 i = firstA; i < firstA + countA; ++i) {
        if (text) inA.check(ebs_sprintf("node %i:", i).cStr());
        nodeArrE[i].read(inA);
        // Nodes themselves only demand inputs at least as long as their weights. This check keeps
        // the layer invariant of exactly one weight per input.
        if (nodeArrE[i].inNodes() != inNodesE) {
          throw ert_Error("%s:\nnode %i has %i weights for innodes = %i", function, i,
                          nodeArrE[i].inNodes(), inNodesE);
        }
      }
    });
  } catch (...) {
    reset();
    throw;
  }
  // For a prenatal record the count is 0, so the outputs end up empty as well.
  outArrE.size(count, false);
  return inA;
}

void enn_MlpLayer::inNodes(int32 inNodesA) {
  // The equality test comes first, so setting 0 on a layer whose count already is 0 passes without
  // error and keeps the nodes.
  if (inNodesA == inNodesE) return;
  if (inNodesA <= 0) {
    throw ert_Error(
        "void enn_MlpLayer::inNodes( int32 inNodesA ): inNodesA = '%i' need to be larger than zero",
        inNodesA);
  }
  inNodesE = inNodesA;
  reset();
}

void enn_MlpLayer::outNodes(int32 outNodesA) {
  if (outNodesA == outNodesE) return;
  if (outNodesA <= 0) {
    throw ert_Error(
        "void enn_MlpLayer::outNodes( int32 outNodesA ): outNodesA = '%i' need to be larger than "
        "zero",
        outNodesA);
  }
  outNodesE = outNodesA;
  reset();
}

void enn_MlpLayer::allocate() const {
  // This method is const because nodeArrE and outArrE are mutable, which lets recall allocate
  // lazily.
  nodeArrE.size(outNodesE, false);
  for (int32 i = 0; i < outNodesE; ++i) nodeArrE[i].inNodes(inNodesE);
  outArrE.size(outNodesE, false);
}

void enn_MlpLayer::reset() { nodeArrE.free(); }

int32 enn_MlpLayer::randomize(int32 seedA) { return randomizeNodes(seedA); }

int32 enn_MlpLayer::randomizeNodes(int32 seedA) const {
  // Allocation happens for a prenatal layer and also for any layer whose node count differs from
  // outNodesE. Each node's randomize returns the seed that the next node starts from.
  if (nodeArrE.size() != outNodesE) allocate();
  int32 seed = seedA;
  for (int32 i = 0; i < nodeArrE.size(); ++i) seed = nodeArrE[i].randomize(seed);
  return seed;
}

void enn_MlpLayer::randomizePrenatal() const {
  // This only runs when the node count differs from outNodesE, so an already randomized or trained
  // layer keeps its weights.
  if (nodeArrE.size() != outNodesE) randomizeNodes(kRecallSeed);
}

const enn_MlpNode& enn_MlpLayer::node(int32 indexA) const {
  ebs_checkPosition(indexA, nodeArrE.size(),
                    "const enn_MlpNode& enn_MlpLayer::node( int32 indexA ) const");
  return nodeArrE[indexA];
}

enn_MlpNode& enn_MlpLayer::node(int32 indexA) {
  ebs_checkPosition(indexA, nodeArrE.size(), "enn_MlpNode& enn_MlpLayer::node( int32 indexA )");
  return nodeArrE[indexA];
}

const ebs_FloatArr& enn_MlpLayer::recall(const ebs_FloatArr& inArrA) const {
  // The input must match the input count exactly, although nodes alone would accept longer inputs.
  if (inArrA.size() != inNodesE) {
    throw ert_Error(
        "const ebs_FloatArr& enn_MlpLayer::recall( const ebs_FloatArr& inArrA ) const:size inArrA "
        "'%i' differs from inNodesE '%i'",
        inArrA.size(), inNodesE);
  }
  randomizePrenatal();
  outArrE.size(nodeArrE.size(), false);
  for (int32 i = 0; i < nodeArrE.size(); ++i) outArrE[i] = nodeArrE[i].activity(inArrA);
  return outArrE;
}

const ebs_FloatArr& enn_MlpLayer::adapt(const ebs_FloatArr& inArrA, const ebs_FloatArr& bpArrA,
                                        const enn_MlpLearnParam& learnParamA) {
  const char* function =
      "enn_MlpLayer::adapt( const ebs_FloatArr& inArrA, const ebs_FloatArr& bpArrA, float "
      "learnFactorA, float decayFactorA, float momentumFactorA )";
  // Unlike recall, adapt never allocates nodes, so a prenatal layer is refused here.
  if (nodeArrE.size() != outNodesE) {
    throw ert_Error("%s:network has not been initialized yet", function);
  }
  if (inArrA.size() != inNodesE) {
    throw ert_Error("%s:inArrA.size() '%i' != inNodesE '%i'", function, inArrA.size(), inNodesE);
  }
  // A longer bpArrA is accepted. Only its first outNodesE entries are used.
  if (bpArrA.size() < outNodesE) {
    throw ert_Error("%s:bpArrA.size() '%i' < outNodesE '%i'", function, bpArrA.size(), outNodesE);
  }
  // The array is zeroed because every node adds weight × gradient into it. For example, weights
  // 0.5 and −1 on input 0 with gradients 0.2 and 0.1 give bpArrE[0] = 0.1 − 0.1 = 0.
  bpArrE.size(inNodesE, false);
  bpArrE.init(0.0f);
  for (int32 i = 0; i < outNodesE; ++i) nodeArrE[i].adapt(inArrA, bpArrA[i], learnParamA, bpArrE);
  return bpArrE;
}

void enn_MlpLayer::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const {
  paint(graphicsA, xA, yA, graphicsA.width() - xA, graphicsA.height() - yA);
}

void enn_MlpLayer::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
                         int32 heightA) const {
  // This guard avoids dividing by zero when computing the column width below.
  if (outNodesE == 0) return;
  int32 column = widthA / outNodesE;
  float weightRange = 2.0f;
  float thresholdRange = 2.0f;
  // With fewer than two nodes both ranges stay 2, which gives scales of 0.25. Otherwise the range
  // is the largest absolute weight, and separately the largest absolute threshold, over all nodes.
  if (nodeArrE.size() >= 2) {
    weightRange = 0.0f;
    thresholdRange = 0.0f;
    for (int32 i = 0; i < nodeArrE.size(); ++i) {
      const ebs_FloatArr& weights = nodeArrE[i].weightArr();
      for (int32 k = 0; k < weights.size(); ++k) {
        weightRange = std::fmax(weightRange, std::fmax(weights[k], -weights[k]));
      }
      thresholdRange = std::fmax(thresholdRange, std::fabs(nodeArrE[i].threshold()));
    }
  }
  for (int32 i = 0; i < nodeArrE.size(); ++i) {
    // The scale 0.5 / range maps the largest magnitude to half the height. For example, a largest
    // weight of 4 gives scale 0.125, so a weight of 4 draws a bar from the middle line to the top.
    nodeArrE[i].paint(graphicsA, xA + i * column, yA, column, heightA, 0.5f / weightRange,
                      0.5f / thresholdRange);
  }
}
