// The image-transform creators: the wrapper, the fixed and mapped Gabor
// and patch creators.
#include "vision/zendrik_legacy/vfv/ImageTrafoFvc.h"

#include <cmath>
#include <string>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/vde/DownscaleImageTrafo.h"
#include "vision/zendrik_legacy/vfr/FeatureVectorCreator.h"
#include "vision/zendrik_legacy/vfv/ClassRegistry.h"
#include "vision/zendrik_legacy/vfv/TestImages.h"
#include "vision/zendrik_legacy/vop/ClassRegistry.h"
#include "vision/zendrik_legacy/vop/FourierMap.h"
#include "vision/zendrik_legacy/vop/SclMap.h"
#include "vision/zendrik_legacy/vop/VecMap.h"

namespace vfv_trafo_test {

// The fixture calls vfv_init and vop_init once for the whole suite, before its first test, so
// every test below runs after both have been called.
class VfvTrafoTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    vfv_init();
    vop_init();
  }
};

// Builds the head of every ert_Error raised in a creator's process: the full signature with the
// class name filled in. The creators' own errors follow it with ":\n" and the reason, while the
// wrapper's follow it with "\n" alone, as the tests near the end show.
std::string processError(const char* classA) {
  return std::string("ert_Error float ") + classA +
         "::process( const eim_Image& imageA, const egp_SpatialGraph& graphA, ets_FloatVec& "
         "vecA ) const";
}

// A cue at (xA, yA, 0) with the given surface normal. Its Gabor settings, 3 levels and spin 4,
// give the Gabor creators 3 * 4 = 12 values per cue. Radius 2 sets the patch size for the patch
// creators.
vfv_CueInfo trafoCue(float xA, float yA, const ets_Float3DVec& surfaceA) {
  vfv_CueInfo cue;
  cue.positionE = ets_Float3DVec(xA, yA, 0);
  cue.surfaceE = surfaceA;
  cue.kE = 0.9f;
  cue.factorE = 0.7f;
  cue.sigmaE = 2.0f;
  cue.angE = 10.0f;
  cue.levelsE = 3;
  cue.spinE = 4;
  cue.radiusE = 2.0f;
  return cue;
}

// Wraps each cue in an ebs_ObjectRef and adds it to the list in the order given; the tests assign
// the result to cueModelE.
vfv_CueInfoList listOf(std::initializer_list<vfv_CueInfo> cuesA) {
  vfv_CueInfoList list;
  for (const vfv_CueInfo& cue : cuesA) list.listE.add(ebs_ObjectRef(cue));
  return list;
}

// "key =" padded with blanks to 20 characters.
std::string keyOf(const char* keyA) {
  // Example: "origin id" becomes "origin id =" (11 characters), followed by 9 blanks, so the value
  // starts at column 21 as it does in the records written.
  std::string key = std::string(keyA) + " =";
  key.resize(20, ' ');
  return key;
}

// Euclidean norm of the entries in [fromA, toA), summed in double so float rounding stays well
// below the 1e-6 tolerances used below.
double norm(const ets_FloatVec& vecA, int32 fromA, int32 toA) {
  double sum = 0;
  for (int32 i = fromA; i < toA; ++i) sum += double(vecA[i]) * vecA[i];
  return std::sqrt(sum);
}

// Requires equal sizes, then checks each aA[i] against factorA * bA[i]. The index is streamed so
// that a failure names the entry.
void expectEqualVecs(const ets_FloatVec& aA, const ets_FloatVec& bA, float factorA, double tolA) {
  ASSERT_EQ(aA.size(), bA.size());
  for (int32 i = 0; i < aA.size(); ++i) EXPECT_NEAR(aA[i], factorA * bA[i], tolA) << i;
}

// Reference frame: eyes 20 apart; nodes 2 and 3 below them.
egp_SpatialGraph trafoRefGraph() {
  // Nodes are {id, x, y, z}. Nodes 0 and 1 are 20 apart, and the centre of all four nodes is (0,
  // 7.5, 1.25).
  return egp_testGraph({{0, -10, 0, 0}, {1, 10, 0, 0}, {2, 0, 10, 5}, {3, 0, 20, 0}});
}

// The landmark eyes, nodes 0 and 1, lie 44 - 20 = 24 apart. That distance is what the ref distance
// of 24 below matches.
egp_SpatialGraph trafoLandmarks() {
  return egp_testGraph({{0, 20, 25, 0}, {1, 44, 25, 0}, {2, 32, 35, 0}, {3, 31, 48, 0}});
}

