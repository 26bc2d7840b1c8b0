/*
 * Holds a luminance plane at full resolution and a plane of (u, v) chroma pairs, where each pair
 * covers a 2^n by 2^n block of luminance pixels, shifted by offsets in [0, 2^n). The chroma size
 * is always derived as ceil((size + offset) / 2^n). Both planes sit behind object pointers, so
 * they can be shared, and assignment writes through those pointers. Changing the ratio resamples
 * the chroma plane by repeated halving or doubling, using either the fast (box or replication)
 * filter or the smooth ([1 2 1] or linear) filter. Records store the Y plane, the ratio, the
 * offsets and then the UV plane.
 */
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/PreImage.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"

namespace {

// Records written carry this version. Reading accepts older versions, which have no ratio and
// offset fields.
constexpr int32 kSegmLCByteImageVersion = 101;
// This is the largest log2 ratio. 1 << 16 still fits in int32, so offset ranges and shifts stay
// representable.
constexpr int32 kMaxRatio = 16;

// pid() returns this class id, and assignment recognises a source of this class by it.
const ebs_ClassId& segmentedRow() { return eim_classIdArrG[0x15]; }

// coarser and finer both raise this message when the sample type is neither of the two known ones.
const char* const kUndefinedType =
    "eim_SegmLCByteImage::log2SizeRatio( int32, const eim_YuvSampleType& ): undefined UV sample "
    "type";

// Refuses a ratio outside 0..16 (the chroma grid of a larger one is not
// addressable in 32 bits) and offsets outside [0, 2^n).
void checkGrid(int32 ratioA, int32 offsetXA, int32 offsetYA, const char* functionA) {
  if (ratioA < 0 || ratioA > kMaxRatio) {
    throw ert_RangeError("%s: log2( size ratio ) %i is outside 0..16", functionA, ratioA);
  }
  if (offsetXA < 0 || offsetXA >= (1 << ratioA) || offsetYA < 0 || offsetYA >= (1 << ratioA)) {
    throw ert_RangeError("%s: uv offset ( %i, %i ) is outside [0, %i)", functionA, offsetXA,
                         offsetYA, 1 << ratioA);
  }
}

// ceil((offset + size) / 2^n).
int32 determinedSize(int32 sizeA, int32 offsetA, int32 ratioA) {
  // The sum is taken in int64, so a size near the int32 limit plus an offset cannot overflow. With
  // size 5, offset 1 and ratio 1, s = 6 and q = 3 exactly. With offset 0, s = 5, q = 2, and 4 < 5
  // raises q to 3.
  const int64 s = static_cast<int64>(sizeA) + offsetA;
  int64 q = s >> ratioA;
  if ((q << ratioA) < s) ++q;
  return static_cast<int32>(q);
}

// The channels of the plane pixels (one byte, or u and v).
uint8* channel(uint8& pixelA, int32) { return &pixelA; }
const uint8* channel(const uint8& pixelA, int32) { return &pixelA; }
uint8* channel(ebs_UVByte& pixelA, int32 cA) { return cA == 0 ? &pixelA.uE : &pixelA.vE; }
const uint8* channel(const ebs_UVByte& pixelA, int32 cA) { return cA == 0 ? &pixelA.uE : &pixelA.vE; }
constexpr int32 channels(const uint8*) { return 1; }
constexpr int32 channels(const ebs_UVByte*) { return 2; }

// A plane's pixels as a w x h grid.
template <class T>
struct Grid {
  T* data;
  int32 width;
  int32 height;
  // The row offset is computed in int64 so that y * width cannot overflow. No bounds are checked.
  T& at(int32 xA, int32 yA) const { return data[static_cast<int64>(yA) * width + xA]; }
};

// Sizes dst to w x h (each at most int32) and returns its grid.
template <class Image>
auto sized(Image& imageA, int64 widthA, int64 heightA, const char* functionA) {
  // Sizes are checked before they are narrowed to int32, because the doubled sizes in
  // upsamplePlane are computed in int64 and can exceed it.
  if (widthA > 2147483647LL || heightA > 2147483647LL) {
    throw ert_RangeError("%s: a plane of %lli x %lli pixels", functionA,
                         static_cast<long long>(widthA), static_cast<long long>(heightA));
  }
  imageA.size(static_cast<int32>(widthA), static_cast<int32>(heightA));
  // The grid's element type follows pixels(). It is non-const here, while gridOf adds const for
  // read-only sources.
  return Grid<typename std::remove_reference<decltype(*imageA.pixels())>::type>{
      imageA.pixels(), imageA.width(), imageA.height()};
}

template <class Image>
auto gridOf(const Image& imageA) {
  return Grid<const typename std::remove_reference<decltype(*imageA.pixels())>::type>{
      imageA.pixels(), imageA.width(), imageA.height()};
}

// The [1 2 1] / 4 halving along one line of n samples (sample k of the
// result sits on source position 2k + 1): get(i) reads, put(k, v) writes.
template <class Get, class Put>
void smoothHalve(int32 nA, Get getA, Put putA) {
  // For n = 5, half = 3: outputs 0 and 1 are (g0 + 2 g1 + g2) >> 2 and (g2 + 2 g3 + g4) >> 2, and
  // the odd tail copies g4. For even n the last output weights its two samples as 1.5 : 2.5, so p
  // = 100 and q = 200 give (100 + 50 + 400 + 100) >> 2 = 162. n = 0 writes nothing.
  const int32 half = (nA + 1) / 2;
  for (int32 k = 0; k + 1 < half; ++k) {
    putA(k, (getA(2 * k) + 2 * getA(2 * k + 1) + getA(2 * k + 2)) >> 2);
  }
  if (half == 0) return;
  if (nA % 2 == 1) {
    putA(half - 1, getA(nA - 1));
  } else {
    const int32 p = getA(nA - 2);
    const int32 q = getA(nA - 1);
    putA(half - 1, (p + (p >> 1) + 2 * q + (q >> 1)) >> 2);
  }
}

// Linear doubling along one line of n samples: output 2i + 1 is sample i,
// output 0 sample 0, output 2i the mean of samples i - 1 and i.
template <class Get, class Put>
void linearDouble(int32 nA, Get getA, Put putA) {
  // This writes 2n outputs. The samples 10, 20, 40 give 10, 10, 15, 20, 30, 40.
  if (nA == 0) return;
  putA(0, getA(0));
  putA(1, getA(0));
  for (int32 i = 1; i < nA; ++i) {
    putA(2 * i, (getA(i - 1) + getA(i)) >> 1);
    putA(2 * i + 1, getA(i));
  }
}

// The plane halving of both filter families.
template <class Image>
void downsamplePlane(const Image& srcA, Image& dstA, eim_YuvSampleType typeA, const char* functionA) {
  if (typeA != UVSampleFast && typeA != UVSampleSmooth) {
    throw ert_Error("%s: undefined UV sample type", functionA);
  }
  const int32 w = srcA.width();
  const int32 h = srcA.height();
  const int32 cs = channels(srcA.pixels());
  if (typeA == UVSampleFast) {
    // The fast path reads src while it writes dst, so aliasing is refused. The smooth path builds
    // into locals and assigns at the end, so it may run in place.
    if (srcA.pixels() == dstA.pixels()) {
      throw ert_Error("%s: dst and src image are identical", functionA);
    }
    const auto s = gridOf(srcA);
    // The output is ceil(w / 2) by ceil(h / 2). A partner index of -1 marks the missing column or
    // row at an odd edge.
    const auto d = sized(dstA, (w + 1) / 2, (h + 1) / 2, functionA);
    for (int32 j = 0; j < d.height; ++j) {
      const int32 y0 = 2 * j;
      const int32 y1 = y0 + 1 < h ? y0 + 1 : -1;
      for (int32 i = 0; i < d.width; ++i) {
        const int32 x0 = 2 * i;
        const int32 x1 = x0 + 1 < w ? x0 + 1 : -1;
        for (int32 c = 0; c < cs; ++c) {
          const int32 a = *channel(s.at(x0, y0), c);
          int32 value = a;
          if (x1 >= 0 && y1 >= 0) {
            // The four-pixel mean is truncated, not rounded: 10, 11, 12, 13 gives 46 >> 2 = 11. An
            // odd last column or row averages two pixels, and the odd corner copies one.
            value = (a + *channel(s.at(x1, y0), c) + *channel(s.at(x0, y1), c) +
                     *channel(s.at(x1, y1), c)) >> 2;
          } else if (y1 >= 0) {
            value = (a + *channel(s.at(x0, y1), c)) >> 1;
          } else if (x1 >= 0) {
            value = (a + *channel(s.at(x1, y0), c)) >> 1;
          }
          *channel(d.at(i, j), c) = static_cast<uint8>(value);
        }
      }
    }
    return;
  }
  // The filter is separable: each row is halved into width ceil(w / 2), then each column of that
  // result into height ceil(h / 2).
  Image across;
  const auto s = gridOf(srcA);
  const auto t = sized(across, (w + 1) / 2, h, functionA);
  for (int32 y = 0; y < h; ++y) {
    for (int32 c = 0; c < cs; ++c) {
      smoothHalve(w, [&](int32 iA) { return int32{*channel(s.at(iA, y), c)}; },
                  [&](int32 kA, int32 vA) { *channel(t.at(kA, y), c) = static_cast<uint8>(vA); });
    }
  }
  Image result;
  const auto d = sized(result, t.width, (h + 1) / 2, functionA);
  for (int32 x = 0; x < t.width; ++x) {
    for (int32 c = 0; c < cs; ++c) {
      smoothHalve(h, [&](int32 iA) { return int32{*channel(t.at(x, iA), c)}; },
                  [&](int32 kA, int32 vA) { *channel(d.at(x, kA), c) = static_cast<uint8>(vA); });
    }
  }
  dstA = result;
}

template <class Image>
void upsamplePlane(const Image& srcA, Image& dstA, eim_YuvSampleType typeA, const char* functionA) {
  if (typeA != UVSampleFast && typeA != UVSampleSmooth) {
    throw ert_Error("%s: undefined UV sample type", functionA);
  }
  const int32 w = srcA.width();
  const int32 h = srcA.height();
  const int32 cs = channels(srcA.pixels());
  if (typeA == UVSampleFast) {
    if (srcA.pixels() == dstA.pixels()) {
      throw ert_Error("%s: dst and src image are identical", functionA);
    }
    const auto s = gridOf(srcA);
    // Each source pixel is replicated into a 2 x 2 block, with both channels copied at once.
    const auto d = sized(dstA, 2 * int64{w}, 2 * int64{h}, functionA);
    for (int32 y = 0; y < d.height; ++y) {
      for (int32 x = 0; x < d.width; ++x) d.at(x, y) = s.at(x / 2, y / 2);
    }
    return;
  }
  // Columns are doubled first, to height 2h, and then rows, to width 2w. The result is assigned to
  // dst last, so src may be dst.
  Image down;
  const auto s = gridOf(srcA);
  const auto t = sized(down, w, 2 * int64{h}, functionA);
  for (int32 x = 0; x < w; ++x) {
    for (int32 c = 0; c < cs; ++c) {
      linearDouble(h, [&](int32 iA) { return int32{*channel(s.at(x, iA), c)}; },
                   [&](int32 kA, int32 vA) { *channel(t.at(x, kA), c) = static_cast<uint8>(vA); });
    }
  }
  Image result;
  const auto d = sized(result, 2 * int64{w}, t.height, functionA);
  for (int32 y = 0; y < t.height; ++y) {
    for (int32 c = 0; c < cs; ++c) {
      linearDouble(w, [&](int32 iA) { return int32{*channel(t.at(iA, y), c)}; },
                   [&](int32 kA, int32 vA) { *channel(d.at(kA, y), c) = static_cast<uint8>(vA); });
    }
  }
  dstA = result;
}

// Raises ert_Error naming functionA unless the chroma plane covers every
// luminance pixel through the image's ratio and offsets (shared planes can
// be resized by their other holders).
void checkCoverage(const eim_SegmLCByteImage& imageA, const char* functionA) {
  if (imageA.width() > 0 && imageA.height() > 0 &&
      (imageA.uvImage().width() < imageA.determinedUVWidth() ||
       imageA.uvImage().height() < imageA.determinedUVHeight())) {
    throw ert_Error("%s: the uv image ( %i x %i ) does not cover the y image ( %i x %i )",
                    functionA, imageA.uvImage().width(), imageA.uvImage().height(),
                    imageA.width(), imageA.height());
  }
}

// The chroma pair of luminance pixel (x, y).
const ebs_UVByte& pairAt(const eim_SegmLCByteImage& imageA, int32 xA, int32 yA) {
  // Luminance x maps to chroma column (x + offsetX) >> n. With n = 1 and offset 1, x = 0, 1, 2 map
  // to columns 0, 1, 1. The row offset is computed in int64.
  const int32 n = imageA.log2SizeRatio();
  const eim_UVByteImage& uv = imageA.uvImage();
  return uv.pixels()[static_cast<int64>((yA + imageA.uvOffsetY()) >> n) * uv.width() +
                     ((xA + imageA.uvOffsetX()) >> n)];
}

}  // namespace

