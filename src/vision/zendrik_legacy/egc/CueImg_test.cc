// Full-image cue images of magnitude-and-phase and of magnitude jets, and
// their frequency-domain transforms.
#include "vision/zendrik_legacy/egc/APhCueImg.h"
#include "vision/zendrik_legacy/egc/AbsCueImg.h"

#include <cmath>
#include <complex>
#include <string>
#include <type_traits>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egc/ClassRegistry.h"
#include "vision/zendrik_legacy/egc/Disp.h"
#include "vision/zendrik_legacy/egc/SpcTrafo.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"

namespace aph_cue_img_test {
namespace {

using ::testing::HasSubstr;

class APhCueImgTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { egc_init(); }
};

// The width of most test images and the period in pixels of every grating.
constexpr int32 kWidth = 64;

// Gratings on the frequency grid (a x + b y cycles over 64 pixels, so that a
// periodic image of a multiple of 64 pixels has no seam) over a constant.
struct Grating {
  int32 a;
  int32 b;
  // Peak deviation from the constant 128.
  double amplitude;
};
// With amplitudes 100 and 20 the values stay in 8 .. 248, so byte images need no clipping.
const Grating kGratings[] = {{3, 5, 100}, {9, -2, 20}};

double gratingValue(int32 xA, int32 yA) {
  double value = 128;
  for (const Grating& g : kGratings) value += g.amplitude * std::cos(2 * M_PI * (g.a * xA + g.b * yA) / kWidth);
  return value;
}

template <class Image, class T>
Image gratingImage(int32 widthA = kWidth) {
  Image image(widthA, widthA, true);
  for (int32 y = 0; y < widthA; ++y) {
    for (int32 x = 0; x < widthA; ++x) {
      const double v = gratingValue(x, y);
      // Byte pixels are rounded to nearest; float pixels keep the value as cast.
      image.pixels()[y * widthA + x] = std::is_same_v<T, uint8> ? static_cast<T>(std::lround(v)) : static_cast<T>(v);
    }
  }
  return image;
}

eim_ByteImage gratingImage() { return gratingImage<eim_ByteImage, uint8>(); }

egc_GaborParam gratingParam() {
  egc_GaborParam param;
  // 3 levels x 4 directions, so the 12 kernels that later tests count on.
  param.create(3, 4, 1.4, 0.5, 4.63, 6);
  return param;
}

// The spectrum of the zero-mean Gabor wavelet of wave vector k (y up).
double wavelet(double wxA, double wyA, const ets_Float2DVec& kA, double sigmaA) {
  // kappa is |k|^2, the squared length of the wave vector.
  const double kappa = static_cast<double>(kA.xE) * kA.xE + static_cast<double>(kA.yE) * kA.yE;
  const double s2 = sigmaA * sigmaA;
  const double dx = wxA - kA.xE, dy = wyA - kA.yE;
  // The second exponential removes the mean. At w = 0 both exponents are -sigma^2 / 2, so the
  // spectrum is 0 there.
  return 2 * M_PI * (std::exp(-s2 * (dx * dx + dy * dy) / (2 * kappa)) -
                     std::exp(-s2 * (wxA * wxA + wyA * wyA + kappa) / (2 * kappa)));
}

// The normalised magnitudes of the kernels' responses to the gratings at a
// pixel, worked out from the wavelet's spectrum: each cosine is two
// exponentials, exp(i (w.x x - w.y y)) with w = (2 pi a / 64, -2 pi b / 64).
std::vector<double> expectedMagnitudes(const egc_GaborParam& paramA, int32 xA, int32 yA) {
  std::vector<double> result;
  double sum = 0;
  for (int32 k = 0; k < paramA.size(); ++k) {
    std::complex<double> response = 0;
    for (const Grating& g : kGratings) {
      const double wx = 2 * M_PI * g.a / kWidth, wy = -2 * M_PI * g.b / kWidth;
      // The grating's phase at the pixel, in radians.
      const double theta = 2 * M_PI * (g.a * xA + g.b * yA) / kWidth;
      // A cosine of amplitude A is A/2 at +w plus A/2 at -w; this is the +w half.
      response += g.amplitude / 2 * wavelet(wx, wy, paramA.kArr()[k], paramA.sigmaArr()[k]) * std::polar(1.0, theta);
      response += g.amplitude / 2 * wavelet(-wx, -wy, paramA.kArr()[k], paramA.sigmaArr()[k]) * std::polar(1.0, -theta);
    }
    result.push_back(std::abs(response));
    // Squared magnitudes are summed for the unit-length normalisation below, matching what the
    // transforms store.
    sum += std::norm(response);
  }
  for (double& m : result) m /= std::sqrt(sum);
  return result;
}

void transformBoth(const eim_Image& imageA, const egc_GaborParam& paramA, egc_APhHomCueImg& homA,
                   egc_APhPyrCueImg& pyrA) {
  egc_APhHomTrf homTrf;
  homTrf.gaborParam(paramA);
  // The homogeneous and the pyramidal transform see the same image and parameters, so their jets
  // can be compared point by point.
  homTrf.transform(imageA, homA);
  egc_APhPyrTrf pyrTrf;
  pyrTrf.gaborParam(paramA);
  pyrTrf.transform(imageA, pyrA);
}

TEST_F(APhCueImgTest, TransformsAgreeOnMagnitudesAtGridPoints) {
  const eim_FloatImage image = gratingImage<eim_FloatImage, float>();
  const egc_GaborParam param = gratingParam();
  egc_APhHomCueImg hom;
  egc_APhPyrCueImg pyr;
  transformBoth(image, param, hom, pyr);
  // Windows of 32, 16 and 8: levels 1 to 3.
  ASSERT_EQ(pyr.levelCounts().size(), 4);
  EXPECT_EQ(pyr.levelCounts()[0], 0);

  // Every 8th pixel in both directions, 64 points in all.
  for (int32 y = 0; y < kWidth; y += 8) {
    for (int32 x = 0; x < kWidth; x += 8) {
      const std::vector<double> expected = expectedMagnitudes(param, x, y);
      const egc_APhCue homJet = hom.jet(static_cast<float>(x), static_cast<float>(y));
      const egc_APhCue& pyrJet = pyr.jet(x, y);
      for (int32 k = 0; k < param.size(); ++k) {
        EXPECT_NEAR(homJet[k].absE, expected[k], 1e-4) << x << ", " << y << ": " << k;
        EXPECT_NEAR(pyrJet[k].absE, expected[k], 1e-4) << x << ", " << y << ": " << k;
        // The difference of the 16-bit phases, cast to int16, is the signed shortest distance
        // around the 65536-step circle; for example, 2 - 10 gives -8.
        const int32 gap = static_cast<int16>(homJet[k].phaseE.phaseE - pyrJet[k].phaseE.phaseE);
        // 64 steps is 1/1024 of a turn.
        EXPECT_LE(std::abs(gap), 64) << x << ", " << y << ": " << k;
      }
    }
  }
}

// The spatial transform reads bytes, so all three transforms get the same
// byte image here (rounding the grating alone moves normalised magnitudes by
// 4e-3). The image is 128 wide so that no spatial window is cut to the image.
TEST_F(APhCueImgTest, SpatialTransformAgreesOnMagnitudesAtGridPoints) {
  constexpr int32 kWide = 2 * kWidth;
  const eim_ByteImage image = gratingImage<eim_ByteImage, uint8>(kWide);
  const egc_GaborParam param = gratingParam();
  egc_APhHomCueImg hom;
  egc_APhPyrCueImg pyr;
  transformBoth(image, param, hom, pyr);
  eim_PyramidalImage pyramid;
  // A 4-level pyramid built from the byte image, read by both spatial transforms.
  pyramid.depth(4);
  pyramid.baseImage(image);
  // All kernels on the image itself, and on the levels they choose (1.4 on
  // level 0, 0.7 on 1, 0.35 on 2).
  egc_SpcTrafo flat;
  // Last argument 0: all kernels on level 0, per the comment above.
  flat.create(param, kWide, 0);
  egc_SpcTrafo levelled;
  // Last argument 3: the kernels spread over levels.
  levelled.create(param, kWide, 3);
  // Kernel 11 is the last of the 12 and belongs to the third wave-vector length, so it sits on
  // level 2.
  EXPECT_EQ(levelled.kernel(11).level(), 2);

  // Only the largest gap over all points and kernels is kept, and it is checked once after the
  // loops.
  double levelledGap = 0;
  for (int32 y = 0; y < kWide; y += 8) {
    for (int32 x = 0; x < kWide; x += 8) {
      const egc_APhCue homJet = hom.jet(static_cast<float>(x), static_cast<float>(y));
      const egc_APhCue& pyrJet = pyr.jet(x, y);
      const egc_APhCue flatJet = flat.cue(static_cast<float>(x), static_cast<float>(y), pyramid, -1);
      const egc_APhCue& levelledJet = levelled.cue(static_cast<float>(x), static_cast<float>(y), pyramid, -1);
      for (int32 k = 0; k < param.size(); ++k) {
        EXPECT_NEAR(pyrJet[k].absE, homJet[k].absE, 1e-4) << x << ", " << y << ": " << k;
        // The flat spatial transform is held to 1e-3, the pyramid to 1e-4.
        EXPECT_NEAR(flatJet[k].absE, homJet[k].absE, 1e-3) << x << ", " << y << ": " << k;
        levelledGap = std::max(levelledGap, static_cast<double>(std::fabs(levelledJet[k].absE - homJet[k].absE)));
      }
    }
  }
  // 1e-3 holds only on level 0. There the spatial window (cut at 0.77 of the
  // kernel's precision and held in 16 bits) still answers about 1e-3 where the
  // frequency kernels see nothing (kernels across the gratings). A coarser
  // level is the 2 x 2 rounded mean of the one below: this damps a grating of
  // frequency w by cos(w.x / 2) cos(w.y / 2) a level (up to 8 % for the
  // highest frequency a level takes), and a coarse pixel answers for its
  // centre, not for the point; only the phase is moved to the point. Together
  // that is 8e-3 here.
  EXPECT_LT(levelledGap, 0.01);
}

TEST_F(APhCueImgTest, HomogeneousImageRoundsWrapsAndShiftsPhases) {
  egc_APhHomTrf trafo;
  trafo.gaborParam(gratingParam());
  egc_APhHomCueImg image;
  trafo.transform(gratingImage(), image);
  // One jet per pixel: 64 x 64.
  ASSERT_EQ(image.cueArr().size(), kWidth * kWidth);
  // (-1, -1) wraps to (63, 63), the last index, 4095.
  EXPECT_EQ(image.index(-1, -1), kWidth * kWidth - 1);
  // (66, 129) wraps to (2, 1), index 1 x 64 + 2.
  EXPECT_EQ(image.index(kWidth + 2, 2 * kWidth + 1), kWidth + 2);
  // Whole positions return the stored jet; 2.5 rounds to 2 and 3.5 to 4.
  EXPECT_EQ(image.jet(-1, -1).elements(), image.cueArr().jet(kWidth * kWidth - 1).elements());
  // Rounding goes to (2, 4), index 4 x 64 + 2 = 258.
  const egc_APhCue rounded = image.jet(2.5f, 3.5f);
  EXPECT_EQ(rounded[5].absE, image.cueArr().jet(4 * kWidth + 2)[5].absE);
  // 70000 mod 64 = 48, so this is pixel (48, 3).
  EXPECT_EQ(image.jet(70000.0f, 3).elements(), image.cueArr().jet(3 * kWidth + 70000 % kWidth).elements());

  const egc_APhCue stored = image.jet(10, 12);
  // A quarter pixel in x keeps the magnitudes and turns each phase by kx x 0.25 radians.
  const egc_APhCue& moved = image.jet(10.25f, 12);
  for (int32 k = 0; k < stored.size(); ++k) {
    const float kx = gratingParam().kArr()[k].xE;
    EXPECT_EQ(moved[k].absE, stored[k].absE);
    // Both sides are taken as uint16, so the comparison holds across the wrap of the phase.
    EXPECT_EQ(static_cast<uint16>(moved[k].phaseE.phaseE - stored[k].phaseE.phaseE),
              static_cast<uint16>(std::nearbyint(kx * 0.25 * egc_RADIAN_TO_PHASE)))
        << k;
  }
  // Every stored jet has unit length.
  EXPECT_NEAR(image.jet(33, 7).norm2(), 1.0f, 1e-5);
  // A default cue image has no pixels to read.
  EXPECT_THAT(ebs_errorOf([&] { egc_APhHomCueImg().cue(0, 0); }), HasSubstr("the image is empty"));
}

TEST_F(APhCueImgTest, TransformsRefuseOtherOutputsAndImages) {
  egc_APhHomTrf hom;
  hom.gaborParam(gratingParam());
  egc_APhPyrTrf pyr;
  pyr.gaborParam(gratingParam());
  egc_APhHomCueImg homImage;
  egc_APhPyrCueImg pyrImage;
  const eim_ByteImage square = gratingImage();
  // Each transform accepts only its own cue image class.
  EXPECT_THAT(ebs_errorOf([&] { hom.transform(square, pyrImage); }),
              HasSubstr("outCueImageA 'egc_APhPyrCueImg' must be 'egc_APhHomCueImg'"));
  EXPECT_THAT(ebs_errorOf([&] { pyr.transform(square, homImage); }),
              HasSubstr("outCueImageA 'egc_APhHomCueImg' must be 'egc_APhPyrCueImg'"));
  // 64 x 32 is not square; 0 x 0 is empty.
  for (auto [w, h] : {std::pair<int32, int32>{64, 32}, {0, 0}}) {
    const eim_ByteImage other(w, h, true);
    EXPECT_THAT(ebs_errorOf([&] { hom.transform(other, homImage); }),
                HasSubstr("must be square and not empty"));
    EXPECT_THAT(ebs_errorOf([&] { pyr.transform(other, pyrImage); }),
                HasSubstr("must be square and not empty"));
  }
  // homImage was never transformed, and the refused calls leave its width at 0.
  EXPECT_EQ(homImage.width(), 0);
  const eim_ByteImage wrongWidth(48, 48, true);
  // A 48 x 48 image passes the square check but is refused because its width is not a power of 2.
  EXPECT_THAT(ebs_errorOf([&] { hom.transform(wrongWidth, homImage); }),
              HasSubstr("is not power of 2"));

  egc_GaborParam unsorted;
  // 0.5 and 1.5 swapped against the other parameters here, giving levels in an order the pyramid
  // image refuses.
  unsorted.create(2, 4, 0.5, 1.5, 4.63, 6);
  EXPECT_THAT(ebs_errorOf([&] { pyrImage.init(64, 64, unsorted, ets_Float2DVecArr()); }),
              HasSubstr("gabor parameters must be sorted for this cue image"));
  // pyrImage was never filled by a transform, so it has no responses to read.
  EXPECT_THAT(ebs_errorOf([&] { pyrImage.jet(0, 0); }), HasSubstr("no validated responses"));
}

TEST_F(APhCueImgTest, UpsamplingChecksItsInputsAndPhaseCorrectionAddsTheCarrier) {
  egc_APhHomTrf trafo;
  egc_APhHomCueImg image;
  image.init(16, 16, gratingParam());
  // A raw image of 32 does not fit the 16 x 16 cue image.
  eim_AbsPhaseImage raw(32, 32, true);
  EXPECT_THAT(ebs_errorOf([&] { trafo.upsampleAndPhaseCorrection(0, raw, ets_Float2DVec(), image); }),
              HasSubstr("rawImageA larger than cueImgA"));
  // Resized so the size check passes; then kernel 12 is refused, since only 12 kernels exist
  // (indices 0 .. 11).
  raw.size(16, 16);
  EXPECT_THAT(ebs_errorOf([&] { trafo.upsampleAndPhaseCorrection(12, raw, ets_Float2DVec(), image); }),
              HasSubstr("kernelA >= cueImageA.cueSize()"));
  // A nonzero offset is refused when the first argument asks for no shrinking.
  EXPECT_THAT(ebs_errorOf([&] { trafo.upsampleAndPhaseCorrection(0, raw, ets_Float2DVec(0.1f, 0), image); }),
              HasSubstr("(file vision/zendrik_legacy/Kernel/common/src/GaborCue/APhHomTrf, line 98) "
                        "no shrinking but kOffsetA != 0"));

  // Upsampling by 2 of magnitudes a, b interpolates half way; phases follow
  // the carrier P = round(ox C) a pixel.
  eim_AbsPhaseImage half(8, 8, true);
  // Each magnitude equals its column index; all phases are 0.
  for (int32 i = 0; i < 64; ++i) half.pixels()[i] = ebs_AbsPhase(static_cast<float>(i % 8), ebs_Phase(0));
  const float ox = 0.01f;
  // Kernel 1, raw image of 8 upsampled to 16, x offset ox.
  trafo.upsampleAndPhaseCorrection(1, half, ets_Float2DVec(ox, 0), image);
  // A row holds one 16-value plane per kernel; the offset 16 skips kernel 0's plane.
  const ebs_AbsPhase* plane = image.cueArr().data().arrPtr() + 16;  // row 0, kernel 1
  // Column 4 is coarse column 2, so the magnitude is 2.
  EXPECT_EQ(plane[4].absE, 2.0f);
  // Column 5 lies half way between coarse columns 2 and 3: 2.5.
  EXPECT_EQ(plane[5].absE, 2.5f);
  EXPECT_EQ(plane[15].absE, 7 - 3.5f);  // the last column ramps towards the first
  // p is the carrier of one fine pixel.
  const int64 p = std::llrint(ox * egc_RADIAN_TO_PHASE);
  // f is ox / 0.5, the carrier of one coarse pixel. Column 5 is two coarse steps plus one fine
  // step, so its phase is 2 f + p.
  const int64 f = std::llrint((ox / 0.5f) * egc_RADIAN_TO_PHASE);
  EXPECT_EQ(plane[5].phaseE.phaseE, static_cast<uint16>(2 * f + p));

  egc_APhPyrTrf pyr;
  eim_AbsPhaseImage small(4, 4, true);
  for (int32 i = 0; i < 16; ++i) small.pixels()[i] = ebs_AbsPhase(1, ebs_Phase(100));
  eim_AbsPhaseImage unchanged = small;
  // A zero offset leaves every phase at 100.
  pyr.phaseCorrection(unchanged, ets_Float2DVec(), 16);
  EXPECT_EQ(unchanged.pixels()[5].phaseE.phaseE, 100);
  pyr.phaseCorrection(small, ets_Float2DVec(0.01f, 0.02f), 4);
  // The pixel at row 1, column 2 gains this row term plus twice the column carrier p, which comes
  // from the same x offset 0.01.
  const int64 rowTerm = std::llrint(static_cast<double>((4 - 1) * 0.02f) * egc_RADIAN_TO_PHASE);
  EXPECT_EQ(small.pixels()[1 * 4 + 2].phaseE.phaseE, static_cast<uint16>(100 + rowTerm + 2 * p));
  eim_AbsPhaseImage empty;
  // An empty image has nothing to correct and is refused.
  EXPECT_THAT(ebs_errorOf([&] { pyr.phaseCorrection(empty, ets_Float2DVec(1, 0), 16); }),
              HasSubstr("width of subsampled image is zero"));
}

TEST_F(APhCueImgTest, RecordsRoundTripAndInconsistentOnesAreRefused) {
  egc_GaborParam param;
  // 1 level of 2 directions keeps the records small.
  param.create(1, 2, 1.4, 0.5, 4.63, 6);
  egc_APhPyrTrf pyrTrf;
  pyrTrf.gaborParam(param);
  egc_APhHomTrf homTrf;
  homTrf.gaborParam(param);
  eim_ByteImage image(kWidth, kWidth, true);
  // Bytes (37 i) mod 251, so the image is not constant.
  for (int32 i = 0; i < kWidth * kWidth; ++i) image.pixels()[i] = static_cast<uint8>((i * 37) % 251);
  egc_APhPyrCueImg pyr;
  pyrTrf.transform(image, pyr);
  egc_APhHomCueImg hom;
  homTrf.transform(image, hom);
  ebs_expectRoundTrip(pyr);
  ebs_expectRoundTrip(hom);
  ebs_expectRoundTrip(pyrTrf);
  EXPECT_THAT(ebs_recordOf(pyrTrf, esm_IO_ASCII),
              HasSubstr("egc_APhPyrTrf version = 1.00\ngabor param = egc_GaborParam"));
  EXPECT_THAT(ebs_recordOf(hom, esm_IO_ASCII), HasSubstr("\nwidth =   64\nheight =  64\ncue arr = "));

  // Equal transforms, until they were prepared for different widths.
  egc_APhHomTrf other(homTrf);
  // A copy compares equal before either copy is used.
  EXPECT_TRUE(other == homTrf);
  egc_APhHomCueImg wider;
  eim_ByteImage big(32, 32, true);
  for (int32 i = 0; i < 32 * 32; ++i) big.pixels()[i] = static_cast<uint8>(i % 7);
  // Transforming a 32-wide image prepares other for a width that homTrf was not prepared for. From
  // then on the two compare unequal.
  other.transform(big, wider);
  EXPECT_FALSE(other == homTrf);
  // Objects of different classes never compare equal.
  EXPECT_FALSE(homTrf == static_cast<const ebs_Object&>(pyrTrf));

  // A cue array of another size than the image.
  std::string text = ebs_recordOf(hom, esm_IO_ASCII);
  const size_t at = text.find("height =  64");
  ASSERT_NE(at, std::string::npos);
  // A height of 63 with 4096 jets: 64 x 63 = 4032 does not match, so the read is refused.
  text.replace(at, 12, "height =  63");
  egc_APhHomCueImg refused;
  EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(refused, text, esm_IO_ASCII); }),
              HasSubstr("4096 jets for 64 x 63 pixels"));
  // A pyramid whose last response is not the width halved per level.
  std::string bytes = ebs_recordOf(pyr, esm_IO_BINARY);
  // The binary bytes that precede a 32 x 32 response image in this record. rfind takes the last
  // occurrence, which is response image 1.
  const std::string header = ebs_rawBytes<uint32>(0x4001) + ebs_rawBytes<int32>(100) +
                             ebs_rawBytes<int32>(32) + ebs_rawBytes<int32>(32);
  const size_t last = bytes.rfind(header);
  ASSERT_NE(last, std::string::npos);
  // The last image now claims 24 x 24, which halving 64 never reaches.
  bytes.replace(last, header.size(),
                ebs_rawBytes<uint32>(0x4001) + ebs_rawBytes<int32>(100) + ebs_rawBytes<int32>(24) +
                    ebs_rawBytes<int32>(24));
  egc_APhPyrCueImg refusedPyr;
  EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(refusedPyr, bytes, esm_IO_BINARY); }),
              HasSubstr("esm_InStream& egc_APhPyrCueImg::read( esm_InStream& inA ): response image "
                        "1 is 24 pixels wide, not the width 64 halved a whole number of times"));
}


