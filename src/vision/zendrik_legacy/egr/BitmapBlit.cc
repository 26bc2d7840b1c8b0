// Scaled copies between raster bitmaps: blit interpolates after converting
// the source to the target's type, fastblit takes the nearest source pixel
// and converts it on the fly.
#include <algorithm>
#include <cstring>

#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/egr/Bitmap.h"
#include "vision/zendrik_legacy/ert/Error.h"

namespace {

// Rounds ties to even and keeps the low 16 bits as a signed value: 1.5 gives 2, 2.5 gives 2,
// -0.49999 gives 0.
int32 egr_roundToShort(float valueA) {
  return static_cast<int16>(static_cast<uint16>(ebs_roundEvenToInt32(valueA)));
}

// The raw pixel value (16-bit words unsigned).
uint32 egr_rawPixel(const egr_Bitmap& bitmapA, int32 xA, int32 yA) {
  // pixel() widens 16-bit words with their sign, so the mask restores the stored word (0xFFFFF800
  // back to 0xF800), which the channel shifts below expect.
  uint32 value = bitmapA.pixel(xA, yA);
  return bitmapA.bitsPerPixel() == 16 ? value & 0xFFFFu : value;
}

// The source rectangle as far as it lies in its bitmap; reads are clamped
// to it, so that neighbours of its last column or row never leave it.
class egr_SourceView {
 public:
  // x0/y0 are the first column and row inside both the rectangle and the bitmap, x1/y1 the last,
  // summed in 64 bits. Example: x -3 and width 10 on a 5-wide bitmap give columns 0 to 4.
  egr_SourceView(const egr_Bitmap& bitmapA, int32 xA, int32 yA, int32 widthA, int32 heightA)
      : bitmapE(bitmapA),
        x0E(std::max(xA, 0)),
        y0E(std::max(yA, 0)),
        x1E(static_cast<int32>(std::min<int64>(static_cast<int64>(xA) + widthA, bitmapA.width()) - 1)),
        y1E(static_cast<int32>(std::min<int64>(static_cast<int64>(yA) + heightA, bitmapA.height()) -
                               1)) {}
  // True when the rectangle has no pixel in the bitmap; at() is used only after this is false,
  // since its clamp needs x0 <= x1.
  bool empty() const { return x0E > x1E || y0E > y1E; }
  // Clamps each coordinate into the rectangle, so the +1 neighbours that interpolation reads at
  // the last column or row repeat that column or row.
  uint32 at(int64 xA, int64 yA) const {
    return egr_rawPixel(bitmapE, static_cast<int32>(std::min<int64>(std::max<int64>(xA, x0E), x1E)),
                        static_cast<int32>(std::min<int64>(std::max<int64>(yA, y0E), y1E)));
  }

