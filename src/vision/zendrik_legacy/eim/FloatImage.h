// eim_FloatImage (class id 0x4009): the gray image of 32-bit floats, on
// which the Gabor and frequency cues, pyramids, separable filters and the
// network's feature maps work.
//
// It converts from byte, int, complex and magnitude/phase images (complex
// values by their magnitude), combines pixel by pixel with any of them,
// copies sections with edge replication, paints through a byte rendering
// of its value range, and resamples: rescale (halving the section while it
// is twice the target, then bilinear), rotation about a centre (the source
// taken as periodic), and affine and mapped warps (bilinear with the edge
// pixels repeated outward). Record: see ValueImage.h; pixels in text by
// "%g" (six significant digits), in binary as raw host-order floats.
#ifndef VISION_ZENDRIK_LEGACY_EIM_FLOAT_IMAGE_H_
#define VISION_ZENDRIK_LEGACY_EIM_FLOAT_IMAGE_H_

#include "vision/zendrik_legacy/eim/ImagePtr.h"
#include "vision/zendrik_legacy/eim/ValueImage.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"

class eim_FloatImage : public eim_ValueImage<eim_FloatImage, float, eim_FLOAT_IMAGE> {
 public:
  eim_FloatImage() {}
  eim_FloatImage(const eim_FloatImage& imageA);
  explicit eim_FloatImage(const eim_Image& imageA);
  explicit eim_FloatImage(const ebs_Object& objectA);
  // widthA x heightA pixels (not initialised) with the shrink flag.
  eim_FloatImage(int32 widthA, int32 heightA, bool shrinkA);
  ~eim_FloatImage() override {}
  void rawInit() {}

  using eim_ValueImage<eim_FloatImage, float, eim_FLOAT_IMAGE>::operator=;
  eim_FloatImage& operator=(const eim_FloatImage& imageA);
  // From byte, float, complex (magnitude), magnitude/phase (magnitude) and
  // int images; another type raises ert_Error and leaves the image as it was.
  eim_Image& operator=(const eim_Image& imageA) override;
  const ebs_ClassId& pid() const override;

  // A component (1 real, 2 imaginary, 3 magnitude) of a complex or
  // magnitude/phase image. import refuses other sources before anything
  // changes; copy refuses an empty source first and other sources after
  // sizing this image. Both size this image before they refuse another
  // component.
  eim_FloatImage& import(const eim_Image& imageA, ebs_CmplConvType typeA);
  void copy(ebs_CmplConvType typeA, const eim_Image& imageA);
  using eim_ValueImage<eim_FloatImage, float, eim_FLOAT_IMAGE>::copy;

  // Same size and exactly equal pixels (a pixel that is not a number is
  // never equal).
  bool operator==(const eim_FloatImage& imageA) const;
  bool operator==(const eim_Image& imageA) const override;
  using eim_ValueImage<eim_FloatImage, float, eim_FLOAT_IMAGE>::operator==;

  // Pixel by pixel with the value of a byte, float, complex, magnitude/phase
  // or int image of the same width and height (one float operation each).
  eim_Image& operator+=(const eim_Image& imageA) override;
  eim_Image& operator-=(const eim_Image& imageA) override;
  eim_Image& operator*=(const eim_Image& imageA) override;
  eim_FloatImage operator+(const eim_Image& imageA) const;
  eim_FloatImage operator-(const eim_Image& imageA) const;
  eim_FloatImage operator*(const eim_Image& imageA) const;
  eim_FloatImage& operator+=(float valueA);
  eim_FloatImage& operator*=(float valueA);
  eim_FloatImage operator+(float valueA) const;
  eim_FloatImage operator*(float valueA) const;
  // This image := aA - bA (both of one size).
  eim_FloatImage& difference(const eim_FloatImage& aA, const eim_FloatImage& bA);

  // The extremes; an empty image warns and gives 0 (range sets both to 0).
  float max() const;
  float min() const;
  void range(float& minA, float& maxA) const;

  eim_Image& mirrorX() override;
  eim_Image& mirrorY() override;

  using eim_Image::paint;
  // Paints a byte rendering: the value range spread over 0 to 255.
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const override;
  // Not available (ert_NotImplementedError).
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
             int32 heightA) const override;

  // Resampling (defined in FloatImageResample.cc). The source of rescale
  // may be any image the section copy takes; rotate, warp and warpInverse
  // take float images.
  ets_IntRect rescale(const eim_Image& imageA, int32 widthA, int32 heightA) override;
  ets_IntRect rescale(const eim_Image& imageA, const ets_IntRect& sectionA, int32 widthA,
                      int32 heightA) override;
  int32 sampleWidthDown(int32 widthA);
  int32 sampleHeightDown(int32 heightA);
  static void sampleWidthDownBy2(const eim_FloatImage& srcA, eim_FloatImage& dstA);
  static void sampleHeightDownBy2(const eim_FloatImage& srcA, eim_FloatImage& dstA);
  eim_Image& rotate(const eim_Image& imageA, float angleA, int32 xA, int32 yA) override;
  eim_Image& rotate(const eim_Image& imageA, float angleA, const ets_Int2DVec& centreA) override;
  eim_Image& warp(const eim_Image& imageA, const ets_Float2DAlt& altA, int32 widthA,
                  int32 heightA) override;
  eim_Image& warpInverse(const eim_Image& imageA, const ets_VectorMap2D& mapA, int32 widthA,
                         int32 heightA);

 private:
  eim_ImagePtr scratchImageE;
};

#endif  // VISION_ZENDRIK_LEGACY_EIM_FLOAT_IMAGE_H_