TEST_F(VfvTrafoTest, FixedGaborJetsFollowTheSurface) {
  const eim_ByteImage image = vfv_noiseImage(64, 64, 77);
  // The fixed creator has no image trafo here, so cue positions are pixel positions of the image
  // as given, and an empty graph is enough.
  const egp_SpatialGraph none;
  vfv_ImageTrafoFixedGaborFvc creator;
  vfv_CueInfo cue = trafoCue(30, 28, ets_Float3DVec(0, 0, -1));
  creator.cueModelE = listOf({cue});
  ets_FloatVec vec;
  // There is no conf map, so the confidence is exactly 1. One cue gives 12 values, scaled to unit
  // length.
  EXPECT_EQ(creator.process(image, none, vec), 1.0f);
  ASSERT_EQ(vec.size(), 12);
  EXPECT_NEAR(norm(vec, 0, 12), 1.0, 1e-6);
  // A viewer-facing normal leaves the cue's own jet, at unit length.
  vfv_Gabor gabor;
  gabor.init();
  ets_FloatVec jet;
  // The identity transforms give the cue's own uncorrected jet. With a viewer-facing normal the
  // creator's vector must equal that jet divided by its norm.
  cue.getAbsGaborJet(image, ets_Float3DAlt(ets_Float3DVec(), ets_Float3DMat(1, 0, 0, 0, 1, 0, 0, 0, 1)),
                     ets_Float2DAlt(ets_Float2DVec(), ets_Float2DMat(1, 0, 0, 1)), gabor, jet);
  expectEqualVecs(vec, jet, static_cast<float>(1 / norm(jet, 0, 12)), 1e-6);

  // A zero normal and one facing away give finite unit jets.
  for (const ets_Float3DVec& surface : {ets_Float3DVec(), ets_Float3DVec(0, 0, 1)}) {
    creator.cueModelE = listOf({trafoCue(30, 28, surface)});
    creator.process(image, none, vec);
    for (int32 i = 0; i < vec.size(); ++i) ASSERT_TRUE(std::isfinite(vec[i])) << i;
    EXPECT_NEAR(norm(vec, 0, 12), 1.0, 1e-6);
  }

  // Wave numbers 4 and 2 straight down: the first is held at 3.141.
  vfv_CueInfo steep = trafoCue(30, 28, ets_Float3DVec(0, 0, -1));
  steep.kE = 4.0f;
  steep.factorE = 0.5f;
  steep.angE = 0.0f;
  steep.levelsE = 2;
  steep.spinE = 1;
  creator.cueModelE = listOf({steep});
  creator.process(image, none, vec);
  // Comparing the ratio vec[0] / vec[1] cancels the unit-length scaling. The test checks it
  // against the ratio of raw response magnitudes at wave vectors (0, 3.141) and (0, 2), with sigma
  // 2 and ln 100 as the precision term.
  const float lnP = std::log(100.0f);
  const ebs_Complex held =
      gabor.response(image, ets_Float2DVec(30, 28), ets_Float2DVec(0, 3.141f), 2.0f, lnP);
  const ebs_Complex half =
      gabor.response(image, ets_Float2DVec(30, 28), ets_Float2DVec(0, 2), 2.0f, lnP);
  EXPECT_NEAR(vec[0] / vec[1], std::hypot(held.reE, held.imE) / std::hypot(half.reE, half.imE),
              1e-5);

  // Errors: sigma 0, no model, another class as model or as image trafo.
  vec.size(3, false);
  vfv_CueInfo flat = cue;
  flat.sigmaE = 0.0f;
  creator.cueModelE = listOf({flat});
  // The sigma check sits in getJet, so this error names getJet and not process, even though
  // process was the call made.
  EXPECT_EQ(ebs_errorOf([&] { creator.process(image, none, vec); }),
            "ert_Error void vfv_ImageTrafoFixedGaborFvc::getJet( const vfv_CueInfo& infoA, const "
            "eim_ByteImage& imageA, const vfv_Gabor& gaborA, ets_FloatVec& jetA ) const:\nsigma "
            "== 0");
  const std::string head = processError("vfv_ImageTrafoFixedGaborFvc");
  // A freed cue model and a cue model of another class give two different reasons under the same
  // process head.
  creator.cueModelE.free();
  EXPECT_EQ(ebs_errorOf([&] { creator.process(image, none, vec); }), head + ":\ncue model missing");
  creator.cueModelE = vfv_Gabor();
  EXPECT_EQ(ebs_errorOf([&] { creator.process(image, none, vec); }), head + ":\ninvalid cue model");
  // The cue model is still the invalid vfv_Gabor here, yet the image trafo error is the one
  // raised. The image trafo is therefore checked before the cue model.
  creator.imageTrafoE = vfv_Gabor();
  EXPECT_EQ(ebs_errorOf([&] { creator.process(image, none, vec); }),
            head + ":\nInvalid image trafo (vfv_Gabor). vde_ImageTrafo expected");
  EXPECT_EQ(vec.size(), 3);
}