// ---------------------------------------------------------------------------
// eim_YuvSampleType

ebs_String eim_string(eim_YuvSampleType typeA) {
  // operator<< assigns the name rather than appending it, so result holds only that name.
  ebs_String result;
  result << typeA;
  return result;
}

ebs_String& operator<<(ebs_String& stringA, eim_YuvSampleType typeA) {
  switch (typeA) {
    case UVSampleFast:
      return stringA = "UVSampleFast";
    case UVSampleSmooth:
      return stringA = "UVSampleSmooth";
  }
  // This is reached only by a value that matches neither case of the switch.
  throw ert_Error(
      "ebs_String& operator<<( ebs_String& stringA, eim_YuvSampleType yuvSampleTypeA ): undefined "
      "UV sample type");
}

const ebs_String& operator>>(const ebs_String& stringA, eim_YuvSampleType& typeA) {
  // Names are matched exactly and case-sensitively.
  if (strcmp(stringA.cStr(), "UVSampleFast") == 0) {
    typeA = UVSampleFast;
  } else if (strcmp(stringA.cStr(), "UVSampleSmooth") == 0) {
    typeA = UVSampleSmooth;
  } else {
    throw ert_Error(
        "const ebs_String& operator>>( const ebs_String& stringA, eim_YuvSampleType& "
        "yuvSampleTypeA ): could not parse '%s'",
        stringA.cStr());
  }
  return stringA;
}

