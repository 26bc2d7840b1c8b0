// The detector-shaped float network on the runtime's own kernels (one
// thread) and with the XNNPACK delegate, side by side, at the input sizes of
// the kit's detectors; the delegate also with a thread pool. Then the stack
// of convolutions of the face network's shape, float32 against int8, each
// on the runtime's kernels and on the delegate, one thread.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "tflite/delegates/xnnpack/xnnpack_delegate.h"
#include "tflite/interpreter.h"
#include "tflite/kernels/register.h"
#include "tflite/testing/conv_stack.h"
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

// The interpreter of `model` on one thread, with `delegate` unless null,
// allocated, its input holding `input`; null when that fails.
std::unique_ptr<tflite::testing::LoadedModel> PreparedModel(
    const std::string& model, const tflite::OpResolver& resolver,
    TfLiteDelegate* delegate, const void* input) {
  auto loaded = std::make_unique<tflite::testing::LoadedModel>(model, resolver);
  tflite::Interpreter* interpreter = loaded->interpreter();
  if (interpreter == nullptr || interpreter->SetNumThreads(1) != kTfLiteOk ||
      (delegate != nullptr &&
       interpreter->ModifyGraphWithDelegate(delegate) != kTfLiteOk) ||
      interpreter->AllocateTensors() != kTfLiteOk) {
    return nullptr;
  }
  TfLiteTensor* x = interpreter->input_tensor(0);
  std::memcpy(x->data.raw, input, x->bytes);
  return loaded;
}

// Arguments: input height and width, int8 (1) or float32 (0), XNNPACK (1)
// or the runtime's kernels (0). With XNNPACK, an int8 run also counts the
// head outputs that differ from the runtime's kernels' and by how many steps
// at most.
void BM_ConvStack(benchmark::State& state) {
  const int height = static_cast<int>(state.range(0));
  const int width = static_cast<int>(state.range(1));
  const bool int8 = state.range(2) != 0;
  const bool xnnpack = state.range(3) != 0;
  const tflite::testing::ConvStack stack =
      tflite::testing::BuildConvStack(height, width, 1, 5);
  const std::string& model = int8 ? stack.int8_model : stack.float_model;
  const void* input = int8 ? static_cast<const void*>(stack.uint8_input.data())
                           : static_cast<const void*>(stack.float_input.data());
  DelegatePtr delegate(
      xnnpack ? TfLiteXNNPackDelegateCreate(nullptr) : nullptr,
      TfLiteXNNPackDelegateDelete);
  const tflite::ops::builtin::BuiltinOpResolver resolver;
  const auto loaded =
      stack.float_model.empty() || (xnnpack && delegate == nullptr)
          ? nullptr
          : PreparedModel(model, resolver, delegate.get(), input);
  if (loaded == nullptr) {
    state.SkipWithError("the stack could not be prepared");
    return;
  }
  tflite::Interpreter* interpreter = loaded->interpreter();
  for (auto _ : state) {
    if (interpreter->Invoke() != kTfLiteOk) {
      state.SkipWithError("the stack failed to run");
      return;
    }
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::string(int8 ? "int8" : "float32") +
                 (xnnpack ? " xnnpack" : " cpu kernels"));
  if (!int8 || !xnnpack) return;
  const auto cpu = PreparedModel(model, resolver, nullptr, input);
  if (cpu == nullptr || cpu->interpreter()->Invoke() != kTfLiteOk) return;
  double outputs = 0, differing = 0;
  int largest = 0;
  for (size_t o = 0; o < interpreter->outputs().size(); ++o) {
    const TfLiteTensor* expected = cpu->interpreter()->output_tensor(o);
    const TfLiteTensor* actual = interpreter->output_tensor(o);
    for (size_t i = 0; i < expected->bytes && i < actual->bytes; ++i) {
      const int difference =
          std::abs(actual->data.uint8[i] - expected->data.uint8[i]);
      largest = std::max(largest, difference);
      differing += difference != 0;
      ++outputs;
    }
  }
  state.counters["differing_outputs"] = differing / outputs;
  state.counters["largest_difference"] = largest;
}

BENCHMARK(BM_ConvStack)
    ->ArgNames({"height", "width", "int8", "xnnpack"})
    ->Args({240, 320, 0, 0})
    ->Args({240, 320, 0, 1})
    ->Args({240, 320, 1, 0})
    ->Args({240, 320, 1, 1})
    ->Args({480, 640, 0, 1})
    ->Args({480, 640, 1, 0})
    ->Args({480, 640, 1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
