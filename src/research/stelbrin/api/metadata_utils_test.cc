/*
 * Tests VerifyAndLoadMetadata and the readers of metadata_utils.h against model files built in
 * memory. ModelFile fills a model's metadata_buffer list. Documents are either packed from
 * object-API tables (FaceDocument, PackMetadata, the Contours wrapper) or typed byte by byte
 * (HandMade) to pin each field to its id. Loading tests compare status codes and message text,
 * since each failure names the RET_CHECK condition that stopped it. Reader tests check both the
 * values read from a table and the fallbacks used when a table is absent.
 */
#include "research/stelbrin/api/metadata_utils.h"

#include <cstdint>
#include <string>
#include <vector>

#include "flatbuffers/flatbuffers.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tflite/schema/schema_generated.h"
#include "research/stelbrin/api/testing/metadata_models.h"
#include "research/stelbrin/api/testing/selfie_models.h"
#include "tflite/testing/model_builder.h"

namespace research {
namespace stelbrin {
namespace api {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// A model file whose metadata_buffer list holds `indices`; -1 stands for a
// new buffer holding `document`.
std::string ModelFile(const std::string& document, std::vector<int> indices = {-1}) {
  tflite::testing::ModelBuilder builder;
  // Entries are appended in order and {} leaves the list empty. Any index other than -1 is stored
  // as given, so {7} or {-5} names a buffer the model need not have; that is how the failure cases
  // reach each check.
  for (int index : indices) {
    builder.AddMetadataBufferIndex(
        index == -1 ? builder.AddBuffer(document.data(), document.size()) : index);
  }
  return builder.Build();
}

using Model = testing::VerifiedModel;
using testing::PackMetadata;

// Keeps only the status, so the failure cases can be compared without touching a value that does
// not exist.
template <typename MetadataT>
util::Status LoadStatus(const Model& model, const char* identifier) {
  return VerifyAndLoadMetadata<MetadataT>(model.get(), identifier).status();
}

// Fields left unset here (filter_dimensions, filter_type, the input range, output_spec) read back
// as their defaults, which the first test relies on.
std::string FaceDocument() {
  fb::FaceDetectorMetadataT metadata;
  metadata.num_keypoints = 6;
  metadata.score_threshold = 0.75f;
  metadata.input_spec = std::make_unique<fb::CorvadeFaceInputSpecT>();
  metadata.input_spec->recommended_input_sizes.push_back(std::make_unique<fb::SizeT>());
  metadata.input_spec->recommended_input_sizes[0]->width = 128;
  metadata.input_spec->recommended_input_sizes[0]->height = 96;
  return PackMetadata(metadata, "FDMD");
}

TEST(VerifyAndLoadMetadataTest, LoadsBothKindsOfDocument) {
  const Model face(ModelFile(FaceDocument()));
  util::StatusOr<const fb::FaceDetectorMetadata*> loaded =
      VerifyAndLoadMetadata<fb::FaceDetectorMetadata>(face.get(), "FDMD");
  ASSERT_TRUE(loaded.ok()) << loaded.status();
  EXPECT_EQ((*loaded)->num_keypoints(), 6);
  EXPECT_EQ((*loaded)->score_threshold(), 0.75f);
  EXPECT_EQ((*loaded)->filter_dimensions(), 2);  // absent: the schema default
  EXPECT_EQ((*loaded)->filter_type(), 0);
  // The input spec table is present but its range was never set, so this is the value an unset
  // input_range_min reads as.
  EXPECT_EQ((*loaded)->input_spec()->input_range_min(), -1.0f);
  EXPECT_EQ((*loaded)->input_spec()->recommended_input_sizes()->Get(0)->height(), 96);
  // No output_spec was set, so the accessor yields null rather than an empty table.
  EXPECT_EQ((*loaded)->output_spec(), nullptr);
  // Without an identifier the document is only verified.
  EXPECT_TRUE(LoadStatus<fb::FaceDetectorMetadata>(face, nullptr).ok());

  // Only num_landmarks is set, so the n_dimensions check below shows the document's own default of
  // 2.
  fb::ContoursMetadataT contours;
  contours.num_landmarks = 468;
  const Model contour(ModelFile(PackMetadata(contours, "COMD")));
  util::StatusOr<const fb::ContoursMetadata*> comd =
      VerifyAndLoadMetadata<fb::ContoursMetadata>(contour.get(), "COMD");
  ASSERT_TRUE(comd.ok()) << comd.status();
  EXPECT_EQ((*comd)->num_landmarks(), 468);
  EXPECT_EQ((*comd)->n_dimensions(), 2);
}

TEST(VerifyAndLoadMetadataTest, RefusesBrokenModelsWithTheCheckThatFailed) {
  const std::string face = FaceDocument();
  // Dropping the last 8 bytes leaves a document that no longer verifies. With a null identifier,
  // that verification is the only check left to refuse it.
  std::string truncated = face.substr(0, face.size() - 8);
  std::string bad_root = face;
  bad_root[0] = '\x7f';  // the root offset points past the end
  struct Case {
    std::string model;
    const char* identifier;
    std::string condition;
    std::string message;
  };
  // Each case breaks one step on the way from the model's metadata list to the document: a missing
  // list, an index outside the buffers, a buffer without data, a wrong or too-short identifier,
  // then a document that fails verification with or without an identifier.
  const std::vector<Case> cases = {
      {ModelFile(face, {}), "COMD",
       "tflite_buffer.metadata_buffer() && tflite_buffer.metadata_buffer()->size() > 0",
       "Metadata is missing."},
      {ModelFile(face, {7}), "COMD",
       "metadata_buffer_index >= 0 && metadata_buffer_index < tflite_buffer.buffers()->size()",
       "Invalid metadata buffer index 7"},
      {ModelFile(face, {-5}), "COMD", "metadata_buffer_index >= 0",
       "Invalid metadata buffer index -5"},
      // Buffer 0 of every model is the empty buffer.
      {ModelFile(face, {0}), "COMD", "metadata_buffer_data != nullptr",
       "Metadata buffer data was null"},
      {ModelFile(face), "COMD",
       "identifier == nullptr || flatbuffers::BufferHasIdentifier(metadata_ptr, identifier)",
       "Metadata has no identifier: COMD"},
      // Too short to hold an identifier: refused without reading past it.
      {ModelFile("FDM"), "FDMD", "BufferHasIdentifier", "Metadata has no identifier: FDMD"},
      {ModelFile(bad_root), "FDMD", "verifier.VerifyBuffer<MetadataT>(identifier)",
       "Metadata buffer verification failed, identifier: FDMD"},
      {ModelFile(truncated), nullptr, "verifier.VerifyBuffer<MetadataT>()",
       "Metadata buffer verification failed."},
  };
  // Every case must fail with INTERNAL and carry the RET_CHECK prefix naming metadata_utils.cc. It
  // must also contain both the condition text and the message, so rewording either in the loader
  // breaks this test.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Model model(c.model);
    const util::Status status = LoadStatus<fb::ContoursMetadata>(model, c.identifier);
    EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
    EXPECT_THAT(std::string(status.message()),
                StartsWith("RET_CHECK failure (research/stelbrin/api/metadata_utils.cc:"));
    EXPECT_THAT(std::string(status.message()), HasSubstr(c.condition));
    EXPECT_THAT(std::string(status.message()), HasSubstr(c.message));
  }
}

// Documents typed byte by byte: a root offset, the identifier in bytes 4 to
// 7, a vtable whose entry n (at offset 4 + 2n) places field id n, a table.
std::string HandMade(const char* identifier, int field_id, int32_t value) {
  // For field id 7 the vtable takes 4 + 2 * 8 = 20 bytes at offset 8, so the table starts at 28
  // and the document is 36 bytes with the value at 32. For id 4 the vtable takes 14 bytes, 22
  // rounds up to 24, and the document is 32 bytes.
  const int vtable_size = 4 + 2 * (field_id + 1);
  const int vtable_at = 8;
  // Rounding up to a multiple of 4 keeps the table's int32 fields 4-byte aligned, which the
  // FlatBuffers verifier checks.
  const int table_at = (vtable_at + vtable_size + 3) / 4 * 4;
  std::string bytes(table_at + 8, '\0');
  // Scalars are written little-endian, low byte first, as FlatBuffers stores them.
  auto put16 = [&](int at, uint16_t v) { bytes[at] = v & 0xff, bytes[at + 1] = v >> 8; };
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
  };
  put32(0, table_at);
  // The size stays the same only for a four-character identifier; a longer or shorter one would
  // shift every later offset.
  bytes.replace(4, 4, identifier);
  put16(vtable_at, vtable_size);
  put16(vtable_at + 2, 8);                  // table: vtable offset and one int32
  put16(vtable_at + 4 + 2 * field_id, 4);  // the field sits 4 bytes into the table
  // The reader subtracts this soffset from the table's position to find the vtable: 28 - 20 = 8
  // for field id 7.
  put32(table_at, table_at - vtable_at);
  put32(table_at + 4, value);
  return bytes;
}

// The fields that were not written read as defaults (filter_dimensions 2, rotation_landmark_start
// 0, n_dimensions 2), showing that each accessor looks only at its own vtable entry.
TEST(VerifyAndLoadMetadataTest, ReadsFieldsAtTheirIds) {
  // FDMD id 7 is num_keypoints (id 0 is the deprecated slot).
  const Model face(ModelFile(HandMade("FDMD", 7, 6)));
  util::StatusOr<const fb::FaceDetectorMetadata*> fdmd =
      VerifyAndLoadMetadata<fb::FaceDetectorMetadata>(face.get(), "FDMD");
  ASSERT_TRUE(fdmd.ok()) << fdmd.status();
  EXPECT_EQ((*fdmd)->num_keypoints(), 6);
  EXPECT_EQ((*fdmd)->filter_dimensions(), 2);

  // COMD id 4 is rotation_landmark_end.
  const Model contour(ModelFile(HandMade("COMD", 4, 263)));
  util::StatusOr<const fb::ContoursMetadata*> comd =
      VerifyAndLoadMetadata<fb::ContoursMetadata>(contour.get(), "COMD");
  ASSERT_TRUE(comd.ok()) << comd.status();
  EXPECT_EQ((*comd)->rotation_landmark_end(), 263);
  EXPECT_EQ((*comd)->rotation_landmark_start(), 0);
  EXPECT_EQ((*comd)->n_dimensions(), 2);

  // The same bytes under the other identifier are refused.
  EXPECT_THAT(std::string(LoadStatus<fb::ContoursMetadata>(face, "COMD").message()),
              HasSubstr("Metadata has no identifier: COMD"));
}

// Reads `table` as a COMD document.
class Contours : public testing::MetadataDocument<fb::ContoursMetadata> {
 public:
  // get() reads the root straight from the packed bytes, so a result is valid only while the
  // Contours object lives. A temporary such as Contours(huge) lasts until the end of the full
  // expression, which is long enough for the call it feeds.
  explicit Contours(const fb::ContoursMetadataT& table) : MetadataDocument(table, "COMD") {}
};

using testing::MakeContourSet;

// Set 1 yields its range 0 to 2, then its extras 10 and 11. Set -2 has the empty range 5 to 5 and
// contributes only its extra 4.
TEST(ReadContourSetsTest, RangesThenExtras) {
  fb::ContoursMetadataT table;
  table.contour_sets.push_back(MakeContourSet(1, 0, 3, {10, 11}));
  table.contour_sets.push_back(MakeContourSet(-2, 5, 5, {4}));  // empty range; index sign-extended
  const Contours metadata(table);
  std::vector<ContourSet> sets;
  ASSERT_TRUE(internal::ReadContourSets(metadata.get().contour_sets(), 12, &sets));
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].index, 1);
  EXPECT_THAT(sets[0].landmark_indices, ElementsAre(0, 1, 2, 10, 11));
  EXPECT_EQ(sets[1].index, -2);
  EXPECT_THAT(sets[1].landmark_indices, ElementsAre(4));

  // Indices outside the landmarks are refused, and nothing is written.
  EXPECT_FALSE(internal::ReadContourSets(metadata.get().contour_sets(), 11, &sets));
  EXPECT_EQ(sets.size(), 2u);
  fb::ContoursMetadataT huge;
  // A range end of 2000000000 against 468 landmarks is refused rather than expanded.
  huge.contour_sets.push_back(MakeContourSet(1, 0, 2000000000, {}));
  EXPECT_FALSE(internal::ReadContourSets(Contours(huge).get().contour_sets(), 468, &sets));
  fb::ContoursMetadataT negative;
  negative.contour_sets.push_back(MakeContourSet(1, -3, 2, {}));
  EXPECT_FALSE(internal::ReadContourSets(Contours(negative).get().contour_sets(), 468, &sets));

  // The two earlier sets are gone after this successful read of a null list, so success replaces
  // the output rather than appending to it.
  ASSERT_TRUE(internal::ReadContourSets(nullptr, 12, &sets));
  EXPECT_THAT(sets, IsEmpty());
}

