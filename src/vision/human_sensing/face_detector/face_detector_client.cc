/*
 * Runs an SSD-style face detector over an image and turns its raw outputs into Face messages.
 * Detect checks the input and DetectResizedAndRotatedFaces picks a start scale and a stopping
 * size. DetectPasses then runs one pass per pyramid level, plus turned passes when roll_tolerance
 * allows. Each pass feeds input_buffer_ to Inference, and DecodeThresholdedFaces turns every
 * anchor above the score threshold into a Face through DecodeFace. The gathered faces go through
 * greedy suppression, DropDoubledFaces and ComputeFaceBoundingBoxesAndPoses. Decoding reads the
 * anchor sizes, keypoint count, code size and logit threshold that SetOptions fills, while resize,
 * turn and packing buffers are members kept across calls.
 */
#include "vision/human_sensing/face_detector/face_detector_client.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <string>
#include <tuple>
#include <utility>

#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "file/base/regular_file.h"
#include "image/buffers/gray_buffer.h"
#include "image/buffers/rgb_buffer.h"
#include "util/task/contrib/status_macros/ret_check.h"
#include "util/task/status_macros.h"
#include "vision/face/util/landmarks.h"
#include "vision/human_sensing/face_detector/anchor_geometry.h"

namespace human_sensing {
namespace {

using util::internal_status_macros_ret_check::RetCheckFailSlowPath;

// The k-th type labels the k-th keypoint pair of each anchor's code in DecodeFace.
constexpr Face::Landmark::Type kDefaultKeypoints[] = {
    Face::Landmark::LEFT_EYE,     Face::Landmark::RIGHT_EYE,
    Face::Landmark::NOSE_TIP,     Face::Landmark::MOUTH_CENTER,
    Face::Landmark::LEFT_EAR_TRAGION, Face::Landmark::RIGHT_EAR_TRAGION};

// Landmark type that ComputeFaceBoundingBoxesAndPoses leaves out for cat and dog reference shapes.
constexpr int kLowerLip = 11;

// Reads a serialised AnchorLayers message.
util::Status ReadAnchorsFile(const std::string& path, AnchorLayers* layers) {
  // A failed read returns INTERNAL with the reader's own error text.
  std::string proto_bytes, error;
  if (!file::ReadRegularFile(path, kMaxAnchorsFileBytes, &proto_bytes, &error,
                             " for anchors files")) {
    return util::InternalError(error);
  }
  // Refused explicitly, since zero bytes would parse as an empty message with no layers.
  if (proto_bytes.empty()) {
    return util::InternalError(absl::StrCat("The anchors file ", path, " is empty."));
  }
  if (!layers->ParseFromArray(proto_bytes.data(),
                              static_cast<int>(proto_bytes.size()))) {
    return util::InternalError(
        absl::StrCat("The anchors file ", path, " does not parse as anchor layers."));
  }
  return util::OkStatus();
}

// The logit of a probability, in single precision: +/-infinity at 1 and 0.
float Logit(float probability) {
  // 1/p - 1 is the odds against: 0.9 gives -log(0.111) = 2.197 and 0.5 gives 0. Decoding compares
  // raw logits with this, so no sigmoid is needed per anchor.
  return -std::log(1.0f / probability - 1.0f);
}

util::Status CheckScoreThreshold(float threshold) {
  // NaN fails both comparisons and is refused, as is anything outside [0, 1].
  if (threshold >= 0.0f && threshold <= 1.0f) return util::OkStatus();
  return util::InvalidArgumentError(
      absl::StrCat("score_threshold must lie in [0, 1], got ", threshold, "."));
}

util::Status CheckMaxEyeDistance(const FaceDetectorClientOptions& options) {
  // max_eye_distance divides the image size in DetectResizedAndRotatedFaces, so 0 and negative
  // values are refused.
  if (options.max_eye_distance() > 0) return util::OkStatus();
  return util::InvalidArgumentError("max_eye_distance must be positive.");
}

// Inverse of Logit. Confidences and class attributes are reported on this scale.
float Sigmoid(float logit) { return 1.0f / (1.0f + std::exp(-logit)); }

// The most pixels of one pass's network input. The network's values and
// its time grow with its input: the bundled detector holds about 140 bytes
// of values per input pixel (in the interpreter's arena on the CPU, mostly
// in the XNNPACK delegate's workspace when delegated). A pass that would be
// larger runs at the largest scale that keeps it about this size (the
// sides are rounded), and only faces too small to be seen there are lost.
constexpr float kMaxPassPixels = 1 << 20;

// A value as an int, the largest int for anything beyond it.
int ClampToInt(float value) {
  constexpr float kLimit = 2147483520.0f;  // the largest float below 2^31
  // Turning a float at or beyond 2^31 into int is undefined, so values such as 3e9 or infinity
  // give the int maximum instead.
  return value >= kLimit ? std::numeric_limits<int>::max()
                         : static_cast<int>(value);
}

// Resize and turn with the image buffers of one channel count.
bool ResizeImage(const uint8_t* src, int src_width, int src_height,
                 int channels, uint8_t* dst, int dst_width, int dst_height) {
  // The buffer classes take a mutable pointer, so the const is cast away for the source.
  auto* source = const_cast<uint8_t*>(src);
  // Any channel count other than 1 is handled as RGB.
  if (channels == 1) {
    ombrel_vision::image::GrayBuffer from(source, src_width, src_height);
    ombrel_vision::image::GrayBuffer to(dst, dst_width, dst_height);
    return from.Resize(&to);
  }
  ombrel_vision::image::RgbBuffer from(source, src_width, src_height, false);
  ombrel_vision::image::RgbBuffer to(dst, dst_width, dst_height, false);
  return from.Resize(&to);
}

bool RotateImage(const uint8_t* src, int src_width, int src_height,
                 int channels, int angle, uint8_t* dst) {
  auto* source = const_cast<uint8_t*>(src);
  // Every angle other than 180 swaps width and height for dst.
  const bool swap = angle != 180;
  const int dst_width = swap ? src_height : src_width;
  const int dst_height = swap ? src_width : src_height;
  if (channels == 1) {
    ombrel_vision::image::GrayBuffer from(source, src_width, src_height);
    ombrel_vision::image::GrayBuffer to(dst, dst_width, dst_height);
    return from.Rotate(angle, &to);
  }
  ombrel_vision::image::RgbBuffer from(source, src_width, src_height, false);
  ombrel_vision::image::RgbBuffer to(dst, dst_width, dst_height, false);
  return from.Rotate(angle, &to);
}

// The pyramid levels of one detection, largest first: the image at
// `scale`, then a quarter of that while a level is more than twice the
// smallest size, else half, until a level is no larger than that size.
struct PyramidLevel {
  int width;
  int height;
  float scale;
};

// Take 2560 x 1920 at scale 1 with a stop size of 320 x 240. It is more than twice the stop size,
// so the next scale is 0.25, giving 640 x 480. That is not more than twice 320 wide, so the next
// scale halves to 320 x 240, which ends the list: three levels.
std::vector<PyramidLevel> PyramidLevels(int width, int height, float scale,
                                        int min_width, int min_height) {
  std::vector<PyramidLevel> levels;
  for (;;) {
    // Each level scales the original size, so rounding does not build up across levels.
    const int scaled_width = static_cast<int>(std::roundf(scale * width));
    const int scaled_height = static_cast<int>(std::roundf(scale * height));
    levels.push_back({scaled_width, scaled_height, scale});
    // The 64-bit products keep 2 * min_width from overflowing when ClampToInt has returned the int
    // maximum.
    if (2 * int64_t{min_width} < scaled_width &&
        2 * int64_t{min_height} < scaled_height) {
      scale *= 0.25f;
    } else {
      scale *= 0.5f;
    }
    // The level just pushed is kept even when it is already no larger than the stop size. The list
    // is therefore never empty, and its last level is the first one not larger on both sides.
    if (!(min_width < scaled_width && min_height < scaled_height)) {
      return levels;
    }
  }
}

// `*buffer` holding at least `bytes` bytes. A buffer only grows, so that
// the passes and calls of a client reuse the memory of its largest pass.
uint8_t* KeptBuffer(std::vector<uint8_t>* buffer, size_t bytes) {
  // resize keeps the contents and the buffer never shrinks, so only a larger request can move the
  // data.
  if (buffer->size() < bytes) buffer->resize(bytes);
  return buffer->data();
}

}  // namespace

// An inverted box or one with no width has area 0, so the intersection of disjoint boxes comes out
// as 0 rather than as a product of negative extents.
float ComputeArea(float x1, float y1, float x2, float y2) {
  const float width = x2 - x1;
  const float height = y2 - y1;
  if (width <= 0 || height < 0) return 0;
  return width * height;
}

namespace {

using research::vision::pose::InstancePrediction;
using research::vision::pose::Prediction;

// A box as (x1, y1, x2, y2): left, top, right, bottom.
struct Corners {
  float x1, y1, x2, y2;
};

// The two overloads let the templates below treat Face boxes and pose InstancePrediction boxes
// alike.
Corners BoxCorners(const Face& face) {
  const Face::BoundingBox& box = face.bounding_box();
  return {box.x1(), box.y1(), box.x2(), box.y2()};
}

Corners BoxCorners(const InstancePrediction& instance) {
  const research::vision::pose::BoundingBox& box = instance.bounding_box();
  return {box.x_min(), box.y_min(), box.x_max(), box.y_max()};
}

template <typename Item>
float BoxArea(const Item& item) {
  const Corners p = BoxCorners(item);
  return ComputeArea(p.x1, p.y1, p.x2, p.y2);
}

template <typename Item>
float SharedArea(const Item& a, const Item& b) {
  const Corners p = BoxCorners(a);
  const Corners q = BoxCorners(b);
  // The intersection runs from the larger left and top to the smaller right and bottom; disjoint
  // boxes get 0 from ComputeArea.
  return ComputeArea(std::max(p.x1, q.x1), std::max(p.y1, q.y1),
                     std::min(p.x2, q.x2), std::min(p.y2, q.y2));
}

template <typename Item>
float BoxIou(const Item& a, const Item& b) {
  const float area_a = BoxArea(a);
  const float area_b = BoxArea(b);
  // A zero-area box overlaps nothing, which also keeps the division below away from 0. (0,0,10,10)
  // and (5,0,15,10) give 50 / (100 + 100 - 50) = 0.333.
  if (area_a <= 0 || area_b <= 0) return 0;
  const float intersection = SharedArea(a, b);
  return intersection / (area_a + area_b - intersection);
}

template <typename Items>
std::vector<int> IndicesByConfidence(const Items& items) {
  std::vector<int> indices(static_cast<size_t>(items.size()));
  std::iota(indices.begin(), indices.end(), 0);
  // stable_sort keeps ties in input order: confidences 0.2, 0.9, 0.9 give indices 1, 2, 0.
  std::stable_sort(indices.begin(), indices.end(), [&items](int a, int b) {
    return items.Get(a).confidence() > items.Get(b).confidence();
  });
  return indices;
}

// Greedy suppression over `in` into the empty `out`; see PerformNms.
template <typename Items>
void SuppressOverlaps(float iou_threshold, float max_kept, const Items& in,
                      Items* out) {
  // Candidates come highest confidence first, so each kept box outranks every box it suppresses,
  // and out stays in that order.
  for (const int index : IndicesByConfidence(in)) {
    const auto& candidate = in.Get(index);
    bool overlaps = false;
    for (const auto& kept : *out) {
      if (BoxIou(candidate, kept) >= iou_threshold) {
        overlaps = true;
        break;
      }
    }
    if (!overlaps) out->Add()->CopyFrom(candidate);
    // Stops the scan once the kept count reaches max_kept; the remaining candidates are not
    // examined.
    if (static_cast<float>(out->size()) >= max_kept) break;
  }
}

}  // namespace

float ComputeIou(const Face& a, const Face& b) { return BoxIou(a, b); }

std::vector<int> GetIndicesSortedByConfidence(const Faces& faces) {
  return IndicesByConfidence(faces.face());
}

std::vector<int> GetIndicesSortedByConfidence(const Prediction& prediction) {
  return IndicesByConfidence(prediction.instance_predictions());
}

void PerformNms(float iou_threshold, float max_faces, const Faces& in,
                Faces* out) {
  // out is cleared first, so in and out must be different messages.
  out->Clear();
  SuppressOverlaps(iou_threshold, max_faces, in.face(), out->mutable_face());
}

void PerformNms(float iou_threshold, int max_instances, const Prediction& in,
                Prediction* out) {
  out->Clear();
  SuppressOverlaps(iou_threshold, static_cast<float>(max_instances),
                   in.instance_predictions(),
                   out->mutable_instance_predictions());
}

void PerformNms(float iou_threshold, const Faces& in, Faces* out) {
  // A limit of in.face_size() never cuts the scan short, so only the IoU threshold removes faces.
  PerformNms(iou_threshold, static_cast<float>(in.face_size()), in, out);
}

bool BoxesShowOneFace(const Face& a, const Face& b) {
  const float area_a = BoxArea(a);
  const float area_b = BoxArea(b);
  const float smaller = std::min(area_a, area_b);
  // Boxes with no area never match.
  if (smaller <= 0) return false;
  const float shared = SharedArea(a, b);
  // Nested: one face seen at two pyramid levels.
  if (shared >= 0.8f * smaller) return true;
  // Shifted: one face boxed twice a little apart, as a face that something
  // covers in part can be. The boxes agree in scale and nearly in centre,
  // which two faces' boxes do not: half of the smaller box lies in the
  // other, the smaller has at least half the larger's area, and the centres
  // lie at most half the smaller box's size (the root of its area) apart.
  // dx and dy are twice the centres' offsets, so the last test reads
  // (dx / 2)^2 + (dy / 2)^2 <= smaller / 4.
  const Corners p = BoxCorners(a);
  const Corners q = BoxCorners(b);
  // For (0,0,10,10) and (4,0,14,10), the shared 60 is below 80 but at least 50 and the areas are
  // equal. dx = -8 and dy = 0 give 64 <= 100, so they count as one face.
  const float dx = (p.x1 + p.x2) - (q.x1 + q.x2);
  const float dy = (p.y1 + p.y2) - (q.y1 + q.y2);
  return shared >= 0.5f * smaller &&
         2.0f * smaller >= std::max(area_a, area_b) &&
         dx * dx + dy * dy <= smaller;
}

void DropDoubledFaces(const Faces& in, Faces* out) {
  out->Clear();
  // In Detect, `in` comes from PerformNms in confidence order, so of two boxes of one face the
  // earlier, higher-scoring one is kept.
  for (const Face& candidate : in.face()) {
    bool doubled = false;
    for (const Face& kept : out->face()) {
      if (BoxesShowOneFace(candidate, kept)) {
        doubled = true;
        break;
      }
    }
    if (!doubled) *out->add_face() = candidate;
  }
}

void ThresholdFaces(float threshold, const Faces& in, Faces* out) {
  out->Clear();
  for (const Face& face : in.face()) {
    // A face exactly at the threshold is kept.
    if (face.confidence() >= threshold) *out->add_face() = face;
  }
}

util::Status FaceDetectorClient::SetOptions(
    const FaceDetectorClientOptions& options) {
  // Everything is derived into locals first: a refused option changes
  // nothing.
  RETURN_IF_ERROR(CheckScoreThreshold(options.score_threshold()));
  RETURN_IF_ERROR(CheckMaxEyeDistance(options));
  // Defaults and resolved anchor layers go into the copy, and options_ is replaced only once every
  // check has passed.
  FaceDetectorClientOptions copy = options;
  // Without class names the previous class count stays. The count fixes how many scores per anchor
  // decoding expects.
  const int num_classes =
      copy.class_name_size() > 0 ? copy.class_name_size() : num_classes_;
  if (copy.keypoint_type_size() == 0) {
    for (const Face::Landmark::Type type : kDefaultKeypoints) {
      copy.add_keypoint_type(type);
    }
  }
  const int num_keypoints = copy.keypoint_type_size();
  // Explicit anchor_layers take precedence over anchors_file, which takes precedence over the
  // built-in table.
  if (!copy.has_anchor_layers()) {
    if (!copy.anchors_file().empty()) {
      RETURN_IF_ERROR(
          ReadAnchorsFile(copy.anchors_file(), copy.mutable_anchor_layers()));
    } else {
      *copy.mutable_anchor_layers() = BuiltinAnchorLayers();
    }
  }
  // Strides divide the input size: 0 is refused here, before any use.
  for (const AnchorLayer& layer : copy.anchor_layers().anchor_layer()) {
    // Size 0 passes the size check, so only a zero stride can fail here.
    RETURN_IF_ERROR(GetAnchorGrid(layer, 0, 0).status());
  }
  for (const VariableInputLayer& layer :
       copy.anchor_layers().variable_input_layer()) {
    RETURN_IF_ERROR(GetVariableTensorShape(layer, 0, 0, 0).status());
  }
  // Also fails on mismatched size and ratio counts, still before any member changes.
  ASSIGN_OR_RETURN(const std::vector<AnchorSize> sizes,
                   GetAnchorSizes(copy.anchor_layers()));

  // Nothing below can fail, so the members change together.
  options_ = std::move(copy);
  score_logit_threshold_ = Logit(options_.score_threshold());
  num_classes_ = num_classes;
  num_keypoints_ = num_keypoints;
  // Four box values plus an (x, y) pair per keypoint: 6 keypoints give 16 values per anchor.
  code_size_ = 2 * num_keypoints_ + 4;
  anchor_widths_.clear();
  // Widths and heights are flattened over all layers in GetAnchorSizes order.
  // DecodeThresholdedFaces indexes them with a running per-layer count.
  anchor_heights_.clear();
  for (const AnchorSize& size : sizes) {
    anchor_widths_.push_back(size.width);
    anchor_heights_.push_back(size.height);
  }
  return util::OkStatus();
}

util::Status FaceDetectorClient::SetScoreThreshold(float threshold) {
  RETURN_IF_ERROR(CheckScoreThreshold(threshold));
  // The logit copy must follow the option, since decoding compares raw scores with
  // score_logit_threshold_.
  options_.set_score_threshold(threshold);
  score_logit_threshold_ = Logit(threshold);
  return util::OkStatus();
}

util::Status FaceDetectorClient::SetDetectionLimits(
    const FaceDetectorClientOptions& limits) {
  // A non-positive max_eye_distance is refused before anything is copied.
  RETURN_IF_ERROR(CheckMaxEyeDistance(limits));
  // Only these five fields come from limits; anchors, classes and the score threshold stay as they
  // were.
  options_.set_max_detections(limits.max_detections());
  options_.set_iou_threshold(limits.iou_threshold());
  options_.set_min_eye_distance(limits.min_eye_distance());
  options_.set_max_eye_distance(limits.max_eye_distance());
  options_.set_roll_tolerance(limits.roll_tolerance());
  return util::OkStatus();
}

util::Status FaceDetectorClient::Detect(const uint8_t* pixels, int width,
                                        int height, Faces* faces) {
  // Checked before any pass, since the scale computed later divides by width and height.
  if (pixels == nullptr || width <= 0 || height <= 0) {
    return util::InvalidArgumentError(absl::StrCat(
        "Detect needs pixels and a positive size, got ", width, "x", height,
        "."));
  }
  Faces thresholded_faces;
  // The passes' failures come back as the network hooks word them (the
  // model and the cause), for the caller to show as they are.
  const util::Status passes =
      DetectResizedAndRotatedFaces(pixels, width, height, &thresholded_faces);
  if (!passes.ok()) {
    // Only the first failure is kept until TakeNetworkFailure clears it; later failures are still
    // returned to the caller.
    if (network_failure_.ok()) network_failure_ = passes;
    return passes;
  }
  Faces suppressed_faces;
  // max_detections caps the faces kept across all passes, levels and turns together.
  PerformNms(options_.iou_threshold(),
             static_cast<float>(options_.max_detections()), thresholded_faces,
             &suppressed_faces);
  Faces nmsed_faces;
  DropDoubledFaces(suppressed_faces, &nmsed_faces);
  // Pose is added here and limits are applied against the original width and height, which the
  // decoded boxes are already in.
  RETURN_IF_ERROR(
      ComputeFaceBoundingBoxesAndPoses(width, height, nmsed_faces, faces));
  return util::OkStatus();
}

util::Status FaceDetectorClient::Detect(const uint8_t* pixels, int width,
                                        int height, int bytes_per_pixel,
                                        int row_stride, Faces* faces) {
  // The model's depth decides how many bytes of each pixel are kept.
  RET_CHECK(input_depth_ > 0) << "The client has no model input yet.";
  // Extra bytes per pixel, such as a fourth byte, are skipped; fewer bytes than the depth are
  // refused.
  RET_CHECK(bytes_per_pixel >= input_depth_);
  // Sizes in 64 bits: the caller's numbers must describe its buffer.
  const int64_t row_bytes = int64_t{width} * bytes_per_pixel;
  if (pixels == nullptr || width <= 0 || height <= 0 || row_stride < row_bytes) {
    return util::InvalidArgumentError(absl::StrCat(
        "Detect needs pixels, a positive size and rows of at least width x "
        "bytes per pixel, got ",
        width, "x", height, " with ", bytes_per_pixel,
        " bytes per pixel and a row stride of ", row_stride, "."));
  }
  // Already packed at the model's depth, so no copy is made.
  if (bytes_per_pixel == input_depth_ && row_stride == row_bytes) {
    return Detect(pixels, width, height, faces);
  }
  const int64_t packed_row = int64_t{width} * input_depth_;
  // The packed image must fit in int32 bytes; at 3 bytes per pixel that allows about 715 million
  // pixels.
  if (packed_row * height > std::numeric_limits<int32_t>::max()) {
    return util::InvalidArgumentError("Detect: the image is too large.");
  }
  uint8_t* packed =
      KeptBuffer(&packed_pixels_, static_cast<size_t>(packed_row * height));
  // Take width 2, 4 bytes per pixel, depth 3 and row stride 8. Bytes 0-2 and 4-6 of each source
  // row are copied into a 6-byte packed row.
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = pixels + static_cast<int64_t>(y) * row_stride;
    uint8_t* out = packed + y * packed_row;
    for (int x = 0; x < width; ++x) {
      std::memcpy(out + int64_t{x} * input_depth_,
                  row + int64_t{x} * bytes_per_pixel,
                  static_cast<size_t>(input_depth_));
    }
  }
  // The packed copy lives in packed_pixels_, so it stays valid through every pass of this call.
  return Detect(packed, width, height, faces);
}

