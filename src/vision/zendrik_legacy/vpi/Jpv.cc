/*
 * Codes a grey image as the header W, H followed by one code per 8x8 block, visited row by row.
 * Each block is DCT-transformed, then quantised with steps taken from vpi_JpvSettings. The DC term
 * is predicted from the rounded mean of the left and upper blocks' DC values, and the AC terms are
 * read in zig-zag order. Blocks whose centre is not inside an ellipse about the image centre get
 * steps multiplied by 2^outDownExp. Each quantised value is split into a high and a low byte,
 * stored as two back-to-front planes with trailing neutral bytes dropped, and the whole stream is
 * usually Huffman coded. Chroma images code their two byte planes separately, the first behind its
 * length. Settings fields, a contrast measure inside the same ellipse and record helpers for the
 * object forms complete the set.
 */
#include "vision/zendrik_legacy/vpi/Jpv.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vpi/Bytes.h"
#include "vision/zendrik_legacy/vpi/ClassRegistry.h"
#include "vision/zendrik_legacy/vpi/Codec.h"

namespace {

// The version that settings records and jpv records both write and require.
constexpr int32 kJpvVersion = 100;

// Scan position k -> coefficient index 8u + v.
constexpr int32 kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                               12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                               35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                               58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Upper bound of the AC shift, checked before use, so that 1 << (shift - 1) and step << shift fit
// in 64 bits (a step below 2^31 shifted by 31 stays below 2^62).
constexpr int32 kMaxShift = 31;

// Each signature holds %s for the class name, filled in by jpvFail.
const char* const kJpvEncodeGrey =
    "void %s::encode( const eim_ByteImage& imageA, ebs_ByteArr& outA ) const";
const char* const kJpvDecodeGrey =
    "void %s::decode( const ebs_ByteArr& inA, eim_ByteImage& imageA ) const";
const char* const kJpvEncodeChroma =
    "void %s::encode( const eim_UVByteImage& imageA, ebs_ByteArr& outA ) const";
const char* const kJpvDecodeChroma =
    "void %s::decode( const ebs_ByteArr& inA, eim_UVByteImage& imageA ) const";
const char* const kJpvRawEncode =
    "void %s::rawEncode( const eim_ByteImage& imageA, ebs_ByteArr& outA ) const";
const char* const kJpvRawDecode =
    "void %s::rawDecode( const ebs_ByteArr& inA, eim_ByteImage& imageA ) const";
const char* const kJpvEncodeBlock =
    "int32 %s::encodeBlock( int32 predA, int32 shiftA, const uint8* imageA, int32 bxA, int32 byA, "
    "int32 widthA, int32 heightA, ebs_ByteArr& codeA ) const";
const char* const kJpvDecodeBlock =
    "int32 %s::decodeBlock( int32 predA, int32 shiftA, uint8* imageA, int32 bxA, int32 byA, "
    "int32 widthA, int32 heightA, const ebs_ByteArr& codeA ) const";

// Raises ert_Error "<operation of the class>:\n<message>".
[[noreturn]] void jpvFail(const char* operationA, const char* classNameA, const char* formatA, ...)
    ERT_PRINTF_FORMAT(3, 4);

// Both parts go through 512-byte buffers, so an overlong class name or message is cut to 511
// characters rather than overrunning.
void jpvFail(const char* operationA, const char* classNameA, const char* formatA, ...) {
  char where[512];
  snprintf(where, sizeof(where), operationA, classNameA);
  char message[512];
  va_list args;
  va_start(args, formatA);
  vsnprintf(message, sizeof(message), formatA, args);
  va_end(args);
  throw ert_Error("%s:\n%s", where, message);
}

// Keeps the low 32 bits read as a signed value, e.g. 2^32 + 5 gives 5 and 2^31 gives -2^31.
int32 jpvWrap(int64 valueA) { return static_cast<int32>(static_cast<uint32>(valueA)); }

// The product cut to 32 bits: dequantising a corrupt stream wraps.
int32 jpvWrapMul(int64 aA, int64 bA) {
  // Multiplying as unsigned 64-bit values makes an overflowing product wrap instead of being
  // undefined.
  return jpvWrap(static_cast<int64>(static_cast<uint64>(aA) * static_cast<uint64>(bA)));
}

// The steps; false, with the coefficient and its unrounded step, when one
// is below 1 or beyond the int32 range.
bool jpvSteps(const vpi_JpvSettings& paramA, int32* stepsA, int32& badA, float& valueA) {
  for (int32 i = 0; i < 64; ++i) {
    const float value = i == 0 ? paramA.floorE + paramA.baseE
                               : static_cast<float>(i / 8 + i % 8) * paramA.factorE + paramA.floorE;
    const float rounded = std::nearbyint(value);
    if (!(rounded >= 1.0f) || rounded >= 2147483648.0f) {
      badA = i;
      valueA = value;
      return false;
    }
    stepsA[i] = static_cast<int32>(rounded);
  }
  return true;
}

// Steps and inverse steps of a codec operation, with its settings checked.
struct JpvTables {
  int32 step[64];
  // inv holds 65536 / step, a 16.16 reciprocal: step 3 gives 21845, and any step above 65536 gives
  // 0, which quantises that coefficient to zero.
  int32 inv[64];
};

// Fails with the caller's signature when a step or outDownExpE is out of range, before any byte is
// written or read.
void jpvTables(const vpi_JpvSettings& paramA, const char* operationA, const char* classNameA,
               JpvTables& tablesA) {
  int32 bad = 0;
  float value = 0;
  if (!jpvSteps(paramA, tablesA.step, bad, value)) {
    jpvFail(operationA, classNameA,
            "quantisation step %g of coefficient %i is not in 1 .. 2^31 - 1",
            static_cast<double>(value), bad);
  }
  if (paramA.outDownExpE < 0 || paramA.outDownExpE > kMaxShift) {
    jpvFail(operationA, classNameA, "out down exp %i is not in 0 .. %i", paramA.outDownExpE,
            kMaxShift);
  }
  for (int32 i = 0; i < 64; ++i) tablesA.inv[i] = 65536 / tablesA.step[i];
}

// The inner ellipse of a W x H image: a point at the doubled offsets (dx,
// dy) from the centre lies inside when dx² < R - t², t the vertical offset
// scaled to the horizontal axis. Held in 128 bits, so that no radius or
// image size overflows.
class JpvEllipse {
 public:
  // ratio is W / H with 8 fraction bits, 0 for an empty image. R is W times floor(r^2 W / 10000).
  // Doubled offsets reach W at the edges, so radius 100 makes the ellipse meet the sides. Example:
  // W = H = 100 and radius 50 give R = 2500, so on the middle row |dx| < 50, i.e. within 25 pixels
  // of the centre.
  JpvEllipse(int32 widthA, int32 heightA, int32 radiusA)
      : ratioE(heightA > 0 ? (256 * static_cast<int64>(widthA)) / heightA : 0) {
    const __int128 radius = radiusA;
    rE = widthA * ((radius * radius * widthA) / 10000);
  }
  __int128 limit(int64 dyA) const {
    // t = dy * ratio / 256, rounded to nearest, which maps the vertical offset onto the horizontal
    // scale.
    const __int128 t = (static_cast<__int128>(dyA) * ratioE + 128) >> 8;
    return rE - t * t;
  }
  static __int128 square(int64 dxA) { return static_cast<__int128>(dxA) * dxA; }

