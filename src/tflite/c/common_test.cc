/*
 * Checks the TfLiteIntArray helpers and the type tables of the C interface. It covers creating,
 * copying, comparing element by element and freeing arrays, and what they do with a negative size,
 * a null source, an empty array and null arguments. It also checks the byte sizes and names that
 * TfLiteTypeGetSize and TfLiteTypeGetName give for known types and for a value outside the enum.
 */
#include "tflite/c/common.h"

#include "gtest/gtest.h"

namespace {

TEST(IntArrayTest, CreateCopyCompareAndFree) {
  TfLiteIntArray* a = TfLiteIntArrayCreate(3);
  ASSERT_NE(a, nullptr);
  a->data[0] = 1;
  a->data[1] = 2;
  a->data[2] = 3;
  TfLiteIntArray* b = TfLiteIntArrayCopy(a);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->size, 3);
  EXPECT_TRUE(TfLiteIntArrayEqual(a, b));
  const int same[] = {1, 2, 3};
  const int other[] = {1, 2, 4};
  EXPECT_TRUE(TfLiteIntArrayEqualsArray(a, 3, same));
  EXPECT_FALSE(TfLiteIntArrayEqualsArray(a, 3, other));
  // Matching leading elements are not enough: comparing 3 elements against a size of 2 gives
  // unequal.
  EXPECT_FALSE(TfLiteIntArrayEqualsArray(a, 2, same));
  // Changing one element of the copy leaves `a` as it was, which shows that the copy has its own
  // storage.
  b->data[2] = 4;
  EXPECT_FALSE(TfLiteIntArrayEqual(a, b));
  TfLiteIntArrayFree(a);
  TfLiteIntArrayFree(b);
}

TEST(IntArrayTest, EdgeCases) {
  EXPECT_EQ(TfLiteIntArrayCreate(-1), nullptr);
  EXPECT_EQ(TfLiteIntArrayCopy(nullptr), nullptr);
  TfLiteIntArray* empty = TfLiteIntArrayCreate(0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->size, 0);
  EXPECT_TRUE(TfLiteIntArrayEqual(nullptr, nullptr));
  // An empty array and null are different, though neither holds any element.
  EXPECT_FALSE(TfLiteIntArrayEqual(empty, nullptr));
  TfLiteIntArrayFree(empty);
  TfLiteIntArrayFree(nullptr);
}

TEST(TypeTest, SizesAndNames) {
  EXPECT_EQ(TfLiteTypeGetSize(kTfLiteFloat32), 4u);
  EXPECT_EQ(TfLiteTypeGetSize(kTfLiteInt8), 1u);
  EXPECT_EQ(TfLiteTypeGetSize(kTfLiteInt64), 8u);
  EXPECT_EQ(TfLiteTypeGetSize(kTfLiteString), 0u);
  EXPECT_STREQ(TfLiteTypeGetName(kTfLiteFloat32), "FLOAT32");
  // 99 is not a TfLiteType value, so the fallback name is returned.
  EXPECT_STREQ(TfLiteTypeGetName(static_cast<TfLiteType>(99)), "Unknown type");
}

}  // namespace
