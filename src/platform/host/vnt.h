// The host framework's mobile-vision base: the detector and feature base
// classes, the detector option keys, the utility that finds resource
// directories and turns images and pixel buffers into packed pixels, and the
// event logger of detectors.
#ifndef PLATFORM_HOST_VNT_H_
#define PLATFORM_HOST_VNT_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "absl/time/time.h"
#include "platform/foundation/foundation.h"
#include "platform/media/core_graphics.h"
#include "platform/media/core_video.h"

class TESSELOx_VNTDetector : public platform::Object {};

class TESSELOx_VNTFeature : public platform::Object {
 public:
  // One of the feature type constants.
  virtual std::string type() const = 0;
  virtual CGRect bounds() const = 0;
};

extern const char TESSELOx_VNTFeatureTypeFace[];

// Detector option keys.
extern const char TESSELOx_VNTDetectorFaceMode[];
extern const char TESSELOx_VNTDetectorFaceLandmarkType[];
extern const char TESSELOx_VNTDetectorFaceClassificationType[];
extern const char TESSELOx_VNTDetectorFaceMinSize[];
extern const char TESSELOx_VNTDetectorFaceTrackingEnabled[];
extern const char TESSELOx_VNTDetectorImageOrientation[];

class TESSELOx_VNTUtility {
 public:
  // The directories of the resource bundle `bundle_name`, best first: the
  // one set in code, else the one the environment variable named after the
  // bundle in upper snake case gives ("VantorFaceDetectorResources" →
  // VANTOR_FACE_DETECTOR_RESOURCES), else none.
  static std::vector<std::string> resourceSearchPaths(const std::string& bundle_name);
  // Sets (or, with an empty directory, clears) the directory of a bundle.
  static void setResourceDirectory(const std::string& bundle_name, const std::string& directory);
  // The environment variable of a bundle.
  static std::string resourceEnvironmentVariable(const std::string& bundle_name);

  // Whether EXIF orientation `orientation` is mirrored (2, 4, 5, 7).
  static bool isHorizontallyFlipped(int orientation);

  // Packed pixels of an image as stored (`orientation` 1; any other gives
  // nothing), with its width and height: RGB (or RGBA when the alpha channel
  // is kept), or 8-bit gray (luma 0.299 R + 0.587 G + 0.114 B, rounded).
  // Empty on failure.
  static std::vector<uint8_t> rgbPixelDataFromImage(const CGImage& image, int orientation,
                                                    int* width, int* height,
                                                    bool remove_alpha_channel);
  static std::vector<uint8_t> grayPixelData(const CGImage& image, int orientation, int* width,
                                            int* height);
  // The luma plane of a '420f' or '420v' buffer, packed.
  static std::vector<uint8_t> grayPixelDataFromYCbCr(const CVPixelBuffer& pixel_buffer);
  // A '420f' or '420v' buffer as packed RGBA (BT.601 in the buffer's range).
  static std::vector<uint8_t> pixelBufferYCbCrTo32RGBA(const CVPixelBuffer& pixel_buffer);
  // A 'BGRA' buffer as packed RGBA.
  static std::vector<uint8_t> pixelBuffer32BGRATo32RGBA(const CVPixelBuffer& pixel_buffer);
  // Any supported buffer as an RGBA image; null for other formats.
  static std::shared_ptr<CGImage> pixelBufferTo32RGBA(const CVPixelBuffer& pixel_buffer);
};

// One event of a detector's event logger.
struct TESSELOx_VNTLogEvent {
  enum class Kind { kInitialization, kImageAnalysis };
  Kind kind = Kind::kInitialization;
  std::string error_message;
  // Initialisation.
  double initialize_time_ms = 0;
  platform::Dictionary options;
  // Image analysis.
  CGSize image_size;
  int color_space_model = 0;
  absl::Time start;
  absl::Time end;
  uint64_t result_count = 0;
  bool skipped = false;
  CGRect face_rect;
};

// Logs detector events to the process-wide observer (none by default).
class TESSELOx_VNTLogger {
 public:
  using Observer = std::function<void(const TESSELOx_VNTLogEvent& event)>;
  // Returns the previous observer.
  static Observer SetObserver(Observer observer);

  void logFaceInitializationEventWithInitializeTime(double initialize_time_ms,
                                                    const std::string& error_message,
                                                    const platform::Dictionary& options);
  void logFaceImageAnalysisEvent(CGSize image_size, int color_space_model,
                                 absl::Time analysis_start, absl::Time analysis_end,
                                 uint64_t result_count, const std::string& error_message,
                                 bool skipped, CGRect face_rect);
};

#endif  // PLATFORM_HOST_VNT_H_
