#include "api/testing/api_test_support.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "api/vnt_face_detector.h"
#include "file/base/path.h"
#include "gtest/gtest.h"
#include "platform/host/vnt.h"
#include "vision/sarvell/engines/testing/ssd_test_models.h"

namespace api_testing {

std::string NewDirectory(const std::string& prefix) {
  std::string pattern = file::JoinPath(::testing::TempDir(), prefix + "_XXXXXX");
  EXPECT_NE(mkdtemp(pattern.data()), nullptr);
  return pattern;
}

ScopedModelDirectory::ScopedModelDirectory() : path_(NewDirectory("models")) {
  EXPECT_TRUE(sarvell::engine_testing::WriteSsdTestModels(path_));
  std::ofstream(file::JoinPath(path_, "corvadeface.tfl")) << "selfie";
  std::ofstream(file::JoinPath(path_, "contours.tfl")) << "contours";
  TESSELOx_VNTUtility::setResourceDirectory(kVantorFaceDetectorResourcesBundle, path_);
}

ScopedModelDirectory::~ScopedModelDirectory() {
  TESSELOx_VNTUtility::setResourceDirectory(kVantorFaceDetectorResourcesBundle, "");
}

std::shared_ptr<CGImage> CellImage(int width, int height, int x, int y) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 0);
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  for (int row = y; row < y + 16; ++row) {
    std::fill_n(&rgba[(static_cast<size_t>(row) * width + x) * 4], 16 * 4, 255);
  }
  return CGImage::CreateRGBA(width, height, std::move(rgba));
}

}  // namespace api_testing
