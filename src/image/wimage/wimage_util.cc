/*
 * Implements the gray conversion and PSNR functions declared for WImageUtil. Each PSNR entry
 * point, for 8-bit or float images, goes to a plain or an alpha-weighted template that first stops
 * the process on a shape mismatch, then walks each row through Row(y) so any bytes past width *
 * channels are skipped, sums squared differences in double, and hands the sum and sample count to
 * ToPSNR.
 */
#include "image/wimage/wimage_util.h"

#include <cmath>
#include <type_traits>

#include "absl/strings/str_format.h"
#include "base/logging.h"

template <typename T, int C>
void WImageUtil::RgbToGray(const WImageC<T, C>& rgb, WImageC<T, 1>* gray) {
  CHECK_EQ(gray->Width(), rgb.Width());
  CHECK_EQ(gray->Height(), rgb.Height());
  for (int y = 0; y < rgb.Height(); ++y) {
    const T* in = rgb.Row(y);
    T* out = gray->Row(y);
    // Adding 0.5 before the truncating int cast rounds halves up: red 255 alone gives 76.245 + 0.5
    // = 76.745, stored as 76. Only the first three values of each C-value pixel are read.
    for (int x = 0; x < rgb.Width(); ++x, in += C) {
      out[x] = static_cast<T>(static_cast<int>(
          (0.299f * in[0] + 0.587f * in[1]) + 0.114f * in[2] + 0.5f));
    }
  }
}

// Only the 8-bit three-channel form is instantiated here; since the template body lives in this
// file, other element types or channel counts have no definition to link against.
template void WImageUtil::RgbToGray<unsigned char, 3>(
    const WImageC<unsigned char, 3>&, WImageC<unsigned char, 1>*);

namespace {

template <typename T>
void CheckSameShape(const WImage<T>& a, const WImage<T>& b,
                    const char* what) {
  if (a.Width() != b.Width() || a.Height() != b.Height() ||
      a.Channels() != b.Channels()) {
    LOG(FATAL) << absl::StrFormat(
        "Incompatible images for %s(Width: %d vs. %d) (Height: %d vs. %d) "
        "(Channels: %d vs. %d)",
        what, a.Width(), b.Width(), a.Height(), b.Height(), a.Channels(),
        b.Channels());
  }
}

// Squared differences: 8-bit differences are exact integers; float
// differences are taken in single precision; squares and sums are doubles.
double SquaredDifference(unsigned char a, unsigned char b) {
  const int d = static_cast<int>(a) - static_cast<int>(b);
  // The difference of two 8-bit values lies in -255..255, so its square is exact in double.
  return static_cast<double>(d) * d;
}
double SquaredDifference(float a, float b) {
  // The subtraction happens in float and only its result is widened, so the rounding of a - b is
  // single precision.
  const double d = a - b;
  return d * d;
}
double WeightedSquaredDifference(unsigned char a, unsigned char alpha_a,
                                 unsigned char b, unsigned char alpha_b) {
  // 8-bit alpha is scaled to 0..1 by dividing by 255: a value under alpha 0 contributes nothing,
  // under alpha 255 it counts in full.
  const double d = (alpha_a / 255.0) * a - (alpha_b / 255.0) * b;
  return d * d;
}
double WeightedSquaredDifference(float a, float alpha_a, float b,
                                 float alpha_b) {
  const double d = static_cast<double>(a) * alpha_a -
                   static_cast<double>(b) * alpha_b;
  return d * d;
}

double ToPSNR(double sum, int samples, bool unit_peak) {
  // A zero sum, which includes images with no samples, returns the fixed identical-image value and
  // so avoids log10 of zero and division by a zero count.
  if (sum == 0) return WImageUtil::kIdenticalPSNR;
  const double mean = sum / samples;
  // 65025 is 255^2, the 8-bit peak squared; float images use a peak of 1, so the formula reduces
  // to -10 log10(mean), e.g. a mean of 0.01 gives 20.
  return unit_peak ? -10 * std::log10(mean) : 10 * std::log10(65025 / mean);
}

template <typename T>
double PlainPSNR(const WImage<T>& a, const WImage<T>& b) {
  CheckSameShape(a, b, "PSNR computation: ");
  const int values = a.Width() * a.Channels();
  double sum = 0;
  for (int y = 0; y < a.Height(); ++y) {
    const T* ra = a.Row(y);
    const T* rb = b.Row(y);
    for (int i = 0; i < values; ++i) sum += SquaredDifference(ra[i], rb[i]);
  }
  return ToPSNR(sum, a.Width() * a.Height() * a.Channels(),
                std::is_floating_point<T>::value);
}

template <typename T>
double AlphaPSNR(const WImage<T>& a, const WImage<T>& b, int alpha_channel) {
  CheckSameShape(a, b, "alpha-weighted PSNR computation.");
  const int channels = a.Channels();
  if (alpha_channel < 0 || alpha_channel >= channels) {
    LOG(FATAL) << "Invalid alpha_channel parameter: " << alpha_channel;
  }
  double sum = 0;
  for (int y = 0; y < a.Height(); ++y) {
    const T* pa = a.Row(y);
    const T* pb = b.Row(y);
    for (int x = 0; x < a.Width(); ++x, pa += channels, pb += channels) {
      const T alpha_a = pa[alpha_channel];
      const T alpha_b = pb[alpha_channel];
      for (int c = 0; c < channels; ++c) {
        // The alpha value itself counts as a plain difference; colour values count as
        // alpha-weighted ones.
        sum += c == alpha_channel
                   ? SquaredDifference(alpha_a, alpha_b)
                   : WeightedSquaredDifference(pa[c], alpha_a, pb[c], alpha_b);
      }
    }
  }
  return ToPSNR(sum, a.Width() * a.Height() * channels,
                std::is_floating_point<T>::value);
}

}  // namespace

double WImageUtil::PSNR(const WImage<unsigned char>& a,
                        const WImage<unsigned char>& b) {
  return PlainPSNR(a, b);
}

double WImageUtil::PSNR(const WImage<float>& a, const WImage<float>& b) {
  return PlainPSNR(a, b);
}

double WImageUtil::AlphaWeightedPSNR(const WImage<unsigned char>& a,
                                     const WImage<unsigned char>& b,
                                     int alpha_channel) {
  return AlphaPSNR(a, b, alpha_channel);
}

double WImageUtil::AlphaWeightedPSNR(const WImage<float>& a,
                                     const WImage<float>& b,
                                     int alpha_channel) {
  return AlphaPSNR(a, b, alpha_channel);
}
