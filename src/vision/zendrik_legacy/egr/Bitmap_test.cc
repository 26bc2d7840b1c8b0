// Raster bitmaps, pixel types, the drawing-target interface and the raster
// module's registry.
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egr/Bitmap.h"
#include "vision/zendrik_legacy/egr/ClassRegistry.h"
#include "vision/zendrik_legacy/egr/Graphics.h"
#include "vision/zendrik_legacy/ets/Rect.h"
#include "vision/zendrik_legacy/ert/Error.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class BitmapTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { egr_init(); }
};

// A two-pixel bitmap of the type holding the values.
egr_Bitmap twoPixels(egr_PixelType typeA, uint32 firstA, uint32 secondA) {
  egr_Bitmap bitmap;
  bitmap.init(typeA, 2, 1, 2);
  bitmap.pixel(0, 0, firstA);
  bitmap.pixel(1, 0, secondA);
  return bitmap;
}

TEST_F(BitmapTest, LayoutIsComputedAndCheckedInSixtyFourBits) {
  struct Case {
    egr_PixelType type;
    int32 width, height, exponent, stride, size;
  };
  const Case cases[] = {{egr_BYTE_GRAY, 5, 3, 2, 8, 24},
                        {egr_BIT_MASK, 10, 2, 0, 2, 4},
                        {egr_LONG_RGB, 3, 1, 3, 16, 16},
                        {egr_SHORT_565_RGB, 3, 2, 0, 6, 12}};
  for (const Case& c : cases) {
    egr_Bitmap bitmap;
    bitmap.init(c.type, c.width, c.height, c.exponent);
    EXPECT_EQ(bitmap.stride(), c.stride) << c.type;
    EXPECT_EQ(bitmap.size(), c.size) << c.type;
    EXPECT_EQ(bitmap.clipXMax(), c.width);
    // A new buffer is zero-filled, row padding included.
    for (int32 i = 0; i < bitmap.size(); ++i) ASSERT_EQ(bitmap[i], 0) << c.type;
  }
  egr_Bitmap bitmap;
  EXPECT_EQ(bitmap.pixelType(), egr_LONG_RGB);
  EXPECT_EQ(bitmap.alignExp(), 2);
  bitmap.init(egr_BYTE_GRAY, 10, 10, 0);
  const uint8* buffer = bitmap.arrPtr();
  bitmap.init(egr_BYTE_GRAY, 5, 5, 0);
  EXPECT_EQ(bitmap.arrPtr(), buffer);
  EXPECT_EQ(bitmap.allocatedSize(), 100);
  bitmap.shrink(true);
  bitmap.init(egr_BYTE_GRAY, 5, 4, 0);
  EXPECT_EQ(bitmap.allocatedSize(), 20);

  for (const Case& bad : {Case{egr_BYTE_GRAY, 5, 5, 4, 0, 0}, Case{egr_BYTE_GRAY, -1, 5, 0, 0, 0},
                          Case{egr_LONG_ARGB, 65536, 65536, 0, 0, 0}}) {
    EXPECT_THAT(ebs_errorOf([&] { bitmap.init(bad.type, bad.width, bad.height, bad.exponent); }),
                HasSubstr("ert_RangeError void egr_Bitmap::init(")) << bad.width;
  }
  EXPECT_EQ(bitmap.width(), 5);
  EXPECT_THAT(ebs_errorOf([&] { bitmap.init(static_cast<egr_PixelType>(6), 1, 1, 0); }),
              HasSubstr("invalid type number '6'"));

  std::vector<uint8> memory(8 * 2, 7);
  bitmap.init(memory.data(), egr_BYTE_GRAY, 5, 2, 3);
  EXPECT_EQ(bitmap.arrPtr(), memory.data());
  EXPECT_EQ(bitmap.pixel(4, 1), 7u);
  bitmap.init(egr_BYTE_GRAY, 5, 2, 3);
  EXPECT_NE(bitmap.arrPtr(), memory.data());
}

