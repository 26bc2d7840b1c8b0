// Integral tables, patches, opinions, patch sizes, pose specifications and
// the coordinate helpers of the gray cascade module.
#include "vision/zendrik_legacy/vlf/Patch.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/Opinion.h"
#include "vision/zendrik_legacy/vlf/PatchSize.h"
#include "vision/zendrik_legacy/vlf/Specs.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

class PatchTest : public testing::Test {
 protected:
  // vlf_init runs once for the whole suite, before its first test, rather than before each test.
  static void SetUpTestSuite() { vlf_init(); }
};

// Copies the table into unsigned values, so gmock matchers can compare it and entries whose sums
// wrapped past the int32 range read as the uint32 values the tables hold.
std::vector<uint32> table(const ebs_IntArr& arrA) {
  std::vector<uint32> values;
  for (int32 i = 0; i < arrA.size(); ++i) values.push_back(static_cast<uint32>(arrA[i]));
  return values;
}

// Appends valueA's bytes in host byte order and at T's width; the binary record below is built
// this way, field by field.
template <class T>
void appendRaw(std::string& bytesA, T valueA) {
  bytesA.append(reinterpret_cast<const char*>(&valueA), sizeof(valueA));
}

TEST_F(PatchTest, TablesHoldRunningSumsWithWrapAround) {
  // A 1 x 1 image of 200: the tables get a zero top row and left column, so they hold (1 + 1) x (1
  // + 1) entries, and only the last one carries the sum 200 and the square 200 * 200 = 40000.
  eim_ByteImage one(1, 1, false);
  one.init(200);
  ebs_IntArr integral;
  ebs_IntArr squared;
  vlf_Patch patch;
  patch.create(one, integral, squared);
  EXPECT_THAT(table(integral), ElementsAre(0u, 0u, 0u, 200u));
  EXPECT_THAT(table(squared), ElementsAre(0u, 0u, 0u, 40000u));
  eim_IntImage satSums;
  eim_IntImage satSquares;
  // The sat images use the same layout, one entry wider and higher than the image: width 2, with
  // the total at entry 3.
  vlf_createSatImages(one, satSums, satSquares);
  EXPECT_EQ(satSums.width(), 2);
  EXPECT_EQ(satSums.pixels()[3], 200);
  EXPECT_EQ(satSquares.pixels()[3], 40000);

  // 3 x 2 pixels from rows 5 bytes apart: the sums by hand.
  const uint8 source[] = {1, 2, 3, 99, 99, 4, 5, 6, 99, 99};
  uint32 sums[12];
  uint32 squares[12];
  // Row stride 5, width 3, height 2: the 99s past each row's third byte are never read. The 4 x 3
  // table starts with a zero row; entry 7 is 1 + 2 + 3 = 6 and entry 11 is 6 + 4 + 5 + 6 = 21,
  // while the squares give 1 + 4 + 9 = 14 and 14 + 16 + 25 + 36 = 91.
  vlf_createIntegralPatch(source, 5, 3, 2, sums, squares);
  EXPECT_THAT(sums, ElementsAre(0u, 0u, 0u, 0u, 0u, 1u, 3u, 6u, 0u, 5u, 12u, 21u));
  EXPECT_THAT(squares, ElementsAre(0u, 0u, 0u, 0u, 0u, 1u, 5u, 14u, 0u, 17u, 46u, 91u));

  // 256 x 260 pixels of 255: the squared table wraps modulo 2^32, and a
  // window's difference stays exact.
  std::vector<uint8> white(256 * 260, 255);
  // 256 * 260 * 255 * 255 = 4,328,064,000 exceeds 2^32, so the last entry of the 257 x 261 squared
  // table holds the total modulo 2^32, and total is cut to uint32 here to match.
  patch.create(white.data(), 256, 260, integral, squared);
  uint64 total = 256ull * 260ull * 255ull * 255ull;
  EXPECT_EQ(static_cast<uint32>(squared[257 * 261 - 1]), static_cast<uint32>(total));
  // A 10 x 10 window at the table corner: its four-corner difference, taken modulo 2^32, gives the
  // exact 100 * 65025 = 6,502,500 because the true window sum fits in 32 bits.
  EXPECT_EQ(vlf_rectSum(reinterpret_cast<const uint32*>(squared.arrPtr()), 257, 10, 10),
            100u * 255u * 255u);
}

