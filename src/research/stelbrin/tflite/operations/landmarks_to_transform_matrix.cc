/*
 * Implements both versions of the Landmarks2TransformMatrix custom kernel for the classic
 * interface, without per-node state. Prepare checks for one float input of the version's rank and
 * one float output, and resizes the output to [1, 4, 4]. It then parses the options and rejects
 * indices at or past the landmark count. Eval parses the options again, runs the version's option
 * checks, and finds the rotation from two landmarks and the box of the subset in the turned frame.
 * It then composes the crop matrix into the output.
 */
#include "research/stelbrin/tflite/operations/landmarks_to_transform_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "research/stelbrin/tflite/operations/kernel_support.h"
#include "research/stelbrin/tflite/operations/landmarks_to_transform_matrix_attributes.h"
#include "tflite/kernels/kernel_util.h"

namespace kavrinth {
namespace tflite_operations {
namespace landmarks_to_transform_matrix {

using ::research::stelbrin::tflite_operations::MessageInt;
using ::research::stelbrin::tflite_operations::OptionParser;
using ::research::stelbrin::tflite_operations::ParseOptions;
using ::tflite::GetInput;
using ::tflite::GetOutput;
using ::tflite::NumDimensions;
using ::tflite::NumInputs;
using ::tflite::NumOutputs;
using ::tflite::gpu::LandmarkIndexPair;
using ::tflite::gpu::LandmarksToTransformMatrixV1Attributes;
using ::tflite::gpu::LandmarksToTransformMatrixV2Attributes;

// Passed as the file argument to the STELBRIN_KERNEL_ENSURE macros, so reports name the path below
// the source root.
constexpr char kFile[] =
    "research/stelbrin/tflite/operations/landmarks_to_transform_matrix.cc";
// Used only as the prefix of the version 1 shape message.
constexpr char kOp[] = "Landmarks2TransformMatrix";

// Three floats per landmark, whatever the tensor's shape.
constexpr int kLandmarkStride = 3;

struct Point {
  float x, y;
};

// A 3 x 3 matrix, row-major.
struct Mat3 {
  float m[9];
  // Computes the plain product this * right. EvalV1 composes its transform with it, so the
  // rightmost factor acts first on a column vector.
  Mat3 operator*(const Mat3& right) const {
    Mat3 product;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        float sum = 0;
        for (int k = 0; k < 3; ++k) sum += m[i * 3 + k] * right.m[k * 3 + j];
        product.m[i * 3 + j] = sum;
      }
    }
    return product;
  }
};

// A 4 x 4 matrix, row-major.
struct Mat4 {
  float m[16];
  Mat4& operator*=(const Mat4& right) {
    // The product is built in a temporary because each entry of m is read again for later entries;
    // writing in place would mix new and old values. t *= X leaves t = t * X, so every later
    // factor acts earlier on a column vector.
    Mat4 product;
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        float sum = 0;
        for (int k = 0; k < 4; ++k) sum += m[i * 4 + k] * right.m[k * 4 + j];
        product.m[i * 4 + j] = sum;
      }
    }
    *this = product;
    return *this;
  }
};

Point Landmark(const float* landmarks, int index) {
  // Reads x and y of landmark `index` at float offset 3 * index, skipping the z float.
  return {landmarks[index * kLandmarkStride],
          landmarks[index * kLandmarkStride + 1]};
}

// The node's options as a version's parser reads them.
template <typename Attributes>
TfLiteStatus ReadOptions(TfLiteContext* context, const TfLiteNode* node,
                         OptionParser<Attributes> parse, Attributes* options) {
  // The bytes the model stores for the node are parsed in both Prepare and Eval, because the
  // registrations have no init to keep a parsed copy.
  return ParseOptions(context, node->custom_initial_data,
                      node->custom_initial_data_size, parse, options);
}

