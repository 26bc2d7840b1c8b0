// Cue graphs, cue images and graph-image relators, through a small
// registered library of point cues.
#include "vision/zendrik_legacy/evc/GraphImageRelator.h"

#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/egr/TestGraphics.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/CueArr.h"
#include "vision/zendrik_legacy/evc/FloatCue.h"

namespace graph_image_relator_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

ebs_ClassId etc_classIdArrG[] = {
    ebs_ClassId(0x9000, "etc_NoClass", "etc_NoClass"),
    ebs_ClassId(0x9001, "etc_PointCue", "evc_Cue"),
    ebs_ClassId(0x9002, "etc_PointImage", "evc_CueImage"),
    ebs_ClassId(0x9003, "etc_MaxIntegrator", "evc_Integrator"),
};

// A cue that is a point: its similarity with another point cue is
// 1 / (1 + squared distance), its displacement the way to the other point.
class etc_PointCue : public evc_Cue {
 public:
  etc_PointCue() {}
  // A cue at the point (xA, yA); the default constructor leaves pointE as ets_Float2DVec's
  // default.
  etc_PointCue(float xA, float yA) : pointE(xA, yA) {}
  const ebs_ClassId& pid() const override { return etc_classIdArrG[1]; }
  ebs_Object& operator=(const ebs_Object& objectA) override {
    pointE = dynamic_cast<const etc_PointCue&>(objectA).pointE;
    return *this;
  }
  using evc_Cue::operator=;
  float sim(const evc_Cue& cueA) const override {
    // d runs from this cue's point to the other's; any cue that is not an etc_PointCue makes the
    // dynamic_cast throw.
    const ets_Float2DVec d = dynamic_cast<const etc_PointCue&>(cueA).pointE - pointE;
    // For example, points (11, 20) and (10, 20) give d * d = 1 and a similarity of 1/2; equal
    // points give 1.
    return 1.0f / (1.0f + d * d);
  }
  using evc_Cue::sim;
  float disp(const evc_Cue& cueA, ets_Float2DVec& vecA) const override {
    // The displacement is the same d as in sim: for this cue at (42, 50) and the other at (40, 50)
    // it is (-2, 0).
    vecA = dynamic_cast<const etc_PointCue&>(cueA).pointE - pointE;
    return sim(cueA);
  }

  ets_Float2DVec pointE;
};

// A 100 x 100 image whose cue at (x, y) is the point (x, y); it counts and
// logs the positions it is asked for.
class etc_PointImage : public evc_CueImage {
 public:
  const ebs_ClassId& pid() const override { return etc_classIdArrG[2]; }
  ebs_Object& operator=(const ebs_Object& objectA) override {
    subPixelE = dynamic_cast<const etc_PointImage&>(objectA).subPixelE;
    return *this;
  }
  using evc_CueImage::operator=;
  int32 width() const override { return 100; }
  int32 height() const override { return 100; }
  // Every call logs the position and rewrites the one shared cueE, so a reference from an earlier
  // call now shows the latest position. The tests count the log's entries to see how many samples
  // a scan evaluated.
  const evc_Cue& cue(float xA, float yA) const override {
    logE.push_back(ets_Float2DVec(xA, yA));
    cueE.pointE = ets_Float2DVec(xA, yA);
    return cueE;
  }
  using evc_CueImage::cue;
  // Switched by the tests to make the scan relator's reset() deactivate its cache.
  bool subPixelPrecision() const override { return subPixelE; }

  bool subPixelE = false;
  mutable etc_PointCue cueE;
  mutable std::vector<ets_Float2DVec> logE;
};

// The largest node similarity.
class etc_MaxIntegrator : public evc_Integrator {
 public:
  const ebs_ClassId& pid() const override { return etc_classIdArrG[3]; }
  // A graph similarity through this integrator is the best node similarity instead of the mean:
  // node similarities 0.5 and 0.2 give 0.5.
  float sim(const ebs_FloatArr& simArrA) const override { return simArrA.max(); }
};

ebs_Object* etc_create(uint32 classIdA) {
  switch (classIdA) {
    case 0x9001:
      return new etc_PointCue();
    case 0x9002:
      return new etc_PointImage();
    case 0x9003:
      return new etc_MaxIntegrator();
    default:
      break;
  }
  // Index 0 of the id table (etc_NoClass) is listed as not creatable; every id that no case above
  // matches goes to ebs_refuseCreation.
  static const uint16 notCreatable[] = {0};
  ebs_refuseCreation("ebs_Object* etc_create( uint32 classIdA )", etc_classIdArrG, 4, notCreatable,
                     1, classIdA);
}

