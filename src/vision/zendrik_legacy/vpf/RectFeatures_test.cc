// Rectangle features and their compact fixed-point form.
#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vpf/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/CompactRectFeature.h"
#include "vision/zendrik_legacy/vpf/RectFeature.h"

namespace rect_features_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class RectFeaturesTest : public testing::Test {
 protected:
  // vpf_init() runs once before any test of the suite.
  static void SetUpTestSuite() { vpf_init(); }
};

ebs_ShortArr shorts(std::initializer_list<int32> valuesA) {
  ebs_ShortArr arr;
  for (int32 v : valuesA) arr.add(static_cast<int16>(v));
  return arr;
}

ebs_FloatArr floats(std::initializer_list<float> valuesA) {
  ebs_FloatArr arr;
  for (float v : valuesA) arr.add(v);
  return arr;
}

// Corner indices of the rectangle (x, y, w, h) in a (widthA + 1)-wide
// integral patch.
std::vector<int32> corners(int32 widthA, int32 xA, int32 yA, int32 wA, int32 hA) {
  // corners(8, 0, 1, 4, 2) has w1 = 9 and gives {9, 13, 27, 31}: top-left, top-right, bottom-left,
  // bottom-right.
  int32 w1 = widthA + 1;
  return {yA * w1 + xA, yA * w1 + xA + wA, (yA + hA) * w1 + xA, (yA + hA) * w1 + xA + wA};
}

// A table whose entry b is b.
ebs_FloatArr ramp(int32 sizeA) {
  // With ramp(T) as its table, a single classifier's activity equals the bin it picks.
  ebs_FloatArr arr;
  for (int32 b = 0; b < sizeA; ++b) arr.add(static_cast<float>(b));
  return arr;
}

// Integral table ((w + 1) x (h + 1)) of a pseudo-random image.
struct Sat {
  // Pixels depend only on the index and the seed, so every run sees the same image; the table uses
  // the width as the row stride.
  Sat(int32 widthA, int32 heightA, uint32 seedA) : width(widthA), height(heightA) {
    pixels.resize(static_cast<size_t>(widthA * heightA));
    for (size_t i = 0; i < pixels.size(); ++i) {
      pixels[i] = static_cast<uint8>(((i + seedA) * 2654435761u) >> 24);
    }
    table.resize(static_cast<size_t>((widthA + 1) * (heightA + 1)));
    vpf_createIntegralPatch(pixels.data(), widthA, widthA, heightA, table.data());
  }
  int32 width;
  int32 height;
  std::vector<uint8> pixels;
  std::vector<uint32> table;
};

// A rectangle feature on 8 x 6 patches: classifier j compares the left and
// right halves of a band, with tables whose values grow with the bin.
vpf_RectFeature bands(int32 classifiersA) {
  // Classifier j covers the band of rows j % 4 to j % 4 + 2, weighting the left half 0.5 and the
  // right half -0.5 - 0.1 j, with threshold 0.25 j - 1; its table rises from -2 to 2 with the bin.
  vpf_RectFeature f;
  f.init(8, 6, 8);
  for (int32 j = 0; j < classifiersA; ++j) {
    std::vector<int32> a = corners(8, 0, j % 4, 4, 2);
    std::vector<int32> b = corners(8, 4, j % 4, 4, 2);
    f.add(2, shorts({a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]}),
          floats({0.5f, -0.5f - 0.1f * j}), 0.25f * j - 1.0f,
          floats({-2, -1.5f, -1, -0.5f, 0.5f, 1, 1.5f, 2}));
  }
  return f;
}

// The same classifiers with rejection values closing stages of 1 and 2.
vpf_RectFeature cascade(const std::vector<float>& rejectionsA) {
  // The rejection values are spliced into the ASCII record because add() refuses them. Reading
  // runs checkIntegrity, so the last value must close a stage.
  vpf_RectFeature plain = bands(static_cast<int32>(rejectionsA.size()));
  std::string record = ebs_recordOf(plain, esm_IO_ASCII);
  std::string rej = "rej arr =      ebs_FloatArr size = " + std::to_string(rejectionsA.size()) +
                    " ( ";
  for (size_t i = 0; i < rejectionsA.size(); ++i) {
    char value[32];
    snprintf(value, sizeof(value), "%s%g", i > 0 ? ", " : "", static_cast<double>(rejectionsA[i]));
    rej += value;
  }
  rej += " )";
  size_t at = record.find("rej arr =");
  // Replaces the whole rej arr line, up to but not including its newline.
  record.replace(at, record.find('\n', at) - at, rej);
  vpf_RectFeature f;
  ebs_readText(f, record);
  return f;
}