TEST_F(BitmapTest, PixelsComposeDecomposeAndReadBack) {
  egr_Bitmap words = twoPixels(egr_SHORT_565_RGB, 0xF800, 0x1234);
  EXPECT_EQ(words.pixel(0, 0), 0xFFFFF800u);
  EXPECT_EQ(words.pixel(1, 0), 0x1234u);
  egr_Bitmap mask;
  mask.init(egr_BIT_MASK, 10, 1, 0);
  mask.pixel(0, 0, 1);
  mask.pixel(9, 0, 5);
  EXPECT_EQ(mask[0], 0x80);
  EXPECT_EQ(mask[1], 0x40);
  mask.pixel(0, 0, 0);
  EXPECT_EQ(mask[0], 0);

  EXPECT_EQ(egr_compose(egr_BYTE_GRAY, 255, 255, 254, 0), 254u);
  EXPECT_EQ(egr_compose(egr_BIT_MASK, 128, 128, 128, 0), 0u);
  EXPECT_EQ(egr_compose(egr_BIT_MASK, 129, 128, 128, 0), 1u);
  EXPECT_EQ(egr_compose(egr_SHORT_555_RGB, 255, 8, 16, 0), 0x7C22u);
  EXPECT_EQ(egr_compose(egr_LONG_ARGB, 1, 2, 3, 4), 0x04010203u);
  uint8 r, g, b, a;
  egr_decompose(egr_SHORT_565_RGB, 0xFFFF, r, g, b, a);
  EXPECT_THAT(std::vector<int>({r, g, b, a}), ElementsAre(248, 252, 248, 255));
  egr_decompose(egr_LONG_ARGB, 0x80102030, r, g, b, a);
  EXPECT_THAT(std::vector<int>({r, g, b, a}), ElementsAre(0x10, 0x20, 0x30, 0x80));
  EXPECT_EQ(egr_rgbByte(egr_SHORT_555_RGB, 0x7FFF), ebs_RGBByte(248, 248, 248));
  EXPECT_THAT(ebs_errorOf([&] { egr_decompose(static_cast<egr_PixelType>(7), 0, r, g, b, a); }),
              HasSubstr("unknown pixel type"));

  EXPECT_STREQ(egr_string(egr_SHORT_565_RGB).cStr(), "egr_SHORT_565_RGB");
  EXPECT_EQ(egr_pixelType("egr_LONG_ARGB"), egr_LONG_ARGB);
  EXPECT_EQ(ebs_errorOf([] { egr_pixelType("egr_long_argb"); }),
            "ert_Error egr_PixelType egr_pixelType( const ebs_String& stringA ): invalid string "
            "'egr_long_argb'");
  EXPECT_EQ(ebs_errorOf([] { egr_string(static_cast<egr_PixelType>(6)); }),
            "ert_Error ebs_String egr_string( egr_PixelType pixelTypeA ): invalid type number '6'");

  egr_Bitmap argb = twoPixels(egr_LONG_ARGB, 0x00FFFFFF, 0xFF000000);
  EXPECT_TRUE(argb.transparent(0, 0));
  EXPECT_FALSE(argb.transparent(1, 0));
  EXPECT_FALSE(argb.transparent(1, -5, 9, 9));
  EXPECT_TRUE(argb.transparent(-3, 0, 1, 1));
  EXPECT_FALSE(twoPixels(egr_BYTE_GRAY, 0, 0).transparent(0, 0, 2, 1));
}

TEST_F(BitmapTest, PixelsAndRowsOutsideAreRefused) {
  const egr_PixelType types[] = {egr_BIT_MASK, egr_BYTE_GRAY, egr_SHORT_555_RGB, egr_LONG_ARGB};
  const int32 outside[][2] = {{2, 0}, {3, 0}, {-1, 0}, {0, 1}, {0, -1}, {8, 0}};
  for (egr_PixelType type : types) {
    egr_Bitmap bitmap = twoPixels(type, 1, 1);
    const std::vector<uint8> before(bitmap.arrPtr(), bitmap.arrPtr() + bitmap.size());
    for (const auto& at : outside) {
      EXPECT_THAT(ebs_errorOf([&] { bitmap.pixel(at[0], at[1], 77); }),
                  HasSubstr("ert_RangeError void egr_Bitmap::pixel( int32 xA, int32 yA, uint32 "
                            "valueA ): pixel"))
          << type << " " << at[0] << "," << at[1];
      EXPECT_THAT(ebs_errorOf([&] { bitmap.pixel(at[0], at[1]); }),
                  HasSubstr("outside a bitmap of 2 x 1 pixels"));
    }
    EXPECT_EQ(std::vector<uint8>(bitmap.arrPtr(), bitmap.arrPtr() + bitmap.size()), before);
    EXPECT_EQ(bitmap.row(0), bitmap.arrPtr());
    for (int32 y : {-1, 1}) {
      EXPECT_EQ(ebs_errorOf([&] { bitmap.row(y); }),
                "ert_RangeError uint8* egr_Bitmap::row( int32 yA ): row " + std::to_string(y) +
                    " outside a bitmap of height 1");
    }
  }
}

