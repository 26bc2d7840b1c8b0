// The interpreter end to end: a convolution model from bytes and from a
// file, custom operators of both interfaces, cancellation, variables and the
// life cycle of tensors.

#include "tflite/interpreter.h"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tflite/c/c_api_opaque.h"
#include "tflite/c/operator.h"
#include "tflite/error_reporter.h"
#include "tflite/interpreter_builder.h"
#include "tflite/kernels/kernel_util.h"
#include "tflite/kernels/register.h"
#include "tflite/mutable_op_resolver.h"
#include "tflite/testing/loaded_model.h"
#include "tflite/testing/model_builder.h"

namespace tflite {
namespace {

using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using testing::LoadedModel;
using testing::ModelBuilder;

// Copies bytes / 4 floats, for example 4 floats from a 16-byte tensor. It is meaningful only for
// allocated float32 tensors.
std::vector<float> Values(const TfLiteTensor* tensor) {
  return std::vector<float>(tensor->data.f,
                            tensor->data.f + tensor->bytes / sizeof(float));
}

// The value count must fill the tensor exactly. Inside this helper the ASSERT returns only from
// the helper, but it still fails the test.
void SetValues(TfLiteTensor* tensor, const std::vector<float>& values) {
  ASSERT_EQ(tensor->bytes, values.size() * sizeof(float));
  std::copy(values.begin(), values.end(), tensor->data.f);
}

// x [1, 1, 2, 1] -> CONV_2D (1x1, two filters: 2x + 1 and -x)
//   -> ADD {10, 20} with RELU -> y [1, H, W, 2]: (2x + 11, max(0, 20 - x)).
std::string ConvAddModel() {
  // Trace: the conv gives (2x + 1, -x), the add gives (2x + 11, 20 - x), and RELU clamps the
  // second at 0. For x = 30 that is (71, -10 -> 0).
  ModelBuilder b;
  const int x = b.AddTensor(TensorType::FLOAT32, {1, 1, 2, 1}, "x");
  const int filter = b.AddConstTensor(TensorType::FLOAT32, {2, 1, 1, 1},
                                      std::vector<float>{2, -1}, "filter");
  const int bias =
      b.AddConstTensor(TensorType::FLOAT32, {2}, std::vector<float>{1, 0});
  const int conv = b.AddTensor(TensorType::FLOAT32, {1, 1, 2, 2}, "conv");
  const int offset =
      b.AddConstTensor(TensorType::FLOAT32, {2}, std::vector<float>{10, 20});
  const int y = b.AddTensor(TensorType::FLOAT32, {1, 1, 2, 2}, "y");
  // SAME padding with stride 1 and a 1x1 filter keeps the spatial size, so a width of 2 gives conv
  // [1, 1, 2, 2].
  b.AddOperator(b.AddOperatorCode(BuiltinOperator::CONV_2D), {x, filter, bias},
                {conv}, BuiltinOptions::Conv2DOptions,
                CreateConv2DOptions(b.fbb(), Padding::SAME, 1, 1).Union());
  // The RELU is fused into the ADD, so the model has no separate activation node.
  b.AddOperator(
      b.AddOperatorCode(BuiltinOperator::ADD), {conv, offset}, {y},
      BuiltinOptions::AddOptions,
      CreateAddOptions(b.fbb(), ActivationFunctionType::RELU).Union());
  b.SetInputs({x});
  b.SetOutputs({y});
  return b.Build();
}

TEST(EndToEndTest, ConvThenAddFromBytesAndFromFile) {
  const std::string bytes = ConvAddModel();
  const std::string path = ::testing::TempDir() + "/conv_add.tflite";
  // The temporary stream is closed at the end of the statement, so the file is complete before
  // BuildFromFile reads it.
  std::ofstream(path, std::ios::binary) << bytes;
  RecordingErrorReporter reporter;
  // The same bytes loaded both ways; the loop checks each gives the same results.
  std::unique_ptr<FlatBufferModel> models[] = {
      FlatBufferModel::BuildFromBuffer(bytes.data(), bytes.size(), &reporter),
      FlatBufferModel::BuildFromFile(path.c_str(), &reporter)};
  const ops::builtin::BuiltinOpResolver resolver;
  for (const auto& model : models) {
    ASSERT_NE(model, nullptr) << reporter.Text();
    std::unique_ptr<Interpreter> interpreter;
    ASSERT_EQ(InterpreterBuilder(*model, resolver)(&interpreter), kTfLiteOk)
        << reporter.Text();
    ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk) << reporter.Text();
    // x = {1, 30} gives (13, 19) for the first pixel and (71, 0) for the second.
    SetValues(interpreter->input_tensor(0), {1, 30});
    ASSERT_EQ(interpreter->Invoke(), kTfLiteOk) << reporter.Text();
    EXPECT_THAT(Values(interpreter->output_tensor(0)),
                ElementsAre(13, 19, 71, 0));

    // Resizing the input to 2x2 invalidates tensor memory, so AllocateTensors must run again
    // before Invoke.
    ASSERT_EQ(interpreter->ResizeInputTensor(interpreter->inputs()[0],
                                             {1, 2, 2, 1}),
              kTfLiteOk);
    ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk) << reporter.Text();
    const TfLiteTensor* y = interpreter->output_tensor(0);
    // Prepare carries the new spatial size through both nodes, giving an output of [1, 2, 2, 2].
    EXPECT_THAT(std::vector<int>(y->dims->data, y->dims->data + 4),
                ElementsAre(1, 2, 2, 2));
    // x = 0, 1, 2, 3 gives (11, 20), (13, 19), (15, 18), (17, 17).
    SetValues(interpreter->input_tensor(0), {0, 1, 2, 3});
    ASSERT_EQ(interpreter->Invoke(), kTfLiteOk) << reporter.Text();
    EXPECT_THAT(Values(interpreter->output_tensor(0)),
                ElementsAre(11, 20, 13, 19, 15, 18, 17, 17));
  }
}

