#include "vision/zendrik_legacy/vfs/Evaluation.h"

#include <stdlib.h>

#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ebs/ShortArr.h"
#include "vision/zendrik_legacy/egc/AbsCue.h"
#include "vision/zendrik_legacy/egc/APhCue.h"
#include "vision/zendrik_legacy/egc/APhCueArr.h"
#include "vision/zendrik_legacy/egc/GaborParam.h"
#include "vision/zendrik_legacy/egc/ClassRegistry.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/DCRID.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/Cue.h"
#include "vision/zendrik_legacy/evc/FloatCue.h"
#include "vision/zendrik_legacy/evc/IdCue.h"
#include "vision/zendrik_legacy/est/ClassRegistry.h"
#include "vision/zendrik_legacy/vbs/LibRegistry.h"
#include "vision/zendrik_legacy/vfs/ClassRegistry.h"

namespace vfs_evaluation_test {

using ::testing::HasSubstr;

// Modules of a test library (0x41B). A converter: the gray values of the carrier's image
// as a float cue held by an id cue, with confidence 0.5.
inline ebs_ClassId vrd_classIdArrG[] = {
    ebs_ClassId(0x41B000, "vrd_NoClass", "vrd_NoClass"),
    ebs_ClassId(0x41B001, "vrd_GrayConverter", "epi_Module"),
    ebs_ClassId(0x41B002, "vrd_RangeFinder", "epi_Module"),
};

class vrd_GrayConverter : public epi_Module {
 public:
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return epi_Module::operator=(objectA);
  }
  epi_Module& operator=(const epi_Module& moduleA) override {
    return epi_Module::operator=(moduleA);
  }
  const ebs_ClassId& pid() const override { return vrd_classIdArrG[1]; }
  void inProcess() const override {
    const eim_ByteImage& image =
        static_cast<const eim_ByteImage&>(outDCR().object(epi_MAIN_BYTE_IMAGE));
    evc_FloatCue cue;
    cue.vector().size(image.width() * image.height(), false);
    for (int32 i = 0; i < cue.vector().size(); ++i) cue.vector()[i] = image.pixels()[i];
    evc_IdCue idCue;
    idCue = cue;
    outDCR().set(epi_MAIN_VISUAL_CUE, idCue);
    outDCR().set(epi_CONFIDENCE, ebs_FloatObj(0.5f));
  }
};

// A face finder of the test library: keeps the range it is given and hands
// back a tagged graph with confidence min + max + image width.
class vrd_RangeFinder : public epi_Module {
 public:
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return epi_Module::operator=(objectA);
  }
  epi_Module& operator=(const epi_Module& moduleA) override {
    return epi_Module::operator=(moduleA);
  }
  const ebs_ClassId& pid() const override { return vrd_classIdArrG[2]; }
  using epi_Module::execute;
  const void* execute(const ebs_String& commandA, const void* argPtrA) override {
    if (!(commandA == ebs_String("set range"))) return epi_Module::execute(commandA, argPtrA);
    const float* range = static_cast<const float*>(argPtrA);
    minE = range[0];
    maxE = range[1];
    return nullptr;
  }
  void inProcess() const override {
    const eim_ByteImage& image =
        static_cast<const eim_ByteImage&>(outDCR().object(epi_MAIN_BYTE_IMAGE));
    egp_SpatialGraph graph;
    graph.spatialTag("found");
    outDCR().set(epi_MAIN_SPATIAL_GRAPH, graph);
    outDCR().set(epi_CONFIDENCE, ebs_FloatObj(minE + maxE + static_cast<float>(image.width())));
  }

 private:
  float minE = -1;
  float maxE = -1;
};

ebs_Object* vrdCreate(uint32 classIdA) {
  if (classIdA == 0x41B001) return new vrd_GrayConverter();
  if (classIdA == 0x41B002) return new vrd_RangeFinder();
  throw ert_Error("ebs_Object* vrd_create( uint32 classIdA ): no class %u", classIdA);
}

// A cue collection of magnitude jets.
class JetCollection : public evc_CueCollection {
 public:
  ebs_Object& operator=(const ebs_Object&) override { return *this; }
  int32 size() const override { return static_cast<int32>(jetsE.size()); }
  const evc_Cue& cue(int32 indexA) const override { return jetsE[static_cast<size_t>(indexA)]; }
  std::vector<egc_AbsCue> jetsE;
};

ebs_ObjectSet sampleOf(const char* nameA, int32 idA) {
  ebs_ObjectSet sample;
  if (nameA != nullptr) sample.set(vfs_FILE_KEY, ebs_StringObj(ebs_String(nameA)));
  if (idA >= 0) sample.set(vfs_PERSON_ID_KEY, ebs_IntObj(idA));
  return sample;
}

ets_FloatVec vecOf(std::vector<float> valuesA) {
  ets_FloatVec vec;
  vec.size(static_cast<int32>(valuesA.size()), false);
  for (size_t i = 0; i < valuesA.size(); ++i) vec[static_cast<int32>(i)] = valuesA[i];
  return vec;
}

