/*
 * Builds the four-channel colour integral tables and wraps them for serialisation and evaluation.
 * One templated builder fills both tables in a single pass, and a per-pixel functor chooses the
 * channels; the three public fillers only pick the functor and the source stride.
 * vcf_Patch::create sizes a vcf_PatchBuf's two arrays, fills them from an RGB byte image and
 * points the patch at their first entry, so the buffer must stay alive and unresized while the
 * patch is used. explicitInvDev then reads one interleaved channel of those tables over the patch
 * window.
 */
#include "vision/zendrik_legacy/vcf/Patch.h"

#include <algorithm>
#include <cstring>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/ets/Rect.h"
#include "vision/zendrik_legacy/vcf/ClassRegistry.h"
#include "vision/zendrik_legacy/vcf/PatchSize.h"

namespace {

const ebs_ClassId& colorPatchRow() { return vcf_classIdArrG[4]; }
const ebs_ClassId& patchBufRow() { return vcf_classIdArrG[15]; }
const ebs_ClassId& rgbImageRow() { return eim_classIdArrG[0x13]; }

constexpr int32 kColorPatchVersion = 100;
constexpr int32 kPatchBufVersion = 100;

// Four uint32 lanes, one per channel; loads and stores go through memcpy.
typedef uint32 ChannelLanes __attribute__((vector_size(16)));

// Going through memcpy means the table words need no vector alignment.
inline ChannelLanes loadLanes(const uint32* wordsA) {
  ChannelLanes lanes;
  std::memcpy(&lanes, wordsA, sizeof(lanes));
  return lanes;
}

inline void storeLanes(uint32* wordsA, ChannelLanes lanesA) {
  std::memcpy(wordsA, &lanesA, sizeof(lanesA));
}

// Limits a chroma value to 0 .. 255: -3 gives 0 and 300 gives 255.
inline uint32 clampChroma(int32 valueA) {
  return static_cast<uint32>(std::max(0, std::min(255, valueA)));
}

// The three weights sum to 65536, so a gray pixel (v, v, v) gives exactly v, and the added 32768
// rounds to nearest before the shift. For example, (10, 20, 30) gives 1222238 >> 16 = 18.
inline uint32 luma(uint32 redA, uint32 greenA, uint32 blueA) {
  return (19596u * redA + 38469u * greenA + 7471u * blueA + 32768u) >> 16;
}

// Y, R, G, B of pixel cA of a row.
struct YrgbChannels {
  ChannelLanes operator()(const ebs_RGBByte* rowA, int32 cA) const {
    const ebs_RGBByte& pixelA = rowA[cA];
    uint32 r = pixelA.rE;
    uint32 g = pixelA.gE;
    uint32 b = pixelA.bE;
    return ChannelLanes{luma(r, g, b), r, g, b};
  }
};

// Y, U, V, 0 of pixel cA of a row; the shifts of the signed sums round
// toward minus infinity.
struct Yuv0Channels {
  // The sums are signed int32; the largest product, 40436 * 255, fits easily. For (10, 20, 30), U
  // = (412898 >> 16) + 128 = 134 and V = (-437152 >> 16) + 128 = -7 + 128 = 121.
  ChannelLanes operator()(const ebs_RGBByte* rowA, int32 cA) const {
    const ebs_RGBByte& pixelA = rowA[cA];
    int32 r = pixelA.rE;
    int32 g = pixelA.gE;
    int32 b = pixelA.bE;
    uint32 y = luma(pixelA.rE, pixelA.gE, pixelA.bE);
    uint32 u = clampChroma(((-9568 * r - 18874 * g + 28443 * b + 32768) >> 16) + 128);
    uint32 v = clampChroma(((40436 * r - 33883 * g - 6554 * b + 32768) >> 16) + 128);
    return ChannelLanes{y, u, v, 0};
  }
};

// The three bytes of pixel cA of a row of interleaved 3-byte pixels, and 0.
struct ThreeByteChannels {
  // The index is widened to int64 so that 3 cA cannot overflow int32 on very wide rows.
  ChannelLanes operator()(const uint8* rowA, int32 cA) const {
    const uint8* pixel = rowA + 3 * static_cast<int64>(cA);
    return ChannelLanes{pixel[0], pixel[1], pixel[2], 0};
  }
};

// Both tables in one pass: running row sums per channel, each entry the
// entry above plus the row sums. Rows of the source lie sourceStrideA
// elements apart.
template <class Channels, class Element>
void buildColorTables(const Element* sourceA, int64 sourceStrideA, int32 widthA, int32 heightA,
                      uint32* linearA, uint32* squaredA) {
  // One table row holds 4 (widthA + 1) words; for width 2 that is 12. Row 0 is zeroed here because
  // the first image row adds onto it.
  int64 rowLength = 4 * (static_cast<int64>(widthA) + 1);
  for (int64 i = 0; i < rowLength; ++i) {
    linearA[i] = 0;
    squaredA[i] = 0;
  }
  Channels channels;
  const Element* source = sourceA;
  for (int32 r = 0; r < heightA; ++r) {
    const uint32* linearAbove = linearA + r * rowLength;
    const uint32* squaredAbove = squaredA + r * rowLength;
    uint32* linearRow = linearA + (r + 1) * rowLength;
    uint32* squaredRow = squaredA + (r + 1) * rowLength;
    // s and q are the running sums of the current image row in all four lanes; the zero store puts
    // the column-0 entry of the new row at zero.
    ChannelLanes s = {0, 0, 0, 0};
    ChannelLanes q = {0, 0, 0, 0};
    storeLanes(linearRow, s);
    storeLanes(squaredRow, q);
    for (int32 c = 0; c < widthA; ++c) {
      ChannelLanes v = channels(source, c);
      s += v;
      // Each lane is squared on its own; for byte channels a square is at most 65025, and all lane
      // sums wrap modulo 2^32.
      q += v * v;
      int64 entry = 4 * (static_cast<int64>(c) + 1);
      // Entry (r + 1, c + 1) is entry (r, c + 1) plus the row sum through column c. For a 1 x 1
      // image (10, 20, 30) in YRGB, entry (1, 1) becomes {18, 10, 20, 30} linear and {324, 100,
      // 400, 900} squared.
      storeLanes(linearRow + entry, loadLanes(linearAbove + entry) + s);
      storeLanes(squaredRow + entry, loadLanes(squaredAbove + entry) + q);
    }
    // The stride counts elements of the source type: ebs_RGBByte pixels for the RGB fillers, bytes
    // for the three-byte filler.
    source += sourceStrideA;
  }
}

}  // namespace

