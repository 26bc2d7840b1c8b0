// What the public face detector (TSQFaceDetector, fast mode, default
// options, the model bundle) costs to start, and what photos of varied sizes
// cost against the same photos one size at a time, on one thread:
// - CreateDetector: a new detector (the networks loaded and prepared, the
//   tracker made), and CreateAndDetect: that and its first detection on a
//   640 x 480 photo, the start of a program that handles one photo.
// - PhotosOneSizeAtATime / PhotosInTurn: four photos of different sizes,
//   each called again and again (only the repeated calls timed), against the
//   four in turn, a new size at every call; SizesOneAtATime / SizesInTurn:
//   the same with one photo at thirty sizes. A program that works through a
//   photo collection meets the second kind.
// Each runs on the int8 kernels this processor selects, and again as on a
// processor without AVX-512 VNNI (no_vnni:1: the int8 convolutions on
// XNNPACK). The photos are the shipped portrait scaled to each size. The
// runs in turn must find the same faces, with the same frames, as the runs
// one size at a time; the ratios of their times per call are printed at
// the end. Pin the run to one core (taskset -c N) for figures that compare.
#include <cstdio>
#include <ctime>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "api/tsq_face_detector.h"
#include "benchmark/benchmark.h"
#include "models/bundle/testing/test_photo.h"
#include "platform/host/vnt.h"
#include "tflite/kernels/internal/int8_conv.h"

