// The options of the kit's custom operators that a model file stores as a
// FlexBuffers map. The bytes come from the model, so they are verified before
// anything reads them.
#ifndef RESEARCH_STELBRIN_TFLITE_OPERATIONS_FLEXBUFFER_OPTIONS_H_
#define RESEARCH_STELBRIN_TFLITE_OPERATIONS_FLEXBUFFER_OPTIONS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "flatbuffers/flexbuffers.h"

namespace research {
namespace stelbrin {
namespace tflite_operations {

// The message of an options buffer that ReadOptionsMap refuses.
inline constexpr char kBadOptionsMessage[] =
    "The custom options are not a valid FlexBuffers map.";

// The map that `size` bytes at `data` hold: an empty map for no bytes (a node
// without options), nothing when the bytes are not a well-formed FlexBuffers
// buffer whose root is a map. A map returned points into `data`.
std::optional<flexbuffers::Map> ReadOptionsMap(const void* data, size_t size);

// An integer option read as a 64-bit integer: integers as stored, floats
// truncated toward zero (saturated at the int64 range, NaN as 0), strings
// parsed, anything else 0.
int64_t OptionInt(const flexbuffers::Reference& value);

// The option `key` of `map` read as OptionInt reads it and kept as int32, or
// read as a double and kept as float; 0 when the key is missing.
int32_t Int32Option(const flexbuffers::Map& map, const char* key);
float FloatOption(const flexbuffers::Map& map, const char* key);

// Element `index` of a typed vector option, read as OptionInt reads it and
// kept as int32; 0 when the vector has no such element or the value is not a
// typed vector.
int32_t OptionElement(const flexbuffers::Reference& value, size_t index);

// The elements of a typed vector option as integers, each read as OptionInt
// reads it and kept as int32; empty for a value that is not a typed vector.
std::vector<int32_t> OptionInts(const flexbuffers::Reference& value);

}  // namespace tflite_operations
}  // namespace stelbrin
}  // namespace research

#endif  // RESEARCH_STELBRIN_TFLITE_OPERATIONS_FLEXBUFFER_OPTIONS_H_