 private:
  int64 ratioE;
  __int128 rE;
};

// Appends the code of one block; returns its DC before prediction.
int32 jpvEncodeBlockCore(const int32* invA, int32 predA, int32 shiftA, const uint8* imageA,
                         int32 bxA, int32 byA, int32 widthA, int32 heightA,
                         std::vector<uint8>& outA) {
  int32 block[64];
  int32 coefficients[64];
  for (int32 r = 0; r < 8; ++r) {
    // Rows and columns past the image repeat its last row or column, so edge blocks of partial
    // size still see 8x8 pixels. This needs width and height above 0.
    const int64 y = std::min<int64>(8 * static_cast<int64>(byA) + r, heightA - 1);
    const uint8* row = imageA + y * widthA;
    for (int32 c = 0; c < 8; ++c) {
      const int64 x = std::min<int64>(8 * static_cast<int64>(bxA) + c, widthA - 1);
      block[8 * r + c] = row[x] - 128;
    }
  }
  vpi_dct8x8fwd(block, coefficients);
  const int32 dc = coefficients[0];
  int32 q[64];
  // The DC residue dc - pred is multiplied by inv[0] and rounded by + 0x8000 >> 16. The bias
  // 0x8080 makes a zero residue have both bytes 0x80. Example: residue 40 with step 4 (inv 16384)
  // gives 10, coded as 0x808A.
  q[0] = static_cast<int32>(((invA[0] * (static_cast<int64>(dc) - predA) + 0x8000) >> 16) + 0x8080);
  const int64 round = shiftA > 0 ? int64{1} << (shiftA - 1) : 0;
  for (int32 k = 1; k < 64; ++k) {
    const int32 z = kZigZag[k];
    // Rounding inv >> shift makes the effective step step << shift, e.g. inv 16384 with shift 2
    // gives 4096.
    const int64 inv = (invA[z] + round) >> shiftA;
    q[k] = static_cast<int32>(((inv * coefficients[z] + 0x8000) >> 16) + 0x8080);
  }
  int32 high = 0;
  int32 low = 0;
  // high and low are one past the last scan position whose high or low byte is not 0x80; the
  // neutral bytes behind them are left out.
  for (int32 k = 0; k < 64; ++k) {
    if (((q[k] >> 8) & 0xFF) != 0x80) high = k + 1;
    if ((q[k] & 0xFF) != 0x80) low = k + 1;
  }
  // The counts are coded as 128 + high (128..192) and 128 - low (64..128), the ranges
  // jpvBlockCodeLength accepts. The planes follow from the last position back to position 0, so an
  // all-zero block costs just 0x80, 0x80.
  outA.push_back(static_cast<uint8>(128 + high));
  outA.push_back(static_cast<uint8>(128 - low));
  for (int32 k = high - 1; k >= 0; --k) outA.push_back(static_cast<uint8>(q[k] >> 8));
  for (int32 k = low - 1; k >= 0; --k) outA.push_back(static_cast<uint8>(q[k]));
  // The caller keeps this DC as the left and upper neighbour of later blocks.
  return dc;
}

// The length of the block code at codeA, or -1 when its count bytes are not
// valid or it does not fit the availableA bytes.
int64 jpvBlockCodeLength(const uint8* codeA, int64 availableA) {
  if (availableA < 2 || codeA[0] < 128 || codeA[0] > 192 || codeA[1] < 64 || codeA[1] > 128) {
    return -1;
  }
  // Example: 0x83, 0x7E mean three high bytes and two low bytes, for a code of 2 + 3 + 2 = 7
  // bytes.
  const int64 length = 2 + (codeA[0] - 128) + (128 - codeA[1]);
  return length <= availableA ? length : -1;
}

// Decodes a block code whose length has been checked; returns the block's
// reconstructed DC.
int32 jpvDecodeBlockCore(const int32* stepA, int32 predA, int32 shiftA, uint8* imageA, int32 bxA,
                         int32 byA, int32 widthA, int32 heightA, const uint8* codeA) {
  const int32 high = codeA[0] - 128;
  const int32 low = 128 - codeA[1];
  const uint8* highBytes = codeA + 2;
  const uint8* lowBytes = highBytes + high;
  int32 coefficients[64];
  for (int32 k = 0; k < 64; ++k) {
    // Positions past either count get the neutral byte 0x80, so they come back as 0. Every
    // coefficient lies in -32896..32639.
    const int32 h = k < high ? highBytes[high - 1 - k] : 0x80;
    const int32 l = k < low ? lowBytes[low - 1 - k] : 0x80;
    coefficients[kZigZag[k]] = (h << 8 | l) - 0x8080;
  }
  // The DC is the quantised residue times the step plus the prediction, wrapped to 32 bits so that
  // a corrupt stream cannot overflow.
  coefficients[0] = jpvWrap(static_cast<int64>(coefficients[0]) * stepA[0] + predA);
  for (int32 i = 1; i < 64; ++i) {
    // The AC terms are scaled by step << shift, matching the encoder's effective step.
    coefficients[i] = jpvWrapMul(coefficients[i], static_cast<int64>(stepA[i]) << shiftA);
  }
  int32 block[64];
  vpi_dct8x8bwd(coefficients, block);
  const int64 x0 = 8 * static_cast<int64>(bxA);
  const int64 y0 = 8 * static_cast<int64>(byA);
  // Only pixels inside the image are written; the replicated part of an edge block is dropped.
  for (int32 r = 0; r < 8 && y0 + r < heightA; ++r) {
    uint8* row = imageA + (y0 + r) * widthA;
    for (int32 c = 0; c < 8 && x0 + c < widthA; ++c) {
      const int64 value = static_cast<int64>(block[8 * r + c]) + 128;
      row[x0 + c] = static_cast<uint8>(value < 0 ? 0 : (value > 255 ? 255 : value));
    }
  }
  return coefficients[0];
}

// Rounds the mean upward on halves, done in 64 bits; the arithmetic shift floors, so -3 and 0 give
// -1.
int32 jpvPrediction(int32 leftA, int32 upA) {
  return static_cast<int32>((static_cast<int64>(leftA) + upA + 1) >> 1);
}

// Rounds up to whole blocks in 64 bits, so 17 gives 3 and INT32_MAX does not overflow.
int64 jpvBlocks(int32 sizeA) { return (static_cast<int64>(sizeA) + 7) / 8; }

void jpvRawEncodeCore(const vpi_JpvSettings& paramA, const char* classNameA, const char* operationA,
                      const eim_ByteImage& imageA, std::vector<uint8>& outA) {
  JpvTables tables;
  jpvTables(paramA, operationA, classNameA, tables);
  const int32 width = imageA.width();
  const int32 height = imageA.height();
  vpi_appendLittleEndian32(outA, static_cast<uint32>(width));
  vpi_appendLittleEndian32(outA, static_cast<uint32>(height));
  const int64 nx = jpvBlocks(width);
  const int64 ny = jpvBlocks(height);
  const JpvEllipse ellipse(width, height, paramA.radiusE);
  // An image without rows or columns has no blocks, however long its other
  // side. up holds the DC values of the block row above.
  const int64 rows = nx > 0 ? ny : 0;
  std::vector<int32> up(static_cast<size_t>(rows > 0 ? nx : 0), 0);
  for (int64 by = 0; by < rows; ++by) {
    // 16 by + 8 is twice the centre row 8 by + 4 of the block row, so subtracting H gives its
    // doubled offset from the centre; the shift depends on the block centre only.
    const __int128 limit = ellipse.limit(16 * by + 8 - height);
    int32 left = 0;
    for (int64 bx = 0; bx < nx; ++bx) {
      const int32 shift = JpvEllipse::square(16 * bx + 8 - width) > limit ? paramA.outDownExpE : 0;
      // The prediction uses 0 for the missing left neighbour at a row start and for the missing
      // upper neighbour in the first row.
      const int32 pred = jpvPrediction(left, up[static_cast<size_t>(bx)]);
      left = jpvEncodeBlockCore(tables.inv, pred, shift, imageA.pixels(), static_cast<int32>(bx),
                                static_cast<int32>(by), width, height, outA);
      up[static_cast<size_t>(bx)] = left;
    }
  }
}

void jpvRawDecodeCore(const vpi_JpvSettings& paramA, const char* classNameA, const char* operationA,
                      const uint8* inA, int64 sizeA, eim_ByteImage& imageA) {
  JpvTables tables;
  jpvTables(paramA, operationA, classNameA, tables);
  // The eight header bytes are checked before they are read.
  if (sizeA < 8) jpvFail(operationA, classNameA, "invalid header");
  const int32 width = static_cast<int32>(vpi_littleEndian32(inA));
  const int32 height = static_cast<int32>(vpi_littleEndian32(inA + 4));
  const int64 nx = jpvBlocks(width);
  const int64 ny = jpvBlocks(height);
  // Every block takes at least its two count bytes.
  if (width < 0 || height < 0 || static_cast<int64>(width) * height > 2147483647LL ||
      nx * ny > (sizeA - 8) / 2) {
    jpvFail(operationA, classNameA, "image size %i x %i does not match the data", width, height);
  }
  // Decoding goes into a local image, so imageA is assigned only when every block has decoded.
  eim_ByteImage image;
  image.size(width, height);
  const JpvEllipse ellipse(width, height, paramA.radiusE);
  // An image without rows or columns has no blocks, however long its other
  // side. up holds the DC values of the block row above.
  const int64 rows = nx > 0 ? ny : 0;
  std::vector<int32> up(static_cast<size_t>(rows > 0 ? nx : 0), 0);
  int64 pos = 8;
  for (int64 by = 0; by < rows; ++by) {
    const __int128 limit = ellipse.limit(16 * by + 8 - height);
    int32 left = 0;
    for (int64 bx = 0; bx < nx; ++bx) {
      // Each block's length is checked against the bytes left before it is read. Bytes after the
      // last block are ignored.
      const int64 length = jpvBlockCodeLength(inA + pos, sizeA - pos);
      if (length < 0) {
        jpvFail(operationA, classNameA, "corrupt code of block %lld",
                static_cast<long long>(by * nx + bx));
      }
      // This must choose the same shift and prediction as the encoder, or every later block
      // decodes with wrong steps and DC values.
      const int32 shift = JpvEllipse::square(16 * bx + 8 - width) > limit ? paramA.outDownExpE : 0;
      const int32 pred = jpvPrediction(left, up[static_cast<size_t>(bx)]);
      left = jpvDecodeBlockCore(tables.step, pred, shift, image.pixels(), static_cast<int32>(bx),
                                static_cast<int32>(by), width, height, inA + pos);
      up[static_cast<size_t>(bx)] = left;
      pos += length;
    }
  }
  imageA = image;
}

// The block arguments of encodeBlock and decodeBlock: a non-empty image, a
// block inside it and a shift of 0 .. 31.
void jpvCheckBlock(const char* operationA, const char* classNameA, int32 shiftA, int32 bxA,
                   int32 byA, int32 widthA, int32 heightA) {
  if (widthA <= 0 || heightA <= 0 || bxA < 0 || byA < 0 || bxA >= jpvBlocks(widthA) ||
      byA >= jpvBlocks(heightA) || shiftA < 0 || shiftA > kMaxShift) {
    jpvFail(operationA, classNameA, "block (%i, %i) with shift %i is outside a %i x %i image", bxA,
            byA, shiftA, widthA, heightA);
  }
}

// Copies one byte of each two-byte pixel. The chroma encoder passes offset 0 for the plane it
// writes first, which its decoder restores as u.
void jpvPlane(const eim_UVByteImage& imageA, int32 offsetA, eim_ByteImage& planeA) {
  planeA.size(imageA.width(), imageA.height());
  const uint8* pairs = reinterpret_cast<const uint8*>(imageA.pixels());
  for (int32 i = 0; i < imageA.size(); ++i) planeA.pixels()[i] = pairs[2 * i + offsetA];
}

}  // namespace

