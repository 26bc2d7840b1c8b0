// The patch transform's roads beyond one affine warp: the radial-basis full
// warp in one and in two stages, the fit in depth, mirroring, the graph
// mapping, chroma images and histogram equalisation, against positions and
// pixels worked out from the geometry of each case.
#include <array>
#include <cmath>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/eim/TestImages.h"
#include "vision/zendrik_legacy/eim/UVByteImage.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/PatchImageTrafo.h"
#include "vision/zendrik_legacy/vlf/TestPatchClassifiers.h"

namespace patch_image_trafo_test {
namespace {

using ::testing::HasSubstr;

// 24 x 24 pixels of value 5 x + 3 y: a shift by one pixel changes every
// value by 3 or more, and bilinear sampling reproduces the ramp between
// pixels.
constexpr int32 kSide = 24;
float ramp(float xA, float yA) { return 5 * xA + 3 * yA; }

eim_ByteImage rampImage() {
  std::vector<uint8> pixels;
  for (int32 y = 0; y < kSide; ++y) {
    for (int32 x = 0; x < kSide; ++x) pixels.push_back(static_cast<uint8>(ramp(x, y)));
  }
  return eim_testGray(kSide, kSide, pixels);
}

// The unit diamond (ids 0 to 3), reference nodes 0 and 1 two units apart, in
// an 8 x 8 patch: one patch pixel per unit, centre (4, 4).
vlf_PatchImageTrafo diamondTrafo() {
  vlf_PatchImageTrafo trafo = vlf_testIdentityTrafo();
  trafo.widthE = 8;
  trafo.heightE = 8;
  return trafo;
}

// The diamond of half-size h around (x, y); node 2 at depth z2.
egp_SpatialGraph face(float xA, float yA, float hA, float z2A = 0) {
  return egp_testGraph({{0, xA - hA, yA, 0}, {1, xA + hA, yA, 0}, {2, xA, yA + hA, z2A},
                        {3, xA, yA - hA, 0}});
}

// Every patch pixel (x, y) within toleranceA of expectedA(x, y).
void expectPixels(const eim_ByteImage& patchA, const std::function<float(int32, int32)>& expectedA,
                  float toleranceA) {
  ASSERT_EQ(patchA.width(), 8);
  ASSERT_EQ(patchA.height(), 8);
  for (int32 y = 0; y < 8; ++y) {
    for (int32 x = 0; x < 8; ++x) {
      EXPECT_NEAR(patchA.pixels()[y * 8 + x], expectedA(x, y), toleranceA) << x << "," << y;
    }
  }
}

ets_Float3DVec nodeAt(const egp_SpatialGraph& graphA, int32 idA) {
  return graphA.position(graphA.index(idA));
}

class PatchImageTrafoTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vlf_init(); }
};

