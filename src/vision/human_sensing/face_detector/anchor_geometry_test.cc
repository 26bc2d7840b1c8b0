/*
 * Checks the anchor geometry against hand-computed values. It covers the built-in table and its
 * anchor count on a 320 x 320 input, and a serialise-and-parse round trip through a temporary
 * file. It also covers ceiling grid sizes up to the int limit, refusal of zero or unset strides
 * and of negative sizes, cell centres, flattened anchor sizes and variable tensor shapes. The
 * table-driven tests use SCOPED_TRACE so that a failure names its case.
 */
#include "vision/human_sensing/face_detector/anchor_geometry.h"

#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace human_sensing {
namespace {

using namespace std::string_literals;
using ::testing::HasSubstr;

TEST(BuiltinAnchorLayersTest, MatchesTheTable) {
  struct Layer {
    unsigned stride;
    std::vector<float> base_sizes;
    std::vector<float> aspect_ratios;
  };
  // 0.33333334f is the float nearest 1/3, so it equals the built-in ratio exactly and can be
  // compared with EXPECT_EQ.
  const std::vector<float> ratios = {1.0f, 2.0f, 0.5f, 3.0f, 0.33333334f, 1.0f};
  // The sixth base sizes are the geometric means sqrt(112 * 160), sqrt(160 * 208) and sqrt(208 *
  // 320). They are compared with EXPECT_FLOAT_EQ, so a few ulps of rounding still pass.
  const Layer expected[] = {
      {16, {32, 64, 64}, {1.0f, 2.0f, 0.5f}},
      {32, {112, 112, 112, 112, 112, 133.8656f}, ratios},
      {64, {160, 160, 160, 160, 160, 182.42807f}, ratios},
      {128, {208, 208, 208, 208, 208, 257.99225f}, ratios},
  };

  const AnchorLayers layers = BuiltinAnchorLayers();
  EXPECT_EQ(layers.variable_input_layer_size(), 0);
  ASSERT_EQ(layers.anchor_layer_size(), 4);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const AnchorLayer& layer = layers.anchor_layer(k);
    // The has_ checks tell a set stride from an unset one, which would read as 0. Offsets must
    // stay unset so that centres fall on multiples of the stride.
    EXPECT_TRUE(layer.has_stride_y());
    EXPECT_TRUE(layer.has_stride_x());
    EXPECT_EQ(layer.stride_y(), expected[k].stride);
    EXPECT_EQ(layer.stride_x(), expected[k].stride);
    EXPECT_FALSE(layer.has_offset_y());
    EXPECT_FALSE(layer.has_offset_x());
    ASSERT_EQ(layer.base_size_size(), static_cast<int>(expected[k].base_sizes.size()));
    ASSERT_EQ(layer.aspect_ratio_size(), layer.base_size_size());
    for (int i = 0; i < layer.base_size_size(); ++i) {
      EXPECT_FLOAT_EQ(layer.base_size(i), expected[k].base_sizes[i]);
      EXPECT_EQ(layer.aspect_ratio(i), expected[k].aspect_ratios[i]);
    }
  }

  // A 320 x 320 input: 20x20x3 + 10x10x6 + 5x5x6 + 3x3x6 anchors.
  int anchors = 0;
  for (const AnchorLayer& layer : layers.anchor_layer()) {
    const util::StatusOr<AnchorGrid> grid = GetAnchorGrid(layer, 320, 320);
    ASSERT_TRUE(grid.ok()) << grid.status();
    anchors += grid->rows * grid->columns * layer.base_size_size();
  }
  // The stride-128 layer has ceil(320 / 128) = 3 cells a side, not 2, so the total is 1200 + 600 +
  // 150 + 54 = 2004.
  EXPECT_EQ(anchors, 2004);
}