class GraphImageRelatorTest : public testing::Test {
 protected:
  // The classes of the etc_ library must be registered once for the suite, so that records and
  // pointer creation can build the point cue, the point image and the max integrator by class id
  // through etc_create.
  static void SetUpTestSuite() {
    evc_init();
    ebs_registerLib(9, etc_classIdArrG, 4, &etc_create);
  }
};

// Nodes (10, 20) and (40, 50) (ids 7 and 8, bits 1 and 2), edge (0, 1).
egp_SpatialGraph twoNodeGraph() {
  // Each entry of egp_testGraph gives id, x, y and z, as the CueGraphsImportAndExportSpatialGraphs
  // expectations on idArr and the cluster's z show.
  egp_SpatialGraph graph = egp_testGraph({{7, 10, 20, 1}, {8, 40, 50, 2}});
  graph.groupBF(0, ebs_BitField(1));
  graph.groupBF(1, ebs_BitField(2));
  // The one connection is stored as (0 << 16) | 1, the 1 that the cue graph's record shows.
  graph.connect(0, 1);
  return graph;
}

// A cue graph of the two nodes whose node cues are the given points.
evc_CueGraph pointGraph(const ets_Float2DVec& target0A, const ets_Float2DVec& target1A) {
  evc_CueArr cues;
  cues.objectArr().size(2, false);
  // Node i's cue is a point cue, so its similarity at an image position depends only on its
  // distance to that position.
  cues.objectArr()[0] = etc_PointCue(target0A.xE, target0A.yE);
  cues.objectArr()[1] = etc_PointCue(target1A.xE, target1A.yE);
  evc_CueGraph graph;
  graph.create(twoNodeGraph(), cues);
  return graph;
}

// countA float cues of one component each, cue i holding the value i, for graphs that are only
// recorded or exported.
evc_CueArr floatCues(int32 countA) {
  evc_CueArr cues;
  cues.objectArr().size(countA, false);
  for (int32 i = 0; i < countA; ++i) {
    evc_FloatCue cue;
    cue.vector().size(1, false);
    cue.vector()[0] = static_cast<float>(i);
    cues.objectArr()[i] = cue;
  }
  return cues;
}

// Copies the array so that gmock's ElementsAre can match it.
std::vector<float> values(const ebs_FloatArr& arrA) {
  return std::vector<float>(arrA.arrPtr(), arrA.arrPtr() + arrA.size());
}

