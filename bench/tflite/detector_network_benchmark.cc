// The small detector-shaped network of the end-to-end test, single-threaded,
// in float32 and uint8 at the input sizes of the kit's detectors.

#include <cstring>
#include <memory>
#include <string>

#include "benchmark/benchmark.h"
#include "tflite/kernels/register.h"
#include "tflite/testing/detector_network.h"
#include "tflite/testing/loaded_model.h"

namespace {

// The `quantized` flag is fixed per registration and selects both the uint8 model and its uint8
// input, or the float model and its float input. Height and width come from the two arguments.
void BM_DetectorNetwork(benchmark::State& state, bool quantized) {
  const int height = static_cast<int>(state.range(0));
  const int width = static_cast<int>(state.range(1));
  const tflite::testing::DetectorNetwork network =
      tflite::testing::BuildDetectorNetwork(height, width, 5);
  const tflite::ops::builtin::BuiltinOpResolver resolver;
  tflite::testing::LoadedModel loaded(
      quantized ? network.uint8_model : network.float_model, resolver);
  tflite::Interpreter* interpreter = loaded.interpreter();
  // If the network fails to load, to run on one thread or to allocate its tensors, the run is
  // skipped before any timing starts.
  if (network.float_model.empty() || interpreter == nullptr ||
      interpreter->SetNumThreads(1) != kTfLiteOk ||
      interpreter->AllocateTensors() != kTfLiteOk) {
    state.SkipWithError("the network does not load");
    return;
  }
  TfLiteTensor* input = interpreter->input_tensor(0);
  // The input is copied once, before the loop, for exactly the tensor's byte count, so the source
  // vector must hold at least that many bytes. Every iteration then runs on the same input.
  if (quantized) {
    std::memcpy(input->data.raw, network.uint8_input.data(), input->bytes);
  } else {
    std::memcpy(input->data.raw, network.float_input.data(), input->bytes);
  }
  for (auto _ : state) {
    if (interpreter->Invoke() != kTfLiteOk) {
      state.SkipWithError("Invoke failed");
      return;
    }
    // ClobberMemory stops the compiler from dropping Invoke's writes as unused.
    benchmark::ClobberMemory();
  }
}

// Each variant runs at height by width 128x128 and 240x320, reported in microseconds.
BENCHMARK_CAPTURE(BM_DetectorNetwork, float32, false)
    ->Args({128, 128})
    ->Args({240, 320})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DetectorNetwork, uint8, true)
    ->Args({128, 128})
    ->Args({240, 320})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