// Without an input_spec table, the reader's own fallbacks apply.
TEST(ReadLandmarksInputSpecTest, DefaultsWithAndWithoutTable) {
  fb::ContoursMetadataT table;
  internal::LandmarksInputSpec spec =
      internal::ReadLandmarksInputSpecFromMetadata(Contours(table).get());
  EXPECT_EQ(spec.range_min, 0.0f);
  EXPECT_EQ(spec.range_max, 1.0f);
  EXPECT_EQ(spec.roi_scale, 1.5f);
  EXPECT_FALSE(spec.keep_aspect_ratio);

  // Once the table exists, every field it leaves unset takes the table's default instead of the
  // reader's fallback, which is why range_max and roi_scale drop to 0.
  table.input_spec = std::make_unique<fb::LandmarksInputSpecT>();
  table.input_spec->keep_aspect_ratio = true;
  table.input_spec->range_min = -1;
  spec = internal::ReadLandmarksInputSpecFromMetadata(Contours(table).get());
  EXPECT_EQ(spec.range_min, -1.0f);
  EXPECT_EQ(spec.range_max, 0.0f);  // the table's own default
  EXPECT_EQ(spec.roi_scale, 0.0f);
  EXPECT_TRUE(spec.keep_aspect_ratio);
}

std::unique_ptr<fb::ZRefinementT> Refinement(std::vector<int> ids, int kind,
                                             std::vector<int> average = {}) {
  // Kinds 0, 1 and 2 set copy, copy-subtract-average and assign-average. Any other value, such as
  // -1, leaves the refinement with no kind. `average` is used only by kinds 1 and 2.
  auto refinement = std::make_unique<fb::ZRefinementT>();
  refinement->landmark_ids = std::move(ids);
  if (kind == 0) refinement->copy = std::make_unique<fb::ZRefinementCopyT>();
  if (kind == 1) {
    refinement->copy_subtract_average = std::make_unique<fb::ZRefinementCopySubtracktAverageT>();
    refinement->copy_subtract_average->average_landmark_ids = std::move(average);
  }
  if (kind == 2) {
    refinement->assign_average = std::make_unique<fb::ZRefinementAssignAverageT>();
    refinement->assign_average->average_landmark_ids = std::move(average);
  }
  return refinement;
}

