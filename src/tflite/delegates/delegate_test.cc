// Delegates claiming nodes (classic and opaque interfaces), the partitions
// that replace them, re-application after a resize, and running with a CPU
// fallback.

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tflite/c/c_api_opaque.h"
#include "tflite/c/operator.h"
#include "tflite/delegates/interpreter_utils.h"
#include "tflite/interpreter.h"
#include "tflite/interpreter_builder.h"
#include "tflite/kernels/builtin_op_kernels.h"
#include "tflite/kernels/register.h"
#include "tflite/testing/loaded_model.h"
#include "tflite/testing/model_builder.h"

namespace tflite {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using testing::LoadedModel;
using testing::ModelBuilder;

// ---- Models ----

struct Step {
  BuiltinOperator op;  // ADD or MUL, without activation
  float operand;
};

// x [2, 2] -> x op0 c0 -> ... -> y, one node per step.
std::string ChainModel(const std::vector<Step>& steps) {
  ModelBuilder b;
  int current = b.AddTensor(TensorType::FLOAT32, {2, 2}, "x");
  b.SetInputs({current});
  for (const Step& step : steps) {
    // The constant is added before the step's output, so indices alternate operand and result. For
    // three steps this gives 0 x, 1 c0, 2 t1, 3 c1, 4 t2, 5 c2, 6 y, and the tests below rely on
    // these indices.
    const int operand = b.AddConstTensor(TensorType::FLOAT32, {1},
                                         std::vector<float>{step.operand});
    const int next = b.AddTensor(TensorType::FLOAT32, {2, 2});
    // Each step reads the previous result, so node i depends on node i - 1 and the nodes form one
    // chain.
    b.AddOperator(b.AddOperatorCode(step.op), {current, operand}, {next});
    current = next;
  }
  // The last step's output is the graph output; with no steps, x would be both input and output.
  b.SetOutputs({current});
  return b.Build();
}

// Node 0: a = x + 1, node 1: b = x * 2, node 2: c = a + 3, node 3: y = b * c.
// Nodes 0 and 2 depend on each other but not on node 1.
std::string BranchModel() {
  ModelBuilder b;
  const int x = b.AddTensor(TensorType::FLOAT32, {2, 2}, "x");
  // Each call adds a new [1] constant after the named tensors, so the constants 1, 2 and 3 get
  // indices 5, 6 and 7 in call order. The partition inputs checked in the branch test depend on
  // this.
  const auto constant = [&](float value) {
    return b.AddConstTensor(TensorType::FLOAT32, {1}, std::vector<float>{value});
  };
  const int a = b.AddTensor(TensorType::FLOAT32, {2, 2}, "a");
  // The C++ variable is called `t` because `b` is the builder; the tensor is still named "b" in
  // the model.
  const int t = b.AddTensor(TensorType::FLOAT32, {2, 2}, "b");
  const int c = b.AddTensor(TensorType::FLOAT32, {2, 2}, "c");
  const int y = b.AddTensor(TensorType::FLOAT32, {2, 2}, "y");
  const int add = b.AddOperatorCode(BuiltinOperator::ADD);
  const int mul = b.AddOperatorCode(BuiltinOperator::MUL);
  b.AddOperator(add, {x, constant(1)}, {a});
  b.AddOperator(mul, {x, constant(2)}, {t});
  b.AddOperator(add, {a, constant(3)}, {c});
  b.AddOperator(mul, {t, c}, {y});
  b.SetInputs({x});
  b.SetOutputs({y});
  return b.Build();
}

// The element count comes from bytes, so the vector follows a resized output shape.
std::vector<float> Output(Interpreter* interpreter) {
  const TfLiteTensor* y = interpreter->output_tensor(0);
  return std::vector<float>(y->data.f, y->data.f + y->bytes / sizeof(float));
}

void SetInput(Interpreter* interpreter, const std::vector<float>& values) {
  TfLiteTensor* x = interpreter->input_tensor(0);
  // A failing ASSERT returns only from this helper. The calling test goes on, though it is marked
  // as failed.
  ASSERT_EQ(x->bytes, values.size() * sizeof(float));
  std::copy(values.begin(), values.end(), x->data.f);
}

// 1 + the number of neighbours in the plan that run on different delegates.
int CountPartitions(const Interpreter& interpreter) {
  int count = 1;
  const std::vector<int>& plan = interpreter.execution_plan();
  // Delegates are compared as pointers and CPU nodes have null. A plan running CPU, delegate, CPU
  // therefore counts 1 + 2 = 3, and an empty plan still counts 1.
  for (size_t i = 1; i < plan.size(); ++i) {
    if (interpreter.node_and_registration(plan[i])->first.delegate !=
        interpreter.node_and_registration(plan[i - 1])->first.delegate) {
      ++count;
    }
  }
  return count;
}

// out = a op b for ADD and MUL, b being a scalar or of a's size; written
// independently of the runtime's kernels.
bool Elementwise(int code, const TfLiteTensor& a, const TfLiteTensor& b,
                 TfLiteTensor* out) {
  // Counts come from bytes. A [2, 2] `a` with a [1] `b` gives n = 4 and nb = 1, and every element
  // then uses b's single value.
  const size_t n = a.bytes / sizeof(float);
  const size_t nb = b.bytes / sizeof(float);
  // Refuses instead of writing out of range: `out` must match `a`, and `b` must be a scalar or the
  // same size as `a`. A false result makes the calling kernel fail.
  if (out->bytes != a.bytes || (nb != 1 && nb != n)) return false;
  for (size_t i = 0; i < n; ++i) {
    const float rhs = b.data.f[nb == 1 ? 0 : i];
    // Any code other than ADD is computed as MUL. This matches the tests, whose delegates claim
    // only ADD and MUL nodes.
    out->data.f[i] = code == kTfLiteBuiltinAdd ? a.data.f[i] + rhs
                                               : a.data.f[i] * rhs;
  }
  return true;
}

// Copies the elements, so the vector outlives the graph-owned array it came from.
std::vector<int> ToVector(const TfLiteIntArray* array) {
  return std::vector<int>(array->data, array->data + array->size);
}

// ---- A delegate of the classic interface ----

// Claims the nodes whose builtin code is listed and computes ADD and MUL
// itself, keeping the values its partitions pass among their own nodes in
// its kernels' memory.
struct FakeDelegate {
  // The TfLiteDelegate points back to this object through data_, and the static callbacks find
  // their state that way. A FakeDelegate must therefore stay at one address while an interpreter
  // uses it.
  explicit FakeDelegate(std::set<int> codes) : claim(std::move(codes)) {
    delegate.data_ = this;
    delegate.Prepare = Prepare;
  }

