// eim_SegmLCByteImage (class id 0x4015): a colour image in luminance /
// chrominance form: a gray luminance plane of W x H pixels and a plane of
// (u, v) pairs at 2^-n resolution whose grid may be shifted by an offset:
// luminance pixel (x, y) takes its pair at ((x + uvOffsetX) >> n,
// (y + uvOffsetY) >> n). The chroma plane is consistent at
// ceil((uvOffsetX + W) / 2^n) x ceil((uvOffsetY + H) / 2^n); n lies in
// 0..16 and the offsets in [0, 2^n).
//
// RGB to YUV, in 16.16 fixed point with arithmetic shifts:
// Y = (19596 r + 38469 g + 7471 b + 32768) >> 16,
// u = ((-9568 r - 18874 g + 28443 b + 32768) >> 16) + 128,
// v = ((40436 r - 33883 g - 6554 b + 32768) >> 16) + 128, clamped to
// 0..255; eim_yuvToRgb is the way back. Changes of chroma resolution filter
// by eim_YuvSampleType: UVSampleFast (2x2 box mean down, replication up) or
// UVSampleSmooth ([1 2 1] / 4 down, linear interpolation up), truncating.
// Sections move between images with their chroma: extracted on the
// source's grid, pasted at full chroma resolution, or pasted pair by pair
// at aligned positions; rescaling works on full-resolution chroma.
//
// Record after the class header: "eim_SegmLCByteImage version = 1.01",
// then the luminance plane (a complete eim_ByteImage record), n, the two
// offsets and the chroma plane (a complete eim_UVByteImage record); text
// puts "luminance image (y):", "log2SizeRatio = ", "uvOffsetX = ",
// "uvOffsetY = " and "chrominance image (uv):" before them. Version 1.00
// has no n and offsets: n then follows from the plane sizes. Everything
// read is checked (n, offsets, plane sizes) before the image is used.
// Picture file types 6 to 14 go through a colour image.
#ifndef VISION_ZENDRIK_LEGACY_EIM_SEGM_LC_BYTE_IMAGE_H_
#define VISION_ZENDRIK_LEGACY_EIM_SEGM_LC_BYTE_IMAGE_H_

#include "vision/zendrik_legacy/ebs/Color.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/ImagePtr.h"
#include "vision/zendrik_legacy/eim/UVByteImage.h"

class eim_RGBByteImage;

enum eim_YuvSampleType : int32 {
  UVSampleFast = 1,
  UVSampleSmooth = 2,
};

// The name; another value raises ert_Error.
ebs_String eim_string(eim_YuvSampleType typeA);
ebs_String& operator<<(ebs_String& stringA, eim_YuvSampleType typeA);
// Exactly one of the two names; another string raises ert_Error.
const ebs_String& operator>>(const ebs_String& stringA, eim_YuvSampleType& typeA);
// The name's characters; the reader takes one word.
esm_OutStream& operator<<(esm_OutStream& outA, eim_YuvSampleType typeA);
esm_InStream& operator>>(esm_InStream& inA, eim_YuvSampleType& typeA);

// The luminance and chrominance of a colour.
inline uint8 eim_rgbToY(const ebs_RGBByte& colorA) {
  return ebs_luminance(colorA.rE, colorA.gE, colorA.bE);
}

inline ebs_UVByte eim_rgbToUV(const ebs_RGBByte& colorA) {
  const int32 r = colorA.rE;
  const int32 g = colorA.gE;
  const int32 b = colorA.bE;
  auto clamp = [](int32 vA) { return static_cast<uint8>(vA < 0 ? 0 : (vA > 255 ? 255 : vA)); };
  return ebs_UVByte(clamp(((-9568 * r - 18874 * g + 28443 * b + 32768) >> 16) + 128),
                    clamp(((40436 * r - 33883 * g - 6554 * b + 32768) >> 16) + 128));
}

class eim_SegmLCByteImage : public eim_Image {
 public:
  eim_SegmLCByteImage();
  eim_SegmLCByteImage(const eim_SegmLCByteImage& imageA);
  explicit eim_SegmLCByteImage(const eim_Image& imageA);
  explicit eim_SegmLCByteImage(const ebs_Object& objectA);
  // widthA x heightA luminance, the chroma plane at ratio log2SizeRatioA
  // (0..16, else ert_Error), contents not initialised.
  eim_SegmLCByteImage(int32 widthA, int32 heightA, int32 log2SizeRatioA, bool shrinkA);
  // Copies of the planes; n follows from their sizes.
  eim_SegmLCByteImage(eim_ByteImage yImageA, eim_UVByteImage uvImageA);
  ~eim_SegmLCByteImage() override {}

