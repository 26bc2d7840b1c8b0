// The image operations of the tiled detector's pyramid and orientations.
#include <cstdint>
#include <vector>

#include "vision/zendrik_legacy/vlf/TiledDetector.h"

namespace {

// Sides of 65536 or more overflow the 16.16 positions.
constexpr int32 kMaxTiledSide = 65535;

// Throws ert_Error naming functionA when either side exceeds kMaxTiledSide; a side of exactly
// 65535 still passes.
void checkTiledSides(const eim_ByteImage& imageA, const char* functionA) {
  if (imageA.width() > kMaxTiledSide || imageA.height() > kMaxTiledSide) {
    throw ert_Error("%s:\nimage of %i x %i pixels: sides above %i are not supported", functionA,
                    imageA.width(), imageA.height(), kMaxTiledSide);
  }
}

// The source when it is not the destination, else a copy of it.
const eim_ByteImage& distinctSource(const eim_ByteImage& srcA, const eim_ByteImage& dstA,
                                    eim_ByteImage& copyA) {
  // Resizing dstA would overwrite pixels still to be read when both are one object, so an aliased
  // source is first copied into copyA, which the caller must keep alive for the whole operation.
  if (&srcA != &dstA) return srcA;
  copyA = srcA;
  return copyA;
}

// dstA (H x W) = srcA (W x H) turned a quarter clockwise on screen, pixel
// (x, y) from source column y and row H - 1 - x; or counter-clockwise, from
// column W - 1 - y and row x.
void quarterTurn(const eim_ByteImage& srcA, eim_ByteImage& dstA, bool clockwiseA) {
  eim_ByteImage copy;
  const eim_ByteImage& src = distinctSource(srcA, dstA, copy);
  const int32 w = src.width();
  const int32 h = src.height();
  // Width and height swap: a 3 x 2 source gives a 2 x 3 destination.
  dstA.size(h, w);
  const uint8* in = src.pixels();
  uint8* out = dstA.pixels();
  // y walks the w destination rows and x the h destination columns; clockwise, destination (0, 0)
  // reads source column 0, row h - 1, the bottom-left pixel.
  for (int32 y = 0; y < w; ++y) {
    const int32 column = clockwiseA ? y : w - 1 - y;
    for (int32 x = 0; x < h; ++x) {
      const int32 row = clockwiseA ? h - 1 - x : x;
      *out++ = in[static_cast<int64>(row) * w + column];
    }
  }
}

}  // namespace

// factorA is source pixels per destination pixel, so 2.0 halves each side and 0.5 doubles it.
void vlf_TiledDetector::scale(const eim_ByteImage& srcA, double factorA, eim_ByteImage& dstA) {
  const char* function =
      "void vlf_TiledDetector::scale( const eim_ByteImage& srcA, double factorA, eim_ByteImage& "
      "dstA )";
  checkTiledSides(srcA, function);
  // Steps beyond 2^48 leave no pixel of any supported side.
  const double step16 = factorA * 65536.0;
  // The negated comparison also rejects NaN, which fails every comparison.
  if (!(step16 >= 1.0)) {
    throw ert_Error("%s:\nfactor %g is below 1 / 65536 or not a number", function, factorA);
  }
  // Since w * 65536 stays below 2^32, any step of 2^32 or more already yields zero destination
  // sides; the clamp only keeps the double-to-integer conversion in range.
  const uint64_t step =
      step16 < 281474976710656.0 ? static_cast<uint64_t>(step16) : 281474976710656ull;
  eim_ByteImage copy;
  const eim_ByteImage& src = distinctSource(srcA, dstA, copy);
  const uint32_t w = static_cast<uint32_t>(src.width());
  const uint32_t h = static_cast<uint32_t>(src.height());
  // Cannot overflow, because w is at most 65535. Example: w 100, factor 1.5, step 98304: 6553600 /
  // 98304 rounds down to 66 columns.
  const uint32_t dw = static_cast<uint32_t>((w * 65536u) / step);
  const uint32_t dh = static_cast<uint32_t>((h * 65536u) / step);
  dstA.size(static_cast<int32>(dw), static_cast<int32>(dh));
  // Returning on an empty result also guarantees w and h are at least 1 below, so h - 1 and
  // buffer[w - 1] stay valid.
  if (dw == 0 || dh == 0) return;

  // The horizontal positions are the same in every row: source column and
  // 16-bit weight per destination column.
  std::vector<uint32_t> columns(dw);
  std::vector<uint32_t> weights(dw);
  for (uint32_t x = 0; x < dw; ++x) {
    // Column x starts at source position x * factor in 16.16: with factor 1.5, x = 1 gives fx
    // 98304, column 1 and weight 32768, halfway to column 2.
    const uint64_t fx = x * step;
    columns[x] = static_cast<uint32_t>(fx >> 16);
    weights[x] = static_cast<uint32_t>(fx & 0xFFFF);
  }
  std::vector<uint16_t> buffer(w + 1);
  const uint8* pixels = src.pixels();
  uint8* out = dstA.pixels();
  for (uint32_t y = 0; y < dh; ++y) {
    const uint64_t fy = y * step;
    const uint32_t y0 = static_cast<uint32_t>(fy >> 16);
    const uint32_t t = static_cast<uint32_t>(fy & 0xFFFF);
    // Rows past the bottom are clamped to h - 1, so the last destination rows repeat the edge row.
    const uint8* upper = pixels + static_cast<int64>(y0 < h - 1 ? y0 : h - 1) * w;
    const uint8* lower = pixels + static_cast<int64>(y0 + 1 < h - 1 ? y0 + 1 : h - 1) * w;
    for (uint32_t x = 0; x < w; ++x) {
      // The weighted sum is at most 255 * 65536; dividing by 1024 keeps 6 fractional bits, up to
      // 16320, inside uint16.
      buffer[x] = static_cast<uint16_t>((upper[x] * (65536u - t) + lower[x] * t) / 1024u);
    }
    // A duplicated last entry lets buffer[xi + 1] be read when xi is w - 1.
    buffer[w] = buffer[w - 1];
    // The horizontal sum stays below 2^32, and the shift by 22 removes the 16 weight bits and the
    // 6 fractional bits, rounding down to 0 to 255.
    for (uint32_t x = 0; x < dw; ++x) {
      const uint32_t xi = columns[x];
      const uint32_t u = weights[x];
      *out++ = static_cast<uint8>((buffer[xi] * (65536u - u) + buffer[xi + 1] * u) >> 22);
    }
  }
}