TEST_F(RectFeaturesTest, Bins) {
  const struct {
    float x;
    int32 tableSize;
    float bin;
  } cases[] = {{-3.7f, 8, 0}, {2.5f, 8, 2}, {3.5f, 8, 4}, {13.0f, 8, 7},
               {70000.0f, 5000, 4464}, {70000.0f, 4000, 3999}, {40000.0f, 8, 0}};
  Sat zero(4, 4, 0);
  std::fill(zero.table.begin(), zero.table.end(), 0u);
  for (const auto& c : cases) {
    vpf_RectFeature f;
    f.init(2, 2, c.tableSize);
    // Threshold -x on a zero window makes the value exactly x, so rounding and clamping show
    // directly: -3.7 gives 0, 2.5 gives 2, 3.5 gives 4, 13 gives 7, 70000 gives 4464 (low 16 bits)
    // or 3999 (clamped), and 40000 gives 0.
    f.add(1, shorts({0, 1, 3, 4}), floats({1.0f}), -c.x, ramp(c.tableSize));
    // The window form (stride 5 over the 5 x 5 table) and the integral-patch form must pick the
    // same bin.
    EXPECT_EQ(f.activity(zero.table.data(), 5, 1.0f), c.bin) << c.x;
    EXPECT_EQ(f.activity(zero.table.data(), 1.0f), c.bin) << c.x;
  }
  // A feature without classifiers gives 0 in both the window form and the byte form.
  vpf_RectFeature empty;
  EXPECT_EQ(empty.activity(zero.table.data(), 5, 1.0f), 0.0f);
  EXPECT_EQ(empty.activity(zero.pixels.data(), 4, 0.0f, 1.0f), 0.0f);
}

TEST_F(RectFeaturesTest, WindowsPatchesAndBytesAgree) {
  vpf_RectFeature f = bands(5);
  Sat image(20, 16, 3);
  // The window at (5, 7) of the image against the patch cut out of it.
  const uint32* window = image.table.data() + 7 * 21 + 5;
  std::vector<uint8> cut;
  for (int32 y = 0; y < 6; ++y) {
    for (int32 x = 0; x < 8; ++x) cut.push_back(image.pixels[static_cast<size_t>((7 + y) * 20 + 5 + x)]);
  }
  // The table of the 20-wide image has stride 21. The cut-out patch and the in-image patch with
  // stride 20 must both agree with the window within float rounding.
  float onWindow = f.activity(window, 21, 0.03f);
  EXPECT_NEAR(f.activity(cut.data(), 8, 0.0f, 0.03f), onWindow, 1e-5);
  EXPECT_NEAR(f.activity(image.pixels.data() + 7 * 20 + 5, 20, 0.0f, 0.03f), onWindow, 1e-5);
  // The stride changes between calls: the corners follow.
  Sat other(30, 10, 4);
  std::vector<uint8> cut2;
  for (int32 y = 0; y < 6; ++y) {
    for (int32 x = 0; x < 8; ++x) cut2.push_back(other.pixels[static_cast<size_t>(y * 30 + x)]);
  }
  // The stride is now 31, so the corner table cached for stride 21 must be rebuilt; otherwise the
  // window would be read at stride-21 positions.
  EXPECT_NEAR(f.activity(other.table.data(), 31, 0.03f), f.activity(cut2.data(), 8, 0.0f, 0.03f),
              1e-5);
}

