// eim_IntImage (class id 0x4010, 32-bit signed pixels: integral and label
// images) and eim_ShortImage (0x4016, 16-bit signed pixels: quantised
// filter responses). One design: conversions by the source's type code,
// arithmetic with wrap-around in the pixel width (no saturation), the
// extremes, and the record. The short image also imports byte, float,
// colour, segmented and complex images scaled from [min, max] onto
// -32767..32767, and paints through a byte image. Their geometry: section
// copies from byte, float and same-kind images with clipping and edge
// replication; rescaling by repeated halving of the section in the image's
// work image and a final bilinear pass; rotation about a centre with
// bilinear samples of the periodically continued source; mirrors.
//
// Record after the class header: "<class> version = 1.00", then in text
// "width = ", "height = " and one line per row, each pixel followed by a
// blank; in binary int32 width and height and the raw pixels (host byte
// order). Sizes are checked against the data before anything is allocated.
#ifndef VISION_ZENDRIK_LEGACY_EIM_INTEGER_IMAGE_H_
#define VISION_ZENDRIK_LEGACY_EIM_INTEGER_IMAGE_H_

#include "vision/zendrik_legacy/ebs/Color.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/ImagePtr.h"
#include "vision/zendrik_legacy/eim/PixelImage.h"

class eim_RGBByteImage;
class eim_SegmLCByteImage;

// What the two classes share; Derived is the class, T its pixel.
template <class Derived, class T, eim_ImageType Type>
class eim_IntegerImage : public eim_PixelImage<T, Type> {
 public:
  eim_IntegerImage() {}
  eim_IntegerImage(const eim_IntegerImage& imageA)
      : ert_RefCounter(), eim_PixelImage<T, Type>(imageA) {}
  ~eim_IntegerImage() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override { return eim_Image::operator=(objectA); }
  bool operator==(const eim_Image& imageA) const override { return this->sameImage(imageA); }
  bool operator==(const ebs_Object& objectA) const override { return eim_Image::operator==(objectA); }

  // Pixel by pixel with an image of the same size (byte, float, int and,
  // for the short image, short), wrapping in the pixel width.
  eim_Image& operator+=(const eim_Image& imageA) override;
  eim_Image& operator-=(const eim_Image& imageA) override;
  eim_Image& operator*=(const eim_Image& imageA) override;
  Derived operator+(const eim_Image& imageA) const;
  Derived operator-(const eim_Image& imageA) const;
  Derived operator*(const eim_Image& imageA) const;
  Derived& operator+=(T valueA);
  Derived operator+(T valueA) const;
  // pixel = (int)(pixel x factor), wrapped.
  Derived& operator*=(float factorA);
  Derived operator*(float factorA) const;

  // A component (1 real, 2 imaginary, 3 magnitude) of a complex or
  // magnitude/phase image, truncated; an empty source only warns.
  void copy(ebs_CmplConvType typeA, const eim_Image& imageA);
  using eim_Image::copy;
  // This image becomes the section (the one-argument form resizes it) or
  // receives it at (x, y), clipped to this image; parts of the section
  // outside the source repeat the nearest edge pixel. Sources: byte, float
  // (truncated) and the image's own kind. A section that misses this image
  // raises ert_Error in eim_IntImage and only warns in eim_ShortImage.
  eim_Image& copy(const eim_Image& imageA, const ets_IntRect& sectionA) override;
  eim_Image& copy(int32 xA, int32 yA, const eim_Image& imageA, const ets_IntRect& sectionA) override;
  eim_Image& copy(int32 xA, int32 yA, const eim_Image& imageA) override;
  eim_Image& copy(const ets_Int2DVec& posA, const eim_Image& imageA) override;
  eim_Image& copy(const ets_Int2DVec& posA, const eim_Image& imageA,
                  const ets_IntRect& sectionA) override;

