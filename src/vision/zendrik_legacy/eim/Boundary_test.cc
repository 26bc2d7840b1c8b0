// Boundary extraction, cluster labelling, the periodic convolution and the
// background-suppressor interface.
#include <algorithm>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/eim/BackgrSuppr.h"
#include "vision/zendrik_legacy/eim/BoundaryExtractor.h"
#include "vision/zendrik_legacy/eim/Camera.h"
#include "vision/zendrik_legacy/eim/Convolution.h"
#include "vision/zendrik_legacy/eim/TestImages.h"

namespace boundary_test {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

class BoundaryTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { eim_init(); }
};

// A w x h gray image, 255 inside (x0, y0)-(x1, y1) (maximum exclusive).
eim_ByteImage filledRect(int32 widthA, int32 heightA, int32 x0A, int32 y0A, int32 x1A, int32 y1A) {
  eim_ByteImage image(widthA, heightA, false);
  image.init(0);
  for (int32 y = y0A; y < y1A; ++y) {
    for (int32 x = x0A; x < x1A; ++x) image.pixels()[y * widthA + x] = 255;
  }
  return image;
}

// A mask of 0 and 255 in which a pixel is set with the given chance in
// 1/256 steps, from a fixed linear congruential sequence.
eim_ByteImage noiseMask(int32 widthA, int32 heightA, uint32 seedA, uint32 chanceA) {
  eim_ByteImage mask(widthA, heightA, false);
  uint32 state = seedA;
  for (int32 i = 0; i < mask.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    mask.pixels()[i] = ((state >> 24) & 255) < chanceA ? 255 : 0;
  }
  return mask;
}

// The edge values of an extraction: each pixel less the mean of its eight
// periodic neighbours.
eim_FloatImage edgesOf(const eim_ByteImage& imageA) {
  eim_FloatImage kernel(3, 3, false);
  kernel.init(-0.125f);
  kernel.pixels()[4] = 1.0f;
  eim_FloatImage edges;
  eim_convolution(edges, imageA, kernel);
  return edges;
}

std::vector<ets_Int2DVec> pointsOf(const ert_TmplList<ets_Int2DVec>& pathA) {
  std::vector<ets_Int2DVec> points;
  for (int32 i = 0; i < pathA.size(); ++i) points.push_back(pathA[i]);
  return points;
}

// The trace as the recursive description gives it: at a branch point
// every way is traced on its own copy of the edge values, the longest (the
// first of equal ones) is taken with its copy, and the trace ends.
void referenceTrace(std::vector<float>& edgesA, int32 widthA, int32 heightA,
                    std::vector<int32>& pathA) {
  for (;;) {
    const int32 last = pathA.back();
    edgesA[last] = 0;
    const int32 x = last % widthA;
    const int32 y = last / widthA;
    std::vector<int32> ways;
    const int32 dx[4] = {0, 1, 0, -1};
    const int32 dy[4] = {1, 0, -1, 0};
    for (int32 k = 0; k < 4; ++k) {
      const int32 nx = x + dx[k];
      const int32 ny = y + dy[k];
      if (nx >= 0 && nx < widthA && ny >= 0 && ny < heightA && edgesA[ny * widthA + nx] > 0) {
        ways.push_back(ny * widthA + nx);
      }
    }
    if (ways.empty()) return;
    if (ways.size() == 1) {
      pathA.push_back(ways[0]);
      continue;
    }
    std::vector<int32> best;
    std::vector<float> bestEdges;
    for (int32 way : ways) {
      std::vector<float> copy = edgesA;
      std::vector<int32> sub(1, way);
      referenceTrace(copy, widthA, heightA, sub);
      if (sub.size() > best.size()) {
        best = sub;
        bestEdges = copy;
      }
    }
    pathA.insert(pathA.end(), best.begin(), best.end());
    edgesA = bestEdges;
    return;
  }
}

