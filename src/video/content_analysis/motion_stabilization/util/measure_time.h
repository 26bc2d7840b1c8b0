// Switches for the wall-clock timing of selected code scopes.
//
// `--measure_time` turns the timing on; `--measure_time_filter`, when not
// empty, restricts it to the scopes whose source-file path contains one of
// its comma-separated pieces. The kit never sets either flag; a host may.
// A timed scope asks ShouldMeasureTime with its source path at its start.
#ifndef VIDEO_CONTENT_ANALYSIS_MOTION_STABILIZATION_UTIL_MEASURE_TIME_H_
#define VIDEO_CONTENT_ANALYSIS_MOTION_STABILIZATION_UTIL_MEASURE_TIME_H_

#include <string>
#include <vector>

#include "absl/flags/declare.h"
#include "absl/strings/string_view.h"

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

}  // namespace stabilization
}  // namespace video

#endif  // VIDEO_CONTENT_ANALYSIS_MOTION_STABILIZATION_UTIL_MEASURE_TIME_H_
