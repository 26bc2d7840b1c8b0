// The runner with delegate factories registered under key 0. A program of its
// own: the registrations last for the process.
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "research/stelbrin/api/tflite_interpreter.h"
#include "tflite/delegates/xnnpack/xnnpack_delegate.h"
#include "tflite/testing/model_builder.h"

namespace research {
namespace stelbrin {
namespace api {
namespace {

using tflite::testing::ModelBuilder;
using utils::regular_tflite::MoltrixDelegateFactoryMap;
using utils::regular_tflite::XnnpackDelegateFactoryMap;
using utils::regular_tflite::XnnpackDelegateFactoryResult;

// These process-wide counters are bumped by the factories below and never reset, so the tests
// compare values from before and after each step.
std::atomic<int> pools_alive{0};
std::atomic<int> delegates_made{0};
std::atomic<int> delegates_deleted{0};
std::atomic<int> requested_threads{0};

// Counts live pools, so a test can see a pool released when the runner rebuilds or is destroyed.
class CountedPool : public DelegateThreadPool {
 public:
  CountedPool() { ++pools_alive; }
  ~CountedPool() override { --pools_alive; }
};

// The deleter given to both maps: it counts the deletion, then frees the real XNNPACK delegate.
void DeleteDelegate(TfLiteOpaqueDelegate* delegate) {
  ++delegates_deleted;
  TfLiteXNNPackDelegateDelete(delegate);
}

// Every delegate made is counted and runs on one thread. The thread count a runner asks for is
// only recorded.
TfLiteOpaqueDelegate* NewDelegate() {
  ++delegates_made;
  TfLiteXNNPackDelegateOptions options = TfLiteXNNPackDelegateOptionsDefault();
  options.num_threads = 1;
  return TfLiteXNNPackDelegateCreate(&options);
}

// The real XNNPACK delegate behind both factory maps; the accelerator
// factory makes one only after a resize.
const bool registered = [] {
  // Runs while `registered` is initialised; ASSERT_TRUE(registered) in the first test keeps it
  // referenced.
  XnnpackDelegateFactoryMap::GetSingleton().Insert(
      0, {[](int num_threads) {
            requested_threads = num_threads;
            XnnpackDelegateFactoryResult result;
            result.delegate = NewDelegate();
            result.thread_pool = std::make_unique<CountedPool>();
            return result;
          },
          DeleteDelegate});
  MoltrixDelegateFactoryMap::GetSingleton().Insert(
      0, {[](bool after_resize) -> TfLiteOpaqueDelegate* {
            // Declines before any resize, so a first Make succeeds only with allow_cpu_fallback.
            // After a resize it makes a delegate.
            return after_resize ? NewDelegate() : nullptr;
          },
          DeleteDelegate});
  return true;
}();

// x [1, 8] -> y = (x * 2) + 1.
std::string AffineModel() {
  // Example: x = 4 gives 9, and x = -1 gives -1.
  ModelBuilder b;
  const int x = b.AddTensor(tflite::TensorType::FLOAT32, {1, 8}, "x");
  const int two = b.AddConstTensor(tflite::TensorType::FLOAT32, {1},
                                   std::vector<float>{2});
  const int one = b.AddConstTensor(tflite::TensorType::FLOAT32, {1},
                                   std::vector<float>{1});
  const int t = b.AddTensor(tflite::TensorType::FLOAT32, {1, 8});
  const int y = b.AddTensor(tflite::TensorType::FLOAT32, {1, 8}, "y");
  b.AddOperator(b.AddOperatorCode(tflite::BuiltinOperator::MUL), {x, two}, {t});
  b.AddOperator(b.AddOperatorCode(tflite::BuiltinOperator::ADD), {t, one}, {y});
  b.SetInputs({x});
  b.SetOutputs({y});
  return b.Build();
}

float RunFirst(TFLiteInterpreter* runner, float value) {
  TfLiteTensor* x = runner->GetInputs().at(0);
  // Fills the whole input whatever its current shape, because bytes / sizeof(float) is 8 for [1,
  // 8] and 16 for [2, 8]. Only the first output value is read.
  std::fill(x->data.f, x->data.f + x->bytes / sizeof(float), value);
  EXPECT_TRUE(runner->Run());
  return runner->GetOutputs().at(0)->data.f[0];
}

TEST(TFLiteInterpreterDelegateTest, XnnpackFactoryUnderKeyZero) {
  ASSERT_TRUE(registered);
  const std::string model = AffineModel();
  const absl::Span<const char> bytes(model.data(), model.size());
  const int deleted = delegates_deleted;
  {
    // {3} sets num_threads to 3 and keeps the CPU fallback default.
    std::unique_ptr<TFLiteInterpreter> runner =
        RealTFLiteInterpreter::Make(bytes, XnnpackInferenceOptions{3});
    ASSERT_NE(runner, nullptr);
    EXPECT_EQ(requested_threads, 3);
    EXPECT_NE(runner->GetDelegateThreadPool(), nullptr);
    // Exactly one pool is alive: the one from this runner's factory call.
    EXPECT_EQ(pools_alive, 1);
    EXPECT_EQ(RunFirst(runner.get(), 4), 9);
    // A resize rebuilds the interpreter and makes a new delegate.
    ASSERT_TRUE(runner->ResizeInputs({{2, 8}}));
    // One deletion: the old delegate went with the old interpreter. Its pool was released too, and
    // a new one made, so one pool is still alive.
    EXPECT_EQ(delegates_deleted - deleted, 1);
    EXPECT_EQ(pools_alive, 1);
    EXPECT_EQ(RunFirst(runner.get(), -1), -1);
  }
  // Leaving scope destroys the runner, and with it the second delegate and its pool.
  EXPECT_EQ(pools_alive, 0);
  EXPECT_EQ(delegates_deleted - deleted, 2);
}

TEST(TFLiteInterpreterDelegateTest, AcceleratorFactoryWithoutADelegate) {
  const std::string model = AffineModel();
  const absl::Span<const char> bytes(model.data(), model.size());
  // No delegate before a resize: the fallback setting decides.
  EXPECT_EQ(RealTFLiteInterpreter::Make(bytes, MoltrixInferenceOptions{false, false}),
            nullptr);
  // With fallback the runner uses builtin kernels: 1 * 2 + 1 = 3.
  std::unique_ptr<TFLiteInterpreter> runner =
      RealTFLiteInterpreter::Make(bytes, MoltrixInferenceOptions{false, true});
  ASSERT_NE(runner, nullptr);
  EXPECT_EQ(RunFirst(runner.get(), 1), 3);
  const int made = delegates_made;
  // No delegate yet, so no rebuild. Init(after_resize=true) now gets a delegate from the factory
  // and applies it to the same interpreter.
  ASSERT_TRUE(runner->ResizeInputs({{1, 8}}));
  EXPECT_EQ(delegates_made - made, 1);
  // Through the delegate: 2 * 2 + 1 = 5.
  EXPECT_EQ(RunFirst(runner.get(), 2), 5);
}

}  // namespace
}  // namespace api
}  // namespace stelbrin
}  // namespace research