TEST_F(BoundaryTest, OutlinesOfEmptyDarkAndSmallImages) {
  eim_BoundaryExtractor extractor;
  ets_IntPolygon outline;
  outline = ets_IntRect(0, 0, 2, 2);
  extractor.extract(eim_ByteImage(), outline);
  EXPECT_EQ(outline.size(), 0);
  outline = ets_IntRect(0, 0, 2, 2);
  extractor.extract(filledRect(6, 5, 0, 0, 0, 0), outline);
  EXPECT_EQ(outline.size(), 0);
  extractor.extract(filledRect(5, 5, 2, 2, 3, 3), outline);
  EXPECT_EQ(outline.size(), 1);
  EXPECT_EQ(outline[0], ets_Int2DVec(2, 2));
  // A float mask is converted to gray first.
  eim_FloatImage floatMask(5, 5, false);
  floatMask.init(0.0f);
  floatMask.pixels()[7] = 200.0f;
  extractor.extract(floatMask, outline);
  EXPECT_EQ(outline.size(), 1);
  EXPECT_EQ(outline[0], ets_Int2DVec(2, 1));
  // Narrower than the kernel: the convolution refuses, the outline is empty.
  EXPECT_EQ(ebs_errorOf([&] { extractor.extract(filledRect(2, 5, 0, 0, 1, 5), outline); }),
            "ert_RangeError eim_convolution: kernel too large for this image");
  EXPECT_EQ(outline.size(), 0);
}

TEST_F(BoundaryTest, RectangleOutlineRunsDownItsLeftEdgeFirst) {
  const eim_ByteImage image = filledRect(8, 7, 2, 1, 6, 5);
  eim_BoundaryExtractor extractor;
  extractor.prepareWorkImage(image);
  eim_FloatImage edges = edgesOf(image);
  ets_Int2DVec start;
  ASSERT_TRUE(extractor.findOutlineVertex(edges, start));
  EXPECT_EQ(start, ets_Int2DVec(2, 1));
  ert_TmplList<ets_Int2DVec> path;
  path.add(start);
  extractor.connectNeighborVertices(edges, path);
  EXPECT_THAT(pointsOf(path),
              ElementsAre(ets_Int2DVec(2, 1), ets_Int2DVec(2, 2), ets_Int2DVec(2, 3),
                          ets_Int2DVec(2, 4), ets_Int2DVec(3, 4), ets_Int2DVec(4, 4),
                          ets_Int2DVec(5, 4), ets_Int2DVec(5, 3), ets_Int2DVec(5, 2),
                          ets_Int2DVec(5, 1), ets_Int2DVec(4, 1), ets_Int2DVec(3, 1)));
  // Every traced pixel is cleared; the inside keeps its zero response.
  EXPECT_EQ(*std::max_element(edges.pixels(), edges.pixels() + edges.size()), 0.0f);

  ets_IntPolygon outline;
  extractor.extract(image, outline);
  EXPECT_THAT(std::vector<ets_Int2DVec>(&outline[0], &outline[0] + outline.size()),
              ElementsAre(ets_Int2DVec(2, 1), ets_Int2DVec(2, 4), ets_Int2DVec(5, 4),
                          ets_Int2DVec(5, 1)));
}

TEST_F(BoundaryTest, BranchesTakeTheLongestWayAndTheFirstOfEqualOnes) {
  // From (10, 10) ways of 5 pixels down, 9 right and 9 up.
  const eim_ByteImage frame(20, 16, false);
  eim_FloatImage edges(20, 16, false);
  edges.init(-1.0f);
  auto set = [&](int32 xA, int32 yA) { edges.pixels()[yA * 20 + xA] = 1.0f; };
  set(10, 10);
  for (int32 i = 1; i <= 5; ++i) set(10, 10 + i);
  for (int32 i = 1; i <= 9; ++i) set(10 + i, 10);
  for (int32 i = 1; i <= 9; ++i) set(10, 10 - i);
  eim_BoundaryExtractor extractor;
  extractor.prepareWorkImage(frame);
  ert_TmplList<ets_Int2DVec> path;
  path.add(ets_Int2DVec(10, 10));
  EXPECT_FALSE(extractor.findNeighbor(edges, path));
  ASSERT_EQ(path.size(), 10);
  EXPECT_EQ(path[1], ets_Int2DVec(11, 10));
  EXPECT_EQ(path[9], ets_Int2DVec(19, 10));
  // The ways not taken keep their values.
  EXPECT_EQ(edges.pixels()[15 * 20 + 10], 1.0f);
  EXPECT_EQ(edges.pixels()[1 * 20 + 10], 1.0f);
  EXPECT_EQ(edges.pixels()[10 * 20 + 19], 0.0f);
}

