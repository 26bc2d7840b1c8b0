/*
 * Checks how WImageDataUtil::TryAllocate fills or refits a WImageRecord through a pointer to its
 * pointer, and how the WImageBuffer wrappers read shape, row step and data back from that record.
 * The cases cover zero-sized images, reuse of a larger block, refused requests that change
 * nothing, the row-step limit, bytes per value by depth, repeated release, and Allocate stopping
 * the process on refusal.
 */
#include "image/wimage/wimage.h"

#include <cstring>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

// A request beyond memory must come back as a failed allocation, also under
// AddressSanitizer, which otherwise reports such requests as errors.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}

namespace {

TEST(WImageDataUtilTest, EmptyImageHasDistinctBlock) {
  WImageBufferC<unsigned char, 3> image;
  EXPECT_TRUE(image.IsNull());
  ASSERT_TRUE(image.TryAllocate(0, 0));
  EXPECT_FALSE(image.IsNull());
  EXPECT_NE(image.ImageData(), nullptr);
  EXPECT_EQ(image.Width(), 0);
  EXPECT_EQ(image.Height(), 0);
  EXPECT_EQ((*image.mutable_record())->capacity, 0);
}

TEST(WImageDataUtilTest, ShrinkingKeepsBlockAndGrowingReplacesIt) {
  WImageBufferC<unsigned char, 3> image;
  ASSERT_TRUE(image.TryAllocate(100, 100));
  unsigned char* block = image.ImageData();
  EXPECT_EQ(image.RowStep(), 300);
  // Three 8-bit channels give 100 * 3 = 300 bytes per row, and 300 * 100 rows give a capacity of
  // 30000.
  EXPECT_EQ((*image.mutable_record())->capacity, 30000);

  WImageRecord** record = image.mutable_record();
  ASSERT_TRUE(WImageDataUtil::TryAllocate(10, 10, 1, 8, record));
  // 10 x 10 x 1 needs 100 bytes, within the 30000 held, so the block and its capacity stay while
  // shape and row step follow the request.
  EXPECT_EQ(image.ImageData(), block);
  EXPECT_EQ((*record)->capacity, 30000);
  EXPECT_EQ(image.RowStep(), 10);
  EXPECT_EQ(image.Channels(), 1);

  ASSERT_TRUE(WImageDataUtil::TryAllocate(200, 100, 3, 8, record));
  // 600 bytes per row times 100 rows is 60000, above the 30000 held, so a new block of exactly
  // that capacity is taken.
  EXPECT_EQ((*record)->capacity, 60000);
  EXPECT_EQ(image.RowStep(), 600);
  EXPECT_EQ(image.Row(7), image.ImageData() + 7 * 600);
}

TEST(WImageDataUtilTest, RefusedRequestLeavesImageAsItWas) {
  WImageBufferC<unsigned char, 1> image;
  ASSERT_TRUE(image.TryAllocate(4, 3));
  std::memset(image.ImageData(), 7, 12);
  unsigned char* block = image.ImageData();
  WImageRecord** record = image.mutable_record();

  struct Request {
    int width, height, channels, depth;
  };
  // Negative sizes, a row past the row-step limit even with no rows, and a request the allocator
  // cannot meet must all fail the same way.
  const Request refused[] = {
      {-1, 3, 1, 8},
      {4, -1, 1, 8},
      {4, 3, -1, 8},
      {2147483647, 0, 1, 8},       // a row of 2^31 - 1 bytes
      {1 << 30, 1 << 30, 1, 8},    // 2^60 bytes: beyond memory
  };
  for (const Request& r : refused) {
    SCOPED_TRACE(testing::Message() << r.width << " x " << r.height);
    EXPECT_FALSE(WImageDataUtil::TryAllocate(r.width, r.height, r.channels,
                                             r.depth, record));
    EXPECT_EQ(image.Width(), 4);
    EXPECT_EQ(image.Height(), 3);
    EXPECT_EQ(image.RowStep(), 4);
    EXPECT_EQ(image.ImageData(), block);
    // The last of the 12 filled bytes still reads 7, so the contents are untouched as well as the
    // block.
    EXPECT_EQ(image.ImageData()[11], 7);
  }

  // Nothing is created either.
  WImageRecord* none = nullptr;
  EXPECT_FALSE(WImageDataUtil::TryAllocate(-1, 1, 1, 8, &none));
  EXPECT_FALSE(WImageDataUtil::TryAllocate(1 << 30, 1 << 30, 1, 8, &none));
  EXPECT_EQ(none, nullptr);
}

TEST(WImageDataUtilTest, RowStepLimit) {
  WImageRecord* record = nullptr;
  // 2,147,483,646 bytes per row is the largest accepted (no rows here).
  EXPECT_TRUE(WImageDataUtil::TryAllocate(1073741823, 0, 2, 8, &record));
  // 1073741823 * 2 = 2147483646 is accepted; 1073741824 * 2 reaches 2^31 and 715827883 * 3 =
  // 2147483649, so both are refused.
  EXPECT_EQ(record->rowStep, 2147483646);
  EXPECT_FALSE(WImageDataUtil::TryAllocate(1073741824, 0, 2, 8, &record));
  EXPECT_FALSE(WImageDataUtil::TryAllocate(715827883, 0, 3, 8, &record));
  WImageDataUtil::Release(&record);
  EXPECT_EQ(record, nullptr);
}

TEST(WImageDataUtilTest, RowStepCountsBytesPerValue) {
  WImageBufferC<unsigned short, 4> image;
  ASSERT_TRUE(image.TryAllocate(3, 2));
  EXPECT_EQ(image.RowStep(), 24);
  // Row step is width * channels * bytes per value: 3 * 4 * 2 = 24 for 16-bit values, and 5 * 3 *
  // 4 = 60 for floats below.
  EXPECT_EQ(image.Depth(), 16);

  WImageBuffer<float> floats;
  ASSERT_TRUE(floats.TryAllocate(5, 2, 3));
  EXPECT_EQ(floats.RowStep(), 60);
  EXPECT_EQ(floats.Channels(), 3);
  // Depth 12 counts as one byte per value.
  WImageRecord* record = nullptr;
  ASSERT_TRUE(WImageDataUtil::TryAllocate(5, 1, 1, 12, &record));
  EXPECT_EQ(record->rowStep, 5);
  WImageDataUtil::Release(&record);
}

TEST(WImageDataUtilTest, ReleaseTwiceAndDestroyUnallocated) {
  WImageBufferC<float, 1> image;
  image.ReleaseImage();
  image.Allocate(2, 2);
  image.ReleaseImage();
  EXPECT_TRUE(image.IsNull());
  image.ReleaseImage();
  WImageBuffer<double> never_allocated;
}

TEST(WImageDataUtilDeathTest, AllocateStopsOnRefusal) {
  WImageBufferC<unsigned char, 3> image;
  // Allocate checks the result of TryAllocate, so the death message is that check's expression
  // text.
  EXPECT_DEATH(image.Allocate(-1, 1),
               "TryAllocate<Allocator>\\(width, height, nchannels, depth, "
               "image_ptr\\)");
}

}  // namespace
