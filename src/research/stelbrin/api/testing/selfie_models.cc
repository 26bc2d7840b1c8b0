/*
 * Builds tiny TensorFlow Lite models whose outputs are known by construction, with their metadata
 * packed in. The face detector scores each kCellSize cell by its brightness and returns the same
 * box and keypoints for every cell. The contour model returns landmark 0 as the centroid of a
 * white square, fixed corners for the other landmarks, and a face flag from the crop's mean
 * brightness. RgbFrame supplies the images: black frames with white squares.
 */
#include "research/stelbrin/api/testing/selfie_models.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "research/stelbrin/api/testing/metadata_models.h"
#include "tflite/testing/model_builder.h"

namespace research {
namespace stelbrin {
namespace api {
namespace testing {
namespace {

using tflite::BuiltinOperator;
using tflite::BuiltinOptions;
using tflite::TensorType;
using tflite::testing::ModelBuilder;

// Every model built here takes a 1 x 64 x 64 x 3 input.
constexpr int kCrop = 64;

// Adds a VALID convolution of `input` with a square kernel of `side` and
// the given stride; returns its output tensor.
int AddConvolution(ModelBuilder* builder, int code, int input, std::vector<int> output_shape,
                   int side, int stride, const std::vector<float>& weights,
                   const std::vector<float>& bias) {
  // The bias length sets the channel count. The filter is laid out by channel, row, column and
  // colour, so weights must hold channels * side * side * 3 values. The caller declares the output
  // shape, which must match VALID padding at this stride.
  const int channels = static_cast<int>(bias.size());
  const int filter =
      builder->AddConstTensor(TensorType::FLOAT32, {channels, side, side, 3}, weights);
  const int bias_tensor = builder->AddConstTensor(TensorType::FLOAT32, {channels}, bias);
  const int output = builder->AddTensor(TensorType::FLOAT32, output_shape);
  builder->AddOperator(code, {input, filter, bias_tensor}, {output},
                       BuiltinOptions::Conv2DOptions,
                       tflite::CreateConv2DOptions(builder->fbb(), tflite::Padding::VALID, stride,
                                                   stride)
                           .Union());
  return output;
}

// A reshape to `shape` (which may hold -1) whose output tensor is declared
// with `declared`.
int AddReshape(ModelBuilder* builder, int code, int input, std::vector<int> shape,
               std::vector<int> declared) {
  // Only the options carry -1; the declared output tensor carries the concrete shape.
  const int output = builder->AddTensor(TensorType::FLOAT32, declared);
  builder->AddOperator(code, {input}, {output}, BuiltinOptions::ReshapeOptions,
                       tflite::CreateReshapeOptions(builder->fbb(), builder->fbb().CreateVector(shape))
                           .Union());
  return output;
}

// A float input: the graph input itself, or a uint8 input dequantised.
int AddFloatInput(ModelBuilder* builder, TensorType type) {
  if (type == TensorType::FLOAT32) {
    const int input = builder->AddTensor(TensorType::FLOAT32, {1, kCrop, kCrop, 3});
    builder->SetInputs({input});
    return input;
  }
  // With scale 2/255 and zero point 128, quantised 0 maps to about -1.004 and 255 to about 0.996.
  tflite::testing::QuantizationSpec quantization{{2.0f / 255}, {128}};
  const int input = builder->AddTensor(type, {1, kCrop, kCrop, 3}, "", 0, &quantization);
  builder->SetInputs({input});
  const int dequantized = builder->AddTensor(TensorType::FLOAT32, {1, kCrop, kCrop, 3});
  builder->AddOperator(builder->AddOperatorCode(BuiltinOperator::DEQUANTIZE), {input},
                       {dequantized});
  return dequantized;
}

}  // namespace

RgbFrame::RgbFrame(int width, int height, int rotation)
    : pixels_(static_cast<size_t>(width) * height * 3, 0) {
  // The frame points into pixels_, so it stays valid only while this object lives. Rows are packed
  // 3 * width bytes apart, and every pixel starts black.
  frame = {pixels_.data(), height, width, 3 * width, rotation, std::nullopt};
}

void RgbFrame::White(int x0, int y0, int side) {
  for (int y = y0; y < y0 + side; ++y) {
    // Row y of the square starts at byte (y * width + x0) * 3, and all three channels of its side
    // pixels are set to 255.
    std::fill_n(&pixels_[(static_cast<size_t>(y) * frame.width + x0) * 3], side * 3, 255);
  }
}

std::unique_ptr<fb::ContourSetT> MakeContourSet(int index, int range_start, int range_end,
                                            std::vector<int> extra) {
  auto set = std::make_unique<fb::ContourSetT>();
  // The index is narrowed to int8, so -2 survives but values outside [-128, 127] wrap.
  set->index = static_cast<int8_t>(index);
  set->range_start = range_start;
  set->range_end = range_end;
  set->extra_indices = std::move(extra);
  return set;
}

// A single stride of kCellSize with one anchor per location gives one anchor per cell, matching
// the one box and one score per cell that the model emits.
fb::FaceDetectorMetadataT BrightCellMetadata(std::vector<std::pair<int, int>> input_sizes) {
  fb::FaceDetectorMetadataT table;
  table.num_keypoints = 6;
  table.iou_threshold = 0.5f;
  table.score_threshold = 0.5f;
  table.input_spec = std::make_unique<fb::CorvadeFaceInputSpecT>();
  for (auto [width, height] : input_sizes) {
    auto size = std::make_unique<fb::SizeT>();
    size->width = width;
    size->height = height;
    table.input_spec->recommended_input_sizes.push_back(std::move(size));
  }
  table.output_spec = std::make_unique<fb::CorvadeFaceOutputSpecT>();
  table.output_spec->spec_v1 = std::make_unique<fb::CorvadeFaceOutputSpecV1T>();
  table.output_spec->spec_v1->strides = {kCellSize};
  table.output_spec->spec_v1->anchors_per_location = {1};
  return table;
}

std::string BuildBrightCellModel(const fb::FaceDetectorMetadataT& metadata,
                                 TensorType input_type) {
  ModelBuilder builder;
  const int conv = builder.AddOperatorCode(BuiltinOperator::CONV_2D, 3);
  const int reshape = builder.AddOperatorCode(BuiltinOperator::RESHAPE);
  const int input = AddFloatInput(&builder, input_type);
  constexpr int kCells = kCrop / kCellSize;
  constexpr int kTaps = kCellSize * kCellSize * 3;

  // Scores: 20 times the cell's mean value, minus 10.
  const int score_map =
      AddConvolution(&builder, conv, input, {1, kCells, kCells, 1}, kCellSize, kCellSize,
                     std::vector<float>(kTaps, 20.0f / kTaps), {-10.0f});
  // Boxes: the cell itself with the keypoints, whatever the image.
  std::vector<float> record = {0, 0, kCellSize, kCellSize};
  for (const auto& offset : kKeypointOffsets) record.insert(record.end(), {offset[0], offset[1]});
  // All weights are zero, so every cell outputs the bias record. The record must hold 16 values,
  // since its length sets the channel count.
  const int box_map = AddConvolution(&builder, conv, input, {1, kCells, kCells, 16}, kCellSize,
                                     kCellSize, std::vector<float>(16 * kTaps, 0.0f), record);
  // The reshapes flatten the kCells x kCells grid into one row per cell; the outputs list boxes
  // before scores.
  const int boxes = AddReshape(&builder, reshape, box_map, {1, -1, 16}, {1, kCells * kCells, 16});
  const int scores = AddReshape(&builder, reshape, score_map, {1, -1, 1}, {1, kCells * kCells, 1});
  builder.SetOutputs({boxes, scores});
  AddMetadataDocument(&builder, PackMetadata(metadata, "FDMD"));
  return builder.Build();
}

fb::ContoursMetadataT ContourMetadata() {
  fb::ContoursMetadataT table;
  table.num_landmarks = kContourLandmarks;
  table.n_dimensions = 3;
  table.rotation_landmark_start = 1;
  table.rotation_landmark_end = 2;
  table.input_spec = std::make_unique<fb::LandmarksInputSpecT>();
  table.input_spec->range_min = 0;
  table.input_spec->range_max = 1;
  table.input_spec->roi_scale = 2;
  table.input_spec->keep_aspect_ratio = true;
  return table;
}

std::string BuildContourModel(const fb::ContoursMetadataT& metadata, int square_side,
                              TensorType input_type) {
  ModelBuilder builder;
  const int conv = builder.AddOperatorCode(BuiltinOperator::CONV_2D, 3);
  const int reshape = builder.AddOperatorCode(BuiltinOperator::RESHAPE);
  const int input = AddFloatInput(&builder, input_type);

  // Landmark 0: the centroid of the white pixels of channel 0, for a white
  // square of known area; the corners come from the bias.
  constexpr int kTaps = kCrop * kCrop * 3;
  const float area = static_cast<float>(square_side * square_side);
  std::vector<float> weights(kContourLandmarks * 3 * kTaps, 0.0f);
  // For example, a white 16 x 16 square over columns 16 to 31 with channel value 1 sums (x + 0.5)
  // / 256 over its pixels, giving 24, its centre column.
  for (int y = 0; y < kCrop; ++y) {
    for (int x = 0; x < kCrop; ++x) {
      const int tap = (y * kCrop + x) * 3;  // channel 0
      weights[0 * kTaps + tap] = (x + 0.5f) / area;
      weights[1 * kTaps + tap] = (y + 0.5f) / area;
    }
  }
  // Landmark 0 gets depth 0, and landmarks 1 to 4 sit at (16, 16), (48, 16), (48, 48) and (16, 48)
  // with depths 1 to 4. These 15 values set the channel count, which the declared
  // kContourLandmarks * 3 output must equal.
  const std::vector<float> bias = {0,  0,  0, 16, 16, 1, 48, 16, 2,
                                   48, 48, 3, 16, 48, 4};
  const int landmark_map = AddConvolution(&builder, conv, input, {1, 1, 1, kContourLandmarks * 3},
                                          kCrop, 1, weights, bias);
  const int landmarks = AddReshape(&builder, reshape, landmark_map, {1, kContourLandmarks * 3},
                                   {1, kContourLandmarks * 3});
  std::vector<float> mean(kTaps, 0.0f);
  // Only channel 0 is weighted, at 2/4096 per pixel, so the flag is twice the mean of channel 0
  // minus 0.3: zero at a mean of 0.15, and 1.7 for an all-white crop of value 1.
  for (int tap = 0; tap < kTaps; tap += 3) mean[tap] = 2.0f / (kCrop * kCrop);
  const int face_flag =
      AddConvolution(&builder, conv, input, {1, 1, 1, 1}, kCrop, 1, mean, {-0.3f});
  // Landmarks in tensor 0 and the flag in tensor 1 is the layout the default output spec assumes
  // when the metadata has no output_spec, and ContourMetadata sets none.
  builder.SetOutputs({landmarks, face_flag});
  AddMetadataDocument(&builder, PackMetadata(metadata, "COMD"));
  return builder.Build();
}

}  // namespace testing
}  // namespace api
}  // namespace stelbrin
}  // namespace research
