// The GPU-delegate parsers of the kit's custom operators, on one-node models
// loaded by the runtime with the kit's resolver.

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "flatbuffers/flexbuffers.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "research/stelbrin/tflite/gpu_delegate_support/landmarks_to_transform_matrix.h"
#include "research/stelbrin/tflite/gpu_delegate_support/roi_to_transform_matrix.h"
#include "research/stelbrin/tflite/gpu_delegate_support/transform_landmarks.h"
#include "research/stelbrin/tflite/gpu_delegate_support/transform_tensor_bilinear.h"
#include "research/stelbrin/tflite/operations/cpu_op_resolver.h"
#include "research/stelbrin/tflite/operations/landmarks_to_transform_matrix_attributes.h"
#include "research/stelbrin/tflite/operations/roi_to_transform_matrix_attributes.h"
#include "research/stelbrin/tflite/operations/transform_landmarks_attributes.h"
#include "research/stelbrin/tflite/operations/transform_tensor_bilinear_attributes.h"
#include "tflite/testing/loaded_model.h"
#include "tflite/testing/model_builder.h"

namespace tflite {
namespace gpu {
namespace parsers_test {
namespace {

using ::testing::ElementsAre;

// Serializes one flexbuffer map whose entries `fill` adds (each with its key, since they are
// written inside Map) and returns the finished bytes, which the tests pass as a node's custom
// options.
std::vector<uint8_t> Options(
    const std::function<void(flexbuffers::Builder&)>& fill) {
  flexbuffers::Builder builder;
  builder.Map([&] { fill(builder); });
  builder.Finish();
  return builder.GetBuffer();
}

// A model whose one node is the custom operator `name` of `version`, reading
// graph inputs of `input_shapes` and writing one output of `output_shape`,
// as the runtime loads it; and the GPU graph a parser adds the node to.
class OneNodeModel {
 public:
  // Builds a model in which every listed shape is both a tensor and a graph input, loads it with
  // the kit's resolver, and copies node 0 and its registration into the members.
  OneNodeModel(const std::string& name, int version,
               const std::vector<std::vector<int>>& input_shapes,
               const std::vector<int>& output_shape,
               const std::vector<uint8_t>& options = {}) {
    testing::ModelBuilder builder;
    std::vector<int> inputs;
    for (const std::vector<int>& shape : input_shapes) {
      inputs.push_back(builder.AddTensor(TensorType::FLOAT32, shape));
    }
    const int output = builder.AddTensor(TensorType::FLOAT32, output_shape);
    builder.AddOperator(builder.AddCustomOperatorCode(name, version), inputs,
                        {output}, BuiltinOptions::NONE, 0, options);
    builder.SetInputs(inputs);
    builder.SetOutputs({output});
    // resolver_ is an earlier member, so it is already constructed when it is handed to the loaded
    // model here.
    loaded_ = std::make_unique<testing::LoadedModel>(builder.Build(),
                                                     resolver_);
    const auto* node_and_registration =
        loaded_->interpreter()->node_and_registration(0);
    // These are copies by value. Changing registration_, as the version tests do, leaves the
    // interpreter's own registration as it was. node_'s pointer fields, such as its tensor index
    // arrays and option bytes, still point at the interpreter's data.
    node_ = node_and_registration->first;
    registration_ = node_and_registration->second;
  }

  TfLiteContext* context() {
    return loaded_->interpreter()->primary_subgraph().context();
  }
  const TfLiteNode* node() const { return &node_; }
  // The node's registration; tests may change its version.
  TfLiteRegistration* registration() { return &registration_; }

  // Passes the copies, so the check sees any version set through registration().
  util::Status IsSupported(TFLiteOperationParser& parser) {
    return parser.IsSupported(context(), &node_, &registration_);
  }
  util::Status Parse(TFLiteOperationParser& parser) {
    // A fresh reader over graph_ and tensor_to_value_ is made on each call. The tests parse each
    // model once, and parsed() and the shape accessors read only the graph's first node.
    ObjectReader reader(&graph_, context(), &node_, &tensor_to_value_);
    return parser.Parse(&node_, &registration_, &graph_, &reader);
  }

  // The node the parser added.
  Node* parsed() const { return graph_.nodes().at(0); }
  // Shape of the i-th value the parser connected as an input; at() throws std::out_of_range when
  // there are fewer inputs.
  BHWC InputShape(size_t i) const {
    return graph_.FindInputs(parsed()->id).at(i)->tensor.shape;
  }
  BHWC OutputShape() const {
    return graph_.FindOutputs(parsed()->id).at(0)->tensor.shape;
  }
  template <typename Attributes>
  Attributes attributes() const {
    // Throws std::bad_any_cast if the parser stored a different attribute type. The landmarks
    // parser stores a different type for each version (V1 versus V2 attributes).
    return std::any_cast<Attributes>(parsed()->operation.attributes);
  }