// Traces edgesA from startA as the extractor does and as the recursive
// description does, and expects the same path and the same edge values
// left; returns the path's length.
size_t expectTraceAsRecursion(eim_FloatImage& edgesA, const ets_Int2DVec& startA) {
  const int32 w = edgesA.width();
  std::vector<float> expectedEdges(edgesA.pixels(), edgesA.pixels() + edgesA.size());
  std::vector<int32> expected(1, startA.yE * w + startA.xE);
  referenceTrace(expectedEdges, w, edgesA.height(), expected);
  const eim_ByteImage frame(w, edgesA.height(), false);
  eim_BoundaryExtractor extractor;
  extractor.prepareWorkImage(frame);
  ert_TmplList<ets_Int2DVec> path;
  path.add(startA);
  extractor.connectNeighborVertices(edgesA, path);
  std::vector<int32> traced;
  for (const ets_Int2DVec& p : pointsOf(path)) traced.push_back(p.yE * w + p.xE);
  EXPECT_EQ(traced, expected);
  EXPECT_EQ(std::vector<float>(edgesA.pixels(), edgesA.pixels() + edgesA.size()), expectedEdges);
  return traced.size();
}

// A w x h dome of height scaleA (r2A - ax dx^2 - ay dy^2) about (cxA, cyA),
// no lower than 0, inside which noise below noiseA from a fixed sequence is
// added.
eim_ByteImage dome(int32 widthA, int32 heightA, int32 cxA, int32 cyA, int32 r2A, int32 axA,
                   int32 ayA, int32 scaleA, uint32 noiseA, uint32 seedA) {
  eim_ByteImage image(widthA, heightA, false);
  uint32 state = seedA;
  for (int32 y = 0; y < heightA; ++y) {
    for (int32 x = 0; x < widthA; ++x) {
      state = state * 1664525u + 1013904223u;
      const int32 level = scaleA * (r2A - axA * (x - cxA) * (x - cxA) - ayA * (y - cyA) * (y - cyA));
      const int32 noise = noiseA > 0 && level > 0 ? static_cast<int32>((state >> 24) % noiseA) : 0;
      image.pixels()[y * widthA + x] = static_cast<uint8>(std::min(255, std::max(0, level) + noise));
    }
  }
  return image;
}

int32 edgeCount(const eim_FloatImage& edgesA) {
  return static_cast<int32>(
      std::count_if(edgesA.pixels(), edgesA.pixels() + edgesA.size(), [](float v) { return v > 0; }));
}

