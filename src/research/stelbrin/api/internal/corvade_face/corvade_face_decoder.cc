/*
 * Decodes the CorvadeFace model's raw box and score tensors into scores, classes, boxes and
 * keypoints, after a factory picks and checks a layout from the metadata. MakeCorvadeFaceDecoder
 * dispatches to the V0 maker or to the V1 or V2 makers. V1 and V2 both turn their lists into
 * AnchorSsdDecoder grids and share MakeAnchorSsdDecoder. Every maker checks the anchor and record
 * counts before it lays out any anchors, so memory stays within kMaxBoxesOutputSize floats. Each
 * decode method then checks the box index with InRange and reads that box's record with Record.
 */
#include "research/stelbrin/api/internal/corvade_face/corvade_face_decoder.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "research/pondrel/app/stelbrin/single_shot_detection/ssd_model_utils.h"
#include "research/stelbrin/api/internal/corvade_face/corvade_face_utils.h"

namespace research {
namespace stelbrin {
namespace api {
namespace internal {
namespace {

// Whether `anchors` records of `num_keypoints` keypoints fit the limit.
bool FitsBoxesOutput(int64_t anchors, int32_t num_keypoints) {
  // A negative count is refused here, so the record size and the division below never see a
  // negative value.
  if (num_keypoints < 0 || anchors < 0) return false;
  // For example, 6 keypoints give 2 * 6 + 4 = 16 floats per box.
  const int64_t record = 2 * int64_t{num_keypoints} + 4;  // floats per box
  // Dividing the limit avoids computing anchors * record, which could overflow; with 16 floats per
  // record, at most 1048576 anchors fit within 2^24.
  return record <= kMaxBoxesOutputSize && anchors <= kMaxBoxesOutputSize / record;
}

// Box edges from a centre and a size, the halves in double precision.
Bound BoundAround(float cx, float cy, float width, float height) {
  // The halves are taken in double and each edge is rounded to float once, at the end.
  const double half_width = static_cast<double>(width) / 2;
  const double half_height = static_cast<double>(height) / 2;
  return {static_cast<float>(cx - half_width), static_cast<float>(cy - half_height),
          static_cast<float>(cx + half_width), static_cast<float>(cy + half_height)};
}

// The grid anchors of `configs`, or null when a grid is refused.
std::unique_ptr<CorvadeFaceDecoder> MakeAnchorSsdDecoder(
    const std::vector<AnchorSsdDecoder::AnchorConfig>& configs,
    const fb::FaceDetectorMetadata& metadata, int input_width, int input_height) {
  // A size that is not positive is refused before the ceiling divisions below.
  if (input_width <= 0 || input_height <= 0) return nullptr;
  // 128-bit arithmetic, because rows * columns can reach about 2^62 and a count of up to 2^31
  // anchors per cell would overflow int64.
  __int128 count = 0;
  for (const AnchorSsdDecoder::AnchorConfig& config : configs) {
    // A zero stride would divide by zero below and in GenerateAnchors, and a negative count would
    // shrink the total.
    if (config.stride <= 0 || config.num_anchors < 0) return nullptr;
    // Ceiling division, which keeps a partial cell: 100 pixels at stride 16 give (100 + 15) / 16 =
    // 7.
    const int64_t rows = (int64_t{input_height} + config.stride - 1) / config.stride;
    const int64_t columns = (int64_t{input_width} + config.stride - 1) / config.stride;
    count += static_cast<__int128>(rows * columns) * config.num_anchors;
    // Checking after each grid keeps the running total small, so the sum never comes near the
    // 128-bit range.
    if (count > kMaxBoxesOutputSize) return nullptr;
  }
  // The anchor count times the record size must also fit: 896 anchors with 6 keypoints need 14336
  // floats.
  if (!FitsBoxesOutput(static_cast<int64_t>(count), metadata.num_keypoints())) return nullptr;
  // Anchors are generated only after every check has passed.
  return std::make_unique<AnchorSsdDecoder>(
      AnchorSsdDecoder::GenerateAnchors(configs, input_width, input_height), input_width,
      input_height, metadata.num_keypoints());
}

// V0 layout: each record holds offsets that are scaled by metadata factors and by the anchor's
// size, then added to the anchor's normalised centre.
class CorvadeFaceDecoderV0 : public AnchoredDecoder<Anchor> {
 public:
  using ClassificationSpec = pondrel::stelbrin::SsdModelSpec::OutputSpec::ClassificationSpec;

