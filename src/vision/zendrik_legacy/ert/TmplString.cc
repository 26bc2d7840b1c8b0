/*
 * Char-only members of the string template: bounded printf-style formatting, insertion at a
 * position and in-place path normalisation. Each edit copies the tail with subString, cuts the
 * buffer with a NUL and lengthE, then appends the pieces with +=.
 */
#include "vision/zendrik_legacy/ert/TmplString.h"

#include <cstdio>
#include <vector>

#include "vision/zendrik_legacy/ert/CurrentDir.h"

namespace {

// The formatter reports an error (a negative result) for reasons a larger
// buffer cannot cure on this platform, so the doubling that retries it stops
// here instead of growing without bound.
constexpr size_t ert_MAX_FORMAT_BUFFER = 16 * 1024;

// Takes "/x" or a drive form such as "C:/x"; backslashes must already be slashes, which
// normalizePath does first.
bool isAbsolute(const ert_TmplString<char>& pathA) {
  if (pathA.length() > 0 && pathA[0] == '/') return true;
  if (pathA.length() < 3) return false;
  char drive = pathA[0];
  bool letter = (drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z');
  return letter && pathA[1] == ':' && pathA[2] == '/';
}

}  // namespace

template <>
ERT_PRINTF_FORMAT(2, 0)
ert_TmplString<char>& ert_TmplString<char>::vprintf(const char* formatA, va_list argsA) {
  std::vector<char> buffer(ert_MESSAGE_BUFFER_SIZE);
  // vsnprintf keeps one of the limit characters for its NUL, so at most size − 2 characters
  // survive; a truncated result is non-negative and is not retried.
  size_t limit = ert_MESSAGE_BUFFER_SIZE - 1;
  for (;;) {
    va_list args;
    // Each attempt consumes its va_list, so every retry formats from a fresh copy of argsA.
    va_copy(args, argsA);
    int result = vsnprintf(buffer.data(), limit, formatA, args);
    va_end(args);
    if (result >= 0) break;
    if (buffer.size() * 2 > ert_MAX_FORMAT_BUFFER) {
      // Keep the format text itself so that the string is never undefined.
      size_t length = strlen(formatA) < limit - 1 ? strlen(formatA) : limit - 1;
      memcpy(buffer.data(), formatA, length);
      buffer[length] = 0;
      break;
    }
    buffer.resize(buffer.size() * 2);
    limit = buffer.size() - 1;
  }
  return *this = buffer.data();
}

template <>
ert_TmplString<char>& ert_TmplString<char>::insert(int32 positionA, const char* subA) {
  if (positionA < 0 || positionA > lengthE) {
    throw ert_RangeError(
        "ert_TmplString< T >& ert_TmplString< T >::insert( int32 positionA, const T* subCStringA ): "
        "insertion past end of string at position %i;*this: '%s', subString: '%s', length = %i",
        positionA, cStr(), subA != nullptr ? subA : "", lengthE);
  }
  if (subA == nullptr) return *this;
  // Example: "abc" at 1 with "X": rest "bc", cut to "a", then "aX" and "aXbc".
  ert_TmplString<char> rest = subString(positionA, lengthE - positionA);
  ArrType::operator[](positionA) = 0;
  lengthE = positionA;
  *this += subA;
  *this += rest;
  return *this;
}

template <>
void ert_TmplString<char>::normalizePath() {
  for (int32 i = 0; i < lengthE; ++i) {
    if ((*this)[i] == '\\') (*this)[i] = '/';
  }
  if (lengthE == 0 || !isAbsolute(*this)) {
    ert_TmplString<char> path = esm_currentDir();
    path += '/';
    path += *this;
    *this = path;
  }

  int32 position = 0;
  // Searching again from the same position catches chained steps: "/a/././b" loses "/./" at 2
  // twice. The step's first slash is kept; a trailing "/." is left alone.
  while (contains("/./", position, position)) {
    ert_TmplString<char> rest = subString(position + 3, lengthE);
    ArrType::operator[](position + 1) = 0;
    lengthE = position + 1;
    *this += rest;
  }

  ert_TmplString<char> parentStep = ert_TmplString<char>("/") + ert_DOUBLE_PERIOD + '/';
  position = 0;
  while (contains(parentStep, position, position)) {
    // Scans back to the slash that opens the directory name: "/a/b/c/../../d" drops "c/../", then,
    // from that slash, "b/../", giving "/a/d".
    int32 slash = position - 1;
    while (slash >= 0 && (*this)[slash] != '/') --slash;
    // No slash before the step, as in "/../x" or "C:/../x": the path stays as it is, with only the
    // earlier steps removed.
    if (slash < 0) {
      ert_warning(
          "void ert_TmplString< T >::normalizePath(): processed path contains parent directory "
          "string '..' but parent directory cannot be determined");
      return;
    }
    ert_TmplString<char> rest = subString(position + 4, lengthE);
    ArrType::operator[](slash + 1) = 0;
    lengthE = slash + 1;
    *this += rest;
    position = slash;
  }
}