TEST_F(BitmapTest, EveryInitClearsTheRowPadding) {
  struct Case {
    egr_PixelType type;
    int32 width, exponent;
  };
  // Gray rows padded to 4 bytes, mask rows with spare bits and bytes,
  // 16-bit rows padded to 8 bytes.
  const Case cases[] = {{egr_BYTE_GRAY, 3, 2}, {egr_BIT_MASK, 5, 1}, {egr_SHORT_565_RGB, 3, 3}};
  for (const Case& c : cases) {
    // A buffer left full of ones by an earlier use is taken over as it is.
    egr_Bitmap reused;
    reused.init(egr_BYTE_GRAY, 64, 1, 0);
    memset(reused.arrPtr(), 0xFF, 64);
    reused.init(c.type, c.width, 3, c.exponent);
    egr_Bitmap fresh;
    fresh.init(c.type, c.width, 3, c.exponent);
    for (int32 y = 0; y < 3; ++y) {
      for (int32 x = 0; x < c.width; ++x) {
        reused.pixel(x, y, 0);
        fresh.pixel(x, y, 0);
      }
    }
    EXPECT_EQ(reused, fresh) << c.type;
  }
}

TEST_F(BitmapTest, ImportConvertsTheTablePairsAndRefusesTheRest) {
  const egr_Bitmap sources[] = {
      twoPixels(egr_BIT_MASK, 1, 0),           twoPixels(egr_BYTE_GRAY, 0, 200),
      twoPixels(egr_SHORT_555_RGB, 0x7C1F, 0x03E0), twoPixels(egr_SHORT_565_RGB, 0xF800, 0x07E0),
      twoPixels(egr_LONG_RGB, 0x123456, 0),    twoPixels(egr_LONG_ARGB, 0x80FF0000, 0x00000010)};
  // (target, source, alpha) -> the two target pixels (16-bit values masked).
  typedef std::tuple<int, int, bool> Pair;
  const std::map<Pair, std::pair<uint32, uint32>> converted = {
      {{0, 1, false}, {0, 1}},
      {{0, 4, false}, {1, 0}},
      {{0, 5, true}, {1, 0}},
      {{2, 2, false}, {0x7C1F, 0x03E0}},
      {{3, 0, false}, {0xFFFF, 0}},
      {{3, 1, false}, {0, 0xCE59}},
      {{3, 3, false}, {0xF800, 0x07E0}},
      {{3, 4, false}, {0x11AA, 0}},
      {{3, 5, false}, {0xF800, 2}},
      {{3, 5, true}, {0x8410, 0}},
      {{4, 0, false}, {0xFFFFFF, 0}},
      {{4, 1, false}, {0, 0xC8C8C8}},
      {{4, 2, false}, {0xF800F8, 0x00F800}},
      {{4, 3, false}, {0xF80000, 0x00FC00}},
      {{4, 4, false}, {0x123456, 0}},
      {{4, 5, false}, {0x80FF0000, 0x00000010}},
      {{4, 5, true}, {0x808080, 0}},
  };
  for (int target = 0; target < 6; ++target) {
    for (int source = 0; source < 6; ++source) {
      for (bool alpha : {false, true}) {
        if (alpha && source != egr_LONG_ARGB) continue;
        egr_Bitmap result;
        std::string error = ebs_errorOf([&] {
          result.import(sources[source], static_cast<egr_PixelType>(target), 0, alpha);
        });
        auto expected = converted.find(Pair(target, source, alpha));
        if (expected == converted.end()) {
          EXPECT_EQ(error, "ert_NotImplementedError import( const egr_Bitmap&, egr_PixelType, "
                           "int32, bool ): conversion of bitmap from type '" +
                               std::string(egr_string(static_cast<egr_PixelType>(source)).cStr()) +
                               "' to '" +
                               egr_string(static_cast<egr_PixelType>(target)).cStr() +
                               "' not implemented")
              << target << " <- " << source;
          continue;
        }
        ASSERT_EQ(error, "no error") << target << " <- " << source;
        uint32 mask = egr_bitsPerPixel(result.pixelType()) == 16 ? 0xFFFF : 0xFFFFFFFF;
        EXPECT_EQ(result.pixel(0, 0) & mask, expected->second.first) << target << " <- " << source;
        EXPECT_EQ(result.pixel(1, 0) & mask, expected->second.second) << target << " <- " << source;
        EXPECT_EQ(result.alignExp(), 0);
      }
    }
  }
  // The same type and exponent is a copy; the bitmap may be its own source.
  egr_Bitmap copy;
  copy.import(sources[1], egr_BYTE_GRAY, 2, false);
  EXPECT_EQ(copy, sources[1]);
  copy.import(copy, egr_LONG_RGB, 0, false);
  EXPECT_EQ(copy.pixel(1, 0), 0xC8C8C8u);

  egr_Bitmap argb;
  argb.import(sources[4], twoPixels(egr_BYTE_GRAY, 0x7F, 0xFF), egr_LONG_ARGB, 2);
  EXPECT_EQ(argb.pixel(0, 0), 0x7F123456u);
  EXPECT_EQ(argb.pixel(1, 0), 0xFF000000u);
  egr_Bitmap narrow;
  narrow.init(egr_BYTE_GRAY, 1, 1, 0);
  EXPECT_EQ(ebs_errorOf([&] { argb.import(sources[4], narrow, egr_LONG_ARGB, 2); }),
            "ert_RangeError import( const egr_Bitmap&, const egr_Bitmap&, egr_PixelType, int32 ): "
            "color and alpha bitmaps have different sizes: [ 2 x 1 ] != [ 1 x 1 ]");
  EXPECT_THAT(ebs_errorOf([&] { argb.import(sources[1], sources[1], egr_LONG_ARGB, 2); }),
              HasSubstr("import of color pixel type 'egr_BYTE_GRAY' and alpha pixel type "
                        "'egr_BYTE_GRAY' into destination pixel type 'egr_LONG_ARGB'"));
}

