// Bit-image templates: binarisation, patches and their search, the two
// relators and the converter.
#include "vision/zendrik_legacy/vfh/BitImg.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/epi/DCRID.h"
#include "vision/zendrik_legacy/evc/IdCue.h"
#include "vision/zendrik_legacy/vfh/BitCue.h"
#include "vision/zendrik_legacy/vfh/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/TestFaces.h"

namespace vfh_bit_img_test {

using testing::HasSubstr;

class VfhBitImgTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vfh_init(); }
};

// A noise image; shifted by (dxA, dyA) (pixels moving right and down).
eim_ByteImage noise(int32 sizeA, int32 dxA = 0, int32 dyA = 0) {
  // Pixel (x, y) takes the value that the unshifted noise has at (x - dx, y - dy), so the image is
  // the same pattern moved right by dx and down by dy; adding 1000 keeps the coordinates
  // non-negative before the unsigned cast for any shift up to 1000.
  return vfr_testImage(sizeA, sizeA, [&](int32 xA, int32 yA) {
    const uint32 x = static_cast<uint32>(xA - dxA + 1000);
    const uint32 y = static_cast<uint32>(yA - dyA + 1000);
    uint32 h = x * 73856093u ^ y * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return static_cast<uint8>(h >> 24);
  });
}

vfh_BitImgCue cueOf(const eim_ByteImage& imageA, int32 radiusA) {
  vfh_BitImgCue cue;
  cue.create(imageA, radiusA);
  return cue;
}

bool bit(const vfh_BitImgCue& cueA, int32 xA, int32 yA) {
  // Reads the layout that the header describes: word x >> 5 of row y, bit x & 31.
  return (cueA.words()[yA * cueA.wordsPerRow() + (xA >> 5)] >> (xA & 31)) & 1u;
}

TEST_F(VfhBitImgTest, BinarisationAgainstTheBoxMean) {
  // 40 pixels need ceil(40 / 32) = 2 words a row; an all-zero box mean is never exceeded, so no
  // bit is set.
  const vfh_BitImgCue black = cueOf(vfr_testImage(40, 5, [](int32, int32) { return 0; }), 2);
  EXPECT_EQ(black.width(), 40);
  EXPECT_EQ(black.wordsPerRow(), 2);
  EXPECT_EQ(black.height(), 5);
  for (int32 y = 0; y < 5; ++y) {
    for (int32 x = 0; x < 40; ++x) EXPECT_FALSE(bit(black, x, y));
  }
  // One bright pixel at radius 1: 9 p > p sets its bit only.
  const vfh_BitImgCue dot =
      cueOf(vfr_testImage(8, 8, [](int32 x, int32 y) { return x == 3 && y == 4 ? 200 : 0; }), 1);
  for (int32 y = 0; y < 8; ++y) {
    for (int32 x = 0; x < 8; ++x) EXPECT_EQ(bit(dot, x, y), x == 3 && y == 4) << x << "," << y;
  }
  // A uniform gray: set only where the zero border lowers the box sum.
  const vfh_BitImgCue gray = cueOf(vfr_testImage(9, 9, [](int32, int32) { return 50; }), 2);
  for (int32 y = 0; y < 9; ++y) {
    for (int32 x = 0; x < 9; ++x) {
      // With radius 2 on a 9-pixel side, only x and y in 2 .. 6 see a full box of mean 50, which
      // is not strictly brighter; at (0, 0) the box holds 9 pixels of 50, so the mean is 450 / 25
      // = 18 and the bit is set.
      const bool border = x < 2 || y < 2 || x > 6 || y > 6;
      EXPECT_EQ(bit(gray, x, y), border) << x << "," << y;
    }
  }
  // Radius 0 sets nothing; the export shows the bits as 0 and 255.
  EXPECT_FALSE(bit(cueOf(noise(40), 0), 5, 5));
  eim_ByteImage shown;
  dot.exportIt(shown);
  EXPECT_EQ(shown.width(), 8);
  // Row-major with width 8: index 4 * 8 + 3 is pixel (3, 4).
  EXPECT_EQ(shown.pixels()[4 * 8 + 3], 255);
  EXPECT_EQ(shown.pixels()[4 * 8 + 4], 0);
  vfh_BitImgCue bad;
  EXPECT_THAT(ebs_errorOf([&] { bad.create(noise(8), -1); }), HasSubstr("radius -1 is outside"));
}

