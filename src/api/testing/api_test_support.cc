/*
 * Builds face-detection test fixtures. It makes scratch directories that last until the process
 * exits, and a model directory that serves as the face detector's resource bundle while its owner
 * lives. It also makes RGBA images that hold one white square.
 */
#include "api/testing/api_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "api/vnt_face_detector.h"
#include "file/base/path.h"
#include "file/base/testing/temporary_directory.h"
#include "platform/host/vnt.h"
#include "vision/sarvell/engines/testing/ssd_test_models.h"

namespace api_testing {

std::string NewDirectory(const std::string& prefix) {
  // The function-local static keeps every TemporaryDirectory alive until static destruction, so
  // each returned path stays valid for the rest of the run.
  static std::vector<std::unique_ptr<file_testing::TemporaryDirectory>> directories;
  directories.push_back(std::make_unique<file_testing::TemporaryDirectory>(prefix));
  return directories.back()->path();
}

ScopedModelDirectory::ScopedModelDirectory() : path_(NewDirectory("models")) {
  // If the models cannot be written, the test process aborts at once.
  if (!sarvell::engine_testing::WriteSsdTestModels(path_)) std::abort();
  std::ofstream(file::JoinPath(path_, "corvadeface.tfl")) << "selfie";
  std::ofstream(file::JoinPath(path_, "contours.tfl")) << "contours";
  TESSELOx_VNTUtility::setResourceDirectory(kVantorFaceDetectorResourcesBundle, path_);
}

ScopedModelDirectory::~ScopedModelDirectory() {
  TESSELOx_VNTUtility::setResourceDirectory(kVantorFaceDetectorResourcesBundle, "");
}

std::shared_ptr<CGImage> CellImage(int width, int height, int x, int y) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 0);
  // Alpha bytes sit at indices 3, 7, 11 and so on, so every pixel starts as opaque black.
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  for (int row = y; row < y + 16; ++row) {
    // Each of the 16 rows gets 64 bytes (16 pixels × 4) set to 255, so the cell must fit, with x +
    // 16 <= width and y + 16 <= height. Example: width 64, x 10, y 20 starts at byte (20*64+10)*4
    // = 5160.
    std::fill_n(&rgba[(static_cast<size_t>(row) * width + x) * 4], 16 * 4, 255);
  }
  return CGImage::CreateRGBA(width, height, std::move(rgba));
}

}  // namespace api_testing