TEST_F(RectFeaturesTest, CascadeRejections) {
  // Stages {0} and {1, 2}: on a zero window every classifier answers the
  // table at round(1 - 0.25 j): j = 0 bin 1 (-1.5), j = 1 bin 1, j = 2 bin 0.
  Sat zero(10, 8, 0);
  std::fill(zero.table.begin(), zero.table.end(), 0u);
  vpf_RectFeature f = cascade({-1.6f, -1e20f, -4.0f});
  // Stage 0: A = -1.5 >= -1.6, M = 0.1; stage 1: A = -1.5 - 1.5 - 2 = -5 < -4.
  EXPECT_EQ(f.activity(zero.table.data(), 11, 1.0f), -0.5f);
  EXPECT_FLOAT_EQ(f.activity(zero.table.data(), 1.0f), -1.0f / 3.0f);
  // A second threshold of -6 lets stage 1 pass: m = 0.1 + 1 over two stages, while the
  // per-classifier form gives (-5 + 6) / 3.
  vpf_RectFeature passes = cascade({-1.6f, -1e20f, -6.0f});
  EXPECT_FLOAT_EQ(passes.activity(zero.table.data(), 11, 1.0f), (0.1f + 1.0f) / 2.0f);
  EXPECT_FLOAT_EQ(passes.activity(zero.table.data(), 1.0f), (-5.0f + 6.0f) / 3.0f);
}

TEST_F(RectFeaturesTest, TurnsAndMirrors) {
  vpf_RectFeature f = bands(4);
  // A record holds the whole stored state, so equal records show that the corners came back
  // exactly.
  const std::string original = ebs_recordOf(f, esm_IO_ASCII);
  for (int32 i = 0; i < 4; ++i) f.rotateRight90();
  EXPECT_EQ(ebs_recordOf(f, esm_IO_ASCII), original);
  // One right turn makes the 8 x 6 patch 6 x 8.
  f.rotateRight90();
  EXPECT_EQ(f.patchWidth(), 6);
  f.rotateLeft90();
  EXPECT_EQ(ebs_recordOf(f, esm_IO_ASCII), original);
  f.mirrorX();
  f.mirrorX();
  f.mirrorY();
  f.mirrorY();
  EXPECT_EQ(ebs_recordOf(f, esm_IO_ASCII), original);

  // The activity of the turned feature on the turned image is unchanged.
  Sat image(8, 6, 9);
  // 0 right, 1 left, 2 mirror x, 3 mirror y.
  for (int32 m = 0; m < 4; ++m) {
    // Each moved feature on the correspondingly moved image must give the same activity, because
    // every rectangle covers the same pixels.
    vpf_RectFeature moved = bands(4);
    if (m == 0) moved.rotateRight90();
    if (m == 1) moved.rotateLeft90();
    if (m == 2) moved.mirrorX();
    if (m == 3) moved.mirrorY();
    std::vector<uint8> pixels;
    bool swap = m < 2;
    int32 width = swap ? 6 : 8;
    int32 height = swap ? 8 : 6;
    for (int32 y = 0; y < height; ++y) {
      for (int32 x = 0; x < width; ++x) {
        // For the right turn, pixel (x, y) of the 6 x 8 image is source pixel (y, 5 - x); the left
        // turn takes (7 - y, x).
        int32 sx = m == 0 ? y : m == 1 ? 7 - y : m == 2 ? 7 - x : x;
        int32 sy = m == 0 ? 5 - x : m == 1 ? x : m == 2 ? y : 5 - y;
        pixels.push_back(image.pixels[static_cast<size_t>(sy * 8 + sx)]);
      }
    }
    EXPECT_NEAR(moved.activity(pixels.data(), width, 0.0f, 0.02f),
                bands(4).activity(image.pixels.data(), 8, 0.0f, 0.02f), 1e-5)
        << m;
  }
}