// ---- Custom operators ----

int g_scale_invocations = 0;
// Counts Free calls so tests can see each node's user data released once. The fixture resets it.
int g_scale_frees = 0;

// Classic "Scale": y = x * factor, the factor being the first options byte.
void* ScaleInit(TfLiteContext*, const char* buffer, size_t length) {
  // The first options byte is read as unsigned, so {3} gives 3.0 and values go up to 255. The heap
  // float becomes the node's user data, and ScaleFree deletes it.
  return new float(length > 0 ? static_cast<uint8_t>(buffer[0]) : 1.0f);
}

void ScaleFree(TfLiteContext*, void* data) {
  delete static_cast<float*>(data);
  ++g_scale_frees;
}

// Shared by the classic kernels: the output takes a copy of the input's shape, handed to
// ResizeTensor. A failed ENSURE reports the file, line and expression.
TfLiteStatus SameShapePrepare(TfLiteContext* context, TfLiteNode* node) {
  TF_LITE_ENSURE(context, NumInputs(node) >= 1);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, input != nullptr && output != nullptr);
  return context->ResizeTensor(context, output,
                               TfLiteIntArrayCopy(input->dims));
}

// The counter is incremented before any work, so it counts every node started; the cancellation
// test relies on this.
TfLiteStatus ScaleInvoke(TfLiteContext* context, TfLiteNode* node) {
  ++g_scale_invocations;
  const float factor = *static_cast<float*>(node->user_data);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  for (int64_t i = 0; i < NumElements(input); ++i) {
    output->data.f[i] = input->data.f[i] * factor;
  }
  return kTfLiteOk;
}

// Classic callbacks only. The four trailing fields, which AddOneRegistration shows hold the
// builtin code, name, version and opaque operator, stay zero or null.
const TfLiteRegistration kScale = {ScaleInit,   ScaleFree, SameShapePrepare,
                                   ScaleInvoke, 0,         nullptr,
                                   0,           nullptr};

int g_add_one_frees = 0;

// Opaque "AddOne": y = x + increment, the increment being the first options
// byte (1 without options).
void* AddOneInit(TfLiteOpaqueContext*, const char* buffer, size_t length) {
  // As ScaleInit: options {2} give an increment of 2.0, and no options give 1.
  return new float(length > 0 ? static_cast<uint8_t>(buffer[0]) : 1.0f);
}

void AddOneFree(TfLiteOpaqueContext*, void* data) {
  delete static_cast<float*>(data);
  ++g_add_one_frees;
}

