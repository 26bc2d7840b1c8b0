// TESSELOx_VNTFaceDetector: the mobile-vision layer's face detector. It
// turns an option dictionary into the engine's options (models from the
// resource bundle "VantorFaceDetectorResources"), builds one engine face
// detector, turns platform images, camera samples and pixel buffers into
// packed pixels with image metadata for it, and engine faces into face
// features. Every creation and every request is logged through its event
// logger.
//
// A request answers an array of features (possibly empty), or nothing when
// it failed; the out-parameter `failure`, where offered, then says why.
// Requests on one detector are serialised.
#ifndef API_VNT_FACE_DETECTOR_H_
#define API_VNT_FACE_DETECTOR_H_

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "absl/time/time.h"
#include "api/vnt_face_feature.h"
#include "platform/foundation/foundation.h"
#include "platform/host/vnt.h"
#include "platform/media/core_graphics.h"
#include "platform/media/core_video.h"
#include "vision/human_sensing/face_detector/face.pb.h"
#include "vision/sarvell/engines/face_detector.h"
#include "vision/sarvell/engines/face_detector_options.pb.h"
#include "vision/sarvell/utils/image_metadata.pb.h"

// Option keys of this layer (the others are the host's).
inline constexpr char kVNTDetectorProminentFaceOnly[] = "VNTDetectorProminentFaceOnly";
inline constexpr char kVNTDetectorMinimumConfidence[] = "VNTDetectorMinimumConfidence";
inline constexpr char kVNTDetectorFaceRollAngleTolerance[] = "VNTDetectorFaceRollAngleTolerance";

// The resource bundle that holds the model files.
inline constexpr char kVantorFaceDetectorResourcesBundle[] = "VantorFaceDetectorResources";

using TESSELOx_VNTFaceFeatureArray = std::vector<std::shared_ptr<TESSELOx_VNTFaceFeature>>;

class TESSELOx_VNTFaceDetector : public TESSELOx_VNTDetector {
 public:
  // A detector for `options`, or null when its engine cannot be made
  // (`failure`, when given, receives the reason).
  static std::shared_ptr<TESSELOx_VNTFaceDetector> detector(const platform::Dictionary& options,
                                                            std::string* failure = nullptr);
  static std::shared_ptr<TESSELOx_VNTFaceDetector> initWithOptions(
      const platform::Dictionary& options, std::string* failure = nullptr);

  // The model bundle of an installed kit: the one beside the running program
  // (<prefix>/bin/app finds <prefix>/share/face_kit/models), else the one
  // under the prefix the kit was built for; empty when neither exists.
  static std::string installedResourceDirectory();
  // Only the one beside the running program.
  static std::string programResourceDirectory();

  // The engine options of an option dictionary. The models come from the
  // resource bundle's directory, else from the installed bundle. Throws
  // platform::Exception "Unknown resources" when there is neither, or the
  // directory does not exist.
  static sarvell::FaceDetectorOptions clientOptionsFromDetectorOptions(
      const platform::Dictionary& options);

  // Option readers.
  static sarvell::ModeType modeTypeFromOptions(const platform::Dictionary& options,
                                               sarvell::ModeType default_value);
  static sarvell::LandmarkType landmarkTypeFromOptions(const platform::Dictionary& options,
                                                       sarvell::LandmarkType default_value);
  static sarvell::ClassificationType classificationTypeFromOptions(
      const platform::Dictionary& options, sarvell::ClassificationType default_value);
  static float minimumFaceWidthProportionFromOptions(const platform::Dictionary& options,
                                                     float default_value);
  static bool trackingEnabledFromOptions(const platform::Dictionary& options);
  static bool prominentFaceOnlyFromOptions(const platform::Dictionary& options,
                                           bool default_value);
  static float minConfidenceThresholdFromOptions(const platform::Dictionary& options,
                                                 float default_value);
  static float rollToleranceFromOptions(const platform::Dictionary& options, float default_value);
  // The rotation of the runtime options' image orientation.
  static sarvell::Rotation rotationFromOptions(const platform::Dictionary& options);

  const platform::Dictionary& detectorOptions() const { return detector_options_; }
  const std::shared_ptr<TESSELOx_VNTLogger>& logger() const { return logger_; }

  // Faces of a bitmap (still image), a camera sample or a pixel buffer
  // (camera frames; other pixel formats than '420f', '420v' and 'BGRA' are
  // converted to a bitmap and run as still images).
  std::optional<TESSELOx_VNTFaceFeatureArray> featuresInImage(
      const CGImage& image, const platform::Dictionary& options, std::string* failure = nullptr);
  std::optional<TESSELOx_VNTFaceFeatureArray> featuresInBuffer(
      const CMSampleBuffer& sample_buffer, const platform::Dictionary& options,
      std::string* failure = nullptr);
  std::optional<TESSELOx_VNTFaceFeatureArray> featuresInPixelBuffer(
      const CVPixelBuffer& pixel_buffer, const platform::Dictionary& options,
      std::string* failure = nullptr);
  // The common core: `bytes` hold width x height packed pixels of
  // `color_space` (which must be as many bytes as that needs).
  std::optional<TESSELOx_VNTFaceFeatureArray> featuresInBuffer(
      const uint8_t* bytes, double width, double height, int color_model,
      const platform::Dictionary& runtime_options, absl::Time start_date, bool from_image,
      sarvell::ColorSpace color_space, std::string* failure = nullptr);

  // The feature of one engine face, as the detector's options ask.
  std::shared_ptr<TESSELOx_VNTFaceFeature> faceFeatureFromFace(
      const human_sensing::Face& face) const;

 private:
  TESSELOx_VNTFaceDetector() = default;

  platform::Dictionary detector_options_;
  std::shared_ptr<TESSELOx_VNTLogger> logger_;
  std::mutex engine_mutex_;
  std::unique_ptr<sarvell::FaceDetector> face_detector_;
};

#endif  // API_VNT_FACE_DETECTOR_H_
