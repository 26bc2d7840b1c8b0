// Test images of pixel types whose image classes a test needs as sources:
// the storage of the pixel type and the type code, nothing else; gray
// images made from and read into pixel lists, the values of float and
// complex images; and a drawing target that keeps what images paint.
#ifndef VISION_ZENDRIK_LEGACY_EIM_TEST_IMAGES_H_
#define VISION_ZENDRIK_LEGACY_EIM_TEST_IMAGES_H_

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "vision/zendrik_legacy/ebs/Color.h"
#include "vision/zendrik_legacy/ebs/Complex.h"
#include "vision/zendrik_legacy/egr/TestGraphics.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/ComplexImage.h"
#include "vision/zendrik_legacy/eim/FloatImage.h"
#include "vision/zendrik_legacy/eim/Image.h"
#include "vision/zendrik_legacy/eim/PixelImage.h"

template <class T, eim_ImageType Type, int32 Row>
class eim_TestImage : public eim_PixelImage<T, Type> {
 public:
  eim_TestImage(int32 widthA, int32 heightA, std::initializer_list<T> pixelsA) {
    this->size(widthA, heightA);
    std::copy(pixelsA.begin(), pixelsA.end(), this->pixels());
  }
  const ebs_ClassId& pid() const override { return eim_classIdArrG[Row]; }
};

typedef eim_TestImage<float, eim_FLOAT_IMAGE, 0x09> eim_TestFloatImage;
typedef eim_TestImage<int32, eim_INT_IMAGE, 0x10> eim_TestIntImage;
typedef eim_TestImage<int16, eim_SHORT_IMAGE, 0x16> eim_TestShortImage;
typedef eim_TestImage<ebs_Complex, eim_COMPLEX_IMAGE, 0x08> eim_TestComplexImage;
typedef eim_TestImage<ebs_RGBByte, eim_RGB_BYTE_IMAGE, 0x13> eim_TestRGBImage;
typedef eim_TestImage<ebs_UVByte, eim_UV_BYTE_IMAGE, 0x1A> eim_TestUVImage;

// A gray image of the given pixels, row by row.
inline eim_ByteImage eim_testGray(int32 widthA, int32 heightA, std::vector<uint8> pixelsA) {
  eim_ByteImage result(widthA, heightA, false);
  std::copy(pixelsA.begin(), pixelsA.end(), result.pixels());
  return result;
}

// The pixels of a gray image, row by row.
inline std::vector<int> eim_pixelsOf(const eim_ByteImage& imageA) {
  return std::vector<int>(imageA.pixels(), imageA.pixels() + imageA.size());
}

// The pixels of a float image, row by row.
inline std::vector<float> eim_valuesOf(const eim_FloatImage& imageA) {
  return std::vector<float>(imageA.pixels(), imageA.pixels() + imageA.size());
}

// The real and imaginary parts of a complex image's pixels, one after the
// other, row by row.
inline std::vector<float> eim_partsOf(const eim_ComplexImage& imageA) {
  std::vector<float> parts;
  for (int32 i = 0; i < imageA.size(); ++i) {
    parts.push_back(imageA.pixels()[i].reE);
    parts.push_back(imageA.pixels()[i].imE);
  }
  return parts;
}

// A test target that also keeps the first row of each bitmap drawn.
class eim_RowRecorder : public egr_TestGraphics {
 public:
  void drawBitmap(int32 xA, int32 yA, int32 widthA, int32 heightA, const egr_Bitmap& bitmapA,
                  int32 srcXA, int32 srcYA, int32 srcWidthA, int32 srcHeightA) const override {
    egr_TestGraphics::drawBitmap(xA, yA, widthA, heightA, bitmapA, srcXA, srcYA, srcWidthA,
                                 srcHeightA);
    std::vector<int> row;
    for (int32 x = 0; x < bitmapA.width(); ++x) row.push_back(static_cast<int>(bitmapA.pixel(x, 0)));
    rows.push_back(row);
  }
  mutable std::vector<std::vector<int> > rows;
};

#endif  // VISION_ZENDRIK_LEGACY_EIM_TEST_IMAGES_H_