esm_OutStream& operator<<(esm_OutStream& outA, eim_YuvSampleType typeA) {
  outA.write(eim_string(typeA).cStr());
  return outA;
}

// A single word is read, and anything other than the two names throws from the string parser.
esm_InStream& operator>>(esm_InStream& inA, eim_YuvSampleType& typeA) {
  ebs_String word;
  word.readWord(inA);
  word >> typeA;
  return inA;
}

// ---------------------------------------------------------------------------
// Construction and assignment

eim_SegmLCByteImage::eim_SegmLCByteImage() : log2SizeRatioE(0), uvOffsetXE(0), uvOffsetYE(0) {}

// Ratio and offsets start at zero before operator= copies the other image's planes and fields.
eim_SegmLCByteImage::eim_SegmLCByteImage(const eim_SegmLCByteImage& imageA)
    : ert_RefCounter(), eim_Image(imageA), log2SizeRatioE(0), uvOffsetXE(0), uvOffsetYE(0) {
  *this = imageA;
}

eim_SegmLCByteImage::eim_SegmLCByteImage(const eim_Image& imageA)
    : log2SizeRatioE(0), uvOffsetXE(0), uvOffsetYE(0) {
  *this = imageA;
}

eim_SegmLCByteImage::eim_SegmLCByteImage(const ebs_Object& objectA)
    : log2SizeRatioE(0), uvOffsetXE(0), uvOffsetYE(0) {
  *this = objectA;
}

eim_SegmLCByteImage::eim_SegmLCByteImage(int32 widthA, int32 heightA, int32 log2SizeRatioA,
                                         bool shrinkA)
    : log2SizeRatioE(0), uvOffsetXE(0), uvOffsetYE(0) {
  size(widthA, heightA, log2SizeRatioA);
  shrink(shrinkA);
}

eim_SegmLCByteImage::eim_SegmLCByteImage(eim_ByteImage yImageA, eim_UVByteImage uvImageA)
    : log2SizeRatioE(0), uvOffsetXE(0), uvOffsetYE(0) {
  import(yImageA, uvImageA);
}

