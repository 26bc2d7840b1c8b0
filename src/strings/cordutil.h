// Cord utilities: case conversion, C escaping and unescaping, hex encoding,
// truncation, search, resizing and ordering of Cords. Fragments that pass
// through unchanged are shared with the input rather than copied.
#ifndef STRINGS_CORDUTIL_H_
#define STRINGS_CORDUTIL_H_

#include <cstddef>
#include <string>

#include "absl/strings/cord.h"

// ASCII upper or lower case.
absl::Cord TESSELOx_UpperCord(const absl::Cord& cord);
absl::Cord TESSELOx_LowerCord(const absl::Cord& cord);

// C-style escaping (as absl::CEscape).
absl::Cord TESSELOx_CordCEscape(const absl::Cord& cord);
std::string TESSELOx_CordCEscapeString(const absl::Cord& cord);
// C-style unescaping (as absl::CUnescape), also of escapes that fragment
// boundaries cut. False for a malformed escape (one cut off at the end
// included); *out then holds the text before it.
bool TESSELOx_CordCUnescape(const absl::Cord& cord, absl::Cord* out);
bool TESSELOx_CordCUnescapeString(const absl::Cord& cord, std::string* out);

// Two lower-case hex digits per byte.
absl::Cord TESSELOx_CordToHex(const absl::Cord& cord);
std::string TESSELOx_CordToHexString(const absl::Cord& cord);

// The Cord, or its first `max` bytes followed by "...(length N)" when it is
// longer.
absl::Cord TESSELOx_TruncateIfLong(const absl::Cord& cord, size_t max);
// A Cord that takes over the string's buffer (strings of 15 bytes or fewer
// are copied); the string is left empty.
absl::Cord TESSELOx_CordFromStringDestructive(std::string* s);
// The offset of the first byte equal to c, or -1.
int TESSELOx_CordFind(const absl::Cord& cord, char c);
// Cuts the Cord to `new_size` bytes or pads it with `fill`.
void TESSELOx_CordResize(absl::Cord* cord, size_t new_size, char fill);
// Sets byte `position` to c; a position at or past the end changes nothing.
void TESSELOx_CordSetByte(absl::Cord* cord, size_t position, char c);
// The smallest Cord above every Cord that starts with the input (empty when
// the input is empty or all 0xFF bytes), and the input followed by a zero
// byte.
absl::Cord TESSELOx_CordPrefixSuccessor(const absl::Cord& cord);
absl::Cord TESSELOx_CordImmediateSuccessor(const absl::Cord& cord);

#endif  // STRINGS_CORDUTIL_H_
