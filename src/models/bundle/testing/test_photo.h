// The model bundle and the shipped test photograph, for tests and
// benchmarks: where the build wrote the bundle, and the photo (a 512 x 360
// portrait with one frontal face) as packed RGB or gray pixels.
#ifndef MODELS_BUNDLE_TESTING_TEST_PHOTO_H_
#define MODELS_BUNDLE_TESTING_TEST_PHOTO_H_

#include <cstdint>
#include <string>
#include <vector>

namespace models {
namespace testing {

// Packed rows of `channels` bytes per pixel.
struct Photo {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<uint8_t> pixels;
};

// The folder the build writes the model bundle into.
std::string ModelBundleDir();
// A file of the bundle by name.
std::string ModelBundlePath(const std::string& name);
// The trained weights' manifest under third_party/.
std::string SsdWeightsManifestPath();

// The test photo in RGB; an empty photo (no pixels) when it cannot be read.
Photo LoadTestPhoto();
// The kit's luma of an RGB photo.
Photo ToGray(const Photo& rgb);
// `photo` turned by 90 degrees clockwise.
Photo TurnClockwise(const Photo& photo);
// `photo` scaled to `width` x `height` with the kit's image buffers; empty
// when the buffers refuse.
Photo Resized(const Photo& photo, int width, int height);

}  // namespace testing
}  // namespace models

#endif  // MODELS_BUNDLE_TESTING_TEST_PHOTO_H_