  // One record for each kernel Init, copied from TfLiteDelegateParams: the claimed nodes, the
  // tensors read from outside the partition, and the tensors written for use outside it.
  struct Partition {
    std::vector<int> nodes, inputs, outputs;
  };

  // Starts with no data, no Prepare and no flags. The constructor sets data_ and Prepare, and a
  // test may set flags before applying the delegate.
  TfLiteDelegate delegate = TfLiteDelegateCreate();
  // Builtin codes of the nodes Prepare claims.
  std::set<int> claim;
  // Extra node indices claimed as given (to provoke refusals).
  std::vector<int> extra_claims;
  // Makes Prepare fail after counting and before it claims anything.
  bool fail_prepare = false;
  // Makes every kernel run fail; Prepare is not affected, so delegation still succeeds.
  bool fail_invoke = false;
  // Called by a failing kernel before it fails.
  bool* cancel_on_failure = nullptr;
  // Counts every Prepare call, failing ones included, so a test can see the delegate being applied
  // again after a resize.
  int prepares = 0;
  // Appended by each Init and never cleared, so after the delegate is applied again it also holds
  // the records of earlier kernels.
  std::vector<Partition> partitions;

  // Per-partition state returned by Init and kept as the node's user_data until Free deletes it.
  struct Kernel {
    FakeDelegate* owner;
    std::vector<int> nodes;
    // The partition's inputs and outputs, which the interpreter holds.
    std::set<int> shared;
    // The values of the other tensors its nodes use, by tensor.
    std::map<int, std::vector<float>> own;

    // Tensor `index` with the data the kernel reads and writes it at.
    TfLiteTensor At(TfLiteContext* context, int index) {
      // Works on a copy of the tensor struct, so redirecting data never changes the interpreter's
      // tensor.
      TfLiteTensor tensor = context->tensors[index];
      if (shared.count(index) == 0) {
        std::vector<float>& values = own[index];
        // resize keeps the values already there. A value written by one claimed node therefore
        // survives until a later node of the same run reads it, and after an input resize only the
        // count changes.
        values.resize(tensor.bytes / sizeof(float));
        tensor.data.f = values.data();
      }
      return tensor;
    }
  };

  static void* Init(TfLiteContext*, const char* buffer, size_t) {
    // The classic interface passes the partition's TfLiteDelegateParams through `buffer`; the
    // length is not used.
    const auto* params = reinterpret_cast<const TfLiteDelegateParams*>(buffer);
    auto* owner = static_cast<FakeDelegate*>(params->delegate->data_);
    owner->partitions.push_back({ToVector(params->nodes_to_replace),
                                 ToVector(params->input_tensors),
                                 ToVector(params->output_tensors)});
    const Partition& partition = owner->partitions.back();
    // The kernel copies the node list, because later push_backs to `partitions` may move the
    // stored records.
    auto* kernel = new Kernel{owner, partition.nodes, {}, {}};
    // Partition inputs and outputs are read and written where the interpreter placed them. Every
    // other tensor the claimed nodes use lives in `own`.
    kernel->shared.insert(partition.inputs.begin(), partition.inputs.end());
    kernel->shared.insert(partition.outputs.begin(), partition.outputs.end());
    return kernel;
  }

  static void Free(TfLiteContext*, void* data) {
    delete static_cast<Kernel*>(data);
  }

