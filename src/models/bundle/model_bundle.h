// The kit's default model bundle: the files the engine loads from its
// resource directory, made from the trained weights under third_party/.
#ifndef MODELS_BUNDLE_MODEL_BUNDLE_H_
#define MODELS_BUNDLE_MODEL_BUNDLE_H_

#include <string>

#include "util/task/status.h"

namespace models {

// SSD face detector models: fast and accurate, RGB and gray.
inline constexpr char kFastRgbModel[] = "fssd_25_8bit_v1.tflite";
inline constexpr char kAccurateRgbModel[] = "fssd_100_8bit_v1.tflite";
inline constexpr char kFastGrayModel[] = "fssd_25_8bit_gray_v1.tflite";
inline constexpr char kAccurateGrayModel[] = "fssd_100_8bit_gray_v1.tflite";

// Face tracker configurations: the tracker's defaults, with the SSD detector
// on the fast or the accurate gray model.
inline constexpr char kFastTrackerConfig[] = "MFT_fssd_fastgray.pb";
inline constexpr char kAccurateTrackerConfig[] = "MFT_fssd_accgray.pb";

// A tracker configuration (a serialised TrackerProto): every tracker
// setting at its default, and a detector whose SSD client options name
// `gray_model` (resolved against the detector's models folder when the
// tracker loads its own client; cleared when the engine hands its client
// over).
std::string TrackerConfig(const std::string& gray_model);

// Converts the SSD weights of `manifest_path` and writes every file of the
// bundle into `directory` (which must exist), each replacing any older copy
// only once it is complete. Fails, writing nothing further, on the first
// weight fault or write error.
util::Status WriteModelBundle(const std::string& manifest_path,
                              const std::string& directory);

}  // namespace models

#endif  // MODELS_BUNDLE_MODEL_BUNDLE_H_
