// Functions over typed images: RGB to gray and peak signal-to-noise ratios.
//
// Shape mismatches are programming errors and stop the process with a fatal
// message; there is no error result.
#ifndef IMAGE_WIMAGE_WIMAGE_UTIL_H_
#define IMAGE_WIMAGE_WIMAGE_UTIL_H_

#include "image/wimage/wimage.h"

class WImageUtil {
 public:
  // The PSNR of two identical images (or of images without samples).
  static constexpr double kIdenticalPSNR = 108.13080360867912;

  // Writes round(0.299 R + 0.587 G + 0.114 B) (single precision, halves up)
  // of every pixel of `rgb` into `gray`, which must already be allocated
  // with the same width and height.
  template <typename T, int C>
  static void RgbToGray(const WImageC<T, C>& rgb, WImageC<T, 1>* gray);

  // 10 log10(peak^2 / mean squared difference) over every value of two
  // images of equal width, height and channel count; the peak is 255 for
  // 8-bit images and 1.0 for float images.
  static double PSNR(const WImage<unsigned char>& a,
                     const WImage<unsigned char>& b);
  static double PSNR(const WImage<float>& a, const WImage<float>& b);

  // As PSNR, with each colour value weighted by its pixel's alpha (the value
  // of `alpha_channel`, over 255 for 8-bit images), so that differences
  // under full transparency do not count; the alpha channel itself counts
  // unweighted. 0 <= alpha_channel < channels.
  static double AlphaWeightedPSNR(const WImage<unsigned char>& a,
                                  const WImage<unsigned char>& b,
                                  int alpha_channel);
  static double AlphaWeightedPSNR(const WImage<float>& a,
                                  const WImage<float>& b, int alpha_channel);
};

#endif  // IMAGE_WIMAGE_WIMAGE_UTIL_H_
