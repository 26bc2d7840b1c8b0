// eim_RGBByteImage (class id 0x4013): the 24-bit colour image, one
// (r, g, b) byte triple per pixel, row-major; and eim_RGBByteImagePtr.
//
// Colour enters the pipeline as this image and is kept in luminance /
// chrominance form (eim_SegmLCByteImage); the image converts from gray,
// segmented and colour images (YUV to RGB in 16.16 fixed point, arithmetic
// shifts, clamped to 0..255), to and from bitmaps, adds and subtracts with
// saturation, pastes sections with edge replication and mirrors. It
// rescales sections by exact halving in its work image and a bilinear pass
// whose horizontal blends are quantised to bytes, and warps gray or colour
// sources with bilinear samples and edge replication.
//
// Record after the class header: "eim_RGBByteImage version = 1.00", then
// in text "width = ", "height = " and one line per row of
// "[r = 1, g = 2, b = 3]" separated by ", "; in binary int32 width and
// height and three bytes (r, g, b) per pixel. Picture file stream types go
// through a 32-bit egr_Bitmap.
#ifndef VISION_ZENDRIK_LEGACY_EIM_RGB_BYTE_IMAGE_H_
#define VISION_ZENDRIK_LEGACY_EIM_RGB_BYTE_IMAGE_H_

#include "vision/zendrik_legacy/ebs/Color.h"
#include "vision/zendrik_legacy/egr/Bitmap.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/ImagePtr.h"
#include "vision/zendrik_legacy/eim/PixelImage.h"
#include "vision/zendrik_legacy/eim/UVByteImage.h"

// The colour of luminance Y and chrominance (u, v), 128 being zero:
// R = (65536 Y + 74442 V + 32768) >> 16, G = (65536 Y - 25947 U - 37899 V +
// 32768) >> 16, B = (65536 Y + 133770 U + 32768) >> 16 with U = u - 128,
// V = v - 128, each clamped to 0..255.
// (65536 Y + k) >> 16 is Y + (k >> 16), so the chroma terms are computed
// once per pair: eim_ChromaTerms holds them.
struct eim_ChromaTerms {
  explicit eim_ChromaTerms(const ebs_UVByte& uvA)
      : red((74442 * (int32{uvA.vE} - 128) + 32768) >> 16),
        green((-25947 * (int32{uvA.uE} - 128) - 37899 * (int32{uvA.vE} - 128) + 32768) >> 16),
        blue((133770 * (int32{uvA.uE} - 128) + 32768) >> 16) {}
  ebs_RGBByte colour(uint8 yA) const {
    return ebs_RGBByte(clamp(yA + red), clamp(yA + green), clamp(yA + blue));
  }
  static uint8 clamp(int32 valueA) {
    return static_cast<uint8>(valueA < 0 ? 0 : (valueA > 255 ? 255 : valueA));
  }
  int32 red;
  int32 green;
  int32 blue;
};

inline ebs_RGBByte eim_yuvToRgb(uint8 yA, const ebs_UVByte& uvA) {
  return eim_ChromaTerms(uvA).colour(yA);
}

class eim_RGBByteImage : public eim_PixelImage<ebs_RGBByte, eim_RGB_BYTE_IMAGE> {
 public:
  eim_RGBByteImage() {}
  eim_RGBByteImage(const eim_RGBByteImage& imageA);
  explicit eim_RGBByteImage(const eim_Image& imageA);
  explicit eim_RGBByteImage(const ebs_Object& objectA);
  // widthA x heightA pixels (not initialised) with the shrink flag.
  eim_RGBByteImage(int32 widthA, int32 heightA, bool shrinkA);
  ~eim_RGBByteImage() override {}

  eim_RGBByteImage& operator=(const eim_RGBByteImage& imageA);
  // A colour, gray (r = g = b) or segmented image; another type raises
  // ert_Error after the object base assignment.
  eim_Image& operator=(const eim_Image& imageA) override;
  // An image, a pre-image (its colour image) or a bitmap object.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  eim_RGBByteImage& operator=(const egr_Bitmap& bitmapA);
  egr_Bitmap& convertTo(egr_Bitmap& bitmapA) const override;

  bool operator==(const eim_RGBByteImage& imageA) const;
  bool operator==(const eim_Image& imageA) const override;
  bool operator==(const ebs_Object& objectA) const override { return eim_Image::operator==(objectA); }

