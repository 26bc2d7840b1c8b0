/*
 * Filters one frame's candidate boxes by score, orders them, and reduces them to faces, either by
 * blending overlapping candidates into kept faces or by dropping them. RunNonMaxSuppression clears
 * the result, collects candidates and hands them to RunWeighted or RunHard. Both add faces through
 * AppendBox, so each face owns the keypoint span [landmarks_begin, landmarks_end) of
 * result->landmarks.
 */
#include "research/stelbrin/api/internal/corvade_face/non_max_suppression.h"

#include <algorithm>
#include <vector>

#include "research/stelbrin/api/landmarks_utils.h"

namespace research {
namespace stelbrin {
namespace api {
namespace internal {
namespace {

struct Candidate {
  float score;
  int index;
};

bool HasRoom(const LandmarksDetectionResult& result, int max_faces) {
  return max_faces < 0 || static_cast<int64_t>(result.faces.size()) < max_faces;
}

float Blend(float kept, float candidate, float score, float weight) {
  // An incremental weighted mean, with `weight` already including `score`: a face at 1 with weight
  // 0.9, blended with 0.5 at score 0.6, gives 1 + (0.5 - 1) * 0.6 / 1.5 = 0.8, which equals (0.9 *
  // 1 + 0.6 * 0.5) / 1.5.
  return kept + (candidate - kept) * score / weight;
}

bool RunWeighted(const BoxesSource& source, const std::vector<Candidate>& candidates,
                 float iou_threshold, int max_faces, LandmarksDetectionResult* result) {
  // Parallel to result->faces: the summed scores of the candidates merged into each face.
  std::vector<float> weights;
  std::vector<Landmark> keypoints;
  for (const Candidate& candidate : candidates) {
    Bound bound;
    // Negative scores are refused, which keeps each running weight a sum of non-negative scores.
    if (!source.GetBound(candidate.index, &bound) || candidate.score < 0) return false;

    int best = -1;
    float best_overlap = 0;
    for (size_t f = 0; f < result->faces.size(); ++f) {
      const float overlap = CalculateIOU(result->faces[f].bound, bound);
      // best_overlap starts at 0, so a candidate that overlaps no face starts a new face instead
      // of blending, even with a threshold of 0.
      if (overlap > best_overlap) {
        best_overlap = overlap;
        best = static_cast<int>(f);
      }
    }

    if (best >= 0 && best_overlap >= iou_threshold) {
      keypoints.clear();
      if (!source.AppendLandmarks(candidate.index, &keypoints)) return false;
      LandmarksDetectionResult::Face& face = result->faces[best];
      // Blending pairs keypoints by position, so the counts must agree.
      if (static_cast<int64_t>(keypoints.size()) != face.landmarks_end - face.landmarks_begin) {
        return false;
      }
      const float weight = weights[best] + candidate.score;
      weights[best] = weight;
      const float score = candidate.score;
      face.bound = {Blend(face.bound.xmin, bound.xmin, score, weight),
                    Blend(face.bound.ymin, bound.ymin, score, weight),
                    Blend(face.bound.xmax, bound.xmax, score, weight),
                    Blend(face.bound.ymax, bound.ymax, score, weight)};
      for (size_t k = 0; k < keypoints.size(); ++k) {
        Landmark& kept = result->landmarks[face.landmarks_begin + k];
        kept = {Blend(kept.x, keypoints[k].x, score, weight),
                Blend(kept.y, keypoints[k].y, score, weight),
                Blend(kept.z, keypoints[k].z, score, weight)};
      }
    } else if (HasRoom(*result, max_faces)) {
      if (!AppendBox(bound, candidate.index, source, result)) return false;
      weights.push_back(candidate.score);
    }
  }
  return true;
}

bool RunHard(const BoxesSource& source, const std::vector<Candidate>& candidates,
             float iou_threshold, int max_faces, LandmarksDetectionResult* result) {
  for (const Candidate& candidate : candidates) {
    Bound bound;
    if (!source.GetBound(candidate.index, &bound)) return false;
    const bool suppressed =
        std::any_of(result->faces.begin(), result->faces.end(),
                    [&](const LandmarksDetectionResult::Face& face) {
                      // Strictly above, unlike the weighted mode's at-least test.
                      return CalculateIOU(face.bound, bound) > iou_threshold;
                    });
    if (suppressed) continue;
    if (!AppendBox(bound, candidate.index, source, result)) return false;
    // The limit is checked only after appending, so a max_faces of 0 still keeps the first
    // unsuppressed candidate.
    if (!HasRoom(*result, max_faces)) return true;
  }
  return true;
}

}  // namespace

bool AppendBox(const Bound& bound, int i, const BoxesSource& source,
               LandmarksDetectionResult* result) {
  const int32_t begin = static_cast<int32_t>(result->landmarks.size());
  if (!source.AppendLandmarks(i, &result->landmarks)) return false;
  LandmarksDetectionResult::Face face;
  face.bound = bound;
  face.landmarks_begin = begin;
  face.landmarks_end = static_cast<int32_t>(result->landmarks.size());
  face.id = -1;
  result->faces.push_back(face);
  return true;
}

bool RunNonMaxSuppression(const BoxesSource& source, float score_threshold, float iou_threshold,
                          bool weighted, int max_faces, LandmarksDetectionResult* result) {
  result->faces.clear();
  result->landmarks.clear();

  std::vector<Candidate> candidates;
  for (int i = 0; i < source.num_boxes(); ++i) {
    float score;
    if (!source.GetScore(i, &score)) return false;
    // A NaN score fails this comparison and is skipped, which also keeps the sort comparator a
    // strict weak order.
    if (score >= score_threshold) candidates.push_back({score, i});
  }
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    // Ties put the higher index first.
    return a.score > b.score || (a.score == b.score && a.index > b.index);
  });

  return weighted ? RunWeighted(source, candidates, iou_threshold, max_faces, result)
                  : RunHard(source, candidates, iou_threshold, max_faces, result);
}

}  // namespace internal
}  // namespace api
}  // namespace stelbrin
}  // namespace research
