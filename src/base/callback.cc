/*
 * Out-of-line members of Closure, and the fatal report for a repeated single-run callback.
 */
#include "base/callback.h"

#include <cstdlib>

#include "absl/base/log_severity.h"
#include "absl/strings/str_cat.h"
#include "base/logging.h"

Closure::~Closure() = default;

// Single-run by default; a repeatable callback type overrides this to say otherwise.
bool Closure::IsRepeatable() const { return false; }

void Closure::CheckIsRepeatable() const {}

void Closure::UnusedKeyMethod() {}

void CallbackUtils_::FailIsRepeatable(const char* name) {
  base::WriteLogMessage(
      absl::LogSeverity::kFatal, "base/callback", __LINE__,
      absl::StrCat("A ", name,
                   " made with NewCallback() is not a repeatable callback!"));
  std::abort();  // a fatal message does not return
}
