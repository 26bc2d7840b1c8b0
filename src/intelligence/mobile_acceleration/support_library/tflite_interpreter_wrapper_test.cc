/*
 * Tests TfLiteInterpreterWrapper using three pieces set up here: a fake delegate plugin registered
 * under the Hexagon plugin name, a receiver that records analytics events, and small float models
 * built in memory. A global behaviour value chooses where the fake delegate fails: when applied,
 * when its partition is prepared, or when run. Each test then checks the returned status, the
 * recorded events and whether the wrapper fell back to the CPU. The model is the chain ADD 1, MUL
 * 2, ADD 3, so every output can be checked against a closed form. An optional slow custom operator
 * can hold a run part-way, so that another thread can cancel it. The globals are shared by all
 * tests, so SetUp resets the behaviour, the crash-disable flag and the event log before each test.
 */
#include "intelligence/mobile_acceleration/support_library/tflite_interpreter_wrapper.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tflite/acceleration/configuration/delegate_registry.h"
#include "tflite/c/builtin_ops.h"
#include "tflite/interpreter_builder.h"
#include "tflite/kernels/register.h"
#include "tflite/model.h"
#include "tflite/testing/model_builder.h"

namespace acceleration {
namespace regular {
namespace {

using tflite::testing::ModelBuilder;

// Both the receiver registration and every wrapper use this namespace, so the wrappers' analytics
// events reach RecordingReceiver.
constexpr char kNamespace[] = "wrapper_test";

// ---- Analytics ----

struct Event {
  // Copied from the Start call, together with params; results and ended are filled only when End
  // is called on the returned handle.
  Acceleration acceleration;
  EventParams params;
  EventResults results;
  // Stays false if the wrapper never ends the event; tests check it to see that the event was
  // closed.
  bool ended = false;
};

std::mutex events_mutex;
// Events are appended in the order Start was called; TakeEvents copies them out and clears the
// list.
std::vector<std::shared_ptr<Event>> events;  // guarded by events_mutex

// Handle that Start returns; End writes into the shared Event under the same mutex that TakeEvents
// takes, so a copy never sees a half-written result.
class RecordingEvent : public StartedEvent {
 public:
  explicit RecordingEvent(std::shared_ptr<Event> event) : event_(event) {}
  void End(const EventResults& results) override {
    std::lock_guard<std::mutex> lock(events_mutex);
    event_->results = results;
    event_->ended = true;
  }
  // Hang reports are ignored; no test here checks them.
  void Hang(bool, int) override {}

