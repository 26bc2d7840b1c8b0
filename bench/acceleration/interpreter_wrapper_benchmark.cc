// One run of the detector network through the interpreter wrapper
// (InvokeWithoutFallback: an analytics event, the hang-detection scope and
// the cancel flag around Invoke) against a bare Interpreter::Invoke, both on
// the CPU with one thread, float32 and uint8. Height 0 stands for a one-node
// model (4 floats + 1), where the run costs almost nothing and the wrapper's
// own cost shows.

#include <memory>
#include <string>

#include "benchmark/benchmark.h"
#include "intelligence/mobile_acceleration/support_library/tflite_interpreter_wrapper.h"
#include "tflite/interpreter.h"
#include "tflite/interpreter_builder.h"
#include "tflite/kernels/register.h"
#include "tflite/model.h"
#include "tflite/testing/detector_network.h"
#include "tflite/testing/model_builder.h"

namespace {

// Load returns this on the heap: the model is built from a pointer into network's strings, so both
// stay in one object at one address. Members are destroyed in reverse order, so model goes before
// the bytes it reads.
struct Loaded {
  tflite::testing::DetectorNetwork network;
  std::unique_ptr<tflite::FlatBufferModel> model;
  tflite::ops::builtin::BuiltinOpResolver resolver;
};

// Builds y = x + 1 over four floats, with the constant of shape {1} broadcast by ADD; for example,
// input {0, 2, 4, 6} gives {1, 3, 5, 7}.
std::string OneNodeModel() {
  tflite::testing::ModelBuilder b;
  const int x = b.AddTensor(tflite::TensorType::FLOAT32, {1, 4});
  const int one = b.AddConstTensor(tflite::TensorType::FLOAT32, {1},
                                   std::vector<float>{1});
  const int y = b.AddTensor(tflite::TensorType::FLOAT32, {1, 4});
  b.AddOperator(b.AddOperatorCode(tflite::BuiltinOperator::ADD), {x, one}, {y});
  b.SetInputs({x});
  b.SetOutputs({y});
  return b.Build();
}

std::unique_ptr<Loaded> Load(int height, int width, bool quantized) {
  auto loaded = std::make_unique<Loaded>();
  // Height 0 sets only float_model, so the one-node model is registered only with uint8 set to 0.
  if (height == 0) {
    loaded->network.float_model = OneNodeModel();
  } else {
    loaded->network = tflite::testing::BuildDetectorNetwork(height, width, 5);
  }
  const std::string& bytes =
      quantized ? loaded->network.uint8_model : loaded->network.float_model;
  // BuildFromBuffer gives null on bytes it cannot parse; both benchmarks check for that before
  // building an interpreter.
  loaded->model =
      tflite::FlatBufferModel::BuildFromBuffer(bytes.data(), bytes.size());
  return loaded;
}

void BM_BareInvoke(benchmark::State& state) {
  const bool quantized = state.range(2) != 0;
  std::unique_ptr<Loaded> loaded =
      Load(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
           quantized);
  std::unique_ptr<tflite::Interpreter> interpreter;
  // The || chain stops at the first failure, so interpreter is used only after the builder has
  // filled it; all of this runs before the timed loop.
  if (loaded->model == nullptr ||
      tflite::InterpreterBuilder(*loaded->model, loaded->resolver)(
          &interpreter) != kTfLiteOk ||
      interpreter->SetNumThreads(1) != kTfLiteOk ||
      interpreter->AllocateTensors() != kTfLiteOk) {
    state.SkipWithError("the network does not load");
    return;
  }
  // Only Invoke is timed; the input tensors are never filled, which is enough for timing.
  for (auto _ : state) {
    if (interpreter->Invoke() != kTfLiteOk) state.SkipWithError("run failed");
  }
}

void BM_WrapperInvokeWithoutFallback(benchmark::State& state) {
  const bool quantized = state.range(2) != 0;
  std::unique_ptr<Loaded> loaded =
      Load(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
           quantized);
  // Declared after loaded, so it is destroyed first and the interpreter it holds never outlives
  // the model.
  acceleration::regular::TfLiteInterpreterWrapper wrapper(
      "benchmark", acceleration::FACE_DETECTION);
  acceleration::Acceleration settings;
  // One thread, to match SetNumThreads(1) in BM_BareInvoke.
  settings.mutable_tflite_settings()->mutable_cpu_settings()->set_num_threads(1);
  // A null model yields an error status without calling the wrapper, so both failures reach the
  // same skip below.
  const util::Status initialized =
      loaded->model == nullptr
          ? util::InternalError("no model")
          : wrapper.InitializeWithFallback(
                [&](const acceleration::regular::InterpreterCreationResources&
                        resources,
                    std::unique_ptr<tflite::Interpreter>* out) {
                  tflite::InterpreterBuilder builder(*loaded->model,
                                                     loaded->resolver);
                  // The resources the wrapper passes in are applied to the builder before it
                  // builds the interpreter into out.
                  resources.ApplyTo(&builder);
                  return builder(out) == kTfLiteOk
                             ? util::OkStatus()
                             : util::InternalError("build failed");
                },
                settings);
  if (!initialized.ok()) {
    state.SkipWithError("the network does not load");
    return;
  }
  for (auto _ : state) {
    if (!wrapper.InvokeWithoutFallback().ok()) state.SkipWithError("run failed");
  }
}

// {height, width, uint8}
#define SIZES                                                        \
  ->Args({0, 0, 0})->Args({128, 128, 0})->Args({240, 320, 0})->Args( \
      {128, 128, 1})
// Both benchmarks take the same four argument sets, so each row pairs with the other benchmark's
// row.
BENCHMARK(BM_BareInvoke) SIZES;
BENCHMARK(BM_WrapperInvokeWithoutFallback) SIZES;

}  // namespace