// ---------------------------------------------------------------------------
// Settings

void vpi_JpvSettings::createTbl(ebs_IntArr& tblA, const char* functionA) const {
  int32 steps[64];
  int32 bad = 0;
  float value = 0;
  // Builds the same steps as the codec, but reports a bad one under the caller-given function
  // name.
  if (!jpvSteps(*this, steps, bad, value)) {
    throw ert_Error("%s:\nquantisation step %g of coefficient %i is not in 1 .. 2^31 - 1",
                    functionA, static_cast<double>(value), bad);
  }
  tblA.size(64, false);
  for (int32 i = 0; i < 64; ++i) tblA[i] = steps[i];
}

void vpi_JpvSettings::createInvTbl(ebs_IntArr& tblA, const char* functionA) const {
  createTbl(tblA, functionA);
  // Applies the same 16.16 reciprocal as the codec's inverse table.
  for (int32 i = 0; i < 64; ++i) tblA[i] = 65536 / tblA[i];
}

// Only factor and base are scaled; floor stays. Example: floor 2, factor 3 and scale 2 give 2 * 6
// + 2 = 14 at index 9.
vpi_JpvSettings vpi_JpvSettings::scaled(float scaleA) const {
  vpi_JpvSettings result = *this;
  result.factorE *= scaleA;
  result.baseE *= scaleA;
  return result;
}