// Plane contents are assigned through the pointers. This image keeps its own plane objects, so
// every holder of those planes sees the new pixels.
eim_SegmLCByteImage& eim_SegmLCByteImage::operator=(const eim_SegmLCByteImage& imageA) {
  if (this == &imageA) return *this;
  eim_Image::operator=(imageA);
  *yImagePtrE = *imageA.yImagePtrE;
  *uvImagePtrE = *imageA.uvImagePtrE;
  log2SizeRatioE = imageA.log2SizeRatioE;
  uvOffsetXE = imageA.uvOffsetXE;
  uvOffsetYE = imageA.uvOffsetYE;
  return *this;
}

// The class id selects the branch and dynamic_cast confirms it. A gray image gets ratio 0, its Y
// plane copied and every chroma pair set to (128, 128). An RGB image is converted pixel by pixel
// at ratio 0. Any other type, or an id whose cast fails, reaches the throw.
eim_Image& eim_SegmLCByteImage::operator=(const eim_Image& imageA) {
  if (this == &imageA) return *this;
  if (imageA.pid().is(segmentedRow())) {
    if (const eim_SegmLCByteImage* segmented = dynamic_cast<const eim_SegmLCByteImage*>(&imageA)) {
      return *this = *segmented;
    }
  } else if (imageA.pid().is(eim_classIdArrG[0x05])) {
    if (const eim_ByteImage* gray = dynamic_cast<const eim_ByteImage*>(&imageA)) {
      size(gray->width(), gray->height(), 0);
      *yImagePtrE = *gray;
      uvImagePtrE->init(ebs_UVByte(128, 128));
      return *this;
    }
  } else if (imageA.pid().is(eim_classIdArrG[0x13])) {
    if (const eim_RGBByteImage* colour = dynamic_cast<const eim_RGBByteImage*>(&imageA)) {
      eim_Image::operator=(imageA);
      fromColour(*colour);
      return *this;
    }
  }
  throw ert_Error(
      "eim_Image& eim_SegmLCByteImage::operator=( const eim_Image& imageA ): attempt to copy an "
      "unhandled type '%s'",
      imageA.pid().name());
}

ebs_Object& eim_SegmLCByteImage::operator=(const ebs_Object& objectA) {
  return eim_assignObject(*this, objectA, &eim_PreImage::getSegmLCByteImage,
                          "ebs_Object& eim_SegmLCByteImage::operator=( const ebs_Object& objectA )",
                          "eim_SegmLCByteImage");
}

// Equality needs the same ratio, the same offsets and equal planes.
bool eim_SegmLCByteImage::operator==(const eim_SegmLCByteImage& imageA) const {
  return log2SizeRatioE == imageA.log2SizeRatioE && uvOffsetXE == imageA.uvOffsetXE &&
         uvOffsetYE == imageA.uvOffsetYE && *yImagePtrE == *imageA.yImagePtrE &&
         *uvImagePtrE == *imageA.uvImagePtrE;
}

bool eim_SegmLCByteImage::operator==(const eim_Image& imageA) const {
  const eim_SegmLCByteImage* other = dynamic_cast<const eim_SegmLCByteImage*>(&imageA);
  // The base-class comparison runs first. Any image of another class compares unequal.
  return eim_Image::operator==(imageA) && other != nullptr && *this == *other;
}

// The ratio is the smallest n up to 16 with uvWidth << n at least the Y width. Width and height
// must then match exactly: Y 640 x 480 with UV 160 x 120 gives n = 2. Fields are assigned only
// after every check, so a failed call leaves the image as it was, and offsets reset to 0.
void eim_SegmLCByteImage::imagePtr(const ebs_ObjectPtr& yImagePtrA,
                                   const ebs_ObjectPtr& uvImagePtrA) {
  const char* function =
      "eim_SegmLCByteImage::imagePtr( const ebs_ObjectPtr&, const ebs_ObjectPtr& )";
  eim_ByteImagePtr y;
  eim_UVByteImagePtr uv;
  eim_shareObject(y, yImagePtrA, eim_classIdArrG[0x05], function);
  eim_shareObject(uv, uvImagePtrA, eim_classIdArrG[0x1A], function);
  if (y.null() || uv.null()) throw ert_Error("%s: a plane pointer is empty", function);
  int32 n = 0;
  while (n < kMaxRatio && (static_cast<int64>(uv->width()) << n) < y->width()) ++n;
  if ((static_cast<int64>(uv->width()) << n) != y->width() ||
      (static_cast<int64>(uv->height()) << n) != y->height()) {
    throw ert_Error("%s: failed to determine a consistent log2SizeRatio", function);
  }
  yImagePtrE = y;
  uvImagePtrE = uv;
  log2SizeRatioE = n;
  uvOffsetXE = 0;
  uvOffsetYE = 0;
}

eim_SegmLCByteImage& eim_SegmLCByteImage::init(uint8 yA, const ebs_UVByte& uvA) {
  yImagePtrE->init(yA);
  uvImagePtrE->init(uvA);
  return *this;
}

// Both plane pointers are released and the offsets cleared. The ratio is kept.
void eim_SegmLCByteImage::free() {
  yImagePtrE.free();
  uvImagePtrE.free();
  uvOffsetXE = 0;
  uvOffsetYE = 0;
}

const ebs_ClassId& eim_SegmLCByteImage::pid() const { return segmentedRow(); }

bool eim_SegmLCByteImage::ownData() const {
  // This always throws, since only the planes carry ownership and allocation.
  throw ert_NotImplementedError(
      "bool eim_SegmLCByteImage::ownData() const: not implemented, use yOwnData() or uvOwnData() "
      "instead");
}

int32 eim_SegmLCByteImage::allocatedSize() const {
  throw ert_NotImplementedError(
      "int32 eim_SegmLCByteImage::allocatedSize() const: not implemented, doesn't make much sense "
      "here");
}

// ---------------------------------------------------------------------------
// Geometry

