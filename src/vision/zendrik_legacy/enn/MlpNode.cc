/*
 * Implements a single logistic neuron with one weight per input and a threshold. Its output is
 * enn_fastFermi of the dot product minus the threshold. activity stores its result in
 * lastActivityE, and gradient reads that value, so adapt must follow activity on the same input.
 * adapt turns the error into a gradient, optionally adds weight × gradient into the caller's error
 * array, and then step applies learn factor, decay and momentum, keeping the momentum memory in
 * stepArrE and thresholdStepE. randomize fills the weights from a 16-bit shift register and clears
 * the threshold and momentum. paint draws the weights and the threshold as bars.
 */
#include "vision/zendrik_legacy/enn/MlpNode.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/InnerProduct.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egr/Graphics.h"
#include "vision/zendrik_legacy/enn/ClassRows.h"
#include "vision/zendrik_legacy/enn/FastFermi.h"
#include "vision/zendrik_legacy/enn/LearnParam.h"
#include "vision/zendrik_legacy/enn/Training.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"

namespace {

// Records of version 100 or below carry an activator kind that read skips.
constexpr int32 kMlpNodeVersion = 101;

// One step of the node's 16-bit shift register: the parity of bits 15, 4, 1
// and 0 enters at bit 15.
uint16 shiftRegister(uint16 valueA) {
  uint32 r = valueA;
  // Each call advances 16 shifts, so consecutive outputs are 16 register steps apart.
  for (int32 step = 0; step < 16; ++step) {
    // The parity is 1 when an odd number of the tapped bits are set. A register holding 0 would
    // stay 0 forever.
    uint32 feedback = __builtin_parity(r & 0x8013u);
    r = ((feedback << 15) | (r >> 1)) & 0xFFFFu;
  }
  return static_cast<uint16>(r);
}

// The top of a bar of valueA: middleA − (int)(valueA · h), clamped to
// [y, y + h]; in 64 bits, so that no value overflows.
int32 barTop(int32 middleA, float valueA, int32 yA, int32 heightA) {
  // The product is truncated toward zero, and positive values give bars reaching upward from
  // middleA.
  int64 top = static_cast<int64>(middleA) - ebs_truncToInt32(valueA * static_cast<float>(heightA));
  int64 bottom = static_cast<int64>(yA) + heightA;
  if (top < yA) top = yA;
  if (top > bottom) top = bottom;
  return static_cast<int32>(top);
}

}  // namespace

// Zero is mapped to 1 because the register cannot leave 0.
uint16 enn_random(uint16 valueA) { return shiftRegister(valueA == 0 ? 1 : valueA); }

enn_MlpNode::enn_MlpNode() : thresholdE(0.0f), thresholdStepE(0.0f), lastActivityE(0.0f) {}

// The copy starts with no momentum memory and a last activity of 0. Only the weights and the
// threshold are copied.
enn_MlpNode::enn_MlpNode(const enn_MlpNode& nodeA)
    : ert_RefCounter(),
      enn_Node(nodeA),
      weightArrE(nodeA.weightArrE),
      thresholdE(nodeA.thresholdE),
      thresholdStepE(0.0f),
      lastActivityE(0.0f) {}

// The node keeps its own momentum memory and last activity, which may belong to a different number
// of weights. step detects that mismatch by size.
enn_MlpNode& enn_MlpNode::operator=(const enn_MlpNode& nodeA) {
  weightArrE = nodeA.weightArrE;
  thresholdE = nodeA.thresholdE;
  return *this;
}

ebs_Object& enn_MlpNode::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, mlpNodeRow(),
                      "ebs_Object& enn_MlpNode::operator=( const ebs_Object& objectA )");
}

const ebs_ClassId& enn_MlpNode::pid() const { return mlpNodeRow(); }

esm_OutStream& enn_MlpNode::write(esm_OutStream& outA) const {
  enn_Node::write(outA);
  ebs_version(outA, mlpNodeRow(), kMlpNodeVersion, true);
  ebs_writeField(outA, "threshold =      ", thresholdE);
  ebs_writeField(outA, "weight arr =     ", weightArrE);
  return outA;
}

esm_InStream& enn_MlpNode::read(esm_InStream& inA) {
  enn_Node::read(inA);
  int32 version = ebs_version(inA, mlpNodeRow(), kMlpNodeVersion, true);
  if (version <= 100) enn_skipActivatorType(inA);
  ebs_readField(inA, "threshold =", thresholdE);
  ebs_readField(inA, "weight arr =", weightArrE);
  return inA;
}

