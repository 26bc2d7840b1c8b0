// The float, complex and magnitude/phase image arrays: typed elements,
// conversions between the arrays and element-wise arithmetic.
#include "vision/zendrik_legacy/eim/ImgArr.h"

#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/eim/AbsPhaseImage.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/ComplexImage.h"
#include "vision/zendrik_legacy/eim/FloatImage.h"
#include "vision/zendrik_legacy/eim/TestImages.h"

namespace img_arr_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// eim_init runs once for the whole suite, before the first test builds an array.
class ImgArrTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { eim_init(); }
};

// Image iA of the array as its element class.
template <class Image>
Image& at(const eim_ImgPtrArr& arrA, int32 iA) {
  // A dynamic_cast to a reference throws std::bad_cast when the element is not of class Image, so
  // a wrongly typed element fails the test instead of being read as the wrong pixels.
  return dynamic_cast<Image&>(*arrA[iA]);
}

// Two 4 x 4 complex images: every pixel 3 + 4i, and every pixel -6 + 8i.
eim_CmplImgArr complexPair() {
  // The array constructor supplies empty complex images, and each one is sized and filled here.
  // The magnitudes are |3 + 4i| = 5 and |-6 + 8i| = 10, which the conversion tests expect.
  eim_CmplImgArr arr(2);
  for (int32 i = 0; i < 2; ++i) {
    eim_ComplexImage& image = at<eim_ComplexImage>(arr, i);
    image.size(4, 4);
    image.init(i == 0 ? ebs_Complex(3, 4) : ebs_Complex(-6, 8));
  }
  return arr;
}

TEST_F(ImgArrTest, ArraysHoldNewImagesOfTheirOwnType) {
  eim_FltImgArr floats(3);
  eim_CmplImgArr complexes(2);
  eim_AbsPhsImgArr polars(1);
  struct Case {
    const eim_ImgPtrArr* arrE;
    int32 countE;
    eim_ImageType typeE;
    uint32 idE;
  };
  // Each case pairs an array with its expected count, image type and class id, and every element
  // must have the array's type and still be empty.
  for (const Case& c :
       {Case{&floats, 3, eim_FLOAT_IMAGE, 0x400A}, Case{&complexes, 2, eim_COMPLEX_IMAGE, 0x4007},
        Case{&polars, 1, eim_ABS_PHASE_IMAGE, 0x4002}}) {
    EXPECT_EQ(c.arrE->size(), c.countE);
    EXPECT_EQ(c.arrE->imageType(), c.typeE);
    EXPECT_EQ(c.arrE->pid().id(), c.idE);
    EXPECT_STREQ(c.arrE->pid().baseName(), "eim_ImgPtrArr");
    for (int32 i = 0; i < c.countE; ++i) {
      EXPECT_EQ((*c.arrE)[i]->imageType(), c.typeE);
      EXPECT_EQ((*c.arrE)[i]->size(), 0);
    }
  }
  EXPECT_EQ(eim_FltImgArr().size(), 0);
}

TEST_F(ImgArrTest, ArraysConvertTheOtherKindsImageByImage) {
  eim_CmplImgArr complexes = complexPair();
  // The conversion gives one float image of magnitudes per complex image, keeping the 4 x 4 size,
  // which is checked as width * 10 + height = 44.
  eim_FltImgArr magnitudes(complexes);
  ASSERT_EQ(magnitudes.size(), 2);
  EXPECT_EQ(magnitudes[0]->width() * 10 + magnitudes[0]->height(), 44);
  EXPECT_THAT(eim_valuesOf(at<eim_FloatImage>(magnitudes, 0)), ::testing::Each(5.0f));
  EXPECT_THAT(eim_valuesOf(at<eim_FloatImage>(magnitudes, 1)), ::testing::Each(10.0f));

  eim_AbsPhsImgArr polars(complexes);
  EXPECT_NEAR(at<eim_AbsPhaseImage>(polars, 1).pixels()[3].absE, 10.0f, 1e-5);
  eim_FltImgArr fromPolars(polars);
  EXPECT_NEAR(eim_valuesOf(at<eim_FloatImage>(fromPolars, 0))[0], 5.0f, 1e-5);

  // Assigning replaces the pointers: an image still held elsewhere keeps
  // its pixels.
  eim_FltImgArr five(5);
  at<eim_FloatImage>(five, 4).size(1, 1);
  at<eim_FloatImage>(five, 4).init(7.0f);
  // kept holds its own count on the last image, so that image keeps its pixel 7 after the
  // assignment replaces all five pointers with two new images.
  eim_ImagePtr kept = five[4];
  five = complexes;
  EXPECT_EQ(five.size(), 2);
  EXPECT_THAT(eim_valuesOf(at<eim_FloatImage>(five, 1)), ::testing::Each(10.0f));
  EXPECT_THAT(eim_valuesOf(static_cast<eim_FloatImage&>(*kept)), ElementsAre(7.0f));
  // A copy holds images of its own.
  eim_FltImgArr copy(five);
  at<eim_FloatImage>(copy, 0) += 1.0f;
  EXPECT_THAT(eim_valuesOf(at<eim_FloatImage>(five, 0)), ::testing::Each(5.0f));
}

