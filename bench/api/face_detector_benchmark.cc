// The public face detector (TSQFaceDetector, default model bundle: the 8-bit
// network in both modes; and the same bundle with the float network, as it
// was before quantisation) in steady state beside OpenCV's Haar frontal-face
// cascade and dlib's frontal HOG face detector, on one thread and the same
// photos: the shipped portrait
// scaled to cover 640 x 480, 512 x 512 and 1920 x 1080 and cut to that size.
// Every detector starts from the photo's RGB pixels (the kit from an RGBA
// image, as applications hand it over; the peers convert to gray in the
// loop). The peers: the cascade with its default search, and limited to
// faces of at least a tenth of the width (the kit's default smallest face);
// dlib's detector on the image as it is and upsampled once. The counter
// "faces" gives what each found; the ratios kit / peer (and kit / its float
// network) of processor time per detection are printed at the end. Pin the run to one core
// (taskset -c N) for figures that compare.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "api/tsq_face_detector.h"
#include "benchmark/benchmark.h"
#include "dlib/image_processing/frontal_face_detector.h"
#include "dlib/image_transforms/image_pyramid.h"
#include "dlib/image_transforms/interpolation.h"
#include "dlib/opencv/cv_image.h"
#include "models/bundle/testing/test_photo.h"
#include "opencv2/core.hpp"
#include "opencv2/core/utility.hpp"
#include "opencv2/imgproc.hpp"
#include "opencv2/objdetect.hpp"
#include "platform/host/vnt.h"

