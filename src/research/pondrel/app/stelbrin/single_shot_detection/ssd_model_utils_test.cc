/*
 * Tests GetClassificationSpecs and ReadSsdSpec against models assembled in memory. Metadata builds
 * a table with fixed thresholds and an input range minimum of 0, and Model builds a one-subgraph
 * model whose input shape, input count, output count and metadata each case varies. The refusal
 * cases each change one property of an otherwise accepted model and expect an INTERNAL status
 * naming that property.
 */
#include "research/pondrel/app/stelbrin/single_shot_detection/ssd_model_utils.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "research/stelbrin/api/testing/metadata_models.h"
#include "tflite/testing/model_builder.h"

namespace pondrel {
namespace stelbrin {
namespace {

using ::research::stelbrin::api::testing::AddMetadataDocument;
using ::research::stelbrin::api::testing::MetadataDocument;
using ::research::stelbrin::api::testing::PackMetadata;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

fb::FaceDetectorMetadataT Metadata(int num_keypoints) {
  fb::FaceDetectorMetadataT table;
  table.num_keypoints = num_keypoints;
  table.iou_threshold = 0.3f;
  table.score_threshold = 0.6f;
  table.input_spec = std::make_unique<fb::CorvadeFaceInputSpecT>();
  table.input_spec->input_range_min = 0;
  return table;
}

// A model of one input of `input_shape`, `outputs` outputs of 896 x 16
// floats and the metadata (none when `metadata` is null).
std::string Model(std::vector<int> input_shape, int inputs = 1, int outputs = 2,
                  const fb::FaceDetectorMetadataT* metadata = nullptr) {
  tflite::testing::ModelBuilder builder;
  std::vector<int> input_indices, output_indices;
  for (int i = 0; i < inputs; ++i) {
    // Every input gets the same shape, so a two-input model differs from the accepted one only in
    // its input count.
    input_indices.push_back(builder.AddTensor(tflite::TensorType::FLOAT32, input_shape));
  }
  for (int i = 0; i < outputs; ++i) {
    // Each output holds 1 x 896 x 16 = 14336 floats, enough for a record of 6 keypoints (16
    // elements).
    output_indices.push_back(builder.AddTensor(tflite::TensorType::FLOAT32, {1, 896, 16}));
  }
  builder.SetInputs(input_indices);
  builder.SetOutputs(output_indices);
  // Without metadata the model is still built, which the missing-metadata case relies on.
  if (metadata != nullptr) AddMetadataDocument(&builder, PackMetadata(*metadata, "FDMD"));
  return builder.Build();
}

TEST(GetClassificationSpecsTest, ListedOrDefault) {
  // With no classes listed, the default class takes all six keypoints in order.
  fb::FaceDetectorMetadataT table = Metadata(6);
  std::vector<SsdModelSpec::OutputSpec::ClassificationSpec> specs =
      GetClassificationSpecs(MetadataDocument<fb::FaceDetectorMetadata>(table, "FDMD").get());
  ASSERT_EQ(specs.size(), 1u);
  EXPECT_FALSE(specs[0].ignore);
  EXPECT_THAT(specs[0].keypoint_indices, ElementsAre(0, 1, 2, 3, 4, 5));

  // Listing classes replaces the default class entirely: the listed order and indices are kept,
  // and a class with no keypoint list reads back empty.
  table.classification_specs.push_back(std::make_unique<fb::DetectionClassificationSpecT>());
  table.classification_specs[0]->keypoint_indices = {2, 0};
  table.classification_specs.push_back(std::make_unique<fb::DetectionClassificationSpecT>());
  table.classification_specs[1]->ignore = true;
  specs = GetClassificationSpecs(MetadataDocument<fb::FaceDetectorMetadata>(table, "FDMD").get());
  ASSERT_EQ(specs.size(), 2u);
  EXPECT_THAT(specs[0].keypoint_indices, ElementsAre(2, 0));
  EXPECT_TRUE(specs[1].ignore);
  EXPECT_THAT(specs[1].keypoint_indices, IsEmpty());

  table = Metadata(0);
  specs = GetClassificationSpecs(MetadataDocument<fb::FaceDetectorMetadata>(table, "FDMD").get());
  EXPECT_THAT(specs[0].keypoint_indices, IsEmpty());
}

TEST(ReadSsdSpecTest, SummarisesTheModel) {
  // Each pair is a keypoint count and its expected layout; 5 checks the fallback.
  for (auto [keypoints, layout] : std::vector<std::pair<int, int>>{{6, 0}, {7, 1}, {4, 2}, {5, 3}}) {
    const fb::FaceDetectorMetadataT metadata = Metadata(keypoints);
    // A 96 x 128 input tells height from width, since shape index 1 is the height and index 2 the
    // width.
    const std::string model = Model({1, 96, 128, 3}, 1, 2, &metadata);
    SsdModelSpec spec;
    ASSERT_TRUE(ReadSsdSpec(model, &spec).ok());
    EXPECT_EQ(spec.keypoint_layout, layout);
    EXPECT_EQ(spec.input_width, 128);
    EXPECT_EQ(spec.input_height, 96);
    EXPECT_EQ(spec.input_channels, 3);
    EXPECT_EQ(spec.output_width, 128);
    EXPECT_EQ(spec.input_range_min, 0.0f);
    EXPECT_EQ(spec.input_range_max, 1.0f);  // the schema default
    EXPECT_EQ(spec.input_number, 1);
    EXPECT_TRUE(spec.input_flag);
    EXPECT_EQ(spec.iou_threshold, 0.3f);
    EXPECT_EQ(spec.score_threshold, 0.6f);
    EXPECT_EQ(spec.classification_specs[0].keypoint_indices.size(), static_cast<size_t>(keypoints));
  }
}

TEST(ReadSsdSpecTest, RefusesModelsOfAnotherShape) {
  const fb::FaceDetectorMetadataT metadata = Metadata(6);
  // 2^30 keypoints need a record of 2^31 + 4 elements, far more than the 14336 an output holds.
  const fb::FaceDetectorMetadataT huge = Metadata(1 << 30);
  struct Case {
    std::string model;
    std::string text;
  };
  // Each case breaks one property, and the text is a substring the status message must contain.
  const std::vector<Case> cases = {
      {"", "Model data is empty."},
      {Model({1, 128, 128, 3}), "Metadata is missing."},
      {Model({1, 128, 128, 4}, 1, 2, &metadata),
       "input_channels == 3 (4 vs. 3) Model input has to be 3 channels input."},
      {Model({1, 128, 128, 3}, 2, 2, &metadata),
       "primary_subgraph->inputs()->size() == 1 (2 vs. 1) Model must have only one input."},
      {Model({1, 128, 128, 3}, 1, 3, &metadata),
       "primary_subgraph->outputs()->size() == 2 (3 vs. 2) Model must have 2 tensors."},
      {Model({128, 128, 3}, 1, 2, &metadata), "Model input must have the shape"},
      {Model({1, 128, 128, 3}, 1, 2, &huge), "Metadata keypoints do not fit the model outputs."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SsdModelSpec spec;
    // A sentinel width shows that a failed read leaves spec as it was.
    spec.input_width = -7;
    const util::Status status = ReadSsdSpec(c.model, &spec);
    EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
    EXPECT_THAT(std::string(status.message()), HasSubstr(c.text));
    EXPECT_EQ(spec.input_width, -7);
  }
}

}  // namespace
}  // namespace stelbrin
}  // namespace pondrel
