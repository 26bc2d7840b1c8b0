// eim_ComplexImage (class id 0x4008): one complex value (float real and
// imaginary part) per pixel, in which the frequency-domain filters keep
// transformed images and kernels; and eim_conj, its conjugate.
//
// It converts from byte and float images (real parts) and magnitude/phase
// images (table cosine and sine), sums, subtracts and multiplies pixel by
// pixel with any of them (a real value changes the real part of a sum or
// difference and scales both parts of a product), reports the range of one
// real component and copies sections with edge replication. Pixels compare
// within 1e-4 of the larger magnitude per part. It has no painting and no
// geometry (the eim_Image bodies apply). Record: see ValueImage.h; pixels
// in text as "( re + iim )", in binary as two floats.
#ifndef VISION_ZENDRIK_LEGACY_EIM_COMPLEX_IMAGE_H_
#define VISION_ZENDRIK_LEGACY_EIM_COMPLEX_IMAGE_H_

#include "vision/zendrik_legacy/eim/ValueImage.h"

class eim_ComplexImage : public eim_ValueImage<eim_ComplexImage, ebs_Complex, eim_COMPLEX_IMAGE> {
 public:
  eim_ComplexImage() {}
  eim_ComplexImage(const eim_ComplexImage& imageA);
  explicit eim_ComplexImage(const eim_Image& imageA);
  explicit eim_ComplexImage(const ebs_Object& objectA);
  // widthA x heightA pixels (not initialised) with the shrink flag.
  eim_ComplexImage(int32 widthA, int32 heightA, bool shrinkA);
  ~eim_ComplexImage() override {}
  void rawInit() {}

  using eim_ValueImage<eim_ComplexImage, ebs_Complex, eim_COMPLEX_IMAGE>::operator=;
  eim_ComplexImage& operator=(const eim_ComplexImage& imageA);
  // From byte, float, complex and magnitude/phase images; another type
  // raises ert_Error and leaves the image as it was.
  eim_Image& operator=(const eim_Image& imageA) override;
  const ebs_ClassId& pid() const override;

  bool operator==(const eim_ComplexImage& imageA) const;
  bool operator==(const eim_Image& imageA) const override;
  using eim_ValueImage<eim_ComplexImage, ebs_Complex, eim_COMPLEX_IMAGE>::operator==;

  // Pixel by pixel with the value of a byte, float, complex or
  // magnitude/phase image of the same width and height.
  eim_Image& operator+=(const eim_Image& imageA) override;
  eim_Image& operator-=(const eim_Image& imageA) override;
  eim_Image& operator*=(const eim_Image& imageA) override;
  eim_ComplexImage operator+(const eim_Image& imageA) const;
  eim_ComplexImage operator-(const eim_Image& imageA) const;
  eim_ComplexImage operator*(const eim_Image& imageA) const;
  eim_ComplexImage& operator+=(const ebs_Complex& valueA);
  eim_ComplexImage& operator*=(const ebs_Complex& valueA);
  eim_ComplexImage operator+(const ebs_Complex& valueA) const;
  eim_ComplexImage operator*(const ebs_Complex& valueA) const;

  // The extremes of one component (1 real, 2 imaginary, 3 magnitude); an
  // empty image or another component warns and gives 0. range raises
  // ert_RangeError for an empty image and only warns for another
  // component (the outputs stay).
  float max(ebs_CmplConvType typeA) const;
  float min(ebs_CmplConvType typeA) const;
  void range(ebs_CmplConvType typeA, float& minA, float& maxA) const;
};

// The image of the conjugates (re, -im).
eim_ComplexImage eim_conj(const eim_ComplexImage& imageA);

#endif  // VISION_ZENDRIK_LEGACY_EIM_COMPLEX_IMAGE_H_
