// eim_ByteImage (class id 0x4005): the 8-bit gray image, on which the
// landmark modules, detectors, tracers and classifiers work; and
// eim_ByteImagePtr, the counted pointer that always holds one.
//
// Pixels are bytes, row-major, stride = width. Conversions from other
// images dispatch on the source's type code (sources of classes that are
// not built into this library raise the unknown-type error); integer
// results keep their low 8 bits. Resampling (rescale, rotate, warp,
// mirrors) is bilinear with edge replication.
//
// Record after the class header: "eim_ByteImage version = 1.01"; text
// "compression type = ", "width = ", "height = " and one line of decimal
// pixels per row; binary the compression type byte and either width and
// height as int32 and the raw pixels, or the 4x4-patch form (width and
// height as int16, then a byte array of blocks: bit count k, block
// minimum, the k-bit differences packed most significant bit first). Sizes
// and patch data are checked against the data before anything is
// allocated or decoded. Raster file stream types go through egr_Bitmap.
#ifndef VISION_ZENDRIK_LEGACY_EIM_BYTE_IMAGE_H_
#define VISION_ZENDRIK_LEGACY_EIM_BYTE_IMAGE_H_

#include "vision/zendrik_legacy/ebs/Color.h"
#include "vision/zendrik_legacy/ebs/Complex.h"
#include "vision/zendrik_legacy/egr/Bitmap.h"
#include "vision/zendrik_legacy/eim/Enums.h"
#include "vision/zendrik_legacy/eim/Image.h"
#include "vision/zendrik_legacy/eim/ImagePtr.h"
#include "vision/zendrik_legacy/eim/PixelImage.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"

class eim_SegmLCByteImage;

class eim_ByteImage : public eim_PixelImage<uint8, eim_BYTE_IMAGE> {
 public:
  eim_ByteImage() : compressionTypeE(eim_4x4_PATCH) {}
  eim_ByteImage(const eim_ByteImage& imageA);
  explicit eim_ByteImage(const eim_Image& imageA);
  explicit eim_ByteImage(const ebs_Object& objectA);
  // widthA x heightA pixels (not initialised) with the shrink flag.
  eim_ByteImage(int32 widthA, int32 heightA, bool shrinkA);
  ~eim_ByteImage() override {}
  void rawInit() { compressionTypeE = eim_4x4_PATCH; }

  // Converting assignment by the source's type code; an unknown type raises
  // ert_Error and leaves the image unchanged.
  eim_ByteImage& operator=(const eim_ByteImage& imageA);
  eim_Image& operator=(const eim_Image& imageA) override;
  // An image, a pre-image (its luminance) or a bitmap object.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // The gray values of the bitmap's pixels (colours by their luminance).
  eim_ByteImage& operator=(const egr_Bitmap& bitmapA);
  egr_Bitmap& convertTo(egr_Bitmap& bitmapA) const override;

  // The channel (1 blue, 2 green, 3 red) or the luminance (4) of a colour
  // image; another type only sizes the image.
  eim_ByteImage& import(const eim_TmplImage<ebs_RGBByte>& imageA, ebs_ColorType typeA);
  // The luminance plane of a segmented image.
  eim_ByteImage& import(const eim_SegmLCByteImage& imageA);
  // A component (1 real, 2 imaginary, 3 magnitude) of a complex or
  // magnitude/phase image, scaled so that [minA, maxA] spans 0 to 255
  // (low 8 bits kept); maxA must exceed minA.
  eim_ByteImage& import(const eim_Image& imageA, ebs_CmplConvType typeA, float minA, float maxA);
  // The same component unscaled (an empty source only warns).
  void copy(ebs_CmplConvType typeA, const eim_Image& imageA);
  // A short or float image scaled so that [minA, maxA] spans 0 to 255;
  // maxA must exceed minA.
  eim_ByteImage& import(const eim_TmplImage<int16>& imageA, float minA, float maxA);
  eim_ByteImage& import(const eim_TmplImage<float>& imageA, float minA, float maxA);

  bool operator==(const eim_ByteImage& imageA) const;
  bool operator==(const eim_Image& imageA) const override;
  bool operator==(const ebs_Object& objectA) const override;

