// The separable convolution of float images.
#include <cstdlib>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/Sep2DConvolution.h"

namespace sep2d_test {

using ::testing::HasSubstr;

// eim_init runs once for the suite, before any test uses class ids, class names or eim_create.
class Sep2DConvolutionTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { eim_init(); }
};

ets_FloatVec kernelOf(std::vector<float> valuesA) {
  ets_FloatVec kernel;
  kernel.size(static_cast<int32>(valuesA.size()), false);
  for (size_t i = 0; i < valuesA.size(); ++i) kernel[static_cast<int32>(i)] = valuesA[i];
  return kernel;
}

// Fills in row-major order; valuesA must hold at least widthA * heightA values.
eim_FloatImage imageOf(int32 widthA, int32 heightA, std::vector<float> valuesA) {
  eim_FloatImage image;
  image.size(widthA, heightA);
  for (int32 i = 0; i < image.size(); ++i) image.pixels()[i] = valuesA[static_cast<size_t>(i)];
  return image;
}

std::vector<float> pixelsOf(const eim_FloatImage& imageA) {
  return std::vector<float>(imageA.pixels(), imageA.pixels() + imageA.size());
}

TEST_F(Sep2DConvolutionTest, FiltersRowsThenColumnsWithZeroPadding) {
  eim_Sep2DConvolution conv;
  conv.xKernel(kernelOf({1, 2, 1}));
  conv.yKernel(kernelOf({1}));
  eim_FloatImage out;
  // Traced: [0,10,0] with kernel [1,2,1] gives 10*1 = 10 at the left, since the term outside the
  // row is dropped, 10*2 = 20 in the middle and 10 at the right. The one-tap y kernel leaves these
  // unchanged.
  conv.process(imageOf(3, 1, {0, 10, 0}), out);
  EXPECT_THAT(pixelsOf(out), testing::ElementsAre(10.0f, 20.0f, 10.0f));

  conv.xKernel(kernelOf({1}));
  conv.process(imageOf(2, 2, {1, 2, 3, 4}), out);
  EXPECT_THAT(pixelsOf(out), testing::ElementsAre(1.0f, 2.0f, 3.0f, 4.0f));

  // Narrower than the kernel: zeros of the input's size.
  conv.xKernel(kernelOf({1, 1, 1, 1, 1}));
  // A width of 4 is shorter than the 5-tap kernel, so the row pass yields zeros.
  conv.process(imageOf(4, 1, {1, 2, 3, 4}), out);
  EXPECT_THAT(pixelsOf(out), testing::ElementsAre(0.0f, 0.0f, 0.0f, 0.0f));

  // Random images and kernels beside a plain zero-padded correlation.
  srand(7);
  // Values from -10.00 to 10.00 in steps of 0.01.
  auto random = [] { return static_cast<float>(rand() % 2001 - 1000) / 100.0f; };
  // Sizes include a 9-tap x kernel on a width of 13 and a 7-tap y kernel on a height of 9, so
  // border and interior both occur.
  for (int32 kx : {3, 5, 7, 9}) {
    for (int32 ky : {1, 3, 7}) {
      const int32 w = 13, h = 9;
      std::vector<float> xk(kx), yk(ky), pixels(w * h);
      for (float& v : xk) v = random();
      for (float& v : yk) v = random();
      for (float& v : pixels) v = random();
      conv.xKernel(kernelOf(xk));
      conv.yKernel(kernelOf(yk));
      conv.process(imageOf(w, h, pixels), out);
      auto at = [&](int32 x, int32 y) {
        return x < 0 || y < 0 || x >= w || y >= h ? 0.0 : static_cast<double>(pixels[y * w + x]);
      };
      for (int32 y = 0; y < h; ++y) {
        for (int32 x = 0; x < w; ++x) {
          double sum = 0.0;
          for (int32 j = 0; j < ky; ++j) {
            for (int32 i = 0; i < kx; ++i) {
              // The reference is a direct two-dimensional correlation in double precision, centred
              // at kx/2 and ky/2, with zeros outside the image.
              sum += at(x - kx / 2 + i, y - ky / 2 + j) * xk[i] * yk[j];
            }
          }
          // The tolerance grows with the size of the sum to absorb single-precision rounding.
          EXPECT_NEAR(out.pixels()[y * w + x], sum, 1e-3 * (1.0 + std::abs(sum)))
              << kx << "x" << ky << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST_F(Sep2DConvolutionTest, RefusesIllegalKernelsAndImageClasses) {
  eim_Sep2DConvolution conv;
  eim_FloatImage in = imageOf(3, 1, {1, 2, 3}), out;
  // Default kernels are empty: the filter refuses them instead of reading
  // outside them.
  EXPECT_EQ(ebs_errorOf([&] { conv.process(in, out); }),
            "ert_Error eim_Sep2DConvolution::xKernel( const ets_FloatVec& ): illegal kernel "
            "size.\n");
  conv.xKernel(kernelOf({1, 2, 1}));
  // An even length and length 0 are both refused by each setter.
  for (int32 length : {4, 0}) {
    EXPECT_EQ(ebs_errorOf([&] { conv.xKernel(kernelOf(std::vector<float>(length, 1.0f))); }),
              "ert_Error eim_Sep2DConvolution::xKernel( const ets_FloatVec& ): illegal kernel "
              "size.\n");
    EXPECT_THAT(ebs_errorOf([&] { conv.yKernel(kernelOf(std::vector<float>(length, 1.0f))); }),
                HasSubstr("eim_Sep2DConvolution::yKernel( const ets_FloatVec& ): illegal kernel"));
  }
  // The refused settings left the 3-tap x kernel in place.
  EXPECT_EQ(conv.xKernel().size(), 3);
  // The y kernel is still empty, so the filter now reports it.
  EXPECT_THAT(ebs_errorOf([&] { conv.process(in, out); }), HasSubstr("yKernel"));

  conv.yKernel(kernelOf({1}));
  eim_ByteImage bytes;
  EXPECT_EQ(ebs_errorOf([&] { conv.process(bytes, out); }),
            "ert_Error void eim_Sep2DConvolution::process( const eim_Image& inImageA, eim_Image& "
            "outImageA ) const:inImageA (eim_ByteImage) must be eim_FloatImage\n");
  EXPECT_THAT(ebs_errorOf([&] { conv.process(in, bytes); }),
              HasSubstr(":outImageA (eim_ByteImage) must be eim_FloatImage\n"));
  // The byte image stays empty because the class checks come before any pixel write.
  EXPECT_EQ(bytes.size(), 0);
  EXPECT_TRUE(conv.supports(in.pid(), out.pid()));
  EXPECT_FALSE(conv.supports(in.pid(), bytes.pid()));
  EXPECT_THAT(ebs_errorOf([&] { (void)(conv == conv); }),
              HasSubstr("eim_Sep2DConvolution::operator==( const ebs_Object& objectA ) const"));
}

TEST_F(Sep2DConvolutionTest, RecordCarriesBothKernelsAndRefusesIllegalOnes) {
  eim_Sep2DConvolution conv;
  conv.xKernel(kernelOf({1, 2, 1}));
  conv.yKernel(kernelOf({0.5f}));
  ets_FloatVec x = kernelOf({1, 2, 1}), y = kernelOf({0.5f});
  // The binary record is the class header followed by the two kernel records, x first.
  EXPECT_EQ(ebs_recordOf(conv, esm_IO_BINARY),
            ebs_binaryHeader(0x401D) + ebs_recordOf(x, esm_IO_BINARY) +
                ebs_recordOf(y, esm_IO_BINARY));
  const std::string text = ebs_recordOf(conv, esm_IO_ASCII);
  EXPECT_THAT(text, HasSubstr("eim_Sep2DConvolution 1.00 "
                              "x kernel = " + ebs_recordOf(x, esm_IO_ASCII) + "\ny kernel = " +
                              ebs_recordOf(y, esm_IO_ASCII) + "\n"));
  ebs_ObjectPtr back = ebs_expectRoundTrip(conv);
  const eim_Sep2DConvolution& read = dynamic_cast<const eim_Sep2DConvolution&>(*back);
  EXPECT_EQ(read.xKernel().size(), 3);
  EXPECT_EQ(read.yKernel()[0], 0.5f);

  // Each entry gives the record text to replace, its replacement and the expected error:
  // even-length x and y kernels, a wrong label and a higher version.
  ebs_expectEditsRefused(conv, {{"size = 3 ( 1, 2, 1 )", "size = 4 ( 1, 2, 1, 0 )", "xKernel( const ets_FloatVec& ): illegal"},
                                {"size = 1 ( 0.5 )", "size = 2 ( 0.5, 1 )", "yKernel( const ets_FloatVec& ): illegal"},
                                {"x kernel", "z kernel", "expected 'x kernel ='"},
                                {"1.00", "1.01", "higher version number"}});

  // A copy and an assignment through the ebs_Object interface both reproduce the original's
  // record.
  eim_Sep2DConvolution copy(conv), assigned;
  static_cast<ebs_Object&>(assigned) = conv;
  EXPECT_EQ(ebs_recordOf(copy, esm_IO_BINARY), ebs_recordOf(conv, esm_IO_BINARY));
  EXPECT_EQ(ebs_recordOf(assigned, esm_IO_BINARY), ebs_recordOf(conv, esm_IO_BINARY));
  assigned.free();
  EXPECT_EQ(assigned.xKernel().size(), 0);
  ebs_ObjectPtr made;
  // Creating by class id yields an object that reports the same id.
  made.adopt(eim_create(0x401D));
  EXPECT_EQ(made->pid().id(), 0x401Du);
}

}  // namespace sep2d_test
