// Conversions from floating-point values to integers in the legacy library.
//
// C++ leaves the conversion of a value outside the target's range undefined;
// every legacy conversion from float or double to an integer goes through
// these functions, which truncate toward zero like a cast and give a defined
// result otherwise: the nearest end of the range for values beyond it and 0
// for a value that is not a number.
#ifndef VISION_ZENDRIK_LEGACY_EBS_FLOAT_CONV_H_
#define VISION_ZENDRIK_LEGACY_EBS_FLOAT_CONV_H_

#include "vision/zendrik_legacy/ert/Types.h"

// How a float is turned into an integer (passed as a 32-bit number).
enum ebs_FloatConvType : int32 {
  ebs_ROUND = 1,  // floor(x + 0.5)
  ebs_FLOOR = 2,
  ebs_CEIL = 3,
};

inline int32 ebs_truncToInt32(double valueA) {
  if (valueA != valueA) return 0;
  if (valueA >= 2147483647.0) return 2147483647;
  if (valueA <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32>(valueA);
}

inline int64 ebs_truncToInt64(double valueA) {
  if (valueA != valueA) return 0;
  // 2^63 is the first double beyond the range.
  if (valueA >= 9223372036854775808.0) return 9223372036854775807LL;
  if (valueA <= -9223372036854775808.0) return -9223372036854775807LL - 1;
  return static_cast<int64>(valueA);
}

// The nearest integer, ties to even (the default rounding mode), with the
// same defined ends as ebs_truncToInt32.
inline int32 ebs_roundEvenToInt32(double valueA) {
  return ebs_truncToInt32(__builtin_nearbyint(valueA));
}

#endif  // VISION_ZENDRIK_LEGACY_EBS_FLOAT_CONV_H_