TEST_F(APhCueImgTest, MagnitudeImagesMatchTheWaveletResponses) {
  const eim_FloatImage image = gratingImage<eim_FloatImage, float>();
  const egc_GaborParam param = gratingParam();
  egc_AbsHomTrf homTrf;
  homTrf.gaborParam(param);
  egc_AbsHomCueImg hom;
  homTrf.transform(image, hom);
  egc_AbsPyrTrf pyrTrf;
  pyrTrf.gaborParam(param);
  egc_AbsPyrCueImg pyr;
  pyrTrf.transform(image, pyr);
  egc_AbsPyrTrf subTrf(pyrTrf);
  subTrf.subPixelPrecision(true);
  // A copy that differs only in sub-pixel precision compares unequal.
  EXPECT_FALSE(subTrf == pyrTrf);
  egc_AbsPyrCueImg sub;
  subTrf.transform(image, sub);
  EXPECT_TRUE(sub.subPixelPrecision());
  for (int32 y = 0; y < kWidth; y += 8) {
    for (int32 x = 0; x < kWidth; x += 8) {
      const std::vector<double> expected = expectedMagnitudes(param, x, y);
      const egc_AbsCue homJet(hom.cue(static_cast<float>(x), static_cast<float>(y)));
      const egc_AbsCue pyrJet(pyr.jet(x, y));
      const egc_AbsCue& subJet = static_cast<const egc_AbsCue&>(sub.cue(static_cast<float>(x), static_cast<float>(y)));
      for (int32 k = 0; k < param.size(); ++k) {
        EXPECT_NEAR(homJet[k], expected[k], 1e-4) << x << ", " << y << ": " << k;
        EXPECT_NEAR(pyrJet[k], expected[k], 1e-4) << x << ", " << y << ": " << k;
        // At whole pixels, sub-pixel interpolation gives the stored pyramid jet to within 1e-6.
        EXPECT_NEAR(subJet[k], pyrJet[k], 1e-6) << x << ", " << y << ": " << k;
      }
    }
  }
  // Wrapping and rounding of positions.
  EXPECT_EQ(hom.index(-1, -1), hom.index(kWidth - 1, kWidth - 1));
  // 64.4 rounds to 64, which wraps to column 0.
  EXPECT_EQ(hom.index(kWidth + 0.4f, 0), 0);
  EXPECT_EQ(hom.index(2.5f, 3.5f), 4 * kWidth + 2);
  // 70000 mod 64 = 48.
  EXPECT_EQ(hom.index(70000.0f, 0), 70000 % kWidth);
  // Without sub-pixel precision the nearest pixel.
  const egc_AbsCue rounded(pyr.cue(10.6f, 3.2f));
  const egc_AbsCue whole(pyr.jet(11, 3));
  for (int32 k = 0; k < param.size(); ++k) EXPECT_EQ(rounded[k], whole[k]);
}