TEST(BuiltinAnchorLayersTest, FileRoundTrip) {
  const AnchorLayers layers = BuiltinAnchorLayers();
  const std::string path = ::testing::TempDir() + "/builtin_anchors.pb";
  {
    std::ofstream out(path, std::ios::binary);
    // The inner scope closes the stream, so the bytes are flushed before they are read back.
    ASSERT_TRUE(layers.SerializeToOstream(&out));
  }
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  // The first layer, written by hand: three sizes, three ratios, two strides.
  const std::string first_layer =
      "\x0A\x22"
      "\x0D\x00\x00\x00\x42\x0D\x00\x00\x80\x42\x0D\x00\x00\x80\x42"
      "\x15\x00\x00\x80\x3F\x15\x00\x00\x00\x40\x15\x00\x00\x00\x3F"
      "\x18\x10\x20\x10"s;
  // Pins the serialised bytes of the first layer, so any change to the message's wire form fails
  // here.
  EXPECT_EQ(bytes.substr(0, first_layer.size()), first_layer);

  AnchorLayers parsed;
  ASSERT_TRUE(parsed.ParseFromString(bytes));
  ASSERT_EQ(parsed.anchor_layer_size(), 4);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const AnchorLayer& read = parsed.anchor_layer(k);
    const AnchorLayer& written = layers.anchor_layer(k);
    EXPECT_EQ(read.stride_y(), written.stride_y());
    EXPECT_EQ(read.stride_x(), written.stride_x());
    EXPECT_FALSE(read.has_offset_x());
    EXPECT_THAT(read.base_size(), ::testing::ElementsAreArray(written.base_size()));
    EXPECT_THAT(read.aspect_ratio(), ::testing::ElementsAreArray(written.aspect_ratio()));
  }
  // Re-serialising the parsed message must reproduce the file byte for byte.
  EXPECT_EQ(parsed.SerializeAsString(), bytes);
}

TEST(AnchorGridTest, CeilingOfSizeOverStride) {
  struct Case {
    unsigned stride_y, stride_x;
    int height, width;
    int rows, columns;
  };
  // 241 rows over 16 round up to 16, and 321 columns over 8 round up to 41. A size below the
  // stride still gives one cell and size 0 gives none. 2147483647 over 2 gives 1073741824, which
  // needs the 64-bit sum in the ceiling.
  const Case cases[] = {
      {16, 16, 240, 320, 15, 20}, {16, 8, 241, 321, 16, 41}, {128, 128, 320, 320, 3, 3},
      {1, 1, 0, 0, 0, 0},         {7, 5, 1, 1, 1, 1},
      {1, 2, 2147483647, 2147483647, 2147483647, 1073741824},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.height << "x" << c.width);
    AnchorLayer layer;
    layer.set_stride_y(c.stride_y);
    layer.set_stride_x(c.stride_x);
    const util::StatusOr<AnchorGrid> grid = GetAnchorGrid(layer, c.height, c.width);
    ASSERT_TRUE(grid.ok()) << grid.status();
    EXPECT_EQ(grid->rows, c.rows);
    EXPECT_EQ(grid->columns, c.columns);
  }
}

