/*
 * Converts between numbers and text. The lenient ParseLeading* and Parse*Prefix functions copy the
 * view into a NUL-terminated TerminatedCopy and pass it to a C library converter through
 * ConvertPrefix, which also reports how many bytes the converter read. Each public form only picks
 * the base and the converter, and decides how the wider result is narrowed. safe_strtosize_t_base
 * instead parses by hand, so it can insist on the whole text and catch overflow digit by digit.
 * ParseLeadingDoubleValue, atoi_kmgt and the 32-bit adapters clear errno before converting, so
 * that ERANGE can be pinned on that call.
 */
#include "strings/numbers.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "absl/base/internal/raw_logging.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "strings/util.h"

namespace TESSELOx_strings {
namespace {

// A NUL-terminated copy of a view for the C library's converters; short
// texts stay on the stack. A null view is the empty text.
class TerminatedCopy {
 public:
  // Views shorter than the 48-byte inline array are copied there, with room for the terminating
  // NUL at index size(); longer ones go to heap_. memcpy is skipped for an empty view, whose data
  // may be null.
  explicit TerminatedCopy(absl::string_view s) {
    if (s.size() < sizeof(inline_)) {
      if (!s.empty()) std::memcpy(inline_, s.data(), s.size());
      inline_[s.size()] = '\0';
      text_ = inline_;
    } else {
      heap_.assign(s.data(), s.size());
      text_ = heap_.c_str();
    }
  }
  // Copying is deleted because text_ can point into this object's own inline_, and a copy would
  // leave it pointing at the source.
  TerminatedCopy(const TerminatedCopy&) = delete;
  TerminatedCopy& operator=(const TerminatedCopy&) = delete;

  const char* c_str() const { return text_; }