void eim_SegmLCByteImage::size(int32 widthA, int32 heightA) {
  eim_checkImageSize(widthA, heightA, "void eim_SegmLCByteImage::size( int32 widthA, int32 heightA )");
  // Y is resized first, because sizeUV derives the chroma size from the Y size, the ratio and the
  // offsets.
  yImagePtrE->size(widthA, heightA);
  sizeUV();
}

void eim_SegmLCByteImage::size(int32 widthA, int32 heightA, int32 log2SizeRatioA) {
  checkGrid(log2SizeRatioA, 0, 0,
            "void eim_SegmLCByteImage::size( int32 widthA, int32 heightA, int32 log2SizeRatioA )");
  // Ratio and offsets are set before resizing, so the chroma plane is sized for the new grid.
  log2SizeRatioE = log2SizeRatioA;
  uvOffsetXE = 0;
  uvOffsetYE = 0;
  size(widthA, heightA);
}

void eim_SegmLCByteImage::sizeUV() { uvImagePtrE->size(determinedUVWidth(), determinedUVHeight()); }

void eim_SegmLCByteImage::shrink(bool shrinkA) {
  yImagePtrE->shrink(shrinkA);
  uvImagePtrE->shrink(shrinkA);
}

// Width 5, offset 1 and ratio 1 need 3 chroma columns.
int32 eim_SegmLCByteImage::determinedUVWidth() const {
  return determinedSize(width(), uvOffsetXE, log2SizeRatioE);
}

int32 eim_SegmLCByteImage::determinedUVHeight() const {
  return determinedSize(height(), uvOffsetYE, log2SizeRatioE);
}

void eim_SegmLCByteImage::determineLog2SizeRatio() {
  const int32 w = width();
  const int32 h = height();
  const int32 uw = uvImagePtrE->width();
  const int32 uh = uvImagePtrE->height();
  const int64 needX = static_cast<int64>(w) + uvOffsetXE;
  const int64 needY = static_cast<int64>(h) + uvOffsetYE;
  auto inconsistent = [&] {
    throw ert_Error(
        "void eim_SegmLCByteImage::determineLog2SizeRatio(): Y image size %dx%d / UV image size "
        "%dx%d is inconsistent",
        w, h, uw, uh);
  };
  // An empty chroma plane fits only an empty Y plane that has no offset.
  if ((w != 0 && uw < 1) || (h != 0 && uh < 1) || (uw == 0 && needX > 0) ||
      (uh == 0 && needY > 0)) {
    inconsistent();
  }
  int32 rx = 0;
  while (rx <= kMaxRatio && (static_cast<int64>(uw) << rx) < needX) ++rx;
  int32 ry = 0;
  while (ry <= kMaxRatio && (static_cast<int64>(uh) << ry) < needY) ++ry;
  const int32 n = rx > ry ? rx : ry;
  if (n > kMaxRatio || uvOffsetXE >= (1 << n) || uvOffsetYE >= (1 << n)) inconsistent();
  log2SizeRatioE = n;
}

void eim_SegmLCByteImage::log2SizeRatio(int32 log2SizeRatioA, const eim_YuvSampleType& typeA) {
  if (log2SizeRatioA < 0) {
    throw ert_Error("eim_SegmLCByteImage::log2SizeRatio( int32 ): log2( size ratio ) must be >= 0");
  }
  checkGrid(log2SizeRatioA, 0, 0, "eim_SegmLCByteImage::log2SizeRatio( int32 )");
  // When a plane is empty the ratio is only recorded, with nothing to resample.
  if (yImagePtrE->size() == 0 || uvImagePtrE->size() == 0) {
    log2SizeRatioE = log2SizeRatioA;
    return;
  }
  determineLog2SizeRatio();
  const int32 n = log2SizeRatioE;
  if (log2SizeRatioA == n) return;
  // The field is set to the target before resampling, because coarser and finer read the derived
  // sizes and the new ratio.
  log2SizeRatioE = log2SizeRatioA;
  if (log2SizeRatioA > n) {
    coarser(log2SizeRatioA - n, typeA);
  } else {
    finer(n, n - log2SizeRatioA, typeA);
  }
}

void eim_SegmLCByteImage::coarser(int32 stepsA, const eim_YuvSampleType& typeA) {
  eim_UVByteImage& uv = *uvImagePtrE;
  // A single smooth step can run in place. The fast filter refuses aliasing, so it goes through a
  // separate image.
  if (stepsA == 1) {
    if (typeA == UVSampleSmooth) {
      downsampleBy2(uv, uv, typeA);
    } else if (typeA == UVSampleFast) {
      eim_UVByteImage half;
      downsampleBy2(uv, half, typeA);
      uv = half;
    } else {
      throw ert_Error("%s", kUndefinedType);
    }
  } else {
    eim_UVByteImage step;
    downsampleBy2(uv, step, typeA);
    // Over several steps the first and last use the requested filter and any middle steps use the
    // fast one. For 3 steps that gives smooth, fast, smooth.
    for (int32 k = 1; k + 1 < stepsA; ++k) {
      eim_UVByteImage next;
      downsampleBy2(step, next, UVSampleFast);
      step = next;
    }
    downsampleBy2(step, uv, typeA);
  }
  // Chained halving sizes equal the sizes derived directly, since ceil(ceil(a / 2) / 2) = ceil(a /
  // 4). Any mismatch throws.
  if (uv.width() != determinedUVWidth() || uv.height() != determinedUVHeight()) {
    throw ert_Error(
        "eim_SegmLCByteImage::log2SizeRatio( int32 ): downsampled uv image size %dx%d is different "
        "from %dx%d : something is wrong ",
        uv.width(), uv.height(), determinedUVWidth(), determinedUVHeight());
  }
}