// Requires exactly one float32 input and one output, then copies the input's dimensions one by one
// into a new shape for the output.
TfLiteStatus AddOnePrepare(TfLiteOpaqueContext* context,
                           TfLiteOpaqueNode* node) {
  TF_LITE_OPAQUE_ENSURE_EQ(context, TfLiteOpaqueNodeNumberOfInputs(node), 1);
  TF_LITE_OPAQUE_ENSURE_EQ(context, TfLiteOpaqueNodeNumberOfOutputs(node), 1);
  const TfLiteOpaqueTensor* input = TfLiteOpaqueNodeGetInput(context, node, 0);
  TfLiteOpaqueTensor* output = TfLiteOpaqueNodeGetOutput(context, node, 0);
  TF_LITE_OPAQUE_ENSURE(context, input != nullptr);
  TF_LITE_OPAQUE_ENSURE(context, output != nullptr);
  TF_LITE_OPAQUE_ENSURE_EQ(context, TfLiteOpaqueTensorType(input),
                           kTfLiteFloat32);
  TfLiteIntArray* shape =
      TfLiteIntArrayCreate(TfLiteOpaqueTensorNumDims(input));
  for (int d = 0; d < shape->size; ++d) {
    shape->data[d] = TfLiteOpaqueTensorDim(input, d);
  }
  return TfLiteOpaqueContextResizeTensor(context, output, shape);
}

// Reads the node's raw custom options only to check them; the increment itself comes from the user
// data set by AddOneInit.
TfLiteStatus AddOneInvoke(TfLiteOpaqueContext* context,
                          TfLiteOpaqueNode* node) {
  const void* options = nullptr;
  int options_size = -1;
  TF_LITE_OPAQUE_ENSURE_EQ(
      context,
      TfLiteOpaqueNodeGetCustomInitialData(node, &options, &options_size),
      kTfLiteOk);
  // At most one options byte is allowed; the test models pass zero or one.
  TF_LITE_OPAQUE_ENSURE(context, options_size <= 1);
  const float increment = *static_cast<float*>(TfLiteOpaqueNodeGetUserData(node));
  const TfLiteOpaqueTensor* input = TfLiteOpaqueNodeGetInput(context, node, 0);
  TfLiteOpaqueTensor* output = TfLiteOpaqueNodeGetOutput(context, node, 0);
  const auto* in = static_cast<const float*>(TfLiteOpaqueTensorData(input));
  auto* out = static_cast<float*>(TfLiteOpaqueTensorData(output));
  // The element count is derived from the byte size, for example 8 bytes gives 2 floats.
  for (size_t i = 0; i < TfLiteOpaqueTensorByteSize(input) / sizeof(float);
       ++i) {
    out[i] = in[i] + increment;
  }
  return kTfLiteOk;
}

// Built once, as operators of this interface are.
const TfLiteRegistration* AddOneRegistration() {
  // The static local is initialized once, so the TfLiteOperator created here is made once and
  // lives for the whole program. The registration leaves the classic callbacks null and carries
  // the operator, whose opaque callbacks the runtime uses instead.
  static const TfLiteRegistration registration = [] {
    TfLiteOperator* op =
        TfLiteOperatorCreate(kTfLiteBuiltinCustom, "AddOne", 1, nullptr);
    TfLiteOperatorSetInit(op, AddOneInit);
    TfLiteOperatorSetFree(op, AddOneFree);
    TfLiteOperatorSetPrepare(op, AddOnePrepare);
    TfLiteOperatorSetInvoke(op, AddOneInvoke);
    return TfLiteRegistration{nullptr, nullptr, nullptr, nullptr,
                              kTfLiteBuiltinCustom, "AddOne", 1, op};
  }();
  return &registration;
}

// Both custom operators are registered by name; AddOneLookup shows lookups must match name and
// version exactly.
MutableOpResolver CustomResolver() {
  MutableOpResolver resolver;
  resolver.AddCustom("Scale", &kScale);
  resolver.AddCustom("AddOne", AddOneRegistration());
  return resolver;
}

// x [2] -> each named custom operator in turn (with its options) -> y.
std::string ChainModel(
    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& ops,
    int version = 1) {
  // x is tensor 0. Each operator writes a new [2] tensor that the next one reads, and every
  // operator code gets the same version.
  ModelBuilder b;
  int previous = b.AddTensor(TensorType::FLOAT32, {2}, "x");
  b.SetInputs({previous});
  for (const auto& [name, options] : ops) {
    const int next = b.AddTensor(TensorType::FLOAT32, {2});
    b.AddOperator(b.AddCustomOperatorCode(name, version), {previous}, {next},
                  BuiltinOptions::NONE, 0, options);
    previous = next;
  }
  b.SetOutputs({previous});
  return b.Build();
}

class CustomOperatorTest : public ::testing::Test {
 protected:
  // The counters are globals shared by all tests, so each test starts them from 0.
  void SetUp() override {
    g_scale_invocations = 0;
    g_scale_frees = 0;
    g_add_one_frees = 0;
  }
  const MutableOpResolver resolver_ = CustomResolver();
};