TEST_F(VfhBitImgTest, PatchesAndTheirSearch) {
  // 100 pixels give 4 words a row and 100 rows.
  const vfh_BitImgCue cue = cueOf(noise(100), 1);
  uint32 patch[32];
  // Bits 37 .. 68 span words 1 and 2 of each row, so this patch is assembled across a word
  // boundary.
  cue.getPatch32(37, 11, patch);
  for (int32 j = 0; j < 32; ++j) {
    for (int32 b = 0; b < 32; ++b) {
      ASSERT_EQ((patch[j] >> b) & 1u, bit(cue, 37 + b, 11 + j) ? 1u : 0u) << j << "," << b;
    }
  }
  uint32 small[8];
  cue.getPatch16(50, 3, small);
  for (int32 j = 0; j < 16; ++j) {
    for (int32 b = 0; b < 16; ++b) {
      // Row j of a 16-pixel patch sits in word j / 2, in the low half when j is even and in the
      // high half when j is odd.
      const uint32 word = small[j / 2] >> (16 * (j % 2));
      ASSERT_EQ((word >> b) & 1u, bit(cue, 50 + b, 3 + j) ? 1u : 0u) << j << "," << b;
    }
  }
  EXPECT_EQ(cue.err32(37, 11, patch), 0u);
  EXPECT_EQ(cue.err16(50, 3, small), 0u);
  // y is checked first; x up to 32 words a row minus the patch.
  EXPECT_EQ(ebs_errorOf([&] { cue.getPatch32(-1, 69, patch); }),
            "ert_Error void vfh_BitImgCue::getPatch32( int32 xA, int32 yA, uint32* arrA ) const:yA "
            "(69) is out of range");
  // The last 32-pixel column is 4 * 32 - 32 = 96, so 97 is rejected.
  EXPECT_THAT(ebs_errorOf([&] { cue.err32(97, 0, patch); }),
              HasSubstr("err32( int32 xA, int32 yA, const uint32* patchA ) const:xA (97) is out"));
  cue.getPatch32(96, 0, patch);  // 4 words a row: 128 - 32

  // The best position is the first exact match.
  int32 bx = -1;
  int32 by = -1;
  cue.getPatch16(50, 3, small);
  // The window covers columns 40 .. 59 and rows 0 .. 9, which includes (50, 3), where the patch
  // matches with no differing bits.
  EXPECT_EQ(cue.bestPos16(40, 0, 20, 10, small, bx, by), 0u);
  EXPECT_EQ(bx, 50);
  EXPECT_EQ(by, 3);
  // The window stops one row short of the last patch position (height - 16).
  cue.getPatch16(10, 84, small);
  bx = by = -1;
  // The last 16-pixel row is 100 - 16 = 84, so rows 80 .. 89 are clipped to 80 .. 83 and the exact
  // match at 84 is never tried.
  EXPECT_GT(cue.bestPos16(10, 80, 1, 10, small, bx, by), 0u);
  EXPECT_GE(by, 80);
  EXPECT_LE(by, 83);
  // Empty windows leave the outputs alone; a window starting above the image
  // never reaches past its last row.
  bx = by = -7;
  EXPECT_EQ(cue.bestPos32(0, 0, 0, 5, patch, bx, by), 0xFFFFFFFFu);
  EXPECT_EQ(bx, -7);
  // Rows from -50 are clipped to start at 0 and the 200 rows are cut at the image, leaving a
  // non-empty window.
  EXPECT_NE(cue.bestPos32(0, -50, 3, 200, patch, bx, by), 0xFFFFFFFFu);
}