  // Pixel-wise with a byte, float or int image of the same size, modulo 256.
  eim_Image& operator+=(const eim_Image& imageA) override;
  eim_Image& operator-=(const eim_Image& imageA) override;
  eim_Image& operator*=(const eim_Image& imageA) override;
  eim_ByteImage operator+(const eim_Image& imageA) const;
  eim_ByteImage operator-(const eim_Image& imageA) const;
  eim_ByteImage operator*(const eim_Image& imageA) const;
  eim_ByteImage& operator+=(uint8 valueA);
  eim_ByteImage operator+(uint8 valueA) const;
  // pixel = (int)(pixel x factor), low 8 bits.
  eim_ByteImage& operator*=(float factorA);
  eim_ByteImage operator*(float factorA) const;

  const ebs_ClassId& pid() const override;
  using eim_PixelImage<uint8, eim_BYTE_IMAGE>::size;
  using eim_PixelImage<uint8, eim_BYTE_IMAGE>::shrink;

  using eim_Image::read;
  using eim_Image::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // The 4x4-patch form alone (compressionTypeA must be eim_4x4_PATCH).
  esm_OutStream& writeCompressed(esm_OutStream& outA, eim_CompressionType compressionTypeA) const;
  esm_InStream& readCompressed(esm_InStream& inA);
  eim_CompressionType compressionType() const { return compressionTypeE; }
  void compressionType(eim_CompressionType compressionTypeA) { compressionTypeE = compressionTypeA; }

  using eim_Image::paint;
  // Blits the pixels (as a gray bitmap over the buffer) to (x, y); the
  // sized form paints a rescaled copy.
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const override;
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
             int32 heightA) const override;

  eim_ByteImage& init(uint8 valueA);
  uint8 max() const;
  uint8 min() const;
  void range(uint8& minA, uint8& maxA) const;

  // Section copies: the section of the source (parts outside it repeat the
  // nearest edge pixel) at (x, y), clipped to this image; the two-argument
  // form resizes this image to the section.
  using eim_Image::copy;
  eim_Image& copy(const eim_Image& imageA, const ets_IntRect& sectionA) override;
  eim_Image& copy(int32 xA, int32 yA, const eim_Image& imageA) override;
  eim_Image& copy(const ets_Int2DVec& posA, const eim_Image& imageA) override;
  eim_Image& copy(int32 xA, int32 yA, const eim_Image& imageA, const ets_IntRect& sectionA) override;
  eim_Image& copy(const ets_Int2DVec& posA, const eim_Image& imageA,
                  const ets_IntRect& sectionA) override;

  // Resampling (defined in ByteImageResample.cc).
  ets_IntRect rescale(const eim_Image& imageA, int32 widthA, int32 heightA) override;
  ets_IntRect rescale(const eim_Image& imageA, const ets_IntRect& sectionA, int32 widthA,
                      int32 heightA) override;
  int32 sampleWidthDown(int32 widthA);
  int32 sampleHeightDown(int32 heightA);
  static void sampleWidthDownBy2(const eim_ByteImage& srcA, eim_ByteImage& dstA);
  static void sampleHeightDownBy2(const eim_ByteImage& srcA, eim_ByteImage& dstA);
  eim_Image& rotate(const eim_Image& imageA, float angleA, int32 xA, int32 yA) override;
  eim_Image& rotate(const eim_Image& imageA, float angleA, const ets_Int2DVec& centreA) override;
  eim_Image& warp(const eim_Image& imageA, const ets_Float2DAlt& altA, int32 widthA,
                  int32 heightA) override;
  eim_ByteImage& warpInverse(const eim_Image& imageA, const ets_VectorMap2D& mapA, int32 widthA,
                             int32 heightA);
  eim_Image& mirrorX() override;
  eim_Image& mirrorY() override;

 private:
  // This image sized as the source, each pixel converted by convertA.
  template <class T, class Convert>
  void convertValues(const eim_TmplImage<T>& imageA, Convert convertA) {
    size(imageA.widthE, imageA.heightE);
    uint8* out = pixels();
    for (int32 i = 0; i < imageA.size(); ++i) out[i] = convertA(imageA[i]);
  }

  eim_CompressionType compressionTypeE;
  eim_ImagePtr scratchImageE;
};

class eim_ByteImagePtr : public ebs_LoadablePtr<eim_ByteImage> {
 public:
  eim_ByteImagePtr() { adopt(new eim_ByteImage()); }
  ~eim_ByteImagePtr() override {}
  using ebs_LoadablePtr<eim_ByteImage>::operator=;
  // A byte image (or null); another object raises ert_Error.
  eim_ByteImagePtr& operator=(ebs_Object* objectA);
  // Releases the held image and holds a new empty one.
  void free() { adopt(new eim_ByteImage()); }
};

#endif  // VISION_ZENDRIK_LEGACY_EIM_BYTE_IMAGE_H_
