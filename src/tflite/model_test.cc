// Loading model files: the format's field layout, checked against bytes laid
// out by hand, and the refusal of bytes that are not a complete model.

#include "tflite/model.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tflite/error_reporter.h"
#include "tflite/interpreter_builder.h"
#include "tflite/kernels/register.h"
#include "tflite/schema/schema_generated.h"
#include "tflite/testing/model_builder.h"

namespace tflite {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Lays out a flatbuffer by hand, front to back, without the schema compiler:
// every object follows the field that refers to it, since offsets point
// forward. Tables are written as a vtable followed by the table.
class HandWriter {
 public:
  // One table field: its id in the vtable, its width, and an inline value that is ignored for
  // references.
  struct Field {
    int id;
    int size;  // 1, 2 or 4 bytes; 0 for a reference to a later object
    uint32_t value;
  };

  // The flatbuffer being written, little-endian, growing at the end only.
  std::vector<uint8_t> bytes;

  void Align(size_t n) {
    while (bytes.size() % n != 0) bytes.push_back(0);
  }
  // The low byte is written first; for example, Put(0x0102, 2) appends 02 01.
  void Put(uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back((value >> (8 * i)) & 0xff);
  }
  // Overwrites 4 bytes that already exist; position + 4 must not pass the end.
  void PutAt(size_t position, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[position + i] = (value >> (8 * i)) & 0xff;
  }
  // Reserves a reference; Target() makes it point at the current end.
  size_t Ref() {
    // Offsets are 32-bit values that must sit on 4-byte boundaries.
    Align(4);
    const size_t position = bytes.size();
    Put(0, 4);
    return position;
  }
  // An offset counts from its own position and is unsigned, so the target must come after the
  // reference. A reference at 0 to a table at 24 stores 24.
  void Target(size_t ref) { PutAt(ref, static_cast<uint32_t>(bytes.size() - ref)); }

  // Writes a table that `ref` points at; returns the positions of its
  // reference fields by field id.
  std::map<int, size_t> Table(size_t ref, const std::vector<Field>& fields) {
    int max_id = -1;
    for (const Field& f : fields) max_id = std::max(max_id, f.id);
    // Field offsets inside the table, after its 4-byte vtable offset.
    std::vector<uint16_t> slots(max_id + 1, 0);
    // The first 4 bytes of a table are its signed offset to the vtable.
    size_t size = 4;
    for (const Field& f : fields) {
      const size_t width = f.size == 0 ? 4 : f.size;
      // Each field is padded to its own width. For fields {id 0, 4 bytes}, {id 1, 1 byte}, {id 2,
      // reference}, the slots are 4, 8 and 12, and the table is 16 bytes.
      size = (size + width - 1) / width * width;
      slots[f.id] = static_cast<uint16_t>(size);
      size += width;
    }
    // Slots of ids not given stay 0, which the format reads as "field absent". An empty field list
    // gives the vtable {4, 4} and a 4-byte table.
    size = (size + 3) / 4 * 4;
    // Vtable entries are 16-bit, so the vtable needs 2-byte alignment; its first entry is its own
    // length in bytes.
    Align(2);
    const size_t vtable = bytes.size();
    Put(static_cast<uint32_t>(4 + 2 * slots.size()), 2);
    Put(static_cast<uint32_t>(size), 2);
    for (const uint16_t slot : slots) Put(slot, 2);
    // The table may start on a 4-byte boundary only after the vtable is done. Padding between them
    // is allowed because the table stores its distance back to the vtable.
    Align(4);
    const size_t table = bytes.size();
    // The reference points at the table, not at the vtable before it.
    Target(ref);
    // The body is zero-filled. Reference slots stay zero until a later Target call fills them.
    bytes.resize(table + size, 0);
    PutAt(table, static_cast<uint32_t>(table - vtable));
    std::map<int, size_t> refs;
    for (const Field& f : fields) {
      const size_t position = table + slots[f.id];
      if (f.size == 0) {
        refs[f.id] = position;
      } else {
        for (int i = 0; i < f.size; ++i) {
          bytes[position + i] = (f.value >> (8 * i)) & 0xff;
        }
      }
    }
    return refs;
  }
  // A vector of `size`-byte scalars.
  void Scalars(size_t ref, const std::vector<uint32_t>& values, int size) {
    Align(4);
    Target(ref);
    Put(static_cast<uint32_t>(values.size()), 4);
    for (const uint32_t v : values) Put(v, size);
  }
  // A vector of 64-bit scalars, whose elements start 8-aligned.
  void Longs(size_t ref, const std::vector<int64_t>& values) {
    Align(4);
    // The length word sits just before the elements, so it must start 4 bytes past an 8-byte
    // boundary. When the end is already 8-aligned, 4 bytes of padding are added first.
    if (bytes.size() % 8 == 0) Put(0, 4);
    Target(ref);
    Put(static_cast<uint32_t>(values.size()), 4);
    for (const int64_t v : values) {
      // Low 32 bits first, matching little-endian 64-bit layout.
      Put(static_cast<uint32_t>(v), 4);
      Put(static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32), 4);
    }
  }
  // A vector of tables; returns the reference of each element.
  std::vector<size_t> Tables(size_t ref, int count) {
    Align(4);
    Target(ref);
    Put(static_cast<uint32_t>(count), 4);
    std::vector<size_t> refs;
    // Each element is a reference that a later Table call makes point at its table.
    for (int i = 0; i < count; ++i) refs.push_back(Ref());
    return refs;
  }
  void String(size_t ref, const std::string& text) {
    Align(4);
    Target(ref);
    Put(static_cast<uint32_t>(text.size()), 4);
    bytes.insert(bytes.end(), text.begin(), text.end());
    // The format requires strings to end in a NUL byte after their counted length.
    bytes.push_back(0);
  }
};