TEST_F(RectFeaturesTest, EditingAndRecords) {
  vpf_RectFeature f = bands(3);
  // Three corners for two rectangles: the corner-count check fires first, with the full message.
  EXPECT_EQ(ebs_errorOf([&] { f.add(2, shorts({0, 1, 2}), floats({1, 1}), 0, ramp(8)); }),
            "ert_Error void vpf_RectFeature::add( int32 rectsA, ebs_ShortArr idxArrA, "
            "ebs_FloatArr wgtArrA, ebs_FloatArr actArrA ):\nidxArrA has wrong size");
  EXPECT_THAT(ebs_errorOf([&] { f.add(1, shorts({0, 1, 2, 3}), floats({1, 1}), 0, ramp(8)); }),
              HasSubstr("wgtArrA has wrong size"));
  EXPECT_THAT(ebs_errorOf([&] { f.add(1, shorts({0, 1, 2, 3}), floats({1}), 0, ramp(7)); }),
              HasSubstr("actArrA has wrong size"));
  // Only indices 0 to 2 exist in a three-classifier feature.
  EXPECT_THAT(ebs_errorOf([&] { f.remove(3); }), HasSubstr("indexA is out of range"));
  vpf_RectFeature first;
  EXPECT_EQ(ebs_errorOf([&] { first.subFeature(f, 4); }),
            "ert_Error void vpf_RectFeature::subFeature( const vpf_RectFeature& featueA, int32 "
            "sizeA ):\nsizeA > featueA.size()");
  first.subFeature(f, 2);
  vpf_RectFeature trimmed = f;
  // Removing the last of three classifiers must give the same record as taking the first two.
  trimmed.remove(2);
  EXPECT_EQ(ebs_recordOf(trimmed, esm_IO_ASCII), ebs_recordOf(first, esm_IO_ASCII));
  vpf_RectFeature single;
  single.singleFeature(f, 1);
  EXPECT_EQ(single.size(), 1);
  EXPECT_EQ(single.thrArr()[0], f.thrArr()[1]);
  EXPECT_THAT(ebs_errorOf([&] { single.singleFeature(f, 3); }), HasSubstr("outside the 3"));

  ebs_expectRoundTrip(f);
  ebs_expectRoundTrip(cascade({-1.6f, -1e20f, -4.0f}));
  // A 1.00 record has its version set back and everything from the rate fields on cut off; it
  // still reads, with both classifiers.
  std::string v100 = ebs_recordOf(first, esm_IO_ASCII);
  v100.replace(v100.find("1.01"), 4, "1.00");
  v100.erase(v100.find("prp trn fpr"));
  vpf_RectFeature old;
  ebs_readText(old, v100);
  EXPECT_EQ(old.size(), 2);

  // Records whose parts do not fit together are refused.
  const struct {
    const char* from;
    const char* to;
    const char* error;
  } broken[] = {{"tbl size =     8", "tbl size =     0", "table size 0"},
                {"cnt arr =      ebs_ShortArr size = 2 ( 2, 2 )",
                 "cnt arr =      ebs_ShortArr size = 2 ( 2, 3 )", "do not fit"},
                {"idx arr =      ebs_ShortArr size = 16 ( 0,", "idx arr =      ebs_ShortArr size = 16 ( 63,",
                 "corner index 63 outside"},
                {"rej arr =      ebs_FloatArr size = 0 (  )",
                 "rej arr =      ebs_FloatArr size = 2 ( -1, -1e+20 )", "does not close"}};
  std::string good = ebs_recordOf(first, esm_IO_ASCII);
  for (const auto& b : broken) {
    std::string record = good;
    size_t at = record.find(b.from);
    ASSERT_NE(at, std::string::npos) << b.from;
    record.replace(at, strlen(b.from), b.to);
    // Each broken record comes from one substitution in good. Reading goes through a copy, so
    // target keeps f's three classifiers after each refusal.
    vpf_RectFeature target = f;
    EXPECT_THAT(ebs_errorOf([&] { ebs_readText(target, record); }), HasSubstr(b.error));
    EXPECT_EQ(target.size(), 3);
  }
}

