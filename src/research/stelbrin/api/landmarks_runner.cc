/*
 * Turns a model's flat float output into landmarks, places them in one shared numbered list, and
 * applies depth rules to that list. It also checks in advance how large the list will grow.
 * LandmarksFromRawOutput builds the raw list. MergeLandmarks writes x and y at each spec's
 * indices, then runs the spec's z refinements in order, each reading the list as it stands.
 * MergedLandmarkCount checks every index and averaging id up front, so MergeLandmarks can index
 * without checks. AverageIds is the one place that decides which refinement kinds read ids.
 */
#include "research/stelbrin/api/landmarks_runner.h"

#include <algorithm>
#include <limits>
#include <type_traits>
#include <variant>

namespace research {
namespace stelbrin {
namespace api {
namespace internal {
namespace {

// The mean z of `landmarks` at `ids`: a compensated sum in double precision.
float MeanDepth(const std::vector<Landmark>& landmarks, const std::vector<int32_t>& ids) {
  // Compensated (Kahan) sum: `compensation` carries the low-order part lost in each addition, and
  // the next term is corrected by it. With no ids the final division is 0.0 / 0.0, which gives
  // NaN.
  double sum = 0, compensation = 0;
  for (int32_t id : ids) {
    const double term = static_cast<double>(landmarks[id].z) - compensation;
    const double next = sum + term;
    compensation = (next - sum) - term;
    sum = next;
  }
  return static_cast<float>(sum / static_cast<double>(ids.size()));
}

// The ids a z refinement reads from the merged list, if any.
const std::vector<int32_t>* AverageIds(const RefinementSpec::ZRefinement& refinement) {
  if (const auto* subtract =
          std::get_if<RefinementSpec::ZRefinementCopySubtractAverage>(&refinement.kind)) {
    return &subtract->average_landmark_ids;
  }
  if (const auto* assign = std::get_if<RefinementSpec::ZRefinementAssignAverage>(&refinement.kind)) {
    return &assign->average_landmark_ids;
  }
  // A plain copy reads no ids, so a null result means no mean is needed.
  return nullptr;
}

}  // namespace

bool LandmarksFromRawOutput(absl::Span<const float> values, int32_t count, int32_t n_dimensions,
                            std::vector<Landmark>* landmarks) {
  // Cleared before validation, so a false return leaves an empty list.
  landmarks->clear();
  if ((n_dimensions != 2 && n_dimensions != 3) || count < 0 ||
      values.size() < static_cast<size_t>(count) * n_dimensions) {
    return false;
  }
  landmarks->reserve(count);
  for (int32_t i = 0; i < count; ++i) {
    const float* v = &values[static_cast<size_t>(i) * n_dimensions];
    landmarks->push_back({v[0], v[1], n_dimensions == 3 ? v[2] : 0.0f});
  }
  return true;
}

void MergeLandmarks(const std::vector<Landmark>& raw, const std::vector<int32_t>& landmark_indices,
                    absl::Span<const RefinementSpec::ZRefinement> z_refinements,
                    std::vector<Landmark>* out) {
  if (!landmark_indices.empty()) {
    // Grows the list once, to the greatest index + 1; entries between the old end and that index
    // are left as resize makes them.
    const int32_t greatest = *std::max_element(landmark_indices.begin(), landmark_indices.end());
    if (static_cast<size_t>(greatest) >= out->size()) out->resize(greatest + 1);
  }
  for (size_t i = 0; i < landmark_indices.size(); ++i) {
    // Only x and y are written here. z keeps whatever the list already held unless a refinement
    // below writes it.
    Landmark& landmark = (*out)[landmark_indices[i]];
    landmark.x = raw[i].x;
    landmark.y = raw[i].y;
  }
  for (const RefinementSpec::ZRefinement& refinement : z_refinements) {
    const std::vector<int32_t>* ids = AverageIds(refinement);
    // Means read the values present before this refinement writes.
    const float mean = ids == nullptr ? 0.0f : MeanDepth(*out, *ids);
    for (int32_t p : refinement.positions) {
      // Positions index both `raw` and `landmark_indices`, not the merged list directly.
      float& z = (*out)[landmark_indices[p]].z;
      if (std::holds_alternative<RefinementSpec::ZRefinementCopy>(refinement.kind)) {
        z = raw[p].z;
      } else if (std::holds_alternative<RefinementSpec::ZRefinementCopySubtractAverage>(
                     refinement.kind)) {
        z = raw[p].z - mean;
      } else {
        // Assign-average: for example, z values 3 and 6 at the ids give 4.5.
        z = mean;
      }
    }
  }
}

int32_t MergedLandmarkCount(absl::Span<const LandmarksSpec> specs) {
  // The bound is the number of landmarks all specs carry together, so an index like 2000000000 is
  // rejected instead of forcing a huge resize.
  int64_t total = 0;
  for (const LandmarksSpec& spec : specs) total += static_cast<int64_t>(spec.landmark_indices.size());
  int64_t merged = 0;
  for (const LandmarksSpec& spec : specs) {
    for (int32_t index : spec.landmark_indices) {
      if (index < 0 || index >= total) return -1;
      // `merged` is the list size after the specs seen so far. Ids are therefore checked against
      // the list as it stands when their spec runs: spec({0,1},{2}) followed by spec({2}) fails
      // because id 2 >= 2.
      merged = std::max<int64_t>(merged, int64_t{index} + 1);
    }
    for (const RefinementSpec::ZRefinement& refinement : spec.z_refinements) {
      const std::vector<int32_t>* ids = AverageIds(refinement);
      if (ids == nullptr) continue;
      for (int32_t id : *ids) {
        if (id < 0 || id >= merged) return -1;
      }
    }
  }
  // Summed in int64 and rejected above the int32 range.
  return merged > std::numeric_limits<int32_t>::max() ? -1 : static_cast<int32_t>(merged);
}

}  // namespace internal
}  // namespace api
}  // namespace stelbrin
}  // namespace research
