// Values the network tests build from lists.
#ifndef VISION_ZENDRIK_LEGACY_ENN_TEST_VALUES_H_
#define VISION_ZENDRIK_LEGACY_ENN_TEST_VALUES_H_

#include <initializer_list>

#include "vision/zendrik_legacy/ebs/FloatArr.h"

// Sizes the array to the list's length before filling by index, so indices 0 to n−1 exist. An
// empty list gives a size-zero array.
inline ebs_FloatArr enn_floats(std::initializer_list<float> valuesA) {
  ebs_FloatArr arr;
  arr.size(static_cast<int32>(valuesA.size()), false);
  int32 i = 0;
  for (float value : valuesA) arr[i++] = value;
  return arr;
}

#endif  // VISION_ZENDRIK_LEGACY_ENN_TEST_VALUES_H_
