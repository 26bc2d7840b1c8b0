// egr_Graphics (class id 0x2005): the abstract drawing target of every paint
// operation of the legacy library. The library implements none: painting
// happens on a target the caller hands in. A copy of a target made with
// clone() must draw on the same surface and share the current colour, since
// painters often draw through such a copy.
//
// The fourteen drawing operations keep their order; the painters use the
// area's width and height (1, 2), the colour (3), lines (5), rectangles (6),
// round marks (10, 11) and the scaled blit of a bitmap section (14). The
// others are never called by the library.
#ifndef VISION_ZENDRIK_LEGACY_EGR_GRAPHICS_H_
#define VISION_ZENDRIK_LEGACY_EGR_GRAPHICS_H_

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/egr/Bitmap.h"
#include "vision/zendrik_legacy/ert/TmplPtr.h"

class ets_IntRect;

class egr_Graphics : public ebs_Object {
 public:
  egr_Graphics() {}
  egr_Graphics(const egr_Graphics& graphicsA) : ert_RefCounter(), ebs_Object(graphicsA) {}
  ~egr_Graphics() override {}

  const ebs_ClassId& pid() const override;

  // 1, 2: the size of the drawing area.
  virtual int32 width() const = 0;
  virtual int32 height() const = 0;
  // 3: the colour of the operations that follow (0 to 255 each).
  virtual int32 color(int32 redA, int32 greenA, int32 blueA) const = 0;
  // 4.
  virtual void drawPixel(int32 xA, int32 yA) const = 0;
  // 5: a line from (x1, y1) to (x2, y2).
  virtual void drawLine(int32 x1A, int32 y1A, int32 x2A, int32 y2A) const = 0;
  // 6: a rectangle's outline.
  virtual void drawRect(int32 xA, int32 yA, int32 widthA, int32 heightA) const = 0;
  // 7 to 9.
  virtual void fillRect(int32 xA, int32 yA, int32 widthA, int32 heightA) const = 0;
  virtual void drawOval(int32 xA, int32 yA, int32 widthA, int32 heightA) const = 0;
  virtual void fillOval(int32 xA, int32 yA, int32 widthA, int32 heightA) const = 0;
  // 10, 11: round marks of the radius centred on (x, y): balls of clusters,
  // points of clusters and graph nodes.
  virtual void drawBall(int32 xA, int32 yA, int32 radiusA) const = 0;
  virtual void drawMark(int32 xA, int32 yA, int32 radiusA) const = 0;
  // 12, 13.
  virtual void drawText(int32 xA, int32 yA, const char* textA) const = 0;
  virtual void drawPolyline(const int32* xArrA, const int32* yArrA, int32 countA) const = 0;
  // 14: the bitmap section (sx, sy, sw, sh) drawn into (x, y, w, h), scaled.
  virtual void drawBitmap(int32 xA, int32 yA, int32 widthA, int32 heightA,
                          const egr_Bitmap& bitmapA, int32 srcXA, int32 srcYA, int32 srcWidthA,
                          int32 srcHeightA) const = 0;
  // Does nothing in the interface.
  virtual void flush() const {}

  // drawBitmap with the corners of the two rectangles.
  void blit(const ets_IntRect& targetA, const egr_Bitmap& bitmapA,
            const ets_IntRect& sourceA) const;
};

class egr_GraphicsPtr : public ert_TmplPtr<egr_Graphics> {
 public:
  using ert_TmplPtr<egr_Graphics>::operator=;
  // Shares the pointer's object, which must be a drawing target; a null
  // pointer empties this one.
  egr_GraphicsPtr& operator=(const ebs_ObjectPtr& ptrA);
};

#endif  // VISION_ZENDRIK_LEGACY_EGR_GRAPHICS_H_