util::Status FaceDetectorClient::TakeNetworkFailure() {
  util::Status failure = util::OkStatus();
  // The swap leaves network_failure_ OK, so the next failing Detect is recorded again.
  std::swap(failure, network_failure_);
  return failure;
}

util::Status FaceDetectorClient::DetectResizedAndRotatedFaces(
    const uint8_t* pixels, int width, int height, Faces* faces) {
  // max_face divides below, so a non-positive eye distance stops here.
  RETURN_IF_ERROR(CheckMaxEyeDistance(options_));
  const float min_face = static_cast<float>(options_.min_eye_distance());
  const float max_face = static_cast<float>(options_.max_eye_distance());
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  // s_h is the height scale that brings a face of min_eye_distance to model_min_face_size_,
  // floored at half the default input height and capped at 1. With h 1080, model_min_face_size_
  // 16, min_eye_distance 32 and default height 240, s_h = max(120, 540) / 1080 = 0.5.
  const float s_h = std::min(
      1.0f, std::max(static_cast<float>(default_input_height_ / 2),
                     h * static_cast<float>(model_min_face_size_) / min_face) /
                h);
  const float s_w = std::min(
      1.0f, std::max(static_cast<float>(default_input_width_ / 2),
                     w * static_cast<float>(model_min_face_size_) / min_face) /
                w);
  // The larger side scale is used, then capped so that the first pass holds about kMaxPassPixels.
  // A 4000 x 3000 image gets at most sqrt(1048576 / 12e6) = 0.296, about 1182 x 887.
  const float scale = std::min(std::max(s_h, s_w),
                               std::sqrt(kMaxPassPixels / w / h));
  // The pyramid stops once a level is no larger than the default input or the size at which a face
  // of max_eye_distance shrinks to model_max_face_size_. ClampToInt bounds the result when
  // max_eye_distance is tiny.
  const int min_width = ClampToInt(
      std::max(static_cast<float>(default_input_width_),
               static_cast<float>(model_max_face_size_) * w / max_face));
  const int min_height = ClampToInt(
      std::max(static_cast<float>(default_input_height_),
               static_cast<float>(model_max_face_size_) * h / max_face));
  if (input_depth_ == 1) {
    RETURN_IF_ERROR(DetectResizedAndRotatedFacesGrayscale(
        pixels, width, height, scale, min_width, min_height, faces));
    return util::OkStatus();
  }
  // Only depths 1 and 3 reach the passes; any other depth fails this check.
  RET_CHECK(input_depth_ == 3);
  RETURN_IF_ERROR(DetectResizedAndRotatedFacesRgb(pixels, width, height, scale,
                                                  min_width, min_height, faces));
  return util::OkStatus();
}

