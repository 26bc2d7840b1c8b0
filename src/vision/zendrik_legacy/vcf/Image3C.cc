/*
 * Holds a three-channel byte image with three interleaved bytes per pixel, built from another
 * vcf_Image3C, an RGB picture or a segmented luminance/chrominance picture at full chrominance.
 * create maps a rectangle given in level-0 picture coordinates onto the picture at a pyramid
 * level. It resamples the part inside the picture, by area averaging when a work pixel covers more
 * than one source pixel and bilinearly otherwise, and sizes the image with margins for the part
 * outside. It then fills those margins with fillBorder and returns the origin and scale of the
 * result, using the caller's ebs_IntArr as scratch resized per call. createIntImages and getPatch
 * turn the pixels into the four-word integral tables vcf_Patch reads, and writeImage stores them
 * back as a segmented picture.
 */
#include "vision/zendrik_legacy/vcf/Image3C.h"

#include "vision/zendrik_legacy/vlf/BorderFill.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"
#include "vision/zendrik_legacy/vcf/ClassRegistry.h"

namespace {

const ebs_ClassId& image3CRow() { return vcf_classIdArrG[17]; }
const ebs_ClassId& rgbPictureRow() { return eim_classIdArrG[0x13]; }
const ebs_ClassId& segmentedPictureRow() { return eim_classIdArrG[0x15]; }

// Records write and require version 100; create refuses levels above 30.
constexpr int32 kImage3CVersion = 100;
constexpr int32 kImage3CMaxLevel = 30;
constexpr char kImage3CAssign[] = "ebs_Object& vcf_Image3C::operator=( const ebs_Object& objectA )";
constexpr char kImage3CCreate[] = "void vcf_Image3C::create( .... )";
constexpr char kImage3CFillBorder[] =
    "void vcf_Image3C::fillBorder( int32 leftA, int32 rightA, int32 topA, int32 bottomA, float "
    "softeningA )";

// The segmented picture with its chrominance at full resolution, else the
// log2SizeRatio error naming functionA.
void checkFullChroma(const eim_SegmLCByteImage& pictureA, const char* functionA) {
  // Full chrominance lets pixel i of the luminance image and pixel i of the chrominance image
  // describe the same position, which every loop over both planes relies on.
  if (pictureA.log2SizeRatio() != 0) {
    throw ert_Error("%s:\neim_SegmLCByteImage::log2SizeRatio != 0", functionA);
  }
}

// A rectangle of a segmented picture at full chrominance: pixel (c, r) of
// the rectangle is picture pixel (x0 + c, y0 + r).
class SegmentedSection {
 public:
  // Both planes share the picture width as stride because the chrominance is at full resolution.
  SegmentedSection(const eim_SegmLCByteImage& pictureA, int64 x0A, int64 y0A)
      : lumaE(pictureA.yImage().pixels()),
        chromaE(pictureA.uvImage().pixels()),
        strideE(pictureA.width()),
        x0E(x0A),
        y0E(y0A) {}

  // Row r: its luminance and chrominance from column 0 of the rectangle.
  void row(int64 rA, const uint8*& lumaA, const ebs_UVByte*& chromaA) const {
    // For example, with stride 640 and the rectangle at (10, 20), row 2 starts at (20 + 2) * 640 +
    // 10 = 14090 in both planes.
    int64 start = (y0E + rA) * strideE + x0E;
    lumaA = lumaE + start;
    chromaA = chromaE + start;
  }

