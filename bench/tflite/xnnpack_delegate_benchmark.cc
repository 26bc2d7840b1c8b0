// The detector-shaped float network on the runtime's own kernels (one
// thread) and with the XNNPACK delegate, side by side, at the input sizes of
// the kit's detectors; the delegate also with a thread pool. Then the stack
// of convolutions of the face network's shape, float32 against int8, each
// on the runtime's kernels and on the delegate, one thread.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "benchmark/benchmark.h"
#include "tflite/c/builtin_ops.h"
#include "tflite/delegates/xnnpack/xnnpack_delegate.h"
#include "tflite/interpreter.h"
#include "tflite/kernels/internal/int8_conv.h"
#include "tflite/kernels/register.h"
#include "tflite/testing/conv_stack.h"
#include "tflite/testing/detector_network.h"
#include "tflite/testing/loaded_model.h"

namespace {

using DelegatePtr = std::unique_ptr<TfLiteDelegate, void (*)(TfLiteDelegate*)>;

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
  const auto model =
      threads > 0 && delegate == nullptr
          ? nullptr
          : PreparedModel(network.float_model, resolver, delegate.get(),
                          network.float_input.data());
  if (model == nullptr) {
    state.SkipWithError("the network could not be prepared");
    return;
  }
  tflite::Interpreter* interpreter = model->interpreter();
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

// The time that the nodes of the runtime's kernels take, by kind: a
// resolver that gives the builtin registrations with their invoke timed.
// The times are kept per process: one resolver at a time.
class TimingResolver : public tflite::OpResolver {
 public:
  TimingResolver() {
    for (Slot& slot : slots()) slot = Slot();
  }

  const TfLiteRegistration* FindOp(tflite::BuiltinOperator op,
                                   int version) const override {
    const TfLiteRegistration* found = base_.FindOp(op, version);
    if (found == nullptr) return nullptr;
    auto& timed = timed_[{static_cast<int>(op), version}];
    if (timed == nullptr) {
      const size_t k = next_slot_++;
      if (k >= kSlots) return found;
      slots()[k].invoke = found->invoke;
      slots()[k].code = static_cast<int>(op);
      timed = std::make_unique<TfLiteRegistration>(*found);
      timed->invoke = Trampolines()[k];
    }
    return timed.get();
  }
  const TfLiteRegistration* FindOp(const char* op, int version) const override {
    return base_.FindOp(op, version);
  }

  // Seconds per kind of node ("conv_1x1", "conv_kxk", "depthwise",
  // "quantize", "pad", "other") since the last call, which starts anew.
  static std::map<std::string, double> TakeSeconds() {
    std::map<std::string, double> seconds;
    for (Slot& slot : slots()) {
      for (auto& [node, time] : slot.nodes) {
        seconds[time.first] += time.second;
        time.second = 0;
      }
    }
    return seconds;
  }

 private:
  using Invoke = TfLiteStatus (*)(TfLiteContext*, TfLiteNode*);
  static constexpr size_t kSlots = 24;
  struct Slot {
    Invoke invoke = nullptr;
    int code = 0;
    // Per node: its kind and seconds.
    std::map<const TfLiteNode*, std::pair<std::string, double>> nodes;
  };
  static std::array<Slot, kSlots>& slots() {
    static std::array<Slot, kSlots> all;
    return all;
  }

  static std::string KindOf(const TfLiteContext* context,
                            const TfLiteNode* node, int code) {
    switch (code) {
      case kTfLiteBuiltinConv2d: {
        const TfLiteTensor& filter = context->tensors[node->inputs->data[1]];
        return filter.dims->data[1] == 1 && filter.dims->data[2] == 1
                   ? "conv_1x1"
                   : "conv_kxk";
      }
      case kTfLiteBuiltinDepthwiseConv2d:
        return "depthwise";
      case kTfLiteBuiltinQuantize:
        return "quantize";
      case kTfLiteBuiltinPad:
        return "pad";
      default:
        return "other";
    }
  }

