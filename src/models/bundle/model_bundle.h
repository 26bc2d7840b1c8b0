// The kit's default model bundle: the files the engine loads from its
// resource directory (under the names of face_detector_model_resolver.h),
// made from the trained weights under third_party/: the SSD face detector,
// fast and accurate (the same 8-bit network), RGB and gray, and the face
// tracker configurations, the tracker's defaults with the SSD detector on the
// fast gray model (the tracker's built-in configuration,
// BuiltInTrackerConfig) or on the accurate one.
#ifndef MODELS_BUNDLE_MODEL_BUNDLE_H_
#define MODELS_BUNDLE_MODEL_BUNDLE_H_

#include <string>

#include "util/task/status.h"

namespace models {

// A tracker configuration (a serialised TrackerProto): the tracker's
// default configuration (DefaultFssdTrackerConfig) with a detector whose SSD
// client options name `gray_model` (resolved against the detector's models
// folder when the tracker loads its own client; cleared when the engine
// hands its client over).
std::string TrackerConfig(const std::string& gray_model);

// Converts the SSD weights of `manifest_path`, quantising with the
// activation range table of `ranges_path`, and writes every file of the
// bundle into `directory` (which must exist), each replacing any older copy
// only once it is complete. An empty `ranges_path` writes the float network
// under every name (the bundle unquantised, to compare with). Fails,
// writing nothing further, on the first weight or table fault or write
// error.
util::Status WriteModelBundle(const std::string& manifest_path,
                              const std::string& ranges_path,
                              const std::string& directory);

}  // namespace models

#endif  // MODELS_BUNDLE_MODEL_BUNDLE_H_