TEST_F(CustomOperatorTest, ClassicAndOpaqueKernelsRunAndAreFreed) {
  {
    // x = {1, -2} scaled by 3 is {3, -6}; adding 2 gives {5, -4}.
    LoadedModel loaded(ChainModel({{"Scale", {3}}, {"AddOne", {2}}}),
                       resolver_);
    Interpreter* interpreter = loaded.interpreter();
    ASSERT_NE(interpreter, nullptr) << loaded.reporter().Text();
    ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk)
        << loaded.reporter().Text();
    SetValues(interpreter->input_tensor(0), {1, -2});
    ASSERT_EQ(interpreter->Invoke(), kTfLiteOk) << loaded.reporter().Text();
    EXPECT_THAT(Values(interpreter->output_tensor(0)), ElementsAre(5, -4));
    // Node 1 is the AddOne operator, the second in the chain.
    const auto* node = interpreter->node_and_registration(1);
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->second.custom_name, "AddOne");
    EXPECT_EQ(node->second.builtin_code, kTfLiteBuiltinCustom);
    // The one options byte {2} is kept as the node's custom initial data.
    EXPECT_EQ(node->first.custom_initial_data_size, 1);
  }
  // The scope above has ended and destroyed the interpreter, so each node's Free has run exactly
  // once by now.
  EXPECT_EQ(g_scale_frees, 1);
  EXPECT_EQ(g_add_one_frees, 1);
}

TEST_F(CustomOperatorTest, LookupNeedsTheExactNameAndVersion) {
  // Only version 1 of "AddOne" is registered, and names are matched case-sensitively.
  EXPECT_NE(resolver_.FindOp("AddOne", 1), nullptr);
  EXPECT_EQ(resolver_.FindOp("AddOne", 2), nullptr);
  EXPECT_EQ(resolver_.FindOp("addone", 1), nullptr);

  RecordingErrorReporter reporter;
  const std::string bytes = ChainModel({{"AddOne", {}}}, /*version=*/2);
  auto model =
      FlatBufferModel::BuildFromBuffer(bytes.data(), bytes.size(), &reporter);
  ASSERT_NE(model, nullptr);
  // The interpreter is non-null beforehand, so the test can see a failed build resetting it to
  // null.
  auto interpreter = std::make_unique<Interpreter>();
  EXPECT_EQ(InterpreterBuilder(*model, resolver_)(&interpreter),
            kTfLiteUnresolvedOps);
  EXPECT_EQ(interpreter, nullptr);
  EXPECT_THAT(reporter.Text(),
              HasSubstr("Didn't find custom op for name 'AddOne' version 2."));
}

TEST_F(CustomOperatorTest, FailedChecksReportFileLineAndExpression) {
  // AddOne with two inputs fails its opaque check; Scale with no input
  // fails its classic one.
  ModelBuilder b;
  // AddOne is given two inputs, which fails its ENSURE_EQ on the input count during prepare.
  const int x = b.AddTensor(TensorType::FLOAT32, {2});
  const int y = b.AddTensor(TensorType::FLOAT32, {2});
  b.AddOperator(b.AddCustomOperatorCode("AddOne"), {x, x}, {y});
  b.SetInputs({x});
  b.SetOutputs({y});
  LoadedModel opaque(b.Build(), resolver_);
  ASSERT_NE(opaque.interpreter(), nullptr);
  // The builder accepts the graph; the kernel's own check fails inside AllocateTensors.
  EXPECT_EQ(opaque.interpreter()->AllocateTensors(), kTfLiteError);
  EXPECT_THAT(opaque.reporter().Text(),
              ContainsRegex("tflite/interpreter_test\\.cc:[0-9]+: "
                            "TfLiteOpaqueNodeNumberOfInputs\\(node\\) != 1 "
                            "\\(2 != 1\\)"));
  EXPECT_THAT(opaque.reporter().Text(),
              HasSubstr("Node number 0 (AddOne) failed to prepare."));

  ModelBuilder c;
  const int z = c.AddTensor(TensorType::FLOAT32, {2});
  // Scale is given no input, so NumInputs(node) >= 1 fails in SameShapePrepare.
  c.AddOperator(c.AddCustomOperatorCode("Scale"), {}, {z});
  c.SetOutputs({z});
  LoadedModel classic(c.Build(), resolver_);
  ASSERT_NE(classic.interpreter(), nullptr);
  EXPECT_EQ(classic.interpreter()->AllocateTensors(), kTfLiteError);
  EXPECT_THAT(classic.reporter().Text(),
              ContainsRegex("tflite/interpreter_test\\.cc:[0-9]+ "
                            "NumInputs\\(node\\) >= 1 was not true\\."));
}