TEST_F(VfhBitImgTest, CoherenceScoreCountsGroupsOfThreeOrMore) {
  // 1 x 2 agreeing: one group of 2, score 0.
  EXPECT_EQ(vfh_coherenceScore({1, 1, 1, 1}, 1, 2, 1), 0);
  // 2 x 3: the top row agrees, the bottom row joins through column 0 only;
  // labels merge when a pair links two groups.
  const std::vector<int32> disp = {0, 0, 0, 0, 0, 0,  //
                                   0, 0, 9, 9, 9, 9};
  // With tolerance 1 the three (0, 0) points of the top row link, and the vertical pass adds the
  // bottom (0, 0), giving 4 - 2 = 2; the two (9, 9) points add 0.
  EXPECT_EQ(vfh_coherenceScore(disp, 2, 3, 1), 2);  // group of 4 (and one of 2)
  // A difference below 0 is impossible, so every point stays alone and adds nothing.
  EXPECT_EQ(vfh_coherenceScore(disp, 2, 3, 0), 0);
  const std::vector<int32> merging = {0, 0, 5, 5, 0, 0,  //
                                      0, 0, 0, 0, 0, 0};
  // The top row has no horizontal links (0 against 5), the bottom row links fully, and columns 0
  // and 2 then join the two top corners, giving 5 - 2 = 3; the lone (5, 5) adds 0.
  EXPECT_EQ(vfh_coherenceScore(merging, 2, 3, 1), 3);  // five points at (0, 0)
}

TEST_F(VfhBitImgTest, RigidRelatorFindsTheShift) {
  const vfh_BitImgCue a = cueOf(noise(128), 1);
  const vfh_BitImgCue b = cueOf(noise(128, 3, 5), 1);
  vfh_BitImgRigid32Relator relator;
  int32 dx = 0;
  int32 dy = 0;
  // 128 pixels give 4 words a row; block (1, 1) covers word 1 and rows 32 .. 63, and in b its
  // content lies 3 right and 5 down, so the search finds a match with no differing bits there.
  EXPECT_EQ(relator.disp(1, 1, a.words(), b.words(), 4, dx, dy), 0u);
  EXPECT_EQ(dx, 3);
  EXPECT_EQ(dy, 5);

  relator.xbE = 1;
  relator.ybE = 1;
  relator.colsE = 2;
  relator.rowsE = 2;
  relator.maxDevE = 1;
  // All four blocks share one displacement, so one group of 4 scores 4 - 2 = 2, over 4 points.
  EXPECT_EQ(relator.sim(a, a), (4.0f - 2.0f) / 4.0f);
  EXPECT_EQ(relator.sim(a, b), 0.5f);
  relator.symmetricE = true;
  // The symmetric mode averages both orders, each 0.5 here.
  EXPECT_EQ(relator.sim(static_cast<const evc_Cue&>(a), static_cast<const evc_Cue&>(b)), 0.5f);
  relator.maxDevE = 0;
  EXPECT_EQ(relator.sim(a, a), 0.0f);

  relator.colsE = 3;
  // One block of margin on each side needs 1 + 3 + 1 = 5 word columns, but there are only 4.
  EXPECT_THAT(ebs_errorOf([&] { relator.sim(a, a); }),
              HasSubstr("grid does not fit into image: xb = 1, cols = 3, width = 4"));
  relator.colsE = 2;
  relator.ybE = 2;
  // Rows need (2 + 2 + 1) * 32 = 160 pixels, more than 128.
  EXPECT_THAT(ebs_errorOf([&] { relator.sim(a, a); }),
              HasSubstr("grid does not fit into image: yb = 2, rows = 2, height = 128"));
  EXPECT_THAT(ebs_errorOf([&] { relator.sim(a, cueOf(noise(100), 1)); }),
              HasSubstr("cues have different size"));
  // A cue of another class is rejected before any comparison.
  const vfh_BitVecArrCue other;
  EXPECT_THAT(ebs_errorOf([&] { relator.sim(a, static_cast<const evc_Cue&>(other)); }),
              HasSubstr("cues must be vfh_BitImgCue"));
}

