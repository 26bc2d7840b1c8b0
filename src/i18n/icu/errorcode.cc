/*
 * Gives q3icu::ErrorCode its destructor and its fatal failure handler.
 */
#include "i18n/icu/errorcode.h"

#include "base/logging.h"

namespace q3icu {

ErrorCode::~ErrorCode() = default;

void ErrorCode::handleFailure() const { LOG(FATAL) << errorName(); }

}  // namespace q3icu
