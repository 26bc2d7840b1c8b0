// The builder refuses models whose graph is inconsistent before anything
// uses its indices, and reads what the format allows in several forms.

#include "tflite/interpreter_builder.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tflite/error_reporter.h"
#include "tflite/kernels/builtin_op_kernels.h"
#include "tflite/kernels/register.h"
#include "tflite/testing/loaded_model.h"
#include "tflite/testing/model_builder.h"

namespace tflite {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::LoadedModel;
using testing::ModelBuilder;

// y = x + c, with c a constant [2]; `change` alters the model before it is
// written. Tensors: 0 = x, 1 = c, 2 = y.
std::string AddModel(const std::function<void(ModelBuilder&)>& change) {
  // Tensors are numbered in the order they are added, and the first operator code gets index 0.
  // Any tensor, operator or operator code a change adds therefore gets the next index (tensor 3,
  // operator 1, code 1). The expected messages show the finished model has two buffers, so a
  // buffer added by a change gets index 2.
  ModelBuilder b;
  const int x = b.AddTensor(TensorType::FLOAT32, {2});
  const int c =
      b.AddConstTensor(TensorType::FLOAT32, {2}, std::vector<float>{1, 2});
  const int y = b.AddTensor(TensorType::FLOAT32, {2});
  b.AddOperator(b.AddOperatorCode(BuiltinOperator::ADD), {x, c}, {y},
                BuiltinOptions::AddOptions, CreateAddOptions(b.fbb()).Union());
  b.SetInputs({x});
  b.SetOutputs({y});
  // The change runs after the inputs and outputs are set, so a SetInputs or SetOutputs inside it
  // replaces them rather than being overwritten.
  if (change) change(b);
  return b.Build();
}

// Each case writes a model that still parses, so any refusal comes from the builder's own checks
// and not from loading the bytes.
TEST(InterpreterBuilderTest, RefusesInconsistentGraphs) {
  // Fields are scales, zero points and quantized dimension. Here the two counts differ: two scales
  // against one zero point.
  const testing::QuantizationSpec two_scales_one_zero{{0.5f, 0.5f}, {0}, 0};
  // Three scales along dimension 0, which has only 2 entries in the shape {2, 3} used below.
  const testing::QuantizationSpec three_channels{{1, 1, 1}, {0, 0, 0}, 0};
  // 2^40 does not fit in the 32-bit zero point the runtime stores.
  const testing::QuantizationSpec huge_zero_point{{1}, {int64_t{1} << 40}, 0};
  struct Case {
    const char* name;
    std::function<void(ModelBuilder&)> change;
    const char* message;
  };
  const Case cases[] = {
      {"schema version", [](ModelBuilder& b) { b.set_version(2); },
       "Model provided is schema version 2 not equal to supported version 3."},
      {"operator code index",
       [](ModelBuilder& b) { b.AddOperator(7, {0}, {2}); },
       "Subgraph 0: operator 1 has operator code 7, but the model has 1 "
       "operator codes."},
      {"input index", [](ModelBuilder& b) { b.AddOperator(0, {0, 9}, {2}); },
       "Subgraph 0: operator 1 reads tensor 9, but the subgraph has 3 "
       "tensors."},
      {"optional output",
       [](ModelBuilder& b) { b.AddOperator(0, {0, 1}, {-1}); },
       "Subgraph 0: operator 1 writes tensor -1, but the subgraph has 3 "
       "tensors."},
      {"graph input", [](ModelBuilder& b) { b.SetInputs({3}); },
       "The graph's inputs refer to a tensor that does not exist."},
      {"graph output", [](ModelBuilder& b) { b.SetOutputs({-2}); },
       "The graph's outputs refer to a tensor that does not exist."},
      {"buffer index",
       [](ModelBuilder& b) { b.AddTensor(TensorType::FLOAT32, {2}, "", 42); },
       "Subgraph 0: tensor 3 refers to buffer 42, but the model has 2 "
       "buffers."},
      {"buffer size",
       [](ModelBuilder& b) {
         // Three floats are 12 bytes, but a float32 tensor of shape {2} needs 2 * 4 = 8.
         b.AddConstTensor(TensorType::FLOAT32, {2}, std::vector<float>{1, 2, 3});
       },
       "Subgraph 0: tensor 3 has 12 bytes of constant data; its shape and "
       "type need 8."},
      {"negative dimension",
       [](ModelBuilder& b) { b.AddTensor(TensorType::FLOAT32, {2, -3}); },
       "Subgraph 0: tensor 3 has a negative dimension or is too large."},
      {"size overflow",
       [](ModelBuilder& b) {
         // Each dimension fits in an int, but the element count 2^120 overflows any size
         // computation. It is refused with the same message as a negative dimension instead of
         // wrapping to a small size.
         b.AddTensor(TensorType::FLOAT32,
                     {1 << 30, 1 << 30, 1 << 30, 1 << 30});
       },
       "Subgraph 0: tensor 3 has a negative dimension or is too large."},
      {"unsupported type",
       [](ModelBuilder& b) { b.AddTensor(TensorType::STRING, {2}); },
       "Subgraph 0: tensor 3 has type STRING, which this runtime does not "
       "support."},
      {"zero points",
       [&](ModelBuilder& b) {
         // Buffer 0 carries no data, so only the quantization parameters can be at fault here.
         b.AddTensor(TensorType::INT8, {2}, "", 0, &two_scales_one_zero);
       },
       "Subgraph 0: tensor 3 has 2 quantization scales but 1 zero points."},
      {"quantized dimension",
       [&](ModelBuilder& b) {
         // Shape {2, 3} has 2 entries along dimension 0, while the spec gives 3 scales.
         b.AddTensor(TensorType::INT8, {2, 3}, "", 0, &three_channels);
       },
       "Subgraph 0: tensor 3 has 3 quantization scales, which does not match "
       "its quantized dimension 0."},
      {"zero point range",
       [&](ModelBuilder& b) {
         // The tensor itself is valid; only the 64-bit zero point is out of range.
         b.AddTensor(TensorType::INT8, {2}, "", 0, &huge_zero_point);
       },
       "Subgraph 0: tensor 3 has a zero point outside the 32-bit range."},
      {"variable with data",
       [](ModelBuilder& b) {
         // The trailing true marks the tensor as a variable. It also points at a buffer holding
         // one float, and a variable must start without constant data.
         b.AddTensor(TensorType::FLOAT32, {1}, "",
                     b.AddBuffer(std::vector<float>{1}), nullptr, true);
       },
       "Subgraph 0: tensor 3 is a variable with constant data, which is not "
       "supported."},
      {"constant input", [](ModelBuilder& b) { b.SetInputs({1}); },
       "Subgraph 0: input tensor 1 holds constant data."},
      {"custom code without name",
       [](ModelBuilder& b) { b.AddLegacyOperatorCode(32); },
       "Operator code 1 is a custom operator without a name."},
      {"negative code",
       [](ModelBuilder& b) {
         // The cast lets a negative value reach the builtin-code field, which the builder must
         // reject before using it as an index.
         b.AddOperatorCode(static_cast<BuiltinOperator>(-5));
       },
       "Operator code 1 has the invalid builtin code -5."},
      {"external data outside the file",
       [](ModelBuilder& b) {
         // The data is said to start 1 MiB into the file and run 8 bytes, far past the end of this
         // small model.
         b.AddTensor(TensorType::FLOAT32, {2}, "",
                     b.AddExternalBuffer(1 << 20, 8));
       },
       "Subgraph 0: the data of tensor 3 (buffer 2) lies outside the model "
       "file"},
  };
  // The resolver provides ADD, so resolution never fails; each failure comes from the change.
  const ops::builtin::BuiltinOpResolver resolver;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // LoadedModel loads the bytes and runs the builder, keeping the error reporter's text for the
    // checks below.
    LoadedModel loaded(AddModel(c.change), resolver);
    // A null model here would mean the bytes failed to load, and the case would not test the
    // builder at all.
    ASSERT_NE(loaded.model(), nullptr) << loaded.reporter().Text();
    // A refused build leaves no interpreter.
    EXPECT_EQ(loaded.interpreter(), nullptr);
    // A substring match, since the reporter may hold more text than the one message.
    EXPECT_THAT(loaded.reporter().Text(), HasSubstr(c.message));
  }
}

