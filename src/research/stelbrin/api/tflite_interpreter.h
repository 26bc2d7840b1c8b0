// The model runner: runs a TensorFlow Lite model held in the caller's memory
// with the kit's operator resolver on one thread, optionally with a delegate
// chosen by the inference options. The caller writes the input tensors,
// calls Run and reads the output tensors.
//
//   std::unique_ptr<TFLiteInterpreter> runner =
//       RealTFLiteInterpreter::Make(model_bytes, TfLiteInferenceOptions());
//   if (runner == nullptr) return false;
//   std::copy(pixels.begin(), pixels.end(), runner->GetInputs()[0]->data.f);
//   if (!runner->Run()) return false;
//
// The model bytes (or the memory a passed model points into) must stay alive
// and unchanged for the runner's life: nothing is copied. A runner is used by
// one thread at a time.
#ifndef RESEARCH_STELBRIN_API_TFLITE_INTERPRETER_H_
#define RESEARCH_STELBRIN_API_TFLITE_INTERPRETER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "absl/types/span.h"
#include "tflite/c/c_api_opaque.h"
#include "tflite/c/common.h"
#include "tflite/schema/schema_generated.h"
#include "util/registration/registry.h"

namespace research {
namespace stelbrin {
namespace api {

// Plain builtin kernels, no delegate.
struct TfLiteInferenceOptions {};

// The XNNPACK delegate, from the factory registered under key 0 of
// utils::regular_tflite::XnnpackDelegateFactoryMap.
struct XnnpackInferenceOptions {
  int32_t num_threads = 1;
  bool spare_flag = false;
  // Whether the runner may run without a delegate when no factory exists.
  bool allow_cpu_fallback = true;
};

// An accelerator delegate, from the factory registered under key 0 of
// utils::regular_tflite::MoltrixDelegateFactoryMap.
struct MoltrixInferenceOptions {
  bool spare_flag = false;
  // Whether the runner may run without a delegate when no factory exists or
  // it makes none.
  bool allow_cpu_fallback = false;
};

// Absent: XnnpackInferenceOptions with its defaults.
using InferenceOptions =
    std::optional<std::variant<TfLiteInferenceOptions, XnnpackInferenceOptions,
                               MoltrixInferenceOptions>>;

// A thread pool that a delegate factory hands back with its delegate.
class DelegateThreadPool {
 public:
  virtual ~DelegateThreadPool() = default;
};

namespace utils {
namespace regular_tflite {

struct XnnpackDelegateFactoryResult {
  TfLiteOpaqueDelegate* delegate = nullptr;
  std::unique_ptr<DelegateThreadPool> thread_pool;
};

using DelegateDeleter = std::function<void(TfLiteOpaqueDelegate*)>;

struct XnnpackDelegateFactoryTag {};
struct MoltrixDelegateFactoryTag {};

// Delegate factories by key; the runner looks up key 0 only, and the kit
// registers none.
using XnnpackDelegateFactoryMap = util_registration::StaticMap<
    XnnpackDelegateFactoryTag, int,
    std::pair<std::function<XnnpackDelegateFactoryResult(int num_threads)>,
              DelegateDeleter>>;
using MoltrixDelegateFactoryMap = util_registration::StaticMap<
    MoltrixDelegateFactoryTag, int,
    std::pair<std::function<TfLiteOpaqueDelegate*(bool after_resize)>,
              DelegateDeleter>>;

}  // namespace regular_tflite
}  // namespace utils

class TFLiteInterpreter {
 public:
  virtual ~TFLiteInterpreter() = default;
  // Gives input i the shape shapes[i] (one shape per input) and allocates
  // the tensors; false on any failure (the runner stays usable). Tensor
  // pointers must be fetched again afterwards.
  virtual bool ResizeInputs(const std::vector<std::vector<int>>& shapes) = 0;
  // The input tensors, in order (null for an index the model gets wrong).
  virtual std::vector<TfLiteTensor*> GetInputs() const = 0;
  // One run; false when it failed.
  virtual bool Run() = 0;
  virtual std::vector<const TfLiteTensor*> GetOutputs() const = 0;
  // The verified model.
  virtual const tflite::Model* GetFlatBuffer() const = 0;
  // The thread pool that came with the delegate; null when none.
  virtual DelegateThreadPool* GetDelegateThreadPool() const = 0;
};

class RealTFLiteInterpreter : public TFLiteInterpreter {
 public:
  // Built and allocated; null on failure (bytes that are not a valid model,
  // an operator the resolver lacks, a delegate step that fails).
  static std::unique_ptr<TFLiteInterpreter> Make(
      absl::Span<const char> model, const InferenceOptions& options);
  // `model` must have passed VerifyAndGetModel.
  static std::unique_ptr<TFLiteInterpreter> Make(
      const tflite::Model* model, const InferenceOptions& options);
  // Built without tensor memory: ResizeInputs must come before Run.
  static std::unique_ptr<TFLiteInterpreter> MakeWithoutAllocation(
      absl::Span<const char> model, const InferenceOptions& options);
  static std::unique_ptr<TFLiteInterpreter> MakeWithoutAllocation(
      const tflite::Model* model, const InferenceOptions& options);
};

// Makes every runner of the process.
class TFLiteInterpreterFactory {
 public:
  virtual std::unique_ptr<TFLiteInterpreter> MakeWithoutAllocation(
      absl::Span<const char> model, const InferenceOptions& options) = 0;
  virtual std::unique_ptr<TFLiteInterpreter> MakeWithoutAllocation(
      const tflite::Model* model, const InferenceOptions& options) = 0;
  virtual std::unique_ptr<TFLiteInterpreter> Make(
      absl::Span<const char> model, const InferenceOptions& options) = 0;
  virtual std::unique_ptr<TFLiteInterpreter> Make(
      const tflite::Model* model, const InferenceOptions& options) = 0;
  virtual ~TFLiteInterpreterFactory() = default;
};

// The process-wide factory, created on first use.
TFLiteInterpreterFactory* GetTFLiteInterpreterFactory();

}  // namespace api
}  // namespace stelbrin
}  // namespace research

#endif  // RESEARCH_STELBRIN_API_TFLITE_INTERPRETER_H_