ebs_IntArr intsOf(std::vector<int32> valuesA) {
  ebs_IntArr arr;
  arr.size(static_cast<int32>(valuesA.size()), false);
  for (size_t i = 0; i < valuesA.size(); ++i) arr[static_cast<int32>(i)] = valuesA[i];
  return arr;
}

class EvaluationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static bool done = [] {
      const std::string error = ebs_errorOf([] {
        vfs_init();
        egc_init();
        evc_init();
        est_init();
        vbs_registerLib(static_cast<vbs_LibType>(0x41B), vrd_classIdArrG, 3, &vrdCreate);
      });
      if (error != "no error") ADD_FAILURE() << error;
      return true;
    }();
    (void)done;
  }
};

TEST_F(EvaluationTest, IdsComeFromKeysAndFileNames) {
  EXPECT_EQ(vfs_getId(ebs_String("faces/0042_a.bmp")), 42u);
  EXPECT_EQ(vfs_getId(ebs_String("x/12.pgm")), 0u);
  EXPECT_EQ(vfs_getId(ebs_String("c:9876543.pgm")), 987654u);
  EXPECT_STREQ(vfs_getIdString(ebs_String("p/$IDanna$ID_2.bmp")).cStr(), "anna");
  EXPECT_STREQ(vfs_getIdString(ebs_String("p/$IDanna.bmp")).cStr(), "0");

  EXPECT_EQ(vfs_getId(sampleOf("a/123.pgm", 7)), 7u);
  EXPECT_EQ(vfs_getId(sampleOf("a/123.pgm", -1)), 123u);
  EXPECT_EQ(vfs_getId(sampleOf(nullptr, -1)), 0xFFFFFFFFu);
  ebs_ObjectSet named = sampleOf("a/$IDbob$ID.pgm", 7);
  named.set(vfs_ID_STRING_KEY, ebs_StringObj(ebs_String("carl")));
  EXPECT_STREQ(vfs_getIdString(named, true).cStr(), "carl");
  EXPECT_STREQ(vfs_getIdString(named, false).cStr(), "7");
  EXPECT_STREQ(vfs_getIdString(sampleOf("a/$IDbob$ID.pgm", -1), false).cStr(), "bob");
  EXPECT_STREQ(vfs_getIdString(sampleOf(nullptr, -1), false).cStr(), "");

  // Collection elements must be sample records.
  ebs_ObjectArr samples;
  samples.add() = ebs_IntObj(3);
  EXPECT_THAT(ebs_errorOf([&] { vfs_idArr(samples); }), HasSubstr("not a sample record"));
}

TEST_F(EvaluationTest, SimilarityRowsAndRates) {
  EXPECT_EQ(vfs_simCode(0.5f), 16384);
  EXPECT_EQ(vfs_simCode(-1.0f), -32768);
  EXPECT_EQ(vfs_simCode(1.0f), 32767);

  // Persons 1, 1, 2; vectors at 0, 60 and 90 degrees.
  ebs_ObjectArr samples;
  const std::vector<std::vector<float>> vecs = {{2, 0}, {0.5f, 0.8660254f}, {0, 3}};
  const int32 ids[] = {1, 1, 2};
  for (int32 i = 0; i < 3; ++i) {
    ebs_ObjectSet sample = sampleOf(nullptr, ids[i]);
    sample.set(vfs_VECTOR_KEY, vecOf(vecs[static_cast<size_t>(i)]));
    samples.add() = sample;
  }
  vfs_autoCompare(samples, -1);
  const auto row = [&](int32 iA) {
    return static_cast<const ebs_ShortArr&>(
        static_cast<const ebs_ObjectSet&>(samples.object(iA)).object(vfs_SIM_ROW_KEY));
  };
  ASSERT_EQ(row(0).size(), 2);
  EXPECT_EQ(row(0)[0], 16384);  // cos 60
  EXPECT_EQ(row(0)[1], 0);      // cos 90
  ASSERT_EQ(row(1).size(), 1);
  EXPECT_EQ(row(1)[0], 28378);  // cos 30 x 32768 = 28377.6
  EXPECT_EQ(row(2).size(), 0);

  // Sample 0: match 16384 > non-match 0; sample 1: 16384 < 28378 fails;
  // sample 2 has no match (32767 > 28378).
  EXPECT_FLOAT_EQ(vfs_failRateStrict(samples), 1.0f / 3.0f);
  float far = -1;
  float frr = -1;
  vfs_pairFailRateThr(samples, 0.6f, &far, &frr);
  EXPECT_FLOAT_EQ(far, 0.5f);
  EXPECT_FLOAT_EQ(frr, 1.0f);

  ebs_IntArr match;
  ebs_IntArr nonMatch;
  vfs_pairSimHist(samples, match, nonMatch);
  ASSERT_EQ(match.size(), 65536);
  EXPECT_EQ(match[16384 + 32768], 1);
  EXPECT_EQ(nonMatch[32768], 1);
  EXPECT_EQ(nonMatch[28378 + 32768], 1);

  // Blocks of two: similarities 1 and 0 (negative clipped), the better half
  // or the mean of both.
  ebs_FloatArr blockSims;
  const ets_FloatVec a = vecOf({1, 0, 0, 1});
  const ets_FloatVec b = vecOf({1, 0, 0, -1});
  EXPECT_FLOAT_EQ(vfs_blockCompare(a, b, 2, 1.0f, blockSims), 0.5f);
  EXPECT_FLOAT_EQ(vfs_blockCompare(a, b, 2, 0.5f, blockSims), 1.0f);
  EXPECT_FLOAT_EQ(vfs_blockCompare(a, b, 2, 0.2f, blockSims), 0.0f);
  ets_FloatVec blocks = vecOf({3, 4, 0, 0, 2});
  vfs_blockNormalize(blocks, 2);
  EXPECT_EQ(blocks, vecOf({0.6f, 0.8f, 0, 0, 1}));
  EXPECT_THAT(ebs_errorOf([&] { vfs_blockNormalize(blocks, 0); }),
              HasSubstr("vfs_blockNormalize"));

  // A row of the wrong length is refused instead of read beyond its end.
  static_cast<ebs_ObjectSet&>(samples.object(0)).set(vfs_SIM_ROW_KEY, ebs_ShortArr());
  EXPECT_THAT(ebs_errorOf([&] { vfs_failRateStrict(samples); }), HasSubstr("holds 0 codes"));
}

