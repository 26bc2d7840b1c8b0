/*
 * Implements the multilayer perceptron as a list of enn_MlpLayer objects in which each layer's
 * input count should equal the previous layer's output count. appendLayer enforces that when
 * layers are added through the network. recall passes the input front to back, and each layer's
 * own output array becomes the next layer's input. adapt walks back to front, giving each layer
 * the outputs stored in the layer before it at the last recall, together with the errors returned
 * by the layer after it. learn chains a recall, the errors reference minus output, and an adapt.
 * batchLearn repeats learn over samples through enn_trainEpochs. Conversion from enn_FastMlpNet
 * goes through that class's exportIt.
 */
#include "vision/zendrik_legacy/enn/MlpNet.h"

#include "vision/zendrik_legacy/ebs/ObjectCollection.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egr/Graphics.h"
#include "vision/zendrik_legacy/enn/ClassRows.h"
#include "vision/zendrik_legacy/enn/FastMlpNet.h"
#include "vision/zendrik_legacy/enn/LearnParam.h"
#include "vision/zendrik_legacy/enn/Training.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"

namespace {

// Written as the network's version. Reading accepts records up to this version via ebs_version.
constexpr int32 kMlpNetVersion = 101;
// The fewest bytes a binary layer record takes (class header, version and
// three counts).
constexpr int64 kMinLayerRecordBytes = 22;

const char kRecallFunction[] =
    "const ebs_FloatArr& enn_MlpNet::recall( const ebs_Object& inObjA ) const";
const char kAdaptFunction[] =
    "enn_MlpNet::adapt( const ebs_FloatArr& inArrA, const ebs_FloatArr& bpArrA, const "
    "enn_LearnParam& learnParamA )";
const char kLearnArrFunction[] =
    "enn_MlpNet::learn( const ebs_Object& inObjA const ebs_FloatArr& refArrA, const "
    "enn_LearnParam& learnParamA )";
const char kLearnValueFunction[] =
    "enn_MlpNet::learn( const ebs_Object& inObjA float refActivityA, const enn_LearnParam& "
    "learnParamA )";
const char kRandomizeFunction[] = "int32 enn_MlpNet::randomize( int32 rValA )";

}  // namespace

enn_MlpNet::enn_MlpNet() : inNodesE(0) {}

// The fields are filled by operator=, so errArrE starts empty in the copy.
enn_MlpNet::enn_MlpNet(const enn_MlpNet& netA) : ert_RefCounter(), enn_Net(netA), inNodesE(0) {
  *this = netA;
}

enn_MlpNet::enn_MlpNet(const enn_FastMlpNet& netA) : inNodesE(0) { netA.exportIt(*this); }

enn_MlpNet& enn_MlpNet::operator=(const enn_MlpNet& netA) {
  if (this == &netA) return *this;
  inNodesE = netA.inNodesE;
  // Each layer is copied with its own copy semantics, so its back-propagated error array is not
  // carried over.
  layerListE = netA.layerListE;
  return *this;
}

enn_MlpNet& enn_MlpNet::operator=(const enn_FastMlpNet& netA) {
  netA.exportIt(*this);
  return *this;
}

ebs_Object& enn_MlpNet::operator=(const ebs_Object& objectA) {
  // The fast form is tested first because it needs a conversion rather than a copy. Any other
  // object goes through the ordinary same-class assignment.
  if (const enn_FastMlpNet* fast = ebs_objectAs<enn_FastMlpNet>(objectA, fastMlpNetRow())) {
    return *this = *fast;
  }
  return ebs_assignAs(*this, objectA, mlpNetRow(),
                      "ebs_Object& enn_MlpNet::operator=( const ebs_Object& objectA )");
}

const ebs_ClassId& enn_MlpNet::pid() const { return mlpNetRow(); }

esm_OutStream& enn_MlpNet::write(esm_OutStream& outA) const {
  enn_Net::write(outA);
  ebs_version(outA, mlpNetRow(), kMlpNetVersion, true);
  if (!outA.ascii()) {
    outA.write(inNodesE);
    outA.write(layers());
    // In binary form every layer writes its full record. A prenatal layer simply writes a node
    // count of 0.
    for (int32 i = 0; i < layers(); ++i) layer(i).write(outA);
    return outA;
  }
  outA.write("innodes = ");
  outA.write(inNodesE);
  for (int32 i = 0; i < layers(); ++i) {
    const enn_MlpLayer& current = layer(i);
    outA.write("\nlayer ");
    outA.write(i);
    outA.write(": ");
    // A prenatal layer is written in the short text form with only its output count. Reading
    // restores its input count from the chain through addLayer(out). For example, innodes = 10
    // followed by "prenatal 5 nodes" gives a first layer of 10 inputs and 5 outputs.
    if (current.prenatal()) {
      outA.write("prenatal ");
      outA.write(current.outNodes());
      outA.write(" nodes ");
    } else {
      current.write(outA);
    }
  }
  outA.write("\nend_of_list\n");
  return outA;
}

