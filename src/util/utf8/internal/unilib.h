// UTF-8 text handling: structural and interchange validity (of strings and
// of Cords), repair of invalid text, case conversion (folding, lower, upper,
// title), fullwidth to halfwidth conversion, whole-character lengths and
// escaping for display. Every function is static and reentrant.
//
// Structurally valid: well-formed UTF-8 as the Unicode Standard defines it.
// Interchange valid: structurally valid, and no C0 control other than TAB,
// LF, FF and CR, no DEL, no C1 control and no noncharacter.
//
// Conversions repair invalid input with one space per bad byte first; their
// buffer forms never write past the destination and report the bytes
// consumed and filled (both 0 when the destination is shorter than the
// source); their string forms return the whole result.
#ifndef UTIL_UTF8_INTERNAL_UNILIB_H_
#define UTIL_UTF8_INTERNAL_UNILIB_H_

#include <string>

#include "absl/strings/cord.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"

class OffsetMap;

class UniLib {
 public:
  // Validity.
  static bool IsStructurallyValid(absl::string_view str);
  static bool IsStructurallyValid(const absl::Cord& cord);
  static bool IsInterchangeValid(absl::string_view str);
  static bool IsInterchangeValid(int c);
  static bool IsInterchangeValid(const absl::Cord& cord);
  // The longest interchange-valid prefix that ends on a character.
  static int SpanInterchangeValid(absl::string_view str);
  // Only 0x20-0x7E, TAB, LF, FF and CR.
  static bool IsInterchangeValid7BitAscii(absl::string_view str);
  static int SpanInterchangeValid7BitAscii(absl::string_view str);
  // Only TAB, LF, FF, CR, 0x20-0x7E and 0xA0-0xFF.
  static bool IsValidLatin1(absl::string_view str);
  // Whether the text starts with a well-formed character that is no
  // surrogate; the bytes after it are not looked at.
  static bool IsUTF8ValidCodepoint(absl::string_view str);

  // Copies `src` into `dst` (which may be the same buffer) with every byte
  // of an ill-formed sequence replaced by `replace_char` (0x20-0x7E);
  // returns src.size(). A `dst` shorter than `src` or another replacement
  // ends the process.
  static int CoerceToStructurallyValid(absl::string_view src,
                                       char replace_char,
                                       absl::Span<char> dst);
  static int CoerceToStructurallyValid(const char* src, int src_len,
                                       char replace_char, char* dst,
                                       int dst_len);
  static std::string CoerceToStructurallyValid(absl::string_view src,
                                               char replace_char);
  // `src` itself when valid (scratch untouched), else a view of *scratch
  // holding the repaired copy.
  static absl::string_view MaybeCoerceToStructurallyValid(
      absl::string_view src, std::string* scratch, char replace_char);
  // Every maximal ill-formed unit becomes U+FFFD.
  static std::string CoerceToStructurallyValidWithFFFD(absl::string_view src);
  static void CoerceToStructurallyValidWithFFFD(std::string* str);
  // As CoerceToStructurallyValid, also replacing every byte of characters
  // that are not interchange valid.
  static int CoerceToInterchangeValid(absl::string_view src, char replace_char,
                                      absl::Span<char> dst);
  static std::string CoerceToInterchangeValid(absl::string_view src,
                                              char replace_char);

  // Case conversion.
  static void ToFolded(const char* src, int src_len, char* dst, int dst_len,
                       int* bytes_consumed, int* bytes_filled);
  static std::string ToFolded(absl::string_view src);
  static void ToLower(const char* src, int src_len, char* dst, int dst_len,
                      int* bytes_consumed, int* bytes_filled,
                      OffsetMap* offsetmap);
  static std::string ToLower(absl::string_view src);
  // Lower case with the older mapping; `japanese` also turns halfwidth
  // katakana into fullwidth ones, joining a following sound mark.
  static void ToLowerHack(const char* src, int src_len, bool japanese,
                          char* dst, int dst_len, int* bytes_consumed,
                          int* bytes_filled, OffsetMap* offsetmap);
  static std::string ToLowerHack(const char* src, int src_len, bool japanese,
                                 OffsetMap* offsetmap);
  static void ToUpper(const char* src, int src_len, char* dst, int dst_len,
                      int* bytes_consumed, int* bytes_filled);
  static std::string ToUpper(absl::string_view src);
  static std::string ToTitle(absl::string_view src);

  // Fullwidth ASCII forms, the ideographic space and the wide signs to their
  // narrow counterparts. Without `is_plain_text` the output is HTML: the
  // fullwidth quotation mark, ampersand, apostrophe, less-than and
  // greater-than signs become entity references.
  static void FullwidthToHalfwidth(absl::string_view src, absl::Span<char> dst,
                                   bool is_plain_text, int* bytes_consumed,
                                   int* bytes_filled);
  static std::string FullwidthToHalfwidth(absl::string_view src,
                                          bool is_plain_text);
  // Fullwidth letters and digits only.
  static void FullwidthAlphanumToHalfwidth(absl::string_view src,
                                           absl::Span<char> dst,
                                           int* bytes_consumed,
                                           int* bytes_filled);
  static std::string FullwidthAlphanumToHalfwidth(absl::string_view src);
  // Fullwidth katakana to halfwidth; a voiced letter becomes the letter and
  // a sound mark.
  static void FullwidthKatakanaToHalfwidth(absl::string_view src,
                                           absl::Span<char> dst,
                                           int* bytes_consumed,
                                           int* bytes_filled);
  static std::string FullwidthKatakanaToHalfwidth(absl::string_view src);

  // The length of the text without a character cut off at its end.
  static int CompleteCharLength(absl::string_view str);
  // Whether the character at `a` starts `b` (compared as strncmp does).
  static bool UTF8CharEqual(const char* a, const char* b);
  // Printable ASCII as it is; \n \r \t \" \' \\ escaped; anything else as
  // \uXXXX or \UXXXXXXXX.
  static std::string UTF8EscapeString(absl::string_view str);
};

#endif  // UTIL_UTF8_INTERNAL_UNILIB_H_