TEST_F(EvaluationTest, ErrorRatesFromHistograms) {
  const ebs_IntArr w = intsOf({0, 1, 1, 2});
  const ebs_IntArr b = intsOf({2, 1, 1, 0});
  float thr = 0;
  EXPECT_FLOAT_EQ(vfs_eer(w, b, &thr), 0.25f);
  EXPECT_FLOAT_EQ(thr, -0.5f);
  EXPECT_FLOAT_EQ(vfs_frr(w, b, 0.25f, &thr), 0.25f);
  EXPECT_FLOAT_EQ(thr, -0.5f);
  EXPECT_FLOAT_EQ(vfs_frr(w, b, 0.5f, &thr), 0.0f);
  EXPECT_FLOAT_EQ(thr, -1.0f);
  EXPECT_FLOAT_EQ(vfs_frr(ebs_FloatArr(w), ebs_FloatArr(b), 0.25f, &thr), 0.25f);
  EXPECT_FLOAT_EQ(thr, -0.5f);

  EXPECT_THAT(ebs_errorOf([&] { vfs_eer(w, intsOf({1, 1}), nullptr); }),
              HasSubstr("histogram size mismatch"));
  const ebs_IntArr empty = intsOf({0, 0, 0, 0});
  EXPECT_THAT(ebs_errorOf([&] { vfs_eer(empty, b, nullptr); }), HasSubstr("float vfs_eer("));
  EXPECT_THAT(ebs_errorOf([&] { vfs_frr(w, empty, 0.5f, nullptr); }),
              HasSubstr("float vfs_frr("));

  const ebs_FloatArr frrArr = vfs_frrArr(w);
  const ebs_FloatArr farArr = vfs_farArr(b);
  EXPECT_EQ(frrArr, vecOf({0, 0.25f, 0.5f, 1}));
  EXPECT_EQ(farArr, vecOf({1, 0.5f, 0.25f, 0}));
  EXPECT_EQ(vfs_frrArr(ebs_FloatArr(w)), vecOf({0, 0.25f, 0.5f, 1}));
  EXPECT_EQ(vfs_farArr(ebs_FloatArr(b)), vecOf({1, 0.5f, 0.25f, 0}));
  // Shares of nothing are refused instead of coming out as NaN.
  EXPECT_THAT(ebs_errorOf([&] { vfs_frrArr(empty); }), HasSubstr("vfs_frrArr( const ebs_IntArr"));
  EXPECT_THAT(ebs_errorOf([&] { vfs_farArr(empty); }), HasSubstr("vfs_farArr( const ebs_IntArr"));
  EXPECT_THAT(ebs_errorOf([&] { vfs_frrArr(ebs_FloatArr(empty)); }),
              HasSubstr("vfs_frrArr( const ebs_FloatArr"));
  EXPECT_THAT(ebs_errorOf([&] { vfs_farArr(ebs_FloatArr()); }),
              HasSubstr("vfs_farArr( const ebs_FloatArr"));
}

