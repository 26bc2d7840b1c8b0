// eim_PreImage (class row 0x401F): the interface of objects that deliver a
// picture as prepared planes, a luminance (gray) plane and, when there is
// one, a chrominance plane; the segmented, colour and any-class requests
// are built on those two. eim_PreImageCreator (0x4020): the interface of
// factories that make pre-images from images or files. Both are abstract;
// cue and codec modules implement them.
#ifndef VISION_ZENDRIK_LEGACY_EIM_PRE_IMAGE_H_
#define VISION_ZENDRIK_LEGACY_EIM_PRE_IMAGE_H_

#include <type_traits>

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/egr/Bitmap.h"
#include "vision/zendrik_legacy/egr/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/Image.h"

class eim_ByteImage;
class eim_RGBByteImage;
class eim_SegmLCByteImage;
class eim_UVByteImage;

class eim_PreImage : public ebs_Object {
 public:
  eim_PreImage() {}
  eim_PreImage(const eim_PreImage& preImageA) : ert_RefCounter(), ebs_Object(preImageA) {}
  ~eim_PreImage() override {}

  // Accepts a pre-image of any class; copies nothing.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for every pre-image.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  virtual eim_PreImage& operator=(const eim_PreImage& preImageA);
  virtual int32 width() const = 0;
  virtual int32 height() const = 0;
  // Whether the luminance plane can be delivered (base: no).
  virtual bool hasByteImage() const;
  // The base raises "Function is not available".
  virtual void getByteImage(eim_ByteImage& imageA) const;
  virtual bool hasUVByteImage() const;
  virtual void getUVByteImage(eim_UVByteImage& imageA) const;
  // From the two planes: the luminance alone (chroma 128, 128), or both
  // planes filled in place in new images the target then shares.
  virtual void getSegmLCByteImage(eim_SegmLCByteImage& imageA) const;
  // Through the segmented image, or gray without a chroma plane.
  virtual void getRGBByteImage(eim_RGBByteImage& imageA) const;
  // By the target's class: byte, segmented, chroma or colour image.
  virtual void getImage(eim_Image& imageA) const;
};

class eim_PreImageCreator : public ebs_Object {
 public:
  eim_PreImageCreator() {}
  eim_PreImageCreator(const eim_PreImageCreator& creatorA)
      : ert_RefCounter(), ebs_Object(creatorA) {}
  ~eim_PreImageCreator() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  virtual eim_PreImageCreator& operator=(const eim_PreImageCreator& creatorA);
  // The class of the pre-images this creator makes.
  virtual const ebs_ClassId& preImageId() const = 0;
  virtual void createPreImage(const eim_Image& imageA, eim_PreImage& preImageA) const = 0;
  // A new pre-image of class preImageId(), filled from the image.
  virtual ebs_ObjectRef preImage(const eim_Image& imageA) const;
  virtual void createPreImage(const char* fileA, eim_PreImage& preImageA) const = 0;
  virtual ebs_ObjectRef preImage(const char* fileA) const;
};

// The operator=(const ebs_Object&) of the image classes a pre-image can
// fill: an image goes through the image assignment, a pre-image fills the
// image through getA, a bitmap object (for classes that take bitmaps) goes
// through the bitmap assignment; another class raises
// "<functionA>:\ncannot convert <class> into <nameA>".
template <class Image>
ebs_Object& eim_assignObject(Image& imageA, const ebs_Object& objectA,
                             void (eim_PreImage::*getA)(Image&) const, const char* functionA,
                             const char* nameA) {
  if (const eim_Image* image = ebs_objectAs<eim_Image>(objectA, eim_classIdArrG[0x0C])) {
    return imageA = *image;
  }
  if (const eim_PreImage* pre = ebs_objectAs<eim_PreImage>(objectA, eim_classIdArrG[0x1F])) {
    (pre->*getA)(imageA);
    return imageA;
  }
  if constexpr (std::is_assignable<Image&, const egr_Bitmap&>::value) {
    if (const egr_BitmapObj* bitmap =
            ebs_objectAs<egr_BitmapObj>(objectA, egr_classIdArrG[0x0A])) {
      return imageA = static_cast<const egr_Bitmap&>(*bitmap);
    }
  }
  throw ert_Error("%s:\ncannot convert %s into %s", functionA, objectA.pid().name(), nameA);
}

#endif  // VISION_ZENDRIK_LEGACY_EIM_PRE_IMAGE_H_