// Nodes 30 pixels apart, numbered row by row, so 3 columns make 3 whole rows.
egp_SpatialGraph grid3x3() {
  return egp_testGraph({{0, 50.5f, 50.5f, 0},
                        {1, 80.5f, 50.5f, 0},
                        {2, 110.5f, 50.5f, 0},
                        {3, 50.5f, 80.5f, 0},
                        {4, 80.5f, 80.5f, 0},
                        {5, 110.5f, 80.5f, 0},
                        {6, 50.5f, 110.5f, 0},
                        {7, 80.5f, 110.5f, 0},
                        {8, 110.5f, 110.5f, 0}});
}

TEST_F(VfhBitImgTest, GraphRelatorSearchesAtTheGridNodes) {
  vfh_BitImgCue a = cueOf(noise(160), 1);
  const egp_SpatialGraph graph = grid3x3();
  a.refGraph(&graph);
  vfh_BitImgRelator relator;
  relator.refGraphE = graph;
  relator.patchBitE = -1;
  relator.patchWidthE = 16;
  relator.searchWidthE = 16;
  relator.maxDevE = 1;
  relator.colsE = 3;
  // All 9 grid points move coherently: one group of 9 scores 9 - 2 = 7.
  EXPECT_EQ(relator.sim(a, a), 7.0f / 9.0f);
  relator.patchWidthE = 32;
  EXPECT_EQ(relator.sim(a, cueOf(noise(160, 2, 1), 1)), 7.0f / 9.0f);

  struct Case {
    int32 patchWidth;
    int32 cols;
    const char* message;
  };
  // Only 16 and 32 are accepted; 0 and 2 columns cannot split the 9 nodes into whole rows.
  const Case cases[] = {{20, 3, "patch width 20 is not supported"},
                        {16, 0, "cols, rows mismatch"},
                        {16, 2, "cols, rows mismatch"}};
  for (const Case& c : cases) {
    relator.patchWidthE = c.patchWidth;
    relator.colsE = c.cols;
    EXPECT_THAT(ebs_errorOf([&] { relator.sim(a, a); }), HasSubstr(c.message));
  }
  relator.patchWidthE = 16;
  relator.colsE = 3;
  const vfh_BitImgCue noGraph = cueOf(noise(160), 1);
  // The graph is required of cue 1; here it is cue 2 that has one.
  EXPECT_THAT(ebs_errorOf([&] { relator.sim(noGraph, a); }), HasSubstr("cue1A has no ref graph"));
}

TEST_F(VfhBitImgTest, RecordsAndTheirChecks) {
  vfh_BitImgCue cue = cueOf(noise(40), 1);
  const egp_SpatialGraph graph = grid3x3();
  cue.refGraph(&graph);
  const ebs_ObjectPtr back = ebs_expectRoundTrip(cue);
  const vfh_BitImgCue& cueBack = dynamic_cast<const vfh_BitImgCue&>(*back);
  EXPECT_EQ(cueBack.width(), 40);
  EXPECT_EQ(cueBack.words()[3], cue.words()[3]);
  ASSERT_NE(cueBack.refGraph(), nullptr);
  vfh_BitImgRigid32Relator rigid;
  rigid.symmetricE = true;
  rigid.colsE = 3;
  const ebs_ObjectPtr rigidBack = ebs_expectRoundTrip(rigid);
  EXPECT_TRUE(dynamic_cast<const vfh_BitImgRigid32Relator&>(*rigidBack).symmetricE);
  vfh_BitImgRelator relator;
  relator.refGraphE = graph;
  ebs_expectRoundTrip(relator);
  vfh_BitImgConverter converter;
  converter.refGraphE = graph;
  converter.minConfidenceE = 0.5f;
  ebs_expectRoundTrip(converter);
  std::string text = ebs_textOf(cue);
  EXPECT_THAT(text, testing::StartsWith("vfh_BitImgCue 1.00\nwidth =     40\nimage =     "));
  // "width =     40" is 14 characters; 70 pixels would need 3 words a row, but the image stored
  // has 2.
  text.replace(text.find("width =     40"), 14, "width =     70");
  vfh_BitImgCue bad;
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(bad, text); }),
              HasSubstr("width 70 does not match 2 words a row"));

  vfh_BitImgRigid32Relator old;
  // A version 1.00 record stops after "max dev".
  ebs_readText(old, "vfh_BitImgRigid32Relator 1.00\nxb =    1\nyb =    2\ncols = 3\nrows = 4\n"
                    "max dev = 5\n");
  EXPECT_EQ(old.ybE, 2);
  EXPECT_EQ(old.maxDevE, 5);
  EXPECT_FALSE(old.symmetricE);
  EXPECT_THAT(ebs_textOf(vfh_BitImgRelator()),
              HasSubstr("\npatch width =  32\nsearch width = 96\nmax dev =      0\n"));
}

