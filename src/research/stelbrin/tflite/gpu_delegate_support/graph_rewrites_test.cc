// The GPU graph rewrites of the kit's custom operators, on hand-built
// graphs.

#include <any>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "research/stelbrin/tflite/gpu_delegate_support/landmarks_to_transform_matrix.h"
#include "research/stelbrin/tflite/gpu_delegate_support/roi_to_transform_matrix.h"
#include "research/stelbrin/tflite/gpu_delegate_support/transform_landmarks.h"
#include "research/stelbrin/tflite/gpu_delegate_support/transform_tensor_bilinear.h"
#include "research/stelbrin/tflite/operations/landmarks_to_transform_matrix_attributes.h"
#include "research/stelbrin/tflite/operations/roi_to_transform_matrix_attributes.h"
#include "research/stelbrin/tflite/operations/transform_landmarks_attributes.h"
#include "research/stelbrin/tflite/operations/transform_tensor_bilinear_attributes.h"
#include "tflite/delegates/gpu/common/operations.h"

namespace tflite {
namespace gpu {
namespace rewrites_test {
namespace {

using ::testing::StartsWith;

// The shape of the 4x4 matrix values that the matrix-producing nodes write and the transform nodes
// read.
const BHWC kMatrixShape(1, 1, 4, 4);

// An empty message is what the rewrites return when they skip a node without saying why, such as a
// node of another type.
TransformResult Skipped(const std::string& message = "") {
  return {TransformStatus::SKIPPED, message};
}
const TransformResult kApplied = {TransformStatus::APPLIED, ""};

// A graph built node by node, each node writing one new value.
class Graph {
 public:
  // Each call makes a new value, and ids count up from 0 in creation order; the expected Describe
  // strings depend on this.
  Value* Input(const BHWC& shape) {
    Value* value = graph.NewValue();
    value->tensor.shape = shape;
    return value;
  }

  // Each input is registered as a consumer in the order given, which sets the node's input order.
  // EXPECT rather than ASSERT lets a wiring failure be reported while the test goes on.
  Node* Add(const std::string& type, const std::vector<Value*>& inputs,
            const BHWC& output_shape, std::any attributes = {}) {
    Node* node = graph.NewNode();
    node->operation = {type, std::move(attributes)};
    for (Value* input : inputs) {
      EXPECT_TRUE(graph.AddConsumer(node->id, input->id).ok());
    }
    // The output is a new value made by Input, so its id is the next one after every value made so
    // far.
    EXPECT_TRUE(graph.SetProducer(node->id, Input(output_shape)->id).ok());
    return node;
  }

  // at(0) throws for a node without outputs, which would end the test rather than read past the
  // end.
  Value* Output(const Node* node) const {
    return graph.FindOutputs(node->id).at(0);
  }

  // Every node as "type(input ids)->(output ids)", to see what changed.
  std::string Describe() const {
    std::vector<std::string> nodes;
    for (const Node* node : graph.nodes()) {
      std::vector<ValueId> inputs, outputs;
      for (const Value* v : graph.FindInputs(node->id)) inputs.push_back(v->id);
      for (const Value* v : graph.FindOutputs(node->id)) outputs.push_back(v->id);
      nodes.push_back(absl::StrCat(node->operation.type, "(",
                                   absl::StrJoin(inputs, ","), ")->(",
                                   absl::StrJoin(outputs, ","), ")"));
    }
    // Nodes are joined with single spaces. Comparing this string before and after a rewrite shows
    // whether any node or edge changed.
    return absl::StrJoin(nodes, " ");
  }