TEST_F(ImgArrTest, FloatArraysCombineWithAnyImageArray) {
  eim_FltImgArr floats(2);
  for (int32 i = 0; i < 2; ++i) {
    at<eim_FloatImage>(floats, i).size(4, 4);
    at<eim_FloatImage>(floats, i).init(i == 0 ? 2.0f : -1.0f);
  }
  eim_CmplImgArr complexes = complexPair();
  // Float times complex multiplies by the magnitudes.
  eim_FltImgArr product = floats * complexes;
  EXPECT_THAT(eim_valuesOf(at<eim_FloatImage>(product, 0)), ::testing::Each(10.0f));
  EXPECT_THAT(eim_valuesOf(at<eim_FloatImage>(product, 1)), ::testing::Each(-10.0f));
  EXPECT_THAT(eim_valuesOf(at<eim_FloatImage>(floats, 0)), ::testing::Each(2.0f));
  // Image 1 gives -1 + -10 = -11, and the difference of image 0 gives 2 - 10 = -8.
  eim_FltImgArr sum = floats + product;
  EXPECT_THAT(eim_valuesOf(at<eim_FloatImage>(sum, 1)), ::testing::Each(-11.0f));
  eim_FltImgArr difference = floats - product;
  EXPECT_THAT(eim_valuesOf(at<eim_FloatImage>(difference, 0)), ::testing::Each(-8.0f));
  EXPECT_THAT(eim_valuesOf(at<eim_FloatImage>(floats * 3.0f, 1)), ::testing::Each(-3.0f));
  EXPECT_THAT(eim_valuesOf(at<eim_FloatImage>(floats + 0.5f, 0)), ::testing::Each(2.5f));
  // Image 0 becomes 2 * 2 + 1 = 5 and image 1 becomes -1 * 2 + 1 = -1. Adding the product then
  // makes image 1 -1 + -10 = -11 and image 0 5 + 10 = 15.
  floats *= 2.0f;
  floats += 1.0f;
  EXPECT_THAT(eim_valuesOf(at<eim_FloatImage>(floats, 0)), ::testing::Each(5.0f));
  floats += product;
  EXPECT_THAT(eim_valuesOf(at<eim_FloatImage>(floats, 1)), ::testing::Each(-11.0f));

  // Images of other sizes and shorter arrays are refused.
  eim_FltImgArr small(2);
  // The images of small are still empty and do not fit the 4 x 4 images, so the element operator
  // raises the error with its own signature.
  EXPECT_EQ(ebs_errorOf([&] { floats* small; }),
            "ert_RangeError eim_FloatImage eim_FloatImage::operator*( const eim_Image& imageA ) "
            "const: sizes do not fit");
  eim_FltImgArr single(1);
  // One image against two fails the array-level length test before any element is touched.
  EXPECT_EQ(ebs_errorOf([&] { floats + single; }),
            "ert_RangeError eim_FltImgArr eim_FltImgArr::operator+( const eim_ImgPtrArr& arrA ) "
            "const: the other array has 1 images, this one 2: sizes do not fit");
  // Pointers that hold no image are refused, not read.
  class UnfilledArr : public eim_ImgPtrArr {
   public:
    // The base constructor creates countA pointers without images, and the class only supplies the
    // type that the operator checks.
    explicit UnfilledArr(int32 countA) : eim_ImgPtrArr(countA) {}
    eim_ImageType imageType() const override { return eim_FLOAT_IMAGE; }
  };
  // Pointer 0 is found empty and reported by index before any pixel is read.
  EXPECT_EQ(ebs_errorOf([&] { floats -= UnfilledArr(2); }),
            "ert_Error eim_ImgPtrArr& eim_ImgPtrArr::operator-=( const eim_ImgPtrArr& arrA ): "
            "image 0 of the other array is missing");
  // An image of another type put in through the pointers is not taken for a
  // float image.
  floats[1].adopt(new eim_ByteImage());
  // Image 0 (15 after the earlier sum) is doubled to 30 before the byte image at index 1 is
  // refused.
  EXPECT_THAT(ebs_errorOf([&] { floats *= 2.0f; }),
              HasSubstr("operator*=( float valueA ): image 1 is not of the array's type"));
  // Images before the refused one keep their new values.
  EXPECT_THAT(eim_valuesOf(at<eim_FloatImage>(floats, 0)), ::testing::Each(30.0f));
}