 private:
  char inline_[48];
  std::string heap_;
  const char* text_;
};

// Converts the number at the start of `str` with `convert(text, &end,
// base)`; stores the bytes it read in `*consumed` when that is not null.
template <typename Convert>
auto ConvertPrefix(absl::string_view str, size_t* consumed, int base,
                   Convert convert) {
  using Value = decltype(convert("", nullptr, 10));
  // The C library leaves the end alone for a base it refuses.
  if (base < 0 || base == 1 || base > 36) {
    if (consumed != nullptr) *consumed = 0;
    return Value{0};
  }
  const TerminatedCopy copy(str);
  char* end = nullptr;
  const Value value = convert(copy.c_str(), &end, base);
  // The copy holds the same bytes as `str`, so the distance the converter advanced is also a byte
  // count within `str`, with leading white space included: " 42abc" gives 3.
  if (consumed != nullptr) *consumed = static_cast<size_t>(end - copy.c_str());
  return value;
}

// The same; false when it read no digit.
template <typename Wide, typename Convert>
bool ConvertLeading(absl::string_view str, Convert convert, int base,
                    Wide* value) {
  size_t consumed = 0;
  *value = ConvertPrefix(str, &consumed, base, convert);
  // A converter that finds no number leaves the end at the start. A count of 0 is therefore what
  // separates a missing number from a parsed 0.
  return consumed > 0;
}

int32_t ClampToInt32(int64_t v) {
  if (v < std::numeric_limits<int32_t>::min())
    return std::numeric_limits<int32_t>::min();
  if (v > std::numeric_limits<int32_t>::max())
    return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

// The low 32 bits of a value within +-4294967295, else 4294967295.
uint32_t TruncateToUInt32(int64_t v) {
  constexpr int64_t kMax = std::numeric_limits<uint32_t>::max();
  // Values within ±4294967295 are cast, which wraps negatives modulo 2^32: -1 gives 4294967295 and
  // -4294967295 gives 1.
  if (v < -kMax || v > kMax) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v);
}

int32_t ParseLeadingSigned32(absl::string_view str, int base, int32_t deflt) {
  long value;  // NOLINT(runtime/int): strtol's own type
  if (!ConvertLeading(str, std::strtol, base, &value)) return deflt;
  return ClampToInt32(value);
}

uint32_t ParseLeadingUnsigned32(absl::string_view str, int base,
                                uint32_t deflt) {
  // strtoll is used rather than strtoul so that a negative text arrives as a negative number,
  // which TruncateToUInt32 can then range-check.
  long long value;  // NOLINT(runtime/int): strtoll's own type
  if (!ConvertLeading(str, std::strtoll, base, &value)) return deflt;
  return TruncateToUInt32(value);
}

int64_t ParseLeadingSigned64(absl::string_view str, int base, int64_t deflt) {
  long long value;  // NOLINT(runtime/int)
  if (!ConvertLeading(str, std::strtoll, base, &value)) return deflt;
  return value;
}

uint64_t ParseLeadingUnsigned64(absl::string_view str, int base,
                                uint64_t deflt) {
  unsigned long long value;  // NOLINT(runtime/int)
  if (!ConvertLeading(str, std::strtoull, base, &value)) return deflt;
  return value;
}

// The value of a digit of bases up to 36, or 36 for any other byte.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char lower = absl::ascii_tolower(static_cast<unsigned char>(c));
  if (lower >= 'a' && lower <= 'z') return lower - 'a' + 10;
  // 36 is at least as large as every accepted base. A single `digit >= base` test in
  // safe_strtosize_t_base therefore rejects both out-of-base digits and non-digit bytes.
  return 36;
}

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int32_t ParseLeadingInt32Value(absl::string_view str, int32_t deflt) {
  return ParseLeadingSigned32(str, 0, deflt);
}

int32_t ParseLeadingDec32Value(absl::string_view str, int32_t deflt) {
  return ParseLeadingSigned32(str, 10, deflt);
}

uint32_t ParseLeadingUInt32Value(absl::string_view str, uint32_t deflt) {
  return ParseLeadingUnsigned32(str, 0, deflt);
}

uint32_t ParseLeadingUDec32Value(absl::string_view str, uint32_t deflt) {
  return ParseLeadingUnsigned32(str, 10, deflt);
}

int64_t ParseLeadingInt64Value(absl::string_view str, int64_t deflt) {
  return ParseLeadingSigned64(str, 0, deflt);
}

int64_t ParseLeadingDec64Value(absl::string_view str, int64_t deflt) {
  return ParseLeadingSigned64(str, 10, deflt);
}

uint64_t ParseLeadingUInt64Value(absl::string_view str, uint64_t deflt) {
  return ParseLeadingUnsigned64(str, 0, deflt);
}

uint64_t ParseLeadingHex64Value(absl::string_view str, uint64_t deflt) {
  return ParseLeadingUnsigned64(str, 16, deflt);
}

uint64_t ParseLeadingUDec64Value(absl::string_view str, uint64_t deflt) {
  return ParseLeadingUnsigned64(str, 10, deflt);
}

double ParseLeadingDoubleValue(const char* str, double deflt) {
  if (str == nullptr) return deflt;
  const int saved_errno = errno;
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(str, &end);
  // errno was cleared just before, so any nonzero value comes from strtod, such as ERANGE for
  // "1e999". end == str means nothing was converted. The caller's errno is put back before
  // returning.
  const bool failed = end == str || errno != 0;
  errno = saved_errno;
  return failed ? deflt : value;
}

bool ParseLeadingBoolValue(absl::string_view str, bool deflt) {
  RemoveLeadingWhitespace(&str);
  size_t n = 0;
  // The word is the run of ASCII letters and digits after the white space. "TRUE!" yields "TRUE",
  // while "yes1" is a different word and falls back to `deflt`.
  while (n < str.size() &&
         absl::ascii_isalnum(static_cast<unsigned char>(str[n])))
    ++n;
  const absl::string_view word = str.substr(0, n);
  const auto is = [word](absl::string_view text) {
    return absl::EqualsIgnoreCase(word, text);
  };
  if (is("1") || is("y") || is("yes") || is("true")) return true;
  if (is("0") || is("n") || is("no") || is("false")) return false;
  return deflt;
}

int32_t ParseInt32Prefix(absl::string_view str, size_t* consumed, int base) {
  // strto32_adapter saturates, so "3000000000" gives INT32_MAX, with all ten bytes counted as
  // consumed.
  return ConvertPrefix(str, consumed, base, strto32_adapter);
}

int64_t ParseInt64Prefix(absl::string_view str, size_t* consumed, int base) {
  return ConvertPrefix(str, consumed, base, std::strtoll);
}

bool safe_strtosize_t_base(absl::string_view str, size_t* value, int base) {
  *value = 0;
  // `*value` is already 0 here, so every early false return, including the one for a null view,
  // leaves 0 stored.
  if (str.data() == nullptr) return false;
  str = absl::StripAsciiWhitespace(str);
  if (str.empty()) return false;
  // The sign is only noted here. A "-" is refused after the base is settled, so "-1" and "-0" both
  // fail with 0 stored.
  const bool negative = str[0] == '-';
  if (negative || str[0] == '+') {
    str.remove_prefix(1);
    if (str.empty()) return false;
  }
  const bool hex_prefix =
      str.size() >= 2 && str[0] == '0' && (str[1] == 'x' || str[1] == 'X');
  // Base 16 drops an optional "0x". Base 0 treats "0x" as hexadecimal and any other leading "0" as
  // octal, removing that "0": a lone "0" then parses to 0 through an empty digit loop, while "0x"
  // with nothing after it fails.
  if (base == 16 || (base == 0 && hex_prefix)) {
    if (hex_prefix) {
      str.remove_prefix(2);
      if (str.empty()) return false;
    }
    base = 16;
  } else if (base == 0) {
    if (str[0] == '0') {
      base = 8;
      str.remove_prefix(1);
    } else {
      base = 10;
    }
  } else if (base < 2 || base > 36) {
    return false;
  }
  if (negative) return false;
  const size_t kMax = std::numeric_limits<size_t>::max();
  const size_t radix = static_cast<size_t>(base);
  size_t result = 0;
  for (char c : str) {
    const int digit = DigitValue(c);
    if (digit >= base) {
      *value = result;
      return false;
    }
    // Rejects a digit when result * radix + digit would exceed kMax. With a 64-bit size_t in base
    // 10, result 1844674407370955161 accepts digit 5, since (kMax - 5) / 10 equals it. It refuses
    // 6, since (kMax - 6) / 10 is one less.
    if (result > (kMax - static_cast<size_t>(digit)) / radix) {
      *value = kMax;
      return false;
    }
    result = result * radix + static_cast<size_t>(digit);
  }
  *value = result;
  return true;
}

uint64_t atoi_kmgt(const char* s) {
  const int saved_errno = errno;
  errno = 0;
  char* end = nullptr;
  const uint64_t n = std::strtoull(s, &end, 10);
  const bool out_of_range = errno == ERANGE;
  errno = saved_errno;
  int shift = 0;
  // Only the byte right after the number is read as a unit. "2mb" is 2 MiB, "10 K" fails on the
  // space, and an empty text leaves end at its NUL and gives 0.
  if (!out_of_range && *end != '\0') {
    const char unit = absl::ascii_toupper(static_cast<unsigned char>(*end));
    switch (unit) {
      case 'K':
        shift = 10;
        break;
      case 'M':
        shift = 20;
        break;
      case 'G':
        shift = 30;
        break;
      case 'T':
        shift = 40;
        break;
      default:
        ABSL_RAW_LOG(ERROR,
                     "Invalid mnemonic: '%c'; should be one of 'K', 'M', "
                     "'G', and 'T'.",
                     unit);
        return 0;
    }
  }
  // Shifting left by `shift` overflows exactly when n exceeds max >> shift. For T that bound is
  // 2^24 - 1, so "16777215T" passes and "16777216T" fails.
  if (out_of_range || n > (std::numeric_limits<uint64_t>::max() >> shift)) {
    ABSL_RAW_LOG(ERROR, "Size beyond 64 bits: '%.64s'", s);
    return 0;
  }
  return n << shift;
}

std::string ItoaKMGT(int64_t v) {
  uint64_t m = static_cast<uint64_t>(v);
  const char* sign = "";
  if (v < 0) {
    sign = "-";
    // Negating in unsigned arithmetic handles INT64_MIN without signed overflow: it becomes 2^63,
    // shown as "-8388608T".
    m = 0 - m;
  }
  // Each threshold is twice its unit, so a value moves to a larger unit only once it holds at
  // least two of it: 2048 is "2K", and 2^31 - 1 is "2047M".
  if (m >= uint64_t{1} << 41) return absl::StrCat(sign, m >> 40, "T");
  if (m >= uint64_t{1} << 31) return absl::StrCat(sign, m >> 30, "G");
  if (m >= uint64_t{1} << 21) return absl::StrCat(sign, m >> 20, "M");
  if (m >= uint64_t{1} << 11) return absl::StrCat(sign, m >> 10, "K");
  return absl::StrCat(sign, m);
}

int AutoDigitStrCmp(absl::string_view a, absl::string_view b, bool strict) {
  size_t i = 0;
  size_t j = 0;
  while (true) {
    if (i == a.size()) return j == b.size() ? 0 : -1;
    if (j == b.size()) return 1;
    // When both sides are at a digit, leading zeros are skipped. The significant runs compare
    // first by length, then byte by byte, which for equal lengths orders them by value: "a9"
    // against "a10" has lengths 1 and 2, so -1. Leading zeros break a tie only when strict: "a010"
    // against "a10" has 1 zero against 0, so -1.
    if (IsDecimalDigit(a[i]) && IsDecimalDigit(b[j])) {
      size_t a_digits = i;
      while (a_digits < a.size() && a[a_digits] == '0') ++a_digits;
      size_t b_digits = j;
      while (b_digits < b.size() && b[b_digits] == '0') ++b_digits;
      size_t a_end = a_digits;
      while (a_end < a.size() && IsDecimalDigit(a[a_end])) ++a_end;
      size_t b_end = b_digits;
      while (b_end < b.size() && IsDecimalDigit(b[b_end])) ++b_end;
      const size_t a_length = a_end - a_digits;
      const size_t b_length = b_end - b_digits;
      if (a_length != b_length) return a_length < b_length ? -1 : 1;
      const int order =
          a.substr(a_digits, a_length).compare(b.substr(b_digits, b_length));
      if (order != 0) return order < 0 ? -1 : 1;
      const size_t a_zeros = a_digits - i;
      const size_t b_zeros = b_digits - j;
      if (strict && a_zeros != b_zeros) return a_zeros > b_zeros ? -1 : 1;
      i = a_end;
      j = b_end;
      continue;
    }
    // Other bytes, including a digit met by a non-digit, compare as signed chars, so 0xE9 sorts
    // before 'a'.
    const auto ca = static_cast<signed char>(a[i]);
    const auto cb = static_cast<signed char>(b[j]);
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
}

int AutoDigitStrCmpZ(const char* a, const char* b, bool strict) {
  return AutoDigitStrCmp(a, b, strict);
}

std::string FpToString(uint64_t fp) {
  return absl::StrCat(absl::Hex(fp, absl::kZeroPad16));
}

bool StringToFp(absl::string_view s, uint64_t* fp) {
  // The length and hex-digit checks come first, so a sign, white space or prefix among the 16
  // bytes is refused here whatever SimpleHexAtoi would accept.
  if (s.size() != 16) return false;
  for (char c : s) {
    if (!absl::ascii_isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return absl::SimpleHexAtoi(s, fp);
}

std::string Uint128ToHexString(absl::uint128 v) {
  return absl::StrCat(absl::Hex(absl::Uint128High64(v), absl::kZeroPad16),
                      absl::Hex(absl::Uint128Low64(v), absl::kZeroPad16));
}

// std::to_chars without a format or precision writes the shortest text that reads back as the same
// value. The last byte is held back for the NUL written at the returned end.
char* DoubleToBuffer(double value, char* buffer) {
  *std::to_chars(buffer, buffer + kFastToBufferSize - 1, value).ptr = '\0';
  return buffer;
}

char* FloatToBuffer(float value, char* buffer) {
  *std::to_chars(buffer, buffer + kFastToBufferSize - 1, value).ptr = '\0';
  return buffer;
}

std::string RoundTripDtoa(double value) {
  char buffer[kFastToBufferSize];
  return DoubleToBuffer(value, buffer);
}

std::string RoundTripFtoa(float value) {
  char buffer[kFastToBufferSize];
  return FloatToBuffer(value, buffer);
}

std::string SimpleBtoa(bool value) { return value ? "true" : "false"; }

size_t u64tostr_base36(uint64_t v, size_t buf_size, char* buffer) {
  ABSL_RAW_CHECK(buf_size > 0, "Buffer size must be positive.");
  ABSL_RAW_CHECK(buffer != nullptr, "Output buffer must not be nullptr.");
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  // Digits are written backwards, starting just before the NUL at the buffer's last byte, and then
  // moved to the front together with the NUL. memmove is used because the two ranges may overlap.
  char* const end = buffer + buf_size - 1;
  *end = '\0';
  char* p = end;
  do {
    // Reaching the buffer's start with digits left means they do not fit. 36 in 2 bytes writes "0"
    // and then stops with 0; buf_size 1 stops at once.
    if (p == buffer) return 0;
    *--p = kDigits[v % 36];
    v /= 36;
  } while (v != 0);
  const size_t length = static_cast<size_t>(end - p);
  std::memmove(buffer, p, length + 1);
  return length;
}

char* FastTimeToBuffer(time_t t, char* buffer) {
  static constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed",
                                              "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr",
                                            "May", "Jun", "Jul", "Aug",
                                            "Sep", "Oct", "Nov", "Dec"};
  if (t == 0) t = std::time(nullptr);
  struct tm tm;
  // Keeping the year between 0 and 9999 keeps the text at 29 characters plus the NUL, which
  // matches kFastTimeToBufferSize.
  if (gmtime_r(&t, &tm) == nullptr || tm.tm_year < -1900 ||
      tm.tm_year > 9999 - 1900) {
    std::snprintf(buffer, kFastTimeToBufferSize, "Invalid:%lld",
                  static_cast<long long>(t));  // NOLINT(runtime/int)
    return buffer;
  }
  const char* weekday =
      tm.tm_wday >= 0 && tm.tm_wday < 7 ? kWeekdays[tm.tm_wday] : "Xxx";
  const char* month =
      tm.tm_mon >= 0 && tm.tm_mon < 12 ? kMonths[tm.tm_mon] : "Xxx";
  std::snprintf(buffer, kFastTimeToBufferSize,
                "%s, %02d %s %04d %02d:%02d:%02d GMT", weekday, tm.tm_mday,
                month, tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buffer;
}

bool HexDigitsPrefix(const char* s, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    // A NUL is not a hex digit, so a text shorter than n fails at its terminator without reading
    // past it.
    if (!absl::ascii_isxdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

void ConsumeStrayLeadingZeroes(std::string* s) {
  if (s->size() < 2 || (*s)[0] != '0') return;
  // The bound zeros + 1 < size keeps the last byte: "000" counts 2 zeros and becomes "0".
  size_t zeros = 1;
  while (zeros + 1 < s->size() && (*s)[zeros] == '0') ++zeros;
  s->erase(0, zeros);
}

}  // namespace TESSELOx_strings

int32_t strto32_adapter(const char* nptr, char** endptr, int base) {
  const int saved_errno = errno;
  errno = 0;
  // errno is cleared first so that ERANGE can be attributed to this call. The result is also
  // checked against the int32 range, because long may be wider than 32 bits, and then strtol
  // reports no overflow for such values.
  const long result = std::strtol(nptr, endptr, base);  // NOLINT(runtime/int)
  const bool overflowed = errno == ERANGE;
  if ((overflowed && result == LONG_MIN) ||
      result < std::numeric_limits<int32_t>::min()) {
    errno = ERANGE;
    return std::numeric_limits<int32_t>::min();
  }
  if ((overflowed && result == LONG_MAX) ||
      result > std::numeric_limits<int32_t>::max()) {
    errno = ERANGE;
    return std::numeric_limits<int32_t>::max();
  }
  // After a successful conversion the caller's errno is restored, so an earlier EDOM survives
  // "-2147483648x".
  if (errno == 0) errno = saved_errno;
  return static_cast<int32_t>(result);
}

uint32_t strtou32_adapter(const char* nptr, char** endptr, int base) {
  const int saved_errno = errno;
  errno = 0;
  const unsigned long result =  // NOLINT(runtime/int)
      std::strtoul(nptr, endptr, base);
  // Values beyond 32 bits, whether strtoul flagged them or they are only too wide for uint32_t,
  // saturate to 4294967295 with ERANGE set.
  if (errno == ERANGE || result > std::numeric_limits<uint32_t>::max()) {
    errno = ERANGE;
    return std::numeric_limits<uint32_t>::max();
  }
  if (errno == 0) errno = saved_errno;
  return static_cast<uint32_t>(result);
}