TEST_F(PatchImageTrafoTest, WarpsFitsMirrorsAndMapsTheGraph) {
  const eim_ByteImage image = rampImage();
  eim_ByteImage patch;
  egp_SpatialGraph mapped;

  // Full warp, one stage: a face 1.5 times the reference around (12, 12).
  // Patch pixel (x, y) shows the face at 12 + 1.5 (x - 4); the mapped graph
  // holds the reference nodes, depth divided by the map's scale 1 / 1.5.
  vlf_PatchImageTrafo full = diamondTrafo();
  full.fullWarpE = true;
  full.process(image, face(12, 12, 1.5f, 2), patch, mapped);
  expectPixels(patch, [](int32 x, int32 y) { return ramp(6 + 1.5f * x, 6 + 1.5f * y); }, 1);
  EXPECT_NEAR(nodeAt(mapped, 0).xE, 3, 1e-3);
  EXPECT_NEAR(nodeAt(mapped, 2).yE, 5, 1e-3);
  EXPECT_NEAR(nodeAt(mapped, 2).zE, 3, 1e-3);

  // Two stages for a face three times the reference: the same picture of
  // the face, through the intermediate image at twice the patch size.
  full.process(image, face(12, 12, 3, 3), patch, mapped);
  expectPixels(patch, [](int32 x, int32 y) { return ramp(3.0f * x, 3.0f * y); }, 1);
  EXPECT_NEAR(nodeAt(mapped, 1).xE, 5, 1e-3);
  EXPECT_NEAR(nodeAt(mapped, 3).yE, 3, 1e-3);
  EXPECT_NEAR(nodeAt(mapped, 2).zE, 9, 1e-2);

  // Histogram equalisation of the affine patch of a face around (10, 8):
  // grey value v becomes 255 times the share of pixels not above v.
  vlf_PatchImageTrafo equalising = diamondTrafo();
  equalising.histEqualizationE = true;
  equalising.process(image, face(10, 8, 1), patch);
  std::vector<int> values;
  for (int32 y = 0; y < 8; ++y) {
    for (int32 x = 0; x < 8; ++x) values.push_back(static_cast<int>(ramp(x + 6, y + 4)));
  }
  std::vector<int> equalised;
  for (int v : values) {
    int notAbove = 0;
    for (int w : values) notAbove += w <= v ? 1 : 0;
    equalised.push_back(notAbove * 255 / 64);
  }
  EXPECT_EQ(eim_pixelsOf(patch), equalised);

  // Chroma: the same affine cut of both planes; the full warp and a byte
  // input with a chroma output are refused.
  eim_UVByteImage chroma(kSide, kSide, false);
  for (int32 i = 0; i < kSide * kSide; ++i) {
    const uint8 u = static_cast<uint8>(ramp(i % kSide, i / kSide));
    chroma.pixels()[i] = ebs_UVByte(u, static_cast<uint8>(255 - u));
  }
  eim_UVByteImage chromaPatch;
  diamondTrafo().process(chroma, face(10, 8, 1), chromaPatch);
  ASSERT_EQ(chromaPatch.width(), 8);
  for (int32 y = 0; y < 8; ++y) {
    for (int32 x = 0; x < 8; ++x) {
      const ebs_UVByte& sample = chromaPatch.pixels()[y * 8 + x];
      EXPECT_EQ(sample.uE, ramp(x + 6, y + 4)) << x << "," << y;
      EXPECT_EQ(sample.vE, 255 - ramp(x + 6, y + 4)) << x << "," << y;
    }
  }
  EXPECT_THAT(ebs_errorOf([&] { full.process(chroma, face(10, 8, 1), chromaPatch); }),
              HasSubstr("fullWarpE = true on combination in-image (eim_UVByteImage) and "
                        "out-image (eim_UVByteImage) is not yet supported"));
  EXPECT_THAT(ebs_errorOf([&] { full.process(image, face(10, 8, 1), chromaPatch); }),
              HasSubstr("combination in-image (eim_ByteImage) and out-image (eim_UVByteImage) "
                        "is not yet supported"));

  // Mirroring: a face turned to pan -20 has its left and right labels
  // exchanged, so the patch shows it mirrored: x = 14 - patch x; pan +20
  // leaves it as it is. Without the pair table pan -20 is refused.
  vlf_PatchImageTrafo mirroring = diamondTrafo();
  mirroring.enforcePositivePanE = true;
  egp_SpatialGraph turned = face(10, 8, 1);
  turned.principalMat(vde_poseMat(ets_Float3DVec(0, -20, 0), vde_EULER_CONVENTION_1));
  EXPECT_THAT(ebs_errorOf([&] { mirroring.process(image, turned, patch); }),
              HasSubstr("nodeIdMapE not set"));
  mirroring.nodeIdMapE = ebs_IntArr().add(0).add(1);
  mirroring.process(image, turned, patch, mapped);
  expectPixels(patch, [](int32 x, int32 y) { return ramp(14 - x, y + 4); }, 0);
  EXPECT_NEAR(nodeAt(mapped, 0).xE, 3, 1e-4);  // the face's node 1 at (11, 8)
  EXPECT_NEAR(nodeAt(mapped, 1).xE, 5, 1e-4);
  turned.principalMat(vde_poseMat(ets_Float3DVec(0, 20, 0), vde_EULER_CONVENTION_1));
  mirroring.process(image, turned, patch);
  expectPixels(patch, [](int32 x, int32 y) { return ramp(x + 6, y + 4); }, 0);

  // Depth fit: a reference with a nose (node 4) one unit in front, and a
  // face that is that reference turned by 30 degrees about the vertical
  // axis, doubled and moved to (12, 12). The reference is turned in depth
  // the same way before the fit, so the mapped graph is the turned
  // reference at the patch centre.
  const egp_SpatialGraph nosed =
      egp_testGraph({{0, -1, 0, 0}, {1, 1, 0, 0}, {2, 0, 1, 0}, {3, 0, -1, 0}, {4, 0, 0, 1}});
  const double angle = 30 * M_PI / 180;
  auto turnedX = [&](const ets_Float3DVec& pA) {  // about the centre (0, 0, 0.2)
    return static_cast<float>(pA.xE * cos(angle) + (pA.zE - 0.2) * sin(angle));
  };
  egp_SpatialGraph seen;
  for (int32 i = 0; i < nosed.numberOfNodes(); ++i) {
    egp_SpatialNode& node = seen.addNode();
    node.id(i);
    node.position(ets_Float3DVec(12 + 2 * turnedX(nosed.position(i)),
                                 12 + 2 * nosed.position(i).yE, 0));
  }
  vlf_PatchImageTrafo depth = diamondTrafo();
  depth.refGraphE = nosed;
  depth.depthFitE = true;
  depth.process(image, seen, patch, mapped);
  for (int32 id = 0; id < 5; ++id) {
    SCOPED_TRACE(id);
    EXPECT_NEAR(nodeAt(mapped, id).xE, 4 + turnedX(nosed.position(id)), 1e-3);
    EXPECT_NEAR(nodeAt(mapped, id).yE, 4 + nosed.position(id).yE, 1e-3);
  }

  // transform3D: (x, y) through the transform, z divided by its scale and
  // the pose turned by its normalised matrix; a mirroring transform leaves
  // z as it is.
  const egp_SpatialGraph point = egp_testGraph({{7, 1, 2, 4}});
  egp_SpatialGraph moved;
  full.transform3D(point, ets_Float2DAlt(ets_Float2DVec(1, 1), ets_Float2DMat(0, -2, 2, 0)),
                   moved);
  EXPECT_EQ(nodeAt(moved, 7).xE, -3);
  EXPECT_EQ(nodeAt(moved, 7).yE, 3);
  EXPECT_EQ(nodeAt(moved, 7).zE, 2);
  EXPECT_EQ(moved.principalMat().a12E, -1);
  EXPECT_EQ(moved.principalMat().a21E, 1);
  EXPECT_EQ(moved.principalMat().a33E, 1);
  full.transform3D(point, ets_Float2DAlt(ets_Float2DVec(0, 0), ets_Float2DMat(-2, 0, 0, 2)),
                   moved);
  EXPECT_EQ(nodeAt(moved, 7).xE, -2);
  EXPECT_EQ(nodeAt(moved, 7).zE, 4);
  EXPECT_EQ(moved.principalMat().a11E, -2);
}