void enn_MlpNode::inNodes(int32 inNodesA) {
  // Keeping the same count keeps the weights. Any change zeros all of them, including those that
  // would still fit.
  if (inNodesA == weightArrE.size()) return;
  weightArrE.size(inNodesA, false);
  weightArrE.init(0.0f);
}

float enn_MlpNode::activity(const ebs_FloatArr& inArrA) const {
  checkLength(inArrA, "float enn_MlpNode::activity( const ebs_FloatArr& inArrA ) const", "inArrA");
  // The sum runs over the weight count only, so extra input entries are ignored.
  float sum = ebs_dotProduct_uSSE(inArrA.arrPtr(), weightArrE.arrPtr(), weightArrE.size());
  // The stored activity is what gradient uses in the following adapt.
  lastActivityE = enn_fastFermi(sum - thresholdE);
  return lastActivityE;
}

float enn_MlpNode::activity(const ebs_Object& inObjA) const {
  return activity(
      enn_inputArr(inObjA, "float enn_MlpNode::activity( const ebs_Object& inObjA ) const"));
}

void enn_MlpNode::adapt(const ebs_FloatArr& inArrA, float bpA, const enn_MlpLearnParam& learnParamA,
                        ebs_FloatArr& bpOutA) {
  const char* function =
      "void enn_MlpNode::adapt( const ebs_FloatArr& inArrA, float bpA, const enn_MlpLearnParam& "
      "learnParamA, ebs_FloatArr& bpOutA )";
  checkLength(inArrA, function, "inArrA");
  checkLength(bpOutA, function, "bpOutA");
  float g = gradient(bpA);
  // The error is added into the array rather than stored, so nodes of one layer accumulate into
  // it. It uses the weights before step changes them.
  for (int32 i = 0; i < weightArrE.size(); ++i) bpOutA[i] = bpOutA[i] + weightArrE[i] * g;
  step(inArrA, g, learnParamA);
}

void enn_MlpNode::adapt(const ebs_FloatArr& inArrA, float bpA,
                        const enn_MlpLearnParam& learnParamA) {
  checkLength(inArrA,
              "void enn_MlpNode::adapt( const ebs_FloatArr& inArrA, float bpA, const "
              "enn_MlpLearnParam& learnParamA )",
              "inArrA");
  step(inArrA, gradient(bpA), learnParamA);
}

void enn_MlpNode::checkLength(const ebs_FloatArr& arrA, const char* functionA,
                              const char* nameA) const {
  if (arrA.size() >= weightArrE.size()) return;
  throw ert_Error("%s:\n%s.size() '%i' is smaller than the number of weights '%i'", functionA,
                  nameA, arrA.size(), weightArrE.size());
}

// This is the logistic derivative a·(1 − a) times the error, computed in double. For example, a =
// 0.8 and an error of 0.2 give 0.2 · 0.8 · 0.2 = 0.032.
float enn_MlpNode::gradient(float bpA) const {
  float a = lastActivityE;
  return static_cast<float>((1.0 - a) * (bpA * a));
}

void enn_MlpNode::step(const ebs_FloatArr& inArrA, float gradientA,
                       const enn_MlpLearnParam& learnParamA) {
  int32 size = weightArrE.size();
  // Each weight's own change is input × s.
  float s = learnParamA.learnFactor() * gradientA;
  float decay = learnParamA.decayFactor();
  float momentum = learnParamA.momentumFactor();
  if (momentum != 0.0f) {
    // The memory of another number of weights (the weights were replaced
    // since) starts afresh.
    if (stepArrE.size() != size) {
      stepArrE.size(size, false);
      stepArrE.init(0.0f);
      thresholdStepE = 0.0f;
    }
    for (int32 i = 0; i < size; ++i) {
      float u = inArrA[i] * s;
      float w = weightArrE[i];
      float change =
          decay != 0.0f ? momentum * stepArrE[i] + (u - decay * w) : momentum * stepArrE[i] + u;
      weightArrE[i] = change + w;
      // Only u is remembered, not the whole change, so momentum reaches back one step.
      stepArrE[i] = u;
    }
    float change = momentum * thresholdStepE + s;
    // The threshold is subtracted in activity, so it moves against s, and decay also pulls it
    // toward zero.
    thresholdE = decay != 0.0f ? thresholdE - (decay * thresholdE + change) : thresholdE - change;
    thresholdStepE = s;
    return;
  }
  for (int32 i = 0; i < size; ++i) {
    float u = inArrA[i] * s;
    float w = weightArrE[i];
    weightArrE[i] = decay != 0.0f ? (u - decay * w) + w : u + w;
  }
  thresholdE = decay != 0.0f ? thresholdE - (decay * thresholdE + s) : thresholdE - s;
}

