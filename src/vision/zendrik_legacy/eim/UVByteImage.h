// eim_UVByteImage (class id 0x401A): a chrominance plane of (u, v) pairs,
// 128 being zero; the chroma plane of the segmented luminance/chrominance
// image. It serves storage, assignment from another chrominance image,
// comparison, filling, section copies with edge replication, mirroring and
// its record; the other image operations keep the eim_Image bodies.
//
// Record after the class header: "eim_UVByteImage version = 1.00", then in
// text "width = ", "height = " and one line per row of pairs
// "[u = 1, v = 2]" separated by ", "; in binary int32 width and height and
// two bytes (u, v) per pixel. Sizes are checked against the data before
// anything is allocated.
#ifndef VISION_ZENDRIK_LEGACY_EIM_UV_BYTE_IMAGE_H_
#define VISION_ZENDRIK_LEGACY_EIM_UV_BYTE_IMAGE_H_

#include "vision/zendrik_legacy/ebs/Color.h"
#include "vision/zendrik_legacy/eim/PixelImage.h"

class eim_UVByteImage : public eim_PixelImage<ebs_UVByte, eim_UV_BYTE_IMAGE> {
 public:
  eim_UVByteImage() {}
  eim_UVByteImage(const eim_UVByteImage& imageA);
  explicit eim_UVByteImage(const eim_Image& imageA);
  explicit eim_UVByteImage(const ebs_Object& objectA);
  // widthA x heightA pairs (not initialised) with the shrink flag.
  eim_UVByteImage(int32 widthA, int32 heightA, bool shrinkA);
  ~eim_UVByteImage() override {}

  eim_UVByteImage& operator=(const eim_UVByteImage& imageA);
  // A chrominance image only.
  eim_Image& operator=(const eim_Image& imageA) override;
  // An image, or a pre-image (its chrominance).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const eim_UVByteImage& imageA) const;
  bool operator==(const eim_Image& imageA) const override;
  bool operator==(const ebs_Object& objectA) const override { return eim_Image::operator==(objectA); }

  const ebs_ClassId& pid() const override;
  using eim_PixelImage<ebs_UVByte, eim_UV_BYTE_IMAGE>::size;
  using eim_PixelImage<ebs_UVByte, eim_UV_BYTE_IMAGE>::shrink;

  using eim_Image::read;
  using eim_Image::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  eim_UVByteImage& init(const ebs_UVByte& valueA);

  using eim_Image::copy;
  eim_Image& copy(const eim_Image& imageA, const ets_IntRect& sectionA) override;
  eim_Image& copy(const ets_Int2DVec& posA, const eim_Image& imageA) override;
  eim_Image& copy(int32 xA, int32 yA, const eim_Image& imageA, const ets_IntRect& sectionA) override;
  eim_Image& copy(int32 xA, int32 yA, const eim_Image& imageA) override;
  eim_Image& copy(const ets_Int2DVec& posA, const eim_Image& imageA,
                  const ets_IntRect& sectionA) override;
  eim_Image& mirrorX() override;
  eim_Image& mirrorY() override;
};

class eim_UVByteImagePtr : public ebs_LoadablePtr<eim_UVByteImage> {
 public:
  eim_UVByteImagePtr() { adopt(new eim_UVByteImage()); }
  ~eim_UVByteImagePtr() override {}
  using ebs_LoadablePtr<eim_UVByteImage>::operator=;
  // Releases the held image and holds a new empty one.
  void free() { adopt(new eim_UVByteImage()); }
};

#endif  // VISION_ZENDRIK_LEGACY_EIM_UV_BYTE_IMAGE_H_
