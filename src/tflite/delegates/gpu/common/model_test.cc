// The GPU delegate's float graph: linking and unlinking, removing simple
// nodes, reading a TensorFlow Lite node through the object reader, the
// parser checks, and a rewrite written against the interfaces.

#include "tflite/delegates/gpu/common/model.h"

#include <memory>
#include <unordered_map>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tflite/delegates/gpu/common/model_transformer.h"
#include "tflite/delegates/gpu/common/object_reader.h"
#include "tflite/delegates/gpu/common/operation_parser.h"
#include "tflite/delegates/gpu/common/operations.h"

namespace tflite {
namespace gpu {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Collects the ids in the vector's own order, so ElementsAre checks both which objects are present
// and their order.
std::vector<uint32_t> Ids(const std::vector<Value*>& values) {
  std::vector<uint32_t> ids;
  for (const Value* value : values) ids.push_back(value->id);
  return ids;
}

std::vector<uint32_t> Ids(const std::vector<Node*>& nodes) {
  std::vector<uint32_t> ids;
  for (const Node* node : nodes) ids.push_back(node->id);
  return ids;
}

// Makes a node of `type` that reads `inputs` in the listed order and produces `output`; link
// failures are reported through EXPECT_TRUE, but the node is returned either way.
Node* AddNode(GraphFloat32* graph, const std::string& type,
              const std::vector<Value*>& inputs, Value* output) {
  Node* node = graph->NewNode();
  node->operation.type = type;
  for (Value* input : inputs) {
    EXPECT_TRUE(graph->AddConsumer(node->id, input->id).ok());
  }
  EXPECT_TRUE(graph->SetProducer(node->id, output->id).ok());
  return node;
}

TEST(GraphFloat32Test, LinksAndTheirRefusals) {
  GraphFloat32 graph;
  Value* a = graph.NewValue();
  Value* b = graph.NewValue();
  Value* c = graph.NewValue();
  // Values and nodes are numbered from 0 in creation order (a=0, b=1, c=2, n=0), and the numeric
  // expectations below depend on that numbering.
  Node* n = AddNode(&graph, "mul", {b, a}, c);
  // Inputs follow the order of the AddConsumer calls (b, then a), not the id order.
  EXPECT_THAT(Ids(graph.FindInputs(n->id)), ElementsAre(1, 0));
  EXPECT_THAT(Ids(graph.FindOutputs(n->id)), ElementsAre(2));
  EXPECT_EQ(graph.FindProducer(c->id), n);
  EXPECT_THAT(Ids(graph.FindConsumers(a->id)), ElementsAre(0));
  // a and b have no producer and c has no consumer, which is what makes them the graph's inputs
  // and its output here.
  EXPECT_THAT(Ids(graph.inputs()), ElementsAre(0, 1));
  EXPECT_THAT(Ids(graph.outputs()), ElementsAre(2));

  // A value has at most one producer, and c already has n.
  Node* other = graph.NewNode();
  EXPECT_EQ(graph.SetProducer(other->id, c->id).code(),
            absl::StatusCode::kAlreadyExists);
  // Linking the same consumer to the same value a second time is refused.
  EXPECT_EQ(graph.AddConsumer(n->id, a->id).code(),
            absl::StatusCode::kAlreadyExists);
  // A node may not read a value it produces.
  EXPECT_EQ(graph.AddConsumer(n->id, c->id).code(),
            absl::StatusCode::kInvalidArgument);
  // Nor may a node produce a value it already reads.
  EXPECT_EQ(graph.SetProducer(n->id, a->id).code(),
            absl::StatusCode::kInvalidArgument);
  // Node id 42 was never made.
  EXPECT_EQ(graph.AddConsumer(42, a->id).code(), absl::StatusCode::kNotFound);
  // `other` never consumed a, so there is no link to remove.
  EXPECT_EQ(graph.RemoveConsumer(other->id, a->id).code(),
            absl::StatusCode::kFailedPrecondition);

  // The new value (id 3) takes a's place in the input list instead of being appended, so b stays
  // first.
  ASSERT_TRUE(graph.ReplaceInput(n->id, a->id, graph.NewValue()->id).ok());
  EXPECT_THAT(Ids(graph.FindInputs(n->id)), ElementsAre(1, 3));
  // Deleting a value also drops it from the inputs of every node that reads it.
  ASSERT_TRUE(graph.DeleteValue(b->id).ok());
  EXPECT_THAT(Ids(graph.FindInputs(n->id)), ElementsAre(3));
  EXPECT_EQ(graph.GetValue(1), nullptr);
  // The id is kept in a local so that the checks after the deletion do not go through n.
  const NodeId deleted = n->id;
  ASSERT_TRUE(graph.DeleteNode(deleted).ok());
  EXPECT_EQ(graph.GetNode(deleted), nullptr);
  // Deleting the node keeps its values in the graph: c loses its producer and value 3 loses its
  // only consumer.
  EXPECT_EQ(graph.FindProducer(c->id), nullptr);
  EXPECT_THAT(graph.FindConsumers(3), IsEmpty());
  EXPECT_EQ(graph.DeleteNode(deleted).code(), absl::StatusCode::kNotFound);
}

// x -> reshape -> y -> op -> z
struct Chain {
  GraphFloat32 graph;
  Value* x;
  Value* y;
  Value* z;
  Node* reshape;
  Node* op;