TEST_F(BitmapTest, ComparisonAndScaling) {
  egr_Bitmap a = twoPixels(egr_BYTE_GRAY, 10, 200);
  egr_Bitmap b(a);
  EXPECT_EQ(a, b);
  b[3] = 9;  // row padding counts
  EXPECT_NE(a, b);
  a *= 1.5f;
  EXPECT_EQ(a.pixel(0, 0), 15u);
  EXPECT_EQ(a.pixel(1, 0), 44u);  // 300 keeps its low byte

  egr_Bitmap mask;
  mask.init(egr_BIT_MASK, 3, 1, 0);
  mask.pixel(1, 0, 1);
  mask *= 0.7f;
  EXPECT_EQ(mask[0], 0x40);
  mask *= 0.2f;
  EXPECT_EQ(mask[0], 0xBF);

  egr_Bitmap colour = twoPixels(egr_LONG_ARGB, 0x80102030, 0xFFF0F0F0);
  egr_Bitmap same(colour);
  same *= 1.9f;
  EXPECT_EQ(same, colour);
  same *= 0.5f;
  EXPECT_EQ(same.pixel(0, 0), 0x80000000u);
  colour *= 2.0f;
  EXPECT_EQ(colour.pixel(0, 0), 0x80204060u);
  EXPECT_EQ(colour.pixel(1, 0), 0xFFFFFFFFu);
  egr_Bitmap words = twoPixels(egr_SHORT_565_RGB, 0x0841, 0xFFFF);
  words *= 3.0f;
  EXPECT_EQ(words.pixel(0, 0) & 0xFFFF, 0x18C3u);
  EXPECT_EQ(words.pixel(1, 0) & 0xFFFF, 0xFFFFu);

  a.free();
  EXPECT_EQ(a.size(), 0);
  EXPECT_EQ(a.width(), 2);
}

// A drawing target that records the calls on a surface it shares with its
// clones.
class RecordingGraphics : public egr_Graphics {
 public:
  struct Surface {
    std::vector<std::string> calls;
    int32 colour = 0;
  };
  RecordingGraphics() : surfaceE(std::make_shared<Surface>()) {}
  RecordingGraphics(const RecordingGraphics& otherA)
      : ert_RefCounter(), egr_Graphics(otherA), surfaceE(otherA.surfaceE) {}
  ebs_ObjectPtr clone() const override {
    ebs_ObjectPtr copy;
    copy.adopt(new RecordingGraphics(*this));
    return copy;
  }
  int32 width() const override { return 640; }
  int32 height() const override { return 480; }
  int32 color(int32 rA, int32 gA, int32 bA) const override {
    surfaceE->colour = (rA << 16) | (gA << 8) | bA;
    return 0;
  }
  void drawPixel(int32, int32) const override { record("pixel"); }
  void drawLine(int32 x1A, int32 y1A, int32 x2A, int32 y2A) const override {
    record("line " + std::to_string(x1A) + " " + std::to_string(y1A) + " " + std::to_string(x2A) +
           " " + std::to_string(y2A));
  }
  void drawRect(int32, int32, int32, int32) const override { record("rect"); }
  void fillRect(int32, int32, int32, int32) const override { record("fillRect"); }
  void drawOval(int32, int32, int32, int32) const override { record("oval"); }
  void fillOval(int32, int32, int32, int32) const override { record("fillOval"); }
  void drawBall(int32, int32, int32) const override { record("ball"); }
  void drawMark(int32, int32, int32) const override { record("mark"); }
  void drawText(int32, int32, const char*) const override { record("text"); }
  void drawPolyline(const int32*, const int32*, int32) const override { record("polyline"); }
  void drawBitmap(int32 xA, int32 yA, int32 widthA, int32 heightA, const egr_Bitmap& bitmapA,
                  int32 srcXA, int32 srcYA, int32 srcWidthA, int32 srcHeightA) const override {
    record("bitmap " + std::to_string(xA) + " " + std::to_string(yA) + " " +
           std::to_string(widthA) + " " + std::to_string(heightA) + " of " +
           std::to_string(bitmapA.width()) + " from " + std::to_string(srcXA) + " " +
           std::to_string(srcYA) + " " + std::to_string(srcWidthA) + " " +
           std::to_string(srcHeightA));
  }
  const Surface& surface() const { return *surfaceE; }

