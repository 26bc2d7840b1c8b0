/*
 * Implements the int8 feature map. Float maps are converted through quantize and automaticExp.
 * Records are read and written as text or binary, with sizes checked before anything is allocated.
 * Integer dot products wrap modulo 2^32, windows can be widened to int16 with SSE2, and minima,
 * maxima and channel maxima can be searched; the 2 x 2 and 3 x 3 channel maxima take 16, then 8,
 * then single channels through a signed byte maximum built on the unsigned SSE2 instruction. Every
 * element shares the one exponent expE, which copies, subimages and conversions carry along, while
 * sizing keeps it and leaves the values for the caller to fill.
 */
#include "vision/zendrik_legacy/vin/Int8Image.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/InnerProduct.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/eim/PixelImage.h"
#include "vision/zendrik_legacy/vin/ClassRows.h"
#include "vision/zendrik_legacy/vin/Image.h"
#include "vision/zendrik_legacy/vin/MapOps.h"
#include "vision/zendrik_legacy/vin/Records.h"

namespace {

// The exponent a map gets when its largest magnitude is 0; with it the bytes cover [-1, 127/128]
// in steps of 1/128.
constexpr int32 kAllZeroExp = -7;

const char* const kReadFunction = "esm_InStream& vin_Int8Image::read( esm_InStream& inA )";

// x * 2^-exp rounded to the nearest integer (ties to even) and saturated;
// NaN gives 0.
int8 quantize(float xA, int32 expA) {
  // Exponents beyond +-300 scale every float to 0 or infinity alike.
  const int32 shift =
      static_cast<int32>(std::max<int64>(-300, std::min<int64>(300, -static_cast<int64>(expA))));
  // Example: xA 0.3 at expA -7 gives shift 7 and product 38.4, stored as 38; xA 2.5 at expA 0
  // gives 2.5, which nearbyint in the default ties-to-even mode makes 2.
  const float product = std::ldexp(xA, shift);
  // NaN fails both range tests below and could not be cast, so it is caught first.
  if (std::isnan(product)) return 0;
  // Saturating before the cast keeps the conversion to int8 in range for every finite product.
  if (product < -128.0f) return -128;
  if (product > 127.0f) return 127;
  return static_cast<int8>(std::nearbyint(product));
}

// The exponent that brings the largest magnitude m to (63.5, 127].
int32 automaticExp(float mA) {
  // A zero magnitude would double forever in the first loop, so it takes the all-zero exponent.
  if (mA == 0.0f) return kAllZeroExp;
  // Example: m 1.0 doubles seven times to 128 (exp -7), then the second loop halves once to 64,
  // giving -6; m 200 skips the first loop and halves once to 100, giving 1. Doubling below 127 and
  // halving above it are exact in float, so the bounds hold without rounding error.
  int32 exp = 0;
  while (mA < 127.0f) {
    mA = mA + mA;
    --exp;
  }
  while (mA > 127.0f) {
    ++exp;
    mA = mA * 0.5f;
  }
  return exp;
}

// The larger of each pair of signed bytes (SSE2 has the unsigned maximum
// only: the bytes are compared with their sign bit flipped).
__m128i signedByteMax(__m128i aA, __m128i bA) {
  // Flipping the sign bit maps -128..127 onto 0..255 in the same order, so the unsigned maximum
  // picks the signed larger; the second XOR flips the result back.
  const __m128i sign = _mm_set1_epi8(-128);
  return _mm_xor_si128(_mm_max_epu8(_mm_xor_si128(aA, sign), _mm_xor_si128(bA, sign)), sign);
}

// maxBundle over a Side x Side block for the channels from kA on in
// chunks of Width (the vector of loadA and storeA); returns the first
// channel left.
template <int Side, int Width, class Load, class Store>
int32 maxBundleChunks(const vin_Int8Image& mapA, const vin_Offset& offsetA, int32 bundleA, int32 kA,
                      Load loadA, Store storeA, int8* outA) {
  // Each chunk starts at -128, the smallest int8, and for every block position loads Width bytes
  // starting at channel kA of that position.
  for (; kA + Width <= bundleA; kA += Width) {
    __m128i largest = _mm_set1_epi8(-128);
    for (int32 dy = 0; dy < Side; ++dy) {
      for (int32 dx = 0; dx < Side; ++dx) {
        const int8* in = vin_at(mapA, offsetA.xE + dx * bundleA + kA, offsetA.yE + dy);
        largest = signedByteMax(largest, loadA(reinterpret_cast<const __m128i*>(in)));
      }
    }
    storeA(reinterpret_cast<__m128i*>(outA + kA), largest);
  }
  // Returning the first channel not covered lets the next, narrower width resume there.
  return kA;
}

// maxBundle over a Side x Side block: 16 channels at a time, then 8, then
// one.
template <int Side>
void maxBundleSquare(const vin_Int8Image& mapA, const vin_Offset& offsetA, int32 bundleA,
                     int8* outA) {
  // Example: bundleA 27 makes this call cover channels 0 to 15 and return 16; the eight-wide call
  // covers 16 to 23 and returns 24, leaving 24 to 26 to the scalar loop.
  int32 k = maxBundleChunks<Side, 16>(
      mapA, offsetA, bundleA, 0, [](const __m128i* pA) { return _mm_loadu_si128(pA); },
      [](__m128i* pA, __m128i vA) { _mm_storeu_si128(pA, vA); }, outA);
  k = maxBundleChunks<Side, 8>(
      mapA, offsetA, bundleA, k, [](const __m128i* pA) { return _mm_loadl_epi64(pA); },
      [](__m128i* pA, __m128i vA) { _mm_storel_epi64(pA, vA); }, outA);
  // The fewer than eight channels left, one at a time over the same block.
  for (; k < bundleA; ++k) {
    int8 largest = -128;
    for (int32 dy = 0; dy < Side; ++dy) {
      for (int32 dx = 0; dx < Side; ++dx) {
        largest = std::max(largest, *vin_at(mapA, offsetA.xE + dx * bundleA + k, offsetA.yE + dy));
      }
    }
    outA[k] = largest;
  }
}

// The exact sum modulo 2^32.
int32 wrappingAdd(int32 aA, int32 bA) {
  // Unsigned addition is defined to wrap modulo 2^32, where signed int32 overflow is undefined.
  return static_cast<int32>(static_cast<uint32>(aA) + static_cast<uint32>(bA));
}

}  // namespace