  // Creation order gives x=0, y=1, z=2 and reshape=0, op=1, which the numeric checks below rely
  // on.
  Chain() {
    x = graph.NewValue();
    y = graph.NewValue();
    z = graph.NewValue();
    reshape = AddNode(&graph, "reshape", {x}, y);
    op = AddNode(&graph, "op", {y}, z);
  }
};

TEST(GraphFloat32Test, RemoveSimpleNodes) {
  {
    Chain chain;
    // Keeping the input deletes reshape and y, and op then reads x directly, which leaves nodes
    // {1} and values {0, 2}.
    ASSERT_TRUE(RemoveSimpleNodeKeepInput(&chain.graph, chain.reshape).ok());
    EXPECT_THAT(Ids(chain.graph.nodes()), ElementsAre(1));
    EXPECT_THAT(Ids(chain.graph.values()), ElementsAre(0, 2));
    EXPECT_THAT(Ids(chain.graph.FindInputs(chain.op->id)), ElementsAre(0));
  }
  {
    Chain chain;
    // Keeping the output deletes op and y, and reshape then produces z (id 2).
    ASSERT_TRUE(RemoveSimpleNodeKeepOutput(&chain.graph, chain.op).ok());
    EXPECT_THAT(Ids(chain.graph.nodes()), ElementsAre(0));
    EXPECT_THAT(Ids(chain.graph.values()), ElementsAre(0, 2));
    EXPECT_EQ(chain.graph.FindProducer(2), chain.reshape);
  }
  {
    // A graph input as the removed node's input: the output has no producer.
    Chain chain;
    // x and reshape go, and y (id 1), which now has no producer, becomes a graph input that op
    // still reads.
    ASSERT_TRUE(RemoveSimpleNodeKeepOutput(&chain.graph, chain.reshape).ok());
    EXPECT_TRUE(chain.graph.IsGraphInput(1));
    EXPECT_THAT(Ids(chain.graph.FindInputs(chain.op->id)), ElementsAre(1));
  }

  // Refusals change nothing.
  Chain chain;
  // `both` reads x and y together, so each removal below finds another reader in its way.
  Value* w = chain.graph.NewValue();
  Node* both = AddNode(&chain.graph, "add", {chain.x, chain.y}, w);
  // Each call is refused with a different message; x is also read by `both`, and `both` itself has
  // two inputs.
  EXPECT_THAT(RemoveSimpleNodeKeepInput(&chain.graph, chain.reshape).message(),
              HasSubstr("reads both the input and the output"));
  EXPECT_THAT(RemoveSimpleNodeKeepOutput(&chain.graph, chain.reshape).message(),
              HasSubstr("is read by other nodes too"));
  EXPECT_THAT(RemoveSimpleNodeKeepInput(&chain.graph, both).message(),
              HasSubstr("is not a simple node"));
  // z is a graph output, and y is read by another node.
  EXPECT_THAT(RemoveSimpleNodeKeepInput(&chain.graph, chain.op).message(),
              HasSubstr("would lose the graph output"));
  // The refusals left all of it in place: 3 nodes (reshape, op, both) and 4 values (x, y, z, w).
  EXPECT_EQ(chain.graph.nodes().size(), 3u);
  EXPECT_EQ(chain.graph.values().size(), 4u);
}

// ---- Reading a TensorFlow Lite node ----

// Tensors owned with their shapes, in a context.
class FakeGraph {
 public:
  // Marks a constant tensor kTfLiteMmapRo, which the reader and the parser checks treat as
  // constant, and returns the new tensor's index.
  int AddTensor(TfLiteType type, const std::vector<int>& dims, bool constant) {
    TfLiteTensor tensor = {};
    tensor.type = type;
    // The dims array belongs to this object and is freed in the destructor.
    tensor.dims = TfLiteIntArrayCreate(static_cast<int>(dims.size()));
    std::copy(dims.begin(), dims.end(), tensor.dims->data);
    tensor.allocation_type = constant ? kTfLiteMmapRo : kTfLiteArenaRw;
    tensors_.push_back(tensor);
    // Re-pointed after every push_back, since growing the vector can move the tensors and leave
    // the old pointer dangling.
    context_.tensors = tensors_.data();
    context_.tensors_size = tensors_.size();
    return static_cast<int>(tensors_.size() - 1);
  }

