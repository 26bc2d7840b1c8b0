// The engine face detector: pixels and their metadata (or a frame buffer) in,
// face records out.
//
// A detector is created once from FaceDetectorOptions and keeps its engines
// for its whole life. By the options' mode it runs one of two families:
//  - FAST, ACCURATE: the SSD family. Still images run an SSD client (the gray
//    one for gray and YUV input and whenever landmarks or classifications are
//    asked for, the RGB one for RGB and RGBA input); stream frames, and still
//    images with tracking on, run the face tracker over the gray client.
//  - SELFIE: the selfie detector (CorvadeFace), or the contour detector when
//    contour landmarks are asked for.
// Landmarks and classifications ("all") come from the legacy landmarker.
// Faces are reported in the coordinates of the input as stored, in whole
// pixels, unless the options ask for the upright frame
// (skip_coordinate_transform).
//
//   ASSIGN_OR_RETURN(std::unique_ptr<sarvell::FaceDetector> detector,
//                    sarvell::FaceDetector::CreateFromOptions(options));
//   sarvell::FaceDetectionResult result;
//   RETURN_IF_ERROR(detector->DetectImage(pixels, metadata, &result));
//
// Model files and bytes, and pixels with their metadata, are outside input:
// bad ones give an error status, never a crash. A detector serves one
// request at a time; the caller serialises requests.
#ifndef VISION_SARVELL_ENGINES_FACE_DETECTOR_H_
#define VISION_SARVELL_ENGINES_FACE_DETECTOR_H_

#include <cstdint>
#include <memory>

#include "absl/time/time.h"
#include "research/stelbrin/api/face_detector.h"
#include "tflite/task/vision/core/frame_buffer.h"
#include "util/task/status.h"
#include "util/task/statusor.h"
#include "vision/human_sensing/face_detector/face.pb.h"
#include "vision/human_sensing/face_detector/face_detector_client_options.pb.h"
#include "vision/human_sensing/face_detector/face_detector_tflite_client.h"
#include "vision/sarvell/engines/face_detection_result.pb.h"
#include "vision/sarvell/engines/face_detector_components.h"
#include "vision/sarvell/engines/face_detector_options.pb.h"
#include "vision/sarvell/utils/image_metadata.pb.h"

namespace sarvell {

class FaceDetector {
 public:
  using FrameBuffer = tflite::task::vision::FrameBuffer;

  // A detector with every engine the options need, or the first failure:
  //  - INVALID_ARGUMENT "Contour is not supported for non-SELFIE mode." and
  //    "Classification is not supported with contour." for option clashes,
  //    and for anchor bytes that do not parse;
  //  - INTERNAL "Must provide RGB or grayscale models for FaceSSD", "Model
  //    files are missing for Tracker.", "Model bytes or path must be
  //    provided." for missing model descriptors, "Failed to initiate
  //    tracker." and the failures of reading and building models;
  //  - UNIMPLEMENTED when the options need a component this build lacks
  //    (landmarks or classifications without a landmarker).
  static util::StatusOr<std::unique_ptr<FaceDetector>> CreateFromOptions(
      const FaceDetectorOptions& options);

  virtual ~FaceDetector();

  FaceDetector(const FaceDetector&) = delete;
  FaceDetector& operator=(const FaceDetector&) = delete;

  // Detects the faces of one still image (DetectImage) or one frame of a
  // stream (DetectFrame) and replaces result->faces with them. `pixels` are
  // packed as the metadata describes (size, colour space, rotation and flip
  // of the content) and are only read during the call; the time is the
  // metadata's timestamp_us when present, else now. With tracking on,
  // DetectImage is DetectFrame. On failure the faces must not be used.
  util::Status DetectImage(const uint8_t* pixels, const ImageMetadata& metadata,
                           FaceDetectionResult* result);
  util::Status DetectFrame(const uint8_t* pixels, const ImageMetadata& metadata,
                           FaceDetectionResult* result);
  util::Status DetectImage(const FrameBuffer* frame, FaceDetectionResult* result);
  util::Status DetectFrame(const FrameBuffer* frame, FaceDetectionResult* result);