// The bases start empty with expE 0; the copy assignment then sizes this map and copies the bytes
// and the exponent.
vin_Int8Image::vin_Int8Image(const vin_Int8Image& imageA)
    : ert_RefCounter(), ebs_Object(imageA), eim_TmplImage<int8>(), expE(0) {
  *this = imageA;
}

vin_Int8Image::vin_Int8Image(const ebs_Object& objectA) : vin_Int8Image() { *this = objectA; }

vin_Int8Image::vin_Int8Image(const vin_ImageSize& sizeA, int8 fillA, int32 expA) : expE(0) {
  init(sizeA.wE, sizeA.hE, fillA, expA);
}

ebs_Object& vin_Int8Image::operator=(const ebs_Object& objectA) {
  // An int8 map is copied as it stands and a float map is converted at the automatic exponent; any
  // other class goes to ebs_refuseConversion.
  if (const vin_Int8Image* image = ebs_objectAs<vin_Int8Image>(objectA, vin_int8ImageRow())) {
    return *this = *image;
  }
  if (const vin_Image* image = ebs_objectAs<vin_Image>(objectA, vin_imageRow())) {
    return *this = *image;
  }
  ebs_refuseConversion("ebs_Object& vin_Int8Image::operator=( const ebs_Object& objectA ) ",
                       objectA.pid(), pid());
}

bool vin_Int8Image::operator==(const ebs_Object& objectA) const {
  const vin_Int8Image* image = ebs_objectAs<vin_Int8Image>(objectA, vin_int8ImageRow());
  // Exponents must match as well, since the same bytes at different exponents stand for different
  // values.
  return image != nullptr && image->widthE == widthE && image->heightE == heightE &&
         image->expE == expE && std::equal(pixels(), pixels() + size(), image->pixels());
}

const ebs_ClassId& vin_Int8Image::pid() const { return vin_int8ImageRow(); }