 private:
  // Held by reference: the bitmap, blit's converted temporary included, must outlive the view.
  const egr_Bitmap& bitmapE;
  int32 x0E, y0E, x1E, y1E;
};

// The rectangles after the cut at the right and bottom edges.
struct egr_BlitRects {
  // Target size (w, h) and source size (sw, sh); positions stay as given and may be negative.
  int32 w, h, sw, sh;
  bool empty() const { return w <= 0 || h <= 0 || sw <= 0 || sh <= 0; }
};

egr_BlitRects egr_cutRects(const egr_Bitmap& targetA, int32 xA, int32 yA, int32 widthA,
                           int32 heightA, const egr_Bitmap& srcA, int32 srcXA, int32 srcYA,
                           int32 srcWidthA, int32 srcHeightA) {
  // Cuts a size only where pos + size passes the limit, in 64 bits: position 8, size 5, limit 10
  // gives 2; position 12 gives -2, which empty() rejects. Left and top overhangs are left to the
  // per-pixel checks.
  auto cut = [](int32 posA, int32 sizeA, int32 limitA) {
    return static_cast<int64>(posA) + sizeA > limitA
               ? static_cast<int32>(std::min<int64>(static_cast<int64>(limitA) - posA, sizeA))
               : sizeA;
  };
  return {cut(xA, widthA, targetA.width()), cut(yA, heightA, targetA.height()),
          cut(srcXA, srcWidthA, srcA.width()), cut(srcYA, srcHeightA, srcA.height())};
}

// Row copy of equal sizes and types, limited to the pixels inside both.
void egr_copyRows(egr_Bitmap& targetA, int32 xA, int32 yA, int32 widthA, int32 heightA,
                  const egr_Bitmap& srcA, int32 srcXA, int32 srcYA) {
  // Bytes per pixel; masks never get here because egr_directCopy excludes them.
  int64 bytes = targetA.bitsPerPixel() / 8;
  // i0 skips columns left of column 0 in either bitmap: target x -2 with source x 1 starts at
  // column 2 of the block.
  int64 i0 = std::max<int64>({0, -static_cast<int64>(xA), -static_cast<int64>(srcXA)});
  // i1 stops at the block width or at either bitmap's right edge; rows j0 to j1 are cut the same
  // way.
  int64 i1 = std::min<int64>({widthA, static_cast<int64>(targetA.width()) - xA,
                              static_cast<int64>(srcA.width()) - srcXA});
  int64 j0 = std::max<int64>({0, -static_cast<int64>(yA), -static_cast<int64>(srcYA)});
  int64 j1 = std::min<int64>({heightA, static_cast<int64>(targetA.height()) - yA,
                              static_cast<int64>(srcA.height()) - srcYA});
  if (i0 >= i1) return;
  for (int64 j = j0; j < j1; ++j) {
    // memcpy needs rows that do not overlap; blit and fastblit copy the bitmap first when it is
    // its own source.
    memcpy(targetA.row(static_cast<int32>(yA + j)) + (xA + i0) * bytes,
           srcA.row(static_cast<int32>(srcYA + j)) + (srcXA + i0) * bytes,
           static_cast<size_t>((i1 - i0) * bytes));
  }
}

bool egr_directCopy(const egr_Bitmap& targetA, int32 widthA, int32 heightA,
                    const egr_Bitmap& srcA, int32 srcWidthA, int32 srcHeightA) {
  // Mask pixels are bits, so a byte copy at a pixel offset would not line up.
  return srcWidthA == widthA && srcHeightA == heightA &&
         srcA.pixelType() == targetA.pixelType() && targetA.pixelType() != egr_BIT_MASK;
}

// Writes pixel (xA, yA) of the target when it lies inside.
void egr_putInside(egr_Bitmap& targetA, int64 xA, int64 yA, uint32 valueA) {
  // Only the bitmap's bounds are tested; the clip rectangle plays no part in blits.
  if (xA < 0 || yA < 0 || xA >= targetA.width() || yA >= targetA.height()) return;
  targetA.pixel(static_cast<int32>(xA), static_cast<int32>(yA), valueA);
}

// Corner-to-corner bilinear scaling of gray pixels.
void egr_blitGray(egr_Bitmap& targetA, int32 xA, int32 yA, const egr_BlitRects& rA,
                  const egr_SourceView& srcA, int32 sxA, int32 syA) {
  // Corner to corner: target column 0 maps to source column 0 and the last target column to source
  // column sw - 1. Example: sw 5 and w 3 give gx 2, so columns 0, 2 and 4; a single column gets
  // step 0.
  float gx = rA.w >= 2 ? static_cast<float>(rA.sw - 1) / static_cast<float>(rA.w - 1) : 0.0f;
  float gy = rA.h >= 2 ? static_cast<float>(rA.sh - 1) / static_cast<float>(rA.h - 1) : 0.0f;
  float ys = 0.0f;
  int32 r = 0;
  // Every row but the last is mixed in both directions; the last is finished after the loop, where
  // r has reached h - 1.
  for (; r < rA.h - 1; ++r, ys += gy) {
    // Whole source row from the accumulated position, taken as a signed 16-bit number; fy, its
    // fraction, is the vertical weight.
    int64 row = syA + static_cast<int64>(static_cast<int16>(ebs_truncToInt32(ys)));
    float fy = ys - static_cast<float>(row - syA);
    float xs = 0.0f;
    for (int32 m = 0; m < rA.w - 1; ++m, xs += gx) {
      int64 col = sxA + static_cast<int64>(ebs_truncToInt32(xs));
      float fx = xs - static_cast<float>(col - sxA);
      float top = static_cast<float>(srcA.at(col, row)) * (1.0f - fx) +
                  static_cast<float>(srcA.at(col + 1, row)) * fx;
      float bottom = static_cast<float>(srcA.at(col, row + 1)) * (1.0f - fx) +
                     static_cast<float>(srcA.at(col + 1, row + 1)) * fx;
      // Truncated, not rounded: 10 and 11 at weight 0.5 give 10.5 and store 10.
      egr_putInside(targetA, static_cast<int64>(xA) + m, static_cast<int64>(yA) + r,
                    static_cast<uint32>(ebs_truncToInt32(top * (1.0f - fy) + bottom * fy)));
    }
    // The last target column reads the source rectangle's last column and is mixed only
    // vertically.
    int64 last = static_cast<int64>(sxA) + rA.sw - 1;
    float value = static_cast<float>(srcA.at(last, row)) * (1.0f - fy) +
                  static_cast<float>(srcA.at(last, row + 1)) * fy;
    egr_putInside(targetA, static_cast<int64>(xA) + rA.w - 1, static_cast<int64>(yA) + r,
                  static_cast<uint32>(ebs_truncToInt32(value)));
  }
  // The last row's source row comes from the same accumulated position, or is the first row for a
  // one-row target; it is mixed only horizontally.
  int64 row = syA + static_cast<int64>(rA.h < 2 ? 0 : static_cast<int16>(ebs_truncToInt32(ys)));
  float xs = 0.0f;
  int32 m = 0;
  for (; m < rA.w - 1; ++m, xs += gx) {
    int64 col = sxA + static_cast<int64>(ebs_truncToInt32(xs));
    float fx = xs - static_cast<float>(col - sxA);
    float value = static_cast<float>(srcA.at(col, row)) * (1.0f - fx) +
                  static_cast<float>(srcA.at(col + 1, row)) * fx;
    egr_putInside(targetA, static_cast<int64>(xA) + m, static_cast<int64>(yA) + r,
                  static_cast<uint32>(ebs_truncToInt32(value)));
  }
  // The bottom-right pixel is copied unmixed, its column rounded ties to even rather than
  // truncated.
  int64 col = sxA + static_cast<int64>(rA.w < 2 ? 0 : ebs_roundEvenToInt32(xs));
  egr_putInside(targetA, static_cast<int64>(xA) + m, static_cast<int64>(yA) + r, srcA.at(col, row));
}

// One channel (bits shiftA up, maskA wide) interpolated between four pixels.
uint32 egr_mixChannel(uint32 p00A, uint32 p10A, uint32 p01A, uint32 p11A, int32 shiftA,
                      uint32 maskA, float fxA, float fyA, bool roundA) {
  auto channel = [&](uint32 pA) { return static_cast<float>((pA >> shiftA) & maskA); };
  // With roundA each of the three mixes is rounded to a whole value, otherwise truncated.
  auto toInt = [&](float vA) {
    return static_cast<float>(roundA ? ebs_roundEvenToInt32(vA) : ebs_truncToInt32(vA));
  };
  float top = toInt(channel(p00A) * (1.0f - fxA) + channel(p10A) * fxA);
  float bottom = toInt(channel(p01A) * (1.0f - fxA) + channel(p11A) * fxA);
  // Masked to the channel width and put back at its bit position, ready to be ORed with the other
  // channels.
  return (static_cast<uint32>(toInt(top * (1.0f - fyA) + bottom * fyA)) & maskA) << shiftA;
}

void egr_blitSteps(egr_Bitmap& targetA, int32 xA, int32 yA, const egr_BlitRects& rA,
                   const egr_SourceView& srcA, int32 sxA, int32 syA) {
  egr_PixelType type = targetA.pixelType();
  // Unlike the gray path the step divides by w, not w - 1: sw 5 and w 4 give step 1, source
  // columns 0 to 3.
  float xStep = static_cast<float>(rA.sw - 1) / static_cast<float>(rA.w);
  float yStep = static_cast<float>(rA.sh - 1) / static_cast<float>(rA.h);
  float ys = 0.0f;
  for (int32 r = 0; r < rA.h; ++r, ys += yStep) {
    int32 rowIndex = ebs_truncToInt32(ys);
    float fy = ys - static_cast<float>(rowIndex);
    int64 row = static_cast<int64>(syA) + rowIndex;
    float xs = 0.0f;
    for (int32 m = 0; m < rA.w; ++m, xs += xStep) {
      // Subtracting 0.49999 before rounding makes the index almost the floor of xs for xs >= 0:
      // 1.5 gives 1 with fx 0.5, 0.99 gives 0, 1.0 gives 1 with fx 0.
      int32 index = egr_roundToShort(static_cast<float>(static_cast<double>(xs) - 0.49999));
      float fx = xs - static_cast<float>(index);
      int64 col = static_cast<int64>(sxA) + index;
      uint32 value = 0;
      // Mask pixels are not mixed: the upper-left neighbour is taken as it is.
      if (type == egr_BIT_MASK) {
        value = srcA.at(col, row);
      } else {
        uint32 p00 = srcA.at(col, row), p10 = srcA.at(col + 1, row);
        uint32 p01 = srcA.at(col, row + 1), p11 = srcA.at(col + 1, row + 1);
        // The 565 channels are rounded; the 8-bit channels are truncated, three for egr_LONG_RGB
        // (top byte zero) and four, alpha included, for egr_LONG_ARGB.
        if (type == egr_SHORT_565_RGB) {
          value = egr_mixChannel(p00, p10, p01, p11, 11, 31, fx, fy, true) |
                  egr_mixChannel(p00, p10, p01, p11, 5, 63, fx, fy, true) |
                  egr_mixChannel(p00, p10, p01, p11, 0, 31, fx, fy, true);
        } else {
          int32 channels = type == egr_LONG_ARGB ? 4 : 3;
          for (int32 c = 0; c < channels; ++c) {
            value |= egr_mixChannel(p00, p10, p01, p11, 8 * c, 255, fx, fy, false);
          }
        }
      }
      egr_putInside(targetA, static_cast<int64>(xA) + m, static_cast<int64>(yA) + r, value);
    }
  }
}

// Spreads 5-bit and 6-bit channels into the high bits of bytes, low bits zero; the 565 branch
// needs a 16-bit value, as egr_rawPixel gives. Example: 565 0xFFFF gives 0xF8FCF8.
uint32 egr_rgbOf16(egr_PixelType typeA, uint32 pA) {
  if (typeA == egr_SHORT_555_RGB) {
    return (((pA >> 10) & 31) << 19) | (((pA >> 5) & 31) << 11) | ((pA & 31) << 3);
  }
  return ((pA >> 11) << 19) | (((pA >> 5) & 63) << 10) | ((pA & 31) << 3);
}
// Keeps the top five bits of each byte (six for 565 green): 0xFFFFFF gives 0x7FFF here and 0xFFFF
// below.
uint32 egr_555Of(uint32 cA) { return ((cA >> 9) & 0x7C00) | ((cA >> 6) & 0x3E0) | ((cA >> 3) & 31); }
uint32 egr_565Of(uint32 cA) { return ((cA >> 8) & 0xF800) | ((cA >> 5) & 0x7E0) | ((cA >> 3) & 31); }

// Whether fastblit converts the source type into the target type.
bool egr_fastConvertible(egr_PixelType fromA, egr_PixelType toA) {
  // To gray only from masks or gray; to a mask only from masks, gray or egr_LONG_ARGB; to 16-bit
  // and 32-bit colour from every type.
  bool colour16 = fromA == egr_SHORT_555_RGB || fromA == egr_SHORT_565_RGB;
  if (toA == egr_BYTE_GRAY) return fromA == egr_BIT_MASK || fromA == egr_BYTE_GRAY;
  if (toA == egr_BIT_MASK) return !colour16 && fromA != egr_LONG_RGB;
  return true;
}

uint32 egr_fastConvert(egr_PixelType fromA, egr_PixelType toA, uint32 pA) {
  uint32 alpha = toA == egr_LONG_ARGB ? 0xFF000000u : 0u;
  switch (fromA) {
    case egr_BIT_MASK: {
      if (pA == 0) return 0;
      // Indexed by the target's enum value: full channels for gray and colour types, only the
      // alpha byte for egr_LONG_ARGB.
      static const uint32 kSet[] = {1, 255, 0x7FFF, 0xFFFF, 0xFFFFFF, 0xFF000000u};
      return kSet[toA];
    }
    case egr_BYTE_GRAY:
      switch (toA) {
        case egr_BIT_MASK:
          return pA >= 128 ? 1 : 0;
        case egr_BYTE_GRAY:
          return pA;
        case egr_SHORT_555_RGB:
          // 0x421 repeats a 5-bit value in all three 555 channels: 255 gives 31 * 0x421 = 0x7FFF.
          return (pA >> 3) * 0x421;
        case egr_SHORT_565_RGB:
          return ((pA >> 3) << 11) | ((pA >> 2) << 5) | (pA >> 3);
        default:
          // Gray copied into three bytes: 0x80 gives 0x808080, plus opaque alpha for
          // egr_LONG_ARGB.
          return pA * 0x010101u | alpha;
      }
    case egr_SHORT_555_RGB:
    case egr_SHORT_565_RGB:
      if (toA == fromA) return pA;
      // Red and green move up one bit, green's new low bit zero: 0x7FFF gives 0xFFDF.
      if (toA == egr_SHORT_565_RGB) return ((pA >> 5) << 6) | (pA & 31);
      if (toA == egr_SHORT_555_RGB) {
        // Shifts right one bit as a signed 16-bit value, dropping green's lowest bit, then puts
        // blue back: full green 0x07E0 gives 0x03E0.
        uint32 shifted = static_cast<uint16>(static_cast<int16>(static_cast<uint16>(pA)) >> 1);
        return (shifted & 0xFFE0u) | (pA & 31);
      }
      return egr_rgbOf16(fromA, pA) | alpha;
    case egr_LONG_RGB:
    case egr_LONG_ARGB:
      switch (toA) {
        case egr_BIT_MASK:
          // Only egr_LONG_ARGB sources pass egr_fastConvertible here, so the threshold is on
          // alpha.
          return (pA >> 24) >= 128 ? 1 : 0;
        case egr_SHORT_555_RGB:
          return egr_555Of(pA);
        case egr_SHORT_565_RGB:
          return egr_565Of(pA);
        case egr_LONG_RGB:
          return pA & 0xFFFFFFu;
        default:
          // For an egr_LONG_ARGB target the alpha becomes 0xFF, even from an egr_LONG_ARGB source.
          return pA | alpha;
      }
  }
  return 0;
}

}  // namespace