util::Status FaceDetectorClient::DetectResizedAndRotatedFacesRgb(
    const uint8_t* pixels, int width, int height, float scale, int min_width,
    int min_height, Faces* faces) {
  // Both depth-specific entries share DetectPasses and differ only in the channel count.
  return DetectPasses(pixels, width, height, 3, scale, min_width, min_height,
                      faces);
}

util::Status FaceDetectorClient::DetectResizedAndRotatedFacesGrayscale(
    const uint8_t* pixels, int width, int height, float scale, int min_width,
    int min_height, Faces* faces) {
  return DetectPasses(pixels, width, height, 1, scale, min_width, min_height,
                      faces);
}

util::Status FaceDetectorClient::RunPass(const uint8_t* input, float scale,
                                         RotateMode rotate_mode,
                                         Faces* faces) {
  static constexpr const char* kDecodeCalls[] = {
      "DecodeThresholdedFaces(faces, 1 / scale, ROTATE_NONE)",
      "DecodeThresholdedFaces(faces, 1 / scale, ROTATE_90_CLOCKWISE)",
      "DecodeThresholdedFaces(faces, 1 / scale, ROTATE_180)",
      "DecodeThresholdedFaces(faces, 1 / scale, ROTATE_90_COUNTERCLOCKWISE)"};
  // Set before every Inference call, since resized and turned passes use different buffers.
  input_buffer_ = input;
  RETURN_IF_ERROR(Inference());
  // 1 / scale maps the pass's coordinates back to the original image, so a level at 0.25
  // multiplies boxes by 4.
  const util::Status decoded =
      DecodeThresholdedFaces(faces, 1 / scale, rotate_mode);
  if (!decoded.ok()) {
    // A decoding failure is reported as a check failure that names the decode call for this turn.
    return RetCheckFailSlowPath(UTIL_LOC, kDecodeCalls[rotate_mode], decoded);
  }
  return util::OkStatus();
}

