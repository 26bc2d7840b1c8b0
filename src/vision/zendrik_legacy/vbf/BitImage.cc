/*
 * Builds the centre-surround bit image from sample rows and supplies the pieces around it: a 5-tap
 * separable line pre-filter, 2 x 2 halving, 16.16 bilinear row resampling, range checks for radii
 * and patch sizes, and readers that turn bit words into patch words or a picture.
 * vbf_BitImage::build pulls sample rows in order from a vbf_SampleRows such as vbf_ResampledRows.
 * It keeps only the integral rows its box sums need in a ring, and ORs one bit per sample into
 * 32-row column words. patchWords and fillPatch then assemble windows from those words. build does
 * not check its radii itself, so callers run vbf_checkRadii first.
 */
#include "vision/zendrik_legacy/vbf/BitImage.h"

#include <cstring>

#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/ert/Error.h"
#include "vision/zendrik_legacy/vbf/BitParam.h"

void vbf_imageFilter5X(const uint8* srcA, int32 nA, int32 linesA, int32 lineStepA,
                       int32 elementStepA, uint8* dstA) {
  // The kernel needs two samples on each side, so a line of 5 or more has at least sample 2 to
  // compute and copy outward to the ends.
  if (nA < 5) {
    throw ert_Error("void vbf_imageFilter5X( const uint8* srcA, int32 nA, int32 linesA, int32 "
                    "lineStepA, int32 elementStepA, uint8* dstA ):\nlines of %i samples are too "
                    "short (5 or more are needed)",
                    nA);
  }
  for (int32 line = 0; line < linesA; ++line) {
    const uint8* in = srcA + static_cast<int64>(line) * lineStepA;
    uint8* out = dstA + static_cast<int64>(line) * lineStepA;
    auto at = [&](int32 iA) { return static_cast<int32>(in[static_cast<int64>(iA) * elementStepA]); };
    // Only samples 2 to n - 3 have two neighbours on each side. The weights sum to 8, so the shift
    // by 3 restores the scale and a constant line comes out unchanged.
    for (int32 k = 2; k <= nA - 3; ++k) {
      int32 sum = 2 * (at(k - 1) + at(k + 1)) + 6 * at(k) - at(k - 2) - at(k + 2);
      // Sums go negative next to bright samples, e.g. -255 two away from a lone 255, and become 0.
      // The largest sum, 2550, gives 318 and is clamped to 255.
      int32 value = (sum > 0 ? sum : 0) >> 3;
      out[static_cast<int64>(k) * elementStepA] = static_cast<uint8>(value < 255 ? value : 255);
    }
    // The ends are filled after the pass and read from the output, so they repeat filtered values.
    // With n = 5 all four ends copy the one computed sample.
    uint8 first = out[2 * static_cast<int64>(elementStepA)];
    uint8 last = out[static_cast<int64>(nA - 3) * elementStepA];
    out[0] = first;
    out[elementStepA] = first;
    out[static_cast<int64>(nA - 2) * elementStepA] = last;
    out[static_cast<int64>(nA - 1) * elementStepA] = last;
  }
}

void vbf_imageFilter5(const uint8* srcA, int32 widthA, int32 heightA, int32 strideA,
                      uint8* dstA) {
  static const char* const kFunction =
      "void vbf_imageFilter5( const uint8* srcA, int32 widthA, int32 heightA, int32 strideA, "
      "uint8* dstA )";
  if (widthA < 5 || heightA < 5) {
    throw ert_Error("%s:\nan image of %i x %i pixels is too small (5 x 5 or more are needed)",
                    kFunction, widthA, heightA);
  }
  if (strideA < widthA) {
    throw ert_Error("%s:\nstride %i is below the width %i", kFunction, strideA, widthA);
  }
  // The row pass fills a separate buffer of height * stride bytes, so all of srcA is read before
  // dstA is written and the two may be the same buffer. Bytes between width and stride are never
  // read, because the column pass covers only widthA columns.
  ert_TmplArr<uint8> buffer;
  buffer.size(static_cast<int32>(static_cast<int64>(heightA) * strideA), false);
  // Rows: width samples one byte apart, one line every stride bytes.
  vbf_imageFilter5X(srcA, widthA, heightA, strideA, 1, buffer.arrPtr());
  // Columns: height samples stride bytes apart, one line per column.
  vbf_imageFilter5X(buffer.arrPtr(), heightA, widthA, 1, strideA, dstA);
}