 private:
  const uint8* lumaE;
  const ebs_UVByte* chromaE;
  int64 strideE;
  int64 x0E;
  int64 y0E;
};

// The area-averaging walk along a row, the same for every row: work column
// k sums the picture pixels from[k] .. to[k] - 1 in full, adds the part of
// pixel to[k] it covers (weight -edge[k] / 256) and leaves the rest to the
// next column.
struct AreaColumns {
  int32* from;
  int32* to;
  int32* edge;
};

// Positions are in 16.16 fixed point with stepA source pixels per work column, and xAcc is the
// right edge of column k. For step 1.5 (98304), column 0 gets from 0, to 1 and edge (65536 - 98304
// + 128) >> 8 = -128, that is half of pixel 1; column 1 gets from 1, to 3 and edge 0.
void areaColumnsOf(int32 sourceWidthA, int32 widthA, int32 stepA, const AreaColumns& columnsA) {
  const int64 maxX = sourceWidthA - 1;
  int64 xPos = 0;
  int64 xAcc = 0;
  for (int32 k = 0; k < widthA; ++k) {
    xAcc += stepA;
    // Clamping to the last source pixel keeps to[k] a valid index even when the accumulated edge
    // runs past the picture.
    const int64 xEnd = std::min(maxX, xAcc >> 16);
    columnsA.from[k] = static_cast<int32>(std::min(xPos, xEnd));
    columnsA.to[k] = static_cast<int32>(xEnd);
    columnsA.edge[k] = static_cast<int32>(((xEnd << 16) - xAcc + 128) >> 8);
    // The next column starts at the edge pixel; areaRow counts that pixel in full there and
    // subtracts the part the previous column already used.
    if (xPos < xEnd) xPos = xEnd;
  }
}

// One picture row averaged horizontally: per work column and channel 256
// times the covered pixels, fractional edge pixels in 1/256 steps.
void areaRow(const uint8* lumaA, const ebs_UVByte* chromaA, const AreaColumns& columnsA,
             int32 widthA, int32* rowAccA) {
  int64 prevY = 0;
  int64 prevU = 0;
  int64 prevV = 0;
  for (int32 k = 0; k < widthA; ++k) {
    int64 sumY = 0;
    int64 sumU = 0;
    int64 sumV = 0;
    const int32 last = columnsA.to[k];
    for (int32 c = columnsA.from[k]; c < last; ++c) {
      sumY += lumaA[c];
      sumU += chromaA[c].uE;
      sumV += chromaA[c].vE;
    }
    const int64 edge = columnsA.edge[k];
    const int64 edgeY = lumaA[last] * edge;
    const int64 edgeU = chromaA[last].uE * edge;
    const int64 edgeV = chromaA[last].vE * edge;
    int32* acc = rowAccA + 3 * k;
    // Continuing the step 1.5 example, column 0 is 256 p0 + 128 p1 and column 1 is 256 (p1 + p2) -
    // 128 p1, so each column carries 256 d pixels' worth.
    acc[0] = static_cast<int32>(256 * sumY + prevY - edgeY);
    acc[1] = static_cast<int32>(256 * sumU + prevU - edgeU);
    acc[2] = static_cast<int32>(256 * sumV + prevV - edgeV);
    prevY = edgeY;
    prevU = edgeU;
    prevV = edgeV;
  }
}

// sumA += rowA, element by element with wrap-around; four at a time.
void addRow(const int32* rowA, int32* sumA, int64 countA) {
  // A GCC vector extension type with four unsigned lanes; the memcpy calls assume no alignment,
  // and unsigned addition makes the wrap defined. The second loop adds the last countA % 4 values.
  typedef uint32 Lanes __attribute__((vector_size(16)));
  int64 v = 0;
  for (; v + 4 <= countA; v += 4) {
    Lanes a;
    Lanes b;
    std::memcpy(&a, sumA + v, sizeof(a));
    std::memcpy(&b, rowA + v, sizeof(b));
    a += b;
    std::memcpy(sumA + v, &a, sizeof(a));
  }
  for (; v < countA; ++v) {
    sumA[v] = static_cast<int32>(static_cast<uint32>(sumA[v]) + static_cast<uint32>(rowA[v]));
  }
}

// Each work pixel the mean of the source area it covers (d > 1), edge
// pixels of the area weighted by their covered part in 1/256 steps. The
// buffer holds three rows of 3 iw values (row accumulator, column
// accumulator, carry) and the walk along a row (3 iw values).
void areaAverageSection(const SegmentedSection& sectionA, int32 sourceWidthA, int32 sourceHeightA,
                        int32 widthA, int32 heightA, int32 stepA, float dA, int32* bufferA,
                        uint8* outA, int64 outStrideA) {
  // The 12 iw scratch values hold rowAcc, colAcc and carry of 3 iw each, then from, to and edge of
  // iw each.
  const int64 values = 3 * static_cast<int64>(widthA);
  int32* rowAcc = bufferA;
  int32* colAcc = bufferA + values;
  int32* carry = bufferA + 2 * values;
  const AreaColumns columns = {bufferA + 3 * values, bufferA + 3 * values + widthA,
                               bufferA + 3 * values + 2 * widthA};
  areaColumnsOf(sourceWidthA, widthA, stepA, columns);
  std::fill(carry, carry + values, 0);
  // A mean of one unit sums to 256 d horizontally times d vertically; multiplied by 65536 / d²
  // that is 2^24 per unit, which the shift in the output loop removes with rounding.
  const int64 norm = std::llrint(65536.0 / static_cast<double>(dA * dA));
  const int64 maxY = sourceHeightA - 1;
  int64 ys = 0;
  int64 yAcc = 0;
  for (int32 j = 0; j < heightA; ++j) {
    std::copy(carry, carry + values, colAcc);
    yAcc += stepA;
    const int64 yEnd = std::min(maxY, yAcc >> 16);
    // Rows before yEnd enter colAcc whole; row yEnd stays in rowAcc only, and its covered part is
    // taken through carry below.
    for (int64 r = ys; r <= yEnd; ++r) {
      // The row shared with the work row before is still in the row
      // accumulator.
      if (r > ys || j == 0) {
        const uint8* luma = nullptr;
        const ebs_UVByte* chroma = nullptr;
        sectionA.row(r, luma, chroma);
        areaRow(luma, chroma, columns, widthA, rowAcc);
      }
      if (r < yEnd) addRow(rowAcc, colAcc, values);
    }
    ys = yEnd;
    // Like edge, this is minus the covered part of row yEnd in 1/256 steps: for step 1.5 and j =
    // 0, yEnd = 1 and fy = -128.
    const int64 fy = ((yEnd << 16) - yAcc + 128) >> 8;
    uint8* out = outA + j * outStrideA;
    for (int64 v = 0; v < values; ++v) {
      // carry is minus the covered part of row yEnd, so colAcc - carry adds that part now. Copying
      // carry into colAcc for the next work row removes it again when that row is later added in
      // full.
      carry[v] = static_cast<int32>((rowAcc[v] * fy + 128) >> 8);
      const int64 mean = ((static_cast<int64>(colAcc[v]) - carry[v]) * norm + (1 << 23)) >> 24;
      out[v] = static_cast<uint8>(std::max<int64>(0, std::min<int64>(255, mean)));
    }
  }
}

// Bilinear interpolation (d <= 1): each row interpolated vertically into
// the buffer (one guard pixel before and after the source columns), then
// horizontally between pairs of its values.
void bilinearSection(const SegmentedSection& sectionA, int32 sourceWidthA, int32 sourceHeightA,
                     int32 widthA, int32 heightA, int32 stepA, int32* bufferA, uint8* outA,
                     int64 outStrideA) {
  // Slots hold the vertically weighted sums, 256 times the byte. The guard slots copy the first
  // and last columns.
  int32* column = bufferA + 3;  // column c at 3 c; the guards at -3 and 3 sourceWidth
  const int64 maxY = sourceHeightA - 1;
  const int64 lastPair = sourceWidthA + 1;  // the last pixel pair the buffer holds
  // off centres the sampling: work pixel j sits at off + j stepA in 16.16 source coordinates. For
  // example, step 0.5 gives off = -16384, which puts j = 1 at 0.25.
  const int32 off = (stepA - 65536) >> 1;
  for (int32 j = 0; j < heightA; ++j) {
    const int64 y = off + static_cast<int64>(j) * stepA;
    const int64 r0 = std::max<int64>(0, std::min(maxY, y >> 16));
    const int64 r1 = std::min(r0 + 1, maxY);
    // This is the weight of row r1 in 1/256 steps: for y = 16384 (0.25) it is (16384 + 128) >> 8 =
    // 64, so the slot becomes 192 r0 + 64 r1.
    const int32 wy = static_cast<int32>(((y & 0xFF80) + 128) >> 8);
    const uint8* luma0 = nullptr;
    const ebs_UVByte* chroma0 = nullptr;
    const uint8* luma1 = nullptr;
    const ebs_UVByte* chroma1 = nullptr;
    sectionA.row(r0, luma0, chroma0);
    sectionA.row(r1, luma1, chroma1);
    for (int32 c = 0; c < sourceWidthA; ++c) {
      int32* v = column + 3 * c;
      v[0] = luma0[c] * (256 - wy) + luma1[c] * wy;
      v[1] = chroma0[c].uE * (256 - wy) + chroma1[c].uE * wy;
      v[2] = chroma0[c].vE * (256 - wy) + chroma1[c].vE * wy;
    }
    // Guards at both ends let the horizontal pass read one pixel beyond each side of the source
    // columns.
    std::copy(column, column + 3, column - 3);
    std::copy(column + 3 * (sourceWidthA - 1), column + 3 * sourceWidthA,
              column + 3 * sourceWidthA);
    int64 pair = off < 0 ? -1 : 0;
    // x runs one pixel ahead because pair -1 is the left guard slot.
    int64 x = off + 65536;
    uint8* out = outA + j * outStrideA;
    for (int32 k = 0; k < widthA; ++k) {
      const int64 frac = x & 0xFFFF;
      const int64 w = (frac + 128) >> 8;
      const int32* a = column + 3 * pair;
      for (int32 ch = 0; ch < 3; ++ch) {
        // Two 1/256 weights give 65536 times the byte, which +32768 >> 16 rounds back.
        out[3 * k + ch] = static_cast<uint8>((a[ch] * (256 - w) + a[ch + 3] * w + 32768) >> 16);
      }
      // pair advances when the next position crosses a pixel boundary, but never past lastPair, so
      // the highest slot read is 3 sourceWidth + 11 of the 3 sourceWidth + 12 allocated.
      if (frac + stepA >= 65536 && pair < lastPair) ++pair;
      x += stepA;
    }
  }
}

// A non-negative whole number computed in float (a border width, a side,
// the step), refused beyond int32.
int32 workWholeOf(float valueA, const char* whatA) {
  // The negated test also refuses NaN; 2^31 is exact in float, so every allowed value is below it.
  if (!(valueA < 2147483648.0f)) {
    throw ert_RangeError("%s: %s %g exceeds 2^31 - 1", kImage3CCreate, whatA,
                         static_cast<double>(valueA));
  }
  return static_cast<int32>(valueA);
}

// The scratch buffer sized to countA values.
int32* workScratchOf(ebs_IntArr& bufferA, int64 countA) {
  // The limit exists because ebs_IntArr sizes are int32.
  if (countA > INT32_MAX) {
    throw ert_RangeError("%s: %lli scratch values exceed 2^31 - 1", kImage3CCreate,
                         static_cast<long long>(countA));
  }
  bufferA.size(static_cast<int32>(countA), false);
  return bufferA.arrPtr();
}

// The row length 4 width + 4 of the integral tables of a widthA x heightA
// image, refused when the tables would hold more than 2^31 - 1 entries.
int32 colorTableWidthOf(int32 widthA, int32 heightA, const char* functionA) {
  // For example, 7 x 5 pixels give 32 words per row, 6 rows and 192 entries.
  const int64 tableWidth = 4 * static_cast<int64>(widthA) + 4;
  if (tableWidth * (heightA + 1) > INT32_MAX) {
    throw ert_RangeError("%s: tables of %lli x %i entries exceed 2^31 - 1", functionA,
                         static_cast<long long>(tableWidth), heightA + 1);
  }
  return static_cast<int32>(tableWidth);
}

void checkBorderSoftening(float softeningA, const char* functionA) {
  // The negated range test also refuses NaN.
  if (!(softeningA >= 0.0f && softeningA <= 1.0f)) {
    throw ert_Error("%s:\nborder softening %g outside [0, 1]", functionA,
                    static_cast<double>(softeningA));
  }
}

// The border's fading in 16.16 fixed point: one neighbour or two, each
// channel moved towards 128 by the factor m / 65536 (c = (1 - s) 128 in
// 16.16).
}  // namespace

