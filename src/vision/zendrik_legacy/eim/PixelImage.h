// eim_PixelImage: the image interface served by pixel storage, shared by the
// byte, integer, colour and chroma images (one pixel type and type code
// each); and the pieces their operations have in common: the section-paste
// window with edge replication, mirroring, and the parts of their records
// (size lines, raw pixel blocks, text rows).
#ifndef VISION_ZENDRIK_LEGACY_EIM_PIXEL_IMAGE_H_
#define VISION_ZENDRIK_LEGACY_EIM_PIXEL_IMAGE_H_

#include <algorithm>

#include "vision/zendrik_legacy/ebs/Color.h"
#include "vision/zendrik_legacy/ebs/Complex.h"
#include "vision/zendrik_legacy/eim/Image.h"
#include "vision/zendrik_legacy/eim/TmplImage.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"
#include "vision/zendrik_legacy/esm/InStream.h"
#include "vision/zendrik_legacy/esm/OutStream.h"
#include "vision/zendrik_legacy/ets/Rect.h"

// The pixel storage of an image of pixel type T, or null.
template <class T>
const eim_TmplImage<T>* eim_storageOf(const eim_Image& imageA) {
  return dynamic_cast<const eim_TmplImage<T>*>(&imageA);
}

// The same as a reference; an image whose type code promises a storage it
// does not have is refused with errorA.
template <class T>
const eim_TmplImage<T>& eim_storage(const eim_Image& imageA, const char* errorA) {
  const eim_TmplImage<T>* result = eim_storageOf<T>(imageA);
  if (result == nullptr) throw ert_Error("%s", errorA);
  return *result;
}

template <class T, eim_ImageType Type>
class eim_PixelImage : public eim_TmplImage<T>, public eim_Image {
 public:
  eim_PixelImage() {}
  // Copies nothing: the image classes copy through their assignments.
  eim_PixelImage(const eim_PixelImage&) : ert_RefCounter(), eim_TmplImage<T>(), eim_Image() {}
  ~eim_PixelImage() override {}

  int32 width() const override { return this->widthE; }
  int32 height() const override { return this->heightE; }
  bool ownData() const override { return this->ownsStorage(); }
  bool shrink() const override { return this->exactSize(); }
  int32 allocatedSize() const override { return ert_TmplArr<T>::allocatedSize(); }
  int32 size() const override { return ert_TmplArr<T>::size(); }
  eim_ImageType imageType() const override { return Type; }
  void size(int32 widthA, int32 heightA) override { this->sizeImage(widthA, heightA); }
  void shrink(bool shrinkA) override { this->exactSize(shrinkA); }
  // Frees an owned buffer; the image is 0 x 0 and keeps its shrink flag.
  void free() override { this->freeImage(); }

  const T* pixels() const { return this->arrPtr(); }
  T* pixels() { return this->arrPtr(); }

 protected:
  void fill(const T& valueA) { std::fill(pixels(), pixels() + size(), valueA); }
  // Every row reversed; rows swapped top to bottom.
  void mirrorRows() {
    for (int32 y = 0; y < height(); ++y) {
      T* row = pixels() + static_cast<int64>(y) * width();
      std::reverse(row, row + width());
    }
  }
  void mirrorColumns() {
    for (int32 y = 0; y < height() / 2; ++y) {
      std::swap_ranges(pixels() + static_cast<int64>(y) * width(),
                       pixels() + static_cast<int64>(y + 1) * width(),
                       pixels() + static_cast<int64>(height() - 1 - y) * width());
    }
  }
  // This image's size and pixels those of a source of the same pixel type.
  void copyPixels(const eim_TmplImage<T>& sourceA) {
    size(sourceA.widthE, sourceA.heightE);
    std::copy(sourceA.arrPtr(), sourceA.arrPtr() + size(), pixels());
  }
  // The largest and smallest pixel, scanning rows top to bottom; an empty
  // image warns "max: image is empty" ("min: ...") and gives 0.
  T maxPixel() const {
    if (size() == 0) {
      ert_warning("max: image is empty");
      return T();
    }
    return *std::max_element(pixels(), pixels() + size());
  }
  T minPixel() const {
    if (size() == 0) {
      ert_warning("min: image is empty");
      return T();
    }
    return *std::min_element(pixels(), pixels() + size());
  }
  // Both in one scan; an empty image warns "range: image is empty" and
  // leaves them unchanged.
  void pixelRange(T& minA, T& maxA) const {
    if (size() == 0) {
      ert_warning("range: image is empty");
      return;
    }
    auto both = std::minmax_element(pixels(), pixels() + size());
    minA = *both.first;
    maxA = *both.second;
  }
  bool samePixels(const eim_TmplImage<T>& otherA) const {
    return this->widthE == otherA.widthE && this->heightE == otherA.heightE &&
           std::equal(pixels(), pixels() + size(), otherA.arrPtr());
  }
  // The image comparison: the same type code, size and pixels.
  bool sameImage(const eim_Image& imageA) const {
    const eim_TmplImage<T>* other = eim_storageOf<T>(imageA);
    return eim_Image::operator==(imageA) && other != nullptr && samePixels(*other);
  }
};

