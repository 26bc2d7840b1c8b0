// Model metadata is outside input: documents with flipped bits must be
// refused or read safely by the loader, the readers, the model summary and
// the decoder factory.
// Meant to run under the address and undefined-behaviour sanitizers.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "flatbuffers/flatbuffers.h"
#include "gtest/gtest.h"
#include "research/pondrel/app/stelbrin/single_shot_detection/ssd_model_utils.h"
#include "research/stelbrin/api/internal/corvade_face/corvade_face_decoder.h"
#include "research/stelbrin/api/metadata_utils.h"
#include "tflite/schema/schema_generated.h"
#include "research/stelbrin/api/testing/metadata_models.h"
#include "research/stelbrin/api/testing/selfie_models.h"
#include "tflite/testing/model_builder.h"

namespace research {
namespace stelbrin {
namespace api {
namespace {

using testing::PackMetadata;

using testing::MakeContourSet;

// Fields shared by all three face documents: six keypoints, the count ExerciseFace passes to
// ReadContourSets, and one recommended input size of 64 x 48, which lies inside the sizes
// ExerciseFace tries.
fb::FaceDetectorMetadataT FaceTable() {
  fb::FaceDetectorMetadataT table;
  table.num_keypoints = 6;
  table.x_scale = table.y_scale = 0.1f;
  table.w_scale = table.h_scale = 0.2f;
  table.keypoint_x_scale = table.keypoint_y_scale = 0.1f;
  table.iou_threshold = 0.3f;
  table.score_threshold = 0.5f;
  table.contour_sets.push_back(MakeContourSet(16, 0, 2, {5}));
  table.input_spec = std::make_unique<fb::CorvadeFaceInputSpecT>();
  table.input_spec->recommended_input_sizes.push_back(std::make_unique<fb::SizeT>());
  table.input_spec->recommended_input_sizes[0]->width = 64;
  table.input_spec->recommended_input_sizes[0]->height = 48;
  return table;
}

// One document per output layout the decoder factory reads: an anchors config, an output spec v1,
// and an output spec v2 with a CenterNet part. Each is packed under the identifier FDMD, which
// ExerciseFace requires when loading.
std::vector<std::string> FaceDocuments() {
  fb::FaceDetectorMetadataT v0 = FaceTable();
  v0.anchors_config = std::make_unique<fb::AnchorsConfigT>();
  v0.anchors_config->base_anchor_width = v0.anchors_config->base_anchor_height = 64;
  v0.anchors_config->anchor_width_factor = v0.anchors_config->anchor_height_factor = 1;
  v0.anchors_config->scales = {0.2f, 0.5f};
  v0.anchors_config->aspect_ratios = {1, 2};
  v0.anchors_config->strides = {16, 32};
  v0.anchors_config->offsets = {8, 16};
  v0.anchors_config->num_layers = v0.anchors_config->num_scales = 2;
  v0.classification_specs.push_back(std::make_unique<fb::DetectionClassificationSpecT>());
  v0.classification_specs[0]->keypoint_indices = {0, 1, 5};

  fb::FaceDetectorMetadataT v1 = FaceTable();
  v1.output_spec = std::make_unique<fb::CorvadeFaceOutputSpecT>();
  v1.output_spec->spec_v1 = std::make_unique<fb::CorvadeFaceOutputSpecV1T>();
  v1.output_spec->spec_v1->strides = {8, 16};
  v1.output_spec->spec_v1->anchors_per_location = {2, 6};

  fb::FaceDetectorMetadataT v2 = FaceTable();
  v2.output_spec = std::make_unique<fb::CorvadeFaceOutputSpecT>();
  v2.output_spec->spec_v2 = std::make_unique<fb::CorvadeFaceOutputSpecV2T>();
  v2.output_spec->spec_v2->anchors_scheme =
      std::make_unique<fb::CorvadeFaceOutputSpecV2AnchorsSchemeT>();
  for (int stride : {16, 32}) {
    auto grid = std::make_unique<fb::CorvadeFaceOutputSpecV2ConfigurationT>();
    grid->stride = stride;
    grid->anchor_params.push_back(
        std::make_unique<fb::CorvadeFaceOutputSpecV2AnchorSchemeAnchorParamsT>());
    v2.output_spec->spec_v2->anchors_scheme->configurations.push_back(std::move(grid));
  }
  v2.output_spec->center_net_spec = std::make_unique<fb::CenterNetOutputSpecT>();
  v2.output_spec->center_net_spec->first_list = {1, 2};
  return {PackMetadata(v0, "FDMD"), PackMetadata(v1, "FDMD"), PackMetadata(v2, "FDMD")};
}

// Fills every optional table the contour readers look at, so flipped bits reach each reader's
// branches. The z-refinement ids 1 and 2 appear in landmark_indices, and the copy_subtract_average
// variant has its average list, so the unflipped document reads through.
std::string ContoursDocument() {
  fb::ContoursMetadataT table;
  table.num_landmarks = 8;
  table.n_dimensions = 3;
  table.contour_sets.push_back(MakeContourSet(1, 0, 4, {6, 7}));
  table.input_spec = std::make_unique<fb::LandmarksInputSpecT>();
  table.input_spec->roi_scale = 1.5f;
  table.output_spec = std::make_unique<fb::LandmarksOutputSpecT>();
  auto spec = std::make_unique<fb::LandmarksSpecT>();
  spec->landmark_indices = {0, 1, 2, 3};
  auto refinement = std::make_unique<fb::ZRefinementT>();
  refinement->landmark_ids = {1, 2};
  refinement->copy_subtract_average =
      std::make_unique<fb::ZRefinementCopySubtracktAverageT>();
  refinement->copy_subtract_average->average_landmark_ids = {0, 3};
  spec->z_refinements.push_back(std::move(refinement));
  table.output_spec->landmarks_specs.push_back(std::move(spec));
  table.output_spec->face_flag = std::make_unique<fb::FaceFlagSpecT>();
  table.output_spec->classification = std::make_unique<fb::ClassificationSpecT>();
  table.output_spec->classification->strings = {"face"};
  auto lips = std::make_unique<fb::RefinementSpecT>();
  lips->landmark_indices = {4, 5};
  lips->flip_horizontally = true;
  table.refinement_specs.push_back(std::move(lips));
  table.experimental_spec = std::make_unique<fb::ExperimentalSpecT>();
  return PackMetadata(table, "COMD");
}

// A verified model file carrying `document`.
class DocumentModel : public testing::VerifiedModel {
 public:
  // Each exercise builds a new model around the document it is given.
  explicit DocumentModel(const std::string& document) : VerifiedModel(ModelFile(document)) {}

