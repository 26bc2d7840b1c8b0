// A drawing target for tests: it draws nothing and records every call as a
// line of text ("line 1 2 3 4", "color 255 0 0", "flush", ...). Copies and
// clones record into the same log, as copies of a real target draw on the
// same surface.
#ifndef VISION_ZENDRIK_LEGACY_EGR_TEST_GRAPHICS_H_
#define VISION_ZENDRIK_LEGACY_EGR_TEST_GRAPHICS_H_

#include <memory>
#include <string>
#include <vector>

#include "vision/zendrik_legacy/egr/Graphics.h"

class egr_TestGraphics : public egr_Graphics {
 public:
  // Each new target starts its own empty log, and only copying shares it.
  egr_TestGraphics() : logE(std::make_shared<std::vector<std::string>>()) {}
  // Shares logE with the source, so drawing through either object appends to one log.
  egr_TestGraphics(const egr_TestGraphics& graphicsA)
      : ert_RefCounter(), egr_Graphics(graphicsA), logE(graphicsA.logE) {}

  const std::vector<std::string>& log() const { return *logE; }
  // This is const because it changes only the shared vector, not the pointer, and it empties the
  // log for every copy and clone too.
  void clear() const { logE->clear(); }

  // The clone is built by the copy constructor, so it writes into the same log as this target.
  ebs_ObjectPtr clone() const override {
    ebs_ObjectPtr copy;
    copy.adopt(new egr_TestGraphics(*this));
    return copy;
  }
  int32 width() const override { return 640; }
  int32 height() const override { return 480; }
  // Records the request and returns 0 as the colour value whatever the components are.
  int32 color(int32 redA, int32 greenA, int32 blueA) const override {
    record("color", {redA, greenA, blueA});
    return 0;
  }
  void drawPixel(int32 xA, int32 yA) const override { record("pixel", {xA, yA}); }
  void drawLine(int32 x1A, int32 y1A, int32 x2A, int32 y2A) const override {
    record("line", {x1A, y1A, x2A, y2A});
  }
  void drawRect(int32 xA, int32 yA, int32 wA, int32 hA) const override {
    record("rect", {xA, yA, wA, hA});
  }
  void fillRect(int32 xA, int32 yA, int32 wA, int32 hA) const override {
    record("fillRect", {xA, yA, wA, hA});
  }
  void drawOval(int32 xA, int32 yA, int32 wA, int32 hA) const override {
    record("oval", {xA, yA, wA, hA});
  }
  void fillOval(int32 xA, int32 yA, int32 wA, int32 hA) const override {
    record("fillOval", {xA, yA, wA, hA});
  }
  void drawBall(int32 xA, int32 yA, int32 rA) const override { record("ball", {xA, yA, rA}); }
  void drawMark(int32 xA, int32 yA, int32 rA) const override { record("mark", {xA, yA, rA}); }
  // The text becomes part of the keyword: drawText(5, 7, "hi") logs "text hi 5 7".
  void drawText(int32 xA, int32 yA, const char* textA) const override {
    record(std::string("text ") + textA, {xA, yA});
  }
  // Only the point count is logged, and the coordinate arrays are not read.
  void drawPolyline(const int32*, const int32*, int32 countA) const override {
    record("polyline", {countA});
  }
  void drawBitmap(int32 xA, int32 yA, int32 wA, int32 hA, const egr_Bitmap&, int32 srcXA,
                  int32 srcYA, int32 srcWA, int32 srcHA) const override {
    record("bitmap", {xA, yA, wA, hA, srcXA, srcYA, srcWA, srcHA});
  }
  void flush() const override { record("flush", {}); }

 private:
  void record(const std::string& whatA, std::initializer_list<int32> valuesA) const {
    std::string line = whatA;
    for (int32 value : valuesA) line += " " + std::to_string(value);
    logE->push_back(line);
  }

  std::shared_ptr<std::vector<std::string>> logE;
};

#endif  // VISION_ZENDRIK_LEGACY_EGR_TEST_GRAPHICS_H_
