// Boosted two-rectangle sets and centipedes.
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/erf/ClassRegistry.h"
#include "vision/zendrik_legacy/erf/DbfSet.h"
#include "vision/zendrik_legacy/erf/TestFeatures.h"

namespace dbf_set_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class ErfDbfSetTest : public testing::Test {
 protected:
  // erf_init runs once for the whole suite, before its first test, rather than before each test.
  static void SetUpTestSuite() { erf_init(); }
};

// Rectangles (0, 0, 2, 1) against (4, 4, 5, 5) on a 10 x 10 patch; the
// second maps onto itself in every orientation.
erf_DbfSet cornerFeature() { return erf_testPair(10, 10, {0, 0, 2, 1, 4, 4, 5, 5}); }

// 255 in the pixels the rectangle (x0, y0, x1, y1) covers, 254 at (5, 5),
// 100 elsewhere: only a side A that covers exactly the bright pixels beats
// side B (means 254 against 253).
eim_IntImage brightIn(int32 x0A, int32 y0A, int32 x1A, int32 y1A) {
  // The test image is 12 x 12, larger than the 10 x 10 patch, so windows can be moved; a pixel
  // counts as inside the rectangle when x0 < x <= x1 and y0 < y <= y1, the pixels its corner sums
  // cover.
  return erf_testIntegral(erf_testImage(12, 12, [=](int32 x, int32 y) -> uint8 {
    // Truncation gives a mean of 255 as 254 (255 * 0xFFFFFF >> 24) and 254 as 253, so side A wins
    // only if all of its pixels are 255; partial cover pulls its mean far below 253.
    if (x0A < x && x <= x1A && y0A < y && y <= y1A) return 255;
    return x == 5 && y == 5 ? 254 : 100;
  }));
}

// In the table, code 1 maps corner x to 9 - x, code 2 maps y to 9 - y, and code 4 swaps x and y
// after any flips; code 9 is expected to act as code 1.
TEST_F(ErfDbfSetTest, Orientations) {
  const struct {
    uint32 mirror;
    int32 rect[4];
  } cases[] = {{0, {0, 0, 2, 1}}, {1, {7, 0, 9, 1}}, {2, {0, 8, 2, 9}}, {3, {7, 8, 9, 9}},
               {4, {0, 0, 1, 2}}, {5, {0, 7, 1, 9}}, {6, {8, 0, 9, 2}}, {7, {8, 7, 9, 9}},
               {9, {7, 0, 9, 1}}};
  // Each case lights exactly where side A lands under that orientation, so the mirrored activity
  // is always +1.
  for (const auto& c : cases) {
    // A fresh set per case keeps the previous case's orientation out of the cached geometry.
    erf_DbfSet set = cornerFeature();
    eim_IntImage image = brightIn(c.rect[0], c.rect[1], c.rect[2], c.rect[3]);
    EXPECT_EQ(set.activity(image, 0, 0, 1.0f, c.mirror), 1.0f) << c.mirror;
    // A new object is used because set now caches the mirrored geometry for this width and scale,
    // and the plain form would reuse it; unturned, only code 0 lights side A.
    EXPECT_EQ(cornerFeature().activity(image, 0, 0, 1.0f), c.mirror % 8 == 0 ? 1.0f : -1.0f)
        << c.mirror;
  }
}

TEST_F(ErfDbfSetTest, GeometryFollowsItsKey) {
  erf_DbfSet set = cornerFeature();
  eim_IntImage image = brightIn(7, 0, 9, 1);
  // Mirror code 1 stores turned geometry under stride 12 and scale 1.
  EXPECT_EQ(set.activity(image, 0, 0, 1.0f, 1), 1.0f);
  // The plain form keeps whatever geometry width and scale match ...
  EXPECT_EQ(set.activity(image, 0, 0, 1.0f), 1.0f);
  // ... and recomputes it unturned for another scale (1.01 rounds every
  // corner as 1 does).
  EXPECT_EQ(set.activity(image, 0, 0, 1.01f), -1.0f);
  // This stores turned geometry under scale 1.01, which the next plain call then reuses.
  EXPECT_EQ(set.activity(image, 0, 0, 1.01f, 1), 1.0f);
  EXPECT_EQ(set.activity(image, 0, 0, 1.01f), 1.0f);
  // Assignment forgets the geometry.
  erf_DbfSet copy;
  copy = set;
  // The copy starts without geometry, so the plain form builds the unturned one and side A misses
  // the bright pixels.
  EXPECT_EQ(copy.activity(image, 0, 0, 1.01f), -1.0f);
}