util::Status FaceDetectorClient::DetectPasses(const uint8_t* pixels, int width,
                                              int height, int channels,
                                              float scale, int min_width,
                                              int min_height, Faces* faces) {
  // Computed once per call from the original size. Each level is resized from the original pixels,
  // not from the previous level.
  const std::vector<PyramidLevel> levels =
      PyramidLevels(width, height, scale, min_width, min_height);
  // Above 45 degrees of roll tolerance, each level is also run turned by 90 and 270 degrees, and
  // above 135 also by 180.
  const bool turned = options_.roll_tolerance() > 45;
  for (const PyramidLevel& level : levels) {
    const int scaled_width = level.width;
    const int scaled_height = level.height;
    // The network's input size is set for each pass before that pass's pixels are produced.
    RETURN_IF_ERROR(SetInputDims(scaled_width, scaled_height));
    const size_t bytes = static_cast<size_t>(scaled_width) *
                         static_cast<size_t>(scaled_height) *
                         static_cast<size_t>(channels);
    const uint8_t* source = pixels;
    // A level at the original size is fed the caller's pixels directly.
    if (scaled_width != width || scaled_height != height) {
      uint8_t* resized = KeptBuffer(&resized_pixels_, bytes);
      ResizeImage(pixels, width, height, channels, resized, scaled_width,
                  scaled_height);
      source = resized;
    }
    RETURN_IF_ERROR(RunPass(source, level.scale, ROTATE_NONE, faces));
    if (turned) {
      // A turn keeps the byte count, so one buffer of the level's size serves every turned pass.
      // Each RotateImage overwrites it only after the previous pass has run.
      uint8_t* turned_pixels = KeptBuffer(&turned_pixels_, bytes);
      // Quarter turns swap the input's width and height.
      RETURN_IF_ERROR(SetInputDims(scaled_height, scaled_width));
      RotateImage(source, scaled_width, scaled_height, channels, 90,
                  turned_pixels);
      RETURN_IF_ERROR(
          RunPass(turned_pixels, level.scale, ROTATE_90_CLOCKWISE, faces));
      RotateImage(source, scaled_width, scaled_height, channels, 270,
                  turned_pixels);
      RETURN_IF_ERROR(RunPass(turned_pixels, level.scale,
                              ROTATE_90_COUNTERCLOCKWISE, faces));
      if (options_.roll_tolerance() > 135) {
        // The half turn restores the unswapped size before its pass.
        RETURN_IF_ERROR(SetInputDims(scaled_width, scaled_height));
        RotateImage(source, scaled_width, scaled_height, channels, 180,
                    turned_pixels);
        RETURN_IF_ERROR(RunPass(turned_pixels, level.scale, ROTATE_180, faces));
      }
    }
  }
  return util::OkStatus();
}

