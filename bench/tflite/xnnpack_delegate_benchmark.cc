// The detector-shaped float network on the runtime's own kernels (one
// thread) and with the XNNPACK delegate, side by side, at the input sizes of
// the kit's detectors; the delegate also with a thread pool.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "tflite/delegates/xnnpack/xnnpack_delegate.h"
#include "tflite/interpreter.h"
#include "tflite/kernels/register.h"
#include "tflite/testing/detector_network.h"
#include "tflite/testing/loaded_model.h"

namespace {

using DelegatePtr = std::unique_ptr<TfLiteDelegate, void (*)(TfLiteDelegate*)>;

// Arguments: input height and width, XNNPACK threads (0: no delegate).
void BM_DetectorNetwork(benchmark::State& state) {
  const int height = static_cast<int>(state.range(0));
  const int width = static_cast<int>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  const tflite::testing::DetectorNetwork network =
      tflite::testing::BuildDetectorNetwork(height, width, 5);
  TfLiteXNNPackDelegateOptions delegate_options =
      TfLiteXNNPackDelegateOptionsDefault();
  delegate_options.num_threads = threads;
  DelegatePtr delegate(
      threads > 0 ? TfLiteXNNPackDelegateCreate(&delegate_options) : nullptr,
      TfLiteXNNPackDelegateDelete);
  const tflite::ops::builtin::BuiltinOpResolver resolver;
  tflite::testing::LoadedModel model(network.float_model, resolver);
  tflite::Interpreter* interpreter = model.interpreter();
  if (interpreter == nullptr || interpreter->SetNumThreads(1) != kTfLiteOk ||
      (threads > 0 && (delegate == nullptr ||
                       interpreter->ModifyGraphWithDelegate(delegate.get()) !=
                           kTfLiteOk)) ||
      interpreter->AllocateTensors() != kTfLiteOk) {
    state.SkipWithError("the network could not be prepared");
    return;
  }
  TfLiteTensor* input = interpreter->input_tensor(0);
  std::memcpy(input->data.raw, network.float_input.data(), input->bytes);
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
    ->ArgNames({"height", "width", "xnnpack_threads"})
    ->Args({128, 128, 0})
    ->Args({128, 128, 1})
    ->Args({240, 320, 0})
    ->Args({240, 320, 1})
    ->Args({240, 320, 2})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
