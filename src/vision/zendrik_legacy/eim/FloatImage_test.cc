// The float, complex and magnitude/phase images: conversions, arithmetic,
// comparisons, section copies, painting and their stream records.
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/eim/AbsPhaseImage.h"
#include "vision/zendrik_legacy/eim/Camera.h"
#include "vision/zendrik_legacy/eim/ComplexImage.h"
#include "vision/zendrik_legacy/eim/FloatImage.h"
#include "vision/zendrik_legacy/eim/TestImages.h"

namespace float_image_test {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Fixture shared by every test below; `SetUpTestSuite` runs `eim_init()` once for the whole suite,
// before the first test starts.
class FloatImageTest : public testing::Test {
 protected:
  // A static suite hook rather than a per-test `SetUp`, so the call happens a single time however
  // many tests run.
  static void SetUpTestSuite() { eim_init(); }
};

// An image of the given class and pixels, row by row.
template <class Image, class T>
Image imageOf(int32 widthA, int32 heightA, std::initializer_list<T> pixelsA) {
  // The third constructor argument is false for every image built here; the pixels are then
  // written in row order, so the list is expected to hold width times height values, row by row.
  Image image(widthA, heightA, false);
  std::copy(pixelsA.begin(), pixelsA.end(), image.pixels());
  return image;
}

eim_FloatImage floats(int32 widthA, int32 heightA, std::initializer_list<float> pixelsA) {
  return imageOf<eim_FloatImage>(widthA, heightA, pixelsA);
}

eim_ComplexImage complexes(int32 widthA, int32 heightA, std::initializer_list<ebs_Complex> pixelsA) {
  return imageOf<eim_ComplexImage>(widthA, heightA, pixelsA);
}

ebs_AbsPhase polar(float magnitudeA, uint16 phaseA) { return ebs_AbsPhase(magnitudeA, ebs_Phase(phaseA)); }

eim_AbsPhaseImage polars(int32 widthA, int32 heightA, std::initializer_list<ebs_AbsPhase> pixelsA) {
  return imageOf<eim_AbsPhaseImage>(widthA, heightA, pixelsA);
}

// Assigning to a float image takes the magnitude of complex pixels (3+4i gives 5, -2i gives 2) and
// the absolute value of polar pixels. Int and gray pixels are converted as they are, keeping
// signs.
TEST_F(FloatImageTest, ConversionsTakeEachSourceByItsType) {
  eim_FloatImage f;
  f = complexes(2, 1, {ebs_Complex(3, 4), ebs_Complex(0, -2)});
  EXPECT_THAT(eim_valuesOf(f), ElementsAre(5.0f, 2.0f));
  f = polars(1, 1, {polar(7, 12345)});
  EXPECT_THAT(eim_valuesOf(f), ElementsAre(7.0f));
  f = eim_TestIntImage(2, 1, {-7, 3});
  EXPECT_THAT(eim_valuesOf(f), ElementsAre(-7.0f, 3.0f));
  f = eim_testGray(1, 1, {200});
  EXPECT_THAT(eim_valuesOf(f), ElementsAre(200.0f));
  // The short and RGB images are refused with the same message. `f` keeps its previous single 200
  // pixel after each refusal, so a failed assignment leaves the target untouched.
  for (const eim_Image* refused :
       std::initializer_list<const eim_Image*>{new eim_TestShortImage(1, 1, {1}),
                                               new eim_TestRGBImage(1, 1, {ebs_RGBByte()})}) {
    EXPECT_EQ(ebs_errorOf([&] { f = *refused; }),
              "ert_Error eim_FloatImage::operator=( const eim_Image& ): attempt to copy an unknown "
              "type");
    EXPECT_THAT(eim_valuesOf(f), ElementsAre(200.0f));
    delete refused;
  }
  // Going through `ebs_Object`, a non-image such as a camera is stopped by
  // `eim_Image::operator=`'s class check before any image conversion runs.
  EXPECT_EQ(ebs_errorOf([&] { eim_FloatImage(static_cast<const ebs_Object&>(eim_Camera())); }),
            "ert_Error ebs_Object& eim_Image::operator=( const ebs_Object& objectA ): cannot "
            "convert class 'eim_Camera&' into 'eim_Image&'");

  // Components of complex and polar images.
  eim_ComplexImage c = complexes(4, 2, {ebs_Complex(1, 2), ebs_Complex(-3, 4), ebs_Complex(), ebs_Complex(),
                                        ebs_Complex(), ebs_Complex(), ebs_Complex(), ebs_Complex(5, 0)});
  // `import` takes the size of the complex source (4 x 2), so index 1 is the second pixel of the
  // first row, -3+4i, whose imaginary part is 4.
  f.import(c, ebs_IMAGINARY_PART);
  EXPECT_EQ(f.width(), 4);
  EXPECT_EQ(f.height(), 2);
  EXPECT_EQ(f.pixels()[1], 4.0f);
  f.copy(ebs_REAL_PART, c);
  EXPECT_EQ(f.pixels()[1], -3.0f);
  // Polar real part: magnitude 2 times the cosine of phase 0 gives 2; checked with a tolerance
  // because the value goes through trigonometry.
  f.import(polars(1, 1, {polar(2, 0)}), ebs_REAL_PART);
  EXPECT_NEAR(f.pixels()[0], 2.0f, 1e-3);
  eim_FloatImage sized = floats(1, 1, {9});
  // Conversion type 4 is refused, but `sized` already has the source width 4, so this path resizes
  // the image before checking the type.
  EXPECT_EQ(ebs_errorOf([&] { sized.import(c, static_cast<ebs_CmplConvType>(4)); }),
            "ert_Error eim_FloatImage::import( ebs_CmplConvType, const eim_Image ): wrong "
            "conversion type");
  EXPECT_EQ(sized.width(), 4);
  eim_FloatImage kept = floats(1, 1, {9});
  EXPECT_EQ(ebs_errorOf([&] { kept.import(eim_testGray(2, 1, {1, 2}), ebs_REAL_PART); }),
            "ert_Error eim_FloatImage::import( ebs_CmplConvType typeA, const eim_Image imageA ): "
            "only complex valued images allowed");
  EXPECT_EQ(ebs_errorOf([&] { kept.copy(ebs_REAL_PART, eim_ComplexImage()); }),
            "ert_Error eim_FloatImage::copy( ebs_CmplConvType, const eim_Image& ): source image is "
            "empty");
  EXPECT_THAT(eim_valuesOf(kept), ElementsAre(9.0f));
  // This `copy` refusal happens after `kept` took the gray source's width of 2, unlike the
  // `import` refusal above.
  EXPECT_EQ(ebs_errorOf([&] { kept.copy(ebs_REAL_PART, eim_testGray(2, 1, {1, 2})); }),
            "ert_Error eim_FloatImage::copy( ebs_CmplConvType, const eim_Image& ): this copy "
            "function is only allowed for comlex and absPhase image arguments");
  EXPECT_EQ(kept.width(), 2);
  EXPECT_THAT(ebs_errorOf([&] { kept.copy(static_cast<ebs_CmplConvType>(0), c); }),
              HasSubstr("conversion type not supported"));
}

// Chained compound arithmetic with mixed source types: {1,2,3} + gray {1,1,1} = {2,3,4}; minus
// complex magnitudes {5,0,1} = {-3,3,3}; times ints {2,-1,10} = {-6,-3,30}.
TEST_F(FloatImageTest, ArithmeticAndValues) {
  eim_FloatImage a = floats(3, 1, {1, 2, 3});
  a += eim_testGray(3, 1, {1, 1, 1});
  a -= complexes(3, 1, {ebs_Complex(3, 4), ebs_Complex(), ebs_Complex(0, 1)});
  a *= eim_TestIntImage(3, 1, {2, -1, 10});
  EXPECT_THAT(eim_valuesOf(a), ElementsAre(-6.0f, -3.0f, 30.0f));
  EXPECT_THAT(eim_valuesOf(a - eim_TestIntImage(3, 1, {1, 1, 1})), ElementsAre(-7.0f, -4.0f, 29.0f));
  // Polar pixels contribute their magnitudes 1, 2, 3, so {-6,-3,30} becomes {-5,-1,33}.
  EXPECT_THAT(eim_valuesOf(a + polars(3, 1, {polar(1, 1), polar(2, 2), polar(3, 3)})),
              ElementsAre(-5.0f, -1.0f, 33.0f));
  EXPECT_THAT(eim_valuesOf(a * a), ElementsAre(36.0f, 9.0f, 900.0f));
  EXPECT_THAT(eim_valuesOf(a), ElementsAre(-6.0f, -3.0f, 30.0f));
  // Scalar operators: {-6,-3,30} * 0.5 + 1 = {-2,-0.5,16}.
  EXPECT_THAT(eim_valuesOf(a * 0.5f + 1.0f), ElementsAre(-2.0f, -0.5f, 16.0f));

  // The size test comes first and compares widths and heights, not counts.
  eim_FloatImage tall(2, 3, false);
  // 2 x 3 and 3 x 2 both hold 6 pixels but are still refused as a size mismatch.
  EXPECT_EQ(ebs_errorOf([&] { tall += eim_FloatImage(3, 2, false); }),
            "ert_RangeError eim_Image& eim_FloatImage::operator+=( const eim_Image& imageA ): sizes "
            "do not fit");
  // A short image of the wrong size raises the range error, not the unknown-type error, since the
  // size is tested first.
  EXPECT_THROW(tall -= eim_TestShortImage(1, 1, {0}), ert_RangeError);
  // With matching size the short image reaches the type check and is refused; `a` is left as it
  // was.
  EXPECT_EQ(ebs_errorOf([&] { a * eim_TestShortImage(3, 1, {0, 0, 0}); }),
            "ert_Error eim_FloatImage eim_FloatImage::operator*( const eim_Image& imageA ) const: "
            "attempt to multiply with an unknown type");
  EXPECT_THAT(eim_valuesOf(a), ElementsAre(-6.0f, -3.0f, 30.0f));

  eim_FloatImage d;
  d.difference(floats(2, 1, {5, 1}), floats(2, 1, {2, 4}));
  EXPECT_THAT(eim_valuesOf(d), ElementsAre(3.0f, -3.0f));
  // A 2 x 1 and a 1 x 2 operand are refused even though both hold two pixels.
  EXPECT_EQ(ebs_errorOf([&] { d.difference(floats(2, 1, {5, 1}), floats(1, 2, {2, 4})); }),
            "ert_Error oor_DoGPyr::difference(): src images must be same size");

  EXPECT_EQ(a.max(), 30.0f);
  EXPECT_EQ(a.min(), -6.0f);
  // `low` and `high` start at 1 so the test can see that `range` overwrites both.
  float low = 1, high = 1;
  a.range(low, high);
  EXPECT_EQ(low, -6.0f);
  EXPECT_EQ(high, 30.0f);
  {
    // On an empty image `max` and `range` report 0 and log a warning each instead of throwing.
    ebs_WarningLog warnings;
    eim_FloatImage empty;
    EXPECT_EQ(empty.max(), 0.0f);
    empty.range(low, high);
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(high, 0.0f);
    EXPECT_THAT(warnings.lines(), ElementsAre("max: image is empty", "range: image is empty"));
  }

  eim_FloatImage m = floats(3, 2, {1, 2, 3, 4, 5, 6});
  // `mirrorX` reverses each row in place; `mirrorY` then reverses the order of the rows.
  m.mirrorX();
  EXPECT_THAT(eim_valuesOf(m), ElementsAre(3.0f, 2.0f, 1.0f, 6.0f, 5.0f, 4.0f));
  m.mirrorY();
  EXPECT_THAT(eim_valuesOf(m), ElementsAre(6.0f, 5.0f, 4.0f, 3.0f, 2.0f, 1.0f));

  // Exact comparison; a pixel that is not a number never compares equal.
  EXPECT_TRUE(floats(2, 1, {1, 2}) == floats(2, 1, {1, 2}));
  EXPECT_FALSE(floats(2, 1, {1, 2}) == floats(1, 2, {1, 2}));
  EXPECT_FALSE(floats(1, 1, {1}) == floats(1, 1, {1.00001f}));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(floats(1, 1, {nan}) == floats(1, 1, {nan}));
  // The gray image holds the same value, yet the comparison is false; equality also depends on the
  // image type.
  EXPECT_FALSE(floats(1, 1, {1}) == static_cast<const eim_Image&>(eim_testGray(1, 1, {1})));
  // Two zero-height images of equal width compare equal.
  EXPECT_TRUE(eim_FloatImage(3, 0, false) == eim_FloatImage(3, 0, false));
}

TEST_F(FloatImageTest, SectionsReplicateTheSourceEdges) {
  eim_FloatImage row = floats(4, 1, {0, 0, 0, 99});
  // Source columns -2 and -1 lie left of the source and take its first value 10, then columns 0
  // and 1 give 10 and 20, so the 99 is overwritten: {10,10,10,20}.
  row.copy(0, 0, floats(4, 1, {10, 20, 30, 40}), ets_IntRect(-2, 0, 2, 1));
  EXPECT_THAT(eim_valuesOf(row), ElementsAre(10.0f, 10.0f, 10.0f, 20.0f));

  // A section above the source repeats its first row, of any source type.
  eim_FloatImage square(2, 2, false);
  // The section covers rows -1 and 0; row -1 repeats row 0, whose magnitudes are 5 and 10, so both
  // destination rows read {5,10}.
  square.copy(0, 0, complexes(2, 2, {ebs_Complex(3, 4), ebs_Complex(6, 8), ebs_Complex(), ebs_Complex()}),
              ets_IntRect(0, -1, 2, 1));
  EXPECT_THAT(eim_valuesOf(square), ElementsAre(5.0f, 10.0f, 5.0f, 10.0f));
  eim_ComplexImage c(2, 2, false);
  // The complex image replicates the same way; `eim_partsOf` lists real and imaginary parts pair
  // by pair, so the first row (1+2i, 3+4i) appears twice.
  c.copy(ets_Int2DVec(0, 0), complexes(2, 1, {ebs_Complex(1, 2), ebs_Complex(3, 4)}),
         ets_IntRect(0, -1, 2, 1));
  EXPECT_THAT(eim_partsOf(c), ElementsAre(1, 2, 3, 4, 1, 2, 3, 4));

  // A section starting at the right edge changes nothing; one beyond it is
  // refused by the float and complex images and only warned about by the
  // polar image.
  row.copy(4, 0, floats(1, 1, {7}));
  EXPECT_THAT(eim_valuesOf(row), ElementsAre(10.0f, 10.0f, 10.0f, 20.0f));
  EXPECT_EQ(ebs_errorOf([&] { row.copy(5, 0, floats(1, 1, {7})); }),
            "ert_Error eim_FloatImage::copy( int32, int32, const eim_Image& ): no section shared by "
            "destination and source rectangle");
  EXPECT_THAT(ebs_errorOf([&] { c.copy(5, 0, floats(1, 1, {7})); }),
              HasSubstr("void eim_ComplexImage::copy( int32, int32, const eim_Image& ): no section"));
  eim_AbsPhaseImage p = polars(1, 1, {polar(1, 1)});
  {
    ebs_WarningLog warnings;
    p.copy(5, 0, floats(1, 1, {7}));
    EXPECT_THAT(warnings.lines(), ElementsAre("eim_AbsPhaseImage::copy( int32, int32, const "
                                              "eim_Image& ): no section shared by destination and "
                                              "source rectangle"));
  }
  // After the warning the polar image is unchanged.
  EXPECT_TRUE(p == polars(1, 1, {polar(1, 1)}));
  // A float -7 becomes magnitude 7 with phase 0 in the polar image.
  p.copy(0, 0, floats(1, 1, {-7}));
  EXPECT_TRUE(p == polars(1, 1, {polar(7, 0)}));

  // An empty source copies nothing, even into itself; a source with pixels
  // must not be this image, and int images are refused.
  eim_FloatImage empty;
  // An empty image copied into itself is accepted because there is nothing to copy; the same-image
  // test applies only to sources with pixels.
  empty.copy(0, 0, empty);
  EXPECT_EQ(ebs_errorOf([&] { row.copy(0, 0, row); }),
            "ert_Error eim_FloatImage::copy( int32 xA, int32, const eim_Image&, const ets_IntRect& "
            "): destination and source is the same image");
  EXPECT_EQ(ebs_errorOf([&] { row.copy(row, ets_IntRect(0, 0, 1, 1)); }),
            "ert_Error eim_FloatImage::copy( const eim_Image&, const ets_IntRect& ): destination "
            "and source is the same image");
  // The polar image's refusal message names only `copy`, without a class prefix.
  EXPECT_EQ(ebs_errorOf([&] { p.copy(p, ets_IntRect(0, 0, 1, 1)); }),
            "ert_Error copy( const eim_Image&, const ets_IntRect& ): destination and source is the "
            "same image");
  EXPECT_EQ(ebs_errorOf([&] { row.copy(0, 0, eim_TestIntImage(1, 1, {1})); }),
            "ert_Error eim_FloatImage::copy( const eim_Image&, const ets_IntRect& ): source image "
            "type unknown");
  // None of the refused copies changed `row`.
  EXPECT_THAT(eim_valuesOf(row), ElementsAre(10.0f, 10.0f, 10.0f, 20.0f));

  eim_FloatImage cut;
  // `cut` takes the section's size, 3 x 2. Columns 1 and 2 give 2 and 3, and column 3 lies past
  // the source and repeats 3; row 1 repeats row 0.
  cut.copy(eim_testGray(3, 1, {1, 2, 3}), ets_IntRect(1, 0, 4, 2));
  EXPECT_THAT(eim_valuesOf(cut), ElementsAre(2.0f, 3.0f, 3.0f, 2.0f, 3.0f, 3.0f));
}

TEST_F(FloatImageTest, ComplexAndPolarArithmetic) {
  eim_ComplexImage c = complexes(2, 1, {ebs_Complex(1, 0), ebs_Complex(0, 1)});
  // Pixelwise complex products: 1 * i = i, i * i = -1.
  c *= complexes(2, 1, {ebs_Complex(0, 1), ebs_Complex(0, 1)});
  EXPECT_THAT(eim_partsOf(c), ElementsAre(0, 1, -1, 0));
  // Float pixels add to the real part only: (0+i) + 10 and (-1) + 20 give 10+i and 19.
  c += floats(2, 1, {10, 20});
  EXPECT_THAT(eim_partsOf(c), ElementsAre(10, 1, 19, 0));
  EXPECT_THAT(eim_partsOf(c - eim_testGray(2, 1, {1, 2})), ElementsAre(9, 1, 17, 0));
  EXPECT_THAT(eim_partsOf(c * floats(2, 1, {2, 3})), ElementsAre(20, 2, 57, 0));
  // (10+i) * 2i = -2+20i, plus 1+i gives -1+21i; 19 * 2i = 38i, plus 1+i gives 1+39i.
  EXPECT_THAT(eim_partsOf(c * ebs_Complex(0, 2) + ebs_Complex(1, 1)), ElementsAre(-1, 21, 1, 39));
  EXPECT_THAT(eim_partsOf(eim_conj(complexes(2, 1, {ebs_Complex(1, 2), ebs_Complex(3, -4)}))),
              ElementsAre(1, -2, 3, 4));
  EXPECT_EQ(ebs_errorOf([&] { c = eim_TestIntImage(1, 1, {1}); }),
            "ert_Error eim_Image& eim_ComplexImage::operator=( const eim_Image& imageA ): attempt to "
            "copy an unknown type");
  EXPECT_EQ(ebs_errorOf([&] { c += eim_TestShortImage(2, 1, {1, 1}); }),
            "ert_Error eim_Image& eim_ComplexImage::operator+=( const eim_Image& imageA ): attempt "
            "to add an unknown type");
  // Phase 16384 is a quarter of the 65536-step turn, so magnitude 2 becomes 0+2i.
  c = polars(1, 1, {polar(2, 16384)});
  EXPECT_NEAR(c.pixels()[0].reE, 0.0f, 1e-3);
  EXPECT_NEAR(c.pixels()[0].imE, 2.0f, 1e-3);

  // Complex equality allows a small difference: 0.00005 on a part still compares equal, 0.0002
  // does not.
  EXPECT_TRUE(complexes(1, 1, {ebs_Complex(1, 1)}) == complexes(1, 1, {ebs_Complex(1.00005f, 1)}));
  EXPECT_FALSE(complexes(1, 1, {ebs_Complex(1, 1)}) == complexes(1, 1, {ebs_Complex(1.0002f, 1)}));

  eim_ComplexImage single = complexes(1, 1, {ebs_Complex(3, 4)});
  EXPECT_EQ(single.max(ebs_MAGNITUDE), 5.0f);
  EXPECT_EQ(single.min(ebs_IMAGINARY_PART), 4.0f);
  {
    ebs_WarningLog warnings;
    // An unknown conversion type makes `max` return 0 and `range` leave its outputs alone (`low`
    // stays 7); each only logs a warning.
    EXPECT_EQ(single.max(static_cast<ebs_CmplConvType>(4)), 0.0f);
    float low = 7, high = 7;
    single.range(static_cast<ebs_CmplConvType>(4), low, high);
    EXPECT_EQ(low, 7.0f);
    EXPECT_THAT(warnings.lines(), ElementsAre("max: float conversion type unknown",
                                              "range: float conversion type unknown"));
    // An empty complex image makes `range` throw a range error, whereas empty float and polar
    // images only warn.
    EXPECT_EQ(ebs_errorOf([&] { eim_ComplexImage().range(ebs_REAL_PART, low, high); }),
              "ert_RangeError range: image is empty");
  }

  // Magnitudes multiply, phases add round the turn; a float scales by its
  // absolute value.
  eim_AbsPhaseImage p = polars(2, 1, {polar(2, 60000), polar(1, 100)});
  p *= polars(2, 1, {polar(3, 10000), polar(1, 0)});
  // Phases add modulo 65536: 60000 + 10000 = 70000, and 70000 - 65536 = 4464; magnitudes 2 * 3 =
  // 6.
  EXPECT_TRUE(p == polars(2, 1, {polar(6, 4464), polar(1, 100)}));
  EXPECT_EQ(p.pixels()[0].phaseE.phaseE, 4464);
  // Only the absolute value of each float scales the magnitude (-3 gives 18); phases are
  // unchanged.
  p *= floats(2, 1, {-3, 0.5f});
  EXPECT_TRUE(p == polars(2, 1, {polar(18, 4464), polar(0.5f, 100)}));
  p = floats(1, 1, {-3});
  EXPECT_TRUE(p == polars(1, 1, {polar(3, 0)}));
  // -i has magnitude 1 and phase three quarters of a turn, 49152.
  p = complexes(1, 1, {ebs_Complex(0, -1)});
  EXPECT_EQ(p.pixels()[0].absE, 1.0f);
  EXPECT_EQ(p.pixels()[0].phaseE.phaseE, 49152);
  // Phase equality also allows a small gap and wraps: 65535 and 3 are 4 steps apart and equal,
  // while 0 and 10 are not.
  EXPECT_TRUE(polars(1, 1, {polar(1, 65535)}) == polars(1, 1, {polar(1, 3)}));
  EXPECT_FALSE(polars(1, 1, {polar(1, 0)}) == polars(1, 1, {polar(1, 10)}));
  EXPECT_NEAR(polars(1, 1, {polar(2, 0)}).max(ebs_REAL_PART), 2.0f, 1e-3);
  EXPECT_NEAR(polars(1, 1, {polar(2, 0)}).max(ebs_IMAGINARY_PART), 0.0f, 1e-3);
  {
    ebs_WarningLog warnings;
    float low = 7, high = 7;
    eim_AbsPhaseImage().range(ebs_REAL_PART, low, high);
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(high, 0.0f);
    EXPECT_THAT(warnings.lines(), ElementsAre("range: image is empty"));
  }
  // Polar images do not override `+=`, so the `eim_Image` default refusal names the class.
  EXPECT_EQ(ebs_errorOf([&] { p += floats(1, 1, {1}); }),
            "ert_NotImplementedError operator+=( const eim_Image& ) not implemented for "
            "'eim_AbsPhaseImage'");
  // Complex `rescale` and `mirrorX` are likewise the `eim_Image` defaults; polar `mirrorX` works,
  // as the next lines show.
  EXPECT_THAT(ebs_errorOf([&] { c.rescale(c, 2, 2); }), HasSubstr("not implementd for 'eim_ComplexImage'"));
  EXPECT_THAT(ebs_errorOf([&] { c.mirrorX(); }), HasSubstr("mirrorX() not implemented for 'eim_ComplexImage'"));
  eim_AbsPhaseImage row = polars(2, 1, {polar(1, 1), polar(2, 2)});
  row.mirrorX();
  EXPECT_TRUE(row == polars(2, 1, {polar(2, 2), polar(1, 1)}));
}

TEST_F(FloatImageTest, PaintingSpreadsTheValueRange) {
  eim_RowRecorder target;
  // Values are spread from their minimum to their maximum over 0..255: -1 maps to 0, 1 to 255, and
  // 0 lands at 127.5, written as 127. The log records the position (2,3) and the 3 x 1 size.
  floats(3, 1, {-1, 0, 1}).paint(target, 2, 3);
  // A constant image has no range, and both pixels come out 0.
  floats(2, 1, {4, 4}).paint(target, ets_Int2DVec(0, 0));
  EXPECT_THAT(target.log(), ElementsAre("bitmap 2 3 3 1 0 0 3 1", "bitmap 0 0 2 1 0 0 2 1"));
  EXPECT_THAT(target.rows, ElementsAre(ElementsAre(0, 127, 255), ElementsAre(0, 0)));
  {
    ebs_WarningLog warnings;
    // An empty image draws nothing; the log stays at two entries, and only the min and max
    // warnings appear.
    eim_FloatImage().paint(target, 0, 0);
    EXPECT_THAT(warnings.lines(), ElementsAre("min: image is empty", "max: image is empty"));
  }
  EXPECT_EQ(target.log().size(), 2u);
  EXPECT_EQ(ebs_errorOf([&] { floats(1, 1, {1}).paint(target, ets_IntRect(0, 0, 2, 2)); }),
            "ert_NotImplementedError eim_FloatImage::paint( egr_Graphics& graphicsA, int32, "
            "int32,int32, int32 ) not implemented");
}

TEST_F(FloatImageTest, RecordsRoundTripAndAreCheckedWhenRead) {
  eim_FloatImage f = floats(2, 2, {0.5f, 1, 2, 3});
  // ASCII records give width and height lines, then one comma-separated line per pixel row.
  EXPECT_EQ(ebs_recordOf(f, esm_IO_ASCII),
            "eim_FloatImage 1.00 width = 2\nheight = 2\n0.5, 1\n2, 3\n");
  EXPECT_TRUE(*ebs_expectRoundTrip(f) == f);
  ebs_expectRoundTrip(floats(3, 1, {-1.5e-7f, 123456.7f, 0}));
  eim_FloatImage back;
  // A binary record is the header, width and height as int32, then the float pixels in row order.
  ebs_readRecord(back,
                 ebs_binaryHeader(0x4009) + ebs_rawBytes<int32>(2) + ebs_rawBytes<int32>(1) +
                     ebs_rawBytes(0.25f) + ebs_rawBytes(-8.0f),
                 esm_IO_BINARY);
  EXPECT_THAT(eim_valuesOf(back), ElementsAre(0.25f, -8.0f));
  // An older 0.50 version is read, and the ASCII reader accepts spaces where the writer puts
  // newlines.
  ebs_readRecord(back, "eim_FloatImage 0.50 width = 1 height = 1 7", esm_IO_ASCII);
  EXPECT_THAT(eim_valuesOf(back), ElementsAre(7.0f));

  // A width of 0 at any height has no pixel rows.
  eim_FloatImage columnless(0, 3, false);
  // A zero-width image writes no pixel lines, but its height of 3 survives the round trip.
  EXPECT_EQ(ebs_recordOf(columnless, esm_IO_ASCII), "eim_FloatImage 1.00 width = 0\nheight = 3\n");
  ebs_ObjectPtr none = ebs_expectRoundTrip(columnless);
  EXPECT_EQ(dynamic_cast<eim_FloatImage&>(*none).height(), 3);
  ebs_expectRoundTrip(eim_ComplexImage(0, 2, false));
  ebs_expectRoundTrip(eim_AbsPhaseImage(0, 2, false));

  // Each edit must be refused: a newer version, a negative width, 70000 x 70000 (about 4.9 billion
  // pixels), and width 2000 (4000 pixels with only 4 stored).
  ebs_expectEditsRefused(
      f, {{"1.00", "1.01", "Detected data block with higher version number '1.01'"},
          {"width = 2", "width = -2", "image size -2 x 2 is negative"},
          {"width = 2", "width = 70000\nheight = 70000", "exceeds 2^31 - 1 pixels"},
          {"width = 2", "width = 2000", "array size 4000 is invalid or exceeds the data left"}});
  EXPECT_THAT(ebs_errorOf([&] {
                // A semicolon where a comma is expected between pixels is a parse error.
                ebs_readRecord(back, "eim_FloatImage 1.00 width = 2 height = 1 0.5; 1", esm_IO_ASCII);
              }),
              HasSubstr("expected ','"));
  // A binary record whose size the data cannot back is refused before any
  // pixel changes.
  back = floats(1, 1, {4});
  EXPECT_THAT(ebs_errorOf([&] {
                // A 1000 x 1000 size with a single stored float is refused on its pixel count, and
                // `back` keeps its 4.
                ebs_readRecord(back,
                               ebs_binaryHeader(0x4009) + ebs_rawBytes<int32>(1000) +
                                   ebs_rawBytes<int32>(1000) + ebs_rawBytes(1.0f),
                               esm_IO_BINARY);
              }),
              HasSubstr("array size 1000000 is invalid or exceeds the data left"));
  EXPECT_THAT(eim_valuesOf(back), ElementsAre(4.0f));

  eim_ComplexImage c = complexes(2, 1, {ebs_Complex(1, 2), ebs_Complex(3, -4)});
  EXPECT_EQ(ebs_recordOf(c, esm_IO_ASCII),
            "eim_ComplexImage 1.00 width = 2\nheight = 1\n( 1 + i2 ), ( 3 + i-4 )\n");
  // Complex binary pixels are real then imaginary float.
  EXPECT_EQ(ebs_recordOf(c, esm_IO_BINARY),
            ebs_binaryHeader(0x4008) + ebs_rawBytes<int32>(2) + ebs_rawBytes<int32>(1) +
                ebs_rawBytes(1.0f) + ebs_rawBytes(2.0f) + ebs_rawBytes(3.0f) + ebs_rawBytes(-4.0f));
  ebs_expectRoundTrip(c);
  eim_AbsPhaseImage p = polars(2, 1, {polar(2, 16384), polar(0.5f, 49152)});
  EXPECT_EQ(ebs_recordOf(p, esm_IO_ASCII),
            "eim_AbsPhaseImage 1.00 width = 2\nheight = 1\n2 exp( 0.5PI i ) , 0.5 exp( -0.5PI i ) \n");
  // Polar binary pixels are a float magnitude then an int16 phase, so 49152 is written as -16384.
  EXPECT_EQ(ebs_recordOf(p, esm_IO_BINARY),
            ebs_binaryHeader(0x4001) + ebs_rawBytes<int32>(2) + ebs_rawBytes<int32>(1) +
                ebs_rawBytes(2.0f) + ebs_rawBytes<int16>(16384) + ebs_rawBytes(0.5f) +
                ebs_rawBytes<int16>(-16384));
  ebs_expectRoundTrip(p);
}

TEST_F(FloatImageTest, RegistryBuildsTheImagesAndPointersCreateThem) {
  // Each class id builds an empty image whose `pid` reports that id.
  for (uint32 id : {0x4001u, 0x4008u, 0x4009u}) {
    ebs_ObjectPtr object;
    object.adopt(eim_create(id));
    EXPECT_EQ(object->pid().id(), id);
    EXPECT_EQ(dynamic_cast<eim_Image&>(*object).size(), 0);
  }
  eim_ImagePtr created;
  // `create` by image type gives the same class as the 0x4009 id.
  created.create(eim_FLOAT_IMAGE);
  EXPECT_EQ(created->pid().id(), 0x4009u);
  created.create(eim_ABS_PHASE_IMAGE);
  EXPECT_EQ(created->imageType(), eim_ABS_PHASE_IMAGE);
}

}  // namespace float_image_test
