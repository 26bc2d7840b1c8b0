// eim_TmplImage: the pixel storage of every pixel image of the legacy
// library: the pixel array (buffer, pixel count, allocated count, shrink and
// own-data flags) and the width and height; row-major, stride = width.
// Conversions between image classes read each other's storage directly,
// chosen by the source's image type.
//
// The size rule: the buffer is reallocated (contents not kept) when the
// allocation is smaller than width x height, or differs from it while the
// shrink flag is set; a new buffer starts with zero pixels. Sizes are checked first: a
// negative width or height, or a pixel count beyond 2^31 - 1, raises
// ert_RangeError and changes nothing.
#ifndef VISION_ZENDRIK_LEGACY_EIM_TMPL_IMAGE_H_
#define VISION_ZENDRIK_LEGACY_EIM_TMPL_IMAGE_H_

#include "vision/zendrik_legacy/ert/Error.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"

// Raises ert_RangeError naming functionA unless widthA x heightA pixels can
// be held (both not negative, the product within int32).
inline void eim_checkImageSize(int32 widthA, int32 heightA, const char* functionA) {
  if (widthA < 0 || heightA < 0 ||
      static_cast<int64>(widthA) * static_cast<int64>(heightA) > 2147483647LL) {
    throw ert_RangeError("%s: image size %i x %i is negative or exceeds 2^31 - 1 pixels",
                         functionA, widthA, heightA);
  }
}

template <class T>
class eim_TmplImage : public ert_TmplArr<T> {
 public:
  eim_TmplImage() : widthE(0), heightE(0) {}
  ~eim_TmplImage() override {}

  int32 widthE;
  int32 heightE;

  // The size rule (checked); the image classes call it through their
  // size(int32, int32), functions that fill bare pixel storage directly.
  void sizeImage(int32 widthA, int32 heightA) {
    eim_checkImageSize(widthA, heightA, "eim_TmplImage::size( int32 widthA, int32 heightA )");
    const int32 count = widthA * heightA;
    const bool reallocates = count > this->allocatedSize() ||
                             (this->exactSize() && count != this->allocatedSize());
    ert_TmplArr<T>::size(count, false);
    if (reallocates) {
      for (int32 i = 0; i < count; ++i) (*this)[i] = T();
    }
    widthE = widthA;
    heightE = heightA;
  }

 protected:
  // Frees the buffer; the image is 0 x 0.
  void freeImage() {
    ert_TmplArr<T>::free();
    widthE = 0;
    heightE = 0;
  }
};

#endif  // VISION_ZENDRIK_LEGACY_EIM_TMPL_IMAGE_H_
