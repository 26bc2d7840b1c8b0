// Test support for the public face layers: a resource directory with the
// SSD test models (and placeholder selfie model files) installed as the
// face detector's resource bundle, and images with a planted face.
#ifndef API_TESTING_API_TEST_SUPPORT_H_
#define API_TESTING_API_TEST_SUPPORT_H_

#include <memory>
#include <string>

#include "platform/media/core_graphics.h"

namespace api_testing {

// A new directory below $TMPDIR (or /tmp), removed when the program ends;
// the process stops when none can be made.
std::string NewDirectory(const std::string& prefix);

// Writes the SSD test models and placeholder selfie and contour model files
// into a new directory and makes it the resource bundle's directory until
// the object goes.
class ScopedModelDirectory {
 public:
  ScopedModelDirectory();
  ~ScopedModelDirectory();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A black RGBA image with a white 16 x 16 cell whose top-left pixel is
// (x, y): the SSD test models find a face there.
std::shared_ptr<CGImage> CellImage(int width, int height, int x, int y);

}  // namespace api_testing

#endif  // API_TESTING_API_TEST_SUPPORT_H_