// Eval's first steps, alike in both versions: the options, checked by
// `validate`, then the landmarks and the matrix to write.
template <typename Attributes>
TfLiteStatus StartEval(
    TfLiteContext* context, TfLiteNode* node, OptionParser<Attributes> parse,
    TfLiteStatus (*validate)(TfLiteContext*, const Attributes&),
    Attributes* options, const float** landmarks, float** matrix) {
  TF_LITE_ENSURE_STATUS(ReadOptions(context, node, parse, options));
  TF_LITE_ENSURE_STATUS(validate(context, *options));
  // Eval relies on Prepare having bounded the indices by the landmark count; here only the
  // tensors' presence is checked again.
  const TfLiteTensor* input0 = GetInput(context, node, 0);
  STELBRIN_KERNEL_ENSURE(context, kFile, __LINE__, input0 != nullptr);
  TfLiteTensor* output = GetOutput(context, node, 0);
  STELBRIN_KERNEL_ENSURE(context, kFile, __LINE__, output != nullptr);
  *landmarks = ::tflite::GetTensorData<float>(input0);
  *matrix = ::tflite::GetTensorData<float>(output);
  return kTfLiteOk;
}

// The first entry of `subset` that fails `bad`, in the flattened order
// (first then second member of each pair): its position there and value.
template <typename Bad>
bool FindBadIndex(const std::vector<LandmarkIndexPair>& subset, Bad bad,
                  int* position, int* value) {
  // Example: subset {(2, 5), (7, -1)} with a negative test gives position 3 and value -1. When
  // nothing matches, position and value are left untouched.
  for (size_t i = 0; i < subset.size(); ++i) {
    const int32_t members[2] = {subset[i].first, subset[i].second};
    for (int j = 0; j < 2; ++j) {
      if (bad(members[j])) {
        *position = static_cast<int>(2 * i + j);
        *value = members[j];
        return true;
      }
    }
  }
  return false;
}

TfLiteStatus ReportBadSubsetValue(TfLiteContext* context, int position,
                                  int value) {
  TF_LITE_KERNEL_LOG(context, "Incorrect subset value: index = %d, value = %d",
                     position, value);
  return kTfLiteError;
}

// Fails, reporting the first offender with the message of a negative index,
// when an index lies past the `count` landmarks. Negative indices are left
// to the option checks of Eval, which come in a fixed order.
TfLiteStatus CheckIndicesBelow(TfLiteContext* context, int64_t count,
                               int32_t left, int32_t right,
                               const std::vector<LandmarkIndexPair>& subset) {
  // The rotation indices are tested before the subset, so their message comes first when several
  // indices are out of range.
  if (left >= count) {
    TF_LITE_KERNEL_LOG(context, "Incorrect left_rotation_idx: %d", left);
    return kTfLiteError;
  }
  if (right >= count) {
    TF_LITE_KERNEL_LOG(context, "Incorrect right_rotation_idx: %d", right);
    return kTfLiteError;
  }
  int position = 0, value = 0;
  if (FindBadIndex(
          subset, [count](int32_t index) { return index >= count; }, &position,
          &value)) {
    return ReportBadSubsetValue(context, position, value);
  }
  return kTfLiteOk;
}

// The checks both versions share; `rank` (3 or 4) is the landmarks' rank.
TfLiteStatus PrepareCommon(TfLiteContext* context, TfLiteNode* node, int rank) {
  // Exactly one input and one output are required, and the counts are checked before any tensor is
  // fetched by index.
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, __LINE__, NumInputs(node), 1);
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, __LINE__, NumOutputs(node), 1);
  const TfLiteTensor* input = GetInput(context, node, 0);
  STELBRIN_KERNEL_ENSURE(context, kFile, __LINE__, input != nullptr);
  TfLiteTensor* output = GetOutput(context, node, 0);
  STELBRIN_KERNEL_ENSURE(context, kFile, __LINE__, output != nullptr);
  if (!::research::stelbrin::tflite_operations::CheckRank(
          context, kFile, __LINE__, "NumDimensions(input)",
          NumDimensions(input), rank)) {
    return kTfLiteError;
  }
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, __LINE__, input->type,
                            kTfLiteFloat32);
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, __LINE__, output->type,
                            kTfLiteFloat32);
  // The output is [1, 4, 4] whatever the landmarks' shape. ResizeTensor takes ownership of this
  // array.
  TfLiteIntArray* shape = TfLiteIntArrayCreate(3);
  STELBRIN_KERNEL_ENSURE(context, kFile, __LINE__, shape != nullptr);
  shape->data[0] = 1;
  shape->data[1] = 4;
  shape->data[2] = 4;
  return context->ResizeTensor(context, output, shape);
}

