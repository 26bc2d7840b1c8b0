// The process's current working directory as a legacy string.
//
// Lives beside the string template because path normalisation needs it; the
// stream module's file functions offer the same functions to their callers.
#ifndef VISION_ZENDRIK_LEGACY_ERT_CURRENT_DIR_H_
#define VISION_ZENDRIK_LEGACY_ERT_CURRENT_DIR_H_

#include "vision/zendrik_legacy/ert/TmplString.h"

// The current working directory; on failure the warning
// "ert_String esm_currentDir(): cannot determine current directory" and an
// empty string.
ert_TmplString<char> esm_currentDir();
void esm_currentDir(ert_TmplString<char>& dirA);

#endif  // VISION_ZENDRIK_LEGACY_ERT_CURRENT_DIR_H_