  // Public so that the rewrites can be handed &g.graph directly.
  GraphFloat32 graph;
};

// Built with the same ToString calls that the rewrites use to find their neighbours, so the types
// match.
const std::string kReshape = ToString(OperationType::RESHAPE);
const std::string kMul = ToString(OperationType::MUL);

// The output size is checked after the rewrite to show that it keeps every attribute except the
// version.
RoIToTransformMatrixAttributes Roi(int version) {
  RoIToTransformMatrixAttributes attributes;
  attributes.output_size = {192, 256};
  attributes.version = version;
  return attributes;
}

TEST(RoIToTransformMatrixV2ToV1Test, DropsAShapeKeepingReshape) {
  RoIToTransformMatrixV2ToV1 rewrite;
  {
    // A [1, 1, 1, 4] box reshaped to [1, 4]: the same BHWC shape.
    Graph g;
    Value* box = g.Input(BHWC(1, 1, 1, 4));
    Node* reshape = g.Add(kReshape, {box}, BHWC(1, 1, 1, 4));
    Node* roi = g.Add(kRoIToTransformMatrixType, {g.Output(reshape)},
                      kMatrixShape, Roi(2));
    // Values: the box is 0, the Reshape writes 1 and the RoI node writes 2. Removing the Reshape
    // makes the RoI node read 0, giving the string below.
    EXPECT_EQ(rewrite.ApplyToNode(roi, &g.graph), kApplied);
    EXPECT_EQ(g.Describe(), "roi_to_transform_matrix(0)->(2)");
    const auto attributes =
        std::any_cast<RoIToTransformMatrixAttributes>(roi->operation.attributes);
    EXPECT_EQ(attributes.version, 1);
    EXPECT_EQ(attributes.output_size.h, 192);
    EXPECT_EQ(attributes.output_size.w, 256);
    // Now version 1.
    EXPECT_EQ(rewrite.ApplyToNode(roi, &g.graph),
              Skipped("RoI op should be of version 2."));
  }
  {
    // A Reshape that changes the shape, or another producer, stays.
    Graph g;
    // This Reshape turns (1, 2, 2, 1) into (1, 1, 1, 4), which changes the shape, so it must stay.
    Node* reshape = g.Add(kReshape, {g.Input(BHWC(1, 2, 2, 1))},
                          BHWC(1, 1, 1, 4));
    Node* roi = g.Add(kRoIToTransformMatrixType, {g.Output(reshape)},
                      kMatrixShape, Roi(2));
    Node* mul = g.Add(kMul, {g.Input(BHWC(1, 1, 1, 4))}, BHWC(1, 1, 1, 4));
    Node* roi_after_mul = g.Add(kRoIToTransformMatrixType, {g.Output(mul)},
                                kMatrixShape, Roi(2));
    const std::string before = g.Describe();
    // The rewrite is still applied and lowers the version while keeping the producer; only the
    // Reshape that keeps the shape is removed.
    EXPECT_EQ(rewrite.ApplyToNode(roi, &g.graph), kApplied);
    EXPECT_EQ(rewrite.ApplyToNode(roi_after_mul, &g.graph), kApplied);
    // The Mul is not an RoI node, so it is skipped without a message.
    EXPECT_EQ(rewrite.ApplyToNode(mul, &g.graph), Skipped());
    EXPECT_EQ(g.Describe(), before);
    EXPECT_EQ(std::any_cast<RoIToTransformMatrixAttributes>(
                  roi_after_mul->operation.attributes)
                  .version,
              1);
  }
  {
    // A box from outside the graph has no producer to look at.
    Graph g;
    Node* roi = g.Add(kRoIToTransformMatrixType, {g.Input(BHWC(1, 1, 1, 4))},
                      kMatrixShape, Roi(2));
    // The version stays 2 here, so a skipped node is left wholly unchanged.
    EXPECT_EQ(rewrite.ApplyToNode(roi, &g.graph),
              Skipped("RoI operation input should be produced by another "
                      "operation."));
    EXPECT_EQ(std::any_cast<RoIToTransformMatrixAttributes>(
                  roi->operation.attributes)
                  .version,
              2);
    // Two inputs, the first from a real RoI producer: the one-input check rejects it before any
    // producer is looked at.
    Node* two = g.Add(kRoIToTransformMatrixType,
                      {g.Output(roi), g.Input(BHWC(1, 1, 1, 4))},
                      kMatrixShape, Roi(2));
    EXPECT_EQ(rewrite.ApplyToNode(two, &g.graph),
              Skipped("RoI operation should have only one input."));
  }
}

// output_height is checked after the fold to show that the rest of the V2 record survives.
LandmarksToTransformMatrixV2Attributes LandmarksV2() {
  LandmarksToTransformMatrixV2Attributes attributes;
  attributes.output_height = 32;
  return attributes;
}

// A float param is the scalar case that the rewrite can fold. A param holding a tensor, as in
// by_tensor below, is not.
ElementwiseAttributes Factor(float factor) {
  ElementwiseAttributes attributes;
  attributes.param = factor;
  return attributes;
}

// The any_cast by value throws std::bad_any_cast unless the node carries V2 attributes, so it is
// called only on V2 nodes.
float Multiplier(const Node* node) {
  return std::any_cast<LandmarksToTransformMatrixV2Attributes>(
             node->operation.attributes)
      .multiplier;
}

TEST(LandmarksToTransformMatrixV2ToV2WithMulTest, FoldsReshapeAndScalarMul) {
  LandmarksToTransformMatrixV2ToV2WithMul rewrite;
  {
    Graph g;
    Node* reshape = g.Add(kReshape, {g.Input(BHWC(1, 1, 6, 3))},
                          BHWC(1, 1, 1, 18));
    Node* mul = g.Add(kMul, {g.Output(reshape)}, BHWC(1, 1, 1, 18),
                      Factor(2.5f));
    Node* matrix = g.Add(kLandmarksToTransformMatrixType, {g.Output(mul)},
                         kMatrixShape, LandmarksV2());
    // Values: the input is 0, the Reshape writes 1, the Mul writes 2 and the matrix writes 3.
    // After both removals the matrix reads 0, and the Mul's 2.5 becomes the multiplier.
    EXPECT_EQ(rewrite.ApplyToNode(matrix, &g.graph), kApplied);
    EXPECT_EQ(g.Describe(), "landmarks_to_transform_matrix(0)->(3)");
    EXPECT_EQ(Multiplier(matrix), 2.5f);
    EXPECT_EQ(std::any_cast<LandmarksToTransformMatrixV2Attributes>(
                  matrix->operation.attributes)
                  .output_height,
              32);
  }

  // Each of these is left as it is, multiplier 1.
  struct Case {
    const char* what;
    bool reshape;
    std::any mul;  // no Mul when empty
    bool mul_read_elsewhere;
    std::any attributes;
  };
  ElementwiseAttributes by_tensor;
  by_tensor.param = Tensor<Linear, DataType::FLOAT32>();
  // Each case fails one condition: no Mul above the matrix, no Reshape above the Mul, a tensor
  // param, a second reader of the Mul's output, or V1 attributes. Each is expected to be skipped
  // silently with the graph unchanged.
  const Case cases[] = {
      {"Reshape without Mul", true, {}, false, LandmarksV2()},
      {"Mul from outside the graph", false, Factor(2.5f), false, LandmarksV2()},
      {"Mul by a tensor", true, by_tensor, false, LandmarksV2()},
      {"Mul read by another node", true, Factor(2.5f), true, LandmarksV2()},
      {"version 1", true, Factor(2.5f), false,
       LandmarksToTransformMatrixV1Attributes()},
  };
  for (const Case& c : cases) {
    Graph g;
    Value* value = g.Input(BHWC(1, 1, 6, 3));
    // Each optional stage reads the value of the stage before it, so leaving one out joins its
    // neighbours directly.
    if (c.reshape) value = g.Output(g.Add(kReshape, {value}, BHWC(1, 1, 1, 18)));
    if (c.mul.has_value()) {
      value = g.Output(g.Add(kMul, {value}, BHWC(1, 1, 1, 18), c.mul));
    }
    // An extra "add" node gives the Mul's output a second reader, so IsReadOnlyBy fails.
    if (c.mul_read_elsewhere) g.Add("add", {value}, BHWC(1, 1, 1, 18));
    Node* matrix = g.Add(kLandmarksToTransformMatrixType, {value},
                         kMatrixShape, c.attributes);
    const std::string before = g.Describe();
    EXPECT_EQ(rewrite.ApplyToNode(matrix, &g.graph), Skipped()) << c.what;
    EXPECT_EQ(g.Describe(), before) << c.what;
    // The V1 record has no multiplier to check, and Multiplier would throw on it.
    if (c.attributes.type() == typeid(LandmarksToTransformMatrixV2Attributes)) {
      EXPECT_EQ(Multiplier(matrix), 1.0f) << c.what;
    }
  }

  {
    // A Reshape that also reads its target shape cannot be removed simply.
    Graph g;
    // The second input, a target shape, makes the Reshape impossible to remove as a single-input
    // node.
    Node* reshape = g.Add(kReshape,
                          {g.Input(BHWC(1, 1, 6, 3)), g.Input(BHWC(1, 1, 1, 2))},
                          BHWC(1, 1, 1, 18));
    Node* mul = g.Add(kMul, {g.Output(reshape)}, BHWC(1, 1, 1, 18),
                      Factor(2.5f));
    Node* matrix = g.Add(kLandmarksToTransformMatrixType, {g.Output(mul)},
                         kMatrixShape, LandmarksV2());
    const TransformResult result = rewrite.ApplyToNode(matrix, &g.graph);
    // The Reshape is removed first and fails here. The multiplier is set only after both removals,
    // so it keeps its default of 1.
    EXPECT_EQ(result.status, TransformStatus::INVALID);
    EXPECT_THAT(result.message, StartsWith("Unable to remove a node: "));
    EXPECT_EQ(Multiplier(matrix), 1.0f);
  }
}

TransformLandmarksAttributes TransformLandmarks(int version) {
  TransformLandmarksAttributes attributes;
  attributes.version = version;
  return attributes;
}

TEST(TransformLandmarksV2ToV1Test, RemovesTheReshapesAround) {
  TransformLandmarksV2ToV1 rewrite;
  // The matrix may come first or second.
  for (const bool matrix_first : {false, true}) {
    Graph g;
    // Trailing numbers are the ids of the values, in creation order.
    Value* matrix = g.Input(kMatrixShape);  // 0
    Node* in = g.Add(kReshape, {g.Input(BHWC(1, 1, 1, 15))},
                     BHWC(1, 1, 5, 3));  // 1 -> 2
    std::vector<Value*> inputs = {g.Output(in), matrix};
    // The rewrite must find the Reshape by type, not by its place among the inputs.
    if (matrix_first) std::swap(inputs[0], inputs[1]);
    Node* transform = g.Add(kTransformLandmarksType, inputs, BHWC(1, 1, 5, 3),
                            TransformLandmarks(2));  // -> 3
    g.Add(kReshape, {g.Output(transform)}, BHWC(1, 1, 1, 15));  // -> 4
    EXPECT_EQ(rewrite.ApplyToNode(transform, &g.graph), kApplied);
    // For matrix_first false, the transform read (2, 0). Removing the preceding Reshape puts its
    // input 1 in place of 2, giving (1, 0). Removing the succeeding Reshape hands its output 4 to
    // the transform.
    EXPECT_EQ(g.Describe(), matrix_first ? "transform_landmarks(0,1)->(4)"
                                         : "transform_landmarks(1,0)->(4)");
    const auto attributes =
        std::any_cast<TransformLandmarksAttributes>(transform->operation.attributes);
    EXPECT_EQ(attributes.version, 1);
    EXPECT_EQ(attributes.dimensions, 3);
    // Now at version 1, so a second pass is skipped with a message rather than applied again.
    EXPECT_EQ(rewrite.ApplyToNode(transform, &g.graph),
              Skipped("Transform Landmarks operation should be of version 2."));
  }

  struct Case {
    const char* what;
    bool reshape_before;
    bool before_read_elsewhere;
    const char* after;  // the consumer's type; none when null
    const char* message;
  };
  // Each case breaks one precondition and expects its message. In every case the graph is
  // unchanged, so all the checks run before anything is removed.
  const Case cases[] = {
      {"landmarks from outside", false, false, "reshape",
       "Expected Reshape node to be a producer of the transformation matrix "
       "input."},
      {"the Reshape feeds another node too", true, true, "reshape",
       "The preceding Reshape node's output should be consumed by the "
       "Transform Landmarks operation only."},
      {"output read by nothing", true, false, nullptr,
       "Transform Landmarks output should be consumed by one operation."},
      {"output read by another operation", true, false, "add",
       "Expected Reshape node to be a consumer of the Transform Landmarks "
       "operation's output value."},
  };
  for (const Case& c : cases) {
    Graph g;
    Value* landmarks = g.Input(BHWC(1, 1, 1, 15));
    if (c.reshape_before) {
      landmarks = g.Output(g.Add(kReshape, {landmarks}, BHWC(1, 1, 5, 3)));
    }
    // A second reader of the reshaped landmarks means the preceding Reshape cannot go.
    if (c.before_read_elsewhere) g.Add("add", {landmarks}, BHWC(1, 1, 5, 3));
    Node* transform = g.Add(kTransformLandmarksType,
                            {landmarks, g.Input(kMatrixShape)},
                            BHWC(1, 1, 5, 3), TransformLandmarks(2));
    // With after null the transform output has no reader; with "add" its one reader is not a
    // Reshape.
    if (c.after != nullptr) {
      g.Add(c.after, {g.Output(transform)}, BHWC(1, 1, 1, 15));
    }
    const std::string before = g.Describe();
    EXPECT_EQ(rewrite.ApplyToNode(transform, &g.graph), Skipped(c.message))
        << c.what;
    EXPECT_EQ(g.Describe(), before) << c.what;
  }

  {
    // A succeeding Reshape that also reads its target shape cannot be
    // removed: invalid, with the preceding one gone already.
    Graph g;
    // Three nodes: this Reshape, the transform, and a succeeding Reshape with two inputs.
    Node* in = g.Add(kReshape, {g.Input(BHWC(1, 1, 1, 15))}, BHWC(1, 1, 5, 3));
    Node* transform = g.Add(kTransformLandmarksType,
                            {g.Output(in), g.Input(kMatrixShape)},
                            BHWC(1, 1, 5, 3), TransformLandmarks(2));
    g.Add(kReshape, {g.Output(transform), g.Input(BHWC(1, 1, 1, 2))},
          BHWC(1, 1, 1, 15));
    const TransformResult result = rewrite.ApplyToNode(transform, &g.graph);
    EXPECT_EQ(result.status, TransformStatus::INVALID);
    EXPECT_THAT(result.message,
                StartsWith("Unable to remove a succeeding Reshape node: "));
    // The preceding Reshape is removed before the succeeding one fails, so three nodes become two.
    EXPECT_EQ(g.graph.nodes().size(), 2u);
  }
}

TEST(TransformTensorBilinearV2ToV1Test, SamplesPixelCentres) {
  TransformTensorBilinearV2ToV1 rewrite;
  Graph g;
  TransformTensorBilinearAttributes v2;
  // The size is given as h then w, so h is 64 and w is 32, as the checks below confirm.
  v2.output_size = {64, 32};
  v2.version = 2;
  Node* transform = g.Add(kTransformTensorBilinearType,
                          {g.Input(BHWC(1, 100, 80, 3)), g.Input(kMatrixShape)},
                          BHWC(1, 64, 32, 3), v2);
  EXPECT_EQ(rewrite.ApplyToNode(transform, &g.graph), kApplied);
  const auto v1 = std::any_cast<TransformTensorBilinearAttributes>(
      transform->operation.attributes);
  EXPECT_EQ(v1.version, 1);
  // The V1 record produced by the rewrite samples at pixel centres.
  EXPECT_TRUE(v1.pixel_centers);
  EXPECT_EQ(v1.output_size.h, 64);
  EXPECT_EQ(v1.output_size.w, 32);
  EXPECT_EQ(
      rewrite.ApplyToNode(transform, &g.graph),
      Skipped("Transform Tensor Bilinear operation should be of version 2."));
  // A node of another type is skipped without a message.
  Node* other = g.Add(kMul, {g.Output(transform)}, BHWC(1, 64, 32, 3));
  EXPECT_EQ(rewrite.ApplyToNode(other, &g.graph), Skipped());
}

}  // namespace
}  // namespace rewrites_test
}  // namespace gpu
}  // namespace tflite
