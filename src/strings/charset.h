// A set of byte values, one bit for each of the 256, for the text functions
// that act on "any of these characters".
//
//   const TESSELOx_strings::CharSet separators(",;");
//   if (separators.contains(c)) ...
#ifndef STRINGS_CHARSET_H_
#define STRINGS_CHARSET_H_

#include <cstdint>

#include "absl/strings/string_view.h"

namespace TESSELOx_strings {

class CharSet {
 public:
  // The empty set.
  constexpr CharSet() : words_{0, 0, 0, 0} {}
  // The set of the bytes of `chars` (a NUL byte of the view is a member too).
  constexpr explicit CharSet(absl::string_view chars) : CharSet() {
    for (char c : chars) Add(static_cast<unsigned char>(c));
  }

  constexpr void Add(unsigned char c) {
    words_[c >> 6] |= uint64_t{1} << (c & 63);
  }
  constexpr bool contains(unsigned char c) const {
    return ((words_[c >> 6] >> (c & 63)) & 1) != 0;
  }

 private:
  uint64_t words_[4];
};

}  // namespace TESSELOx_strings

#endif  // STRINGS_CHARSET_H_