  // The index arrays stay owned by arrays_; the returned node only borrows them, so it is valid
  // only while this object lives.
  TfLiteNode Node(const std::vector<int>& inputs,
                  const std::vector<int>& outputs) {
    arrays_.emplace_back(TfLiteIntArrayCreate(static_cast<int>(inputs.size())),
                         TfLiteIntArrayFree);
    std::copy(inputs.begin(), inputs.end(), arrays_.back()->data);
    arrays_.emplace_back(TfLiteIntArrayCreate(static_cast<int>(outputs.size())),
                         TfLiteIntArrayFree);
    std::copy(outputs.begin(), outputs.end(), arrays_.back()->data);
    TfLiteNode node = {};
    // Two arrays were just pushed, so the second-to-last one holds the inputs.
    node.inputs = arrays_[arrays_.size() - 2].get();
    node.outputs = arrays_.back().get();
    return node;
  }

  ~FakeGraph() {
    for (TfLiteTensor& tensor : tensors_) TfLiteIntArrayFree(tensor.dims);
  }

  TfLiteContext* context() { return &context_; }

 private:
  std::vector<TfLiteTensor> tensors_;
  std::vector<std::unique_ptr<TfLiteIntArray, void (*)(TfLiteIntArray*)>>
      arrays_;
  TfLiteContext context_ = {};
};

TEST(ObjectReaderTest, ShapesFollowTheRank) {
  struct Case {
    std::vector<int> dims;
    BHWC shape;
  };
  // Tracing rank 3 through the switch: dims {2, 3, 4} map to b=2, h=1, w=3, c=4.
  const Case cases[] = {
      {{}, BHWC(1, 1, 1, 1)},         {{5}, BHWC(5, 1, 1, 1)},
      {{1, 4}, BHWC(1, 1, 1, 4)},     {{1, 1, 1, 4}, BHWC(1, 1, 1, 4)},
      {{2, 3, 4}, BHWC(2, 1, 3, 4)},  {{2, 3, 4, 5}, BHWC(2, 3, 4, 5)},
  };
  FakeGraph fake;
  for (const Case& c : cases) {
    BHWC shape;
    const int index = fake.AddTensor(kTfLiteFloat32, c.dims, false);
    ASSERT_TRUE(
        ExtractTensorShape(fake.context()->tensors[index], &shape).ok());
    // Streams the rank so that a failure shows which case broke.
    EXPECT_EQ(shape, c.shape) << c.dims.size();
  }
  BHWC shape;
  // Rank 5 is above the four dimensions BHWC can hold.
  const int rank5 = fake.AddTensor(kTfLiteFloat32, {1, 1, 1, 1, 1}, false);
  EXPECT_EQ(ExtractTensorShape(fake.context()->tensors[rank5], &shape).code(),
            absl::StatusCode::kUnimplemented);
}

TEST(ObjectReaderTest, RuntimeInputsOutputsAndSharedValues) {
  FakeGraph fake;
  // The weights tensor is constant, so it is not a runtime input; runtime input 0 is x, the second
  // input listed.
  const int weights = fake.AddTensor(kTfLiteFloat32, {4}, true);
  const int x = fake.AddTensor(kTfLiteFloat32, {1, 8, 8, 4}, false);
  const int y = fake.AddTensor(kTfLiteFloat32, {1, 8, 8, 4}, false);
  const int ints = fake.AddTensor(kTfLiteInt32, {2}, false);
  const TfLiteNode node = fake.Node({weights, x}, {y});

  GraphFloat32 graph;
  std::unordered_map<int, Value*> tensor_to_value;
  ObjectReader reader(&graph, fake.context(), &node, &tensor_to_value);
  EXPECT_EQ(reader.GetNumberOfRuntimeInputs(), 1);
  Node* gpu_node = graph.NewNode();
  ASSERT_TRUE(reader.AddInput(gpu_node, 0).ok());
  // The node has only one runtime input, so index 1 is out of range.
  EXPECT_EQ(reader.AddInput(gpu_node, 1).code(), absl::StatusCode::kOutOfRange);
  ASSERT_TRUE(reader.AddOutputs(gpu_node).ok());
  const std::vector<Value*> inputs = graph.FindInputs(gpu_node->id);
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(inputs[0]->tensor.ref, x);
  EXPECT_EQ(inputs[0]->tensor.shape, BHWC(1, 8, 8, 4));
  EXPECT_EQ(inputs[0]->tensor.type, DataType::FLOAT32);
  EXPECT_EQ(graph.FindOutputs(gpu_node->id)[0]->tensor.ref, y);

  // A second node reading y gets the same value.
  const TfLiteNode next = fake.Node({y}, {x});
  ObjectReader next_reader(&graph, fake.context(), &next, &tensor_to_value);
  Value* value = nullptr;
  ASSERT_TRUE(next_reader.ReadValue(y, &value).ok());
  EXPECT_EQ(value, graph.FindOutputs(gpu_node->id)[0]);
  // Only x and y have values: the weights were never read, and y was made once and then found in
  // the map.
  EXPECT_EQ(graph.values().size(), 2u);

  // ints was never read before, so it reaches the type check, and int32 is refused.
  EXPECT_EQ(reader.ReadValue(ints, &value).code(),
            absl::StatusCode::kUnimplemented);
  // Index 99 is past the five tensors of the fake graph.
  EXPECT_EQ(reader.ReadValue(99, &value).code(), absl::StatusCode::kOutOfRange);
  int tensor_index = -1;
  // GetTensorId counts every input, constant ones included, so input 1 is x even though x is
  // runtime input 0.
  ASSERT_TRUE(reader.GetTensorId(1, &tensor_index).ok());
  EXPECT_EQ(tensor_index, x);
  // The node has only two inputs, 0 and 1.
  EXPECT_EQ(reader.GetInputTensor(2), nullptr);
  EXPECT_EQ(reader.GetOutputTensor(0), &fake.context()->tensors[y]);
}

TEST(OperationParserTest, VersionAndInputChecks) {
  TfLiteRegistration registration = {};
  registration.version = 2;
  // A version equal to the maximum is accepted.
  EXPECT_TRUE(CheckMaxSupportedOpVersion(&registration, 2).ok());
  registration.version = 3;
  EXPECT_EQ(CheckMaxSupportedOpVersion(&registration, 2).code(),
            absl::StatusCode::kUnimplemented);

  FakeGraph fake;
  const int a = fake.AddTensor(kTfLiteFloat32, {1, 4}, false);
  const int b = fake.AddTensor(kTfLiteFloat32, {1, 4}, false);
  const int constant = fake.AddTensor(kTfLiteFloat32, {4}, true);
  const int out = fake.AddTensor(kTfLiteFloat32, {1, 4}, false);
  // kTfLiteOptionalTensor marks an omitted input; only a and b count as runtime inputs, because
  // the constant is mmapped and the omitted index is negative.
  const TfLiteNode node = fake.Node({a, constant, kTfLiteOptionalTensor, b}, {out});
  EXPECT_EQ(GetNumberOfRuntimeInputsForNode(fake.context(), &node), 2);
  EXPECT_TRUE(CheckInputsOutputs(fake.context(), &node, 2, 1).ok());
  EXPECT_THAT(CheckInputsOutputs(fake.context(), &node, 1, 1).message(),
              HasSubstr("Expected 1 runtime input(s), but the node has 2."));
  // The runtime inputs match, but the node has one output, not two.
  EXPECT_EQ(CheckInputsOutputs(fake.context(), &node, 2, 2).code(),
            absl::StatusCode::kInvalidArgument);
}

// ---- A rewrite against the interfaces ----

// Folds a "mul" by a scalar into the "scale" node it feeds.
struct ScaleAttributes {
  float factor = 1.0f;
};

class FoldScalarMul : public NodeTransformation {
 public:
  TransformResult ApplyToNode(Node* node, GraphFloat32* graph) override {
    // Only "scale" nodes are candidates; every other node is skipped with an empty message.
    if (node->operation.type != "scale") return {TransformStatus::SKIPPED, ""};
    const std::vector<Value*> inputs = graph->FindInputs(node->id);
    // Requires exactly one input and a producer for it; an input with no producer gives null and
    // the node is skipped.
    Node* mul = inputs.size() == 1 ? graph->FindProducer(inputs[0]->id) : nullptr;
    if (mul == nullptr ||
        mul->operation.type != ToString(OperationType::MUL)) {
      return {TransformStatus::SKIPPED, "No mul in front."};
    }
    // The pointer forms of any_cast and get_if return null on a type mismatch instead of throwing,
    // so a mul with other attributes or a non-scalar param is skipped.
    const auto* mul_attributes =
        std::any_cast<ElementwiseAttributes>(&mul->operation.attributes);
    const float* scalar =
        mul_attributes != nullptr ? std::get_if<float>(&mul_attributes->param)
                                  : nullptr;
    if (scalar == nullptr) return {TransformStatus::SKIPPED, "Not a scalar."};
    // The factor is read out of mul's attributes before mul is removed from the graph.
    const float factor = *scalar;
    // On success, scale reads x directly, and mul and y are gone from the graph.
    const util::Status removed = RemoveSimpleNodeKeepInput(graph, mul);
    if (!removed.ok()) {
      return {TransformStatus::INVALID, std::string(removed.message())};
    }
    // Copies the attributes, multiplies the factor and stores the result back; in the test this
    // gives 2.0 * 2.5 = 5.0.
    auto attributes = std::any_cast<ScaleAttributes>(node->operation.attributes);
    attributes.factor *= factor;
    node->operation.attributes = attributes;
    return {TransformStatus::APPLIED, ""};
  }
};

TEST(NodeTransformationTest, RewriteFoldsAScalarMul) {
  GraphFloat32 graph;
  Value* x = graph.NewValue();
  Value* y = graph.NewValue();
  Value* z = graph.NewValue();
  Node* mul = AddNode(&graph, ToString(OperationType::MUL), {x}, y);
  ElementwiseAttributes mul_attributes;
  mul_attributes.param = 2.5f;
  mul->operation.attributes = mul_attributes;
  Node* scale = AddNode(&graph, "scale", {y}, z);
  scale->operation.attributes = ScaleAttributes{2.0f};

  FoldScalarMul fold;
  // The mul node is not a "scale" node, so it is skipped with an empty message.
  EXPECT_EQ(fold.ApplyToNode(mul, &graph),
            (TransformResult{TransformStatus::SKIPPED, ""}));
  EXPECT_EQ(fold.ApplyToNode(scale, &graph),
            (TransformResult{TransformStatus::APPLIED, ""}));
  EXPECT_THAT(Ids(graph.nodes()), ElementsAre(scale->id));
  EXPECT_THAT(Ids(graph.FindInputs(scale->id)), ElementsAre(x->id));
  EXPECT_EQ(std::any_cast<ScaleAttributes>(scale->operation.attributes).factor,
            5.0f);
  // scale now reads x, which has no producer, so nothing is left to fold.
  EXPECT_EQ(fold.ApplyToNode(scale, &graph),
            (TransformResult{TransformStatus::SKIPPED, "No mul in front."}));
}

}  // namespace
}  // namespace gpu
}  // namespace tflite