  static TfLiteStatus Invoke(TfLiteContext* context, TfLiteNode* node) {
    auto* kernel = static_cast<Kernel*>(node->user_data);
    // A failing run can set the cancellation flag first, so a test can produce a failure that
    // happens while the run is being cancelled.
    if (kernel->owner->fail_invoke) {
      if (kernel->owner->cancel_on_failure != nullptr) {
        *kernel->owner->cancel_on_failure = true;
      }
      return kTfLiteError;
    }
    // Runs the claimed nodes in the order the partition lists them. In the chain model node i's
    // output feeds node i + 1, so the result is only correct if that order follows the data flow.
    for (const int index : kernel->nodes) {
      TfLiteNode* claimed = nullptr;
      TfLiteRegistration* registration = nullptr;
      TF_LITE_ENSURE_STATUS(context->GetNodeAndRegistration(
          context, index, &claimed, &registration));
      // `out` is a copy whose data pointer Elementwise writes through: the kernel's own buffer for
      // an inner tensor, the interpreter's memory for a partition output.
      TfLiteTensor out = kernel->At(context, claimed->outputs->data[0]);
      // Only inputs 0 and 1 and output 0 are used, which is the layout of ADD and MUL nodes.
      TF_LITE_ENSURE(
          context, Elementwise(registration->builtin_code,
                               kernel->At(context, claimed->inputs->data[0]),
                               kernel->At(context, claimed->inputs->data[1]),
                               &out));
    }
    return kTfLiteOk;
  }

  static TfLiteStatus Prepare(TfLiteContext* context, TfLiteDelegate* delegate) {
    auto* self = static_cast<FakeDelegate*>(delegate->data_);
    ++self->prepares;
    // Returning here leaves the graph untouched, so the interpreter sees the delegate refuse with
    // no node claimed.
    if (self->fail_prepare) return kTfLiteError;
    TfLiteIntArray* plan = nullptr;
    TF_LITE_ENSURE_STATUS(context->GetExecutionPlan(context, &plan));
    std::vector<int> claimed;
    // Walks the current execution plan and keeps, in plan order, each node whose builtin code is
    // in `claim`.
    for (int i = 0; i < plan->size; ++i) {
      TfLiteNode* node = nullptr;
      TfLiteRegistration* registration = nullptr;
      TF_LITE_ENSURE_STATUS(context->GetNodeAndRegistration(
          context, plan->data[i], &node, &registration));
      if (self->claim.count(registration->builtin_code) != 0) {
        claimed.push_back(plan->data[i]);
      }
    }
    // Extra claims are added without any check: {7} names no node of a three-node graph, and {1}
    // repeats the MUL node already claimed. Either makes ReplaceNodeSubsetsWithDelegateKernels
    // refuse.
    claimed.insert(claimed.end(), self->extra_claims.begin(),
                   self->extra_claims.end());
    TfLiteIntArray* nodes = TfLiteIntArrayCreate(static_cast<int>(claimed.size()));
    std::copy(claimed.begin(), claimed.end(), nodes->data);
    // The kernel has no prepare callback. Its registration_external is null, so the interpreter
    // calls these classic callbacks, and the builtin code and name identify the kernel node in the
    // plan.
    const TfLiteRegistration kernel = {Init, Free, nullptr, Invoke,
                                       kTfLiteBuiltinDelegate, "FakeDelegate",
                                       1, nullptr};
    const TfLiteStatus status = context->ReplaceNodeSubsetsWithDelegateKernels(
        context, kernel, nodes, delegate);
    // The list is freed right after the call, which receives it as const and copies the
    // registration.
    TfLiteIntArrayFree(nodes);
    return status;
  }
};

// x = {1, 2, 3, 4}; y = ((x + 1) * 2) + 3.
const std::vector<Step> kThreeSteps = {{BuiltinOperator::ADD, 1},
                                       {BuiltinOperator::MUL, 2},
                                       {BuiltinOperator::ADD, 3}};
const std::vector<float> kInput = {1, 2, 3, 4};
// For x = 1: (1 + 1) * 2 + 3 = 7. Each step of 1 in x adds 2, giving 7, 9, 11, 13.
const std::vector<float> kThreeStepsOutput = {7, 9, 11, 13};

class DelegateTest : public ::testing::Test {
 protected:
  // The stock resolver, with the stock ADD and MUL kernels for the nodes left on the CPU.
  const ops::builtin::BuiltinOpResolver resolver_;
};

TEST_F(DelegateTest, MiddleNodeBecomesThirdPartitionWithTheSameResult) {
  FakeDelegate fake({kTfLiteBuiltinMul});
  LoadedModel model(ChainModel(kThreeSteps), resolver_);
  Interpreter* interpreter = model.interpreter();
  ASSERT_NE(interpreter, nullptr) << model.reporter().Text();
  ASSERT_EQ(interpreter->ModifyGraphWithDelegate(&fake.delegate), kTfLiteOk)
      << model.reporter().Text();

  // The kernel node is appended after the model's three nodes.
  EXPECT_THAT(interpreter->execution_plan(), ElementsAre(0, 3, 2));
  // The plan 0, 3, 2 alternates CPU, delegate, CPU, which counts as three partitions.
  EXPECT_EQ(CountPartitions(*interpreter), 3);
  EXPECT_TRUE(interpreter->HasDelegates());
  const auto* kernel = interpreter->node_and_registration(3);
  EXPECT_EQ(kernel->first.delegate, &fake.delegate);
  EXPECT_EQ(kernel->second.builtin_code, kTfLiteBuiltinDelegate);
  // Tensors: 0 x, 1 c0, 2 t1, 3 c1, 4 t2, 5 c2, 6 y.
  ASSERT_EQ(fake.partitions.size(), 1u);
  EXPECT_THAT(fake.partitions[0].nodes, ElementsAre(1));
  // The partition reads t1 (written by CPU node 0) and the constant c1, and its output t2 is read
  // by CPU node 2.
  EXPECT_THAT(fake.partitions[0].inputs, ElementsAre(2, 3));
  EXPECT_THAT(fake.partitions[0].outputs, ElementsAre(4));
  // The kernel node's own input and output lists hold the same tensors as the partition.
  EXPECT_THAT(ToVector(kernel->first.inputs), ElementsAre(2, 3));
  EXPECT_THAT(ToVector(kernel->first.outputs), ElementsAre(4));

  ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk);
  SetInput(interpreter, kInput);
  ASSERT_EQ(interpreter->Invoke(), kTfLiteOk) << model.reporter().Text();
  EXPECT_THAT(Output(interpreter), ElementsAreArray(kThreeStepsOutput));
}

