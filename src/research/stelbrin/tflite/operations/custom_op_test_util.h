// Test helpers for the kit's custom operators: option bytes and one-node
// models run with the kit's resolver.
#ifndef RESEARCH_STELBRIN_TFLITE_OPERATIONS_CUSTOM_OP_TEST_UTIL_H_
#define RESEARCH_STELBRIN_TFLITE_OPERATIONS_CUSTOM_OP_TEST_UTIL_H_

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "flatbuffers/flexbuffers.h"
#include "research/stelbrin/tflite/operations/cpu_op_resolver.h"
#include "tflite/testing/op_runner.h"

namespace research {
namespace stelbrin {
namespace op_testing {

using tflite::testing::CustomOpResult;
using tflite::testing::OpTensor;

// The bytes of a FlexBuffers map that `fill` writes the keys of.
inline std::vector<uint8_t> FlexMap(
    const std::function<void(flexbuffers::Builder&)>& fill) {
  flexbuffers::Builder builder;
  builder.Map([&] { fill(builder); });
  builder.Finish();
  return builder.GetBuffer();
}

// Writes `values` under `key` as a typed vector of integers.
inline void IntVector(flexbuffers::Builder& builder, const char* key,
                      const std::vector<int>& values) {
  builder.Vector(key, values.data(), values.size());
}

// Little-endian 32-bit fields, laid out by hand as a parameter record.
inline std::vector<uint8_t> Int32Record(std::initializer_list<int32_t> fields) {
  std::vector<uint8_t> bytes;
  for (const int32_t field : fields) {
    const auto value = static_cast<uint32_t>(field);
    for (int shift = 0; shift < 32; shift += 8) {
      bytes.push_back(static_cast<uint8_t>(value >> shift));
    }
  }
  return bytes;
}

// A float tensor: a graph input, or a constant when `constant`.
inline OpTensor Floats(std::vector<int> shape, std::vector<double> values = {},
                       bool constant = false) {
  return tflite::testing::Typed(tflite::TensorType::FLOAT32, std::move(shape),
                                std::move(values), constant);
}

// An output declared with `shape` that holds `fill` in each of its
// `elements` before the run.
inline OpTensor Prefilled(std::vector<int> shape, int elements, double fill) {
  return Floats(std::move(shape), std::vector<double>(elements, fill));
}

// Runs the one-node model with the kit's resolver.
inline CustomOpResult RunKitOp(const std::string& name, int version,
                               std::vector<uint8_t> options,
                               const std::vector<OpTensor>& inputs,
                               const std::vector<OpTensor>& outputs) {
  static const CpuOpResolver resolver;
  return tflite::testing::RunCustomOp({name, version, std::move(options)},
                                      inputs, outputs, resolver);
}

}  // namespace op_testing
}  // namespace stelbrin
}  // namespace research

#endif  // RESEARCH_STELBRIN_TFLITE_OPERATIONS_CUSTOM_OP_TEST_UTIL_H_