TEST_F(EvaluationTest, HistogramsClampAndPlotsStayInside) {
  ebs_FloatArr values = vecOf({-5.0f, 0.0f, 1.0f, 1e6f, 0.5f});
  const ebs_FloatArr hist = vfs_hist(values, 0.0f, 1.0f, 4);
  // Below lo and 0 in bin 0; hi and 1e6 (which would wrap in 16 bits) in
  // the last bin; 0.5 in bin 2.
  EXPECT_FLOAT_EQ(hist[0], 2.0f);
  EXPECT_FLOAT_EQ(hist[2], 1.0f);
  EXPECT_FLOAT_EQ(hist[3], 2.0f);
  EXPECT_THAT(ebs_errorOf([&] { vfs_hist(values, 1.0f, 1.0f, 4); }),
              HasSubstr("empty interval"));

  // Five full bins over three columns: the last column covers two bins, a
  // bar of 8 x 10 / 8 = 10 rows above its base row 9, clipped at row 0.
  const eim_ByteImage tall = vfs_plotHist(intsOf({5, 5, 5, 5, 5}), 3, 10);
  ASSERT_EQ(tall.width(), 3);
  ASSERT_EQ(tall.height(), 10);
  for (int32 y = 0; y <= 9; ++y) EXPECT_EQ(tall.pixels()[y * 3 + 2], 0) << y;
  EXPECT_EQ(tall.pixels()[3 * 3], 255);  // column 0: 8 x 5 / 8 = 5 rows, 9 .. 4
  EXPECT_EQ(tall.pixels()[4 * 3], 0);
  const eim_ByteImage blank = vfs_plotHist(intsOf({0, 0, 0}), 3, 5);
  for (int32 i = 0; i < 15; ++i) EXPECT_EQ(blank.pixels()[i], 255);

  ets_FloatVecArr points;
  points.size(2, false);
  points[0] = vecOf({0, 0});
  points[1] = vecOf({1e6f, -1e6f});
  const eim_ByteImage scatter =
      vfs_scatterPlot(points, ets_FloatRect(0, 0, 1, 1), 0, 1, 4, 4, 100);
  EXPECT_EQ(scatter.pixels()[0], 155);  // the far point clamps into the image
  EXPECT_EQ(scatter.pixels()[3], 155);
  const ets_FloatRect none = vfs_rangeRect(ets_FloatVecArr(), 0, 1);
  EXPECT_FLOAT_EQ(none.vecMinE.xE, 3.4028235e38f);
  EXPECT_FLOAT_EQ(none.vecMaxE.yE, -3.4028235e38f);
}

TEST_F(EvaluationTest, GroupingMapsAndStatistics) {
  EXPECT_FLOAT_EQ(vfs_igaussd(3.0f / 64.0f), 0.046866f);
  EXPECT_FLOAT_EQ(vfs_igaussd(0.0f), 0.0f);
  EXPECT_FLOAT_EQ(vfs_igaussd(-5.0f), -0.886204f);
  EXPECT_FLOAT_EQ(vfs_igaussd(1e6f), 0.886204f);

  const ebs_IntArr classes = vfs_classIdxArr(intsOf({7, 3, 7, 9}));
  EXPECT_EQ(classes[0], 1);
  EXPECT_EQ(classes[1], 0);
  EXPECT_EQ(classes[2], 1);
  EXPECT_EQ(classes[3], 2);

  const ets_FloatVec reversed = vfs_reverseMat(3).map(vecOf({1, 2, 3}));
  EXPECT_EQ(reversed, vecOf({3, 2, 1}));
  EXPECT_FLOAT_EQ(vfs_volSim(ets_FloatMat(), ets_FloatMat()), 1.0f);
  EXPECT_FLOAT_EQ(vfs_statSim(ets_FloatMat(), ets_FloatMat()), 0.0f);

  ebs_FloatArr table = vecOf({0.0f, 0.5f});
  EXPECT_FLOAT_EQ(vfs_map(0.0f, table, 0.0f, 1.0f), 0.0f);
  EXPECT_FLOAT_EQ(vfs_map(0.25f, table, 0.0f, 1.0f), 0.25f);
  EXPECT_FLOAT_EQ(vfs_map(1.0f, table, 0.0f, 1.0f), 1.0f);
  EXPECT_FLOAT_EQ(vfs_map(-3.0f, table, 0.0f, 1.0f), -3.0f);
  EXPECT_FLOAT_EQ(vfs_map(1e9f, table, 0.0f, 1.0f), 1e9f);

  // Persons 3, 5, 8 in mixed order.
  ebs_ObjectArr samples;
  const int32 ids[] = {8, 3, 5, 3};
  for (int32 i = 0; i < 4; ++i) {
    ebs_ObjectSet sample = sampleOf(nullptr, ids[i]);
    sample.set(vfs_VECTOR_KEY, vecOf({static_cast<float>(i), 1.0f}));
    samples.add() = sample;
  }
  ebs_ObjectList first;
  ebs_ObjectList second;
  vfs_split(samples, first, second);
  EXPECT_EQ(first.size(), 3);
  EXPECT_EQ(second.size(), 1);
  const ets_FloatVecArr means = vfs_avgVecArr(samples);
  ASSERT_EQ(means.size(), 3);
  EXPECT_EQ(means[0], vecOf({2, 1}));  // person 3: samples 1 and 3
  const ebs_ObjectArr groups = vfs_vecArrArr(samples);
  EXPECT_EQ(groups.size(), 3);

  float within = 0;
  float between = 0;
  vfs_discrimination(groups, &within, &between);
  EXPECT_GT(within, 0.0f);
  ebs_ObjectArr emptyGroups;
  emptyGroups.add() = ets_FloatVecArr();
  EXPECT_THAT(ebs_errorOf([&] { vfs_discrimination(emptyGroups, nullptr, nullptr); }),
              HasSubstr("group 0 is empty"));
}

