// The detector-shaped float network on the runtime's reference kernels and
// with the XNNPACK delegate, side by side, at two input sizes; the delegate
// also with a thread pool.

#include <memory>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "tflite/delegates/xnnpack/xnnpack_delegate.h"
#include "tflite/interpreter.h"
#include "tflite/kernels/register.h"
#include "tflite/testing/detector_model.h"
#include "tflite/testing/loaded_model.h"

namespace {

using DelegatePtr = std::unique_ptr<TfLiteDelegate, void (*)(TfLiteDelegate*)>;

// Arguments: input size (square), XNNPACK threads (0: no delegate).
void BM_DetectorNetwork(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  tflite::testing::DetectorModelOptions options;
  options.height = size;
  options.width = size;
  options.channels = 32;
  TfLiteXNNPackDelegateOptions delegate_options =
      TfLiteXNNPackDelegateOptionsDefault();
  delegate_options.num_threads = threads;
  DelegatePtr delegate(
      threads > 0 ? TfLiteXNNPackDelegateCreate(&delegate_options) : nullptr,
      TfLiteXNNPackDelegateDelete);
  const tflite::ops::builtin::BuiltinOpResolver resolver;
  tflite::testing::LoadedModel model(tflite::testing::BuildDetectorModel(options),
                                     resolver);
  tflite::Interpreter* interpreter = model.interpreter();
  if (interpreter == nullptr ||
      (threads > 0 && (delegate == nullptr ||
                       interpreter->ModifyGraphWithDelegate(delegate.get()) !=
                           kTfLiteOk)) ||
      interpreter->AllocateTensors() != kTfLiteOk) {
    state.SkipWithError("the network could not be prepared");
    return;
  }
  TfLiteTensor* input = interpreter->input_tensor(0);
  for (size_t i = 0; i < input->bytes / sizeof(float); ++i) {
    input->data.f[i] = static_cast<float>(i % 255) / 255.0f;
  }
  for (auto _ : state) {
    if (interpreter->Invoke() != kTfLiteOk) {
      state.SkipWithError("the network failed to run");
      return;
    }
    benchmark::DoNotOptimize(interpreter->output_tensor(0)->data.f[0]);
  }
  state.SetLabel(threads == 0 ? "cpu kernels"
                              : "xnnpack " + std::to_string(threads) +
                                    " thread(s)");
}

BENCHMARK(BM_DetectorNetwork)
    ->ArgNames({"size", "xnnpack_threads"})
    ->Args({128, 0})
    ->Args({128, 1})
    ->Args({256, 0})
    ->Args({256, 1})
    ->Args({256, 2})
    ->Unit(benchmark::kMillisecond);

}  // namespace