  template <size_t k>
  static TfLiteStatus Timed(TfLiteContext* context, TfLiteNode* node) {
    const auto start = std::chrono::steady_clock::now();
    const TfLiteStatus status = slots()[k].invoke(context, node);
    const std::chrono::duration<double> spent =
        std::chrono::steady_clock::now() - start;
    auto [entry, added] = slots()[k].nodes.try_emplace(node);
    if (added) entry->second.first = KindOf(context, node, slots()[k].code);
    entry->second.second += spent.count();
    return status;
  }
  template <size_t... k>
  static std::array<Invoke, kSlots> MakeTrampolines(std::index_sequence<k...>) {
    return {Timed<k>...};
  }
  static const std::array<Invoke, kSlots>& Trampolines() {
    static const auto all = MakeTrampolines(std::make_index_sequence<kSlots>());
    return all;
  }
  const tflite::ops::builtin::BuiltinOpResolver base_;
  mutable std::map<std::pair<int, int>, std::unique_ptr<TfLiteRegistration>>
      timed_;
  mutable size_t next_slot_ = 0;
};

// Arguments: input height and width, int8 (1) or float32 (0), XNNPACK (1)
// or the runtime's kernels (0), and for int8 the runtime's vector kernels
// (2: AVX-512 VNNI, 1: AVX2, 0: none). With XNNPACK, an int8 run also
// counts the head outputs that differ from the runtime's kernels' and by
// how many steps at most. Counters give the milliseconds per run that the
// runtime's kernels spend in each kind of node, "delegate" the rest, and
// "prepare" those of loading and preparing the interpreter (packing weights).
void BM_ConvStack(benchmark::State& state) {
  const int height = static_cast<int>(state.range(0));
  const int width = static_cast<int>(state.range(1));
  const bool int8 = state.range(2) != 0;
  const bool xnnpack = state.range(3) != 0;
  const auto isa = static_cast<tflite::optimized::Int8Isa>(state.range(4));
  if (!tflite::optimized::Int8IsaRunsHere(isa)) {
    state.SkipWithError("the processor lacks these vector kernels");
    return;
  }
  struct CapGuard {
    tflite::optimized::Int8Isa previous;
    ~CapGuard() { tflite::optimized::SetInt8IsaCap(previous); }
  } cap{tflite::optimized::SetInt8IsaCap(isa)};
  const tflite::testing::ConvStack stack =
      tflite::testing::BuildConvStack(height, width, 1, 5);
  const std::string& model = int8 ? stack.int8_model : stack.float_model;
  const void* input = int8 ? static_cast<const void*>(stack.uint8_input.data())
                           : static_cast<const void*>(stack.float_input.data());
  DelegatePtr delegate(xnnpack ? TfLiteXNNPackDelegateCreate(nullptr) : nullptr,
                       TfLiteXNNPackDelegateDelete);
  const TimingResolver resolver;
  const auto preparing = std::chrono::steady_clock::now();
  const auto loaded =
      stack.float_model.empty() || (xnnpack && delegate == nullptr)
          ? nullptr
          : PreparedModel(model, resolver, delegate.get(), input);
  const std::chrono::duration<double> prepared =
      std::chrono::steady_clock::now() - preparing;
  if (loaded == nullptr) {
    state.SkipWithError("the stack could not be prepared");
    return;
  }
  tflite::Interpreter* interpreter = loaded->interpreter();
  TimingResolver::TakeSeconds();
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (interpreter->Invoke() != kTfLiteOk) {
      state.SkipWithError("the stack failed to run");
      return;
    }
    benchmark::ClobberMemory();
    seconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["prepare_ms"] = 1e3 * prepared.count();
  double kernels = 0;
  for (const auto& [kind, spent] : TimingResolver::TakeSeconds()) {
    state.counters[kind + "_ms"] = 1e3 * spent / runs;
    kernels += spent;
  }
  if (xnnpack) state.counters["delegate_ms"] = 1e3 * (seconds - kernels) / runs;
  const char* const isa_names[] = {"", " avx2", " avx512-vnni"};
  state.SetLabel(std::string(int8 ? "int8" : "float32") +
                 (xnnpack ? " xnnpack" : " cpu kernels") +
                 (int8 ? isa_names[state.range(4)] : ""));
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
    ->ArgNames({"height", "width", "int8", "xnnpack", "isa"})
    ->Args({240, 320, 0, 0, 0})
    ->Args({240, 320, 0, 1, 0})
    ->Args({240, 320, 1, 0, 0})
    ->Args({240, 320, 1, 0, 1})
    ->Args({240, 320, 1, 0, 2})
    ->Args({240, 320, 1, 1, 0})
    ->Args({240, 320, 1, 1, 2})
    ->Args({480, 640, 0, 1, 0})
    ->Args({480, 640, 1, 0, 1})
    ->Args({480, 640, 1, 0, 2})
    ->Args({480, 640, 1, 1, 0})
    ->Args({480, 640, 1, 1, 2})
    ->Unit(benchmark::kMillisecond);

}  // namespace