TEST_F(PatchTest, MovesStayInsideTheImage) {
  std::vector<uint8> pixels(6 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8>(i);
  ebs_IntArr integral;
  ebs_IntArr squared;
  vlf_Patch image;
  image.create(pixels.data(), 6, 4, integral, squared);
  // The arguments are width, height, img width, img height and int width, in the order the record
  // test prints them; int width 7 is the image width plus one.
  vlf_Patch patch(2, 2, 6, 4, 7);
  patch = image;  // the same storage
  vlf_Patch window(2, 2, 6, 4, 7);
  // The window reads the image's pixels and tables through these pointers, starting from position
  // (0, 0).
  window.pointers(image.pixelPtr(), image.intPtr(), image.sqrPtr());
  EXPECT_EQ(window.slack(), 0);
  // move is relative: (0, 0) + (4, 2) puts the window's last column and row on the image's last
  // ones. The pixel pointer advances by img width per row (2 * 6 + 4 = 16), the table pointers by
  // int width (2 * 7 + 4 = 18).
  EXPECT_TRUE(window.move(4, 2));  // x + width = img width, y + height = img height
  EXPECT_EQ(*window.pixelPtr(), 16);
  EXPECT_EQ(window.intPtr() - image.intPtr(), 2 * 7 + 4);
  const uint32* before = window.intPtr();
  // Each refused move, including the one to x = -1, leaves the position and the pointers where
  // they were.
  EXPECT_FALSE(window.move(1, 0));
  EXPECT_FALSE(window.move(0, 1));
  EXPECT_FALSE(window.move(-5, 0));
  EXPECT_EQ(window.x(), 4);
  EXPECT_EQ(window.intPtr(), before);
  EXPECT_FALSE(window.moveRight());
  // Back to (3, 1), one column short of the right edge: slack reads 1 there and moveRight
  // succeeds, where at x 4 it failed.
  EXPECT_TRUE(window.move(-1, -1));
  EXPECT_EQ(window.slack(), 1);
  // One step right to (4, 1): pixel 1 * 6 + 4 = 10 and squared-table entry 1 * 7 + 4 = 11.
  EXPECT_TRUE(window.moveRight());
  EXPECT_EQ(window.x(), 4);
  EXPECT_EQ(*window.pixelPtr(), 10);
  EXPECT_EQ(window.sqrPtr() - image.sqrPtr(), 1 * 7 + 4);
}

TEST_F(PatchTest, InverseDeviation) {
  const uint8 pixels[] = {0, 2, 7, 7};
  ebs_IntArr integral;
  ebs_IntArr squared;
  vlf_Patch image;
  image.create(pixels, 4, 1, integral, squared);
  vlf_Patch pair(2, 1, 4, 1, 5);
  pair.pointers(image.pixelPtr(), image.intPtr(), image.sqrPtr());
  // Window 0, 2: n = 2, sum 2, squared sum 4, so n / sqrt(n * sq - sum^2) = 2 / 2 = 1, the inverse
  // of the standard deviation 1.
  EXPECT_FLOAT_EQ(pair.explicitInvDev(), 2.0f / std::sqrt(2.0f * 4.0f - 4.0f));
  ASSERT_TRUE(pair.move(2, 0));
  // Window 7, 7: n * sq - sum^2 = 2 * 98 - 196 = 0, and the result is 0 rather than a division by
  // zero.
  EXPECT_EQ(pair.explicitInvDev(), 0.0f);  // a uniform window
}

TEST_F(PatchTest, PatchWithoutTablesIsRefused) {
  // Built from sizes alone, the patch has no table pointers, so each of the three calls that would
  // read them raises.
  vlf_Patch patch(2, 2, 10, 10, 11);
  EXPECT_THAT(ebs_errorOf([&] { patch.move(1, 0); }), HasSubstr("has no integral tables"));
  EXPECT_THAT(ebs_errorOf([&] { patch.moveRight(); }), HasSubstr("has no integral tables"));
  EXPECT_THAT(ebs_errorOf([&] { patch.explicitInvDev(); }), HasSubstr("has no integral tables"));

  // A patch read from a stream has no tables either.
  uint8 pixel = 1;
  ebs_IntArr integral;
  ebs_IntArr squared;
  vlf_Patch image;
  image.create(&pixel, 1, 1, integral, squared);
  // The record holds only sizes, position and stride, so the patch read back has no tables.
  ebs_ObjectPtr back = ebs_expectRoundTrip(image);
  EXPECT_FALSE(static_cast<vlf_Patch&>(*back).hasTables());
}

TEST_F(PatchTest, PatchRecord) {
  vlf_Patch patch(24, 20, 640, 480, 641);
  EXPECT_EQ(ebs_recordOf(patch, esm_IO_ASCII),
            "vlf_Patch 1.00\nwidth =     24\nheight =    20\nimg width = 640\n"
            "img height = 480\nint width = 641\nx =         0\ny =         0\n"
            "stride =    1\n");
  // A six-byte prefix, then nine int32 values appended in host byte order; reading them must land
  // 480, 3 and 4 in img height, x and y.
  std::string bytes("\0\3\x02\x50\x42\0", 6);
  for (int32 value : {100, 24, 20, 640, 480, 641, 3, 4, 1}) appendRaw(bytes, value);
  vlf_Patch back;
  ebs_readRecord(back, bytes, esm_IO_BINARY);
  EXPECT_EQ(back.imgHeight(), 480);
  EXPECT_EQ(back.x(), 3);
  EXPECT_EQ(back.y(), 4);
  ebs_expectRoundTrip(back);
  // Assigning another class through the ebs_Object assignment raises, and the message names both
  // classes.
  EXPECT_THAT(ebs_errorOf([&] { back = vlf_Opinion(); }),
              HasSubstr("vlf_Patch::operator=( const ebs_Object& objectA ) : cannot convert "
                        "class 'vlf_Opinion&' into 'vlf_Patch&'"));
}

TEST_F(PatchTest, GlobalConfidence) {
  vlf_Opinion opinion;
  EXPECT_EQ(opinion.globalConfidence(), 0.5);
  opinion.statusE = -1;
  opinion.stageE = 3;
  // A rejection at stage 3 with zero confidence ranks at 3.5.
  EXPECT_EQ(opinion.globalConfidence(), 3.5);
  opinion.confidenceE = 1000.0f;  // 3.5 + 0.5 tanh(0.5)
  // A large positive or negative confidence moves the rank by 0.5 * tanh(0.5) either way from 3.5,
  // so it stays between stages 3 and 4.
  EXPECT_NEAR(opinion.globalConfidence(), 3.5 + 0.5 * std::tanh(0.5), 1e-7);
  opinion.confidenceE = -1000.0f;
  EXPECT_NEAR(opinion.globalConfidence(), 3.5 - 0.5 * std::tanh(0.5), 1e-7);
  opinion.statusE = 1;  // an early acceptance ranks by stages
  opinion.stagesE = 10;
  opinion.confidenceE = 30000.0f;
  // An acceptance after 10 stages ranks just below 11, even with a confidence of 30000.
  EXPECT_GT(opinion.globalConfidence(), 10.999);
  EXPECT_LT(opinion.globalConfidence(), 11.0);
}

TEST_F(PatchTest, OpinionAndPatchSizeRecords) {
  vlf_Opinion opinion;
  opinion.activityE = 1.5f;
  opinion.stageE = 3;
  // 4,000,000,000 exceeds the int32 range; the record prints it unsigned, and the round trip keeps
  // it.
  opinion.stagesE = 4000000000u;
  opinion.statusE = -1;
  opinion.confidenceE = 0.25f;
  opinion.hitE = 2;
  EXPECT_EQ(ebs_recordOf(opinion, esm_IO_ASCII),
            "vlf_Opinion 1.00\nactivity =   1.5\nstage =      3\nstages =     4000000000\n"
            "status =     -1\nconfidence = 0.25\nhit = 2\n");
  ebs_expectRoundTrip(opinion);

  vlf_PatchSize size(24, 20);
  EXPECT_EQ(ebs_recordOf(size, esm_IO_ASCII),
            "vlf_PatchSize 1.00\nwidth =           24\nheight =          20\n");
  ebs_expectRoundTrip(size);
  vlf_PatchSize shortForm;
  // The short form gives width and height in parentheses, here both 24.
  ebs_readText(shortForm, " (24,24)");
  EXPECT_EQ(shortForm.widthE, 24);
  EXPECT_EQ(shortForm.heightE, 24);
}

TEST_F(PatchTest, SpecsAngles) {
  vlf_Specs specs;
  specs.rollE = 170.0f;
  specs.rotate(20.0f);
  // 170 + 20 = 190 wraps to -170, and turning back restores 170.
  EXPECT_EQ(specs.rollE, -170.0f);
  specs.rotate(-20.0f);
  EXPECT_EQ(specs.rollE, 170.0f);
  struct {
    float roll;
    float mirrored;
  } const cases[] = {{30.0f, 150.0f}, {-30.0f, -150.0f}, {0.0f, -180.0f}};
  for (const auto& c : cases) {
    specs.rollE = c.roll;
    specs.panE = 10.0f;
    // mirrorY maps roll 30 to 150, -30 to -150 and 0 to -180 rather than 180, and it negates pan.
    specs.mirrorY();
    EXPECT_EQ(specs.rollE, c.mirrored) << c.roll;
    EXPECT_EQ(specs.panE, -10.0f);
  }
  specs.rollE = 30.0f;
  specs.mirror(0.0f);
  EXPECT_EQ(specs.rollE, -30.0f);
  // An angle other than 0 or 90 raises and leaves roll as it was.
  EXPECT_THAT(ebs_errorOf([&] { specs.mirror(45.0f); }),
              "ert_Error void vlf_Specs::mirror( float angleA ):\nonly angle values 0, 90 are "
              "allowed");
  EXPECT_EQ(specs.rollE, -30.0f);

  specs.rollE = 0.0f;
  specs.rollDevE = 15.0f;
  EXPECT_EQ(specs.rollOverlap(-10.0f, 30.0f), 25.0f);
  specs.rollE = 170.0f;
  specs.rollDevE = 20.0f;
  specs.panE = 0.0f;
  EXPECT_LT(specs.rollOverlap(-175.0f, 10.0f), 0.0f);  // no wrap at the seam
  // 185 lies within 170 ± 20 as a plain number, while -175, the same direction on the other side
  // of the ±180 seam, falls outside.
  EXPECT_TRUE(specs.inside(0.0f, 0.0f, 185.0f, 0.0f));
  EXPECT_FALSE(specs.inside(0.0f, 0.0f, -175.0f, 0.0f));

  // Angles far outside a turn (or infinite) from a file end the turn loops.
  specs.rollE = 3.0e30f;
  // For 3e30, rotate still ends within ±180; an infinite roll becomes NaN instead of keeping the
  // loop busy.
  specs.rotate(0.0f);
  EXPECT_LE(std::fabs(specs.rollE), 180.0f);
  specs.rollE = INFINITY;
  specs.rotate(0.0f);
  EXPECT_TRUE(std::isnan(specs.rollE));
}

TEST_F(PatchTest, AnglesWrapIntoOneTurnWithoutLooping) {
  // Far-off and infinite angles come from records and merged clusters: they
  // must not keep the turn loops busy.
  const struct {
    float inE, outE;
  } cases[] = {{190.0f, -170.0f}, {540.0f, 180.0f},  {-540.0f, -180.0f},
               {720.5f, 0.5f},    {-181.0f, 179.0f}, {3.6e8f, 0.0f}};
  // Odd half turns keep their sign, 540 giving 180 and -540 giving -180; 3.6e8 is exactly one
  // million turns and comes out 0.
  for (const auto& c : cases) EXPECT_EQ(vlf_normalizedAngle(c.inE), c.outE) << c.inE;
  // For 1e30 only the range is checked, not an exact value.
  const float far = vlf_normalizedAngle(1e30f);
  EXPECT_TRUE(far >= -180.0f && far <= 180.0f) << far;
  EXPECT_TRUE(std::isnan(vlf_normalizedAngle(INFINITY)));
}

TEST_F(PatchTest, SpecsRecord) {
  vlf_Specs specs;
  specs.panE = 30.0f;
  specs.rollE = -90.0f;
  specs.transDevE = 1.5f;
  specs.refDistanceE.valueE = 40.0f;
  // The round trip keeps ref distance, which a 1.00 record does not carry.
  ebs_ObjectPtr back = ebs_expectRoundTrip(specs);
  EXPECT_EQ(static_cast<vlf_Specs&>(*back).refDistanceE.valueE, 40.0f);

  const std::string v100 =
      "vlf_Specs 1.00\ntilt =      1\npan =       2\nroll =      3\ntilt dev =  4\n"
      "pan dev =   5\nroll dev =  6\ntrans dev = 7\nscale dev = 8\n";
  vlf_Specs old;
  old.refDistanceE.valueE = 9.0f;
  // The 1.00 record lacks ref distance, so reading it keeps the 9 set before.
  ebs_readText(old, v100);
  EXPECT_EQ(old.tiltE, 1.0f);
  EXPECT_EQ(old.scaleDevE, 8.0f);
  EXPECT_EQ(old.refDistanceE.valueE, 9.0f);
  std::string v102 = v100;
  v102.replace(v102.find("1.00"), 4, "1.02");
  // Only the version changes, to 1.02, and the reader refuses it as newer.
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(old, v102); }), HasSubstr("is newer than"));
}