TEST_F(DelegateTest, IndependentClaimedNodesShareOnePartition) {
  FakeDelegate fake({kTfLiteBuiltinAdd});
  LoadedModel model(BranchModel(), resolver_);
  Interpreter* interpreter = model.interpreter();
  ASSERT_NE(interpreter, nullptr);
  ASSERT_EQ(interpreter->ModifyGraphWithDelegate(&fake.delegate), kTfLiteOk)
      << model.reporter().Text();
  // Nodes 0 and 2 run together before the two multiplications.
  EXPECT_THAT(interpreter->execution_plan(), ElementsAre(4, 1, 3));
  ASSERT_EQ(fake.partitions.size(), 1u);
  // Node 1 lies between them in the model but feeds neither, so nodes 0 and 2 form one step.
  // Kernel node 4 runs first because node 3 reads its output c.
  EXPECT_THAT(fake.partitions[0].nodes, ElementsAre(0, 2));
  // Tensors: 0 x, 1 a, 2 b, 3 c, 4 y, then the constants 5 (1), 6 (2), 7 (3).
  // `a` stays inside the partition; only `c` leaves it.
  EXPECT_THAT(fake.partitions[0].inputs, ElementsAre(0, 5, 7));
  EXPECT_THAT(fake.partitions[0].outputs, ElementsAre(3));

  ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk);
  SetInput(interpreter, kInput);
  // Worked values: x = 1 gives a = 2, c = 5, b = 2 and y = 10; x = 3 gives 6 * 7 = 42.
  ASSERT_EQ(interpreter->Invoke(), kTfLiteOk) << model.reporter().Text();
  // y = 2x * (x + 4).
  EXPECT_THAT(Output(interpreter), ElementsAre(10, 24, 42, 64));
}

TEST_F(DelegateTest, EveryNodeClaimedGivesOneNode) {
  FakeDelegate fake({kTfLiteBuiltinAdd, kTfLiteBuiltinMul});
  LoadedModel model(ChainModel(kThreeSteps), resolver_);
  Interpreter* interpreter = model.interpreter();
  ASSERT_NE(interpreter, nullptr);
  ASSERT_EQ(interpreter->ModifyGraphWithDelegate(&fake.delegate), kTfLiteOk);
  // The three claimed nodes become kernel node 3, the only entry in the plan, so no CPU node runs.
  EXPECT_THAT(interpreter->execution_plan(), ElementsAre(3));
  EXPECT_EQ(CountPartitions(*interpreter), 1);
  ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk);
  SetInput(interpreter, kInput);
  ASSERT_EQ(interpreter->Invoke(), kTfLiteOk);
  EXPECT_THAT(Output(interpreter), ElementsAreArray(kThreeStepsOutput));
}

TEST_F(DelegateTest, FailedOrRefusedDelegationLeavesTheCpuGraph) {
  struct Case {
    const char* name;
    bool fail_prepare;
    std::vector<int> extra_claims;
    const char* message;
  };
  // Each case makes delegation fail in a different way: Prepare returns an error, claims node 7 of
  // a three-node graph, or claims MUL's node 1 a second time.
  const Case cases[] = {
      {"prepare fails", true, {}, "The delegate failed to prepare the graph."},
      {"node out of range", false, {7}, "claimed node 7, which is not in the"},
      {"node claimed twice", false, {1}, "claimed node 1 twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDelegate fake({kTfLiteBuiltinMul});
    LoadedModel model(ChainModel(kThreeSteps), resolver_);
    Interpreter* interpreter = model.interpreter();
    ASSERT_NE(interpreter, nullptr);
    fake.fail_prepare = c.fail_prepare;
    fake.extra_claims = c.extra_claims;
    // Every way of failing is reported as kTfLiteDelegateError, and the checks below expect the
    // undelegated graph to work unchanged.
    EXPECT_EQ(interpreter->ModifyGraphWithDelegate(&fake.delegate),
              kTfLiteDelegateError);
    EXPECT_THAT(model.reporter().Text(), HasSubstr(c.message));
    EXPECT_THAT(interpreter->execution_plan(), ElementsAre(0, 1, 2));
    // Three nodes means no kernel node was left behind by the refused claim.
    EXPECT_EQ(interpreter->nodes_size(), 3u);
    EXPECT_FALSE(interpreter->HasDelegates());
    ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk);
    SetInput(interpreter, kInput);
    ASSERT_EQ(interpreter->Invoke(), kTfLiteOk);
    EXPECT_THAT(Output(interpreter), ElementsAreArray(kThreeStepsOutput));
  }
}

