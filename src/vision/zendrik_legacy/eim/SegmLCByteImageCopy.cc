// The section copies of eim_SegmLCByteImage: extraction with the source's
// chroma grid, the paste of a gray, colour or segmented section into a
// full-resolution image, and the aligned paste that moves luminance pixels
// and chroma pairs as they are.
#include <algorithm>

#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/ClassRows.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"

namespace {

// Prefix for every error raised by the paste copy; it lacks the class name, so each message adds
// "eim_SegmLCByteImage::" in front of it.
const char kPasteName[] =
    "copy( int32, int32, const eim_Image&, const ets_IntRect&, const eim_YuvSampleType& ): ";
// Prefix for the errors of copyAligned, which likewise supply the class name themselves.
const char kAlignedName[] =
    "copyAligned( int32, int32, const eim_SegmLCByteImage&, const ets_IntRect&, ets_IntRect& ): ";

// A rectangle in 64 bits (maxima exclusive), so that positions plus sizes
// never overflow.
struct SectionBox {
  // x1 and y1 are exclusive, so width() and height() are plain differences.
  int64 x0, y0, x1, y1;

  // Reads the rectangle's minimum and maximum corners as they are, with no clipping; a reversed
  // rectangle gives a box that empty() reports as empty.
  static SectionBox of(const ets_IntRect& rectA) {
    return SectionBox{rectA.vecMinE.xE, rectA.vecMinE.yE, rectA.vecMaxE.xE, rectA.vecMaxE.yE};
  }
  // The overlap, collapsed at the larger minimum when there is none.
  SectionBox meet(const SectionBox& otherA) const {
    // Example: x ranges [0,10) and [20,30) give x0 = 20 and x1 = min(10,30) = 10; the next line
    // raises x1 to 20, so the width is 0 rather than negative.
    SectionBox r{std::max(x0, otherA.x0), std::max(y0, otherA.y0), std::min(x1, otherA.x1),
                 std::min(y1, otherA.y1)};
    r.x1 = std::max(r.x1, r.x0);
    r.y1 = std::max(r.y1, r.y0);
    return r;
  }
  // Shifts every corner by the same amount, which keeps the size and converts a box between source
  // and destination coordinates.
  SectionBox moved(int64 dxA, int64 dyA) const {
    return SectionBox{x0 + dxA, y0 + dyA, x1 + dxA, y1 + dyA};
  }
  int64 width() const { return x1 - x0; }
  int64 height() const { return y1 - y0; }
  // True when either extent is zero or negative; boxes built with meet() can only be empty with
  // zero extent.
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  // Only for boxes inside an image.
  ets_IntRect rect() const {
    return ets_IntRect(static_cast<int32>(x0), static_cast<int32>(y0), static_cast<int32>(x1),
                       static_cast<int32>(y1));
  }
};

// The whole pixel area [0,width) x [0,height), used to clip sections to an image.
SectionBox boundsOf(const eim_Image& imageA) {
  return SectionBox{0, 0, imageA.width(), imageA.height()};
}

// Copies a block of heightA rows of widthA pixels between two planes.
template <class T>
void copyBlock(const T* srcA, int32 srcWidthA, int64 sxA, int64 syA, T* dstA, int32 dstWidthA,
               int64 dxA, int64 dyA, int64 widthA, int64 heightA) {
  // No clipping happens here; the caller must keep the block inside both planes. Row j starts at
  // (syA + j) * srcWidthA + sxA, so with srcWidthA 10, sxA 2 and syA 3, row 0 starts at element
  // 32.
  for (int64 j = 0; j < heightA; ++j) {
    const T* in = srcA + (syA + j) * srcWidthA + sxA;
    std::copy(in, in + widthA, dstA + (dyA + j) * dstWidthA + dxA);
  }
}

// True when the chroma plane has exactly the size the image reports as determined for it.
bool consistent(const eim_SegmLCByteImage& imageA) {
  return imageA.uvImage().width() == imageA.determinedUVWidth() &&
         imageA.uvImage().height() == imageA.determinedUVHeight();
}

// The message (with the function for its first %s) names the image's
// plane sizes.
[[noreturn]] void refuseInconsistent(const char* formatA, const char* functionA,
                                     const eim_SegmLCByteImage& imageA) {
  // Argument order matches the formats below: chroma width and height first, then luminance width
  // and height.
  throw ert_Error(formatA, functionA, imageA.uvImage().width(), imageA.uvImage().height(),
                  imageA.width(), imageA.height());
}

// Expects its function text to carry the class name already, as copy's own function string does.
const char kInconsistent[] =
    "%ssize of uvImage is not consistent with size of yImage: %dx%d versus %dx%d";
// Adds the class name itself, for use with kAlignedName.
const char kAlignedInconsistent[] =
    "eim_SegmLCByteImage::%s size of uvImage is not consistent with size of yImage: %dx%d versus "
    "%dx%d";

}  // namespace