namespace {

using models::testing::Photo;

struct Size {
  int width;
  int height;
};
constexpr Size kSizes[] = {{640, 480}, {512, 512}, {1920, 1080}};

// The shipped photo scaled (with the kit's image buffers) to cover
// `size`, then cut to it around the centre.
const Photo& PhotoOf(Size size) {
  static std::map<std::pair<int, int>, Photo>* photos = new std::map<std::pair<int, int>, Photo>;
  Photo& photo = (*photos)[{size.width, size.height}];
  if (!photo.pixels.empty()) return photo;
  const Photo original = models::testing::LoadTestPhoto();
  if (original.pixels.empty()) return photo;
  const double scale = std::max(static_cast<double>(size.width) / original.width,
                                static_cast<double>(size.height) / original.height);
  const Photo covering =
      models::testing::Resized(original, static_cast<int>(std::ceil(original.width * scale)),
                               static_cast<int>(std::ceil(original.height * scale)));
  if (covering.pixels.empty()) return photo;
  const int left = (covering.width - size.width) / 2;
  const int top = (covering.height - size.height) / 2;
  photo.width = size.width;
  photo.height = size.height;
  photo.channels = 3;
  for (int y = 0; y < size.height; ++y) {
    const auto row = covering.pixels.begin() +
                     (static_cast<ptrdiff_t>(top + y) * covering.width + left) * 3;
    photo.pixels.insert(photo.pixels.end(), row, row + size.width * 3);
  }
  return photo;
}

// Seconds per detection and faces found, by detector name and size.
struct Result {
  double seconds = 0;
  int faces = 0;
};
std::map<std::pair<std::string, int>, Result> results;

// Times `detect` (which returns the faces found) and records its processor
// time, which other work on a shared core does not inflate.
template <typename Detect>
void Measure(benchmark::State& state, const std::string& name, Detect detect) {
  int faces = 0;
  const std::clock_t start = std::clock();
  for (auto _ : state) faces = detect();
  const double elapsed = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  Result& result = results[{name, static_cast<int>(state.range(0))}];
  result.seconds = elapsed / static_cast<double>(state.iterations());
  result.faces = faces;
  state.counters["faces"] = faces;
}

Size SizeOf(const benchmark::State& state) { return kSizes[state.range(0)]; }

// ---- The kit ----

// The kit in `mode` on the model bundle, or on the same bundle with the
// float network.
void BM_Kit(benchmark::State& state, int64_t mode, bool float_network, const std::string& name) {
  const Photo& photo = PhotoOf(SizeOf(state));
  if (photo.pixels.empty()) {
    state.SkipWithError("the test photo cannot be read");
    return;
  }
  const std::string models = float_network ? models::testing::FloatModelBundleDir()
                                           : models::testing::ModelBundleDir();
  if (models.empty()) {
    state.SkipWithError("the float model bundle cannot be written");
    return;
  }
  TESSELOx_VNTUtility::setResourceDirectory(kVantorFaceDetectorResourcesBundle, models);
  // Detectors are kept by options, whatever bundle they loaded.
  TSQFaceDetector::clearFaceDetectorInstances();
  TSQFaceDetectorOptions options;
  options.setPerformanceMode(mode);
  const std::shared_ptr<TSQFaceDetector> detector =
      TSQFaceDetector::faceDetectorWithOptions(&options);
  std::vector<uint8_t> rgba;
  for (size_t i = 0; i < photo.pixels.size(); i += 3) {
    rgba.insert(rgba.end(), {photo.pixels[i], photo.pixels[i + 1], photo.pixels[i + 2], 255});
  }
  const auto image = std::make_shared<TSQVisionImage>(
      CGImage::CreateRGBA(photo.width, photo.height, std::move(rgba)));
  std::string failure;
  const auto detect = [&]() -> int {
    platform::ErrorPtr error;
    const std::optional<TSQFaceArray> faces = detector->resultsInImage(image, &error);
    if (!faces.has_value()) {
      failure = error != nullptr ? error->description : "no faces and no error";
      return -1;
    }
    return static_cast<int>(faces->size());
  };
  // Detection is refused on the main thread; one detection first, so that
  // the loop measures the steady state.
  std::thread([&] {
    if (detect() < 0) return;
    Measure(state, name, detect);
  }).join();
  if (!failure.empty()) state.SkipWithError(failure.c_str());
}

// ---- OpenCV's Haar cascade ----

void BM_Haar(benchmark::State& state, double min_face_width, const std::string& name) {
  const Photo& photo = PhotoOf(SizeOf(state));
  cv::CascadeClassifier cascade;
  if (photo.pixels.empty() || !cascade.load(FK_HAAR_FRONTAL_FACE)) {
    state.SkipWithError("photo or cascade missing");
    return;
  }
  cv::setNumThreads(1);
  const cv::Mat rgb(photo.height, photo.width, CV_8UC3, const_cast<uint8_t*>(photo.pixels.data()));
  const int min_width = static_cast<int>(min_face_width * photo.width);
  cv::Mat gray;
  std::vector<cv::Rect> faces;
  Measure(state, name, [&] {
    cv::cvtColor(rgb, gray, cv::COLOR_RGB2GRAY);
    cascade.detectMultiScale(gray, faces, 1.1, 3, 0, cv::Size(min_width, min_width));
    return static_cast<int>(faces.size());
  });
}

// ---- dlib's HOG detector ----

void BM_DlibHog(benchmark::State& state, int upsample, const std::string& name) {
  const Photo& photo = PhotoOf(SizeOf(state));
  if (photo.pixels.empty()) {
    state.SkipWithError("the test photo cannot be read");
    return;
  }
  dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
  const cv::Mat rgb(photo.height, photo.width, CV_8UC3, const_cast<uint8_t*>(photo.pixels.data()));
  cv::Mat gray;
  dlib::array2d<unsigned char> upsampled;
  Measure(state, name, [&] {
    cv::cvtColor(rgb, gray, cv::COLOR_RGB2GRAY);
    dlib::cv_image<unsigned char> image(gray);
    if (upsample == 0) return static_cast<int>(detector(image).size());
    dlib::pyramid_up(image, upsampled, dlib::pyramid_down<2>());
    return static_cast<int>(detector(upsampled).size());
  });
}

constexpr char kKitFast[] = "kit (fast)";
constexpr char kKitAccurate[] = "kit (accurate)";
constexpr char kKitFloat[] = "kit (float network)";
const char* const kPeers[] = {"Haar", "Haar, faces >= 0.1 width", "dlib HOG", "dlib HOG, upsampled"};

void Register() {
  const auto each_size = [](benchmark::internal::Benchmark* b) {
    for (int i = 0; i < static_cast<int>(std::size(kSizes)); ++i) b->Arg(i);
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
  };
  each_size(benchmark::RegisterBenchmark("KitFast", BM_Kit, TSQFaceDetectorPerformanceModeFast,
                                         false, std::string(kKitFast)));
  each_size(benchmark::RegisterBenchmark("KitAccurate", BM_Kit,
                                         TSQFaceDetectorPerformanceModeAccurate, false,
                                         std::string(kKitAccurate)));
  each_size(benchmark::RegisterBenchmark("KitFloatNetwork", BM_Kit,
                                         TSQFaceDetectorPerformanceModeFast, true,
                                         std::string(kKitFloat)));
  each_size(benchmark::RegisterBenchmark("HaarDefault", BM_Haar, 0.0, std::string(kPeers[0])));
  each_size(benchmark::RegisterBenchmark("HaarTenthOfWidth", BM_Haar, 0.1, std::string(kPeers[1])));
  each_size(benchmark::RegisterBenchmark("DlibHog", BM_DlibHog, 0, std::string(kPeers[2])));
  each_size(benchmark::RegisterBenchmark("DlibHogUpsampled", BM_DlibHog, 1, std::string(kPeers[3])));
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const char* kit : {kKitFast, kKitAccurate}) {
    for (int size = 0; size < static_cast<int>(std::size(kSizes)); ++size) {
      const auto own = results.find({kit, size});
      if (own == results.end()) continue;
      for (const char* peer : {kKitFloat, kPeers[0], kPeers[1], kPeers[2], kPeers[3]}) {
        const auto other = results.find({peer, size});
        if (other == results.end() || other->second.seconds <= 0) continue;
        std::printf("%dx%d: %s / %s: %.2f (faces %d and %d)\n", kSizes[size].width,
                    kSizes[size].height, kit, peer, own->second.seconds / other->second.seconds,
                    own->second.faces, other->second.faces);
      }
    }
  }
  return 0;
}
