/*
 * Tests the face detector client's overlap helpers, its option handling and its pose step, using
 * small inputs whose expected numbers are worked out by hand. The overlap helpers are area, IoU,
 * non-maximum suppression over Faces and over pose predictions, removal of doubled boxes, and
 * score thresholding. The option handling covers defaults, range checks, detection limits, and
 * anchor layers taken from the options or from a file. TestClient subclasses the client to read
 * the state that SetOptions derives, and to call the protected pose step directly. WithBox,
 * Instance and ShapedFace build the inputs that the tests feed through these calls.
 */
#include "vision/human_sensing/face_detector/face_detector_client.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <utility>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/face/util/landmarks.h"
#include "vision/human_sensing/face_detector/anchor_geometry.h"

namespace human_sensing {
namespace {

namespace face_util = ombrel_vision_face_util;

// Exposes the derived configuration and the pose step.
class TestClient : public FaceDetectorClient {
 public:
  using FaceDetectorClient::ComputeFaceBoundingBoxesAndPoses;
  // SetOptions derives this from the score threshold. The tests below show a threshold of 1 giving
  // +infinity and 0 giving -infinity, as a logit would.
  float logit() const { return score_logit_threshold_; }
  // The tests below fit four values plus two per keypoint type: 4 + 2 * 6 = 16 for the six default
  // types, and 4 + 2 * 3 = 10 for three.
  int code_size() const { return code_size_; }
  // Equals 1 when no class names are given, and the number of class names otherwise (2 for "a" and
  // "b").
  int num_classes() const { return num_classes_; }
  // One entry per base size over all anchor layers. The tests fit width = base * sqrt(ratio): base
  // 64 with ratio 2 gives 90.51, and base 20 with ratio 4 gives 40.
  const std::vector<float>& widths() const { return anchor_widths_; }
  // Paired with widths(): height = base / sqrt(ratio), so 64 with ratio 2 gives 45.25 and 20 with
  // ratio 4 gives 10.
  const std::vector<float>& heights() const { return anchor_heights_; }
};

// Builds a Face that carries only box corners (x1, y1, x2, y2) and a confidence, which is all the
// overlap helpers read.
Face WithBox(float x1, float y1, float x2, float y2, float confidence) {
  Face face;
  face.mutable_bounding_box()->set_x1(x1);
  face.mutable_bounding_box()->set_y1(y1);
  face.mutable_bounding_box()->set_x2(x2);
  face.mutable_bounding_box()->set_y2(y2);
  face.set_confidence(confidence);
  return face;
}

// ComputeArea takes the corners x1, y1, x2, y2 and gives 0 whenever either extent is zero or
// negative.
TEST(OverlapTest, AreaAndIou) {
  EXPECT_EQ(ComputeArea(0, 0, 2, 3), 6);
  EXPECT_EQ(ComputeArea(2, 0, 2, 3), 0);   // zero width
  EXPECT_EQ(ComputeArea(0, 3, 2, 2), 0);   // negative height
  EXPECT_EQ(ComputeArea(0, 1, 2, 1), 0);   // zero height gives 0 too
  const Face a = WithBox(0, 0, 10, 10, 1);
  EXPECT_EQ(ComputeIou(a, a), 1);
  EXPECT_EQ(ComputeIou(a, WithBox(5, 5, 5, 15, 1)), 0);  // zero width
  // Worked: the overlap is 5 x 10 = 50, and the union is 100 + 100 - 50 = 150.
  EXPECT_FLOAT_EQ(ComputeIou(a, WithBox(5, 0, 15, 10, 1)), 50.0f / 150.0f);
  EXPECT_EQ(ComputeIou(a, Face()), 0);  // an absent box reads as zeros
}

// Suppression visits faces by falling confidence. Face 1 (0.9) suppresses face 0, because their
// overlap of 81 over a union of 119 gives an IoU of 0.68, above 0.5. The degenerate face 3 comes
// first but has no area, so it suppresses nothing.
TEST(OverlapTest, NonMaximumSuppression) {
  Faces in;
  *in.add_face() = WithBox(0, 0, 10, 10, 0.5f);     // 0
  *in.add_face() = WithBox(1, 1, 11, 11, 0.9f);     // 1, overlaps 0
  *in.add_face() = WithBox(50, 50, 60, 60, 0.5f);   // 2, equal to 0
  *in.add_face() = WithBox(20, 20, 20, 30, 0.95f);  // 3, degenerate
  Faces out;
  PerformNms(0.5f, in, &out);
  ASSERT_EQ(out.face_size(), 3);
  EXPECT_EQ(out.face(0).confidence(), 0.95f);
  EXPECT_EQ(out.face(1).bounding_box().x1(), 1);
  EXPECT_EQ(out.face(2).bounding_box().x1(), 50);  // 0 suppressed by 1
  // Equal confidences keep their input order.
  Faces ties;
  *ties.add_face() = WithBox(0, 0, 1, 1, 0.5f);
  *ties.add_face() = WithBox(5, 5, 6, 6, 0.5f);
  // The two boxes do not overlap and tie at 0.5, so the sort must be stable. The same `out` is
  // reused and its earlier faces are replaced.
  PerformNms(0.5f, ties, &out);
  ASSERT_EQ(out.face_size(), 2);
  EXPECT_EQ(out.face(0).bounding_box().x1(), 0);
  // The limit is tested after each candidate: 0 still keeps one.
  PerformNms(0.5f, 0.0f, in, &out);
  ASSERT_EQ(out.face_size(), 1);
  EXPECT_EQ(out.face(0).confidence(), 0.95f);
  // Identical boxes: threshold 1 drops the second, above 1 keeps both.
  Faces same;
  *same.add_face() = WithBox(0, 0, 4, 4, 0.6f);
  *same.add_face() = WithBox(0, 0, 4, 4, 0.7f);
  // An IoU of exactly 1 against a threshold of 1 suppresses, so suppression happens at IoU >=
  // threshold. The 0.7 face is visited first and survives.
  PerformNms(1.0f, same, &out);
  EXPECT_EQ(out.face_size(), 1);
  PerformNms(1.01f, same, &out);
  EXPECT_EQ(out.face_size(), 2);
  // Empty input leaves `out` empty even though it held faces before, so the call overwrites rather
  // than appends.
  PerformNms(0.5f, Faces(), &out);
  EXPECT_EQ(out.face_size(), 0);

  // One face at two levels: IoU 0.45, but the smaller box lies inside the
  // larger one and goes, whichever is the more confident. A face beside it
  // covering 0.75 of its box stays, and so does an empty box.
  Faces levels;
  *levels.add_face() = WithBox(0, 0, 30, 30, 0.9f);
  *levels.add_face() = WithBox(5, 5, 25, 25, 0.8f);
  *levels.add_face() = WithBox(15, 0, 35, 20, 0.7f);
  *levels.add_face() = WithBox(10, 10, 10, 20, 0.6f);
  *levels.add_face() = WithBox(100, 100, 110, 110, 0.5f);
  *levels.add_face() = WithBox(97, 97, 113, 113, 0.4f);
  // No pair reaches an IoU of 0.5: 400 / 900 for the nested pair, and 100 / 256 for the pair at
  // 100. So suppression alone keeps all six faces.
  PerformNms(0.5f, levels, &out);
  ASSERT_EQ(out.face_size(), 6);
  Faces distinct;
  // Drops the 0.8 box, which lies inside the 0.9 one, and the 0.4 box, which holds the more
  // confident 0.5 box. The 0.7 box shares 300 of its 400 with the 0.9 box and is kept.
  DropDoubledFaces(out, &distinct);
  ASSERT_EQ(distinct.face_size(), 4);
  EXPECT_EQ(distinct.face(0).confidence(), 0.9f);
  EXPECT_EQ(distinct.face(1).confidence(), 0.7f);
  EXPECT_EQ(distinct.face(2).confidence(), 0.6f);
  EXPECT_EQ(distinct.face(3).confidence(), 0.5f);

  // ThresholdFaces keeps confidence >= threshold. Of 0.5, 0.9, 0.5 and 0.95, all four pass at 0.5
  // and only the two above 0.6 pass at 0.6.
  ThresholdFaces(0.5f, in, &out);
  EXPECT_EQ(out.face_size(), 4);  // equal to the threshold stays
  ThresholdFaces(0.6f, in, &out);
  EXPECT_EQ(out.face_size(), 2);
}

// Pairs of boxes worked out by hand: the share of the smaller box inside the
// other (cover), the smaller area over the larger (size) and the distance of
// the centres over the smaller box's size, the root of its area (apart).
TEST(OverlapTest, WhetherTwoBoxesShowOneFace) {
  // One hand-worked case: a label for failure messages, two boxes as x1, y1, x2, y2, and the
  // expected verdict.
  struct Pair {
    const char* what;
    float a[4], b[4];
    bool one_face;
  };
  // Worked for the second pair: the intersection is 6 x 10 = 60, so cover = 60 / 100 = 0.6. The
  // centres are 4 apart over sqrt(100) = 10, giving 0.4, and the IoU is 60 / 140 = 0.43.
  const Pair pairs[] = {
      {"the same box", {0, 0, 10, 10}, {0, 0, 10, 10}, true},
      {"shifted 0.4 of a width: cover 0.6, apart 0.4, IoU 0.43",
       {0, 0, 10, 10}, {4, 0, 14, 10}, true},
      {"shifted half a width: cover and apart exactly 0.5",
       {0, 0, 10, 10}, {5, 0, 15, 10}, true},
      {"side by side, overlapping: cover 0.4, apart 0.6",
       {0, 0, 10, 10}, {6, 0, 16, 10}, false},
      {"diagonal: apart 0.42, but cover 0.49",
       {0, 0, 10, 10}, {3, 3, 13, 13}, false},
      {"tall boxes shifted 0.4 of a height: cover 0.6, apart 0.46",
       {0, 0, 30, 40}, {0, 16, 30, 56}, true},
      {"cover 0.75, apart 0.5, size 100 / 195",
       {0, 0, 15, 13}, {7.5f, 1.5f, 17.5f, 11.5f}, true},
      {"cover 0.75, apart 0.5, but size 100 / 210",
       {0, 0, 15, 14}, {7.5f, 2, 17.5f, 12}, false},
      {"cover 0.7, size 100 / 196, apart 0.5",
       {0, 0, 14, 14}, {7, 2, 17, 12}, true},
      {"cover 0.6, size 100 / 196, but apart 0.6",
       {0, 0, 14, 14}, {8, 2, 18, 12}, false},
      {"nested at a quarter of the area", {0, 0, 20, 20}, {5, 5, 15, 15},
       true},
      {"cover 0.8, size 1 / 4, apart 0.7: nested",
       {0, 0, 20, 20}, {12, 5, 22, 15}, true},
      {"cover 0.79, size 1 / 4, apart 0.71",
       {0, 0, 20, 20}, {12.1f, 5, 22.1f, 15}, false},
      {"an empty box", {0, 0, 10, 10}, {0, 0, 0, 10}, false},
      {"apart", {0, 0, 10, 10}, {20, 0, 30, 10}, false},
  };
  // Each pair is checked in both argument orders, so BoxesShowOneFace must give the same verdict
  // either way round.
  for (const Pair& pair : pairs) {
    const Face a = WithBox(pair.a[0], pair.a[1], pair.a[2], pair.a[3], 1);
    const Face b = WithBox(pair.b[0], pair.b[1], pair.b[2], pair.b[3], 1);
    EXPECT_EQ(BoxesShowOneFace(a, b), pair.one_face) << pair.what;
    EXPECT_EQ(BoxesShowOneFace(b, a), pair.one_face) << pair.what;
  }
}

// The boxes that suppression leaves on real photos, in order of confidence,
// and the ones that stay: every face keeps one box, and faces side by side,
// stacked, or partly behind another stay apart.
TEST(OverlapTest, OneBoxForEachFaceOfRealPhotos) {
  // A box from a photo, with whether it should survive DropDoubledFaces.
  struct Box {
    float x1, y1, x2, y2;
    bool stays;
  };
  struct Photo {
    const char* what;
    std::vector<Box> boxes;
  };
  const Photo photos[] = {
      {"seven people; the face of one has a second box (cover 0.70, size "
       "0.86, apart 0.28); the face behind her stays (cover 0.10 with that "
       "box, none with hers)",
       {{208.9f, 231.6f, 237.3f, 274.8f, true},
        {288.8f, 96.8f, 316.4f, 140.8f, true},
        {333.4f, 70.9f, 365.1f, 119.4f, true},
        {164.7f, 109.7f, 195.9f, 155.0f, true},
        {111.7f, 76.7f, 139.9f, 124.2f, true},
        {223.7f, 87.1f, 252.0f, 140.5f, true},
        {196.6f, 69.0f, 223.8f, 117.1f, true},
        {172.4f, 99.2f, 203.9f, 151.7f, false},
        {33.9f, 282.6f, 41.6f, 293.4f, true}}},
      {"a woman's head before a man's face (cover 0.07)",
       {{262.1f, 213.8f, 366.8f, 360.9f, true},
        {354.5f, 154.0f, 460.9f, 292.5f, true},
        {120.9f, 239.4f, 160.4f, 297.1f, true},
        {147.4f, 194.6f, 180.9f, 238.8f, true},
        {8.6f, 149.7f, 67.5f, 245.3f, true},
        {573.3f, 43.7f, 623.1f, 134.8f, true}}},
      {"a face over another's head, chin to crown",
       {{192.5f, 101.0f, 235.4f, 159.7f, true},
        {109.0f, 126.7f, 156.2f, 190.7f, true},
        {134.5f, 70.9f, 175.4f, 126.3f, true},
        {367.8f, 123.5f, 404.9f, 172.3f, true},
        {226.0f, 50.1f, 259.3f, 97.4f, true},
        {319.1f, 110.2f, 352.1f, 158.3f, true},
        {268.7f, 120.5f, 302.1f, 171.6f, true}}},
      {"a grid of small portraits, two stacked ones overlapping (cover "
       "0.44, apart 0.71)",
       {{181.0f, -0.5f, 218.9f, 40.8f, true},
        {137.5f, 24.9f, 175.6f, 81.8f, true},
        {271.0f, 2.2f, 307.4f, 40.0f, true},
        {135.0f, 0.1f, 173.3f, 46.7f, true}}},
      {"a mask boxed twice (cover 0.61, size 0.91, apart 0.45)",
       {{126.0f, -15.0f, 487.0f, 540.0f, true},
        {81.0f, 233.0f, 494.0f, 672.0f, false}}},
  };
  // DropDoubledFaces runs here on its own, without suppression first, on boxes already in the
  // order suppression leaves them.
  for (const Photo& photo : photos) {
    // Each box is known by its place in the list, kept as its confidence.
    Faces in;
    std::vector<float> staying;
    for (size_t i = 0; i < photo.boxes.size(); ++i) {
      const Box& box = photo.boxes[i];
      // Using the negated index as the confidence makes the list order the confidence order, and
      // lets each surviving box be identified by its index.
      const float place = static_cast<float>(i);
      *in.add_face() = WithBox(box.x1, box.y1, box.x2, box.y2, -place);
      if (box.stays) staying.push_back(-place);
    }
    Faces out;
    DropDoubledFaces(in, &out);
    std::vector<float> stayed;
    for (const Face& face : out.face()) stayed.push_back(face.confidence());
    // Comparing whole vectors checks both which boxes survive and that their order is kept.
    EXPECT_EQ(stayed, staying) << photo.what;
  }
}

namespace pose = research::vision::pose;

// Builds a pose instance whose box uses x_min, y_min, x_max, y_max rather than the corner names
// that Face uses.
pose::InstancePrediction Instance(float confidence, float x_min, float y_min,
                                  float x_max, float y_max) {
  pose::InstancePrediction instance;
  instance.set_confidence(confidence);
  pose::BoundingBox* box = instance.mutable_bounding_box();
  box->set_x_min(x_min);
  box->set_y_min(y_min);
  box->set_x_max(x_max);
  box->set_y_max(y_max);
  return instance;
}

// Lists confidences in output order, so ElementsAre checks both the survivors and their order.
std::vector<float> Confidences(const pose::Prediction& prediction) {
  std::vector<float> confidences;
  for (const auto& instance : prediction.instance_predictions()) {
    confidences.push_back(instance.confidence());
  }
  return confidences;
}

TEST(OverlapTest, NonMaximumSuppressionOfPredictions) {
  pose::Prediction in;
  // Fields outside the instance list are set so that the check at 282 can show they are not copied
  // to the output.
  in.set_int_value_1(7);
  in.mutable_timing_info()->set_int_value_1(12);
  in.add_face_mesh_detections();
  *in.add_instance_predictions() = Instance(0.5f, 0, 0, 10, 10);
  // Overlaps the first by 50 / 150 and stays; the third overlaps it by
  // 90 / 100 and goes (boxes read with x_min, x_max in fields 1 and 2).
  *in.add_instance_predictions() = Instance(0.6f, 5, 0, 15, 10);
  *in.add_instance_predictions() = Instance(0.55f, 6, 0, 15, 10);
  // An instance with no bounding box. It is added twice, at 0.9 and at 0.3, to show it is kept
  // whatever its confidence.
  pose::InstancePrediction boxless;
  boxless.set_confidence(0.9f);
  *in.add_instance_predictions() = boxless;
  *in.add_instance_predictions() = Instance(0.5f, 50, 50, 60, 60);
  boxless.set_confidence(0.3f);
  *in.add_instance_predictions() = boxless;

  pose::Prediction out;
  // A field left in the output beforehand, which the call must clear.
  out.set_int_value_2(3);
  PerformNms(0.5f, 10, in, &out);
  // Box-less instances neither suppress nor are suppressed; equal
  // confidences keep their input order.
  EXPECT_THAT(Confidences(out),
              ::testing::ElementsAre(0.9f, 0.6f, 0.5f, 0.5f, 0.3f));
  // The two 0.5 instances keep their input order: the box at 0 before the box at 50.
  EXPECT_EQ(out.instance_predictions(2).bounding_box().x_min(), 0);
  EXPECT_EQ(out.instance_predictions(3).bounding_box().x_min(), 50);
  // Only the instances are carried over, and nothing of the old output.
  pose::Prediction instances_only;
  *instances_only.mutable_instance_predictions() = out.instance_predictions();
  // Serialising the output and a message holding only its instances must give identical bytes, so
  // nothing else survives.
  EXPECT_EQ(out.SerializeAsString(), instances_only.SerializeAsString());

  // The limit is tested after each candidate: 0 still keeps one.
  PerformNms(0.5f, 0, in, &out);
  EXPECT_THAT(Confidences(out), ::testing::ElementsAre(0.9f));

  // Equal boxes overlap by 1: threshold 1 drops the less confident one.
  pose::Prediction same;
  *same.add_instance_predictions() = Instance(0.6f, 0, 0, 4, 4);
  *same.add_instance_predictions() = Instance(0.7f, 0, 0, 4, 4);
  // The 0.7 instance is visited first, and the IoU of 1 between the equal boxes reaches the
  // threshold of 1.
  PerformNms(1.0f, 10, same, &out);
  EXPECT_THAT(Confidences(out), ::testing::ElementsAre(0.7f));
  PerformNms(1.01f, 10, same, &out);
  EXPECT_THAT(Confidences(out), ::testing::ElementsAre(0.7f, 0.6f));

  // Empty input yields a message that serialises to nothing, so the output is fully cleared.
  PerformNms(0.5f, 10, pose::Prediction(), &out);
  EXPECT_EQ(out.SerializeAsString(), "");
}

TEST(SetOptionsTest, Defaults) {
  TestClient client;
  // Default options fill in keypoint types and anchor layers on the stored options(), which the
  // checks below read back.
  ASSERT_TRUE(client.SetOptions(FaceDetectorClientOptions()).ok());
  EXPECT_EQ(client.logit(), 0.0f);
  EXPECT_EQ(client.num_classes(), 1);
  EXPECT_EQ(client.code_size(), 16);
  ASSERT_EQ(client.options().keypoint_type_size(), 6);
  const int keypoints[] = {0, 1, 9, 45, 240, 241};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(client.options().keypoint_type(k), keypoints[k]);
  const AnchorLayers& layers = client.options().anchor_layers();
  ASSERT_EQ(layers.anchor_layer_size(), 4);
  const int per_cell[] = {3, 6, 6, 6};
  int anchors_320 = 0;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(layers.anchor_layer(i).base_size_size(), per_cell[i]);
    // GetAnchorGrid gives the rows and columns of a layer for a 320 x 320 input. Each cell holds
    // as many anchors as the layer has base sizes.
    const AnchorGrid grid = *GetAnchorGrid(layers.anchor_layer(i), 320, 320);
    anchors_320 += grid.rows * grid.columns * per_cell[i];
  }
  EXPECT_EQ(anchors_320, 2004);
  // 21 = 3 + 6 + 6 + 6, one entry per base size across the four layers.
  ASSERT_EQ(client.widths().size(), 21u);
  // Anchor 1 of layer 0: 64 with ratio 2.
  EXPECT_NEAR(client.widths()[1], 90.5097f, 1e-3);
  EXPECT_NEAR(client.heights()[1], 45.2548f, 1e-3);