esm_InStream& enn_MlpNet::read(esm_InStream& inA) {
  const char* function = "esm_InStream& enn_MlpNet::read( esm_InStream& inA )";
  // Reading starts from an empty network, so the layers read below are appended after nothing and
  // the chain starts at the input count read here.
  free();
  enn_Net::read(inA);
  ebs_version(inA, mlpNetRow(), kMlpNetVersion, true);
  bool text = inA.ascii();
  if (text) inA.check("innodes =");
  int32 in = 0;
  inA.read(in);
  if (in < 0) throw ert_Error("%s:\nthe number of input nodes, %i, is negative", function, in);
  inNodesE = in;
  if (!text) {
    int32 count = 0;
    inA.read(count);
    // The layer count is checked against the minimal layer record size before any layer is
    // appended.
    esm_checkArrSize(inA, count, kMinLayerRecordBytes);
    // Binary layers are added directly, not through addLayer, so their counts come only from their
    // own records.
    for (int32 i = 0; i < count; ++i) layerListE.add().read(inA);
    return inA;
  }
  // The loop ends at end_of_list or when the stream closes. Each layer's label must carry the next
  // index, starting at 0.
  for (int32 i = 0; inA.open() && !inA.match("end_of_list"); ++i) {
    inA.check(ebs_sprintf("layer %i:", i).cStr());
    if (inA.take("prenatal")) {
      int32 out = 0;
      inA.read(out);
      inA.check("nodes");
      // The layer's own refusal would name its argument.
      if (out < 0) {
        throw ert_Error("%s:\nlayer %i: the number of nodes, %i, is negative", function, i, out);
      }
      addLayer(out);
    } else {
      // addLayer first sets the input count from the chain, and the layer's own record then
      // overwrites both counts.
      addLayer().read(inA);
    }
  }
  inA.check("end_of_list");
  return inA;
}

void enn_MlpNet::free() {
  layerListE.size(0);
  inNodesE = 0;
}

void enn_MlpNet::inNodes(int32 inNodesA) {
  if (inNodesA == inNodesE) return;
  // Only the first layer follows the new count. Later layers keep theirs. Without layers, any
  // value, including 0 or a negative one, is stored unchecked.
  if (layers() > 0) layer(0).inNodes(inNodesA);
  inNodesE = inNodesA;
}

// The network's output count is the last layer's; with no layers the result is 0.
int32 enn_MlpNet::outNodes() const { return layers() == 0 ? 0 : layer(layers() - 1).outNodes(); }

int32 enn_MlpNet::outNodes(int32 layerA) const {
  return layerA >= 0 && layerA < layers() ? layer(layerA).outNodes() : 0;
}

enn_MlpLayer& enn_MlpNet::layer(int32 indexA) {
  ebs_checkPosition(indexA, layers(), "enn_MlpLayer& enn_MlpNet::layer( int32 indexA )");
  return layerListE[indexA];
}

const enn_MlpLayer& enn_MlpNet::layer(int32 indexA) const {
  ebs_checkPosition(indexA, layers(),
                    "const enn_MlpLayer& enn_MlpNet::layer( int32 indexA ) const");
  return layerListE[indexA];
}

int32 enn_MlpNet::nextInNodes() const {
  // For an empty network this is the network's input count; otherwise it is the last layer's
  // output count.
  return layers() == 0 ? inNodesE : layer(layers() - 1).outNodes();
}

enn_MlpLayer& enn_MlpNet::appendLayer(const enn_MlpLayer& layerA) {
  // The layer is copied so the caller's layer stays untouched. If the chain gives a different
  // input count, inNodes drops the copy's nodes. For example, a trained 8-input layer appended
  // after a 5-output layer arrives with 5 inputs and no nodes.
  enn_MlpLayer added(layerA);
  added.inNodes(nextInNodes());
  return layerListE.add(added);
}

enn_MlpLayer& enn_MlpNet::addLayer() { return appendLayer(enn_MlpLayer()); }

enn_MlpLayer& enn_MlpNet::addLayer(int32 outNodesA) {
  enn_MlpLayer added;
  // An output count of 0 passes, because a new layer's count already is 0 and outNodes returns
  // early. Negative values are refused.
  added.outNodes(outNodesA);
  return appendLayer(added);
}