TEST(InterpreterBuilderTest, RefusesModelsWithoutSubgraphs) {
  flatbuffers::FlatBufferBuilder fbb;
  // Only the version is set, and it is the supported one, so the missing subgraph list is the only
  // fault.
  FinishModelBuffer(fbb, CreateModel(fbb, 3));
  // Copied into a string because LoadedModel takes the model as bytes in a string.
  const std::string bytes(reinterpret_cast<const char*>(fbb.GetBufferPointer()),
                          fbb.GetSize());
  const ops::builtin::BuiltinOpResolver resolver;
  LoadedModel loaded(bytes, resolver);
  EXPECT_EQ(loaded.interpreter(), nullptr);
  EXPECT_THAT(loaded.reporter().Text(), HasSubstr("The model has no subgraph."));
}

// These graphs pass the builder's index checks, so the interpreter is built. The order of their
// nodes is found wrong only when AllocateTensors prepares them.
TEST(InterpreterBuilderTest, RefusesGraphsWhoseNodesRunOutOfOrder) {
  // Tensors of AddModel: 0 = x, 1 = c (constant), 2 = y = x + c.
  struct Case {
    const char* name;
    std::function<void(ModelBuilder&)> change;
    const char* message;
  };
  const Case cases[] = {
      {"writes a constant",
       [](ModelBuilder& b) { b.AddOperator(0, {0, 0}, {1}); },
       "Node number 1 (ADD) writes to tensor 1, which holds constant data."},
      {"two writers", [](ModelBuilder& b) { b.AddOperator(0, {0, 0}, {2}); },
       "Tensor 2 is written by more than one node."},
      {"reads its own output",
       [](ModelBuilder& b) {
         // t is tensor 3, both read and written by node 1.
         const int t = b.AddTensor(TensorType::FLOAT32, {2});
         b.AddOperator(0, {t, 0}, {t});
       },
       "Node number 1 (ADD) reads tensor 3, which is written by itself or a "
       "later node."},
      {"reads a later output",
       [](ModelBuilder& b) {
         // t is tensor 3 and u is tensor 4. Node 1 reads u, which only node 2 writes, so it would
         // read before the write.
         const int t = b.AddTensor(TensorType::FLOAT32, {2});
         const int u = b.AddTensor(TensorType::FLOAT32, {2});
         b.AddOperator(0, {u, 0}, {t});
         b.AddOperator(0, {2, 0}, {u});
       },
       "Node number 1 (ADD) reads tensor 4, which is written by itself or a "
       "later node."},
      {"reads a tensor nothing writes",
       [](ModelBuilder& b) {
         // t (3) has no writer and is not an input, a variable or constant. u (4) is made a graph
         // output so node 1 is part of the graph.
         const int t = b.AddTensor(TensorType::FLOAT32, {2});
         const int u = b.AddTensor(TensorType::FLOAT32, {2});
         b.AddOperator(0, {t, 1}, {u});
         b.SetOutputs({2, u});
       },
       "Node number 1 (ADD) reads tensor 3, which no node writes and which "
       "is neither a graph input, a variable nor constant."},
      {"an output nothing writes",
       [](ModelBuilder& b) {
         // The added tensor 3 becomes an output, but no node writes it.
         b.SetOutputs({2, b.AddTensor(TensorType::FLOAT32, {2})});
       },
       "Graph output tensor 3 is written by no node and is neither a graph "
       "input, a variable nor constant."},
  };
  const ops::builtin::BuiltinOpResolver resolver;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedModel loaded(AddModel(c.change), resolver);
    // The builder accepts these graphs; the error is expected only from AllocateTensors.
    ASSERT_NE(loaded.interpreter(), nullptr) << loaded.reporter().Text();
    EXPECT_EQ(loaded.interpreter()->AllocateTensors(), kTfLiteError);
    EXPECT_THAT(loaded.reporter().Text(), HasSubstr(c.message));
  }
}