void vcf_createIntegralPatchYRGB(const ebs_RGBByte* sourceA, int32 sourceStrideA, int32 widthA,
                                 int32 heightA, uint32* linearA, uint32* squaredA) {
  buildColorTables<YrgbChannels>(sourceA, sourceStrideA, widthA, heightA, linearA, squaredA);
}

void vcf_createIntegralPatchYUV0(const ebs_RGBByte* sourceA, int32 sourceStrideA, int32 widthA,
                                 int32 heightA, uint32* linearA, uint32* squaredA) {
  buildColorTables<Yuv0Channels>(sourceA, sourceStrideA, widthA, heightA, linearA, squaredA);
}

void vcf_createIntegralPatch3C(const uint8* sourceA, int32 widthA, int32 heightA,
                               uint32* linearA, uint32* squaredA) {
  // Rows of three interleaved bytes are taken as packed, so the stride is 3 widthA bytes.
  buildColorTables<ThreeByteChannels>(sourceA, 3 * static_cast<int64>(widthA), widthA, heightA,
                                      linearA, squaredA);
}

// ------------------------------------------------------------- buffer

vcf_PatchBuf::vcf_PatchBuf(const vcf_PatchBuf& bufA) : ert_RefCounter(), ebs_Object(bufA) {
  *this = bufA;
}

vcf_PatchBuf::vcf_PatchBuf(const ebs_Object& objectA) : vcf_PatchBuf() { *this = objectA; }