// The response of kernel k of the pyramid at a pixel by the general bilinear
// formula, the neighbours wrapping at the image edge.
float bilinearAt(const egc_AbsPyrCueImg& pyrA, int32 kA, int32 levelA, int32 xA, int32 yA) {
  const eim_FloatImage& image = pyrA.image(kA);
  const int32 side = image.width();
  // n fine pixels per coarse pixel at this level.
  const int32 n = 1 << levelA;
  const int32 x0 = xA / n, y0 = yA / n;
  // The position inside the coarse cell, from 0 to (n - 1) / n.
  const float fx = static_cast<float>(xA % n) / n, fy = static_cast<float>(yA % n) / n;
  // The modulo wraps row and column side back to 0; inputs here are never negative.
  auto q = [&](int32 r, int32 c) { return image.pixels()[(r % side) * side + (c % side)]; };
  return (q(y0, x0) * (1 - fx) + q(y0, x0 + 1) * fx) * (1 - fy) +
         (q(y0 + 1, x0) * (1 - fx) + q(y0 + 1, x0 + 1) * fx) * fy;
}

TEST_F(APhCueImgTest, PyramidJetsInterpolateTheResponseImages) {
  egc_AbsPyrTrf trafo;
  trafo.gaborParam(gratingParam());
  egc_AbsPyrCueImg pyr;
  trafo.transform(gratingImage(), pyr);
  ASSERT_EQ(pyr.levelCounts().size(), 4);
  // An interior point (exact averages at level 1) and one in the last cell
  // of the coarsest level (neighbours from row and column 0).
  for (auto [x, y] : {std::pair<int32, int32>{13, 21}, {7, 9}, {61, 58}, {63, 63}}) {
    std::vector<float> expected;
    float sum = 0;
    for (int32 k = 0; k < 12; ++k) {
      // Four directions per level; kernel k lies on level 1 + k / 4, so levels 1 to 3.
      const float v = bilinearAt(pyr, k, 1 + k / 4, x, y);
      expected.push_back(v);
      sum += v * v;
    }
    const egc_AbsCue jet(pyr.jet(x, y));
    for (int32 k = 0; k < 12; ++k) {
      // The expected values are normalised by the root of their summed squares, as the jet is.
      EXPECT_NEAR(jet[k], expected[k] / std::sqrt(sum), 1e-5) << x << ", " << y << ": " << k;
    }
  }
}