// exp(-((x - meanA) / widthA)^2) at x = loA + i (hiA - loA) / binsA.
ebs_FloatArr gaussHist(float loA, float hiA, int32 binsA, double meanA, double widthA) {
  ebs_FloatArr hist;
  hist.size(binsA, false);
  for (int32 i = 0; i < binsA; ++i) {
    const double u = (loA + i * (static_cast<double>(hiA) - loA) / binsA - meanA) / widthA;
    hist[i] = static_cast<float>(std::exp(-u * u));
  }
  return hist;
}

TEST_F(EvaluationTest, GaussianFitFindsMeanAndWidth) {
  // 200 bins of 0.05 over [-5, 5] shaped as a Gaussian of mean 0.28 and
  // width 1.2 (bin 105.6): half the sum lies below bin 106 (0.3) to within
  // a tenth of a bin, and the window holding erf(1) of the sum reaches about
  // 1.2 / 0.05 = 24 bins to each side.
  const ebs_FloatArr hist = gaussHist(-5.0f, 5.0f, 200, 0.28, 1.2);
  float mean = 0;
  float width = 0;
  vfs_estimate(hist, -5.0f, 5.0f, mean, width);
  EXPECT_NEAR(mean, 0.3f, 1e-5f);
  EXPECT_NEAR(width, 1.2f, 0.051f);
  // The model's cumulative curve meets the histogram's at the true values.
  EXPECT_LT(vfs_error(hist, -5.0f, 5.0f, 0.28f, 1.2f), 1e-6f);
  // From a poor start the search walks back to them.
  mean = 0.8f;
  width = 1.6f;
  vfs_optimize(hist, -5.0f, 5.0f, mean, width);
  EXPECT_NEAR(mean, 0.28f, 2e-3f);
  EXPECT_NEAR(width, 1.2f, 2e-3f);

  // Isotropization: two components spread over [-5, 5] at the 257 places
  // lo + k 10 / 256 (each its own bin, the last one shares bin 255),
  // weighted as Gaussians of (0.3, 1.2) and (-1, 0.8).
  ets_FloatVecArr vecs;
  vecs.size(257, false);
  ebs_FloatArr weights;
  weights.size(257, false);
  const ebs_FloatArr first = gaussHist(-5.0f, 5.0f, 256, 0.3, 1.2);
  for (int32 k = 0; k < 257; ++k) {
    const float x = -5.0f + static_cast<float>(k) * 10.0f / 256.0f;
    vecs[k] = vecOf({x, x});
    weights[k] = k < 256 ? first[k] : 0.0f;
  }
  const ets_SparseAlt iso = vfs_isotropization(vecs, &weights);
  const ets_FloatVec atMean = iso.map(vecOf({0.3f, 0.3f}));
  const ets_FloatVec atWidth = iso.map(vecOf({1.5f, 1.5f}));
  EXPECT_NEAR(atMean[0], 0.0f, 5e-3f);
  EXPECT_NEAR(atWidth[0], 1.0f, 5e-3f);
  EXPECT_NEAR(atMean[1], atMean[0], 1e-6f);  // both components saw the same weights
}