enn_MlpLayer& enn_MlpNet::addLayer(const enn_MlpLayer& layerA) { return appendLayer(layerA); }

void enn_MlpNet::addNet(const enn_MlpNet& netA) {
  int32 count = netA.layers();
  // Layers are appended as they are, without adjusting their input counts to this network's last
  // output count.
  for (int32 i = 0; i < count; ++i) layerListE.add(netA.layer(i));
}

void enn_MlpNet::reset() {
  for (int32 i = 0; i < layers(); ++i) layer(i).reset();
}

int32 enn_MlpNet::randomize(int32 seedA) {
  if (layers() == 0) throw ert_Error("%s: network has no layers", kRandomizeFunction);
  if (outNodes() == 0)
    throw ert_Error("%s: network has no output nodes specified", kRandomizeFunction);
  if (inNodes() == 0)
    throw ert_Error("%s: network has no input nodes specified", kRandomizeFunction);
  int32 seed = seedA;
  // Each layer allocates its nodes if needed. Seeds chain across all layers, so one starting seed
  // fixes every weight.
  for (int32 i = 0; i < layers(); ++i) seed = layer(i).randomize(seed);
  return seed;
}

const ebs_FloatArr& enn_MlpNet::recall(const ebs_Object& inObjA) const {
  if (layers() == 0) throw ert_Error("%s: network has no layers", kRecallFunction);
  if (outNodes() == 0) {
    throw ert_Error("%s: network no output nodes specified (probalby untrained)", kRecallFunction);
  }
  const ebs_FloatArr* in = ebs_objectAs<ebs_FloatArr>(inObjA, floatArrRow());
  if (in == nullptr) {
    throw ert_Error("%s: inObjA '%s' mut be ebs_FloatArr", kRecallFunction, inObjA.pid().name());
  }
  // The first recall on a network with input count 0 takes the count from the input, and that
  // count also reaches the first layer.
  if (inNodesE == 0) const_cast<enn_MlpNet*>(this)->inNodes(in->size());
  const ebs_FloatArr* values = in;
  // Each layer returns a reference to its own outArrE. The result therefore stays valid only until
  // the last layer's next recall.
  for (int32 i = 0; i < layers(); ++i) values = &layer(i).recall(*values);
  return *values;
}

const ebs_FloatArr& enn_MlpNet::adapt(const ebs_FloatArr& inArrA, const ebs_FloatArr& bpArrA,
                                      const enn_LearnParam& learnParamA) {
  // The error count must equal the output count exactly, although layers alone would accept more
  // entries.
  if (bpArrA.size() != outNodes()) {
    throw ert_Error("%s: bpArrA.size() = '%i' differs from the number of output nodes '%i'",
                    kAdaptFunction, bpArrA.size(), outNodes());
  }
  const enn_MlpLearnParam* param = ebs_objectAs<enn_MlpLearnParam>(learnParamA, mlpLearnParamRow());
  if (param == nullptr) {
    throw ert_Error("%s: learnParamA '%s' is of wrong type", kAdaptFunction,
                    learnParamA.pid().name());
  }
  if (layers() == 0) throw ert_Error("%s: network has no layers", kAdaptFunction);
  const ebs_FloatArr* errors = &bpArrA;
  // For three layers this gives: errors into layer 2 with layer 1's outputs, its returned errors
  // into layer 1 with layer 0's outputs, then layer 0 with inArrA. Layer outputs are those of the
  // last recall.
  for (int32 k = layers() - 1; k >= 1; --k) {
    errors = &layer(k).adapt(layer(k - 1).outArr(), *errors, *param);
  }
  return layer(0).adapt(inArrA, *errors, *param);
}

const ebs_FloatArr& enn_MlpNet::adapt(const ebs_FloatArr& inArrA, float bpValueA,
                                      const enn_LearnParam& learnParamA) {
  if (outNodes() != 1) {
    throw ert_Error(
        "enn_MlpNet::adapt( const ebs_FloatArr& inArrA, float bpValueA, const enn_LearnParam& "
        "learnParamA ): number of output nodes '%i' is not 1",
        outNodes());
  }
  // errArrE is reused as one-element storage so the array overload can be called.
  errArrE.size(1, false);
  errArrE[0] = bpValueA;
  return adapt(inArrA, errArrE, learnParamA);
}