TEST_F(DelegateTest, ClaimingOutsidePrepareAndNullDelegateAreRefused) {
  LoadedModel model(ChainModel(kThreeSteps), resolver_);
  Interpreter* interpreter = model.interpreter();
  ASSERT_NE(interpreter, nullptr);
  // A null delegate gives plain kTfLiteError, not kTfLiteDelegateError.
  EXPECT_EQ(interpreter->ModifyGraphWithDelegate(nullptr), kTfLiteError);

  FakeDelegate fake({kTfLiteBuiltinMul});
  TfLiteContext* context = interpreter->primary_subgraph().context();
  TfLiteIntArray* nodes = TfLiteIntArrayCreate(1);
  nodes->data[0] = 1;
  const TfLiteRegistration kernel = {};
  // Called directly on the context, with no delegate Prepare running, so the call is refused
  // before the empty registration matters.
  EXPECT_EQ(context->ReplaceNodeSubsetsWithDelegateKernels(context, kernel,
                                                           nodes,
                                                           &fake.delegate),
            kTfLiteError);
  TfLiteIntArrayFree(nodes);
  EXPECT_THAT(model.reporter().Text(),
              HasSubstr("may only be called while a delegate prepares"));
  EXPECT_THAT(interpreter->execution_plan(), ElementsAre(0, 1, 2));
}

TEST_F(DelegateTest, ResizedInputAppliesTheDelegateAgain) {
  FakeDelegate fake({kTfLiteBuiltinMul});
  LoadedModel model(ChainModel(kThreeSteps), resolver_);
  Interpreter* interpreter = model.interpreter();
  ASSERT_NE(interpreter, nullptr);
  ASSERT_EQ(interpreter->ModifyGraphWithDelegate(&fake.delegate), kTfLiteOk);
  ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk);
  // The delegate does not set kTfLiteDelegateFlagsAllowDynamicTensors, so the next AllocateTensors
  // applies it again on the new shape and `prepares` becomes 2.
  ASSERT_EQ(interpreter->ResizeInputTensor(interpreter->inputs()[0], {3, 2}),
            kTfLiteOk);
  ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk)
      << model.reporter().Text();
  EXPECT_EQ(fake.prepares, 2);
  EXPECT_EQ(CountPartitions(*interpreter), 3);
  // After the delegate is applied again, the plan matches the first one, with one kernel node at
  // index 3.
  EXPECT_THAT(interpreter->execution_plan(), ElementsAre(0, 3, 2));
  SetInput(interpreter, {1, 2, 3, 4, 5, 6});
  ASSERT_EQ(interpreter->Invoke(), kTfLiteOk) << model.reporter().Text();
  // Each value v gives (v + 1) * 2 + 3 = 2v + 5, so 1 gives 7 and 6 gives 17.
  EXPECT_THAT(Output(interpreter), ElementsAre(7, 9, 11, 13, 15, 17));

  // A delegate that cannot be applied to the new shape leaves the CPU.
  fake.fail_prepare = true;
  ASSERT_EQ(interpreter->ResizeInputTensor(interpreter->inputs()[0], {1, 2}),
            kTfLiteOk);
  // The failing re-application returns kTfLiteDelegateError and drops the delegate. The next
  // AllocateTensors then plans the CPU graph and succeeds.
  EXPECT_EQ(interpreter->AllocateTensors(), kTfLiteDelegateError);
  EXPECT_FALSE(interpreter->HasDelegates());
  ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk);
  SetInput(interpreter, {5, 6});
  ASSERT_EQ(interpreter->Invoke(), kTfLiteOk);
  // On three CPU nodes: 5 gives 15 and 6 gives 17.
  EXPECT_THAT(Output(interpreter), ElementsAre(15, 17));
}

// ADD whose preparations are counted.
int add_prepares = 0;
// Forwards to the stock ADD prepare, so the node behaves as usual and only the count changes.
TfLiteStatus CountedAddPrepare(TfLiteContext* context, TfLiteNode* node) {
  ++add_prepares;
  return ops::builtin::Register_ADD()->prepare(context, node);
}

