// Measures the activation ranges that make_model_bundle quantises the 8-bit
// SSD face networks with, and prints them as the table it reads:
//
//   bench/models/face_eval/fetch-photos DIR LIST
//   measure_activation_ranges MANIFEST DIR LIST > RANGES
//
// with LIST src/models/bundle/calibration_photos.tsv and RANGES
// src/models/bundle/ssd_face_activation_ranges.txt (whose header gives the
// whole command).
//
// MANIFEST is the SSD weights manifest; DIR holds the photos of the list
// (lines "name kind package path licence", '#' comments), each read from
// DIR/name. The float RGB network runs on every photo, the float gray
// network on its luma, each at the sizes the SSD client's passes give a
// photo: the photo itself (scaled down to at most kLargestSide pixels a
// side), then halved while both sides stay at least kSmallestSide. The
// table holds, per network and layer, the smallest and the largest value
// of the layer's output over all of them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "models/bundle/quantization.h"
#include "models/bundle/ssd_face_converter.h"
#include "models/bundle/testing/test_photo.h"
#include "models/bundle/weights_manifest.h"
#include "tflite/kernels/register.h"
#include "tflite/testing/loaded_model.h"

namespace {

constexpr int kLargestSide = 1024;
constexpr int kSmallestSide = 160;

using models::testing::Photo;

// The photo names of a photo list.
std::vector<std::string> ReadPhotoList(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> names;
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream fields(line);
    std::string name;
    if (fields >> name) names.push_back(name);
  }
  return names;
}

// The sizes the photo is run at.
std::vector<Photo> Levels(const Photo& photo) {
  std::vector<Photo> levels;
  const double largest = std::max(photo.width, photo.height);
  double scale = std::min(1.0, kLargestSide / largest);
  for (;; scale /= 2) {
    const int width = static_cast<int>(std::lround(photo.width * scale));
    const int height = static_cast<int>(std::lround(photo.height * scale));
    if (std::min(width, height) < kSmallestSide && !levels.empty()) break;
    levels.push_back(
        scale == 1 ? photo : models::testing::Resized(photo, width, height));
    if (levels.back().pixels.empty()) {
      std::fprintf(stderr, "cannot resize a photo to %dx%d\n", width, height);
      std::exit(1);
    }
  }
  return levels;
}

// Runs the network whose every layer is an output on `photo` and widens
// the ranges of `ranges` by what each layer gave.
void Measure(tflite::Interpreter* interpreter, const Photo& photo,
             models::ActivationRanges* ranges) {
  if (interpreter->ResizeInputTensor(
          interpreter->inputs()[0],
          {1, photo.height, photo.width, photo.channels}) != kTfLiteOk ||
      interpreter->AllocateTensors() != kTfLiteOk) {
    std::fprintf(stderr, "cannot fit the network to %dx%d\n", photo.width,
                 photo.height);
    std::exit(1);
  }
  float* input = interpreter->typed_input_tensor<float>(0);
  for (size_t i = 0; i < photo.pixels.size(); ++i) {
    input[i] = static_cast<float>(photo.pixels[i] / 127.5 - 1.0);
  }
  if (interpreter->Invoke() != kTfLiteOk) {
    std::fprintf(stderr, "the network failed\n");
    std::exit(1);
  }
  for (size_t o = 0; o < interpreter->outputs().size(); ++o) {
    const TfLiteTensor* output = interpreter->output_tensor(o);
    const size_t count = output->bytes / sizeof(float);
    const auto [low, high] =
        std::minmax_element(output->data.f, output->data.f + count);
    auto [it, added] =
        ranges->try_emplace(output->name, models::ValueRange{*low, *high});
    it->second.min = std::min<double>(it->second.min, *low);
    it->second.max = std::max<double>(it->second.max, *high);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s MANIFEST PHOTO_DIR PHOTO_LIST\n", argv[0]);
    return 2;
  }
  const auto weights = models::ReadWeightsManifest(argv[1]);
  if (!weights.ok()) {
    std::fprintf(stderr, "%s\n", weights.status().ToString().c_str());
    return 1;
  }
  const std::vector<std::string> names = ReadPhotoList(argv[3]);
  if (names.empty()) {
    std::fprintf(stderr, "no photos in %s\n", argv[3]);
    return 2;
  }
  const tflite::ops::builtin::BuiltinOpResolver resolver;
  models::ActivationRangeTable table;
  for (const bool gray : {false, true}) {
    models::SsdFaceModelOptions options;
    options.gray = gray;
    options.output_every_layer = true;
    const auto model = models::ConvertSsdFaceDetector(*weights, options);
    if (!model.ok()) {
      std::fprintf(stderr, "%s\n", model.status().ToString().c_str());
      return 1;
    }
    tflite::testing::LoadedModel loaded(*model, resolver);
    if (loaded.interpreter() == nullptr) {
      std::fprintf(stderr, "the float network does not load\n");
      return 1;
    }
    models::ActivationRanges& ranges =
        table[gray ? models::kGrayNetwork : models::kRgbNetwork];
    for (const std::string& name : names) {
      const std::string path = absl::StrCat(argv[2], "/", name);
      const Photo rgb = models::testing::LoadPhoto(path);
      if (rgb.pixels.empty()) {
        std::fprintf(stderr, "cannot read %s (run fetch-photos first)\n",
                     path.c_str());
        return 2;
      }
      for (const Photo& level :
           Levels(gray ? models::testing::ToGray(rgb) : rgb)) {
        Measure(loaded.interpreter(), level, &ranges);
      }
    }
  }
  std::fputs(
      models::FormatActivationRanges(
          table,
          absl::StrCat(
              "# Activation ranges of the SSD face networks, by network and "
              "layer:\n# the smallest and largest output of the float "
              "network over the\n# calibration photos of "
              "calibration_photos.tsv (",
              names.size(), " photos), each at its own size\n# (at most ",
              kLargestSide,
              " pixels a side) and halved while both sides stay at least ",
              kSmallestSide,
              ".\n# make_model_bundle quantises the 8-bit networks with "
              "them. Measured by:\n#\n#   bench/models/face_eval/fetch-photos "
              "DIR src/models/bundle/calibration_photos.tsv\n#   "
              "build/src/models/bundle/measure_activation_ranges \\\n#     "
              "third_party/face_api_ssd/ssd_mobilenetv1_model-weights_"
              "manifest.json \\\n#     DIR "
              "src/models/bundle/calibration_photos.tsv \\\n#     > "
              "src/models/bundle/ssd_face_activation_ranges.txt\n#\n# "
              "network layer min max\n"))
          .c_str(),
      stdout);
  return 0;
}