esm_OutStream& vin_Int8Image::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), vin_RECORD_VERSION, true);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "width =  ", widthE);
  ebs_writeField(outA, "height = ", heightE);
  ebs_writeField(outA, "exp =    ", expE);
  if (outA.ascii()) {
    // A map without columns has no rows to write.
    for (int32 y = 0; widthE > 0 && y < heightE; ++y) {
      for (int32 x = 0; x < widthE; ++x) {
        char text[16];
        // "% 4i " gives at most five characters for any int8 ("-128 "), well inside the 16-byte
        // buffer.
        snprintf(text, sizeof(text), "% 4i ", static_cast<int32>(*vin_at(*this, x, y)));
        outA.write(text);
      }
      outA.write('\n');
    }
  } else {
    eim_writePixels(outA, pixels(), size(),
                    "esm_OutStream& vin_Int8Image::write( esm_OutStream& outA ) const");
  }
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vin_Int8Image::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), vin_RECORD_VERSION, true);
  // Sizes are checked against the data left before anything is allocated.
  auto resize = [&](int32 wA, int32 hA) {
    eim_checkImageSize(wA, hA, kReadFunction);
    // The image sizes are checked first, then wA * hA one-byte elements against the data left in
    // the stream, and only then does size() allocate.
    esm_checkArrSize(inA, wA * hA, 1);
    size(wA, hA);
  };
  if (!inA.ascii()) {
    // Binary order as write produces it: width, height, exp, then the bytes.
    int32 w = 0;
    int32 h = 0;
    inA.read(w);
    inA.read(h);
    inA.read(expE);
    resize(w, h);
    eim_readPixels(inA, pixels(), size(), kReadFunction);
    return inA;
  }
  ebs_readBlock(inA, [&] {
    int32 w = widthE;
    int32 h = heightE;
    ebs_readBlockField(inA, "width", w);
    ebs_readBlockField(inA, "height", h);
    resize(w, h);
    ebs_readBlockField(inA, "exp", expE);
    // The width x height element values follow the keys, in row order.
    for (int32 i = 0; i < size(); ++i) inA.read(pixels()[i]);
  });
  return inA;
}

void vin_Int8Image::free() { freeImage(); }

vin_Int8Image& vin_Int8Image::operator=(const vin_Int8Image& imageA) {
  // Self-assignment returns early, skipping a resize and a copy onto itself.
  if (this == &imageA) return *this;
  expE = imageA.expE;
  // Resizing gives the destination room for the source's element count; the copy then overwrites
  // the undefined values.
  size(imageA.widthE, imageA.heightE);
  std::copy(imageA.pixels(), imageA.pixels() + size(), pixels());
  return *this;
}

vin_Int8Image& vin_Int8Image::operator=(const vin_Image& imageA) {
  create(imageA);
  return *this;
}

int32 vin_Int8Image::operator*(const vin_Int8Image& imageA) const {
  // Reads size() elements of both maps, so imageA must hold at least as many as this map.
  return ebs_dotProduct(pixels(), imageA.pixels(), size());
}

void vin_Int8Image::init(int8 fillA, int32 expA) {
  std::fill(pixels(), pixels() + size(), fillA);
  expE = expA;
}

void vin_Int8Image::init(int32 wA, int32 hA, int8 fillA, int32 expA) {
  size(wA, hA);
  init(fillA, expA);
}

void vin_Int8Image::create(const vin_Image& imageA, int32 expA) {
  size(imageA.width(), imageA.height());
  expE = expA;
  for (int32 i = 0; i < size(); ++i) pixels()[i] = quantize(imageA.pixels()[i], expA);
}

void vin_Int8Image::create(const vin_Image& imageA) {
  // smallest and largest are set from the first element (i == 0), so an empty map keeps both at 0
  // and becomes 0 x 0 at the all-zero exponent -7.
  float smallest = 0.0f;
  float largest = 0.0f;
  for (int32 i = 0; i < imageA.size(); ++i) {
    const float value = imageA.pixels()[i];
    // Non-finite values are refused during the scan, before create(imageA, exp) resizes, so a
    // refused map keeps its size, bytes and exponent.
    if (!std::isfinite(value)) {
      throw ert_Error(
          "void vin_Int8Image::create( const vin_Image& imageA ):\nelement %i is infinite or not "
          "a number; the map has no exponent",
          i);
    }
    if (i == 0 || value < smallest) smallest = value;
    if (i == 0 || value > largest) largest = value;
  }
  // max(-smallest, largest) is the largest magnitude. Example: elements -3.0 and 2.0 give
  // magnitude 3, automaticExp -5 and stored bytes -96 and 64.
  create(imageA, automaticExp(std::max(-smallest, largest)));
}