// Graph outputs need not be written by a node: x (0) is a graph input and c (1) is constant, so
// both already have values.
TEST(InterpreterBuilderTest, AcceptsOutputsThatAreInputsOrConstants) {
  const ops::builtin::BuiltinOpResolver resolver;
  // Tensors of AddModel: 0 = x, 1 = c (constant), 2 = y = x + c.
  LoadedModel loaded(AddModel([](ModelBuilder& b) { b.SetOutputs({2, 0, 1}); }),
                     resolver);
  ASSERT_NE(loaded.interpreter(), nullptr) << loaded.reporter().Text();
  EXPECT_EQ(loaded.interpreter()->AllocateTensors(), kTfLiteOk)
      << loaded.reporter().Text();
}

TEST(InterpreterBuilderTest, TakesTheLargerOfTheTwoOperatorCodeFields) {
  // A legacy file names ADD in the byte-sized field only; a current one
  // names CUMSUM (128) with the placeholder 127 in that field.
  const TfLiteRegistration* add = ops::builtin::Register_ADD();
  MutableOpResolver resolver;
  // Both codes map to the ADD kernel, so the node's recorded builtin code shows which field the
  // builder chose.
  resolver.AddBuiltin(BuiltinOperator::ADD, add);
  resolver.AddBuiltin(BuiltinOperator::CUMSUM, add);
  ModelBuilder b;
  const int x = b.AddTensor(TensorType::FLOAT32, {1});
  const int y = b.AddTensor(TensorType::FLOAT32, {1});
  const int z = b.AddTensor(TensorType::FLOAT32, {1});
  // The legacy code has only the byte-sized field, with 0 (ADD). The larger of the two fields is
  // still 0.
  b.AddOperator(b.AddLegacyOperatorCode(0), {x, x}, {y},
                BuiltinOptions::AddOptions, CreateAddOptions(b.fbb()).Union());
  // This code stores 128 in the wide field and 127 in the byte field; the larger, 128, must win.
  b.AddOperator(b.AddOperatorCode(BuiltinOperator::CUMSUM), {y, y}, {z});
  b.SetInputs({x});
  b.SetOutputs({z});
  LoadedModel loaded(b.Build(), resolver);
  ASSERT_NE(loaded.interpreter(), nullptr) << loaded.reporter().Text();
  // The registration kept for each node records the builtin code the builder resolved.
  EXPECT_EQ(loaded.interpreter()->node_and_registration(0)->second.builtin_code,
            0);
  EXPECT_EQ(loaded.interpreter()->node_and_registration(1)->second.builtin_code,
            128);
}

