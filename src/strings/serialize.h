// Fixed-width keys for sorted byte-string stores: integers and floating-point
// numbers encoded big-endian so that comparing the keys byte by byte (as
// memcmp does) gives the numeric order, or its reverse for the "reverse"
// forms. The forms taking `out` replace its content with exactly the key.
//
// Decoding a key of the wrong length stops the process with a fatal check:
// the integer decoders need exactly 4 or 8 bytes, the floating-point ones at
// least 4 or 8 (only those are read).
#ifndef STRINGS_SERIALIZE_H_
#define STRINGS_SERIALIZE_H_

#include <cstdint>
#include <string>

#include "absl/strings/string_view.h"

namespace TESSELOx_strings {

// The minimum encodes as all 0x00 bytes, the maximum as all 0xFF.
void OrderedStringFromInt32(int32_t value, std::string* out);
std::string Int32ToOrderedString(int32_t value);
int32_t OrderedStringToInt32(absl::string_view key);
void OrderedStringFromInt64(int64_t value, std::string* out);
std::string Int64ToOrderedString(int64_t value);
int64_t OrderedStringToInt64(absl::string_view key);

// Larger values give smaller keys.
void ReverseOrderedStringFromInt32(int32_t value, std::string* out);
std::string Int32ToReverseOrderedString(int32_t value);
int32_t ReverseOrderedStringToInt32(absl::string_view key);
void ReverseOrderedStringFromInt64(int64_t value, std::string* out);
std::string Int64ToReverseOrderedString(int64_t value);
int64_t ReverseOrderedStringToInt64(absl::string_view key);

// -0 and +0 share a key (and decode as +0); -inf sorts below every finite
// value and +inf above; NaNs sort outside the infinities by their sign bit.
void KeyFromDouble(double value, std::string* out);
std::string DoubleToKey(double value);
double KeyToDouble(absl::string_view key);
void KeyFromFloat(float value, std::string* out);
std::string FloatToKey(float value);
float KeyToFloat(absl::string_view key);

}  // namespace TESSELOx_strings

#endif  // STRINGS_SERIALIZE_H_