std::unique_ptr<fb::LandmarksSpecT> Spec(int tensor, std::vector<int> indices) {
  auto spec = std::make_unique<fb::LandmarksSpecT>();
  spec->tensor_index = tensor;
  spec->landmark_indices = std::move(indices);
  return spec;
}

// With no output_spec, the default spec is built from num_landmarks and n_dimensions. It holds one
// spec over landmarks 0 to 2 in tensor 0 with one copy rule over all three positions, and with two
// outputs the face flag is in tensor 1.
TEST(ReadLandmarksOutputSpecTest, DefaultSpecWithoutTable) {
  fb::ContoursMetadataT table;
  table.num_landmarks = 3;
  table.n_dimensions = 3;
  internal::LandmarksOutputSpec spec;
  ASSERT_TRUE(internal::ReadLandmarksOutputSpecFromMetadata(Contours(table).get(), 2, &spec));
  ASSERT_EQ(spec.landmarks_specs.size(), 1u);
  const internal::LandmarksSpec& landmarks = spec.landmarks_specs[0];
  EXPECT_EQ(landmarks.tensor_index, 0);
  EXPECT_THAT(landmarks.landmark_indices, ElementsAre(0, 1, 2));
  EXPECT_EQ(landmarks.n_dimensions, 3);
  ASSERT_EQ(landmarks.z_refinements.size(), 1u);
  EXPECT_THAT(landmarks.z_refinements[0].positions, ElementsAre(0, 1, 2));
  EXPECT_TRUE(std::holds_alternative<internal::RefinementSpec::ZRefinementCopy>(
      landmarks.z_refinements[0].kind));
  EXPECT_EQ(spec.face_flag_tensor_index, 1);

  // A single output leaves no tensor for a face flag.
  internal::LandmarksOutputSpec single;
  ASSERT_TRUE(internal::ReadLandmarksOutputSpecFromMetadata(Contours(table).get(), 1, &single));
  EXPECT_FALSE(single.face_flag_tensor_index.has_value());
}

