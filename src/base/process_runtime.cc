#include "base/process_runtime.h"

#include <time.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "absl/base/attributes.h"
#include "absl/debugging/stacktrace.h"
#include "absl/debugging/symbolize.h"

namespace base {

ABSL_ATTRIBUTE_NOINLINE std::string CurrentStackTrace() {
  constexpr int kMaxFrames = 64;
  void* frames[kMaxFrames];
  const int depth = absl::GetStackTrace(frames, kMaxFrames, /*skip_count=*/1);
  std::string result = "Stack trace:\n";
  for (int i = 0; i < depth; ++i) {
    char line[1100];
    char symbol[1024];
    // The return address points after the call; look up the call itself.
    void* pc = static_cast<char*>(frames[i]) - 1;
    if (absl::Symbolize(pc, symbol, sizeof(symbol))) {
      std::snprintf(line, sizeof(line), "    @ %18p  %s\n", frames[i], symbol);
    } else {
      std::snprintf(line, sizeof(line), "    @ %18p  (unknown)\n", frames[i]);
    }
    result += line;
  }
  return result;
}

double ToWallTime(absl::Time t) {
  if (t == absl::InfiniteFuture()) return std::numeric_limits<double>::infinity();
  if (t == absl::InfinitePast()) return -std::numeric_limits<double>::infinity();
  // Whole seconds rounded towards minus infinity, and the remainder in
  // quarter nanoseconds, converted apart so that no precision is lost before
  // the final sum.
  const absl::Duration since_epoch = t - absl::UnixEpoch();
  const std::int64_t seconds =
      absl::ToInt64Seconds(absl::Floor(since_epoch, absl::Seconds(1)));
  const absl::Duration rest = since_epoch - absl::Seconds(seconds);
  // IDivDuration always writes the remainder: it must not be null.
  absl::Duration unused_remainder;
  const std::uint32_t quarter_nanos = static_cast<std::uint32_t>(
      absl::IDivDuration(rest, absl::Nanoseconds(1) / 4, &unused_remainder));
  return static_cast<double>(quarter_nanos) * 2.5e-10 +
         static_cast<double>(seconds);
}

}  // namespace base

void TESSELOx_AbslInternalSleepFor(absl::Duration d) {
  // One nanosleep cannot take more than the largest time_t of seconds.
  const absl::Duration max_slice =
      absl::Seconds(std::numeric_limits<time_t>::max());
  while (d > absl::ZeroDuration()) {
    const absl::Duration slice = d < max_slice ? d : max_slice;
    timespec remaining = absl::ToTimespec(slice);
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
    d -= slice;
  }
}