// The default format 1000 is the one vcf_Patch::create refuses.
vcf_Image3C::vcf_Image3C()
    : widthE(0), heightE(0), colorFormatE(static_cast<vcf_ColorFormat>(1000)) {}

// The fields are set before *this = imageA so that the assignment starts from a defined state.
vcf_Image3C::vcf_Image3C(const vcf_Image3C& imageA)
    : ert_RefCounter(),
      ebs_Object(imageA),
      widthE(0),
      heightE(0),
      colorFormatE(static_cast<vcf_ColorFormat>(1000)) {
  *this = imageA;
}

vcf_Image3C::vcf_Image3C(const ebs_Object& objectA) : vcf_Image3C() { *this = objectA; }

ebs_Object& vcf_Image3C::operator=(const ebs_Object& objectA) {
  // The checks run in this order. A vcf_Image3C copies everything; the other two branches fill the
  // pixels but leave colorFormatE as it was.
  if (const vcf_Image3C* image = ebs_objectAs<vcf_Image3C>(objectA, image3CRow())) {
    return *this = *image;
  }
  if (const eim_RGBByteImage* rgb = ebs_objectAs<eim_RGBByteImage>(objectA, rgbPictureRow())) {
    size(rgb->width(), rgb->height());
    const ebs_RGBByte* in = rgb->pixels();
    uint8* out = pixels();
    // The RGB bytes go to channels 0, 1 and 2 as r, g and b.
    for (int64 i = 0; i < static_cast<int64>(widthE) * heightE; ++i) {
      out[3 * i] = in[i].rE;
      out[3 * i + 1] = in[i].gE;
      out[3 * i + 2] = in[i].bE;
    }
    return *this;
  }
  if (const eim_SegmLCByteImage* picture =
          ebs_objectAs<eim_SegmLCByteImage>(objectA, segmentedPictureRow())) {
    // Indexing both planes with the same pixel index needs full chrominance.
    checkFullChroma(*picture, kImage3CAssign);
    size(picture->width(), picture->height());
    const uint8* luma = picture->yImage().pixels();
    const ebs_UVByte* chroma = picture->uvImage().pixels();
    uint8* out = pixels();
    for (int64 i = 0; i < static_cast<int64>(widthE) * heightE; ++i) {
      out[3 * i] = luma[i];
      out[3 * i + 1] = chroma[i].uE;
      out[3 * i + 2] = chroma[i].vE;
    }
    return *this;
  }
  throw ert_Error("%s:\ncannot convert class '%s&' into '%s&'", kImage3CAssign,
                  objectA.pid().name(), "vcf_Image3C");
}

