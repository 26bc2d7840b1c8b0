/*
 * Converts packed RGB or BGRA pixels into signed 16-bit sample blocks, one MCU per call, in 16.16
 * fixed point: luma shifted down by 128, and Cb and Cr centred on zero. SelectBlockFunction picks
 * one of four entry points by subsampling and byte order. Each entry point instantiates a template
 * whose parameters are the bytes per pixel and the offset of red. Without subsampling an 8x8 area
 * gives Y, Cb and Cr blocks at offsets 0, 64 and 128. With subsampling a 16x16 area gives four
 * luma blocks followed by one Cb and one Cr block, each chroma sample averaging a 2x2 group.
 */
#include "util/jpeg/rgb_converter.h"

#include <cstddef>

namespace jpeg {
namespace {

// Luma minus 128, rounded half up: (19595 R + 38469 G + 7471 B) / 65536 with
// 127.5 subtracted before the arithmetic shift.
inline short Luma(int r, int g, int b) {
  // The weights sum to 65535. White gives 127 after the shift. Black gives -8355840 >> 16 = -128,
  // because the arithmetic shift rounds down.
  return static_cast<short>((19595 * r + 38469 * g + 7471 * b - 8355840) >> 16);
}

// One 8x8 MCU, no subsampling. `red` is the offset of R within a pixel (B is
// at 2 - red, G at 1).
template <int kBytes, int kRed>
void Get8x8Block(const unsigned char* src, int src_stride, short* blocks) {
  for (int y = 0; y < 8; ++y) {
    const unsigned char* p = src + static_cast<std::ptrdiff_t>(y) * src_stride;
    for (int x = 0; x < 8; ++x, p += kBytes) {
      const int r = p[kRed], g = p[1], b = p[2 - kRed];
      const int i = 8 * y + x;
      blocks[i] = Luma(r, g, b);
      blocks[64 + i] =
          static_cast<short>((32768 * b - 11059 * r - 21709 * g + 32767) >> 16);
      blocks[128 + i] =
          static_cast<short>((32768 * r - 5329 * b - 27439 * g + 32767) >> 16);
    }
  }
}

// Eight pixel rows of a 16x16 MCU: luma into `luma` (two blocks, 64 apart)
// and chroma sums of each 2x2 group into four rows of `cb` and `cr`.
template <int kBytes, int kRed>
void Get16x8Block(const unsigned char* src, int src_stride, short* luma,
                  short* cb, short* cr) {
  for (int y = 0; y < 8; y += 2) {
    const unsigned char* top = src + static_cast<std::ptrdiff_t>(y) * src_stride;
    const unsigned char* bottom = top + src_stride;
    for (int x = 0; x < 16; x += 2) {
      int sum_r = 0, sum_g = 0, sum_b = 0;
      for (int dy = 0; dy < 2; ++dy) {
        const unsigned char* row = dy == 0 ? top : bottom;
        for (int dx = 0; dx < 2; ++dx) {
          const unsigned char* p = row + (x + dx) * kBytes;
          const int r = p[kRed], g = p[1], b = p[2 - kRed];
          const int px = x + dx;
          // px / 8 selects the left or right luma block, which are 64 entries apart.
          luma[(px / 8) * 64 + 8 * (y + dy) + px % 8] = Luma(r, g, b);
          sum_r += r;
          sum_g += g;
          sum_b += b;
        }
      }
      // Each 2x2 group becomes one sample in a chroma row of 8.
      const int c = 8 * (y / 2) + x / 2;
      cb[c] = static_cast<short>(
          (32768 * sum_b - 21709 * sum_g - 11058 * sum_r + 131072) >> 18);
      cr[c] = static_cast<short>(
          (32768 * sum_r - 5328 * sum_b - 27439 * sum_g + 131072) >> 18);
    }
  }
}

// The top eight rows fill luma blocks 0 and 64 and chroma rows 0 to 3. The bottom eight fill luma
// blocks 128 and 192 and chroma rows 4 to 7, which is 32 entries further on.
template <int kBytes, int kRed>
void Get16x16Block(const unsigned char* src, int src_stride, short* blocks) {
  Get16x8Block<kBytes, kRed>(src, src_stride, blocks, blocks + 256,
                             blocks + 320);
  Get16x8Block<kBytes, kRed>(src + 8 * static_cast<std::ptrdiff_t>(src_stride),
                             src_stride, blocks + 128, blocks + 256 + 32,
                             blocks + 320 + 32);
}

}  // namespace

RGBConverter::BlockFunction RGBConverter::SelectBlockFunction(bool subsample,
                                                              bool bgra) {
  // A subsampled MCU fills 384 shorts (six blocks); an unsubsampled one fills 192 (three blocks).
  if (subsample) return bgra ? &Get16x16BlockBGRA : &Get16x16BlockRGB;
  return bgra ? &Get8x8BlockBGRA : &Get8x8BlockRGB;
}

void RGBConverter::Get16x16BlockRGB(const unsigned char* src, int src_stride,
                                    short* blocks) {
  Get16x16Block<3, 0>(src, src_stride, blocks);
}

void RGBConverter::Get16x16BlockBGRA(const unsigned char* src, int src_stride,
                                     short* blocks) {
  // Four bytes per pixel with blue at 0 and red at 2; the fourth byte is not read.
  Get16x16Block<4, 2>(src, src_stride, blocks);
}

void RGBConverter::Get8x8BlockRGB(const unsigned char* src, int src_stride,
                                  short* blocks) {
  Get8x8Block<3, 0>(src, src_stride, blocks);
}

void RGBConverter::Get8x8BlockBGRA(const unsigned char* src, int src_stride,
                                   short* blocks) {
  Get8x8Block<4, 2>(src, src_stride, blocks);
}

}  // namespace jpeg
