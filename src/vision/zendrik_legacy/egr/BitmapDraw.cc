// Drawing on raster bitmaps: pixels, lines, rectangles, ovals and moves of
// a block inside the bitmap, all kept inside the clip rectangle.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/egr/Bitmap.h"
#include "vision/zendrik_legacy/ert/Error.h"

namespace {

// The rounded value (ties to even) taken as a signed 16-bit number.
int32 egr_roundShort(float valueA) {
  // Ties go to the even value: 2.5 gives 2, 3.5 gives 4; results beyond 16 bits wrap.
  return static_cast<int16>(static_cast<uint16>(ebs_roundEvenToInt32(valueA)));
}

// The clip rectangle cut to the bitmap, so that a clip rectangle set beyond
// the pixels never lets a drawing leave them; maxima exclusive.
struct egr_Clip {
  int32 xMin, yMin, xMax, yMax;
  // True when the clip rectangle holds no pixel of the bitmap, such as one lying wholly to its
  // right.
  bool empty() const { return xMin >= xMax || yMin >= yMax; }
};

// Writes one colour into horizontal and vertical runs of a bitmap whose
// depth is 8, 16 or 32 bits.
class egr_Painter {
 public:
  // bytesE is 1, 2 or 4, so every caller checks the depth before painting; move builds a painter
  // with fill 0 only for its clip.
  egr_Painter(egr_Bitmap& bitmapA, uint32 fillA)
      : bitmapE(bitmapA), fillE(fillA), bytesE(bitmapA.bitsPerPixel() / 8) {
    // Negative minima become 0 and maxima past the bitmap become its width and height.
    clipE.xMin = std::max(bitmapA.clipXMin(), 0);
    clipE.yMin = std::max(bitmapA.clipYMin(), 0);
    clipE.xMax = std::min(bitmapA.clipXMax(), bitmapA.width());
    clipE.yMax = std::min(bitmapA.clipYMax(), bitmapA.height());
  }
  const egr_Clip& clip() const { return clipE; }

  // No column check: callers keep x inside the clip, and row() still raises ert_RangeError for a
  // row outside.
  void put(int32 xA, int32 yA) {
    uint8* p = bitmapE.row(yA) + static_cast<int64>(xA) * bytesE;
    switch (bytesE) {
      case 1:
        *p = static_cast<uint8>(fillE);
        break;
      case 2:
        // The fill is cut to the depth: low 16 bits here, low 8 bits for gray.
        egr_storeWord(p, static_cast<uint16>(fillE));
        break;
      default:
        egr_storeLong(p, fillE);
        break;
    }
  }
  // Columns x0..x1 of row y, both cut to the clip rectangle.
  void hspan(int64 x0A, int64 x1A, int64 yA) {
    // Ends are cut in 64 bits, so spans may start or end far outside the bitmap; a span cut to x0
    // > x1 draws nothing.
    if (yA < clipE.yMin || yA >= clipE.yMax) return;
    int64 x0 = std::max<int64>(x0A, clipE.xMin);
    int64 x1 = std::min<int64>(x1A, clipE.xMax - 1);
    for (int64 x = x0; x <= x1; ++x) put(static_cast<int32>(x), static_cast<int32>(yA));
  }
  void vspan(int64 xA, int64 y0A, int64 y1A) {
    if (xA < clipE.xMin || xA >= clipE.xMax) return;
    int64 y0 = std::max<int64>(y0A, clipE.yMin);
    int64 y1 = std::min<int64>(y1A, clipE.yMax - 1);
    for (int64 y = y0; y <= y1; ++y) put(static_cast<int32>(xA), static_cast<int32>(y));
  }