void vbf_halve(uint8* dstA, const uint8* srcA, int32 strideA, int32 widthA, int32 heightA) {
  int32 width = widthA >> 1;
  int32 height = heightA >> 1;
  // Output row y starts at y * (w / 2), never past the source row 2y still to be read, which is
  // what lets dstA equal srcA.
  uint8* out = dstA;
  for (int32 y = 0; y < height; ++y) {
    const uint8* top = srcA + static_cast<int64>(2 * y) * strideA;
    const uint8* bottom = top + strideA;
    for (int32 x = 0; x < width; ++x) {
      *out++ = static_cast<uint8>((top[2 * x] + top[2 * x + 1] + bottom[2 * x] +
                                   bottom[2 * x + 1] + 2) >> 2);
    }
  }
}

void vbf_checkPatchSize(const char* functionA, int32 widthA, int32 heightA) {
  if (widthA < 0) throw ert_Error("%s:\npatch width %i is negative", functionA, widthA);
  // No bit image is wider: its patch words would only waste memory.
  if (widthA > 65535) {
    throw ert_Error("%s:\npatch width %i is wider than any bit image (65535)", functionA, widthA);
  }
  // A window column is one uint32 patch word with one bit per row, so 32 rows at most.
  if (heightA < 0 || heightA > 32) {
    throw ert_Error("%s:\npatch height %i does not fit a word (0 to 32 rows)", functionA, heightA);
  }
}

void vbf_renderPatch(const char* functionA, const ert_TmplArr<uint32>& patchA, int32 xA,
                     int32 widthA, int32 heightA, eim_ByteImage& imageA) {
  vbf_checkPatchSize(functionA, widthA, heightA);
  imageA.size(widthA, heightA);
  uint8* pixels = imageA.pixels();
  for (int32 j = 0; j < widthA; ++j) {
    // The column is kept in 64 bits so xA + j cannot overflow before the bounds test.
    const int64 column = static_cast<int64>(xA) + j;
    const uint32 word =
        column >= 0 && column < patchA.size() ? patchA[static_cast<int32>(column)] : 0;
    for (int32 k = 0; k < heightA; ++k) {
      // Bit k of a word is row k of the window; pixel rows lie widthA bytes apart.
      pixels[static_cast<int64>(k) * widthA + j] = ((word >> k) & 1u) != 0 ? 255 : 0;
    }
  }
}

const uint8* vbf_ResampledRows::row(int32 jA) {
  // j * step is a 16.16 position: the source row in the upper half and the weight in the lower.
  // Step 98304 (1.5) at row 1 gives row 1 with weight 32768.
  uint32 position = static_cast<uint32>(jA) * stepE;
  uint32 weight = position & 0xFFFF;
  const uint8* upper = pixelsE + static_cast<int64>(position >> 16) * widthE;
  const uint8* lower = upper + widthE;
  for (int32 k = 0; k < widthE; ++k) {
    // The shift by 10 keeps 6 fractional bits. A pixel of 255 gives at most 16320, which fits
    // uint16. Rows holding 1 and 2 at half weight give 96, i.e. 1.5 * 64.
    lineE[k] = static_cast<uint16>((upper[k] * (65536 - weight) + lower[k] * weight) >> 10);
  }
  uint32 across = 0;
  for (int32 i = 0; i < samplesWideE; ++i, across += stepE) {
    uint32 x0 = across >> 16;
    uint32 fx = across & 0xFFFF;
    // Weights sum to 65536 and line values carry 6 fractional bits, so >> 22 removes both and
    // truncates. 65536 * 16320 stays below 2^32. A line value of 96 at fx 0 gives 1.
    rowE[i] = static_cast<uint8>((((65536 - fx) * lineE[x0] + fx * lineE[x0 + 1]) >> 22) & 0xFF);
  }
  return rowE;
}