TEST_F(GraphImageRelatorTest, CueGraphsImportAndExportSpatialGraphs) {
  egp_SpatialGraph graph = egp_testGraph({{5, 1, 2, 3}, {6, 4, 5, 6}, {9, 7, 8, 9}});
  graph.groupBF(1, ebs_BitField(0x40000001u));
  graph.connect(0, 1);
  graph.connect(1, 2);
  graph.spatialTag("face");
  evc_CueGraph cueGraph;
  cueGraph.create(graph, floatCues(3));
  EXPECT_EQ(cueGraph.connectionArr().size(), 2);
  // A connection packs its first node index in the high 16 bits and its second in the low:
  // connect(1, 2) gives 0x00010002.
  EXPECT_EQ(cueGraph.connectionArr()[0], 0x00000001);
  EXPECT_EQ(cueGraph.connectionArr()[1], 0x00010002);
  EXPECT_EQ(static_cast<uint32>(cueGraph.groupBFArr()[1]), 0xC0000001u);
  EXPECT_EQ(cueGraph.idArr()[2], 9);
  EXPECT_EQ(cueGraph.cluster()[2].zE, 9.0f);
  EXPECT_TRUE(cueGraph.consistent());

  egp_SpatialGraph back;
  cueGraph.exportIt(back);
  // Exporting after create gives back the same spatial graph, tag included. A node without
  // assigned bits exports as 0x80000000.
  EXPECT_TRUE(back == graph);
  EXPECT_STREQ(back.spatialTag().cStr(), "face");
  EXPECT_EQ(back.groupBF(0).bits(), 0x80000000u);

  ege_Cluster3D moved = cueGraph.cluster();
  moved[0] = ets_Float3DVec(-1, -2, -3);
  cueGraph.exportIt(moved, back);
  EXPECT_EQ(back.position(0).xE, -1.0f);
  ege_Cluster3D shorter;
  shorter.add(ets_Float3DVec(0, 0, 0));
  // A cluster with a different node count is refused before anything is written, so back keeps the
  // -1 from the export above.
  EXPECT_EQ(ebs_errorOf([&] { cueGraph.exportIt(shorter, back); }),
            "ert_Error const evc_CueGraph& evc_CueGraph::export( const ege_Cluster3D& clusterA, "
            "egp_SpatialGraph& graphA ) const: clusterA and *this have different number of nodes");
  EXPECT_EQ(back.position(0).xE, -1.0f);

  // Node index 3 lies outside the three nodes, so consistent() fails and export refuses the graph.
  cueGraph.connectionArr()[1] = (1 << 16) | 3;  // node index n
  EXPECT_FALSE(cueGraph.consistent());
  EXPECT_THAT(ebs_errorOf([&] { cueGraph.exportIt(back); }), HasSubstr("names no node of 3"));
  cueGraph.connectionArr()[1] = -65536;  // first index -1
  EXPECT_FALSE(cueGraph.consistent());
  evc_CueGraph empty;
  EXPECT_EQ(ebs_errorOf([&] { empty.consistent(); }),
            "ert_Error bool evc_CueGraph::consistent() const: the graph has no cluster");
  // With a cluster but no cue collection, consistent() still raises, now for the missing cues.
  empty.clusterRef() = ege_Cluster3D();
  EXPECT_THAT(ebs_errorOf([&] { empty.consistent(); }), HasSubstr("no cue collection"));
  EXPECT_TRUE(empty.createTrafo(3).null());

  egp_SpatialGraph huge;
  huge.numberOfNodes(32769);
  // 32769 nodes cannot be named by the 16-bit halves of a connection, so import refuses them.
  EXPECT_THAT(ebs_errorOf([&] { empty.import(huge); }),
              HasSubstr("32769 nodes exceed the 32768 that connections can name"));

  egr_TestGraphics target;
  pointGraph({0, 0}, {0, 0}).paint(target, 100, 0);
  // The edge from (10, 20) to (40, 50) is expected 100 further in x, matching the 100 passed to
  // paint.
  EXPECT_THAT(target.log(), testing::Contains("line 110 20 140 50"));
}

TEST_F(GraphImageRelatorTest, CueGraphRecords) {
  evc_CueGraph graph;
  graph.create(twoNodeGraph(), floatCues(2));
  graph.cueImageSize(64, 48);
  const std::string text = ebs_recordOf(graph, esm_IO_ASCII);
  EXPECT_THAT(text, testing::StartsWith(
                        "evc_CueGraph evc_CueGraph version = 1.02\nspatial tag = \"\"\ncluster "
                        "ref = ebs_ObjectRef to ege_Cluster3D"));
  // The group bits 1 and 2 are written with the top bit set as well, hence the negative values.
  EXPECT_THAT(text,
              HasSubstr("\ngroup bit field arr =  ebs_IntArr size = 2 ( -2147483647, "
                        "-2147483646 )\nconnection arr = ebs_IntArr size = 1 ( 1 )\ncue image "
                        "width = 64\ncue image height = 48\n"));
  EXPECT_THAT(text, HasSubstr("integrator ref = ebs_ObjectRef to NULL"));
  ebs_ObjectPtr back = ebs_expectRoundTrip(graph);
  const evc_CueGraph& read = static_cast<const evc_CueGraph&>(*back);
  EXPECT_TRUE(read == graph);
  EXPECT_EQ(read.cueImageHeight(), 48);

  // Each edit swaps the first text for the second in the record and expects the read to fail with
  // the third. Connection 2 is (0, 2), which names no node of a two-node graph.
  ebs_expectEditsRefused(
      graph,
      {{"connection arr = ebs_IntArr size = 1 ( 1 )", "connection arr = ebs_IntArr size = 1 ( 2 )",
        "connection 0 (0x00000002) names no node of 2"},
       {"connection arr = ebs_IntArr size = 1 ( 1 )",
        "connection arr = ebs_IntArr size = 1 ( -65536 )", "names no node"},
       {"version = 1.02", "version = 1.03", "is newer"},
       {"integrator ref = ebs_ObjectRef to NULL", "integrator ref = ebs_ObjectRef to ebs_IntObj 3",
        "a reference holds a 'ebs_IntObj' in place of a 'evc_Integrator'"}});

  // Version 1.00: no spatial tag, no integrator; both keep their values.
  std::string old = text;
  // The record is rewritten as version 1.00 by dropping the spatial tag and the integrator ref,
  // which that version does not have.
  old.replace(old.find("1.02"), 4, "1.00");
  old.erase(old.find("spatial tag"), old.find("cluster ref") - old.find("spatial tag"));
  old.erase(old.find("integrator ref"), old.find("id arr") - old.find("integrator ref"));
  evc_CueGraph target = pointGraph({0, 0}, {0, 0});
  target.integratorRef() = etc_MaxIntegrator();
  ebs_readRecord(target, old, esm_IO_ASCII);
  // Reading a 1.00 record leaves the integrator set beforehand in place, while the cues come from
  // the record and replace the point cues.
  EXPECT_NE(target.integrator(), nullptr);
  EXPECT_EQ(target.cueCollection().size(), 2);
  EXPECT_EQ(target.cueCollection().cue(1).pid().id(), 0x1500Fu);
}

