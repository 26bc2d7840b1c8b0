// The pre-filter, the halving, the 16.16 resampling and the centre-surround
// bits against direct restatements of their formulas.
#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vbf/BitImage.h"
#include "vision/zendrik_legacy/vbf/BitParam.h"
#include "vision/zendrik_legacy/vbf/TestImages.h"

namespace bit_image_test {
namespace {

// The bit of sample (x, y) by direct box sums over the zero-padded samples.
bool referenceBit(const std::vector<uint8>& samplesA, int32 widthA, int32 heightA, int32 xA,
                  int32 yA, int32 outerA, int32 innerA) {
  // Only samples inside the image are added, which matches the zero padding in build.
  auto boxSum = [&](int32 radiusA) {
    uint64_t sum = 0;
    for (int32 y = yA - radiusA; y <= yA + radiusA; ++y) {
      for (int32 x = xA - radiusA; x <= xA + radiusA; ++x) {
        if (x >= 0 && y >= 0 && x < widthA && y < heightA) sum += samplesA[y * widthA + x];
      }
    }
    return sum;
  };
  uint64_t outerSide = 2 * outerA + 1;
  uint64_t innerSide = 2 * innerA + 1;
  // The products are taken in uint64 over plain loops, which checks the 32-bit integral-row path
  // independently.
  return boxSum(innerA) * outerSide * outerSide > boxSum(outerA) * innerSide * innerSide;
}

class ImageRows : public vbf_SampleRows {
 public:
  ImageRows(const std::vector<uint8>& pixelsA, int32 widthA) : pixelsE(pixelsA), widthE(widthA) {}
  // Rows come straight from an unscaled image held by reference, so the vector must outlive the
  // object.
  const uint8* row(int32 jA) override { return pixelsE.data() + jA * widthE; }