eim_Image& eim_SegmLCByteImage::copy(const eim_Image& imageA, const ets_IntRect& sectionA) {
  const char* function = "eim_SegmLCByteImage::copy( const eim_Image&, const ets_IntRect& ): ";
  // Refused because this image is resized and overwritten while the source is still being read.
  if (&imageA == this) throw ert_Error("%sdestination and source is the same image", function);
  // The section is clipped to the source; a section outside it gives a zero-size box.
  const SectionBox s = SectionBox::of(sectionA).meet(boundsOf(imageA));
  // Ratio and offsets are cleared first so that the paste copy on the plain path finds
  // log2SizeRatioE == 0, which it requires.
  log2SizeRatioE = 0;
  uvOffsetXE = 0;
  uvOffsetYE = 0;
  const eim_SegmLCByteImage* segmented =
      ebs_objectAs<eim_SegmLCByteImage>(imageA, eim_classIdArrG[0x15]);
  // Sources that are not segmented, or that are segmented with full-resolution chroma, go through
  // the paste copy at the origin. For an empty section on a non-empty source, that call raises its
  // "no section shared" error.
  if (segmented == nullptr || segmented->log2SizeRatioE <= 0) {
    size(static_cast<int32>(s.width()), static_cast<int32>(s.height()));
    return copy(0, 0, imageA, s.rect(), UVSampleFast);
  }
  // The section's corner is placed on the source's chroma grid. Its low m bits become the new
  // offsets, so the copy keeps the same chroma phase. Example: m = 1, source uvOffsetXE = 1 and
  // s.x0 = 4 give gridX = 5 and uvOffsetXE = 5 & 1 = 1, and copying starts at chroma column 5 >> 1
  // = 2.
  const int32 m = segmented->log2SizeRatioE;
  const int64 gridX = segmented->uvOffsetXE + s.x0;
  const int64 gridY = segmented->uvOffsetYE + s.y0;
  log2SizeRatioE = m;
  uvOffsetXE = static_cast<int32>(gridX & ((1 << m) - 1));
  uvOffsetYE = static_cast<int32>(gridY & ((1 << m) - 1));
  size(static_cast<int32>(s.width()), static_cast<int32>(s.height()));
  // Luminance is copied one to one from the section's corner into the resized image.
  copyBlock(segmented->yImage().pixels(), segmented->width(), s.x0, s.y0, yImage().pixels(),
            width(), 0, 0, s.width(), s.height());
  // The source is checked only after the luminance copy; when this check throws, this image
  // already has its new size and luminance.
  if (!consistent(*segmented)) refuseInconsistent(kInconsistent, function, *segmented);
  // The pairs under the section, clipped to the source's plane (they always
  // fit for a consistent source).
  const eim_UVByteImage& from = segmented->uvImage();
  // The chroma pair that holds the section's corner, in source chroma coordinates.
  const int64 cx = gridX >> m;
  const int64 cy = gridY >> m;
  // The extent is the smaller of this image's chroma plane and what remains of the source plane
  // from (cx, cy).
  copyBlock(from.pixels(), from.width(), cx, cy, uvImage().pixels(), uvImage().width(), 0, 0,
            std::min<int64>(uvImage().width(), from.width() - cx),
            std::min<int64>(uvImage().height(), from.height() - cy));
  return *this;
}

// Pastes the whole source with its corner at (xA, yA).
eim_SegmLCByteImage& eim_SegmLCByteImage::copy(int32 xA, int32 yA, const eim_Image& imageA,
                                               const eim_YuvSampleType& typeA) {
  return copy(xA, yA, imageA, imageA.boundingBox(), typeA);
}