// The data is the Scale invocation counter, so cancellation starts once one node has run.
bool CancelAfterFirstNode(void* data) {
  return *static_cast<int*>(data) >= 1;
}

// Two Scales by 2: {1, 2} becomes {2, 4}, then {4, 8}.
TEST_F(CustomOperatorTest, CancellationStopsBetweenNodes) {
  LoadedModel loaded(ChainModel({{"Scale", {2}}, {"Scale", {2}}}), resolver_);
  Interpreter* interpreter = loaded.interpreter();
  ASSERT_NE(interpreter, nullptr);
  ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk);
  SetValues(interpreter->input_tensor(0), {1, 2});

  // The function is checked between nodes: the first Scale runs, then the counter reaches 1 and
  // the second is skipped.
  interpreter->SetCancellationFunction(&g_scale_invocations,
                                       CancelAfterFirstNode);
  EXPECT_EQ(interpreter->Invoke(), kTfLiteError);
  EXPECT_EQ(g_scale_invocations, 1);
  EXPECT_THAT(loaded.reporter().Text(),
              HasSubstr("Client requested cancel during Invoke()"));
  // Still cancelled: not even the first node runs.
  EXPECT_EQ(interpreter->Invoke(), kTfLiteError);
  // The counter is already 1, so the check cancels before the first node and nothing more runs.
  EXPECT_EQ(g_scale_invocations, 1);

  interpreter->SetCancellationFunction(nullptr, nullptr);
  // With no cancellation both nodes run, taking the counter from 1 to 3.
  EXPECT_EQ(interpreter->Invoke(), kTfLiteOk);
  EXPECT_EQ(g_scale_invocations, 3);
  // The input still holds {1, 2} from before, so the result is the full {4, 8}.
  EXPECT_THAT(Values(interpreter->output_tensor(0)), ElementsAre(4, 8));
}

TEST_F(CustomOperatorTest, OperatorWithoutCallbacksFailsOnlyWhenRun) {
  // A copy, so the operators added below do not reach the fixture's resolver.
  MutableOpResolver resolver = resolver_;
  // A registration with every callback null.
  const TfLiteRegistration empty = {};
  resolver.AddCustom("Placeholder", &empty);

  LoadedModel placeholder(ChainModel({{"Placeholder", {}}}), resolver);
  ASSERT_NE(placeholder.interpreter(), nullptr)
      << placeholder.reporter().Text();
  // A missing prepare is not an error; only running the node fails.
  ASSERT_EQ(placeholder.interpreter()->AllocateTensors(), kTfLiteOk);
  EXPECT_EQ(placeholder.interpreter()->Invoke(), kTfLiteError);
  EXPECT_THAT(placeholder.reporter().Text(),
              HasSubstr("Node number 0 (Placeholder) cannot run: its operator "
                        "has no kernel."));

  // Without prepare the output keeps the shape the model gives it.
  const TfLiteRegistration no_prepare = {ScaleInit, ScaleFree, nullptr,
                                         ScaleInvoke, 0,       nullptr,
                                         0,           nullptr};
  resolver.AddCustom("NoPrepare", &no_prepare);
  // Without prepare, the output keeps the [2] shape from the model. Init still reads the factor 5,
  // so {1, 2} becomes {5, 10}.
  LoadedModel skipped(ChainModel({{"NoPrepare", {5}}}), resolver);
  ASSERT_NE(skipped.interpreter(), nullptr);
  ASSERT_EQ(skipped.interpreter()->AllocateTensors(), kTfLiteOk);
  SetValues(skipped.interpreter()->input_tensor(0), {1, 2});
  ASSERT_EQ(skipped.interpreter()->Invoke(), kTfLiteOk);
  EXPECT_THAT(Values(skipped.interpreter()->output_tensor(0)),
              ElementsAre(5, 10));
}

// No inputs or outputs are set; resolution fails before they would matter.
TEST(InterpreterTest, UnresolvedBuiltinFailsTheBuild) {
  ModelBuilder b;
  const int x = b.AddTensor(TensorType::FLOAT32, {1, 2, 2, 1});
  const int y = b.AddTensor(TensorType::FLOAT32, {1, 1, 1, 1});
  // A version of the operator that no format has.
  b.AddOperator(b.AddOperatorCode(BuiltinOperator::MAX_POOL_2D, 99), {x}, {y});
  const ops::builtin::BuiltinOpResolver resolver;
  LoadedModel loaded(b.Build(), resolver);
  EXPECT_EQ(loaded.interpreter(), nullptr);
  EXPECT_THAT(loaded.reporter().Text(),
              HasSubstr("Didn't find op for builtin opcode 'MAX_POOL_2D' (17) "
                        "version '99'."));
}