int64_t LandmarkCount(const TfLiteTensor* landmarks) {
  // Integer division drops a trailing partial landmark: 10 floats give 3 landmarks, so the highest
  // index that passes is 2.
  return ::tflite::NumElements(landmarks) / kLandmarkStride;
}

TfLiteStatus PrepareV1(TfLiteContext* context, TfLiteNode* node) {
  TF_LITE_ENSURE_STATUS(PrepareCommon(context, node, 4));
  const TfLiteTensor* input = GetInput(context, node, 0);
  const TfLiteIntArray* dims = input->dims;
  // PrepareCommon has ensured rank 4, so all four dims exist; only the last one may differ from 1.
  if (dims->data[0] != 1 || dims->data[1] != 1 || dims->data[2] != 1) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: the landmarks must have the shape [1, 1, 1, n], "
                       "not [%d, %d, %d, %d].",
                       kOp, dims->data[0], dims->data[1], dims->data[2],
                       dims->data[3]);
    return kTfLiteError;
  }
  LandmarksToTransformMatrixV1Attributes options;
  // Options are parsed after the shape checks, so a shape failure is reported even when the
  // options are also bad.
  TF_LITE_ENSURE_STATUS(ReadOptions(
      context, node, tflite::gpu::ParseLandmarksToTransformMatrixV1Attributes,
      &options));
  return CheckIndicesBelow(context, LandmarkCount(input),
                           options.left_rotation_idx,
                           options.right_rotation_idx, options.subset);
}

TfLiteStatus PrepareV2(TfLiteContext* context, TfLiteNode* node) {
  TF_LITE_ENSURE_STATUS(PrepareCommon(context, node, 3));
  LandmarksToTransformMatrixV2Attributes options;
  TF_LITE_ENSURE_STATUS(ReadOptions(
      context, node, tflite::gpu::ParseLandmarksToTransformMatrixV2Attributes,
      &options));
  // Version 2 constrains only the rank, and its landmark count still comes from all elements.
  return CheckIndicesBelow(context, LandmarkCount(GetInput(context, node, 0)),
                           options.left_rotation_idx,
                           options.right_rotation_idx, options.subset_idxs);
}

// The option checks of version 1, in their order.
TfLiteStatus ValidateV1(TfLiteContext* context,
                        const LandmarksToTransformMatrixV1Attributes& options) {
  // The multiplier is a float, so MessageInt turns it into a loggable int; only an exact zero is
  // refused here.
  if (options.bbox_size_multiplier == 0) {
    TF_LITE_KERNEL_LOG(context, "Incorrect bbox_size_multiplier: %d",
                       MessageInt(options.bbox_size_multiplier));
    return kTfLiteError;
  }
  if (options.dimensions != 3) {
    TF_LITE_KERNEL_LOG(context, "Incorrect dimensions: %d", options.dimensions);
    return kTfLiteError;
  }
  // Positive sizes are required because EvalV1 uses in_w - 1, in_h - 1, out_w - 1 and out_h - 1 to
  // map between pixels and [-1, 1].
  if (options.input_hw.h <= 0 || options.input_hw.w <= 0) {
    TF_LITE_KERNEL_LOG(context, "Incorrect input_hw: h = %d w = %d",
                       options.input_hw.h, options.input_hw.w);
    return kTfLiteError;
  }
  if (options.output_hw.h <= 0 || options.output_hw.w <= 0) {
    TF_LITE_KERNEL_LOG(context, "Incorrect output_hw: h = %d w = %d",
                       options.output_hw.h, options.output_hw.w);
    return kTfLiteError;
  }
  // landmarks_range is the divisor EvalV1 uses to map landmark coordinates from [0, range] into
  // [-1, 1].
  if (options.landmarks_range <= 0) {
    TF_LITE_KERNEL_LOG(context, "Incorrect landmarks_range: %d",
                       options.landmarks_range);
    return kTfLiteError;
  }
  if (options.left_rotation_idx < 0) {
    TF_LITE_KERNEL_LOG(context, "Incorrect left_rotation_idx: %d",
                       options.left_rotation_idx);
    return kTfLiteError;
  }
  if (options.right_rotation_idx < 0) {
    TF_LITE_KERNEL_LOG(context, "Incorrect right_rotation_idx: %d",
                       options.right_rotation_idx);
    return kTfLiteError;
  }
  // An empty subset is caught before the per-entry scan, which is the reverse of the order in
  // version 2.
  if (options.subset.empty()) {
    TF_LITE_KERNEL_LOG(context, "Subset parameter is empty");
    return kTfLiteError;
  }
  int position = 0, value = 0;
  if (FindBadIndex(
          options.subset, [](int32_t index) { return index < 0; }, &position,
          &value)) {
    return ReportBadSubsetValue(context, position, value);
  }
  return kTfLiteOk;
}