TEST_F(EvaluationTest, PlotGridsPlaceTheirCells) {
  // One vector at the origin of every range: each cell shows one darkened
  // pixel at its top-left corner.
  ets_FloatVecArr vecs;
  vecs.size(1, false);
  vecs[0] = vecOf({0, 0, 0, 0, 0, 0, 0, 0});
  ebs_ObjectArr ranges;
  for (int32 i = 0; i < 4; ++i) ranges.add() = ets_FloatRect(0, 0, 1, 1);

  // Four plots: 2 x 2 cells, margin 100 / 40 = 2, cells of 49, plots of 47.
  const eim_ByteImage pairs = vfs_scatterPlots(vecs, ranges, 0, 4, 100, 100, 50);
  ASSERT_EQ(pairs.width(), 100);
  const auto at = [](const eim_ByteImage& imageA, int32 xA, int32 yA) {
    return static_cast<int32>(imageA.pixels()[yA * imageA.width() + xA]);
  };
  struct Pixel {
    int32 x, y, value;
  };
  for (const Pixel& p : std::vector<Pixel>{{1, 1, 128},  {2, 2, 205},   {3, 2, 255},
                                           {48, 48, 255}, {49, 2, 128}, {50, 50, 128},
                                           {51, 2, 205},  {2, 51, 205}, {51, 51, 205},
                                           {97, 97, 255}, {98, 98, 128}}) {
    EXPECT_EQ(at(pairs, p.x, p.y), p.value) << p.x << "," << p.y;
  }
  // Four blocks of two: margin 100 / 20 = 5, cells of 47, plots of 42.
  const eim_ByteImage blocks = vfs_scatterPlot(vecs, 2, ranges, 0, 1, 100, 100, 50);
  for (const Pixel& p : std::vector<Pixel>{{4, 4, 128},   {5, 5, 205},   {46, 46, 255},
                                           {47, 5, 128},  {51, 5, 128},  {52, 5, 205},
                                           {5, 52, 205},  {52, 52, 205}, {93, 93, 255},
                                           {94, 94, 128}}) {
    EXPECT_EQ(at(blocks, p.x, p.y), p.value) << p.x << "," << p.y;
  }
  // Bar plots of four components in two columns: 2 x (10 + 5) + 5 = 35
  // square, cells at 5 and 20.
  ebs_FloatArr histRanges;
  histRanges.size(8, false);  // [0, 1] for each
  for (int32 i = 0; i < 8; ++i) histRanges[i] = static_cast<float>(i % 2);
  ets_FloatVecArr four;
  four.size(1, false);
  four[0] = vecOf({0, 0, 0, 0});
  const eim_ByteImage bars = vfs_plotHist(four, histRanges, 2, 10, 10);
  ASSERT_EQ(bars.width(), 35);
  ASSERT_EQ(bars.height(), 35);
  for (const Pixel& p : std::vector<Pixel>{{4, 4, 128},   {5, 5, 255},   {14, 5, 255},
                                           {15, 5, 128},  {19, 5, 128},  {20, 5, 255},
                                           {20, 20, 255}, {5, 19, 128},  {34, 34, 128}}) {
    EXPECT_EQ(at(bars, p.x, p.y), p.value) << p.x << "," << p.y;
  }
}

TEST_F(EvaluationTest, TrainsMachinesOnSeparableGroups) {
  ebs_ObjectArr groups;
  for (int32 g = 0; g < 2; ++g) {
    ets_FloatVecArr group;
    group.size(5, false);
    for (int32 i = 0; i < 5; ++i) {
      const float side = g == 0 ? 3.0f : -3.0f;
      group[i] = vecOf({side + 0.1f * static_cast<float>(i), 0.2f * static_cast<float>(i - 2)});
    }
    groups.add() = group;
  }
  ebs_FloatArr thresholds;
  const ets_FloatVecArr weights = vfs_mspArr(groups, &thresholds, false, 1000);
  ASSERT_EQ(weights.size(), 2);
  EXPECT_EQ(weights[1], -weights[0]);
  EXPECT_FLOAT_EQ(thresholds[1], -thresholds[0]);
  // Every training vector lies on its side of the machine (error 0).
  for (int32 g = 0; g < 2; ++g) {
    const ets_FloatVecArr& group = static_cast<const ets_FloatVecArr&>(groups.object(g));
    for (int32 i = 0; i < group.size(); ++i) {
      const float activity = weights[0][0] * group[i][0] + weights[0][1] * group[i][1] -
                             thresholds[0];
      EXPECT_EQ(activity > 0, g == 0) << g << " " << i;
    }
  }
  const ets_FloatAlt sda = vfs_sdaAlt(groups);
  EXPECT_EQ(sda.matE.height(), 2);

  // Three groups in three dimensions: a map of three rows of width three.
  ebs_ObjectArr three;
  for (int32 g = 0; g < 3; ++g) {
    ets_FloatVecArr group;
    group.size(4, false);
    for (int32 i = 0; i < 4; ++i) {
      std::vector<float> v = {0.3f * static_cast<float>(i % 2), 0.2f * static_cast<float>(i / 2),
                              0.1f * static_cast<float>(i)};
      v[static_cast<size_t>(g)] += 4.0f;
      group[i] = vecOf(v);
    }
    three.add() = group;
  }
  const ets_FloatAlt lda = vfs_mmldaAlt(three);
  EXPECT_EQ(lda.matE.height(), 3);
  EXPECT_EQ(lda.matE.width(), 3);

  // Four groups on the axes, each mirrored across its own axis: by symmetry
  // the machines point along +-x and +-y and their mean is 0. The residuals
  // off the directions give Sw = diag(4 x 1, 4 x 0.25) / 8 = diag(0.5, 0.125),
  // Sb = sum of (2 / 8) p pT over the four unit directions = 0.5 I, so
  // M = diag(1 / 0.5, 1 / 0.125) / 2 = diag(1, 4): the first row goes along
  // y with length 1 / sqrt(0.125), the second along x with 1 / sqrt(0.5).
  // The machines stop at the training's tolerance (margins near 0.95, not
  // 1), so the directions and lengths hold to a few percent; swapped rows
  // would put (1.41, 0) first.
  ebs_ObjectArr axes;
  const std::vector<std::vector<std::vector<float>>> axisGroups = {
      {{4, 0.5f}, {4, -0.5f}}, {{-4, 0.5f}, {-4, -0.5f}}, {{1, 4}, {-1, 4}}, {{1, -4}, {-1, -4}}};
  for (const auto& members : axisGroups) {
    ets_FloatVecArr group;
    group.size(2, false);
    for (int32 i = 0; i < 2; ++i) group[i] = vecOf(members[static_cast<size_t>(i)]);
    axes.add() = group;
  }
  const ets_FloatAlt axisLda = vfs_mmldaAlt(axes);
  ASSERT_EQ(axisLda.matE.height(), 2);
  ASSERT_EQ(axisLda.matE.width(), 2);
  EXPECT_NEAR(axisLda.matE[0][0], 0.0f, 0.1f);
  EXPECT_NEAR(std::fabs(axisLda.matE[0][1]), 2.828427f, 0.15f);
  EXPECT_NEAR(std::fabs(axisLda.matE[1][0]), 1.414214f, 0.15f);
  EXPECT_NEAR(axisLda.matE[1][1], 0.0f, 0.1f);
  EXPECT_NEAR(axisLda.vecE[0], 0.0f, 0.1f);
  EXPECT_NEAR(axisLda.vecE[1], 0.0f, 0.1f);

  EXPECT_THAT(ebs_errorOf([&] { vfs_mmldaAlt(ebs_ObjectArr()); }),
              HasSubstr("classArrA is empty"));
}