void vpi_JpvSettings::writeFields(esm_OutStream& outA, const ebs_ClassId& classIdA) const {
  ebs_version(outA, classIdA, kJpvVersion, true);
  ebs_writeField(outA, "floor =  ", floorE);
  ebs_writeField(outA, "factor = ", factorE);
  ebs_writeField(outA, "base =   ", baseE);
  ebs_writeField(outA, "radius = ", radiusE);
  ebs_writeField(outA, "out down exp = ", outDownExpE);
}

void vpi_JpvSettings::readFields(esm_InStream& inA, const ebs_ClassId& classIdA) {
  ebs_version(inA, classIdA, kJpvVersion, true);
  // Fields are read into a copy, so a read that fails part way leaves this object unchanged.
  vpi_JpvSettings read;
  ebs_readField(inA, "floor =", read.floorE);
  ebs_readField(inA, "factor =", read.factorE);
  ebs_readField(inA, "base =", read.baseE);
  ebs_readField(inA, "radius =", read.radiusE);
  ebs_readField(inA, "out down exp =", read.outDownExpE);
  *this = read;
}

// ---------------------------------------------------------------------------
// Coding

void vpi_jpvRawEncode(const vpi_JpvSettings& paramA, const char* classNameA,
                      const eim_ByteImage& imageA, ebs_ByteArr& outA) {
  std::vector<uint8> out;
  jpvRawEncodeCore(paramA, classNameA, kJpvRawEncode, imageA, out);
  vpi_assignBytes(outA, out);
}