 private:
  std::shared_ptr<Event> event_;
};

class RecordingReceiver : public AnalyticsReceiver {
 public:
  // Fills the Event before taking the lock, because no other thread can reach it until it is
  // pushed.
  std::unique_ptr<StartedEvent> Start(const Acceleration& acceleration,
                                      const EventParams& params) override {
    auto event = std::make_shared<Event>();
    event->acceleration = acceleration;
    event->params = params;
    std::lock_guard<std::mutex> lock(events_mutex);
    events.push_back(event);
    return std::make_unique<RecordingEvent>(event);
  }
  void NotifyProcessLifecycleState(bool) override {}
  void MissingEnd(const Acceleration&, const EventParams&) override {}
  void WholeEvent(const Acceleration&, const EventParams&,
                  const EventResults&, absl::Time, absl::Time) override {}
  // Answers from the static flag, so a test can make the wrapper treat every delegate as disabled
  // because of crashes.
  bool ShouldDisableDueToCrashes(const Acceleration&) override {
    return disable_delegates;
  }
  // Start counts are always zero and there are never any validation results, so these inputs are
  // the same in every test.
  int32_t GetStartCount(const Acceleration&, EventType) override { return 0; }
  std::vector<ValidationTestResult> GetValidationTestResults(
      const Acceleration&) override {
    return {};
  }
  // Static and atomic because the single receiver instance is created at registration and the
  // tests cannot reach it; they set this flag instead.
  static inline std::atomic<bool> disable_delegates{false};
};

// Returns copies of everything recorded since the previous call and empties the log. Copying under
// the lock means a later End cannot change the returned values. SetUp and the tests also call it
// just to throw earlier events away.
std::vector<Event> TakeEvents() {
  std::lock_guard<std::mutex> lock(events_mutex);
  std::vector<Event> taken;
  for (const auto& event : events) taken.push_back(*event);
  events.clear();
  return taken;
}

// ---- A fake delegate plugin under "HexagonPlugin" ----

enum class Behaviour { kWorks, kApplyFails, kAllocationFails, kInvokeFails };
// The callbacks read this each time they run, so a change takes effect at the next apply, prepare
// or invoke, including for interpreters that already carry the delegate.
std::atomic<Behaviour> behaviour{Behaviour::kWorks};
// Created counts calls to FakePlugin::Create and deleted counts calls to DeleteFakeDelegate; tests
// compare the two to check that the wrapper releases every delegate it obtains.
std::atomic<int> delegates_created{0};
std::atomic<int> delegates_deleted{0};

// Claims the MUL nodes and computes them (the second operand a scalar).
// Applying fails with kApplyFails; preparing a partition whose input is not
// of 4 elements fails with kAllocationFails; running fails with
// kInvokeFails.
struct FakeKernel {
  // Indices of the original MUL nodes that this partition replaced, copied at init so that
  // KernelInvoke can compute them.
  std::vector<int> nodes;
};

// For a delegate kernel, TFLite passes the partition's TfLiteDelegateParams as the buffer.
void* KernelInit(TfLiteContext*, const char* buffer, size_t) {
  const auto* params = reinterpret_cast<const TfLiteDelegateParams*>(buffer);
  auto* kernel = new FakeKernel;
  kernel->nodes.assign(params->nodes_to_replace->data,
                       params->nodes_to_replace->data +
                           params->nodes_to_replace->size);
  return kernel;
}

void KernelFree(TfLiteContext*, void* data) {
  delete static_cast<FakeKernel*>(data);
}

// Only the input size is checked. With the model's own [1, 4] shape the input is 16 bytes, so
// under kAllocationFails initialisation still succeeds; preparation fails once x is resized, for
// example to [1, 8], which makes 32 bytes.
TfLiteStatus KernelPrepare(TfLiteContext* context, TfLiteNode* node) {
  const TfLiteTensor& input = context->tensors[node->inputs->data[0]];
  if (behaviour == Behaviour::kAllocationFails &&
      input.bytes != 4 * sizeof(float)) {
    return kTfLiteError;
  }
  return kTfLiteOk;
}

// Computes each claimed MUL node itself: each element of the first operand times element 0 of the
// second operand, which in the chain model is the one-element constant 2. For example, an input of
// 3 gives 6.
TfLiteStatus KernelInvoke(TfLiteContext* context, TfLiteNode* node) {
  if (behaviour == Behaviour::kInvokeFails) return kTfLiteError;
  for (const int index : static_cast<FakeKernel*>(node->user_data)->nodes) {
    TfLiteNode* claimed;
    TfLiteRegistration* registration;
    TF_LITE_ENSURE_STATUS(context->GetNodeAndRegistration(
        context, index, &claimed, &registration));
    const TfLiteTensor& a = context->tensors[claimed->inputs->data[0]];
    const TfLiteTensor& b = context->tensors[claimed->inputs->data[1]];
    TfLiteTensor& out = context->tensors[claimed->outputs->data[0]];
    // The element count comes from the first operand's byte size, and the same number of floats is
    // written to the output.
    for (size_t i = 0; i < a.bytes / sizeof(float); ++i) {
      out.data.f[i] = a.data.f[i] * b.data.f[0];
    }
  }
  return kTfLiteOk;
}

// The delegate's Prepare claims every MUL in the execution plan. The chain has one MUL between two
// ADDs, so the graph splits into ADD, delegate kernel, ADD; that is why the tests expect 3
// partitions when the delegate is applied and 1 on the CPU.
TfLiteStatus DelegatePrepare(TfLiteContext* context, TfLiteDelegate* delegate) {
  if (behaviour == Behaviour::kApplyFails) return kTfLiteError;
  TfLiteIntArray* plan;
  TF_LITE_ENSURE_STATUS(context->GetExecutionPlan(context, &plan));
  std::vector<int> claimed;
  for (int i = 0; i < plan->size; ++i) {
    TfLiteNode* node;
    TfLiteRegistration* registration;
    TF_LITE_ENSURE_STATUS(context->GetNodeAndRegistration(
        context, plan->data[i], &node, &registration));
    if (registration->builtin_code == kTfLiteBuiltinMul) {
      claimed.push_back(plan->data[i]);
    }
  }
  // The node list is freed straight after the replacement call, whatever status that call returns.
  TfLiteIntArray* nodes = TfLiteIntArrayCreate(static_cast<int>(claimed.size()));
  std::copy(claimed.begin(), claimed.end(), nodes->data);
  // In order: init, free, prepare, invoke, the builtin code for delegate kernels, the custom name
  // and version 1. The last field is left null.
  const TfLiteRegistration kernel = {KernelInit,      KernelFree, KernelPrepare,
                                     KernelInvoke,    kTfLiteBuiltinDelegate,
                                     "FakeDelegate", 1,          nullptr};
  const TfLiteStatus status = context->ReplaceNodeSubsetsWithDelegateKernels(
      context, kernel, nodes, delegate);
  TfLiteIntArrayFree(nodes);
  return status;
}

// Deleter paired with Create; the count lets tests check that the wrapper deleted every delegate
// it created.
void DeleteFakeDelegate(TfLiteDelegate* delegate) {
  ++delegates_deleted;
  delete delegate;
}

class FakePlugin : public tflite::delegates::DelegatePluginInterface {
 public:
  // Each call makes a new delegate with default fields except Prepare, and wraps it with the
  // counting deleter.
  tflite::delegates::TfLiteDelegatePtr Create() override {
    ++delegates_created;
    auto* delegate = new TfLiteDelegate(TfLiteDelegateCreate());
    delegate->Prepare = DelegatePrepare;
    return tflite::delegates::TfLiteDelegatePtr(delegate, DeleteFakeDelegate);
  }
  int GetDelegateErrno(TfLiteDelegate*) override { return 0; }
};

// Runs during static initialisation, before any test. It registers the fake plugin factory under
// "HexagonPlugin", which the HEXAGON settings below make the wrapper load, and registers the
// recording receiver for kNamespace. SetUp asserts the result.
const bool registered = [] {
  tflite::delegates::DelegatePluginRegistry::Register(
      "HexagonPlugin", [](const tflite::TFLiteSettings&) {
        return std::make_unique<FakePlugin>();
      });
  AnalyticsReceiver::RegisterReceiver(kNamespace, new RecordingReceiver());
  return true;
}();

// ---- A custom operator that can hold a run (copies its input) ----

// Runs of the slow operator tell when they start; while `hold` is set a run
// waits until the test clears it, so that the test can act while the run is
// certainly in progress. The wait has an upper bound far beyond any delay of
// a loaded machine, so a broken test fails instead of hanging.
struct SlowGate {
  std::mutex mutex;
  std::condition_variable changed;
  // Counts every Slow run since the program started, so a waiter compares it with a value read
  // earlier rather than with zero.
  int started = 0;    // guarded by mutex
  // RunAndCancel sets this before a run; its canceller thread clears it after asking for the
  // cancel.
  bool hold = false;  // guarded by mutex
};
SlowGate slow_gate;
// Upper bound on both waits, in SlowInvoke and in the canceller thread.
constexpr std::chrono::seconds kSlowHoldLimit(120);

// Gives the output the input's shape, so the slow operator follows any resize of x; ResizeTensor
// takes ownership of the copied dims.
TfLiteStatus SlowPrepare(TfLiteContext* context, TfLiteNode* node) {
  const TfLiteTensor& input = context->tensors[node->inputs->data[0]];
  return context->ResizeTensor(context,
                               &context->tensors[node->outputs->data[0]],
                               TfLiteIntArrayCopy(input.dims));
}

// Records the start and wakes any waiter, then waits while hold is set. When hold is false the
// predicate is already true, so the run goes straight on. The copy runs only after the lock is
// released.
TfLiteStatus SlowInvoke(TfLiteContext* context, TfLiteNode* node) {
  {
    std::unique_lock<std::mutex> lock(slow_gate.mutex);
    ++slow_gate.started;
    slow_gate.changed.notify_all();
    slow_gate.changed.wait_for(lock, kSlowHoldLimit, [] { return !slow_gate.hold; });
  }
  const TfLiteTensor& input = context->tensors[node->inputs->data[0]];
  std::copy(input.data.f, input.data.f + input.bytes / sizeof(float),
            context->tensors[node->outputs->data[0]].data.f);
  return kTfLiteOk;
}

// A function-local static, so the pointer given to each Model's resolver stays valid for the whole
// run. It has no init or free because the operator keeps no data per node.
const TfLiteRegistration* RegisterSlow() {
  static const TfLiteRegistration registration = {
      nullptr, nullptr, SlowPrepare, SlowInvoke, kTfLiteBuiltinCustom, "Slow",
      1,       nullptr};
  return &registration;
}

// ---- Models ----

// x [1, 4] -> (Slow ->) ADD 1 -> MUL 2 -> ADD 3 -> y.
std::string ChainModel(bool slow = false) {
  // Tensor indices come back from the builder; current always holds the tensor that feeds the next
  // operator.
  ModelBuilder b;
  // The model's own shape is [1, 4]; ResizeTo later changes only the width.
  int current = b.AddTensor(tflite::TensorType::FLOAT32, {1, 4}, "x");
  b.SetInputs({current});
  if (slow) {
    const int next = b.AddTensor(tflite::TensorType::FLOAT32, {1, 4});
    // Resolved through the "Slow" entry that Model adds to its resolver.
    b.AddOperator(b.AddCustomOperatorCode("Slow"), {current}, {next});
    current = next;
  }
  // Each step gets a new one-element constant and a new [1, 4] output, and feeds the output of the
  // previous step.
  const std::pair<tflite::BuiltinOperator, float> steps[] = {
      {tflite::BuiltinOperator::ADD, 1},
      {tflite::BuiltinOperator::MUL, 2},
      {tflite::BuiltinOperator::ADD, 3}};
  for (const auto& [op, operand] : steps) {
    const int constant = b.AddConstTensor(tflite::TensorType::FLOAT32, {1},
                                          std::vector<float>{operand});
    const int next = b.AddTensor(tflite::TensorType::FLOAT32, {1, 4});
    b.AddOperator(b.AddOperatorCode(op), {current, constant}, {next});
    current = next;
  }
  b.SetOutputs({current});
  return b.Build();
}

// Closed form of the chain. For example, x = 2 gives (2 + 1) * 2 + 3 = 9; the same value must come
// out when FakeKernel computes the MUL.
float Expected(float x) { return (x + 1) * 2 + 3; }

// Builds interpreters on the CPU from one model; counts the builds and can
// be told to fail them.
class Model {
 public:
  // bytes_ is declared before model_, so it is initialised first; the flatbuffer model reads the
  // bytes in place, so they must live as long as the model.
  explicit Model(bool slow = false)
      : bytes_(ChainModel(slow)),
        model_(tflite::FlatBufferModel::BuildFromBuffer(bytes_.data(),
                                                        bytes_.size())) {
    resolver_.AddCustom("Slow", RegisterSlow());
  }