// Feature 0 compares 40 with 10 (+), feature 1 compares 10 with 80 (-), feature 2 compares 10 with
// 10 (0); truncated means are 39, 9, 79 and 9, which keep those orders.
TEST_F(ErfDbfSetTest, Votes) {
  // Columns 10, 10, 40, 80 (rows alike): rectangles cover x0 < x <= x1.
  const uint8 columns[] = {10, 10, 40, 80};
  eim_IntImage image =
      erf_testIntegral(erf_testImage(4, 3, [&](int32 x, int32) { return columns[x]; }));
  erf_DbfSet set = erf_testPair(4, 3, {1, 0, 2, 2, 0, 0, 1, 2});  // 40 against 10
  set.add(erf_testInts({0, 0, 1, 2, 2, 0, 3, 2}), 3.0f);           // 10 against 80
  set.add(erf_testInts({0, 0, 1, 1, 0, 1, 1, 2}), 4.0f);           // 10 against 10
  // The raw weights 1, 3 and 4 sum to 8.
  EXPECT_THAT(std::vector<float>(set.ffcArr().arrPtr(), set.ffcArr().arrPtr() + 3),
              ElementsAre(0.125f, 0.375f, 0.5f));
  EXPECT_FLOAT_EQ(set.activity(image, 0, 0, 1.0f), 0.125f - 0.375f);
  // With no features there are no votes; the centipede's inside score 0 / 2 is also 0.
  EXPECT_EQ(erf_DbfSet().activity(image, 0, 0, 1.0f), 0.0f);
  EXPECT_EQ(erf_DbfCentipede().activity(image, 0, 0, 1.0f), 0.0f);

  // A patch-sized image answers the same through the patch form.
  EXPECT_FLOAT_EQ(set.activity(image, 1.0f), 0.125f - 0.375f);

  // Single features of a centipede stay inside their corridor (1, -1).
  erf_DbfCentipede centipede = erf_DbfCentipede().createRawSet(4, 3, 4, 3);
  centipede.add(erf_testInts({1, 0, 2, 2, 0, 0, 1, 2}), 1.0f, 9.0f, -9.0f);
  centipede.add(erf_testInts({0, 0, 1, 2, 2, 0, 3, 2}), 1.0f, 9.0f, -9.0f);
  centipede.add(erf_testInts({0, 0, 1, 1, 0, 1, 1, 2}), 1.0f, 9.0f, -9.0f);
  // A vote of +1 against upper bound 1 scores 0.5 whether it counts as inside (1 / 2) or past the
  // bound (1 - 1 + 0.5).
  EXPECT_EQ(centipede.feature(0).activity(image, 0, 0, 1.0f), 0.5f);
  EXPECT_EQ(centipede.feature(1).activity(image, 0, 0, 1.0f), -0.5f);
  EXPECT_EQ(centipede.feature(2).activity(image, 0, 0, 1.0f), 0.0f);
  EXPECT_EQ(centipede.feature(2).uthArr()[0], 1.0f);
}

// All three raw weights are 1, so each normalised weight is 1/3.
TEST_F(ErfDbfSetTest, CentipedeCorridor) {
  const uint8 columns[] = {10, 10, 40, 80};
  eim_IntImage image =
      erf_testIntegral(erf_testImage(4, 3, [&](int32 x, int32) { return columns[x]; }));
  // Votes +1/3 then -1/3 then 0 with the given bounds.
  const struct {
    // The upper bound of feature 0.
    float upper0;
    // The lower bound of feature 1.
    float lower1;
    float activity;
  } cases[] = {{0.25f, -9.0f, 1.0f / 3 - 0.25f + 0.5f},
               {9.0f, 0.25f, 0.0f - 0.25f - 0.5f},
               {9.0f, -9.0f, 0.0f}};
  // Case 1 leaves after the first vote (1/3 > 0.25). In case 2 the sum falls back to 0 below 0.25
  // after the second vote. In case 3 it stays inside and scores 0 / 2.
  for (const auto& c : cases) {
    erf_DbfCentipede centipede = erf_DbfCentipede().createRawSet(4, 3, 4, 3);
    centipede.add(erf_testInts({1, 0, 2, 2, 0, 0, 1, 2}), 1.0f, c.upper0, -9.0f);
    centipede.add(erf_testInts({0, 0, 1, 2, 2, 0, 3, 2}), 1.0f, 9.0f, c.lower1);
    centipede.add(erf_testInts({0, 0, 1, 1, 0, 1, 1, 2}), 1.0f, 9.0f, -9.0f);
    // The plain, mirror-0 and patch forms must agree.
    EXPECT_FLOAT_EQ(centipede.activity(image, 0, 0, 1.0f), c.activity) << c.upper0;
    EXPECT_FLOAT_EQ(centipede.activity(image, 0, 0, 1.0f, 0), c.activity) << c.upper0;
    EXPECT_FLOAT_EQ(centipede.activity(image, 1.0f), c.activity) << c.upper0;
  }
}