// The reference of the cases below in model units: eyes 0 and 1 six units
// apart, nose tip 9, mouth 45, ears 240 and 241, a negative id, an id no face
// holds, and extraA more nodes that no face shares and that move the
// reference's centre; with twinsA a second node 9 beside the first.
egp_SpatialGraph crowdedReference(int32 extraA, bool twinsA) {
  egp_SpatialGraph graph = egp_testGraph({{0, -3, -1, 0},
                                          {1, 3, -1, 0},
                                          {9, 0, 1.5f, 2},
                                          {45, 0, 4, 0.5f},
                                          {240, -5, 0.5f, -3},
                                          {241, 5, 0.5f, -3},
                                          {-1, 1, 1, 1},
                                          {77, 2, 2, 2}});
  if (twinsA) {
    egp_SpatialNode& twin = graph.insertNode(4);
    twin.id(9);
    twin.position(ets_Float3DVec(0.25f, 1.75f, 1.5f));
  }
  for (int32 k = 0; k < extraA; ++k) {
    egp_SpatialNode& node = graph.addNode();
    node.id(1000 + k);
    node.position(ets_Float3DVec(static_cast<float>(k % 7 - 3), static_cast<float>(k % 5 - 2),
                                 static_cast<float>(k % 3)));
  }
  return graph;
}