TEST_F(VfvTrafoTest, MirrorsAndMapsShapeTheVector) {
  const eim_ByteImage image = vfv_noiseImage(64, 64, 78);
  const vfv_CueInfo cue = trafoCue(20, 30, ets_Float3DVec(0.2f, 0.1f, -1));
  vfv_CueInfo aboutCentre = cue;
  // x = 32 is half the image width of 64, which is the fixed creator's mirror axis.
  aboutCentre.xMirror(32.0f);

  // Fixed: the mirror axis is the image's vertical centre line.
  vfv_ImageTrafoFixedGaborFvc fixed, fixedPlain;
  fixed.cueModelE = listOf({cue});
  fixed.symmetrizeModelE = true;
  fixedPlain.cueModelE = listOf({cue, aboutCentre});
  ets_FloatVec vec, plain;
  fixed.process(image, egp_SpatialGraph(), vec);
  fixedPlain.process(image, egp_SpatialGraph(), plain);
  // The tolerance is 0: symmetrizing gives exactly the vector of the explicit list made of the cue
  // followed by its mirror.
  expectEqualVecs(vec, plain, 1.0f, 0.0);

  // Mapped: the axis is x = 0 of the reference frame.
  vfv_ImageTrafoMappedGaborFvc mapped, mappedPlain;
  // The position (3, 12) is in reference-frame coordinates, not pixels. The warp onto the
  // landmarks carries it into the image.
  const vfv_CueInfo framed = trafoCue(3, 12, ets_Float3DVec(0.2f, 0.1f, -1));
  for (vfv_ImageTrafoMappedGaborFvc* creator : {&mapped, &mappedPlain}) {
    creator->refGraphE = trafoRefGraph();
    // The ref graph's nodes 0 and 1 are 20 apart and are asked to be 24 apart, so the frame is
    // scaled by 1.2 about its centre before the warp.
    creator->refDistanceE.init(0, 1, 24.0f);
  }
  mapped.cueModelE = listOf({framed});
  mapped.symmetrizeModelE = true;
  // xMirrored with no argument mirrors about x = 0, the mapped creators' axis.
  mappedPlain.cueModelE = listOf({framed, framed.xMirrored()});
  mapped.process(image, trafoLandmarks(), vec);
  mappedPlain.process(image, trafoLandmarks(), plain);
  // Two cues, the cue and its mirror, at 12 values each give 24.
  ASSERT_EQ(vec.size(), 24);
  expectEqualVecs(vec, plain, 1.0f, 0.0);

  // Local map per cue, conf map before the global map; without a conf map
  // the confidence is exactly 1.
  mappedPlain.globalVectorMapE = vop_ScaleVecMap(2.0f);
  ets_FloatVec scaled;
  EXPECT_EQ(mappedPlain.process(image, trafoLandmarks(), scaled), 1.0f);
  expectEqualVecs(scaled, plain, 2.0f, 1e-7);
  ets_FloatVec ones;
  ones.size(24, false);
  ones.init(1.0f);
  // The local map triples each cue's vector. The conf map sees the assembled, tripled vector,
  // giving ones · 3 * plain + 0.5. The global map then doubles the vector, so the result is 6
  // times plain while the confidence stays unaffected.
  mappedPlain.localVectorMapE = vop_ScaleVecMap(3.0f);
  mappedPlain.confMapE = vop_LinSclMap(ones, 0.5f);
  const float conf = mappedPlain.process(image, trafoLandmarks(), scaled);
  expectEqualVecs(scaled, plain, 6.0f, 1e-6);
  double sum = 0;
  for (int32 i = 0; i < 24; ++i) sum += 3.0 * plain[i];
  EXPECT_NEAR(conf, sum + 0.5, 1e-4);
}