void eim_SegmLCByteImage::finer(int32 oldRatioA, int32 stepsA, const eim_YuvSampleType& typeA) {
  eim_UVByteImage& uv = *uvImagePtrE;
  const int64 targetWidth = static_cast<int64>(uv.width()) << stepsA;
  const int64 targetHeight = static_cast<int64>(uv.height()) << stepsA;
  auto wrongSize = [&](const eim_UVByteImage& resultA) {
    throw ert_Error(
        "eim_SegmLCByteImage::log2SizeRatio( int32 ): upsampled uv image size %dx%d is different "
        "from %dx%d : something is wrong ",
        resultA.width(), resultA.height(), static_cast<int32>(targetWidth),
        static_cast<int32>(targetHeight));
  };
  // Aligned means zero offsets and a chroma plane that spans Y exactly at the old ratio. Only then
  // does the doubled plane match the new grid with no crop.
  const bool aligned = uvOffsetXE == 0 && uvOffsetYE == 0 &&
                       static_cast<int64>(uv.width()) << oldRatioA == width() &&
                       static_cast<int64>(uv.height()) << oldRatioA == height();
  if (aligned) {
    if (stepsA == 1) {
      if (typeA == UVSampleSmooth) {
        upsampleBy2(uv, uv, typeA);
      } else if (typeA == UVSampleFast) {
        // The fast doubling refuses src == dst, so the plane is copied first.
        eim_UVByteImage copy(uv);
        upsampleBy2(copy, uv, typeA);
      } else {
        throw ert_Error("%s", kUndefinedType);
      }
    } else {
      eim_UVByteImage step;
      upsampleBy2(uv, step, typeA);
      for (int32 k = 1; k + 1 < stepsA; ++k) {
        eim_UVByteImage next;
        upsampleBy2(step, next, UVSampleFast);
        step = next;
      }
      upsampleBy2(step, uv, typeA);
    }
    if (uv.width() != targetWidth || uv.height() != targetHeight) wrongSize(uv);
    return;
  }
  eim_UVByteImage step(uv);
  for (int32 k = 0; k < stepsA; ++k) {
    eim_UVByteImage next;
    upsampleBy2(step, next, typeA);
    step = next;
  }
  if (step.width() != targetWidth || step.height() != targetHeight) wrongSize(step);
  const int32 m = log2SizeRatioE;
  // Offsets are split into whole chroma cells to skip and a remainder below 2^m. Old ratio 2 with
  // offsetX 3, going to ratio 1, skips 3 >> 1 = 1 column and keeps offset 1.
  const int32 firstX = uvOffsetXE >> m;
  const int32 firstY = uvOffsetYE >> m;
  uvOffsetXE &= (1 << m) - 1;
  uvOffsetYE &= (1 << m) - 1;
  // Resizing uv here takes the new derived size, then the window starting at (firstX, firstY) is
  // copied out of the doubled plane.
  sizeUV();
  if (static_cast<int64>(firstX) + uv.width() > step.width() ||
      static_cast<int64>(firstY) + uv.height() > step.height()) {
    wrongSize(step);
  }
  for (int32 y = 0; y < uv.height(); ++y) {
    const ebs_UVByte* in = step.pixels() + static_cast<int64>(firstY + y) * step.width() + firstX;
    std::copy(in, in + uv.width(), uv.pixels() + static_cast<int64>(y) * uv.width());
  }
}

// ---------------------------------------------------------------------------
// Imports

void eim_SegmLCByteImage::fromColour(const eim_RGBByteImage& imageA) {
  // At ratio 0 each pixel gets its own chroma pair, and size() also clears the offsets.
  size(imageA.width(), imageA.height(), 0);
  const ebs_RGBByte* in = imageA.pixels();
  uint8* y = yImagePtrE->pixels();
  ebs_UVByte* uv = uvImagePtrE->pixels();
  for (int32 i = 0; i < imageA.size(); ++i) {
    y[i] = eim_rgbToY(in[i]);
    uv[i] = eim_rgbToUV(in[i]);
  }
}

eim_SegmLCByteImage& eim_SegmLCByteImage::import(const eim_ByteImage& yImageA) {
  // Only Y is replaced. The chroma plane and the grid are left as they were.
  if (yImageA.width() != width() || yImageA.height() != height()) {
    throw ert_RangeError(
        "eim_SegmLCByteImage& eim_SegmLCByteImage::import( const eim_ByteImage& yImageA ): image "
        "has different size: ( %d, %d ), *this: ( %d, %d )",
        yImageA.width(), yImageA.height(), width(), height());
  }
  *yImagePtrE = yImageA;
  return *this;
}

eim_SegmLCByteImage& eim_SegmLCByteImage::import(const eim_UVByteImage& uvImageA) {
  if (uvImageA.width() != uvImagePtrE->width() || uvImageA.height() != uvImagePtrE->height()) {
    throw ert_RangeError(
        "eim_SegmLCByteImage& eim_SegmLCByteImage::import( const eim_UVByteImage& uvImageA ): "
        "image has different size: ( %d, %d ), *uvImagePtrE: ( %d, %d )",
        uvImageA.width(), uvImageA.height(), uvImagePtrE->width(), uvImagePtrE->height());
  }
  *uvImagePtrE = uvImageA;
  return *this;
}

eim_SegmLCByteImage& eim_SegmLCByteImage::import(const eim_ByteImage& yImageA,
                                                 const eim_UVByteImage& uvImageA) {
  // The fields are reset so that determineLog2SizeRatio infers the ratio from the two plane sizes
  // alone.
  log2SizeRatioE = 0;
  uvOffsetXE = 0;
  uvOffsetYE = 0;
  *yImagePtrE = yImageA;
  *uvImagePtrE = uvImageA;
  determineLog2SizeRatio();
  return *this;
}