ebs_Object& vcf_PatchBuf::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, patchBufRow(),
                      "ebs_Object& vcf_PatchBuf::operator=( const ebs_Object& objectA ) ");
}

bool vcf_PatchBuf::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(patchBufRow());
}

const ebs_ClassId& vcf_PatchBuf::pid() const { return patchBufRow(); }

// Both arrays are assigned through their own operator=; any patch pointing into bufA's storage
// still points there afterwards.
vcf_PatchBuf& vcf_PatchBuf::operator=(const vcf_PatchBuf& bufA) {
  linE = bufA.linE;
  sqrE = bufA.sqrE;
  return *this;
}

esm_OutStream& vcf_PatchBuf::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kPatchBufVersion, true);
  ebs_writeField(outA, "lin = ", linE);
  ebs_writeField(outA, "sqr = ", sqrE);
  return outA;
}

// The fields are read in the order write emits them; the read labels carry no trailing space.
esm_InStream& vcf_PatchBuf::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kPatchBufVersion, true);
  ebs_readField(inA, "lin =", linE);
  ebs_readField(inA, "sqr =", sqrE);
  return inA;
}

// -------------------------------------------------------------- patch

vcf_Patch::vcf_Patch() : vcf_Patch(0, 0, 0, 0, 0) {}

vcf_Patch::vcf_Patch(int32 widthA, int32 heightA, int32 imgWidthA, int32 imgHeightA,
                     int32 intWidthA)
    : vlf_PatchWindow(widthA, heightA, imgWidthA, imgHeightA, intWidthA) {}

vcf_Patch::vcf_Patch(const vcf_Patch& patchA)
    : ert_RefCounter(), ebs_Object(patchA), vlf_PatchWindow(patchA) {}

vcf_Patch::vcf_Patch(const ebs_Object& objectA) : vcf_Patch() { *this = objectA; }

ebs_Object& vcf_Patch::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, colorPatchRow(),
                      "ebs_Object& vcf_Patch::operator=( const ebs_Object& objectA ) ");
}

bool vcf_Patch::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(colorPatchRow());
}

const ebs_ClassId& vcf_Patch::pid() const { return colorPatchRow(); }

vcf_Patch& vcf_Patch::operator=(const vcf_Patch& patchA) {
  vlf_PatchWindow::operator=(patchA);
  return *this;
}

esm_OutStream& vcf_Patch::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kColorPatchVersion, true);
  writeWindow(outA);
  return outA;
}

esm_InStream& vcf_Patch::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kColorPatchVersion, true);
  readWindow(inA);
  return inA;
}

void vcf_Patch::create(const eim_Image& patchA, vcf_ColorFormat formatA, vcf_PatchBuf& bufA) {
  const char* function =
      "void vcf_Patch::create( const eim_Image& patchA, vcf_ColorFormat formatA, vcf_PatchBuf& "
      "bufA )";
  int32 width = patchA.width();
  int32 height = patchA.height();
  // The word count is formed in int64 and checked before narrowing to the int32 size the arrays
  // take. For example, 100 x 50 gives 4 * 101 * 51 = 20604 words.
  int64 words = 4 * (static_cast<int64>(width) + 1) * (static_cast<int64>(height) + 1);
  if (width < 0 || height < 0 || words > INT32_MAX) {
    throw ert_Error("%s:\nimage of %i x %i is too large for colour integral tables", function,
                    width, height);
  }
  // Both arrays are sized before the image type and format are checked.
  bufA.linE.size(static_cast<int32>(words), false);
  bufA.sqrE.size(static_cast<int32>(words), false);
  const eim_RGBByteImage* image =
      ebs_objectAs<eim_RGBByteImage>(static_cast<const ebs_Object&>(patchA), rgbImageRow());
  if (image == nullptr) {
    throw ert_Error("%s:\nunsupported image type %s", function, patchA.pid().name());
  }
  // The arrays' storage is reused as uint32 words, so the table sums wrap as unsigned values.
  uint32* linear = reinterpret_cast<uint32*>(bufA.linE.arrPtr());
  uint32* squared = reinterpret_cast<uint32*>(bufA.sqrE.arrPtr());
  switch (formatA) {
    case vcf_YRGB:
      // The stride passed equals the width, so pixels() rows are taken as packed with no padding.
      vcf_createIntegralPatchYRGB(image->pixels(), width, width, height, linear, squared);
      break;
    case vcf_YUV0:
      vcf_createIntegralPatchYUV0(image->pixels(), width, width, height, linear, squared);
      break;
    default:
      throw ert_Error("%s:\nunsupported destination format '%i'", function,
                      static_cast<int32>(formatA));
  }
  // The patch now spans the whole image at the origin. intWidthE equals the table row length of 4
  // (width + 1) words, which the window arithmetic relies on.
  widthE = imgWidthE = width;
  heightE = imgHeightE = height;
  intWidthE = 4 * (width + 1);
  xE = yE = 0;
  // The pointers go to entry (0, 0), the zero corner of both tables.
  pointers(linear, squared);
}

