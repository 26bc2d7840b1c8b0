// Face, contour and refinement models are outside input: with any bit of
// their metadata flipped, the detectors are refused or made and run safely.
// Meant to run under the address and undefined-behaviour sanitizers.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "research/stelbrin/api/contours.h"
#include "research/stelbrin/api/corvade_face.h"
#include "research/stelbrin/api/testing/metadata_models.h"
#include "research/stelbrin/api/testing/selfie_models.h"

namespace research {
namespace stelbrin {
namespace api {
namespace {

// Model files with one bit of their metadata document flipped: 150 bits
// drawn with a fixed seed (each case makes and runs whole detectors).
class Flips {
 public:
  // Finds where the packed metadata `document` sits inside the model bytes; bit positions count
  // from that offset, and bits_ is the document's length in bits, so every flip lands inside the
  // metadata and never in the rest of the model.
  Flips(std::string model, const std::string& document)
      : model_(std::move(model)), at_(model_.find(document)), bits_(document.size() * 8) {
    EXPECT_NE(at_, std::string::npos);
  }
  std::vector<size_t> Bits() const {
    // A fixed seed yields the same 150 positions on every run, so a failing flip can be
    // reproduced. Positions are drawn independently with `%`, so the same bit may come up more
    // than once.
    std::mt19937 random(7);
    std::vector<size_t> bits;
    for (int i = 0; i < 150; ++i) bits.push_back(random() % bits_);
    return bits;
  }
  std::string operator[](size_t bit) const {
    std::string flipped = model_;
    // Flips bit `bit % 8` of byte `bit / 8` of the document, in a fresh copy, so the stored model
    // is never changed. For example, bit 13 XORs byte at_ + 1 with 1 << 5 = 0x20.
    flipped[at_ + bit / 8] = static_cast<char>(flipped[at_ + bit / 8] ^ (1 << (bit % 8)));
    return flipped;
  }

 private:
  std::string model_;
  size_t at_;
  size_t bits_;
};

// A face in the white cell (1, 1).
struct FaceFrame : testing::RgbFrame {
  FaceFrame() : RgbFrame(64, 64) { White(16, 16, 16); }
};

// Two frames through `detector`, when there is one; whether there is.
bool RunTwoFrames(FaceDetector* detector) {
  // A null detector means the factory refused the corrupted model. That counts as "not made", not
  // as a failure.
  if (detector == nullptr) return false;
  FaceFrame frame;
  LandmarksDetectionResult result;
  for (int i = 0; i < 2; ++i) {
    // Timestamps of 0 and 33 ms make the second call a later frame of the same sequence rather
    // than a repeat of the first.
    frame.frame.timestamp = absl::Milliseconds(33 * i);
    if (detector->Detect(frame.frame, &result)) {
      for (const auto& face : result.faces) {
        // Checked only after a successful Detect, because the interface leaves `result`
        // unspecified on failure. Each face's landmark run must lie inside `landmarks`.
        EXPECT_LE(face.landmarks_begin, face.landmarks_end);
        EXPECT_LE(face.landmarks_end, static_cast<int>(result.landmarks.size()));
      }
    }
  }
  // Also exercises the contour-set accessor on a detector built from corrupted metadata. Its
  // result is discarded; only the absence of a crash matters.
  detector->GetContoursSets();
  return true;
}

fb::FaceDetectorMetadataT FaceMetadata() {
  fb::FaceDetectorMetadataT metadata = testing::BrightCellMetadata({{64, 64}, {32, 48}});
  // Adds a contour set to the face metadata, so flipped bits can also land in contour-set data.
  metadata.contour_sets.push_back(testing::MakeContourSet(16, 0, 2, {5}));
  return metadata;
}

fb::ContoursMetadataT ContourMetadata() {
  fb::ContoursMetadataT metadata = testing::ContourMetadata();
  metadata.contour_sets.push_back(testing::MakeContourSet(1, 1, 5));
  // The output spec, z refinement, face flag and lip refinement are all filled in, so the packed
  // document contains every kind of table and a flip can hit each of them.
  metadata.output_spec = std::make_unique<fb::LandmarksOutputSpecT>();
  auto spec = std::make_unique<fb::LandmarksSpecT>();
  spec->landmark_indices = {0, 1, 2, 3, 4};
  auto refinement = std::make_unique<fb::ZRefinementT>();
  refinement->landmark_ids = {0, 4};
  refinement->copy_subtract_average = std::make_unique<fb::ZRefinementCopySubtracktAverageT>();
  refinement->copy_subtract_average->average_landmark_ids = {1, 2};
  spec->z_refinements.push_back(std::move(refinement));
  metadata.output_spec->landmarks_specs.push_back(std::move(spec));
  metadata.output_spec->face_flag = std::make_unique<fb::FaceFlagSpecT>();
  metadata.output_spec->face_flag->tensor_index = 1;
  auto lips = std::make_unique<fb::RefinementSpecT>();
  lips->landmark_indices = {0};
  lips->roi_landmark_indices = {1, 2, 3, 4};
  lips->flip_horizontally = true;
  metadata.refinement_specs.push_back(std::move(lips));
  metadata.rotation_landmark_start = 0;
  metadata.rotation_landmark_end = 1;
  return metadata;
}

TEST(DetectorCorruptionTest, FaceModelMetadata) {
  const fb::FaceDetectorMetadataT metadata = FaceMetadata();
  // Only the bytes of the metadata packed under the "FDMD" tag are flipped; the rest of the face
  // model stays intact.
  const Flips flips(testing::BuildBrightCellModel(metadata),
                    testing::PackMetadata(metadata, "FDMD"));
  const std::string contour_model = testing::BuildContourModel(ContourMetadata(), 32);
  LandmarksOptions options;
  options.max_faces = 3;
  int made = 0;
  for (size_t bit : flips.Bits()) {
    const std::string model = flips[bit];
    // `made` counts the flips that the factory still accepted. The final EXPECT_GT requires at
    // least one, so the test cannot pass through refusals alone.
    made += RunTwoFrames(MakeCorvadeFaceDetector({true, 3, LandmarksFilterType::kRelativeVelocity}, model)
                    .get());
    // The same corrupted face model is also fed to the contour detector, as its second model. This
    // result is not counted.
    RunTwoFrames(MakeContoursDetector(contour_model, model, options).get());
  }
  EXPECT_GT(made, 0);
}

TEST(DetectorCorruptionTest, ContourAndRefinementModelMetadata) {
  const fb::ContoursMetadataT metadata = ContourMetadata();
  const std::string face_model = testing::BuildBrightCellModel(FaceMetadata());
  const std::string contour_model = testing::BuildContourModel(metadata, 32);
  // Here the flips hit the contour model's metadata, packed under "COMD", while the face model
  // stays intact.
  const Flips flips(contour_model, testing::PackMetadata(metadata, "COMD"));
  LandmarksOptions options;
  options.max_faces = 3;
  // One ROI refinement step, so the refinement-model path runs when a refinement model is given.
  options.roi_refinement_steps = 1;
  int made = 0;
  for (size_t bit : flips.Bits()) {
    const std::string model = flips[bit];
    made += RunTwoFrames(MakeContoursDetector(model, face_model, options).get());
    // The corrupted model also serves as the refinement model beside an intact contour model. The
    // span views the string's bytes, which stay alive for the rest of the loop body.
    const std::vector<absl::Span<const char>> refinements = {model};
    RunTwoFrames(MakeContoursDetectorWithRefinement(contour_model, face_model, refinements, options).get());
  }
  EXPECT_GT(made, 0);
}

}  // namespace
}  // namespace api
}  // namespace stelbrin
}  // namespace research
