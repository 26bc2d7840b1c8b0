// The learned bins of the compact cascade items: how sixteen float
// activations are quantised into bytes and a shift, how quad and wave items
// map a response through fifteen byte thresholds to one of sixteen bins,
// and the record pieces that write and read them. Shared by the gray and
// colour rectangle, quad and wave items.
#ifndef VISION_ZENDRIK_LEGACY_VLF_COMPACT_BINS_H_
#define VISION_ZENDRIK_LEGACY_VLF_COMPACT_BINS_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/esm/InStream.h"
#include "vision/zendrik_legacy/esm/OutStream.h"

// Quantises sixteen activations: with m the largest magnitude and k the
// smallest of 0 .. 16 with 2^k m > 63 (17 when none), act shift = 16 - k
// (255 for k = 17, which switches the item off) and act arr[i] =
// round(values[i] 2^k), ties to even. Another count raises "%s:\nactArrA.size()
// = %i must be 16" naming functionA.
void vlf_quantiseActivations(const ebs_FloatArr& valuesA, int8* actArrA, uint8& actShiftA,
                             const char* functionA);

// The placement of an item: text "x = ", " y = ", " w = ", " h = " with
// the values (no line feed), binary four bytes.
void vlf_writePlace(esm_OutStream& outA, uint8 xA, uint8 yA, uint8 wA, uint8 hA);
void vlf_readPlace(esm_InStream& inA, uint8& xA, uint8& yA, uint8& wA, uint8& hA);

// The sixteen activations of an item: text the values separated by ","
// (without the brackets, which the item writes), binary sixteen bytes.
void vlf_writeActivations(esm_OutStream& outA, const int8* actArrA);
void vlf_readActivations(esm_InStream& inA, int8* actArrA);

// The bins of a quad or wave item: a response t becomes v = round((t + arg
// offset) * arg weight) (single precision, ties to even, saturated to the
// int32 range), the bin is the number of thresholds not above v, and the
// item adds act arr[bin] << act shift, in units of 2^-16.
class vlf_BinnedItem {
 public:
  // Arg weight, arg offset, act shift and both arrays 0.
  void clearBins();
  // The bin 0 .. 15 of a response (a four-step search of ascending
  // thresholds).
  int32 index(float valueA) const;
  // act arr[index(responseA)] << act shift times 2^-16; 0 when act shift is
  // 32 or more.
  float contribution(float responseA) const {
    if (actShiftE >= 32) return 0.0f;
    int32 act = static_cast<int32>(static_cast<uint32>(static_cast<int32>(actArrE[index(responseA)]))
                                   << actShiftE);
    return static_cast<float>(act) * (1.0f / 65536.0f);
  }
  // Thresholds from fifteen ascending values between minA and maxA: arg
  // offset = -min, arg weight = 256 / (max - min) (0 for max <= min),
  // thr[i] = round((values[i] - min) * arg weight) clamped to 0 .. 255, and
  // act arr reset to 0 .. 15. Another count raises "%s:\nthreshold array has
  // incorrect size" naming functionA.
  void setThresholds(float minA, float maxA, const ebs_FloatArr& valuesA, const char* functionA);
  // The same with min and max the first and the last value.
  void setThresholds(const ebs_FloatArr& valuesA, const char* functionA);

  // The record from "arg weight" on: text "arg weight = ", " arg offset = ",
  // "\nthr arr = (" fifteen values ")\nact arr = (" sixteen values
  // ")\nact shift = " and a line feed; binary two floats, fifteen and sixteen
  // bytes and one byte.
  void writeBins(esm_OutStream& outA) const;
  void readBins(esm_InStream& inA);

  float argWeightE;
  float argOffsetE;
  uint8 actShiftE;
  uint8 thrArrE[15];
  int8 actArrE[16];
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_COMPACT_BINS_H_