util::Status FaceDetectorClient::DecodeThresholdedFaces(
    Faces* faces, float scale, RotateMode rotate_mode) {
  const AnchorLayers& layers = options_.anchor_layers();
  // No layers means no anchors, so no faces are added.
  if (layers.anchor_layer_size() == 0) return util::OkStatus();
  // Output arrays are indexed by anchor layer, so each layer needs its own output.
  RET_CHECK_LE(layers.anchor_layer_size(), num_output_layers_);
  // When present, a background score comes before the class scores of each anchor and is skipped.
  const int scores_per_anchor = num_classes_ + (has_background_class_ ? 1 : 0);
  // Every layer's outputs must hold its whole grid before anything is read.
  std::vector<AnchorGrid> grids;
  for (int i = 0; i < layers.anchor_layer_size(); ++i) {
    ASSIGN_OR_RETURN(const AnchorGrid grid,
                     GetAnchorGrid(layers.anchor_layer(i), input_height_,
                                   input_width_));
    // A 20 x 20 grid with 3 anchors per cell and code_size_ 16 needs 19200 location values. With
    // one class and a background it also needs 2400 scores.
    const int64_t anchors = int64_t{grid.rows} * grid.columns *
                            layers.anchor_layer(i).base_size_size();
    RET_CHECK_EQ(output_locations_sizes_[i], anchors * code_size_);
    RET_CHECK_EQ(output_scores_sizes_[i], anchors * scores_per_anchor);
    RET_CHECK(is_quantized_ ? output_locations_quantized_[i] != nullptr &&
                                  output_scores_quantized_[i] != nullptr
                            : output_locations_[i] != nullptr &&
                                  output_scores_[i] != nullptr);
    grids.push_back(grid);
  }
  RET_CHECK_EQ(anchor_widths_.size(), anchor_heights_.size());

  // Scratch buffers reused for every anchor; class_scores keeps the raw values for the attributes.
  std::vector<float> class_scores(static_cast<size_t>(num_classes_));
  std::vector<float> code(static_cast<size_t>(code_size_));
  // Position of the current layer's first anchor size in anchor_widths_ and anchor_heights_.
  size_t current_anchor_index = 0;
  for (int i = 0; i < layers.anchor_layer_size(); ++i) {
    const AnchorLayer& layer = layers.anchor_layer(i);
    const int anchors_per_cell = layer.base_size_size();
    // Keeps every size index j below within the flattened lists.
    RET_CHECK_LE(current_anchor_index + anchors_per_cell, anchor_widths_.size());
    float threshold = score_logit_threshold_;
    // The logit threshold is moved into raw quantized units so the best raw score can be compared
    // without dequantizing. Logit 0 with scale 0.1 and zero point 128 gives a raw threshold of
    // 128.
    if (is_quantized_) threshold = threshold / score_scales_[i] + score_zero_points_[i];
    // Dequantises (or reads) value `index` of the layer's outputs.
    const auto location = [&](int64_t index) {
      return is_quantized_
                 ? (static_cast<float>(output_locations_quantized_[i][index]) -
                    location_zero_points_[i]) *
                       location_scales_[i]
                 : output_locations_[i][index];
    };
    const auto raw_score = [&](int64_t index) {
      return is_quantized_ ? static_cast<float>(output_scores_quantized_[i][index])
                           : output_scores_[i][index];
    };
    const auto dequantized_score = [&](float raw) {
      return is_quantized_ ? (raw - score_zero_points_[i]) * score_scales_[i]
                           : raw;
    };
    // Read positions advance in the order the outputs are laid out: row, column, anchor, then
    // values.
    int64_t current_locations_index = 0;
    int64_t current_scores_index = 0;
    for (int r = 0; r < grids[i].rows; ++r) {
      for (int c = 0; c < grids[i].columns; ++c) {
        const AnchorCentre centre = GetAnchorCentre(layer, r, c);
        for (int j = 0; j < anchors_per_cell; ++j) {
          // best is the highest raw class score; the background score never takes part.
          if (has_background_class_) ++current_scores_index;
          float best = std::numeric_limits<float>::lowest();
          for (int l = 0; l < num_classes_; ++l) {
            class_scores[l] = raw_score(current_scores_index++);
            best = std::max(best, class_scores[l]);
          }
          // Only anchors at or above the threshold read their location code and produce a face.
          if (best >= threshold) {
            for (int v = 0; v < code_size_; ++v) {
              code[v] = location(current_locations_index + v);
            }
            Face* face = faces->add_face();
            const size_t k = current_anchor_index + j;
            RETURN_IF_ERROR(DecodeFace(code.data(), centre.x, centre.y,
                                       anchor_widths_[k], anchor_heights_[k],
                                       scale, rotate_mode, face));
            // Confidence is the sigmoid of the best class's dequantized score. Each named class
            // then adds its own sigmoid score as a free-form attribute, in class_name order.
            face->set_confidence(Sigmoid(dequantized_score(best)));
            for (int l = 0; l < options_.class_name_size(); ++l) {
              Face::Attribute* attribute = face->add_attribute();
              attribute->set_type(Face::Attribute::FREE_FORM);
              attribute->set_name(options_.class_name(l));
              attribute->set_value(Sigmoid(dequantized_score(class_scores[l])));
            }
          }
          // Advanced for every anchor, including those below the threshold, so locations stay
          // aligned with scores.
          current_locations_index += code_size_;
        }
      }
    }
    // Moves to the next layer's block of anchor sizes.
    current_anchor_index += static_cast<size_t>(anchors_per_cell);
  }
  return util::OkStatus();
}

