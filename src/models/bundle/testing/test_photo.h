// The model bundle and the shipped test photograph, for tests and
// benchmarks: where the build wrote the bundle (and the float bundle to
// compare it with), the photo (a 512 x 360
// portrait with one frontal face) as packed RGB or gray pixels, a texture
// without faces, and the face the bundle's SSD client finds in a photo.
#ifndef MODELS_BUNDLE_TESTING_TEST_PHOTO_H_
#define MODELS_BUNDLE_TESTING_TEST_PHOTO_H_

#include <cstdint>
#include <memory>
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
// A folder holding the bundle with the float network under every model
// name (the bundle unquantised, to compare with), written on first use
// into a new folder below the temporary folder and removed at exit; empty
// when it cannot be written.
std::string FloatModelBundleDir();
// A file of the bundle by name.
std::string ModelBundlePath(const std::string& name);
// The trained weights' manifest under third_party/.
std::string SsdWeightsManifestPath();
// The activation range table the bundle's 8-bit networks are quantised with.
std::string SsdActivationRangesPath();

// The test photo in RGB; an empty photo (no pixels) when it cannot be read.
Photo LoadTestPhoto();
// The image file at `path` (PNG, JPEG, WebP) in RGB; empty when it cannot
// be read.
Photo LoadPhoto(const std::string& path);
// The kit's luma of an RGB photo.
Photo ToGray(const Photo& rgb);
// `photo` turned by 90 degrees clockwise.
Photo TurnClockwise(const Photo& photo);
// `photo` scaled to `width` x `height` with the kit's image buffers; empty
// when the buffers refuse.
Photo Resized(const Photo& photo, int width, int height);
// An RGB texture without faces: smooth colour waves with fine stripes.
Photo Texture(int width, int height);

// One face: its score and box (x1, y1, x2, y2) in pixels.
struct FoundFace {
  double score = 0;
  double box[4] = {0, 0, 0, 0};
};

// The most confident face the fast model of the bundle in `bundle_dir`
// finds in one pass over `photo` (RGB or gray) at its own size; score 0
// when there is none.
FoundFace BestFaceAtFullSize(const Photo& photo,
                             const std::string& bundle_dir = ModelBundleDir());
// The face the SSD client's passes give on an upright copy of the test photo
// (512 x 360) with the engine's default face sizes: one pass at full size
// and one at half size (resized as the client resizes), the more confident
// face winning.
FoundFace BestFaceOverTwoLevels(
    const Photo& photo, const std::string& bundle_dir = ModelBundleDir());
// `face` of an upright photo `height` pixels high, in the copy that
// TurnClockwise makes: x' = height - y, y' = x.
FoundFace TurnClockwise(const FoundFace& face, int height);

}  // namespace testing
}  // namespace models

#endif  // MODELS_BUNDLE_TESTING_TEST_PHOTO_H_
