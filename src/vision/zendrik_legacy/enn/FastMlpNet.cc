/*
 * Turns a two-layer enn_MlpNet into one flat array of weights and thresholds, and runs the forward
 * pass over that array. Conversion checks the layer shapes first, whether it comes from operator=
 * with an enn_MlpNet or from read of an enn_MlpNet record. It then lays the hidden block and then
 * the output block into a fresh array with appendFlatLayer, and hands counts and array to set.
 * exportIt reverses the layout with exportFlatLayer. set is the one place where counts, weights
 * and the two work arrays change together, so recall can index the array from the counts alone and
 * writes through the mutable work arrays.
 */
#include "vision/zendrik_legacy/enn/FastMlpNet.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/enn/ClassRows.h"
#include "vision/zendrik_legacy/enn/FastFermi.h"
#include "vision/zendrik_legacy/enn/MlpNet.h"
#include "vision/zendrik_legacy/enn/VersionLine.h"

namespace {

constexpr int32 kFastMlpNetVersion = 100;

const char kFromMlpNetFunction[] =
    "enn_FastMlpNet& enn_FastMlpNet::operator=( const enn_MlpNet& mlpNetA )";

// The number of weights of a network with these counts, H·(I+1) + O·(H+1).
int64 flatWeightCount(int32 inA, int32 hiddenA, int32 outA) {
  // Computed in int64 so that large counts cannot overflow before the caller compares the result
  // with the int32 limit; for example I = 3, H = 2, O = 1 gives 2·4 + 1·3 = 11.
  return static_cast<int64>(hiddenA) * (static_cast<int64>(inA) + 1) +
         static_cast<int64>(outA) * (static_cast<int64>(hiddenA) + 1);
}

// Appends the first countA weights of every node of the layer, each followed
// by its threshold, from position positionA on; returns the position behind.
int32 appendFlatLayer(const enn_MlpLayer& layerA, int32 countA, ebs_FloatArr& weightArrA,
                      int32 positionA) {
  // Each node contributes countA + 1 values, so the position returned after the hidden layer is
  // H·(I+1), the start of the output block.
  for (int32 j = 0; j < layerA.outNodes(); ++j) {
    const enn_MlpNode& node = layerA.node(j);
    for (int32 i = 0; i < countA; ++i) weightArrA[positionA++] = node.weightArr()[i];
    weightArrA[positionA++] = node.threshold();
  }
  return positionA;
}

// Appends a layer of countA nodes over the previous layer's outputs, node j
// taking its weights and threshold from position positionA on; returns the
// position behind.
int32 exportFlatLayer(enn_MlpNet& netA, int32 countA, const ebs_FloatArr& weightArrA,
                      int32 positionA) {
  enn_MlpLayer& layer = netA.addLayer();
  layer.outNodes(countA);
  layer.allocate();
  for (int32 j = 0; j < countA; ++j) {
    enn_MlpNode& node = layer.node(j);
    for (int32 i = 0; i < layer.inNodes(); ++i) node.weightArr()[i] = weightArrA[positionA++];
    node.threshold(weightArrA[positionA++]);
  }
  return positionA;
}

}  // namespace

enn_FastMlpNet::enn_FastMlpNet() : inNodesE(0), hiddenNodesE(0), outNodesE(0) {}

// The counts start at 0 before the assignment, which copies counts and weights through set and
// sizes the work arrays.
enn_FastMlpNet::enn_FastMlpNet(const enn_FastMlpNet& netA)
    : ert_RefCounter(), enn_Net(netA), inNodesE(0), hiddenNodesE(0), outNodesE(0) {
  *this = netA;
}

enn_FastMlpNet::enn_FastMlpNet(const enn_MlpNet& netA) : enn_FastMlpNet() { *this = netA; }

enn_FastMlpNet::enn_FastMlpNet(const ebs_Object& objectA) : enn_FastMlpNet() { *this = objectA; }

enn_FastMlpNet& enn_FastMlpNet::operator=(const enn_FastMlpNet& netA) {
  if (this != &netA) set(netA.inNodesE, netA.hiddenNodesE, netA.outNodesE, netA.weightArrE);
  return *this;
}