bool vcf_Image3C::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(image3CRow());
}

const ebs_ClassId& vcf_Image3C::pid() const { return image3CRow(); }

vcf_Image3C& vcf_Image3C::operator=(const vcf_Image3C& imageA) {
  // Self-assignment returns early.
  if (this == &imageA) return *this;
  widthE = imageA.widthE;
  heightE = imageA.heightE;
  dataE = imageA.dataE;
  colorFormatE = imageA.colorFormatE;
  return *this;
}

esm_OutStream& vcf_Image3C::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // The fields follow the version header in a fixed order, which read expects.
  ebs_version(outA, pid(), kImage3CVersion, true);
  ebs_writeField(outA, "width =  ", widthE);
  ebs_writeField(outA, "height = ", heightE);
  ebs_writeField(outA, "data =   ", dataE);
  ebs_writeField(outA, "color format = ", static_cast<int32>(colorFormatE));
  return outA;
}

esm_InStream& vcf_Image3C::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kImage3CVersion, true);
  // Reading into locals keeps the object unchanged when the record is refused.
  int32 width = 0;
  int32 height = 0;
  ebs_ByteArr data;
  int32 format = 0;
  ebs_readField(inA, "width =", width);
  ebs_readField(inA, "height =", height);
  ebs_readField(inA, "data =", data);
  ebs_readField(inA, "color format =", format);
  // For example, 2 x 3 pixels need exactly 18 data bytes.
  if (width < 0 || height < 0 || data.size() % 3 != 0 ||
      data.size() / 3 != static_cast<int64>(width) * height) {
    throw ert_Error("%s:\n%i data bytes for an image of %i x %i pixels",
                    "esm_InStream& vcf_Image3C::read( esm_InStream& inA )", data.size(), width,
                    height);
  }
  widthE = width;
  heightE = height;
  dataE = data;
  colorFormatE = static_cast<vcf_ColorFormat>(format);
  return inA;
}