const ebs_FloatArr& enn_MlpNet::learn(const ebs_Object& inObjA, const ebs_FloatArr& refArrA,
                                      const enn_LearnParam& learnParamA) {
  const ebs_FloatArr* in = ebs_objectAs<ebs_FloatArr>(inObjA, floatArrRow());
  if (in == nullptr) {
    throw ert_Error("%sinObjA '%s' mut be ebs_FloatArr", kLearnArrFunction, inObjA.pid().name());
  }
  // An untrained last layer takes its output count from the length of the reference.
  if (layers() > 0 && outNodes() == 0) layer(layers() - 1).outNodes(refArrA.size());
  // These outputs belong to the last layer. adapt leaves outArrE alone, so they are still the
  // pre-step values when returned.
  const ebs_FloatArr& outputs = recall(*in);
  if (outputs.size() != refArrA.size()) {
    throw ert_Error("%srefArrA.size() = '%i' differs from number of output nodes %i",
                    kLearnArrFunction, refArrA.size(), outputs.size());
  }
  errArrE.size(outputs.size(), false);
  // The error is reference minus output. For example, a reference of 1 and an output of 0.8 give
  // 0.2.
  for (int32 j = 0; j < outputs.size(); ++j) errArrE[j] = refArrA[j] - outputs[j];
  adapt(*in, errArrE, learnParamA);
  return outputs;
}

float enn_MlpNet::learn(const ebs_Object& inObjA, float refActivityA,
                        const enn_LearnParam& learnParamA) {
  if (outNodes() != 1) {
    throw ert_Error("%s: number of output nodes '%i' is not 1", kLearnValueFunction, outNodes());
  }
  const ebs_FloatArr* in = ebs_objectAs<ebs_FloatArr>(inObjA, floatArrRow());
  if (in == nullptr) {
    throw ert_Error("%sinObjA '%s' mut be ebs_FloatArr", kLearnValueFunction, inObjA.pid().name());
  }
  float output = activity(*in);
  // The single error, reference minus output, goes through the scalar adapt, which repeats the
  // one-output check.
  adapt(*in, refActivityA - output, learnParamA);
  return output;
}

float enn_MlpNet::batchLearn(const ebs_Object& inObjA, const ebs_FloatArrArr& refArrArrA,
                             const ebs_FloatArr& weightArrA, const ebs_Object& learnParamA) {
  enn_checkSamples(inObjA, refArrArrA.size(), weightArrA.size(),
                   "float enn_MlpNet::batchLearn( const ebs_Object& inObjA, const ebs_FloatArrArr& "
                   "refArrArrA, const ebs_FloatArr& weightArrA, const ebs_Object& learnParamA )");
  // The lambda trains on sample indexA and returns that sample's squared error. For example,
  // reference (1, 0) and output (0.8, 0.1) give 0.04 + 0.01 = 0.05.
  return enn_trainEpochs(
      weightArrA, learnParamA, [&](int32 indexA, const enn_MlpLearnParam& paramA) {
        const ebs_FloatArr& reference = refArrArrA[indexA];
        const ebs_FloatArr& y = learn(enn_sample(inObjA, indexA), reference, paramA);
        float d = 0.0f;
        for (int32 j = 0; j < reference.size(); ++j) {
          d = d + (reference[j] - y[j]) * (reference[j] - y[j]);
        }
        return d;
      });
}

float enn_MlpNet::batchLearn(const ebs_Object& inObjA, const ebs_FloatArr& refActivityArrA,
                             const ebs_FloatArr& weightArrA, const ebs_Object& learnParamA) {
  return enn_batchLearnSingle(*this, inObjA, refActivityArrA, weightArrA, learnParamA,
                              "float enn_MlpNet::batchLearn( const ebs_Object& inObjA, const "
                              "ebs_FloatArr& refActivityArrA, const ebs_FloatArr& weightArrA, "
                              "const ebs_Object& learnParamA )");
}

const ebs_FloatArr& enn_MlpNet::floatArr(const ebs_Object& setA, int32 indexA) const {
  return enn_sample(setA, indexA);
}

void enn_MlpNet::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const {
  paint(graphicsA, xA, yA, graphicsA.width() - xA, graphicsA.height() - yA);
}

void enn_MlpNet::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
                       int32 heightA) const {
  if (layers() == 0) return;
  // Integer division can leave a strip unused. For example, a height of 100 over 3 layers gives
  // rows of 33 and leaves 1 pixel at the bottom.
  int32 rowHeight = heightA / layers();
  for (int32 k = 0; k < layers(); ++k) {
    layer(k).paint(graphicsA, xA, yA + k * rowHeight, widthA, rowHeight);
  }
}