void vin_Int8Image::copyToVec(ets_FloatVec& vecA) const {
  vecA.size(size(), false);
  // ldexp scales by 2^expE exactly, so each value is the stored byte times the shared power of
  // two.
  for (int32 i = 0; i < size(); ++i) vecA[i] = std::ldexp(static_cast<float>(pixels()[i]), expE);
}

int8* vin_Int8Image::arr(const vin_Offset& offsetA, const vin_ImageSize&) {
  return vin_at(*this, offsetA.xE, offsetA.yE);
}

const int8* vin_Int8Image::arr(const vin_Offset& offsetA, const vin_ImageSize&) const {
  return vin_at(*this, offsetA.xE, offsetA.yE);
}

int32 vin_Int8Image::norm2() const { return ebs_dotProduct(pixels(), pixels(), size()); }

int32 vin_Int8Image::dotPrd(const vin_Offset& offsetA, const vin_Int8Image& kernelA) const {
  int32 sum = 0;
  // Each kernel row is one contiguous dot product against the map row offsetA.y + row; the row
  // sums wrap when added.
  for (int32 row = 0; row < kernelA.heightE; ++row) {
    sum = wrappingAdd(
        sum, ebs_dotProduct(vin_at(kernelA, 0, row), vin_at(*this, offsetA.xE, offsetA.yE + row),
                            kernelA.widthE));
  }
  return sum;
}

int32 vin_Int8Image::dotPrd(const vin_Offset& offsetA, const ets_Int2DVec& stepA,
                            const vin_Int8Image& kernelA) const {
  int32 sum = 0;
  for (int32 i = 0; i < kernelA.heightE; ++i) {
    const int8* kernel = vin_at(kernelA, 0, i);
    for (int32 j = 0; j < kernelA.widthE; ++j) {
      // Kernel element (j, i) meets the map element stepA.x * j to the right of and stepA.y * i
      // below offsetA.
      const int32 value = *vin_at(*this, offsetA.xE + j * stepA.xE, offsetA.yE + i * stepA.yE);
      sum = wrappingAdd(sum, kernel[j] * value);
    }
  }
  return sum;
}

void vin_Int8Image::insert(const vin_Offset& posA, const vin_Int8Image& imageA) {
  vin_insertMap(*this, posA, imageA);
}

void vin_Int8Image::getSubImage(const vin_Offset& offsetA, const vin_ImageSize& sizeA,
                                vin_Int8Image& outA) const {
  vin_copyWindow(*this, offsetA, sizeA, outA, vin_INT8_WINDOW_COPY);
  outA.expE = expE;
}

void vin_Int8Image::getSubImage(const vin_Offset& offsetA, const ets_Int2DVec& stepA,
                                const vin_ImageSize& sizeA, int32 xBundleA,
                                vin_Int8Image& outA) const {
  vin_gatherBundles(*this, offsetA, stepA, sizeA, xBundleA, outA, vin_INT8_WINDOW_GATHER);
  outA.expE = expE;
}

void vin_Int8Image::getSubImage(const vin_Offset& offsetA, const vin_ImageSize& sizeA,
                                int16* bufferA) const {
  for (int32 y = 0; y < sizeA.hE; ++y) {
    const int8* row = vin_at(*this, offsetA.xE, offsetA.yE + y);
    int32 x = 0;
    // Eight values at a time, each byte sign-extended into a word.
    for (; x + 8 <= sizeA.wE; x += 8) {
      // unpacklo places each byte in both halves of a word, and the arithmetic shift by 8 keeps
      // the high copy with its sign: byte -16 becomes word 0xF0F0, then -16.
      const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(bufferA + x),
                       _mm_srai_epi16(_mm_unpacklo_epi8(bytes, bytes), 8));
    }
    // Window widths that are not a multiple of eight finish one value at a time.
    for (; x < sizeA.wE; ++x) bufferA[x] = row[x];
    // The buffer advances by the window width, so rows follow each other without gaps.
    bufferA += sizeA.wE;
  }
}