  eim_SegmLCByteImage& operator=(const eim_SegmLCByteImage& imageA);
  // A segmented, gray (chroma 128, 128) or colour image; another class
  // raises ert_Error.
  eim_Image& operator=(const eim_Image& imageA) override;
  // An image, or a pre-image (its segmented image).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const eim_SegmLCByteImage& imageA) const;
  bool operator==(const eim_Image& imageA) const override;
  bool operator==(const ebs_Object& objectA) const override { return eim_Image::operator==(objectA); }

  // Shares two existing planes (an eim_ByteImage and an eim_UVByteImage)
  // whose sizes differ by a power of two 2^n (0..16) in both directions;
  // the offsets become 0.
  void imagePtr(const ebs_ObjectPtr& yImagePtrA, const ebs_ObjectPtr& uvImagePtrA);
  const eim_ByteImage& yImage() const { return *yImagePtrE; }
  eim_ByteImage& yImage() { return *yImagePtrE; }
  const eim_UVByteImage& uvImage() const { return *uvImagePtrE; }
  eim_UVByteImage& uvImage() { return *uvImagePtrE; }
  bool yOwnData() const { return yImagePtrE->ownData(); }
  bool uvOwnData() const { return uvImagePtrE->ownData(); }
  int32 log2SizeRatio() const { return log2SizeRatioE; }
  int32 uvOffsetX() const { return uvOffsetXE; }
  int32 uvOffsetY() const { return uvOffsetYE; }

  eim_SegmLCByteImage& init(uint8 yA, const ebs_UVByte& uvA);
  // Both planes released for new empty ones; offsets 0, n kept.
  void free() override;

  const ebs_ClassId& pid() const override;
  int32 width() const override { return yImagePtrE->width(); }
  int32 height() const override { return yImagePtrE->height(); }
  // Not available: ert_NotImplementedError.
  bool ownData() const override;
  int32 allocatedSize() const override;
  bool shrink() const override { return yImagePtrE->shrink(); }
  int32 size() const override { return yImagePtrE->size(); }
  eim_ImageType imageType() const override { return eim_SEGM_LC_BYTE_IMAGE; }
  // The luminance widthA x heightA, the chroma plane at the current n and
  // offsets.
  void size(int32 widthA, int32 heightA) override;
  // The same after n := log2SizeRatioA (0..16) and offsets 0.
  void size(int32 widthA, int32 heightA, int32 log2SizeRatioA);
  void shrink(bool shrinkA) override;
  int32 determinedUVWidth() const;
  int32 determinedUVHeight() const;
  // n from the plane sizes: the smallest n at which the chroma plane covers
  // the luminance and its offset.
  void determineLog2SizeRatio();
  // Changes the chroma resolution to ratio log2SizeRatioA (0..16).
  void log2SizeRatio(int32 log2SizeRatioA, const eim_YuvSampleType& typeA);

  eim_SegmLCByteImage& import(const eim_ByteImage& yImageA);
  eim_SegmLCByteImage& import(const eim_UVByteImage& uvImageA);
  eim_SegmLCByteImage& import(const eim_ByteImage& yImageA, const eim_UVByteImage& uvImageA);
  // The colour image at the current n, the chroma filtered down by typeA.
  eim_SegmLCByteImage& import(const eim_RGBByteImage& imageA, const eim_YuvSampleType& typeA);