 private:
  // Declared before loaded_, so it is destroyed after the model that was loaded with it.
  const research::stelbrin::CpuOpResolver resolver_;
  std::unique_ptr<testing::LoadedModel> loaded_;
  // Zeroed here and then overwritten by the constructor with the interpreter's node 0 and its
  // registration.
  TfLiteNode node_ = {};
  TfLiteRegistration registration_ = {};
  GraphFloat32 graph_;
  // Maps a runtime tensor index to the graph value the reader made for it; it is filled as Parse
  // reads the node.
  std::unordered_map<int, Value*> tensor_to_value_;
};

// Each parser accepts versions 1 and 2 in IsSupported and refuses version 3 with kUnimplemented,
// both in IsSupported and in Parse; Parse also returns that operator's own message.
TEST(OperationParsersTest, OnlyVersionsOneAndTwo) {
  struct Case {
    const char* op;
    std::vector<std::vector<int>> inputs;
    std::vector<int> output;
    std::unique_ptr<TFLiteOperationParser> parser;
    const char* message;
  };
  // Each case's input count matches what its parser expects (one for the two matrix operators, two
  // for the transforms), so only the version decides the outcome.
  Case cases[] = {
      {"RoIToTransformMatrix", {{1, 4}}, {1, 4, 4},
       std::make_unique<RoIToTransformMatrixOperationParser>(),
       "ROI operation can be of version 1 or 2 only."},
      {"Landmarks2TransformMatrix", {{1, 6, 3}}, {1, 4, 4},
       std::make_unique<LandmarksToTransformMatrixOperationParser>(),
       "Landmarks To Transform Matrix operation can be of version 1 or 2 "
       "only."},
      {"TransformLandmarks", {{1, 6, 3}, {1, 4, 4}}, {1, 6, 3},
       std::make_unique<TransformLandmarksOperationParser>(),
       "Transform Landmarks operation can be of version 1 or 2 only."},
      {"TransformTensorBilinear", {{1, 8, 8, 3}, {1, 4, 4}}, {1, 4, 4, 3},
       std::make_unique<TransformTensorBilinearOperationParser>(),
       "Transform Tensor Bilinear operation can be of version 1 or 2 only."},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.op);
    // The model is loaded at version 2. The later versions are set on the model's copy only, so
    // the interpreter itself keeps version 2.
    OneNodeModel model(c.op, 2, c.inputs, c.output);
    EXPECT_TRUE(model.IsSupported(*c.parser).ok());
    model.registration()->version = 1;
    EXPECT_TRUE(model.IsSupported(*c.parser).ok());
    model.registration()->version = 3;
    EXPECT_EQ(model.IsSupported(*c.parser).code(),
              absl::StatusCode::kUnimplemented);
    // Version 3 falls to the parser's default case: kUnimplemented with the message held in
    // c.message.
    const util::Status parsed = model.Parse(*c.parser);
    EXPECT_EQ(parsed.code(), absl::StatusCode::kUnimplemented);
    EXPECT_EQ(parsed.message(), c.message);
  }
}

// A wrong runtime input count gives kInvalidArgument. Here that is two landmark inputs where the
// matrix parser takes one, and one input where the bilinear transform takes both the tensor and
// the matrix.
TEST(OperationParsersTest, RuntimeInputCounts) {
  LandmarksToTransformMatrixOperationParser landmarks_parser;
  OneNodeModel two_inputs("Landmarks2TransformMatrix", 2,
                          {{1, 6, 3}, {1, 6, 3}}, {1, 4, 4});
  EXPECT_EQ(two_inputs.IsSupported(landmarks_parser).code(),
            absl::StatusCode::kInvalidArgument);
  TransformTensorBilinearOperationParser tensor_parser;
  OneNodeModel one_input("TransformTensorBilinear", 2, {{1, 8, 8, 3}},
                         {1, 4, 4, 3});
  EXPECT_EQ(one_input.IsSupported(tensor_parser).code(),
            absl::StatusCode::kInvalidArgument);
}

// Version 1 takes its size from an "output_size" vector {height, width}, here {192, 256}. Version
// 2 takes it from separate "output_height" and "output_width" ints. Both record their version in
// the attributes.
TEST(OperationParsersTest, RoIMatrixFromEitherOptionsFormat) {
  RoIToTransformMatrixOperationParser parser;
  OneNodeModel v1("RoIToTransformMatrix", 1, {{1, 1, 1, 4}}, {1, 4, 4},
                  Options([](flexbuffers::Builder& b) {
                    const int size[] = {192, 256};
                    b.Vector("output_size", size, 2);
                  }));
  ASSERT_TRUE(v1.Parse(parser).ok());
  EXPECT_EQ(v1.parsed()->operation.type, "roi_to_transform_matrix");
  EXPECT_EQ(v1.InputShape(0), BHWC(1, 1, 1, 4));
  // The model declares (1, 4, 4), yet the node's output is BHWC(1, 1, 4, 4). Parse sets the shape
  // from what the options parser returns, not from the declared tensor.
  EXPECT_EQ(v1.OutputShape(), BHWC(1, 1, 4, 4));
  auto attributes = v1.attributes<RoIToTransformMatrixAttributes>();
  EXPECT_EQ(attributes.output_size.h, 192);
  EXPECT_EQ(attributes.output_size.w, 256);
  EXPECT_EQ(attributes.version, 1);

  OneNodeModel v2("RoIToTransformMatrix", 2, {{1, 4}}, {1, 4, 4},
                  Options([](flexbuffers::Builder& b) {
                    b.Int("output_height", 64);
                    b.Int("output_width", 48);
                  }));
  ASSERT_TRUE(v2.Parse(parser).ok());
  EXPECT_EQ(v2.OutputShape(), BHWC(1, 1, 4, 4));
  attributes = v2.attributes<RoIToTransformMatrixAttributes>();
  EXPECT_EQ(attributes.output_size.h, 64);
  EXPECT_EQ(attributes.output_size.w, 48);
  EXPECT_EQ(attributes.version, 2);
}

// Version 2 reads a flat index list, an output height and a scale. Version 1 reads a different
// option set into a different attribute type.
TEST(OperationParsersTest, LandmarksToMatrixKeepsItsVersionsRecord) {
  LandmarksToTransformMatrixOperationParser parser;
  OneNodeModel v2("Landmarks2TransformMatrix", 2, {{1, 6, 3}}, {1, 4, 4},
                  Options([](flexbuffers::Builder& b) {
                    const int subset[] = {0, 5, 2};
                    b.Vector("subset_idxs", subset, 3);
                    b.Int("output_height", 32);
                    b.Double("scale_x", 1.5);
                  }));
  ASSERT_TRUE(v2.Parse(parser).ok());
  EXPECT_EQ(v2.parsed()->operation.type, "landmarks_to_transform_matrix");
  EXPECT_EQ(v2.OutputShape(), BHWC(1, 1, 4, 4));
  const auto attributes = v2.attributes<LandmarksToTransformMatrixV2Attributes>();
  // Indices are paired in order: {0, 5, 2} gives (0, 5) and then (2, 2), with the odd last index
  // paired with itself.
  EXPECT_THAT(attributes.subset_idxs,
              ElementsAre(LandmarkIndexPair(0, 5), LandmarkIndexPair(2, 2)));
  EXPECT_EQ(attributes.output_height, 32);
  EXPECT_EQ(attributes.scale_x, 1.5f);
  // No "multiplier" option was given, so this is its default.
  EXPECT_EQ(attributes.multiplier, 1.0f);

  OneNodeModel v1("Landmarks2TransformMatrix", 1, {{1, 1, 1, 18}}, {1, 4, 4},
                  Options([](flexbuffers::Builder& b) {
                    b.Int("dimensions", 3);
                    b.Double("bbox_size_multiplier", 2.0);
                  }));
  ASSERT_TRUE(v1.Parse(parser).ok());
  EXPECT_EQ(v1.OutputShape(), BHWC(1, 1, 4, 4));
  // Version 1 stores LandmarksToTransformMatrixV1Attributes; asking v1 for the V2 type would
  // throw.
  const auto v1_attributes =
      v1.attributes<LandmarksToTransformMatrixV1Attributes>();
  EXPECT_EQ(v1_attributes.dimensions, 3);
  EXPECT_EQ(v1_attributes.bbox_size_multiplier, 2.0f);
}

TEST(OperationParsersTest, TransformLandmarksKeepsTheLandmarksShape) {
  TransformLandmarksOperationParser parser;
  // Version 2 takes the component count from the output, not the options.
  OneNodeModel v2("TransformLandmarks", 2, {{1, 5, 2}, {1, 4, 4}}, {1, 5, 2},
                  Options([](flexbuffers::Builder& b) {
                    b.Int("dimensions", 3);
                    b.Double("scale", 4.0);
                  }));
  ASSERT_TRUE(v2.Parse(parser).ok());
  EXPECT_EQ(v2.parsed()->operation.type, "transform_landmarks");
  // The matrix input, declared (1, 4, 4), is read as BHWC(1, 1, 4, 4).
  EXPECT_EQ(v2.InputShape(1), BHWC(1, 1, 4, 4));
  EXPECT_EQ(v2.OutputShape(), BHWC(1, 1, 5, 2));
  auto attributes = v2.attributes<TransformLandmarksAttributes>();
  // The declared output (1, 5, 2) becomes BHWC(1, 1, 5, 2), so its c of 2 wins over the option's
  // 3. The scale of 4.0 is ignored as well, leaving 1.0.
  EXPECT_EQ(attributes.dimensions, 2);
  EXPECT_EQ(attributes.scale, 1.0f);
  EXPECT_EQ(attributes.version, 2);

  // Version 1 reads the options over the defaults {3, 1.0}; the output
  // takes input 0's shape whatever the model declares.
  OneNodeModel v1("TransformLandmarks", 1, {{1, 2, 3, 6}, {1, 4, 4}},
                  {1, 1, 1, 1}, Options([](flexbuffers::Builder& b) {
                    b.Double("scale", 2.0);
                  }));
  ASSERT_TRUE(v1.Parse(parser).ok());
  EXPECT_EQ(v1.OutputShape(), BHWC(1, 2, 3, 6));
  attributes = v1.attributes<TransformLandmarksAttributes>();
  // dimensions keeps the default of 3, since the options give only a scale.
  EXPECT_EQ(attributes.dimensions, 3);
  EXPECT_EQ(attributes.scale, 2.0f);
  EXPECT_EQ(attributes.version, 1);
}

// Version 1 runs under the name "TransformTensor" with a mode string and an "output_size" vector.
// Version 2 runs under "TransformTensorBilinear" with "output_height" and "output_width". In both,
// the output's channel count comes from input 0.
TEST(OperationParsersTest, TransformTensorOutputFromOptionsAndChannels) {
  TransformTensorBilinearOperationParser parser;
  OneNodeModel v1("TransformTensor", 1, {{1, 100, 80, 3}, {1, 4, 4}},
                  {1, 64, 32, 3}, Options([](flexbuffers::Builder& b) {
                    b.String("mode", "bilinear");
                    const int size[] = {64, 32};
                    b.Vector("output_size", size, 2);
                  }));
  ASSERT_TRUE(v1.Parse(parser).ok());
  EXPECT_EQ(v1.parsed()->operation.type, "transform_tensor_bilinear");
  // (1, 64, 32, 3) is the size {64, 32} from the options over input 0's 3 channels.
  EXPECT_EQ(v1.OutputShape(), BHWC(1, 64, 32, 3));
  auto attributes = v1.attributes<TransformTensorBilinearAttributes>();
  EXPECT_EQ(attributes.output_size.h, 64);
  EXPECT_EQ(attributes.output_size.w, 32);
  // A version-1 node does not sample at pixel centres; the V2ToV1 rewrite is what sets this flag.
  EXPECT_FALSE(attributes.pixel_centers);
  EXPECT_EQ(attributes.version, 1);

  OneNodeModel v2("TransformTensorBilinear", 2, {{1, 100, 80, 5}, {1, 4, 4}},
                  {1, 16, 8, 5}, Options([](flexbuffers::Builder& b) {
                    b.String("mode", "nearest");
                    b.Int("output_height", 16);
                    b.Int("output_width", 8);
                  }));
  ASSERT_TRUE(v2.Parse(parser).ok());
  // Five input channels with height 16 and width 8 give (1, 16, 8, 5).
  EXPECT_EQ(v2.OutputShape(), BHWC(1, 16, 8, 5));
  attributes = v2.attributes<TransformTensorBilinearAttributes>();
  // Version 2 parses with pixel_centers already set.
  EXPECT_TRUE(attributes.pixel_centers);
  EXPECT_EQ(attributes.version, 2);

  // Only version 1 reads "mode", and it allows bilinear sampling alone.
  OneNodeModel nearest("TransformTensor", 1, {{1, 100, 80, 3}, {1, 4, 4}},
                       {1, 64, 32, 3}, Options([](flexbuffers::Builder& b) {
                         b.String("mode", "nearest");
                       }));
  // The version-1 options parser reports this refusal, and Parse passes it on unchanged through
  // RETURN_IF_ERROR.
  const util::Status refused = nearest.Parse(parser);
  EXPECT_EQ(refused.code(), absl::StatusCode::kUnimplemented);
  EXPECT_EQ(refused.message(),
            "TransformTensor operation supports only bilinear interpolation.");
}

// Option bytes that do not form a flexbuffer map make the version-2 options parser fail with
// kInvalidArgument, which Parse returns.
TEST(OperationParsersTest, OptionsThatAreNoMapAreRefused) {
  const std::vector<uint8_t> garbage = {0xff, 0x01, 0x02};
  RoIToTransformMatrixOperationParser parser;
  OneNodeModel model("RoIToTransformMatrix", 2, {{1, 4}}, {1, 4, 4}, garbage);
  EXPECT_EQ(model.Parse(parser).code(), absl::StatusCode::kInvalidArgument);
}

}  // namespace
}  // namespace parsers_test
}  // namespace gpu
}  // namespace tflite
