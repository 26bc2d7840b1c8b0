/*
 * Converts a cropped region of a raw camera buffer into a caller-sized 8-bit RGB or RGBA image,
 * and converts RGB images to and from float L*u*v*. RawImageToRGB and RawImageToRGBA both go
 * through RawImageToImage, which first runs ValidRequest so that a refused request writes nothing,
 * then picks one converter by format. Each converter walks the output rows and keeps pointers into
 * the raw luma and chroma data, advancing them row by row. It turns each pixel's Y, U, V into RGB
 * through StoreYuvPixel and one shared clamp table. The L*u*v* pair works pixel by pixel in
 * floating point and first checks that both images have the same size.
 */
#include "vision/image/conversion.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/logging.h"

namespace vision {
namespace image {
namespace {

using std::ptrdiff_t;

// The integer YUV quotients lie in -277..534; entry i holds i - 278 limited
// to 0..255.
constexpr int kClampOffset = 278;
// 814 entries cover indices 0..813; the extreme quotients land at 1 and 812, e.g. -277 + 278 = 1
// maps to 0 and 534 + 278 = 812 maps to 255.
constexpr int kClampSize = 814;

const unsigned char* ClampTable() {
  // The table is built once, on the first call, by the initializer lambda of a function-local
  // static, and is shared by every conversion afterwards.
  static const std::array<unsigned char, kClampSize> table = [] {
    std::array<unsigned char, kClampSize> t{};
    for (int i = 0; i < kClampSize; ++i) {
      const int v = i - kClampOffset;
      t[i] = static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    return t;
  }();
  return table.data();
}

// One pixel from BT.601 studio-range Y, U (Cb), V (Cr); each quotient
// truncates toward zero.
template <int kOut>
inline void StoreYuvPixel(int y, int u, int v, const unsigned char* clamp,
                          unsigned char* out) {
  // The extremes bound the table index: Y = 0, U = 0 gives blue (-4768 - 66176) / 256 = -277, and
  // Y = 255, U = 255 gives (71222 + 65659) / 256 = 534.
  const int luma = 298 * (y - 16);
  const int du = u - 128;
  const int dv = v - 128;
  // Integer division truncates toward zero, so 65262 / 256 (Y = 235, neutral chroma) gives 254,
  // not 255; adding kClampOffset turns any quotient into a non-negative index.
  out[0] = clamp[(luma + 409 * dv) / 256 + kClampOffset];
  out[1] = clamp[(luma - 100 * du - 208 * dv) / 256 + kClampOffset];
  out[2] = clamp[(luma + 517 * du) / 256 + kClampOffset];
  // kOut is a template constant, so the alpha store exists only in the RGBA instantiation.
  if (kOut == 4) out[3] = 255;
}

// These four layouts share one chroma sample among a 2x2 block of pixels.
bool IsSubsampled420(int format) {
  return format == Conversion::kYUVNV21 ||
         format == Conversion::kYUV420SemiPlanar ||
         format == Conversion::kYUV420PackedSemiPlanar ||
         format == Conversion::kYUV420Planar;
}

bool IsYuv(int format) {
  // YCbYCr shares chroma only between horizontal neighbours, and kYUV444Planar not at all.
  return IsSubsampled420(format) || format == Conversion::kYCbYCr ||
         format == Conversion::kYUV444Planar;
}

bool IsKnownFormat(int format) {
  return IsYuv(format) || format == Conversion::kRGB888 ||
         format == Conversion::kRGBA8888;
}

// The crop must lie inside the raw buffer and match the output's size; the
// subsampled layouts also need chroma for its last column and row.
template <typename Image>
bool ValidRequest(const unsigned char* raw, const Conversion::Options& o,
                  const Image* image) {
  if (raw == nullptr || image == nullptr || image->IsNull()) return false;
  if (o.width <= 0 || o.height <= 0) return false;
  // Rejects a crop that starts left of column 0, is reversed, or ends past the last column; the
  // next line does the same for rows.
  if (o.left < 0 || o.left > o.right || o.right >= o.width) return false;
  if (o.top < 0 || o.top > o.bottom || o.bottom >= o.height) return false;
  if (image->Width() != o.right - o.left + 1 ||
      image->Height() != o.bottom - o.top + 1) {
    return false;
  }
  if (!IsKnownFormat(o.format)) return false;
  if (IsYuv(o.format)) {
    // An even left edge puts the crop's first column at the start of a chroma pair, which the
    // converters' pair indexing relies on.
    if (o.left % 2 != 0) return false;
    const bool shares_columns = o.format != Conversion::kYUV444Planar;
    // right | 1 is the second column of right's pair; with width 7 and right 6 it gives 7 >= 7, so
    // a crop ending in the unpaired last column is refused.
    if (shares_columns && (o.right | 1) >= o.width) return false;
    // Rows follow the same rule in the 4:2:0 layouts, e.g. height 5 refuses bottom 4.
    if (IsSubsampled420(o.format) && (o.bottom | 1) >= o.height) return false;
  }
  return true;
}

template <int kOut>
void ConvertRgb(const unsigned char* raw, const Conversion::Options& o,
                int in_bytes, WImageC<unsigned char, kOut>* image) {
  const int width = image->Width();
  for (int row = 0; row < image->Height(); ++row) {
    // The offset is computed in ptrdiff_t so that row * width * bytes does not overflow int on
    // large buffers.
    const unsigned char* in =
        raw + ((static_cast<ptrdiff_t>(o.top) + row) * o.width + o.left) *
                  in_bytes;
    unsigned char* out = image->Row(row);
    if (in_bytes == kOut) {
      // Equal pixel sizes (RGB to RGB, RGBA to RGBA) copy the row as it is, so RGBA input keeps
      // its own alpha.
      std::memcpy(out, in, static_cast<size_t>(width) * kOut);
      continue;
    }
    // Otherwise only R, G, B are copied: RGBA input loses alpha in RGB output, and RGB input gets
    // alpha 255.
    for (int x = 0; x < width; ++x, in += in_bytes, out += kOut) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      if (kOut == 4) out[3] = 255;
    }
  }
}

// NV21 and the semi-planar layouts: one chroma row of V, U (or U, V) pairs
// per two luma rows.
template <int kOut>
void ConvertSemiPlanar(const unsigned char* raw, const Conversion::Options& o,
                       bool v_first, WImageC<unsigned char, kOut>* image) {
  const unsigned char* clamp = ClampTable();
  const ptrdiff_t w = o.width;
  const unsigned char* luma = raw + o.top * w + o.left;
  // Chroma starts after the W x H luma plane, and each chroma row of W bytes serves two luma rows,
  // so the crop starts at chroma row top / 2. Because left is even, byte left of that row starts
  // the pair for the first crop column.
  const unsigned char* chroma =
      raw + static_cast<ptrdiff_t>(o.height) * w + o.left + (o.top / 2) * w;
  // v_at and u_at are the byte offsets of V and U within a pair.
  const int v_at = v_first ? 0 : 1;
  const int u_at = 1 - v_at;
  for (int row = 0; row < image->Height(); ++row) {
    unsigned char* out = image->Row(row);
    // Steps one chroma pair (two pixels) at a time; x stays even, so chroma + x is always the
    // start of a pair.
    for (int x = 0; x < image->Width(); x += 2) {
      const int u = chroma[x + u_at];
      const int v = chroma[x + v_at];
      StoreYuvPixel<kOut>(luma[x], u, v, clamp, out + x * kOut);
      // An odd crop width leaves the last pair with one pixel, and this check keeps the write
      // inside the output row.
      if (x + 1 < image->Width()) {
        StoreYuvPixel<kOut>(luma[x + 1], u, v, clamp, out + (x + 1) * kOut);
      }
    }
    luma += w;
    // The chroma pointer moves on after every second output row, counted from the crop's first
    // row.
    if (row % 2 == 1) chroma += w;
  }
}

template <int kOut>
void ConvertPlanar420(const unsigned char* raw, const Conversion::Options& o,
                      WImageC<unsigned char, kOut>* image) {
  const unsigned char* clamp = ClampTable();
  const ptrdiff_t w = o.width;
  // Each chroma plane row holds width / 2 bytes, one per column pair; width 38 gives 19.
  const ptrdiff_t half_w = o.width / 2;
  const unsigned char* luma = raw + o.top * w + o.left;
  const unsigned char* u_row = raw + static_cast<ptrdiff_t>(o.height) * w +
                               o.left / 2 + half_w * (o.top / 2);
  // The V plane follows the U plane, which has height / 2 rows of half_w bytes.
  const unsigned char* v_row = u_row + half_w * (o.height / 2);
  for (int row = 0; row < image->Height(); ++row) {
    unsigned char* out = image->Row(row);
    for (int x = 0; x < image->Width(); ++x) {
      // x / 2 picks the column pair's sample, counted from the crop's first pair, which left / 2
      // already selected in u_row.
      StoreYuvPixel<kOut>(luma[x], u_row[x / 2], v_row[x / 2], clamp,
                          out + x * kOut);
    }
    luma += w;
    if (row % 2 == 1) {
      u_row += half_w;
      v_row += half_w;
    }
  }
}

template <int kOut>
void ConvertPlanar444(const unsigned char* raw, const Conversion::Options& o,
                      WImageC<unsigned char, kOut>* image) {
  const unsigned char* clamp = ClampTable();
  const ptrdiff_t w = o.width;
  // plane is the size of one W x H plane; U and V sit one and two planes past the luma byte of the
  // same pixel.
  const ptrdiff_t plane = w * o.height;
  const unsigned char* luma = raw + o.top * w + o.left;
  for (int row = 0; row < image->Height(); ++row, luma += w) {
    unsigned char* out = image->Row(row);
    for (int x = 0; x < image->Width(); ++x) {
      StoreYuvPixel<kOut>(luma[x], luma[plane + x], luma[2 * plane + x], clamp,
                          out + x * kOut);
    }
  }
}

template <int kOut>
void ConvertYCbYCr(const unsigned char* raw, const Conversion::Options& o,
                   WImageC<unsigned char, kOut>* image) {
  const unsigned char* clamp = ClampTable();
  // Each pixel takes two bytes, so a raw row has 2W bytes.
  const ptrdiff_t row_bytes = 2 * static_cast<ptrdiff_t>(o.width);
  const unsigned char* in =
      raw + 2 * (static_cast<ptrdiff_t>(o.top) * o.width + o.left);
  for (int row = 0; row < image->Height(); ++row, in += row_bytes) {
    unsigned char* out = image->Row(row);
    for (int x = 0; x < image->Width(); x += 2) {
      // x is even, so pair points at Y0, Cb, Y1, Cr of pixels x and x + 1, which share Cb and Cr.
      const unsigned char* pair = in + 2 * x;
      StoreYuvPixel<kOut>(pair[0], pair[1], pair[3], clamp, out + x * kOut);
      if (x + 1 < image->Width()) {
        StoreYuvPixel<kOut>(pair[2], pair[1], pair[3], clamp,
                            out + (x + 1) * kOut);
      }
    }
  }
}

template <int kOut>
bool RawImageToImage(const unsigned char* raw, const Conversion::Options& o,
                     WImageC<unsigned char, kOut>* image) {
  // Validation comes first, so a refused request leaves the image untouched.
  if (!ValidRequest(raw, o, image)) return false;
  switch (o.format) {
    case Conversion::kRGBA8888:
      ConvertRgb(raw, o, 4, image);
      break;
    case Conversion::kRGB888:
      ConvertRgb(raw, o, 3, image);
      break;
    case Conversion::kYUVNV21:
      ConvertSemiPlanar(raw, o, /*v_first=*/true, image);
      break;
    case Conversion::kYUV420SemiPlanar:
    case Conversion::kYUV420PackedSemiPlanar:
      ConvertSemiPlanar(raw, o, /*v_first=*/false, image);
      break;
    case Conversion::kYUV420Planar:
      ConvertPlanar420(raw, o, image);
      break;
    case Conversion::kYUV444Planar:
      ConvertPlanar444(raw, o, image);
      break;
    case Conversion::kYCbYCr:
      ConvertYCbYCr(raw, o, image);
      break;
    // ValidRequest accepts only formats handled above, so this branch returns false only for
    // values it would already have refused.
    default:
      return false;
  }
  return true;
}

// Limits to 0..255 (NaN becomes 0) and truncates toward zero.
unsigned char ToByte(float value) {
  // !(value > 0) is true for zero, negatives and NaN alike, so all three give 0.
  if (!(value > 0)) return 0;
  if (value > 255) value = 255;
  // Truncates, e.g. 254.9 becomes 254.
  return static_cast<unsigned char>(value);
}

}  // namespace

bool Conversion::RawImageToRGB(const unsigned char* raw, const Options& options,
                               WImageC<unsigned char, 3>* image) {
  return RawImageToImage(raw, options, image);
}

bool Conversion::RawImageToRGBA(const unsigned char* raw,
                                const Options& options,
                                WImageC<unsigned char, 4>* image) {
  return RawImageToImage(raw, options, image);
}

void Conversion::RGBToLuv(const WImageC<unsigned char, 3>& rgb_image,
                          WImageC<float, 3>* luv_image) {
  // Mismatched sizes end the process through CHECK_EQ rather than returning.
  CHECK_EQ(rgb_image.Width(), luv_image->Width());
  CHECK_EQ(rgb_image.Height(), luv_image->Height());
  for (int row = 0; row < rgb_image.Height(); ++row) {
    const unsigned char* in = rgb_image.Row(row);
    float* out = luv_image->Row(row);
    for (int x = 0; x < rgb_image.Width(); ++x, in += 3, out += 3) {
      const float r = in[0];
      const float g = in[1];
      const float b = in[2];
      // A linear RGB-to-XYZ matrix applied to the 0..255 values with no gamma step; its Y row sums
      // to 1, so white (255, 255, 255) gives cy = 255 and y = 1.
      const float cx = 0.4125f * r + 0.3576f * g + 0.1804f * b;
      const float cy = 0.2125f * r + 0.7154f * g + 0.0721f * b;
      const float cz = 0.0193f * r + 0.1192f * g + 0.9502f * b;
      const float y = cy / 255;
      // Cube root above the 0.008856 threshold and linear below it; y = 1 gives L = 116 - 16 =
      // 100.
      const float l = y > 0.008856f ? 116 * std::pow(y, 0.33333334f) - 16
                                    : 903.3f * y;
      const float d = cx + 15 * cy + 3 * cz;
      float u = 0;
      float v = 0;
      // All coefficients are positive, so d is zero only when r, g and b are all 0; u and v then
      // stay 0 instead of dividing by zero.
      if (d != 0) {
        // The subtracted constants equal 4X/d and 9Y/d of white (4 * 0.9505 / 19.2166 ≈ 0.19785),
        // so neutral grays get u and v near 0.
        u = 13 * l * (4 * cx / d - 0.1978498f);
        v = 13 * l * (9 * cy / d - 0.4683451f);
      }
      out[0] = l;
      out[1] = u;
      out[2] = v;
    }
  }
}

void Conversion::LuvToRGB(const WImageC<float, 3>& luv_image,
                          WImageC<unsigned char, 3>* rgb_image) {
  CHECK_EQ(luv_image.Width(), rgb_image->Width());
  CHECK_EQ(luv_image.Height(), rgb_image->Height());
  for (int row = 0; row < luv_image.Height(); ++row) {
    const float* in = luv_image.Row(row);
    unsigned char* out = rgb_image->Row(row);
    for (int x = 0; x < luv_image.Width(); ++x, in += 3, out += 3) {
      const float l = in[0];
      // Pixels darker than L 0.1 become black directly, which also avoids dividing by 13 l near
      // zero.
      if (l < 0.1f) {
        out[0] = out[1] = out[2] = 0;
        continue;
      }
      float cy;
      // Inverts the two branches of RGBToLuv, with cy on the 0..1 scale; 903.3 * 0.008856 ≈ 8 is
      // where the branches meet.
      if (l < 8) {
        cy = l / 903.3f;
      } else {
        const float t = (l + 16) / 116;
        cy = t * t * t;
      }
      const float up = in[1] / (13 * l) + 0.1978498f;
      const float vp = in[2] / (13 * l) + 0.4683451f;
      // X and Z come back from the recovered u', v' and Y through the chromaticity relations.
      const float cx = cy * 9 * up / (4 * vp);
      const float cz = cy * (12 - 3 * up - 20 * vp) / (4 * vp);
      // Because cy is on the 0..1 scale, this XYZ-to-RGB matrix carries a factor of 255 (826.3158
      // / 255 ≈ 3.2405); ToByte clamps out-of-range results.
      out[0] = ToByte(826.3158f * cx - 391.9703f * cy - 127.1255f * cz);
      out[1] = ToByte(-247.1628f * cx + 478.3828f * cy + 10.5968f * cz);
      out[2] = ToByte(14.1891f * cx - 52.0266f * cy + 269.5924f * cz);
    }
  }
}

}  // namespace image
}  // namespace vision