enn_FastMlpNet& enn_FastMlpNet::operator=(const enn_MlpNet& netA) {
  if (netA.layers() != 2) {
    throw ert_Error("%s: cannot copy from network with %i layers; exactly 2 layers are required",
                    kFromMlpNetFunction, netA.layers());
  }
  const enn_MlpLayer& hidden = netA.layer(0);
  const enn_MlpLayer& output = netA.layer(1);
  int32 in = netA.inNodes();
  int32 hiddenCount = hidden.outNodes();
  int32 outCount = output.outNodes();
  // Every check comes before set, so a refused network leaves this object unchanged.
  if (hidden.inNodes() != in || output.inNodes() != hiddenCount) {
    throw ert_Error(
        "%s: layer input counts %i and %i do not follow the network's input count %i and the "
        "hidden layer's output count %i",
        kFromMlpNetFunction, hidden.inNodes(), output.inNodes(), in, hiddenCount);
  }
  hidden.randomizePrenatal();
  output.randomizePrenatal();
  // Each node must hold exactly the layer's input count of weights, because appendFlatLayer copies
  // that many from every node.
  for (int32 k = 0; k < 2; ++k) {
    const enn_MlpLayer& layer = netA.layer(k);
    for (int32 j = 0; j < layer.nodes(); ++j) {
      if (layer.node(j).inNodes() != layer.inNodes()) {
        throw ert_Error("%s: node %i of layer %i has %i weights for %i inputs", kFromMlpNetFunction,
                        j, k, layer.node(j).inNodes(), layer.inNodes());
      }
    }
  }
  int64 count = flatWeightCount(in, hiddenCount, outCount);
  // Array sizes and positions are int32, so more than 2^31 − 1 weights cannot be laid out.
  if (count > 0x7FFFFFFF) {
    throw ert_Error("%s: %lli weights exceed an array", kFromMlpNetFunction,
                    static_cast<long long>(count));
  }
  ebs_FloatArr weights;
  weights.size(static_cast<int32>(count), false);
  // The hidden block goes in from index 0, and the output block starts at the returned position,
  // H·(I+1).
  int32 position = appendFlatLayer(hidden, in, weights, 0);
  appendFlatLayer(output, hiddenCount, weights, position);
  set(in, hiddenCount, outCount, weights);
  return *this;
}

ebs_Object& enn_FastMlpNet::operator=(const ebs_Object& objectA) {
  // Tried first so that a perceptron is converted; any other class goes to ebs_assignAs with this
  // class's row.
  if (const enn_MlpNet* mlpNet = ebs_objectAs<enn_MlpNet>(objectA, mlpNetRow())) {
    return *this = *mlpNet;
  }
  return ebs_assignAs(*this, objectA, fastMlpNetRow(),
                      "ebs_Object& enn_FastMlpNet::operator=( const ebs_Object& objectA )");
}

const ebs_ClassId& enn_FastMlpNet::pid() const { return fastMlpNetRow(); }

esm_OutStream& enn_FastMlpNet::write(esm_OutStream& outA) const {
  enn_Net::write(outA);
  enn_writeVersion(outA, "enn_FastMlpNet version = ", kFastMlpNetVersion);
  if (outA.ascii()) outA.write('\n');
  ebs_writeField(outA, "in nodes =     ", inNodesE);
  ebs_writeField(outA, "hidden nodes = ", hiddenNodesE);
  ebs_writeField(outA, "out nodes =    ", outNodesE);
  ebs_writeField(outA, "weight arr =   ", weightArrE);
  return outA;
}

esm_InStream& enn_FastMlpNet::read(esm_InStream& inA) {
  ebs_ClassId header;
  // The header is only peeked, so whichever read follows still sees the record from its start.
  header.peek(inA);
  if (header.is(mlpNetRow())) {
    enn_MlpNet mlpNet;
    mlpNet.read(inA);
    *this = mlpNet;
    return inA;
  }
  if (!header.is(fastMlpNetRow())) {
    throw ert_Error(
        "esm_InStream& enn_FastMlpNet::read( esm_InStream& inA ): cannot read object '%s'",
        header.name());
  }
  // The fields are read into locals and checked against each other before set, so counts and array
  // length always agree; counts 3, 2, 1 require exactly 11 weights.
  enn_Net::read(inA);
  enn_readVersion(inA, "enn_FastMlpNet version =", kFastMlpNetVersion, fastMlpNetRow());
  int32 in = 0;
  int32 hiddenCount = 0;
  int32 outCount = 0;
  ebs_FloatArr weights;
  ebs_readField(inA, "in nodes =", in);
  ebs_readField(inA, "hidden nodes =", hiddenCount);
  ebs_readField(inA, "out nodes =", outCount);
  ebs_readField(inA, "weight arr =", weights);
  if (in < 0 || hiddenCount < 0 || outCount < 0 ||
      weights.size() != flatWeightCount(in, hiddenCount, outCount)) {
    inA.parseError(
        "esm_InStream& enn_FastMlpNet::read( esm_InStream& inA ):\n%i weights for in nodes = %i, "
        "hidden nodes = %i, out nodes = %i",
        weights.size(), in, hiddenCount, outCount);
  }
  set(in, hiddenCount, outCount, weights);
  return inA;
}