void vcf_Image3C::free() {
  dataE.free();
  widthE = 0;
  heightE = 0;
}

void vcf_Image3C::size(int32 widthA, int32 heightA) {
  // The bound keeps 3 * widthA * heightA within int32 for the data array.
  if (widthA < 0 || heightA < 0 || static_cast<int64>(widthA) * heightA > INT32_MAX / 3) {
    throw ert_RangeError("%s: image size %i x %i is negative or exceeds 2^31 - 1 bytes",
                         "void vcf_Image3C::size( int32 widthA, int32 heightA )", widthA, heightA);
  }
  widthE = widthA;
  heightE = heightA;
  dataE.size(3 * widthA * heightA, false);
}

ets_Float3DVec vcf_Image3C::create(const eim_Image& imageA, int32 levelA, int32 xOffsetA,
                                   int32 yOffsetA, const ets_IntRect& regionA, float scaleA,
                                   vcf_ColorFormat formatA, float borderSofteningA,
                                   ebs_IntArr& bufferA) {
  // Only YUV0 output from a segmented picture at full chrominance is handled.
  if (formatA != vcf_YUV0) throw ert_Error("%s:\nunhandled color format", kImage3CCreate);
  const eim_SegmLCByteImage* picture =
      ebs_objectAs<eim_SegmLCByteImage>(imageA, segmentedPictureRow());
  if (picture == nullptr) throw ert_Error("%s:\nunhandled image format", kImage3CCreate);
  checkFullChroma(*picture, kImage3CCreate);
  if (levelA < 0 || levelA > kImage3CMaxLevel) {
    throw ert_Error("%s:\nlevel %i outside 0 .. %i", kImage3CCreate, levelA, kImage3CMaxLevel);
  }
  if (!(scaleA > 0.0f) || !std::isfinite(scaleA)) {
    throw ert_Error("%s:\nscale %g is not positive and finite", kImage3CCreate,
                    static_cast<double>(scaleA));
  }
  checkBorderSoftening(borderSofteningA, kImage3CCreate);

  // The region in segmented pixels, the part inside the picture and the
  // margins outside it (none for a side the region does not reach).
  const int64 rx0 = (static_cast<int64>(regionA.vecMinE.xE) - xOffsetA) >> levelA;
  const int64 ry0 = (static_cast<int64>(regionA.vecMinE.yE) - yOffsetA) >> levelA;
  const int64 rx1 = (static_cast<int64>(regionA.vecMaxE.xE) - xOffsetA) >> levelA;
  const int64 ry1 = (static_cast<int64>(regionA.vecMaxE.yE) - yOffsetA) >> levelA;
  const int64 ix0 = std::max<int64>(rx0, 0);
  const int64 iy0 = std::max<int64>(ry0, 0);
  // Keeping ix1 >= ix0 turns a region wholly outside the picture into an empty section of width 0.
  const int64 ix1 = std::max(ix0, std::min<int64>(rx1, picture->width()));
  const int64 iy1 = std::max(iy0, std::min<int64>(ry1, picture->height()));
  const float marginLeft = static_cast<float>(ix0 - rx0);
  const float marginRight = static_cast<float>(std::max<int64>(0, rx1 - ix1));
  const float marginTop = static_cast<float>(iy0 - ry0);
  const float marginBottom = static_cast<float>(std::max<int64>(0, ry1 - iy1));

  // d is the number of source pixels per work pixel: level 1 and scale 3 give 1.5, and so a step
  // of 98304.
  const float d = static_cast<float>(std::ldexp(1.0, -levelA) * static_cast<double>(scaleA));
  const float q = 1.0f / d;
  // Margins are rounded to the nearest work pixel while inner sizes are truncated; a margin of 5
  // with d = 1.5 gives nearbyint(3.33) = 3.
  const int32 left = workWholeOf(std::nearbyint(marginLeft * q), "border");
  const int32 right = workWholeOf(std::nearbyint(marginRight * q), "border");
  const int32 top = workWholeOf(std::nearbyint(marginTop * q), "border");
  const int32 bottom = workWholeOf(std::nearbyint(marginBottom * q), "border");
  const int32 sourceWidth = static_cast<int32>(ix1 - ix0);
  const int32 sourceHeight = static_cast<int32>(iy1 - iy0);
  const int32 innerWidth = workWholeOf(std::trunc(static_cast<float>(sourceWidth) * q), "width");
  const int32 innerHeight = workWholeOf(std::trunc(static_cast<float>(sourceHeight) * q), "height");
  const int32 step = workWholeOf(std::nearbyint(65536.0f * d), "step");
  const int64 width = static_cast<int64>(left) + innerWidth + right;
  const int64 height = static_cast<int64>(top) + innerHeight + bottom;
  if (width > INT32_MAX || height > INT32_MAX) {
    throw ert_RangeError("%s: work image of %lli x %lli pixels", kImage3CCreate,
                         static_cast<long long>(width), static_cast<long long>(height));
  }
  size(static_cast<int32>(width), static_cast<int32>(height));
  colorFormatE = static_cast<vcf_ColorFormat>(3);

  // With no inner area the work image is margin only, all of it left to fillBorder.
  if (innerWidth > 0 && innerHeight > 0) {
    const SegmentedSection section(*picture, ix0, iy0);
    const int64 outStride = 3 * width;
    uint8* out = pixels() + top * outStride + 3 * static_cast<int64>(left);
    // When d > 1 each work pixel averages the area it covers; otherwise the picture is
    // interpolated bilinearly.
    if (d > 1.0f) {
      int32* buffer = workScratchOf(bufferA, 12 * static_cast<int64>(innerWidth));
      areaAverageSection(section, sourceWidth, sourceHeight, innerWidth, innerHeight, step, d,
                         buffer, out, outStride);
    } else {
      int32* buffer = workScratchOf(bufferA, 3 * static_cast<int64>(sourceWidth) + 12);
      // The scratch is zeroed so that the spare slots beyond the right guard read as 0.
      std::fill(buffer, buffer + bufferA.size(), 0);
      bilinearSection(section, sourceWidth, sourceHeight, innerWidth, innerHeight, step, buffer,
                      out, outStride);
    }
  }
  fillBorder(left, right, top, bottom, borderSofteningA);

  // The result is the origin of work pixel (0, 0) in level-0 coordinates. With a left margin it
  // lies left * scale before xOffsetA (left 3, scale 3 gives xOffsetA - 9); otherwise it is the
  // region's left edge, rx0 * 2^level from the offset.
  const float ox = left > 0 ? static_cast<float>(xOffsetA) - static_cast<float>(left) * scaleA
                            : static_cast<float>(xOffsetA + rx0 * (int64{1} << levelA));
  const float oy = top > 0 ? static_cast<float>(yOffsetA) - static_cast<float>(top) * scaleA
                           : static_cast<float>(yOffsetA + ry0 * (int64{1} << levelA));
  return ets_Float3DVec(ox, oy, scaleA);
}

