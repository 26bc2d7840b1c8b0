/*
 * Implements the timing switches and the scope timer. ShouldMeasureTime reads --measure_time first
 * and the filter flag only when timing is on, and consults the process-wide MeasureTimeFilter only
 * for a non-empty filter. A ScopedWallTimer reads absl::Now() when built and, when destroyed, adds
 * the elapsed seconds to its accumulator under that accumulator's mutex and logs them at verbosity
 * 1.
 */
#include "video/content_analysis/motion_stabilization/util/measure_time.h"

#include <algorithm>

#include "absl/flags/flag.h"
#include "absl/strings/match.h"
#include "absl/strings/str_split.h"
#include "base/logging.h"

ABSL_FLAG(bool, measure_time, false,
          "Measure the wall-clock time of the timed scopes.");
ABSL_FLAG(std::string, measure_time_filter, "",
          "Comma-separated substrings of the source paths whose scopes are "
          "timed; empty times every scope.");

namespace video {
namespace stabilization {

const MeasureTimeFilter& MeasureTimeFilter::get() {
  // Built once on the first call, as a function-local static, and never deleted, so it stays valid
  // through static destruction.
  static const MeasureTimeFilter* const filter =
      new MeasureTimeFilter(absl::GetFlag(FLAGS_measure_time_filter));
  return *filter;
}

MeasureTimeFilter::MeasureTimeFilter(absl::string_view value) {
  // Splitting an empty value would give one empty piece, which matches every path; skipping it
  // leaves no pieces.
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
  // Read on every call, so clearing the flag at run time times every scope even though the cached
  // filter keeps its old pieces.
  if (absl::GetFlag(FLAGS_measure_time_filter).empty()) return true;
  return MeasureTimeFilter::get().Matches(path);
}

void ScopedWallTimer::Accumulator::Add(double seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  totals_.total += seconds;
  // minimum starts at infinity and maximum at -1, so the first run sets both.
  totals_.minimum = std::min(totals_.minimum, seconds);
  totals_.maximum = std::max(totals_.maximum, seconds);
  ++totals_.count;
}

ScopedWallTimer::Accumulator::Totals ScopedWallTimer::Accumulator::totals() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return totals_;
}

ScopedWallTimer::ScopedWallTimer(const char* file, int line, absl::string_view label,
                                 bool enabled, Accumulator* accumulator)
    : file_(file),
      line_(line),
      label_(enabled ? std::string(label) : std::string()),
      enabled_(enabled),
      accumulator_(accumulator) {
  if (!enabled_) return;
  CHECK(accumulator_);
  start_ = absl::Now();
}

ScopedWallTimer::~ScopedWallTimer() {
  if (!enabled_) return;
  const double seconds = absl::ToDoubleSeconds(absl::Now() - start_);
  accumulator_->Add(seconds);
  VLOG(1) << file_ << ":" << line_ << " " << label_ << " took " << seconds << " s";
}

}  // namespace stabilization
}  // namespace video