TEST_F(RectFeaturesTest, Compaction) {
  // Largest weight 46.5: B = 24576, weights scaled by (31 / 46.5) 1024.
  vpf_RectFeature f;
  f.init(24, 24, 2);
  std::vector<int32> c = corners(24, 2, 3, 5, 4);
  f.add(1, shorts({c[0], c[1], c[2], c[3]}), floats({46.5f}), 0.5f, floats({-1.0f, 3.0f}));
  // A rectangle feature without rejection values is refused by the compact form.
  EXPECT_THAT(ebs_errorOf([&] { vpf_CompactRectFeature compact(f); }),
              HasSubstr("no rejection values"));
  std::string record = ebs_recordOf(f, esm_IO_ASCII);
  // Injects a single rejection value of 1, so the one classifier forms a closed stage.
  record.replace(record.find("size = 0 (  )"), 13, "size = 1 ( 1 )");
  ebs_readText(f, record);
  vpf_CompactRectFeature compact(f);
  EXPECT_THAT(std::vector<int16>(compact.data().arrPtr(), compact.data().arrPtr() + 12),
              ElementsAre(24576, 1, 1, 1, 2, 3, 5, 4, 31744, 0, -32000, 32000));
  EXPECT_EQ(compact.actAdjust(), 1.0f / 16000.0f);
  // The rectangle (2, 3, 5, 4) on the 24 x 24 patch turns right into (17, 2, 4, 5), where 17 = 24
  // - 3 - 4.
  compact.rotateRight90();
  EXPECT_THAT(std::vector<int16>(compact.data().arrPtr() + 4, compact.data().arrPtr() + 8),
              ElementsAre(17, 2, 4, 5));
  ebs_expectRoundTrip(compact);

  // A weight of 62 does not fit the deviation scale; the target is kept.
  record.replace(record.find("( 46.5 )"), 8, "( 62 )");
  ebs_readText(f, record);
  vpf_CompactRectFeature kept(compact);
  // The refused assignment leaves kept equal to compact, as the record comparison checks.
  EXPECT_THAT(ebs_errorOf([&] { kept = f; }), HasSubstr("too large for the deviation scale"));
  EXPECT_EQ(ebs_recordOf(kept, esm_IO_ASCII), ebs_recordOf(compact, esm_IO_ASCII));
  vpf_CompactRectFeature empty;
  // An empty compact feature cannot be turned.
  EXPECT_THAT(ebs_errorOf([&] { empty.rotateLeft90(); }), HasSubstr("Feature is empty"));
  EXPECT_EQ(ebs_errorOf([&] { uint8 p = 0; compact.activity(&p, 1, 0.0f, 1.0f); }),
            "ert_Error float vpf_CompactRectFeature::activity( const uint8* patchA,\tint32 "
            "imageWidthA, float avgA, float invDevA ) const:\nfunction is not available");
}

TEST_F(RectFeaturesTest, CompactFormFollowsTheRectangleFeature) {
  vpf_RectFeature f = cascade({-1.6f, -1e20f, -4.0f});
  vpf_CompactRectFeature compact(f);
  Sat image(40, 30, 21);
  int32 agree = 0;
  int32 windows = 0;
  // Windows of 8 x 6 every 3 pixels over the 40 x 30 image, counted as agreeing when they differ
  // by less than 0.01.
  for (int32 y = 0; y + 6 <= 30; y += 3) {
    for (int32 x = 0; x + 8 <= 40; x += 3) {
      const uint32* window = image.table.data() + y * 41 + x;
      float exact = f.activity(window, 41, 0.02f);
      float fixed = compact.activity(window, 41, 0.02f);
      ++windows;
      if (std::fabs(exact - fixed) < 0.01f) ++agree;
    }
  }
  // Bins differ only where the exact value lies on a half (rounded up in
  // the compact form).
  EXPECT_GE(agree, windows * 9 / 10);
  // A window rejected in the second stage gives -0.5 in both.
  Sat zero(10, 8, 0);
  std::fill(zero.table.begin(), zero.table.end(), 0u);
  EXPECT_EQ(compact.activity(zero.table.data(), 11, 1.0f), -0.5f);

  // Records whose packed length or rectangles do not fit are refused.
  std::string good = ebs_recordOf(compact, esm_IO_ASCII);
  std::string longer = good;
  // Prefixing a 1 to the stored count (40 would become 140) declares more values than the line
  // holds, so reading fails.
  longer.replace(longer.find("data =         ebs_ShortArr size = "), 35,
                 "data =         ebs_ShortArr size = 1");
  vpf_CompactRectFeature target;
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(target, longer); }), HasSubstr("parse error"));
  std::string outside = good;
  // With width 7, the stored rectangles no longer fit the patch.
  outside.replace(outside.find("patch width =  8"), 16, "patch width =  7");
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(target, outside); }), HasSubstr("outside the 7 x 6"));
  // Both refused reads leave target with no packed data.
  EXPECT_EQ(target.data().size(), 0);
}

}  // namespace
}  // namespace rect_features_test
