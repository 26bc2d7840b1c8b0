// The single- and multi-level local scan landmark refiners: records, node
// selection and confidence, the shape constraint, levels and node states,
// and the refinement of a perturbed graph on a drawn face.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ets/FloatMat.h"
#include "vision/zendrik_legacy/vbf/AdvancedLocalScanDetector.h"
#include "vision/zendrik_legacy/vbf/LocalScanDetector.h"
#include "vision/zendrik_legacy/vbf/TestFeatures.h"

namespace local_scan_detector_test {
namespace {

// A node id and an image position; graphOf gives every node z = 0.
struct NodeAt {
  int32 id;
  float x;
  float y;
};

// Builds a spatial graph with one node per entry, in the given order, so node index i carries
// entry i's id and position.
egp_SpatialGraph graphOf(const std::vector<NodeAt>& nodesA) {
  egp_SpatialGraph graph;
  for (const NodeAt& entry : nodesA) {
    egp_SpatialNode& node = graph.addNode();
    node.id(entry.id);
    node.position(ets_Float3DVec(entry.x, entry.y, 0.0f));
  }
  return graph;
}

// The x-y positions of the graph's nodes as a 2D cluster, selected with a bit field that has all
// 32 bits set.
ege_Cluster2D clusterOf(const egp_SpatialGraph& graphA) {
  return graphA.clusterXY(ebs_BitField(0xFFFFFFFFu));
}

// One vbe_ConstFeature per value, each sizeA x sizeA. The tests below rely on each node's activity
// coming back as exactly its feature's value, whatever the image holds.
ebs_ObjectArr constFeatures(const std::vector<float>& valuesA, int32 sizeA) {
  ebs_ObjectArr features;
  for (float value : valuesA) features.add() = vbe_ConstFeature(value, sizeA, sizeA);
  return features;
}

// A drawn face: a 200 x 200 gray image with dark dots of radius 2 at five
// nodes (eyes, nose, mouth corners), which also form the reference graph.
const std::vector<NodeAt> kFace = {
    {0, 60, 70}, {1, 140, 70}, {2, 100, 110}, {3, 70, 150}, {4, 130, 150}};
constexpr int32 kSide = 200;

// Every dot lies at least 60 pixels from the border, so the writes at dx and dy of -2 to 2 stay
// inside the 200 x 200 buffer.
eim_ByteImage faceImage() {
  eim_ByteImage image(kSide, kSide, false);
  std::fill(image.pixels(), image.pixels() + kSide * kSide, static_cast<uint8>(180));
  for (const NodeAt& node : kFace) {
    for (int32 dy = -2; dy <= 2; ++dy) {
      for (int32 dx = -2; dx <= 2; ++dx) {
        // dx*dx + dy*dy <= 5 keeps 21 of the 25 offsets. Only the four corners such as (2, 2),
        // with 8, are dropped; (2, 1), with 5, stays.
        if (dx * dx + dy * dy > 5) continue;
        // Row-major index y * 200 + x. The face coordinates are whole numbers, so truncating them
        // moves no dot.
        image.pixels()[(static_cast<int32>(node.y) + dy) * kSide + static_cast<int32>(node.x) + dx] =
            20;
      }
    }
  }
  return image;
}

// Window side for the face refiners. The templates are cut at this size, so each one fits the
// window that the read check demands.
constexpr int32 kPatch = 12;
// Outer radius 3 and inner radius 1, as getBitParam(0) reports further down.
const vbf_BitParam kRadii(3, 1);

// One template feature per face node, cut from the bit image of the face
// itself around the node (the window centred on it).
ebs_ObjectArr faceTemplates(const eim_ByteImage& imageA) {
  // Zero borders and the same radii as the detectors, so the cut templates come from the bit image
  // the detectors themselves scan.
  vbf_Scanner scanner;
  scanner.patchWidth(kPatch);
  scanner.patchHeight(kPatch);
  scanner.borderWidth(0);
  scanner.borderHeight(0);
  scanner.assign(imageA.pixels(), imageA.width(), imageA.height(), kRadii);
  ebs_ObjectArr features;
  for (const NodeAt& node : kFace) {
    // Moves to the top-left corner of a window centred on the node. For node 0 at (60, 70) that is
    // (54, 64).
    EXPECT_TRUE(scanner.goTo(static_cast<int32>(node.x) - kPatch / 2,
                             static_cast<int32>(node.y) - kPatch / 2));
    // The scanner's patch offset by its x. The refinement test expects such a template to score
    // above 0 and at most 0.5 at its own node.
    features.add() = vbe_TemplateFeature(scanner.patch() + scanner.x(), kPatch, kPatch, 0.5f);
  }
  return features;
}

// A single-level refiner on the face reference graph with kRadii. The default patch of 12 and scan
// of 14 cover the input shifts of up to 3 pixels.
vbf_LocalScanDetector singleLevel(const ebs_ObjectCollection& featuresA,
                                  const ege_Cluster2D& nodesA, int32 patchA = kPatch,
                                  int32 scanA = 14) {
  vbf_LocalScanDetector detector;
  detector.init(patchA, patchA, scanA, scanA, graphOf(kFace), nodesA, featuresA, kRadii);
  return detector;
}

// The multi-level counterpart, built through its setters. The fifth size argument is the scale
// exp, 0 here, which the sequential filter requires.
vbf_AdvancedLocalScanDetector multiLevel(const ebs_Object& featuresA, const ege_Cluster2D& nodesA,
                                         int32 patchA = kPatch, int32 scanA = 14) {
  vbf_AdvancedLocalScanDetector detector;
  detector.sizes(patchA, patchA, scanA, scanA, 0);
  detector.nodes(graphOf(kFace), nodesA);
  detector.featureArr(featuresA);
  detector.bitParam(kRadii);
  return detector;
}

// The input graph: the face nodes displaced by a few pixels each, and a node
// the reference graph lacks.
egp_SpatialGraph perturbedFace() {
  // Per-node shifts of at most 3 pixels on each axis, so every dot stays inside its 12 x 14 scan
  // region.
  const float shift[5][2] = {{3, -2}, {-2, 3}, {2, 2}, {-3, -1}, {1, -3}};
  std::vector<NodeAt> nodes;
  for (int32 i = 0; i < 5; ++i) {
    nodes.push_back({kFace[i].id, kFace[i].x + shift[i][0], kFace[i].y + shift[i][1]});
  }
  // Node 99 has no counterpart in the reference graph. Refiners that do not keep input nodes drop
  // it; the keeping refiner must leave it at (20, 30).
  nodes.push_back({99, 20, 30});
  return graphOf(nodes);
}

class VbfLocalScanDetectorTest : public testing::Test {
 protected:
  // Runs once for the suite, before any test builds a vbe feature.
  static void SetUpTestSuite() { vbe_init(); }
};

// Prefix of every error that read raises; the reason follows it on the next line.
const std::string kSingleRead =
    "ert_Error esm_InStream& vbf_LocalScanDetector::read( esm_InStream& inA ):\n";

TEST_F(VbfLocalScanDetectorTest, SingleLevelRecordsAndTheirChecks) {
  const egp_SpatialGraph face = graphOf(kFace);
  // Patch 4 and scan 6, with constant 4 x 4 features, so each feature exactly fills the window.
  vbf_LocalScanDetector detector =
      singleLevel(constFeatures({0.5f, -1.0f, 0, 0, 0}, 4), clusterOf(face), 4, 6);
  ebs_expectRoundTrip(detector);
  ebs_ObjectPtr created;
  // Creating by class id 0x416025 must give this class, the id the header names.
  created.adopt(vbf_create(0x416025));
  EXPECT_EQ(created->pid().name(), std::string("vbf_LocalScanDetector"));

  // A record typed out: keys padded to 20, then the node lines.
  vbf_LocalScanDetector typed;
  // Patch 4 x 2 with a 2 x 2 and a 4 x 2 feature, both within the window, one per scan node. A
  // null pca map is accepted.
  ebs_readText(typed,
               "vbf_LocalScanDetector 1.00\n"
               "patch width =       4\npatch height =      2\n"
               "scan width =        6\nscan height =       8\n"
               "ref graph =         ebs_ObjectRef to egp_SpatialGraph 1.01\n"
               "raw tag = \"\" spatial tag = \"\"\n"
               "principal mat = ets_Float3DMat ( ( 1, 0, 0 ), ( 0, 1, 0 ), ( 0, 0, 1 ) )\n"
               "nodes: \n  id =    7 bf = 0X80000000 pos = ( 0, 5, 0 )\nend_of_nodes\n"
               "feature arr =       ebs_ObjectRef to ebs_ObjectArr size = 2\n"
               "ebs_ObjectRef to vbe_ConstFeature value = 0.5\nwidth = 2\nheight = 2\n"
               "fail = false\n"
               "ebs_ObjectRef to vbe_ConstFeature value = -1\nwidth = 4\nheight = 2\n"
               "fail = false\n"
               "bit param =         ebs_ObjectRef to vbf_BitParam 1.01\n"
               "outer radius = 2\ninner radius = 0\n"
               "pca map =           ebs_ObjectRef to NULL \n"
               "dim pca sub space = 3\n"
               "nodes = 2\n\"on\" \"left\" ( 1, 2 )\n\"\" \"right\" ( 3.5, 4 )\n");
  EXPECT_EQ(typed.patchWidth(), 4);
  EXPECT_EQ(typed.patchHeight(), 2);
  EXPECT_EQ(typed.scanWidth(), 6);
  EXPECT_EQ(typed.scanHeight(), 8);
  EXPECT_EQ(typed.dimPcaSubSpace(), 3);
  ASSERT_EQ(typed.nodes().size(), 2);
  EXPECT_EQ(typed.nodes()[1].xE, 3.5f);
  EXPECT_EQ(typed.nodeStates()[0], ebs_String("on"));
  EXPECT_EQ(typed.nodeNames()[1], ebs_String("right"));
  // 49 characters are the header line (27) and one key padded to 20 plus "4\n" (22), which pins
  // the padding of written keys.
  EXPECT_EQ(ebs_textOf(typed).substr(0, 49),
            "vbf_LocalScanDetector 1.00\npatch width =       4\n");

  // What process could not run is refused when read.
  struct Case {
    const char* what;
    vbf_LocalScanDetector detector;
    std::string error;
  };
  // The first case has 2 features for 5 nodes. In the second, a 6 x 6 feature exceeds the 4 x 4
  // window.
  std::vector<Case> cases = {
      {"too few features", singleLevel(constFeatures({0, 0}, 4), clusterOf(face), 4),
       "the feature arr does not hold one feature for each of the 5 nodes"},
      {"feature wider than the window", singleLevel(constFeatures({0, 0, 0, 0, 0}, 6),
                                                    clusterOf(face), 4),
       "the feature of node 0 reads 6 x 6, more than the 4 x 4 window"},
  };
  vbf_LocalScanDetector negative = singleLevel(constFeatures({0, 0, 0, 0, 0}, 4), clusterOf(face), 4);
  // A scan width of -1 passes init. Read then refuses it: the rectangle is the patch plus the
  // scan, 4 + (-1) = 3 wide and 4 + 6 = 10 high.
  negative.init(4, 4, -1, 6, face, clusterOf(face), constFeatures({0, 0, 0, 0, 0}, 4), kRadii);
  cases.push_back({"negative scan width", negative,
                   "scan rectangles of 3 x 10 pixels are out of range (0 to 32767)"});
  vbf_LocalScanDetector tall = negative;
  // A patch height of 33 exceeds the 32-row limit. The copied detector's settings are all replaced
  // by init.
  tall.init(4, 33, 6, 6, face, clusterOf(face), constFeatures({0, 0, 0, 0, 0}, 4), kRadii);
  cases.push_back({"patch taller than a word", tall,
                   "a patch of 4 x 33 does not fit (0 or more columns, 0 to 32 rows)"});
  ebs_ObjectArr mixed = constFeatures({0, 0, 0, 0}, 4);
  // The fifth entry is a bit parameter, so node 4 (counted from 0) has no vbf_Feature.
  mixed.add() = vbf_BitParam(2, 1);
  cases.push_back({"no feature", singleLevel(mixed, clusterOf(face), 4),
                   "the feature of node 4 is no vbf_Feature"});
  // Writing these detectors succeeds; only reading the text back raises, with the read prefix and
  // the case's reason.
  for (const Case& c : cases) {
    vbf_LocalScanDetector back;
    EXPECT_EQ(ebs_errorOf([&] { ebs_readText(back, ebs_textOf(c.detector)); }),
              kSingleRead + c.error)
        << c.what;
  }
  // A detector without reference graph (the graph reference set to null).
  std::string text = ebs_textOf(detector);
  // Cuts the whole ref graph record, up to the next key, and puts a null reference in its place.
  size_t from = text.find("ref graph =");
  size_t to = text.find("feature arr =");
  text.replace(from, to - from, "ref graph =         ebs_ObjectRef to NULL \n");
  vbf_LocalScanDetector back;
  EXPECT_EQ(ebs_errorOf([&] { ebs_readText(back, text); }),
            kSingleRead + "no reference graph (an egp_SpatialGraph) is attached");
  // Assigning an unrelated class through the ebs_Object assignment raises a conversion error
  // instead of copying.
  EXPECT_EQ(ebs_errorOf([&] { back = vbf_BitParam(); }),
            "ert_Error ebs_Object& vbf_LocalScanDetector::operator=( const ebs_Object& objectA ) "
            ": cannot convert class 'vbf_BitParam&' into 'vbf_LocalScanDetector&'");
}

TEST_F(VbfLocalScanDetectorTest, BetterHalfAndEveryNonNegativeNodeSteerTheWarp) {
  // keep = the first sorted place p >= n / 2 with a negative activity.
  struct Case {
    std::vector<float> acts;
    std::vector<int32> kept;
  };
  const std::vector<Case> cases = {
      {{-0.5f, 0.6f, -0.1f, -0.7f, -0.2f, -0.3f, -0.9f, -0.4f}, {1, 2, 4, 5}},
      {{0.1f, 0.3f, 0.2f, 0.0f, 0.5f, 0.4f}, {4, 5, 1, 2, 0, 3}},
      {{-0.2f, -0.1f, -0.3f}, {1}},
      {{0.2f, -0.1f, 0.3f, 0.1f, -0.5f}, {2, 0, 3}},
  };
  for (const Case& c : cases) {
    vbf_LocalScanFrame frame;
    ebs_FloatArr acts;
    for (size_t i = 0; i < c.acts.size(); ++i) {
      acts.add(c.acts[i]);
      // Expected and found x both carry the original index, so the test can see which nodes
      // survive, in which order, and that both clusters are reduced alike.
      frame.expectedE.add(ets_Float2DVec(static_cast<float>(i), 0.0f));
      frame.foundE.add(ets_Float2DVec(static_cast<float>(i), 1.0f));
    }
    frame.keepBest(acts);
    ASSERT_EQ(frame.expectedE.size(), static_cast<int32>(c.kept.size()));
    for (size_t k = 0; k < c.kept.size(); ++k) {
      EXPECT_EQ(frame.expectedE[k].xE, static_cast<float>(c.kept[k]));
      EXPECT_EQ(frame.foundE[k].xE, static_cast<float>(c.kept[k]));
    }
  }
}

TEST_F(VbfLocalScanDetectorTest, ConfidenceCountsTheNodesScoringZeroOrMore) {
  const eim_ByteImage image = faceImage();
  // Eight scan nodes inside the face.
  ege_Cluster2D nodes;
  // Eight nodes along y = 100, from x = 70 to 140, all well inside the image, so every window can
  // be scanned.
  for (int32 i = 0; i < 8; ++i) {
    nodes.add(ets_Float2DVec(70.0f + 10.0f * static_cast<float>(i), 100.0f));
  }
  struct Case {
    std::vector<float> acts;
    float confidence;
  };
  const std::vector<Case> cases = {
      // One node at a = 0.6: (1 + 0.6 - 1) / 8.
      {{-0.5f, 0.6f, -0.1f, -0.7f, -0.2f, -0.3f, -0.9f, -0.4f}, 0.6f / 8.0f},
      // All at 0.2: 1 - (1 - 0.2) / 8.
      {{0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f}, 0.9f},
      // None: 0.
      {{-0.1f, -0.2f, -0.3f, -0.4f, -0.5f, -0.6f, -0.7f, -0.8f}, 0.0f},
  };
  const egp_SpatialGraph input = perturbedFace();
  for (const Case& c : cases) {
    ebs_ObjectArr features = constFeatures(c.acts, 4);
    // Both refiners get the same features and sizes, so they must agree on the confidence and the
    // activities.
    vbf_LocalScanDetector single = singleLevel(features, nodes, 4, 6);
    vbf_AdvancedLocalScanDetector multi = multiLevel(features, nodes, 4, 6);
    for (const vbf_LocalDetector* detector :
         {static_cast<const vbf_LocalDetector*>(&single), static_cast<const vbf_LocalDetector*>(&multi)}) {
      egp_SpatialGraph out;
      // Both are called through the vbf_LocalDetector interface, so the overridden process and
      // actArr are the ones checked.
      EXPECT_NEAR(detector->process(image, input, out), c.confidence, 1e-6f);
      ebs_FloatArr acts = detector->actArr();
      ASSERT_EQ(acts.size(), 8);
      // Each activity is exactly its constant feature's value, in scan-node order, not in the
      // order keepBest sorts them.
      for (int32 i = 0; i < 8; ++i) EXPECT_EQ(acts[i], c.acts[i]);
      // The output has the reference graph's nodes, not the input's extra one.
      ASSERT_EQ(out.numberOfNodes(), 5);
      for (int32 i = 0; i < 5; ++i) EXPECT_EQ(out.id(i), kFace[i].id);
    }
  }
  // A refiner without scan nodes is sure of nothing.
  vbf_LocalScanDetector empty = singleLevel(ebs_ObjectArr(), ege_Cluster2D(), 4, 6);
  egp_SpatialGraph out;
  // Sure of nothing: the confidence is exactly 0.
  EXPECT_EQ(empty.process(image, input, out), 0.0f);
}

// The square (1, 1), (-1, 1), (-1, -1), (1, -1) with ids 10 .. 13, turned by
// angleA, scaled and moved, deformed by a e1 + b e2 (orthonormal shapes
// that keep its best similarity fit).
const float kSquare[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
// e1 is (x, -y) / sqrt(8) and e2 is (y, x) / sqrt(8) per corner. Each has unit length over the 8
// values, and they are orthogonal to each other, to both shifts, to the square and to its quarter
// turn. So adding them changes the shape but not its best rotation, scale and shift.
float e1(int32 iA, int32 cA) {
  return (cA == 0 ? kSquare[iA][0] : -kSquare[iA][1]) / std::sqrt(8.0f);
}
float e2(int32 iA, int32 cA) {
  return (cA == 0 ? kSquare[iA][1] : kSquare[iA][0]) / std::sqrt(8.0f);
}
// The deformation is applied first, then the rotation by angleA, the scale and the shift. Node i
// gets id 10 + i.
egp_SpatialGraph square(float aA, float bA, float angleA, float scaleA, float dxA, float dyA) {
  std::vector<NodeAt> nodes;
  for (int32 i = 0; i < 4; ++i) {
    float x = kSquare[i][0] + aA * e1(i, 0) + bA * e2(i, 0);
    float y = kSquare[i][1] + aA * e1(i, 1) + bA * e2(i, 1);
    nodes.push_back({10 + i, scaleA * (std::cos(angleA) * x - std::sin(angleA) * y) + dxA,
                     scaleA * (std::sin(angleA) * x + std::cos(angleA) * y) + dyA});
  }
  return graphOf(nodes);
}

// The shape model of the square: both shapes, the mean p - 0.4 e1 - 0.2 e2.
ebs_ObjectSet squareModel(int32 widthA = 8) {
  ets_FloatMat shapes(widthA, 2);
  ets_FloatVec mean;
  mean.size(widthA, false);
  for (int32 k = 0; k < widthA; ++k) {
    int32 i = (k / 2) % 4, c = k % 2;
    shapes[0][k] = e1(i, c);
    shapes[1][k] = e2(i, c);
    mean[k] = kSquare[i][c] - 0.4f * e1(i, c) - 0.2f * e2(i, c);
  }
  ebs_ObjectSet set;
  set.insert(515, shapes);
  set.insert(516, mean);
  // The model graph is the plain unit square, so ids 10 to 13 match the input graphs built by
  // square.
  set.insert(2, square(0, 0, 0, 1, 0, 0));
  return set;
}

TEST_F(VbfLocalScanDetectorTest, ShapeConstraintProjectsOntoTheLeadingShapes) {
  const float angle = 0.5f;
  // The input is undeformed. Relative to the model mean it differs by +0.4 e1 and +0.2 e2, in the
  // frame turned by 0.5, scaled by 20 and moved by (50, 40).
  const egp_SpatialGraph in = square(0, 0, angle, 20, 50, 40);
  // dim 0: the mean shape where the alignment puts it; dim 1: the mean plus
  // 0.4 e1; dim 2 (all shapes): the input's own shape.
  struct Case {
    int32 dim;
    egp_SpatialGraph expected;
  };
  // Dim 0 keeps neither coefficient and gives the mean (-0.4, -0.2). Dim 1 restores the e1
  // coefficient, giving (0, -0.2). Dim 2 restores both and gives the input back.
  const std::vector<Case> cases = {{0, square(-0.4f, -0.2f, angle, 20, 50, 40)},
                                   {1, square(0, -0.2f, angle, 20, 50, 40)},
                                   {2, in}};
  for (const Case& c : cases) {
    vbf_LocalScanDetector single;
    // Each refiner gets its own copy of the same model and dimension. The single- and multi-level
    // constraints must agree within 1e-3.
    single.pcaMap(squareModel(), c.dim);
    vbf_AdvancedLocalScanDetector multi;
    multi.pcaMap(squareModel(), c.dim);
    egp_SpatialGraph outSingle, outMulti;
    single.pcaMap(in, outSingle);
    multi.pcaMap(in, outMulti);
    for (const egp_SpatialGraph* out : {&outSingle, &outMulti}) {
      ASSERT_EQ(out->numberOfNodes(), 4);
      for (int32 i = 0; i < 4; ++i) {
        EXPECT_EQ(out->id(i), 10 + i);
        EXPECT_NEAR(out->position(i).xE, c.expected.position(i).xE, 1e-3) << c.dim;
        EXPECT_NEAR(out->position(i).yE, c.expected.position(i).yE, 1e-3) << c.dim;
      }
    }
  }
  // A model whose shapes are not two values per model node is refused.
  vbf_LocalScanDetector wrong;
  // Shapes and mean 6 wide against 4 model nodes, which need 2 * 4 = 8 values. The map is stored
  // without a check; the error comes only when the constraint runs.
  wrong.pcaMap(squareModel(6), 0);
  egp_SpatialGraph out;
  EXPECT_EQ(ebs_errorOf([&] { wrong.pcaMap(in, out); }),
            "ert_Error void vbf_LocalScanDetector::pcaMap( const egp_SpatialGraph& inA, "
            "egp_SpatialGraph& outA ) const:\nthe eigen shapes and the mean of the pca map are "
            "not 8 wide");
  ebs_ObjectSet partial = squareModel();
  // With the mean removed, the message names all three entries the map needs.
  partial.remove(516);
  wrong.pcaMap(partial, 0);
  EXPECT_EQ(ebs_errorOf([&] { wrong.pcaMap(in, out); }),
            "ert_Error void vbf_LocalScanDetector::pcaMap( const egp_SpatialGraph& inA, "
            "egp_SpatialGraph& outA ) const:\nthe pca map needs an ets_FloatMat (515), an "
            "ets_FloatVec (516) and an egp_SpatialGraph (2)");
}

TEST_F(VbfLocalScanDetectorTest, PerturbedFaceIsRefinedBackToItsDots) {
  const eim_ByteImage image = faceImage();
  const ebs_ObjectArr templates = faceTemplates(image);
  const egp_SpatialGraph face = graphOf(kFace);
  const egp_SpatialGraph input = perturbedFace();

  vbf_LocalScanDetector single = singleLevel(templates, clusterOf(face));
  // The round trip also covers template features cut from an image.
  ebs_expectRoundTrip(single);
  vbf_AdvancedLocalScanDetector parallel = multiLevel(templates, clusterOf(face));
  vbf_AdvancedLocalScanDetector sequential = multiLevel(templates, clusterOf(face));
  // Options with the second argument set. The tests give this refiner the name sequential, and it
  // scans at the scale exp 0 built by multiLevel.
  sequential.options(-1.0f, true, false, false, false);
  vbf_AdvancedLocalScanDetector keeping = multiLevel(templates, clusterOf(face));
  // Options with the last argument set. This refiner must keep the input's node 99 where it was.
  keeping.options(-1.0f, false, false, false, true);
  ebs_expectRoundTrip(keeping);
  // A shape model of the face and a node (id 50) the reference graph lacks:
  // with no eigen shape kept the output is the model's mean shape, placed on
  // the refined nodes, with the model's nodes.
  std::vector<NodeAt> modelNodes = kFace;
  // Node 50 is in the model but not in the reference graph. Since the output takes the model's
  // nodes, it appears only in the shaped output.
  modelNodes.push_back({50, 100, 40});
  const egp_SpatialGraph modelGraph = graphOf(modelNodes);
  ets_FloatMat shapes(12, 2);
  ets_FloatVec mean;
  // 12 values for 6 model nodes. The two unit shapes touch only node 0's x and y, and with dim 0
  // neither is kept. The mean is exactly the model's positions, so the output is the model graph
  // aligned onto the refined nodes.
  for (int32 k = 0; k < 12; ++k) {
    shapes[0][k] = k == 0 ? 1.0f : 0.0f;
    shapes[1][k] = k == 1 ? 1.0f : 0.0f;
    mean.add(k % 2 == 0 ? modelNodes[k / 2].x : modelNodes[k / 2].y);
  }
  ebs_ObjectSet pcaMap;
  pcaMap.insert(515, shapes);
  pcaMap.insert(516, mean);
  pcaMap.insert(2, modelGraph);
  // A copy with its objects cloned. Setting its pca map leaves single without a shape model.
  vbf_LocalScanDetector shaped = single;
  shaped.pcaMap(pcaMap, 0);
  struct Case {
    const char* what;
    const vbf_LocalDetector* detector;
    int32 nodes;
    int32 extraId;
    float extraX;
    float extraY;
  };
  for (const Case& c : {Case{"single level", &single, 5, 0, 0, 0},
                        Case{"parallel", &parallel, 5, 0, 0, 0},
                        Case{"sequential", &sequential, 5, 0, 0, 0},
                        Case{"keeping", &keeping, 6, 99, 20, 30},
                        Case{"shape model", &shaped, 6, 50, 100, 40}}) {
    egp_SpatialGraph out = input;
    // Input and output are one graph.
    float confidence = c.detector->process(image, out, out);
    // Every node found (a template scores 0.5 on its own pattern): the
    // confidence is 1 - (1 - mean) / 5.
    ebs_FloatArr acts = c.detector->actArr();
    float sum = 0.0f;
    for (int32 i = 0; i < 5; ++i) {
      EXPECT_GT(acts[i], 0.0f) << c.what;
      EXPECT_LE(acts[i], 0.5f) << c.what;
      sum += acts[i];
    }
    EXPECT_NEAR(confidence, 1.0f - (1.0f - sum / 5.0f) / 5.0f, 1e-6f) << c.what;
    ASSERT_EQ(out.numberOfNodes(), c.nodes) << c.what;
    for (int32 i = 0; i < 5; ++i) {
      // Each node comes back within 1 pixel of its dot, though the input was off by up to 3
      // pixels.
      EXPECT_NEAR(out.position(i).xE, kFace[i].x, 1.0f) << c.what << " node " << i;
      EXPECT_NEAR(out.position(i).yE, kFace[i].y, 1.0f) << c.what << " node " << i;
    }
    // Only the keeping and shaped refiners return six nodes. Their sixth entry is the extra node.
    if (c.nodes == 6) {
      // The input node the reference graph lacks stays where it was; the
      // model's extra node stands where the model puts it.
      EXPECT_EQ(out.id(5), c.extraId) << c.what;
      EXPECT_NEAR(out.position(5).xE, c.extraX, 1.0f) << c.what;
      EXPECT_NEAR(out.position(5).yE, c.extraY, 1.0f) << c.what;
    }
  }
}

// The multi-level record: keys padded to 23, 20 and 29 characters; fields
// of later versions are left out of older records.
std::string multiLevelText(int32 versionA, bool scanNodesA) {
  std::string text = "vbf_AdvancedLocalScanDetector 1.0" + std::to_string(versionA) + "\n";
  text +=
      "patch width =          4\npatch height =         2\nscan width =           6\n"
      "scan height =          8\nscale exp =            1\n";
  if (versionA >= 3) text += "interpolated warping = false\nwarp scale threshold = 3.5\n";
  text +=
      "ref graph =         ebs_ObjectRef to egp_SpatialGraph 1.01\n"
      "raw tag = \"\" spatial tag = \"\"\n"
      "principal mat = ets_Float3DMat ( ( 1, 0, 0 ), ( 0, 1, 0 ), ( 0, 0, 1 ) )\n"
      "nodes: \n  id =    7 bf = 0X80000000 pos = ( 0, 5, 0 )\nend_of_nodes\n"
      "feature arr =       ebs_ObjectRef to ebs_ObjectArr size = 3\n"
      "ebs_ObjectRef to vbe_ConstFeature value = 0.1\nwidth = 2\nheight = 2\nfail = false\n"
      "ebs_ObjectRef to vbe_ConstFeature value = 0.2\nwidth = 2\nheight = 2\nfail = false\n"
      "ebs_ObjectRef to vbe_ConstFeature value = 0.3\nwidth = 2\nheight = 2\nfail = false\n"
      "bit param =         ebs_ObjectRef to vbf_BitParam 1.01\n"
      "outer radius = 2\ninner radius = 0\n";
  if (versionA >= 1) text += "outlier distance =  2.5\n";
  if (versionA >= 2) text += "sequential filter = true\n";
  text += "pca map =           ebs_ObjectRef to NULL \ndim pca sub space = 3\n";
  // Both node layouts are accepted on reading. Node b, marked "-", must be dropped in either one.
  if (scanNodesA) {
    text +=
        "scan nodes:\n\"finished\" \"a\" ( 1, 2 )\n\"-\" \"b\" ( 3, 4 )\n"
        "\"finished\" \"c\" ( 5, 6 )\nend_of_nodes\n";
  } else {
    text +=
        "nodes = 3\n\"finished\" \"a\" ( 1, 2 )\n\"-\" \"b\" ( 3, 4 )\n"
        "\"finished\" \"c\" ( 5, 6 )\n";
  }
  if (versionA >= 5) text += "weighted position =          true\n";
  if (versionA >= 4) {
    text += "reset undetected positions = true\nkeep input nodes =           true\n";
  }
  return text;
}

TEST_F(VbfLocalScanDetectorTest, MultiLevelRecordsOfEveryVersion) {
  // Fields missing from older versions take defaults: interpolated warping on, threshold 2,
  // outlier distance -1, and every later flag off.
  for (int32 version = 0; version <= 5; ++version) {
    for (bool scanNodes : {false, true}) {
      vbf_AdvancedLocalScanDetector d;
      ebs_readText(d, multiLevelText(version, scanNodes));
      EXPECT_EQ(d.patchWidth(), 4);
      EXPECT_EQ(d.patchHeight(), 2);
      EXPECT_EQ(d.scanHeight(), 8);
      EXPECT_EQ(d.scaleExp(), 1);
      EXPECT_EQ(d.interpolatedWarping(), version < 3) << version;
      EXPECT_EQ(d.warpScaleThreshold(), version < 3 ? 2.0f : 3.5f) << version;
      EXPECT_EQ(d.outlierDistance(), version < 1 ? -1.0f : 2.5f) << version;
      EXPECT_EQ(d.sequentialFilter(), version >= 2) << version;
      EXPECT_EQ(d.dimPcaSubSpace(), 3);
      EXPECT_EQ(d.weightedPosition(), version >= 5) << version;
      EXPECT_EQ(d.resetUndetectedPositions(), version >= 4) << version;
      EXPECT_EQ(d.keepInputNodes(), version >= 4) << version;
      // The node marked "-" is gone with its feature.
      ASSERT_EQ(d.nodes().size(), 2);
      EXPECT_EQ(d.nodes()[1].xE, 5.0f);
      EXPECT_EQ(d.nodeNames()[0], ebs_String("a"));
      EXPECT_EQ(d.nodeNames()[1], ebs_String("c"));
      // The feature arr is an array of levels. A single-level record is read as one level.
      const ebs_ObjectArr& levels = dynamic_cast<const ebs_ObjectArr&>(*d.featureArr().ptr());
      ASSERT_EQ(levels.size(), 1);
      const ebs_ObjectArr& level = dynamic_cast<const ebs_ObjectArr&>(*levels[0].ptr());
      ASSERT_EQ(level.size(), 2);
      const float expected[2] = {0.1f, 0.3f};
      // Feature 0.2 left with node b, so the level holds 0.1 and 0.3 in node order.
      for (int32 k = 0; k < 2; ++k) {
        EXPECT_EQ(dynamic_cast<const vbf_Feature&>(*level[k].ptr()).activity(nullptr),
                  expected[k]);
      }
      // Writing always produces version 1.05 with the "nodes =" layout, so only that text is
      // compared after a round trip. 60 characters cover the 35-character header and the first
      // 25-character key line.
      if (version == 5 && !scanNodes) {
        ebs_expectRoundTrip(d);
        EXPECT_EQ(ebs_textOf(d).substr(0, 60),
                  "vbf_AdvancedLocalScanDetector 1.05\npatch width =          4\n");
      }
    }
  }
  ebs_ObjectPtr created;
  created.adopt(vbf_create(0x416012));
  EXPECT_EQ(created->pid().name(), std::string("vbf_AdvancedLocalScanDetector"));
  // A level that lacks a node's feature is refused.
  std::string text = multiLevelText(5, false);
  // Cuts the third feature. The error counts 3 nodes, so this check runs before node b is dropped.
  text.replace(text.find("size = 3"), 8, "size = 2");
  text.erase(text.find("ebs_ObjectRef to vbe_ConstFeature value = 0.3"),
             std::string("ebs_ObjectRef to vbe_ConstFeature value = 0.3\nwidth = 2\nheight = "
                         "2\nfail = false\n")
                 .size());
  vbf_AdvancedLocalScanDetector d;
  const std::string read =
      "ert_Error esm_InStream& vbf_AdvancedLocalScanDetector::read( esm_InStream& inA ):\n";
  EXPECT_EQ(ebs_errorOf([&] { ebs_readText(d, text); }),
            read + "feature level 0 does not hold one entry for each of the 3 nodes");
  text = multiLevelText(5, false);
  // Scale exp 16 is outside the 0 to 15 range that keeps the scan rectangles within 16 bits.
  text.replace(text.find("scale exp =            1"), 24, "scale exp =            16");
  EXPECT_EQ(ebs_errorOf([&] { ebs_readText(d, text); }),
            read + "scale exp 16 is out of range (0 to 15)");
}

TEST_F(VbfLocalScanDetectorTest, LevelsBitParametersAndScans) {
  const eim_ByteImage image = faceImage();
  const egp_SpatialGraph face = graphOf(kFace);
  const ege_Cluster2D nodes = clusterOf(face);

  // A single bit parameter has level 0 only.
  vbf_AdvancedLocalScanDetector single = multiLevel(constFeatures({0, 0, 0, 0, 0}, 4), nodes, 4, 6);
  EXPECT_EQ(single.getBitParam(0).outerRadius(), 3);
  const std::string getBitParam =
      "ert_Error vbf_BitParam vbf_AdvancedLocalScanDetector::getBitParam( int32 indexA ) "
      "const:\n";
  // One bit parameter gives exactly one level, so index 1 is refused.
  EXPECT_EQ(ebs_errorOf([&] { single.getBitParam(1); }),
            getBitParam + "indexA (1) is out of range");

  // Three single-level detectors make three levels.
  ebs_ObjectArr parts;
  for (int32 i = 0; i < 3; ++i) {
    // Part i has first-feature value 0.1 * i and radii (2 + i, i), so each level can be told
    // apart.
    vbf_AdvancedLocalScanDetector part =
        multiLevel(constFeatures({0.1f * static_cast<float>(i), 0, 0, 0, 0}, 4), nodes, 4, 6);
    part.bitParam(vbf_BitParam(2 + i, i));
    parts.add() = part;
  }
  vbf_AdvancedLocalScanDetector assembled;
  // The parts become levels 0 to 2 in order, each keeping its own bit parameter.
  EXPECT_EQ(ebs_errorOf([&] { assembled.create(parts); }), "no error");
  for (int32 i = 0; i < 3; ++i) {
    EXPECT_EQ(assembled.getBitParam(i).outerRadius(), 2 + i);
    EXPECT_EQ(assembled.getBitParam(i).innerRadius(), i);
  }
  EXPECT_EQ(ebs_errorOf([&] { assembled.getBitParam(3); }),
            getBitParam + "indexA (3) is out of range");
  egp_SpatialGraph out;
  // Parallel levels: every node takes its best level (0.2 at level 2).
  float confidence = 0.0f;
  EXPECT_EQ(ebs_errorOf([&] { confidence = assembled.process(image, face, out); }), "no error");
  // Node 0 takes its best level, 0.2; the others score 0 at every level. That gives c = 5 and mean
  // 0.04, so (5 + 0.04 - 1) / 5 = 1 - 0.96 / 5.
  EXPECT_NEAR(confidence, 1.0f - (1.0f - 0.04f) / 5.0f, 1e-6f);

  // A sequential filter needs scale exp 0.
  vbf_AdvancedLocalScanDetector reduced = single;
  // Scale exp 1 with the sequential filter on: process raises from sequentialScan instead of
  // scanning.
  reduced.sizes(4, 4, 6, 6, 1);
  reduced.options(-1.0f, true, false, false, false);
  EXPECT_EQ(ebs_errorOf([&] { reduced.process(image, face, out); }),
            "ert_Error void vbf_AdvancedLocalScanDetector::sequentialScan( const eim_ByteImage& "
            "imageA, const ebs_ObjectArr& bitParamArrA, const ebs_ObjectArr& featureArrArrA, "
            "const ege_Cluster2D& inClusterA, ege_Cluster2D& outClusterA, ebs_FloatArr& actArrA "
            ") const:\nscannerE.scaleExp() != 0");

  // A node whose windows all score -1 keeps its expected position.
  ebs_ObjectArr bitParams, levels;
  bitParams.add() = kRadii;
  levels.add() = constFeatures({0.5f, -1.0f}, 4);
  ege_Cluster2D in, found;
  in.add(ets_Float2DVec(60, 70));
  in.add(ets_Float2DVec(100, 110));
  // found starts at (-7, -7), so the test can tell which entries parallelScan writes.
  found.add(ets_Float2DVec(-7, -7));
  found.add(ets_Float2DVec(-7, -7));
  ebs_FloatArr acts;
  // Scanned directly, with one level of two features.
  single.parallelScan(image, bitParams, levels, in, found, acts);
  EXPECT_EQ(acts[0], 0.5f);
  EXPECT_EQ(acts[1], -1.0f);
  // Node 0 scores 0.5, and its found position differs from the expected x of 60.
  EXPECT_NE(found[0].xE, 60.0f);
  // Node 1 scores -1 in every window, so its found position is its expected (100, 110).
  EXPECT_EQ(found[1].xE, 100.0f);
  EXPECT_EQ(found[1].yE, 110.0f);
}

}  // namespace
}  // namespace local_scan_detector_test