util::Status FaceDetectorClient::DecodeFace(const float* code, float anchor_x,
                                            float anchor_y, float anchor_width,
                                            float anchor_height, float scale,
                                            RotateMode rotate_mode, Face* face) {
  const float w = static_cast<float>(input_width_);
  const float h = static_cast<float>(input_height_);
  // The code holds y, x, h and w offsets, then a (y, x) pair per keypoint, each divided by its
  // scale member. Anchor (16, 16) of width 32 with code[1] = 1 and x_scale_ 10 gives cx = 16 + 3.2
  // = 19.2.
  const float cx = anchor_x + code[1] / x_scale_ * anchor_width;
  const float cy = anchor_y + code[0] / y_scale_ * anchor_height;
  // Sizes are in log space: code[3] = 0 keeps the anchor width, and code[3] = w_scale_ * ln 2
  // doubles it.
  const float width = anchor_width * std::exp(code[3] / w_scale_);
  const float height = anchor_height * std::exp(code[2] / h_scale_);
  float x1 = cx - width / 2, y1 = cy - height / 2;
  float x2 = cx + width / 2, y2 = cy + height / 2;
  // Back through the turn of the pass.
  switch (rotate_mode) {
    case ROTATE_NONE:
      break;
    case ROTATE_90_CLOCKWISE:
      // w and h are the pass's input size. Each turn pairs the mapped corners so that x1 <= x2 and
      // y1 <= y2 still hold.
      std::tie(x1, y1, x2, y2) = std::make_tuple(h - y2, x1, h - y1, x2);
      break;
    case ROTATE_180:
      std::tie(x1, y1, x2, y2) = std::make_tuple(w - x2, h - y2, w - x1, h - y1);
      break;
    case ROTATE_90_COUNTERCLOCKWISE:
      std::tie(x1, y1, x2, y2) = std::make_tuple(y1, w - x2, y2, w - x1);
      break;
  }
  Face::BoundingBox* box = face->mutable_bounding_box();
  // scale is the inverse of the level's scale, which brings the box to the original image's
  // pixels.
  box->set_x1(x1 * scale);
  box->set_y1(y1 * scale);
  box->set_x2(x2 * scale);
  box->set_y2(y2 * scale);
  // Keypoints use the same centre offset and turn mapping as the box, without a size term.
  for (int k = 0; k < num_keypoints_; ++k) {
    float kx = anchor_x + code[4 + 2 * k + 1] / keypoint_x_scale_ * anchor_width;
    float ky = anchor_y + code[4 + 2 * k] / keypoint_y_scale_ * anchor_height;
    switch (rotate_mode) {
      case ROTATE_NONE:
        break;
      case ROTATE_90_CLOCKWISE:
        std::tie(kx, ky) = std::make_pair(h - ky, kx);
        break;
      case ROTATE_180:
        std::tie(kx, ky) = std::make_pair(w - kx, h - ky);
        break;
      case ROTATE_90_COUNTERCLOCKWISE:
        std::tie(kx, ky) = std::make_pair(ky, w - kx);
        break;
    }
    Face::Landmark* landmark = face->add_landmark();
    landmark->set_x(kx * scale);
    landmark->set_y(ky * scale);
    landmark->set_z(0);
    // The k-th keypoint takes the k-th configured type, which is the default list when the options
    // named none.
    landmark->set_type(options_.keypoint_type(k));
  }
  return util::OkStatus();
}