TEST_F(DelegateTest, EachCpuNodeIsPreparedOncePerShape) {
  ops::builtin::BuiltinOpResolver resolver;
  // A copy of the stock registration with only prepare swapped; init, invoke and free stay the
  // stock ones.
  TfLiteRegistration counted_add = *ops::builtin::Register_ADD();
  counted_add.prepare = CountedAddPrepare;
  resolver.AddBuiltin(BuiltinOperator::ADD, &counted_add);
  add_prepares = 0;
  FakeDelegate fake({kTfLiteBuiltinMul});
  // As XNNPACK's: the shapes are propagated before it claims nodes.
  fake.delegate.flags = kTfLiteDelegateFlagsRequirePropagatedShapes;
  LoadedModel model(ChainModel(kThreeSteps), resolver);
  Interpreter* interpreter = model.interpreter();
  ASSERT_NE(interpreter, nullptr);
  // Reset after loading, so only preparations from delegation and allocation are counted.
  add_prepares = 0;
  ASSERT_EQ(interpreter->ModifyGraphWithDelegate(&fake.delegate), kTfLiteOk);
  ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk);
  // Two ADD nodes (0 and 2) stay on the CPU, and each is prepared once, although shapes were
  // propagated before the delegate claimed node 1 and the graph was allocated afterwards.
  EXPECT_EQ(add_prepares, 2);
  SetInput(interpreter, kInput);
  ASSERT_EQ(interpreter->Invoke(), kTfLiteOk);
  EXPECT_THAT(Output(interpreter), ElementsAreArray(kThreeStepsOutput));

  // A new shape: the CPU nodes are prepared for it once, though the graph
  // is delegated again and allocated.
  ASSERT_EQ(interpreter->ResizeInputTensor(interpreter->inputs()[0], {3, 2}),
            kTfLiteOk);
  ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk);
  // Two more: one preparation for each ADD node on the new shape.
  EXPECT_EQ(add_prepares, 4);
  SetInput(interpreter, {1, 2, 3, 4, 5, 6});
  ASSERT_EQ(interpreter->Invoke(), kTfLiteOk);
  EXPECT_THAT(Output(interpreter), ElementsAre(7, 9, 11, 13, 15, 17));
}

TEST_F(DelegateTest, BuilderAppliesDelegatesAndFailsWithAFailingOne) {
  const std::string bytes = ChainModel(kThreeSteps);
  LoadedModel model(bytes, resolver_);
  ASSERT_NE(model.model(), nullptr);
  FakeDelegate fake({kTfLiteBuiltinMul});
  InterpreterBuilder builder(*model.model(), resolver_);
  // A null delegate is refused when it is added, before any build.
  EXPECT_EQ(builder.AddDelegate(nullptr), kTfLiteError);
  ASSERT_EQ(builder.AddDelegate(&fake.delegate), kTfLiteOk);
  std::unique_ptr<Interpreter> interpreter;
  // Building applies the added delegate, so the new interpreter already has three partitions.
  ASSERT_EQ(builder(&interpreter), kTfLiteOk);
  ASSERT_NE(interpreter, nullptr);
  EXPECT_EQ(CountPartitions(*interpreter), 3);

  fake.fail_prepare = true;
  // Calling the builder again applies the same delegate, which now fails. The whole build then
  // fails with kTfLiteDelegateError and sets the output to null.
  EXPECT_EQ(builder(&interpreter), kTfLiteDelegateError);
  EXPECT_EQ(interpreter, nullptr);
}

// ---- Running with a CPU fallback ----

bool g_cancelled = false;
// Ignores its data and reports g_cancelled, which a failing kernel may set.
bool IsCancelled(void*) { return g_cancelled; }

TEST_F(DelegateTest, FailingKernelFallsBackToTheCpuResult) {
  FakeDelegate fake({kTfLiteBuiltinMul});
  LoadedModel model(ChainModel(kThreeSteps), resolver_);
  Interpreter* interpreter = model.interpreter();
  ASSERT_NE(interpreter, nullptr);
  fake.fail_invoke = true;
  ASSERT_EQ(interpreter->ModifyGraphWithDelegate(&fake.delegate), kTfLiteOk);
  ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk);
  SetInput(interpreter, kInput);

  // The delegated run fails, so the delegate is removed and the graph runs again on the CPU. The
  // output is correct even though the status is kTfLiteDelegateError.
  EXPECT_EQ(delegates::InterpreterUtils::InvokeWithCPUFallback(interpreter),
            kTfLiteDelegateError);
  EXPECT_THAT(Output(interpreter), ElementsAreArray(kThreeStepsOutput));
  EXPECT_FALSE(interpreter->HasDelegates());
  // The original three CPU nodes are back in the plan without the kernel node.
  EXPECT_THAT(interpreter->execution_plan(), ElementsAre(0, 1, 2));
  // The interpreter now runs on the CPU alone.
  EXPECT_EQ(delegates::InterpreterUtils::InvokeWithCPUFallback(interpreter),
            kTfLiteOk);
  EXPECT_THAT(Output(interpreter), ElementsAreArray(kThreeStepsOutput));
}