// A component of a complex or magnitude/phase value (1 real, 2 imaginary,
// 3 magnitude; for the polar form cos and sin of the phase times the
// magnitude); false for another conversion type.
bool eim_component(const ebs_Complex& valueA, ebs_CmplConvType typeA, float& resultA);
bool eim_component(const ebs_AbsPhase& valueA, ebs_CmplConvType typeA, float& resultA);

// outA[i] = storeA(component of pixel i) for every pixel of a complex or
// magnitude/phase source; false (nothing more written) for another
// conversion type.
template <class T, class Out, class Store>
bool eim_convertComponents(const eim_TmplImage<T>& sourceA, ebs_CmplConvType typeA, Out* outA,
                           Store storeA) {
  for (int32 i = 0; i < sourceA.size(); ++i) {
    float value = 0;
    if (!eim_component(sourceA[i], typeA, value)) return false;
    outA[i] = storeA(value);
  }
  return true;
}

// A section paste of (x, y, section) into a widthA x heightA destination,
// in 64 bits: destination pixels x0 .. x1 - 1 of rows y0 .. y1 - 1 (the
// pasted area clipped to the destination) take the source pixel at
// (x - dx, y - dy), clamped into the source (edge replication).
struct eim_PasteWindow {
  int64 x0, y0, x1, y1, dx, dy;
  // No destination pixel is pasted.
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

inline eim_PasteWindow eim_pasteWindow(int32 xA, int32 yA, const ets_IntRect& sectionA,
                                       int32 widthA, int32 heightA) {
  eim_PasteWindow w;
  w.dx = static_cast<int64>(xA) - sectionA.vecMinE.xE;
  w.dy = static_cast<int64>(yA) - sectionA.vecMinE.yE;
  w.x0 = std::max<int64>(xA, 0);
  w.y0 = std::max<int64>(yA, 0);
  w.x1 = std::min<int64>(sectionA.vecMaxE.xE + w.dx, widthA);
  w.y1 = std::min<int64>(sectionA.vecMaxE.yE + w.dy, heightA);
  return w;
}

// Pastes through the window: dst (rows dstWidthA apart) from a non-empty
// srcWidthA x srcHeightA source, each pixel through convertA.
template <class D, class S, class Convert>
void eim_pasteSection(D* dstA, int32 dstWidthA, const eim_PasteWindow& windowA, const S* srcA,
                      int32 srcWidthA, int32 srcHeightA, Convert convertA) {
  for (int64 y = windowA.y0; y < windowA.y1; ++y) {
    const int64 row = std::min<int64>(std::max<int64>(y - windowA.dy, 0), srcHeightA - 1);
    const S* in = srcA + row * srcWidthA;
    D* out = dstA + y * dstWidthA;
    for (int64 x = windowA.x0; x < windowA.x1; ++x) {
      out[x] = convertA(in[std::min<int64>(std::max<int64>(x - windowA.dx, 0), srcWidthA - 1)]);
    }
  }
}

// The size of the section (maximum minus minimum), checked as an image size.
void eim_sectionSize(const ets_IntRect& sectionA, const char* functionA, int32& widthA,
                     int32& heightA);

// Records: text "width = W\nheight = H\n", binary int32 W and H.
void eim_writeSize(esm_OutStream& outA, int32 widthA, int32 heightA);
// Reads them, checks the size and that as many pixels of at least
// minBytesA bytes each can follow in the data, and sizes the image.
void eim_readSize(esm_InStream& inA, eim_Image& imageA, int64 minBytesA, const char* functionA);

// The pixels as one raw block of host bytes; the reader raises the parse
// error naming functionA when the data ends first.
template <class T>
void eim_writePixels(esm_OutStream& outA, const T* pixelsA, int32 countA, const char* functionA) {
  if (countA > 0 && outA._write(pixelsA, sizeof(T), countA) < static_cast<int64>(sizeof(T)) * countA) {
    throw ert_Error("%s: could not write the pixels", functionA);
  }
}

template <class T>
void eim_readPixels(esm_InStream& inA, T* pixelsA, int32 countA, const char* functionA) {
  if (countA > 0 && inA.read(pixelsA, sizeof(T), countA) < static_cast<int64>(sizeof(T)) * countA) {
    inA.parseError("%s: could not read %i pixels", functionA, countA);
  }
}

// Text rows, one line per row: with commasA the pixels separated by ", ",
// else each followed by a blank. An image without pixels has no rows (a
// 0 x h image would otherwise write h empty lines that no reader needs).
template <class T, class Write>
void eim_writeRows(esm_OutStream& outA, const T* pixelsA, int32 widthA, int32 heightA, bool commasA,
                   Write writeA) {
  if (widthA == 0) return;
  for (int32 y = 0; y < heightA; ++y) {
    for (int32 x = 0; x < widthA; ++x) {
      writeA(outA, *pixelsA++);
      if (!commasA) {
        outA.write(' ');
      } else if (x + 1 < widthA) {
        outA.write(", ");
      }
    }
    outA.write('\n');
  }
}

template <class T, class Read>
void eim_readRows(esm_InStream& inA, T* pixelsA, int32 widthA, int32 heightA, bool commasA,
                  Read readA) {
  for (int32 y = 0; y < heightA; ++y) {
    for (int32 x = 0; x < widthA; ++x) {
      readA(inA, *pixelsA++);
      if (commasA && x + 1 < widthA) inA.check(",");
    }
  }
}

#endif  // VISION_ZENDRIK_LEGACY_EIM_PIXEL_IMAGE_H_
