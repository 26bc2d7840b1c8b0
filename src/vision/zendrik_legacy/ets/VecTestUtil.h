// Float vectors, vector arrays and matrices written out in tests:
// vec({1, 2}), vecArr({vec({1}), vec({2})}), mat({{1, 0}, {0, 1}}); and
// their values as standard vectors for gmock's matchers: values(v).
#ifndef VISION_ZENDRIK_LEGACY_ETS_VEC_TEST_UTIL_H_
#define VISION_ZENDRIK_LEGACY_ETS_VEC_TEST_UTIL_H_

#include <initializer_list>
#include <vector>

#include "vision/zendrik_legacy/ets/FloatMat.h"
#include "vision/zendrik_legacy/ets/FloatVecArr.h"

namespace ets_test {

inline ets_FloatVec vec(std::initializer_list<float> valuesA) {
  ets_FloatVec result;
  result.size(static_cast<int32>(valuesA.size()), false);
  int32 i = 0;
  for (float value : valuesA) result[i++] = value;
  return result;
}

inline ets_FloatVecArr vecArr(std::initializer_list<ets_FloatVec> vectorsA) {
  ets_FloatVecArr result;
  result.size(static_cast<int32>(vectorsA.size()), false);
  int32 i = 0;
  for (const ets_FloatVec& vector : vectorsA) result[i++] = vector;
  return result;
}

// One row per inner list.
inline ets_FloatMat mat(std::initializer_list<std::initializer_list<float>> rowsA) {
  ets_FloatMat result;
  result.size(static_cast<int32>(rowsA.size()), false);
  int32 i = 0;
  for (std::initializer_list<float> row : rowsA) result[i++] = vec(row);
  return result;
}

inline std::vector<float> values(const ebs_FloatArr& arrA) {
  return std::vector<float>(arrA.arrPtr(), arrA.arrPtr() + arrA.size());
}

inline std::vector<std::vector<float>> values(const ets_FloatVecArr& arrA) {
  std::vector<std::vector<float>> result;
  for (int32 i = 0; i < arrA.size(); ++i) result.push_back(values(arrA[i]));
  return result;
}

}  // namespace ets_test

#endif  // VISION_ZENDRIK_LEGACY_ETS_VEC_TEST_UTIL_H_