  // The returned function captures this, so the Model must outlive every wrapper that uses it.
  // Each call counts as a build, including calls that fail.
  TfLiteInterpreterWrapper::PlainCreationFunction Create() {
    return [this](std::unique_ptr<tflite::Interpreter>* out) -> util::Status {
      ++builds;
      // Fails before touching out, so the caller's interpreter pointer is left as it was.
      if (fail_builds) return util::UnavailableError("no build now");
      tflite::InterpreterBuilder builder(*model_, resolver_);
      if (builder(out) != kTfLiteOk) return util::InternalError("build");
      return util::OkStatus();
    };
  }

  // Tests use this to tell an interpreter taken from the cache (the count does not change) from a
  // rebuild (it grows by one).
  int builds = 0;
  bool fail_builds = false;

 private:
  const std::string bytes_;
  const std::unique_ptr<tflite::FlatBufferModel> model_;
  tflite::ops::builtin::BuiltinOpResolver resolver_;
};

// Only resizes input 0 to [1, width]; allocating the tensors is left to the wrapper. The width is
// captured by value.
TfLiteInterpreterWrapper::ResizeFunction ResizeTo(int width) {
  return [width](tflite::Interpreter* interpreter) -> util::Status {
    if (interpreter->ResizeInputTensor(interpreter->inputs()[0], {1, width}) !=
        kTfLiteOk) {
      return util::InternalError("resize");
    }
    return util::OkStatus();
  };
}

// Fills the input with 0, 1, 2, ... and runs; the outputs as computed.
std::vector<float> RunFilled(TfLiteInterpreterWrapper& wrapper, util::Status* status,
                       bool with_fallback = false) {
  // Element i is set to i, so IsExpected can compare output i with Expected(i).
  const auto fill = [](tflite::Interpreter* interpreter) {
    TfLiteTensor* x = interpreter->input_tensor(0);
    for (size_t i = 0; i < x->bytes / sizeof(float); ++i) x->data.f[i] = i;
    return util::OkStatus();
  };
  // With fallback, fill is handed to InvokeWithFallback as its input function; without it, fill is
  // applied directly to the current interpreter before the run.
  if (with_fallback) {
    *status = wrapper.InvokeWithFallback(fill);
  } else {
    fill(wrapper.operator->());
    *status = wrapper.InvokeWithoutFallback();
  }
  // The output is read whether or not the run succeeded; the tests check the status before relying
  // on it.
  const TfLiteTensor* y = wrapper->output_tensor(0);
  return std::vector<float>(y->data.f, y->data.f + y->bytes / sizeof(float));
}

// An empty output returns false, so a run that produced nothing never counts as right. For
// example, [7, 9] passes because Expected(0) = 7 and Expected(1) = 9.
bool IsExpected(const std::vector<float>& output) {
  for (size_t i = 0; i < output.size(); ++i) {
    if (output[i] != Expected(static_cast<float>(i))) return false;
  }
  return !output.empty();
}

// The Hexagon delegate with the given cache count; automatic fallback on compilation errors and on
// execution errors are both set to the same flag.
Acceleration HexagonSettings(bool fallback, int cache) {
  Acceleration acceleration;
  TFLiteSettings* tflite = acceleration.mutable_tflite_settings();
  tflite->set_delegate(HEXAGON);
  tflite->mutable_hexagon_settings()->set_no_of_hexagon_instances_to_cache(cache);
  tflite->mutable_fallback_settings()
      ->set_allow_automatic_fallback_on_compilation_error(fallback);
  tflite->mutable_fallback_settings()
      ->set_allow_automatic_fallback_on_execution_error(fallback);
  return acceleration;
}

// Event results hold the error code as an int, so status codes are converted before comparing.
int Code(absl::StatusCode code) { return static_cast<int>(code); }

class WrapperTest : public testing::Test {
 protected:
  // These globals are shared by all tests, so their state is reset here, and events left from
  // earlier tests are thrown away.
  void SetUp() override {
    ASSERT_TRUE(registered);
    behaviour = Behaviour::kWorks;
    RecordingReceiver::disable_delegates = false;
    TakeEvents();
  }
};

// ---- The table: plugin behaviour x fallback x cache ----

TEST_F(WrapperTest, DelegateFailuresAndFallbacks) {
  // Four behaviours, two fallback settings and two cache sizes give 16 runs, each with a new Model
  // and wrapper.
  for (const Behaviour b : {Behaviour::kWorks, Behaviour::kApplyFails,
                            Behaviour::kAllocationFails,
                            Behaviour::kInvokeFails}) {
    for (const bool fallback : {false, true}) {
      for (const int cache : {0, 2}) {
        SCOPED_TRACE(testing::Message() << "behaviour " << static_cast<int>(b)
                                        << " fallback " << fallback
                                        << " cache " << cache);
        behaviour = b;
        // Clears events left over when an earlier iteration stopped early with continue.
        TakeEvents();
        Model model;
        TfLiteInterpreterWrapper wrapper(kNamespace, FACE_DETECTION);
        const util::Status init =
            wrapper.InitializeWithFallback(model.Create(), HexagonSettings(fallback, cache));
        std::vector<Event> built = TakeEvents();
        ASSERT_EQ(built.size(), 1u);
        EXPECT_TRUE(built[0].ended);
        // Phase 1 is the initialisation event; runs are recorded as phase 2.
        EXPECT_EQ(built[0].params.phase, 1);
        // Under kApplyFails the initialisation event records InvalidArgument. Without fallback
        // there is no interpreter at all; with fallback a second build produces the CPU
        // interpreter.
        if (b == Behaviour::kApplyFails) {
          EXPECT_EQ(built[0].results.error_code, Code(absl::StatusCode::kInvalidArgument));
          EXPECT_EQ(built[0].results.fallback_happened, fallback);
          if (!fallback) {
            EXPECT_EQ(init.code(), absl::StatusCode::kInvalidArgument);
            EXPECT_NE(init.message().find("Applying delegate failed"), std::string::npos);
            EXPECT_EQ(wrapper.operator->(), nullptr);
            continue;
          }
          EXPECT_EQ(model.builds, 2);  // the CPU rebuild
        } else {
          EXPECT_EQ(built[0].results.error_code, 0);
          EXPECT_FALSE(built[0].results.fallback_happened);
        }
        ASSERT_TRUE(init.ok()) << init;

        // A new shape: the delegate that fails to allocate is dropped.
        const util::Status resized =
            wrapper.ResizeAndAllocateTensorsWithFallback("wide", ResizeTo(8));
        std::vector<Event> allocated = TakeEvents();
        ASSERT_EQ(allocated.size(), 1u);
        if (b == Behaviour::kAllocationFails) {
          EXPECT_TRUE(allocated[0].results.fallback_happened == fallback);
          if (!fallback) {
            EXPECT_EQ(resized.code(), absl::StatusCode::kUnknown);
            EXPECT_EQ(resized.message().substr(0, 24), "AllocateTensors() failed");
            EXPECT_EQ(allocated[0].results.error_code, Code(absl::StatusCode::kUnknown));
            continue;
          }
          // With fallback the resize returns ok, but the event still records Internal for the
          // failed allocation.
          EXPECT_EQ(allocated[0].results.error_code, Code(absl::StatusCode::kInternal));
        }
        ASSERT_TRUE(resized.ok()) << resized;
        // The delegate is still attached only when applying and allocating both succeeded;
        // kApplyFails and kAllocationFails end on the CPU with a single partition.
        const bool delegated = b == Behaviour::kWorks || b == Behaviour::kInvokeFails;
        EXPECT_EQ(wrapper.CountNumberOfPartitions(), delegated ? 3 : 1);

        util::Status run;
        const std::vector<float> output = RunFilled(wrapper, &run);
        std::vector<Event> executed = TakeEvents();
        ASSERT_EQ(executed.size(), 1u);
        EXPECT_EQ(executed[0].params.phase, 2);
        EXPECT_EQ(executed[0].params.execution_index, 0);
        // Under kInvokeFails the first run, without fallback, must fail; a second run then tries
        // InvokeWithFallback, and its event carries execution index 1.
        if (b == Behaviour::kInvokeFails) {
          EXPECT_EQ(run.code(), absl::StatusCode::kInternal);
          EXPECT_NE(run.message().find("status == kTfLiteOk (1 vs. 0)"), std::string::npos) << run;
          EXPECT_EQ(executed[0].results.error_code, Code(absl::StatusCode::kInternal));
          const std::vector<float> second = RunFilled(wrapper, &run, /*with_fallback=*/true);
          executed = TakeEvents();
          ASSERT_EQ(executed.size(), 1u);
          EXPECT_EQ(executed[0].params.execution_index, 1);
          EXPECT_EQ(executed[0].results.fallback_happened, fallback);
          if (fallback) {
            EXPECT_TRUE(run.ok()) << run;
            EXPECT_TRUE(IsExpected(second));
          } else {
            EXPECT_EQ(run.code(), absl::StatusCode::kInternal);
          }
          continue;
        }
        ASSERT_TRUE(run.ok()) << run;
        EXPECT_EQ(output.size(), 8u);
        EXPECT_TRUE(IsExpected(output));
      }
    }
  }
  // Each iteration's wrapper is destroyed at the end of that iteration, so by now every delegate
  // created must also have been deleted.
  EXPECT_EQ(delegates_created, delegates_deleted);
}

TEST_F(WrapperTest, DefaultsAndIdentity) {
  Model model;
  TfLiteInterpreterWrapper wrapper(kNamespace, FACE_DETECTION);
  // The test expects an empty id to be reported as "unknown_model_id".
  wrapper.SetModelIdForLogging("");
  EXPECT_EQ(wrapper.ModelID(), "unknown_model_id");
  ASSERT_TRUE(wrapper.InitializeWithFallback(model.Create(), HexagonSettings(false, 0)).ok());
  const std::vector<Event> built = TakeEvents();
  ASSERT_EQ(built.size(), 1u);
  const TFLiteSettings& settings = built[0].acceleration.tflite_settings();
  // The defaults recorded in the event: hang detection off, with timeouts of 15000 ms for
  // compilation and 1000 ms for execution.
  EXPECT_EQ(settings.compilation_hang_detection_settings().behaviour(), HANG_DETECTION_NONE);
  EXPECT_EQ(settings.execution_hang_detection_settings().behaviour(), HANG_DETECTION_NONE);
  EXPECT_EQ(settings.compilation_hang_detection_settings().timeout_ms(), 15000);
  EXPECT_EQ(settings.execution_hang_detection_settings().timeout_ms(), 1000);
  EXPECT_EQ(built[0].acceleration.inference_to_use_for().model_namespace(), kNamespace);
  EXPECT_EQ(built[0].acceleration.inference_to_use_for().model_identifier().model_id(),
            "unknown_model_id");
  EXPECT_EQ(built[0].params.event_type, FACE_DETECTION);
  // The id in the settings wins over a later one.
  wrapper.SetModelIdForLogging("fssd");
  EXPECT_EQ(wrapper.ModelID(), "unknown_model_id");
  EXPECT_EQ(wrapper.ModelNamespace(), kNamespace);
  EXPECT_EQ(wrapper.DelegateName(), "HEXAGON");
  EXPECT_FALSE(wrapper.ResizingIsFast());

  // A second initialisation of the same wrapper is refused, even with other settings.
  const util::Status again =
      wrapper.InitializeWithFallback(model.Create(), Acceleration());
  EXPECT_EQ(again.code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_EQ(again.message(), "InitializeWithFallback already called");

  // An empty Acceleration means the CPU: no delegate name, fast resizing, and no tflite settings
  // in the event. Here the id set before initialisation is kept.
  TfLiteInterpreterWrapper named(kNamespace, FACE_DETECTION);
  named.SetModelIdForLogging("fssd");
  ASSERT_TRUE(named.InitializeWithFallback(model.Create(), Acceleration()).ok());
  EXPECT_EQ(named.ModelID(), "fssd");
  EXPECT_TRUE(named.ResizingIsFast());
  EXPECT_EQ(named.DelegateName(), "DELEGATE_NONE");
  const std::vector<Event> cpu = TakeEvents();
  ASSERT_EQ(cpu.size(), 1u);
  EXPECT_FALSE(cpu[0].acceleration.has_tflite_settings());  // the CPU settings
}

TEST_F(WrapperTest, SettingsErrors) {
  Model model;
  {
    // The test expects no GPU plugin to be found. The status names the missing target, no
    // interpreter is made, and the event still ends with Internal.
    Acceleration gpu;
    gpu.mutable_tflite_settings()->set_delegate(GPU);
    TfLiteInterpreterWrapper wrapper(kNamespace, FACE_DETECTION);
    const util::Status status = wrapper.InitializeWithFallback(model.Create(), gpu);
    EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
    EXPECT_NE(status.message().find("Could not create Gpu plugin. Have you linked "
                                    "in the Gpu_plugin target?"),
              std::string::npos)
        << status;
    EXPECT_EQ(wrapper.operator->(), nullptr);
    const std::vector<Event> built = TakeEvents();
    ASSERT_EQ(built.size(), 1u);
    EXPECT_TRUE(built[0].ended);
    EXPECT_EQ(built[0].results.error_code, Code(absl::StatusCode::kInternal));
  }
  {
    Acceleration threads;
    // A negative thread count is rejected before any event is checked.
    threads.mutable_tflite_settings()->mutable_cpu_settings()->set_num_threads(-2);
    TfLiteInterpreterWrapper wrapper(kNamespace, FACE_DETECTION);
    const util::Status status = wrapper.InitializeWithFallback(model.Create(), threads);
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
    EXPECT_NE(status.message().find("Invalid number of threads"), std::string::npos);
  }
  {
    Acceleration hang;
    // A percentage above 100 fails the hang-detection check.
    hang.mutable_tflite_settings()
        ->mutable_execution_hang_detection_settings()
        ->set_crash_trigger_percentage(101);
    TfLiteInterpreterWrapper wrapper(kNamespace, FACE_DETECTION);
    const util::Status status = wrapper.InitializeWithFallback(model.Create(), hang);
    EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
    EXPECT_NE(status.message().find("CheckHangDetectionSupport(acceleration_)"),
              std::string::npos);
    // Not stored: another call with sound settings may follow.
    EXPECT_TRUE(wrapper.InitializeWithFallback(model.Create(), Acceleration()).ok());
  }
  TakeEvents();
}

// The test expects the wrapper to find an XNNPACK plugin that this file does not register, attach
// it, and produce the same results as the chain.
TEST_F(WrapperTest, XnnpackFindsTheRuntimesPlugin) {
  Model model;
  Acceleration xnnpack;
  xnnpack.mutable_tflite_settings()->set_delegate(XNNPACK);
  TfLiteInterpreterWrapper wrapper(kNamespace, FACE_DETECTION);
  ASSERT_TRUE(wrapper.InitializeWithFallback(model.Create(), xnnpack).ok());
  EXPECT_TRUE(wrapper->HasDelegates());
  util::Status run;
  EXPECT_TRUE(IsExpected(RunFilled(wrapper, &run)));
  EXPECT_TRUE(run.ok()) << run;
  TakeEvents();
}

TEST_F(WrapperTest, DisabledDelegateBuildsOnTheCpu) {
  // With the flag set, the HEXAGON settings are answered by a CPU build; the plugin's Create is
  // never called, and the event is marked both disabled and fallen back.
  RecordingReceiver::disable_delegates = true;
  Model model;
  TfLiteInterpreterWrapper wrapper(kNamespace, FACE_DETECTION);
  const int created = delegates_created;
  ASSERT_TRUE(wrapper.InitializeWithFallback(model.Create(), HexagonSettings(true, 0)).ok());
  EXPECT_EQ(delegates_created, created);  // no plugin loaded
  EXPECT_EQ(wrapper.CountNumberOfPartitions(), 1);
  const std::vector<Event> built = TakeEvents();
  ASSERT_EQ(built.size(), 1u);
  EXPECT_TRUE(built[0].results.disabled_due_to_crashes);
  EXPECT_TRUE(built[0].results.fallback_happened);
}

// ---- The interpreter cache ----

TEST_F(WrapperTest, CacheTakesBackStoredInterpreters) {
  // With a cache of 2, the test expects interpreters to be kept per shape name. A takes the
  // interpreter from initialisation (build 1) and B is a rebuild (build 2). Returning to A gives
  // back the same interpreter, with no build and no event.
  Model model;
  TfLiteInterpreterWrapper wrapper(kNamespace, FACE_DETECTION);
  ASSERT_TRUE(wrapper.InitializeWithFallback(model.Create(), HexagonSettings(false, 2)).ok());
  ASSERT_TRUE(wrapper.ResizeAndAllocateTensorsWithFallback("A", ResizeTo(4)).ok());
  const tflite::Interpreter* a = wrapper.operator->();
  ASSERT_TRUE(wrapper.ResizeAndAllocateTensorsWithFallback("B", ResizeTo(6)).ok());
  EXPECT_NE(wrapper.operator->(), a);
  EXPECT_EQ(model.builds, 2);
  TakeEvents();
  ASSERT_TRUE(wrapper.ResizeAndAllocateTensorsWithFallback("A", ResizeTo(4)).ok());
  EXPECT_EQ(wrapper.operator->(), a);
  EXPECT_EQ(model.builds, 2);
  EXPECT_TRUE(TakeEvents().empty());  // no allocation, no event
  ASSERT_TRUE(wrapper.ResizeAndAllocateTensorsWithFallback("A", ResizeTo(4)).ok());
  util::Status run;
  EXPECT_EQ(RunFilled(wrapper, &run).size(), 4u);
  EXPECT_TRUE(run.ok());

  // C evicts A, stored longest ago, so A is built again.
  ASSERT_TRUE(wrapper.ResizeAndAllocateTensorsWithFallback("B", ResizeTo(6)).ok());
  EXPECT_EQ(model.builds, 2);
  ASSERT_TRUE(wrapper.ResizeAndAllocateTensorsWithFallback("C", ResizeTo(7)).ok());
  EXPECT_EQ(model.builds, 3);
  ASSERT_TRUE(wrapper.ResizeAndAllocateTensorsWithFallback("A", ResizeTo(4)).ok());
  EXPECT_EQ(model.builds, 4);
  EXPECT_TRUE(IsExpected(RunFilled(wrapper, &run)));
  ASSERT_TRUE(wrapper.ResizeAndAllocateTensorsWithFallback("B", ResizeTo(6)).ok());
  EXPECT_EQ(model.builds, 5);  // B was evicted when A was stored
  // Storing B evicts C (stored before A), so C is built again too.
  ASSERT_TRUE(wrapper.ResizeAndAllocateTensorsWithFallback("C", ResizeTo(7)).ok());
  EXPECT_EQ(model.builds, 6);
  ASSERT_TRUE(wrapper.ResizeAndAllocateTensorsWithFallback("B", ResizeTo(6)).ok());
  EXPECT_EQ(model.builds, 6);
  TakeEvents();
}

// A failed rebuild is not remembered as done: asking for B again calls the build function again,
// so the count goes from 2 to 3, and once builds work B succeeds.
TEST_F(WrapperTest, FailedRebuildIsTriedAgainForTheSameKey) {
  Model model;
  TfLiteInterpreterWrapper wrapper(kNamespace, FACE_DETECTION);
  ASSERT_TRUE(wrapper.InitializeWithFallback(model.Create(), HexagonSettings(false, 2)).ok());
  ASSERT_TRUE(wrapper.ResizeAndAllocateTensorsWithFallback("A", ResizeTo(4)).ok());
  model.fail_builds = true;
  EXPECT_EQ(wrapper.ResizeAndAllocateTensorsWithFallback("B", ResizeTo(6)).code(),
            absl::StatusCode::kUnavailable);
  EXPECT_EQ(model.builds, 2);
  EXPECT_EQ(wrapper.ResizeAndAllocateTensorsWithFallback("B", ResizeTo(6)).code(),
            absl::StatusCode::kUnavailable);
  EXPECT_EQ(model.builds, 3);  // built again, not OK with no interpreter
  model.fail_builds = false;
  ASSERT_TRUE(wrapper.ResizeAndAllocateTensorsWithFallback("B", ResizeTo(6)).ok());
  util::Status run;
  EXPECT_EQ(RunFilled(wrapper, &run).size(), 6u);
  EXPECT_TRUE(run.ok());
  TakeEvents();
}

// The fallback for B must not release the delegate, because A's cached interpreter still uses it.
// The single delegate created in the wrapper's lifetime is deleted only when the wrapper is
// destroyed.
TEST_F(WrapperTest, CachedInterpretersKeepTheirDelegate) {
  Model model;
  const int created = delegates_created;
  const int deleted = delegates_deleted;
  {
    TfLiteInterpreterWrapper wrapper(kNamespace, FACE_DETECTION);
    ASSERT_TRUE(wrapper.InitializeWithFallback(model.Create(), HexagonSettings(true, 2)).ok());
    ASSERT_TRUE(wrapper.ResizeAndAllocateTensorsWithFallback("A", ResizeTo(4)).ok());
    EXPECT_EQ(wrapper.CountNumberOfPartitions(), 3);
    // The delegate fails for B: dropped for the CPU, but A still uses it.
    behaviour = Behaviour::kApplyFails;
    ASSERT_TRUE(wrapper.ResizeAndAllocateTensorsWithFallback("B", ResizeTo(6)).ok());
    EXPECT_EQ(wrapper.CountNumberOfPartitions(), 1);
    EXPECT_EQ(delegates_deleted - deleted, 0);
    ASSERT_TRUE(wrapper.ResizeAndAllocateTensorsWithFallback("A", ResizeTo(4)).ok());
    EXPECT_EQ(wrapper.CountNumberOfPartitions(), 3);
    util::Status run;
    EXPECT_TRUE(IsExpected(RunFilled(wrapper, &run)));
    EXPECT_TRUE(run.ok()) << run;
    // Later builds run on the CPU without loading the plugin again.
    ASSERT_TRUE(wrapper.ResizeAndAllocateTensorsWithFallback("C", ResizeTo(5)).ok());
    EXPECT_EQ(delegates_created - created, 1);
  }
  EXPECT_EQ(delegates_deleted - deleted, 1);
  TakeEvents();
}

TEST_F(WrapperTest, InterpretersPerShapeWhateverTheDelegate) {
  Model model;
  TfLiteInterpreterWrapper wrapper(kNamespace, FACE_DETECTION);
  // Asked for before initialisation: the wrapper skips allocating the model's own shape and keeps
  // up to two interpreters per shape, even without a delegate.
  wrapper.AllocateOnFirstResize();
  wrapper.KeepInterpretersPerShape(2);
  ASSERT_TRUE(wrapper.InitializeWithFallback(model.Create(), Acceleration()).ok());
  EXPECT_EQ(model.builds, 1);
  // Built and checked, but nothing allocated for the model's own shape.
  EXPECT_EQ(wrapper->input_tensor(0)->data.raw, nullptr);
  // Running before any tensors are allocated fails with Internal.
  EXPECT_EQ(wrapper.InvokeWithoutFallback().code(), absl::StatusCode::kInternal);
  // The first shape takes the interpreter of the initialisation.
  ASSERT_TRUE(wrapper.ResizeAndAllocateTensorsWithFallback("A", ResizeTo(4)).ok());
  const tflite::Interpreter* a = wrapper.operator->();
  EXPECT_EQ(model.builds, 1);
  util::Status run;
  EXPECT_TRUE(IsExpected(RunFilled(wrapper, &run)));
  ASSERT_TRUE(wrapper.ResizeAndAllocateTensorsWithFallback("B", ResizeTo(6)).ok());
  EXPECT_EQ(model.builds, 2);
  EXPECT_TRUE(IsExpected(RunFilled(wrapper, &run)));
  TakeEvents();
  // Back and forth: each shape's interpreter as it was, no allocation.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(wrapper.ResizeAndAllocateTensorsWithFallback("A", ResizeTo(4)).ok());
    EXPECT_EQ(wrapper.operator->(), a);
    EXPECT_EQ(RunFilled(wrapper, &run).size(), 4u);
    ASSERT_TRUE(wrapper.ResizeAndAllocateTensorsWithFallback("B", ResizeTo(6)).ok());
    EXPECT_EQ(RunFilled(wrapper, &run).size(), 6u);
  }
  EXPECT_EQ(model.builds, 2);
  // Every event from the back-and-forth runs is a run; no allocation events were recorded.
  for (const Event& event : TakeEvents()) EXPECT_EQ(event.params.phase, 2);  // runs only

  // Without a request the settings' cache count (none) holds: every change
  // of shape resizes the one interpreter.
  Model plain;
  TfLiteInterpreterWrapper single(kNamespace, FACE_DETECTION);
  ASSERT_TRUE(single.InitializeWithFallback(plain.Create(), Acceleration()).ok());
  EXPECT_NE(single->input_tensor(0)->data.raw, nullptr);
  ASSERT_TRUE(single.ResizeAndAllocateTensorsWithFallback("A", ResizeTo(4)).ok());
  ASSERT_TRUE(single.ResizeAndAllocateTensorsWithFallback("B", ResizeTo(6)).ok());
  ASSERT_TRUE(single.ResizeAndAllocateTensorsWithFallback("A", ResizeTo(4)).ok());
  EXPECT_EQ(plain.builds, 1);
  EXPECT_EQ(TakeEvents().size(), 4u);  // the build and three allocations
}

// ---- Cancellation ----

// Runs, cancelling from another thread while the slow operator runs: the
// operator holds until the cancel has been asked for.
util::Status RunAndCancel(TfLiteInterpreterWrapper& wrapper) {
  // started is read before hold is set, so the canceller waits for this run's Slow call and not an
  // earlier one.
  int started;
  {
    std::lock_guard<std::mutex> lock(slow_gate.mutex);
    started = slow_gate.started;
    slow_gate.hold = true;
  }
  // The canceller waits until Slow has started, asks for the cancel, then clears hold, so Cancel
  // is always requested while the run is inside Slow.
  std::thread canceller([&] {
    {
      std::unique_lock<std::mutex> lock(slow_gate.mutex);
      slow_gate.changed.wait_for(lock, kSlowHoldLimit,
                                 [&] { return slow_gate.started != started; });
    }
    wrapper.Cancel();
    std::lock_guard<std::mutex> lock(slow_gate.mutex);
    slow_gate.hold = false;
    slow_gate.changed.notify_all();
  });
  // Runs on this thread; Slow blocks here until the canceller clears hold.
  const util::Status status = wrapper.InvokeWithoutFallback();
  // Joined before returning, because the thread refers to wrapper and started.
  canceller.join();
  return status;
}

TEST_F(WrapperTest, CancelStopsTheRunInProgress) {
  Model model(/*slow=*/true);
  TfLiteInterpreterWrapper wrapper(kNamespace, FACE_DETECTION);
  ASSERT_TRUE(wrapper.InitializeWithFallback(model.Create(), Acceleration()).ok());
  // Cancelling before any run is in progress must not affect the next run; hold is false, so Slow
  // does not wait.
  wrapper.Cancel();  // before the run: no effect
  ASSERT_TRUE(wrapper.InvokeWithoutFallback().ok());
  const util::Status status = RunAndCancel(wrapper);
  EXPECT_EQ(status.code(), absl::StatusCode::kCancelled) << status;
  const std::vector<Event> events = TakeEvents();
  ASSERT_FALSE(events.empty());
  // The last recorded event is the cancelled run.
  EXPECT_EQ(events.back().results.error_code, Code(absl::StatusCode::kCancelled));
}

// After the allocation failure the wrapper rebuilds on the CPU, and Cancel must still reach the
// rebuilt interpreter.
TEST_F(WrapperTest, CancelWorksAfterAnAllocationFallback) {
  Model model(/*slow=*/true);
  behaviour = Behaviour::kAllocationFails;
  TfLiteInterpreterWrapper wrapper(kNamespace, FACE_DETECTION);
  ASSERT_TRUE(wrapper.InitializeWithFallback(model.Create(), HexagonSettings(true, 0)).ok());
  ASSERT_TRUE(wrapper.ResizeAndAllocateTensorsWithFallback("wide", ResizeTo(8)).ok());
  EXPECT_EQ(wrapper.CountNumberOfPartitions(), 1);  // rebuilt on the CPU
  const util::Status status = RunAndCancel(wrapper);
  EXPECT_EQ(status.code(), absl::StatusCode::kCancelled) << status;
  TakeEvents();
}

}  // namespace
}  // namespace regular
}  // namespace acceleration