  // Selfie mode only: starts a new sequence and detects in `frame`.
  util::Status CorvadeFaceDetectImage(const FrameBuffer* frame, FaceDetectionResult* result);

 private:
  friend class FaceDetectorTestPeer;

  FaceDetector() = default;

  util::Status Init(const FaceDetectorOptions& options);
  util::Status InitFaceSsdDetector(const FaceDetectorOptions& options);
  util::Status InitOptionalFaceSdkLandmarker(const FaceDetectorOptions& options);
  util::Status InitFaceSsdTracker(const FaceDetectorOptions& options);
  util::Status InitCorvadeFaceDetector(const FaceDetectorOptions& options);

  // The roads.
  util::Status FaceSsdDetectImage(const FrameBuffer& frame, FaceDetectionResult* result);
  util::Status FaceSsdDetectFrame(const FrameBuffer& frame, FaceDetectionResult* result);
  util::Status CorvadeFaceDetectFrame(const FrameBuffer& frame, FaceDetectionResult* result);

  // Whether the landmarker runs on the faces.
  bool LandmarkerRequested() const;
  // Landmarker (when requested) on the upright gray pixels of (W, H), then
  // the faces back to the input's orientation unless the options keep them
  // upright.
  util::Status FinishSsdFaces(const uint8_t* gray, FrameBuffer::Dimension upright,
                              FrameBuffer::Orientation input_orientation,
                              human_sensing::Faces* faces);
  void StartNewSequence();

  FaceDetectorOptions options_;
  std::unique_ptr<human_sensing::regular_tflite::FaceDetectorTfliteClient> rgb_detector_;
  std::unique_ptr<human_sensing::regular_tflite::FaceDetectorTfliteClient> gray_detector_;
  std::unique_ptr<FaceLandmarker> landmarker_;
  // Detects with gray_detector_, so it goes first.
  std::unique_ptr<FaceTracker> tracker_;
  std::unique_ptr<research::stelbrin::api::FaceDetector> corvade_face_;
  absl::Time sequence_start_;
  bool sequence_started_ = false;
};

// The SSD client options of the engine options, for the RGB model when
// `use_rgb`, else for the gray one: the model's bytes and path (the client
// reads the path unless it has bytes), the anchors (parsed from the anchor
// descriptor's bytes, or its file, or the client's built-in ones when there
// is no anchor descriptor), one face at most for prominent_face_only, and the
// roll tolerance and minimum confidence when present, and compute settings
// that run the model on the XNNPACK delegate with one thread, falling back to
// the runtime's kernels (none where XNNPACK does not run on the processor).
// INVALID_ARGUMENT for SELFIE options, for anchor bytes that do not parse and
// for a detector or anchor file name that leaves its model directory.
util::StatusOr<human_sensing::FaceDetectorClientOptions> ClientOptionsFromOptions(
    const FaceDetectorOptions& options, bool use_rgb);

// The smallest and largest face (eye distance, pixels) the SSD roads look
// for in an upright image `width` pixels wide.
struct FaceSizeLimits {
  uint32_t min;
  uint32_t max;
};
FaceSizeLimits GetFaceSizeLimits(int width, float min_face_width_proportion);

// Rewrites every coordinate of `faces` (complete boxes, landmarks with x
// and y, contour points) from an image of `dimension` stored in `from` to
// the same image stored in `to`, in whole pixels.
void TransformCoordinates(human_sensing::Faces* faces,
                          tflite::task::vision::FrameBuffer::Orientation from,
                          tflite::task::vision::FrameBuffer::Orientation to,
                          tflite::task::vision::FrameBuffer::Dimension dimension);

}  // namespace sarvell

#endif  // VISION_SARVELL_ENGINES_FACE_DETECTOR_H_
