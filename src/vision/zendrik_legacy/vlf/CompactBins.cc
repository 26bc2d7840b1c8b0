/*
 * Shared encoding for the learned bins of the compact cascade items. vlf_quantiseActivations turns
 * sixteen float activations into signed bytes plus one shift, and vlf_BinnedItem maps a response
 * through fifteen byte thresholds to one of sixteen bins and scales that bin's activation. The
 * place, activation and bin writers each have a reader that checks or reads the same fields in the
 * same order; in text mode they add labels and commas, and in binary mode they write only the
 * values.
 */
#include "vision/zendrik_legacy/vlf/CompactBins.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/FloatConv.h"

// valuesA is only read; actArrA must hold sixteen bytes.
void vlf_quantiseActivations(const ebs_FloatArr& valuesA, int8* actArrA, uint8& actShiftA,
                             const char* functionA) {
  if (valuesA.size() != 16) {
    throw ert_Error("%s:\nactArrA.size() = %i must be 16", functionA, valuesA.size());
  }
  float largest = valuesA[0];
  float smallest = valuesA[0];
  for (int32 i = 1; i < 16; ++i) {
    if (valuesA[i] > largest) largest = valuesA[i];
    if (valuesA[i] < smallest) smallest = valuesA[i];
  }
  // m is the largest magnitude on either side of zero.
  float m = largest > -smallest ? largest : -smallest;
  int32 k = 17;
  // This picks the smallest power of two that pushes m above 63, which keeps the scaled values
  // within int8 for k of 1 or more. For example, m = 1.0 first passes at k = 6 (64 > 63), giving
  // act shift 10 and an activation of 64 for the value 1.0. When m is 0 no candidate passes, k
  // stays 17, and 16 - 17 wraps to act shift 255.
  for (int32 candidate = 0; candidate <= 16; ++candidate) {
    if (static_cast<float>(1 << candidate) * m > 63.0f) {
      k = candidate;
      break;
    }
  }
  actShiftA = static_cast<uint8>(16 - k);
  float scale = std::ldexp(1.0f, k);
  for (int32 i = 0; i < 16; ++i) {
    // With shift 10, contribution later returns 64 << 10 = 65536, times 2^-16 = 1.0, which
    // recovers the original value.
    actArrA[i] = static_cast<int8>(ebs_roundEvenToInt32(valuesA[i] * scale));
  }
}

namespace {

// In text mode a comma goes before every element but the first, and readBinList checks commas in
// exactly the same places.
template <class T>
void writeBinList(esm_OutStream& outA, const T* valuesA, int32 countA) {
  for (int32 i = 0; i < countA; ++i) {
    if (outA.ascii() && i > 0) outA.write(",");
    outA.write(valuesA[i]);
  }
}

template <class T>
void readBinList(esm_InStream& inA, T* valuesA, int32 countA) {
  for (int32 i = 0; i < countA; ++i) {
    if (inA.ascii() && i > 0) inA.check(",");
    inA.read(valuesA[i]);
  }
}

}  // namespace

void vlf_writePlace(esm_OutStream& outA, uint8 xA, uint8 yA, uint8 wA, uint8 hA) {
  bool text = outA.ascii();
  if (text) outA.write("x = ");
  outA.write(xA);
  if (text) outA.write(" y = ");
  outA.write(yA);
  if (text) outA.write(" w = ");
  outA.write(wA);
  if (text) outA.write(" h = ");
  outA.write(hA);
}

void vlf_readPlace(esm_InStream& inA, uint8& xA, uint8& yA, uint8& wA, uint8& hA) {
  ebs_readField(inA, "x =", xA);
  ebs_readField(inA, "y =", yA);
  ebs_readField(inA, "w =", wA);
  ebs_readField(inA, "h =", hA);
}

void vlf_writeActivations(esm_OutStream& outA, const int8* actArrA) {
  writeBinList(outA, actArrA, 16);
}

void vlf_readActivations(esm_InStream& inA, int8* actArrA) { readBinList(inA, actArrA, 16); }

void vlf_BinnedItem::clearBins() {
  argWeightE = 0.0f;
  argOffsetE = 0.0f;
  actShiftE = 0;
  for (uint8& thr : thrArrE) thr = 0;
  for (int8& act : actArrE) act = 0;
}

// The result equals the number of thresholds at or below v, provided the thresholds ascend. For
// example, with thresholds 16, 32, ..., 240 and v = 100: 100 < thr[7] = 128 gives b = 0, 100 >=
// thr[3] = 64 gives b = 4, 100 >= thr[5] = 96 gives b = 6, and 100 < thr[6] = 112 returns 6.
int32 vlf_BinnedItem::index(float valueA) const {
  int32 v = ebs_roundEvenToInt32((valueA + argOffsetE) * argWeightE);
  int32 b = v >= thrArrE[7] ? 8 : 0;
  if (v >= thrArrE[b + 3]) b += 4;
  if (v >= thrArrE[b + 1]) b += 2;
  return v >= thrArrE[b] ? b + 1 : b;
}

void vlf_BinnedItem::setThresholds(float minA, float maxA, const ebs_FloatArr& valuesA,
                                   const char* functionA) {
  if (valuesA.size() != 15) throw ert_Error("%s:\nthreshold array has incorrect size", functionA);
  argOffsetE = -minA;
  // For example, min 0 and max 1 give weight 256, so a value of 0.5 maps to 128. The top of the
  // range, 256, is clamped to 255 by the loop below.
  argWeightE = maxA - minA > 0.0f ? 256.0f * (1.0f / (maxA - minA)) : 0.0f;
  for (int32 i = 0; i < 15; ++i) {
    int32 thr = ebs_roundEvenToInt32((valuesA[i] - minA) * argWeightE);
    thrArrE[i] = static_cast<uint8>(thr < 0 ? 0 : (thr > 255 ? 255 : thr));
  }
  // Activations start as the identity 0 .. 15; act shift is left as it was.
  for (int32 i = 0; i < 16; ++i) actArrE[i] = static_cast<int8>(i);
}

void vlf_BinnedItem::setThresholds(const ebs_FloatArr& valuesA, const char* functionA) {
  if (valuesA.size() != 15) throw ert_Error("%s:\nthreshold array has incorrect size", functionA);
  setThresholds(valuesA[0], valuesA[14], valuesA, functionA);
}

void vlf_BinnedItem::writeBins(esm_OutStream& outA) const {
  bool text = outA.ascii();
  if (text) outA.write("arg weight = ");
  outA.write(argWeightE);
  if (text) outA.write(" arg offset = ");
  outA.write(argOffsetE);
  if (text) outA.write("\nthr arr = (");
  writeBinList(outA, thrArrE, 15);
  if (text) outA.write(")\nact arr = (");
  writeBinList(outA, actArrE, 16);
  if (text) outA.write(")\nact shift = ");
  outA.write(actShiftE);
  if (text) outA.write('\n');
}

// Fields are read in the order writeBins emits them, so a change to one must be mirrored in the
// other.
void vlf_BinnedItem::readBins(esm_InStream& inA) {
  bool text = inA.ascii();
  if (text) inA.check("arg weight =");
  inA.read(argWeightE);
  if (text) inA.check("arg offset =");
  inA.read(argOffsetE);
  if (text) inA.check("thr arr = (");
  readBinList(inA, thrArrE, 15);
  if (text) inA.check(")");
  if (text) inA.check("act arr = (");
  readBinList(inA, actArrE, 16);
  if (text) inA.check(")");
  if (text) inA.check("act shift =");
  inA.read(actShiftE);
}
