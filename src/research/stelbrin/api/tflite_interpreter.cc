/*
 * Builds TensorFlow Lite interpreters over verified model bytes and wraps each in a runner that
 * can resize its inputs and run. The factory verifies the bytes when it is given bytes, constructs
 * a runner and builds its interpreter. Make then calls Init, which applies the delegate the
 * options ask for and allocates tensors; MakeWithoutAllocation stops before Init and leaves that
 * step to ResizeInputs. When a delegate has been applied, resizing throws the interpreter away,
 * rebuilds it, and has Init apply a fresh delegate. The static RealTFLiteInterpreter functions all
 * forward to one process-wide factory.
 */
#include "research/stelbrin/api/tflite_interpreter.h"

#include <utility>

#include "research/stelbrin/api/tflite_flatbuffer_utils.h"
#include "research/stelbrin/tflite/operations/cpu_op_resolver.h"
#include "tflite/error_reporter.h"
#include "tflite/interpreter.h"
#include "tflite/interpreter_builder.h"
#include "tflite/model.h"

namespace research {
namespace stelbrin {
namespace api {
namespace {

using utils::regular_tflite::DelegateDeleter;
using utils::regular_tflite::MoltrixDelegateFactoryMap;
using utils::regular_tflite::XnnpackDelegateFactoryMap;
using utils::regular_tflite::XnnpackDelegateFactoryResult;

// The tensors of `indices`, null for an index outside the tensor list.
template <typename Tensor, typename Interpreter>
std::vector<Tensor*> TensorsOf(Interpreter& interpreter,
                               const std::vector<int>& indices) {
  std::vector<Tensor*> tensors;
  tensors.reserve(indices.size());
  for (const int index : indices) tensors.push_back(interpreter.tensor(index));
  return tensors;
}

class RealTFLiteInterpreterImpl : public RealTFLiteInterpreter {
 public:
  // BuildFromModel wraps the already verified model and reports into runtime_messages_. It can
  // return null, which MakeInterpreter turns into a build failure.
  RealTFLiteInterpreterImpl(const tflite::Model* model,
                            const InferenceOptions& options)
      : model_(model),
        flat_buffer_model_(
            tflite::FlatBufferModel::BuildFromModel(model, &runtime_messages_)),
        options_(options) {}

  // Releases the pool, then the interpreter, then the delegate, before the model wrapper and the
  // reporter go.
  ~RealTFLiteInterpreterImpl() override { DestroyInterpreter(); }

  // Builds the interpreter (one thread, no delegate yet).
  bool MakeInterpreter() {
    // A null wrapper means BuildFromModel failed.
    if (flat_buffer_model_ == nullptr) return false;
    tflite::InterpreterBuilder builder(*flat_buffer_model_, resolver_);
    builder.SetNumThreads(1);
    // Both the status and the pointer are checked. The factory's Build drops any runner for which
    // this returns false.
    return builder(&interpreter_) == kTfLiteOk && interpreter_ != nullptr;
  }

  // The delegate step, then the allocation.
  bool Init(bool after_resize) {
    // The delegate comes first and allocation second. A failed delegate step returns before
    // AllocateTensors runs.
    if (!ConfigureDelegate(after_resize)) return false;
    return interpreter_->AllocateTensors() == kTfLiteOk;
  }

  bool ResizeInputs(const std::vector<std::vector<int>>& shapes) override {
    // A wrong count is refused before anything changes, so the runner keeps its old shapes.
    if (shapes.size() != interpreter_->inputs().size()) return false;
    // With a delegate applied, the interpreter is rebuilt from the model and starts without one;
    // Init below then gives it a fresh delegate.
    if (delegate_ != nullptr) {
      DestroyInterpreter();
      if (!MakeInterpreter()) return false;
    }
    // Read only now: a rebuild replaced the interpreter.
    const std::vector<int>& inputs = interpreter_->inputs();
    for (size_t i = 0; i < shapes.size(); ++i) {
      // A failure part way through leaves the earlier inputs resized.
      if (interpreter_->ResizeInputTensor(inputs[i], shapes[i]) != kTfLiteOk) {
        return false;
      }
    }
    // after_resize=true lets the accelerator factory make a delegate it declined at first
    // construction.
    return Init(/*after_resize=*/true);
  }