void vbf_checkRadii(const char* functionA, const vbf_BitParam& paramA) {
  int32 outer = paramA.outerRadius();
  int32 inner = paramA.innerRadius();
  // As an unsigned value a negative inner radius exceeds any non-negative outer one, so it is
  // reported here as outer <= inner.
  if (static_cast<uint32>(outer) <= static_cast<uint32>(inner)) {
    throw ert_Error("%s:\n outer radius <= inner radius", functionA);
  }
  // The test compares S_in * D^2 with S_out * d^2 in 32 bits; both products
  // stay below 255 * D^2 * d^2.
  bool fits = inner >= 0 && outer > inner && outer <= 2051;
  if (fits) {
    uint64 outerSide = 2 * static_cast<uint64>(outer) + 1;
    uint64 innerSide = 2 * static_cast<uint64>(inner) + 1;
    fits = 255 * outerSide * outerSide * innerSide * innerSide < (uint64(1) << 32);
  }
  if (!fits) {
    throw ert_Error("%s:\n radii %i and %i are out of range (0 <= inner < outer and 255 * D^2 * "
                    "d^2 below 2^32)",
                    functionA, outer, inner);
  }
}

void vbf_BitImage::build(vbf_SampleRows& rowsA, int32 samplesWideA, int32 samplesHighA,
                         const vbf_BitParam& paramA, int32 borderWidthA, int32 borderHeightA) {
  const int32 w = samplesWideA;
  const int32 h = samplesHighA;
  const int32 outer = paramA.outerRadius();
  const int32 inner = paramA.innerRadius();
  const uint32 outerSide = 2 * outer + 1;
  const uint32 innerSide = 2 * inner + 1;
  // The areas D^2 and d^2 serve as cross weights, so means are compared without division.
  const uint32 outerArea = outerSide * outerSide;
  const uint32 innerArea = innerSide * innerSide;

  widthE = w + 2 * borderWidthA;
  heightE = h + 2 * borderHeightA;
  // Word rows are rounded up, so a height of 61 needs 2. The memset zeroes borders and the bits
  // past the last row, since the loop below only ORs bits in.
  wordRowsE = (heightE + 31) >> 5;
  wordsE.size(widthE * wordRowsE, false);
  memset(wordsE.arrPtr(), 0, sizeof(uint32) * static_cast<size_t>(wordsE.size()));

  // Integral rows of the zero-padded samples: entry R + 1 + c of row t holds
  // the sum over rows <= t and columns <= c; R + 1 leading zeros and R
  // trailing copies of the row total, R + 1 zero rows above and R copies of
  // the last row below.
  const int32 ringRows = 2 * outer + 2;
  // Row y's outer box spans sample rows y - R to y + R, so it needs integral rows y + R and y - R
  // - 1. That is 2R + 2 rows, reused as a ring while t advances.
  const int32 ringWidth = w + 2 * outer + 1;
  ringE.size(ringRows * ringWidth, false);
  memset(ringE.arrPtr(), 0, sizeof(uint32) * static_cast<size_t>(ringE.size()));
  uint32* ring = ringE.arrPtr();
  // The offset R + 1 keeps the argument non-negative for the lowest row read, t = -R - 1. Rows
  // below 0 map to slots that are still zero from the memset whenever they are read.
  auto ringRow = [&](int32 tA) { return ring + ((tA + outer + 1) % ringRows) * ringWidth; };

  // The loop runs R rows past the image, so the last output rows see zero samples below them.
  for (int32 t = 0; t < h + outer; ++t) {
    uint32* current = ringRow(t);
    const uint32* previous = ringRow(t - 1);
    if (t < h) {
      const uint8* samples = rowsA.row(t);
      uint32 sum = 0;
      // The leading R + 1 entries copy the previous row and so stay zero.
      for (int32 i = 0; i <= outer; ++i) current[i] = previous[i];
      for (int32 c = 0; c < w; ++c) {
        sum += samples[c];
        current[outer + 1 + c] = previous[outer + 1 + c] + sum;
      }
      // Columns past the image add nothing, so their prefix sums equal the row total.
      for (int32 i = outer + 1 + w; i < ringWidth; ++i) current[i] = previous[i] + sum;
    } else {
      // Rows past the image add nothing, so the integral row repeats.
      memcpy(current, previous, sizeof(uint32) * static_cast<size_t>(ringWidth));
    }
    // Output row y = 0 can be computed only once integral row R exists.
    if (t < outer) continue;

    const int32 y = t - outer;
    const uint32* outerTop = current;
    const uint32* outerBottom = ringRow(y - outer - 1);
    // Shifting the start by R - r makes index x mean column x - r - 1 in the inner rows, as it
    // means x - R - 1 in the outer ones.
    const uint32* innerTop = ringRow(y + inner) + outer - inner;
    const uint32* innerBottom = ringRow(y - inner - 1) + outer - inner;
    const int32 bitRow = borderHeightA + y;
    const uint32 mask = 1u << (bitRow & 31);
    uint32* words = wordsE.arrPtr() + (bitRow >> 5) * widthE + borderWidthA;
    const int32 outerSpan = 2 * outer + 1;
    const int32 innerSpan = 2 * inner + 1;
    for (int32 x = 0; x < w; ++x) {
      // Unsigned differences may wrap in between, but each box sum comes out exact, at most 255 *
      // D^2.
      uint32 outerSum =
          outerTop[x + outerSpan] - outerTop[x] - outerBottom[x + outerSpan] + outerBottom[x];
      uint32 innerSum =
          innerTop[x + innerSpan] - innerTop[x] - innerBottom[x + innerSpan] + innerBottom[x];
      // The inner mean must be strictly greater than the outer mean, so equal means leave the bit
      // 0. For R = 1, r = 0 and a lone 255, 255 * 9 > 255 * 1 sets the bit.
      words[x] |= innerSum * outerArea > outerSum * innerArea ? mask : 0u;
    }
  }
}

