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

// Whether the area at (xA, yA) lies inside a map of widthA x heightA.
inline bool vin_fits(int64 xA, int64 yA, int64 wA, int64 hA, int32 widthA, int32 heightA) {
  return xA >= 0 && yA >= 0 && xA + wA <= widthA && yA + hA <= heightA;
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

// The fit error for the first of countA windows of areaWA x areaHA elements,
// in the order of the forward map, that does not lie in mapA; originA(n)
// sets window n's origin (int64 x and y). The origins of window 0 and of
// the last window must be the smallest and the largest in x and in y, so
// that when both windows fit, all fit (then every origin fits in int32).
template <class T, class Origin>
void vin_checkWindows(const eim_TmplImage<T>& mapA, int64 countA, Origin originA, int64 areaWA,
                      int64 areaHA, const char* functionA) {
  if (countA <= 0) return;
  auto fits = [&](int64 nA, int64& xA, int64& yA) {
    originA(nA, xA, yA);
    return vin_fits(xA, yA, areaWA, areaHA, mapA.widthE, mapA.heightE);
  };
  int64 x = 0;
  int64 y = 0;
  if (fits(0, x, y) && fits(countA - 1, x, y)) return;
  for (int64 n = 0; n < countA; ++n) {
    if (!fits(n, x, y)) {
      vin_refuseWideWindow(functionA, x, y, areaWA, areaHA, mapA.widthE, mapA.heightE);
    }
  }
}

#endif  // VISION_ZENDRIK_LEGACY_VIN_LAYER_CHECKS_H_
