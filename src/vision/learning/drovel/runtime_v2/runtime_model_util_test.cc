/*
 * Tests the model utilities on a small two-operator chain built by local helpers. GraphRules
 * applies one change per case to a fresh chain, compares CheckInvariants with the expected
 * verdict, and then checks the two fatal cases. The other tests cover weight binding, the four
 * model comparisons, and the name, shape and type-name helpers. The death-test patterns match the
 * text of the failed condition followed by the streamed message.
 */
#include "vision/learning/drovel/runtime_v2/runtime_model_util.h"

#include <cstdint>
#include <functional>
#include <vector>

#include "gtest/gtest.h"

namespace Drovel {
namespace interpreter {
namespace {

// Every field other than storage and shape keeps its default.
RuntimeArray Array(StorageType storage, std::initializer_list<int> dims) {
  RuntimeArray array;
  array.storage_type = storage;
  MakeShape(dims, &array);
  return array;
}

Operator Op(OperatorType type, std::vector<uint16_t> inputs,
            std::vector<uint16_t> outputs,
            FusedActivation activation = FusedActivation::kNone) {
  Operator op;
  op.type = type;
  op.fused_activation = activation;
  op.edges = OperatorEdges(std::move(inputs), std::move(outputs));
  return op;
}

// in (0) and weights (1) -> Conv -> mid (2) -> Relu -> out (3).
RuntimeModel Chain() {
  RuntimeModel model;
  model.arrays = {Array(StorageType::kWorkspace, {1, 4}),
                  Array(StorageType::kWeights, {4, 2}),
                  Array(StorageType::kWorkspace, {1, 2}),
                  Array(StorageType::kWorkspace, {1, 2})};
  // Only the output array gets a byte range, which the workspace comparison below alters.
  model.arrays[3].alloc = {64, 72};
  model.operators = {
      Op(OperatorType::kConv, {0, 1}, {2}),
      Op(OperatorType::kRelu, {2}, {3}, FusedActivation::kRelu)};
  model.inputs = {{0, "in"}};
  model.outputs = {{3, "out"}};
  return model;
}

TEST(CheckInvariantsTest, GraphRules) {
  struct Case {
    const char* what;
    std::function<void(RuntimeModel*)> change;
    bool valid;
  };
  const Case cases[] = {
      {"the chain", [](RuntimeModel*) {}, true},
      {"a recurrent state", [](RuntimeModel* m) {
         m->arrays.push_back(Array(StorageType::kWorkspace, {1, 2}));
         // Relu also reads the new array 4. The back edge below feeds array 3 into array 4 for the
         // next step, which makes 4 produced from outside and 3 read.
         m->operators[1].edges = OperatorEdges({2, 4}, {3});
         m->rnn_back_edges = {{4, 3}};
       }, true},
      {"an array without storage",
       [](RuntimeModel* m) { m->arrays[2].storage_type = StorageType::kInvalid; },
       false},
      {"an index past the arrays",
       [](RuntimeModel* m) { m->outputs[0].index = 4; }, false},
      {"a negative back edge",
       [](RuntimeModel* m) { m->rnn_back_edges = {{-1, 3}}; }, false},
      {"a dead end", [](RuntimeModel* m) {
         // Tanh writes array 4, which no operator, output or back edge reads.
         m->arrays.push_back(Array(StorageType::kWorkspace, {1, 2}));
         m->operators.push_back(Op(OperatorType::kTanh, {3}, {4}));
       }, false},
      {"a read of a later output",
       [](RuntimeModel* m) { std::swap(m->operators[0], m->operators[1]); },
       false},
      {"an operator reading its own output",
       [](RuntimeModel* m) { m->operators[1].edges = OperatorEdges({2, 3}, {3}); },
       false},
      {"a written model input",
       [](RuntimeModel* m) { m->inputs.push_back({2, "mid"}); }, false},
      {"a written weights array",
       [](RuntimeModel* m) { m->operators[0].edges = OperatorEdges({0}, {1}); },
       false},
      {"an array nothing writes",
       [](RuntimeModel* m) { m->arrays.push_back(Array(StorageType::kWorkspace, {1})); },
       false},
      {"Relu with fused activation 1", [](RuntimeModel* m) {
         // Keeps type Relu but gives it Relu6's activation.
         m->operators[1].fused_activation = FusedActivation::kRelu6;
       }, false},
      {"Relu6 with its own activation", [](RuntimeModel* m) {
         m->operators[1] = Op(OperatorType::kRelu6, {2}, {3}, FusedActivation::kRelu6);
       }, true},
      {"Relu1 with Relu's activation", [](RuntimeModel* m) {
         m->operators[1] = Op(OperatorType::kRelu1, {2}, {3}, FusedActivation::kRelu);
       }, false},
  };
  // Each case starts from a fresh chain, so the changes never accumulate.
  for (const Case& c : cases) {
    RuntimeModel model = Chain();
    c.change(&model);
    EXPECT_EQ(CheckInvariants(model), c.valid) << c.what;
  }

  RuntimeModel empty;
  // No arrays and no edges pass every range check, so the fatal array check is reached.
  EXPECT_DEATH(CheckInvariants(empty), "!model.arrays.empty\\(\\)");
  RuntimeModel named = Chain();
  // Two names for four arrays.
  named.array_names = {"in", "weights"};
  EXPECT_DEATH(CheckInvariants(named),
               "model.array_names.size\\(\\) == num_arrays");
}

TEST(SetWeightsPointersTest, BindsOrStops) {
  RuntimeModel model = Chain();
  // Set to match the buffer's data_type below; the value is only compared.
  model.arrays[1].data_type = 3;
  const std::vector<float> weights(8, 0.5f);
  // Array 1 has shape {4, 2}, so 8 elements match its flat size.
  const BufferPointer good = {1, weights.data(), 8, 3};
  EXPECT_TRUE(SetWeightsPointers({good}, &model));
  EXPECT_EQ(model.arrays[1].alloc.start,
            static_cast<int64_t>(reinterpret_cast<intptr_t>(weights.data())));
  EXPECT_TRUE(SetWeightsPointers({}, &model));

  BufferPointer bad = good;
  // 4 equals the array count, so it is the first index out of range.
  bad.array_index = 4;
  EXPECT_DEATH(SetWeightsPointers({bad}, &model),
               "Weights array index out of bounds: array_index=4");
  bad.array_index = -1;
  EXPECT_DEATH(SetWeightsPointers({bad}, &model),
               "Weights array index out of bounds: array_index=-1");
  // Array 2 is a workspace array, so the storage check stops the process.
  bad.array_index = 2;
  EXPECT_DEATH(SetWeightsPointers({bad}, &model),
               "Model array is not a weights array");
  bad = good;
  bad.data_type = 1;
  EXPECT_DEATH(SetWeightsPointers({bad}, &model),
               "Model and weights array data types do not match");
  bad = good;
  bad.size = 7;
  EXPECT_DEATH(SetWeightsPointers({bad}, &model),
               "Weights array is not of the expected size");
}

TEST(CheckModelsTest, ComparisonsStopAtTheFirstDifference) {
  const RuntimeModel a = Chain();
  CheckModelsStructure(a, a);
  CheckModelsShapes(a, a);
  CheckModelsWorkspace(a, a);

  // The same interface over other internals: Relu reads the input array.
  RuntimeModel other = Chain();
  other.operators[1].edges = OperatorEdges({0}, {3});
  // The structure comparison ignores operator types, so its first failure is Relu's changed input,
  // not this Add.
  other.operators[0].type = OperatorType::kAdd;
  CheckModelsLoosely(a, other);
  EXPECT_DEATH(CheckModelsStructure(a, other),
               "edges_a.input\\(k\\) == edges_b.input\\(k\\) for input 0 of "
               "operator 1\\.");
  // With one operator fewer, the operator count check fails before any edge is compared.
  other.operators.pop_back();
  EXPECT_DEATH(CheckModelsStructure(a, other),
               "model_a.operators.size\\(\\) == model_b.operators.size\\(\\)");

  RuntimeModel renamed = Chain();
  renamed.outputs[0].name = "result";
  // The structure comparison looks at edge indices only, so the renamed output passes.
  CheckModelsStructure(a, renamed);
  EXPECT_DEATH(CheckModelsLoosely(a, renamed),
               "edge_a.name == edge_b.name Output edge number 0 mismatch: "
               "model A output \"out\", model B output \"result\"\\.");
  renamed.inputs[0].index = 2;
  EXPECT_DEATH(CheckModelsStructure(a, renamed),
               "edge_a.index == edge_b.index Input edge number 0 mismatch");

  RuntimeModel reshaped = Chain();
  // Array 2 becomes {1, 3} against {1, 2}, so dimension 1 is the first to differ.
  MakeShape({1, 3}, &reshaped.arrays[2]);
  EXPECT_DEATH(CheckModelsShapes(a, reshaped),
               "array_a.shape.Dims\\(k\\) == array_b.shape.Dims\\(k\\) for "
               "dimension 1 of array 2\\.");
  RuntimeModel moved = Chain();
  // 80 against the chain's 72.
  moved.arrays[3].alloc.end = 80;
  EXPECT_DEATH(CheckModelsWorkspace(a, moved),
               "array_a.alloc.end == array_b.alloc.end for array 3\\.");
  // The per-array comparisons refuse models of other array counts.
  moved.arrays.pop_back();
  EXPECT_DEATH(CheckModelsShapes(a, moved),
               "model_a.arrays.size\\(\\) == model_b.arrays.size\\(\\)");
  EXPECT_DEATH(CheckModelsWorkspace(a, moved),
               "model_a.arrays.size\\(\\) == model_b.arrays.size\\(\\)");
}

TEST(RuntimeModelUtilTest, NamesAndShapes) {
  RuntimeModel model = Chain();
  EXPECT_EQ(FindArrayIndex(model, "mid"), -1);
  model.array_names = {"in", "weights", "mid", "mid"};
  // Two arrays are named "mid"; the lower index, 2, is returned.
  EXPECT_EQ(FindArrayIndex(model, "mid"), 2);
  EXPECT_EQ(FindArrayIndex(model, "none"), -1);

  RuntimeArray copy;
  CopyShape(model.arrays[1], &copy);
  EXPECT_TRUE(copy.has_shape);
  EXPECT_EQ(copy.shape, tflite::RuntimeShape({4, 2}));

  EXPECT_STREQ(OperatorTypeName(OperatorType::kConv), "Conv");
  EXPECT_STREQ(OperatorTypeName(OperatorType::kTransposeConv), "TransposeConv");
  EXPECT_STREQ(OperatorTypeName(OperatorType::kGreater), "Greater");
  EXPECT_STREQ(OperatorTypeName(OperatorType::kSelect), "Select");
  // 42 lies in the gap between OperatorType's 41 and 44, and 0 has no enumerator, so both reach
  // the fatal log.
  EXPECT_DEATH(OperatorTypeName(static_cast<OperatorType>(42)),
               "Unhandled op type 42");
  EXPECT_DEATH(OperatorTypeName(static_cast<OperatorType>(0)),
               "Unhandled op type 0");
}

}  // namespace
}  // namespace interpreter
}  // namespace Drovel
