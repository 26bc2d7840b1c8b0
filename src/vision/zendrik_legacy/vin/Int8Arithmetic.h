// The fixed-point arithmetic that the int8 layers with weights share.
//
// A product of an input element (exponent e_in) and a weight (exponent e_w)
// has the exponent e_in + e_w; an int32 sum of such products is brought to
// the layer's result exponent r exp by s = r exp - e_in - e_w:
// q = floor((sum + 2^(s-1)) / 2^s), an arithmetic shift that takes halves
// towards plus infinity, saturated to [-128, 127]. A shift below 1 leaves
// nothing to round and is refused before a layer writes anything.
//
// The convolutions also run on an int16 copy of their weights, all brought
// to the smallest weight exponent (vin_ConvWeights), with SSE2 kernels that
// give exactly the results of the plain sums.
#ifndef VISION_ZENDRIK_LEGACY_VIN_INT8_ARITHMETIC_H_
#define VISION_ZENDRIK_LEGACY_VIN_INT8_ARITHMETIC_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/ebs/ShortArr.h"
#include "vision/zendrik_legacy/vin/ImageArr.h"

// r exp - e_in - e_w, without overflow.
inline int64 vin_shiftOf(int32 rExpA, int32 inputExpA, int32 weightExpA) {
  return static_cast<int64>(rExpA) - inputExpA - weightExpA;
}

// floor((sumA + 2^(s-1)) / 2^s) saturated to [-128, 127], for s >= 1; from
// s = 33 on every int32 sum gives 0.
inline int8 vin_requantize(int64 sumA, int64 shiftA) {
  if (shiftA >= 33) return 0;
  const int64 q = (sumA + (int64(1) << (shiftA - 1))) >> shiftA;
  if (q >= 127) return 127;
  if (q < -127) return -128;
  return static_cast<int8>(q);
}

// Refuses, naming functionA, an input exponent that gives one of the first
// countA weight maps a shift below 1.
void vin_checkShifts(const vin_Int8ImageArr& weightArrA, int32 countA, int32 rExpA, int32 inputExpA,
                     const char* functionA);

// Refuses, naming functionA, a weight map among the first countA whose
// exponent gives a shift below 1 even with the smallest input exponent the
// engine computes with (vin_MIN_EXP): no input could run the layer.
void vin_checkWeightExps(const vin_Int8ImageArr& weightArrA, int32 countA, int32 rExpA,
                         const char* functionA);

// The forward paths of the int8 convolutions.
enum vin_ConvVariant {
  vin_CONV_PLAIN = 0,
  // One channel at a time, 16 window values per step.
  vin_CONV_SSE01 = 1,
  // Four channels at a time, eight window values per step.
  vin_CONV_SSE02 = 2,
};

// The int16 weights of an int8 convolution with windows of n elements and
// r bundle weight maps, and the path they serve.
struct vin_ConvWeights {
  // The path for windows of nA elements over countA channels: SSE02 when n
  // is a multiple of 8 and count a multiple of 4, else SSE01 when n is a
  // multiple of 16, else plain (and plain whenever variantsA is false). Then
  // the exponents: minExpE becomes the smallest of the first countA maps';
  // the plain path stays when the largest lies more than 8 above it, or
  // when an int32 sum of n products of int8 values and widened weights
  // could overflow (n * 128 * 128 * 2^spread > 2^31 - 1). For a variant,
  // shortArrE becomes the maps' first nA values each shifted left by
  // (its exponent - minExpE), in the order the variant reads them; on the
  // plain path it is left as it was. The maps must hold countA maps of at
  // least nA elements.
  void prepare(const vin_Int8ImageArr& weightArrA, int32 countA, int32 nA, bool variantsA);
  // The smallest exponent back to 0 and the path to plain.
  void reset() {
    minExpE = 0;
    variantE = vin_CONV_PLAIN;
  }
  // Calls the forward map of the chosen path.
  template <class Plain, class Sse01, class Sse02>
  void run(Plain plainA, Sse01 sse01A, Sse02 sse02A) const {
    if (variantE == vin_CONV_SSE01) {
      sse01A();
    } else if (variantE == vin_CONV_SSE02) {
      sse02A();
    } else {
      plainA();
    }
  }

  ebs_ShortArr shortArrE;
  int32 minExpE = 0;
  int32 variantE = vin_CONV_PLAIN;
};

// The start of an int8 convolution's forward map, before anything is
// written: when it has result channels, checkMapsA() (that the result block
// and the windows fit) and the shifts of its first rBundleA weight maps for
// the input's exponent (vin_checkShifts); then the result map's exponent
// becomes rExpA. Returns whether there are channels to compute.
template <class CheckMaps>
bool vin_startConvForward(const vin_Int8ImageArr& weightArrA, int32 rBundleA, int32 rExpA,
                          const vin_Int8Image& fImgA, vin_Int8Image& rImgA, const char* functionA,
                          CheckMaps checkMapsA) {
  if (rBundleA > 0) {
    checkMapsA();
    vin_checkShifts(weightArrA, rBundleA, rExpA, fImgA.expE, functionA);
  }
  rImgA.expE = rExpA;
  return rBundleA > 0;
}

// SSE01: the int32 sum of the n window values times the n widened weights
// of one channel; n a multiple of 16.
int32 vin_convSumSSE01(const int16* windowA, const int16* weightsA, int32 nA);

// SSE02: the sums of countA channels (a multiple of 4) in groups of four,
// each brought to bytes with shiftA (>= 1) and saturated; outA[k] becomes
// that byte, or with keepMaxA the larger of it and outA[k]. n a multiple of
// 8.
void vin_convBytesSSE02(const int16* windowA, const int16* weightsA, int32 nA, int32 countA,
                        int64 shiftA, bool keepMaxA, int8* outA);

// Scratch arrays of sizeA elements pushed onto stackA (values undefined).
ebs_ShortArr& vin_pushShortArr(ebs_ObjectStack& stackA, int32 sizeA);
ebs_IntArr& vin_pushIntArr(ebs_ObjectStack& stackA, int32 sizeA);

#endif  // VISION_ZENDRIK_LEGACY_VIN_INT8_ARITHMETIC_H_
