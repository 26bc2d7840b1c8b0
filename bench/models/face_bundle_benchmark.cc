// Face detection with the default model bundle on a 640 x 480 photo: the SSD
// client with the fast and the accurate model, on the reference kernels, the
// optimised kernels and the XNNPACK delegate, with one and four threads;
// the engine face detector with its default settings, as applications get
// it; beside OpenCV's Haar frontal-face cascade on the same photo. The
// counter "faces" shows that every configuration finds the same face.

#include <memory>
#include <string>

#include "benchmark/benchmark.h"
#include "models/bundle/testing/test_photo.h"
#include "opencv2/core.hpp"
#include "opencv2/objdetect.hpp"
#include "tflite/kernels/builtin_op_kernels.h"
#include "tflite/kernels/register.h"
#include "tflite/schema/schema_generated.h"
#include "vision/human_sensing/face_detector/face_detector_tflite_client.h"
#include "vision/sarvell/engines/face_detector.h"
#include "vision/sarvell/engines/face_detector_model_resolver.h"

namespace {

using human_sensing::regular_tflite::FaceDetectorTfliteClient;

// kOptimised uses the builtin resolver as it stands, kReference swaps in the reference
// convolutions, and kXnnpack keeps the builtin resolver while enabling the XNNPACK delegate.
enum Kernels { kReference, kOptimised, kXnnpack };

// The test photo is loaded and resized to 640 x 480 once, then shared by every benchmark.
const models::testing::Photo& Photo640x480() {
  static const models::testing::Photo photo =
      models::testing::Resized(models::testing::LoadTestPhoto(), 640, 480);
  return photo;
}

// For kReference, CONV_2D is registered again for versions 1 to 8 and DEPTHWISE_CONV_2D for
// versions 1 to 7 with the reference kernels, replacing the builtin ones for those versions; all
// other operators keep their builtin kernels.
std::unique_ptr<tflite::OpResolver> Resolver(Kernels kernels) {
  auto resolver = std::make_unique<tflite::ops::builtin::BuiltinOpResolver>();
  if (kernels == kReference) {
    resolver->AddBuiltin(tflite::BuiltinOperator::CONV_2D,
                         tflite::ops::builtin::Register_CONV_2D_REF(), 1, 8);
    resolver->AddBuiltin(tflite::BuiltinOperator::DEPTHWISE_CONV_2D,
                         tflite::ops::builtin::Register_DEPTHWISE_CONV_2D_REF(),
                         1, 7);
  }
  return resolver;
}

void BM_SsdBundle(benchmark::State& state, const char* model, Kernels kernels) {
  const int threads = static_cast<int>(state.range(0));
  const models::testing::Photo& photo = Photo640x480();
  if (photo.pixels.empty()) {
    state.SkipWithError("the test photo cannot be read");
    return;
  }
  human_sensing::FaceDetectorClientOptions options;
  options.set_model_file(models::testing::ModelBundlePath(model));
  auto* tflite_settings =
      options.mutable_compute_settings()->mutable_tflite_settings();
  // The CPU thread count comes from the benchmark argument (1 or 4); with XNNPACK the delegate is
  // given the same count separately.
  tflite_settings->mutable_cpu_settings()->set_num_threads(threads);
  if (kernels == kXnnpack) {
    tflite_settings->set_delegate(acceleration::XNNPACK);
    tflite_settings->mutable_xnnpack_settings()->set_num_threads(threads);
  }
  // The client, and with it the model, is created before the timed loop, so loading is not
  // measured.
  auto client =
      FaceDetectorTfliteClient::CreateFromOptions(options, Resolver(kernels));
  if (!client.ok()) {
    // The status message is copied into a std::string to get a null-terminated C string.
    state.SkipWithError(std::string(client.status().message()).c_str());
    return;
  }
  int faces_found = 0;
  for (auto _ : state) {
    human_sensing::Faces faces;
    if (!(*client)
             ->Detect(photo.pixels.data(), photo.width, photo.height, &faces)
             .ok()) {
      state.SkipWithError("Detect failed");
      return;
    }
    // Only the last iteration's count is reported; the counter lets runs be compared for the same
    // face.
    faces_found = faces.face_size();
  }
  state.counters["faces"] = faces_found;
}

// Each registration pairs one model with one kernel choice and runs at 1 and 4 threads; real time
// is reported because with several threads the CPU time of the calling thread would understate the
// work.
BENCHMARK_CAPTURE(BM_SsdBundle, fast_reference, sarvell::kFastRGBDetectorModel,
                  kReference)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_SsdBundle, fast_optimised, sarvell::kFastRGBDetectorModel,
                  kOptimised)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_SsdBundle, fast_xnnpack, sarvell::kFastRGBDetectorModel,
                  kXnnpack)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_SsdBundle, accurate_reference,
                  sarvell::kAccurateRGBDetectorModel, kReference)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_SsdBundle, accurate_optimised,
                  sarvell::kAccurateRGBDetectorModel, kOptimised)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_SsdBundle, accurate_xnnpack,
                  sarvell::kAccurateRGBDetectorModel, kXnnpack)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The engine face detector with default options (fast mode, smallest face a
// tenth of the width) on the bundle: the RGB client and its default compute
// settings.
void BM_EngineDefaults(benchmark::State& state) {
  // Unlike BM_SsdBundle, the photo is checked together with the detector further down.
  const models::testing::Photo& photo = Photo640x480();
  sarvell::FaceDetectorOptions options;
  sarvell::FaceSsdConfig* config = options.mutable_face_ssd_config();
  for (sarvell::ModelDescriptor* model :
       {config->mutable_rgb_detector_model(),
        config->mutable_gray_detector_model(),
        config->mutable_tracker_model()}) {
    // The RGB, gray and tracker models are all pointed at the bundle directory; every other option
    // stays at its default.
    model->set_model_dir(models::testing::ModelBundleDir());
  }
  auto detector = sarvell::FaceDetector::CreateFromOptions(options);
  if (photo.pixels.empty() || !detector.ok()) {
    state.SkipWithError("the photo or the bundle cannot be read");
    return;
  }
  // The metadata describes the buffer as RGB at the photo's size and is the same for every
  // iteration.
  sarvell::ImageMetadata metadata;
  metadata.set_width(photo.width);
  metadata.set_height(photo.height);
  metadata.set_color_space(sarvell::RGB);
  int faces_found = 0;
  for (auto _ : state) {
    sarvell::FaceDetectionResult result;
    if (!(*detector)
             ->DetectImage(photo.pixels.data(), metadata, &result)
             .ok()) {
      state.SkipWithError("DetectImage failed");
      return;
    }
    faces_found = result.faces().face_size();
  }
  state.counters["faces"] = faces_found;
}
// No thread argument: the detector uses whatever its default settings give.
BENCHMARK(BM_EngineDefaults)->Unit(benchmark::kMillisecond)->UseRealTime();

// OpenCV's Haar cascade with its default search on the gray photo.
void BM_OpenCvHaarCascade(benchmark::State& state) {
  // The gray conversion happens once, outside the timed loop.
  const models::testing::Photo gray = models::testing::ToGray(Photo640x480());
  cv::CascadeClassifier cascade;
  if (gray.pixels.empty() || !cascade.load(FK_HAAR_FRONTAL_FACE)) {
    state.SkipWithError("photo or cascade missing");
    return;
  }
  // cv::setNumThreads changes a process-wide setting, which stays in effect after this benchmark.
  cv::setNumThreads(static_cast<int>(state.range(0)));
  // The Mat header points at gray's buffer without copying, so gray must outlive it; the cast is
  // there only because the constructor takes a non-const pointer.
  const cv::Mat image(gray.height, gray.width, CV_8UC1,
                      const_cast<uint8_t*>(gray.pixels.data()));
  int faces_found = 0;
  for (auto _ : state) {
    std::vector<cv::Rect> faces;
    // The cascade runs with detectMultiScale's default scale factor, neighbour count and size
    // limits.
    cascade.detectMultiScale(image, faces);
    faces_found = static_cast<int>(faces.size());
  }
  state.counters["faces"] = faces_found;
}
// 1 and 4 OpenCV threads, reported in real time like the SSD runs.
BENCHMARK(BM_OpenCvHaarCascade)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
