/*
 * Finds faces in frame buffers along one of two paths chosen at Init. The SSD path uses an RGB and
 * a grayscale TFLite client for still images and a tracker built on the grayscale client for
 * frames. The SELFIE path uses a single component that also yields contour sets, which become
 * contour extensions and keypoint landmarks. Each path first packs the pixels into the layout its
 * engine reads, usually upright and tightly packed, and may run an optional landmarker on upright
 * grayscale pixels. It then re-orients boxes, landmarks and markers between upright and input
 * coordinates, depending on skip_coordinate_transform. Selfie and contour model bytes are read
 * once into a store that lives for the whole process, because the selfie components keep reading
 * them.
 */
#include "vision/sarvell/engines/face_detector.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "absl/strings/str_cat.h"
#include "absl/time/clock.h"
#include "absl/types/optional.h"
#include "absl/types/span.h"
#include "base/time/walltime.h"
#include "intelligence/mobile_acceleration/support_library/acceleration.pb.h"
#include "tflite/allocation.h"
#include "tflite/delegates/xnnpack/xnnpack_delegate.h"
#include "tflite/task/vision/utils/frame_buffer_common_utils.h"
#include "util/task/status_macros.h"
#include "vision/sarvell/engines/face_detector_model_resolver.h"
#include "vision/sarvell/utils/file_helpers.h"
#include "vision/sarvell/utils/frame_buffer_utils.h"
#include "vision/sarvell/utils/image_utils.h"

namespace sarvell {
namespace {

using ::human_sensing::Face;
using ::human_sensing::FaceDetectorClientOptions;
using ::human_sensing::Faces;
using ::human_sensing::regular_tflite::FaceDetectorTfliteClient;
using ::tflite::task::vision::FrameBuffer;
using Orientation = FrameBuffer::Orientation;
using Format = FrameBuffer::Format;
using Dimension = FrameBuffer::Dimension;

// ---- Pixels in the layout a detector reads ----

int BytesPerPixel(Format format) {
  // Any format other than RGBA or RGB counts as one byte per pixel; this file only asks for GRAY
  // among those.
  switch (format) {
    case Format::kRGBA:
      return 4;
    case Format::kRGB:
      return 3;
    default:
      return 1;
  }
}

// Packed pixels of a frame in a chosen size, format and orientation: the
// input's own plane when it already is exactly that, else a converted copy
// that `storage` owns.
struct PackedPixels {
  // Points either into the input's own plane, in which case it is valid only while the input
  // lives, or into storage.
  const uint8_t* pixels = nullptr;
  std::unique_ptr<uint8_t[]> storage;
};

util::StatusOr<PackedPixels> GetPackedPixels(const FrameBuffer& input, Dimension dimension,
                                             Format format, Orientation orientation) {
  // Without a copy, the input must match the target exactly and its rows must be tightly packed.
  // For example, a 640-wide RGB frame needs a pixel stride of 3 and a row stride of 1920. The row
  // size is computed in 64 bits so that width times bytes per pixel cannot overflow.
  PackedPixels packed;
  const FrameBuffer::Plane plane = input.plane(0);
  const int bytes_per_pixel = BytesPerPixel(format);
  if (input.dimension() == dimension && input.format() == format &&
      input.orientation() == orientation && input.plane_count() == 1 &&
      plane.buffer != nullptr && plane.stride.pixel_stride_bytes == bytes_per_pixel &&
      int64_t{plane.stride.row_stride_bytes} == int64_t{dimension.width} * bytes_per_pixel) {
    packed.pixels = plane.buffer;
    return packed;
  }
  // The target has no planes and only describes the wanted size, format and orientation.
  // PreprocessFrameBuffer puts the converted bytes into packed.storage, so they outlive the
  // converted frame that goes out of scope at return.
  const FrameBuffer target({}, dimension, format, orientation, absl::Now());
  ASSIGN_OR_RETURN(std::unique_ptr<FrameBuffer> converted,
                   PreprocessFrameBuffer(input, target, absl::nullopt, &packed.storage));
  packed.pixels = converted->plane(0).buffer;
  return packed;
}

// The input's size once upright.
Dimension UprightDimension(const FrameBuffer& frame) {
  // For example, a 640 x 480 frame whose orientation needs a dimension swap to be upright gives
  // 480 x 640.
  Dimension dimension = frame.dimension();
  if (tflite::task::vision::RequireDimensionSwap(frame.orientation(), Orientation::kTopLeft)) {
    dimension.Swap();
  }
  return dimension;
}

// Takes a void pointer so that both raw pixel pointers and frame buffer pointers can be checked.
util::Status CheckRequest(const void* input, const FaceDetectionResult* result) {
  if (input == nullptr) return util::InvalidArgumentError("The input image must not be null.");
  if (result == nullptr) return util::InvalidArgumentError("The result must not be null.");
  return util::OkStatus();
}

// ---- Whole pixels ----

// trunc(value) as an int, NaN as 0 and values far outside any image clamped,
// so that detector output cannot overflow the arithmetic of re-orientation.
int32_t TruncToPixel(float value) {
  constexpr float kLimit = 1 << 30;
  // A NaN is the only value not equal to itself.
  if (!(value == value)) return 0;
  if (value >= kLimit) return 1 << 30;
  if (value <= -kLimit) return -(1 << 30);
  // The conversion truncates toward zero, so 3.7 gives 3 and -3.7 gives -3.
  return static_cast<int32_t>(value);
}

// Re-orients the pixel (x, y) as a 1 x 1 box; z is left alone.
template <typename Point>
void TransformPoint(Point* point, Orientation from, Orientation to, Dimension dimension) {
  // Treating the point as a 1 x 1 box lets the pixel mapping of OrientBoundingBox apply to it. Any
  // fraction of the input coordinates is lost, because the result is the moved box's integer
  // origin.
  BoundingBox box;
  box.set_origin_x(TruncToPixel(point->x()));
  box.set_origin_y(TruncToPixel(point->y()));
  box.set_width(1);
  box.set_height(1);
  const BoundingBox moved = tflite::task::vision::OrientBoundingBox(box, from, to, dimension);
  point->set_x(static_cast<float>(moved.origin_x()));
  point->set_y(static_cast<float>(moved.origin_y()));
}

// ---- Selfie model bytes, kept for the process ----

using ModelResolver = void (*)(const ModelDescriptor&, const ModelLoader&, std::string*,
                               std::string*);

// The file a descriptor without bytes of its own names.
std::string ResolvedPath(const ModelDescriptor& descriptor, ModelResolver resolve) {
  // Only the path output of the resolver is used; its bytes output is thrown away, and the loader
  // is default-constructed.
  std::string path;
  std::string unused;
  resolve(descriptor, ModelLoader(), &unused, &path);
  return path;
}

// How an error names the model of a descriptor: its file, or its bytes.
std::string ModelName(const ModelDescriptor& descriptor, ModelResolver resolve) {
  // A descriptor with non-empty bytes is named "the given bytes"; otherwise it is named by its
  // resolved path.
  return descriptor.model_bytes().empty() ? ResolvedPath(descriptor, resolve)
                                          : std::string("the given bytes");
}

// Model bytes by resolved path, and model bytes given in options, each kept
// once until the process ends: the selfie detectors read them for as long
// as they live.
class ModelContentStore {
 public:
  static ModelContentStore& Get() {
    // The store is allocated on the heap and never deleted, so spans into it stay valid to the
    // very end of the process. Initialization of a function-local static happens only once, even
    // when several threads call at the same time.
    static ModelContentStore* const store = new ModelContentStore();
    return *store;
  }