TEST_F(BoundaryTest, BranchSearchChoosesAsTheRecursiveTraceDoes) {
  // Edge pixels of random masks: thin and scattered.
  for (uint32 seed = 1; seed <= 300; ++seed) {
    const eim_ByteImage mask = noiseMask(6 + seed % 3, 6 + seed % 2, seed, 120 + seed % 100);
    eim_FloatImage edges = edgesOf(mask);
    eim_BoundaryExtractor extractor;
    ets_Int2DVec start;
    if (extractor.findOutlineVertex(edges, start)) {
      SCOPED_TRACE(seed);
      expectTraceAsRecursion(edges, start);
    }
  }
  // Solid regions of edge pixels, ragged by noise: every pixel of a small
  // dome is above the mean of its neighbours.
  int32 solid = 0;
  for (uint32 seed = 1; seed <= 400; ++seed) {
    const eim_ByteImage image = dome(8, 8, 2 + seed % 4, 3 + seed % 3, 3 + seed % 7, 1 + seed % 2,
                                     1 + (seed / 2) % 2, 12, seed % 3 == 0 ? 0 : 24, seed);
    eim_FloatImage edges = edgesOf(image);
    eim_BoundaryExtractor extractor;
    ets_Int2DVec start;
    const int32 count = edgeCount(edges);
    if (count <= 24 && extractor.findOutlineVertex(edges, start)) {
      SCOPED_TRACE(seed);
      if (expectTraceAsRecursion(edges, start) >= 12) ++solid;
    }
  }
  EXPECT_GT(solid, 100);
  // Rings of edge pixels with squares of four on them: at every square the
  // trace may go either way round, and both ways lead on to the same rest
  // of the ring.
  for (int32 squares = 0; squares <= 8; ++squares) {
    eim_FloatImage edges(24, 10, false);
    edges.init(-1.0f);
    for (int32 x = 1; x < 23; ++x) edges.pixels()[2 * 24 + x] = edges.pixels()[8 * 24 + x] = 1.0f;
    for (int32 y = 2; y < 9; ++y) edges.pixels()[y * 24 + 1] = edges.pixels()[y * 24 + 22] = 1.0f;
    for (int32 k = 0; k < squares; ++k) {
      const int32 x = 3 + 2 * (k % 4) + 4 * (k / 4) * 2;
      const int32 y = k % 2 == 0 ? 1 : 9;
      edges.pixels()[y * 24 + x] = edges.pixels()[y * 24 + x + 1] = 1.0f;
    }
    SCOPED_TRACE(squares);
    EXPECT_GE(expectTraceAsRecursion(edges, ets_Int2DVec(1, 2)), 54u);
  }
}

TEST_F(BoundaryTest, LargeMasksAndBrightDomesAreTraced) {
  const eim_ByteImage noise = noiseMask(2000, 2000, 7, 128);
  eim_BoundaryExtractor extractor;
  ets_IntPolygon outline;
  extractor.extract(noise, outline);
  EXPECT_GT(outline.size(), 0);

  // Bright domes: every pixel within the radius is above its neighbours'
  // mean, a solid region of hundreds of edge pixels whose ways branch
  // everywhere. The trace is a path of distinct 4-neighbouring edge pixels
  // from the first one that runs through nearly all of them and ends where
  // no edge pixel is left beside it.
  struct Case {
    int32 r2, edgePixels;
  };
  for (const Case& c : {Case{169, 457}, Case{225, 621}}) {
    const eim_ByteImage image = dome(40, 40, 20, 20, c.r2, 1, 1, 1, 0, 0);
    eim_FloatImage edges = edgesOf(image);
    ASSERT_EQ(edgeCount(edges), c.edgePixels);
    const eim_FloatImage before = edges;
    extractor.prepareWorkImage(image);
    ets_Int2DVec start;
    ASSERT_TRUE(extractor.findOutlineVertex(edges, start));
    ert_TmplList<ets_Int2DVec> path;
    path.add(start);
    extractor.connectNeighborVertices(edges, path);
    const std::vector<ets_Int2DVec> points = pointsOf(path);
    EXPECT_GT(static_cast<int32>(points.size()), c.edgePixels * 97 / 100) << c.r2;
    std::vector<bool> seen(1600, false);
    for (size_t i = 0; i < points.size(); ++i) {
      const int32 at = points[i].yE * 40 + points[i].xE;
      EXPECT_GT(before.pixels()[at], 0.0f);
      EXPECT_FALSE(seen[at]);
      seen[at] = true;
      if (i > 0) {
        EXPECT_EQ(std::abs(points[i].xE - points[i - 1].xE) + std::abs(points[i].yE - points[i - 1].yE),
                  1);
      }
    }
    for (int32 k = 0; k < 4; ++k) {
      const int32 x = points.back().xE + (k == 0) - (k == 1);
      const int32 y = points.back().yE + (k == 2) - (k == 3);
      EXPECT_FALSE(before.pixels()[y * 40 + x] > 0.0f && !seen[y * 40 + x]) << c.r2;
    }
    extractor.extract(image, outline);
    EXPECT_GT(outline.size(), 4) << c.r2;
  }
}