TEST_F(APhCueImgTest, MagnitudeUpsamplingRampsLinearlyAndWraps) {
  egc_AbsHomTrf trafo;
  egc_AbsHomCueImg image;
  image.init(16, 16, gratingParam());
  eim_FloatImage half(8, 8, true);
  // The value is column + 10 x row.
  for (int32 i = 0; i < 64; ++i) half.pixels()[i] = static_cast<float>(i % 8 + 10 * (i / 8));
  // The 8 x 8 image becomes kernel 2's plane.
  trafo.upsample(2, half, image);
  // Row 0, kernel 2: the offset skips two 16-value planes.
  const float* row0 = image.cueArr().data().arrPtr() + 2 * 16;
  EXPECT_EQ(row0[4], 2.0f);
  EXPECT_EQ(row0[5], 2.5f);
  EXPECT_EQ(row0[15], 3.5f);  // 7 ramps towards column 0
  // A row is 12 kernels x 16 = 192 values. Row 1, column 4 lies half way between coarse rows 0 and
  // 1 at column 2: (2 + 12) / 2 = 7.
  const float* row1 = image.cueArr().data().arrPtr() + 12 * 16 + 2 * 16;
  EXPECT_EQ(row1[4], 7.0f);  // half way to the next row
  // Row 15 is past the last coarse row, 7. It ramps from 70 towards row 0's 0, reaching 35 half
  // way.
  const float* row15 = image.cueArr().data().arrPtr() + 15 * 12 * 16 + 2 * 16;
  EXPECT_EQ(row15[0], 35.0f);  // row 7 (70) half way to row 0 (0)
  eim_FloatImage big(32, 32, true);
  // A 32 x 32 raw image does not fit the 16 x 16 cue image.
  EXPECT_THAT(ebs_errorOf([&] { trafo.upsample(0, big, image); }),
              HasSubstr("rawImageA larger than cueImgA"));
  // Kernel 12 is out of range for 12 kernels.
  EXPECT_THAT(ebs_errorOf([&] { trafo.upsample(12, half, image); }),
              HasSubstr("kernelA >= cueImageA.cueSize()"));
}