  // Explicit keypoint types replace the default six. Two class names raise num_classes to 2.
  FaceDetectorClientOptions three;
  for (int type : {0, 1, 9}) three.add_keypoint_type(static_cast<Face::Landmark::Type>(type));
  three.add_class_name("a");
  three.add_class_name("b");
  ASSERT_TRUE(client.SetOptions(three).ok());
  EXPECT_EQ(client.code_size(), 10);
  EXPECT_EQ(client.num_classes(), 2);
}

TEST(SetOptionsTest, ThresholdsAndSizesOutsideTheirRangeAreRefused) {
  TestClient client;
  FaceDetectorClientOptions options;
  // A threshold of 1 is accepted and maps to +infinity, so no score passes it.
  options.set_score_threshold(1.0f);
  ASSERT_TRUE(client.SetOptions(options).ok());
  EXPECT_EQ(client.logit(), std::numeric_limits<float>::infinity());
  ASSERT_TRUE(client.SetScoreThreshold(0.0f).ok());
  EXPECT_EQ(client.logit(), -std::numeric_limits<float>::infinity());
  // Values below 0, above 1 and NaN are refused by both setters.
  for (const float bad : {-0.1f, 1.5f, std::nanf("")}) {
    options.set_score_threshold(bad);
    EXPECT_EQ(client.SetOptions(options).code(), absl::StatusCode::kInvalidArgument);
    EXPECT_EQ(client.SetScoreThreshold(bad).code(), absl::StatusCode::kInvalidArgument);
  }
  // The refused calls leave the threshold as the last accepted call set it.
  EXPECT_EQ(client.logit(), -std::numeric_limits<float>::infinity());  // unchanged
  FaceDetectorClientOptions no_size;
  // A zero maximum eye distance is refused even when every other option is left at its default.
  no_size.set_max_eye_distance(0);
  EXPECT_EQ(client.SetOptions(no_size).code(), absl::StatusCode::kInvalidArgument);
}

TEST(SetOptionsTest, DetectionLimitsReplaceOnlyTheirFields) {
  TestClient client;
  FaceDetectorClientOptions options;
  options.set_score_threshold(0.25f);
  ASSERT_TRUE(client.SetOptions(options).ok());
  FaceDetectorClientOptions limits;
  limits.set_max_detections(3);
  limits.set_iou_threshold(0.7f);
  limits.set_min_eye_distance(11);
  limits.set_max_eye_distance(90);
  limits.set_roll_tolerance(46);
  limits.set_score_threshold(0.9f);  // not a limit: stays 0.25
  // SetDetectionLimits copies only max_detections, iou_threshold, the eye distances and
  // roll_tolerance. The score threshold, keypoints and anchors set earlier stay.
  ASSERT_TRUE(client.SetDetectionLimits(limits).ok());
  EXPECT_EQ(client.options().max_detections(), 3u);
  EXPECT_EQ(client.options().iou_threshold(), 0.7f);
  EXPECT_EQ(client.options().min_eye_distance(), 11u);
  EXPECT_EQ(client.options().max_eye_distance(), 90u);
  EXPECT_EQ(client.options().roll_tolerance(), 46.0f);
  EXPECT_EQ(client.options().score_threshold(), 0.25f);
  EXPECT_EQ(client.options().keypoint_type_size(), 6);
  EXPECT_EQ(client.options().anchor_layers().anchor_layer_size(), 4);

  limits.set_max_eye_distance(0);
  limits.set_max_detections(7);
  // A zero maximum eye distance refuses the whole set, so max_detections stays 3 rather than
  // taking 7: validation happens before any field is written.
  EXPECT_EQ(client.SetDetectionLimits(limits).code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(client.options().max_detections(), 3u);
}

TEST(SetOptionsTest, AnchorLayersFromOptionsOrFile) {
  char path[] = "/tmp/anchors_testXXXXXX";
  // mkstemp creates an empty file under a unique name. The descriptor is closed at once, and the
  // path is used to write and remove the file later.
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  TestClient client;
  FaceDetectorClientOptions options;
  options.set_anchors_file(path);
  util::Status status = client.SetOptions(options);  // zero bytes
  // A file of zero bytes gives kInternal with a message naming the path.
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(status.message(), absl::StrCat("The anchors file ", path, " is empty."));

  AnchorLayers layers;
  AnchorLayer* layer = layers.add_anchor_layer();
  layer->add_base_size(20);
  layer->add_aspect_ratio(4);
  layer->set_stride_y(8);
  layer->set_stride_x(8);
  // One layer with base 20 and ratio 4, serialised into the file. Its anchor comes out as 40 x 10
  // (20 * 2 by 20 / 2).
  std::ofstream(path, std::ios::binary) << layers.SerializeAsString();
  ASSERT_TRUE(client.SetOptions(options).ok());
  ASSERT_EQ(client.options().anchor_layers().anchor_layer_size(), 1);
  EXPECT_EQ(client.widths()[0], 40);
  EXPECT_EQ(client.heights()[0], 10);

  // Bytes that do not parse as AnchorLayers give kInternal with the path in the message.
  std::ofstream(path, std::ios::binary) << "\xff\xff\xff";
  status = client.SetOptions(options);
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(status.message(),
            absl::StrCat("The anchors file ", path, " does not parse as anchor layers."));
  std::remove(path);

  // Layers in the options win; the (now missing) file is never opened.
  *options.mutable_anchor_layers() = layers;
  // Succeeds although the file was just removed, because anchor layers set in the options are used
  // instead of the file.
  ASSERT_TRUE(client.SetOptions(options).ok());
  // A missing file, a FIFO (nobody writes to it: opening it must not wait)
  // and a sparse file above the limit are refused by name before a read.
  options.clear_anchor_layers();
  const std::string fifo = std::string(path) + ".fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = std::string(path) + ".huge";
  std::ofstream(huge, std::ios::binary).flush();
  // Makes a sparse file of 3 << 30 bytes, which the expected message reports as 3072 MiB.
  ASSERT_EQ(truncate(huge.c_str(), int64_t{3} << 30), 0);
  const std::pair<std::string, std::string> refused[] = {
      {path, "cannot read " + std::string(path) + ": no such file"},
      {fifo, "cannot read " + fifo + ": not a regular file"},
      {huge, huge + " is 3072 MiB, above the limit of 1 MiB for anchors files"},
  };
  for (const auto& [file, reason] : refused) {
    options.set_anchors_file(file);
    status = client.SetOptions(options);
    EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
    EXPECT_EQ(status.message(), reason);
  }
  std::remove(fifo.c_str());
  std::remove(huge.c_str());

  // Strides of 0 are refused before anything divides by them.
  options.clear_anchors_file();
  *options.mutable_anchor_layers() = layers;
  // A zero x stride in an anchor layer is refused with kInvalidArgument.
  options.mutable_anchor_layers()->mutable_anchor_layer(0)->set_stride_x(0);
  EXPECT_EQ(client.SetOptions(options).code(), absl::StatusCode::kInvalidArgument);
  *options.mutable_anchor_layers() = layers;
  // Adds a variable input layer with only stride_y set. Its x stride stays 0, and it is refused in
  // the same way.
  options.mutable_anchor_layers()->add_variable_input_layer()->set_stride_y(4);
  EXPECT_EQ(client.SetOptions(options).code(), absl::StatusCode::kInvalidArgument);
  // Base sizes without aspect ratios.
  *options.mutable_anchor_layers() = layers;
  // Two base sizes against one aspect ratio. The message carries the failed check expression,
  // which the find below looks for.
  options.mutable_anchor_layers()->mutable_anchor_layer(0)->add_base_size(3);
  status = client.SetOptions(options);
  EXPECT_NE(status.message().find("layer.base_size_size() == layer.aspect_ratio_size()"),
            std::string::npos)
      << status;
}

// A face whose landmarks are `shape` projected with scale `s` about (dx, dy)
// (x' = s x + dx, y' = s y + dy), optionally turned about the vertical axis by
// `pan` radians.
Face ShapedFace(const face_util::FaceShape& shape, float s, float dx, float dy,
                double pan = 0) {
  // Each landmark keeps its type from the shape. Pan rotates x toward z (x cos + z sin) while y
  // stays unscaled by it. The box is a square of side 4 * s centred at (dx, dy).
  Face face;
  for (int i = 0; i < shape.num_points; ++i) {
    const face_util::Vector3<float>& p = shape.points[i].position;
    Face::Landmark* landmark = face.add_landmark();
    landmark->set_type(static_cast<Face::Landmark::Type>(shape.points[i].type));
    landmark->set_x(static_cast<float>(s * (p.x * std::cos(pan) + p.z * std::sin(pan)) + dx));
    landmark->set_y(s * p.y + dy);
  }
  face.mutable_bounding_box()->set_x1(dx - 2 * s);
  face.mutable_bounding_box()->set_y1(dy - 2 * s);
  face.mutable_bounding_box()->set_x2(dx + 2 * s);
  face.mutable_bounding_box()->set_y2(dy + 2 * s);
  return face;
}

TEST(PoseTest, ThumbnailBoxFromTheFittedPose) {
  TestClient client;
  FaceDetectorClientOptions options;
  // Selects the V7_THUMBNAIL box, which the expectations below derive from the fitted pose rather
  // than from the input box.
  options.set_bounding_box_type(FaceDetectorClientOptions::V7_THUMBNAIL);
  ASSERT_TRUE(client.SetOptions(options).ok());
  Faces in, out;
  *in.add_face() = ShapedFace(face_util::kRefFaceShape, 10, 100, 100);
  *out.add_face() = WithBox(1, 2, 3, 4, 0);  // stays in front
  ASSERT_TRUE(client.ComputeFaceBoundingBoxesAndPoses(640, 480, in, &out).ok());
  ASSERT_EQ(out.face_size(), 2);
  const Face& face = out.face(1);
  // The reference shape drawn at scale 10 fits as face_scale 20, with all three angles near zero
  // for an upright, unturned face.
  EXPECT_NEAR(face.face_scale(), 20, 1e-3);
  EXPECT_NEAR(face.roll(), 0, 1e-3);
  EXPECT_NEAR(face.pan(), 0, 1e-3);
  EXPECT_NEAR(face.tilt(), 0, 1e-3);
  EXPECT_NEAR(face.bounding_box().x1(), 66.8, 1e-3);
  EXPECT_NEAR(face.bounding_box().y1(), 56.0, 1e-3);
  EXPECT_NEAR(face.bounding_box().x2(), 133.2, 1e-3);
  EXPECT_NEAR(face.bounding_box().y2(), 133.2, 1e-3);
}

TEST(PoseTest, AnglesLimitsAndFailedFits) {
  TestClient client;
  FaceDetectorClientOptions options;
  // Faces whose fitted pan exceeds 30 degrees in magnitude are dropped.
  options.set_max_abs_pan(30);
  ASSERT_TRUE(client.SetOptions(options).ok());
  Faces in, out;
  *in.add_face() = ShapedFace(face_util::kRefFaceShape, 10, 100, 100, M_PI / 4);
  // Two landmarks give no pose. The face is dropped while the call still returns OK.
  Face two_points;  // no pose: dropped, the others stay
  for (int type : {0, 1}) {
    Face::Landmark* landmark = two_points.add_landmark();
    landmark->set_type(static_cast<Face::Landmark::Type>(type));
    landmark->set_x(10.0f * type);
    landmark->set_y(5);
  }
  *in.add_face() = two_points;
  *in.add_face() = ShapedFace(face_util::kRefFaceShape, 8, 200, 150, M_PI / 9);
  ASSERT_TRUE(client.ComputeFaceBoundingBoxesAndPoses(640, 480, in, &out).ok());
  ASSERT_EQ(out.face_size(), 1);  // the 45-degree face is dropped
  EXPECT_NEAR(std::fabs(out.face(0).pan()), 20, 1e-2);
  EXPECT_TRUE(out.face(0).has_roll());
  // The fitted pan is also written into the input face, even though that face was dropped from
  // `out`.
  EXPECT_NEAR(std::fabs(in.face(0).pan()), 45, 1e-2);  // written in place
}

TEST(PoseTest, AnimalShapesByTheBestClass) {
  TestClient client;
  FaceDetectorClientOptions options;
  options.add_class_name("cat");
  options.add_class_name("dog");
  ASSERT_TRUE(client.SetOptions(options).ok());
  // The dog shape, drawn at scale 10, fits as scale 20 with zero angles once the dog class is
  // chosen.
  Face face = ShapedFace(face_util::kRefDogFaceShape, 10, 300, 200);
  // The lower lip far off: the dog shape ignores it.
  for (Face::Landmark& landmark : *face.mutable_landmark()) {
    if (landmark.type() == 11) landmark.set_y(1000);
  }
  Face::Attribute* cat = face.add_attribute();
  // The attribute names differ in case from the class names "cat" and "dog", yet the dog shape is
  // chosen, so names are matched without regard to case.
  cat->set_name("Cat");
  cat->set_value(0.3f);
  Face::Attribute* dog = face.add_attribute();
  dog->set_name("DOG");
  dog->set_value(0.7f);
  Faces in, out;
  *in.add_face() = face;
  ASSERT_TRUE(client.ComputeFaceBoundingBoxesAndPoses(640, 480, in, &out).ok());
  ASSERT_EQ(out.face_size(), 1);
  EXPECT_NEAR(out.face(0).face_scale(), 20, 1e-3);
  EXPECT_NEAR(out.face(0).pan(), 0, 1e-3);
  EXPECT_NEAR(out.face(0).tilt(), 0, 1e-3);

  // Values of 0 never win: the human shape (type 11 used) gives other angles.
  // (The kept face was moved out of `in`.)
  face.mutable_attribute(0)->set_value(0);
  // With both values at 0 neither class is chosen, so the human shape is fitted. It uses the
  // displaced type 11 landmark, which skews the fitted angles.
  face.mutable_attribute(1)->set_value(0);
  in.Clear();
  *in.add_face() = face;
  out.Clear();
  ASSERT_TRUE(client.ComputeFaceBoundingBoxesAndPoses(640, 480, in, &out).ok());
  ASSERT_EQ(out.face_size(), 1);
  EXPECT_GT(std::fabs(out.face(0).tilt()) + std::fabs(out.face(0).pan()), 1.0f);
}

TEST(PoseTest, VisibleFraction) {
  TestClient client;
  FaceDetectorClientOptions options;
  options.set_min_visible_fraction(0.5f);
  ASSERT_TRUE(client.SetOptions(options).ok());
  Faces in, out;
  // Box 0..40 in x over an image 15 wide: a bit over a third visible.
  Face face = ShapedFace(face_util::kRefFaceShape, 10, 20, 20);
  *in.add_face() = face;
  ASSERT_TRUE(client.ComputeFaceBoundingBoxesAndPoses(15, 100, in, &out).ok());
  EXPECT_EQ(out.face_size(), 0);
  // An image 30 wide shows 30 / 40 = 0.75 of the box, so the face is kept.
  ASSERT_TRUE(client.ComputeFaceBoundingBoxesAndPoses(30, 100, in, &out).ok());
  EXPECT_EQ(out.face_size(), 1);
}

}  // namespace
}  // namespace human_sensing