TEST(InterpreterBuilderTest, ReadsPerTensorAndPerChannelQuantization) {
  // A single scale and zero point along dimension 0: per-tensor quantization.
  const testing::QuantizationSpec per_tensor{{0.25f}, {-3}, 0};
  // Two channels along dimension 1 of the {3, 2} shape below, whose 2 entries match the two scales
  // and zero points.
  const testing::QuantizationSpec per_channel{{0.5f, 2.0f}, {1, 2}, 1};
  int a = 0, w = 0;
  const ops::builtin::BuiltinOpResolver resolver;
  LoadedModel loaded(AddModel([&](ModelBuilder& b) {
                       // Buffer 0 holds no data, so a is tensor 3 without constants; w, added
                       // next, is tensor 4.
                       a = b.AddTensor(TensorType::INT8, {4}, "a", 0,
                                       &per_tensor);
                       w = b.AddTensor(
                           TensorType::INT8, {3, 2}, "w",
                           b.AddBuffer<int8_t>({1, 2, 3, 4, 5, 6}),
                           &per_channel);
                     }),
                     resolver);
  Interpreter* interpreter = loaded.interpreter();
  ASSERT_NE(interpreter, nullptr) << loaded.reporter().Text();
  const TfLiteTensor* single = interpreter->tensor(a);
  // Per-tensor values are copied into the single-value params as well as into the affine
  // quantization.
  EXPECT_EQ(single->params.scale, 0.25f);
  EXPECT_EQ(single->params.zero_point, -3);
  ASSERT_EQ(single->quantization.type, kTfLiteAffineQuantization);

  const TfLiteTensor* channels = interpreter->tensor(w);
  // With two scales, the single-value params cannot hold one, so its scale stays 0.
  EXPECT_EQ(channels->params.scale, 0.0f);
  ASSERT_EQ(channels->quantization.type, kTfLiteAffineQuantization);
  const auto* affine =
      static_cast<const TfLiteAffineQuantization*>(channels->quantization.params);
  // The affine scale array holds one scale per channel, in the file's order.
  EXPECT_THAT(std::vector<float>(affine->scale->data, affine->scale->data + 2),
              ElementsAre(0.5f, 2.0f));
  EXPECT_THAT(std::vector<int>(affine->zero_point->data,
                               affine->zero_point->data + 2),
              ElementsAre(1, 2));
  // The quantized dimension is kept as given, here 1.
  EXPECT_EQ(affine->quantized_dimension, 1);
  // Tensor 0 (x) has no quantization in the file, so none is recorded.
  EXPECT_EQ(interpreter->tensor(0)->quantization.type, kTfLiteNoQuantization);
}

