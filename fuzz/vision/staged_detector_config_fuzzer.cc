// Staged detector configurations from outside bytes: the input is a search
// region (four floats, within 256 pixels of a 64 x 48 image, or not finite)
// followed by a serialized DetectorProto. Every
// configuration either is refused at creation or detects on a small image
// without fault; configurations with client options make the SSD-backed
// detector. The stages are stand-ins that derive their candidates from
// their own stage configuration, so that candidate values are fuzzed too.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "vision/human_sensing/face_detector/face_detector_client_options.pb.h"
#include "vision/human_sensing/tsn/detector.h"
#include "vision/human_sensing/tsn/fssd_detector.h"

namespace human_sensing {
namespace tsn {
namespace {

// Candidates added per detection, at most, to bound the pruners' quadratic
// clustering.
constexpr int kMaxCandidates = 256;
int candidates_left = 0;

class ConfiguredStage : public Tracer {
 public:
  ConfiguredStage(absl::string_view config, absl::string_view) {
    config_.ParseFromArray(config.data(), static_cast<int>(config.size()));
  }
  void Refine(const std::vector<const ByteImage*>&,
              const std::vector<std::vector<WayPoint>*>& waypoints,
              DetectorContext*) override {
    for (std::vector<WayPoint>* list : waypoints) {
      for (WayPoint& p : *list) {
        p.stage += 1;
        p.state = config_.flag_4() ? -1 : p.state;
        p.confidence += config_.param_10();
      }
    }
  }
  void Scan(const ByteImage& image, const ByteImage* rescaled,
            const std::vector<Face_BoundingBox>&, std::vector<WayPoint>* waypoints,
            DetectorContext*) override {
    if (image.Width() > 0 && image.Height() > 0) (void)image.Data()[image.Width() * image.Height() - 1];
    if (rescaled != nullptr && !rescaled->Empty()) (void)rescaled->Data()[0];
    const auto& keys = config_.interpolation_15().key();
    const auto& values = config_.interpolation_15().value();
    for (int i = 0; i < keys.size() && i < values.size() && candidates_left > 0;
         ++i, --candidates_left) {
      WayPoint p;
      p.x = keys[i];
      p.y = values[i];
      p.activity = config_.param_6() + static_cast<float>(i);
      p.confidence = config_.param_8() * static_cast<float>(i);
      p.log_scale = config_.param_9();
      p.roll = config_.param_10() * static_cast<float>(i);
      p.tilt = config_.param_14();
      p.pan = -config_.param_14();
      p.stage = i % 3;
      waypoints->push_back(p);
    }
  }
  // The stage's own choice; kept to at most 4 so that a rescaled level stays
  // within what a real stage would ask for.
  float ScanScale() const override {
    const float scale = config_.param_7();
    if (scale == 0) return 1;
    return std::isfinite(scale) && std::fabs(scale) > 4 ? 4 : scale;
  }
  void SetQuality(float) override {}

 private:
  TracerProto config_;
};

const auto kFirst = util_registration::internal::RegisterStatically<TracerRegisterer>(
    "HmsFirstStage", __FILE__, &TracerRegisterer::Create<ConfiguredStage>);
const auto kTensorflowFirst =
    util_registration::internal::RegisterStatically<TracerRegisterer>(
        "TensorflowFirstStage", __FILE__, &TracerRegisterer::Create<ConfiguredStage>);
const auto kLater = util_registration::internal::RegisterStatically<TracerRegisterer>(
    "HmsTracer", __FILE__, &TracerRegisterer::Create<ConfiguredStage>);

}  // namespace
}  // namespace tsn
}  // namespace human_sensing

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace human_sensing::tsn;
  if (size < 16) return 0;
  float corners[4];
  std::memcpy(corners, data, sizeof(corners));
  // Callers pass regions around faces of the image; a region of a billion
  // pixels would only measure the allocator. Non-finite corners stay.
  for (const float corner : corners) {
    if (std::isfinite(corner) && std::fabs(corner) > 256) return 0;
  }
  DetectorProto config;
  if (!config.ParseFromArray(data + 16, static_cast<int>(size - 16))) return 0;
  if (config.tracer_size() > 4 || config.pruner_size() > 8 || config.ref_landmark_size() > 16) {
    return 0;
  }
  // Configurations with client options go to the SSD-backed detector; a
  // model file name from the input could name a device, so only model bytes
  // are kept.
  const bool fssd = !config.fssd_options().empty();
  if (fssd) {
    human_sensing::FaceDetectorClientOptions options;
    if (options.ParseFromString(config.fssd_options())) {
      options.clear_model_file();
      options.clear_anchors_file();
      config.set_fssd_options(options.SerializeAsString());
    }
  }
  auto detector = fssd ? CreateDetectorByName("FssdDetector", config, "fuzz")
                       : Detector::Create(config, "fuzz");
  if (!detector.ok()) return 0;

  static std::vector<uint8_t> pixels = [] {
    std::vector<uint8_t> p(64 * 48);
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 37);
    return p;
  }();
  const ResizableByteImage image(64, 48, pixels.data());
  human_sensing::Face_BoundingBox region;
  region.set_x1(corners[0]);
  region.set_y1(corners[1]);
  region.set_x2(corners[2]);
  region.set_y2(corners[3]);
  const std::vector<human_sensing::Face_BoundingBox> search_regions = {region};
  human_sensing::Faces faces;
  candidates_left = kMaxCandidates;
  (*detector)->Detect(image, nullptr, &search_regions, &faces, nullptr);
  candidates_left = kMaxCandidates;
  (*detector)->Detect(image, &region, nullptr, &faces, nullptr);
  (*detector)->SetQuality(config.quality() * 0.5f);
  (*detector)->SetMaxDetections(config.max_detections() + 1);
  (*detector)->SetMinEyeDistance(config.min_eye_distance() * 2);
  (*detector)->SetMaxEyeDistance(config.max_eye_distance() - 1);
  (*detector)->SetSensitivity(config.quality());
  for (const auto& face : faces.face()) Detector::ComputeEyeDistance(face);
  return 0;
}
