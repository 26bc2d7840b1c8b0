/*
 * Implements the ASCII case helpers. GetAsciiCapitalization classifies a string by looking only at
 * its letters. Compare and equality are built on memcasecmp, and hashing works on a lower-cased
 * copy, so any two strings that are equal ignoring ASCII case also hash alike. Title-casing works
 * in place, and the string_view overload runs it on a copy.
 */
#include "strings/ascii.h"

#include <ostream>

#include "absl/hash/hash.h"
#include "absl/strings/ascii.h"
#include "strings/charset.h"
#include "strings/memutil.h"

namespace TESSELOx_strings {

std::ostream& operator<<(std::ostream& os, AsciiCapitalizationType type) {
  switch (type) {
    case kLower:
      return os << "kLower";
    case kUpper:
      return os << "kUpper";
    case kFirst:
      return os << "kFirst";
    case kMixed:
      return os << "kMixed";
    case kNoAlpha:
      return os << "kNoAlpha";
  }
  return os << "INVALID";
}

// The first letter and the second letter decide most cases; the rest only have to match the
// second. For example, "Hello" gives H upper and e lower, every later letter is lower, so the
// result is kFirst. "HeLLo" gives kMixed at the first L.
AsciiCapitalizationType GetAsciiCapitalization(absl::string_view s) {
  const auto is_letter = [](char c) {
    return absl::ascii_isalpha(static_cast<unsigned char>(c));
  };
  const auto is_upper = [](char c) {
    return absl::ascii_isupper(static_cast<unsigned char>(c));
  };
  size_t first = 0;
  while (first < s.size() && !is_letter(s[first])) ++first;
  if (first == s.size()) return kNoAlpha;
  size_t second = first + 1;
  while (second < s.size() && !is_letter(s[second])) ++second;
  const bool first_upper = is_upper(s[first]);
  // With a single letter, its case alone decides the result.
  if (second == s.size()) return first_upper ? kUpper : kLower;
  const bool second_upper = is_upper(s[second]);
  // A lower-case letter followed by an upper-case one fits no other class, as in "hELLO".
  if (!first_upper && second_upper) return kMixed;
  // Skips non-letters; any letter whose case differs from the second letter's makes the string
  // mixed.
  for (size_t i = second + 1; i < s.size(); ++i) {
    if (is_letter(s[i]) && is_upper(s[i]) != second_upper) return kMixed;
  }
  if (!first_upper) return kLower;
  return second_upper ? kUpper : kFirst;
}

int AsciiCaseInsensitiveCompare(absl::string_view a, absl::string_view b) {
  // Compares only the shared prefix; a tie there goes to the shorter string, so "ab" sorts before
  // "ABC" with -1.
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  const int result = memcasecmp(a.data(), b.data(), common);
  if (result != 0 || a.size() == b.size()) return result;
  return a.size() < b.size() ? -1 : 1;
}

size_t AsciiCaseInsensitiveHash::operator()(absl::string_view s) const {
  // Hashing the lower-cased copy gives any two strings that are equal ignoring ASCII case the same
  // hash.
  return absl::Hash<std::string>()(absl::AsciiStrToLower(s));
}

bool AsciiCaseInsensitiveEq::operator()(absl::string_view a,
                                        absl::string_view b) const {
  // The size check comes first, so memcasecmp never reads past the shorter string.
  return a.size() == b.size() && memcasecmp(a.data(), b.data(), a.size()) == 0;
}

void MakeAsciiTitlecase(std::string* s, absl::string_view delimiters) {
  const CharSet delimiter_set(delimiters);
  bool upper_next = true;
  for (char& c : *s) {
    if (upper_next) c = absl::ascii_toupper(static_cast<unsigned char>(c));
    // The delimiter test runs on the possibly upper-cased byte. A run of delimiters therefore
    // keeps upper_next set until the next non-delimiter, as with the two spaces in "mIXED  case".
    upper_next = delimiter_set.contains(static_cast<unsigned char>(c));
  }
}

std::string MakeAsciiTitlecase(absl::string_view s,
                               absl::string_view delimiters) {
  std::string result(s);
  MakeAsciiTitlecase(&result, delimiters);
  return result;
}

}  // namespace TESSELOx_strings
