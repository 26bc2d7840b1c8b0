// The 2-D FFT, frequency kernels and the frequency-domain Gabor transform.
#include "vision/zendrik_legacy/egc/FrqTrafo.h"

#include <cmath>
#include <complex>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egc/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/AbsPhaseImage.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/IntegerImage.h"

namespace frq_trafo_test {
namespace {

using ::testing::HasSubstr;

// Runs egc_init() once before the first test of the suite.
class FrqTrafoTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { egc_init(); }
};

// A deterministic pseudo-random complex n x n image.
eim_ComplexImage noiseImage(int32 nA) {
  eim_ComplexImage image(nA, nA, true);
  uint32 state = 12345;
  // Each call advances a 32-bit linear congruential state, wrapping as unsigned arithmetic does,
  // and maps bits 8 to 23 to v / 65536 - 0.5, a float in [-0.5, 0.5). The fixed seed makes equal
  // sizes give equal images.
  auto next = [&state]() {
    state = state * 1103515245u + 12345u;
    return static_cast<float>((state >> 8) & 0xFFFF) / 65536.0f - 0.5f;
  };
  for (int32 i = 0; i < nA * nA; ++i) {
    // The real part is drawn in its own statement because the order in which constructor arguments
    // are evaluated is unspecified; this way the real part always takes the first draw and the
    // imaginary part the second.
    const float re = next();
    image.pixels()[i] = ebs_Complex(re, next());
  }
  return image;
}

TEST_F(FrqTrafoTest, WidthAcceptsPowersOfTwoAndRefusesTheRest) {
  egc_FFT2D fft;
  // Refusals are matched by substrings of the library's error text, so rewording a message there
  // breaks these expectations.
  EXPECT_THAT(ebs_errorOf([&] { fft.width(12); }), HasSubstr("width is not a power of 2 : 12"));
  EXPECT_THAT(ebs_errorOf([&] { fft.width(0); }), HasSubstr("width : widthA < 1"));
  EXPECT_THAT(ebs_errorOf([&] { fft.width(-4); }), HasSubstr("widthA < 1"));
  fft.width(6);
  EXPECT_EQ(fft.width(), 6);
  // The transform itself refuses an image narrower than 8 and, further down, one that is not
  // square.
  eim_ComplexImage six(6, 6, true);
  eim_ComplexImage out;
  EXPECT_THAT(ebs_errorOf([&] { fft.transformFwd(six, out); }),
              HasSubstr("transformXXX : image width < 8: not implemented"));
  eim_ComplexImage wide(16, 8, true);
  EXPECT_THAT(ebs_errorOf([&] { fft.transformFwd(wide, out); }),
              HasSubstr("( inImageA.width() = 16 ) != ( inImageA.height() = 8 )"));
  // Unlike egc_FrqTrafo further down, egc_FFT2D refuses copy construction.
  EXPECT_THAT(ebs_errorOf([&] { egc_FFT2D copy(fft); }), HasSubstr("not implemented"));
  ebs_ComplexArr values(8);
  // Width 8 matches the array's 8 entries, and the same pointer is passed as both input and
  // output.
  fft.width(8);
  EXPECT_THAT(ebs_errorOf([&] { fft.trafo1d(values.arrPtr(), values.arrPtr(), 1, 1); }),
              HasSubstr("does not support in-place transforms"));
}

// The reference is a direct DFT in double with centred frequencies: row r and column c stand for r
// - n/2 and c - n/2, so zero frequency lies at (n/2, n/2). The sum is divided by n^2, so for n = 8
// the pixel (4, 4) must hold the mean of the 64 inputs.
TEST_F(FrqTrafoTest, ForwardTransformMatchesTheCentredDft) {
  for (int32 n : {8, 16}) {
    const eim_ComplexImage image = noiseImage(n);
    egc_FFT2D fft;
    eim_ComplexImage spectrum;
    fft.transformFwd(image, spectrum);
    ASSERT_EQ(spectrum.width(), n);
    for (int32 r = 0; r < n; ++r) {
      for (int32 c = 0; c < n; ++c) {
        std::complex<double> sum = 0;
        for (int32 y = 0; y < n; ++y) {
          for (int32 x = 0; x < n; ++x) {
            const ebs_Complex& v = image.pixels()[y * n + x];
            const double angle = -2 * M_PI * ((r - n / 2) * y + (c - n / 2) * x) / n;
            sum += std::complex<double>(v.reE, v.imE) * std::polar(1.0, angle);
          }
        }
        sum /= static_cast<double>(n) * n;
        const ebs_Complex& got = spectrum.pixels()[r * n + c];
        EXPECT_NEAR(got.reE, sum.real(), 1e-6) << n << ": " << r << ", " << c;
        EXPECT_NEAR(got.imE, sum.imag(), 1e-6) << n << ": " << r << ", " << c;
      }
    }
  }
}

// The forward transform carries the 1/n^2 factor, so an identity round trip shows the backward
// transform adds no scaling of its own; 1e-5 allows for float error over 32 x 32 pixels.
TEST_F(FrqTrafoTest, BackwardUndoesForward) {
  const eim_ComplexImage image = noiseImage(32);
  egc_FFT2D fft;
  eim_ComplexImage spectrum;
  eim_ComplexImage back;
  fft.transformFwd(image, spectrum);
  fft.transformBwd(spectrum, back);
  for (int32 i = 0; i < 32 * 32; ++i) {
    EXPECT_NEAR(back.pixels()[i].reE, image.pixels()[i].reE, 1e-5);
    EXPECT_NEAR(back.pixels()[i].imE, image.pixels()[i].imE, 1e-5);
  }
  // In place on one complex image.
  eim_ComplexImage same = image;
  // The image-level transforms accept one image as both source and destination, which trafo1d
  // refuses.
  fft.transformFwd(same, same);
  fft.transformBwd(same, same);
  EXPECT_NEAR(same.pixels()[77].reE, image.pixels()[77].reE, 1e-5);
}

// A constant of 200 has only a zero-frequency term: 256 x 200 / 256 = 200 at the centre (8, 8),
// and 0 with no imaginary part everywhere else.
TEST_F(FrqTrafoTest, ConstantImageGoesToTheCentre) {
  eim_ByteImage image(16, 16, true);
  for (int32 i = 0; i < 256; ++i) image.pixels()[i] = 200;
  egc_FFT2D fft;
  eim_ComplexImage spectrum;
  fft.transformFwd(image, spectrum);
  for (int32 r = 0; r < 16; ++r) {
    for (int32 c = 0; c < 16; ++c) {
      const ebs_Complex& v = spectrum.pixels()[r * 16 + c];
      EXPECT_NEAR(v.reE, r == 8 && c == 8 ? 200.0f : 0.0f, 1e-3) << r << ", " << c;
      EXPECT_NEAR(v.imE, 0.0f, 1e-3);
    }
  }
  eim_ByteImage magnitude;
  // A byte destination receives magnitudes, so the centre reads 200 and the corner 0.
  fft.transformFwd(image, magnitude);
  EXPECT_EQ(magnitude.pixels()[8 * 16 + 8], 200);
  EXPECT_EQ(magnitude.pixels()[0], 0);
}

TEST_F(FrqTrafoTest, ByteOutputClampsLargeMagnitudes) {
  // The backward transform of a centre value of 1000 is 1000 everywhere.
  eim_ComplexImage spectrum(8, 8, true);
  // Every pixel is first set to ebs_Complex(), so the centre value is the only term the backward
  // sum sees.
  for (int32 i = 0; i < 64; ++i) spectrum.pixels()[i] = ebs_Complex();
  spectrum.pixels()[4 * 8 + 4] = ebs_Complex(1000, 0);
  egc_FFT2D fft;
  eim_ByteImage out;
  fft.transformBwd(spectrum, out);
  // 1000 exceeds the byte range, so the first and the last pixel both read 255.
  EXPECT_EQ(out.pixels()[0], 255);
  EXPECT_EQ(out.pixels()[63], 255);
}

TEST_F(FrqTrafoTest, OtherImageTypesAreRefusedBeforeTheOutputChanges) {
  eim_ComplexImage spectrum(8, 8, true);
  eim_ShortImage other(8, 8, true);
  eim_ComplexImage out(4, 4, true);
  egc_FFT2D fft;
  EXPECT_THAT(ebs_errorOf([&] { fft.transformFwd(other, out); }), HasSubstr("unhandled image type"));
  EXPECT_THAT(ebs_errorOf([&] { fft.transformFwd(spectrum, other); }),
              HasSubstr("unhandled image type"));
  // The destination keeps its 4 x 4 size and the short image its width of 8, showing that the type
  // check comes before any image is resized.
  EXPECT_EQ(out.width(), 4);
  EXPECT_EQ(other.width(), 8);
}

TEST_F(FrqTrafoTest, KernelWindowFollowsPrecisionAndStaysInsideTheSpectrum) {
  // Grid spacing in frequency for width 64: neighbouring spectrum columns differ by 2 pi / 64
  // radians per pixel.
  const double h = 2 * M_PI / 64;
  egc_FrqKernel kernel;
  // Arguments: wave vector, sigma, precision and image width.
  kernel.create(ets_Float2DVec(1.4f, 0), 4.63f, 6, 64);
  EXPECT_EQ(kernel.widthExp(), 5);  // l = 27, m = 32
  EXPECT_EQ(kernel.section(), ets_IntRect(30, 16, 62, 48));
  // The offset is the frequency of the window's centre: columns 30 to 62 centre on 46, and 46 - 32
  // = 14 gives 14 h; rows 16 to 48 centre on row 32, so y is 0.
  EXPECT_NEAR(kernel.kOffset().xE, 14 * h, 1e-6);
  EXPECT_EQ(kernel.kOffset().yE, 0.0f);
  // The value at the window pixel of frequency (15 h, 2 h), worked out from
  // the wavelet's spectrum.
  const double kappa = 1.4f * 1.4f;
  const double s2 = 4.63f * 4.63f;
  const double wx = 15 * h, wy = 2 * h;
  // Two Gaussians scaled by sigma^2 / (2 |k|^2): one around k, and one that cancels the first at
  // zero frequency, where both become exp(-sigma^2 / 2).
  const double expected =
      2 * M_PI * (std::exp(-s2 * ((wx - 1.4f) * (wx - 1.4f) + wy * wy) / (2 * kappa)) -
                  std::exp(-s2 * (wx * wx + wy * wy + kappa) / (2 * kappa)));
  // Window column 17 is spectrum column 47, 15 columns right of centre (15 h); window row 14 is
  // two rows above the centre row 16, and frequency y counts upward, so y is +2 h.
  EXPECT_NEAR(kernel.kernel().pixels()[(16 - 2) * 32 + 17], expected, 1e-6);

  // Past the right edge: the window moves left and its offset with it.
  kernel.create(ets_Float2DVec(2.8f, 0), 4.63f, 2, 64);
  EXPECT_EQ(kernel.widthExp(), 5);  // l = 18
  // The window now ends at column 64, so its offset is (32 + 64) / 2 - 32 = 16 columns, 16 h.
  EXPECT_EQ(kernel.section(), ets_IntRect(32, 16, 64, 48));
  EXPECT_NEAR(kernel.kOffset().xE, 16 * h, 1e-6);
  // Past the top edge (large k.y): moved down, offset lowered.
  kernel.create(ets_Float2DVec(0, 2.8f), 4.63f, 2, 64);
  // Rows 0 to 32 centre on row 16, 16 rows above the spectrum's centre row, so the y offset is 16
  // h.
  EXPECT_EQ(kernel.section(), ets_IntRect(16, 0, 48, 32));
  EXPECT_NEAR(kernel.kOffset().yE, 16 * h, 1e-6);
  // Low frequencies get at least W/8.
  kernel.create(ets_Float2DVec(0.2f, 0), 4.63f, 1, 64);
  // widthExp 3 gives an 8-wide window, 64 / 8.
  EXPECT_EQ(kernel.widthExp(), 3);

  // A zero wave vector, a zero sigma, a zero width, a far too large wave vector and the width 48
  // are each refused.
  EXPECT_THAT(ebs_errorOf([&] { kernel.create(ets_Float2DVec(0, 0), 4.63f, 6, 64); }),
              HasSubstr("k^2 = 0 (approx)"));
  EXPECT_THAT(ebs_errorOf([&] { kernel.create(ets_Float2DVec(1, 0), 0, 6, 64); }),
              HasSubstr("sigma^2 = 0 (approx)"));
  EXPECT_THAT(ebs_errorOf([&] { kernel.create(ets_Float2DVec(1, 0), 4.63f, 6, 0); }),
              HasSubstr("int32 imageWidthA ): 0"));
  EXPECT_THAT(ebs_errorOf([&] { kernel.create(ets_Float2DVec(1e30f, 0), 4.63f, 6, 64); }),
              HasSubstr("lies far outside the spectrum"));
  EXPECT_THAT(ebs_errorOf([&] { kernel.create(ets_Float2DVec(1, 0), 4.63f, 600, 48); }),
              HasSubstr("widthA = 48 is not power of 2"));
}

TEST_F(FrqTrafoTest, KernelRecordRoundTripsAndRefusesAMismatchedKernel) {
  egc_FrqKernel kernel;
  kernel.create(ets_Float2DVec(0.7f, 0.3f), 4.63f, 6, 32);
  // Both a created kernel and a default-constructed one must write and read back unchanged.
  ebs_expectRoundTrip(kernel);
  ebs_expectRoundTrip(egc_FrqKernel());
  std::string text = ebs_recordOf(kernel, esm_IO_ASCII);
  const size_t at = text.find("width exp =   ");
  ASSERT_NE(at, std::string::npos);
  // The label "width exp =   " is 14 characters long, so at + 14 is the first character of the
  // stored exponent; writing '2' there makes the record's exponent disagree with its kernel data.
  text[at + 14] = '2';
  egc_FrqKernel back;
  EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(back, text, esm_IO_ASCII); }),
              HasSubstr("for width exp 2"));
}