  std::vector<TfLiteTensor*> GetInputs() const override {
    return TensorsOf<TfLiteTensor>(*interpreter_, interpreter_->inputs());
  }

  bool Run() override { return interpreter_->Invoke() == kTfLiteOk; }

  std::vector<const TfLiteTensor*> GetOutputs() const override {
    // A const reference makes TensorsOf call the const tensor() overload, which yields const
    // pointers.
    const tflite::Interpreter& interpreter = *interpreter_;
    return TensorsOf<const TfLiteTensor>(interpreter, interpreter.outputs());
  }

  const tflite::Model* GetFlatBuffer() const override { return model_; }

  DelegateThreadPool* GetDelegateThreadPool() const override {
    return delegate_thread_pool_.get();
  }

 private:
  using DelegatePtr = std::unique_ptr<TfLiteOpaqueDelegate, DelegateDeleter>;

  bool ConfigureDelegate(bool after_resize) {
    // Absent options mean XNNPACK with its defaults: one thread, CPU fallback allowed.
    const auto& options =
        options_.has_value() ? *options_ : XnnpackInferenceOptions();
    if (std::holds_alternative<TfLiteInferenceOptions>(options)) return true;
    if (const auto* xnnpack = std::get_if<XnnpackInferenceOptions>(&options)) {
      const auto* factory =
          XnnpackDelegateFactoryMap::GetSingleton().GetValue(0);
      // With no factory, fallback lets the runner go on with builtin kernels; otherwise Init
      // fails.
      if (factory == nullptr) return xnnpack->allow_cpu_fallback;
      XnnpackDelegateFactoryResult made = factory->first(xnnpack->num_threads);
      // The delegate is owned together with the factory's deleter, and the pool is kept so
      // GetDelegateThreadPool can hand it out.
      delegate_ = DelegatePtr(made.delegate, factory->second);
      delegate_thread_pool_ = std::move(made.thread_pool);
      // A delegate that fails to apply fails Init whatever allow_cpu_fallback says; fallback only
      // covers a missing delegate.
      return interpreter_->ModifyGraphWithDelegate(delegate_.get()) ==
             kTfLiteOk;
    }
    // Only the accelerator alternative is left here, so std::get cannot throw.
    const auto& moltrix = std::get<MoltrixInferenceOptions>(options);
    const auto* factory = MoltrixDelegateFactoryMap::GetSingleton().GetValue(0);
    if (factory == nullptr) return moltrix.allow_cpu_fallback;
    // A null result means the factory declined, which is treated like a missing factory.
    TfLiteOpaqueDelegate* delegate = factory->first(after_resize);
    if (delegate == nullptr) return moltrix.allow_cpu_fallback;
    delegate_ = DelegatePtr(delegate, factory->second);
    return interpreter_->ModifyGraphWithDelegate(delegate_.get()) == kTfLiteOk;
  }

  // The interpreter goes before the delegate it may use.
  void DestroyInterpreter() {
    delegate_thread_pool_.reset();
    interpreter_.reset();
    delegate_.reset();
  }