  using eim_Image::read;
  using eim_Image::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  using eim_Image::paint;
  // Through a temporary colour image.
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const override;
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
             int32 heightA) const override;

  eim_Image& mirrorX() override;
  eim_Image& mirrorY() override;

  // Section extraction: this image becomes the part of sectionA inside the
  // source. A subsampled segmented source keeps its ratio and chroma grid
  // (each luminance pixel keeps its pair); any other source arrives at
  // ratio 0 through the paste below.
  using eim_Image::copy;
  eim_Image& copy(const eim_Image& imageA, const ets_IntRect& sectionA) override;
  // Pastes the part of sectionA inside a gray, colour or segmented source
  // into this image (ratio 0, planes of one size) with the section's corner
  // at (x, y); a subsampled source is brought to full chroma resolution with
  // typeA first. Nothing outside the source is invented; no shared section
  // raises ert_Error.
  eim_SegmLCByteImage& copy(int32 xA, int32 yA, const eim_Image& imageA,
                            const ets_IntRect& sectionA, const eim_YuvSampleType& typeA);
  eim_SegmLCByteImage& copy(int32 xA, int32 yA, const eim_Image& imageA,
                            const eim_YuvSampleType& typeA);
  // Pastes a section of a segmented image of the same ratio at (x, y), a
  // multiple of 2^n, copying luminance pixels and chroma pairs as they are;
  // placedA receives the rectangle the luminance section occupies here.
  eim_SegmLCByteImage& copyAligned(int32 xA, int32 yA, const eim_SegmLCByteImage& imageA,
                                   const ets_IntRect& sectionA, ets_IntRect& placedA);

  // Rescaling as the colour image's, from a segmented source of ratio 0
  // (a subsampled source raises ert_Error) into this image at ratio 0: the
  // section extraction, halving of both planes with the rounded pair mean,
  // then bilinear per plane (luminance, u and v). An empty section gives a
  // 0 x 0 image.
  ets_IntRect rescale(const eim_Image& imageA, int32 widthA, int32 heightA) override;
  ets_IntRect rescale(const eim_Image& imageA, const ets_IntRect& sectionA, int32 widthA,
                      int32 heightA) override;
  // The halvings of the work image; this image must have ratio 0 and no
  // offsets (else ert_Error).
  int32 sampleWidthDown(int32 widthA);
  int32 sampleHeightDown(int32 heightA);
  // One halving of both planes of srcA into dstA (sized already), which must
  // have ratio 0 and no offsets (else ert_Error).
  static void sampleWidthDownBy2(const eim_SegmLCByteImage& srcA, eim_SegmLCByteImage& dstA);
  static void sampleHeightDownBy2(const eim_SegmLCByteImage& srcA, eim_SegmLCByteImage& dstA);

  // Plane halving (to ceil(w / 2) x ceil(h / 2)) and doubling by the filters
  // of the sample type; with UVSampleFast dst must not share src's buffer.
  static void downsampleBy2(const eim_ByteImage& srcA, eim_ByteImage& dstA,
                            const eim_YuvSampleType& typeA);
  static void downsampleBy2(const eim_UVByteImage& srcA, eim_UVByteImage& dstA,
                            const eim_YuvSampleType& typeA);
  static void upsampleBy2(const eim_ByteImage& srcA, eim_ByteImage& dstA,
                          const eim_YuvSampleType& typeA);
  static void upsampleBy2(const eim_UVByteImage& srcA, eim_UVByteImage& dstA,
                          const eim_YuvSampleType& typeA);
  // This image becomes the source halved or doubled, with its n.
  void downsampleBy2(const eim_SegmLCByteImage& srcA, const eim_YuvSampleType& typeA);
  void upsampleBy2(const eim_SegmLCByteImage& srcA, const eim_YuvSampleType& typeA);

 private:
  // Chroma plane of the consistent size.
  void sizeUV();
  // The colour image at ratio 0.
  void fromColour(const eim_RGBByteImage& imageA);
  // n downwards by gA steps (in place or through temporaries).
  void coarser(int32 stepsA, const eim_YuvSampleType& typeA);
  void finer(int32 oldRatioA, int32 stepsA, const eim_YuvSampleType& typeA);

  eim_ByteImagePtr yImagePtrE;
  eim_UVByteImagePtr uvImagePtrE;
  int32 log2SizeRatioE;
  int32 uvOffsetXE;
  int32 uvOffsetYE;
  eim_ImagePtr workImagePtrE;
};

// The largest |ua - ub| + |va - vb| over the luminance pixels of two images
// of one luminance size (else ert_Error), each pixel's pair through its own
// image's n and offsets; posA gets the first pixel with it ((0, 0) when
// the largest is 0).
int32 eim_maxUVDiff(const eim_SegmLCByteImage& aA, const eim_SegmLCByteImage& bA,
                    ets_Int2DVec& posA);

#endif  // VISION_ZENDRIK_LEGACY_EIM_SEGM_LC_BYTE_IMAGE_H_