 private:
  void record(const std::string& callA) const {
    surfaceE->calls.push_back(callA + " #" + std::to_string(surfaceE->colour));
  }
  std::shared_ptr<Surface> surfaceE;
};

TEST_F(BitmapTest, DrawingTargetsBlitAndShareTheirSurfaceWithCopies) {
  RecordingGraphics target;
  ebs_ObjectPtr copy = target.clone();
  egr_GraphicsPtr graphics;
  graphics = copy;
  graphics->color(0, 0, 7);
  graphics->drawLine(1, 2, 3, 4);
  egr_Bitmap bitmap = twoPixels(egr_BYTE_GRAY, 1, 2);
  target.blit(ets_IntRect(10, 20, 30, 60), bitmap, ets_IntRect(0, 0, 2, 1));
  graphics->flush();
  EXPECT_THAT(target.surface().calls,
              ElementsAre("line 1 2 3 4 #7", "bitmap 10 20 20 40 of 2 from 0 0 2 1 #7"));
  EXPECT_EQ(target.pid().id(), 0x2005u);

  ebs_ObjectPtr notGraphics;
  notGraphics.adopt(new egr_BitmapObj());
  EXPECT_EQ(ebs_errorOf([&] { graphics = notGraphics; }),
            "ert_Error egr_GraphicsPtr& egr_GraphicsPtr::operator=( const ebs_ObjectPtr& "
            "objectPtrA ): cannot convert class 'egr_BitmapObj*' to 'egr_Graphics*'");
  graphics = ebs_ObjectPtr();
  EXPECT_TRUE(graphics.null());
}

TEST_F(BitmapTest, RegistryCreatesBitmapObjectsOnly) {
  ebs_ObjectPtr object;
  object.adopt(egr_create(0x200A));
  const egr_BitmapObj& bitmap = dynamic_cast<const egr_BitmapObj&>(*object);
  EXPECT_EQ(bitmap.width(), 0);
  EXPECT_EQ(bitmap.size(), 0);
  EXPECT_EQ(bitmap.pid().id(), 0x200Au);
  EXPECT_EQ(ebs_errorOf([] { delete egr_create(0x2007); }),
            "ert_Error ebs_Object* egr_create( uint32 classIdA ): creation of class 'egr_Pgm' is "
            "disabled or not implemented");
  EXPECT_EQ(ebs_errorOf([] { delete egr_create(0x200B); }),
            "ert_Error ebs_Object* egr_create( uint32 classIdA ): cannot create class of type "
            "number '8203' class is not registred");
  EXPECT_EQ(egr_numberOfClasses(), 11);

  egr_BitmapObj a;
  a = twoPixels(egr_BYTE_GRAY, 3, 4);
  egr_BitmapObj b;
  static_cast<ebs_Object&>(b) = a;
  EXPECT_TRUE(static_cast<const ebs_Object&>(b) == a);
  b.pixel(0, 0, 9);
  EXPECT_FALSE(static_cast<const ebs_Object&>(b) == a);
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object&>(b) = ets_IntRect(); }),
            "ert_Error ebs_Object& egr_BitmapObj::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'ets_IntRect&' into 'egr_BitmapObj&'");
}


// The set pixels of an 8-bit bitmap as "x,y" strings, row by row.
std::vector<std::string> setPixels(const egr_Bitmap& bitmapA) {
  std::vector<std::string> result;
  for (int32 y = 0; y < bitmapA.height(); ++y) {
    for (int32 x = 0; x < bitmapA.width(); ++x) {
      if (bitmapA.pixel(x, y) != 0) result.push_back(std::to_string(x) + "," + std::to_string(y));
    }
  }
  return result;
}

egr_Bitmap grayCanvas(int32 widthA, int32 heightA) {
  egr_Bitmap bitmap;
  bitmap.init(egr_BYTE_GRAY, widthA, heightA, 0);
  return bitmap;
}

