/*
 * Converts legacy strings between multibyte and wide form with the C library's locale conversions.
 * Each direction first calls the library with a null target to measure the result, then converts
 * into a buffer one longer than that, and copies the result into the target. The target is emptied
 * before anything else, so every early return leaves it empty.
 */
#include "vision/zendrik_legacy/ert/Convert.h"

#include <climits>
#include <cstdlib>
#include <vector>

namespace {

// The value the C conversions return for a sequence they cannot convert.
constexpr size_t ert_INVALID_SEQUENCE = static_cast<size_t>(-1);

}  // namespace

void ert_convert(const ert_TmplString<char>& sourceA, ert_TmplString<wchar_t>& targetA,
                 ert_MBCSType modeA) {
  targetA = L"";
  if (modeA != ert_MBCS_LOCALE) {
    throw ert_Error(
        "void ert_convert( const ert_TmplString< char >&, ert_TmplString< wchar_t >&, "
        "ert_MBCSType ): unknown mbcs type");
  }
  // A null target only counts the wide characters the source needs, without the terminator.
  size_t length = mbstowcs(nullptr, sourceA.cStr(), 0);
  if (length == ert_INVALID_SEQUENCE) return;
  // A result whose size with its terminator would exceed INT_MAX is refused with a warning, and
  // the target stays empty.
  if (length + 1 > static_cast<size_t>(INT_MAX)) {
    ert_warning(
        "void ert_convert( const ert_TmplString< char >&, ert_TmplString< wchar_t >&, "
        "ert_MBCSType ): could not convert wide character string");
    return;
  }
  std::vector<wchar_t> buffer(length + 1);
  // The second pass may write length + 1 characters, room for the terminator.
  if (mbstowcs(buffer.data(), sourceA.cStr(), length + 1) == ert_INVALID_SEQUENCE) return;
  buffer[length] = 0;
  targetA = buffer.data();
}

void ert_convert(const ert_TmplString<wchar_t>& sourceA, ert_TmplString<char>& targetA,
                 ert_MBCSType modeA) {
  targetA = "";
  // The unset mode is tested first, so it raises the not-implemented error instead of the
  // unknown-mode one.
  if (modeA == ert_MBCS_UNSET) {
    throw ert_NotImplementedError(
        "void ert_convert( const ert_TmplString< wchar_t >&, ert_TmplString< char >&, "
        "ert_MBCSType ): not yet implemented");
  }
  if (modeA != ert_MBCS_LOCALE) {
    throw ert_Error(
        "void ert_convert( const ert_TmplString< wchar_t >&, ert_TmplString< char >&, "
        "ert_MBCSType ): unknown mbcs type");
  }
  // Counts the bytes the narrow form needs in the current locale; a wide character with no
  // multibyte form gives the failure value.
  size_t length = wcstombs(nullptr, sourceA.cStr(), 0);
  if (length == ert_INVALID_SEQUENCE) return;
  if (length + 1 > static_cast<size_t>(INT_MAX)) {
    ert_warning(
        "void ert_convert( const ert_TmplString< wchar_t >&, ert_TmplString< char >&, "
        "ert_MBCSType ): could not convert wide character string");
    return;
  }
  std::vector<char> buffer(length + 1);
  if (wcstombs(buffer.data(), sourceA.cStr(), length + 1) == ert_INVALID_SEQUENCE) return;
  buffer[length] = 0;
  targetA = buffer.data();
}
