// The SSD face detector client: finds faces in one 8-bit gray or RGB image
// with a single-shot detector network. The image is scaled over a pyramid
// (and, for a large roll tolerance, also turned by 90, 270 and 180 degrees),
// the network is run on every pass, its per-anchor box codes and class
// scores are decoded into faces, overlapping faces are suppressed, and every
// surviving face gets head angles and an eye distance fitted from its
// keypoints.
//
// FaceDetectorClient holds the options, the anchors and the algorithm; its
// network hooks do nothing, so it is used through a subclass that runs a
// network (FaceDetectorTfliteClient). A client is used by one thread at a
// time.
//
// Options, model outputs and anchors files are outside input: every size,
// stride and count is checked before it is used to read.
#ifndef VISION_HUMAN_SENSING_FACE_DETECTOR_FACE_DETECTOR_CLIENT_H_
#define VISION_HUMAN_SENSING_FACE_DETECTOR_FACE_DETECTOR_CLIENT_H_

#include <cstdint>
#include <utility>
#include <vector>

#include "research/vision/pose/prediction.pb.h"
#include "util/task/status.h"
#include "vision/human_sensing/face_detector/face.pb.h"
#include "vision/human_sensing/face_detector/face_detector_client_options.pb.h"

namespace human_sensing {

// The largest anchors file read: a few kilobytes describe any network's
// layers.
inline constexpr int64_t kMaxAnchorsFileBytes = int64_t{1} << 20;

// (x2 - x1) * (y2 - y1); 0 when x2 - x1 <= 0 or y2 - y1 < 0.
float ComputeArea(float x1, float y1, float x2, float y2);

// Intersection over union of two faces' boxes; 0 when either box is empty.
float ComputeIou(const Face& a, const Face& b);

// The indices of `faces` (or of the prediction's instances) by descending
// confidence, equal confidences in input order.
std::vector<int> GetIndicesSortedByConfidence(const Faces& faces);
std::vector<int> GetIndicesSortedByConfidence(
    const research::vision::pose::Prediction& prediction);

// Greedy non-maximum suppression: in order of confidence, a face is kept
// unless it overlaps (IoU >= iou_threshold) a face kept before it; stops once
// `max_faces` faces are kept (tested after each candidate, so at least one
// is kept). Replaces `out`.
void PerformNms(float iou_threshold, float max_faces, const Faces& in,
                Faces* out);
void PerformNms(float iou_threshold, const Faces& in, Faces* out);
// The same over a prediction's instances (their boxes' x_min, y_min, x_max,
// y_max; an absent box reads as zeros, so it neither suppresses nor is
// suppressed), keeping at most `max_instances` (at least one, as above).
// `out` holds only the kept instances: the other fields of `in` are not
// carried over.
void PerformNms(float iou_threshold, int max_instances,
                const research::vision::pose::Prediction& in,
                research::vision::pose::Prediction* out);

// The faces with confidence >= threshold, in input order. Replaces `out`.
void ThresholdFaces(float threshold, const Faces& in, Faces* out);

// Whether two boxes that survived suppression show one face. They do when
// at least 0.8 of the smaller box's area lies inside the other (one face
// seen at two pyramid levels, the boxes too different in size for their IoU
// to reach the suppression threshold), or when three things hold together
// (one face boxed twice a little apart, as a partly covered face can be): at
// least half of the smaller box lies inside the other, the smaller box has
// at least half the larger one's area, and the centres lie at most half the
// smaller box's size apart, a box's size being the square root of its area.
// Two faces side by side, or one partly behind the other, share neither
// that much area nor so near a centre. An empty box shows no face.
bool BoxesShowOneFace(const Face& a, const Face& b);

// The faces of `in` (taken as ordered by descending confidence, as
// PerformNms leaves them) less each face whose box shows the same face as
// the box of a face kept before it (BoxesShowOneFace). Replaces `out`.
void DropDoubledFaces(const Faces& in, Faces* out);

class FaceDetectorClient {
 public:
  // How a pass's network input was turned relative to the scaled image.
  enum RotateMode {
    ROTATE_NONE = 0,
    ROTATE_90_CLOCKWISE = 1,
    ROTATE_180 = 2,
    ROTATE_90_COUNTERCLOCKWISE = 3,
  };

  FaceDetectorClient() = default;
  FaceDetectorClient(const FaceDetectorClient&) = delete;
  FaceDetectorClient& operator=(const FaceDetectorClient&) = delete;
  virtual ~FaceDetectorClient() = default;

  // Takes a copy of the options and derives the working configuration: the
  // score threshold as a logit, the classes, the keypoints (six default
  // types when none are given) and the anchor layers (from the options, else
  // from `anchors_file`, else built in) with every anchor's size.
  // INVALID_ARGUMENT, with nothing changed, for a score threshold outside
  // [0, 1], a max_eye_distance of 0, or a stride of 0; INTERNAL for an
  // anchors file that cannot be read (not a regular file, which is refused
  // without blocking on it, or above kMaxAnchorsFileBytes; the message names
  // the file and the cause) or parsed.
  util::Status SetOptions(const FaceDetectorClientOptions& options);

  // Sets the score threshold (0 to 1; INVALID_ARGUMENT otherwise, nothing
  // changed).
  util::Status SetScoreThreshold(float threshold);

  // Set the eye-distance range, in pixels, of the faces the next detections
  // look for (they scale the image pyramid). A maximum of 0 makes detection
  // fail with INVALID_ARGUMENT.
  void SetMinEyeDistance(uint32_t distance) { options_.set_min_eye_distance(distance); }
  void SetMaxEyeDistance(uint32_t distance) { options_.set_max_eye_distance(distance); }