 private:
  // One 1 x 128 x 128 x 3 input and two outputs of 896 rows, with the document attached as
  // metadata.
  static std::string ModelFile(const std::string& document) {
    tflite::testing::ModelBuilder builder;
    builder.SetInputs({builder.AddTensor(tflite::TensorType::FLOAT32, {1, 128, 128, 3})});
    builder.SetOutputs({builder.AddTensor(tflite::TensorType::FLOAT32, {1, 896, 16}),
                        builder.AddTensor(tflite::TensorType::FLOAT32, {1, 896, 1})});
    testing::AddMetadataDocument(&builder, document);
    return builder.Build();
  }
};

// Everything a detector reads of a face document, for each input size it
// might choose; returns whether a decoder came out.
bool ExerciseFace(const std::string& document) {
  const DocumentModel model(document);
  pondrel::stelbrin::SsdModelSpec spec;
  // The status is ignored: the call only has to read the corrupt model without faulting.
  pondrel::stelbrin::ReadSsdSpec(model.bytes(), &spec).IgnoreError();
  util::StatusOr<const fb::FaceDetectorMetadata*> loaded =
      VerifyAndLoadMetadata<fb::FaceDetectorMetadata>(model.get(), "FDMD");
  // A refused document counts as producing no decoder.
  if (!loaded.ok()) return false;
  const fb::FaceDetectorMetadata& metadata = **loaded;
  std::vector<ContourSet> sets;
  internal::ReadContourSets(metadata.contour_sets(), 6, &sets);
  // 128 x 128 is always tried; the recommended sizes from the document are added after it.
  std::vector<std::pair<int, int>> sizes = {{128, 128}};
  if (const auto* spec = metadata.input_spec()) {
    if (const auto* list = spec->recommended_input_sizes()) {
      for (const fb::Size* size : *list) {
        // Zero, negative or large sizes that a flip can produce are skipped instead of being
        // handed to the factory.
        if (size->width() > 0 && size->height() > 0 && size->width() <= 512 &&
            size->height() <= 512) {
          sizes.push_back({size->width(), size->height()});
        }
      }
    }
  }
  bool decoded = false;
  for (auto [width, height] : sizes) {
    std::unique_ptr<internal::CorvadeFaceDecoder> decoder =
        internal::MakeCorvadeFaceDecoder(metadata, width, height);
    // The factory may refuse a size; the exercise then tries the next one.
    if (decoder == nullptr) continue;
    decoded = true;
    // The buffers have exactly the length the decoder asks for, so each decode call is held to the
    // sizes the decoder itself derived from the metadata.
    const std::vector<float> boxes(decoder->expected_boxes_output_size(), 0.5f);
    const std::vector<float> scores(decoder->expected_scores_output_size(), 0.5f);
    std::vector<Landmark> landmarks;
    // Every face index goes through the score, bound and landmark decoders. The results are
    // discarded, since only faults matter.
    for (int i = 0; i < decoder->num_faces(); ++i) {
      float score;
      int class_id;
      Bound bound;
      decoder->DecodeScore(scores.data(), i, &score, &class_id);
      decoder->DecodeBound(boxes.data(), i, &bound);
      landmarks.clear();
      decoder->DecodeLandmarks(boxes.data(), i, 0, &landmarks);
    }
  }
  return decoded;
}

// Runs every contour reader on a loaded document and ignores their results; returns false only
// when loading refuses the document.
bool ExerciseContours(const std::string& document) {
  const DocumentModel model(document);
  util::StatusOr<const fb::ContoursMetadata*> loaded =
      VerifyAndLoadMetadata<fb::ContoursMetadata>(model.get(), "COMD");
  if (!loaded.ok()) return false;
  std::vector<ContourSet> sets;
  // 468 bounds the contour indices read here; range or extra indices outside it make the read
  // fail.
  internal::ReadContourSets((*loaded)->contour_sets(), 468, &sets);
  internal::ReadLandmarksInputSpecFromMetadata(**loaded);
  internal::LandmarksOutputSpec output;
  // Two outputs, the count at which the default spec would also set a face-flag tensor.
  internal::ReadLandmarksOutputSpecFromMetadata(**loaded, 2, &output);
  std::vector<internal::RefinementSpec> refinements;
  internal::ReadRefinementSpecFromMetadata(**loaded, &refinements);
  return true;
}

// Takes the bytes by value and flips one bit: bit 13 toggles bit 5 of byte 1.
std::string Flip(std::string bytes, size_t bit) {
  bytes[bit / 8] = static_cast<char>(bytes[bit / 8] ^ (1 << (bit % 8)));
  return bytes;
}

TEST(MetadataCorruptionTest, EveryBitFlipOfFaceMetadataIsRefusedOrReadSafely) {
  for (const std::string& document : FaceDocuments()) {
    // Each unflipped document must yield a decoder; otherwise the flips below would exercise only
    // the refusal paths.
    ASSERT_TRUE(ExerciseFace(document));
    int decoders = 0;
    // Every bit of the document is flipped, one at a time, each in its own copy.
    for (size_t bit = 0; bit < document.size() * 8; ++bit) {
      decoders += ExerciseFace(Flip(document, bit));
    }
    // Most flips land in values that still decode.
    EXPECT_GT(decoders, 0);
  }
}

TEST(MetadataCorruptionTest, EveryBitFlipOfContourMetadataIsRefusedOrReadSafely) {
  const std::string document = ContoursDocument();
  ASSERT_TRUE(ExerciseContours(document));
  // Only the absence of faults is checked here; refused documents are expected.
  for (size_t bit = 0; bit < document.size() * 8; ++bit) ExerciseContours(Flip(document, bit));
}

TEST(MetadataCorruptionTest, RandomCorruptionsAreRefusedOrReadSafely) {
  // A fixed seed repeats the same corruptions on every run.
  std::mt19937 random(20240517);
  std::vector<std::string> documents = FaceDocuments();
  const std::string contours = ContoursDocument();
  for (int round = 0; round < 3000; ++round) {
    // Three rounds in four use a face document, cycling through the three layouts; every fourth
    // round uses the contour document.
    const bool face = round % 4 != 3;
    std::string document = face ? documents[round % 3] : contours;
    // Between 1 and 8 corrupted bytes per round, at positions that may repeat.
    const int flips = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < flips; ++i) {
      // Positions are drawn over the whole document; a written byte lies in 0x7f to 0xff.
      const size_t at = random() % document.size();
      // Either flip a bit or write a byte that makes counts and offsets large.
      document[at] = random() % 2 ? static_cast<char>(document[at] ^ (1 << (random() % 8)))
                                  : static_cast<char>(0x7f + random() % 0x81);
    }
    if (face) {
      ExerciseFace(document);
    } else {
      ExerciseContours(document);
    }
  }
}

}  // namespace
}  // namespace api
}  // namespace stelbrin
}  // namespace research