int8 vin_Int8Image::min() const {
  vin_Offset pos;
  // min starts vin_extreme at 127 and the max forms start it at -128, the values an empty map or
  // window returns.
  return vin_extreme<false, int8>(*this, vin_Offset(0, 0), ets_Int2DVec(1, 1),
                                  vin_ImageSize(widthE, heightE), 127, pos);
}

int8 vin_Int8Image::max() const { return max(vin_Offset(0, 0), vin_ImageSize(widthE, heightE)); }

int8 vin_Int8Image::min(const vin_Region& regionA) const {
  vin_Offset pos;
  return vin_extreme<false, int8>(*this, regionA.offsetE, ets_Int2DVec(1, 1), regionA.sizeE, 127,
                                  pos);
}

int8 vin_Int8Image::max(const vin_Region& regionA) const {
  return max(regionA.offsetE, regionA.sizeE);
}

vin_Offset vin_Int8Image::minPos(const vin_Region& regionA) const {
  vin_Offset pos;
  vin_extreme<false, int8>(*this, regionA.offsetE, ets_Int2DVec(1, 1), regionA.sizeE, 127, pos);
  return pos;
}

vin_Offset vin_Int8Image::maxPos(const vin_Region& regionA) const {
  return maxPos(regionA.offsetE, regionA.sizeE);
}

int8 vin_Int8Image::max(const vin_Offset& offsetA, const vin_ImageSize& sizeA) const {
  return max(offsetA, ets_Int2DVec(1, 1), sizeA);
}

vin_Offset vin_Int8Image::maxPos(const vin_Offset& offsetA, const vin_ImageSize& sizeA) const {
  return maxPos(offsetA, ets_Int2DVec(1, 1), sizeA);
}

int8 vin_Int8Image::max(const vin_Offset& offsetA, const ets_Int2DVec& stepA,
                        const vin_ImageSize& sizeA) const {
  vin_Offset pos;
  return vin_extreme<true, int8>(*this, offsetA, stepA, sizeA, -128, pos);
}

vin_Offset vin_Int8Image::maxPos(const vin_Offset& offsetA, const ets_Int2DVec& stepA,
                                 const vin_ImageSize& sizeA) const {
  vin_Offset pos;
  vin_extreme<true, int8>(*this, offsetA, stepA, sizeA, -128, pos);
  return pos;
}

void vin_Int8Image::maxBundle(const vin_Offset& offsetA, int32 bundleA, const vin_ImageSize& areaA,
                              int8* outA) const {
  // Every output channel starts at -128, so any element replaces it; a negative bundleA fills
  // nothing.
  std::fill(outA, outA + std::max(bundleA, 0), static_cast<int8>(-128));
  for (int32 i = 0; i < areaA.hE; ++i) {
    for (int32 j = 0; j < areaA.wE; ++j) {
      // Position j of row i starts j * bundleA bytes to the right of offsetA, so in[k] is its
      // channel k.
      const int8* in = vin_at(*this, offsetA.xE + j * bundleA, offsetA.yE + i);
      for (int32 k = 0; k < bundleA; ++k) outA[k] = std::max(outA[k], in[k]);
    }
  }
}

void vin_Int8Image::maxBundle2x2(const vin_Offset& offsetA, int32 bundleA, int8* outA) const {
  maxBundleSquare<2>(*this, offsetA, bundleA, outA);
}

void vin_Int8Image::maxBundle3x3(const vin_Offset& offsetA, int32 bundleA, int8* outA) const {
  maxBundleSquare<3>(*this, offsetA, bundleA, outA);
}

bool vin_Int8Image::contains(const vin_Offset& offsetA, const vin_ImageSize& areaA) const {
  return vin_mapContains(*this, offsetA, areaA);
}

void vin_Int8Image::checkContains(const vin_Offset& offsetA, const vin_ImageSize& areaA) const {
  vin_checkWindow(*this, offsetA, areaA,
                  "void vin_Int8Image::checkContains( const vin_Offset& offsetA, const "
                  "vin_ImageSize& areaA ) const");
}
