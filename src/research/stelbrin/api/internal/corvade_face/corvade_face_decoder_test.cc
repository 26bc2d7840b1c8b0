/*
 * Checks anchor layout, decoding arithmetic and factory refusals for the CorvadeFace decoders.
 * Each test builds an object-API metadata table, packs it with Metadata, and gets its decoder from
 * MakeCorvadeFaceDecoder, so the version dispatch is exercised too. Expected values are derived by
 * hand from the record layouts and anchor sizes and traced in comments. A table-driven test feeds
 * malformed layouts and expects null for each. One case is built with a raw FlatBufferBuilder, to
 * leave out a list that the object API always writes.
 */
#include "research/stelbrin/api/internal/corvade_face/corvade_face_decoder.h"

#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "flatbuffers/flatbuffers.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "research/stelbrin/api/internal/corvade_face/corvade_face_utils.h"
#include "research/stelbrin/api/testing/metadata_models.h"

namespace research {
namespace stelbrin {
namespace api {
namespace internal {
namespace {

using ::testing::FloatNear;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// An FDMD document kept alive with its bytes.
class Metadata : public testing::MetadataDocument<fb::FaceDetectorMetadata> {
 public:
  // The table is packed under the "FDMD" identifier; get() returns the root table, which is valid
  // while this object lives.
  explicit Metadata(const fb::FaceDetectorMetadataT& table) : MetadataDocument(table, "FDMD") {}
};

// The multi-layer example: 128 x 128 input, base anchor 128 x 128, scales
// 0.2 to 0.8, aspect ratios 1, 2, 0.5, strides 8, 16, 16, 16.
std::unique_ptr<fb::AnchorsConfigT> ExampleAnchors() {
  // Each call returns a new config, so a test can edit its copy freely.
  auto config = std::make_unique<fb::AnchorsConfigT>();
  config->base_anchor_width = 128;
  config->base_anchor_height = 128;
  config->anchor_width_factor = 1;
  config->anchor_height_factor = 1;
  config->scales = {0.2f, 0.4f, 0.6f, 0.8f};
  config->aspect_ratios = {1, 2, 0.5f};
  config->strides = {8, 16, 16, 16};
  config->offsets = {4, 8, 8, 8};
  config->num_layers = 4;
  config->num_scales = 4;
  return config;
}

// Six keypoints give 16 floats per record.
fb::FaceDetectorMetadataT V1Table(std::vector<int> strides, std::vector<int> per_location) {
  fb::FaceDetectorMetadataT table;
  table.num_keypoints = 6;
  table.output_spec = std::make_unique<fb::CorvadeFaceOutputSpecT>();
  table.output_spec->spec_v1 = std::make_unique<fb::CorvadeFaceOutputSpecV1T>();
  table.output_spec->spec_v1->strides = std::move(strides);
  table.output_spec->spec_v1->anchors_per_location = std::move(per_location);
  return table;
}

TEST(CorvadeFaceAnchorsTest, GridAnchors) {
  const std::vector<AnchorSsdDecoder::AnchorConfig> grids = {{8, 2}, {16, 6}};
  const std::vector<AnchorSsdDecoder::Anchor> anchors =
      AnchorSsdDecoder::GenerateAnchors(grids, 128, 128);
  // Stride 8 gives 16 x 16 cells of 2 anchors, which is 512. Stride 16 gives 8 x 8 cells of 6
  // anchors, which is 384, for 896 in all.
  ASSERT_THAT(anchors, SizeIs(16 * 16 * 2 + 8 * 8 * 6));
  EXPECT_EQ(anchors[0].x, 4);
  EXPECT_EQ(anchors[0].y, 4);
  EXPECT_EQ(anchors[1].x, 4);
  // Anchors 0 and 1 share the first cell, so anchor 2 is the next cell, 8 pixels to the right.
  EXPECT_EQ(anchors[2].x, 12);
  EXPECT_EQ(anchors[2].y, 4);
  // One row of the first grid is 16 cells of 2 anchors, so index 32 starts row 1, centred at y =
  // 12.
  EXPECT_EQ(anchors[32].y, 12);  // second row of the first grid
  // Index 512 is just past the first grid, and the centre of a stride-16 cell is 8.
  EXPECT_EQ(anchors[512].x, 8);  // first anchor of the second grid
  // Grids round up: 100 pixels at stride 16 give 7 cells.
  EXPECT_THAT(AnchorSsdDecoder::GenerateAnchors(grids, 100, 16), SizeIs(13 * 2 * 2 + 7 * 6));

  const Metadata metadata(V1Table({8, 16}, {2, 6}));
  std::unique_ptr<CorvadeFaceDecoder> decoder = MakeCorvadeFaceDecoder(metadata.get(), 128, 128);
  ASSERT_NE(decoder, nullptr);
  // These are the same two grids as above, so the count is the same 896.
  EXPECT_EQ(decoder->num_faces(), 896);
  // Each of the 896 records holds 16 floats.
  EXPECT_EQ(decoder->expected_boxes_output_size(), 896 * 16);
  EXPECT_EQ(decoder->expected_scores_output_size(), 896);
}

TEST(CorvadeFaceAnchorsTest, MultiLayerAnchors) {
  const std::unique_ptr<fb::AnchorsConfigT> config = ExampleAnchors();
  fb::FaceDetectorMetadataT table;
  // The table gets its own copy, so `config` stays unchanged.
  table.anchors_config.reset(new fb::AnchorsConfigT(*config));
  const Metadata metadata(table);
  std::vector<Anchor> anchors;
  ASSERT_TRUE(GenerateAnchors(128, 128, metadata.get().anchors_config(), &anchors));
  // Layer 0 at stride 8 has 16 x 16 cells of 3 anchors, and each of the three stride-16 layers has
  // 8 x 8 cells of 4.
  ASSERT_THAT(anchors, SizeIs(16 * 16 * 3 + 3 * (8 * 8 * 4)));
  struct Expected {
    float width, height;
  };
  const std::vector<Expected> first = {{0.1f, 0.1f}, {0.28284f, 0.14142f}, {0.14142f, 0.28284f}};
  for (int i = 0; i < 3; ++i) {
    // The first centre is offset 4 over the input size 128, which is 0.03125.
    EXPECT_EQ(anchors[i].x_center, 0.03125f);
    EXPECT_EQ(anchors[i].y_center, 0.03125f);
    EXPECT_THAT(anchors[i].width, FloatNear(first[i].width, 1e-5f));
    EXPECT_THAT(anchors[i].height, FloatNear(first[i].height, 1e-5f));
  }
  // Layer 1 starts after 768 anchors: centre (8 / 128), then aspect ratio 2.
  EXPECT_EQ(anchors[768].x_center, 0.0625f);
  // The ratio-2 anchor of layer 1, whose scale is 0.4, is wider by sqrt 2 and shorter by sqrt 2.
  EXPECT_THAT(anchors[769].width, FloatNear(0.4f * std::sqrt(2.0f), 1e-6f));
  EXPECT_THAT(anchors[769].height, FloatNear(0.4f / std::sqrt(2.0f), 1e-6f));
  // The interpolated anchor of the last layer pairs 0.8 with 1.0.
  EXPECT_THAT(anchors.back().width, FloatNear(std::sqrt(0.8f), 1e-6f));
  EXPECT_THAT(anchors.back().height, FloatNear(0.894f, 1e-3f));

  // Layer 0 has three anchors per cell whatever the aspect ratios; the
  // factors scale every size.
  fb::FaceDetectorMetadataT many;
  many.anchors_config = ExampleAnchors();
  many.anchors_config->aspect_ratios = {1, 2, 3, 4, 5};
  many.anchors_config->num_layers = 1;
  many.anchors_config->anchor_width_factor = 2;
  const Metadata one_layer(many);
  ASSERT_TRUE(GenerateAnchors(128, 128, one_layer.get().anchors_config(), &anchors));
  // The size holds even though five aspect ratios are listed.
  EXPECT_THAT(anchors, SizeIs(16 * 16 * 3));
  // Width factor 2 doubles the first anchor's width from 0.1 to 0.2, while the height stays 0.1.
  EXPECT_THAT(anchors[0].width, FloatNear(0.2f, 1e-6f));
  EXPECT_THAT(anchors[0].height, FloatNear(0.1f, 1e-6f));
}

TEST(CorvadeFaceDecoderTest, Sigmoid) {
  // exp(0) = 1, so the result is 1 / 2.
  EXPECT_EQ(Sigmoid(0), 0.5f);
  // exp(FLT_MAX) overflows to infinity, and 1 / (1 + infinity) is 0.
  EXPECT_EQ(Sigmoid(-FLT_MAX), 0.0f);
  // exp(-ln 3) is 1/3, so the result is 1 / (1 + 1/3) = 0.75.
  EXPECT_FLOAT_EQ(Sigmoid(std::log(3.0f)), 0.75f);
}

// One 16 x 16 input with one cell of stride 16: three anchors centred at
// (0.5, 0.5), of widths 0.1, 0.4 * sqrt 2 and 0.4 / sqrt 2 (base 16 x 16,
// scale 0.4).
fb::FaceDetectorMetadataT V0Table() {
  fb::FaceDetectorMetadataT table;
  table.anchors_config = std::make_unique<fb::AnchorsConfigT>();
  table.anchors_config->base_anchor_width = 16;
  table.anchors_config->base_anchor_height = 16;
  table.anchors_config->anchor_width_factor = 1;
  table.anchors_config->anchor_height_factor = 1;
  table.anchors_config->scales = {0.4f};
  table.anchors_config->aspect_ratios = {1};  // layer 0 ignores them
  table.anchors_config->strides = {16};
  table.anchors_config->offsets = {8};
  table.anchors_config->num_layers = 1;
  table.anchors_config->num_scales = 1;
  table.x_scale = 0.5f;
  table.y_scale = 0.25f;
  table.w_scale = 1;
  table.h_scale = 2;
  table.keypoint_x_scale = 1;
  table.keypoint_y_scale = 0.5f;
  table.num_keypoints = 2;
  return table;
}

TEST(CorvadeFaceDecoderTest, V0DecodesScaledOffsets) {
  const Metadata metadata(V0Table());
  std::unique_ptr<CorvadeFaceDecoder> decoder = MakeCorvadeFaceDecoder(metadata.get(), 16, 16);
  ASSERT_NE(decoder, nullptr);
  // The 16 x 16 input has one stride-16 cell with three anchors.
  ASSERT_EQ(decoder->num_faces(), 3);
  // Two keypoints give 8 floats per record.
  EXPECT_EQ(decoder->expected_boxes_output_size(), 3 * 8);
  EXPECT_EQ(decoder->expected_scores_output_size(), 3);
  float threshold;
  ASSERT_TRUE(decoder->DecodeScoreThreshold(0, &threshold));
  // Logit 0 maps to probability 0.5.
  EXPECT_EQ(threshold, 0.5f);  // a logit

  // Anchor 1: centre (0.5, 0.5), size 0.4 * sqrt 2 by 0.4 / sqrt 2.
  const double aw = 0.4 * std::sqrt(2.0), ah = 0.4 / std::sqrt(2.0);
  std::vector<float> boxes(24, 0);
  // Box 1's record starts at 1 * 8.
  float* r = &boxes[8];
  r[0] = 0.4f;   // y offset
  r[1] = -0.2f;  // x offset
  r[2] = 0.1f;   // log height
  r[3] = 0.3f;   // log width
  r[4] = 1;      // keypoint 0 y
  r[5] = 2;      // keypoint 0 x
  r[6] = -1;     // keypoint 1 y
  r[7] = 0.5f;   // keypoint 1 x
  Bound bound;
  ASSERT_TRUE(decoder->DecodeBound(boxes.data(), 1, &bound));
  // The x offset r[1] = -0.2 is scaled by x_scale 0.5 and the anchor width; the y offset r[0] =
  // 0.4 by y_scale 0.25 and the anchor height.
  const double cx = 0.5 + 0.5 * -0.2 * aw, cy = 0.5 + 0.25 * 0.4 * ah;
  // w_scale 1 keeps r[3] = 0.3, while h_scale 2 turns r[2] = 0.1 into 0.2.
  const double w = std::exp(0.3) * aw, h = std::exp(0.2) * ah;
  EXPECT_NEAR(bound.xmin, cx - w / 2, 1e-6);
  EXPECT_NEAR(bound.ymin, cy - h / 2, 1e-6);
  EXPECT_NEAR(bound.xmax, cx + w / 2, 1e-6);
  EXPECT_NEAR(bound.ymax, cy + h / 2, 1e-6);

  std::vector<Landmark> keypoints;
  ASSERT_TRUE(decoder->DecodeLandmarks(boxes.data(), 1, 0, &keypoints));
  ASSERT_THAT(keypoints, SizeIs(2));
  // keypoint_x_scale 1 times r[5] = 2 gives the x; keypoint_y_scale 0.5 times r[4] = 1 gives the
  // y.
  EXPECT_NEAR(keypoints[0].x, 0.5 + 2 * aw, 1e-6);
  EXPECT_NEAR(keypoints[0].y, 0.5 + 0.5 * 1 * ah, 1e-6);
  EXPECT_NEAR(keypoints[1].x, 0.5 + 0.5 * aw, 1e-6);
  EXPECT_NEAR(keypoints[1].y, 0.5 - 0.5 * ah, 1e-6);
  EXPECT_EQ(keypoints[1].z, 0);

  // With one class, scores[1] is box 1's only score.
  const std::vector<float> scores = {0, std::log(3.0f), -1};
  float score;
  int class_id;
  ASSERT_TRUE(decoder->DecodeScore(scores.data(), 1, &score, &class_id));
  EXPECT_FLOAT_EQ(score, 0.75f);
  EXPECT_EQ(class_id, 0);

  // -1 and num_faces() = 3 both lie just outside the range.
  for (int box : {-1, 3}) {
    EXPECT_FALSE(decoder->DecodeScore(scores.data(), box, &score, &class_id));
    EXPECT_FALSE(decoder->DecodeBound(boxes.data(), box, &bound));
    EXPECT_FALSE(decoder->DecodeLandmarks(boxes.data(), box, 0, &keypoints));
  }
  // Class 1 is beyond the single spec, and -1 is what an all-ignored DecodeScore reports.
  EXPECT_FALSE(decoder->DecodeLandmarks(boxes.data(), 0, 1, &keypoints));
  EXPECT_FALSE(decoder->DecodeLandmarks(boxes.data(), 0, -1, &keypoints));
}

TEST(CorvadeFaceDecoderTest, V0ClassificationSpecs) {
  // One class of keypoint 1 only.
  fb::FaceDetectorMetadataT table = V0Table();
  table.classification_specs.push_back(std::make_unique<fb::DetectionClassificationSpecT>());
  table.classification_specs[0]->keypoint_indices = {1};
  std::unique_ptr<CorvadeFaceDecoder> decoder =
      MakeCorvadeFaceDecoder(Metadata(table).get(), 16, 16);
  ASSERT_NE(decoder, nullptr);
  std::vector<float> boxes(24, 0);
  // Box 0's keypoint 1 x sits at 5 + 2 * 1 = 7.
  boxes[7] = 3;  // keypoint 1 x of box 0
  std::vector<Landmark> keypoints;
  ASSERT_TRUE(decoder->DecodeLandmarks(boxes.data(), 0, 0, &keypoints));
  ASSERT_THAT(keypoints, SizeIs(1));
  // Anchor 0 is 0.1 wide and keypoint_x_scale is 1, so the x is 0.5 + 3 * 0.1.
  EXPECT_NEAR(keypoints[0].x, 0.5 + 3 * 0.1, 1e-6);

  // An ignored class never wins and has no keypoints.
  table.classification_specs[0]->ignore = true;
  decoder = MakeCorvadeFaceDecoder(Metadata(table).get(), 16, 16);
  ASSERT_NE(decoder, nullptr);
  const std::vector<float> scores = {5, 5, 5};
  float score;
  int class_id;
  ASSERT_TRUE(decoder->DecodeScore(scores.data(), 0, &score, &class_id));
  // No class competes, so the class stays -1 and Sigmoid(-FLT_MAX) gives 0.
  EXPECT_EQ(class_id, -1);
  EXPECT_EQ(score, 0.0f);
  keypoints.clear();
  // Class 0 is ignored, so the call returns false and nothing is appended.
  EXPECT_FALSE(decoder->DecodeLandmarks(boxes.data(), 0, 0, &keypoints));
  EXPECT_THAT(keypoints, IsEmpty());
}

TEST(CorvadeFaceDecoderTest, V1AndV2DecodePixelOffsets) {
  fb::FaceDetectorMetadataT v2;
  v2.num_keypoints = 1;
  v2.output_spec = std::make_unique<fb::CorvadeFaceOutputSpecT>();
  v2.output_spec->spec_v2 = std::make_unique<fb::CorvadeFaceOutputSpecV2T>();
  v2.output_spec->spec_v2->anchors_scheme =
      std::make_unique<fb::CorvadeFaceOutputSpecV2AnchorsSchemeT>();
  auto grid = std::make_unique<fb::CorvadeFaceOutputSpecV2ConfigurationT>();
  grid->stride = 32;
  // Two anchor_params entries mean two anchors per cell; their fields are left at defaults.
  grid->anchor_params.push_back(
      std::make_unique<fb::CorvadeFaceOutputSpecV2AnchorSchemeAnchorParamsT>());
  grid->anchor_params.push_back(
      std::make_unique<fb::CorvadeFaceOutputSpecV2AnchorSchemeAnchorParamsT>());
  v2.output_spec->spec_v2->anchors_scheme->configurations.push_back(std::move(grid));

  fb::FaceDetectorMetadataT v1 = V1Table({32}, {2});
  v1.num_keypoints = 1;
  // Both layouts make the same decoder: 2 x 1 cells of 2 anchors.
  for (const fb::FaceDetectorMetadataT* table : {&v1, &v2}) {
    const Metadata metadata(*table);
    // At stride 32, 64 x 32 gives 2 columns and 1 row of 2 anchors each, so 4 faces.
    std::unique_ptr<CorvadeFaceDecoder> decoder = MakeCorvadeFaceDecoder(metadata.get(), 64, 32);
    ASSERT_NE(decoder, nullptr);
    ASSERT_EQ(decoder->num_faces(), 4);
    // One keypoint gives 6 floats per record.
    EXPECT_EQ(decoder->expected_boxes_output_size(), 4 * 6);
    float threshold;
    ASSERT_TRUE(decoder->DecodeScoreThreshold(0.3f, &threshold));
    EXPECT_EQ(threshold, 0.3f);  // a probability

    // Box 2 is the first anchor of the second cell, centred at (48, 16).
    std::vector<float> boxes(24, 0);
    // The record holds x, y, width and height, then keypoint x and y, all in pixels.
    const std::vector<float> record = {-8, 4, 16, 8, 2, -6};
    // Box 2's record starts at 2 * 6 = 12.
    std::copy(record.begin(), record.end(), boxes.begin() + 12);
    Bound bound;
    ASSERT_TRUE(decoder->DecodeBound(boxes.data(), 2, &bound));
    // The centre x is -8 + 48 = 40, and the half width 16 / 2 = 8 is taken over 64.
    EXPECT_FLOAT_EQ(bound.xmin, (40 - 8) / 64.0f);
    EXPECT_FLOAT_EQ(bound.xmax, (40 + 8) / 64.0f);
    // The centre y is 4 + 16 = 20, and the half height 8 / 2 = 4 is taken over 32.
    EXPECT_FLOAT_EQ(bound.ymin, (20 - 4) / 32.0f);
    EXPECT_FLOAT_EQ(bound.ymax, (20 + 4) / 32.0f);
    std::vector<Landmark> keypoints;
    ASSERT_TRUE(decoder->DecodeLandmarks(boxes.data(), 2, 0, &keypoints));
    ASSERT_THAT(keypoints, SizeIs(1));
    // 2 + 48 = 50 and -6 + 16 = 10, each divided by the input size.
    EXPECT_FLOAT_EQ(keypoints[0].x, 50 / 64.0f);
    EXPECT_FLOAT_EQ(keypoints[0].y, 10 / 32.0f);
    // Only class 0 has keypoints.
    EXPECT_FALSE(decoder->DecodeLandmarks(boxes.data(), 2, 1, &keypoints));

    const std::vector<float> scores = {0, 0, std::log(3.0f), 0};
    float score;
    int class_id = -1;
    ASSERT_TRUE(decoder->DecodeScore(scores.data(), 2, &score, &class_id));
    EXPECT_FLOAT_EQ(score, 0.75f);
    EXPECT_EQ(class_id, 0);
    // Index 4 equals num_faces(), so it is out of range.
    EXPECT_FALSE(decoder->DecodeScore(scores.data(), 4, &score, &class_id));
  }

  // Without keypoints a decoder appends none.
  v1.num_keypoints = 0;
  std::unique_ptr<CorvadeFaceDecoder> bare = MakeCorvadeFaceDecoder(Metadata(v1).get(), 64, 32);
  ASSERT_NE(bare, nullptr);
  std::vector<float> boxes(16, 0);
  std::vector<Landmark> keypoints;
  EXPECT_TRUE(bare->DecodeLandmarks(boxes.data(), 0, 0, &keypoints));
  EXPECT_THAT(keypoints, IsEmpty());
}

TEST(CorvadeFaceDecoderTest, RefusesLayoutsItCannotDecode) {
  struct Case {
    const char* name;
    std::function<void(fb::FaceDetectorMetadataT*)> edit;
    // Each case runs at 128 x 128 unless it names another size.
    int width = 128, height = 128;
  };
  const auto v0 = [](fb::FaceDetectorMetadataT* t) {
    t->num_keypoints = 6;
    t->anchors_config = ExampleAnchors();
  };
  const auto v1 = [](fb::FaceDetectorMetadataT* t) { *t = V1Table({8, 16}, {2, 6}); };
  const auto v2 = [](fb::FaceDetectorMetadataT* t) {
    t->output_spec = std::make_unique<fb::CorvadeFaceOutputSpecT>();
    t->output_spec->spec_v2 = std::make_unique<fb::CorvadeFaceOutputSpecV2T>();
  };
  // Each case edits an empty table, so a case without an output spec goes down the V0 path.
  const std::vector<Case> cases = {
      {"V0 without anchors config", [](fb::FaceDetectorMetadataT*) {}},
      {"V0 keypoint 6 of 6",
       [&](fb::FaceDetectorMetadataT* t) {
         v0(t);
         t->classification_specs.push_back(std::make_unique<fb::DetectionClassificationSpecT>());
         // Keypoint index 6 is outside [0, 6).
         t->classification_specs[0]->keypoint_indices = {0, 6};
       }},
      {"V0 negative keypoint",
       [&](fb::FaceDetectorMetadataT* t) {
         v0(t);
         t->classification_specs.push_back(std::make_unique<fb::DetectionClassificationSpecT>());
         t->classification_specs[0]->keypoint_indices = {-1};
       }},
      {"V0 two classes",
       [&](fb::FaceDetectorMetadataT* t) {
         v0(t);
         t->classification_specs.push_back(std::make_unique<fb::DetectionClassificationSpecT>());
         // Two specs are refused because the score tensor holds one value per anchor.
         t->classification_specs.push_back(std::make_unique<fb::DetectionClassificationSpecT>());
       }},
      {"V0 strides shorter than layers",
       [&](fb::FaceDetectorMetadataT* t) {
         v0(t);
         // Only two strides are given for four layers.
         t->anchors_config->strides = {8, 16};
       }},
      {"V0 no next scale",
       [&](fb::FaceDetectorMetadataT* t) {
         v0(t);
         t->anchors_config->num_scales = 5;  // layer 3 reads scales[4]
       }},
      {"V0 missing offsets",
       [&](fb::FaceDetectorMetadataT* t) {
         v0(t);
         // No offsets are given for any layer.
         t->anchors_config->offsets.clear();
       }},
      {"V0 stride 0",
       [&](fb::FaceDetectorMetadataT* t) {
         v0(t);
         // Layer 2 gets a zero stride.
         t->anchors_config->strides[2] = 0;
       }},
      {"V0 negative keypoint count",
       [&](fb::FaceDetectorMetadataT* t) {
         v0(t);
         // FitsBoxesOutput refuses a negative keypoint count.
         t->num_keypoints = -1;
       }},
      {"no layout in the output spec",
       [](fb::FaceDetectorMetadataT* t) {
         t->output_spec = std::make_unique<fb::CorvadeFaceOutputSpecT>();
         // The output spec holds only another kind of spec, so neither the V1 nor the V2 branch is
         // taken.
         t->output_spec->center_net_spec = std::make_unique<fb::CenterNetOutputSpecT>();
       }},
      {"V1 short anchors_per_location",
       [](fb::FaceDetectorMetadataT* t) { *t = V1Table({8, 16}, {2}); }},
      {"V1 stride 0", [](fb::FaceDetectorMetadataT* t) { *t = V1Table({0}, {2}); }},
      {"V1 negative anchors", [](fb::FaceDetectorMetadataT* t) { *t = V1Table({8}, {-2}); }},
      {"V1 too many anchors",
       [](fb::FaceDetectorMetadataT* t) { *t = V1Table({8}, {1 << 20}); }},
      {"V1 width 0", v1, 0, 128},
      {"V1 height -4", v1, 128, -4},
      {"V1 huge keypoint count",
       [&](fb::FaceDetectorMetadataT* t) {
         v1(t);
         // 2^30 keypoints give a record of 2^31 + 4 floats, far past kMaxBoxesOutputSize.
         t->num_keypoints = 1 << 30;
       }},
      {"V2 without anchors scheme", v2},
      {"V2 stride 0",
       [&](fb::FaceDetectorMetadataT* t) {
         // The V2 spec gets a scheme with one default configuration, whose stride is 0.
         v2(t);
         t->output_spec->spec_v2->anchors_scheme =
             std::make_unique<fb::CorvadeFaceOutputSpecV2AnchorsSchemeT>();
         t->output_spec->spec_v2->anchors_scheme->configurations.push_back(
             std::make_unique<fb::CorvadeFaceOutputSpecV2ConfigurationT>());
       }},
  };
  for (const Case& c : cases) {
    // A failure report names the case that produced it.
    SCOPED_TRACE(c.name);
    fb::FaceDetectorMetadataT table;
    c.edit(&table);
    // The temporary Metadata lives until the end of the full expression, so the table it returns
    // stays valid for the call.
    EXPECT_EQ(MakeCorvadeFaceDecoder(Metadata(table).get(), c.width, c.height), nullptr);
  }

  // A V2 configuration whose anchor_params list is absent, typed by hand
  // since the object API always writes the list.
  flatbuffers::FlatBufferBuilder fbb;
  // Built by hand so that no anchor_params vector is written.
  fb::CorvadeFaceOutputSpecV2ConfigurationBuilder configuration(fbb);
  configuration.add_stride(16);
  const auto configuration_offset = configuration.Finish();
  const auto scheme = fb::CreateCorvadeFaceOutputSpecV2AnchorsScheme(
      fbb, fbb.CreateVector(&configuration_offset, 1));
  const auto output = fb::CreateCorvadeFaceOutputSpec(
      fbb, 0, fb::CreateCorvadeFaceOutputSpecV2(fbb, scheme));
  fb::FaceDetectorMetadataBuilder root(fbb);
  root.add_output_spec(output);
  fbb.Finish(root.Finish(), "FDMD");
  // MakeCorvadeFaceDecoderV2 refuses the configuration whose anchor_params is absent.
  EXPECT_EQ(MakeCorvadeFaceDecoder(*flatbuffers::GetRoot<fb::FaceDetectorMetadata>(
                                       fbb.GetBufferPointer()),
                                   128, 128),
            nullptr);
}

}  // namespace
}  // namespace internal
}  // namespace api
}  // namespace stelbrin
}  // namespace research