// The reference's nodes 0, 1, 9, 45, 240 and 241 and a node 55 the reference
// lacks, seen scaled by sA, rolled by rollA degrees, moved to (xA, yA) and
// turned by panA degrees; with twinsA node 0 once more beside the first.
egp_SpatialGraph seenFace(float xA, float yA, float sA, float rollA, float panA, bool twinsA) {
  const float c = std::cos(rollA * static_cast<float>(M_PI) / 180);
  const float s = std::sin(rollA * static_cast<float>(M_PI) / 180);
  std::vector<std::array<float, 3>> nodes = {{0, -3, -1}, {1, 3, -1},      {9, 0, 1.5f},
                                             {45, 0, 4},  {240, -5, 0.5f}, {241, 5, 0.5f},
                                             {55, 1, -4}};
  if (twinsA) nodes.push_back({0, -3.1f, -0.9f});
  egp_SpatialGraph graph;
  for (const auto& n : nodes) {
    egp_SpatialNode& node = graph.addNode();
    node.id(static_cast<int32>(n[0]));
    node.position(
        ets_Float3DVec(xA + sA * (c * n[1] - s * n[2]), yA + sA * (s * n[1] + c * n[2]), 0));
  }
  graph.principalMat(vde_poseMat(ets_Float3DVec(0, panA, rollA), vde_EULER_CONVENTION_1));
  return graph;
}

// A fingerprint of the patch's pixels and the mapped graph's ids, positions
// and principal matrix.
uint64 resultHash(const eim_ByteImage& patchA, const egp_SpatialGraph& mappedA) {
  uint64 hash = egp_testHash({});
  for (int v : eim_pixelsOf(patchA)) hash = egp_testHash({static_cast<float>(v)}, hash);
  for (int32 i = 0; i < mappedA.numberOfNodes(); ++i) {
    const ets_Float3DVec& p = mappedA.position(i);
    hash = egp_testHash({static_cast<float>(mappedA.id(i)), p.xE, p.yE, p.zE}, hash);
  }
  const ets_Float3DMat& m = mappedA.principalMat();
  return egp_testHash({m.a11E, m.a12E, m.a13E, m.a21E, m.a22E, m.a23E, m.a31E, m.a32E, m.a33E},
                      hash);
}

eim_ByteImage texturedImage() {
  std::vector<uint8> pixels;
  for (int32 y = 0; y < 64; ++y) {
    for (int32 x = 0; x < 64; ++x) {
      pixels.push_back(static_cast<uint8>(x * 7 + y * 13 + x * y % 17));
    }
  }
  return eim_testGray(64, 64, pixels);
}

// The transforms of the golden table: the affine cut, the fit in depth with
// a pose and an offset, mirroring with histogram equalisation (these with
// twin nodes, whose look-up by id picks one of the two), and the full warp
// without and with the fit in depth.
struct CrowdedCase {
  const char* name;
  bool depthFit, fullWarp, mirror, twins;
};
constexpr CrowdedCase kCrowdedCases[] = {
    {"affine", false, false, false, true},
    {"depth fit with pose and offset", true, false, false, true},
    {"mirroring and equalising", true, false, true, true},
    {"full warp", false, true, false, false},
    {"full warp with depth fit", true, true, false, false},
};

vlf_PatchImageTrafo crowdedTrafo(const CrowdedCase& caseA) {
  vlf_PatchImageTrafo trafo;
  trafo.refGraphE = crowdedReference(300, caseA.twins);
  trafo.widthE = 16;
  trafo.heightE = 16;
  trafo.refDistanceE = vde_RefDistance(0, 1, 8);
  trafo.depthFitE = caseA.depthFit;
  trafo.fullWarpE = caseA.fullWarp;
  if (caseA.depthFit && !caseA.mirror) {
    trafo.poseVecE = ets_Float3DVec(8, -12, 5);
    trafo.offsetE = ets_Float2DVec(0.5f, -1);
  }
  if (caseA.mirror) {
    trafo.enforcePositivePanE = true;
    trafo.nodeIdMapE = ebs_IntArr().add(0).add(1).add(240).add(241);
    trafo.histEqualizationE = true;
  }
  return trafo;
}

// Faces a little smaller than, twice (two warp stages) and about as large as
// the patch's reference; the last one turned to the other side.
std::vector<egp_SpatialGraph> crowdedFaces(bool twinsA) {
  return {seenFace(30, 28, 2.5f, 10, 15, twinsA), seenFace(30, 34, 5, -25, 0, twinsA),
          seenFace(40, 30, 1.2f, 0, -20, twinsA)};
}