TEST_F(GraphImageRelatorTest, GraphSimilarityIsTheMeanOrTheIntegratorsValue) {
  // Node cues 1 and 2 pixels right of the nodes: similarities 1/2 and 1/5.
  evc_CueGraph graph = pointGraph({11, 20}, {42, 50});
  etc_PointImage image;
  evc_GraphImageRelator relator;
  const ege_Cluster2D nodes(graph.cluster());
  // The node cues (11, 20) and (42, 50) lie 1 and 2 pixels right of the nodes, so the similarities
  // are 1/(1+1) and 1/(1+4) and their mean is 0.35.
  EXPECT_FLOAT_EQ(relator.sim(graph, nodes, image), (0.5f + 0.2f) / 2);
  EXPECT_THAT(values(relator.nodeSimArr()), ElementsAre(0.5f, 0.2f));
  EXPECT_FLOAT_EQ(relator.sim(graph, image), (0.5f + 0.2f) / 2);
  graph.integratorRef() = etc_MaxIntegrator();
  EXPECT_FLOAT_EQ(relator.sim(graph, nodes, image), 0.5f);

  ets_Float2DVecArr vecs;
  ebs_FloatArr sims;
  EXPECT_FLOAT_EQ(relator.disp(graph, nodes, image, vecs, sims), (0.5f + 0.2f) / 2);
  // Node 1's cue (42, 50) against the image cue at (40, 50) gives 40 - 42 = -2.
  EXPECT_EQ(vecs[1].xE, -2.0f);  // the node cue's way to the image cue
  // With no points there is nothing to average, so disp returns 0.
  EXPECT_EQ(relator.disp(graph, ege_Cluster2D(), image, vecs, sims), 0.0f);

  // Without an assigned graph the assigned-graph forms raise before they reach the image.
  EXPECT_THAT(ebs_errorOf([&] { relator.sim(ege_Cluster2D()); }),
              HasSubstr("no cue graph assigned"));
  evc_CueGraphPtr graphPtr;
  graphPtr.adopt(new evc_CueGraph(graph));
  relator.assign(graphPtr);
  EXPECT_THAT(ebs_errorOf([&] { relator.nodeSim(0, ets_Float2DVec()); }),
              HasSubstr("no cue image assigned"));
  evc_CueImagePtr imagePtr;
  imagePtr.adopt(new etc_PointImage());
  relator.assign(imagePtr);
  // Cue (42, 50) against the image cue at (42, 51) is one pixel away: 1/2.
  EXPECT_FLOAT_EQ(relator.nodeSim(1, ets_Float2DVec(42, 51)), 0.5f);
  ets_Float2DVec vec;
  // Cue (11, 20) against the image cue at (11, 21) gives the displacement (0, 1).
  EXPECT_FLOAT_EQ(relator.nodeDisp(0, ets_Float2DVec(11, 21), vec), 0.5f);
  EXPECT_EQ(vec.yE, 1.0f);
  // The graph has only node indices 0 and 1.
  EXPECT_THROW(relator.nodeSim(2, ets_Float2DVec()), ert_RangeError);
  // Without a cluster the assigned graph is scanned at its own node positions, giving the 0.35
  // from above again.
  EXPECT_FLOAT_EQ(relator.disp(vecs, sims), (0.5f + 0.2f) / 2);
  EXPECT_TRUE(relator.cue1(evc_classIdArrG[6]));
  EXPECT_FALSE(relator.cue1(evc_classIdArrG[2]));
  EXPECT_TRUE(relator.cue2(etc_classIdArrG[2]));
  // The graph must come first and the image second; the swapped order is refused.
  EXPECT_THAT(ebs_errorOf([&] { relator.sim(image, graph); }), HasSubstr("cannot relate"));

  const std::string record = "evc_GraphImageRelator evc_GraphImageRelator version = 1.00\n";
  EXPECT_EQ(ebs_recordOf(relator, esm_IO_ASCII), record);
  ebs_expectRoundTrip(relator);

  evc_GraphImageRelatorPtr relatorPtr;
  ebs_ObjectPtr other;
  other.adopt(new evc_FloatCue());
  EXPECT_EQ(ebs_errorOf([&] { relatorPtr = other; }),
            "ert_Error evc_GraphImageRelatorPtr& evc_GraphImageRelatorPtr::operator=( const "
            "ebs_ObjectPtr& objectPtrA ): cannot assign pointer to 'evc_FloatCue'");
  EXPECT_THAT(ebs_errorOf([&] { graphPtr = other; }), HasSubstr("cannot assign pointer to"));
  // Only class ids of cue images can be created through a cue image pointer. The point image's id
  // is accepted and built through etc_create.
  EXPECT_EQ(ebs_errorOf([&] { imagePtr.create(evc_classIdArrG[15]); }),
            "ert_Error evc_CueImagePtr& evc_CueImagePtr::create( const ebs_ClassId& classIdA ): "
            "classIdA 'evc_FloatCue' is not a cue image");
  imagePtr.create(etc_classIdArrG[2]);
  EXPECT_EQ(imagePtr->width(), 100);
}

