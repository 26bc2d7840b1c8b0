/*
 * Backs the VNT layer with four parts: option key strings whose values equal their own names, a
 * resource directory lookup per bundle, pixel conversions into packed bytes, and an event logger.
 * Lookup tries a directory set in code first, then an environment variable derived from the bundle
 * name. The converters turn bitmaps and pixel buffers into RGB, RGBA or gray bytes. They share
 * helpers for luma, clamping, the YCbCr format check and pixel counts, and pixelBufferTo32RGBA
 * picks the specific converter by pixel format. The logger fills one event per call and passes it
 * to a single process-wide observer.
 */
#include "platform/host/vnt.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

const char TESSELOx_VNTFeatureTypeFace[] = "VNTFeatureTypeFace";

const char TESSELOx_VNTDetectorFaceMode[] = "VNTDetectorFaceMode";
const char TESSELOx_VNTDetectorFaceLandmarkType[] = "VNTDetectorFaceLandmarkType";
const char TESSELOx_VNTDetectorFaceClassificationType[] = "VNTDetectorFaceClassificationType";
const char TESSELOx_VNTDetectorFaceMinSize[] = "VNTDetectorFaceMinSize";
const char TESSELOx_VNTDetectorFaceTrackingEnabled[] = "VNTDetectorFaceTrackingEnabled";
const char TESSELOx_VNTDetectorImageOrientation[] = "VNTDetectorImageOrientation";

// ---- Resources ----

namespace {

// Directories set from code, keyed by bundle name; the mutex guards the map.
struct ResourceDirectories {
  std::mutex mutex;
  std::map<std::string, std::string> by_bundle;
};

ResourceDirectories& Resources() {
  // Allocated once and never freed, so it stays usable even from calls made during static
  // destruction.
  static ResourceDirectories* const resources = new ResourceDirectories();
  return *resources;
}

}  // namespace

// Example: "FaceDetector" gives "FACE_DETECTOR", because 'D' follows lowercase 'e'. "HTTPServer"
// gives "HTTPSERVER", because capitals after capitals get no underscore. "v2Model" gives
// "V2_MODEL", and any other non-alphanumeric character becomes '_'.
std::string TESSELOx_VNTUtility::resourceEnvironmentVariable(const std::string& bundle_name) {
  std::string name;
  for (size_t i = 0; i < bundle_name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bundle_name[i]);
    if (std::isupper(c) && i > 0 &&
        (std::islower(static_cast<unsigned char>(bundle_name[i - 1])) ||
         std::isdigit(static_cast<unsigned char>(bundle_name[i - 1])))) {
      name.push_back('_');
    }
    name.push_back(std::isalnum(c) ? static_cast<char>(std::toupper(c)) : '_');
  }
  return name;
}

// Returns at most one path. The lock is held only inside this block, so the environment lookup
// runs unlocked.
std::vector<std::string> TESSELOx_VNTUtility::resourceSearchPaths(const std::string& bundle_name) {
  {
    ResourceDirectories& resources = Resources();
    std::lock_guard<std::mutex> lock(resources.mutex);
    const auto found = resources.by_bundle.find(bundle_name);
    if (found != resources.by_bundle.end()) return {found->second};
  }
  const char* directory = std::getenv(resourceEnvironmentVariable(bundle_name).c_str());
  // An empty variable counts as unset.
  if (directory != nullptr && directory[0] != '\0') return {directory};
  return {};
}

void TESSELOx_VNTUtility::setResourceDirectory(const std::string& bundle_name,
                                               const std::string& directory) {
  ResourceDirectories& resources = Resources();
  std::lock_guard<std::mutex> lock(resources.mutex);
  // Erasing, rather than storing an empty string, lets the environment variable apply again.
  if (directory.empty()) {
    resources.by_bundle.erase(bundle_name);
  } else {
    resources.by_bundle[bundle_name] = directory;
  }
}

bool TESSELOx_VNTUtility::isHorizontallyFlipped(int orientation) {
  return orientation == 2 || orientation == 4 || orientation == 5 || orientation == 7;
}

// ---- Pixels ----

namespace {

// Uses the 0.299/0.587/0.114 weights scaled by 1000; the +500 rounds to nearest. At most 1000 *
// 255 + 500, which fits in int.
uint8_t Luma(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint8_t>((299 * r + 587 * g + 114 * b + 500) / 1000);
}

// Clamping before rounding maps negatives to 0 and overshoots to 255.
uint8_t ClampToByte(float value) {
  return static_cast<uint8_t>(std::lround(std::min(255.0f, std::max(0.0f, value))));
}

bool IsYCbCr(const CVPixelBuffer& buffer) {
  return buffer.pixelFormatType() == kCVPixelFormatType_420YpCbCr8BiPlanarFullRange ||
         buffer.pixelFormatType() == kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange;
}

// Widening before multiplying keeps large dimensions from overflowing int.
size_t PixelCount(int width, int height) {
  return static_cast<size_t>(width) * static_cast<size_t>(height);
}

}  // namespace

