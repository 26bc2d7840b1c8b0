// The staged face detector.
//
// Detector finds faces in an 8-bit gray image by a cascade of stages run over
// an image pyramid. The first stage (a Tracer) scans every pyramid level and
// proposes candidates (way points); each later stage refines or rejects the
// candidates of all levels at once; after every stage the configured pruners
// cluster, limit and merge the candidates. The survivors become Face records
// with a box, head angles, reference landmarks placed by the face's pose, and
// a confidence calibrated by the sensitivity setting. Search can be limited
// to one region of the image and to a list of search regions.
//
// Stages are created by name from the tracer registry ("HmsFirstStage", or
// "TensorflowFirstStage" when the first stage names a TensorFlow model, and
// "HmsTracer"); the kit itself registers none. A configuration whose
// `fssd_options` is set belongs to the SSD-backed detector (FssdDetector),
// which is registered in the detector registry under "FssdDetector".
//
// Construction reports configuration errors through init_status() (the
// constructors are what the detector registry calls); a detector whose
// creation failed finds nothing. The Create functions return the error
// instead of the detector.
#ifndef VISION_HUMAN_SENSING_TSN_DETECTOR_H_
#define VISION_HUMAN_SENSING_TSN_DETECTOR_H_

#include <memory>
#include <optional>
#include <vector>

#include "absl/strings/string_view.h"
#include "util/registration/registry.h"
#include "util/task/status.h"
#include "util/task/statusor.h"
#include "vision/human_sensing/face_detector/face.pb.h"
#include "vision/human_sensing/tsn/byte_image.h"
#include "vision/human_sensing/tsn/detector_config.pb.h"
#include "vision/human_sensing/tsn/detector_context.h"
#include "vision/human_sensing/tsn/linear_interpolation.h"
#include "vision/human_sensing/tsn/pruner.h"

namespace human_sensing {
namespace tsn {

// One detector stage. Implementations honour this contract:
// - Scan (first stage) appends live candidates (state 0, all fields set) in
//   the coordinates of the level image it is given; the list may still hold
//   what the previous detection left there.
// - Refine (later stages) re-scores, rejects or moves the candidates of all
//   levels in place.
// Both may use the context's network buffers.
class Tracer {
 public:
  virtual ~Tracer() = default;

  // Refines the candidates of every level; `images` and `waypoints` are
  // parallel, one entry per pyramid level.
  virtual void Refine(const std::vector<const ByteImage*>& images,
                      const std::vector<std::vector<WayPoint>*>& waypoints,
                      DetectorContext* context) = 0;

  // Scans one level image. `rescaled` is the image resized by ScanScale()
  // (null when that factor is 1); `regions` are the search regions in level
  // coordinates.
  virtual void Scan(const ByteImage& image, const ByteImage* rescaled,
                    const std::vector<Face_BoundingBox>& regions,
                    std::vector<WayPoint>* waypoints, DetectorContext* context) = 0;

  // The factor by which Scan wants the level image resized.
  virtual float ScanScale() const = 0;

  virtual void SetQuality(float quality) = 0;
};

// Stage factories: (serialized TracerProto of the stage, model name).
using TracerRegisterer =
    util_registration::ClassRegisterer<Tracer, absl::string_view, absl::string_view>;

class Detector;

// Detector factories: (configuration, model name).
using DetectorRegisterer =
    util_registration::ClassRegisterer<Detector, const DetectorProto&, absl::string_view>;

class Detector {
 public:
  // The detector of the built-in configuration of model `model_name`; an
  // empty name means the only linked model (see GetDefaultOrUniqueModel).
  explicit Detector(absl::string_view model_name = "");
  // The detector of `config`. With `fssd_options` set nothing is built (the
  // configuration belongs to FssdDetector).
  Detector(const DetectorProto& config, absl::string_view model_name);
  Detector(const Detector&) = delete;
  Detector& operator=(const Detector&) = delete;
  virtual ~Detector();

  // The same constructions, returning the creation error instead of a
  // detector that finds nothing.
  static util::StatusOr<std::unique_ptr<Detector>> Create(absl::string_view model_name);
  static util::StatusOr<std::unique_ptr<Detector>> Create(const DetectorProto& config,
                                                          absl::string_view model_name);