  CorvadeFaceDecoderV0(std::vector<Anchor> anchors,
                       std::vector<ClassificationSpec> classification_specs,
                       const fb::FaceDetectorMetadata& metadata);

  bool DecodeScoreThreshold(float threshold, float* decoded) const override;
  bool DecodeScore(const float* scores, int box, float* score, int* class_id) const override;
  bool DecodeBound(const float* boxes, int box, Bound* bound) const override;
  bool DecodeLandmarks(const float* boxes, int box, int class_id,
                       std::vector<Landmark>* landmarks) const override;

 private:
  // One entry per class; the V0 maker accepts exactly one.
  std::vector<ClassificationSpec> classification_specs_;
  // Multipliers applied to the raw offsets and to the log sizes in DecodeBound.
  float x_scale_, y_scale_, w_scale_, h_scale_;
  // Multipliers applied to the raw keypoint offsets in DecodeLandmarks.
  float keypoint_x_scale_, keypoint_y_scale_;
};

}  // namespace

// Sigmoid(0) gives 0.5. For -FLT_MAX, exp overflows to infinity, so the result is 0. For a large
// x, exp(-x) goes to 0, so the result approaches 1.
float Sigmoid(float x) {
  return static_cast<float>(1.0 / (1.0 + static_cast<double>(std::exp(-x))));
}

// spec_v1 is checked before spec_v2, so V1 wins when an output spec holds both.
std::unique_ptr<CorvadeFaceDecoder> MakeCorvadeFaceDecoder(const fb::FaceDetectorMetadata& metadata,
                                                           int input_width, int input_height) {
  const fb::CorvadeFaceOutputSpec* output_spec = metadata.output_spec();
  if (output_spec == nullptr) {
    return MakeCorvadeFaceDecoderV0(metadata, input_width, input_height);
  }
  if (output_spec->spec_v1() != nullptr) {
    return MakeCorvadeFaceDecoderV1(metadata, input_width, input_height);
  }
  if (output_spec->spec_v2() != nullptr) {
    return MakeCorvadeFaceDecoderV2(metadata, input_width, input_height);
  }
  // An output spec that holds neither the V1 nor the V2 spec gives null.
  return nullptr;
}

// V0

std::unique_ptr<CorvadeFaceDecoder> MakeCorvadeFaceDecoderV0(
    const fb::FaceDetectorMetadata& metadata, int input_width, int input_height) {
  // A negative count from CountAnchors is treated as a refusal.
  const int64_t anchor_count =
      CountAnchors(input_width, input_height, metadata.anchors_config());
  // This check runs before GenerateAnchors allocates anything.
  if (anchor_count < 0 || !FitsBoxesOutput(anchor_count, metadata.num_keypoints())) {
    return nullptr;
  }
  std::vector<CorvadeFaceDecoderV0::ClassificationSpec> specs =
      pondrel::stelbrin::GetClassificationSpecs(metadata);
  // The score tensor holds one value per anchor, which is one class.
  if (specs.size() != 1) return nullptr;
  // The check k < num_keypoints keeps r[4 + 2k] and r[5 + 2k] within the record of 2 *
  // num_keypoints + 4 floats.
  for (int32_t keypoint : specs[0].keypoint_indices) {
    if (keypoint < 0 || keypoint >= metadata.num_keypoints()) return nullptr;
  }
  std::vector<Anchor> anchors;
  if (!GenerateAnchors(input_width, input_height, metadata.anchors_config(), &anchors)) {
    return nullptr;
  }
  return std::make_unique<CorvadeFaceDecoderV0>(std::move(anchors), std::move(specs), metadata);
}

CorvadeFaceDecoderV0::CorvadeFaceDecoderV0(std::vector<Anchor> anchors,
                                           std::vector<ClassificationSpec> classification_specs,
                                           const fb::FaceDetectorMetadata& metadata)
    : AnchoredDecoder(std::move(anchors), metadata.num_keypoints()),
      classification_specs_(std::move(classification_specs)),
      x_scale_(metadata.x_scale()),
      y_scale_(metadata.y_scale()),
      w_scale_(metadata.w_scale()),
      h_scale_(metadata.h_scale()),
      keypoint_x_scale_(metadata.keypoint_x_scale()),
      keypoint_y_scale_(metadata.keypoint_y_scale()) {}

// The threshold is a logit, so it goes through the same Sigmoid as DecodeScore: a threshold of 0
// becomes 0.5.
bool CorvadeFaceDecoderV0::DecodeScoreThreshold(float threshold, float* decoded) const {
  *decoded = Sigmoid(threshold);
  return true;
}

bool CorvadeFaceDecoderV0::DecodeScore(const float* scores, int box, float* score,
                                       int* class_id) const {
  if (!InRange(box)) return false;
  const int classes = static_cast<int>(classification_specs_.size());
  // Starting at -FLT_MAX lets any finite raw score win. If every class is ignored, best stays
  // -FLT_MAX, so the score is 0 and the class is -1.
  float best = -FLT_MAX;
  int best_class = -1;
  for (int c = 0; c < classes; ++c) {
    if (classification_specs_[c].ignore) continue;
    // Scores are laid out box by box, with one value per class; with one class the index is just
    // `box`.
    const float raw = scores[int64_t{box} * classes + c];
    // The strict comparison keeps the first class when two scores tie.
    if (raw > best) {
      best = raw;
      best_class = c;
    }
  }
  *score = Sigmoid(best);
  *class_id = best_class;
  return true;
}

bool CorvadeFaceDecoderV0::DecodeBound(const float* boxes, int box, Bound* bound) const {
  if (!InRange(box)) return false;
  const float* r = Record(boxes, box);
  const Anchor& anchor = anchors_[box];
  // The record order is y offset, x offset, log height, log width, so the x offset is r[1].
  const float cx = x_scale_ * r[1] * anchor.width + anchor.x_center;
  const float cy = y_scale_ * r[0] * anchor.height + anchor.y_center;
  // The exponential is taken in double: r[3] = 0.3 with w_scale 1 gives e^0.3 times the anchor
  // width.
  const float width =
      static_cast<float>(std::exp(static_cast<double>(r[3] * w_scale_)) * anchor.width);
  const float height =
      static_cast<float>(std::exp(static_cast<double>(r[2] * h_scale_)) * anchor.height);
  *bound = BoundAround(cx, cy, width, height);
  return true;
}

bool CorvadeFaceDecoderV0::DecodeLandmarks(const float* boxes, int box, int class_id,
                                           std::vector<Landmark>* landmarks) const {
  // The class range is checked, so the -1 that an all-ignored DecodeScore returns ends up here as
  // false.
  if (!InRange(box) || class_id < 0 ||
      class_id >= static_cast<int>(classification_specs_.size())) {
    return false;
  }
  const ClassificationSpec& spec = classification_specs_[class_id];
  // An ignored class returns false and appends nothing.
  if (spec.ignore) return false;
  const float* r = Record(boxes, box);
  const Anchor& anchor = anchors_[box];
  // Keypoints are appended in the spec's order after whatever `landmarks` already holds. Each one
  // is stored y first at 4 + 2k, then x, and z is set to 0.
  for (int32_t k : spec.keypoint_indices) {
    landmarks->push_back({keypoint_x_scale_ * r[5 + 2 * k] * anchor.width + anchor.x_center,
                          keypoint_y_scale_ * r[4 + 2 * k] * anchor.height + anchor.y_center, 0});
  }
  return true;
}

// V1 and V2

std::unique_ptr<CorvadeFaceDecoder> MakeCorvadeFaceDecoderV1(
    const fb::FaceDetectorMetadata& metadata, int input_width, int input_height) {
  const fb::CorvadeFaceOutputSpecV1* spec =
      metadata.output_spec() == nullptr ? nullptr : metadata.output_spec()->spec_v1();
  // A longer anchors_per_location list is accepted, and its extra entries are never read. A
  // shorter one is refused, because Get(j) would read past its end.
  if (spec == nullptr || spec->strides() == nullptr || spec->anchors_per_location() == nullptr ||
      spec->anchors_per_location()->size() < spec->strides()->size()) {
    return nullptr;
  }
  std::vector<AnchorSsdDecoder::AnchorConfig> configs;
  for (uint32_t j = 0; j < spec->strides()->size(); ++j) {
    // Strides and counts are not checked here; MakeAnchorSsdDecoder refuses zero strides and
    // negative counts.
    configs.push_back({spec->strides()->Get(j), spec->anchors_per_location()->Get(j)});
  }
  return MakeAnchorSsdDecoder(configs, metadata, input_width, input_height);
}

std::unique_ptr<CorvadeFaceDecoder> MakeCorvadeFaceDecoderV2(
    const fb::FaceDetectorMetadata& metadata, int input_width, int input_height) {
  const fb::CorvadeFaceOutputSpecV2* spec =
      metadata.output_spec() == nullptr ? nullptr : metadata.output_spec()->spec_v2();
  if (spec == nullptr || spec->anchors_scheme() == nullptr ||
      spec->anchors_scheme()->configurations() == nullptr) {
    return nullptr;
  }
  std::vector<AnchorSsdDecoder::AnchorConfig> configs;
  for (const fb::CorvadeFaceOutputSpecV2Configuration* configuration :
       *spec->anchors_scheme()->configurations()) {
    // Only the number of anchor_params entries is used, as the count per cell; their contents are
    // never read.
    if (configuration->anchor_params() == nullptr) return nullptr;
    configs.push_back({configuration->stride(),
                       static_cast<int32_t>(configuration->anchor_params()->size())});
  }
  return MakeAnchorSsdDecoder(configs, metadata, input_width, input_height);
}

// Every stride must be positive and every count non-negative, as MakeAnchorSsdDecoder checks
// before it calls this.
std::vector<AnchorSsdDecoder::Anchor> AnchorSsdDecoder::GenerateAnchors(
    absl::Span<const AnchorConfig> configs, int width, int height) {
  std::vector<Anchor> anchors;
  for (const AnchorConfig& config : configs) {
    // This is the same ceiling division that MakeAnchorSsdDecoder used to count, so the vector
    // size matches the checked count.
    const int64_t rows = (int64_t{height} + config.stride - 1) / config.stride;
    const int64_t columns = (int64_t{width} + config.stride - 1) / config.stride;
    const float stride = static_cast<float>(config.stride);
    for (int64_t y = 0; y < rows; ++y) {
      for (int64_t x = 0; x < columns; ++x) {
        // The anchor sits at the cell centre in pixels: cell x = 1, y = 0 at stride 8 gives (12,
        // 4).
        const Anchor anchor{(static_cast<float>(x) + 0.5f) * stride,
                            (static_cast<float>(y) + 0.5f) * stride};
        // The copies for one cell are consecutive, so a grid's box index is (y * columns + x) *
        // num_anchors + a, counted after the earlier grids.
        anchors.insert(anchors.end(), config.num_anchors, anchor);
      }
    }
  }
  return anchors;
}

AnchorSsdDecoder::AnchorSsdDecoder(std::vector<Anchor> anchors, int input_width, int input_height,
                                   int32_t num_keypoints)
    : AnchoredDecoder(std::move(anchors), num_keypoints),
      input_width_(input_width),
      input_height_(input_height) {}

// The threshold is already a probability, the same domain as DecodeScore.
bool AnchorSsdDecoder::DecodeScoreThreshold(float threshold, float* decoded) const {
  *decoded = threshold;
  return true;
}

bool AnchorSsdDecoder::DecodeScore(const float* scores, int box, float* score,
                                   int* class_id) const {
  // There is one score per anchor and one class, so the class is always 0.
  if (!InRange(box)) return false;
  *score = Sigmoid(scores[box]);
  *class_id = 0;
  return true;
}

bool AnchorSsdDecoder::DecodeBound(const float* boxes, int box, Bound* bound) const {
  if (!InRange(box)) return false;
  // The record holds x, y, width and height in input pixels. Adding the anchor and dividing by the
  // input size normalises them: with anchor (48, 16), {-8, 4, 16, 8} on 64 x 32 gives a centre of
  // (40/64, 20/32).
  const float* r = Record(boxes, box);
  const float w = static_cast<float>(input_width_);
  const float h = static_cast<float>(input_height_);
  *bound = BoundAround((r[0] + anchors_[box].x) / w, (r[1] + anchors_[box].y) / h, r[2] / w,
                       r[3] / h);
  return true;
}

bool AnchorSsdDecoder::DecodeLandmarks(const float* boxes, int box, int class_id,
                                       std::vector<Landmark>* landmarks) const {
  // Any class but 0 returns false before anything is appended.
  if (!InRange(box) || class_id != 0) return false;
  const float* r = Record(boxes, box);
  const float w = static_cast<float>(input_width_);
  const float h = static_cast<float>(input_height_);
  // Each keypoint is x then y, unlike the y-first order of V0. Keypoint (2, -6) with anchor (48,
  // 16) on 64 x 32 gives (50/64, 10/32).
  for (int32_t k = 0; k < num_keypoints_; ++k) {
    landmarks->push_back(
        {(r[4 + 2 * k] + anchors_[box].x) / w, (r[5 + 2 * k] + anchors_[box].y) / h, 0});
  }
  return true;
}

}  // namespace internal
}  // namespace api
}  // namespace stelbrin
}  // namespace research