TEST_F(VfvTrafoTest, MappedCreatorsScaleAndShiftTheReferenceFrame) {
  const eim_ByteImage image = vfv_noiseImage(64, 64, 79);
  // Scaled by 2 about the centre (0, 7.5, 1.25) and shifted so that node 2
  // lies at the origin, node 3 lies at (0, 20, -10): the warp carries it
  // onto landmark 3.
  vfv_ImageTrafoMappedPatchFvc mapped;
  mapped.refGraphE = trafoRefGraph();
  // Ref distance 40 over the 20 between nodes 0 and 1 scales by 2. Node 2 at (0, 10, 5) is scaled
  // about the centre to (0, 12.5, 8.75), and origin id 2 then shifts everything by (0, -12.5,
  // -8.75).
  mapped.refDistanceE.init(0, 1, 40.0f);
  mapped.originIdE = 2;
  // The cue at (0, 20) sits where node 3 lands, z dropped. It must therefore sample the same patch
  // as the fixed creator at landmark 3, (31, 48), and the two are compared within 0.01, not
  // exactly.
  mapped.cueModelE = listOf({trafoCue(0, 20, ets_Float3DVec(0, 0, -1))});
  vfv_ImageTrafoFixedPatchFvc fixed;
  fixed.cueModelE = listOf({trafoCue(31, 48, ets_Float3DVec(0, 0, -1))});
  ets_FloatVec vec, expected;
  EXPECT_EQ(mapped.process(image, trafoLandmarks(), vec), 1.0f);
  fixed.process(image, egp_SpatialGraph(), expected);
  expectEqualVecs(vec, expected, 1.0f, 0.01);

  // Through a transform: the same as the transformed input without one.
  vde_DownscaleImageTrafo half(2);
  eim_ByteImage small;
  egp_SpatialGraph smallGraph;
  half.process(image, trafoLandmarks(), small, smallGraph);
  mapped.process(small, smallGraph, expected);
  mapped.imageTrafoE = half;
  mapped.process(image, trafoLandmarks(), vec);
  expectEqualVecs(vec, expected, 1.0f, 0.0);

  // A missing graph, missing or coinciding reference nodes, a missing origin.
  const std::string head = processError("vfv_ImageTrafoMappedPatchFvc") + ":\n";
  // One broken setting per case: the two ref-distance node ids, the origin id, whether a ref graph
  // is kept, and the expected reason.
  struct Case {
    int32 id1, id2, origin;
    bool graph;
    std::string error;
  };
  const Case cases[] = {
      {0, 1, 7, true, "origin id 7 is no node of the ref graph"},
      {0, 5, -1, true, "ref distance nodes (0, 5) missing or coinciding in ref graph"},
      {3, 3, -1, true, "ref distance nodes (3, 3) missing or coinciding in ref graph"},
      {0, 1, -1, false, "ref graph missing"},
  };
  // Each case copies the working creator, breaks one setting and sends it through an ASCII record.
  // Reading accepts these settings, and only process refuses them. The size of vec stays 2 each
  // time, so a refused process leaves vecA untouched.
  for (const Case& c : cases) {
    vfv_ImageTrafoMappedPatchFvc broken(mapped);
    broken.refDistanceE.init(c.id1, c.id2, 40.0f);
    broken.originIdE = c.origin;
    if (!c.graph) broken.refGraphE.free();
    vfv_ImageTrafoMappedPatchFvc read;
    ebs_readRecord(read, ebs_recordOf(broken, esm_IO_ASCII), esm_IO_ASCII);
    vec.size(2, false);
    EXPECT_EQ(ebs_errorOf([&] { read.process(image, trafoLandmarks(), vec); }), head + c.error);
    EXPECT_EQ(vec.size(), 2);
  }
}