void vpi_jpvRawDecode(const vpi_JpvSettings& paramA, const char* classNameA, const ebs_ByteArr& inA,
                      eim_ByteImage& imageA) {
  jpvRawDecodeCore(paramA, classNameA, kJpvRawDecode, inA.arrPtr(), inA.size(), imageA);
}

void vpi_jpvEncode(const vpi_JpvSettings& paramA, const char* classNameA,
                   const eim_ByteImage& imageA, ebs_ByteArr& outA) {
  std::vector<uint8> out;
  // Raw block code first, then the whole byte stream is Huffman coded.
  jpvRawEncodeCore(paramA, classNameA, kJpvEncodeGrey, imageA, out);
  ebs_ByteArr raw;
  vpi_assignBytes(raw, out);
  vpi_huffmanEncode(raw, outA);
}

void vpi_jpvDecode(const vpi_JpvSettings& paramA, const char* classNameA, const ebs_ByteArr& inA,
                   eim_ByteImage& imageA) {
  ebs_ByteArr raw;
  // A broken Huffman layer fails with the Huffman decoder's signature before any block is looked
  // at.
  vpi_huffmanDecode(inA, raw);
  jpvRawDecodeCore(paramA, classNameA, kJpvDecodeGrey, raw.arrPtr(), raw.size(), imageA);
}

