// A program that links the image buffers and the pipelines as plain static
// libraries (no whole-archive option): a call that a pipeline refuses must
// come back as a failure, not end the process in the Halide runtime's
// default error handler. This file includes no pipeline header itself, so
// the handler can only come in through the buffers' own references.

#include <algorithm>
#include <cstdint>

#include "gtest/gtest.h"
#include "image/buffers/gray_buffer.h"

namespace ombrel_vision {
namespace image {
namespace {

TEST(PlainLinkTest, RefusedPipelineCallsReturnFailure) {
  uint8_t source_pixels[64] = {};
  uint8_t target_pixels[16];
  std::fill_n(target_pixels, 16, 7);
  // An empty crop (its last column before its first) reaches the pipeline,
  // which refuses the extent.
  GrayBuffer empty_crop(source_pixels, 8, 8);
  ASSERT_TRUE(empty_crop.Crop(4, 0, 3, 7));
  GrayBuffer target(target_pixels, 4, 4);
  EXPECT_FALSE(empty_crop.Resize(&target));
  // A destination of width 0 makes an infinite scale, which the pipeline
  // refuses.
  GrayBuffer source(source_pixels, 8, 8);
  GrayBuffer no_columns(target_pixels, 0, 4);
  EXPECT_FALSE(source.Resize(&no_columns));
  EXPECT_TRUE(std::all_of(target_pixels, target_pixels + 16, [](uint8_t v) { return v == 7; }));
}

}  // namespace
}  // namespace image
}  // namespace ombrel_vision