uint32_t FloatBits(float value) {
  uint32_t bits;
  // memcpy reads the float's bits without breaking aliasing rules.
  std::memcpy(&bits, &value, 4);
  return bits;
}

// A model written field by field from the published layout of the format:
//   sum = RELU(a + b), a float input [2] quantised with scale 0.5 and zero
//   point 3, b the constant {1.5, -4} in buffer 1, metadata "M" on buffer 1.
std::vector<uint8_t> HandLaidOutModel() {
  HandWriter w;
  // The root offset takes bytes 0 to 3, which puts "TFL3" at bytes 4 to 7, where the identifier
  // check reads.
  const size_t root = w.Ref();
  w.bytes.insert(w.bytes.end(), {'T', 'F', 'L', '3'});
  // Model: version 0, operator_codes 1, subgraphs 2, buffers 4, metadata 6.
  auto model = w.Table(root, {{0, 4, 3}, {1, 0, 0}, {2, 0, 0}, {4, 0, 0},
                              {6, 0, 0}});
  // OperatorCode: deprecated_builtin_code 0 (ADD), version 2, builtin_code 3.
  w.Table(w.Tables(model[1], 1)[0], {{0, 1, 0}, {2, 4, 1}, {3, 4, 0}});
  // SubGraph: tensors 0, inputs 1, outputs 2, operators 3.
  auto subgraph = w.Table(w.Tables(model[2], 1)[0],
                          {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
  // Their order fixes the indices used below: a = 0, b = 1, sum = 2.
  const std::vector<size_t> tensors = w.Tables(subgraph[0], 3);
  // Tensor: shape 0, type 1, buffer 2, name 3, quantization 4.
  auto a = w.Table(tensors[0],
                   {{0, 0, 0}, {1, 1, 0}, {2, 4, 0}, {3, 0, 0}, {4, 0, 0}});
  w.Scalars(a[0], {2}, 4);
  w.String(a[3], "a");
  // QuantizationParameters: scale 2, zero_point 3 (64-bit), dimension 6.
  auto quantization = w.Table(a[4], {{2, 0, 0}, {3, 0, 0}, {6, 4, 0}});
  w.Scalars(quantization[2], {FloatBits(0.5f)}, 4);
  w.Longs(quantization[3], {3});
  // Buffer 1 holds b's data, which is why the test expects b to be mapped read-only from the model
  // bytes.
  auto b = w.Table(tensors[1], {{0, 0, 0}, {1, 1, 0}, {2, 4, 1}, {3, 0, 0}});
  w.Scalars(b[0], {2}, 4);
  w.String(b[3], "b");
  // Field 2 (buffer) is left out and so defaults to 0, the empty buffer.
  auto sum = w.Table(tensors[2], {{0, 0, 0}, {1, 1, 0}, {3, 0, 0}});
  w.Scalars(sum[0], {2}, 4);
  w.String(sum[3], "sum");
  // The graph reads tensor 0 (a) and produces tensor 2 (sum).
  w.Scalars(subgraph[1], {0}, 4);
  w.Scalars(subgraph[2], {2}, 4);
  // Operator: opcode_index 0, inputs 1, outputs 2, builtin_options_type 3
  // (AddOptions is member 11 of the options union), builtin_options 4.
  auto op = w.Table(w.Tables(subgraph[3], 1)[0],
                    {{0, 4, 0}, {1, 0, 0}, {2, 0, 0}, {3, 1, 11}, {4, 0, 0}});
  w.Scalars(op[1], {0, 1}, 4);
  w.Scalars(op[2], {2}, 4);
  // AddOptions: fused_activation_function 0 = RELU (1).
  w.Table(op[4], {{0, 1, 1}});
  // Buffers: the empty buffer 0, then buffer 1 with data (field 0).
  const std::vector<size_t> buffers = w.Tables(model[4], 2);
  w.Table(buffers[0], {});
  auto data = w.Table(buffers[1], {{0, 0, 0}});
  w.Align(4);
  while ((w.bytes.size() + 4) % 16 != 0) w.Put(0, 4);  // data 16-aligned
  w.Target(data[0]);
  // The data is a byte vector, so its length is in bytes: 8 bytes for two floats.
  w.Put(8, 4);
  w.Put(FloatBits(1.5f), 4);
  w.Put(FloatBits(-4.0f), 4);
  // Metadata: name 0, buffer 1.
  auto metadata = w.Table(w.Tables(model[6], 1)[0], {{0, 0, 0}, {1, 4, 1}});
  w.String(metadata[0], "M");
  return w.bytes;
}

TEST(ModelFormatTest, ReadsAModelLaidOutByHand) {
  const std::vector<uint8_t> bytes = HandLaidOutModel();
  flatbuffers::Verifier verifier(bytes.data(), bytes.size());
  // Verifying the raw bytes first means a layout mistake in HandWriter fails here, not as a less
  // direct loader error.
  ASSERT_TRUE(VerifyModelBuffer(verifier));

  RecordingErrorReporter reporter;
  auto model = FlatBufferModel::BuildFromBuffer(
      reinterpret_cast<const char*>(bytes.data()), bytes.size(), &reporter);
  ASSERT_NE(model, nullptr) << reporter.Text();
  EXPECT_EQ(model->GetModel()->version(), 3u);
  ASSERT_EQ(model->GetModel()->metadata()->size(), 1u);
  EXPECT_EQ(model->GetModel()->metadata()->Get(0)->name()->str(), "M");
  EXPECT_EQ(model->GetModel()->metadata()->Get(0)->buffer(), 1u);

  const ops::builtin::BuiltinOpResolver resolver;
  std::unique_ptr<Interpreter> interpreter;
  ASSERT_EQ(InterpreterBuilder(*model, resolver)(&interpreter), kTfLiteOk)
      << reporter.Text();
  EXPECT_STREQ(interpreter->tensor(0)->name, "a");
  EXPECT_STREQ(interpreter->tensor(2)->name, "sum");
  EXPECT_EQ(interpreter->tensor(0)->params.scale, 0.5f);
  EXPECT_EQ(interpreter->tensor(0)->params.zero_point, 3);
  // b's constant is used in place from the model bytes, not copied into the arena.
  EXPECT_EQ(interpreter->tensor(1)->allocation_type, kTfLiteMmapRo);
  ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk);
  float* a = interpreter->typed_input_tensor<float>(0);
  a[0] = 1.0f;
  a[1] = 2.0f;
  ASSERT_EQ(interpreter->Invoke(), kTfLiteOk) << reporter.Text();
  const float* sum = interpreter->typed_output_tensor<float>(0);
  // {1 + 1.5, 2 - 4} = {2.5, -2}; the fused RELU turns -2 into 0.
  EXPECT_THAT(std::vector<float>(sum, sum + 2), ElementsAre(2.5f, 0.0f));
}

TEST(ModelFormatTest, BuilderRoundTrip) {
  testing::ModelBuilder builder;
  // Two scales on dimension 1 match the weights' shape {3, 2}, which has 2 entries along that
  // dimension.
  const testing::QuantizationSpec per_channel{{0.5f, 0.25f}, {1, -2}, 1};
  const int weights = builder.AddTensor(
      TensorType::INT8, {3, 2}, "w", builder.AddBuffer<int8_t>({1, 2, 3, 4, 5, 6}),
      &per_channel);
  const int state = builder.AddTensor(TensorType::FLOAT32, {4}, "state", 0,
                                      nullptr, /*is_variable=*/true);
  // `state` is both an input and an output of the custom op, which has version 2 and the option
  // bytes {7, 8, 9}.
  builder.AddOperator(builder.AddCustomOperatorCode("Op", 2), {weights, state},
                      {state}, BuiltinOptions::NONE, 0, {7, 8, 9});
  builder.AddMetadata("meta", "xyz", 3);
  const std::string bytes = builder.Build();

  flatbuffers::Verifier verifier(
      reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_TRUE(VerifyModelBuffer(verifier));
  const Model* model = GetModel(bytes.data());
  EXPECT_EQ(model->version(), 3u);
  const OperatorCode* code = model->operator_codes()->Get(0);
  EXPECT_EQ(code->custom_code()->str(), "Op");
  EXPECT_EQ(code->version(), 2);
  EXPECT_EQ(code->builtin_code(), BuiltinOperator::CUSTOM);
  const SubGraph* subgraph = model->subgraphs()->Get(0);
  const Tensor* w = subgraph->tensors()->Get(weights);
  EXPECT_EQ(w->type(), TensorType::INT8);
  EXPECT_THAT(std::vector<float>(w->quantization()->scale()->begin(),
                                 w->quantization()->scale()->end()),
              ElementsAre(0.5f, 0.25f));
  EXPECT_EQ(w->quantization()->zero_point()->Get(1), -2);
  EXPECT_EQ(w->quantization()->quantized_dimension(), 1);
  const Buffer* data = model->buffers()->Get(w->buffer());
  // The builder must place constant data on a 16-byte boundary inside the buffer.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(data->data()->data()) % 16, 0u);
  EXPECT_TRUE(subgraph->tensors()->Get(state)->is_variable());
  const Operator* op = subgraph->operators()->Get(0);
  EXPECT_THAT(std::vector<uint8_t>(op->custom_options()->begin(),
                                   op->custom_options()->end()),
              ElementsAre(7, 8, 9));
  const Metadata* metadata = model->metadata()->Get(0);
  EXPECT_EQ(metadata->name()->str(), "meta");
  EXPECT_EQ(model->buffers()->Get(metadata->buffer())->data()->size(), 3u);
}

std::string SmallModel() {
  testing::ModelBuilder builder;
  const int a = builder.AddTensor(TensorType::FLOAT32, {2});
  const int b = builder.AddTensor(TensorType::FLOAT32, {2});
  // The model computes b = a + a.
  builder.AddOperator(builder.AddOperatorCode(BuiltinOperator::ADD), {a, a},
                      {b}, BuiltinOptions::AddOptions,
                      CreateAddOptions(builder.fbb()).Union());
  builder.SetInputs({a});
  builder.SetOutputs({b});
  return builder.Build();
}

TEST(FlatBufferModelTest, RefusesBytesThatAreNotACompleteModel) {
  const std::string good = SmallModel();
  std::string other_identifier = good;
  other_identifier.replace(4, 4, "TFL2");
  std::string bad_root = good;
  // A root offset of 0x7fffffff points far past the end. The buffer still passes the length and
  // identifier checks, so only the verifier can refuse it.
  bad_root.replace(0, 4, "\xff\xff\xff\x7f");
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  // The empty case is refused in VerifyAndBuildFromBuffer before any allocation. The half-length
  // case keeps the first 8 bytes intact, so it gets past the identifier check and fails in the
  // verifier.
  const Case cases[] = {
      {"empty", "", "The model buffer is empty."},
      {"too short", good.substr(0, 6),
       "The model is 6 bytes long, too short for a model file."},
      {"identifier", other_identifier,
       "Model provided has model identifier 'TFL2', should be 'TFL3'."},
      {"truncated", good.substr(0, good.size() / 2),
       "The model is not a valid model flatbuffer: it is truncated or "
       "corrupted."},
      {"root offset", bad_root, "not a valid model flatbuffer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingErrorReporter reporter;
    EXPECT_EQ(FlatBufferModel::BuildFromBuffer(c.bytes.data(), c.bytes.size(),
                                               &reporter),
              nullptr);
    // Only a substring is matched, so the root-offset case needs only the generic part of the
    // message.
    EXPECT_THAT(reporter.Text(), HasSubstr(c.message));
  }
}

// A model that adds the constant `addend` to its input of two floats.
std::string AddsConstantModel(float addend) {
  testing::ModelBuilder builder;
  const int input = builder.AddTensor(TensorType::FLOAT32, {2});
  // The constant lives in the model's buffers, so the result depends on the model bytes the loader
  // kept.
  const int constant =
      builder.AddConstTensor<float>(TensorType::FLOAT32, {2}, {addend, addend});
  const int output = builder.AddTensor(TensorType::FLOAT32, {2});
  builder.AddOperator(builder.AddOperatorCode(BuiltinOperator::ADD), {input, constant},
                      {output}, BuiltinOptions::AddOptions,
                      CreateAddOptions(builder.fbb()).Union());
  builder.SetInputs({input});
  builder.SetOutputs({output});
  return builder.Build();
}

// What a new interpreter of `model` gives for the input {1, 2}.
std::vector<float> AddsToOneAndTwo(const FlatBufferModel& model) {
  const ops::builtin::BuiltinOpResolver resolver;
  std::unique_ptr<Interpreter> interpreter;
  if (InterpreterBuilder(model, resolver)(&interpreter) != kTfLiteOk ||
      interpreter->AllocateTensors() != kTfLiteOk) {
    // Any failure gives an empty vector, so the caller's ElementsAre fails with a message instead
    // of reading a null tensor.
    return {};
  }
  float* input = interpreter->typed_input_tensor<float>(0);
  input[0] = 1.0f;
  input[1] = 2.0f;
  if (interpreter->Invoke() != kTfLiteOk) return {};
  const float* output = interpreter->typed_output_tensor<float>(0);
  return {output[0], output[1]};
}

// Writes `bytes` over the file at `path` in place: the same file, cut to
// nothing first, as `cp` over an existing file does.
void OverwriteInPlace(const std::string& path, const std::string& bytes) {
  // The temporary stream truncates the same file rather than replacing it, and it flushes when it
  // is destroyed at the end of the statement.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(FlatBufferModelTest, KeepsTheFileAsReadWhateverHappensToItAfterwards) {
  const std::string path = ::testing::TempDir() + "/model_test.tflite";
  const std::string bytes = AddsConstantModel(10.0f);
  const std::string other = AddsConstantModel(-5.0f);
  // Equal sizes mean an overwrite changes only the content, not the length.
  ASSERT_EQ(other.size(), bytes.size());
  const struct {
    const char* name;
    std::function<void()> change;
  } changes[] = {
      {"cut to 16 bytes", [&] { ASSERT_EQ(truncate(path.c_str(), 16), 0); }},
      {"cut to nothing", [&] { ASSERT_EQ(truncate(path.c_str(), 0), 0); }},
      {"overwritten by another model", [&] { OverwriteInPlace(path, other); }},
      {"overwritten by garbage", [&] { OverwriteInPlace(path, std::string(bytes.size(), 'x')); }},
      {"removed", [&] { ASSERT_EQ(unlink(path.c_str()), 0); }},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.name);
    // Rewrite the original first, since earlier cases cut or removed the file.
    OverwriteInPlace(path, bytes);
    RecordingErrorReporter reporter;
    auto model = FlatBufferModel::BuildFromFile(path.c_str(), &reporter);
    ASSERT_NE(model, nullptr) << reporter.Text();
    ASSERT_NE(model->allocation(), nullptr);
    // The copy read from the file starts on a 16-byte boundary, as constant data in place
    // requires.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(model->allocation()->base()) % 16, 0u);
    EXPECT_THAT(AddsToOneAndTwo(*model), ElementsAre(11.0f, 12.0f));
    // The change happens after loading, and the checks that follow show the model still holds and
    // runs on the bytes as first read.
    change.change();
    ASSERT_EQ(model->allocation()->bytes(), bytes.size());
    EXPECT_EQ(std::memcmp(model->allocation()->base(), bytes.data(), bytes.size()), 0);
    EXPECT_THAT(AddsToOneAndTwo(*model), ElementsAre(11.0f, 12.0f));
  }
  // A model read after the change is the new file's.
  OverwriteInPlace(path, other);
  auto changed = FlatBufferModel::BuildFromFile(path.c_str());
  ASSERT_NE(changed, nullptr);
  // -5 added to {1, 2} gives {-4, -3}.
  EXPECT_THAT(AddsToOneAndTwo(*changed), ElementsAre(-4.0f, -3.0f));
}

TEST(FlatBufferModelTest, RefusesFilesThatAreNoModels) {
  // A FIFO without a writer does not block.
  const std::string fifo = ::testing::TempDir() + "/fifo_model.tflite";
  // A FIFO left over from an earlier run would make mkfifo fail, so it is removed first.
  unlink(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = ::testing::TempDir() + "/huge_model.tflite";
  std::ofstream(huge, std::ios::binary).flush();
  // The file is extended without writing data: 3 << 30 bytes is 3072 MiB, which is above the 256
  // MiB limit named in the expected message.
  ASSERT_EQ(truncate(huge.c_str(), int64_t{3} << 30), 0);  // sparse
  const std::string empty = ::testing::TempDir() + "/empty_model.tflite";
  // A file created with nothing written to it, so it is zero bytes long.
  std::ofstream(empty, std::ios::binary).flush();
  const std::string missing = ::testing::TempDir() + "/no_such_model.tflite";
  const std::pair<std::string, std::string> refused[] = {
      {missing, "cannot read " + missing + ": no such file."},
      {fifo, "cannot read " + fifo + ": not a regular file."},
      {huge, huge + " is 3072 MiB, above the limit of 256 MiB for model files."},
      {empty, "'" + empty + "' is not a model file: it is empty."},
  };
  for (const auto& [file, reason] : refused) {
    RecordingErrorReporter refusal;
    EXPECT_EQ(FlatBufferModel::BuildFromFile(file.c_str(), &refusal), nullptr);
    EXPECT_THAT(refusal.Text(), HasSubstr(reason));
  }
  unlink(fifo.c_str());
  unlink(huge.c_str());
}

TEST(FlatBufferModelTest, CopiesBytesThatAreNotAligned) {
  const std::string bytes = SmallModel();
  // 16 spare bytes leave room for the model after moving to a start that is not 16-aligned.
  std::vector<char> storage(bytes.size() + 16);
  char* misaligned = storage.data() + 1;
  while (reinterpret_cast<uintptr_t>(misaligned) % 16 == 0) ++misaligned;
  std::memcpy(misaligned, bytes.data(), bytes.size());
  auto model = FlatBufferModel::BuildFromBuffer(misaligned, bytes.size());
  ASSERT_NE(model, nullptr);
  // A different base address shows the unaligned bytes were copied, not used in place.
  EXPECT_NE(model->allocation()->base(), misaligned);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(model->allocation()->base()) % 16, 0u);
  EXPECT_EQ(std::memcmp(model->allocation()->base(), bytes.data(), bytes.size()), 0);

  auto aligned = FlatBufferModel::BuildFromBuffer(bytes.data(), bytes.size());
  ASSERT_NE(aligned, nullptr);
  // std::string storage need not be 16-aligned, so use in place is checked only when it is.
  if (reinterpret_cast<uintptr_t>(bytes.data()) % 16 == 0) {
    EXPECT_EQ(aligned->allocation()->base(), bytes.data());
  }
}

TEST(FlatBufferModelTest, WrapsAVerifiedModelWithoutItsBytes) {
  const std::string bytes = SmallModel();
  // `bytes` outlives the model, as BuildFromModel requires; the model wraps the same root pointer
  // without any copy.
  auto model = FlatBufferModel::BuildFromModel(GetModel(bytes.data()));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->allocation(), nullptr);
  EXPECT_EQ(model->GetModel(), GetModel(bytes.data()));
  RecordingErrorReporter reporter;
  EXPECT_EQ(FlatBufferModel::BuildFromModel(nullptr, &reporter), nullptr);
  EXPECT_THAT(reporter.Text(), HasSubstr("No model given."));
}

}  // namespace
}  // namespace tflite