TEST_F(VfvTrafoTest, PatchesAreTurnedMirroredAndMadeVectors) {
  const eim_ByteImage image = vfv_noiseImage(40, 40, 80);
  vfv_ImageTrafoFixedPatchFvc creator;
  ets_FloatVec vec;
  // Radii 1, 1.25, 1.5 and 1.75 give sides 2, 2, 3 and 4.
  const float radii[4] = {1.0f, 1.25f, 1.5f, 1.75f};
  const int32 sides[4] = {2, 2, 3, 4};
  for (int32 i = 0; i < 4; ++i) {
    vfv_CueInfo cue = trafoCue(10, 12, ets_Float3DVec(0, 0, -1));
    cue.radiusE = radii[i];
    cue.angE = 0.0f;
    creator.cueModelE = listOf({cue});
    creator.process(image, egp_SpatialGraph(), vec);
    EXPECT_EQ(creator.patchImage().width(), sides[i]);
    EXPECT_EQ(vec.size(), sides[i] * sides[i]);
  }
  // Side 3 at (10, 12): the pixels from (9, 11), mean-free at unit length.
  double mean = 0, squares = 0;
  for (int32 y = 11; y < 14; ++y) {
    // The 3 x 3 block from (9, 11) to (11, 13), indexed row-major with width 40. Its mean is taken
    // first, then its sum of squared deviations.
    for (int32 x = 9; x < 12; ++x) mean += image.pixels()[y * 40 + x] / 9.0;
  }
  for (int32 y = 11; y < 14; ++y) {
    for (int32 x = 9; x < 12; ++x) squares += std::pow(image.pixels()[y * 40 + x] - mean, 2);
  }
  vfv_CueInfo cue = trafoCue(10, 12, ets_Float3DVec(0, 0, -1));
  cue.radiusE = 1.5f;
  cue.angE = 0.0f;
  // getData is called directly. It samples at the cue's pixel position with no image trafo or
  // cue-model lookup.
  creator.getData(cue, image, vec);
  ASSERT_EQ(vec.size(), 9);
  for (int32 i = 0; i < 9; ++i) {
    const double value = image.pixels()[(11 + i / 3) * 40 + 9 + i % 3];
    // Without any map, each entry is the pixel minus the mean, divided by the root of the summed
    // squares: mean-free and of unit length.
    EXPECT_NEAR(vec[i], (value - mean) / std::sqrt(squares), 1e-6) << i;
  }
  // The upright patch is copied because patchImage refers to the creator's buffer, which the next
  // sample overwrites.
  const eim_ByteImage upright = creator.patchImage();
  // Negative spin: the same patch mirrored left to right.
  cue.spinE = -4;
  creator.getData(cue, image, vec);
  for (int32 i = 0; i < 9; ++i) {
    EXPECT_EQ(creator.patchImage().pixels()[i], upright.pixels()[i / 3 * 3 + 2 - i % 3]) << i;
  }
  // A quarter turn: the patch's rows are the image's columns.
  cue.spinE = 4;
  // At angle 90, patch pixel (row i / 3, column i % 3) is compared with upright pixel (row i % 3,
  // column 2 - i / 3), within one gray level.
  cue.angE = 90.0f;
  creator.getData(cue, image, vec);
  for (int32 i = 0; i < 9; ++i) {
    EXPECT_NEAR(creator.patchImage().pixels()[i], upright.pixels()[(i % 3) * 3 + 2 - i / 3], 1)
        << i;
  }

  // A zero normal and one facing away give finite unit vectors.
  for (const ets_Float3DVec& surface : {ets_Float3DVec(), ets_Float3DVec(0, 0, 1)}) {
    vfv_CueInfo turned = cue;
    turned.surfaceE = surface;
    creator.getData(turned, image, vec);
    for (int32 i = 0; i < 9; ++i) ASSERT_TRUE(std::isfinite(vec[i])) << i;
    EXPECT_NEAR(norm(vec, 0, 9), 1.0, 1e-6);
  }

  // A uniform patch gives zeros.
  eim_ByteImage gray;
  gray.size(20, 20);
  for (int32 i = 0; i < 400; ++i) gray.pixels()[i] = 90;
  creator.getData(cue, gray, vec);
  for (int32 i = 0; i < 9; ++i) EXPECT_EQ(vec[i], 0.0f);

  // An image-to-vector map takes the patch as it is.
  vop_Fourier32ImgVecMap fourier(0.2f, 2.5f, false);
  cue.radiusE = 16.0f;
  cue.positionE = ets_Float3DVec(20, 20, 0);
  creator.localImgVecMapE = fourier;
  creator.getData(cue, image, vec);
  ets_FloatVec expected;
  fourier.map(creator.patchImage(), expected);
  expectEqualVecs(vec, expected, 1.0f, 0.0);
  const std::string getData =
      "ert_Error void vfv_ImageTrafoFixedPatchFvc::getData( const vfv_CueInfo& infoA, const "
      "eim_ByteImage& imageA, ets_FloatVec& vecA ) const:\n";
  // A creator-level image map and a cue-level ivmap at the same time are refused.
  cue.ivmapE = fourier;
  EXPECT_EQ(ebs_errorOf([&] { creator.getData(cue, image, vec); }),
            getData +
                "the local img vec map and the cue info's ivmap cannot both be specified at the "
                "same time");
  // Once the creator's image map is freed, the cue's mapE holds an ets_Float2DMat, which is
  // refused as a vector map.
  creator.localImgVecMapE.free();
  cue.mapE = ets_Float2DMat(1, 0, 0, 1);
  EXPECT_EQ(ebs_errorOf([&] { creator.getData(cue, image, vec); }),
            getData + "invalid vector map ets_Float2DMat");
  // mapE is still the refused matrix here, yet "radius < 1" is the error raised. The radius is
  // therefore checked first.
  cue.radiusE = 0.5f;
  EXPECT_EQ(ebs_errorOf([&] { creator.getData(cue, image, vec); }), getData + "radius < 1");
}