TEST_F(ErfDbfSetTest, RawSetsAndTraining) {
  erf_DbfSet set;
  EXPECT_EQ(ebs_errorOf([&] { set.add(erf_testInts({0, 0, 1, 1, 1, 0, 2, 1}), 1.0f); }),
            "ert_Error void erf_DbfSet::add( const ebs_ObjectArr& featureA, float ffcA ):\nPatch "
            "size not specified");
  // A 3 x 2 patch has corner x in 0 .. 2 and y in 0 .. 1, so only h = 1 fits; w = 1 gives x = 0
  // and 1, and w = 2 gives x = 0: three rectangles, 12 ints.
  erf_DbfSet raw = set.createRawSet(3, 2, 1, 1);
  EXPECT_THAT(std::vector<int32>(raw.rctArr().arrPtr(), raw.rctArr().arrPtr() + raw.rctArr().size()),
              ElementsAre(0, 0, 1, 1, 1, 0, 2, 1, 0, 0, 2, 1));
  EXPECT_THAT(std::vector<float>(raw.ffcArr().arrPtr(), raw.ffcArr().arrPtr() + raw.ffcArr().size()),
              ElementsAre(0, 0, 0));
  // Row 1 holds 40 and 80 in columns 1 and 2.
  const uint8 row1[] = {0, 40, 80};
  eim_IntImage patch =
      erf_testIntegral(erf_testImage(3, 2, [&](int32 x, int32 y) { return y == 1 ? row1[x] : uint8{0}; }));
  ebs_ByteArr means;
  // Row 1 gives sums 40, 80 and 120 over areas 1, 1 and 2; truncation turns means 40, 80 and 60
  // into 39, 79 and 59.
  raw.rawActivityArr(patch, 1.0f, means);
  EXPECT_THAT(std::vector<int32>(means.arrPtr(), means.arrPtr() + means.size()),
              ElementsAre(39, 79, 59));
  // Rectangle 2 (mean 59) becomes side A against rectangle 0 (mean 39), so the vote is +1 with
  // weight 1.
  erf_DbfSet one = raw.feature(erf_testInts({2, 0}));
  EXPECT_EQ(one.features(), 1);
  EXPECT_EQ(one.patchWidth(), 3);
  EXPECT_EQ(one.activity(patch, 1.0f), 1.0f);
  // A raw set is no feature set.
  EXPECT_THAT(ebs_errorOf([&] { raw.activity(patch, 0, 0, 1.0f); }),
              HasSubstr("12 rectangle values do not make up 3 features"));
  EXPECT_THAT(ebs_errorOf([&] { raw.rectArr(erf_testInts({3})); }),
              HasSubstr("rectangle index 3 is outside the 3 rectangles"));
  // The add that failed before createRawSet now succeeds.
  set.add(erf_testInts({0, 0, 1, 1, 1, 0, 2, 1}), 1.0f);
  EXPECT_EQ(set.features(), 1);
  EXPECT_EQ(ebs_errorOf([&] { set.feature(1); }),
            "ert_Error erf_DbfSet erf_DbfSet::feature( int32 indexA ) const:\nindexA exceeds "
            "feature size");
  // A default centipede has no features, so index 0 is already out of range.
  EXPECT_THAT(ebs_errorOf([] { erf_DbfCentipede().feature(0); }),
              HasSubstr("erf_DbfCentipede erf_DbfCentipede::feature( int32 indexA ) const"));
}

TEST_F(ErfDbfSetTest, Paint) {
  // Side A covers pixel (0, 0), and side B covers columns 1 and 2 of both rows; the weight
  // normalises to 1.
  erf_DbfSet set = erf_testPair(3, 2, {0, 0, 1, 1, 1, 0, 3, 2});
  eim_FloatImage image;
  set.paint(image);
  EXPECT_THAT(std::vector<float>(image.pixels(), image.pixels() + image.size()),
              ElementsAre(1, -1, -1, 0, -1, -1));
}