TEST_F(BitmapTest, DrawingSetsPixelsLinesAndRectanglesInsideTheClip) {
  egr_Bitmap pixel;
  pixel.init(egr_BYTE_GRAY, 5, 3, 3);
  pixel.drawPixel(1, 2, 0x1234);
  EXPECT_EQ(pixel.arrPtr()[17], 0x34);
  pixel.drawPixel(5, 0, 1);  // outside: nothing
  EXPECT_THAT(setPixels(pixel), ElementsAre("1,2"));

  egr_Bitmap line = grayCanvas(20, 20);
  line.drawLine(0, 0, 3, 1, 9);
  EXPECT_THAT(setPixels(line), ElementsAre("0,0", "1,0", "2,1", "3,1"));
  line = grayCanvas(20, 20);
  line.drawLine(3, 0, 0, 3, 9);
  EXPECT_THAT(setPixels(line), ElementsAre("3,0", "2,1", "1,2", "0,3"));
  line = grayCanvas(20, 20);
  line.drawLine(-4, 5, 30, 5, 9);  // horizontal, cut to the bitmap
  EXPECT_EQ(setPixels(line).size(), 20u);
  line = grayCanvas(20, 20);
  line.clipRect(-100, -100, 1000, 1000);  // a clip beyond the pixels stays inside them
  line.drawLine(-50, -50, 50, 50, 9);
  line.drawLine(-50, 69, 69, -50, 9);
  EXPECT_EQ(setPixels(line).size(), 40u);

  egr_Bitmap rect = grayCanvas(20, 20);
  rect.drawRect(-5, 2, 10, 3, 7);
  EXPECT_THAT(setPixels(rect), ElementsAre("0,2", "1,2", "2,2", "3,2", "4,2", "4,3", "0,4", "1,4",
                                           "2,4", "3,4", "4,4"));
  rect = grayCanvas(20, 20);
  rect.fillRect(2, 2, 0, 5, 7);
  rect.drawRect(2, 2, 0, 5, 7);
  rect.drawOval(2, 2, 5, 0, 7);
  rect.fillOval(2, 2, 5, 0, 7);
  EXPECT_TRUE(setPixels(rect).empty());
  rect.fillRect(18, 18, 5, 5, 7);
  EXPECT_THAT(setPixels(rect), ElementsAre("18,18", "19,18", "18,19", "19,19"));

  // Deeper pixels take the low bits of the colour.
  egr_Bitmap wide;
  wide.init(egr_SHORT_565_RGB, 3, 1, 2);
  wide.drawLine(0, 0, 2, 0, 0x1F800);
  EXPECT_EQ(wide.pixel(2, 0), 0xFFFFF800u);
  wide.init(egr_LONG_ARGB, 3, 1, 2);
  wide.fillRect(0, 0, 3, 1, 0x80112233);
  EXPECT_EQ(wide.pixel(1, 0), 0x80112233u);
}

TEST_F(BitmapTest, OvalsFollowTheRoundedInsets) {
  egr_Bitmap oval = grayCanvas(10, 10);
  oval.drawOval(0, 0, 10, 10, 1);
  const char* rows[] = {"...####...", "..#....#..", ".#......#.", "#........#", "#........#"};
  for (int32 k = 0; k < 5; ++k) {
    for (int32 x = 0; x < 10; ++x) {
      uint32 expected = rows[k][x] == '#' ? 1 : 0;
      EXPECT_EQ(oval.pixel(x, k), expected) << x << "," << k;
      EXPECT_EQ(oval.pixel(x, 9 - k), expected) << x << "," << 9 - k;
    }
  }
  egr_Bitmap filled = grayCanvas(10, 10);
  filled.fillOval(0, 0, 10, 10, 1);
  const int32 spans[] = {3, 2, 1, 0, 0};  // first filled column of rows 0 to 4
  for (int32 k = 0; k < 5; ++k) {
    for (int32 x = 0; x < 10; ++x) {
      uint32 expected = x >= spans[k] && x <= 9 - spans[k] ? 1 : 0;
      EXPECT_EQ(filled.pixel(x, k), expected) << x << "," << k;
      EXPECT_EQ(filled.pixel(x, 9 - k), expected) << x << "," << 9 - k;
    }
  }
}

std::string drawWarningsG;
void collectDrawWarning(const char* textA) { drawWarningsG += textA; }