TfLiteStatus EvalV1(TfLiteContext* context, TfLiteNode* node) {
  LandmarksToTransformMatrixV1Attributes options;
  const float* landmarks = nullptr;
  float* matrix = nullptr;
  TF_LITE_ENSURE_STATUS(StartEval(
      context, node, tflite::gpu::ParseLandmarksToTransformMatrixV1Attributes,
      ValidateV1, &options, &landmarks, &matrix));
  // PrepareV1 bounded these indices from above, and ValidateV1 found them non-negative.
  const Point left = Landmark(landmarks, options.left_rotation_idx);
  const Point right = Landmark(landmarks, options.right_rotation_idx);
  // The slope's arctangent: the angle lies in (-pi/2, pi/2).
  const float angle = std::atan((right.y - left.y) / (right.x - left.x));
  const float cos_a = std::cos(angle);
  const float sin_a = std::sin(angle);
  // Each subset point q is its landmark turned by -angle, which makes the left-to-right line
  // horizontal. For example, left (0, 0) and right (1, 1) give angle pi/4, and right turns to
  // about (1.414, 0). The bounds start at plus and minus 100000 rather than at the first point.
  Point low = {100000, 100000};
  Point high = {-100000, -100000};
  for (const LandmarkIndexPair& pair : options.subset) {
    for (const int32_t index : {pair.first, pair.second}) {
      const Point p = Landmark(landmarks, index);
      const Point q = {p.x * cos_a + p.y * sin_a, -p.x * sin_a + p.y * cos_a};
      if (q.x < low.x) low.x = q.x;
      if (q.y < low.y) low.y = q.y;
      if (q.x > high.x) high.x = q.x;
      if (q.y > high.y) high.y = q.y;
    }
  }
  const float box_w = high.x - low.x;
  const float box_h = high.y - low.y;
  // middle is the box centre in the turned frame; turning it back by +angle gives the centre in
  // landmark coordinates.
  const Point middle = {(low.x + high.x) / 2, (low.y + high.y) / 2};
  const Point centre = {middle.x * cos_a - middle.y * sin_a,
                        middle.x * sin_a + middle.y * cos_a};

  const float range = static_cast<float>(options.landmarks_range);
  const double range_d = options.landmarks_range;
  const float k = options.bbox_size_multiplier;
  const int in_h = options.input_hw.h, in_w = options.input_hw.w;
  const int out_h = options.output_hw.h, out_w = options.output_hw.w;
  // The crop is bbox_size_multiplier times the box. A span of `range` maps to 2 relative units, so
  // scaling the crop's [-1, 1] by box_w * k / range gives width 2 * box_w * k / range.
  const Mat3 scale = {{box_w * k / range, 0, 0,  //
                       0, box_h * k / range, 0,  //
                       0, 0, 1}};
  // Turns by +angle and moves to the centre, which 2c / range - 1 maps from [0, range] into [-1,
  // 1].
  const Mat3 rotation = {
      {cos_a, -sin_a, static_cast<float>(2.0 * centre.x / range_d - 1.0),  //
       sin_a, cos_a, static_cast<float>(2.0 * centre.y / range_d - 1.0),   //
       0, 0, 1}};
  // to_relative maps crop pixels 0..out_w - 1 to -1..1, and to_absolute maps -1..1 to input pixels
  // 0..in_w - 1.
  const Mat3 to_relative = {{static_cast<float>(2.0 / (out_w - 1)), 0, -1,  //
                             0, static_cast<float>(2.0 / (out_h - 1)), -1,  //
                             0, 0, 1}};
  const float half_w = static_cast<float>((in_w - 1) / 2.0);
  const float half_h = static_cast<float>((in_h - 1) / 2.0);
  const Mat3 to_absolute = {{half_w, 0, half_w,  //
                             0, half_h, half_h,  //
                             0, 0, 1}};
  // The factors act on a crop pixel from right to left. The crop's middle pixel becomes (0, 0),
  // stays there under scale, and becomes the relative centre under rotation. to_absolute then
  // gives (in_w - 1) * centre.x / range, so in_w 257, range 128 and centre.x 64 yield pixel 128.
  const Mat3 t = ((to_absolute * rotation) * scale) * to_relative;

  // Embeds the 2-D homogeneous matrix in a 4 x 4 one: x and y keep their columns, the translation
  // moves to the last column, and z passes through. Every factor's last row is (0, 0, 1), so
  // t.m[6] and t.m[7] are 0 and t.m[8] is 1.
  const float rows[16] = {t.m[0], t.m[1], 0,      t.m[2],  //
                          t.m[3], t.m[4], 0,      t.m[5],  //
                          t.m[6], t.m[7], t.m[8], 0,       //
                          0,      0,      0,      1};
  // Writes 16 floats, row-major, into the output that Prepare sized to [1, 4, 4].
  std::copy(rows, rows + 16, matrix);
  return kTfLiteOk;
}