void vlf_TiledDetector::downScaleBy2(eim_ByteImage& imageA) {
  const int32 w = imageA.width();
  const int32 h = imageA.height();
  // An odd last column or row is dropped: 5 x 3 becomes 2 x 1.
  const int32 hw = w / 2;
  const int32 hh = h / 2;
  imageA.shrink(false);
  uint8* pixels = imageA.pixels();
  // Writing in place is possible because output index r * hw + c never passes the read index 2r *
  // w + 2c.
  uint8* out = pixels;
  for (int32 r = 0; r < hh; ++r) {
    const uint8* row0 = pixels + static_cast<int64>(2 * r) * w;
    const uint8* row1 = row0 + w;
    for (int32 c = 0; c < hw; ++c) {
      // The average rounds half up: 1 + 1 + 2 + 2 gives (6 + 2) / 4 = 2.
      const int32 sum = row0[2 * c] + row0[2 * c + 1] + row1[2 * c] + row1[2 * c + 1];
      *out++ = static_cast<uint8>((sum + 2) / 4);
    }
  }
  // The halved sides are set only after every average sits at the front of the buffer.
  imageA.size(hw, hh);
}

void vlf_TiledDetector::rollR90(const eim_ByteImage& srcA, eim_ByteImage& dstA) {
  quarterTurn(srcA, dstA, true);
}

void vlf_TiledDetector::rollL90(const eim_ByteImage& srcA, eim_ByteImage& dstA) {
  quarterTurn(srcA, dstA, false);
}

void vlf_TiledDetector::roll180(const eim_ByteImage& srcA, eim_ByteImage& dstA) {
  eim_ByteImage copy;
  const eim_ByteImage& src = distinctSource(srcA, dstA, copy);
  const int32 n = src.size();
  dstA.size(src.width(), src.height());
  const uint8* in = src.pixels();
  uint8* out = dstA.pixels();
  // Reversing the row-major order flips both axes, so pixel (x, y) takes source (W - 1 - x, H - 1
  // - y) with the sides unchanged.
  for (int32 i = 0; i < n; ++i) out[i] = in[n - 1 - i];
}

// Maps a position in a turned pass image with sides aA x bA back to the unturned image, then
// multiplies by scaleA to reach input pixels.
ets_Float2DVec vlf_TiledDetector::origPos(const ets_Float2DVec& posA, int32 aA, int32 bA,
                                          int32 kindA, float scaleA) {
  ets_Float2DVec p = posA;
  switch (kindA) {
    // Inverts rollR90: a turned point (x, y) came from source column y and row aA - x, with aA the
    // turned width, which is the source height.
    case 1:
      p = ets_Float2DVec(posA.yE, static_cast<float>(aA) - posA.xE);
      break;
    case 2:
      p = ets_Float2DVec(static_cast<float>(aA) - posA.xE, static_cast<float>(bA) - posA.yE);
      break;
    // Inverts rollL90, where bA, the turned height, is the source width.
    case 3:
      p = ets_Float2DVec(static_cast<float>(bA) - posA.yE, posA.xE);
      break;
    default:
      break;
  }
  return ets_Float2DVec(p.xE * scaleA, p.yE * scaleA);
}