eim_SegmLCByteImage& eim_SegmLCByteImage::copy(int32 xA, int32 yA, const eim_Image& imageA,
                                               const ets_IntRect& sectionA,
                                               const eim_YuvSampleType& typeA) {
  // An empty source returns at once, before any other check, leaving this image unchanged.
  if (imageA.size() == 0) return *this;
  if (&imageA == this) {
    throw ert_Error("eim_SegmLCByteImage::%s destination and source is the same image", kPasteName);
  }
  // The destination must keep one chroma pair per pixel, so pixels and pairs share indices below.
  if (log2SizeRatioE != 0) {
    throw ert_Error("eim_SegmLCByteImage::%s log2SizeRatioE != 0, do 'log2SizeRatio( 0 )' first!",
                    kPasteName);
  }
  // Shared by the destination check and the check of a full-resolution segmented source.
  auto refuseSizes = [](const eim_SegmLCByteImage& imageA2) {
    throw ert_Error(
        "eim_SegmLCByteImage::%s uvImage has different size than yImage: %dx%d versus %dx%d",
        kPasteName, imageA2.uvImage().width(), imageA2.uvImage().height(), imageA2.width(),
        imageA2.height());
  };
  if (uvImage().width() != width() || uvImage().height() != height()) refuseSizes(*this);
  // The paste is clipped three ways. Example: section [2,6) pasted at xA = -1 into a width of 10
  // gives d0 = [0,3); moved back by rect.x0 - xA = 3 this is [3,6), so s = [3,6) and source column
  // 2, which would land at -1, is dropped.
  const SectionBox rect = SectionBox::of(sectionA);
  const SectionBox d0 =
      SectionBox{xA, yA, xA + rect.width(), yA + rect.height()}.meet(boundsOf(*this));
  const SectionBox s = rect.meet(boundsOf(imageA)).meet(d0.moved(rect.x0 - xA, rect.y0 - yA));
  // Raised when the clipped section and the destination share no pixel.
  if (s.empty()) {
    throw ert_Error("eim_SegmLCByteImage::%s no section shared by destination and source rectangle",
                    kPasteName);
  }
  // The destination box of the same size as s, which the branches below fill.
  const SectionBox d = s.moved(xA - rect.x0, yA - rect.y0);
  eim_UVByteImage& uv = uvImage();
  // A gray source supplies luminance only, so every pasted pixel gets the neutral chroma pair
  // (128, 128).
  if (const eim_ByteImage* gray = ebs_objectAs<eim_ByteImage>(imageA, eim_byteImageRow())) {
    yImage().copy(static_cast<int32>(d.x0), static_cast<int32>(d.y0), *gray, s.rect());
    for (int64 y = d.y0; y < d.y1; ++y) {
      std::fill(uv.pixels() + y * uv.width() + d.x0, uv.pixels() + y * uv.width() + d.x1,
                ebs_UVByte(128, 128));
    }
  } else if (const eim_RGBByteImage* colour =
                 ebs_objectAs<eim_RGBByteImage>(imageA, eim_classIdArrG[0x13])) {
    for (int64 j = 0; j < s.height(); ++j) {
      const ebs_RGBByte* in = colour->pixels() + (s.y0 + j) * colour->width() + s.x0;
      const int64 out = (d.y0 + j) * width() + d.x0;
      for (int64 i = 0; i < s.width(); ++i) {
        yImage().pixels()[out + i] = eim_rgbToY(in[i]);
        uv.pixels()[out + i] = eim_rgbToUV(in[i]);
      }
    }
  } else if (const eim_SegmLCByteImage* segmented =
                 ebs_objectAs<eim_SegmLCByteImage>(imageA, eim_classIdArrG[0x15])) {
    // With full-resolution chroma on both sides, both planes are copied block by block at the same
    // offsets.
    if (segmented->log2SizeRatioE == 0) {
      const eim_UVByteImage& from = segmented->uvImage();
      if (from.width() != segmented->width() || from.height() != segmented->height()) {
        refuseSizes(*segmented);
      }
      copyBlock(segmented->yImage().pixels(), segmented->width(), s.x0, s.y0, yImage().pixels(),
                width(), d.x0, d.y0, s.width(), s.height());
      copyBlock(from.pixels(), from.width(), s.x0, s.y0, uv.pixels(), uv.width(), d.x0, d.y0,
                s.width(), s.height());
    } else {
      // A subsampled source is first extracted on its own chroma grid and brought to ratio 0 with
      // typeA, then pasted through the branch above. typeA matters only here.
      eim_SegmLCByteImage section;
      section.copy(*segmented, s.rect());
      section.log2SizeRatio(0, typeA);
      copy(static_cast<int32>(d.x0), static_cast<int32>(d.y0), section, section.boundingBox(),
           UVSampleFast);
    }
  } else {
    // Any other image class is refused, and the message names it.
    throw ert_Error("eim_SegmLCByteImage::%s instance of imageA '%s' is not handled", kPasteName,
                    imageA.pid().name());
  }
  return *this;
}

