// Decoders of the CorvadeFace model's raw outputs.
//
// The model emits a box tensor, one record of 2 * num_keypoints + 4 floats
// per anchor, and a score tensor. A decoder turns record i into a score, a
// class, a box and keypoints normalised to the model input, against anchors
// it lays out once for its input size. The metadata selects one of three
// layouts: V0 (scaled offsets against multi-layer anchors, with
// classification specs) or V1 and V2 (pixel offsets against grid anchors).
//
// Layouts come from model files, which are outside input: the factories
// refuse (return null) a layout they cannot decode within the outputs it
// promises, so that no decode call reads outside a record that the expected
// output sizes cover.
#ifndef RESEARCH_STELBRIN_API_INTERNAL_CORVADE_FACE_CORVADE_FACE_DECODER_H_
#define RESEARCH_STELBRIN_API_INTERNAL_CORVADE_FACE_CORVADE_FACE_DECODER_H_

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "absl/types/span.h"
#include "research/stelbrin/api/face_detector.h"
#include "research/stelbrin/api/face_detector_metadata_generated.h"
#include "research/stelbrin/api/internal/corvade_face/corvade_face_utils.h"

namespace research {
namespace stelbrin {
namespace api {
namespace internal {

// 1 / (1 + e^-x): the exponential in single precision, the rest in double.
float Sigmoid(float x);

class CorvadeFaceDecoder {
 public:
  virtual ~CorvadeFaceDecoder() = default;

  // The metadata's score threshold in the domain of decoded scores.
  virtual bool DecodeScoreThreshold(float threshold, float* decoded) const = 0;
  // Score and class of box `box`; false outside [0, num_faces()).
  virtual bool DecodeScore(const float* scores, int box, float* score, int* class_id) const = 0;
  // Box `box`, normalised to the input; false outside [0, num_faces()).
  virtual bool DecodeBound(const float* boxes, int box, Bound* bound) const = 0;
  // Appends the keypoints of class `class_id` of box `box`.
  virtual bool DecodeLandmarks(const float* boxes, int box, int class_id,
                               std::vector<Landmark>* landmarks) const = 0;

  virtual int32_t num_faces() const = 0;
  // Floats the box and score tensors must hold.
  virtual int32_t expected_boxes_output_size() const = 0;
  virtual int32_t expected_scores_output_size() const = 0;
};

// Most floats a layout's box output may hold: far beyond any face model
// (1536 anchors of 6 keypoints need 24576), and the anchors of a layout are
// laid out in memory when its decoder is made.
constexpr int64_t kMaxBoxesOutputSize = int64_t{1} << 24;

// The layout of `metadata` for a width x height input: V0 without an output
// spec, else V1 when its spec is present, else V2 when its spec is present.
// Null when none applies or the layout is refused: every maker refuses a
// size that is not positive, a negative keypoint count, a grid stride that is
// not positive, and a box output beyond kMaxBoxesOutputSize floats.
std::unique_ptr<CorvadeFaceDecoder> MakeCorvadeFaceDecoder(const fb::FaceDetectorMetadata& metadata,
                                                           int input_width, int input_height);

// The V0 layout: scaled offsets from multi-layer anchors; the metadata's
// score threshold is a logit, and the largest raw score among the classes
// not ignored wins (class -1 and score 0 when every class is ignored). Null
// for the refusals of MakeCorvadeFaceDecoder, and for metadata without
// anchors config, a keypoint count below 0, more than one classification
// spec, or a spec naming a keypoint outside [0, num_keypoints).
std::unique_ptr<CorvadeFaceDecoder> MakeCorvadeFaceDecoderV0(
    const fb::FaceDetectorMetadata& metadata, int input_width, int input_height);

// What every layout shares: one anchor of type AnchorT and one box record
// of 2 * num_keypoints + 4 floats per face.
template <typename AnchorT>
class AnchoredDecoder : public CorvadeFaceDecoder {
 public:
  int32_t num_faces() const override { return static_cast<int32_t>(anchors_.size()); }
  int32_t expected_boxes_output_size() const override {
    return static_cast<int32_t>(anchors_.size() * RecordSize());
  }
  int32_t expected_scores_output_size() const override { return num_faces(); }

 protected:
  AnchoredDecoder(std::vector<AnchorT> anchors, int32_t num_keypoints)
      : anchors_(std::move(anchors)), num_keypoints_(num_keypoints) {}

  int64_t RecordSize() const { return 2 * int64_t{num_keypoints_} + 4; }
  bool InRange(int box) const { return box >= 0 && box < num_faces(); }
  // The record of box `box`, which must be in range.
  const float* Record(const float* boxes, int box) const { return boxes + box * RecordSize(); }

  std::vector<AnchorT> anchors_;
  int32_t num_keypoints_;
};

struct AnchorSsdDecoderAnchor {
  float x = 0;  // input pixels
  float y = 0;
};

// The V1 and V2 layouts: offsets in input pixels from grid anchors.
class AnchorSsdDecoder : public AnchoredDecoder<AnchorSsdDecoderAnchor> {
 public:
  // One grid: anchors at the centres of `stride`-pixel cells, `num_anchors`
  // per cell.
  struct AnchorConfig {
    int32_t stride = 0;
    int32_t num_anchors = 0;
  };
  using Anchor = AnchorSsdDecoderAnchor;

  // The anchors of every grid in order, cell by cell, row by row. Strides
  // must be positive.
  static std::vector<Anchor> GenerateAnchors(absl::Span<const AnchorConfig> configs, int width,
                                             int height);

  AnchorSsdDecoder(std::vector<Anchor> anchors, int input_width, int input_height,
                   int32_t num_keypoints);

  // The metadata's score threshold is a probability.
  bool DecodeScoreThreshold(float threshold, float* decoded) const override;
  bool DecodeScore(const float* scores, int box, float* score, int* class_id) const override;
  bool DecodeBound(const float* boxes, int box, Bound* bound) const override;
  // Only class 0 has keypoints.
  bool DecodeLandmarks(const float* boxes, int box, int class_id,
                       std::vector<Landmark>* landmarks) const override;

 private:
  int32_t input_width_;
  int32_t input_height_;
};

// Null for the refusals of MakeCorvadeFaceDecoder, and when the V1 lists are
// missing, `anchors_per_location` is shorter than `strides`, or a count is
// negative.
std::unique_ptr<CorvadeFaceDecoder> MakeCorvadeFaceDecoderV1(
    const fb::FaceDetectorMetadata& metadata, int input_width, int input_height);

// Null for the refusals of MakeCorvadeFaceDecoder, and when the anchors
// scheme, its configurations or an entry's anchor_params are missing.
std::unique_ptr<CorvadeFaceDecoder> MakeCorvadeFaceDecoderV2(
    const fb::FaceDetectorMetadata& metadata, int input_width, int input_height);

}  // namespace internal
}  // namespace api
}  // namespace stelbrin
}  // namespace research

#endif  // RESEARCH_STELBRIN_API_INTERNAL_CORVADE_FACE_CORVADE_FACE_DECODER_H_
