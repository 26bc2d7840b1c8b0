// The checks that the layers over bundled windows (convolution, pooling)
// make of their records and of the maps handed to their forward maps, so
// that no record and no map makes them read or write outside a map or ask
// for a result map that nothing in the record backs. Each raises ert_Error
// naming functionA.
#ifndef VISION_ZENDRIK_LEGACY_VIN_LAYER_CHECKS_H_
#define VISION_ZENDRIK_LEGACY_VIN_LAYER_CHECKS_H_

#include <algorithm>

#include "vision/zendrik_legacy/vin/MapOps.h"

// "<fieldA> <value> is negative", "<fieldA> (<w>,<h>) is negative".
void vin_checkNotNegative(int32 valueA, const char* fieldA, const char* functionA);
void vin_checkNotNegative(const vin_ImageSize& sizeA, const char* fieldA, const char* functionA);
void vin_checkNotNegative(const ets_Int2DVec& vecA, const char* fieldA, const char* functionA);

// The element count of a convolution window of f bundle x kernel width
// elements by kernel height rows (not negative); a window whose width or
// element count exceeds the int32 range is refused.
int32 vin_windowElements(int32 fBundleA, const vin_ImageSize& kernelSizeA, const char* functionA);

// The result area of a layer whose forward map writes a block of blockWA x
// blockHA elements: it must hold that block (when the block is not empty),
// and no more than factorA times the elements of the field area, the most
// that a consistent layer's result can hold (its result map then costs no
// more than its input).
void vin_checkResultArea(const vin_ImageSize& rAreaA, int64 blockWA, int64 blockHA,
                         const vin_ImageSize& fAreaA, int32 factorA, const char* functionA);

// At least countA weight maps, each holding at least nA elements.
template <class Arr>
void vin_checkWeightMaps(const Arr& weightArrA, int32 countA, int64 nA, const char* functionA) {
  if (weightArrA.size() < countA) {
    throw ert_Error("%s:\n%i weight maps for r bundle %i", functionA, weightArrA.size(), countA);
  }
  for (int32 k = 0; k < countA; ++k) {
    if (weightArrA[k].size() < nA) {
      throw ert_Error("%s:\nweight map %i holds %i elements, the window %lli", functionA, k,
                      weightArrA[k].size(), nA);
    }
  }
}

// The fit error (vin_refuseWindow) for an offset and area given as int64,
// clamped into int32 for the message.
[[noreturn]] void vin_refuseWideWindow(const char* functionA, int64 xA, int64 yA, int64 wA,
                                       int64 hA, int32 widthA, int32 heightA);

// Whether the area of wA x hA at (xA, yA) lies inside a map of widthA x
// heightA (offsets and sizes up to 2^62 in magnitude).
inline bool vin_fits(int64 xA, int64 yA, int64 wA, int64 hA, int32 widthA, int32 heightA) {
  return xA >= 0 && yA >= 0 && xA <= widthA && yA <= heightA && wA <= widthA - xA &&
         hA <= heightA - yA;
}

// aA * bA for aA and bA in [0, 2^62], saturated at 2^62: window origins far
// beyond every map stay representable.
inline int64 vin_boundedProduct(int64 aA, int64 bA) {
  constexpr int64 kLimit = int64(1) << 62;
  if (aA == 0 || bA == 0) return 0;
  return aA > kLimit / bA ? kLimit : aA * bA;
}

// The fit error unless the block of wA x hA elements at offsetA lies in
// mapA; an empty block fits anywhere.
template <class T>
void vin_checkBlock(const eim_TmplImage<T>& mapA, const vin_Offset& offsetA, int64 wA, int64 hA,
                    const char* functionA) {
  if (wA <= 0 || hA <= 0) return;
  if (!vin_fits(offsetA.xE, offsetA.yE, wA, hA, mapA.widthE, mapA.heightE)) {
    vin_refuseWideWindow(functionA, offsetA.xE, offsetA.yE, wA, hA, mapA.widthE, mapA.heightE);
  }
}

// Windows of areaWA x areaHA elements whose origins lie between the first
// window's (first x, y) and the last window's (last x, y), which are the
// smallest and the largest in x and in y: when both fit into mapA, every
// window does. Otherwise the fit error names the first window when it does
// not fit, else the last one.
template <class T>
void vin_checkWindows(const eim_TmplImage<T>& mapA, int64 firstXA, int64 firstYA, int64 lastXA,
                      int64 lastYA, int64 areaWA, int64 areaHA, const char* functionA) {
  auto check = [&](int64 xA, int64 yA) {
    if (!vin_fits(xA, yA, areaWA, areaHA, mapA.widthE, mapA.heightE)) {
      vin_refuseWideWindow(functionA, xA, yA, areaWA, areaHA, mapA.widthE, mapA.heightE);
    }
  };
  check(firstXA, firstYA);
  check(lastXA, lastYA);
}

#endif  // VISION_ZENDRIK_LEGACY_VIN_LAYER_CHECKS_H_