  // This image becomes the section resampled to widthA x heightA: halved
  // while at least twice the target (pair means: eim_IntImage
  // trunc((a + b) x 0.5), eim_ShortImage (a + b + 1) >> 1), then bilinear.
  // Returns the part of the section the result covers (its maximum less the
  // columns and rows the halvings dropped); an empty section gives
  // widthA x heightA zeros.
  ets_IntRect rescale(const eim_Image& imageA, int32 widthA, int32 heightA) override;
  ets_IntRect rescale(const eim_Image& imageA, const ets_IntRect& sectionA, int32 widthA,
                      int32 heightA) override;
  // The halvings of the work image down to below twice the minimum, with
  // this image as the second buffer; the number of dropped columns (rows).
  int32 sampleWidthDown(int32 minWidthA);
  int32 sampleHeightDown(int32 minHeightA);
  // One halving of srcA into dstA, which has the halved size already.
  static void sampleWidthDownBy2(const Derived& srcA, Derived& dstA);
  static void sampleHeightDownBy2(const Derived& srcA, Derived& dstA);
  // This image becomes the source (of this class) rotated by angleA
  // (radians) about the centre, which must lie in [0, width] x
  // [0, height] (else ert_NotImplementedError); the source continues
  // periodically beyond its edges.
  eim_Image& rotate(const eim_Image& imageA, float angleA, int32 xA, int32 yA) override;
  eim_Image& rotate(const eim_Image& imageA, float angleA, const ets_Int2DVec& centreA) override;
  eim_Image& mirrorX() override;
  eim_Image& mirrorY() override;

  Derived& init(T valueA);
  T max() const { return this->maxPixel(); }
  T min() const { return this->minPixel(); }
  void range(T& minA, T& maxA) const { this->pixelRange(minA, maxA); }

  using eim_PixelImage<T, Type>::size;
  using eim_PixelImage<T, Type>::shrink;
  using eim_Image::read;
  using eim_Image::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

 private:
  eim_ImagePtr workImageE;
};

class eim_IntImage : public eim_IntegerImage<eim_IntImage, int32, eim_INT_IMAGE> {
 public:
  eim_IntImage() {}
  eim_IntImage(const eim_IntImage& imageA);
  explicit eim_IntImage(const eim_Image& imageA);
  explicit eim_IntImage(const ebs_Object& objectA);
  // widthA x heightA pixels (not initialised) with the shrink flag.
  eim_IntImage(int32 widthA, int32 heightA, bool shrinkA);
  ~eim_IntImage() override {}

  using eim_IntegerImage<eim_IntImage, int32, eim_INT_IMAGE>::operator=;
  eim_IntImage& operator=(const eim_IntImage& imageA);
  // From byte (value), float (truncated) and int images.
  eim_Image& operator=(const eim_Image& imageA) override;
  const ebs_ClassId& pid() const override;
};

class eim_ShortImage : public eim_IntegerImage<eim_ShortImage, int16, eim_SHORT_IMAGE> {
 public:
  eim_ShortImage() {}
  eim_ShortImage(const eim_ShortImage& imageA);
  explicit eim_ShortImage(const eim_Image& imageA);
  explicit eim_ShortImage(const ebs_Object& objectA);
  eim_ShortImage(int32 widthA, int32 heightA, bool shrinkA);
  ~eim_ShortImage() override {}

  using eim_IntegerImage<eim_ShortImage, int16, eim_SHORT_IMAGE>::operator=;
  eim_ShortImage& operator=(const eim_ShortImage& imageA);
  // From byte, float, int and short images (low 16 bits), and complex
  // (magnitude), colour (luminance) and segmented (luminance) images by
  // the imports over -32767..32767.
  eim_Image& operator=(const eim_Image& imageA) override;
  const ebs_ClassId& pid() const override;

  // Values v of [minA, maxA] mapped onto -32767..32767:
  // floor((v - mid) x scale + 0.5) with scale = 65534 / (max - min) and
  // mid = (min + max) / 2, stored as the low 16 bits.
  eim_ShortImage& import(const eim_ByteImage& imageA, float minA, float maxA);
  eim_ShortImage& import(const eim_TmplImage<float>& imageA, float minA, float maxA);
  // The luminance plane.
  eim_ShortImage& import(const eim_SegmLCByteImage& imageA, float minA, float maxA);
  // The blue, green or red byte or the luminance; another colour type
  // only sizes the image.
  eim_ShortImage& import(const eim_RGBByteImage& imageA, ebs_ColorType typeA, float minA,
                         float maxA);
  // A component of a complex (truncated) or magnitude/phase (rounded)
  // image.
  eim_ShortImage& import(const eim_Image& imageA, ebs_CmplConvType typeA, float minA, float maxA);

  using eim_Image::paint;
  // Through a byte image of the values (low 8 bits); the sized form paints
  // a rescaled copy.
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const override;
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
             int32 heightA) const override;
};

#endif  // VISION_ZENDRIK_LEGACY_EIM_INTEGER_IMAGE_H_