  // OK, or why the configuration was refused: a pruner naming a stage that
  // does not exist, an UNSPECIFIED pruner, no sensitivity calibration, key
  // and value counts that differ, a stage name or model name that nothing
  // registered, a model configuration that does not decode, or a
  // non-positive scales_per_octave or ref_eye_distance.
  const util::Status& init_status() const { return init_status_; }

  // Appends the faces found in `image` to `faces`, then sorts all of
  // `faces` by decreasing confidence. `region` (may be null) limits the
  // search to a rectangle (parts outside the image are edge-replicated);
  // `search_regions` (may be null) are handed to the first stage. A null
  // `context` uses the detector's own. When the pyramid is empty (the eye
  // distance range and the image size leave no level), `faces` is left as
  // it was. A region with no pixels, or not a finite rectangle, finds
  // nothing.
  virtual void Detect(const ByteImage& image, const Face_BoundingBox* region,
                      const std::vector<Face_BoundingBox>* search_regions,
                      Faces* faces, DetectorContext* context) const;

  // Sets the sensitivity offset subtracted from candidate confidences to the
  // calibration's value at `sensitivity`.
  virtual void SetSensitivity(float sensitivity);
  // Stores the quality and forwards it to every stage, then every pruner.
  virtual void SetQuality(float quality);
  // Stores the maximum and forwards it to every pruner.
  virtual void SetMaxDetections(float max_detections);
  // The eye distance range searched, in pixels; a negative maximum means no
  // limit. Effective from the next Detect.
  virtual void SetMinEyeDistance(float distance);
  virtual void SetMaxEyeDistance(float distance);
  // When set, confidences are reported as stage scores and nothing is
  // dropped by sensitivity.
  virtual void SetOutputRawConfidence(bool raw);
  // The confidence that sensitivity `to_sensitivity` would have produced for
  // a face found with `confidence` at `from_sensitivity`.
  virtual float ConvertConfidence(float confidence, float from_sensitivity,
                                  float to_sensitivity) const;

  // The distance in x, y and z between the face's LEFT_EYE and RIGHT_EYE
  // landmarks (the latest of each type seen before both have been seen);
  // 0 when either is missing.
  static float ComputeEyeDistance(const Face& face);

  // The configuration with the values of the setters.
  const DetectorProto& config() const { return config_; }

 protected:
  util::Status init_status_;

 private:
  // Builds the stages, pruners and calibration of `config`.
  util::Status Initialize(const DetectorProto& config, absl::string_view model_name);
  // Builds the pyramid of levels in `context`; false when it is empty.
  bool BuildPyramid(const ByteImage& image, const Face_BoundingBox* region,
                    DetectorContext* context) const;
  // Scans every level and runs the stages and pruners; candidates end in
  // image coordinates. False when the first stage's scan scale is unusable.
  bool RunStages(const Face_BoundingBox* region,
                 const std::vector<Face_BoundingBox>& search_regions,
                 DetectorContext* context) const;
  void AppendFaces(const DetectorContext& context, Faces* faces) const;

  DetectorProto config_;
  std::vector<std::unique_ptr<Tracer>> tracers_;
  // Pruners run after each stage, in configuration order.
  std::vector<std::vector<std::unique_ptr<Pruner>>> pruners_;
  std::optional<LinearInterpolation> sensitivity_calibration_;
  float sensitivity_ = 0;
  bool output_raw_confidence_ = false;
  std::unique_ptr<DetectorContext> context_;
};

// Creates the detector registered under `name` from (`config`,
// `model_name`). NOT_FOUND when no detector is registered under `name`;
// otherwise the detector's own creation error, if any.
util::StatusOr<std::unique_ptr<Detector>> CreateDetectorByName(
    absl::string_view name, const DetectorProto& config, absl::string_view model_name);

namespace internal {

// The integer rectangle (x, y, width, height) of a search region, each
// coordinate rounded to nearest (ties to even). False when a coordinate is
// not finite or does not fit an int, or the rectangle has no pixels.
bool RegionRectangle(const Face_BoundingBox& region, int* x, int* y, int* width,
                     int* height);

// Whether `region` (may be null) should limit the search of `image`: false
// for none and for one that covers the whole image.
bool LimitsSearch(const Face_BoundingBox* region, const ByteImage& image);

}  // namespace internal

}  // namespace tsn
}  // namespace human_sensing

#endif  // VISION_HUMAN_SENSING_TSN_DETECTOR_H_