TEST(ReadLandmarksOutputSpecTest, SpecsWithDepthRules) {
  fb::ContoursMetadataT table;
  table.output_spec = std::make_unique<fb::LandmarksOutputSpecT>();
  auto first = Spec(0, {3, 5, 9});
  first->z_refinements.push_back(Refinement({9, 3}, 1, {20, 21}));
  first->z_refinements.push_back(Refinement({5}, 2, {22}));
  first->n_dimensions = 2;
  table.output_spec->landmarks_specs.push_back(std::move(first));
  auto second = Spec(2, {1});
  second->z_refinements.push_back(Refinement({1}, 0));
  table.output_spec->landmarks_specs.push_back(std::move(second));
  table.output_spec->face_flag = std::make_unique<fb::FaceFlagSpecT>();
  table.output_spec->face_flag->tensor_index = 4;

  internal::LandmarksOutputSpec spec;
  ASSERT_TRUE(internal::ReadLandmarksOutputSpecFromMetadata(Contours(table).get(), 5, &spec));
  ASSERT_EQ(spec.landmarks_specs.size(), 2u);
  const internal::LandmarksSpec& a = spec.landmarks_specs[0];
  EXPECT_THAT(a.landmark_indices, ElementsAre(3, 5, 9));
  EXPECT_EQ(a.n_dimensions, 2);
  ASSERT_EQ(a.z_refinements.size(), 2u);
  // Ids become positions within their spec, in the order written: {9, 3} among {3, 5, 9} give 2
  // and 0, and {5} gives 1. Average ids stay as written (20 and 21 are not in the spec), since
  // they index the merged output.
  EXPECT_THAT(a.z_refinements[0].positions, ElementsAre(2, 0));
  EXPECT_THAT(std::get<internal::RefinementSpec::ZRefinementCopySubtractAverage>(
                  a.z_refinements[0].kind)
                  .average_landmark_ids,
              ElementsAre(20, 21));
  EXPECT_THAT(a.z_refinements[1].positions, ElementsAre(1));
  EXPECT_THAT(
      std::get<internal::RefinementSpec::ZRefinementAssignAverage>(a.z_refinements[1].kind)
          .average_landmark_ids,
      ElementsAre(22));
  const internal::LandmarksSpec& b = spec.landmarks_specs[1];
  EXPECT_EQ(b.tensor_index, 2);
  EXPECT_EQ(b.n_dimensions, 3);  // absent: 3
  // The face flag tensor comes from the table's face_flag, not from the output count.
  EXPECT_EQ(spec.face_flag_tensor_index, 4);
}

