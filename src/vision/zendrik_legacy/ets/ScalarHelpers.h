// Small scalar helpers that several sources of the tensor module share.
#ifndef VISION_ZENDRIK_LEGACY_ETS_SCALAR_HELPERS_H_
#define VISION_ZENDRIK_LEGACY_ETS_SCALAR_HELPERS_H_

#include <cmath>

#include "vision/zendrik_legacy/ert/Types.h"

// valueA limited to the range of int32.
inline int32 ets_clampToInt32(int64 valueA) {
  return valueA > 2147483647LL    ? 2147483647
         : valueA < -2147483648LL ? -2147483647 - 1
                                  : static_cast<int32>(valueA);
}

// The angle whose cosine is cosineA, 0 above 1 and pi below -1.
inline double ets_clampedAcos(double cosineA) {
  if (cosineA > 1.0) return 0.0;
  if (cosineA < -1.0) return 3.141592653589793;
  return std::acos(cosineA);
}

// The angle whose cosine is cosineA, computed in double and rounded to float;
// 0 above 1 and pi below -1.
inline float ets_clampedAcosFloat(float cosineA) {
  if (cosineA > 1.0f) return 0.0f;
  if (cosineA < -1.0f) return 3.14159274f;
  return static_cast<float>(std::acos(static_cast<double>(cosineA)));
}

#endif  // VISION_ZENDRIK_LEGACY_ETS_SCALAR_HELPERS_H_
