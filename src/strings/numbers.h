// Numbers in text: lenient parsers of a leading value that fall back to a
// default, strict size and 32-bit parsers, sizes with the suffixes K, M, G
// and T (powers of 1024), a comparison that orders digit runs by their value,
// and formatters for fingerprints, 128-bit values, round-trip decimals, base
// 36 and RFC 1123 dates.
#ifndef STRINGS_NUMBERS_H_
#define STRINGS_NUMBERS_H_

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "absl/numeric/int128.h"
#include "absl/strings/string_view.h"

namespace TESSELOx_strings {

// The number at the start of `str` after leading white space, anything after
// it ignored; `deflt` when no digit could be converted. The Int forms take a
// "0x" prefix as hexadecimal and a leading "0" as octal, the Dec forms are
// decimal, Hex64 is hexadecimal. 32-bit signed results are clamped to their
// range. The unsigned 32-bit forms take the low 32 bits of a value within
// +-4294967295 (so "-1" gives 4294967295) and 4294967295 for anything
// larger; the 64-bit forms saturate.
int32_t ParseLeadingInt32Value(absl::string_view str, int32_t deflt);
int32_t ParseLeadingDec32Value(absl::string_view str, int32_t deflt);
uint32_t ParseLeadingUInt32Value(absl::string_view str, uint32_t deflt);
uint32_t ParseLeadingUDec32Value(absl::string_view str, uint32_t deflt);
int64_t ParseLeadingInt64Value(absl::string_view str, int64_t deflt);
int64_t ParseLeadingDec64Value(absl::string_view str, int64_t deflt);
uint64_t ParseLeadingUInt64Value(absl::string_view str, uint64_t deflt);
uint64_t ParseLeadingHex64Value(absl::string_view str, uint64_t deflt);
uint64_t ParseLeadingUDec64Value(absl::string_view str, uint64_t deflt);
// Also `deflt` when the value is out of range.
double ParseLeadingDoubleValue(const char* str, double deflt);
// The leading word after white space, ignoring case: "1", "y", "yes",
// "true" are true; "0", "n", "no", "false" are false; anything else `deflt`.
bool ParseLeadingBoolValue(absl::string_view str, bool deflt);

// The number at the start of `str` in `base` (0: by prefix), with the bytes
// it took stored in `*consumed` when that is not null; 0 and 0 consumed when
// there is none. The 32-bit form saturates.
int32_t ParseInt32Prefix(absl::string_view str, size_t* consumed, int base);
int64_t ParseInt64Prefix(absl::string_view str, size_t* consumed, int base);

// The whole of `str`, surrounded by optional white space, as a size in
// `base` (2..36, or 0 for a "0x" or "0" prefix; base 16 allows "0x"). False
// for a sign "-", a stray byte (with the value read before it stored) or a
// value beyond 64 bits (with all ones stored).
bool safe_strtosize_t_base(absl::string_view str, size_t* value, int base);

// A decimal size with an optional suffix K, M, G or T (either case; 1024,
// 2^20, 2^30, 2^40), bytes after the suffix ignored: "10k" is 10240. Any
// other byte after the number, or a size beyond 64 bits, logs an error and
// gives 0.
uint64_t atoi_kmgt(const char* s);

// `v` in the largest unit of which it holds at least two, the quotient
// truncated: 2047 is "2047", 2048 "2K", 3145727 "2M", -4096 "-4K".
std::string ItoaKMGT(int64_t v);

// Compares like a byte-wise comparison (bytes as signed chars), except that
// runs of decimal digits compare by value ("a9" < "a10"). Runs of equal value
// are equal, unless `strict`: then the run with more leading zeros sorts
// first. Returns -1, 0 or 1.
int AutoDigitStrCmp(absl::string_view a, absl::string_view b, bool strict);
int AutoDigitStrCmpZ(const char* a, const char* b, bool strict);

// A fingerprint as exactly 16 lower-case hex digits, and back (16 hex digits
// of either case, nothing else).
std::string FpToString(uint64_t fp);
bool StringToFp(absl::string_view s, uint64_t* fp);

// 32 lower-case hex digits, the high half first.
std::string Uint128ToHexString(absl::uint128 v);

// Decimal texts that read back as the same value.
std::string RoundTripDtoa(double value);
std::string RoundTripFtoa(float value);
// The same into `buffer` (at least kFastToBufferSize bytes), NUL-terminated;
// return `buffer`.
inline constexpr size_t kFastToBufferSize = 32;
char* DoubleToBuffer(double value, char* buffer);
char* FloatToBuffer(float value, char* buffer);

// "true" or "false".
std::string SimpleBtoa(bool value);

// Writes `v` in base 36 (digits 0-9a-z) and a NUL to the start of `buffer`
// of `buf_size` bytes; returns the digit count, or 0 when they do not fit
// (the buffer then holds a NUL-terminated tail of the digits at its end).
// `buf_size` 0 or a null `buffer` stops the process.
size_t u64tostr_base36(uint64_t v, size_t buf_size, char* buffer);

// `t` (0: now) as "Thu, 01 Jan 1970 00:00:01 GMT" in `buffer` (at least
// kFastTimeToBufferSize bytes), or "Invalid:" and `t` when it cannot be shown
// with a four-digit year; returns `buffer`.
inline constexpr size_t kFastTimeToBufferSize = 30;
char* FastTimeToBuffer(time_t t, char* buffer);

// Whether the first `n` bytes of `s` are all hex digits.
bool HexDigitsPrefix(const char* s, int64_t n);

// Drops the leading "0" bytes of a text of two or more bytes that begins with
// "0", but never its last byte: "000" becomes "0", "0012" "12", "00.5" ".5".
void ConsumeStrayLeadingZeroes(std::string* s);

}  // namespace TESSELOx_strings

// strtol and strtoul for 32-bit results: out-of-range values saturate and set
// errno to ERANGE; otherwise errno is left as it was unless the conversion
// set it. strtou32_adapter takes a negative text, which the C library wraps,
// as out of range.
int32_t strto32_adapter(const char* nptr, char** endptr, int base);
uint32_t strtou32_adapter(const char* nptr, char** endptr, int base);

#endif  // STRINGS_NUMBERS_H_
