// Maps the network tests build from lists of values, and their values back.
#ifndef VISION_ZENDRIK_LEGACY_VIN_TEST_MAPS_H_
#define VISION_ZENDRIK_LEGACY_VIN_TEST_MAPS_H_

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "vision/zendrik_legacy/vin/Image.h"
#include "vision/zendrik_legacy/vin/Int8Image.h"

// A wA x hA float map holding the values row by row.
inline vin_Image vin_floatMap(int32 wA, int32 hA, std::initializer_list<float> valuesA) {
  vin_Image map(wA, hA, 0.0f);
  std::copy(valuesA.begin(), valuesA.end(), map.pixels());
  return map;
}

// A wA x hA int8 map at exponent expA holding the values row by row.
inline vin_Int8Image vin_int8Map(int32 wA, int32 hA, int32 expA, std::initializer_list<int> valuesA) {
  vin_Int8Image map(vin_ImageSize(wA, hA), 0, expA);
  std::transform(valuesA.begin(), valuesA.end(), map.pixels(),
                 [](int vA) { return static_cast<int8>(vA); });
  return map;
}

inline std::vector<float> vin_valuesOf(const vin_Image& mapA) {
  return std::vector<float>(mapA.pixels(), mapA.pixels() + mapA.size());
}

inline std::vector<int> vin_valuesOf(const vin_Int8Image& mapA) {
  return std::vector<int>(mapA.pixels(), mapA.pixels() + mapA.size());
}

#endif  // VISION_ZENDRIK_LEGACY_VIN_TEST_MAPS_H_