void vcf_Patch::pointers(const uint32* integralA, const uint32* squaredA) {
  intPtrE = integralA;
  sqrPtrE = squaredA;
}

float vcf_Patch::explicitInvDev(int32 channelA) const {
  const char* function = "float vcf_Patch::explicitInvDev( int32 channelA ) const";
  checkTables(function);
  // The tables are checked before the channel, so a patch without tables raises first.
  if (channelA < 0 || channelA > 3) {
    throw ert_Error("%s:\nchannel %i is not one of 0 .. 3", function, channelA);
  }
  // Across the window's width, 4 widthE words cover widthE interleaved entries, and offsetting the
  // pointer by channelA picks one lane of each. The pixel count passed is widthE * heightE.
  int32 entries = 4 * widthE;
  return vlf_inverseDeviation(vlf_rectSum(intPtrE + channelA, intWidthE, entries, heightE),
                              vlf_rectSum(sqrPtrE + channelA, intWidthE, entries, heightE),
                              widthE * heightE);
}

// For example, with size 10 x 10, a = (0, 0, 1) and b = (5, 0, 1) give boxes [0, 10] x [0, 10] and
// [5, 15] x [0, 10]. Their common area is 50 and the larger area is 100, so the result is 0.5.
float vcf_overlap(const ets_Float3DVec& aA, const ets_Float3DVec& bA,
                  const vcf_PatchSize& sizeA) {
  float width = static_cast<float>(sizeA.widthE);
  float height = static_cast<float>(sizeA.heightE);
  ets_FloatRect boxA(aA.xE, aA.yE, aA.xE + aA.zE * width, aA.yE + aA.zE * height);
  ets_FloatRect boxB(bA.xE, bA.yE, bA.xE + bA.zE * width, bA.yE + bA.zE * height);
  float areaA = (aA.zE * width) * (aA.zE * height);
  float areaB = (bA.zE * width) * (bA.zE * height);
  float larger = areaA > areaB ? areaA : areaB;
  // When both boxes have zero area, this return avoids dividing by zero.
  if (larger == 0.0f) return 0.0f;
  ets_FloatRect common;
  common.intersection(boxA, boxB);
  float commonArea =
      (common.vecMaxE.xE - common.vecMinE.xE) * (common.vecMaxE.yE - common.vecMinE.yE);
  return commonArea / larger;
}

// Each of these four helpers forwards its arguments unchanged to the gray module's helper.
void vcf_mirrorX(uint8& vA, uint8 eA, int32 sA) { vlf_mirrorX(vA, eA, sA); }

void vcf_mirrorY(uint8& vA, uint8 eA, int32 sA) { vlf_mirrorY(vA, eA, sA); }

void vcf_rotateRight(uint8& aA, uint8& bA, uint8 eA, int32 sA) {
  vlf_rotateRight(aA, bA, eA, sA);
}

void vcf_rotateLeft(uint8& aA, uint8& bA, uint8 eA, int32 sA) { vlf_rotateLeft(aA, bA, eA, sA); }