void vpi_jpvEncode(const vpi_JpvSettings& paramA, const char* classNameA,
                   const eim_UVByteImage& imageA, ebs_ByteArr& outA) {
  eim_ByteImage plane;
  std::vector<uint8> u;
  jpvPlane(imageA, 0, plane);
  jpvRawEncodeCore(paramA, classNameA, kJpvEncodeChroma, plane, u);
  std::vector<uint8> joined(4);
  // The first plane's code length is put in the biased byte form of vpi_int32Encode, not plainly.
  // The layout is then length, first plane, second plane, and the whole is Huffman coded.
  vpi_int32Encode(static_cast<int32>(u.size()), joined.data(), 1);
  joined.insert(joined.end(), u.begin(), u.end());
  jpvPlane(imageA, 1, plane);
  jpvRawEncodeCore(paramA, classNameA, kJpvEncodeChroma, plane, joined);
  ebs_ByteArr raw;
  vpi_assignBytes(raw, joined);
  vpi_huffmanEncode(raw, outA);
}

void vpi_jpvDecode(const vpi_JpvSettings& paramA, const char* classNameA, const ebs_ByteArr& inA,
                   eim_UVByteImage& imageA) {
  ebs_ByteArr raw;
  vpi_huffmanDecode(inA, raw);
  const int32 size = raw.size();
  // Streams shorter than four bytes get -1 and are refused by the same check as a length past the
  // end.
  const int32 uSize = size >= 4 ? vpi_int32Decode(raw.arrPtr(), 1) : -1;
  if (uSize < 0 || uSize > size - 4) {
    jpvFail(kJpvDecodeChroma, classNameA, "invalid length of the u plane");
  }
  eim_ByteImage u;
  eim_ByteImage v;
  // Each plane is decoded from its own slice, so the first plane's blocks cannot read into the
  // second; the second takes all remaining bytes.
  jpvRawDecodeCore(paramA, classNameA, kJpvDecodeChroma, raw.arrPtr() + 4, uSize, u);
  jpvRawDecodeCore(paramA, classNameA, kJpvDecodeChroma, raw.arrPtr() + 4 + uSize, size - 4 - uSize,
                   v);
  if (u.width() != v.width() || u.height() != v.height()) {
    jpvFail(kJpvDecodeChroma, classNameA, "u plane %i x %i and v plane %i x %i differ in size",
            u.width(), u.height(), v.width(), v.height());
  }
  imageA.size(u.width(), u.height());
  for (int32 i = 0; i < u.size(); ++i)
    imageA.pixels()[i] = ebs_UVByte(u.pixels()[i], v.pixels()[i]);
}

