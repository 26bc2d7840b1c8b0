// Arrays of float, complex and magnitude/phase images (for example one
// response per filter of a filter bank) with whole-array arithmetic.
//
// - eim_FltImgArr (class row 0x400A): float images (image type 2).
// - eim_CmplImgArr (0x4007): complex images (type 3).
// - eim_AbsPhsImgArr (0x4002): magnitude/phase images (type 4).
//
// Each array creates its elements as images of its own type and converts the
// images of another array on construction and assignment through the
// element's converting assignment (a complex array becomes the float array
// of its magnitudes). The elements are shared, counted images: an image
// taken out of an array stays alive after the array lets it go.
//
// The array operators apply the element images' operators index by index;
// the other array may hold images of any type the element operator takes,
// and must hold at least as many images as this one (else ert_RangeError
// before anything changes). Errors of the element operations (sizes that do
// not fit, types the element refuses) propagate; elements processed before
// keep their new values. The arrays are not legacy objects and have no
// record; the image module does not create them by class id.
#ifndef VISION_ZENDRIK_LEGACY_EIM_IMG_ARR_H_
#define VISION_ZENDRIK_LEGACY_EIM_IMG_ARR_H_

#include "vision/zendrik_legacy/eim/ImagePtr.h"

class ebs_AbsPhase;
class ebs_Complex;
class eim_CmplImgArr;
class eim_AbsPhsImgArr;

class eim_FltImgArr : public eim_ImgPtrArr {
 public:
  eim_FltImgArr() {}
  // countA new, empty float images.
  explicit eim_FltImgArr(int32 countA);
  // One new float image per image of the other array, converted from it.
  eim_FltImgArr(const eim_FltImgArr& arrA);
  explicit eim_FltImgArr(const eim_CmplImgArr& arrA);
  explicit eim_FltImgArr(const eim_AbsPhsImgArr& arrA);
  ~eim_FltImgArr() override {}

  const ebs_ClassId& pid() const override;
  eim_ImageType imageType() const override { return eim_FLOAT_IMAGE; }

  // New float images for the other's, converted from them.
  eim_FltImgArr& operator=(const eim_FltImgArr& arrA);
  eim_FltImgArr& operator=(const eim_CmplImgArr& arrA);
  eim_FltImgArr& operator=(const eim_AbsPhsImgArr& arrA);

  using eim_ImgPtrArr::operator+=;
  using eim_ImgPtrArr::operator*=;
  eim_FltImgArr& operator+=(float valueA);
  eim_FltImgArr& operator*=(float valueA);
  eim_FltImgArr operator+(const eim_ImgPtrArr& arrA) const;
  eim_FltImgArr operator-(const eim_ImgPtrArr& arrA) const;
  eim_FltImgArr operator*(const eim_ImgPtrArr& arrA) const;
  eim_FltImgArr operator+(float valueA) const;
  eim_FltImgArr operator*(float valueA) const;
};

class eim_CmplImgArr : public eim_ImgPtrArr {
 public:
  eim_CmplImgArr() {}
  explicit eim_CmplImgArr(int32 countA);
  eim_CmplImgArr(const eim_CmplImgArr& arrA);
  explicit eim_CmplImgArr(const eim_FltImgArr& arrA);
  explicit eim_CmplImgArr(const eim_AbsPhsImgArr& arrA);
  ~eim_CmplImgArr() override {}

  const ebs_ClassId& pid() const override;
  eim_ImageType imageType() const override { return eim_COMPLEX_IMAGE; }

  eim_CmplImgArr& operator=(const eim_CmplImgArr& arrA);
  eim_CmplImgArr& operator=(const eim_FltImgArr& arrA);
  eim_CmplImgArr& operator=(const eim_AbsPhsImgArr& arrA);

  using eim_ImgPtrArr::operator+=;
  using eim_ImgPtrArr::operator*=;
  eim_CmplImgArr& operator+=(const ebs_Complex& valueA);
  eim_CmplImgArr& operator*=(const ebs_Complex& valueA);
  eim_CmplImgArr operator+(const eim_ImgPtrArr& arrA) const;
  eim_CmplImgArr operator-(const eim_ImgPtrArr& arrA) const;
  eim_CmplImgArr operator*(const eim_ImgPtrArr& arrA) const;
  eim_CmplImgArr operator+(const ebs_Complex& valueA) const;
  eim_CmplImgArr operator*(const ebs_Complex& valueA) const;
};

class eim_AbsPhsImgArr : public eim_ImgPtrArr {
 public:
  eim_AbsPhsImgArr() {}
  explicit eim_AbsPhsImgArr(int32 countA);
  eim_AbsPhsImgArr(const eim_AbsPhsImgArr& arrA);
  explicit eim_AbsPhsImgArr(const eim_FltImgArr& arrA);
  explicit eim_AbsPhsImgArr(const eim_CmplImgArr& arrA);
  ~eim_AbsPhsImgArr() override {}

  const ebs_ClassId& pid() const override;
  eim_ImageType imageType() const override { return eim_ABS_PHASE_IMAGE; }

  eim_AbsPhsImgArr& operator=(const eim_AbsPhsImgArr& arrA);
  eim_AbsPhsImgArr& operator=(const eim_FltImgArr& arrA);
  eim_AbsPhsImgArr& operator=(const eim_CmplImgArr& arrA);

  // Sums and differences of magnitude/phase images are not defined: both
  // raise ert_NotImplementedError.
  const eim_ImgPtrArr& operator+=(const eim_ImgPtrArr& arrA);
  const eim_ImgPtrArr& operator-=(const eim_ImgPtrArr& arrA);
  using eim_ImgPtrArr::operator*=;
  // Scales every magnitude and shifts every phase.
  eim_AbsPhsImgArr& operator*=(const ebs_AbsPhase& valueA);
  eim_AbsPhsImgArr operator*(const eim_ImgPtrArr& arrA) const;
  eim_AbsPhsImgArr operator*(const ebs_AbsPhase& valueA) const;
};

#endif  // VISION_ZENDRIK_LEGACY_EIM_IMG_ARR_H_