// "Accumulate": state += x; y = state. Input 1 is the variable state.
TfLiteStatus AccumulateInvoke(TfLiteContext* context, TfLiteNode* node) {
  // The state is reached through the context's tensor array by the node's second input index,
  // since it is written in place.
  const TfLiteTensor* x = GetInput(context, node, 0);
  TfLiteTensor* state = &context->tensors[node->inputs->data[1]];
  TfLiteTensor* y = GetOutput(context, node, 0);
  // After both x and the state are resized the shapes must still agree, or the loop would run past
  // the state.
  TF_LITE_ENSURE(context, HaveSameShapes(x, state));
  for (int64_t i = 0; i < NumElements(x); ++i) {
    state->data.f[i] += x->data.f[i];
    y->data.f[i] = state->data.f[i];
  }
  return kTfLiteOk;
}

TEST(InterpreterTest, VariableTensorsKeepStateAcrossRunsUntilReset) {
  // No init or free; the output is sized like x by SameShapePrepare.
  const TfLiteRegistration accumulate = {
      nullptr, nullptr, SameShapePrepare, AccumulateInvoke,
      0,       nullptr, 0,                nullptr};
  MutableOpResolver resolver;
  resolver.AddCustom("Accumulate", &accumulate);
  ModelBuilder b;
  const int x = b.AddTensor(TensorType::FLOAT32, {2}, "x");
  // The trailing true marks a variable. Buffer 0 gives it no constant data, which variables must
  // not have.
  const int state =
      b.AddTensor(TensorType::FLOAT32, {2}, "state", 0, nullptr, true);
  const int y = b.AddTensor(TensorType::FLOAT32, {2}, "y");
  b.AddOperator(b.AddCustomOperatorCode("Accumulate"), {x, state}, {y});
  b.SetInputs({x});
  b.SetOutputs({y});
  LoadedModel loaded(b.Build(), resolver);
  Interpreter* interpreter = loaded.interpreter();
  ASSERT_NE(interpreter, nullptr) << loaded.reporter().Text();
  EXPECT_THAT(interpreter->variables(), ElementsAre(state));
  ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk);
  // Variables start at zero after allocation.
  EXPECT_THAT(Values(interpreter->tensor(state)), ElementsAre(0, 0));

  SetValues(interpreter->input_tensor(0), {1, 2});
  ASSERT_EQ(interpreter->Invoke(), kTfLiteOk);
  ASSERT_EQ(interpreter->Invoke(), kTfLiteOk);
  // Two runs with x = {1, 2}: the state becomes {1, 2}, then {2, 4}, and y copies it.
  EXPECT_THAT(Values(interpreter->output_tensor(0)), ElementsAre(2, 4));
  // The reset zeroes the state, so the next run outputs x itself, {1, 2}.
  ASSERT_EQ(interpreter->ResetVariableTensors(), kTfLiteOk);
  ASSERT_EQ(interpreter->Invoke(), kTfLiteOk);
  EXPECT_THAT(Values(interpreter->output_tensor(0)), ElementsAre(1, 2));

  // Inputs and variables may be resized; other tensors may not.
  EXPECT_EQ(interpreter->ResizeInputTensor(y, {3}), kTfLiteError);
  EXPECT_THAT(loaded.reporter().Text(),
              HasSubstr("tensor 2 is neither an input nor a variable"));
  ASSERT_EQ(interpreter->ResizeInputTensor(x, {3}), kTfLiteOk);
  // The variable is resized too, so Accumulate's shape check passes.
  ASSERT_EQ(interpreter->ResizeInputTensor(interpreter->variables()[0], {3}),
            kTfLiteOk);
  // Resizing left tensor memory unallocated, so Invoke is refused until AllocateTensors runs.
  EXPECT_EQ(interpreter->Invoke(), kTfLiteError);
  EXPECT_THAT(loaded.reporter().Text(),
              HasSubstr("Invoke called on model that is not ready."));
  ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk);
  SetValues(interpreter->input_tensor(0), {1, 1, 1});
  ASSERT_EQ(interpreter->Invoke(), kTfLiteOk);
  // The reallocated state starts at zero, so x = {1, 1, 1} comes back unchanged.
  EXPECT_THAT(Values(interpreter->output_tensor(0)), ElementsAre(1, 1, 1));
}

