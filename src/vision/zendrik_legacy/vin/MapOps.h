// The window operations that the float and the int8 feature maps share:
// the fit test and its error, window copies and bundle gathers, pasting and
// the extremes over a sampled window. Offsets, steps and sizes are in
// elements (see Image.h for the bundled layout).
#ifndef VISION_ZENDRIK_LEGACY_VIN_MAP_OPS_H_
#define VISION_ZENDRIK_LEGACY_VIN_MAP_OPS_H_

#include <algorithm>

#include "vision/zendrik_legacy/eim/TmplImage.h"
#include "vision/zendrik_legacy/vin/ImageSize.h"

// The checked window copies of the float and the int8 map, whose names
// their fit errors carry.
constexpr const char* vin_FLOAT_WINDOW_COPY =
    "void vin_Image::getSubImage( const vin_Offset& offsetA, const vin_ImageSize& sizeA, "
    "vin_Image& imageA ) const";
constexpr const char* vin_FLOAT_WINDOW_GATHER =
    "void vin_Image::getSubImage( const vin_Offset& offsetA, const ets_Int2DVec& stepA, const "
    "vin_ImageSize& sizeA, int32 xBundleA, vin_Image& imageA ) const";
constexpr const char* vin_INT8_WINDOW_COPY =
    "void vin_Int8Image::getSubImage( const vin_Offset& offsetA, const vin_ImageSize& sizeA, "
    "vin_Int8Image& imageA ) const";
constexpr const char* vin_INT8_WINDOW_GATHER =
    "void vin_Int8Image::getSubImage( const vin_Offset& offsetA, const ets_Int2DVec& stepA, "
    "const vin_ImageSize& sizeA, int32 xBundleA, vin_Int8Image& imageA ) const";

// "<functionA>:\noffset (%i,%i) and area (%i,%i) does not fit into image
// (%i,%i)".
[[noreturn]] void vin_refuseWindow(const char* functionA, const vin_Offset& offsetA,
                                   const vin_ImageSize& areaA, int32 widthA, int32 heightA);

template <class T>
bool vin_mapContains(const eim_TmplImage<T>& mapA, const vin_Offset& offsetA,
                     const vin_ImageSize& areaA) {
  return vin_ImageSize(mapA.widthE, mapA.heightE).contains(offsetA, areaA);
}

// The fit test; a window outside the map is refused naming functionA.
template <class T>
void vin_checkWindow(const eim_TmplImage<T>& mapA, const vin_Offset& offsetA,
                     const vin_ImageSize& areaA, const char* functionA) {
  if (!vin_mapContains(mapA, offsetA, areaA)) {
    vin_refuseWindow(functionA, offsetA, areaA, mapA.widthE, mapA.heightE);
  }
}

// The element at (xA, yA); unchecked.
template <class T>
const T* vin_at(const eim_TmplImage<T>& mapA, int32 xA, int32 yA) {
  return mapA.arrPtr() + static_cast<int64>(yA) * mapA.widthE + xA;
}
template <class T>
T* vin_at(eim_TmplImage<T>& mapA, int32 xA, int32 yA) {
  return mapA.arrPtr() + static_cast<int64>(yA) * mapA.widthE + xA;
}

// outA becomes the window of sizeA at offsetA (checked, naming functionA).
template <class T>
void vin_copyWindow(const eim_TmplImage<T>& mapA, const vin_Offset& offsetA,
                    const vin_ImageSize& sizeA, eim_TmplImage<T>& outA, const char* functionA) {
  vin_checkWindow(mapA, offsetA, sizeA, functionA);
  outA.sizeImage(sizeA.wE, sizeA.hE);
  for (int32 y = 0; y < sizeA.hE; ++y) {
    const T* row = vin_at(mapA, offsetA.xE, offsetA.yE + y);
    std::copy(row, row + sizeA.wE, vin_at(outA, 0, y));
  }
}

// outA (sizeA.w x bundleA wide, sizeA.h high) gathers the bundles of bundleA
// elements at (offset.x + j * bundle * step.x, offset.y + i * step.y). The
// fit test covers the area from the first to the last element gathered.
template <class T>
void vin_gatherBundles(const eim_TmplImage<T>& mapA, const vin_Offset& offsetA,
                       const ets_Int2DVec& stepA, const vin_ImageSize& sizeA, int32 bundleA,
                       eim_TmplImage<T>& outA, const char* functionA) {
  const int64 width = static_cast<int64>(bundleA) * ((sizeA.wE - 1LL) * stepA.xE + 1);
  const int64 height = (sizeA.hE - 1LL) * stepA.yE + 1;
  const vin_ImageSize area(static_cast<int32>(width), static_cast<int32>(height));
  if (width != area.wE || height != area.hE || !vin_mapContains(mapA, offsetA, area)) {
    vin_refuseWindow(functionA, offsetA, area, mapA.widthE, mapA.heightE);
  }
  outA.sizeImage(sizeA.wE * bundleA, sizeA.hE);
  for (int32 i = 0; i < sizeA.hE; ++i) {
    T* out = vin_at(outA, 0, i);
    for (int32 j = 0; j < sizeA.wE; ++j) {
      const T* in = vin_at(mapA, offsetA.xE + j * bundleA * stepA.xE, offsetA.yE + i * stepA.yE);
      out = std::copy(in, in + bundleA, out);
    }
  }
}

// Pastes imageA into mapA with its top-left element at posA; unchecked.
template <class T>
void vin_insertMap(eim_TmplImage<T>& mapA, const vin_Offset& posA, const eim_TmplImage<T>& imageA) {
  for (int32 y = 0; y < imageA.heightE; ++y) {
    const T* row = vin_at(imageA, 0, y);
    std::copy(row, row + imageA.widthE, vin_at(mapA, posA.xE, posA.yE + y));
  }
}

// The largest (Largest) or smallest element among (offset.x + j * step.x,
// offset.y + i * step.y), j < size.w, i < size.h, the first one in row-major
// order on ties; its map position goes to posA. The search starts from
// emptyA at the first element's position, so NaN elements are passed over
// and a window of NaN alone gives emptyA. An empty window gives emptyA and
// the position (0, 0). Unchecked.
template <bool Largest, class T>
T vin_extreme(const eim_TmplImage<T>& mapA, const vin_Offset& offsetA, const ets_Int2DVec& stepA,
              const vin_ImageSize& sizeA, T emptyA, vin_Offset& posA) {
  posA = vin_Offset(0, 0);
  if (sizeA.wE <= 0 || sizeA.hE <= 0) return emptyA;
  T best = emptyA;
  posA = offsetA;
  for (int32 i = 0; i < sizeA.hE; ++i) {
    const int32 y = offsetA.yE + i * stepA.yE;
    for (int32 j = 0; j < sizeA.wE; ++j) {
      const int32 x = offsetA.xE + j * stepA.xE;
      const T value = *vin_at(mapA, x, y);
      if (Largest ? value > best : value < best) {
        best = value;
        posA = vin_Offset(x, y);
      }
    }
  }
  return best;
}

#endif  // VISION_ZENDRIK_LEGACY_VIN_MAP_OPS_H_
