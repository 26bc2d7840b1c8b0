// An ICU error code whose failure ends the process: for ICU calls whose
// failure is a programming error. Hand a fresh one to each call as its
// UErrorCode argument; assertSuccess() ends the process, with the error's
// name as the message, when the call failed.
//
//   q3icu::ErrorCode code;
//   edits.mergeAndAppend(a, b, code);
//   code.assertSuccess();
#ifndef I18N_ICU_ERRORCODE_H_
#define I18N_ICU_ERRORCODE_H_

#include "unicode/errorcode.h"

namespace q3icu {

class ErrorCode : public icu::ErrorCode {
 public:
  ErrorCode() = default;
  ~ErrorCode() override;

 protected:
  // Writes the error's name as a fatal message; does not return.
  void handleFailure() const override;
};

}  // namespace q3icu

#endif  // I18N_ICU_ERRORCODE_H_