// Codes a single block with the caller's prediction and shift after checking both the settings and
// the block position. The returned DC is the caller's next prediction.
int32 vpi_jpvEncodeBlock(const vpi_JpvSettings& paramA, const char* classNameA, int32 predA,
                         int32 shiftA, const uint8* imageA, int32 bxA, int32 byA, int32 widthA,
                         int32 heightA, ebs_ByteArr& codeA) {
  JpvTables tables;
  jpvTables(paramA, kJpvEncodeBlock, classNameA, tables);
  jpvCheckBlock(kJpvEncodeBlock, classNameA, shiftA, bxA, byA, widthA, heightA);
  std::vector<uint8> code;
  const int32 dc =
      jpvEncodeBlockCore(tables.inv, predA, shiftA, imageA, bxA, byA, widthA, heightA, code);
  vpi_assignBytes(codeA, code);
  return dc;
}

int32 vpi_jpvDecodeBlock(const vpi_JpvSettings& paramA, const char* classNameA, int32 predA,
                         int32 shiftA, uint8* imageA, int32 bxA, int32 byA, int32 widthA,
                         int32 heightA, const ebs_ByteArr& codeA) {
  JpvTables tables;
  jpvTables(paramA, kJpvDecodeBlock, classNameA, tables);
  jpvCheckBlock(kJpvDecodeBlock, classNameA, shiftA, bxA, byA, widthA, heightA);
  // The code's counts must agree with codeA's size before the core reads it.
  if (jpvBlockCodeLength(codeA.arrPtr(), codeA.size()) < 0) {
    jpvFail(kJpvDecodeBlock, classNameA, "corrupt block code");
  }
  return jpvDecodeBlockCore(tables.step, predA, shiftA, imageA, bxA, byA, widthA, heightA,
                            codeA.arrPtr());
}