eim_SegmLCByteImage& eim_SegmLCByteImage::import(const eim_RGBByteImage& imageA,
                                                 const eim_YuvSampleType& typeA) {
  // The current ratio is kept: the colour converts at ratio 0 and the chroma is then halved back
  // down with the requested filter.
  const int32 ratio = log2SizeRatioE;
  fromColour(imageA);
  log2SizeRatio(ratio, typeA);
  return *this;
}

// ---------------------------------------------------------------------------
// Resampling by 2

void eim_SegmLCByteImage::downsampleBy2(const eim_ByteImage& srcA, eim_ByteImage& dstA,
                                        const eim_YuvSampleType& typeA) {
  downsamplePlane(srcA, dstA, typeA,
                  "eim_SegmLCByteImage::downsampleBy2( const eim_ByteImage&, eim_ByteImage&, const "
                  "eim_YuvSampleType& )");
}

void eim_SegmLCByteImage::downsampleBy2(const eim_UVByteImage& srcA, eim_UVByteImage& dstA,
                                        const eim_YuvSampleType& typeA) {
  downsamplePlane(srcA, dstA, typeA,
                  "eim_SegmLCByteImage::downsampleBy2( const eim_UVByteImage&, eim_UVByteImage&, "
                  "const eim_YuvSampleType& )");
}

void eim_SegmLCByteImage::upsampleBy2(const eim_ByteImage& srcA, eim_ByteImage& dstA,
                                      const eim_YuvSampleType& typeA) {
  upsamplePlane(srcA, dstA, typeA,
                "eim_SegmLCByteImage::upsampleBy2( const eim_ByteImage&, eim_ByteImage&, const "
                "eim_YuvSampleType& )");
}

void eim_SegmLCByteImage::upsampleBy2(const eim_UVByteImage& srcA, eim_UVByteImage& dstA,
                                      const eim_YuvSampleType& typeA) {
  upsamplePlane(srcA, dstA, typeA,
                "eim_SegmLCByteImage::upsampleBy2( const eim_UVByteImage&, eim_UVByteImage&, "
                "const eim_YuvSampleType& )");
}

void eim_SegmLCByteImage::downsampleBy2(const eim_SegmLCByteImage& srcA,
                                        const eim_YuvSampleType& typeA) {
  // A self source is copied first, since the planes are read while they are written.
  if (&srcA == this) {
    const eim_SegmLCByteImage source(srcA);
    downsampleBy2(source, typeA);
    return;
  }
  log2SizeRatioE = srcA.log2SizeRatioE;
  uvOffsetXE = srcA.uvOffsetXE;
  uvOffsetYE = srcA.uvOffsetYE;
  // With zero offsets both planes halve directly and the ratio stays as it is.
  if (uvOffsetXE == 0 && uvOffsetYE == 0) {
    downsampleBy2(*srcA.yImagePtrE, *yImagePtrE, typeA);
    downsampleBy2(*srcA.uvImagePtrE, *uvImagePtrE, typeA);
    return;
  }
  *uvImagePtrE = *srcA.uvImagePtrE;
  // Y takes the source size before log2SizeRatio(0), because inferring and cropping the chroma
  // read width() and height(). The crop also clears the offsets.
  yImagePtrE->size(srcA.width(), srcA.height());
  log2SizeRatio(0, UVSampleFast);
  downsampleBy2(*srcA.yImagePtrE, *yImagePtrE, typeA);
  if (typeA == UVSampleSmooth) {
    downsampleBy2(*uvImagePtrE, *uvImagePtrE, typeA);
  } else if (typeA == UVSampleFast) {
    eim_UVByteImage half;
    downsampleBy2(*uvImagePtrE, half, typeA);
    *uvImagePtrE = half;
  } else {
    throw ert_Error(
        "eim_SegmLCByteImage::downsampleBy2( const eim_SegmLCByteImage&, const "
        "eim_YuvSampleType& ): undefined UV sample type");
  }
  // The chroma is brought back to the source ratio on the halved grid with the fast filter.
  log2SizeRatio(srcA.log2SizeRatioE, UVSampleFast);
}

void eim_SegmLCByteImage::upsampleBy2(const eim_SegmLCByteImage& srcA,
                                      const eim_YuvSampleType& typeA) {
  if (&srcA == this) {
    const eim_SegmLCByteImage source(srcA);
    upsampleBy2(source, typeA);
    return;
  }
  upsampleBy2(*srcA.yImagePtrE, *yImagePtrE, typeA);
  // Doubling the offsets with the ratio keeps the old chroma grid aligned with the doubled Y.
  // Offset 1 at ratio 1 becomes offset 2 at ratio 2, still below 2^2. log2SizeRatio then doubles
  // the chroma back to the source's ratio.
  log2SizeRatioE = srcA.log2SizeRatioE + 1;
  uvOffsetXE = 2 * srcA.uvOffsetXE;
  uvOffsetYE = 2 * srcA.uvOffsetYE;
  *uvImagePtrE = *srcA.uvImagePtrE;
  log2SizeRatio(log2SizeRatioE - 1, typeA);
}

// ---------------------------------------------------------------------------
// Painting, mirrors

void eim_SegmLCByteImage::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const {
  // The image is converted to RGB and that copy paints.
  eim_RGBByteImage(*this).paint(graphicsA, xA, yA);
}

void eim_SegmLCByteImage::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
                                int32 heightA) const {
  eim_RGBByteImage(*this).paint(graphicsA, xA, yA, widthA, heightA);
}

eim_Image& eim_SegmLCByteImage::mirrorX() {
  // Each plane is mirrored on its own.
  yImagePtrE->mirrorX();
  uvImagePtrE->mirrorX();
  return *this;
}