// The work arrays are released too, so no buffer sized for the old counts remains.
void enn_FastMlpNet::free() {
  inNodesE = 0;
  hiddenNodesE = 0;
  outNodesE = 0;
  weightArrE.free();
  hiddenArrE.free();
  outArrE.free();
}

void enn_FastMlpNet::set(int32 inNodesA, int32 hiddenNodesA, int32 outNodesA,
                         const ebs_FloatArr& weightArrA) {
  inNodesE = inNodesA;
  hiddenNodesE = hiddenNodesA;
  outNodesE = outNodesA;
  weightArrE = weightArrA;
  // One work slot per hidden and per output node; recall writes the layer outputs here.
  hiddenArrE.size(hiddenNodesA, false);
  outArrE.size(outNodesA, false);
}

void enn_FastMlpNet::exportIt(enn_MlpNet& mlpNetA) const {
  mlpNetA.free();
  mlpNetA.inNodes(inNodesE);
  int32 position = exportFlatLayer(mlpNetA, hiddenNodesE, weightArrE, 0);
  exportFlatLayer(mlpNetA, outNodesE, weightArrE, position);
}

const ebs_FloatArr& enn_FastMlpNet::recall(const ebs_Object& inObjA) const {
  const char* function =
      "const ebs_FloatArr& enn_FastMlpNet::recall( const ebs_Object& inObjA ) const";
  const ebs_FloatArr* in = ebs_objectAs<ebs_FloatArr>(inObjA, floatArrRow());
  if (in == nullptr) {
    throw ert_Error("%s: inObjA '%s' must be ebs_FloatArr", function, inObjA.pid().name());
  }
  if (in->size() < inNodesE) {
    throw ert_Error("%s: size inObjA '%i' is smaller than in nodes '%i'", function, in->size(),
                    inNodesE);
  }
  const float* weights = weightArrE.arrPtr();
  enn_processLayer(in->arrPtr(), weights, hiddenArrE.arrPtr(), inNodesE, hiddenNodesE);
  // The output weights start behind H hidden nodes of I + 1 values each, for I = 3, H = 2 at index
  // 8; int64 keeps the product from overflowing.
  int64 outputBlock = static_cast<int64>(hiddenNodesE) * (static_cast<int64>(inNodesE) + 1);
  enn_processLayer(hiddenArrE.arrPtr(), weights + outputBlock, outArrE.arrPtr(), hiddenNodesE,
                   outNodesE);
  // The reference points to this object's work array, so the next recall overwrites these values.
  return outArrE;
}

const ebs_FloatArr& enn_FastMlpNet::learn(const ebs_Object&, const ebs_FloatArr&,
                                          const enn_LearnParam&) {
  throw ert_Error(
      "enn_FastMlpNet::learn( const ebs_Object& inObjA const ebs_FloatArr& refArrA, const "
      "enn_LearnParam& learnParamA )this network cannot be trained");
}

float enn_FastMlpNet::learn(const ebs_Object&, float, const enn_LearnParam&) {
  throw ert_Error(
      "enn_FastMlpNet::learn( const ebs_Object& inObjA float refActivityA, const enn_LearnParam& "
      "learnParamA ): this network cannot be trained");
}

void enn_FastMlpNet::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const {
  // Each call converts to a temporary perceptron and paints that.
  enn_MlpNet(*this).paint(graphicsA, xA, yA);
}

void enn_FastMlpNet::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
                           int32 heightA) const {
  enn_MlpNet(*this).paint(graphicsA, xA, yA, widthA, heightA);
}

float* enn_processLayer(const float* inA, const float* weightA, float* outA, int32 nA,
                        int32 countA) {
  const float* weight = weightA;
  for (int32 k = 0; k < countA; ++k) {
    float sum = 0.0f;
    // The sum runs in float in index order, and the fast logistic is fixed to the bit, so a change
    // of order or precision changes the outputs.
    for (int32 i = 0; i < nA; ++i) sum = sum + inA[i] * weight[i];
    outA[k] = enn_fastFermi(sum - weight[nA]);
    // Moves past this node's nA weights and its threshold; for nA = 2, node 0 uses indices 0 to 2
    // and node 1 starts at 3.
    weight += nA + 1;
  }
  return outA;
}