// The option checks of version 2, in their order.
TfLiteStatus ValidateV2(TfLiteContext* context,
                        const LandmarksToTransformMatrixV2Attributes& options) {
  // Rotation indices are checked first, then sizes and scales, then subset entries, then
  // emptiness; only the first failure is reported.
  if (options.left_rotation_idx < 0) {
    TF_LITE_KERNEL_LOG(context, "Incorrect left_rotation_idx: %d",
                       options.left_rotation_idx);
    return kTfLiteError;
  }
  if (options.right_rotation_idx < 0) {
    TF_LITE_KERNEL_LOG(context, "Incorrect right_rotation_idx: %d",
                       options.right_rotation_idx);
    return kTfLiteError;
  }
  if (options.output_height <= 0) {
    TF_LITE_KERNEL_LOG(context, "Incorrect output_height: %d",
                       options.output_height);
    return kTfLiteError;
  }
  if (options.output_width <= 0) {
    TF_LITE_KERNEL_LOG(context, "Incorrect output_width: %d",
                       options.output_width);
    return kTfLiteError;
  }
  // Scales are floats, so MessageInt makes them loggable; for example, a scale of 0.5 logs as 0.
  if (options.scale_x <= 0) {
    TF_LITE_KERNEL_LOG(context, "Incorrect scale_x: %d",
                       MessageInt(options.scale_x));
    return kTfLiteError;
  }
  if (options.scale_y <= 0) {
    TF_LITE_KERNEL_LOG(context, "Incorrect scale_y: %d",
                       MessageInt(options.scale_y));
    return kTfLiteError;
  }
  int position = 0, value = 0;
  if (FindBadIndex(
          options.subset_idxs, [](int32_t index) { return index < 0; },
          &position, &value)) {
    return ReportBadSubsetValue(context, position, value);
  }
  // Without a subset there is no box to crop.
  if (options.subset_idxs.empty()) {
    TF_LITE_KERNEL_LOG(context, "Subset parameter is empty");
    return kTfLiteError;
  }
  return kTfLiteOk;
}

Mat4 Translation(float x, float y) {
  // A translation by (x, y) in 4 x 4 homogeneous form that leaves z untouched.
  return {{1, 0, 0, x,  //
           0, 1, 0, y,  //
           0, 0, 1, 0,  //
           0, 0, 0, 1}};
}