float enn_MlpNode::learn(const ebs_Object& inObjA, float refActivityA,
                         const enn_LearnParam& learnParamA) {
  const ebs_FloatArr& in =
      enn_inputArr(inObjA,
                   "float enn_MlpNode::learn( const ebs_Object& inObjA, float refActivityA, const "
                   "enn_LearnParam& learnParamA )");
  // The general learn parameter is turned into an enn_MlpLearnParam before adapting.
  enn_MlpLearnParam param(learnParamA);
  float output = activity(in);
  adapt(in, refActivityA - output, param);
  return output;
}

float enn_MlpNode::batchLearn(const ebs_Object& inObjA, const ebs_FloatArr& refActivityArrA,
                              const ebs_FloatArr& weightArrA, const ebs_Object& learnParamA) {
  return enn_batchLearnSingle(*this, inObjA, refActivityArrA, weightArrA, learnParamA,
                              "float enn_MlpNode::batchLearn( const ebs_Object& inObjA, const "
                              "ebs_FloatArr& refActivityArrA, const ebs_FloatArr& weightArrA, "
                              "const ebs_Object& learnParamA )");
}

int32 enn_MlpNode::randomize(int32 seedA) {
  int32 seed = seedA;
  for (int32 i = 0; i < weightArrE.size(); ++i) {
    // Only the low 16 bits of the seed are used. Values 0 and 1 both start the register at 1.
    uint16 r = static_cast<uint16>(seed & 0xFFFF);
    r = shiftRegister(r < 2 ? 1 : r);
    // The mapping takes r from [0, 65535] to [−1, 1). For example, r = 49152 gives (49152 − 32768)
    // / 32768 = 0.5.
    weightArrE[i] = static_cast<float>((static_cast<int32>(r) - 32768) * (1.0 / 32768.0));
    // The last register value becomes the returned seed, so the next node continues the sequence.
    seed = r;
  }
  thresholdE = 0.0f;
  thresholdStepE = 0.0f;
  // Freeing the memory makes the next momentum step start from zeros.
  stepArrE.free();
  return seed;
}

const ebs_FloatArr& enn_MlpNode::floatArr(const ebs_Object& setA, int32 indexA) const {
  return enn_sample(setA, indexA);
}

void enn_MlpNode::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const {
  paint(graphicsA, xA, yA, 128, 128);
}

void enn_MlpNode::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
                        int32 heightA) const {
  // Scales of 0 select normalized weights and a threshold scale of 0.1.
  paint(graphicsA, xA, yA, widthA, heightA, 0.0f, 0.0f);
}

void enn_MlpNode::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
                        int32 heightA, float weightScaleA, float thresholdScaleA) const {
  ets_FloatVec bars;
  static_cast<ebs_FloatArr&>(bars) = weightArrE;
  if (weightScaleA == 0.0f) {
    bars.normalize();
  } else {
    bars *= weightScaleA;
  }
  egr_GraphicsPtr graphics;
  // The bars are drawn through a clone, so colour changes do not touch the caller's graphics.
  graphics = graphicsA.clone();
  graphics->color(255, 255, 255);
  graphicsA.drawRect(xA, yA, widthA, heightA);
  graphicsA.drawRect(xA + 1, yA + 1, widthA - 2, heightA - 2);
  int32 middle = yA + ebs_truncToInt32(0.5 * heightA);
  graphicsA.drawLine(xA, middle, xA + widthA, middle);
  int32 count = bars.size();
  // The width holds count + 1 slots, one per weight plus one for the threshold. For example, a
  // width of 106 with 4 weights gives a spacing of 20 and bars 15 wide.
  float spacing = static_cast<float>(widthA - 6) / static_cast<float>(count + 1);
  int32 barWidth = ebs_truncToInt32(0.75f * spacing);
  if (barWidth == 0) barWidth = 1;
  auto drawBar = [&](int32 indexA, float valueA) {
    int32 top = barTop(middle, valueA, yA, heightA);
    int32 left =
        ebs_truncToInt32(static_cast<float>(indexA) * spacing + static_cast<float>(xA + 4));
    // Each bar is filled with vertical lines between its top and the middle line.
    for (int32 k = 0; k < barWidth; ++k) graphics->drawLine(left + k, top, left + k, middle);
  };
  graphics->color(0, 255, 0);
  for (int32 i = 0; i < count; ++i) drawBar(i, bars[i]);
  graphics->color(255, 0, 0);
  float scale = thresholdScaleA == 0.0f ? 0.1f : thresholdScaleA;
  // The threshold bar takes the slot after the last weight.
  drawBar(count, scale * thresholdE);
}