TEST_F(ErfDbfSetTest, WindowsOutsideTheImageAreRefused) {
  erf_DbfSet set = cornerFeature();
  eim_IntImage image = brightIn(0, 0, 2, 1);
  // The window's pixels 7 .. 8 in row 7 and pixel (11, 11) are all 100, so the means are equal.
  EXPECT_EQ(set.activity(image, 6, 6, 1.0f), 0.0f);  // 100 against 100
  // (5, 5) is the largest corner: windows may reach the last column.
  EXPECT_THAT(ebs_errorOf([&] { set.activity(image, 7, 0, 1.0f); }),
              HasSubstr("the window at (7, 0) of scale 1 reaches outside the 12 x 12 image"));
  EXPECT_THAT(ebs_errorOf([&] { set.activity(image, 0, -1, 1.0f); }), HasSubstr("reaches outside"));
  // At scale 3 the largest corner 5 becomes 15, beyond column 11.
  EXPECT_THAT(ebs_errorOf([&] { set.activity(image, 0, 0, 3.0f); }), HasSubstr("reaches outside"));
  eim_IntImage small = erf_testIntegral(erf_testImage(4, 4, [](int32, int32) { return uint8{0}; }));
  // The patch form needs the full 10 x 10 patch in the image.
  EXPECT_THAT(ebs_errorOf([&] { set.activity(small, 1.0f); }),
              HasSubstr("the 4 x 4 image does not hold the 10 x 10 patch"));
}

TEST_F(ErfDbfSetTest, Records) {
  erf_DbfSet set = erf_testPair(3, 2, {0, 0, 1, 1, 1, 0, 2, 1});
  const std::string text =
      "erf_DbfSet erf_DbfSet version = 1.00\n"
      "patch width =  3\n"
      "patch height = 2\n"
      "rct arr = ebs_IntArr size = 8 ( 0, 0, 1, 1, 1, 0, 2, 1 )\n"
      "ffc arr = ebs_FloatArr size = 1 ( 1 )\n"
      "raw ffc arr = ebs_FloatArr size = 1 ( 1 )\n";
  EXPECT_EQ(ebs_recordOf(set, esm_IO_ASCII), text);
  erf_DbfSet back;
  ebs_readText(back, text);
  EXPECT_EQ(back.rctArr()[6], 2);
  ebs_expectRoundTrip(set);
  // Each edit is refused in turn: 4 ints cannot make one feature, a weight is missing, x1 = 3
  // passes the last corner 2, x0 = x1 is not x0 < x1, a corner is negative, and the version is too
  // new.
  ebs_expectEditsRefused(set, {
      {"size = 8 ( 0, 0, 1, 1, 1, 0, 2, 1 )", "size = 4 ( 0, 0, 1, 1 )", "do not fit 1 features"},
      {"raw ffc arr = ebs_FloatArr size = 1 ( 1 )", "raw ffc arr = ebs_FloatArr size = 0 ( )",
       "0 raw weights"},
      {"1, 0, 2, 1 )", "1, 0, 3, 1 )", "rectangle (1, 0, 3, 1) is not inside the 3 x 2 patch"},
      {"( 0, 0, 1, 1,", "( 1, 0, 1, 1,", "rectangle (1, 0, 1, 1)"},
      {"( 0, 0, 1, 1,", "( -1, 0, 1, 1,", "is not inside"},
      {"version = 1.00", "version = 1.01", "is newer than"},
  });

  erf_DbfCentipede centipede = erf_DbfCentipede().createRawSet(3, 2, 3, 2);
  // A single raw weight of 2 normalises to 1.
  centipede.add(erf_testInts({0, 0, 1, 1, 1, 0, 2, 1}), 2.0f, 0.5f, -0.5f);
  const std::string centipedeText =
      "erf_DbfCentipede erf_DbfCentipede version = 1.00\n"
      "patch width =  3\n"
      "patch height = 2\n"
      "rct arr = ebs_IntArr size = 8 ( 0, 0, 1, 1, 1, 0, 2, 1 )\n"
      "ffc arr = ebs_FloatArr size = 1 ( 1 )\n"
      "raw ffc arr = ebs_FloatArr size = 1 ( 2 )\n"
      "uth arr = ebs_FloatArr size = 1 ( 0.5 )\n"
      "lth arr = ebs_FloatArr size = 1 ( -0.5 )\n";
  EXPECT_EQ(ebs_recordOf(centipede, esm_IO_ASCII), centipedeText);
  ebs_expectRoundTrip(centipede);
  ebs_expectEditsRefused(centipede, {
      {"uth arr = ebs_FloatArr size = 1 ( 0.5 )", "uth arr = ebs_FloatArr size = 0 ( )",
       "0 upper and 1 lower bounds do not fit 1 features"},
  });
  // The centipede is not an erf_DbfSet and not derived from one, so the assignment is refused at
  // run time.
  EXPECT_THAT(ebs_errorOf([&] { set = centipede; }),
              HasSubstr("ebs_Object& erf_DbfSet::operator=( const ebs_Object& objectA ) : cannot "
                        "convert class 'erf_DbfCentipede&' into 'erf_DbfSet&'"));
}

}  // namespace
}  // namespace dbf_set_test