// The verifier checks only that a vector's length is 4-byte aligned, so the
// 64-bit zero points may sit on a 4-byte boundary: the model is rewritten to
// point its zero-point vector at such a copy at the end of the file.
TEST(InterpreterBuilderTest, ReadsZeroPointsOnAFourByteBoundary) {
  // Distinctive zero points make the vector's bytes easy to find in the file.
  const testing::QuantizationSpec per_channel{{0.5f, 2.0f}, {77, -66}, 1};
  int w = 0;
  std::string bytes = AddModel([&](ModelBuilder& b) {
    w = b.AddTensor(TensorType::INT8, {3, 2}, "w",
                    b.AddBuffer<int8_t>({1, 2, 3, 4, 5, 6}), &per_channel);
  });
  // The vector: its length 2, then 77 and -66 as little-endian int64.
  std::string vector(20, '\0');
  // The pattern is the 32-bit length followed by the int64 values, copied in host byte order. It
  // matches the file only on a little-endian host, as the flatbuffer format is little-endian.
  const uint32_t length = 2;
  const int64_t values[2] = {77, -66};
  std::memcpy(&vector[0], &length, 4);
  std::memcpy(&vector[4], values, 16);
  // Locate where the builder wrote the zero-point vector.
  const size_t old_position = bytes.find(vector);
  ASSERT_NE(old_position, std::string::npos);
  // A second match would make the choice below ambiguous, so the pattern must occur exactly once.
  ASSERT_EQ(bytes.find(vector, old_position + 1), std::string::npos);
  // The table field that points at it: an offset relative to itself.
  size_t field = std::string::npos;
  // A table field referring to a vector holds the distance forward from its own position. So a
  // field at `at` holding `offset` points at the vector when at + offset == old_position; for
  // example, a field at 100 holding 60 points at 160.
  for (size_t at = 0; at + 4 <= old_position; at += 4) {
    uint32_t offset = 0;
    std::memcpy(&offset, &bytes[at], 4);
    if (at + offset == old_position) field = at;
  }
  ASSERT_NE(field, std::string::npos);
  // Pad the file to a multiple of 8, for example 1234 to 1240, so the length word lands 8-aligned.
  // The int64 values after it then start 4 bytes past an 8-byte boundary.
  bytes.resize((bytes.size() + 7) / 8 * 8);
  // The vector will start at the current end of the padded file; the offset is measured from the
  // field, as the format requires.
  const uint32_t new_offset = static_cast<uint32_t>(bytes.size() - field);
  // Redirect the field. The old copy of the vector stays in the file with nothing referring to it.
  std::memcpy(&bytes[field], &new_offset, 4);
  bytes += vector;
  // The values are the last 16 bytes. Their start modulo 8 being 4 confirms they are misaligned
  // relative to the start of the file.
  ASSERT_EQ((bytes.size() - 16) % 8, 4u);

  const ops::builtin::BuiltinOpResolver resolver;
  // The rewritten bytes must still pass loading and the builder.
  LoadedModel loaded(bytes, resolver);
  ASSERT_NE(loaded.interpreter(), nullptr) << loaded.reporter().Text();
  const auto* affine = static_cast<const TfLiteAffineQuantization*>(
      loaded.interpreter()->tensor(w)->quantization.params);
  ASSERT_NE(affine, nullptr);
  // The 64-bit values read from misaligned positions arrive intact as the runtime's 32-bit zero
  // points.
  EXPECT_THAT(std::vector<int>(affine->zero_point->data,
                               affine->zero_point->data + 2),
              ElementsAre(77, -66));
}