std::vector<uint8_t> TESSELOx_VNTUtility::rgbPixelDataFromImage(const CGImage& image,
                                                                int orientation, int* width,
                                                                int* height,
                                                                bool remove_alpha_channel) {
  // Any rotated or mirrored orientation returns empty and leaves *width and *height untouched.
  if (orientation != 1) return {};
  const int channels = remove_alpha_channel ? 3 : 4;
  const size_t count = PixelCount(image.width(), image.height());
  std::vector<uint8_t> out(count * channels);
  const uint8_t* in = image.pixels();
  // RGB images are read as 4 bytes per pixel in tightly packed rows, while any other model is read
  // as one gray byte per pixel.
  const bool rgba = image.colorSpaceModel() == kCGColorSpaceModelRGB;
  for (size_t i = 0; i < count; ++i) {
    for (int c = 0; c < channels; ++c) {
      // A gray source copies its byte into R, G and B, and alpha becomes 255 when kept.
      out[i * channels + c] = rgba ? in[i * 4 + c] : (c == 3 ? 255 : in[i]);
    }
  }
  *width = image.width();
  *height = image.height();
  return out;
}

std::vector<uint8_t> TESSELOx_VNTUtility::grayPixelData(const CGImage& image, int orientation,
                                                        int* width, int* height) {
  if (orientation != 1) return {};
  const size_t count = PixelCount(image.width(), image.height());
  std::vector<uint8_t> out(count);
  const uint8_t* in = image.pixels();
  // RGB input is weighted per pixel; any other color model is taken as already gray.
  if (image.colorSpaceModel() == kCGColorSpaceModelRGB) {
    for (size_t i = 0; i < count; ++i) out[i] = Luma(in[4 * i], in[4 * i + 1], in[4 * i + 2]);
  } else {
    std::copy(in, in + count, out.begin());
  }
  *width = image.width();
  *height = image.height();
  return out;
}

std::vector<uint8_t> TESSELOx_VNTUtility::grayPixelDataFromYCbCr(const CVPixelBuffer& buffer) {
  if (!IsYCbCr(buffer)) return {};
  const int width = buffer.width(), height = buffer.height();
  std::vector<uint8_t> out(PixelCount(width, height));
  for (int y = 0; y < height; ++y) {
    // Steps rows by bytesPerRowOfPlane, so row padding is skipped; only the Y plane is read and
    // chroma is ignored.
    const uint8_t* row = buffer.baseAddressOfPlane(0) + y * buffer.bytesPerRowOfPlane(0);
    std::copy(row, row + width, out.begin() + static_cast<size_t>(y) * width);
  }
  return out;
}

std::vector<uint8_t> TESSELOx_VNTUtility::pixelBufferYCbCrTo32RGBA(const CVPixelBuffer& buffer) {
  if (!IsYCbCr(buffer)) return {};
  const bool full_range =
      buffer.pixelFormatType() == kCVPixelFormatType_420YpCbCr8BiPlanarFullRange;
  // Video range maps Y 16..235 and chroma 16..240 to full scale. Example: Y 126 gives (126 - 16) *
  // 255 / 219 ≈ 128.
  const float luma_scale = full_range ? 1.0f : 255.0f / 219.0f;
  const float luma_offset = full_range ? 0.0f : 16.0f;
  const float chroma_scale = full_range ? 1.0f : 255.0f / 224.0f;
  const int width = buffer.width(), height = buffer.height();
  std::vector<uint8_t> out(PixelCount(width, height) * 4);
  for (int y = 0; y < height; ++y) {
    const uint8_t* luma = buffer.baseAddressOfPlane(0) + y * buffer.bytesPerRowOfPlane(0);
    // Chroma is subsampled 2 x 2: each chroma row serves two luma rows.
    const uint8_t* chroma = buffer.baseAddressOfPlane(1) + (y / 2) * buffer.bytesPerRowOfPlane(1);
    uint8_t* rgba = out.data() + static_cast<size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x) {
      const float l = (luma[x] - luma_offset) * luma_scale;
      // Interleaved Cb, Cr pairs; x / 2 picks the pair shared by two neighboring pixels.
      const float cb = (chroma[2 * (x / 2)] - 128.0f) * chroma_scale;
      const float cr = (chroma[2 * (x / 2) + 1] - 128.0f) * chroma_scale;
      // BT.601 coefficients. For full-range red (Y 76, Cb 85, Cr 255): r = 76 + 1.402 * 127 ≈ 254.
      rgba[4 * x] = ClampToByte(l + 1.402f * cr);
      rgba[4 * x + 1] = ClampToByte(l - 0.344136f * cb - 0.714136f * cr);
      rgba[4 * x + 2] = ClampToByte(l + 1.772f * cb);
      rgba[4 * x + 3] = 255;
    }
  }
  return out;
}

