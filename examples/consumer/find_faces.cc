// Prints the frames of the faces in a PNG image, one per line, as
// "x y width height": an application that uses the installed kit.
//
//   find_faces IMAGE.png
//
// The models come from the kit's installed model bundle (or from the
// directory VANTOR_FACE_DETECTOR_RESOURCES names).
#include <png.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "api/tsq_face_detector.h"

namespace {

// The image as RGBA pixels; null when it cannot be read.
std::shared_ptr<CGImage> ReadPng(const char* path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path)) return nullptr;
  png.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr)) return nullptr;
  return CGImage::CreateRGBA(static_cast<int>(png.width), static_cast<int>(png.height),
                             std::move(rgba));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: find_faces IMAGE.png\n");
    return 2;
  }
  std::shared_ptr<CGImage> image = ReadPng(argv[1]);
  if (image == nullptr) {
    std::fprintf(stderr, "find_faces: cannot read %s\n", argv[1]);
    return 1;
  }

  TSQFaceDetectorOptions options;
  std::shared_ptr<TSQFaceDetector> detector = TSQFaceDetector::faceDetectorWithOptions(&options);
  std::optional<TSQFaceArray> faces;
  platform::ErrorPtr error;
  bool done = false;
  detector->processImage(std::make_shared<TSQVisionImage>(image),
                         [&](std::optional<TSQFaceArray> found, platform::ErrorPtr failure) {
                           faces = std::move(found);
                           error = std::move(failure);
                           done = true;
                         });
  // The completion runs on the main queue, which the application drains.
  platform::dispatch::RunMainQueueUntil([&] { return done; }, absl::InfiniteDuration());
  if (!faces.has_value()) {
    std::fprintf(stderr, "find_faces: %s\n",
                 error != nullptr ? error->description.c_str() : "detection failed");
    return 1;
  }
  for (const std::shared_ptr<TSQFace>& face : *faces) {
    const CGRect frame = face->frame();
    std::printf("%g %g %g %g\n", frame.origin.x, frame.origin.y, frame.size.width,
                frame.size.height);
  }
  return 0;
}