TfLiteStatus EvalV2(TfLiteContext* context, TfLiteNode* node) {
  LandmarksToTransformMatrixV2Attributes options;
  const float* landmarks = nullptr;
  float* matrix = nullptr;
  TF_LITE_ENSURE_STATUS(StartEval(
      context, node, tflite::gpu::ParseLandmarksToTransformMatrixV2Attributes,
      ValidateV2, &options, &landmarks, &matrix));
  const Point left = Landmark(landmarks, options.left_rotation_idx);
  const Point right = Landmark(landmarks, options.right_rotation_idx);
  // atan2 keeps the full direction of the left-to-right vector, in (-pi, pi], and theta turns that
  // vector onto target_rotation_radians. For example, left (0, 0), right (0, 1) and target 0 give
  // rotation pi/2 and theta -pi/2, and the turned right landmark is (1, 0).
  const float rotation = std::atan2(right.y - left.y, right.x - left.x);
  const float theta = options.target_rotation_radians - rotation;
  const float cs = std::cos(theta);
  const float sn = std::sin(theta);
  // The option checks refused an empty subset, so there is a first point.
  Point low = {0, 0}, high = {0, 0};
  bool first = true;
  for (const LandmarkIndexPair& pair : options.subset_idxs) {
    for (const int32_t index : {pair.first, pair.second}) {
      const Point p = Landmark(landmarks, index);
      const Point q = {cs * p.x - sn * p.y, sn * p.x + cs * p.y};
      if (first) {
        low = high = q;
        first = false;
      }
      // The first point seeds both bounds, so the box spans only the subset's turned points.
      low = {std::min(low.x, q.x), std::min(low.y, q.y)};
      high = {std::max(high.x, q.x), std::max(high.y, q.y)};
    }
  }
  const float box_w = high.x - low.x;
  const float box_h = high.y - low.y;
  const Point middle = {(low.x + high.x) / 2, (low.y + high.y) / 2};
  // Turns the box middle back by -theta into landmark coordinates.
  const Point centre = {cs * middle.x + sn * middle.y,
                        -sn * middle.x + cs * middle.y};

  // Starting from the identity, each *= right-multiplies, so a crop pixel passes through the
  // factors from last to first. It is shifted by minus half the output size, scaled to the box
  // size times the scale, turned back by -theta, then moved to the centre. The pixel (output_width
  // / 2, output_height / 2) therefore lands on the centre.
  Mat4 t = {{1, 0, 0, 0,  //
             0, 1, 0, 0,  //
             0, 0, 1, 0,  //
             0, 0, 0, 1}};
  t *= Translation(centre.x, centre.y);
  t *= Mat4{{cs, sn, 0, 0,   //
             -sn, cs, 0, 0,  //
             0, 0, 1, 0,     //
             0, 0, 0, 1}};
  // Each crop pixel covers box_w * scale_x / output_width landmark units, so the whole crop spans
  // scale_x times the box width.
  t *= Mat4{{box_w * options.scale_x / options.output_width, 0, 0, 0,   //
             0, box_h * options.scale_y / options.output_height, 0, 0,  //
             0, 0, 1, 0,                                                //
             0, 0, 0, 1}};
  t *= Translation(static_cast<float>(-options.output_width / 2.0),
                   static_cast<float>(-options.output_height / 2.0));
  // t is already 4 x 4, so it is copied unchanged, row-major.
  std::copy(t.m, t.m + 16, matrix);
  return kTfLiteOk;
}

}  // namespace landmarks_to_transform_matrix

namespace {

using ::research::stelbrin::tflite_operations::ClassicRegistration;

// Records computed with null init and free; each Register function returns the address of the same
// static object on every call.
TfLiteRegistration landmarks_to_transform_matrix_v1 = ClassicRegistration(
    "Landmarks2TransformMatrix", 1, landmarks_to_transform_matrix::PrepareV1,
    landmarks_to_transform_matrix::EvalV1);
TfLiteRegistration landmarks_to_transform_matrix_v2 = ClassicRegistration(
    "Landmarks2TransformMatrix", 2, landmarks_to_transform_matrix::PrepareV2,
    landmarks_to_transform_matrix::EvalV2);

}  // namespace

TfLiteRegistration* RegisterLandmarksToTransformMatrixV1() {
  return &landmarks_to_transform_matrix_v1;
}

TfLiteRegistration* RegisterLandmarksToTransformMatrixV2() {
  return &landmarks_to_transform_matrix_v2;
}

}  // namespace tflite_operations
}  // namespace kavrinth