 private:
  egr_Bitmap& bitmapE;
  uint32 fillE;
  int32 bytesE;
  egr_Clip clipE;
};

// Masks only warn; the signature string serves only the warning.
bool egr_drawable(const egr_Bitmap& bitmapA, const char* signatureA) {
  int32 bits = bitmapA.bitsPerPixel();
  if (bits == 8 || bits == 16 || bits == 32) return true;
  ert_warning("%s: drawing on %i bit bitmaps not supported", signatureA, bits);
  return false;
}

// The insets of an oval from its bounding box, row by row from the top.
class egr_OvalInsets {
 public:
  // Half-axes of the box in float: width 5 gives 2.5.
  egr_OvalInsets(int32 widthA, int32 heightA)
      : rxE(static_cast<float>(widthA) * 0.5f), ryE(static_cast<float>(heightA) * 0.5f) {}
  float rx() const { return rxE; }
  float ry() const { return ryE; }
  // Inset of row k at its lower edge: t runs from near -1 at the top to 0 at the centre and the
  // inset is rx(1 - sqrt(1 - t²)), rounded. A 10 x 10 box gives 2, 1, 0, 0, 0 for rows 0 to 4.
  int32 at(int32 kA) const {
    float t = (static_cast<float>(kA) + 1.0f - ryE) / ryE;
    float tt = t * t;
    float root = static_cast<float>(std::sqrt(static_cast<double>(1.0f - tt)));
    float inset = static_cast<float>((1.0 - static_cast<double>(root)) * static_cast<double>(rxE));
    return egr_roundShort(inset);
  }

 private:
  float rxE;
  float ryE;
};

}  // namespace

void egr_Bitmap::drawPixel(int32 xA, int32 yA, uint32 fillA) {
  if (!egr_drawable(*this, "void egr_Bitmap::drawPixel( int32 xA, int32 yA )")) return;
  egr_Painter painter(*this, fillA);
  const egr_Clip& clip = painter.clip();
  if (xA >= clip.xMin && xA < clip.xMax && yA >= clip.yMin && yA < clip.yMax) {
    painter.put(xA, yA);
  }
}

void egr_Bitmap::drawLine(int32 x1A, int32 y1A, int32 x2A, int32 y2A, uint32 fillA) {
  if (!egr_drawable(*this,
                    "void egr_Bitmap::drawLine( int32 x1A, int32 y1A, int32 x2A, int32 y2A, "
                    "uint32 fillA )")) {
    return;
  }
  egr_Painter painter(*this, fillA);
  const egr_Clip& clip = painter.clip();
  if (clip.empty()) return;
  // Horizontal and vertical lines are single spans with ordered ends.
  if (y1A == y2A) {
    painter.hspan(std::min(x1A, x2A), std::max(x1A, x2A), y1A);
    return;
  }
  if (x1A == x2A) {
    painter.vspan(x1A, std::min(y1A, y2A), std::max(y1A, y2A));
    return;
  }
  int64 startX = x1A, startY = y1A, endX = x2A, endY = y2A;
  // The swap leaves dx + dy >= 0, so the branch below always steps forward along the axis of
  // larger change while the other coordinate moves at most 1 per step: dx -3, dy 10 steps y with x
  // falling 0.3 per row.
  if (endX + endY < startX + startY) {
    std::swap(startX, endX);
    std::swap(startY, endY);
  }
  int64 dx = endX - startX;
  int64 dy = endY - startY;
  if (dx < dy) {
    float step = static_cast<float>(dx) / static_cast<float>(dy);
    float x = static_cast<float>(startX);
    // A start above the clip advances x by the skipped rows, so only rows inside the clip are
    // walked; columns are tested per pixel.
    if (startY < clip.yMin) x = static_cast<float>(startX) + static_cast<float>(clip.yMin - startY) * step;
    int64 last = std::min<int64>(endY, clip.yMax - 1);
    for (int64 y = std::max<int64>(startY, clip.yMin); y <= last; ++y) {
      int32 column = egr_roundShort(x);
      if (column >= clip.xMin && column < clip.xMax) painter.put(column, static_cast<int32>(y));
      x += step;
    }
  } else {
    float step = static_cast<float>(dy) / static_cast<float>(dx);
    float y = static_cast<float>(startY);
    if (startX < clip.xMin) y = static_cast<float>(startY) + static_cast<float>(clip.xMin - startX) * step;
    int64 last = std::min<int64>(endX, clip.xMax - 1);
    for (int64 x = std::max<int64>(startX, clip.xMin); x <= last; ++x) {
      int32 row = egr_roundShort(y);
      if (row >= clip.yMin && row < clip.yMax) painter.put(static_cast<int32>(x), row);
      y += step;
    }
  }
}