  const CpuOpResolver resolver_;
  // What the runtime reports on the model and its interpreters, kept here
  // rather than printed: a runner's failures are its caller's to report.
  // Declared before what keeps a pointer to it.
  tflite::RecordingErrorReporter runtime_messages_;
  // Points into the caller's bytes; GetFlatBuffer returns it unchanged.
  const tflite::Model* const model_;
  const std::unique_ptr<tflite::FlatBufferModel> flat_buffer_model_;
  const InferenceOptions options_;
  // Starts empty; each assignment pairs a delegate with its own factory's deleter.
  DelegatePtr delegate_{nullptr, DelegateDeleter()};
  // Null until MakeInterpreter succeeds. The public methods dereference it, and the factory hands
  // out only runners whose build succeeded.
  std::unique_ptr<tflite::Interpreter> interpreter_;
  // Only the XNNPACK branch sets it, so it stays null with the other options.
  std::unique_ptr<DelegateThreadPool> delegate_thread_pool_;
};

}  // namespace

namespace regular_tflite {

// Every entry point goes through Build. Verification, build and delegate failures all come back as
// a null runner, with no status.
class RealTFLiteInterpreterFactory : public TFLiteInterpreterFactory {
 public:
  std::unique_ptr<TFLiteInterpreter> MakeWithoutAllocation(
      absl::Span<const char> model, const InferenceOptions& options) override {
    // The verification status is dropped; the caller sees only null.
    const util::StatusOr<const tflite::Model*> verified =
        VerifyAndGetModel(model);
    if (!verified.ok()) return nullptr;
    return MakeWithoutAllocation(*verified, options);
  }

  std::unique_ptr<TFLiteInterpreter> MakeWithoutAllocation(
      const tflite::Model* model, const InferenceOptions& options) override {
    return Build(model, options);
  }

  std::unique_ptr<TFLiteInterpreter> Make(
      absl::Span<const char> model, const InferenceOptions& options) override {
    const util::StatusOr<const tflite::Model*> verified =
        VerifyAndGetModel(model);
    if (!verified.ok()) return nullptr;
    return Make(*verified, options);
  }

  std::unique_ptr<TFLiteInterpreter> Make(
      const tflite::Model* model, const InferenceOptions& options) override {
    std::unique_ptr<RealTFLiteInterpreterImpl> runner = Build(model, options);
    // Init runs with after_resize=false, so an accelerator factory that declines leads to fallback
    // or failure according to allow_cpu_fallback.
    if (runner == nullptr || !runner->Init(/*after_resize=*/false)) {
      return nullptr;
    }
    return runner;
  }

 private:
  static std::unique_ptr<RealTFLiteInterpreterImpl> Build(
      const tflite::Model* model, const InferenceOptions& options) {
    auto runner = std::make_unique<RealTFLiteInterpreterImpl>(model, options);
    // A runner whose interpreter failed to build is deleted here and never handed out.
    if (!runner->MakeInterpreter()) return nullptr;
    return runner;
  }
};

}  // namespace regular_tflite

TFLiteInterpreterFactory* GetTFLiteInterpreterFactory() {
  // A function-local static is initialised once, and the language makes that thread-safe. It is
  // never deleted, so it stays valid during static destruction.
  static TFLiteInterpreterFactory* const factory =
      new regular_tflite::RealTFLiteInterpreterFactory();
  return factory;
}

// The four static entry points forward to the process-wide factory and add nothing.
std::unique_ptr<TFLiteInterpreter> RealTFLiteInterpreter::Make(
    absl::Span<const char> model, const InferenceOptions& options) {
  return GetTFLiteInterpreterFactory()->Make(model, options);
}

std::unique_ptr<TFLiteInterpreter> RealTFLiteInterpreter::Make(
    const tflite::Model* model, const InferenceOptions& options) {
  return GetTFLiteInterpreterFactory()->Make(model, options);
}

std::unique_ptr<TFLiteInterpreter> RealTFLiteInterpreter::MakeWithoutAllocation(
    absl::Span<const char> model, const InferenceOptions& options) {
  return GetTFLiteInterpreterFactory()->MakeWithoutAllocation(model, options);
}

std::unique_ptr<TFLiteInterpreter> RealTFLiteInterpreter::MakeWithoutAllocation(
    const tflite::Model* model, const InferenceOptions& options) {
  return GetTFLiteInterpreterFactory()->MakeWithoutAllocation(model, options);
}

}  // namespace api
}  // namespace stelbrin
}  // namespace research