util::Status FaceDetectorClient::ComputeFaceBoundingBoxesAndPoses(
    int width, int height, Faces& in, Faces* out) {
  namespace face_util = ombrel_vision_face_util;
  // Faces are updated in place in `in`, and the ones that pass are moved to out.
  for (Face& face : *in.mutable_face()) {
    // The reference shape of the best-scoring class.
    const face_util::FaceShape* shape = &face_util::kRefFaceShape;
    bool lower_lip_allowed = true;
    if (options_.class_name_size() > 0) {
      // An attribute must score above 0 and strictly above the best so far, so ties keep the
      // earlier class. Names are upper-cased, so CAT 0.7 followed by dog 0.9 picks the dog shape.
      float best = 0;
      for (const Face::Attribute& attribute : face.attribute()) {
        if (!attribute.has_name() || !attribute.has_value() ||
            !(attribute.value() > best)) {
          continue;
        }
        best = attribute.value();
        const std::string name = absl::AsciiStrToUpper(attribute.name());
        if (name == "CAT") {
          shape = &face_util::kRefCatFaceShape;
          lower_lip_allowed = false;
        } else if (name == "DOG") {
          shape = &face_util::kRefDogFaceShape;
          lower_lip_allowed = false;
        } else {
          shape = &face_util::kRefFaceShape;
          lower_lip_allowed = true;
        }
      }
    }
    face_util::Landmarks landmarks;
    for (const Face::Landmark& landmark : face.landmark()) {
      // Cat and dog shapes get no landmark of this type.
      if (!lower_lip_allowed && landmark.type() == kLowerLip) continue;
      landmarks.emplace(landmark.type(), face_util::Vector3<float>{
                                             landmark.x(), landmark.y(), 0.0f});
    }
    double pan_radians, tilt_radians, roll_radians, scale;
    face_util::Vector3<float> box_center;
    // A face whose keypoints admit no pose is dropped; the others stay.
    if (!face_util::ComputeFacePose(*shape, landmarks, &pan_radians,
                                    &tilt_radians, &roll_radians, &box_center,
                                    &scale)) {
      continue;
    }
    // Factor from radians to degrees; the max_abs_ limits below are compared in degrees.
    constexpr double kDegrees = 57.29577951308232;
    face.set_roll(static_cast<float>(roll_radians * kDegrees));
    face.set_pan(static_cast<float>(pan_radians * kDegrees));
    face.set_tilt(static_cast<float>(tilt_radians * kDegrees));
    if (std::fabs(face.pan()) > options_.max_abs_pan() ||
        std::fabs(face.tilt()) > options_.max_abs_tilt() ||
        std::fabs(face.roll()) > options_.max_abs_roll()) {
      continue;
    }
    // Taken as the face's eye distance and reported as face_scale.
    const double eye_distance = static_cast<double>(shape->size) * scale;
    face.set_face_scale(static_cast<float>(eye_distance));
    // The thumbnail box is centred on the pose's box centre. It reaches 1.66 eye distances left,
    // right and below, but 2.2 above: eye distance 50 at (200, 300) gives (117, 190) to (283,
    // 383).
    if (options_.bounding_box_type() ==
        FaceDetectorClientOptions::V7_THUMBNAIL) {
      const double cx = box_center.x, cy = box_center.y;
      Face::BoundingBox* thumbnail = face.mutable_bounding_box();
      thumbnail->set_x1(static_cast<float>(cx - 1.66 * eye_distance));
      thumbnail->set_y1(static_cast<float>(cy - 2.2 * eye_distance));
      thumbnail->set_x2(static_cast<float>(cx + 1.66 * eye_distance));
      thumbnail->set_y2(static_cast<float>(cy + 1.66 * eye_distance));
    }
    const Face::BoundingBox& box = face.bounding_box();
    // The box is clipped to the image: (-20, 0, 80, 100) in a 100 x 100 image shows 8000 of 10000,
    // a fraction of 0.8.
    const float visible = ComputeArea(
        std::max(box.x1(), 0.0f), std::max(box.y1(), 0.0f),
        std::min(box.x2(), static_cast<float>(width)),
        std::min(box.y2(), static_cast<float>(height)));
    const float full = ComputeArea(box.x1(), box.y1(), box.x2(), box.y2());
    // Faces that show less of their box than min_visible_fraction are dropped.
    if (options_.min_visible_fraction() > visible / full) continue;
    *out->add_face() = std::move(face);
  }
  return util::OkStatus();
}

}  // namespace human_sensing