void egr_Bitmap::drawRect(int32 xMinA, int32 yMinA, int32 widthA, int32 heightA, uint32 fillA) {
  if (!egr_drawable(*this,
                    "void egr_Bitmap::drawRect( int32 xMinA, int32 yMinA, int32 widthA, "
                    "int32 heightA, uint32 fillA )")) {
    return;
  }
  egr_Painter painter(*this, fillA);
  const egr_Clip& clip = painter.clip();
  if (clip.empty() || widthA < 1 || heightA < 1) return;
  // 64-bit far edges; left, rightC, top and bottomC are the edges cut into the clip, so an edge
  // equal to its cut value lies inside and is drawn.
  int64 right = static_cast<int64>(xMinA) + widthA - 1;
  int64 bottom = static_cast<int64>(yMinA) + heightA - 1;
  int64 left = std::min<int64>(std::max<int64>(xMinA, clip.xMin), clip.xMax - 1);
  int64 rightC = std::max<int64>(std::min<int64>(right, clip.xMax - 1), clip.xMin);
  int64 top = std::min<int64>(std::max<int64>(yMinA, clip.yMin), clip.yMax - 1);
  int64 bottomC = std::max<int64>(std::min<int64>(bottom, clip.yMax - 1), clip.yMin);
  // Sides cover the rows between the drawn top and bottom edges, or the clipped rows where an edge
  // is cut off. Example: (2, 2, 4, 3) draws rows 2 and 4 over columns 2 to 5 and columns 2 and 5
  // on row 3.
  int64 first = top, last = bottomC;
  if (yMinA == top) {
    if (rightC >= left) painter.hspan(left, rightC, yMinA);
    first = static_cast<int64>(yMinA) + 1;
  }
  if (bottom == bottomC) {
    if (rightC >= left) painter.hspan(left, rightC, bottom);
    last = bottom - 1;
  }
  // A rectangle one or two rows high has no side rows left.
  if (first > last) return;
  if (xMinA == left) painter.vspan(xMinA, first, last);
  if (right == rightC) painter.vspan(right, first, last);
}

void egr_Bitmap::fillRect(int32 xMinA, int32 yMinA, int32 widthA, int32 heightA, uint32 fillA) {
  if (!egr_drawable(*this,
                    "void egr_Bitmap::fillRect( int32 xMinA, int32 yMinA, int32 widthA, "
                    "int32 heightA, uint32 fillA )")) {
    return;
  }
  egr_Painter painter(*this, fillA);
  // A height below 1 leaves the loop empty, and hspan drops widths below 1 and columns outside the
  // clip.
  int64 last = static_cast<int64>(yMinA) + heightA - 1;
  for (int64 y = std::max<int64>(yMinA, painter.clip().yMin);
       y <= last && y < painter.clip().yMax; ++y) {
    painter.hspan(xMinA, static_cast<int64>(xMinA) + widthA - 1, y);
  }
}

namespace {

// The ellipse inscribed in the box, outline or filled: row k of the top
// half joins its inset to the row above, the bottom half mirrors it, and
// an even height closes the middle row.
void egr_paintOval(egr_Painter& painterA, int32 xMinA, int32 yMinA, int32 widthA, int32 heightA,
                   bool filledA) {
  if (widthA < 1 || heightA < 1) return;
  egr_OvalInsets insets(widthA, heightA);
  int64 left = xMinA;
  int64 right = left + widthA - 1;
  int64 bottom = static_cast<int64>(yMinA) + heightA - 1;
  // The previous inset starts at the half-width, so the outline's top row reaches the box's
  // centre.
  int32 previous = egr_roundShort(insets.rx());
  int32 k = 0;
  for (; static_cast<float>(k) < insets.ry(); ++k) {
    int32 inset = insets.at(k);
    // Each row spans from one past its own inset to the inset of the row above, so steep parts
    // stay joined; a 10 x 10 outline's rows 0 to 4 start 3, 2, 1, 0 and 0 columns in.
    int32 a = std::min(inset + 1, previous);
    // Each top-half row is painted again mirrored from the bottom; an odd height paints the middle
    // row twice with the same pixels.
    for (int64 y : {yMinA + static_cast<int64>(k), bottom - k}) {
      if (filledA) {
        painterA.hspan(left + a, right - a, y);
      } else {
        painterA.hspan(left + a, left + previous, y);
        painterA.hspan(right - previous, right - a, y);
      }
    }
    previous = inset;
  }
  // Equality holds only for an even height, where ry is whole.
  if (static_cast<float>(k) != insets.ry()) return;
  // For an even height this row is also the mirror of the loop's last row and gets one more span.
  int64 y = yMinA + static_cast<int64>(k);
  if (filledA) {
    painterA.hspan(left + previous, right - previous, y);
  } else {
    int32 inset = insets.at(k);
    painterA.hspan(left + previous, left + inset, y);
    painterA.hspan(right - inset, right - previous, y);
  }
}

}  // namespace

