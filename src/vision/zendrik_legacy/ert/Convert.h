// Conversion between multibyte (char) and wide (wchar_t) legacy strings.
//
// Only mode 0 converts, with the C library's mbstowcs/wcstombs under the
// process's current character locale. Mode 1 is the mode a new stream
// carries: the widening direction rejects it as an unknown mode, the
// narrowing direction as not implemented. Every other value is rejected.
#ifndef VISION_ZENDRIK_LEGACY_ERT_CONVERT_H_
#define VISION_ZENDRIK_LEGACY_ERT_CONVERT_H_

#include "vision/zendrik_legacy/ert/TmplString.h"

enum ert_MBCSType : int32 {
  ert_MBCS_LOCALE = 0,
  ert_MBCS_UNSET = 1,
};

// Narrow to wide. The target is emptied first; an invalid multibyte sequence
// leaves it empty without a report. A mode other than 0 raises ert_Error.
void ert_convert(const ert_TmplString<char>& sourceA, ert_TmplString<wchar_t>& targetA,
                 ert_MBCSType modeA);
// Wide to narrow. Mode 1 raises ert_NotImplementedError, other modes but 0
// ert_Error; an unconvertible character leaves the target empty.
void ert_convert(const ert_TmplString<wchar_t>& sourceA, ert_TmplString<char>& targetA,
                 ert_MBCSType modeA);

#endif  // VISION_ZENDRIK_LEGACY_ERT_CONVERT_H_
