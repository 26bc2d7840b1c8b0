/*
 * Tests that the resolver stamps builtin code, name and version onto its own copies, finds
 * registrations only at the exact version, and that a copied or merged resolver keeps valid names
 * after the source is destroyed.
 */
#include "tflite/mutable_op_resolver.h"

#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "tflite/c/builtin_ops.h"
#include "tflite/schema/schema_generated.h"

namespace tflite {
namespace {

TfLiteStatus Invoke(TfLiteContext*, TfLiteNode*) { return kTfLiteOk; }

// Code 99, name "other" and version 7 differ from every key used below, so each check shows the
// value the resolver stamped and not the one passed in.
const TfLiteRegistration kKernel = {nullptr, nullptr, nullptr, Invoke,
                                    99,      "other", 7,       nullptr};

TEST(MutableOpResolverTest, StampsCodeNameAndVersionOnItsCopies) {
  MutableOpResolver resolver;
  // Registered only for versions 2 to 3, so the lookups at versions 1 and 4 must fail.
  resolver.AddBuiltin(BuiltinOperator::CONV_2D, &kKernel, 2, 3);
  EXPECT_EQ(resolver.FindOp(BuiltinOperator::CONV_2D, 1), nullptr);
  EXPECT_EQ(resolver.FindOp(BuiltinOperator::CONV_2D, 4), nullptr);
  const TfLiteRegistration* conv = resolver.FindOp(BuiltinOperator::CONV_2D, 3);
  ASSERT_NE(conv, nullptr);
  EXPECT_EQ(conv->builtin_code, kTfLiteBuiltinConv2d);
  EXPECT_EQ(conv->version, 3);
  EXPECT_EQ(conv->custom_name, nullptr);
  EXPECT_EQ(conv->invoke, Invoke);

  std::string name = "Custom";
  resolver.AddCustom(name.c_str(), &kKernel);
  // The caller's string changes after registration; the lookup by "Custom" still finding the right
  // name shows the resolver kept its own copy.
  name = "changed";
  const TfLiteRegistration* custom = resolver.FindOp("Custom", 1);
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(custom->builtin_code, kTfLiteBuiltinCustom);
  EXPECT_EQ(custom->version, 1);
  EXPECT_STREQ(custom->custom_name, "Custom");
  // The registration's own version 7 is ignored; only version 1 from the default argument was
  // added.
  EXPECT_EQ(resolver.FindOp("Custom", 7), nullptr);
  EXPECT_EQ(resolver.FindOp(nullptr, 1), nullptr);
}

TEST(MutableOpResolverTest, CopiesOwnTheirNames) {
  auto original = std::make_unique<MutableOpResolver>();
  original->AddCustom("A", &kKernel);
  MutableOpResolver copy(*original);
  MutableOpResolver merged;
  merged.AddAll(*original);
  // Destroying the source frees its key strings, so the names read below must point at the keys
  // held by copy and merged themselves.
  original.reset();
  EXPECT_STREQ(copy.FindOp("A", 1)->custom_name, "A");
  EXPECT_STREQ(merged.FindOp("A", 1)->custom_name, "A");
}

}  // namespace
}  // namespace tflite
