// File-name rules shared by the legacy streams and file functions.
#ifndef VISION_ZENDRIK_LEGACY_ESM_FILE_NAME_H_
#define VISION_ZENDRIK_LEGACY_ESM_FILE_NAME_H_

#include "vision/zendrik_legacy/ert/TmplString.h"

// The name with every "\" turned into "/".
ert_TmplString<char> esm_slashPath(const char* nameA);

// The directory of a path: the part before its last "/", ":" or "\". When
// that separator is a ":" or the "/" of a drive root ("C:/"), it stays with
// the directory; a name without a separator, and a file directly in "/",
// have an empty directory.
ert_TmplString<char> esm_directory(const char* nameA);

#endif  // VISION_ZENDRIK_LEGACY_ESM_FILE_NAME_H_
