// The Gabor tables, the three point responses and the jet of a cue.
#include "vision/zendrik_legacy/vfv/Gabor.h"

#include <cmath>
#include <complex>
#include <string>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ets/Float2DMat.h"
#include "vision/zendrik_legacy/vfv/ClassRegistry.h"
#include "vision/zendrik_legacy/vfv/TestImages.h"
#include "vision/zendrik_legacy/vfv/CueInfo.h"

namespace vfv_gabor_test {

class VfvGaborTest : public testing::Test {
 protected:
  // vfv_init runs once before the first test of the suite rather than before every test.
  static void SetUpTestSuite() { vfv_init(); }
};

// The response by its definition, in double precision, over the pixels
// whose centres lie strictly inside the disc.
std::complex<double> reference(const eim_ByteImage& imageA, double pxA, double pyA, double kxA,
                               double kyA, double sigmaA, double precisionA) {
  // a is |k|^2 / sigma^2; for k = (0.8, 0.3) and sigma 2.5 it is 0.73 / 6.25 = 0.1168.
  const double a = (kxA * kxA + kyA * kyA) / (sigmaA * sigmaA);
  // r2 is the squared radius at which exp(-a r^2 / 2) has fallen to 1 / precisionA; with precision
  // 100 and a = 0.1168 it is 2 * 4.605 / 0.1168, about 78.9, a radius near 8.9 pixels.
  const double r2 = 2 * std::log(precisionA) / a;
  double sum = 0;
  int64 count = 0;
  std::complex<double> s, t;
  for (int32 y = 0; y < imageA.height(); ++y) {
    for (int32 x = 0; x < imageA.width(); ++x) {
      // Distances are measured from pixel centres, hence the half-pixel offset.
      const double dx = x + 0.5 - pxA, dy = y + 0.5 - pyA;
      if (dx * dx + dy * dy >= r2) continue;
      const double v = imageA.pixels()[x + y * imageA.width()];
      const std::complex<double> k =
          a * std::exp(-a * (dx * dx + dy * dy) / 2) * std::polar(1.0, -(kxA * dx + kyA * dy));
      s += v * k;
      // t sums the kernel alone, so that the mean pixel value times t can be removed afterwards.
      t += k;
      sum += v;
      ++count;
    }
  }
  // Removing the window mean times the kernel sum makes a constant image give zero; with no pixel
  // in the window, s is still zero.
  return count > 0 ? s - (sum / count) * t : s;
}

TEST_F(VfvGaborTest, TablesHoldSineAndGaussian) {
  vfv_Gabor gabor;
  EXPECT_FALSE(gabor.initialized());
  gabor.init();
  ASSERT_EQ(gabor.sineTable().size(), 256);
  ASSERT_EQ(gabor.gaussTable().size(), 1024);
  // The sine table spans one full turn in 256 steps with amplitude 1024, so index 64 is the
  // quarter-turn peak and 192 the trough.
  EXPECT_EQ(gabor.sineTable()[64], 1024);
  EXPECT_EQ(gabor.sineTable()[192], -1024);
  EXPECT_EQ(gabor.sineTable()[0], 0);
  EXPECT_EQ(gabor.sineTable()[32], 724);  // 1024 / sqrt 2
  EXPECT_EQ(gabor.gaussTable()[512], 1024);
  EXPECT_EQ(gabor.gaussTable()[0], 0);
  EXPECT_EQ(gabor.gaussTable()[640], 377);  // 1024 / e
  const vfv_Gabor copy(gabor);
  // Copying does not carry initialisation over, so response on the copy must throw the
  // not-initialised error.
  EXPECT_FALSE(copy.initialized());
  eim_ByteImage small;
  small.size(4, 4);
  EXPECT_EQ(ebs_errorOf([&] {
              copy.response(small, ets_Float2DVec(2, 2), ets_Float2DVec(1, 0), 1.0f, 4.6f);
            }),
            "ert_Error ebs_Complex vfv_Gabor::response(....) const:\ntables not initialised (call "
            "init first)");
  gabor.free();
  EXPECT_FALSE(gabor.initialized());
  EXPECT_EQ(gabor.sineTable().size(), 0);
  // After free, the ASCII record holds only the class name and version.
  EXPECT_EQ(ebs_recordOf(gabor, esm_IO_ASCII), "vfv_Gabor 1.00\n");
  ebs_expectRoundTrip(gabor);
}

TEST_F(VfvGaborTest, ThreeResponsesAgreeWithTheDefinition) {
  vfv_Gabor gabor;
  gabor.init();
  const eim_ByteImage image = vfv_noiseImage(64, 64, 12345);
  struct Case {
    float x, y, kx, ky, sigma;
  };
  // The fourth case sits near the image corner, so its window is cut off by the image edge.
  for (const Case& c : {Case{32.3f, 30.7f, 0.8f, 0.3f, 2.5f}, Case{31.5f, 33.5f, -0.2f, 1.1f, 3.0f},
                        Case{30.0f, 29.0f, 2.0f, -1.5f, 4.0f}, Case{1.2f, 2.7f, 0.5f, 0.5f, 2.0f}}) {
    const ets_Float2DVec pos(c.x, c.y), wave(c.kx, c.ky);
    // The reference and the two free functions take the precision itself, while the member
    // response takes its logarithm.
    const std::complex<double> ref = reference(image, c.x, c.y, c.kx, c.ky, c.sigma, 100.0);
    const ebs_Complex fixed = gabor.response(image, pos, wave, c.sigma, std::log(100.0f));
    const ebs_Complex incremental = vfv_gaborResponse(image, pos, wave, c.sigma, 100.0f);
    const ebs_Complex slow = vfv_gaborResponseSlow(image, pos, wave, c.sigma, 100.0f);
    const double scale = std::abs(ref);
    // The tolerances are 2% of the reference magnitude, which would mean nothing if the reference
    // were near zero.
    ASSERT_GT(scale, 1.0);
    for (const ebs_Complex& r : {fixed, incremental, slow}) {
      EXPECT_NEAR(r.reE, ref.real(), 0.02 * scale) << c.x << " " << c.kx;
      EXPECT_NEAR(r.imE, ref.imag(), 0.02 * scale) << c.x << " " << c.kx;
    }
  }
  // A constant image, a zero sigma, a zero wave, a window off the image.
  eim_ByteImage flat;
  flat.size(40, 40);
  // With every pixel at 77, the mean subtraction leaves only rounding error, hence the 0.05
  // tolerance.
  for (int32 i = 0; i < 1600; ++i) flat.pixels()[i] = 77;
  const ets_Float2DVec centre(20.2f, 19.6f), wave(0.7f, -0.4f);
  for (const ebs_Complex& r :
       {gabor.response(flat, centre, wave, 2.0f, std::log(100.0f)),
        vfv_gaborResponse(flat, centre, wave, 2.0f, 100.0f),
        vfv_gaborResponseSlow(flat, centre, wave, 2.0f, 100.0f)}) {
    EXPECT_NEAR(r.reE, 0.0f, 0.05f);
    EXPECT_NEAR(r.imE, 0.0f, 0.05f);
  }
  // Each degenerate case must give exactly zero, not merely a small value.
  for (const ebs_Complex& r :
       {gabor.response(image, centre, wave, 0.0f, 4.6f),
        gabor.response(image, centre, ets_Float2DVec(), 2.0f, 4.6f),
        gabor.response(image, ets_Float2DVec(-50, -50), wave, 2.0f, 4.6f),
        vfv_gaborResponse(image, ets_Float2DVec(500, 5), wave, 2.0f, 100.0f),
        vfv_gaborResponseSlow(image, centre, wave, 0.0f, 100.0f)}) {
    EXPECT_EQ(r.reE, 0.0f);
    EXPECT_EQ(r.imE, 0.0f);
  }
}

TEST_F(VfvGaborTest, WideWindowsDoNotOverflow) {
  // A window of about 730 pixels across: the fixed-point sums pass 2^31.
  const eim_ByteImage image = vfv_noiseImage(740, 740, 12345);
  vfv_Gabor gabor;
  gabor.init();
  const ets_Float2DVec pos(370.0f, 370.0f), wave(0.05f, 0.0f);
  const ebs_Complex fixed = gabor.response(image, pos, wave, 6.0f, std::log(100.0f));
  const ebs_Complex slow = vfv_gaborResponseSlow(image, pos, wave, 6.0f, 100.0f);
  const double scale = std::hypot(slow.reE, slow.imE);
  ASSERT_GT(scale, 0.0);
  // The fixed-point response must stay within 3% of the slow response's magnitude.
  EXPECT_NEAR(fixed.reE, slow.reE, 0.03 * scale);
  EXPECT_NEAR(fixed.imE, slow.imE, 0.03 * scale);
}

vfv_CueInfo jetCue() {
  vfv_CueInfo cue;
  cue.positionE = ets_Float3DVec(30.0f, 31.0f, 5.0f);
  cue.surfaceE = ets_Float3DVec(0.0f, 0.0f, -1.0f);
  cue.kE = 0.8f;
  // With factorE 0.5, the second level uses a wave magnitude of 0.4.
  cue.factorE = 0.5f;
  cue.sigmaE = 2.5f;
  cue.angE = 20.0f;
  cue.levelsE = 2;
  // Spin -3 asks for three directions stepping -60 degrees from angE: 20, -40 and -100 in the
  // checks below.
  cue.spinE = -3;
  return cue;
}

TEST_F(VfvGaborTest, JetFollowsTheCueDirectionsAndLevels) {
  vfv_Gabor gabor;
  gabor.init();
  const eim_ByteImage image = vfv_noiseImage(64, 64, 12345);
  const ets_Float3DMat unit(1, 0, 0, 0, 1, 0, 0, 0, 1);
  const ets_Float3DAlt pose(ets_Float3DVec(2.0f, -1.0f, 0.0f), unit);
  const ets_Float2DMat map(1, 0, 0, 1);
  // The pose offset (2, -1) moves the cue at (30, 31) to this query point, (32, 30).
  const ets_Float2DVec q(32.0f, 30.0f);
  const float lnP = std::log(100.0f);
  // The wave is (k sin angle, signY k cos angle), so angles are measured from the y axis and
  // signYA mirrors the y component.
  auto magnitude = [&](double angleDegA, double kA, double signYA) {
    const double angle = angleDegA * M_PI / 180;
    const ebs_Complex r = gabor.response(
        image, q,
        ets_Float2DVec(static_cast<float>(kA * std::sin(angle)),
                       static_cast<float>(signYA * kA * std::cos(angle))),
        2.5f, lnP);
    return std::hypot(r.reE, r.imE);
  };

  vfv_CueInfo cue = jetCue();
  ets_FloatVec jet;
  cue.getAbsGaborJet(image, pose, map, gabor, jet);
  ASSERT_EQ(jet.size(), 6);
  const double angles[] = {20, -40, -100};
  for (int32 l = 0; l < 2; ++l) {
    for (int32 d = 0; d < 3; ++d) {
      // The jet is level-major: entry l * 3 + d holds level l and direction d.
      EXPECT_NEAR(jet[l * 3 + d], magnitude(angles[d], l == 0 ? 0.8 : 0.4, 1), 1e-2)
          << l << " " << d;
    }
  }
  // Positive spin turns the other way; axp 1 halves the spread.
  cue.spinE = 3;
  cue.axpE = 1.0f;
  cue.getAbsGaborJet(image, pose, map, gabor, jet);
  // With spin +3 and axp 1 the step is +30 degrees, so the third direction is 20 + 2 * 30 = 80.
  EXPECT_NEAR(jet[2], magnitude(80, 0.8, 1), 1e-2);

  // A surface along +z turns half about x: the y component flips. A zero
  // surface takes no turn.
  cue.axpE = 0.0f;
  cue.surfaceE = ets_Float3DVec(0.0f, 0.0f, 2.0f);
  cue.getAbsGaborJet(image, pose, map, gabor, jet);
  // The step is +60 again, so the second direction is 20 + 60 = 80, with its y component negated.
  EXPECT_NEAR(jet[1], magnitude(80, 0.8, -1), 1e-2);
  cue.surfaceE = ets_Float3DVec();
  cue.getAbsGaborJet(image, pose, map, gabor, jet);
  EXPECT_NEAR(jet[1], magnitude(80, 0.8, 1), 1e-2);

  // Wave components beyond 3.141 are clamped.
  cue.kE = 4.0f;
  cue.angE = 90.0f;
  cue.levelsE = 1;
  cue.spinE = 1;
  // At 90 degrees the wave is (4, about 0); its x component is clamped to 3.141, so the single
  // entry equals the response at (3.141, 0).
  cue.getAbsGaborJet(image, pose, map, gabor, jet);
  ASSERT_EQ(jet.size(), 1);
  const ebs_Complex clamped = gabor.response(image, q, ets_Float2DVec(3.141f, 0.0f), 2.5f, lnP);
  EXPECT_FLOAT_EQ(jet[0], static_cast<float>(std::hypot(clamped.reE, clamped.imE)));

  cue.spinE = 0;
  // Zero spin yields an empty jet.
  cue.getAbsGaborJet(image, pose, map, gabor, jet);
  EXPECT_EQ(jet.size(), 0);
  cue.precisionE = 0.5f;
  EXPECT_EQ(ebs_errorOf([&] { cue.getAbsGaborJet(image, pose, map, gabor, jet); }),
            "ert_Error void vfv_CueInfo::getAbsGaborJet(....):\nprecision < 1");
}

}  // namespace vfv_gabor_test
