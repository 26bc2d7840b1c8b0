// eim_StereoImage (class id 0x4017): the left and right images of a stereo
// camera as one image. Both images have the pair's sub type (a pixel type
// code, 1 by default); the pair reports type 512 + sub type, takes its size
// and pixel properties from the left image, paints the two side by side and
// stores both in its record. Images still empty when first needed are
// created as new empty images of the sub type.
//
// A pair never holds pairs: the sub type carries no stereo bit (512 passed
// to the constructor gives sub type 1, imageSubType refuses stereo codes)
// and a record whose images are pairs is refused.
#ifndef VISION_ZENDRIK_LEGACY_EIM_STEREO_IMAGE_H_
#define VISION_ZENDRIK_LEGACY_EIM_STEREO_IMAGE_H_

#include "vision/zendrik_legacy/eim/Enums.h"
#include "vision/zendrik_legacy/eim/Image.h"
#include "vision/zendrik_legacy/eim/ImagePtr.h"

class eim_StereoImage : public eim_Image {
 public:
  // Sub type 1, both images empty.
  eim_StereoImage();
  // Sub type typeA - 512 for a stereo code (512 itself gives 1), else typeA.
  explicit eim_StereoImage(eim_ImageType typeA);
  // Copies, of the other pair's sub type.
  eim_StereoImage(const eim_StereoImage& stereoA);
  explicit eim_StereoImage(const ebs_Object& objectA);
  ~eim_StereoImage() override {}

  // A copy of another pair, its sub type included (so clones and copies
  // keep the pixel type); other images as operator=(const eim_Image&).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // Left from left, right from right, each converted to this pair's sub
  // type (which stays).
  eim_StereoImage& operator=(const eim_StereoImage& stereoA);
  // Another pair as above; any other image raises ert_Error.
  eim_Image& operator=(const eim_Image& imageA) override;
  using eim_Image::operator=;
  // Two pairs cannot be compared (ert_NotImplementedError).
  bool operator==(const eim_StereoImage& stereoA) const;
  bool operator==(const eim_Image& imageA) const override;
  using eim_Image::operator==;

  const ebs_ClassId& pid() const override;
  using eim_Image::read;
  using eim_Image::write;
  // Class header, version 1.00, the left and the right image records.
  esm_OutStream& write(esm_OutStream& outA) const override;
  // Images of any class but pairs, of one type and size; the sub type
  // becomes their type. Pairs inside the record are refused before they
  // are read; differing images are kept and refused.
  esm_InStream& read(esm_InStream& inA) override;
  // Releases both images.
  void free() override;

  // A pair combines left with left and right with right; another image
  // combines with both.
  eim_Image& operator+=(const eim_Image& imageA) override;
  eim_Image& operator-=(const eim_Image& imageA) override;
  eim_Image& operator*=(const eim_Image& imageA) override;

  // Those of the left image.
  int32 width() const override;
  int32 height() const override;
  bool ownData() const override;
  bool shrink() const override;
  int32 allocatedSize() const override;
  int32 size() const override;
  eim_ImageType imageType() const override;
  int32 imageGrpType() const override;
  // Both images.
  void size(int32 widthA, int32 heightA) override;
  void shrink(bool shrinkA) override;
  using eim_Image::paint;
  // Left at (x, y), right at (x + left width + 4, y).
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const override;
  // Each image in (width / 2 - 2) x height, the right one at
  // x + width / 2 + 2.
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
             int32 heightA) const override;

  const eim_ImagePtr& leftImagePtr() const;
  const eim_ImagePtr& rightImagePtr() const;
  // The left image for eim_LeftImage, the right one for any other value.
  const eim_ImagePtr& imagePtr(eim_StereoComponent componentA) const;
  eim_ImageType imageSubType() const { return subTypeE; }
  // Another sub type releases both images; stereo codes raise ert_Error.
  void imageSubType(eim_ImageType typeA);

 private:
  // The image, created empty of the sub type when still missing.
  eim_Image& side(eim_ImagePtr& ptrA) const;
  template <class Combine>
  eim_Image& combine(const eim_Image& imageA, Combine combineA);

  mutable eim_ImagePtr leftE;
  mutable eim_ImagePtr rightE;
  eim_ImageType subTypeE;
};

#endif  // VISION_ZENDRIK_LEGACY_EIM_STEREO_IMAGE_H_
