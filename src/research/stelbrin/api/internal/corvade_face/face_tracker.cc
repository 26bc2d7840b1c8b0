/*
 * Gives each face of a frame a persistent id by greedy matching against the tracks kept from
 * earlier frames. Track scores every face against every track and sorts all candidate pairs by
 * score. It then assigns each face and track at most once in that order. Last, it rebuilds tracks_
 * from the matched and new tracks, followed by the unmatched old tracks still within their miss
 * limit. last_id_ counts the ids handed out, and only Reset rewinds it.
 */
#include "research/stelbrin/api/internal/corvade_face/face_tracker.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "research/stelbrin/api/landmarks_utils.h"

namespace research {
namespace stelbrin {
namespace api {
namespace internal {
namespace {

constexpr int kKeypointsPerFace = 6;
constexpr int kMaxMisses = 64;  // a track survives this many frames unmatched
constexpr float kTwoPi = 6.2831855f;

struct FaceTrackingInfo {
  int32_t track_id;
  Bound bound;
  float tilt;  // radians in [0, 2 pi)
  int32_t misses;
};

struct Match {
  float score;
  int32_t face_index;
  int32_t track_index;  // -1: no track
};

// Whether every face holds six keypoints inside the landmark list, as the
// suppression leaves them.
bool HasSixKeypointsPerFace(const LandmarksDetectionResult& result) {
  // The integer average catches gross mismatches early, and the per-face span check catches uneven
  // splits; Track returns early when there are no faces, so the division never sees zero.
  if (static_cast<int64_t>(result.landmarks.size()) /
          static_cast<int64_t>(result.faces.size()) != kKeypointsPerFace) {
    return false;
  }
  return std::all_of(result.faces.begin(), result.faces.end(),
                     [&](const LandmarksDetectionResult::Face& face) {
                       return face.landmarks_begin >= 0 &&
                              face.landmarks_end - face.landmarks_begin == kKeypointsPerFace &&
                              face.landmarks_end <= static_cast<int64_t>(result.landmarks.size());
                     });
}

class SimpleFaceTracker : public FaceTracker {
 public:
  bool Track(int width, int height, LandmarksDetectionResult* result) override {
    if (result->faces.empty()) return true;
    if (!HasSixKeypointsPerFace(*result)) return false;

    const int32_t num_faces = static_cast<int32_t>(result->faces.size());
    std::vector<float> tilts(num_faces);
    std::vector<Match> matches;
    for (int32_t f = 0; f < num_faces; ++f) {
      const LandmarksDetectionResult::Face& face = result->faces[f];
      tilts[f] = CalculateTiltAngle(width, height, face, result->landmarks, 0, 1);
      bool matched = false;
      for (int32_t t = 0; t < static_cast<int32_t>(tracks_.size()); ++t) {
        const float overlap = CalculateIOU(face.bound, tracks_[t].bound);
        // Strictly above 0.5, so an overlap of exactly 0.5, or a NaN, never matches.
        if (!(overlap > 0.5f)) continue;
        float difference = std::fabs(tilts[f] - tracks_[t].tilt);
        // Wrapped so that tilts near 0 and near 2 pi count as close; the difference is then at
        // most pi, so the tilt term ranges from 0.1 to 0.2. With overlap 0.6, equal tilts score
        // 0.68 and match, while opposite tilts score 0.58 and do not.
        difference = std::min(difference, kTwoPi - difference);
        const float score = 0.8f * overlap + 0.2f * (1.0f - difference / kTwoPi);
        if (score > 0.6f) {
          matches.push_back({score, f, t});
          matched = true;
        }
      }
      // Only faces with no candidate track get a new-track entry. Its score of 0 sorts it last,
      // and the stable sort keeps such faces in order, so new ids rise with face index. A face
      // whose candidate tracks all go to better faces gets neither a track nor a new id, and keeps
      // the id it came with.
      if (!matched) matches.push_back({0.0f, f, -1});
    }
    std::stable_sort(matches.begin(), matches.end(),
                     [](const Match& a, const Match& b) { return a.score > b.score; });

    std::vector<bool> face_used(num_faces, false);
    std::vector<bool> track_used(tracks_.size(), false);
    std::vector<FaceTrackingInfo> tracks;
    for (const Match& match : matches) {
      LandmarksDetectionResult::Face& face = result->faces[match.face_index];
      if (match.track_index < 0) {
        face.id = ++last_id_;
        face_used[match.face_index] = true;
        tracks.push_back({face.id, face.bound, tilts[match.face_index], 0});
      } else if (!face_used[match.face_index] && !track_used[match.track_index]) {
        FaceTrackingInfo track = tracks_[match.track_index];
        track.bound = face.bound;
        track.tilt = tilts[match.face_index];
        track.misses = 0;
        face.id = track.track_id;
        face_used[match.face_index] = true;
        track_used[match.track_index] = true;
        tracks.push_back(track);
      }
    }
    for (size_t t = 0; t < tracks_.size(); ++t) {
      if (track_used[t]) continue;
      FaceTrackingInfo track = tracks_[t];
      // The copy's miss count rises before it is kept: a track at 63 misses moves to 64 and stays,
      // while one at 64 is dropped, so a track outlives 64 unmatched frames with faces.
      if (track.misses++ <= kMaxMisses - 1) tracks.push_back(track);
    }
    tracks_ = std::move(tracks);
    return true;
  }

  void Reset() override {
    tracks_.clear();
    last_id_ = -1;
  }

 private:
  std::vector<FaceTrackingInfo> tracks_;
  int32_t last_id_ = -1;
};

}  // namespace

std::unique_ptr<FaceTracker> MakeSimpleCorvadeFaceTracker() {
  return std::make_unique<SimpleFaceTracker>();
}

}  // namespace internal
}  // namespace api
}  // namespace stelbrin
}  // namespace research