  // The bytes `resolve` names: the descriptor's own (when not empty) or the
  // file at the resolved path, read on first use. A read that fails is
  // INTERNAL naming the file; nothing is kept, so a later call tries again.
  util::StatusOr<absl::Span<const char>> Content(const ModelDescriptor& descriptor,
                                                 ModelResolver resolve) {
    // One mutex guards both containers, and the file is read while it is held, so concurrent first
    // uses of one path read the file only once.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!descriptor.model_bytes().empty()) {
      // The set stores each distinct byte string once, so equal bytes from different descriptors
      // share one copy. Set elements never move, so spans handed out earlier stay valid after
      // later inserts.
      const std::string& bytes = *given_.insert(descriptor.model_bytes()).first;
      return absl::Span<const char>(bytes);
    }
    const std::string path = ResolvedPath(descriptor, resolve);
    auto found = files_.find(path);
    if (found == files_.end()) {
      // The read is capped at tflite::kMaxModelFileBytes, and its error message is carried into
      // the INTERNAL status.
      util::StatusOr<std::string> read = ReadFileToString(path, tflite::kMaxModelFileBytes);
      if (!read.ok()) {
        return util::InternalError(
            absl::StrCat("Failed to read the model: ", read.status().message()));
      }
      // Map values do not move when other entries are added, so the returned span stays valid.
      found = files_.emplace(path, std::move(read).value()).first;
    }
    return absl::Span<const char>(found->second);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> files_;
  std::set<std::string> given_;
};

util::StatusOr<absl::Span<const char>> GetSelfieModelContent(const ModelDescriptor& descriptor) {
  // Both model kinds share one store and differ only in the resolver that turns a descriptor into
  // a path.
  return ModelContentStore::Get().Content(descriptor, &ResolveSelfieModel);
}

util::StatusOr<absl::Span<const char>> GetContourModelContent(
    const ModelDescriptor& descriptor) {
  return ModelContentStore::Get().Content(descriptor, &ResolveContourModel);
}

// Landmark types of the single-keypoint contour sets 16 to 21.
constexpr Face::Landmark::Type kKeypointSetTypes[] = {
    Face::Landmark::LEFT_EYE,   Face::Landmark::RIGHT_EYE,        Face::Landmark::NOSE_TIP,
    Face::Landmark::MOUTH_CENTER, Face::Landmark::LEFT_EAR_TRAGION,
    Face::Landmark::RIGHT_EAR_TRAGION};
// Set indices 16 to 21 map to kKeypointSetTypes[index - 16]: 16 is LEFT_EYE and 21 is
// RIGHT_EAR_TRAGION. Set indices 1 to 15 are the contour types.
constexpr int kFirstKeypointSet = 16;
constexpr int kLastKeypointSet = 21;
constexpr int kLastContourType = 15;

// ---- Options ----

// Whether XNNPACK runs on this processor: a delegate can be made.
bool XnnpackDelegateAvailable() {
  // The probe runs once, and its result is cached for all later callers.
  static const bool available = [] {
    const TfLiteXNNPackDelegateOptions options = TfLiteXNNPackDelegateOptionsDefault();
    TfLiteDelegate* delegate = TfLiteXNNPackDelegateCreate(&options);
    TfLiteXNNPackDelegateDelete(delegate);
    return delegate != nullptr;
  }();
  return available;
}

// The fastest way the SSD models run here that gives the same faces: the
// XNNPACK delegate on the calling thread (the engines of two detectors run
// side by side, and a thread pool per client gains little against that),
// with the runtime's own kernels where XNNPACK cannot take a model or fails.
void SetDefaultComputeSettings(FaceDetectorClientOptions* client_options) {
  // When no delegate can be made, the compute settings stay unset and the client keeps its own
  // defaults.
  if (!XnnpackDelegateAvailable()) return;
  acceleration::TFLiteSettings* settings =
      client_options->mutable_compute_settings()->mutable_tflite_settings();
  // A single XNNPACK thread, with automatic fallback when compilation or execution fails, lets a
  // model that XNNPACK cannot run still run on the built-in kernels.
  settings->set_delegate(acceleration::XNNPACK);
  settings->mutable_xnnpack_settings()->set_num_threads(1);
  acceleration::FallbackSettings* fallback = settings->mutable_fallback_settings();
  fallback->set_allow_automatic_fallback_on_compilation_error(true);
  fallback->set_allow_automatic_fallback_on_execution_error(true);
}

}  // namespace

util::StatusOr<FaceDetectorClientOptions> ClientOptionsFromOptions(
    const FaceDetectorOptions& options, bool use_rgb) {
  // SSD options are built only for the non-SELFIE modes.
  if (options.mode_type() == SELFIE) {
    return util::InvalidArgumentError("SSD client options do not apply to SELFIE mode.");
  }
  const FaceSsdConfig& config = options.face_ssd_config();
  // Only the detector model of the requested color is checked, plus the anchor model when one is
  // set.
  RETURN_IF_ERROR(
      CheckModelFileName(use_rgb ? config.rgb_detector_model() : config.gray_detector_model()));
  if (config.has_anchor_model()) {
    RETURN_IF_ERROR(CheckModelFileName(config.anchor_model()));
  }
  FaceDetectorClientOptions client_options;
  // The resolver fills either the bytes field or the file field of the client options.
  ResolveSsdDetectorModel(options.face_ssd_config(), use_rgb, options.mode_type(), ModelLoader(),
                          client_options.mutable_model_bytes(),
                          client_options.mutable_model_file());
  if (options.face_ssd_config().has_anchor_model()) {
    const ModelDescriptor& anchors = options.face_ssd_config().anchor_model();
    if (anchors.has_model_bytes()) {
      // Anchor bytes given inline are parsed directly as anchor layers; otherwise only the anchors
      // file path is resolved, with a null bytes output.
      if (!client_options.mutable_anchor_layers()->ParseFromString(anchors.model_bytes())) {
        return util::InvalidArgumentError("The anchor model bytes are not valid anchor layers.");
      }
    } else {
      ResolveSsdAnchorModel(options.face_ssd_config(), ModelLoader(), nullptr,
                            client_options.mutable_anchors_file());
    }
  }
  // A prominent-face-only request caps detections at one. Roll tolerance and minimum confidence
  // are copied only when set, so the client defaults hold otherwise.
  if (options.prominent_face_only()) client_options.set_max_detections(1);
  if (options.has_roll_tolerance()) client_options.set_roll_tolerance(options.roll_tolerance());
  if (options.has_min_confidence()) client_options.set_score_threshold(options.min_confidence());
  SetDefaultComputeSettings(&client_options);
  return client_options;
}

FaceSizeLimits GetFaceSizeLimits(int width, float min_face_width_proportion) {
  // Example: width 640 and proportion 0.1 give 640 × 0.1 × 0.2 = 12.8, which is truncated to a
  // minimum of 12.
  const float min_size = static_cast<float>(width) * min_face_width_proportion * 0.2f;
  FaceSizeLimits limits;
  // The negated comparison also sends NaN to 0, not only zero and negative sizes.
  if (!(min_size > 0)) {
    limits.min = 0;
  } else if (min_size >= 2147483648.0f) {
    limits.min = std::numeric_limits<int32_t>::max();
  } else {
    limits.min = static_cast<uint32_t>(min_size);
  }
  // The maximum is the frame width; a width of zero or less falls back to 1000.
  limits.max = width > 0 ? static_cast<uint32_t>(width) : 1000;
  return limits;
}

void TransformCoordinates(Faces* faces, Orientation from, Orientation to, Dimension dimension) {
  // Boxes are moved only when all four corners are set, and landmarks only when both x and y are
  // set. Contour markers are always moved, and z is never touched.
  for (Face& face : *faces->mutable_face()) {
    if (face.has_bounding_box()) {
      Face::BoundingBox* box = face.mutable_bounding_box();
      if (box->has_x1() && box->has_y1() && box->has_x2() && box->has_y2()) {
        BoundingBox integer_box;
        integer_box.set_origin_x(TruncToPixel(box->x1()));
        integer_box.set_origin_y(TruncToPixel(box->y1()));
        // The size comes from the truncated float difference, not from the difference of truncated
        // corners. For example, x1 = 10.6 and x2 = 20.2 give origin 10 and width 9, so under an
        // identity move x2 comes back as 19.
        integer_box.set_width(TruncToPixel(box->x2() - box->x1()));
        integer_box.set_height(TruncToPixel(box->y2() - box->y1()));
        const BoundingBox moved =
            tflite::task::vision::OrientBoundingBox(integer_box, from, to, dimension);
        box->set_x1(static_cast<float>(moved.origin_x()));
        box->set_y1(static_cast<float>(moved.origin_y()));
        // The corner is rebuilt in 64 bits so that origin plus size cannot overflow int32.
        box->set_x2(static_cast<float>(int64_t{moved.origin_x()} + moved.width()));
        box->set_y2(static_cast<float>(int64_t{moved.origin_y()} + moved.height()));
      }
    }
    for (Face::Landmark& landmark : *face.mutable_landmark()) {
      if (landmark.has_x() && landmark.has_y()) TransformPoint(&landmark, from, to, dimension);
    }
    const int contours = face.ExtensionSize(contour);
    for (int i = 0; i < contours; ++i) {
      for (Contour::Marker& marker : *face.MutableExtension(contour, i)->mutable_marker()) {
        TransformPoint(&marker, from, to, dimension);
      }
    }
  }
}

// ---- Creation ----

FaceDetector::~FaceDetector() {
  // The tracker holds a raw pointer to gray_detector_, so it is released before that detector.
  corvade_face_.reset();
  tracker_.reset();
  landmarker_.reset();
  gray_detector_.reset();
  rgb_detector_.reset();
}

util::StatusOr<std::unique_ptr<FaceDetector>> FaceDetector::CreateFromOptions(
    const FaceDetectorOptions& options) {
  // Any Init error discards the half-built detector.
  std::unique_ptr<FaceDetector> detector(new FaceDetector());
  RETURN_IF_ERROR(detector->Init(options));
  return detector;
}

util::Status FaceDetector::Init(const FaceDetectorOptions& options) {
  // Options are stored first, because LandmarkerRequested reads options_ during the init steps
  // below.
  options_ = options;
  // Contours exist only in SELFIE mode, and contours cannot be combined with classification.
  if (options.landmark_type() == CONTOUR_LANDMARKS && options.mode_type() != SELFIE) {
    return util::InvalidArgumentError("Contour is not supported for non-SELFIE mode.");
  }
  if (options.landmark_type() == CONTOUR_LANDMARKS &&
      options.classification_type() == ALL_CLASSIFICATIONS) {
    return util::InvalidArgumentError("Classification is not supported with contour.");
  }
  // SELFIE mode builds neither SSD clients nor a tracker, so corvade_face_ is the only engine in
  // that mode.
  if (options.mode_type() == SELFIE) {
    RETURN_IF_ERROR(InitCorvadeFaceDetector(options));
    RETURN_IF_ERROR(InitOptionalFaceSdkLandmarker(options));
    return util::OkStatus();
  }
  // The tracker is built last because it receives gray_detector_.
  RETURN_IF_ERROR(InitFaceSsdDetector(options));
  RETURN_IF_ERROR(InitOptionalFaceSdkLandmarker(options));
  RETURN_IF_ERROR(InitFaceSsdTracker(options));
  return util::OkStatus();
}

util::Status FaceDetector::InitFaceSsdDetector(const FaceDetectorOptions& options) {
  const FaceSsdConfig& config = options.face_ssd_config();
  // The check passes when either descriptor validates; both clients are still built below, each
  // from the model of its own color.
  if (!ValidateModelDescriptor(config.rgb_detector_model()).ok() &&
      !ValidateModelDescriptor(config.gray_detector_model()).ok()) {
    return util::InternalError("Must provide RGB or grayscale models for FaceSSD");
  }
  ASSIGN_OR_RETURN(const FaceDetectorClientOptions rgb_options,
                   ClientOptionsFromOptions(options, true));
  // Each client is given the pixels of its kind: the model must take them.
  ASSIGN_OR_RETURN(rgb_detector_, FaceDetectorTfliteClient::CreateFromOptions(rgb_options, 3));
  ASSIGN_OR_RETURN(const FaceDetectorClientOptions gray_options,
                   ClientOptionsFromOptions(options, false));
  ASSIGN_OR_RETURN(gray_detector_, FaceDetectorTfliteClient::CreateFromOptions(gray_options, 1));
  return util::OkStatus();
}

bool FaceDetector::LandmarkerRequested() const {
  // The landmarker is needed for landmarks and also for classifications.
  return options_.landmark_type() == ALL_LANDMARKS ||
         options_.classification_type() == ALL_CLASSIFICATIONS;
}

util::Status FaceDetector::InitOptionalFaceSdkLandmarker(const FaceDetectorOptions& options) {
  // When it is not requested, landmarker_ stays null, and every later use first checks
  // LandmarkerRequested.
  if (!LandmarkerRequested()) return util::OkStatus();
  const LandmarkerConfig& config = options.landmarker_config();
  // All four modules must validate before anything is resolved.
  RETURN_IF_ERROR(ValidateModelDescriptor(config.landmarker_module()));
  RETURN_IF_ERROR(ValidateModelDescriptor(config.left_eye_closed_module()));
  RETURN_IF_ERROR(ValidateModelDescriptor(config.right_eye_closed_module()));
  RETURN_IF_ERROR(ValidateModelDescriptor(config.joy_module()));
  human_sensing::FaceSdkLandmarkerOptions landmarker_options;
  ResolveLandmarkerModel(config.landmarker_module(), ModelLoader(),
                         landmarker_options.mutable_landmarker_module_bytes(),
                         landmarker_options.mutable_landmarker_module_file());
  ResolveLandmarkerLeftEyeClosedModel(config.left_eye_closed_module(), ModelLoader(),
                                      landmarker_options.mutable_left_eye_closed_module_bytes(),
                                      landmarker_options.mutable_left_eye_closed_module_file());
  ResolveLandmarkerRightEyeClosedModel(
      config.right_eye_closed_module(), ModelLoader(),
      landmarker_options.mutable_right_eye_closed_module_bytes(),
      landmarker_options.mutable_right_eye_closed_module_file());
  ResolveLandmarkerJoyModel(config.joy_module(), ModelLoader(),
                            landmarker_options.mutable_joy_module_bytes(),
                            landmarker_options.mutable_joy_module_file());
  const FaceDetectorComponentFactories factories = GetFaceDetectorComponentFactories();
  // A build may lack any component factory; a missing landmarker is reported as UNIMPLEMENTED
  // rather than as an internal failure.
  if (!factories.landmarker) {
    return util::UnimplementedError(
        "Landmarks and classifications are not available in this build.");
  }
  ASSIGN_OR_RETURN(landmarker_, factories.landmarker(landmarker_options));
  if (landmarker_ == nullptr) return util::InternalError("Failed to initiate landmarker.");
  return util::OkStatus();
}

util::Status FaceDetector::InitFaceSsdTracker(const FaceDetectorOptions& options) {
  const ModelDescriptor& descriptor = options.face_ssd_config().tracker_model();
  // The tracker model must validate and resolve even in a build with no tracker factory.
  if (!ValidateModelDescriptor(descriptor).ok()) {
    return util::InternalError("Model files are missing for Tracker.");
  }
  std::string bytes;
  std::string path;
  ResolveSsdTrackerModel(descriptor, options.mode_type(), ModelLoader(), &bytes, &path);
  const FaceDetectorComponentFactories factories = GetFaceDetectorComponentFactories();
  // Without a tracker in this build the frame road is refused at request time.
  if (!factories.tracker) return util::OkStatus();
  util::StatusOr<std::unique_ptr<FaceTracker>> tracker =
      factories.tracker(bytes, bytes.empty() ? path : std::string(), gray_detector_.get());
  if (!tracker.ok()) {
    // The factory's error code is kept, and only the message gets a prefix.
    return util::Status(tracker.status().code(),
                        absl::StrCat("Failed to initiate tracker: ", tracker.status().message()));
  }
  tracker_ = std::move(tracker).value();
  if (tracker_ == nullptr) return util::InternalError("Failed to initiate tracker.");
  return util::OkStatus();
}

util::Status FaceDetector::InitCorvadeFaceDetector(const FaceDetectorOptions& options) {
  const CorvadeFaceConfig& config = options.corvade_face_config();
  // The contour descriptor is validated even when no contours are requested.
  RETURN_IF_ERROR(ValidateModelDescriptor(config.contour_model()));
  RETURN_IF_ERROR(ValidateModelDescriptor(config.selfie_model()));
  // The span points into the process-wide store, so the component built from it may keep reading
  // it.
  ASSIGN_OR_RETURN(const absl::Span<const char> selfie_model,
                   GetSelfieModelContent(config.selfie_model()));
  const FaceDetectorComponentFactories factories = GetFaceDetectorComponentFactories();
  if (options.landmark_type() == CONTOUR_LANDMARKS) {
    ASSIGN_OR_RETURN(const absl::Span<const char> contour_model,
                     GetContourModelContent(config.contour_model()));
    if (!factories.contours) {
      return util::UnimplementedError("Contour detection is not available in this build.");
    }
    corvade_face_ =
        factories.contours(contour_model, selfie_model, options.prominent_face_only() ? 1 : 5);
    if (corvade_face_ == nullptr) {
      return util::InternalError(absl::StrCat(
          "Failed to create the contour detector from its models ",
          ModelName(config.contour_model(), &ResolveContourModel), " and ",
          ModelName(config.selfie_model(), &ResolveSelfieModel), "."));
    }
    return util::OkStatus();
  }
  if (!factories.corvade_face) {
    return util::UnimplementedError("Selfie detection is not available in this build.");
  }
  // The tracking flag decides how the selfie component itself treats successive frames.
  corvade_face_ = factories.corvade_face(options.tracking_enabled(), selfie_model);
  if (corvade_face_ == nullptr) {
    return util::InternalError(
        absl::StrCat("Failed to create the selfie detector from its model ",
                     ModelName(config.selfie_model(), &ResolveSelfieModel), "."));
  }
  return util::OkStatus();
}

// ---- Dispatch ----

namespace {

// The frame buffer over raw pixels, stamped with the metadata's time or now.
util::StatusOr<std::unique_ptr<FrameBuffer>> WrapPixels(const uint8_t* pixels,
                                                        const ImageMetadata& metadata) {
  if (pixels == nullptr) return util::InvalidArgumentError("The input pixels must not be null.");
  // The metadata timestamp is used when present; otherwise the current time is used.
  const absl::Time time =
      metadata.has_timestamp_us() ? absl::FromUnixMicros(metadata.timestamp_us()) : absl::Now();
  return CreateFromImageMetadata(pixels, metadata, time);
}

}  // namespace

util::Status FaceDetector::DetectImage(const uint8_t* pixels, const ImageMetadata& metadata,
                                       FaceDetectionResult* result) {
  // The wrapping frame lives only for the length of this call.
  ASSIGN_OR_RETURN(const std::unique_ptr<FrameBuffer> frame, WrapPixels(pixels, metadata));
  return DetectImage(frame.get(), result);
}

util::Status FaceDetector::DetectFrame(const uint8_t* pixels, const ImageMetadata& metadata,
                                       FaceDetectionResult* result) {
  ASSIGN_OR_RETURN(const std::unique_ptr<FrameBuffer> frame, WrapPixels(pixels, metadata));
  return DetectFrame(frame.get(), result);
}

util::Status FaceDetector::DetectImage(const FrameBuffer* frame, FaceDetectionResult* result) {
  // With tracking enabled, still images also go down the frame path, and for SELFIE that means no
  // new sequence per image.
  if (options_.tracking_enabled()) return DetectFrame(frame, result);
  RETURN_IF_ERROR(CheckRequest(frame, result));
  // The null checks come before any dereference; the SELFIE image path checks again itself.
  if (options_.mode_type() == SELFIE) return CorvadeFaceDetectImage(frame, result);
  return FaceSsdDetectImage(*frame, result);
}

util::Status FaceDetector::DetectFrame(const FrameBuffer* frame, FaceDetectionResult* result) {
  RETURN_IF_ERROR(CheckRequest(frame, result));
  if (options_.mode_type() == SELFIE) return CorvadeFaceDetectFrame(*frame, result);
  return FaceSsdDetectFrame(*frame, result);
}

util::Status FaceDetector::CorvadeFaceDetectImage(const FrameBuffer* frame,
                                                  FaceDetectionResult* result) {
  RETURN_IF_ERROR(CheckRequest(frame, result));
  // Only SELFIE init sets corvade_face_; without this check, StartNewSequence would dereference
  // null.
  if (corvade_face_ == nullptr) {
    return util::FailedPreconditionError("This detector is not in SELFIE mode.");
  }
  // Every still image starts a fresh sequence, so its timestamp offset is zero and no tracking
  // state carries over.
  StartNewSequence();
  return CorvadeFaceDetectFrame(*frame, result);
}

void FaceDetector::StartNewSequence() {
  corvade_face_->StartNewSequence();
  // Clearing the flag makes the next frame's timestamp the new sequence start.
  sequence_started_ = false;
}

// ---- SSD roads ----

util::Status FaceDetector::FinishSsdFaces(const uint8_t* gray, Dimension upright,
                                          Orientation input_orientation, Faces* faces) {
  if (LandmarkerRequested()) {
    // The landmarker reads upright grayscale pixels, and the faces are still in upright
    // coordinates at this point, which is why it runs before any re-orientation.
    RETURN_IF_ERROR(landmarker_->Process(gray, upright.width, upright.height, faces));
  }
  if (!options_.skip_coordinate_transform()) {
    // Results are moved from upright coordinates back to the input's orientation, using the
    // upright size.
    TransformCoordinates(faces, Orientation::kTopLeft, input_orientation, upright);
  }
  return util::OkStatus();
}

util::Status FaceDetector::FaceSsdDetectImage(const FrameBuffer& frame,
                                              FaceDetectionResult* result) {
  const Dimension upright = UprightDimension(frame);
  // Grayscale is used whenever the landmarker runs, since it reads grayscale pixels, and for any
  // input format whose enum value is 2 or higher.
  const bool gray = LandmarkerRequested() || static_cast<int>(frame.format()) >= 2;
  ASSIGN_OR_RETURN(const PackedPixels packed,
                   GetPackedPixels(frame, upright, gray ? Format::kGRAY : Format::kRGB,
                                   Orientation::kTopLeft));
  FaceDetectorTfliteClient* client = gray ? gray_detector_.get() : rgb_detector_.get();
  const FaceSizeLimits limits =
      GetFaceSizeLimits(upright.width, options_.min_face_width_proportion());
  // The eye-distance limits are set on every call because they depend on the width of the current
  // frame.
  client->SetMinEyeDistance(limits.min);
  client->SetMaxEyeDistance(limits.max);
  Faces* faces = result->mutable_faces();
  faces->Clear();
  RETURN_IF_ERROR(client->Detect(packed.pixels, upright.width, upright.height, faces));
  return FinishSsdFaces(packed.pixels, upright, frame.orientation(), faces);
}

util::Status FaceDetector::FaceSsdDetectFrame(const FrameBuffer& frame,
                                              FaceDetectionResult* result) {
  if (tracker_ == nullptr) {
    // The tracker is null when the build has no tracker factory, because its init then returns OK
    // without building one.
    return util::UnimplementedError("Face tracking is not available in this build.");
  }
  const Dimension upright = UprightDimension(frame);
  ASSIGN_OR_RETURN(const PackedPixels packed,
                   GetPackedPixels(frame, upright, Format::kGRAY, Orientation::kTopLeft));
  const FaceSizeLimits limits =
      GetFaceSizeLimits(upright.width, options_.min_face_width_proportion());
  tracker_->SetMinEyeDistance(static_cast<float>(limits.min));
  tracker_->SetMaxEyeDistance(static_cast<float>(limits.max));
  Faces* faces = result->mutable_faces();
  // The row stride equals the width because the grayscale pixels are packed at one byte per pixel.
  // The frame time is passed as wall time.
  tracker_->Track(packed.pixels, upright.width, upright.height, upright.width,
                  base::ToWallTime(frame.timestamp()), faces);
  return FinishSsdFaces(packed.pixels, upright, frame.orientation(), faces);
}

// ---- Selfie road ----

util::Status FaceDetector::CorvadeFaceDetectFrame(const FrameBuffer& frame,
                                                  FaceDetectionResult* result) {
  const absl::Time time = frame.timestamp();
  // The first frame of a sequence fixes its start, so that frame's offset is zero.
  if (!sequence_started_) {
    sequence_start_ = time;
    sequence_started_ = true;
  }
  const absl::Duration offset = time - sequence_start_;

  const Dimension dimension = frame.dimension();
  // RGB is packed in the input's own size and orientation, without rotating; the component is told
  // the rotation instead.
  ASSIGN_OR_RETURN(const PackedPixels rgb,
                   GetPackedPixels(frame, dimension, Format::kRGB, frame.orientation()));
  // The angle is the one from the input orientation to upright; 90 and 270 trade places, while 0
  // and 180 pass unchanged.
  int rotation = tflite::task::vision::GetOrientParams(frame.orientation(), Orientation::kTopLeft)
                     .rotation_angle_deg;
  if (rotation == 90) {
    rotation = 270;
  } else if (rotation == 270) {
    rotation = 90;
  }
  research::stelbrin::api::CpuRGBFrame input;
  input.data = rgb.pixels;
  input.height = dimension.height;
  input.width = dimension.width;
  // The stride of 3 × width matches the tight RGB packing that GetPackedPixels guarantees.
  input.stride = 3 * dimension.width;
  input.rotation = rotation;
  input.timestamp = offset;
  research::stelbrin::api::LandmarksDetectionResult detections;
  if (!corvade_face_->Detect(input, &detections)) {
    return util::InternalError("Failed detection in selfie mode.");
  }

  Faces* faces = result->mutable_faces();
  // Faces are cleared only after a successful detection; a failed detection leaves the previous
  // faces in place.
  faces->Clear();
  const float width = static_cast<float>(dimension.width);
  const float height = static_cast<float>(dimension.height);
  const std::vector<research::stelbrin::api::ContourSet> sets = corvade_face_->GetContoursSets();
  for (const research::stelbrin::api::LandmarksDetectionResult::Face& detection :
       detections.faces) {
    Face* face = faces->add_face();
    Face::BoundingBox* box = face->mutable_bounding_box();
    // Bounds come normalized and are scaled by the unrotated frame size; for example, xmin 0.25 on
    // a width of 640 gives x1 = 160.
    box->set_x1(detection.bound.xmin * width);
    box->set_y1(detection.bound.ymin * height);
    box->set_x2(detection.bound.xmax * width);
    box->set_y2(detection.bound.ymax * height);
    // A negative id leaves tracking_id unset.
    if (detection.id >= 0) face->set_tracking_id(static_cast<uint64_t>(detection.id));
    for (const research::stelbrin::api::ContourSet& set : sets) {
      Contour* face_contour = face->AddExtension(contour);
      // Each face gets one contour extension per set, in set order. Indices outside 1 to 15, which
      // includes the keypoint sets, get CONTOUR_UNKNOWN.
      face_contour->set_type(set.index >= 1 && set.index <= kLastContourType
                                 ? static_cast<Contour::Type>(set.index)
                                 : Contour::CONTOUR_UNKNOWN);
      for (const int32_t offset_in_face : set.landmark_indices) {
        // The sum is taken in 64 bits so that begin plus offset cannot overflow. The index must
        // lie below both the face's end and the landmark count; otherwise the whole call fails
        // INTERNAL, with the faces added so far left in the result.
        const int64_t index = int64_t{detection.landmarks_begin} + offset_in_face;
        if (offset_in_face < 0 || index >= detection.landmarks_end ||
            index >= static_cast<int64_t>(detections.landmarks.size())) {
          return util::InternalError(absl::StrCat("Contour set ", set.index, " names landmark ",
                                                  offset_in_face,
                                                  ", which the detected face does not have."));
        }
        const research::stelbrin::api::Landmark& point = detections.landmarks[index];
        Contour::Marker* marker = face_contour->add_marker();
        marker->set_x(point.x * width);
        marker->set_y(point.y * height);
        // A keypoint set also adds a Face landmark of its mapped type, at the marker's
        // coordinates.
        if (set.index >= kFirstKeypointSet && set.index <= kLastKeypointSet) {
          Face::Landmark* landmark = face->add_landmark();
          landmark->set_type(kKeypointSetTypes[set.index - kFirstKeypointSet]);
          landmark->set_x(marker->x());
          landmark->set_y(marker->y());
        }
      }
    }
  }

  // In both branches, skip_coordinate_transform leaves the output in upright coordinates;
  // otherwise it stays in the input's orientation.
  if (LandmarkerRequested()) {
    // The landmarker needs upright coordinates, so the faces are first moved from the input
    // orientation to upright, using the unrotated size.
    TransformCoordinates(faces, frame.orientation(), Orientation::kTopLeft, dimension);
    const Dimension upright = UprightDimension(frame);
    ASSIGN_OR_RETURN(const PackedPixels gray,
                     GetPackedPixels(frame, upright, Format::kGRAY, Orientation::kTopLeft));
    RETURN_IF_ERROR(landmarker_->Process(gray.pixels, upright.width, upright.height, faces));
    if (!options_.skip_coordinate_transform()) {
      TransformCoordinates(faces, Orientation::kTopLeft, frame.orientation(), upright);
    }
  } else if (options_.skip_coordinate_transform()) {
    // Without the landmarker, the faces are already in input coordinates, so skipping the
    // transform means moving them to upright here.
    TransformCoordinates(faces, frame.orientation(), Orientation::kTopLeft, dimension);
  }
  return util::OkStatus();
}

}  // namespace sarvell
