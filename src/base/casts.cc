#include "base/casts.h"

#include <cstdlib>
#include <cstring>

#include "absl/base/internal/raw_logging.h"
#include "absl/base/log_severity.h"
#include "absl/debugging/internal/demangle.h"

namespace casts_internal {

void BadDownCastCrash(const char* context, const char* actual_type) {
  // A type name ("3Foo", "N2ns3BarE") is a symbol's encoding without the
  // symbol prefix; the demangler reads it once the prefix is added.
  char demangled[1024];
  char symbol[1024] = "_Z";
  const char* shown = actual_type;
  if (absl::debugging_internal::Demangle(actual_type, demangled,
                                         sizeof(demangled))) {
    shown = demangled;
  } else if (std::strlen(actual_type) + 3 <= sizeof(symbol)) {
    std::strcat(symbol, actual_type);
    if (absl::debugging_internal::Demangle(symbol, demangled,
                                           sizeof(demangled))) {
      shown = demangled;
    }
  }
  absl::raw_logging_internal::RawLog(absl::LogSeverity::kFatal, "casts",
                                     __LINE__,
                                     "%s: down_cast failed (actual type = %s)",
                                     context, shown);
  std::abort();  // a fatal raw log does not return
}

}  // namespace casts_internal