TEST_F(VfvTrafoTest, WrapperHandsTheTransformedFaceOn) {
  const eim_ByteImage image = vfv_noiseImage(64, 64, 81);
  vfv_ImageTrafoFixedGaborFvc inner;
  inner.cueModelE = listOf({trafoCue(14, 14, ets_Float3DVec(0, 0, -1))});
  vfv_ImageTrafoCueModelFvc wrapper;
  // Without an image trafo the wrapper gives the inner creator's result on the same image and
  // graph, with confidence 1.
  wrapper.fvcE = inner;
  ets_FloatVec vec, expected;
  EXPECT_EQ(wrapper.process(image, trafoLandmarks(), vec), 1.0f);
  inner.process(image, trafoLandmarks(), expected);
  expectEqualVecs(vec, expected, 1.0f, 0.0);
  vde_DownscaleImageTrafo half(2);
  wrapper.imageTrafoE = half;
  eim_ByteImage small;
  egp_SpatialGraph smallGraph;
  // The wrapper with the halving trafo must match the inner creator run directly on the halved
  // image and graph.
  half.process(image, trafoLandmarks(), small, smallGraph);
  wrapper.process(image, trafoLandmarks(), vec);
  inner.process(small, smallGraph, expected);
  expectEqualVecs(vec, expected, 1.0f, 0.0);
  ebs_expectRoundTrip(wrapper);

  // The cue model is the inner creator's.
  EXPECT_EQ(wrapper.cueModel().size(), 1);
  // The model set through the wrapper lands in its inner creator, which now holds two cues.
  wrapper.cueModel(listOf({trafoCue(1, 1, ets_Float3DVec()), trafoCue(2, 2, ets_Float3DVec())}));
  EXPECT_EQ(wrapper.cueModelFvc().cueModel().size(), 2);

  // A creator without cue model works, but has no model to give.
  vfr_FeatureVectorCreatorArr arr;
  arr.normalizeVectorE = false;
  arr.weightByConfidenceE = false;
  arr.arrE.add() = inner;
  wrapper.fvcE = arr;
  wrapper.process(image, trafoLandmarks(), vec);
  expectEqualVecs(vec, expected, 1.0f, 0.0);
  // The const and non-const cueModelFvc raise the same reason under their own signatures.
  EXPECT_EQ(ebs_errorOf([&] { wrapper.cueModel(); }),
            "ert_Error const vfv_CueModelFvc& vfv_ImageTrafoCueModelFvc::cueModelFvc() const:\n"
            "missing or incorrect fvcE");
  EXPECT_EQ(ebs_errorOf([&] { wrapper.cueModel(vfv_CueInfoList()); }),
            "ert_Error vfv_CueModelFvc& vfv_ImageTrafoCueModelFvc::cueModelFvc():\n"
            "missing or incorrect fvcE");

  // Text: keys in any order, each optional; another key is refused. An
  // image trafo of another class reads, and is refused when used.
  const std::string innerText = ebs_textOf(ebs_ObjectRef(inner));
  vfv_ImageTrafoCueModelFvc back;
  back.imageTrafoE = half;
  // An empty block clears both references, including the image trafo that was set before the read.
  ebs_readRecord(back, "vfv_ImageTrafoCueModelFvc 1.00\n{\n}\n", esm_IO_ASCII);
  EXPECT_TRUE(back.imageTrafoE.empty());
  EXPECT_TRUE(back.fvcE.empty());
  // This reason follows the head after "\n" alone, with no colon.
  EXPECT_EQ(ebs_errorOf([&] { back.process(image, trafoLandmarks(), vec); }),
            processError("vfv_ImageTrafoCueModelFvc") +
                "\n'fvc' is empty or holds no vcv_FeatureVectorCreator");
  // Here fvc comes before image trafo, showing the keys are read in any order. The vfv_Gabor image
  // trafo reads without complaint and is refused only in process.
  ebs_readRecord(back,
                 "vfv_ImageTrafoCueModelFvc 1.00\n{\nfvc = " + innerText +
                     "\nimage trafo = " + ebs_textOf(ebs_ObjectRef(vfv_Gabor())) + "\n}\n",
                 esm_IO_ASCII);
  EXPECT_STREQ(back.fvcE.ptr()->pid().name(), "vfv_ImageTrafoFixedGaborFvc");
  EXPECT_EQ(ebs_errorOf([&] { back.process(image, trafoLandmarks(), vec); }),
            processError("vfv_ImageTrafoCueModelFvc") +
                "\n'image trafo' holds class 'vfv_Gabor', which is not a vde_ImageTrafo");
  // "cue model" is no key of the wrapper, and reading stops with "'}' expected".
  EXPECT_NE(ebs_errorOf([&] {
              ebs_readRecord(back, "vfv_ImageTrafoCueModelFvc 1.00\n{\nfvc = " + innerText +
                                       "\ncue model = 3\n}\n",
                             esm_IO_ASCII);
            }).find("'}' expected"),
            std::string::npos);
  // The refused record had no image trafo key, yet the vfv_Gabor read earlier remains.
  EXPECT_STREQ(back.imageTrafoE.ptr()->pid().name(), "vfv_Gabor");  // kept
}