void egr_Bitmap::drawOval(int32 xMinA, int32 yMinA, int32 widthA, int32 heightA, uint32 fillA) {
  if (!egr_drawable(*this,
                    "void egr_Bitmap::drawOval( int32 xMinA, int32 yMinA, int32 widthA, "
                    "int32 heightA, uint32 fillA )")) {
    return;
  }
  egr_Painter painter(*this, fillA);
  egr_paintOval(painter, xMinA, yMinA, widthA, heightA, false);
}

void egr_Bitmap::fillOval(int32 xMinA, int32 yMinA, int32 widthA, int32 heightA, uint32 fillA) {
  if (!egr_drawable(*this,
                    "void egr_Bitmap::fillOval( int32 xMinA, int32 yMinA, int32 widthA, "
                    "int32 heightA, uint32 fillA )")) {
    return;
  }
  egr_Painter painter(*this, fillA);
  egr_paintOval(painter, xMinA, yMinA, widthA, heightA, true);
}

void egr_Bitmap::move(int32 xMinA, int32 yMinA, int32 widthA, int32 heightA, int32 deltaXA,
                      int32 deltaYA) {
  int32 bits = bitsPerPixel();
  // Only masks fail this whole-byte test.
  if (bits % 8 != 0) {
    ert_warning(
        "void egr_Bitmap::move( int32 xMinA, int32 yMinA, int32 widthA, int32 heightA, "
        "int32 deltaXA, int32 deltaYA ): moving on %i bit bitmaps not supported",
        bits);
    return;
  }
  if (deltaXA == 0 && deltaYA == 0) return;
  egr_Painter painter(*this, 0);
  const egr_Clip& clip = painter.clip();
  // The source block is cut to the clip and the target is that block shifted and cut again, so
  // reading at target minus delta stays inside the source block and the clip.
  int64 sx0 = std::max<int64>(xMinA, clip.xMin);
  int64 sx1 = std::min<int64>(static_cast<int64>(xMinA) + widthA, clip.xMax);
  int64 sy0 = std::max<int64>(yMinA, clip.yMin);
  int64 sy1 = std::min<int64>(static_cast<int64>(yMinA) + heightA, clip.yMax);
  int64 tx0 = std::max<int64>(sx0 + deltaXA, clip.xMin);
  int64 tx1 = std::min<int64>(sx1 + deltaXA, clip.xMax);
  int64 ty0 = std::max<int64>(sy0 + deltaYA, clip.yMin);
  int64 ty1 = std::min<int64>(sy1 + deltaYA, clip.yMax);
  if (tx0 >= tx1 || ty0 >= ty1) return;
  int64 bytes = bits / 8;
  size_t count = static_cast<size_t>((tx1 - tx0) * bytes);
  auto copyRow = [&](int64 yA) {
    memmove(row(static_cast<int32>(yA)) + tx0 * bytes,
            row(static_cast<int32>(yA - deltaYA)) + (tx0 - deltaXA) * bytes, count);
  };
  // Moving down copies bottom rows first and moving up top rows first, so no row is overwritten
  // before it is read; memmove handles overlap within a row. Example: rows 0 to 2 down by one copy
  // 2 to 3, then 1 to 2, then 0 to 1.
  if (deltaYA > 0) {
    for (int64 y = ty1 - 1; y >= ty0; --y) copyRow(y);
  } else {
    for (int64 y = ty0; y < ty1; ++y) copyRow(y);
  }
}
