#include "research/stelbrin/tflite/operations/flexbuffer_options.h"

#include <cmath>
#include <limits>

namespace research {
namespace stelbrin {
namespace tflite_operations {

std::optional<flexbuffers::Map> ReadOptionsMap(const void* data, size_t size) {
  if (size == 0) return flexbuffers::Map::EmptyMap();
  if (data == nullptr || size >= FLATBUFFERS_MAX_BUFFER_SIZE)
    return std::nullopt;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // The tracker marks what has been verified, so that shared parts of a
  // crafted buffer are not verified over and over.
  std::vector<uint8_t> verified;
  if (!flexbuffers::VerifyBuffer(bytes, size, &verified)) return std::nullopt;
  const flexbuffers::Reference root = flexbuffers::GetRoot(bytes, size);
  if (!root.IsMap()) return std::nullopt;
  return root.AsMap();
}

int64_t OptionInt(const flexbuffers::Reference& value) {
  if (!value.IsFloat()) return value.AsInt64();
  // A float outside the int64 range has no integer value to convert to.
  const double number = value.AsDouble();
  if (std::isnan(number)) return 0;
  if (number <= static_cast<double>(std::numeric_limits<int64_t>::min())) {
    return std::numeric_limits<int64_t>::min();
  }
  if (number >= static_cast<double>(std::numeric_limits<int64_t>::max())) {
    return std::numeric_limits<int64_t>::max();
  }
  return static_cast<int64_t>(number);
}

int32_t Int32Option(const flexbuffers::Map& map, const char* key) {
  return static_cast<int32_t>(OptionInt(map[key]));
}

float FloatOption(const flexbuffers::Map& map, const char* key) {
  return static_cast<float>(map[key].AsDouble());
}

int32_t OptionElement(const flexbuffers::Reference& value, size_t index) {
  // A typed vector hands out a null reference, read as 0, past its end.
  return static_cast<int32_t>(OptionInt(value.AsTypedVector()[index]));
}

std::vector<int32_t> OptionInts(const flexbuffers::Reference& value) {
  const flexbuffers::TypedVector vector = value.AsTypedVector();
  std::vector<int32_t> ints(vector.size());
  for (size_t i = 0; i < ints.size(); ++i) {
    ints[i] = static_cast<int32_t>(OptionInt(vector[i]));
  }
  return ints;
}

}  // namespace tflite_operations
}  // namespace stelbrin
}  // namespace research