std::vector<uint8_t> TESSELOx_VNTUtility::pixelBuffer32BGRATo32RGBA(const CVPixelBuffer& buffer) {
  if (buffer.pixelFormatType() != kCVPixelFormatType_32BGRA) return {};
  const int width = buffer.width(), height = buffer.height();
  std::vector<uint8_t> out(PixelCount(width, height) * 4);
  for (int y = 0; y < height; ++y) {
    // Rows are stepped by bytesPerRow so padding is skipped; the output is tightly packed.
    const uint8_t* bgra = buffer.baseAddress() + y * buffer.bytesPerRow();
    uint8_t* rgba = out.data() + static_cast<size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x) {
      rgba[4 * x] = bgra[4 * x + 2];
      rgba[4 * x + 1] = bgra[4 * x + 1];
      rgba[4 * x + 2] = bgra[4 * x];
      // Alpha is copied as is, not forced to 255.
      rgba[4 * x + 3] = bgra[4 * x + 3];
    }
  }
  return out;
}

std::shared_ptr<CGImage> TESSELOx_VNTUtility::pixelBufferTo32RGBA(const CVPixelBuffer& buffer) {
  const int width = buffer.width(), height = buffer.height();
  std::vector<uint8_t> rgba;
  const OSType format = buffer.pixelFormatType();
  if (IsYCbCr(buffer)) {
    // The format is already checked, so the converters called here never return empty.
    rgba = pixelBufferYCbCrTo32RGBA(buffer);
  } else if (format == kCVPixelFormatType_32BGRA) {
    rgba = pixelBuffer32BGRATo32RGBA(buffer);
  } else if (format == kCVPixelFormatType_32RGBA || format == kCVPixelFormatType_OneComponent8) {
    const int channels = format == kCVPixelFormatType_32RGBA ? 4 : 1;
    rgba.resize(PixelCount(width, height) * 4);
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = buffer.baseAddress() + y * buffer.bytesPerRow();
      uint8_t* out = rgba.data() + static_cast<size_t>(y) * width * 4;
      for (int x = 0; x < width; ++x) {
        for (int c = 0; c < 4; ++c) {
          // A single-channel source is replicated into R, G and B, with alpha 255.
          out[4 * x + c] = channels == 4 ? row[4 * x + c] : (c == 3 ? 255 : row[x]);
        }
      }
    }
  } else {
    // Unsupported formats give null rather than an empty image.
    return nullptr;
  }
  return CGImage::CreateRGBA(width, height, std::move(rgba));
}

// ---- Event logger ----

namespace {

platform::Hook<TESSELOx_VNTLogger::Observer>& CurrentObserver() {
  // Never freed, like the resource map, so the observer stays reachable for the life of the
  // process.
  static auto* const observer = new platform::Hook<TESSELOx_VNTLogger::Observer>();
  return *observer;
}

void Notify(const TESSELOx_VNTLogEvent& event) {
  // Calls a local copy of the observer, and only when one is set.
  const TESSELOx_VNTLogger::Observer observer = CurrentObserver().Get();
  if (observer) observer(event);
}

}  // namespace

// Returns the previous observer so a caller can restore it.
TESSELOx_VNTLogger::Observer TESSELOx_VNTLogger::SetObserver(Observer observer) {
  return CurrentObserver().Set(std::move(observer));
}

void TESSELOx_VNTLogger::logFaceInitializationEventWithInitializeTime(
    double initialize_time_ms, const std::string& error_message,
    const platform::Dictionary& options) {
  // Fields that this kind of event does not use keep their defaults.
  TESSELOx_VNTLogEvent event;
  event.kind = TESSELOx_VNTLogEvent::Kind::kInitialization;
  event.initialize_time_ms = initialize_time_ms;
  event.error_message = error_message;
  event.options = options;
  Notify(event);
}

void TESSELOx_VNTLogger::logFaceImageAnalysisEvent(CGSize image_size, int color_space_model,
                                                   absl::Time analysis_start,
                                                   absl::Time analysis_end, uint64_t result_count,
                                                   const std::string& error_message, bool skipped,
                                                   CGRect face_rect) {
  // Start and end are passed through as given; no duration is computed here.
  TESSELOx_VNTLogEvent event;
  event.kind = TESSELOx_VNTLogEvent::Kind::kImageAnalysis;
  event.image_size = image_size;
  event.color_space_model = color_space_model;
  event.start = analysis_start;
  event.end = analysis_end;
  event.result_count = result_count;
  event.error_message = error_message;
  event.skipped = skipped;
  event.face_rect = face_rect;
  Notify(event);
}
