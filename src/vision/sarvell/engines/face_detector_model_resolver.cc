/*
 * Turns model descriptors into file paths and model bytes, and checks descriptors before use.
 * Every resolver picks a file name: the descriptor's model_file_name for the SSD detector and
 * anchor files, a fixed default otherwise. It joins that name to model_dir and then fills the
 * bytes through ResolveModel, which takes the descriptor's own bytes when they are not empty and
 * the loader's read of the path otherwise. Only ResolveSsdAnchorModel may skip the bytes; every
 * other resolver aborts through CHECK when dest_bytes is null.
 */
#include "vision/sarvell/engines/face_detector_model_resolver.h"

#include "absl/strings/str_cat.h"
#include "base/logging.h"
#include "file/base/path.h"

namespace sarvell {
namespace {

// Joins the descriptor's directory with `file_name`, hands out the path and
// resolves the bytes (when `dest_bytes` is given).
void ResolveFile(const ModelDescriptor& descriptor, const std::string& file_name,
                 const ModelLoader& loader, std::string* dest_bytes, std::string* dest_path) {
  // With an empty model_dir, JoinPath gives the bare file name, so a descriptor that carries only
  // bytes still gets a path.
  const std::string path = file::JoinPath(descriptor.model_dir(), file_name);
  if (dest_path != nullptr) *dest_path = path;
  // The descriptor's bytes are passed even when empty; ResolveModel then falls back to the loader.
  if (dest_bytes != nullptr) ResolveModel(path, descriptor.model_bytes(), loader, dest_bytes);
}

// ResolveFile for the resolvers that always resolve bytes.
void ResolveRequired(const ModelDescriptor& descriptor, const std::string& file_name,
                     const ModelLoader& loader, std::string* dest_bytes,
                     std::string* dest_path) {
  // A null dest_bytes aborts the process here rather than giving a status, so callers must always
  // pass one.
  CHECK(dest_bytes != nullptr) << "opt_dest_bytes";
  ResolveFile(descriptor, file_name, loader, dest_bytes, dest_path);
}

}  // namespace

util::Status ValidateModelDescriptor(const ModelDescriptor& descriptor) {
  // Presence, not content, decides: a model_bytes or model_dir that is set but empty passes, while
  // a descriptor with only model_file_name fails.
  if (descriptor.has_model_bytes() || descriptor.has_model_dir()) return util::OkStatus();
  return util::InternalError("Model bytes or path must be provided.");
}

util::Status CheckModelFileName(const ModelDescriptor& descriptor) {
  // An absent name passes, since the default names are fixed. Only the name is examined; model_dir
  // itself is not checked. A name that is present but empty fails.
  if (!descriptor.has_model_file_name()) return util::OkStatus();
  const std::string& name = descriptor.model_file_name();
  if (file::IsNameInsideDirectory(name)) return util::OkStatus();
  return util::InvalidArgumentError(absl::StrCat("The model file name '", name,
                                                 "' leaves the model directory '",
                                                 descriptor.model_dir(), "'."));
}

void ResolveModel(const std::string& path, const std::string& bytes, const ModelLoader& loader,
                  std::string* dest_bytes) {
  CHECK(dest_bytes != nullptr) << "opt_dest_bytes";
  // Empty bytes count as no bytes, so a descriptor whose model_bytes is set to empty still loads
  // from the path.
  if (!bytes.empty()) {
    *dest_bytes = bytes;
  } else if (loader) {
    // The loader's true/false answer is not looked at; dest_bytes holds whatever the loader wrote.
    // With neither bytes nor a loader, dest_bytes keeps its previous content.
    loader(path, dest_bytes);
  }
}

void ResolveSsdDetectorModel(const FaceSsdConfig& config, bool use_rgb, ModeType mode,
                             const ModelLoader& loader, std::string* dest_bytes,
                             std::string* dest_path) {
  const ModelDescriptor& descriptor =
      use_rgb ? config.rgb_detector_model() : config.gray_detector_model();
  std::string file_name;
  if (descriptor.has_model_file_name()) {
    file_name = descriptor.model_file_name();
  } else if (use_rgb) {
    // Any mode other than ACCURATE, MODE_TYPE_UNKNOWN included, gets the fast file.
    file_name = mode == ACCURATE ? kAccurateRGBDetectorModel : kFastRGBDetectorModel;
  } else {
    file_name = mode == ACCURATE ? kAccurateGrayDetectorModel : kFastGrayDetectorModel;
  }
  ResolveRequired(descriptor, file_name, loader, dest_bytes, dest_path);
}

void ResolveSsdAnchorModel(const FaceSsdConfig& config, const ModelLoader& loader,
                           std::string* dest_bytes, std::string* dest_path) {
  // Without an anchor descriptor, neither output is written and both keep whatever the caller had
  // there.
  if (!config.has_anchor_model()) return;
  const ModelDescriptor& descriptor = config.anchor_model();
  // Unlike ResolveRequired, this accepts a null dest_bytes and then produces only the path.
  ResolveFile(descriptor,
              descriptor.has_model_file_name() ? descriptor.model_file_name() : kAnchorModel,
              loader, dest_bytes, dest_path);
}

void ResolveSsdTrackerModel(const ModelDescriptor& descriptor, ModeType mode,
                            const ModelLoader& loader, std::string* dest_bytes,
                            std::string* dest_path) {
  // The file name follows the mode alone; this descriptor's model_file_name is ignored.
  ResolveRequired(descriptor,
                  mode == ACCURATE ? kAccurateTrackerModelFile : kFastTrackerModelFile, loader,
                  dest_bytes, dest_path);
}

void ResolveContourModel(const ModelDescriptor& descriptor, const ModelLoader& loader,
                         std::string* dest_bytes, std::string* dest_path) {
  // This and the resolvers below each use one fixed file name, and none of them reads
  // model_file_name.
  ResolveRequired(descriptor, kContourDetectionModel, loader, dest_bytes, dest_path);
}

void ResolveSelfieModel(const ModelDescriptor& descriptor, const ModelLoader& loader,
                        std::string* dest_bytes, std::string* dest_path) {
  ResolveRequired(descriptor, kSelfieDetectionModel, loader, dest_bytes, dest_path);
}

void ResolveLandmarkerModel(const ModelDescriptor& descriptor, const ModelLoader& loader,
                            std::string* dest_bytes, std::string* dest_path) {
  ResolveRequired(descriptor, kLandmarkerModuleFile, loader, dest_bytes, dest_path);
}

void ResolveLandmarkerLeftEyeClosedModel(const ModelDescriptor& descriptor,
                                         const ModelLoader& loader, std::string* dest_bytes,
                                         std::string* dest_path) {
  ResolveRequired(descriptor, kLeftEyeClosedModuleFile, loader, dest_bytes, dest_path);
}

void ResolveLandmarkerRightEyeClosedModel(const ModelDescriptor& descriptor,
                                          const ModelLoader& loader, std::string* dest_bytes,
                                          std::string* dest_path) {
  ResolveRequired(descriptor, kRightEyeClosedModuleFile, loader, dest_bytes, dest_path);
}

void ResolveLandmarkerJoyModel(const ModelDescriptor& descriptor, const ModelLoader& loader,
                               std::string* dest_bytes, std::string* dest_path) {
  ResolveRequired(descriptor, kJoyModuleFile, loader, dest_bytes, dest_path);
}

}  // namespace sarvell