TEST_F(EvaluationTest, CueVectorsGrowPastTenThousand) {
  JetCollection jets;
  jets.jetsE.resize(2);
  for (egc_AbsCue& jet : jets.jetsE) {
    jet.size(10000);
    for (int32 i = 0; i < 10000; ++i) jet[i] = 1.0f;
  }
  EXPECT_EQ(vfs_absVec(jets).size(), 20000);
  EXPECT_THAT(ebs_errorOf([&] { vfs_absVec(ebs_IntObj(1)); }),
              HasSubstr("Cannot convert cue of type ebs_IntObj"));
}

// Unit jets of eight kernels (two levels of four directions) with zero
// phases, of the given magnitudes.
egc_GaborParam eightKernels() {
  egc_GaborParam param;
  param.create(2, 4, 1.4, 0.8333, 4.63, 6);
  return param;
}

egc_APhHomCueArr jetArrOf(const std::vector<std::vector<float>>& magnitudesA) {
  egc_APhHomCueArr arr;
  arr.init(static_cast<int32>(magnitudesA.size()), eightKernels());
  for (size_t i = 0; i < magnitudesA.size(); ++i) {
    double norm = 0;
    for (float m : magnitudesA[i]) norm += static_cast<double>(m) * m;
    egc_APhCue jet;
    jet.gaborParam(eightKernels());
    jet.size(8);
    for (int32 k = 0; k < 8; ++k) {
      jet[k] = ebs_AbsPhase(static_cast<float>(magnitudesA[i][static_cast<size_t>(k)] /
                                               std::sqrt(norm)),
                            ebs_Phase(0));
    }
    arr.cue(static_cast<int32>(i), jet);
  }
  return arr;
}

TEST_F(EvaluationTest, DisplacementComparisonOfStoredJetArrays) {
  // Jets of equal phases: the similarity is the dot product of the unit
  // magnitudes, 1 for a jet with itself and 0 for jets on other kernels.
  const std::vector<float> low = {1, 1, 1, 1, 0, 0, 0, 0};
  const std::vector<float> high = {0, 0, 0, 0, 1, 1, 1, 1};
  const std::vector<std::vector<std::vector<float>>> cues = {
      {low, low}, {low, high}, {high, high}};
  ebs_ObjectArr samples;
  for (const auto& cue : cues) {
    ebs_ObjectSet sample;
    sample.set(vfs_VECTOR_KEY, jetArrOf(cue));
    samples.add() = sample;
  }
  vfs_autoCompareDisp(samples);
  const auto row = [&](int32 iA) {
    return static_cast<const ebs_ShortArr&>(
        static_cast<const ebs_ObjectSet&>(samples.object(iA)).object(vfs_SIM_ROW_KEY));
  };
  ASSERT_EQ(row(0).size(), 2);
  EXPECT_EQ(row(0)[0], 16384);  // (1 + 0) / 2
  EXPECT_EQ(row(0)[1], 0);
  ASSERT_EQ(row(1).size(), 1);
  EXPECT_EQ(row(1)[0], 16384);  // (0 + 1) / 2
  EXPECT_EQ(row(2).size(), 0);
  // The stored cues stay as they were.
  EXPECT_EQ(static_cast<const ebs_ObjectSet&>(samples.object(1)).object(vfs_VECTOR_KEY),
            jetArrOf(cues[1]));

  // Entries that are not cues, or cues the relator does not take, are refused.
  static_cast<ebs_ObjectSet&>(samples.object(2)).set(vfs_VECTOR_KEY, vecOf({1, 2}));
  EXPECT_THAT(ebs_errorOf([&] { vfs_autoCompareDisp(samples); }), HasSubstr("ets_FloatVec"));
  static_cast<ebs_ObjectSet&>(samples.object(2)).set(vfs_VECTOR_KEY, evc_FloatCue());
  EXPECT_THAT(ebs_errorOf([&] { vfs_autoCompareDisp(samples); }),
              HasSubstr("incompatible with relator"));
}