void egr_Bitmap::blit(int32 xA, int32 yA, int32 widthA, int32 heightA, const egr_Bitmap& srcA,
                      int32 srcXA, int32 srcYA, int32 srcWidthA, int32 srcHeightA) {
  // A bitmap blitted onto itself is read from a full copy, so no pixel is read after being
  // overwritten.
  if (&srcA == this) {
    egr_Bitmap copy(*this);
    blit(xA, yA, widthA, heightA, copy, srcXA, srcYA, srcWidthA, srcHeightA);
    return;
  }
  // Here the row copy is taken only at target (0, 0); fastblit takes it at any position.
  if (xA == 0 && yA == 0 && egr_directCopy(*this, widthA, heightA, srcA, srcWidthA, srcHeightA)) {
    egr_copyRows(*this, xA, yA, widthA, heightA, srcA, srcXA, srcYA);
    return;
  }
  egr_BlitRects rects =
      egr_cutRects(*this, xA, yA, widthA, heightA, srcA, srcXA, srcYA, srcWidthA, srcHeightA);
  if (rects.empty()) return;
  egr_Bitmap converted;
  const egr_Bitmap* source = &srcA;
  // The whole source is converted to this bitmap's type and alignment before mixing; the alpha
  // flag is true only for egr_LONG_ARGB into a mask.
  if (srcA.pixelType() != pixelType()) {
    converted.import(srcA, pixelType(), alignExp(),
                     pixelType() == egr_BIT_MASK && srcA.pixelType() == egr_LONG_ARGB);
    source = &converted;
  }
  egr_SourceView view(*source, srcXA, srcYA, rects.sw, rects.sh);
  if (view.empty()) return;
  // Gray scales corner to corner; masks, egr_SHORT_565_RGB and 32-bit types go through
  // egr_blitSteps.
  switch (pixelType()) {
    case egr_BYTE_GRAY:
      egr_blitGray(*this, xA, yA, rects, view, srcXA, srcYA);
      break;
    case egr_SHORT_555_RGB:
      break;
    default:
      egr_blitSteps(*this, xA, yA, rects, view, srcXA, srcYA);
      break;
  }
}

