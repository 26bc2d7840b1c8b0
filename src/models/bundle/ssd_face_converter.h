// Turns the trained SSD MobileNet V1 face detector (weights read from its
// weights manifest) into a model for the kit's SSD face detector client.
//
// The written network uses convolution and depthwise convolution (batch
// normalisation folded in, ReLU6 fused), with an explicit bottom and right
// padding before each stride-2 layer, so that its cells keep the trained
// anchors' places at any input size, and in each head a few elementwise
// products and sums for the keypoints. It is float32 throughout, or 8-bit
// (quantization.h): uint8 input and outputs with one scale each, int8
// convolutions in between with weights quantised per output channel and
// activations per tensor over ranges measured on real photos, the
// keypoints' products and sums in float32. It
// keeps the four detection heads whose anchor grids are the client's
// built-in anchor layers (strides 16, 32, 64, 128) and re-encodes their box
// codes into the built-in anchors' frame by folding the change of anchor into
// the 1x1 head weights; it keeps only the face class. Per layer it outputs
// locations [1, h, w, 16 * A] (ty, tx, th, tw, then ky, kx of six
// keypoints) and scores [1, h, w, A] (the face logit).
//
// The network was trained for boxes and scores only. Its six keypoints are
// fixed fractions of the decoded box (kSyntheticKeypoints), computed by the
// same head (the box size's exponential to within 2 % for boxes from 6 % of
// their anchor's size to 20 times it, and positive for every box, so that no
// keypoint crosses to the other side of the box centre), chosen so that the
// client's head-pose fit reads a level face: they place the face in the
// box, nothing more, and the angles fitted from them carry no information.
#ifndef MODELS_BUNDLE_SSD_FACE_CONVERTER_H_
#define MODELS_BUNDLE_SSD_FACE_CONVERTER_H_

#include <string>

#include "models/bundle/quantization.h"
#include "models/bundle/weights_manifest.h"
#include "util/task/statusor.h"

namespace models {

// A keypoint as a fraction of the box: `u` box widths right of the box
// centre, `v` box heights below it.
struct BoxFraction {
  double u;
  double v;
};

// In the client's default keypoint order: left eye (image left), right eye,
// nose tip, mouth centre, left ear tragion, right ear tragion.
inline constexpr BoxFraction kSyntheticKeypoints[6] = {
    {-0.25, -0.21}, {0.25, -0.21}, {0.0, 0.03},
    {0.0, 0.21},    {-0.56, 0.0},  {0.56, 0.0}};

// The names of the RGB and gray networks in an activation range table.
inline constexpr char kRgbNetwork[] = "rgb";
inline constexpr char kGrayNetwork[] = "gray";

struct SsdFaceModelOptions {
  // One input channel: the first convolution's weights are summed over the
  // colour channels, which gives the colour model's results on R = G = B.
  bool gray = false;
  // The input size written into the model; the client resizes the input to
  // every image it runs on.
  int input_height = 320;
  int input_width = 320;
  // The 8-bit network, quantised with the ranges of the table's "rgb" or
  // "gray" network (by the name of the layer whose output each is);
  // float32 when null.
  const ActivationRangeTable* activation_ranges = nullptr;
  // The outputs are those of every layer in network order (the
  // heads' among them), each tensor named after its layer: what the
  // activation ranges are measured on.
  bool output_every_layer = false;
};

// The .tflite model. INVALID_ARGUMENT, naming the weight, when a weight the
// network needs is missing or has another shape, or when a batch
// normalisation or an anchor cannot be folded (non-positive variance or
// anchor size); naming the layer when the range table lacks one of its
// layers or a layer cannot be quantised.
util::StatusOr<std::string> ConvertSsdFaceDetector(
    const WeightMap& weights, const SsdFaceModelOptions& options);

}  // namespace models

#endif  // MODELS_BUNDLE_SSD_FACE_CONVERTER_H_