TEST_F(GraphImageRelatorTest, CueImagesCompareAndExtractAtPoints) {
  etc_PointImage image;
  ege_Cluster2D points;
  points.add(ets_Float2DVec(1, 2));
  points.add(ets_Float2DVec(3, 4));
  evc_CueCollectionPtr cues = image.extractCues(points);
  ASSERT_EQ(cues->size(), 2);
  EXPECT_EQ(dynamic_cast<const etc_PointCue&>(cues->cue(1)).pointE.yE, 4.0f);
  ebs_FloatArr sims;
  // Each point's own extracted cue matches exactly, so both similarities are 1.
  image.simArr(points, *cues, sims);
  EXPECT_THAT(values(sims), ElementsAre(1.0f, 1.0f));
  ets_Float2DVecArr vecs;
  points[0] = ets_Float2DVec(2, 2);
  image.dispArr(points, *cues, sims, vecs);
  // The image cue is now at (2, 2) and the collection's cue at (1, 2): 1 - 2 = -1. Swapping the
  // arguments swaps the direction.
  EXPECT_EQ(vecs[0].xE, -1.0f);  // the image cue's way to the collection's cue
  image.dispArr(*cues, points, sims, vecs);
  EXPECT_EQ(vecs[0].xE, 1.0f);
  points.add(ets_Float2DVec(5, 5));
  // Two cues cannot be compared at three points.
  EXPECT_THAT(ebs_errorOf([&] { image.simArr(*cues, points, sims); }),
              HasSubstr("2 cues for 3 points"));
  // Extracting into an existing collection resizes it to the point count.
  image.extractCues(points, *cues);
  EXPECT_EQ(cues->size(), 3);
  EXPECT_TRUE(image.cue(evc_classIdArrG[15]));
  EXPECT_FALSE(image.subPixelPrecision());
  EXPECT_EQ(image.cueCollectionPid().id(), 0x15007u);
}