TEST_F(APhCueImgTest, MagnitudeImagesExtractRefuseAndRoundTrip) {
  egc_GaborParam param;
  param.create(1, 2, 1.4, 0.5, 4.63, 6);
  egc_AbsHomTrf homTrf;
  homTrf.gaborParam(param);
  egc_AbsPyrTrf pyrTrf;
  pyrTrf.gaborParam(param);
  egc_AbsHomCueImg hom;
  egc_AbsPyrCueImg pyr;
  const eim_ByteImage image = gratingImage();
  homTrf.transform(image, hom);
  pyrTrf.transform(image, pyr);

  ege_Cluster2D points;
  points.add(ets_Float2DVec(3, 4));
  // (-1, 70) wraps to pixel (63, 6).
  points.add(ets_Float2DVec(-1, 70));
  egc_AbsHomCueArr jets;
  hom.extractCues(points, jets);
  ASSERT_EQ(jets.size(), 2);
  EXPECT_EQ(jets.jet(1)[1], static_cast<const egc_AbsCue&>(hom.cue(63, 6))[1]);
  // The same jet array is refilled from the pyramid image.
  pyr.extractCues(points, jets);
  EXPECT_EQ(jets.jet(0)[0], pyr.jet(3, 4)[0]);
  egc_APhHomCueArr wrong;
  // A magnitude image cannot store its jets in a phase jet array.
  EXPECT_THAT(ebs_errorOf([&] { hom.extractCues(points, wrong); }),
              HasSubstr("cannot store cues in 'egc_APhHomCueArr'"));

  EXPECT_THAT(ebs_errorOf([&] { homTrf.transform(image, pyr); }),
              HasSubstr("outCueImageA 'egc_AbsPyrCueImg' must be 'egc_AbsHomCueImg'"));
  EXPECT_THAT(ebs_errorOf([&] { pyrTrf.transform(eim_ByteImage(64, 32, true), pyr); }),
              HasSubstr("must be square and not empty"));
  egc_GaborParam unsorted;
  unsorted.create(2, 2, 0.5, 1.5, 4.63, 6);
  // Parameters whose levels come out in an order the pyramid image refuses.
  EXPECT_THAT(ebs_errorOf([&] { pyr.init(64, 64, unsorted); }),
              HasSubstr("gabor parameters must be sorted for this cue image"));
  // The refused init leaves the earlier transform's width in place.
  EXPECT_EQ(pyr.width(), 64);

  ebs_expectRoundTrip(hom);
  const ebs_ObjectPtr back = ebs_expectRoundTrip(pyr);
  // With 1 level of 2 directions, both kernels are counted on level 1.
  EXPECT_EQ(dynamic_cast<const egc_AbsPyrCueImg&>(*back).levelCounts()[1], 2);
  pyrTrf.subPixelPrecision(true);
  ebs_expectRoundTrip(pyrTrf);
  ebs_expectRoundTrip(homTrf);
  EXPECT_THAT(ebs_recordOf(pyrTrf, esm_IO_ASCII), HasSubstr("\nsub pixel precision = true\n"));
  EXPECT_THAT(ebs_recordOf(hom, esm_IO_ASCII), HasSubstr("\nwidth =       64\nheight =      64\n"));

  std::string text = ebs_recordOf(hom, esm_IO_ASCII);
  const size_t at = text.find("width =       64");
  // Width 65 with 4096 jets: 65 x 64 = 4160 does not match.
  text.replace(at, 16, "width =       65");
  egc_AbsHomCueImg refused;
  EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(refused, text, esm_IO_ASCII); }),
              HasSubstr("4096 jets for 65 x 64 pixels"));
  // A default pyramid image has no responses to read.
  EXPECT_THAT(ebs_errorOf([&] { egc_AbsPyrCueImg().cue(0, 0); }), HasSubstr("no validated responses"));
}

