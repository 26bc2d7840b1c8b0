/*
 * Test helpers that load, convert, turn, resize and synthesize packed 8-bit photos, then run a
 * face detector on them and keep the most confident box. Photo pixels are row-major with channels
 * interleaved and no row padding; FromImage copies WImage buffers into that layout.
 * FloatModelBundleDir builds one temporary bundle per process. The detector helpers pick a gray or
 * RGB model by channel count, and the FoundFace overload of TurnClockwise maps boxes the same way
 * the Photo overload maps pixels.
 */
#include "models/bundle/testing/test_photo.h"

#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "file/base/path.h"
#include "image/buffers/gray_buffer.h"
#include "image/buffers/rgb_buffer.h"
#include "image/wimage/image_file.h"
#include "image/wimage/sandboxed_if_possible_wimage_io.h"
#include "image/wimage/wimage_util.h"
#include "models/bundle/model_bundle.h"
#include "vision/human_sensing/face_detector/face_detector_tflite_client.h"
#include "vision/sarvell/engines/face_detector_model_resolver.h"
#include "vision/sarvell/utils/file_helpers.h"

namespace models {
namespace testing {
namespace {

template <int C>
Photo FromImage(const WImageC<unsigned char, C>& image) {
  Photo photo;
  photo.width = image.Width();
  photo.height = image.Height();
  photo.channels = C;
  // Copying row by row with exactly width*C bytes leaves out any padding the WImage keeps after
  // each row; a 5-pixel RGB row copies 15 bytes.
  const size_t row = static_cast<size_t>(photo.width) * C;
  photo.pixels.resize(row * photo.height);
  for (int y = 0; y < photo.height; ++y) {
    std::memcpy(&photo.pixels[y * row], image.Row(y), row);
  }
  return photo;
}

}  // namespace

std::string ModelBundleDir() { return FK_MODEL_BUNDLE_DIR; }

std::string FloatModelBundleDir() {
  // The lambda runs only on the first call, so every later call returns the same directory, or the
  // same empty string if creating or writing it failed.
  static const std::string* const dir = [] {
    std::string pattern = file::JoinPath(
        std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp",
        "float_models.XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) return new std::string();
    const std::string made = pattern;
    // Removed with its files when the process ends.
    static const struct Remover {
      std::string dir;
      ~Remover() { std::filesystem::remove_all(dir); }
    } remover{made};
    if (!WriteModelBundle(SsdWeightsManifestPath(), "", made).ok()) {
      return new std::string();
    }
    return new std::string(made);
  }();
  return *dir;
}

std::string ModelBundlePath(const std::string& name) {
  return ModelBundleDir() + "/" + name;
}

std::string SsdWeightsManifestPath() { return FK_SSD_WEIGHTS_MANIFEST; }

std::string SsdActivationRangesPath() { return FK_SSD_ACTIVATION_RANGES; }

Photo LoadTestPhoto() { return LoadPhoto(FK_TEST_PHOTO); }

Photo LoadPhoto(const std::string& path) {
  const util::StatusOr<std::string> bytes =
      sarvell::ReadFileToString(path, image_wimage::kDefaultMaxImageFileBytes);
  WImageBufferC<unsigned char, 3> image;
  // A read failure, a file over the size limit or a decode failure all give a default Photo; a
  // successful decode always has 3 channels.
  if (!bytes.ok() ||
      !SandboxedIfPossibleWImageIO::DecodeImage<3>(*bytes, &image)) {
    return Photo();
  }
  return FromImage(image);
}

Photo ToGray(const Photo& rgb) {
  // The input must have 3 channels. Its pixels are copied into a WImage because RgbToGray works on
  // WImage buffers.
  WImageBufferC<unsigned char, 3> color;
  color.Allocate(rgb.width, rgb.height);
  for (int y = 0; y < rgb.height; ++y) {
    std::memcpy(color.Row(y),
                &rgb.pixels[static_cast<size_t>(y) * rgb.width * 3],
                static_cast<size_t>(rgb.width) * 3);
  }
  WImageBufferC<unsigned char, 1> gray;
  gray.Allocate(rgb.width, rgb.height);
  WImageUtil::RgbToGray(color, &gray);
  return FromImage(gray);
}

Photo TurnClockwise(const Photo& photo) {
  Photo turned;
  turned.width = photo.height;
  turned.height = photo.width;
  turned.channels = photo.channels;
  turned.pixels.resize(photo.pixels.size());
  // Row y of the turned photo is column y of the original, read upwards.
  for (int y = 0; y < turned.height; ++y) {
    for (int x = 0; x < turned.width; ++x) {
      // Example: a 3x2 photo turns into 2x3. Turned pixel (x=0, y=0) reads original row 1, column
      // 0, so the bottom-left pixel becomes the top-left one.
      const size_t from =
          (static_cast<size_t>(photo.height - 1 - x) * photo.width + y) *
          photo.channels;
      const size_t to =
          (static_cast<size_t>(y) * turned.width + x) * photo.channels;
      std::memcpy(&turned.pixels[to], &photo.pixels[from],
                  static_cast<size_t>(photo.channels));
    }
  }
  return turned;
}

Photo Resized(const Photo& photo, int width, int height) {
  Photo resized;
  resized.width = width;
  resized.height = height;
  resized.channels = photo.channels;
  // The buffers below wrap existing memory, so resized.pixels must already hold the full output
  // before `to` is built.
  resized.pixels.resize(static_cast<size_t>(width) * height * photo.channels);
  auto* source = const_cast<uint8_t*>(photo.pixels.data());
  bool ok;
  if (photo.channels == 1) {
    ombrel_vision::image::GrayBuffer from(source, photo.width, photo.height);
    ombrel_vision::image::GrayBuffer to(resized.pixels.data(), width, height);
    ok = from.Resize(&to);
  } else {
    ombrel_vision::image::RgbBuffer from(source, photo.width, photo.height,
                                         false);
    ombrel_vision::image::RgbBuffer to(resized.pixels.data(), width, height,
                                       false);
    ok = from.Resize(&to);
  }
  // When the resize fails, the result is an empty Photo, not a partly written one.
  return ok ? resized : Photo();
}

Photo Texture(int width, int height) {
  Photo texture{width, height, 3, {}};
  texture.pixels.reserve(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Channel values stay within 28..228 for red and green and 68..188 for blue, so the casts
      // never wrap. At x=0, y=0 the pixel is (128, 188, 128).
      const double stripes = 40 * std::sin(x * 0.9 + y * 0.3);
      texture.pixels.push_back(
          static_cast<uint8_t>(128 + 60 * std::sin(x * 0.02) + stripes));
      texture.pixels.push_back(
          static_cast<uint8_t>(128 + 60 * std::cos(y * 0.03) - stripes));
      texture.pixels.push_back(
          static_cast<uint8_t>(128 + 60 * std::sin((x + y) * 0.015)));
    }
  }
  return texture;
}

FoundFace BestFaceAtFullSize(const Photo& photo,
                             const std::string& bundle_dir) {
  // At most 200 pixels between the eyes: no smaller pyramid level on the
  // photo sizes of the tests.
  human_sensing::FaceDetectorClientOptions options;
  options.set_model_file(file::JoinPath(
      bundle_dir, photo.channels == 1 ? sarvell::kFastGrayDetectorModel
                                      : sarvell::kFastRGBDetectorModel));
  // Detect receives the raw interleaved bytes, so the model chosen above must match the photo's
  // channel count.
  options.set_max_eye_distance(200);
  auto client = human_sensing::regular_tflite::FaceDetectorTfliteClient::
      CreateFromOptions(options);
  human_sensing::Faces faces;
  FoundFace best;
  // When the client cannot be created or detection fails, the default FoundFace is returned.
  if (!client.ok() ||
      !(*client)->Detect(photo.pixels.data(), photo.width, photo.height, &faces)
           .ok()) {
    return best;
  }
  for (const human_sensing::Face& face : faces.face()) {
    // The comparison is strict, so with equal confidences the earlier face is kept, and faces not
    // above the default score are ignored.
    if (face.confidence() <= best.score) continue;
    best.score = face.confidence();
    const auto& box = face.bounding_box();
    best.box[0] = box.x1();
    best.box[1] = box.y1();
    best.box[2] = box.x2();
    best.box[3] = box.y2();
  }
  return best;
}

FoundFace BestFaceOverTwoLevels(const Photo& photo,
                                const std::string& bundle_dir) {
  const FoundFace full = BestFaceAtFullSize(photo, bundle_dir);
  // The half size is rounded, so 641x480 becomes 321x240. The box is then doubled back into
  // full-size coordinates, and a tie keeps the full-size result.
  FoundFace half = BestFaceAtFullSize(
      Resized(photo, static_cast<int>(std::round(photo.width * 0.5)),
              static_cast<int>(std::round(photo.height * 0.5))),
      bundle_dir);
  for (double& edge : half.box) edge *= 2;
  return half.score > full.score ? half : full;
}

FoundFace TurnClockwise(const FoundFace& face, int height) {
  FoundFace turned = face;
  // height is the original photo's height. Edge coordinates map y to height - y, not height - 1 -
  // y as pixel indices do. Example: with height 100, box (10,20,30,40) becomes (60,10,80,30).
  turned.box[0] = height - face.box[3];
  turned.box[1] = face.box[0];
  turned.box[2] = height - face.box[1];
  turned.box[3] = face.box[2];
  return turned;
}

}  // namespace testing
}  // namespace models
