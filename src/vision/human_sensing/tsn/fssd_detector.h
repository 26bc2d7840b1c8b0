// FssdDetector: the staged detector's interface answered by the SSD face
// detector client.
//
// The detector crops the requested region (edge-replicated where it leaves
// the image), lets the client find faces with boxes, six keypoints and head
// angles, moves the results back into image coordinates and gives each
// keypoint a depth: the configuration's reference landmarks turned by the
// face's pose and scaled to the observed keypoints.
//
// It serves a DetectorProto whose `fssd_options` holds the client's options
// (a serialized FaceDetectorClientOptions) and is registered in the detector
// registry as "FssdDetector":
//
//   ASSIGN_OR_RETURN(std::unique_ptr<Detector> detector,
//                    CreateDetectorByName("FssdDetector", config, ""));
//
// When the options name a model (file or bytes) the detector creates and
// owns its client; otherwise it has none until AttachClient hands it one that
// the caller keeps. The model and anchors files the options name are looked
// up in the directory of the flag --fssd_models_path (the current directory
// when it is empty) and must stay inside it, as the engine keeps its model
// files inside the resource directory.
#ifndef VISION_HUMAN_SENSING_TSN_FSSD_DETECTOR_H_
#define VISION_HUMAN_SENSING_TSN_FSSD_DETECTOR_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "absl/flags/declare.h"
#include "absl/functional/function_ref.h"
#include "absl/strings/string_view.h"
#include "util/registration/registry.h"
#include "vision/human_sensing/face_detector/face_detector_client_options.pb.h"
#include "vision/human_sensing/face_detector/face_detector_tflite_client.h"
#include "vision/human_sensing/tsn/detector.h"
#include "vision/human_sensing/tsn/vector.h"

ABSL_DECLARE_FLAG(std::string, fssd_models_path);

namespace human_sensing {
namespace tsn {

class FssdDetector : public Detector {
 public:
  // The detector of `config` (see the file comment). Creation errors are in
  // init_status(): `fssd_options` that do not parse, a model or anchors
  // file name that is absolute or leads out of the models directory, a
  // score threshold outside [0, 1], a maximum eye distance below one pixel,
  // a calibration whose key and value counts differ, or the client's own
  // error when it cannot load the model.
  FssdDetector(const DetectorProto& config, absl::string_view model_name);
  ~FssdDetector() override;

  // Makes `client` the detector's client; the caller keeps it and keeps it
  // alive while the detector uses it. A client the detector made from a
  // model is deleted (and the model dropped from the options). The
  // detector's limits (maximum detections, suppression overlap, eye
  // distance range, roll tolerance) and score threshold are copied into the
  // client, then the sensitivity calibration, if any, sets the threshold.
  void AttachClient(regular_tflite::FaceDetectorTfliteClient* client);

  // Finds faces in `image` (or its `region`) with the client and appends
  // them, in image coordinates, to `faces`, which is not sorted. The search
  // regions are not used. Without a client, or when the client fails,
  // nothing is added (the failure is logged).
  void Detect(const ByteImage& image, const Face_BoundingBox* region,
              const std::vector<Face_BoundingBox>* search_regions, Faces* faces,
              DetectorContext* context) const override;

  // With a calibration and a client: the client's score threshold becomes
  // 1 / (1 + e^-c), c the calibration at `sensitivity`.
  void SetSensitivity(float sensitivity) override;
  // Do nothing.
  void SetQuality(float quality) override;
  void SetOutputRawConfidence(bool raw) override;
  // Set the client's limits (and the detector's own options, which a client
  // attached later receives), rounded to whole numbers and clamped to
  // 0 .. 2^32 - 1; a negative maximum eye distance means no limit. A
  // maximum eye distance below one pixel is refused (logged, nothing
  // changed).
  void SetMaxDetections(float max_detections) override;
  void SetMinEyeDistance(float distance) override;
  void SetMaxEyeDistance(float distance) override;
  // Returns `confidence`: the client's scores do not depend on sensitivity.
  float ConvertConfidence(float confidence, float from_sensitivity,
                          float to_sensitivity) const override;

  // The client options of the detector (the model path as resolved).
  const FaceDetectorClientOptions& options() const { return options_; }
  // The client in use, or null.
  regular_tflite::FaceDetectorTfliteClient* client() const { return fssd_client_; }

 private:
  util::Status Initialize(const DetectorProto& config);
  // Changes the detection limits of the client (or, without one, of
  // options_) as `change` says; a refused change changes nothing.
  void ChangeLimits(absl::FunctionRef<void(FaceDetectorClientOptions*)> change);
  // Moves a face found in the crop at (origin_x, origin_y) into image
  // coordinates and gives its keypoints depths.
  void PlaceFace(float origin_x, float origin_y, Face* face) const;

  // The reference landmarks, scaled to unit spread.
  absl::InlinedVector<Vector3D<float>, 6> reference_points_;
  FaceDetectorClientOptions options_;
  regular_tflite::FaceDetectorTfliteClient* fssd_client_ = nullptr;
  // Set when the detector made the client from a model.
  std::unique_ptr<regular_tflite::FaceDetectorTfliteClient> owned_client_;
  std::optional<LinearInterpolation> calibration_;
};

// Registers FssdDetector under "FssdDetector" in every program that includes
// this header (the registry keeps one entry).
inline const util_registration::internal::StaticRegistrationToken
    kFssdDetectorRegistration =
        util_registration::internal::RegisterStatically<DetectorRegisterer>(
            "FssdDetector", __FILE__, &DetectorRegisterer::Create<FssdDetector>);

}  // namespace tsn
}  // namespace human_sensing

#endif  // VISION_HUMAN_SENSING_TSN_FSSD_DETECTOR_H_