eim_SegmLCByteImage& eim_SegmLCByteImage::copyAligned(int32 xA, int32 yA,
                                                      const eim_SegmLCByteImage& imageA,
                                                      const ets_IntRect& sectionA,
                                                      ets_IntRect& placedA) {
  if (&imageA == this) {
    throw ert_Error("eim_SegmLCByteImage::%s destination and source is the same image",
                    kAlignedName);
  }
  // Equal ratios let chroma pairs move unchanged, with no resampling.
  const int32 n = log2SizeRatioE;
  if (imageA.log2SizeRatioE != n) {
    throw ert_Error(
        "eim_SegmLCByteImage::%s log2SizeRatios of src and dst image are different, %d versus %d",
        kAlignedName, imageA.log2SizeRatioE, n);
  }
  if (!consistent(imageA)) refuseInconsistent(kAlignedInconsistent, kAlignedName, imageA);
  if (!consistent(*this)) refuseInconsistent(kAlignedInconsistent, kAlignedName, *this);
  // Example: n = 2 gives mask 3, so xA and yA must be multiples of 4, the start of a chroma pair.
  const int32 mask = (1 << n) - 1;
  if ((xA & mask) != 0 || (yA & mask) != 0) {
    throw ert_Error(
        "eim_SegmLCByteImage::%s (%d,%d) is not an aligned position, it is not a starting position "
        "for a color "
        "pixel, but is a position somewhere inside of a color pixel. Pasting to this position "
        "would result in a loss of color information. For this you must use the copy function. ",
        kAlignedName, xA, yA);
  }
  // Only the section is clipped here; the destination is checked below and never clipped.
  const SectionBox s = SectionBox::of(sectionA).meet(boundsOf(imageA));
  if (s.empty()) {
    throw ert_Error(
        "eim_SegmLCByteImage::%s intersection of rectangle with image is empty: sectionA "
        "[%d,%d,%d,%d], yuvImageA "
        "%dx%d ",
        kAlignedName, sectionA.vecMinE.xE, sectionA.vecMinE.yE, sectionA.vecMaxE.xE,
        sectionA.vecMaxE.yE, imageA.width(), imageA.height());
  }
  // The section's corner in the source's chroma-grid coordinates.
  const int64 gx0 = imageA.uvOffsetXE + s.x0;
  const int64 gy0 = imageA.uvOffsetYE + s.y0;
  // The pairs that cover the section, with the end rounded up. Example: n = 1, offset 1 and s.x =
  // [2,5) give gx0 = 3, block.x = [1, (1+5+1)>>1) = [1,3).
  const SectionBox block{gx0 >> n, gy0 >> n, (imageA.uvOffsetXE + s.x1 + mask) >> n,
                         (imageA.uvOffsetYE + s.y1 + mask) >> n};
  // Shifts the block so that its first pair lands on the pair that starts at (xA, yA).
  const SectionBox target = block.moved((xA >> n) - block.x0, (yA >> n) - block.y0);
  eim_UVByteImage& uv = uvImage();
  // The whole block must fit in the destination's chroma plane, otherwise the call throws before
  // anything is written.
  if (target.x0 < 0 || target.y0 < 0 || target.x1 > uv.width() || target.y1 > uv.height()) {
    throw ert_Error(
        "eim_SegmLCByteImage::%s uv-rectangle is [%d,%d,%d,%d] but uv-image has size %dx%d",
        kAlignedName, static_cast<int32>(target.x0), static_cast<int32>(target.y0),
        static_cast<int32>(target.x1), static_cast<int32>(target.y1), uv.width(), uv.height());
  }
  copyBlock(imageA.uvImage().pixels(), imageA.uvImage().width(), block.x0, block.y0, uv.pixels(),
            uv.width(), target.x0, target.y0, block.width(), block.height());
  // Luminance keeps its phase within the first pair. In the example above, gx0 - (1 << 1) = 1, so
  // px = xA + 1.
  const int64 px = xA + (gx0 - (block.x0 << n));
  const int64 py = yA + (gy0 - (block.y0 << n));
  // Reports to the caller where the clipped section's luminance is placed.
  placedA = ets_IntRect(static_cast<int32>(px), static_cast<int32>(py),
                        static_cast<int32>(px + s.width()), static_cast<int32>(py + s.height()));
  yImage().copy(placedA.vecMinE.xE, placedA.vecMinE.yE, imageA.yImage(), s.rect());
  return *this;
}