// Tensors: 0 x, 1 c0, 2 t1, 3 c1, 4 t2, 5 c2, 6 y, each variable one of
// 16 bytes, which the arena aligns to 64.
TEST_F(DelegateTest, PartitionValuesGetRoomAgainWhenTheDelegateGoes) {
  enum class Removal { kFailedRun, kResize };
  for (const Removal removal : {Removal::kFailedRun, Removal::kResize}) {
    SCOPED_TRACE(removal == Removal::kFailedRun ? "failed run" : "resize");
    // Claiming every node leaves one kernel step that reads x and writes y.
    FakeDelegate fake({kTfLiteBuiltinAdd, kTfLiteBuiltinMul});
    LoadedModel model(ChainModel(kThreeSteps), resolver_);
    Interpreter* interpreter = model.interpreter();
    ASSERT_NE(interpreter, nullptr);
    ASSERT_EQ(interpreter->ModifyGraphWithDelegate(&fake.delegate), kTfLiteOk);
    ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk);
    // One step that reads x and writes y; t1 and t2 stay with the delegate.
    EXPECT_EQ(interpreter->primary_subgraph().arena_bytes(), 2 * 64u);
    // t1 and t2 get no arena memory while the delegate holds them; the kernel's `own` buffers hold
    // their values.
    EXPECT_EQ(interpreter->tensor(2)->data.raw, nullptr);
    EXPECT_EQ(interpreter->tensor(4)->data.raw, nullptr);
    SetInput(interpreter, kInput);
    ASSERT_EQ(interpreter->Invoke(), kTfLiteOk) << model.reporter().Text();
    EXPECT_THAT(Output(interpreter), ElementsAreArray(kThreeStepsOutput));

    // Two ways to lose the delegate: a failed run with CPU fallback, or a failing re-application
    // after a resize.
    fake.fail_invoke = removal == Removal::kFailedRun;
    fake.fail_prepare = removal == Removal::kResize;
    if (removal == Removal::kFailedRun) {
      EXPECT_EQ(delegates::InterpreterUtils::InvokeWithCPUFallback(interpreter),
                kTfLiteDelegateError);
    } else {
      // [1, 4] still holds four elements, so the same input and expected output apply.
      ASSERT_EQ(interpreter->ResizeInputTensor(0, {1, 4}), kTfLiteOk);
      EXPECT_EQ(interpreter->AllocateTensors(), kTfLiteDelegateError);
      ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk);
      SetInput(interpreter, kInput);
      ASSERT_EQ(interpreter->Invoke(), kTfLiteOk) << model.reporter().Text();
    }
    EXPECT_FALSE(interpreter->HasDelegates());
    // Three CPU steps: x and the step's input and output live at once.
    EXPECT_EQ(interpreter->primary_subgraph().arena_bytes(), 3 * 64u);
    // Back on the CPU, t1 and t2 are arena tensors again.
    EXPECT_NE(interpreter->tensor(2)->data.raw, nullptr);
    EXPECT_NE(interpreter->tensor(4)->data.raw, nullptr);
    EXPECT_THAT(Output(interpreter), ElementsAreArray(kThreeStepsOutput));
  }
}

TEST_F(DelegateTest, WorkingDelegateOrCancelledRunDoesNotFallBack) {
  FakeDelegate fake({kTfLiteBuiltinMul});
  LoadedModel model(ChainModel(kThreeSteps), resolver_);
  Interpreter* interpreter = model.interpreter();
  ASSERT_NE(interpreter, nullptr);
  ASSERT_EQ(interpreter->ModifyGraphWithDelegate(&fake.delegate), kTfLiteOk);
  ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk);
  SetInput(interpreter, kInput);
  // A working delegate runs once and no fallback happens.
  EXPECT_EQ(delegates::InterpreterUtils::InvokeWithCPUFallback(interpreter),
            kTfLiteOk);
  EXPECT_THAT(Output(interpreter), ElementsAreArray(kThreeStepsOutput));

  // The kernel is cancelled while it fails: no second run.
  g_cancelled = false;
  fake.fail_invoke = true;
  fake.cancel_on_failure = &g_cancelled;
  // The cancellation function ignores its data argument, so null is passed.
  interpreter->SetCancellationFunction(nullptr, IsCancelled);
  // The kernel sets g_cancelled before it fails. A run that is cancelled when it fails gives
  // kTfLiteError, keeps the delegate and is not run again on the CPU.
  EXPECT_EQ(delegates::InterpreterUtils::InvokeWithCPUFallback(interpreter),
            kTfLiteError);
  EXPECT_TRUE(interpreter->HasDelegates());
  // Reset so the flag does not affect later tests in the same process.
  g_cancelled = false;
  EXPECT_EQ(delegates::InterpreterUtils::InvokeWithCPUFallback(nullptr),
            kTfLiteError);
}

// ---- A delegate of the opaque interface ----

struct OpaqueFake {
  int builder_data = 42;
  // Filled by Init, so a test can check which nodes and which delegate data the kernel received.
  std::vector<int> kernel_nodes;
  void* kernel_delegate_data = nullptr;

  struct Kernel {
    std::vector<int> nodes;
  };

  static void* Init(TfLiteOpaqueContext*, const char* buffer, size_t) {
    // The opaque interface passes TfLiteOpaqueDelegateParams through `buffer`. Its delegate_data
    // is the builder's data, here this OpaqueFake.
    const auto* params =
        reinterpret_cast<const TfLiteOpaqueDelegateParams*>(buffer);
    auto* self = static_cast<OpaqueFake*>(params->delegate_data);
    self->kernel_nodes = ToVector(params->nodes_to_replace);
    self->kernel_delegate_data = params->delegate_data;
    // Unlike FakeDelegate, this kernel keeps no tensor memory and works on the interpreter's
    // tensors. Here only node 1 is claimed, so its input and output are partition boundaries
    // anyway.
    return new Kernel{ToVector(params->nodes_to_replace)};
  }

  static void Free(TfLiteOpaqueContext*, void* data) {
    delete static_cast<Kernel*>(data);
  }

