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

// Converts the SSD weights of `manifest_path` and writes every file of the
// bundle into `directory` (which must exist), each replacing any older copy
// only once it is complete. Fails, writing nothing further, on the first
// weight fault or write error.
util::Status WriteModelBundle(const std::string& manifest_path,
                              const std::string& directory);

}  // namespace models

#endif  // MODELS_BUNDLE_MODEL_BUNDLE_H_