TEST_F(BitmapTest, MoveShiftsBlocksAndMasksOnlyWarn) {
  egr_Bitmap block = grayCanvas(4, 4);
  for (int32 y = 0; y < 4; ++y) {
    for (int32 x = 0; x < 4; ++x) block.pixel(x, y, static_cast<uint32>(10 * y + x));
  }
  egr_Bitmap moved = block;
  moved.move(0, 0, 4, 4, 2, 0);
  for (int32 y = 0; y < 4; ++y) {
    EXPECT_EQ(moved.pixel(0, y), block.pixel(0, y));
    EXPECT_EQ(moved.pixel(1, y), block.pixel(1, y));
    EXPECT_EQ(moved.pixel(2, y), block.pixel(0, y));
    EXPECT_EQ(moved.pixel(3, y), block.pixel(1, y));
  }
  moved = block;
  moved.move(-3, -3, 10, 10, 0, 1);  // downwards: rows copied from the bottom up
  for (int32 x = 0; x < 4; ++x) {
    EXPECT_EQ(moved.pixel(x, 0), block.pixel(x, 0));
    for (int32 y = 1; y < 4; ++y) EXPECT_EQ(moved.pixel(x, y), block.pixel(x, y - 1));
  }
  moved = block;
  moved.move(1, 1, 2, 2, -1, -1);
  EXPECT_EQ(moved.pixel(0, 0), block.pixel(1, 1));
  EXPECT_EQ(moved.pixel(1, 1), block.pixel(2, 2));
  EXPECT_EQ(moved.pixel(2, 2), block.pixel(2, 2));

  ert_WarningFPtr previous = ert_setWarningHandler(&collectDrawWarning);
  drawWarningsG.clear();
  egr_Bitmap mask;
  mask.init(egr_BIT_MASK, 8, 2, 0);
  mask.drawLine(0, 0, 7, 1, 1);
  mask.fillOval(0, 0, 8, 2, 1);
  mask.move(0, 0, 8, 2, 1, 0);
  EXPECT_EQ(mask.arrPtr()[0] | mask.arrPtr()[1], 0);
  EXPECT_EQ(drawWarningsG,
            "void egr_Bitmap::drawLine( int32 x1A, int32 y1A, int32 x2A, int32 y2A, uint32 fillA ): "
            "drawing on 1 bit bitmaps not supported"
            "void egr_Bitmap::fillOval( int32 xMinA, int32 yMinA, int32 widthA, int32 heightA, "
            "uint32 fillA ): drawing on 1 bit bitmaps not supported"
            "void egr_Bitmap::move( int32 xMinA, int32 yMinA, int32 widthA, int32 heightA, "
            "int32 deltaXA, int32 deltaYA ): moving on 1 bit bitmaps not supported");
  ert_setWarningHandler(previous);
}

// A bitmap of the type whose pixels are valueA(x, y).
template <typename F>
egr_Bitmap filledBitmap(egr_PixelType typeA, int32 widthA, int32 heightA, F valueA) {
  egr_Bitmap bitmap;
  bitmap.init(typeA, widthA, heightA, 2);
  for (int32 y = 0; y < heightA; ++y) {
    for (int32 x = 0; x < widthA; ++x) bitmap.pixel(x, y, valueA(x, y));
  }
  return bitmap;
}

TEST_F(BitmapTest, BlitInterpolatesBetweenTheSourcePixels) {
  egr_Bitmap gray = filledBitmap(egr_BYTE_GRAY, 2, 2, [](int32 x, int32 y) {
    static const uint32 v[2][2] = {{10, 20}, {30, 41}};
    return v[y][x];
  });
  egr_Bitmap target = grayCanvas(3, 3);
  target.blit(0, 0, 3, 3, gray, 0, 0, 2, 2);
  EXPECT_EQ(target.pixel(0, 0), 10u);
  EXPECT_EQ(target.pixel(2, 0), 20u);
  EXPECT_EQ(target.pixel(0, 2), 30u);
  EXPECT_EQ(target.pixel(2, 2), 41u);
  EXPECT_EQ(target.pixel(1, 1), (10u + 20u + 30u + 41u) / 4);  // 25.25 truncated
  EXPECT_EQ(target.pixel(1, 0), 15u);

  auto colour = [](int32 x, int32 y) {
    return static_cast<uint32>(((7 * x + 3 * y) << 16) | ((11 * x * y + 1) << 8) | (5 * y + x));
  };
  egr_Bitmap rgb = filledBitmap(egr_LONG_RGB, 4, 4, colour);
  egr_Bitmap small;
  small.init(egr_LONG_RGB, 2, 2, 2);
  small.blit(0, 0, 2, 2, rgb, 0, 0, 4, 4);
  uint32 expected = 0;
  for (int32 c = 0; c < 3; ++c) {
    auto ch = [&](int32 x, int32 y) { return (colour(x, y) >> (8 * c)) & 255; };
    uint32 top = (ch(1, 1) + ch(2, 1)) / 2, bottom = (ch(1, 2) + ch(2, 2)) / 2;
    expected |= ((top + bottom) / 2) << (8 * c);
  }
  EXPECT_EQ(small.pixel(1, 1), expected);
  EXPECT_EQ(small.pixel(0, 0), colour(0, 0));

  // A one-column source stays inside its rectangle; 555 targets of another
  // size receive nothing; gray cannot become ARGB.
  egr_Bitmap column = filledBitmap(egr_LONG_RGB, 3, 2, [](int32 x, int32 y) {
    return x == 1 ? 0x102030u * static_cast<uint32>(y + 1) : 0xFFFFFFu;
  });
  small.blit(0, 0, 2, 2, column, 1, 0, 1, 2);
  EXPECT_EQ(small.pixel(0, 0), 0x102030u);
  egr_Bitmap low;
  low.init(egr_SHORT_555_RGB, 2, 2, 2);
  low.blit(0, 0, 2, 2, filledBitmap(egr_SHORT_555_RGB, 4, 4, [](int32, int32) { return 0x7FFFu; }),
           0, 0, 4, 4);
  EXPECT_EQ(low.pixel(1, 1), 0u);
  egr_Bitmap argb;
  argb.init(egr_LONG_ARGB, 2, 2, 2);
  EXPECT_THROW(argb.blit(0, 0, 2, 2, gray, 0, 0, 1, 1), ert_Error);
}