// The confidence of 0.5 is what the converter's threshold is compared with below.
epi_CommonDCR faceCarrier() {
  epi_CommonDCR carrier;
  epi_setMainByteImage(carrier, vfr_testFace(128));
  carrier.set(epi_MAIN_SPATIAL_GRAPH, vfr_testRefGraph());
  carrier.imageID(11);
  carrier.confidence(0.5f);
  return carrier;
}

TEST_F(VfhBitImgTest, ConverterMakesTheCueOfTheCornerRectangle) {
  vfh_BitImgConverter converter;
  converter.processApprovedOnly(false);
  // Eyes 100 apart; corners at (4, 24) and (124, 104) after scaling by 1.
  converter.refGraphE = egp_testGraph(
      {{0, 14, 54, 0}, {1, 114, 54, 0}, {2, 64, 84, 0}, {5, 4, 24, 0}, {6, 124, 104, 0}});
  converter.eyeDistanceE = 100.0f;
  converter.ulcIdE = 5;
  converter.llcIdE = 6;
  converter.filterRadiusE = 2;
  converter.warpGraphE = false;
  for (bool warp : {false, true}) {
    converter.warpImageE = warp;
    converter.in(faceCarrier());
    epi_CommonDCR out = converter.out();
    const evc_IdCue& idCue = dynamic_cast<const evc_IdCue&>(out.object(epi_MAIN_VISUAL_CUE));
    EXPECT_EQ(idCue.id(), 11);
    const vfh_BitImgCue& cue = dynamic_cast<const vfh_BitImgCue&>(idCue.cue());
    // The corner rectangle is 124 - 4 = 120 wide and 104 - 24 = 80 high, with or without warping
    // the image.
    EXPECT_EQ(cue.width(), 120);
    EXPECT_EQ(cue.height(), 80);
    ASSERT_NE(cue.refGraph(), nullptr);
    // The cue keeps the converter's 5-node reference graph.
    EXPECT_EQ(cue.refGraph()->numberOfNodes(), 5);
  }
  // Bending the reference graph onto the landmarks first moves the corners
  // by rounding only.
  converter.warpImageE = false;
  converter.warpGraphE = true;
  converter.in(faceCarrier());
  const evc_IdCue& bent =
      dynamic_cast<const evc_IdCue&>(converter.out().object(epi_MAIN_VISUAL_CUE));
  EXPECT_NEAR(dynamic_cast<const vfh_BitImgCue&>(bent.cue()).width(), 120, 1);
  converter.warpGraphE = false;

  // 0.7 exceeds the carrier's 0.5, so no cue is produced and no error is raised.
  converter.minConfidenceE = 0.7f;
  converter.in(faceCarrier());
  EXPECT_FALSE(converter.out().contains(epi_MAIN_VISUAL_CUE));
  // A threshold below 0.5 lets the carrier through again, so the node checks are reached.
  converter.minConfidenceE = -1.0f;
  converter.llcIdE = 9;
  EXPECT_THAT(ebs_errorOf([&] { converter.in(faceCarrier()); }),
              HasSubstr("reference graph has no node 5 ('ulc id') or 9 ('llc id')"));
  // Only the corner nodes remain, so the eye check fails although both corners exist.
  converter.refGraphE = egp_testGraph({{5, 4, 24, 0}, {6, 124, 104, 0}});
  EXPECT_THAT(ebs_errorOf([&] { converter.in(faceCarrier()); }),
              HasSubstr("reference graph has no eye nodes"));
}

}  // namespace vfh_bit_img_test
