// Where the engine face detector finds its models.
//
// Every model the engine uses is named by a ModelDescriptor: the model's
// bytes, or a directory in which the model file has a fixed default name (the
// SSD detector and anchor files may be renamed by the descriptor's
// model_file_name). A resolver turns a descriptor into the model's bytes, its
// full path, or both: the path is always the directory joined with the file
// name (the bare file name without a directory); the bytes are the
// descriptor's own when it has some, else what the loader (if one is given)
// reads from the path.
#ifndef VISION_SARVELL_ENGINES_FACE_DETECTOR_MODEL_RESOLVER_H_
#define VISION_SARVELL_ENGINES_FACE_DETECTOR_MODEL_RESOLVER_H_

#include <functional>
#include <string>

#include "util/task/status.h"
#include "vision/sarvell/engines/face_detector_options.pb.h"

namespace sarvell {

// Default model file names.
inline constexpr char kFastRGBDetectorModel[] = "fssd_25_8bit_v1.tflite";
inline constexpr char kAccurateRGBDetectorModel[] = "fssd_100_8bit_v1.tflite";
inline constexpr char kFastGrayDetectorModel[] = "fssd_25_8bit_gray_v1.tflite";
inline constexpr char kAccurateGrayDetectorModel[] = "fssd_100_8bit_gray_v1.tflite";
inline constexpr char kAnchorModel[] = "fssd_anchors_v1.pb";
inline constexpr char kFastTrackerModelFile[] = "MFT_fssd_fastgray.pb";
inline constexpr char kAccurateTrackerModelFile[] = "MFT_fssd_accgray.pb";
inline constexpr char kSelfieDetectionModel[] = "corvadeface.tfl";
inline constexpr char kContourDetectionModel[] = "contours.tfl";
inline constexpr char kLandmarkerModuleFile[] = "LMprec_600.emd";
inline constexpr char kLeftEyeClosedModuleFile[] = "BCLlefteyeclosed_200.emd";
inline constexpr char kRightEyeClosedModuleFile[] = "BCLrighteyeclosed_200.emd";
inline constexpr char kJoyModuleFile[] = "BCLjoy_200.emd";

// Reads the whole file at a path into its second argument; true on success.
// An empty function object means "no loader".
using ModelLoader = std::function<bool(const std::string& path, std::string* out)>;

// OK when the descriptor has model_bytes or model_dir (present, even if
// empty); otherwise INTERNAL "Model bytes or path must be provided.".
util::Status ValidateModelDescriptor(const ModelDescriptor& descriptor);

// OK when the descriptor names no model_file_name, or one that stays inside
// model_dir: relative, not the directory itself, and without ".." leading
// out of it ("sub/x.tflite" is fine). Otherwise INVALID_ARGUMENT naming it:
// configured names must not reach files outside the resource directory.
util::Status CheckModelFileName(const ModelDescriptor& descriptor);

// `*dest_bytes` (required) becomes `bytes` when they are not empty;
// otherwise, with a loader, the loader reads `path` into it (its answer is
// the loader's own business); otherwise nothing happens.
void ResolveModel(const std::string& path, const std::string& bytes,
                  const ModelLoader& loader, std::string* dest_bytes);

// The SSD detector model: the RGB descriptor when `use_rgb`, else the gray
// one; the file is model_file_name when present, else the default by colour
// and mode (accurate or not). `dest_bytes` is required, `dest_path` optional.
void ResolveSsdDetectorModel(const FaceSsdConfig& config, bool use_rgb, ModeType mode,
                             const ModelLoader& loader, std::string* dest_bytes,
                             std::string* dest_path);

// The SSD anchors: nothing at all when the config has no anchor descriptor;
// the file is model_file_name when present, else kAnchorModel. Bytes are
// resolved only when `dest_bytes` is given.
void ResolveSsdAnchorModel(const FaceSsdConfig& config, const ModelLoader& loader,
                           std::string* dest_bytes, std::string* dest_path);

// The tracker configuration, by mode; model_file_name is not consulted.
void ResolveSsdTrackerModel(const ModelDescriptor& descriptor, ModeType mode,
                            const ModelLoader& loader, std::string* dest_bytes,
                            std::string* dest_path);

// The selfie-mode and legacy models at their fixed default names;
// model_file_name is not consulted. `dest_bytes` is required.
void ResolveContourModel(const ModelDescriptor& descriptor, const ModelLoader& loader,
                         std::string* dest_bytes, std::string* dest_path);
void ResolveSelfieModel(const ModelDescriptor& descriptor, const ModelLoader& loader,
                        std::string* dest_bytes, std::string* dest_path);
void ResolveLandmarkerModel(const ModelDescriptor& descriptor, const ModelLoader& loader,
                            std::string* dest_bytes, std::string* dest_path);
void ResolveLandmarkerLeftEyeClosedModel(const ModelDescriptor& descriptor,
                                         const ModelLoader& loader, std::string* dest_bytes,
                                         std::string* dest_path);
void ResolveLandmarkerRightEyeClosedModel(const ModelDescriptor& descriptor,
                                          const ModelLoader& loader, std::string* dest_bytes,
                                          std::string* dest_path);
void ResolveLandmarkerJoyModel(const ModelDescriptor& descriptor, const ModelLoader& loader,
                               std::string* dest_bytes, std::string* dest_path);

}  // namespace sarvell

#endif  // VISION_SARVELL_ENGINES_FACE_DETECTOR_MODEL_RESOLVER_H_
