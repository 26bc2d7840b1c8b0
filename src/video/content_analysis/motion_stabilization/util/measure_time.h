// Switches for the wall-clock timing of selected code scopes.
//
// `--measure_time` turns the timing on; `--measure_time_filter`, when not
// empty, restricts it to the scopes whose source-file path contains one of
// its comma-separated pieces. The kit never sets either flag; a host may.
// A timed scope asks ShouldMeasureTime with its source path at its start and
// runs under a ScopedWallTimer, which adds the scope's wall time to the
// accumulator of its call site.
#ifndef VIDEO_CONTENT_ANALYSIS_MOTION_STABILIZATION_UTIL_MEASURE_TIME_H_
#define VIDEO_CONTENT_ANALYSIS_MOTION_STABILIZATION_UTIL_MEASURE_TIME_H_

#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "absl/flags/declare.h"
#include "absl/strings/string_view.h"
#include "absl/time/time.h"

ABSL_DECLARE_FLAG(bool, measure_time);
ABSL_DECLARE_FLAG(std::string, measure_time_filter);

namespace video {
namespace stabilization {

// The pieces of a filter value, split at every comma with empty pieces kept
// and nothing trimmed.
class MeasureTimeFilter {
 public:
  // The process-wide filter, built from --measure_time_filter at its first
  // use and kept afterwards: a later change of the flag does not reach it.
  static const MeasureTimeFilter& get();

  // The empty value has no pieces.
  explicit MeasureTimeFilter(absl::string_view value);

  // Whether some piece occurs in `path` (exact, case-sensitive); an empty
  // piece occurs in every path, and a filter without pieces matches nothing.
  bool Matches(absl::string_view path) const;

  const std::vector<std::string>& pieces() const { return pieces_; }

 private:
  std::vector<std::string> pieces_;
};

// Whether the scope in source file `path` is timed: never while
// --measure_time is false (nothing else is read then); always while the
// filter flag is empty (tested at every call); otherwise when the
// process-wide filter matches.
bool ShouldMeasureTime(absl::string_view path);

// Adds the wall time from its construction to its destruction, in seconds,
// to the accumulator of its call site, when enabled. Timing never changes
// what the timed code does.
class ScopedWallTimer {
 public:
  // The runs of one timed call site; safe to use from several threads.
  class Accumulator {
   public:
    struct Totals {
      double total = 0;  // seconds
      double minimum = std::numeric_limits<double>::infinity();
      double maximum = -1;
      int64_t count = 0;
    };

    void Add(double seconds);
    Totals totals() const;

   private:
    // A standard mutex: the thread sanitizer understands it, and Debian's
    // Abseil mutex carries no annotations for it.
    mutable std::mutex mutex_;
    Totals totals_;  // guarded by mutex_
  };

  // Times the scope named by `file`, `line` and `label` when `enabled`; an
  // enabled timer needs an accumulator (the process stops otherwise).
  ScopedWallTimer(const char* file, int line, absl::string_view label, bool enabled,
                  Accumulator* accumulator);
  ScopedWallTimer(const ScopedWallTimer&) = delete;
  ScopedWallTimer& operator=(const ScopedWallTimer&) = delete;
  ~ScopedWallTimer();

 private:
  const char* file_;
  int line_;
  std::string label_;
  bool enabled_;
  Accumulator* accumulator_;
  absl::Time start_;
};

}  // namespace stabilization
}  // namespace video

// Times the rest of the enclosing scope under the variable `name` when the
// flags select this source file; the call site's accumulator is made on its
// first use and kept for the life of the process.
#define MEASURE_TIME_SCOPE(name, label)                                          \
  static ::video::stabilization::ScopedWallTimer::Accumulator* const             \
      name##_accumulator = new ::video::stabilization::ScopedWallTimer::Accumulator; \
  const ::video::stabilization::ScopedWallTimer name(                            \
      __FILE__, __LINE__, label, ::video::stabilization::ShouldMeasureTime(__FILE__), \
      name##_accumulator)

#endif  // VIDEO_CONTENT_ANALYSIS_MOTION_STABILIZATION_UTIL_MEASURE_TIME_H_