TEST_F(BitmapTest, FastblitTakesTheNearestPixelAndConvertsIt) {
  egr_Bitmap two = filledBitmap(egr_BYTE_GRAY, 2, 1, [](int32 x, int32) { return 100u + x; });
  egr_Bitmap four = grayCanvas(4, 1);
  four.fastblit(0, 0, 4, 1, two, 0, 0, 2, 1);
  EXPECT_THAT(setPixels(four).size(), 4u);
  EXPECT_EQ(four.pixel(0, 0), 100u);
  EXPECT_EQ(four.pixel(1, 0), 100u);
  EXPECT_EQ(four.pixel(2, 0), 101u);
  EXPECT_EQ(four.pixel(3, 0), 101u);

  egr_Bitmap argb;
  argb.init(egr_LONG_ARGB, 2, 1, 2);
  argb.fastblit(0, 0, 2, 1, two, 0, 0, 1, 1);
  EXPECT_EQ(argb.pixel(1, 0), 0xFF646464u);
  egr_Bitmap mask;
  mask.init(egr_BIT_MASK, 2, 1, 0);
  mask.pixel(1, 0, 1);
  argb.fastblit(0, 0, 2, 1, mask, 0, 0, 2, 1);
  EXPECT_EQ(argb.pixel(0, 0), 0u);
  EXPECT_EQ(argb.pixel(1, 0), 0xFF000000u);
  egr_Bitmap short565;
  short565.init(egr_SHORT_565_RGB, 1, 1, 2);
  short565.fastblit(0, 0, 1, 1, two, 1, 0, 1, 1);  // other type: converted
  EXPECT_EQ(short565.pixel(0, 0) & 0xFFFF, (12u << 11) | (25u << 5) | 12u);

  // Equal sizes copy rows at any target position; failed conversions write
  // nothing.
  egr_Bitmap target = grayCanvas(4, 1);
  target.fastblit(2, 0, 2, 1, two, 0, 0, 2, 1);
  EXPECT_EQ(target.pixel(2, 0), 100u);
  EXPECT_EQ(target.pixel(3, 0), 101u);
  egr_Bitmap rgb;
  rgb.init(egr_LONG_RGB, 2, 1, 2);
  try {
    four.fastblit(0, 0, 4, 1, rgb, 0, 0, 2, 1);
    ADD_FAILURE();
  } catch (const ert_Error& error) {
    EXPECT_THAT(error.msg(), HasSubstr("Cannot convert from egr_LONG_RGB to egr_BYTE_GRAY"));
  }
  EXPECT_EQ(four.pixel(0, 0), 100u);
}

TEST_F(BitmapTest, BlitsFromItselfAndFromOutsideStayInsideBothBitmaps) {
  auto pattern = [](int32 x, int32 y) { return static_cast<uint32>(16 * y + x); };
  egr_Bitmap self = filledBitmap(egr_BYTE_GRAY, 6, 6, pattern);
  egr_Bitmap other = self;
  egr_Bitmap copy = self;
  self.blit(1, 1, 5, 5, self, 0, 0, 6, 6);
  other.blit(1, 1, 5, 5, copy, 0, 0, 6, 6);
  EXPECT_TRUE(self == other);
  self = copy;
  other = copy;
  self.fastblit(1, 0, 5, 6, self, 0, 0, 4, 6);
  other.fastblit(1, 0, 5, 6, copy, 0, 0, 4, 6);
  EXPECT_TRUE(self == other);
  EXPECT_EQ(self.pixel(5, 0), copy.pixel(3, 0));

  // Negative origins and oversized rectangles read and write only inside.
  egr_Bitmap target = filledBitmap(egr_BYTE_GRAY, 4, 4, pattern);
  egr_Bitmap source = filledBitmap(egr_BYTE_GRAY, 4, 4, pattern);
  target.fastblit(-2, -2, 4, 4, source, -1, -1, 4, 4);  // direct copy, shifted by one
  EXPECT_EQ(target.pixel(0, 0), source.pixel(1, 1));
  EXPECT_EQ(target.pixel(1, 1), source.pixel(2, 2));
  EXPECT_EQ(target.pixel(2, 2), pattern(2, 2));
  target.blit(-3, -1, 9, 9, source, -2, -5, 7, 20);
  target.fastblit(-3, -1, 9, 9, source, -2, -5, 7, 20);
  egr_Bitmap rgb;
  rgb.init(egr_LONG_RGB, 3, 3, 2);
  rgb.blit(-1, -1, 5, 5, rgb, -4, 1, 8, 8);
  SUCCEED();
}

}  // namespace