TEST_F(GraphImageRelatorTest, ScanRelatorsSearchASquareWindow) {
  evc_ScanDispGraphImageRelator relator;
  etc_PointImage image;
  evc_CueGraph graph = pointGraph({11, 20}, {40, 50});
  ets_Float2DVec vec(9, 9);
  // With width 0 only the node position is tried: cue (11, 20) at (10, 20) gives 1/2 and a zero
  // offset.
  EXPECT_FLOAT_EQ(relator.nodeDisp(graph, 0, ets_Float2DVec(10, 20), image, vec), 0.5f);
  EXPECT_EQ(vec.xE, 0.0f);  // width 0: the node position only

  relator.scanWidth(3);
  relator.scanStep(1);
  image.logE.clear();
  // Width 3 and step 1 sample the offsets -1.5, -0.5 and 0.5 on each axis after the node position,
  // 1 + 9 = 10 lookups in all, with x varying fastest. The best samples are (10.5, 19.5) and
  // (10.5, 20.5), each 0.5 + 0.5 squared away from (11, 20).
  EXPECT_FLOAT_EQ(relator.nodeDisp(graph, 0, ets_Float2DVec(10, 20), image, vec),
                  1 / (1 + 0.25f + 0.25f));
  ASSERT_EQ(image.logE.size(), 10u);
  EXPECT_EQ(image.logE[0].xE, 10.0f);
  std::vector<float> xs;
  std::vector<float> ys;
  for (size_t i = 1; i < 4; ++i) xs.push_back(image.logE[i].xE);
  for (size_t i = 1; i < 10; i += 3) ys.push_back(image.logE[i].yE);
  EXPECT_THAT(xs, ElementsAre(8.5f, 9.5f, 10.5f));
  EXPECT_THAT(ys, ElementsAre(18.5f, 19.5f, 20.5f));
  EXPECT_EQ(vec.xE, 0.5f);  // (10.5, 19.5) and (10.5, 20.5) tie: the first met wins
  EXPECT_EQ(vec.yE, -0.5f);

  ets_Float2DVecArr vecs;
  ebs_FloatArr sims;
  evc_CueGraph still = pointGraph({10, 20}, {40, 50});
  // At the node positions both node cues match exactly (similarity 1), which beats every
  // half-pixel sample, so each offset stays zero.
  EXPECT_FLOAT_EQ(relator.disp(still, ege_Cluster2D(still.cluster()), image, vecs, sims), 1.0f);
  EXPECT_EQ(vecs[0].xE, 0.0f);  // the node position wins every tie

  // Adding 1e-9 to a window coordinate near 10 leaves the float unchanged, so the scan refuses to
  // loop.
  relator.scanStep(1e-9f);
  EXPECT_THAT(ebs_errorOf([&] { relator.nodeDisp(graph, 0, ets_Float2DVec(10, 20), image, vec); }),
              HasSubstr("does not move the scan position"));
}

TEST_F(GraphImageRelatorTest, ScanRelatorCacheReusesSamplesOfMovedWindows) {
  evc_CueGraphPtr graph;
  graph.adopt(new evc_CueGraph(pointGraph({12.3f, 21.1f}, {37.6f, 48.2f})));
  etc_PointImage* image = new etc_PointImage();
  evc_CueImagePtr imagePtr;
  imagePtr.adopt(image);
  evc_ScanDispGraphImageRelator cached;
  // Step 1, width 4 and an image without sub-pixel precision meet every condition, so assigning
  // both the graph and the image activates the cache.
  cached.scanWidth(4);
  cached.scanStep(1);
  cached.useCache(true);
  cached.assign(graph);
  cached.assign(imagePtr);
  EXPECT_TRUE(cached.cacheActive());
  // The copy takes width, step and use cache but not the cache. With use cache cleared it serves
  // as the uncached reference for every comparison.
  evc_ScanDispGraphImageRelator plain = cached;
  plain.useCache(false);
  plain.assign(graph);
  plain.assign(imagePtr);
  EXPECT_FALSE(plain.cacheActive());

  ege_Cluster2D points(graph->cluster());
  ets_Float2DVecArr vecs;
  ebs_FloatArr sims;
  ets_Float2DVecArr plainVecs;
  ebs_FloatArr plainSims;
  auto expectSameAsPlain = [&] {
    plain.disp(points, plainVecs, plainSims);
    for (int32 i = 0; i < 2; ++i) {
      EXPECT_EQ(sims[i], plainSims[i]) << i;
      EXPECT_EQ(vecs[i].xE, plainVecs[i].xE) << i;
      EXPECT_EQ(vecs[i].yE, plainVecs[i].yE) << i;
    }
  };
  image->logE.clear();
  cached.disp(points, vecs, sims);
  // First call: each of the 2 nodes looks up its position and all 4 x 4 window samples.
  EXPECT_EQ(image->logE.size(), 2u * (1 + 16));
  expectSameAsPlain();
  image->logE.clear();
  cached.disp(points, vecs, sims);
  EXPECT_EQ(image->logE.size(), 0u);  // unchanged positions: cached results
  points.move(ets_Float2DVec(1, 0));
  image->logE.clear();
  cached.disp(points, vecs, sims);
  // Moving by (1, 0) shifts each window one column, so only the 4 samples of the new column and
  // the node position are looked up, and the results must still equal the plain scan.
  EXPECT_EQ(image->logE.size(), 2u * (1 + 4));  // 12 of 16 samples reused
  expectSameAsPlain();

  cached.scanWidth(2.5f);  // a window of 3 x 3 samples
  plain.scanWidth(2.5f);
  image->logE.clear();
  cached.disp(points, vecs, sims);
  // Width 2.5 at step 1 gives 3 samples per axis, and the cached 4 x 4 windows are not reused for
  // them: 2 x (1 + 9) lookups.
  EXPECT_EQ(image->logE.size(), 2u * (1 + 9));
  points.move(ets_Float2DVec(0, -1));
  cached.disp(points, vecs, sims);
  expectSameAsPlain();
  ege_Cluster2D one;
  one.add(ets_Float2DVec(1, 1));
  // With the cache active the cluster must have one point per node of the assigned graph.
  EXPECT_THAT(ebs_errorOf([&] { cached.disp(one, vecs, sims); }),
              HasSubstr("1 points for a cache of 2 nodes"));

  // A step other than 1 deactivates the cache on reset(); so does an image with sub-pixel
  // precision below.
  cached.scanStep(0.5f);
  cached.reset();
  EXPECT_FALSE(cached.cacheActive());
  cached.scanStep(1);
  image->subPixelE = true;
  cached.reset();
  EXPECT_FALSE(cached.cacheActive());
  image->subPixelE = false;
  cached.scanWidth(1e6f);
  // A width of 1e6 gives a cache of about 10^12 samples, beyond the 2^31 - 1 limit; reset() raises
  // and leaves the cache inactive.
  EXPECT_THROW(cached.reset(), ert_RangeError);
  EXPECT_FALSE(cached.cacheActive());
}