  static TfLiteStatus Invoke(TfLiteOpaqueContext* context,
                             TfLiteOpaqueNode* node) {
    // The user data is the Kernel that Init returned for this node.
    auto* kernel = static_cast<Kernel*>(TfLiteOpaqueNodeGetUserData(node));
    for (const int index : kernel->nodes) {
      TfLiteOpaqueNode* claimed = nullptr;
      TfLiteOperator* op = nullptr;
      TF_LITE_ENSURE_STATUS(TfLiteOpaqueContextGetNodeAndRegistration(
          context, index, &claimed, &op));
      const int* inputs = nullptr;
      const int* outputs = nullptr;
      int num_inputs = 0, num_outputs = 0;
      TfLiteOpaqueNodeInputs(claimed, &inputs, &num_inputs);
      TfLiteOpaqueNodeOutputs(claimed, &outputs, &num_outputs);
      // Elementwise works on TfLiteTensor fields, so the opaque handles are cast to it.
      const auto* a = reinterpret_cast<const TfLiteTensor*>(
          TfLiteOpaqueContextGetOpaqueTensor(context, inputs[0]));
      const auto* b = reinterpret_cast<const TfLiteTensor*>(
          TfLiteOpaqueContextGetOpaqueTensor(context, inputs[1]));
      auto* out = reinterpret_cast<TfLiteTensor*>(
          TfLiteOpaqueContextGetOpaqueTensor(context, outputs[0]));
      // The claimed node's TfLiteOperator supplies the builtin code, as registration->builtin_code
      // does for the classic fake.
      if (!Elementwise(TfLiteOperatorGetBuiltInCode(op), *a, *b, out)) {
        return kTfLiteError;
      }
    }
    return kTfLiteOk;
  }

  static TfLiteStatus Prepare(TfLiteOpaqueContext* context,
                              TfLiteOpaqueDelegate* delegate, void* data) {
    TfLiteIntArray* plan = nullptr;
    TF_LITE_ENSURE_STATUS(TfLiteOpaqueContextGetExecutionPlan(context, &plan));
    std::vector<int> claimed;
    for (int i = 0; i < plan->size; ++i) {
      TfLiteOpaqueNode* node = nullptr;
      TfLiteOperator* op = nullptr;
      TF_LITE_ENSURE_STATUS(TfLiteOpaqueContextGetNodeAndRegistration(
          context, plan->data[i], &node, &op));
      // The opaque context gives a TfLiteOperator also for stock builtin nodes, so their codes can
      // be read here.
      if (TfLiteOperatorGetBuiltInCode(op) == kTfLiteBuiltinMul) {
        claimed.push_back(plan->data[i]);
      }
    }
    TfLiteIntArray* nodes = TfLiteIntArrayCreate(static_cast<int>(claimed.size()));
    std::copy(claimed.begin(), claimed.end(), nodes->data);
    TfLiteOperator* kernel =
        TfLiteOperatorCreate(kTfLiteBuiltinDelegate, "OpaqueFake", 1, data);
    TfLiteOperatorSetInit(kernel, Init);
    TfLiteOperatorSetFree(kernel, Free);
    TfLiteOperatorSetInvoke(kernel, Invoke);
    const TfLiteStatus status =
        TfLiteOpaqueContextReplaceNodeSubsetsWithDelegateKernels(
            context, kernel, nodes, delegate);
    // The graph keeps a copy of the kernel's operator.
    TfLiteOperatorDelete(kernel);
    TfLiteIntArrayFree(nodes);
    return status;
  }
};

TEST_F(DelegateTest, OpaqueDelegateClaimsTheMiddleNode) {
  // The delegate outlives the interpreter that uses it.
  OpaqueFake fake;
  // Fields in order: data, Prepare, flags. The data comes back from TfLiteOpaqueDelegateGetData
  // and as the params' delegate_data.
  TfLiteOpaqueDelegateBuilder builder = {&fake, OpaqueFake::Prepare,
                                         kTfLiteDelegateFlagsNone};
  // Declared before `model`, so it is deleted after the interpreter that uses it.
  std::unique_ptr<TfLiteOpaqueDelegate, void (*)(TfLiteOpaqueDelegate*)>
      delegate(TfLiteOpaqueDelegateCreate(&builder), TfLiteOpaqueDelegateDelete);
  ASSERT_NE(delegate, nullptr);
  EXPECT_EQ(TfLiteOpaqueDelegateGetData(delegate.get()), &fake);
  LoadedModel model(ChainModel(kThreeSteps), resolver_);
  Interpreter* interpreter = model.interpreter();
  ASSERT_NE(interpreter, nullptr);
  ASSERT_EQ(interpreter->ModifyGraphWithDelegate(delegate.get()), kTfLiteOk)
      << model.reporter().Text();
  EXPECT_THAT(interpreter->execution_plan(), ElementsAre(0, 3, 2));
  EXPECT_THAT(fake.kernel_nodes, ElementsAre(1));
  EXPECT_EQ(fake.kernel_delegate_data, &fake);
  // The custom name is still readable after Prepare deleted its TfLiteOperator, so the graph holds
  // its own copy.
  EXPECT_STREQ(interpreter->node_and_registration(3)->second.custom_name,
               "OpaqueFake");
  ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk);
  SetInput(interpreter, kInput);
  ASSERT_EQ(interpreter->Invoke(), kTfLiteOk) << model.reporter().Text();
  EXPECT_THAT(Output(interpreter), ElementsAreArray(kThreeStepsOutput));
  // Creating from a null builder gives null.
  EXPECT_EQ(TfLiteOpaqueDelegateCreate(nullptr), nullptr);
}

}  // namespace
}  // namespace tflite