eim_Image& eim_SegmLCByteImage::mirrorY() {
  yImagePtrE->mirrorY();
  uvImagePtrE->mirrorY();
  return *this;
}

// ---------------------------------------------------------------------------
// Record

esm_OutStream& eim_SegmLCByteImage::write(esm_OutStream& outA) const {
  // Stream types from esm_IO_TIFF through esm_IO_PNG get an RGB conversion, so ratio and offsets
  // are not stored there.
  if (outA.ioType() >= esm_IO_TIFF && outA.ioType() <= esm_IO_PNG) {
    return eim_RGBByteImage(*this).write(outA);
  }
  eim_Image::write(outA);
  ebs_version(outA, pid(), kSegmLCByteImageVersion, false);
  // The ASCII labels are checked in this same order by read.
  if (outA.ascii()) outA.write("luminance image (y):\n");
  yImagePtrE->write(outA);
  if (outA.ascii()) outA.write("log2SizeRatio = ");
  outA.write(log2SizeRatioE);
  if (outA.ascii()) outA.write("\nuvOffsetX = ");
  outA.write(uvOffsetXE);
  if (outA.ascii()) outA.write("\nuvOffsetY = ");
  outA.write(uvOffsetYE);
  if (outA.ascii()) outA.write("\nchrominance image (uv):\n");
  uvImagePtrE->write(outA);
  return outA;
}

esm_InStream& eim_SegmLCByteImage::read(esm_InStream& inA) {
  if (inA.ioType() >= esm_IO_TIFF && inA.ioType() <= esm_IO_PNG) {
    eim_RGBByteImage colour;
    colour.read(inA);
    *this = colour;
    return inA;
  }
  const char* function = "esm_InStream& eim_SegmLCByteImage::read( esm_InStream& inA )";
  eim_Image::read(inA);
  const int32 version = ebs_version(inA, pid(), kSegmLCByteImageVersion, false);
  // Fields go into a local image, so *this is replaced only after every field has been read and
  // checked.
  eim_SegmLCByteImage read;
  if (inA.ascii()) inA.check("luminance image (y):");
  read.yImagePtrE->read(inA);
  if (version >= 101) {
    if (inA.ascii()) inA.check("log2SizeRatio =");
    inA.read(read.log2SizeRatioE);
    if (inA.ascii()) inA.check("uvOffsetX =");
    inA.read(read.uvOffsetXE);
    if (inA.ascii()) inA.check("uvOffsetY =");
    inA.read(read.uvOffsetYE);
    // This applies the same ranges as checkGrid: ratio 0..16 and offsets in [0, 2^ratio).
    if (read.log2SizeRatioE < 0 || read.log2SizeRatioE > kMaxRatio ||
        read.uvOffsetXE < 0 || read.uvOffsetXE >= (1 << read.log2SizeRatioE) ||
        read.uvOffsetYE < 0 || read.uvOffsetYE >= (1 << read.log2SizeRatioE)) {
      inA.parseError("%s: log2SizeRatio %i with uv offset ( %i, %i ) is invalid", function,
                     read.log2SizeRatioE, read.uvOffsetXE, read.uvOffsetYE);
    }
  }
  if (inA.ascii()) inA.check("chrominance image (uv):");
  read.uvImagePtrE->read(inA);
  // Records before version 101 carry no ratio, so it is inferred from the plane sizes and any
  // failure is reported as a parse error.
  if (version < 101) {
    try {
      read.determineLog2SizeRatio();
    } catch (const ert_Error& error) {
      inA.parseError("%s: %s", function, error.msg());
    }
  }
  // The chroma plane must match the derived size exactly, whether the ratio was read or inferred.
  if (read.uvImagePtrE->width() != read.determinedUVWidth() ||
      read.uvImagePtrE->height() != read.determinedUVHeight()) {
    inA.parseError("%s: the uv image is %i x %i, the y image ( %i x %i ) needs %i x %i", function,
                   read.uvImagePtrE->width(), read.uvImagePtrE->height(), read.width(),
                   read.height(), read.determinedUVWidth(), read.determinedUVHeight());
  }
  *this = read;
  return inA;
}

// ---------------------------------------------------------------------------

int32 eim_maxUVDiff(const eim_SegmLCByteImage& aA, const eim_SegmLCByteImage& bA,
                    ets_Int2DVec& posA) {
  const char* function =
      "int32 eim_maxUVDiff( const eim_SegmLCByteImage&, const eim_SegmLCByteImage&, ets_Int2DVec& )";
  if (aA.width() != bA.width() || aA.height() != bA.height()) {
    throw ert_Error("%s: image sizes must be equal, but they are %dx%d versus %dx%d", function,
                    aA.width(), aA.height(), bA.width(), bA.height());
  }
  checkCoverage(aA, function);
  checkCoverage(bA, function);
  // Each luminance pixel looks up its chroma pair through each image's own ratio and offsets, so
  // the two grids may differ. (130, 120) against (128, 125) scores 2 + 5 = 7. The strict > keeps
  // the first position of the maximum, and identical or empty images give 0 at (0, 0).
  int32 best = 0;
  posA = ets_Int2DVec(0, 0);
  for (int32 y = 0; y < aA.height(); ++y) {
    for (int32 x = 0; x < aA.width(); ++x) {
      const ebs_UVByte& p = pairAt(aA, x, y);
      const ebs_UVByte& q = pairAt(bA, x, y);
      const int32 d = std::abs(int32{p.uE} - q.uE) + std::abs(int32{p.vE} - q.vE);
      if (d > best) {
        best = d;
        posA = ets_Int2DVec(x, y);
      }
    }
  }
  return best;
}