namespace {

using models::testing::Photo;

struct Size {
  int width;
  int height;
};
constexpr Size kPhotoSizes[] = {{640, 480}, {480, 640}, {800, 600}, {1024, 576}};
constexpr int kSizeCount = 30;

std::shared_ptr<TSQVisionImage> ImageOf(const Photo& photo) {
  std::vector<uint8_t> rgba;
  rgba.reserve(photo.pixels.size() / 3 * 4);
  for (size_t i = 0; i < photo.pixels.size(); i += 3) {
    rgba.insert(rgba.end(), {photo.pixels[i], photo.pixels[i + 1], photo.pixels[i + 2], 255});
  }
  return std::make_shared<TSQVisionImage>(
      CGImage::CreateRGBA(photo.width, photo.height, std::move(rgba)));
}

// The shipped portrait at each size; empty when it cannot be read.
std::vector<std::shared_ptr<TSQVisionImage>> ImagesAt(const std::vector<Size>& sizes) {
  const Photo original = models::testing::LoadTestPhoto();
  std::vector<std::shared_ptr<TSQVisionImage>> images;
  for (const Size& size : sizes) {
    const Photo photo = models::testing::Resized(original, size.width, size.height);
    if (photo.pixels.empty()) return {};
    images.push_back(ImageOf(photo));
  }
  return images;
}

const std::vector<std::shared_ptr<TSQVisionImage>>& Photos() {
  static const auto* images =
      new std::vector<std::shared_ptr<TSQVisionImage>>(ImagesAt({std::begin(kPhotoSizes),
                                                                  std::end(kPhotoSizes)}));
  return *images;
}

// Thirty sizes of 4:3 from 400 x 300 to 1270 x 952.
const std::vector<std::shared_ptr<TSQVisionImage>>& Sizes() {
  static const auto* images = [] {
    std::vector<Size> sizes;
    for (int i = 0; i < kSizeCount; ++i) sizes.push_back({400 + 30 * i, (400 + 30 * i) * 3 / 4});
    return new std::vector<std::shared_ptr<TSQVisionImage>>(ImagesAt(sizes));
  }();
  return *images;
}

std::shared_ptr<TSQFaceDetector> NewDetector() {
  TESSELOx_VNTUtility::setResourceDirectory(kVantorFaceDetectorResourcesBundle,
                                            models::testing::ModelBundleDir());
  TSQFaceDetector::clearFaceDetectorInstances();
  TSQFaceDetectorOptions options;
  options.setPerformanceMode(TSQFaceDetectorPerformanceModeFast);
  return TSQFaceDetector::faceDetectorWithOptions(&options);
}

// The frames of the faces found, as text; nothing on failure, with
// `failure` set.
std::optional<std::string> Detect(TSQFaceDetector& detector,
                                  const std::shared_ptr<TSQVisionImage>& image,
                                  std::string* failure) {
  platform::ErrorPtr error;
  const std::optional<TSQFaceArray> faces = detector.resultsInVisionImage(image, &error);
  if (!faces.has_value()) {
    *failure = error != nullptr ? error->description : "no faces and no error";
    return std::nullopt;
  }
  std::string frames;
  for (const auto& face : *faces) {
    const CGRect r = face->frame();
    frames += std::to_string(r.origin.x) + "," + std::to_string(r.origin.y) + "," +
              std::to_string(r.size.width) + "," + std::to_string(r.size.height) + ";";
  }
  return frames;
}

// Processor seconds per timed call, by benchmark name and argument.
std::map<std::pair<std::string, int64_t>, double> seconds_per_call;
// The frames each image gave one size at a time, by image and argument.
std::map<std::pair<const TSQVisionImage*, int64_t>, std::string> frames_alone;

// Runs `body` on a thread of its own (detection is refused on the main
// thread), on the int8 kernels the benchmark's argument names, and records
// its failure, if any.
template <typename Body>
void OffMainThread(benchmark::State& state, Body body) {
  using tflite::optimized::Int8Isa;
  const Int8Isa cap = tflite::optimized::SetInt8IsaCap(
      state.range(0) != 0 ? Int8Isa::kAvx2 : Int8Isa::kAvx512Vnni);
  std::string failure;
  std::thread([&] { body(&failure); }).join();
  tflite::optimized::SetInt8IsaCap(cap);
  if (!failure.empty()) state.SkipWithError(failure.c_str());
}

double ProcessorSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

void BM_CreateDetector(benchmark::State& state, bool detect) {
  const std::vector<std::shared_ptr<TSQVisionImage>>& photos = Photos();
  if (photos.empty()) {
    state.SkipWithError("the test photo cannot be read");
    return;
  }
  OffMainThread(state, [&](std::string* failure) {
    for (auto _ : state) {
      const std::shared_ptr<TSQFaceDetector> detector = NewDetector();
      if (detect && !Detect(*detector, photos[0], failure).has_value()) return;
    }
  });
  TSQFaceDetector::clearFaceDetectorInstances();
}

// Each image called `kRepeats` times after one untimed call on it, or the
// images in turn; the frames must match those one size at a time.
constexpr int kRepeats = 4;

void BM_Images(benchmark::State& state, const std::vector<std::shared_ptr<TSQVisionImage>>& (*set)(),
               bool in_turn, const std::string& name) {
  const std::vector<std::shared_ptr<TSQVisionImage>>& images = set();
  if (images.empty()) {
    state.SkipWithError("the test photo cannot be read");
    return;
  }
  OffMainThread(state, [&](std::string* failure) {
    const std::shared_ptr<TSQFaceDetector> detector = NewDetector();
    double timed = 0;
    int64_t calls = 0;
    for (auto _ : state) {
      for (const auto& image : images) {
        if (!in_turn) {
          std::optional<std::string> frames = Detect(*detector, image, failure);
          if (!frames.has_value()) return;
          frames_alone[{image.get(), state.range(0)}] = *frames;
        }
        const int repeats = in_turn ? 1 : kRepeats;
        for (int r = 0; r < repeats; ++r) {
          const double start = ProcessorSeconds();
          const std::optional<std::string> frames = Detect(*detector, image, failure);
          timed += ProcessorSeconds() - start;
          ++calls;
          if (!frames.has_value()) return;
          const auto alone = frames_alone.find({image.get(), state.range(0)});
          if (alone != frames_alone.end() && alone->second != *frames) {
            *failure = "the faces differ from those found one size at a time";
            return;
          }
        }
      }
    }
    seconds_per_call[{name, state.range(0)}] = timed / static_cast<double>(calls);
    state.counters["ms_per_call"] = 1000 * timed / static_cast<double>(calls);
  });
  TSQFaceDetector::clearFaceDetectorInstances();
}

const std::vector<std::shared_ptr<TSQVisionImage>>& (*const kPhotos)() = Photos;
const std::vector<std::shared_ptr<TSQVisionImage>>& (*const kSizes)() = Sizes;

void Register() {
  const auto timing = [](benchmark::internal::Benchmark* b) {
    b->ArgName("no_vnni")->Arg(0)->Arg(1);
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
  };
  timing(benchmark::RegisterBenchmark("CreateDetector", BM_CreateDetector, false));
  timing(benchmark::RegisterBenchmark("CreateAndDetect", BM_CreateDetector, true));
  // The runs one size at a time first: they record the frames to match.
  for (const auto& [name, set, in_turn] :
       {std::make_tuple("PhotosOneSizeAtATime", kPhotos, false),
        std::make_tuple("PhotosInTurn", kPhotos, true),
        std::make_tuple("SizesOneAtATime", kSizes, false),
        std::make_tuple("SizesInTurn", kSizes, true)}) {
    timing(benchmark::RegisterBenchmark(name, BM_Images, set, in_turn, std::string(name)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const int64_t no_vnni : {0, 1}) {
    for (const auto& [varied, alone] : {std::make_pair("PhotosInTurn", "PhotosOneSizeAtATime"),
                                        std::make_pair("SizesInTurn", "SizesOneAtATime")}) {
      const auto a = seconds_per_call.find({varied, no_vnni});
      const auto b = seconds_per_call.find({alone, no_vnni});
      if (a == seconds_per_call.end() || b == seconds_per_call.end() || b->second <= 0) {
        continue;
      }
      std::printf("%s / %s%s: %.2f (%.1f ms and %.1f ms a call)\n", varied, alone,
                  no_vnni != 0 ? " (no VNNI)" : "", a->second / b->second, 1000 * a->second,
                  1000 * b->second);
    }
  }
  return 0;
}