TEST(ReadLandmarksOutputSpecTest, RefusesWhatCannotBeRead) {
  struct Case {
    const char* name;
    std::function<void(fb::LandmarksOutputSpecT*)> edit;
  };
  // Any one of these makes the whole read fail: an output spec with no landmark specs, a rule
  // naming a landmark outside its spec, or a rule with no kind.
  const std::vector<Case> cases = {
      {"no specs", [](fb::LandmarksOutputSpecT*) {}},
      {"id 7 among [3, 5]",
       [](fb::LandmarksOutputSpecT* out) {
         out->landmarks_specs.push_back(Spec(0, {3, 5}));
         out->landmarks_specs[0]->z_refinements.push_back(Refinement({7}, 0));
       }},
      {"no kind",
       [](fb::LandmarksOutputSpecT* out) {
         out->landmarks_specs.push_back(Spec(0, {3, 5}));
         out->landmarks_specs[0]->z_refinements.push_back(Refinement({3}, -1));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fb::ContoursMetadataT table;
    table.output_spec = std::make_unique<fb::LandmarksOutputSpecT>();
    c.edit(table.output_spec.get());
    internal::LandmarksOutputSpec spec;
    EXPECT_FALSE(internal::ReadLandmarksOutputSpecFromMetadata(Contours(table).get(), 1, &spec));
  }
}

TEST(ReadRefinementSpecTest, DefaultIsTheEightyLipLandmarks) {
  std::vector<internal::RefinementSpec> specs;
  // Contours({}) packs an empty table, so there are no refinement_specs and the default applies:
  // the 80 lip landmarks, cropped by those same landmarks, with no depth rules and no flip.
  ASSERT_TRUE(internal::ReadRefinementSpecFromMetadata(Contours({}).get(), &specs));
  ASSERT_EQ(specs.size(), 1u);
  const std::vector<int32_t>& lips = specs[0].landmark_indices;
  ASSERT_EQ(lips.size(), 80u);
  EXPECT_THAT(std::vector<int32_t>(lips.begin(), lips.begin() + 6),
              ElementsAre(61, 146, 91, 181, 84, 17));
  EXPECT_THAT(std::vector<int32_t>(lips.end() - 4, lips.end()), ElementsAre(268, 271, 272, 407));
  EXPECT_EQ(specs[0].roi_landmark_indices, lips);
  EXPECT_THAT(specs[0].z_refinements, IsEmpty());
  EXPECT_FALSE(specs[0].flip_horizontally);
}

TEST(ReadRefinementSpecTest, ReadsSpecsAndTheirCrops) {
  fb::ContoursMetadataT table;
  auto left = std::make_unique<fb::RefinementSpecT>();
  left->landmark_indices = {33, 7, 163};
  left->z_refinements.push_back(Refinement({163}, 0));
  auto right = std::make_unique<fb::RefinementSpecT>();
  right->landmark_indices = {263, 249};
  right->roi_landmark_indices = {263};
  right->flip_horizontally = true;
  table.refinement_specs.push_back(std::move(left));
  table.refinement_specs.push_back(std::move(right));
  std::vector<internal::RefinementSpec> specs;
  ASSERT_TRUE(internal::ReadRefinementSpecFromMetadata(Contours(table).get(), &specs));
  ASSERT_EQ(specs.size(), 2u);
  // The left spec set no roi_landmark_indices, so its crop falls back to its landmark_indices; the
  // right spec keeps its own list.
  EXPECT_THAT(specs[0].roi_landmark_indices, ElementsAre(33, 7, 163));
  // Id 163 is third in {33, 7, 163}, so its position is 2.
  EXPECT_THAT(specs[0].z_refinements[0].positions, ElementsAre(2));
  EXPECT_THAT(specs[1].roi_landmark_indices, ElementsAre(263));
  EXPECT_TRUE(specs[1].flip_horizontally);

  // Id 5 is not among the left spec's landmarks, so reading the specs fails as a whole.
  table.refinement_specs[0]->z_refinements.push_back(Refinement({5}, 0));
  EXPECT_FALSE(internal::ReadRefinementSpecFromMetadata(Contours(table).get(), &specs));
}

}  // namespace
}  // namespace api
}  // namespace stelbrin
}  // namespace research