void vcf_Image3C::fillBorder(int32 leftA, int32 rightA, int32 topA, int32 bottomA,
                             float softeningA) {
  checkBorderSoftening(softeningA, kImage3CFillBorder);
  // Borders must be non-negative, with left + right at most the width and top + bottom at most the
  // height.
  if (leftA < 0 || rightA < 0 || topA < 0 || bottomA < 0 ||
      static_cast<int64>(leftA) + rightA > widthE || static_cast<int64>(topA) + bottomA > heightE) {
    throw ert_Error("%s:\nborders %i, %i, %i, %i do not fit an image of %i x %i",
                    kImage3CFillBorder, leftA, rightA, topA, bottomA, widthE, heightE);
  }
  vlf_fillBorder(pixels(), widthE, heightE, 3, leftA, rightA, topA, bottomA, softeningA);
}

void vcf_Image3C::createIntImages(eim_IntImage& integralA, eim_IntImage& squaredA) const {
  const int32 tableWidth = colorTableWidthOf(
      widthE, heightE,
      "void vcf_Image3C::createIntImages( eim_IntImage& integralA, eim_IntImage& squaredA ) const");
  // The tables are 4 w + 4 words wide and h + 1 rows high, one 32-bit value per word.
  integralA.size(tableWidth, heightE + 1);
  squaredA.size(tableWidth, heightE + 1);
  vcf_createIntegralPatch3C(pixels(), widthE, heightE,
                            reinterpret_cast<uint32*>(integralA.pixels()),
                            reinterpret_cast<uint32*>(squaredA.pixels()));
}