TEST_F(PatchTest, CoordinateHelpers) {
  uint8 a = 2;
  uint8 b = 5;
  vlf_rotateRight(a, b, 3, 24);  // (24 - (5 + 3), 2)
  EXPECT_EQ(a, 16);
  EXPECT_EQ(b, 2);
  vlf_rotateLeft(a, b, 3, 24);  // (2, 24 - (16 + 3))
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 5);
  // x becomes 24 - (2 + 4) = 18.
  vlf_mirrorX(a, 4, 24);
  EXPECT_EQ(a, 18);
  vlf_mirrorY(a, 30, 24);  // 8-bit wrap
  // 24 - (18 + 30) = -24, which the uint8 holds as 232.
  EXPECT_EQ(a, static_cast<uint8>(24 - 48));
}

TEST_F(PatchTest, RegistryCreatesTheRecords) {
  for (uint32 id : {0x425002u, 0x425003u, 0x425005u, 0x42500Cu}) {
    ebs_ObjectPtr object;
    // After adopt the counter reads 1: the pointer holds the object's single reference.
    object.adopt(vlf_create(id));
    EXPECT_EQ(object->pid().id(), id);
    EXPECT_EQ(object->refCounter(), 1);
  }
  // Registered but disabled classes raise and name the class; an id with no class behind it raises
  // a different message.
  EXPECT_EQ(ebs_errorOf([] { vlf_create(0x425006); }),
            "ert_Error ebs_Object* vlf_create( uint32 classIdA ): creation of class "
            "'vlf_CompactRectData' is disabled or not implemented");
  EXPECT_THAT(ebs_errorOf([] { vlf_create(0x425001); }), HasSubstr("'vlf_Feature' is disabled"));
  EXPECT_THAT(ebs_errorOf([] { vlf_create(0x425021); }), HasSubstr("'vlf_Tracer' is disabled"));
  EXPECT_EQ(ebs_errorOf([] { vlf_create(0x425024); }),
            "ert_Error ebs_Object* vlf_create( uint32 classIdA ): cannot create class of type "
            "number '4345892' class is not registred");
}

}  // namespace