TEST_F(BoundaryTest, TheCallersImageIsNotHeldAfterTheCall) {
  eim_BoundaryExtractor extractor;
  ets_IntPolygon outline;
  {
    const eim_ByteImage local = filledRect(6, 6, 1, 1, 5, 5);
    extractor.extract(local, outline);
  }
  // With the first image gone, the next extraction lets go of nothing.
  extractor.extract(filledRect(6, 6, 2, 2, 3, 3), outline);
  EXPECT_EQ(outline.size(), 1);
}

TEST_F(BoundaryTest, ExtractorRecordAndAssignment) {
  eim_BoundaryExtractor extractor;
  EXPECT_EQ(extractor.maxArcErrorE, 2.0f);
  extractor.maxArcErrorE = 1.5f;
  EXPECT_EQ(ebs_recordOf(extractor, esm_IO_ASCII),
            "eim_BoundaryExtractor eim_BoundaryExtractor version = 1.00 \nmax arc error = 1.5\n");
  EXPECT_EQ(ebs_recordOf(extractor, esm_IO_BINARY), ebs_binaryHeader(0x401C) + ebs_rawBytes(1.5f));
  ebs_ObjectPtr back = ebs_expectRoundTrip(extractor);
  EXPECT_EQ(dynamic_cast<eim_BoundaryExtractor&>(*back).maxArcErrorE, 1.5f);
  ebs_expectEditsRefused(
      extractor, {{"1.00", "1.01", "Detected data block with higher version number '1.01'"},
                  {"max arc", "min arc", "expected 'max arc error ='"}});

  eim_BoundaryExtractor copy(extractor);
  EXPECT_EQ(copy.maxArcErrorE, 1.5f);
  eim_BoundaryExtractor assigned;
  static_cast<ebs_Object&>(assigned) = extractor;
  EXPECT_EQ(assigned.maxArcErrorE, 1.5f);
  EXPECT_TRUE(eim_BoundaryExtractor() == static_cast<const ebs_Object&>(extractor));
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object&>(assigned) = eim_Camera(); }),
            "ert_Error ebs_Object& eim_BoundaryExtractor::operator=( const ebs_Object& objectA ): "
            "cannot convert class 'eim_Camera&' into 'eim_BoundaryExtractor&'");
  ebs_ObjectPtr made;
  made.adopt(eim_create(0x401C));
  EXPECT_EQ(made->pid().id(), 0x401Cu);
}

TEST_F(BoundaryTest, ClustersAreNumberedByTheirLastPixel) {
  struct Case {
    int32 width, height;
    std::vector<uint8> mask;
    std::vector<int32> labels, sizes;
  };
  const Case cases[] = {
      {3, 3, {1, 0, 1, 0, 0, 0, 0, 0, 1}, {3, 0, 2, 0, 0, 0, 0, 0, 1}, {6, 1, 1, 1}},
      {2, 2, {1, 0, 0, 1}, {1, 0, 0, 1}, {2, 2}},
      // Two arms that meet only in the last row are one component.
      {3, 3, {1, 0, 1, 1, 0, 1, 1, 1, 1}, {1, 0, 1, 1, 0, 1, 1, 1, 1}, {2, 7}},
      {1, 4, {7, 7, 0, 7}, {2, 2, 0, 1}, {1, 1, 2}},
      {0, 0, {}, {}, {0}},
      {0, 3, {}, {}, {0}},
  };
  for (const Case& c : cases) {
    eim_ByteImage mask = eim_testGray(c.width, c.height, c.mask);
    eim_IntImage labels;
    ebs_IntArr sizes;
    EXPECT_EQ(eim_findCluster(mask, labels, sizes), static_cast<int32>(c.sizes.size()));
    EXPECT_EQ(labels.width(), c.width);
    EXPECT_EQ(labels.height(), c.height);
    EXPECT_EQ(std::vector<int32>(labels.pixels(), labels.pixels() + labels.size()), c.labels);
    EXPECT_EQ(std::vector<int32>(&sizes[0], &sizes[0] + sizes.size()), c.sizes);
  }
}