TEST_F(APhCueImgTest, PyramidReadsNameAWidthAndResponseImagesThatMakeNoLevels) {
  egc_GaborParam param;
  // 2 levels of 1 direction, so two response images.
  param.create(2, 1, 1.4, 0.5, 4.63, 6);
  const struct {
    int32 width;
    int32 sides[2];
    const char* cause;
  } cases[] = {
      {48, {48, 24}, "the width 48 is not a power of 2"},
      {0, {4, 2}, "the width 0 is not a power of 2"},
      {64, {64, 24}, "response image 1 is 24 pixels wide, not the width 64 halved a whole number "
                     "of times"},
      {64, {128, 64}, "response image 0 is 128 pixels wide, not the width 64 halved a whole "
                      "number of times"},
      {64, {64, 20}, "response image 1 is 20 pixels wide, not the width 64 halved a whole number "
                     "of times"},
  };
  for (const auto& c : cases) {
    egc_AbsPyrCueImg written;
    written.init(c.width, c.width, param);
    // The response images are replaced by squares of the chosen sides, so the written record holds
    // an inconsistent pyramid.
    for (int32 k = 0; k < 2; ++k) written.image(k) = eim_FloatImage(c.sides[k], c.sides[k], true);
    // ASCII and binary reads must both refuse the record with the same cause.
    for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
      egc_AbsPyrCueImg read;
      const std::string message =
          ebs_errorOf([&] { ebs_readRecord(read, ebs_recordOf(written, type), type); });
      EXPECT_THAT(message, HasSubstr(std::string(":\nesm_InStream& egc_AbsPyrCueImg::read( "
                                                 "esm_InStream& inA ): ") +
                                     c.cause + "\n"))
          << c.width;
      // A refused read leaves the image empty.
      EXPECT_EQ(read.width(), 0);
    }
  }
}

}  // namespace
}  // namespace aph_cue_img_test