TEST(InterpreterBuilderTest, ReadsConstantDataStoredAfterTheFlatbuffer) {
  // The constant lies at byte 4096 of the file; the flatbuffer ends before.
  constexpr int kOffset = 4096;
  const std::vector<float> values = {7, -8};
  std::string bytes = AddModel([&](ModelBuilder& b) {
    // Tensor 3, named "far", refers to a buffer that gives a file offset of 4096 and a size of 8
    // bytes instead of holding the data.
    b.AddTensor(TensorType::FLOAT32, {2}, "far",
                b.AddExternalBuffer(kOffset, sizeof(float) * values.size()));
  });
  // Padding can place the data at the offset only if the flatbuffer ends before it.
  ASSERT_LT(bytes.size(), static_cast<size_t>(kOffset));
  // Zero padding up to exactly 4096 bytes puts the appended floats at the stated offset.
  bytes.resize(kOffset);
  bytes.append(reinterpret_cast<const char*>(values.data()),
               sizeof(float) * values.size());
  const ops::builtin::BuiltinOpResolver resolver;
  LoadedModel loaded(bytes, resolver);
  ASSERT_NE(loaded.interpreter(), nullptr) << loaded.reporter().Text();
  // Tensor 3 is the first tensor added after AddModel's three.
  const TfLiteTensor* far = loaded.interpreter()->tensor(3);
  // The tensor uses the same read-only allocation type as constants held in the model's bytes.
  EXPECT_EQ(far->allocation_type, kTfLiteMmapRo);
  EXPECT_THAT(std::vector<float>(far->data.f, far->data.f + 2),
              ElementsAre(7, -8));

  // Without the file's bytes the data cannot be reached.
  RecordingErrorReporter reporter;
  // The builder that takes a bare Model table has only the flatbuffer, so it cannot reach bytes
  // stored after it. The build must fail with a message instead of reading past it.
  std::unique_ptr<Interpreter> interpreter;
  EXPECT_EQ(InterpreterBuilder(GetModel(bytes.data()), resolver, &reporter)(
                &interpreter),
            kTfLiteError);
  EXPECT_THAT(reporter.Text(), HasSubstr("lies outside the model file, or the "
                                         "model was not loaded from its "
                                         "bytes."));
}

}  // namespace
}  // namespace tflite