TEST_F(VfvTrafoTest, RecordsKeepTheirFormsAndRefuseForeignMaps) {
  vfv_ImageTrafoMappedGaborFvc mappedGabor;
  mappedGabor.refGraphE = trafoRefGraph();
  mappedGabor.refDistanceE.init(2, 3, 17.5f);
  mappedGabor.originIdE = 3;
  mappedGabor.cueModelE = listOf({trafoCue(1, 2, ets_Float3DVec(0, 0, -1))});
  // A conf map is set so that one non-NULL map reference appears in the record.
  mappedGabor.confMapE = vop_LinSclMap();
  const std::string text = ebs_recordOf(mappedGabor, esm_IO_ASCII);
  EXPECT_EQ(text.find("vfv_ImageTrafoMappedGaborFvc 1.00\n{\n"), 0u) << text;
  // Each key line is searched for from where the previous one was found, so all must appear, and
  // in this order. "origin id" is written as a number and "symmetrize model" as a word.
  size_t at = 0;
  for (const std::string& line :
       {keyOf("image trafo") + "ebs_ObjectRef to NULL", keyOf("ref graph") + "ebs_ObjectRef to",
        keyOf("ref distance") + "vde_RefDistance", keyOf("origin id") + "3\n",
        keyOf("cue model") + "ebs_ObjectRef to vfv_CueInfoList",
        keyOf("symmetrize model") + "false\n", keyOf("local vector map") + "ebs_ObjectRef to NULL",
        keyOf("conf map") + "ebs_ObjectRef to vop_LinSclMap",
        keyOf("global vector map") + "ebs_ObjectRef to NULL"}) {
    const size_t next = text.find(line, at);
    EXPECT_NE(next, std::string::npos) << line << "\n" << text;
    if (next != std::string::npos) at = next;
  }
  EXPECT_EQ(text.substr(text.size() - 2), "}\n");
  vfv_ImageTrafoMappedGaborFvc back;
  // The object read back from the round trip is assigned through ebs_Object operator= before the
  // fields are checked.
  ebs_ObjectPtr read = ebs_expectRoundTrip(mappedGabor);
  back = *read;
  EXPECT_EQ(back.refDistanceE.id2E, 3);
  EXPECT_EQ(back.refDistanceE.valueE, 17.5f);
  EXPECT_EQ(back.originIdE, 3);

  // Keys in any order and repeated (the last wins); a foreign key stops.
  vfv_ImageTrafoFixedGaborFvc fixed;
  // The keys come out of order, and "symmetrize model" appears twice; both are accepted.
  ebs_readRecord(fixed,
                 "vfv_ImageTrafoFixedGaborFvc 1.00\n{\nsymmetrize model = true\nconf map = "
                 "ebs_ObjectRef to NULL\nsymmetrize model = true\n}\n",
                 esm_IO_ASCII);
  EXPECT_TRUE(fixed.symmetrizeModelE);
  // "ref graph" belongs only to the mapped creators, so the fixed creator stops at it.
  EXPECT_NE(ebs_errorOf([&] {
              ebs_readRecord(fixed, "vfv_ImageTrafoFixedGaborFvc 1.00\n{\nref graph = 1\n}\n",
                             esm_IO_ASCII);
            }).find("'}' expected"),
            std::string::npos);
  ebs_expectRoundTrip(fixed);

  // The fixed patch creator: bare lines, read back with or without braces.
  vfv_ImageTrafoFixedPatchFvc patch;
  patch.symmetrizeModelE = true;
  patch.localImgVecMapE = vop_Fourier32ImgVecMap(0.1f, 2.0f, true);
  const std::string patchText = ebs_recordOf(patch, esm_IO_ASCII);
  // Version 1.01, and the first key line follows the header directly, with no "{".
  EXPECT_EQ(patchText.find("vfv_ImageTrafoFixedPatchFvc 1.01\n" + keyOf("image trafo") +
                           "ebs_ObjectRef to NULL"),
            0u)
      << patchText;
  EXPECT_NE(patchText.find("\n" + keyOf("symmetrize model") + "true\n" +
                           keyOf("local img vec map") + "ebs_ObjectRef to vop_Fourier32ImgVecMap"),
            std::string::npos)
      << patchText;
  EXPECT_EQ(patchText.find('{'), std::string::npos);
  ebs_expectRoundTrip(patch);
  // The body is everything after the header line. The same lines read back inside braces give the
  // same settings.
  const std::string body = patchText.substr(patchText.find('\n') + 1);
  vfv_ImageTrafoFixedPatchFvc braced;
  ebs_readRecord(braced, "vfv_ImageTrafoFixedPatchFvc 1.01\n{\n" + body + "}\n", esm_IO_ASCII);
  EXPECT_TRUE(braced.symmetrizeModelE);
  EXPECT_FALSE(braced.localImgVecMapE.empty());
  // An opening brace with no closing one is refused.
  EXPECT_NE(ebs_errorOf([&] {
              vfv_ImageTrafoFixedPatchFvc open;
              ebs_readRecord(open, "vfv_ImageTrafoFixedPatchFvc 1.01\n{\n" + body, esm_IO_ASCII);
            }),
            "");
  // Binary 1.00 has no symmetrize flag.
  esm_OutMemStream refOut(esm_IO_BINARY);
  ebs_ObjectRef().write(refOut);
  const std::string empty = ebs_bytesOf(refOut);
  // A binary version 1.00 record of the fixed patch creator is six empty references and nothing
  // else, with no symmetrize flag. Reading it consumes every byte and leaves the flag as it was,
  // true.
  std::string old = ebs_binaryHeader(0x42800A, 100);
  for (int32 i = 0; i < 6; ++i) old += empty;
  vfv_ImageTrafoFixedPatchFvc fromOld;
  fromOld.symmetrizeModelE = true;
  EXPECT_EQ(ebs_readRecord(fromOld, old, esm_IO_BINARY), static_cast<int64>(old.size()));
  EXPECT_TRUE(fromOld.symmetrizeModelE);

  // The mapped patch creator round-trips with a ref graph and a global map set.
  vfv_ImageTrafoMappedPatchFvc mappedPatch;
  mappedPatch.refGraphE = trafoRefGraph();
  mappedPatch.globalVectorMapE = vop_ScaleVecMap(0.5f);
  ebs_expectRoundTrip(mappedPatch);

  // Maps of another kind are refused when read; the creator keeps its own.
  const std::string scale = ebs_textOf(ebs_ObjectRef(vop_ScaleVecMap(2.0f))) + "\n";
  const std::string linear = ebs_textOf(ebs_ObjectRef(vop_LinSclMap())) + "\n";
  // Each case swaps the record's NULL line for a map of the wrong kind and expects the named
  // refusal. The default creator's settings are kept.
  ebs_expectEditsRefused(
      vfv_ImageTrafoMappedPatchFvc(),
      {{keyOf("conf map") + "ebs_ObjectRef to NULL", "conf map = " + scale,
        "conf map holds 'vop_ScaleVecMap', not 'ets_ScalarMap'"},
       {keyOf("global vector map") + "ebs_ObjectRef to NULL", "global vector map = " + linear,
        "global vector map holds 'vop_LinSclMap', not 'ets_VectorMap'"},
       {keyOf("local img vec map") + "ebs_ObjectRef to NULL", "local img vec map = " + scale,
        "local img vec map holds 'vop_ScaleVecMap', not 'eim_ImageVecMap'"}});
  // The Fourier image map is filed under the vector maps but maps images:
  // it is no vector map for a jet.
  const std::string fourier =
      ebs_textOf(ebs_ObjectRef(vop_Fourier32ImgVecMap(0.1f, 2.0f, true))) + "\n";
  // vop_Fourier32ImgVecMap maps images, so as a Gabor creator's local vector map it is refused as
  // not an ets_VectorMap.
  ebs_expectEditsRefused(
      vfv_ImageTrafoMappedGaborFvc(),
      {{keyOf("local vector map") + "ebs_ObjectRef to NULL", "local vector map = " + fourier,
        "local vector map holds 'vop_Fourier32ImgVecMap', not 'ets_VectorMap'"}});
}

}  // namespace vfv_trafo_test