void vbf_BitImage::patchWords(int32 yA, int32 x0A, int32 x1A, uint32* patchA) const {
  int32 x0 = x0A > 0 ? x0A : 0;
  int32 x1 = x1A < widthE ? x1A : widthE;
  int32 wordRow = yA >> 5;
  int32 shift = yA & 31;
  // A top row above the image, or at or past the end of the word rows, gives zero words.
  if (yA < 0 || wordRow >= wordRowsE) {
    for (int32 c = x0; c < x1; ++c) patchA[c] = 0;
    return;
  }
  const uint32* upper = wordsE.arrPtr() + wordRow * widthE;
  // Shift 0 is handled on its own because shifting a uint32 by 32 is undefined.
  if (shift == 0) {
    for (int32 c = x0; c < x1; ++c) patchA[c] = upper[c];
  } else if (wordRow + 1 < wordRowsE) {
    const uint32* lower = upper + widthE;
    // Bit b comes from row y + b. For example, y = 33 takes bits 1 to 31 of word row 1 and bit 0
    // of word row 2 as its bit 31.
    for (int32 c = x0; c < x1; ++c) patchA[c] = (upper[c] >> shift) | (lower[c] << (32 - shift));
  } else {
    // Nothing lies below the last word row, so the shifted-in high bits are 0.
    for (int32 c = x0; c < x1; ++c) patchA[c] = upper[c] >> shift;
  }
}

void vbf_BitImage::fillPatch(int32 yA, int32 x0A, int32 x1A, int32 paddingA,
                             ert_TmplArr<uint32>& patchA) const {
  int32 padding = paddingA > 0 ? paddingA : 0;
  if (patchA.size() != widthE + padding) patchA.size(widthE + padding, true);
  uint32* patch = patchA.arrPtr();
  // patchWords clips at the width and never writes the padding words, so they stay zero for
  // windows that reach past the right edge.
  for (int32 c = widthE; c < widthE + padding; ++c) patch[c] = 0;
  patchWords(yA, x0A, x0A + padding > x1A ? x0A + padding : x1A, patch);
}