void egr_Bitmap::fastblit(int32 xA, int32 yA, int32 widthA, int32 heightA, const egr_Bitmap& srcA,
                          int32 srcXA, int32 srcYA, int32 srcWidthA, int32 srcHeightA) {
  if (&srcA == this) {
    egr_Bitmap copy(*this);
    fastblit(xA, yA, widthA, heightA, copy, srcXA, srcYA, srcWidthA, srcHeightA);
    return;
  }
  if (egr_directCopy(*this, widthA, heightA, srcA, srcWidthA, srcHeightA)) {
    egr_copyRows(*this, xA, yA, widthA, heightA, srcA, srcXA, srcYA);
    return;
  }
  egr_BlitRects rects =
      egr_cutRects(*this, xA, yA, widthA, heightA, srcA, srcXA, srcYA, srcWidthA, srcHeightA);
  if (rects.empty()) return;
  // The view covers the unconverted source; each pixel is converted as it is read.
  egr_SourceView view(srcA, srcXA, srcYA, rects.sw, rects.sh);
  if (view.empty()) return;
  egr_PixelType from = srcA.pixelType(), to = pixelType();
  // Checked after the size cuts, so an empty or wholly outside rectangle returns without raising.
  if (!egr_fastConvertible(from, to)) {
    throw ert_Error("Cannot convert from %s to %s", egr_string(from).cStr(),
                    egr_string(to).cStr());
  }
  // sw / w maps each target pixel to the start of its source cell: sw 4 and w 2 give step 2,
  // columns 0 and 2.
  double xr = static_cast<double>(rects.sw) / rects.w;
  double yr = static_cast<double>(rects.sh) / rects.h;
  double ys = 0.0;
  for (int32 j = 0; j < rects.h; ++j, ys += yr) {
    int64 row = static_cast<int64>(srcYA) + ebs_truncToInt32(ys);
    double xs = 0.0;
    for (int32 m = 0; m < rects.w; ++m, xs += xr) {
      int32 index = egr_roundToShort(static_cast<float>(xs - 0.49999));
      uint32 value = egr_fastConvert(from, to, view.at(static_cast<int64>(srcXA) + index, row));
      egr_putInside(*this, static_cast<int64>(xA) + m, static_cast<int64>(yA) + j, value);
    }
  }
}