TEST_F(ImgArrTest, ComplexAndPolarArraysWorkOnTheirValues) {
  eim_CmplImgArr complexes = complexPair();
  // Multiplying by i turns -6 + 8i into -8 - 6i, so each of the two values occurs once per pixel,
  // 16 times in all.
  complexes *= ebs_Complex(0, 1);
  EXPECT_THAT(eim_partsOf(at<eim_ComplexImage>(complexes, 1)), ::testing::Contains(-8).Times(16));
  EXPECT_THAT(eim_partsOf(at<eim_ComplexImage>(complexes, 1)), ::testing::Contains(-6).Times(16));
  // Image 0 is 3 + 4i, then (3 + 4i) * i = -4 + 3i, then plus 1 + i gives -3 + 4i. The parts come
  // in real, imaginary pairs, so index 0 is -3 and index 31, the last imaginary part, is 4.
  complexes += ebs_Complex(1, 1);
  EXPECT_EQ(eim_partsOf(at<eim_ComplexImage>(complexes, 0))[0], -3);
  EXPECT_EQ(eim_partsOf(at<eim_ComplexImage>(complexes, 0))[31], 4);
  eim_CmplImgArr doubled = complexes + complexes;
  EXPECT_EQ(eim_partsOf(at<eim_ComplexImage>(doubled, 0))[0], -6);
  // The values are 2 * 4 = 8 and 4 - 4 = 0 for the imaginary part, and -3 - (-6) = 3 for the real
  // part.
  EXPECT_EQ(eim_partsOf(at<eim_ComplexImage>(complexes * ebs_Complex(2, 0), 0))[1], 8);
  EXPECT_EQ(eim_partsOf(at<eim_ComplexImage>(complexes + ebs_Complex(0, -4), 0))[1], 0);
  EXPECT_EQ(eim_partsOf(at<eim_ComplexImage>(complexes - doubled, 0))[0], 3);

  eim_AbsPhsImgArr polars(complexes);
  // Both operators refuse whatever the other array holds, even another polar array.
  EXPECT_EQ(ebs_errorOf([&] { polars += polars; }),
            "ert_NotImplementedError const eim_ImgPtrArr& eim_AbsPhsImgArr::operator+=( const "
            "eim_ImgPtrArr& ): not defined for AbsPhase");
  EXPECT_EQ(ebs_errorOf([&] { polars -= complexes; }),
            "ert_NotImplementedError const eim_ImgPtrArr& eim_AbsPhsImgArr::operator-=( const "
            "eim_ImgPtrArr& ): not defined for AbsPhase");
  const ebs_AbsPhase before = at<eim_AbsPhaseImage>(polars, 0).pixels()[0];
  // The magnitude doubles and the raw phase moves by 100, wrapping in uint16.
  polars *= ebs_AbsPhase(2, ebs_Phase(100));
  const ebs_AbsPhase after = at<eim_AbsPhaseImage>(polars, 0).pixels()[0];
  EXPECT_FLOAT_EQ(after.absE, 2 * before.absE);
  EXPECT_EQ(after.phaseE.phaseE, static_cast<uint16>(before.phaseE.phaseE + 100));
  // A polar array times itself squares each magnitude, both as a new array and in place.
  eim_AbsPhsImgArr squared = polars * polars;
  EXPECT_FLOAT_EQ(at<eim_AbsPhaseImage>(squared, 0).pixels()[5].absE, after.absE * after.absE);
  eim_AbsPhsImgArr halved = polars * ebs_AbsPhase(0.5f, ebs_Phase(0));
  EXPECT_FLOAT_EQ(at<eim_AbsPhaseImage>(halved, 1).pixels()[0].absE,
                  at<eim_AbsPhaseImage>(polars, 1).pixels()[0].absE / 2);
  polars *= polars;
  EXPECT_FLOAT_EQ(at<eim_AbsPhaseImage>(polars, 0).pixels()[0].absE, after.absE * after.absE);
}

}  // namespace
}  // namespace img_arr_test
