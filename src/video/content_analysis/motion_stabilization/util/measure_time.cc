#include "video/content_analysis/motion_stabilization/util/measure_time.h"

#include "absl/flags/flag.h"
#include "absl/strings/match.h"
#include "absl/strings/str_split.h"

ABSL_FLAG(bool, measure_time, false,
          "Measure the wall-clock time of the timed scopes.");
ABSL_FLAG(std::string, measure_time_filter, "",
          "Comma-separated substrings of the source paths whose scopes are "
          "timed; empty times every scope.");

namespace video {
namespace stabilization {

const MeasureTimeFilter& MeasureTimeFilter::get() {
  static const MeasureTimeFilter* const filter =
      new MeasureTimeFilter(absl::GetFlag(FLAGS_measure_time_filter));
  return *filter;
}

MeasureTimeFilter::MeasureTimeFilter(absl::string_view value) {
  if (!value.empty()) pieces_ = absl::StrSplit(value, ',');
}

bool MeasureTimeFilter::Matches(absl::string_view path) const {
  for (const std::string& piece : pieces_) {
    if (absl::StrContains(path, piece)) return true;
  }
  return false;
}

bool ShouldMeasureTime(absl::string_view path) {
  if (!absl::GetFlag(FLAGS_measure_time)) return false;
  if (absl::GetFlag(FLAGS_measure_time_filter).empty()) return true;
  return MeasureTimeFilter::get().Matches(path);
}

}  // namespace stabilization
}  // namespace video