// Patches and mapped graphs to the bit: hashes recorded from the transform
// that prepared its whole reference again for every face.
TEST_F(PatchImageTrafoTest, CrowdedReferencesGiveTheRecordedResults) {
  const uint64 expected[][3] = {
      {0xce3a1ce2c57c9c25ull, 0x83867c55cfb33389ull, 0xe3dfa796adea0beaull},
      {0x4f010ce0096f4e80ull, 0xfaa6aa3f605277cfull, 0x2dbfac5329935d1bull},
      {0x0e93d91997a2bdf4ull, 0xf335f31096c57afeull, 0x8a4e3723825c7ea7ull},
      {0x080087578c5dc9a3ull, 0x3a283c8a0aab256bull, 0x4619b396289e762bull},
      {0x40c589307ecffc3full, 0x443d5d2f78bb9747ull, 0xcdc6dca2bef3b6baull},
  };
  const eim_ByteImage image = texturedImage();
  for (size_t c = 0; c < std::size(kCrowdedCases); ++c) {
    SCOPED_TRACE(kCrowdedCases[c].name);
    const vlf_PatchImageTrafo trafo = crowdedTrafo(kCrowdedCases[c]);
    // Twice over the faces: the second round reuses what the first prepared.
    for (int round = 0; round < 2; ++round) {
      const std::vector<egp_SpatialGraph> faces = crowdedFaces(kCrowdedCases[c].twins);
      for (size_t f = 0; f < faces.size(); ++f) {
        eim_ByteImage patch;
        egp_SpatialGraph mapped;
        trafo.process(image, faces[f], patch, mapped);
        EXPECT_EQ(resultHash(patch, mapped), expected[c][f]) << "face " << f << ", round " << round;
      }
    }
  }
}

// The prepared reference is never used for another configuration: after
// each change, made to a transform that has prepared its reference, the
// transform gives what a copy that prepares it anew gives, and not what it
// gave before.
TEST_F(PatchImageTrafoTest, APreparedReferenceFollowsEveryChange) {
  const eim_ByteImage image = texturedImage();
  const egp_SpatialGraph face = crowdedFaces(true)[0];
  const struct {
    const char* name;
    std::function<void(vlf_PatchImageTrafo&)> change;
  } changes[] = {
      {"a node moved through its pointer",
       [&](vlf_PatchImageTrafo& t) {
         egp_testGraphIn(t.refGraphE).node(3)->position().yE += 0.5f;
       }},
      {"a far node moved (the centre moves)",
       [&](vlf_PatchImageTrafo& t) { egp_testGraphIn(t.refGraphE).position(200).xE = 40; }},
      {"an id changed through its pointer",
       [&](vlf_PatchImageTrafo& t) { egp_testGraphIn(t.refGraphE).node(20)->id(45); }},
      {"a node added",
       [&](vlf_PatchImageTrafo& t) {
         egp_SpatialNode& node = egp_testGraphIn(t.refGraphE).addNode();
         node.id(241);
         node.position(ets_Float3DVec(6, 3, -2));
       }},
      {"a node removed",
       [&](vlf_PatchImageTrafo& t) { egp_testGraphIn(t.refGraphE).removeNode(2, egp_NODE_INDEX); }},
      {"the graph replaced",
       [&](vlf_PatchImageTrafo& t) { t.refGraphE = crowdedReference(40, false); }},
      {"the reference distance", [&](vlf_PatchImageTrafo& t) { t.refDistanceE.valueE = 9; }},
      {"the reference nodes", [&](vlf_PatchImageTrafo& t) { t.refDistanceE.id2E = 241; }},
      {"the pose", [&](vlf_PatchImageTrafo& t) { t.poseVecE.zE = -4; }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.name);
    vlf_PatchImageTrafo trafo = crowdedTrafo(kCrowdedCases[1]);
    eim_ByteImage patch;
    egp_SpatialGraph mapped;
    trafo.process(image, face, patch, mapped);
    const uint64 before = resultHash(patch, mapped);
    c.change(trafo);
    trafo.process(image, face, patch, mapped);
    const uint64 after = resultHash(patch, mapped);
    vlf_PatchImageTrafo fresh(trafo);
    fresh.process(image, face, patch, mapped);
    EXPECT_EQ(after, resultHash(patch, mapped));
    EXPECT_NE(after, before);
  }
}

}  // namespace
}  // namespace patch_image_trafo_test
