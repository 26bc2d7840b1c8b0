/*
 * Builds the bundle's files. WriteModelBundle reads the weight manifest and, when a path is given,
 * the activation range table. It converts the SSD detector twice, RGB then gray, with the same
 * options. It writes each network and two tracker configurations through WriteFile, which puts
 * each file in place by renaming a finished copy. Files are written one after another, so a
 * failure stops the run with the earlier files already replaced.
 */
#include "models/bundle/model_bundle.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "absl/strings/str_cat.h"
#include "models/bundle/ssd_face_converter.h"
#include "models/bundle/weights_manifest.h"
#include "util/task/status_macros.h"
#include "vision/human_sensing/tsn/tracker_defaults.h"
#include "vision/sarvell/engines/face_detector_model_resolver.h"
#include "vision/sarvell/utils/file_helpers.h"

namespace models {
namespace {

// Writes beside the target and renames, so that a reader never sees a
// partial file.
util::Status WriteFile(const std::string& directory, const std::string& name,
                       const std::string& contents) {
  const std::string path = absl::StrCat(directory, "/", name);
  const std::string partial = path + ".partial";
  RETURN_IF_ERROR(sarvell::WriteStringToFile(contents, partial));
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    // errno is saved before std::remove, which may set it again, so the message names the rename's
    // own error.
    const int error = errno;
    std::remove(partial.c_str());
    return util::InternalError(absl::StrCat("Cannot move ", partial, " to ",
                                            path, ": ", std::strerror(error)));
  }
  return util::OkStatus();
}

}  // namespace

// Serialises the tracker defaults built around `gray_model` into the bytes stored as a tracker
// file.
std::string TrackerConfig(const std::string& gray_model) {
  return human_sensing::tsn::DefaultFssdTrackerConfig(gray_model).SerializeAsString();
}

util::Status WriteModelBundle(const std::string& manifest_path,
                              const std::string& ranges_path,
                              const std::string& directory) {
  ASSIGN_OR_RETURN(const WeightMap weights, ReadWeightsManifest(manifest_path));
  ActivationRangeTable ranges;
  if (!ranges_path.empty()) {
    ASSIGN_OR_RETURN(const std::string text,
                     sarvell::ReadFileToString(ranges_path, kMaxActivationRangesBytes));
    // A parse error gets the table's path appended to its message.
    ASSIGN_OR_RETURN(ranges, ParseActivationRanges(text),
                     _ << " (" << ranges_path << ")");
  }
  // The fast and the accurate name hold the same network: the 8-bit one
  // finds the float one's faces on the evaluation photos (README).
  SsdFaceModelOptions options;
  // Without a table the pointer stays unset, and both conversions produce float networks.
  if (!ranges_path.empty()) options.activation_ranges = &ranges;
  ASSIGN_OR_RETURN(const std::string rgb,
                   ConvertSsdFaceDetector(weights, options));
  // Only `gray` changes, so the gray network is quantised with the same table as the RGB one.
  options.gray = true;
  ASSIGN_OR_RETURN(const std::string gray,
                   ConvertSsdFaceDetector(weights, options));
  RETURN_IF_ERROR(WriteFile(directory, sarvell::kFastRGBDetectorModel, rgb));
  RETURN_IF_ERROR(
      WriteFile(directory, sarvell::kAccurateRGBDetectorModel, rgb));
  RETURN_IF_ERROR(WriteFile(directory, sarvell::kFastGrayDetectorModel, gray));
  RETURN_IF_ERROR(
      WriteFile(directory, sarvell::kAccurateGrayDetectorModel, gray));
  // The fast tracker file holds the built-in configuration. Only the accurate one is built by
  // TrackerConfig, around the accurate gray model's name.
  RETURN_IF_ERROR(
      WriteFile(directory, sarvell::kFastTrackerModelFile,
                human_sensing::tsn::BuiltInTrackerConfig().SerializeAsString()));
  RETURN_IF_ERROR(
      WriteFile(directory, sarvell::kAccurateTrackerModelFile,
                TrackerConfig(sarvell::kAccurateGrayDetectorModel)));
  return util::OkStatus();
}

}  // namespace models