  // Channel by channel with a colour image of the same size, saturated.
  eim_Image& operator+=(const eim_Image& imageA) override;
  eim_Image& operator-=(const eim_Image& imageA) override;
  eim_RGBByteImage operator+(const eim_Image& imageA) const;
  eim_RGBByteImage operator-(const eim_Image& imageA) const;
  eim_RGBByteImage& operator+=(const ebs_RGBByte& colorA);
  eim_RGBByteImage operator+(const ebs_RGBByte& colorA) const;
  // Each channel (int)(channel x factor), clamped to 0..255.
  eim_RGBByteImage& operator*=(float factorA);
  eim_RGBByteImage operator*(float factorA) const;

  // A gray image into the blue (1), green (2), red (3) or every (4) channel;
  // an empty image first takes its size in black.
  eim_RGBByteImage& import(ebs_ColorType typeA, const eim_ByteImage& imageA);
  // Three gray images of one size as red, green and blue.
  eim_RGBByteImage& import(const eim_ByteImage& redA, const eim_ByteImage& greenA,
                           const eim_ByteImage& blueA);
  // Luminance and chrominance of one size.
  eim_RGBByteImage& import(const eim_ByteImage& yA, const eim_UVByteImage& uvA);
  eim_RGBByteImage& init(const ebs_RGBByte& colorA);

  const ebs_ClassId& pid() const override;
  using eim_PixelImage<ebs_RGBByte, eim_RGB_BYTE_IMAGE>::size;
  using eim_PixelImage<ebs_RGBByte, eim_RGB_BYTE_IMAGE>::shrink;

  using eim_Image::read;
  using eim_Image::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  using eim_Image::paint;
  // Blits the image as a 32-bit bitmap; the sized form paints a rescaled
  // copy.
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const override;
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
             int32 heightA) const override;

  using eim_Image::copy;
  eim_Image& copy(const eim_Image& imageA, const ets_IntRect& sectionA) override;
  eim_Image& copy(const ets_Int2DVec& posA, const eim_Image& imageA) override;
  eim_Image& copy(int32 xA, int32 yA, const eim_Image& imageA, const ets_IntRect& sectionA) override;
  eim_Image& copy(int32 xA, int32 yA, const eim_Image& imageA) override;
  eim_Image& copy(const ets_Int2DVec& posA, const eim_Image& imageA,
                  const ets_IntRect& sectionA) override;
  eim_Image& mirrorX() override;
  eim_Image& mirrorY() override;

  // This image becomes the section of a colour source (other types raise
  // ert_Error; parts outside the source repeat its border) resampled to
  // widthA x heightA: halved while at least twice the target (pair means
  // (a + b + 1) >> 1 per channel), then bilinear. Returns the part of the
  // section the result covers (its maximum less the columns and rows the
  // halvings dropped); an empty section gives a 0 x 0 image.
  ets_IntRect rescale(const eim_Image& imageA, int32 widthA, int32 heightA) override;
  ets_IntRect rescale(const eim_Image& imageA, const ets_IntRect& sectionA, int32 widthA,
                      int32 heightA) override;
  // The halvings of the work image down to below twice the target, with
  // this image as the second buffer; the number of dropped columns (rows).
  int32 sampleWidthDown(int32 widthA);
  int32 sampleHeightDown(int32 heightA);
  // One halving of srcA into dstA, which has the halved size already.
  static void sampleWidthDownBy2(const eim_RGBByteImage& srcA, eim_RGBByteImage& dstA);
  static void sampleHeightDownBy2(const eim_RGBByteImage& srcA, eim_RGBByteImage& dstA);
  // This image becomes widthA x heightA, pixel (x, y) sampled from a colour
  // or gray source at the inverse of altA (the warp) or at mapA's image of
  // (x, y) (the inverse warp, colour sources only); positions outside the
  // source repeat its border, an empty source gives black.
  eim_Image& warp(const eim_Image& imageA, const ets_Float2DAlt& altA, int32 widthA,
                  int32 heightA) override;
  eim_RGBByteImage& warpInverse(const eim_Image& imageA, const ets_VectorMap2D& mapA,
                                int32 widthA, int32 heightA);

 private:
  eim_ImagePtr workImagePtrE;
};

class eim_RGBByteImagePtr : public ebs_LoadablePtr<eim_RGBByteImage> {
 public:
  eim_RGBByteImagePtr() { adopt(new eim_RGBByteImage()); }
  ~eim_RGBByteImagePtr() override {}
  using ebs_LoadablePtr<eim_RGBByteImage>::operator=;
};

#endif  // VISION_ZENDRIK_LEGACY_EIM_RGB_BYTE_IMAGE_H_
