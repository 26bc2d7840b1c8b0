// The centre-surround bit image of the bit-feature module and the pieces
// that build it, shared by the multi-scale scanner (vbf_Scanner) and the
// fixed-scale local scanner (vbf_LocalScanner).
//
// Bit image: one bit per sample, set when the mean of the (2r + 1)^2 centre
// box around the sample is greater than the mean of the (2R + 1)^2 surround
// box (samples outside the image count as 0), with BW zero columns and BH
// zero rows on every side. 32 consecutive bit rows of one column form one
// word: word (column c, word row w) holds bit rows 32w .. 32w + 31, bit b
// being bit row 32w + b. Patch words of a window whose top row is y: one word
// per column, bit b holding bit row y + b (0 below the image).
//
// The pre-filter smooths lines with the kernel (-1, 2, 6, 2, -1) / 8,
// negative sums clamped to 0 before the shift and results above 255 clamped
// to 255; the two samples at each end repeat the nearest filtered sample.
#ifndef VISION_ZENDRIK_LEGACY_VBF_BIT_IMAGE_H_
#define VISION_ZENDRIK_LEGACY_VBF_BIT_IMAGE_H_

#include "vision/zendrik_legacy/ert/TmplArr.h"
#include "vision/zendrik_legacy/ert/Types.h"

class eim_ByteImage;
class vbf_BitParam;

// Filters linesA lines of nA samples; sample i of line l lies at
// l * lineStepA + i * elementStepA in both buffers (which must not overlap).
// Lines shorter than 5 samples raise ert_Error.
void vbf_imageFilter5X(const uint8* srcA, int32 nA, int32 linesA, int32 lineStepA,
                       int32 elementStepA, uint8* dstA);

// The separable pre-filter of a whole image (rows, then columns) whose rows
// lie strideA bytes apart in both buffers. An image narrower or lower than 5
// pixels, or a stride below the width, raises ert_Error.
void vbf_imageFilter5(const uint8* srcA, int32 widthA, int32 heightA, int32 strideA,
                      uint8* dstA);

// Halves the w x h region whose rows lie strideA bytes apart into a
// contiguous (w / 2) x (h / 2) image at dstA (which may be srcA): pixel
// (x, y) becomes the rounded mean (a + b + c + d + 2) >> 2 of the 2 x 2 block
// at (2x, 2y); an odd last column or row is dropped.
void vbf_halve(uint8* dstA, const uint8* srcA, int32 strideA, int32 widthA, int32 heightA);

// Refuses radii the bit test cannot use: "%s:\n outer radius <= inner radius"
// (compared as unsigned values, as the stored test does), and radii that are
// negative or so large that 255 * D^2 * d^2 reaches 2^32, where the unsigned
// products of the test would wrap. functionA names the caller.
void vbf_checkRadii(const char* functionA, const vbf_BitParam& paramA);

// Refuses a window the scanners cannot hold: a negative width or one wider
// than any bit image (65535 columns), or a height outside 0 to 32 (one word
// holds a window column). functionA names the caller.
void vbf_checkPatchSize(const char* functionA, int32 widthA, int32 heightA);

// The picture of a window's bits: imageA becomes widthA x heightA with pixel
// (j, k) 255 when bit k of patch word xA + j of patchA is set, else 0 (words
// beyond the buffer read as 0). Sizes outside the scanners' limits
// (vbf_checkPatchSize) raise ert_Error naming functionA.
void vbf_renderPatch(const char* functionA, const ert_TmplArr<uint32>& patchA, int32 xA,
                     int32 widthA, int32 heightA, eim_ByteImage& imageA);

// Gives one row of samples at a time: the sample row j (0, 1, ... in order)
// as widthA bytes.
class vbf_SampleRows {
 public:
  virtual ~vbf_SampleRows() {}
  virtual const uint8* row(int32 jA) = 0;
};

// The work image resampled by a 16.16 step (at least 65536, so that the
// right and lower interpolation partners of every sample lie inside the
// image for the sample counts floor((65536 w - 1) / step)): for sample row j
// the source rows y0 = (j step) >> 16 and y0 + 1 are interpolated with the
// weight fy = (j step) & 0xFFFF into l[k] = (p(k, y0) (65536 - fy) +
// p(k, y0 + 1) fy) >> 10 (6 fractional bits), then sample i is
// (((65536 - fx) l[x0] + fx l[x0 + 1]) >> 22) & 0xFF with x0, fx from i step.
// The buffers hold w line values and samplesWide bytes.
class vbf_ResampledRows : public vbf_SampleRows {
 public:
  vbf_ResampledRows(const uint8* pixelsA, int32 widthA, uint32 stepA, int32 samplesWideA,
                    uint16* lineA, uint8* rowA)
      : pixelsE(pixelsA), widthE(widthA), stepE(stepA), samplesWideE(samplesWideA),
        lineE(lineA), rowE(rowA) {}
  const uint8* row(int32 jA) override;

 private:
  const uint8* pixelsE;
  int32 widthE;
  uint32 stepE;
  int32 samplesWideE;
  uint16* lineE;
  uint8* rowE;
};

// A bit image with its working store. The caller checks sizes and radii.
class vbf_BitImage {
 public:
  vbf_BitImage() : widthE(0), heightE(0), wordRowsE(0) {}

  // Builds the bits of a samplesWide x samplesHigh sample image (both at
  // least 1 and below 65536) with radii R > r >= 0 (checked by
  // vbf_checkRadii) and borders of 0 to 31 rows and 0 or more columns.
  void build(vbf_SampleRows& rowsA, int32 samplesWideA, int32 samplesHighA,
             const vbf_BitParam& paramA, int32 borderWidthA, int32 borderHeightA);

  // Bit-image width (columns) and height (bit rows), and word rows.
  int32 width() const { return widthE; }
  int32 height() const { return heightE; }
  int32 wordRows() const { return wordRowsE; }
  uint32 word(int32 columnA, int32 wordRowA) const {
    return wordsE[wordRowA * widthE + columnA];
  }
  bool bit(int32 columnA, int32 rowA) const {
    return ((word(columnA, rowA >> 5) >> (rowA & 31)) & 1u) != 0;
  }

  // The patch words of top row yA for the columns [x0A, x1A) (clipped to
  // the image) into patchA, which holds at least width() words.
  void patchWords(int32 yA, int32 x0A, int32 x1A, uint32* patchA) const;
  // The patch buffer of a scanner whose windows are paddingA columns wide:
  // width() words and paddingA zero words after them (read by windows at
  // the right edge), the columns [x0A, max(x1A, x0A + paddingA)) filled for
  // top row yA, so that also the first window of a region narrower than a
  // window reads the bits it covers.
  void fillPatch(int32 yA, int32 x0A, int32 x1A, int32 paddingA,
                 ert_TmplArr<uint32>& patchA) const;

 private:
  int32 widthE;
  int32 heightE;
  int32 wordRowsE;
  ert_TmplArr<uint32> wordsE;
  ert_TmplArr<uint32> ringE;
};

#endif  // VISION_ZENDRIK_LEGACY_VBF_BIT_IMAGE_H_