TEST_F(BoundaryTest, ConvolutionIsPeriodicWithTheKernelTurned) {
  eim_ByteImage image(4, 4, false);
  for (int32 i = 0; i < 16; ++i) image.pixels()[i] = static_cast<uint8>(i);
  eim_FloatImage out(2, 2, false);
  out.init(5.0f);
  EXPECT_EQ(ebs_errorOf([&] { eim_convolution(out, image, eim_FloatImage(5, 3, false)); }),
            "ert_RangeError eim_convolution: kernel too large for this image");
  EXPECT_EQ(out.width(), 2);

  eim_FloatImage centre(3, 3, false);
  centre.init(0.0f);
  centre.pixels()[4] = 1.0f;
  eim_convolution(out, image, centre);
  for (int32 i = 0; i < 16; ++i) EXPECT_EQ(out.pixels()[i], static_cast<float>(i));
  // The top-left entry weighs the pixel below and right of each one.
  eim_FloatImage corner(3, 3, false);
  corner.init(0.0f);
  corner.pixels()[0] = 1.0f;
  eim_convolution(out, image, corner);
  // A 2 x 2 kernel (a b; c d) gives d in(x, y) + c in(x + 1, y) +
  // b in(x, y + 1) + a in(x + 1, y + 1).
  eim_FloatImage square(2, 2, false);
  square.pixels()[0] = 1.0f;
  square.pixels()[1] = 10.0f;
  square.pixels()[2] = 100.0f;
  square.pixels()[3] = 1000.0f;
  eim_FloatImage weighted;
  eim_convolution(weighted, image, square);
  for (int32 y = 0; y < 4; ++y) {
    for (int32 x = 0; x < 4; ++x) {
      auto in = [&](int32 xA, int32 yA) { return static_cast<float>(((yA % 4) * 4) + xA % 4); };
      EXPECT_EQ(out.pixels()[y * 4 + x], in(x + 1, y + 1));
      EXPECT_EQ(weighted.pixels()[y * 4 + x],
                1000 * in(x, y) + 100 * in(x + 1, y) + 10 * in(x, y + 1) + in(x + 1, y + 1));
    }
  }
}

// A suppressor that implements only the pure operations.
class BareSuppressor : public eim_BackgrSuppr {
 public:
  eim_BackgrSupprType backgrSupprType() const override { return eim_TONE_DOWN_BCK_SPP; }
  void suppress(eim_Image&, const ets_IntPolygon&) const override {}
  void suppress(const eim_Image&, const ets_IntPolygon&, eim_Image&) const override {}
  void suppress(eim_Image&, int32) const override {}
  void suppress(const eim_Image&, int32, eim_Image&) const override {}
  void suppress(eim_Image&, const ets_IntRect&, int32) const override {}
  void suppress(const eim_Image&, const ets_IntRect&, int32, eim_Image&) const override {}
};

TEST_F(BoundaryTest, BackgroundSuppressorInterface) {
  BareSuppressor suppressor;
  EXPECT_EQ(suppressor.pid().id(), 0x4003u);
  EXPECT_EQ(ebs_errorOf([&] { suppressor.toneDecFactor(); }),
            "ert_NotImplementedError double eim_BackgrSuppr::toneDecFactor(): not implemented");
  EXPECT_EQ(ebs_errorOf([&] { suppressor.toneDecFactor(0.5); }),
            "ert_NotImplementedError void eim_BackgrSuppr::toneDecFactor( double ): not implemented");
  EXPECT_EQ(ebs_recordOf(suppressor, esm_IO_ASCII), "eim_BackgrSuppr ");
  EXPECT_STREQ(ebs_string(suppressor.backgrSupprType()).cStr(), "ToneDownBckSpp");
  EXPECT_THAT(ebs_errorOf([] { ebs_string(static_cast<eim_BackgrSupprType>(2)); }),
              HasSubstr("undefined background suppression type"));
  eim_BackgrSupprType type = eim_TONE_DOWN_BCK_SPP;
  EXPECT_THAT(ebs_errorOf([&] { ebs_String("ToneDown") >> type; }), HasSubstr("could not parse 'ToneDown'"));
  EXPECT_THAT(ebs_errorOf([] { delete eim_create(0x4003); }),
              HasSubstr("creation of class 'eim_BackgrSuppr' is disabled or not implemented"));
}

}  // namespace boundary_test
