// vcf_Image3C (class id 0x427011): the work image of the colour cascade
// detector. Three 8-bit channels per pixel, interleaved in one byte array
// (rows of 3 width bytes): luminance Y and chrominance U, V for an image made
// from a segmented luminance/chrominance picture, R, G, B for one assigned
// from a colour image. For each scan section the detector resamples a
// rectangle of the picture into it (create), surrounds it with a border that
// fades to neutral grey (fillBorder) and builds the colour integral tables
// its features read (createIntImages, getPatch).
//
// Integral tables: four interleaved uint32 channels per cell, width + 1
// cells per row (rows of 4 width + 4 entries), height + 1 rows; row 0 and
// cell 0 of every row are zero; channel k < 3 of cell (x + 1, y + 1) sums
// channel k over the pixels up to column x and row y, channel 3 is 0; the
// squared table sums the squares. Sums wrap modulo 2^32.
//
// Record (version 1.00, number only): text "width =  ", "height = " int32,
// "data =   " and the ebs_ByteArr record, "color format = " int32, one a
// line; binary the same values. A record whose data do not hold
// 3 x width x height bytes is refused.
#ifndef VISION_ZENDRIK_LEGACY_VCF_IMAGE_3C_H_
#define VISION_ZENDRIK_LEGACY_VCF_IMAGE_3C_H_

#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/eim/Image.h"
#include "vision/zendrik_legacy/eim/IntegerImage.h"
#include "vision/zendrik_legacy/ets/Float3DVec.h"
#include "vision/zendrik_legacy/ets/Rect.h"
#include "vision/zendrik_legacy/vcf/Patch.h"

class vcf_Image3C : public ebs_Object {
 public:
  // 0 x 0, no data, color format 1000 (not set).
  vcf_Image3C();
  vcf_Image3C(const vcf_Image3C& imageA);
  explicit vcf_Image3C(const ebs_Object& objectA);
  ~vcf_Image3C() override {}

  // Accepts vcf_Image3C (and derived classes), eim_RGBByteImage (R, G, B)
  // and eim_SegmLCByteImage with chrominance at full resolution (Y, U, V);
  // the latter two keep the color format. Another class or a subsampled
  // chrominance raises ert_Error.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vcf_Image3C; no field is compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases the data; 0 x 0.
  void free() override;

  virtual vcf_Image3C& operator=(const vcf_Image3C& imageA);

  // widthA x heightA pixels, contents undefined (the storage is reused when
  // large enough). A negative size or more than 2^31 - 1 bytes raises
  // ert_RangeError.
  void size(int32 widthA, int32 heightA);

  // Fills the image from a rectangle of a segmented picture. imageA is the
  // full-resolution picture reduced by 2^levelA and cut so that its pixel
  // (0, 0) lies at (xOffsetA, yOffsetA) of the full-resolution picture;
  // regionA is the wanted rectangle in full-resolution coordinates, scaleA
  // the full-resolution pixels per work pixel. The part of the rectangle
  // inside the picture is resampled (area averaging when a work pixel covers
  // more than one picture pixel, bilinear otherwise, 16.16 fixed point), the
  // part outside becomes a border filled by fillBorder(borderSofteningA).
  // Returns (ox, oy, scaleA): work pixel (x, y) covers full-resolution
  // position (ox + scaleA x, oy + scaleA y). formatA must be vcf_YUV0, the
  // picture an eim_SegmLCByteImage with chrominance at full resolution, the
  // level in 0 .. 30 and the scale positive and finite; otherwise ert_Error
  // and the image is unchanged. The color format becomes 3. bufferA is
  // scratch space.
  ets_Float3DVec create(const eim_Image& imageA, int32 levelA, int32 xOffsetA, int32 yOffsetA,
                        const ets_IntRect& regionA, float scaleA, vcf_ColorFormat formatA,
                        float borderSofteningA, ebs_IntArr& bufferA);
  // Fills the border of the given widths around the inner block: with 128
  // when softeningA is 0 or the block is narrower or lower than 2 pixels,
  // else grown outward from the block, fading towards 128 by the factor
  // softeningA per pixel with a slight diagonal blur. Borders that do not
  // fit the image, or a softening outside [0, 1], raise ert_Error.
  void fillBorder(int32 leftA, int32 rightA, int32 topA, int32 bottomA, float softeningA);

  // Both tables sized to (4 width + 4) x (height + 1) and filled.
  void createIntImages(eim_IntImage& integralA, eim_IntImage& squaredA) const;
  // The buffer's two tables filled the same way and the patch made to cover
  // the whole image over them.
  void getPatch(vcf_Patch& patchA, vcf_PatchBuf& bufferA) const;
  // Writes the image as an eim_SegmLCByteImage of the same size (channel 0
  // the luminance, channels 1 and 2 the chrominance) to the file.
  void writeImage(const char* fileNameA, esm_IOType typeA) const;

  int32 width() const { return widthE; }
  int32 height() const { return heightE; }
  const uint8* pixels() const { return dataE.arrPtr(); }
  uint8* pixels() { return dataE.arrPtr(); }
  vcf_ColorFormat colorFormat() const { return colorFormatE; }

 private:
  int32 widthE;
  int32 heightE;
  ebs_ByteArr dataE;
  vcf_ColorFormat colorFormatE;
};

#endif  // VISION_ZENDRIK_LEGACY_VCF_IMAGE_3C_H_