float vpi_contrastFactor(const eim_ByteImage& imageA, int32 radiusA, float refContrastA) {
  // A reference contrast that is not positive, NaN included, gives factor 1.
  if (!(refContrastA > 0)) return 1.0f;
  const int32 width = imageA.width();
  const int32 height = imageA.height();
  const JpvEllipse ellipse(width, height, radiusA);
  int64 count = 0;
  int64 sum = 0;
  int64 squares = 0;
  for (int32 y = 0; y < height && width > 0; ++y) {
    const __int128 limit = ellipse.limit(2 * static_cast<int64>(y) - height);
    const uint8* row = imageA.pixels() + static_cast<int64>(y) * width;
    for (int32 x = 0; x < width; ++x) {
      // Only pixels strictly inside the ellipse count. Their doubled offsets 2x - W and 2y - H are
      // measured from the pixel's top-left corner.
      if (JpvEllipse::square(2 * static_cast<int64>(x) - width) >= limit) continue;
      ++count;
      sum += row[x];
      squares += row[x] * row[x];
    }
  }
  float mean = 0;
  float variance = 0;
  if (count > 0) {
    const float n = static_cast<float>(count);
    mean = static_cast<float>(sum) / n;
    // The population variance E[x^2] - mean^2 in float can come out slightly negative through
    // rounding, hence the clamp. An empty ellipse gives 0.
    variance = static_cast<float>(squares) / n - mean * mean;
  }
  return std::sqrt(variance > 0 ? variance : 0.0f) / refContrastA;
}

// ---------------------------------------------------------------------------
// Object forms

void vpi_refuseJpvConversion(const char* classNameA, const ebs_Object& sourceA,
                             const ebs_ClassId& targetA) {
  // Builds the assignment signature under which the conversion refusal is reported.
  const std::string function =
      std::string("ebs_Object& ") + classNameA + "::operator=( const ebs_Object& objectA ) ";
  ebs_refuseConversion(function.c_str(), sourceA.pid(), targetA);
}

void vpi_writeJpv(esm_OutStream& outA, const ebs_ClassId& classIdA, const ebs_Object& paramA) {
  ebs_version(outA, classIdA, kJpvVersion, true);
  ebs_writeField(outA, "param = ", paramA);
}

// Mirrors vpi_writeJpv: the same version, then the param object.
void vpi_readJpv(esm_InStream& inA, const ebs_ClassId& classIdA, ebs_Object& paramA) {
  ebs_version(inA, classIdA, kJpvVersion, true);
  ebs_readField(inA, "param =", paramA);
}

// Entry 3 of vpi_classIdArrG; codecRow below returns entry 4.
const ebs_ClassId& vpi_JpvNames::paramRow() { return vpi_classIdArrG[3]; }

const ebs_ClassId& vpi_JpvNames::codecRow() { return vpi_classIdArrG[4]; }