TEST_F(GraphImageRelatorTest, ScanRelatorRecords) {
  evc_ScanDispGraphImageRelator relator;
  relator.scanWidth(6);
  relator.scanStep(2);
  relator.useCache(true);
  const std::string text =
      "evc_ScanDispGraphImageRelator evc_GraphImageRelator version = 1.00\n"
      "evc_ScanDispGraphImageRelator version = 1.01\nscan width = 6\nscan step =  2\nuse cache = "
      "true\n";
  EXPECT_EQ(ebs_recordOf(relator, esm_IO_ASCII), text);
  // The binary record holds version 1.00 as 100 in the header, then 101, both floats and one byte
  // for true.
  const std::string binary = ebs_binaryHeader(0x1500E, 100) + ebs_rawBytes<int32>(101) +
                             ebs_rawBytes(6.0f) + ebs_rawBytes(2.0f) + '\1';
  EXPECT_EQ(ebs_recordOf(relator, esm_IO_BINARY), binary);
  ebs_expectRoundTrip(relator);
  // A positive scan width with step 0 is refused on read, as is a version newer than 1.01.
  ebs_expectEditsRefused(relator,
                         {{"scan step =  2", "scan step =  0", "scan width 6 with scan step 0"},
                          {"1.01", "1.02", "is newer"}});

  // A 1.00 record has no use cache field, so the value set before reading (true) survives.
  evc_ScanDispGraphImageRelator old;
  old.useCache(true);
  ebs_readRecord(old,
                 "evc_ScanDispGraphImageRelator evc_GraphImageRelator version = 1.00\n"
                 "evc_ScanDispGraphImageRelator version = 1.00\nscan width = 3\nscan step = 1\n",
                 esm_IO_ASCII);
  EXPECT_EQ(old.scanWidth(), 3.0f);
  EXPECT_TRUE(old.useCache());
  evc_ScanDispGraphImageRelator copy;
  // Assigning through ebs_Object copies the scan parameters. A plain evc_GraphImageRelator is
  // refused because it is not a scan relator.
  copy = static_cast<const ebs_Object&>(relator);
  EXPECT_EQ(copy.scanStep(), 2.0f);
  EXPECT_THAT(ebs_errorOf([&] { copy = static_cast<const ebs_Object&>(evc_GraphImageRelator()); }),
              HasSubstr("cannot convert class 'evc_GraphImageRelator&' into "
                        "'evc_ScanDispGraphImageRelator&'"));
}

}  // namespace
}  // namespace graph_image_relator_test