// x [1, 1, 1, 1] -> PAD by `rows` rows and `columns` columns after -> y.
std::string PadModel(int rows, int columns) {
  ModelBuilder b;
  const int x = b.AddTensor(TensorType::FLOAT32, {1, 1, 1, 1}, "x");
  // One (before, after) pair per dimension: `rows` are added after dimension 1 and `columns` after
  // dimension 2. The output becomes [1, 1 + rows, 1 + columns, 1]; PAD's prepare resizes y from
  // the [1, 1, 1, 1] given here.
  const int paddings = b.AddConstTensor(
      TensorType::INT32, {4, 2},
      std::vector<int32_t>{0, 0, 0, rows, 0, columns, 0, 0});
  const int y = b.AddTensor(TensorType::FLOAT32, {1, 1, 1, 1}, "y");
  b.AddOperator(b.AddOperatorCode(BuiltinOperator::PAD), {x, paddings}, {y});
  b.SetInputs({x});
  b.SetOutputs({y});
  return b.Build();
}

TEST(InterpreterTest, TensorMemoryStaysWithinTheOptionsLimit) {
  struct Case {
    const char* name;
    int rows, columns;
    // 0 for the default limit.
    size_t limit;
    // Empty when the model must run.
    const char* message;
  };
  // 65535 gives 65536 * 65536 floats, or 2^34 bytes, over the 2^30 default. 15 gives 16 * 16
  // floats, exactly 1024 bytes, and the arena then needs 1088 in all: 64 more for the 4-byte
  // input, per the message. A limit of exactly 1088 passes, so the limit is inclusive.
  const Case cases[] = {
      // A model of a few hundred bytes asking for 65536 x 65536 floats.
      {"16 GiB output, default limit", 65535, 65535, 0,
       "Tensor 2 would take 17179869184 bytes, more than the 1073741824 "
       "bytes the interpreter allows."},
      // 16 x 16 floats fit exactly; with the input, the arena does not.
      {"every tensor fits, the arena does not", 15, 15, 1024,
       "The tensors of the graph need 1088 bytes, more than the 1024 bytes "
       "the interpreter allows."},
      {"within the limit", 15, 15, 1088, ""},
  };
  const ops::builtin::BuiltinOpResolver resolver;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = PadModel(c.rows, c.columns);
    RecordingErrorReporter reporter;
    auto model = FlatBufferModel::BuildFromBuffer(bytes.data(), bytes.size(),
                                                  &reporter);
    ASSERT_NE(model, nullptr);
    InterpreterOptions options;
    // A limit of 0 keeps the default 1 GiB.
    if (c.limit != 0) options.SetMaxArenaBytes(c.limit);
    std::unique_ptr<Interpreter> interpreter;
    // The limit is not checked while building; only tensor sizing fails.
    ASSERT_EQ(InterpreterBuilder(*model, resolver, &options)(&interpreter),
              kTfLiteOk);
    if (c.message[0] != '\0') {
      EXPECT_EQ(interpreter->AllocateTensors(), kTfLiteError);
      EXPECT_THAT(reporter.Text(), HasSubstr(c.message));
      continue;
    }
    ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk) << reporter.Text();
    SetValues(interpreter->input_tensor(0), {5});
    ASSERT_EQ(interpreter->Invoke(), kTfLiteOk);
    // The padding is added after x, so x's value stays the first element of y.
    EXPECT_EQ(Values(interpreter->output_tensor(0))[0], 5);

    // A lower limit applied later holds for the next resize.
    options.SetMaxArenaBytes(256);
    // Options applied to a live interpreter take effect for later resizes.
    ASSERT_EQ(interpreter->ApplyOptions(&options), kTfLiteOk);
    // Width 65 gives 65 floats, or 260 bytes, over 256. The resize itself fails, before any
    // AllocateTensors.
    EXPECT_EQ(interpreter->ResizeInputTensor(interpreter->inputs()[0],
                                             {1, 1, 65, 1}),
              kTfLiteError);
    EXPECT_THAT(reporter.Text(),
                HasSubstr("Tensor 0 would take 260 bytes, more than the 256 "
                          "bytes the interpreter allows."));
    // Null options are refused rather than treated as the defaults.
    EXPECT_EQ(interpreter->ApplyOptions(nullptr), kTfLiteError);
  }
}