class BatchTest : public EvaluationTest {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vfs_batch_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dirE = pattern;
    setenv("VORN_PATH", dirE.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VORN_PATH");
    ASSERT_EQ(system(("rm -rf " + dirE).c_str()), 0);
  }
  std::string dirE;
};

TEST_F(BatchTest, ConverterRunsOverWrittenImages) {
  for (int32 k = 0; k < 2; ++k) {
    eim_ByteImage image;
    image.size(2, 1);
    image.pixels()[0] = static_cast<uint8>(3 + k);
    image.pixels()[1] = 4;
    image.write((dirE + "/00" + std::to_string(k) + "1.pgm").c_str(), esm_IO_PGM);
  }

  ebs_ObjectArr samples;
  for (int32 k = 0; k < 2; ++k) {
    ebs_ObjectSet sample = sampleOf(("00" + std::to_string(k) + "1.pgm").c_str(), -1);
    sample.set(vfs_GRAPH_KEY, egp_SpatialGraph());
    samples.add() = sample;
  }
  ebs_ObjectRef(vrd_GrayConverter()).write((dirE + "/gray.emd").c_str(), esm_IO_ASCII);
  // The converter leaves the graph in the carrier: as a landmarker it hands
  // it back with the confidence.
  ASSERT_EQ(ebs_errorOf([&] { vfs_processLM(samples, "gray.emd"); }), "no error");
  EXPECT_EQ(static_cast<const ebs_FloatObj&>(
                static_cast<const ebs_ObjectSet&>(samples.object(1)).object(vfs_CONFIDENCE_KEY))
                .value(),
            0.5f);
  vfs_processCV(samples, "gray.emd");
  const ebs_ObjectSet& first = static_cast<const ebs_ObjectSet&>(samples.object(0));
  EXPECT_FALSE(first.contains(vfs_GRAPH_KEY));
  EXPECT_EQ(static_cast<const ets_FloatVec&>(first.object(vfs_VECTOR_KEY)),
            vecOf({0.6f, 0.8f}));

  // The displacement form keeps the cue the id cue holds.
  ebs_ObjectArr again;
  again.add() = sampleOf("0011.pgm", -1);
  static_cast<ebs_ObjectSet&>(again.object(0)).set(vfs_GRAPH_KEY, egp_SpatialGraph());
  vfs_processCVDisp(again, "gray.emd");
  const evc_FloatCue& kept = static_cast<const evc_FloatCue&>(
      static_cast<const ebs_ObjectSet&>(again.object(0)).object(vfs_VECTOR_KEY));
  EXPECT_EQ(kept.vector(), vecOf({4, 4}));

  // The face finder gets the range (min size, 1000) once and its graph and
  // confidence go to every sample.
  ebs_ObjectRef(vrd_RangeFinder()).write((dirE + "/finder.emd").c_str(), esm_IO_ASCII);
  ebs_ObjectArr found;
  for (int32 k = 0; k < 2; ++k) {
    found.add() = sampleOf(("00" + std::to_string(k) + "1.pgm").c_str(), -1);
    static_cast<ebs_ObjectSet&>(found.object(k)).set(vfs_GRAPH_KEY, egp_SpatialGraph());
  }
  vfs_processFF(found, "finder.emd", 24.0f);
  for (int32 k = 0; k < 2; ++k) {
    const ebs_ObjectSet& sample = static_cast<const ebs_ObjectSet&>(found.object(k));
    EXPECT_STREQ(
        static_cast<const egp_SpatialGraph&>(sample.object(vfs_GRAPH_KEY)).spatialTag().cStr(),
        "found");
    EXPECT_EQ(static_cast<const ebs_FloatObj&>(sample.object(vfs_CONFIDENCE_KEY)).value(),
              1026.0f);
  }
  // A module that takes no range is refused.
  EXPECT_THAT(ebs_errorOf([&] { vfs_processFF(found, "gray.emd", 24.0f); }),
              HasSubstr("set range"));

  // Names stay inside the listed directories.
  ebs_ObjectArr outside;
  outside.add() = sampleOf("../x.pgm", -1);
  EXPECT_THAT(ebs_errorOf([&] { vfs_processCV(outside, "gray.emd"); }),
              HasSubstr("ebs_composeDataPath"));
}

}  // namespace vfs_evaluation_test