TEST_F(FrqTrafoTest, TransformOfAGratingIsTheKernelGainAtItsFrequency) {
  // cos(k x) with k on the frequency grid: the kernel tuned to k answers
  // with 0.5 K(k) everywhere, demodulated to phase 0.
  const int32 w = 64;
  // k = 8 x 2 pi / 64 = pi / 4 lies exactly on spectrum column 8 right of centre, so the grating
  // hits one grid frequency.
  const float k = static_cast<float>(8 * 2 * M_PI / w);
  eim_FloatImage image(w, w, true);
  for (int32 y = 0; y < w; ++y) {
    for (int32 x = 0; x < w; ++x) image.pixels()[y * w + x] = std::cos(k * x);
  }
  egc_GaborParam param;
  param.kernels(1);
  param.kernel(0, ets_Float2DVec(k, 0), 4.63f, 6);
  egc_FrqTrafo trafo;
  trafo.create(param, w);
  ASSERT_EQ(trafo.numberOfKernels(), 1);
  eim_ComplexImage spectrum;
  // createFrqImage makes the spectrum once; rawTransform then filters it with the kernel chosen by
  // index.
  trafo.createFrqImage(image, spectrum);
  eim_AbsPhaseImage response;
  trafo.rawTransform(0, spectrum, response);
  // The response has the size of the kernel window, not of the image.
  const int32 m = 1 << trafo.kernel(0).widthExp();
  ASSERT_EQ(response.width(), m);
  // At omega = k the kernel formula gives 2 pi (1 - exp(-sigma^2)); cos(kx) puts half its weight
  // at +k, and the kernel is negligible at -k, so the expected magnitude is pi (1 - exp(-21.44)),
  // essentially pi.
  const double gain = M_PI * (1 - std::exp(-4.63 * 4.63));
  for (int32 i = 0; i < m * m; ++i) {
    EXPECT_NEAR(response.pixels()[i].absE, gain, 1e-4) << i;
    // The phase is read as int16, so phases just below zero count as small negatives; within 2
    // units of 0 means the response is demodulated to phase 0.
    const int32 phase = static_cast<int16>(response.pixels()[i].phaseE.phaseE);
    EXPECT_LE(std::abs(phase), 2) << i;
  }
  eim_FloatImage narrow(32, 32, true);
  // createFrqImage accepts only the width passed to create().
  EXPECT_THAT(ebs_errorOf([&] { trafo.createFrqImage(narrow, spectrum); }),
              HasSubstr("inImageA.width() 32 differs from initilaized width 64"));
  EXPECT_THAT(ebs_errorOf([&] { trafo.rawTransform(1, spectrum, response); }),
              HasSubstr("kernel 1 of 1"));
  EXPECT_THAT(ebs_errorOf([&] { trafo.create(param, 48); }),
              HasSubstr("widthA = 48 is not power of 2"));

  // A transform can be copied, but writing a record of it is refused.
  egc_FrqTrafo copy(trafo);
  EXPECT_EQ(copy.numberOfKernels(), 1);
  EXPECT_THAT(ebs_errorOf([&] { ebs_recordOf(copy, esm_IO_ASCII); }),
              HasSubstr("egc_FrqTrafo::write( esm_OutStream& outA ) const: function is not available"));
}

}  // namespace
}  // namespace frq_trafo_test