TEST(InterpreterTest, AccessorsAndSettings) {
  const std::string bytes = ConvAddModel();
  auto model = FlatBufferModel::BuildFromBuffer(bytes.data(), bytes.size());
  ASSERT_NE(model, nullptr);
  const ops::builtin::BuiltinOpResolver resolver;
  std::unique_ptr<Interpreter> interpreter;
  // The thread-count overload of the builder sets the count before handing the interpreter back.
  ASSERT_EQ(InterpreterBuilder(*model, resolver)(&interpreter, 2), kTfLiteOk);
  EXPECT_EQ(interpreter->primary_subgraph().context()->recommended_num_threads,
            2);
  // Values below -1 are refused, and -1 is accepted and stored as is.
  EXPECT_EQ(interpreter->SetNumThreads(-2), kTfLiteError);
  EXPECT_EQ(interpreter->SetNumThreads(-1), kTfLiteOk);
  EXPECT_EQ(interpreter->primary_subgraph().context()->recommended_num_threads,
            -1);
  interpreter->SetAllowFp16PrecisionForFp32(true);
  EXPECT_TRUE(interpreter->GetAllowFp16PrecisionForFp32());
  EXPECT_TRUE(
      interpreter->primary_subgraph().context()->allow_fp32_relax_to_fp16);

  EXPECT_EQ(interpreter->subgraphs_size(), 1u);
  EXPECT_EQ(interpreter->subgraph(1), nullptr);
  // The six tensors are x, filter, bias, conv, offset and y.
  EXPECT_EQ(interpreter->tensors_size(), 6u);
  EXPECT_EQ(interpreter->nodes_size(), 2u);
  EXPECT_THAT(interpreter->execution_plan(), ElementsAre(0, 1));
  EXPECT_EQ(interpreter->node_and_registration(0)->second.builtin_code,
            kTfLiteBuiltinConv2d);
  // Out-of-range indices give null instead of failing.
  EXPECT_EQ(interpreter->node_and_registration(2), nullptr);
  EXPECT_EQ(interpreter->tensor(6), nullptr);
  EXPECT_EQ(interpreter->tensor(-1), nullptr);
  EXPECT_EQ(interpreter->input_tensor(1), nullptr);

  ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk);
  EXPECT_NE(interpreter->typed_input_tensor<float>(0), nullptr);
  // Typed access checks the tensor's type, so int32 access to a float tensor gives null.
  EXPECT_EQ(interpreter->typed_input_tensor<int32_t>(0), nullptr);
  EXPECT_EQ(interpreter->typed_input_tensor<float>(1), nullptr);
  EXPECT_NE(interpreter->typed_output_tensor<float>(0), nullptr);
  EXPECT_EQ(interpreter->typed_output_tensor<float>(-1), nullptr);
  // The filter is a constant in read-only memory, and its values are read as written.
  EXPECT_EQ(interpreter->tensor(1)->allocation_type, kTfLiteMmapRo);
  EXPECT_THAT(Values(interpreter->tensor(1)), ElementsAre(2, -1));
}

TEST(InterpreterTest, BuildsEverySubgraphAndRunsThePrimaryOne) {
  ModelBuilder b;
  const int x = b.AddTensor(TensorType::FLOAT32, {2});
  const int y = b.AddTensor(TensorType::FLOAT32, {2});
  // One operator code shared by both subgraphs.
  const int add = b.AddOperatorCode(BuiltinOperator::ADD);
  b.AddOperator(add, {x, x}, {y}, BuiltinOptions::AddOptions,
                CreateAddOptions(b.fbb()).Union());
  b.SetInputs({x});
  b.SetOutputs({y});
  // Tensor indices restart in the new subgraph, so u and v are tensors 0 and 1 there.
  b.AddSubgraph();
  const int u = b.AddTensor(TensorType::FLOAT32, {3});
  const int v = b.AddTensor(TensorType::FLOAT32, {3});
  b.AddOperator(add, {u, u}, {v}, BuiltinOptions::AddOptions,
                CreateAddOptions(b.fbb()).Union());
  b.SetInputs({u});
  b.SetOutputs({v});
  const ops::builtin::BuiltinOpResolver resolver;
  LoadedModel loaded(b.Build(), resolver);
  Interpreter* interpreter = loaded.interpreter();
  ASSERT_NE(interpreter, nullptr) << loaded.reporter().Text();
  ASSERT_EQ(interpreter->subgraphs_size(), 2u);
  EXPECT_EQ(interpreter->subgraph(1)->tensors_size(), 2u);
  EXPECT_EQ(interpreter->subgraph(1)->tensor(0)->dims->data[0], 3);
  // AllocateTensors and Invoke act on the primary subgraph. x + x for x = {1.5, -2} is {3, -4}.
  ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk);
  SetValues(interpreter->input_tensor(0), {1.5f, -2});
  ASSERT_EQ(interpreter->Invoke(), kTfLiteOk);
  EXPECT_THAT(Values(interpreter->output_tensor(0)), ElementsAre(3, -4));
}

}  // namespace
}  // namespace tflite
