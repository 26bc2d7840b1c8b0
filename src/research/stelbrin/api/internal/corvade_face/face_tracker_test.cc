#include "research/stelbrin/api/internal/corvade_face/face_tracker.h"

#include <cmath>
#include <memory>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace research {
namespace stelbrin {
namespace api {
namespace internal {
namespace {

using ::testing::ElementsAre;

struct FaceSpec {
  Bound bound;
  float tilt = 0;  // radians, of the line from keypoint 0 to keypoint 1
};

// A frame's faces as suppression leaves them: six keypoints each, ids -1.
LandmarksDetectionResult Frame(const std::vector<FaceSpec>& faces) {
  LandmarksDetectionResult result;
  for (const FaceSpec& spec : faces) {
    LandmarksDetectionResult::Face face;
    face.bound = spec.bound;
    face.landmarks_begin = static_cast<int32_t>(result.landmarks.size());
    const float cx = (spec.bound.xmin + spec.bound.xmax) / 2;
    const float cy = (spec.bound.ymin + spec.bound.ymax) / 2;
    result.landmarks.push_back({cx, cy, 0});
    result.landmarks.push_back(
        {cx + 0.01f * std::cos(spec.tilt), cy + 0.01f * std::sin(spec.tilt), 0});
    for (int i = 0; i < 4; ++i) result.landmarks.push_back({cx, cy, 0});
    face.landmarks_end = static_cast<int32_t>(result.landmarks.size());
    result.faces.push_back(face);
  }
  return result;
}

std::vector<int> Ids(std::unique_ptr<FaceTracker>& tracker, const std::vector<FaceSpec>& faces) {
  LandmarksDetectionResult result = Frame(faces);
  EXPECT_TRUE(tracker->Track(640, 640, &result));
  std::vector<int> ids;
  for (const auto& face : result.faces) ids.push_back(face.id);
  return ids;
}

const Bound kLeft{0.1f, 0.1f, 0.3f, 0.3f};
const Bound kRight{0.6f, 0.6f, 0.8f, 0.8f};
constexpr float kPi = 3.14159265f;

TEST(SimpleFaceTrackerTest, IdsPersistAndRestartAfterReset) {
  std::unique_ptr<FaceTracker> tracker = MakeSimpleCorvadeFaceTracker();
  EXPECT_THAT(Ids(tracker, {{kLeft}, {kRight}}), ElementsAre(0, 1));
  EXPECT_THAT(Ids(tracker, {{kRight}, {kLeft}}), ElementsAre(1, 0));
  // A slightly moved face keeps its id.
  EXPECT_THAT(Ids(tracker, {{{0.11f, 0.1f, 0.31f, 0.3f}}}), ElementsAre(0));
  tracker->Reset();
  EXPECT_THAT(Ids(tracker, {{kRight}}), ElementsAre(0));
}

TEST(SimpleFaceTrackerTest, MatchingNeedsOverlapAboveHalfAndSimilarTilt) {
  std::unique_ptr<FaceTracker> tracker = MakeSimpleCorvadeFaceTracker();
  EXPECT_THAT(Ids(tracker, {{kLeft}}), ElementsAre(0));
  // Half the height: overlap exactly 0.5, a new id.
  EXPECT_THAT(Ids(tracker, {{{0.1f, 0.1f, 0.3f, 0.2f}}}), ElementsAre(1));

  // Overlap 0.6: same tilt scores 0.48 + 0.2 and matches; a reversed tilt
  // scores 0.48 + 0.1 and does not.
  const Bound base{0, 0, 0.5f, 0.5f};
  const Bound shifted{0, 0.125f, 0.5f, 0.625f};  // IoU 0.375 / 0.625 = 0.6
  std::unique_ptr<FaceTracker> same = MakeSimpleCorvadeFaceTracker();
  Ids(same, {{base, 0}});
  EXPECT_THAT(Ids(same, {{shifted, 0}}), ElementsAre(0));
  std::unique_ptr<FaceTracker> turned = MakeSimpleCorvadeFaceTracker();
  Ids(turned, {{base, 0}});
  EXPECT_THAT(Ids(turned, {{shifted, kPi}}), ElementsAre(1));
}

TEST(SimpleFaceTrackerTest, TheBetterMatchTakesTheTrack) {
  std::unique_ptr<FaceTracker> tracker = MakeSimpleCorvadeFaceTracker();
  Ids(tracker, {{kLeft}});
  // Both faces match track 0; the one with more overlap wins it, the other
  // has lost its only match and keeps -1 without a track.
  EXPECT_THAT(Ids(tracker, {{{0.1f, 0.12f, 0.3f, 0.32f}}, {{0.1f, 0.1f, 0.3f, 0.29f}}}),
              ElementsAre(-1, 0));
  EXPECT_THAT(Ids(tracker, {{kRight}}), ElementsAre(1));
}

TEST(SimpleFaceTrackerTest, UnmatchedTracksLiveSixtyFourFramesWithFaces) {
  for (int missed : {64, 65}) {
    SCOPED_TRACE(missed);
    std::unique_ptr<FaceTracker> tracker = MakeSimpleCorvadeFaceTracker();
    EXPECT_THAT(Ids(tracker, {{kLeft}}), ElementsAre(0));
    for (int frame = 0; frame < missed; ++frame) {
      EXPECT_THAT(Ids(tracker, {{kRight}}), ElementsAre(1));
      // Frames without faces age nothing.
      EXPECT_THAT(Ids(tracker, {}), ElementsAre());
    }
    EXPECT_THAT(Ids(tracker, {{kLeft}, {kRight}}), ElementsAre(missed == 64 ? 0 : 2, 1));
  }
}

TEST(SimpleFaceTrackerTest, RefusesFacesWithoutSixKeypoints) {
  std::unique_ptr<FaceTracker> tracker = MakeSimpleCorvadeFaceTracker();
  LandmarksDetectionResult short_faces = Frame({{kLeft}});
  short_faces.landmarks.pop_back();
  short_faces.faces[0].landmarks_end -= 1;
  EXPECT_FALSE(tracker->Track(640, 640, &short_faces));
  // Six on average but not per face.
  LandmarksDetectionResult uneven = Frame({{kLeft}, {kRight}});
  uneven.faces[0].landmarks_end = 2;
  uneven.faces[1].landmarks_begin = 2;
  EXPECT_FALSE(tracker->Track(640, 640, &uneven));
  // The tracks are unchanged: the first id is still 0.
  EXPECT_THAT(Ids(tracker, {{kLeft}}), ElementsAre(0));
}

}  // namespace
}  // namespace internal
}  // namespace api
}  // namespace stelbrin
}  // namespace research
