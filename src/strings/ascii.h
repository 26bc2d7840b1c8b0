// ASCII case utilities: the capitalisation class of a word, comparison,
// hashing and equality that ignore ASCII case, and title-casing. Only A-Z and
// a-z have a case; every other byte is neither upper nor lower case.
#ifndef STRINGS_ASCII_H_
#define STRINGS_ASCII_H_

#include <cstddef>
#include <iosfwd>
#include <string>

#include "absl/strings/string_view.h"

namespace TESSELOx_strings {

enum AsciiCapitalizationType {
  kLower = 0,    // every letter is lower case
  kUpper = 1,    // every letter is upper case
  kFirst = 2,    // the first letter upper case, every later one lower case
  kMixed = 3,    // any other mixture
  kNoAlpha = 4,  // no letter at all
};

// Prints the enumerator's name ("kLower", ...), or "INVALID".
std::ostream& operator<<(std::ostream& os, AsciiCapitalizationType type);

// How the letters of `s` are capitalised; other bytes do not count.
AsciiCapitalizationType GetAsciiCapitalization(absl::string_view s);

// 0 when `a` and `b` are equal ignoring ASCII case, negative when `a` sorts
// first, positive otherwise; only the sign is meaningful.
int AsciiCaseInsensitiveCompare(absl::string_view a, absl::string_view b);

// Hash and equality for containers keyed without regard to ASCII case: texts
// equal ignoring case hash alike.
struct AsciiCaseInsensitiveHash {
  size_t operator()(absl::string_view s) const;
};
struct AsciiCaseInsensitiveEq {
  bool operator()(absl::string_view a, absl::string_view b) const;
};

// Upper-cases the first byte and every byte right after a byte of
// `delimiters`; lower-cases nothing.
void MakeAsciiTitlecase(std::string* s, absl::string_view delimiters);
std::string MakeAsciiTitlecase(absl::string_view s,
                               absl::string_view delimiters);

}  // namespace TESSELOx_strings

#endif  // STRINGS_ASCII_H_
