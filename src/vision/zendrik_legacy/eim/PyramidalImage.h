// eim_PyramidalImage (class id 0x4012): a resolution pyramid over a base
// image: level 0 and depth - 1 further levels, each half the width and
// height of the one before, made by 2x2 means ((a + b + c + d + 2) >> 2
// per byte) for gray and colour levels and by the fast chroma halving for
// segmented levels. The pyramid answers the image interface with its base
// image (size, pixel properties, painting); its type code is always 257
// ("PyramidalByteImage"), its group 256. Multi-scale scans build a
// four-level pyramid over a gray image and read its levels by index.
//
// The base width and height must be divisible by 2^(depth - 1); depths lie
// in 1..32. Levels are created on first need as empty images of the base
// class. Pyramids are not stored: the record holds the class header and the
// version 1.00, after which writing and reading raise
// ert_NotImplementedError.
#ifndef VISION_ZENDRIK_LEGACY_EIM_PYRAMIDAL_IMAGE_H_
#define VISION_ZENDRIK_LEGACY_EIM_PYRAMIDAL_IMAGE_H_

#include "vision/zendrik_legacy/eim/Image.h"
#include "vision/zendrik_legacy/eim/ImagePtr.h"

class eim_PyramidalImage : public eim_Image {
 public:
  // Depth 1 over an empty gray image, shrink flag set.
  eim_PyramidalImage();
  // The same over an empty image of the class, which must be an image
  // class other than a pyramid (else ert_Error).
  explicit eim_PyramidalImage(const ebs_ClassId& classIdA);
  eim_PyramidalImage(const eim_PyramidalImage& pyramidA);
  explicit eim_PyramidalImage(const eim_Image& imageA);
  explicit eim_PyramidalImage(const ebs_Object& objectA);
  ~eim_PyramidalImage() override {}

  // The other's depth over a copy of its base image, the levels computed
  // anew.
  eim_PyramidalImage& operator=(const eim_PyramidalImage& pyramidA);
  // A pyramid as above; another image becomes the base image.
  eim_Image& operator=(const eim_Image& imageA) override;
  using eim_Image::operator=;
  // Two images of type 257 cannot be compared (ert_NotImplementedError).
  bool operator==(const eim_PyramidalImage& pyramidA) const;
  bool operator==(const eim_Image& imageA) const override;
  using eim_Image::operator==;

  const ebs_ClassId& pid() const override;
  using eim_Image::read;
  using eim_Image::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Depth 1 over a new empty image of the base class.
  void free() override;

  // Level 0 combined with the image (the level 0 of a pyramid of the same
  // size, else ert_RangeError) by its class's operator; the levels then
  // computed anew.
  eim_Image& operator+=(const eim_Image& imageA) override;
  eim_Image& operator-=(const eim_Image& imageA) override;
  eim_Image& operator*=(const eim_Image& imageA) override;

  int32 width() const override;
  int32 height() const override;
  bool ownData() const override;
  bool shrink() const override;
  int32 allocatedSize() const override;
  int32 size() const override;
  eim_ImageType imageType() const override;
  int32 imageGrpType() const override;
  // Sizes every level (width >> i, height >> i); sizes not divisible by
  // 2^(depth - 1) raise ert_RangeError and change nothing.
  void size(int32 widthA, int32 heightA) override;
  void shrink(bool shrinkA) override;
  using eim_Image::paint;
  // Paint level 0.
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const override;
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
             int32 heightA) const override;

  int32 depth() const { return levelsE.size(); }
  // The number of levels. Within the allocated count the levels stay (a
  // depth lowered and raised again shows them unchanged); beyond it every
  // level is dropped. A depth outside 1..32, or one the base size is not
  // divisible by, raises ert_RangeError before anything changes. Levels
  // are not recomputed.
  void depth(int32 depthA);
  // Level 0 becomes a copy of the image (baseImagePtr: shares it), the
  // base class its class, and the levels are recomputed. A pyramid is no
  // base image (ert_Error).
  void baseImage(const eim_Image& imageA);
  void baseImagePtr(const eim_ImagePtr& imagePtrA);
  const eim_Image& baseImage() const { return image(0); }
  // The level of that index (created empty when missing); an index outside
  // [0, depth - 1] raises ert_RangeError.
  const eim_Image& image(int32 indexA) const;
  eim_Image& image(int32 indexA);
  // New empty levels of another base class (not a pyramid, else ert_Error).
  void imagePid(const ebs_ClassId& classIdA);
  const ebs_ClassId& imagePid() const { return baseClassE; }
  // Recomputes levels 1 .. depth - 1 from level 0 (sizing them first);
  // base classes other than gray, colour and segmented images raise
  // ert_Error.
  void create();

 private:
  // The depth of depth(), unchecked: levels beyond the allocated count
  // replace every level.
  void levelCount(int32 depthA);
  // Level i, created from level 0's class (level 0 from the base class)
  // when missing.
  eim_Image& level(int32 indexA) const;
  // The same after the range check; formatA names the index and the last
  // one.
  eim_Image& checkedLevel(int32 indexA, const char* formatA) const;
  // Every level a new empty image of the class.
  void renewLevels(const ebs_ClassId& classIdA);
  // Raises unless the pyramid can hold images of the class.
  static void checkLevelClass(const ebs_ClassId& classIdA, const char* functionA);
  template <class Combine>
  eim_Image& combine(const eim_Image& imageA, const char* functionA, Combine combineA);

  mutable ert_TmplArr<eim_ImagePtr> levelsE;
  ebs_ClassId baseClassE;
};

class eim_PyramidalImagePtr : public ebs_LoadablePtr<eim_PyramidalImage> {
 public:
  eim_PyramidalImagePtr() { adopt(new eim_PyramidalImage()); }
  ~eim_PyramidalImagePtr() override {}
  using ebs_LoadablePtr<eim_PyramidalImage>::operator=;
};

#endif  // VISION_ZENDRIK_LEGACY_EIM_PYRAMIDAL_IMAGE_H_