  // Takes the limits that every detection reads from `limits`: the most
  // faces kept (max_detections), the overlap of suppression
  // (iou_threshold), the eye-distance range (min_eye_distance,
  // max_eye_distance) and the roll tolerance. The model, the anchors and the
  // other options stay. INVALID_ARGUMENT, with nothing changed, for a
  // max_eye_distance of 0.
  util::Status SetDetectionLimits(const FaceDetectorClientOptions& limits);

  // The client's own copy of its options, as detection uses them.
  const FaceDetectorClientOptions& options() const { return options_; }

  // Detects faces in `height` rows of `width` pixels of input-depth bytes
  // each (1 gray, 3 RGB), rows packed, and appends them to `faces` in this
  // image's coordinates.
  util::Status Detect(const uint8_t* pixels, int width, int height,
                      Faces* faces);
  // The same for rows `row_stride` bytes apart and pixels of
  // `bytes_per_pixel` bytes, of which the first input-depth ones are used.
  util::Status Detect(const uint8_t* pixels, int width, int height,
                      int bytes_per_pixel, int row_stride, Faces* faces);

  // The first failure of the network in a Detect since the last call, which
  // it forgets; OK when there was none. For callers that detect through code
  // with no status to give back (the tracker detects through the client).
  util::Status TakeNetworkFailure();

 protected:
  // Network hooks: run the network on input_buffer_ and bind the outputs;
  // fit the network input to width x height; clear the network's state.
  virtual util::Status Inference() { return util::OkStatus(); }
  virtual util::Status SetInputDims(int, int) { return util::OkStatus(); }
  virtual util::Status Reset() { return util::OkStatus(); }
  // All passes over the image; appends the decoded faces.
  virtual util::Status DetectResizedAndRotatedFaces(const uint8_t* pixels,
                                                    int width, int height,
                                                    Faces* faces);
  virtual util::Status DetectResizedAndRotatedFacesRgb(
      const uint8_t* pixels, int width, int height, float scale,
      int min_width, int min_height, Faces* faces);
  virtual util::Status DetectResizedAndRotatedFacesGrayscale(
      const uint8_t* pixels, int width, int height, float scale,
      int min_width, int min_height, Faces* faces);
  // Decodes one anchor's code into the face's box and keypoints, mapped
  // back through `rotate_mode` and multiplied by `scale`.
  virtual util::Status DecodeFace(const float* code, float anchor_x,
                                  float anchor_y, float anchor_width,
                                  float anchor_height, float scale,
                                  RotateMode rotate_mode, Face* face);
  // Head angles, eye distance and (by the options) the box of every face of
  // `in`; appends the faces that pass the angle and visibility limits.
  virtual util::Status ComputeFaceBoundingBoxesAndPoses(int width, int height,
                                                        Faces& in, Faces* out);

  // Decodes the current outputs: every anchor whose best class score
  // reaches the threshold becomes a face. The output sizes of every layer
  // are checked against its anchor grid before anything is read.
  util::Status DecodeThresholdedFaces(Faces* faces, float scale,
                                      RotateMode rotate_mode);

  FaceDetectorClientOptions options_;
  float score_logit_threshold_ = 0;
  std::vector<float> anchor_widths_;
  std::vector<float> anchor_heights_;
  int32_t input_size_ = 0;
  int32_t input_width_ = 0;
  int32_t input_height_ = 0;
  int32_t input_depth_ = -1;
  int32_t num_keypoints_ = 0;
  int32_t code_size_ = 0;
  std::vector<const uint8_t*> output_locations_quantized_;
  std::vector<const uint8_t*> output_scores_quantized_;
  std::vector<const float*> output_locations_;
  std::vector<const float*> output_scores_;
  int32_t num_output_layers_ = 0;
  bool is_quantized_ = true;
  std::vector<int64_t> output_locations_sizes_;
  std::vector<int64_t> output_scores_sizes_;
  std::vector<int32_t> location_zero_points_;
  std::vector<float> location_scales_;
  std::vector<int32_t> score_zero_points_;
  std::vector<float> score_scales_;
  int32_t default_input_height_ = 320;
  int32_t default_input_width_ = 320;
  float x_scale_ = 10.0f;
  float y_scale_ = 10.0f;
  float w_scale_ = 5.0f;
  float h_scale_ = 5.0f;
  float keypoint_x_scale_ = 10.0f;
  float keypoint_y_scale_ = 10.0f;
  int32_t model_min_face_size_ = 10;
  int32_t model_max_face_size_ = 200;
  const uint8_t* input_buffer_ = nullptr;
  bool has_background_class_ = false;
  int32_t num_classes_ = 1;
  bool tensors_allocated_ = false;
  int32_t num_variable_tensors_ = 0;
  std::vector<int32_t> variable_depths_;

 private:
  // The pass driver over buffers of `channels` bytes per pixel.
  util::Status DetectPasses(const uint8_t* pixels, int width, int height,
                            int channels, float scale, int min_width,
                            int min_height, Faces* faces);
  // Runs the network on `input` (input_width_ x input_height_) and decodes.
  util::Status RunPass(const uint8_t* input, float scale,
                       RotateMode rotate_mode, Faces* faces);

  // Pixels of the passes (scaled, turned) and of strided input packed,
  // kept across passes and calls.
  std::vector<uint8_t> resized_pixels_;
  std::vector<uint8_t> turned_pixels_;
  std::vector<uint8_t> packed_pixels_;
  // What TakeNetworkFailure gives.
  util::Status network_failure_;
};

}  // namespace human_sensing

#endif  // VISION_HUMAN_SENSING_FACE_DETECTOR_FACE_DETECTOR_CLIENT_H_
