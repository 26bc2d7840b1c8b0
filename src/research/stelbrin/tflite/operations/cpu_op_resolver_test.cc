/*
 * Tests the resolver's lookup. It checks that builtins and each listed custom name and version
 * resolve, and that any unlisted version or name resolves to nothing, so a model using it fails to
 * load. It also checks that the placeholder operator builds and allocates but fails when invoked.
 * Some records are made once per process, so two resolvers are compared pointer by pointer.
 */
#include "research/stelbrin/tflite/operations/cpu_op_resolver.h"

#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "tflite/c/builtin_ops.h"
#include "tflite/interpreter.h"
#include "tflite/testing/loaded_model.h"
#include "tflite/testing/model_builder.h"

namespace research {
namespace stelbrin {
namespace {

using tflite::testing::LoadedModel;
using tflite::testing::ModelBuilder;

// x [1, 4] -> custom operator -> y [1, 4].
std::string CustomModel(const std::string& name, int version) {
  // Builds a one-node model in memory. Its only operator code is the custom name and version under
  // test, so loading it exercises the resolver's lookup.
  ModelBuilder b;
  const int x = b.AddTensor(tflite::TensorType::FLOAT32, {1, 4}, "x");
  const int y = b.AddTensor(tflite::TensorType::FLOAT32, {1, 4}, "y");
  b.AddOperator(b.AddCustomOperatorCode(name, version), {x}, {y});
  b.SetInputs({x});
  b.SetOutputs({y});
  return b.Build();
}

TEST(CpuOpResolverTest, CustomOperatorsResolveByExactNameAndVersion) {
  const CpuOpResolver resolver;
  // A second, independent resolver lets the test compare pointers and show that the records are
  // shared, not rebuilt per resolver.
  const CpuOpResolver another;
  // Builtins come from the base class, so ADD at version 1 must resolve even though the
  // constructor never adds it.
  EXPECT_NE(resolver.FindOp(tflite::BuiltinOperator::ADD, 1), nullptr);
  for (const auto& [name, version] :
       {std::pair<const char*, int>{"MaxPoolingWithArgmax2D", 1},
        {"MaxUnpooling2D", 1},
        {"Convolution2DTransposeBias", 1},
        {"RoIToTransformMatrix", 1},
        {"RoIToTransformMatrix", 2},
        {"TransformTensor", 1},
        {"TransformTensorBilinear", 2},
        {"TransformLandmarks", 1},
        {"TransformLandmarks", 2},
        {"Landmarks2TransformMatrix", 1},
        {"Landmarks2TransformMatrix", 2},
        {"AlignmentPointsToTransformMatrix", 1},
        {"KeepIfMax2D", 1}}) {
    const TfLiteRegistration* found = resolver.FindOp(name, version);
    ASSERT_NE(found, nullptr) << name << " " << version;
    // Every entry must be registered as a custom operator, report the exact version it was looked
    // up by, and carry the name that was asked for.
    EXPECT_EQ(found->builtin_code, kTfLiteBuiltinCustom) << name;
    EXPECT_EQ(found->version, version) << name;
    EXPECT_STREQ(found->custom_name, name);
    // Every resolver holds the records made once per process.
    const TfLiteRegistration* again = another.FindOp(name, version);
    // Equal prepare and external pointers across the two resolvers show that both point at the
    // same registration data.
    EXPECT_EQ(found->prepare, again->prepare) << name;
    EXPECT_EQ(found->registration_external, again->registration_external)
        << name;
  }
  // The two versions of an operator run different kernels.
  EXPECT_NE(resolver.FindOp("RoIToTransformMatrix", 1)->registration_external,
            resolver.FindOp("RoIToTransformMatrix", 2)->registration_external);
  // These pairs differ from registered ones only in version or in name. The lookup must return
  // null for each, and the model built from each must fail to produce an interpreter.
  for (const auto& [name, version] :
       {std::pair<const char*, int>{"AlignmentPointsToTransformMatrix", 2},
        {"RoIToTransformMatrix", 3},
        {"TransformTensorBilinear", 1},
        {"TransformTensor", 2}}) {
    EXPECT_EQ(resolver.FindOp(name, version), nullptr)
        << name << " " << version;
    // When an operator does not resolve, loading fails and no interpreter is produced.
    LoadedModel model(CustomModel(name, version), resolver);
    EXPECT_EQ(model.interpreter(), nullptr) << name << " " << version;
  }
}

// The placeholder resolves and loads. With null prepare the tensors still allocate, but with null
// invoke the run must fail.
TEST(CpuOpResolverTest, PlaceholderBuildsButCannotRun) {
  const CpuOpResolver resolver;
  const TfLiteRegistration* placeholder =
      resolver.FindOp("AlignmentPointsToTransformMatrix", 1);
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(placeholder->invoke, nullptr);
  EXPECT_EQ(placeholder->prepare, nullptr);
  EXPECT_EQ(placeholder->builtin_code, kTfLiteBuiltinCustom);
  EXPECT_EQ(placeholder->version, 1);
  // A second resolver holds the same callbacks (the record is made once).
  EXPECT_EQ(CpuOpResolver().FindOp("AlignmentPointsToTransformMatrix", 1)->init,
            placeholder->init);

  LoadedModel model(CustomModel("AlignmentPointsToTransformMatrix", 1),
                    resolver);
  tflite::Interpreter* interpreter = model.interpreter();
  ASSERT_NE(interpreter, nullptr) << model.reporter().Text();
  // Allocation succeeds because a null prepare callback is skipped rather than treated as an
  // error.
  ASSERT_EQ(interpreter->AllocateTensors(), kTfLiteOk);
  // Invoking fails because the node has no invoke callback. The error report then carries the "has
  // no kernel" text that the next check looks for.
  EXPECT_EQ(interpreter->Invoke(), kTfLiteError);
  EXPECT_NE(model.reporter().Text().find("has no kernel"), std::string::npos)
      << model.reporter().Text();
}

}  // namespace
}  // namespace stelbrin
}  // namespace research
