// Test images of pixel types whose image classes a test needs as sources:
// the storage of the pixel type and the type code, nothing else.
#ifndef VISION_ZENDRIK_LEGACY_EIM_TEST_IMAGES_H_
#define VISION_ZENDRIK_LEGACY_EIM_TEST_IMAGES_H_

#include <initializer_list>

#include "vision/zendrik_legacy/ebs/Color.h"
#include "vision/zendrik_legacy/ebs/Complex.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/Image.h"
#include "vision/zendrik_legacy/eim/TmplImage.h"

template <class T, eim_ImageType Type, int32 Row>
class eim_TestImage : public eim_TmplImage<T>, public eim_Image {
 public:
  eim_TestImage(int32 widthA, int32 heightA, std::initializer_list<T> pixelsA) {
    size(widthA, heightA);
    int32 i = 0;
    for (const T& p : pixelsA) (*this)[i++] = p;
  }
  const ebs_ClassId& pid() const override { return eim_classIdArrG[Row]; }
  void free() override { this->freeImage(); }
  int32 width() const override { return this->widthE; }
  int32 height() const override { return this->heightE; }
  bool ownData() const override { return this->ownsStorage(); }
  bool shrink() const override { return this->exactSize(); }
  int32 allocatedSize() const override { return ert_TmplArr<T>::allocatedSize(); }
  int32 size() const override { return ert_TmplArr<T>::size(); }
  eim_ImageType imageType() const override { return Type; }
  void size(int32 widthA, int32 heightA) override { this->sizeImage(widthA, heightA); }
  void shrink(bool shrinkA) override { this->exactSize(shrinkA); }
};

typedef eim_TestImage<float, eim_FLOAT_IMAGE, 0x09> eim_TestFloatImage;
typedef eim_TestImage<int32, eim_INT_IMAGE, 0x10> eim_TestIntImage;
typedef eim_TestImage<int16, eim_SHORT_IMAGE, 0x16> eim_TestShortImage;
typedef eim_TestImage<ebs_Complex, eim_COMPLEX_IMAGE, 0x08> eim_TestComplexImage;
typedef eim_TestImage<ebs_RGBByte, eim_RGB_BYTE_IMAGE, 0x13> eim_TestRGBImage;
typedef eim_TestImage<ebs_UVByte, eim_UV_BYTE_IMAGE, 0x1A> eim_TestUVImage;

#endif  // VISION_ZENDRIK_LEGACY_EIM_TEST_IMAGES_H_