 private:
  const std::vector<uint8>& pixelsE;
  int32 widthE;
};

TEST(VbfBitImageTest, PreFilterSmoothsLinesWithClampedSums) {
  struct Case {
    std::vector<uint8> in;
    std::vector<uint8> out;
  };
  const Case cases[] = {
      // A constant line stays (kernel sum 8).
      {{77, 77, 77, 77, 77, 77}, {77, 77, 77, 77, 77, 77}},
      // A single 255: 6 * 255 / 8 = 191, neighbours 510 / 8 = 63, two away
      // -255 clamped to 0; the ends repeat the nearest filtered sample.
      {{0, 0, 0, 0, 255, 0, 0, 0, 0}, {0, 0, 0, 63, 191, 63, 0, 0, 0}},
      // A single 0 in 255: 510 / 8 = 63, neighbours 1530 / 8 = 191, two away
      // 2295 / 8 = 286 clamped to 255.
      {{255, 255, 255, 255, 0, 255, 255, 255, 255}, {255, 255, 255, 191, 63, 191, 255, 255, 255}},
      // Exactly five samples: only the middle one is computed.
      {{0, 8, 16, 24, 32}, {16, 16, 16, 16, 16}},
  };
  for (const Case& c : cases) {
    std::vector<uint8> out(c.in.size());
    // There is one line, so the line step of 0 is never applied.
    vbf_imageFilter5X(c.in.data(), static_cast<int32>(c.in.size()), 1, 0, 1, out.data());
    EXPECT_EQ(out, c.out);
  }
  std::vector<uint8> shortLine(4, 9);
  // Four samples throw before anything is written, so passing the same buffer twice is harmless.
  EXPECT_THROW(vbf_imageFilter5X(shortLine.data(), 4, 1, 0, 1, shortLine.data()), ert_Error);
}

TEST(VbfBitImageTest, ImageFilterRunsRowsThenColumns) {
  const int32 width = 7, height = 6, stride = 9;
  // Stride 9 over width 7 leaves two bytes per row that the filter must not use; the peak sits at
  // (3, 3).
  std::vector<uint8> source(stride * height, 0);
  source[3 * stride + 3] = 255;
  std::vector<uint8> filtered(stride * height, 0);
  vbf_imageFilter5(source.data(), width, height, stride, filtered.data());
  // Rows give 63, 191, 63 around the peak (the line ends repeat 63); columns
  // then filter each column.
  auto rowsThenColumn = [](int32 valueA) {
    std::vector<uint8> column(6, 0), out(6);
    column[3] = static_cast<uint8>(valueA);
    vbf_imageFilter5X(column.data(), 6, 1, 0, 1, out.data());
    return out;
  };
  for (int32 x = 0; x < width; ++x) {
    // After the row pass, row 3 reads 63 63 63 191 63 63 63 and every other row is 0. Each column
    // therefore holds one value at row 3 for the column pass.
    int32 rowValue = x == 3 ? 191 : 63;
    std::vector<uint8> expected = rowsThenColumn(rowValue);
    for (int32 y = 0; y < height; ++y) EXPECT_EQ(filtered[y * stride + x], expected[y]) << x << "," << y;
  }
  // Width 4 is too narrow.
  EXPECT_THROW(vbf_imageFilter5(source.data(), 4, 6, stride, filtered.data()), ert_Error);
  // Stride 6 lies below width 7.
  EXPECT_THROW(vbf_imageFilter5(source.data(), 7, 6, 6, filtered.data()), ert_Error);
}

TEST(VbfBitImageTest, HalvingDropsTheOddColumnAndRow) {
  std::vector<uint8> pixels = {1, 2, 3, 4, 5,  //
                               5, 6, 7, 8, 9,  //
                               200, 200, 200, 200, 200};
  // 5 x 3 halves in place to 2 x 1, giving 4 and 6. The column 5, 9, 200 and the row of 200s are
  // never used.
  vbf_halve(pixels.data(), pixels.data(), 5, 5, 3);
  EXPECT_EQ(pixels[0], (1 + 2 + 5 + 6 + 2) >> 2);
  EXPECT_EQ(pixels[1], (3 + 4 + 7 + 8 + 2) >> 2);
}

TEST(VbfBitImageTest, ResamplingInterpolatesVerticallyThenAcrossAndTruncates) {
  // A horizontal ramp 10 x; scale 1.5: step 98304, sample i at x = 1.5 i.
  const int32 width = 8, height = 4;
  std::vector<uint8> pixels(width * height);
  for (int32 y = 0; y < height; ++y) {
    for (int32 x = 0; x < width; ++x) pixels[y * width + x] = static_cast<uint8>(10 * x + y);
  }
  std::vector<uint16> line(width);
  std::vector<uint8> row(5);
  // 98304 is 1.5 in 16.16. The last sample reads columns 6 and 7, inside width 8.
  vbf_ResampledRows rows(pixels.data(), width, 98304, 5, line.data(), row.data());
  // Row 0 (y = 0): samples at x = 0, 1.5, 3, 4.5, 6.
  const uint8* r0 = rows.row(0);
  EXPECT_EQ(std::vector<uint8>(r0, r0 + 5), (std::vector<uint8>{0, 15, 30, 45, 60}));
  // Row 1 (y = 1.5): each value is halfway between rows 1 and 2, i.e. +1.5,
  // then truncated: 10 x + 1.5 across x = 0, 1.5 -> 1, 16, 31, 46, 61.
  const uint8* r1 = rows.row(1);
  EXPECT_EQ(std::vector<uint8>(r1, r1 + 5), (std::vector<uint8>{1, 16, 31, 46, 61}));
  // Step 65536 reproduces the source.
  std::vector<uint8> same(7);
  // Step 65536 makes every weight 0, so each sample copies a pixel; 7 samples keep the partner
  // column 7 inside the image.
  vbf_ResampledRows identity(pixels.data(), width, 65536, 7, line.data(), same.data());
  const uint8* r2 = identity.row(2);
  for (int32 i = 0; i < 7; ++i) EXPECT_EQ(r2[i], pixels[2 * width + i]);
}

TEST(VbfBitImageTest, BitsEqualDirectBoxSumsForEveryRadiusPair) {
  const int32 width = 37, height = 45;
  std::vector<uint8> samples = vbf_randomImage(width, height, 7);
  // Smooth regions as well, where equal means must not set bits.
  for (int32 x = 0; x < 12; ++x) {
    for (int32 y = 0; y < 12; ++y) samples[y * width + x] = 90;
  }
  // Radius pairs include r = 0. The 31-row border pushes image rows across a word boundary.
  for (auto radii : {std::pair<int32, int32>{1, 0}, {2, 0}, {2, 1}, {3, 1}, {5, 2}}) {
    vbf_BitParam param(radii.first, radii.second);
    for (auto borders : {std::pair<int32, int32>{0, 0}, {6, 8}, {1, 31}}) {
      ImageRows rows(samples, width);
      vbf_BitImage bits;
      bits.build(rows, width, height, param, borders.first, borders.second);
      ASSERT_EQ(bits.width(), width + 2 * borders.first);
      ASSERT_EQ(bits.height(), height + 2 * borders.second);
      ASSERT_EQ(bits.wordRows(), (bits.height() + 31) / 32);
      // All wordRows * 32 rows are checked, so the rows below the image in the last word must read
      // 0.
      for (int32 row = 0; row < bits.wordRows() * 32; ++row) {
        for (int32 column = 0; column < bits.width(); ++column) {
          int32 x = column - borders.first;
          int32 y = row - borders.second;
          bool inside = x >= 0 && y >= 0 && x < width && y < height;
          bool expected = inside && referenceBit(samples, width, height, x, y, radii.first,
                                                 radii.second);
          ASSERT_EQ(bits.bit(column, row), expected)
              << "R " << radii.first << " r " << radii.second << " at " << column << "," << row;
        }
      }
    }
  }
}

TEST(VbfBitImageTest, UniformImageSetsBitsOnlyNearTheEdges) {
  const int32 width = 20, height = 16, outer = 2;
  // Inside, equal means leave bits 0. Near an edge the surround takes in zero padding: at (0, 5)
  // with R = 2 it sums 3000, and 200 * 25 > 3000 * 1 sets the bit.
  std::vector<uint8> samples(width * height, 200);
  ImageRows rows(samples, width);
  vbf_BitImage bits;
  bits.build(rows, width, height, vbf_BitParam(outer, 0), 0, 0);
  for (int32 y = 0; y < height; ++y) {
    for (int32 x = 0; x < width; ++x) {
      bool nearEdge = x < outer || y < outer || x >= width - outer || y >= height - outer;
      EXPECT_EQ(bits.bit(x, y), nearEdge) << x << "," << y;
    }
  }
}

TEST(VbfBitImageTest, BorderHeight31PutsTheFirstRowInBit31) {
  const int32 width = 8, height = 6;
  std::vector<uint8> samples(width * height, 0);
  samples[0 * width + 3] = 255;  // sets the bit of sample (3, 0)
  samples[1 * width + 5] = 255;  // and of sample (5, 1)
  ImageRows rows(samples, width);
  vbf_BitImage bits;
  // A border of 31 puts image row 0 at bit row 31 and row 1 at bit row 32, which is bit 0 of word
  // row 1.
  bits.build(rows, width, height, vbf_BitParam(1, 0), 0, 31);
  EXPECT_EQ(bits.word(3, 0), 1u << 31);
  EXPECT_EQ(bits.word(5, 1) & 1u, 1u);
  // Sample (5, 0) has the 255 only in its surround, so bit 31 of column 5 stays clear.
  EXPECT_EQ(bits.word(5, 0), 0u);
}

TEST(VbfBitImageTest, PatchWordsHoldTheRowsFromTheTopRowOn) {
  const int32 width = 11, height = 90;
  std::vector<uint8> samples = vbf_randomImage(width, height, 3);
  ImageRows rows(samples, width);
  vbf_BitImage bits;
  bits.build(rows, width, height, vbf_BitParam(1, 0), 2, 3);
  // 0xDEADBEEF marks any word that patchWords leaves unwritten.
  std::vector<uint32> patch(bits.width(), 0xDEADBEEF);
  // Height 96 with borders gives 3 word rows. The tops cover shift 0, shifts within word rows 0
  // and 1, the last word row with no word below (70, 95), and 96, which lies past the end.
  for (int32 top : {0, 1, 31, 32, 33, 63, 64, 70, 95, 96}) {
    bits.patchWords(top, 0, bits.width(), patch.data());
    for (int32 column = 0; column < bits.width(); ++column) {
      uint32 expected = 0;
      for (int32 b = 0; b < 32; ++b) {
        int32 row = top + b;
        if (row < bits.height() && bits.bit(column, row)) expected |= 1u << b;
      }
      EXPECT_EQ(patch[column], expected) << top << "," << column;
    }
  }
}

TEST(VbfBitImageTest, RadiiOutsideTheTestRangeAreRefused) {
  const char* function = "f";
  EXPECT_EQ(ebs_errorOf([&] { vbf_checkRadii(function, vbf_BitParam(1, 1)); }),
            "ert_Error f:\n outer radius <= inner radius");
  // Compared unsigned: a negative inner radius is "larger".
  EXPECT_EQ(ebs_errorOf([&] { vbf_checkRadii(function, vbf_BitParam(1, -1)); }),
            "ert_Error f:\n outer radius <= inner radius");
  // 255 D^2 d^2 < 2^32: D = 41, d = 39 fits (6.5e8 x 6.1...); D = 4103, d = 1
  // fits, D = 4105 does not.
  EXPECT_EQ(ebs_errorOf([&] { vbf_checkRadii(function, vbf_BitParam(2051, 0)); }), "no error");
  EXPECT_NE(ebs_errorOf([&] { vbf_checkRadii(function, vbf_BitParam(2052, 0)); }), "no error");
  // A negative outer radius is huge as an unsigned value, so it passes the first test and is
  // refused by the range check.
  EXPECT_NE(ebs_errorOf([&] { vbf_checkRadii(function, vbf_BitParam(-1, 0)); }), "no error");
  // D = 81 and d = 79: 255 * 6561 * 6241 exceeds 2^32.
  EXPECT_NE(ebs_errorOf([&] { vbf_checkRadii(function, vbf_BitParam(40, 39)); }), "no error");
  EXPECT_EQ(ebs_errorOf([&] { vbf_checkRadii(function, vbf_BitParam(20, 19)); }), "no error");
}

}  // namespace
}  // namespace bit_image_test