TEST(AnchorGridTest, RefusesZeroStrideAndNegativeSize) {
  // A layer read from a file with a zero or missing stride.
  AnchorLayers from_file;
  // The layers are parsed from bytes rather than built with setters, so they look as they would
  // when read from an anchors file.
  ASSERT_TRUE(from_file.ParseFromString("\x0A\x04\x18\x00\x20\x08\x0A\x02\x18\x08"s));
  struct Case {
    const char* what;
    const AnchorLayer& layer;
    int height;
    const char* message;
  };
  AnchorLayer fine;
  fine.set_stride_y(8);
  fine.set_stride_x(8);
  // An unset stride reads as 0, so its message names stride_x 0.
  const Case cases[] = {
      {"stride_y 0", from_file.anchor_layer(0), 320, "stride_y 0"},
      {"stride_x unset", from_file.anchor_layer(1), 320, "stride_x 0"},
      {"negative height", fine, -1, "must not be negative"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const util::StatusOr<AnchorGrid> grid = GetAnchorGrid(c.layer, c.height, 320);
    ASSERT_FALSE(grid.ok());
    EXPECT_EQ(grid.status().code(), absl::StatusCode::kInvalidArgument);
    // The substrings follow CellCount's wording.
    EXPECT_THAT(std::string(grid.status().message()), HasSubstr(c.message));
  }
}

TEST(AnchorCentreTest, CellCornerPlusOffset) {
  AnchorLayer layer;
  layer.set_stride_y(16);
  layer.set_stride_x(8);
  layer.set_offset_y(4);
  layer.set_offset_x(2);
  // x = 3 * 8 + 2 = 26 and y = 2 * 16 + 4 = 36.
  AnchorCentre centre = GetAnchorCentre(layer, 2, 3);
  EXPECT_EQ(centre.x, 26.0f);
  EXPECT_EQ(centre.y, 36.0f);
  // The built-in layers set no offsets, so cell (0, 0) is centred at the origin.
  centre = GetAnchorCentre(BuiltinAnchorLayers().anchor_layer(3), 0, 0);
  EXPECT_EQ(centre.x, 0.0f);
  EXPECT_EQ(centre.y, 0.0f);
}

TEST(AnchorSizesTest, BuiltinLayers) {
  const util::StatusOr<std::vector<AnchorSize>> sizes = GetAnchorSizes(BuiltinAnchorLayers());
  ASSERT_TRUE(sizes.ok()) << sizes.status();
  // 3 anchors in the first layer and 6 in each of the other three.
  ASSERT_EQ(sizes->size(), 21u);
  // 32 at ratio 1; 64 * sqrt(2) by 64 / sqrt(2); 64 / sqrt(2) by 64 * sqrt(2).
  EXPECT_FLOAT_EQ((*sizes)[0].width, 32.0f);
  EXPECT_FLOAT_EQ((*sizes)[0].height, 32.0f);
  EXPECT_FLOAT_EQ((*sizes)[1].width, 90.50967f);
  EXPECT_FLOAT_EQ((*sizes)[1].height, 45.254834f);
  EXPECT_FLOAT_EQ((*sizes)[2].width, 45.254834f);
  EXPECT_FLOAT_EQ((*sizes)[2].height, 90.50967f);
  // Layer 1 starts at index 3: 112 at ratios 1, 2, 0.5, 3, 1/3, then the mean.
  EXPECT_FLOAT_EQ((*sizes)[6].width, 193.98969f);
  EXPECT_FLOAT_EQ((*sizes)[6].height, 64.663231f);
  // Index 6 is 112 * sqrt(3) by 112 / sqrt(3) at ratio 3, and index 7 swaps them for ratio 1/3.
  EXPECT_FLOAT_EQ((*sizes)[7].width, 64.663231f);
  EXPECT_FLOAT_EQ((*sizes)[7].height, 193.98969f);
  // Index 8 is layer 1's mean at ratio 1, so its width and height are both sqrt(112 * 160). Index
  // 20 is the last layer's mean, sqrt(208 * 320).
  EXPECT_FLOAT_EQ((*sizes)[8].width, 133.8656f);
  EXPECT_FLOAT_EQ((*sizes)[20].height, 257.99225f);
}

TEST(AnchorSizesTest, RefusesLayerWithFewerRatiosThanSizes) {
  AnchorLayers layers = BuiltinAnchorLayers();
  // Leaves layer 2 with five ratios against six base sizes.
  layers.mutable_anchor_layer(2)->mutable_aspect_ratio()->RemoveLast();
  const util::StatusOr<std::vector<AnchorSize>> sizes = GetAnchorSizes(layers);
  ASSERT_FALSE(sizes.ok());
  EXPECT_EQ(sizes.status().code(), absl::StatusCode::kInternal);
  // RET_CHECK failures are INTERNAL, and their message carries the text of the checked condition.
  EXPECT_THAT(std::string(sizes.status().message()),
              HasSubstr("layer.base_size_size() == layer.aspect_ratio_size()"));
}

TEST(VariableTensorShapeTest, ShapeAndErrors) {
  VariableInputLayer layer;
  layer.set_stride_y(2);
  layer.set_stride_x(4);
  util::StatusOr<std::array<int, 4>> shape = GetVariableTensorShape(layer, 241, 320, 8);
  ASSERT_TRUE(shape.ok()) << shape.status();
  // ceil(241 / 2) = 121 rows and 320 / 4 = 80 columns, with batch 1 and depth 8 around them.
  EXPECT_EQ(*shape, (std::array<int, 4>{1, 121, 80, 8}));

  // A cleared stride reads as 0 and must be refused.
  layer.clear_stride_x();
  shape = GetVariableTensorShape(layer, 240, 320, 8);
  ASSERT_FALSE(shape.ok());
  EXPECT_EQ(shape.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_THAT(std::string(shape.status().message()), HasSubstr("stride_x 0"));
}

}  // namespace
}  // namespace human_sensing