void vcf_Image3C::getPatch(vcf_Patch& patchA, vcf_PatchBuf& bufferA) const {
  const int32 tableWidth = colorTableWidthOf(
      widthE, heightE,
      "void vcf_Image3C::getPatch( vcf_Patch& patchA, vcf_PatchBuf& bufferA ) const");
  const int32 entries = tableWidth * (heightE + 1);
  // The buffer's own arrays are resized and refilled in place.
  bufferA.linE.size(entries, false);
  bufferA.sqrE.size(entries, false);
  uint32* linear = reinterpret_cast<uint32*>(bufferA.linE.arrPtr());
  uint32* squared = reinterpret_cast<uint32*>(bufferA.sqrE.arrPtr());
  vcf_createIntegralPatch3C(pixels(), widthE, heightE, linear, squared);
  // The patch's table width is in words (4 w + 4), and it points into bufferA, so the buffer's
  // arrays must stay as they are while the patch is used.
  patchA = vcf_Patch(widthE, heightE, widthE, heightE, tableWidth);
  patchA.pointers(linear, squared);
}

void vcf_Image3C::writeImage(const char* fileNameA, esm_IOType typeA) const {
  // The three channels are written as y, u and v, whatever colorFormatE says.
  eim_SegmLCByteImage picture(widthE, heightE, 0, false);
  uint8* luma = picture.yImage().pixels();
  ebs_UVByte* chroma = picture.uvImage().pixels();
  const uint8* in = pixels();
  for (int64 i = 0; i < static_cast<int64>(widthE) * heightE; ++i) {
    luma[i] = in[3 * i];
    chroma[i] = ebs_UVByte(in[3 * i + 1], in[3 * i + 2]);
  }
  static_cast<const ebs_Object&>(picture).write(fileNameA, typeA);
}
