// Errors of the legacy streams and file functions.
//
// `esm_Error` covers stream and file failures without a more specific class;
// the four subclasses name the failures that callers tell apart: a missing
// file or path, denied access (or a directory where a file was expected), no
// file handle left, and a write beyond a fixed block or a file's end.
#ifndef VISION_ZENDRIK_LEGACY_ESM_ERROR_H_
#define VISION_ZENDRIK_LEGACY_ESM_ERROR_H_

#include "vision/zendrik_legacy/ert/Error.h"

ERT_DECLARE_ERROR_CLASS(esm_Error, ert_Error);

// A subclass of esm_Error that also takes the assignment from an esm_Error.
#define ESM_DECLARE_ERROR_CLASS(ClassName)                         \
  class ClassName : public esm_Error {                             \
   public:                                                         \
    ClassName() : esm_Error() {}                                   \
    explicit ClassName(const char* formatA, ...)                   \
        ERT_PRINTF_FORMAT(2, 3);                                   \
    ClassName(const ClassName& errorA) : esm_Error(errorA) {}      \
    ClassName& operator=(const esm_Error& errorA) {                \
      esm_Error::operator=(errorA);                                \
      return *this;                                                \
    }                                                              \
    ClassName& operator=(const ClassName& errorA) {                \
      esm_Error::operator=(errorA);                                \
      return *this;                                                \
    }                                                              \
    const char* name() const override;                             \
  }

ESM_DECLARE_ERROR_CLASS(esm_NotFoundError);
ESM_DECLARE_ERROR_CLASS(esm_AccessError);
ESM_DECLARE_ERROR_CLASS(esm_HandleError);
ESM_DECLARE_ERROR_CLASS(esm_BoundsError);

#endif  // VISION_ZENDRIK_LEGACY_ESM_ERROR_H_
