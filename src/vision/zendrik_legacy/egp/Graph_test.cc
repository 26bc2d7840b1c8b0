// Landmark graphs: topology, spatial graphs, their text and binary records,
// alignment by shared node ids, pose angles, similarity and the radial-basis
// warps between graphs.
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ReadGuards.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Single-precision pi; kPi / 2 gives the quarter turn used with rotateZ below.
constexpr float kPi = 3.14159265358979f;
// Every mask bit set. Each node built here carries at least the default group bit 0x80000000, and
// a node is picked when its group bits share a bit with the mask, so kAll picks every node.
const ebs_BitField kAll(0xFFFFFFFFu);

// One node's id and position, so a test can spell a whole graph as a brace list.
struct NodeSpec {
  int32 id;
  float x, y, z;
};

// Nodes are appended in list order, so index i of the result is the i-th spec. Group bits stay at
// the addNode default.
egp_SpatialGraph graphOf(std::initializer_list<NodeSpec> nodesA) {
  egp_SpatialGraph graph;
  for (const NodeSpec& n : nodesA) {
    egp_SpatialNode& node = graph.addNode();
    node.id(n.id);
    node.position(ets_Float3DVec(n.x, n.y, n.z));
  }
  return graph;
}

// Copies the array into a std::vector so gmock matchers can compare it element by element.
std::vector<int32> values(const ebs_IntArr& arrA) {
  return std::vector<int32>(arrA.arrPtr(), arrA.arrPtr() + arrA.size());
}

// Lists each edge as its (first, second) node indexes in stored edge order. The matchers compare
// sequences, so edge order is part of every check that uses this.
std::vector<std::pair<int32, int32>> edges(const egp_RawGraph& graphA) {
  std::vector<std::pair<int32, int32>> result;
  for (int32 j = 0; j < graphA.numberOfEdges(); ++j) {
    result.emplace_back(graphA.edge(j)->firstE, graphA.edge(j)->secondE);
  }
  return result;
}

void expectVec(const ets_Float3DVec& vA, float xA, float yA, float zA, float tolA) {
  EXPECT_NEAR(vA.xE, xA, tolA);
  EXPECT_NEAR(vA.yE, yA, tolA);
  EXPECT_NEAR(vA.zE, zA, tolA);
}

// Entries are given row-major, a11 to a33, and the list must not hold more than nine. The failure
// note prints the entry's 1-based number, because i is already incremented when the message is
// streamed.
void expectMat(const ets_Float3DMat& mA, std::initializer_list<float> entriesA, float tolA) {
  const float* own[9] = {&mA.a11E, &mA.a12E, &mA.a13E, &mA.a21E, &mA.a22E,
                         &mA.a23E, &mA.a31E, &mA.a32E, &mA.a33E};
  int32 i = 0;
  for (float entry : entriesA) EXPECT_NEAR(*own[i++], entry, tolA) << "entry " << i;
}

// Row-major rotation about z by aA radians, counterclockwise: with aA = pi/2 it takes (1, 0, 0) to
// (0, 1, 0).
ets_Float3DMat rotationZ(float aA) {
  return ets_Float3DMat(std::cos(aA), -std::sin(aA), 0, std::sin(aA), std::cos(aA), 0, 0, 0, 1);
}

class GraphTest : public testing::Test {
 protected:
  // Registers the graph classes once for the suite, before the first test, so egp_create and
  // record reading can find them.
  static void SetUpTestSuite() { egp_init(); }
};

TEST_F(GraphTest, RegistryCreatesTheGraphClasses) {
  egp_init();  // a second call does nothing
  // Staying at 26 after the second egp_init shows nothing was registered twice.
  EXPECT_EQ(egp_numberOfClasses(), 26);
  // Each listed id must create an object whose pid reports that same id.
  for (uint32 id : {0x7007u, 0x7008u, 0x700Cu, 0x700Du, 0x700Eu, 0x700Fu, 0x7015u, 0x7019u}) {
    ebs_ObjectPtr object;
    object.adopt(egp_create(id));
    EXPECT_EQ(object->pid().id(), id);
  }
  EXPECT_EQ(ebs_errorOf([] { egp_create(0x7005); }),
            "ert_Error ebs_Object* egp_create( uint32 classIdA ): creation of class "
            "'egp_JetGraph' is disabled or not implemented");
  // An id with no registration gets a different message from a disabled class, and the message
  // gives the id in decimal.
  EXPECT_EQ(ebs_errorOf([] { egp_create(0x701A); }),
            "ert_Error ebs_Object* egp_create( uint32 classIdA ): cannot create class of type "
            "number '28698' class is not registred");
  EXPECT_THAT(ebs_errorOf([] { egp_create(0x7013); }), HasSubstr("egp_VectorMap2DCreator"));
}

TEST_F(GraphTest, TopologyEdits) {
  egp_RawGraph graph;
  for (int32 i = 0; i < 6; ++i) graph.addNode().id(10 + i);
  // connect returns the edge's index. Naming the same pair the other way round returns that edge
  // again and adds nothing.
  int32 first = graph.connect(2, 5);
  EXPECT_EQ(graph.connect(5, 2), first);
  EXPECT_EQ(graph.numberOfEdges(), 1);
  // Disconnecting in the reverse order still removes the edge, so edges are unordered pairs.
  graph.disconnect(5, 2);
  EXPECT_EQ(graph.numberOfEdges(), 0);

  graph.connect(0, 1);
  // A node inserted at index 0 gets id 0. The old nodes move up one place and edge (0, 1) is
  // renumbered to (1, 2).
  graph.insertNode(0);
  EXPECT_THAT(edges(graph), ElementsAre(std::make_pair(1, 2)));
  EXPECT_EQ(graph.id(0), 0);
  EXPECT_EQ(graph.id(1), 10);

  // Resizing drops every edge and resets all nodes: the node that had id 10 comes back with id 0
  // and only the default group bit.
  graph.numberOfNodes(3);
  EXPECT_EQ(graph.numberOfNodes(), 3);
  EXPECT_EQ(graph.numberOfEdges(), 0);
  for (int32 i = 0; i < 3; ++i) {
    EXPECT_EQ(graph.id(i), 0);
    EXPECT_EQ(graph.groupBF(i).bits(), 0x80000000u);
  }

  graph.connect(0, 1);
  graph.connect(0, 2);
  // Removing node 1 drops edge (0, 1). Edge (0, 2) is renumbered to (0, 1) because node 2 moved
  // down.
  graph.removeNode(1, egp_NODE_INDEX);
  EXPECT_THAT(edges(graph), ElementsAre(std::make_pair(0, 1)));

  egp_RawGraph ids;
  for (int32 id : {7, 3, 7, 4}) ids.addNode().id(id);
  ids.connect(0, 1);
  ids.connect(1, 3);
  ids.connect(2, 3);
  // Removal by id takes every node with that id, here indexes 0 and 2. Their edges go with them,
  // and edge (1, 3) becomes (0, 1).
  ids.removeNode(7, egp_NODE_ID);
  EXPECT_THAT(values(ids.idArr(kAll)), ElementsAre(3, 4));
  EXPECT_THAT(edges(ids), ElementsAre(std::make_pair(0, 1)));
  EXPECT_EQ(ids.index(9), -1);
  // A missing id maps to -1 both alone and inside an id list.
  EXPECT_THAT(values(ids.indexArr(ebs_IntArr().add(4).add(9))), ElementsAre(1, -1));
  // With a mask of no bits no node is picked. The default group bit alone picks both nodes.
  EXPECT_EQ(ids.indexArr(ebs_BitField(0)).size(), 0);
  EXPECT_EQ(ids.indexArr(ebs_BitField(0x80000000u)).size(), 2);

  egp_RawGraph src;
  for (int32 i = 0; i < 6; ++i) src.addNode().id(i * 10);
  src.connect(1, 5);
  src.connect(0, 1);
  ebs_IntArr used;
  egp_RawGraph part;
  // The index list 5, 1, 5 keeps each node once and in source order (1, then 5), and used receives
  // those source indexes. Only edges between kept nodes are copied, so (1, 5) becomes (0, 1) and
  // (0, 1) is dropped.
  part.subGraph(src, ebs_IntArr().add(5).add(1).add(5), egp_NODE_INDEX, &used);
  EXPECT_THAT(values(part.idArr(kAll)), ElementsAre(10, 50));
  EXPECT_THAT(values(used), ElementsAre(1, 5));
  EXPECT_THAT(edges(part), ElementsAre(std::make_pair(0, 1)));
  EXPECT_TRUE(part.equal(part, EqualTopology));
  // Value 2 is not a defined egp_EqualType, and the error is raised where the type is streamed.
  EXPECT_EQ(ebs_errorOf([&] { part.equal(part, static_cast<egp_EqualType>(2)); }),
            "ert_Error ebs_String& operator<<( ebs_String& stringA, egp_EqualType equalTypeA ): "
            "undefined equality type");

  // Positions outside the graph are refused.
  for (auto call : std::vector<std::function<void()>>{
           [&] { part.node(2); }, [&] { part.edge(1); }, [&] { part.connect(0, 2); },
           [&] { part.insertNode(3); },
           [&] { part.subGraph(src, ebs_IntArr().add(6), egp_NODE_INDEX, nullptr); }}) {
    // Index 2 and edge 1 are past the ends, connect names a missing node, insertNode(3) is beyond
    // position 2, and subGraph asks for index 6 of a six-node source.
    EXPECT_THROW(call(), ert_RangeError);
  }
  // The refused calls, the subGraph that would rebuild part among them, leave the graph as it was.
  EXPECT_EQ(part.numberOfNodes(), 2);
}

TEST_F(GraphTest, RecordsRoundTrip) {
  egp_SpatialGraph graph = graphOf({{3, 1.5f, -2, 0.25f}, {7, 0, 4, -1}, {-1, 2, 2, 2}});
  graph.groupBF(1, ebs_BitField(0x5));
  graph.connect(0, 2);
  graph.connect(1, 2);
  graph.rawTag("raw");
  graph.spatialTag("front face");
  graph.principalMat(ets_Float3DMat(1, 0.5f, 0, 0, 2, 0, 0, 0, 1));
  // The object handed back after writing and reading must compare equal to the graph, tags, groups
  // and principal matrix included.
  ebs_ObjectPtr back = ebs_expectRoundTrip(graph);
  EXPECT_TRUE(*back == graph);

  egp_RawGraph raw;
  // Assigning into a raw graph keeps the raw class: its pid stays the raw graph's id, and its
  // record is written in the raw 1.00 form.
  raw = graph;
  EXPECT_EQ(raw.pid().id(), 0x700Cu);
  back = ebs_expectRoundTrip(raw);
  EXPECT_TRUE(*back == raw);
  EXPECT_EQ(ebs_recordOf(raw, esm_IO_ASCII).substr(0, 56),
            "egp_RawGraph 1.00 raw tag = raw\nnumber of nodes = 3\nnode");

  egp_SpatialNode node;
  node.id(4);
  node.position(ets_Float3DVec(1, 2, 3));
  ebs_expectRoundTrip(node);
  // The fit and the metric must also survive a record round trip, the fit with mixed flags.
  ebs_expectRoundTrip(egp_StdRigidFit(false, true));
  ebs_expectRoundTrip(egp_StdGraphMetric());

  // A graph with empty tags and one node at the origin.
  egp_SpatialGraph one;
  one.addNode();
  // A default node is written as id 0, bit field 0X80000000 and the origin; empty tags are written
  // as "" and the principal matrix as identity.
  EXPECT_EQ(ebs_recordOf(one, esm_IO_ASCII),
            "egp_SpatialGraph 1.01\n"
            "raw tag = \"\" spatial tag = \"\"\n"
            "principal mat = ets_Float3DMat ( ( 1, 0, 0 ), ( 0, 1, 0 ), ( 0, 0, 1 ) )\n"
            "nodes: \n"
            "  id =    0 bf = 0X80000000 pos = ( 0, 0, 0 )\n"
            "end_of_nodes\n");
}

TEST_F(GraphTest, ReadsHandTypedRecords) {
  const std::string header =
      "egp_SpatialGraph 1.01\nraw tag = \"\" spatial tag = \"\"\n"
      "principal mat = ( ( 1, 0, 0 ), ( 0, 1, 0 ), ( 0, 0, 1 ) )\n";
  const std::string nodes =
      "nodes:\n  id = 1 bf = 0X1 pos = ( 0, 0, 0 )\n  id = 2 bf = 0 pos = ( 1, 0, 0 )\n"
      "  id = 3 bf = 0x2 pos = ( 0, 1, 0 )\nend_of_nodes\n";
  egp_SpatialGraph graph;
  // Both text forms of the pair 0, 1 give one edge. Read bit fields are ORed with 0x80000000, and
  // a lowercase 0x prefix is also accepted.
  ebs_readRecord(graph, header + nodes + "edges:\n  connection 0, 1\n  connection 1, 0\nend_of_edges\n",
                 esm_IO_ASCII);
  EXPECT_EQ(graph.numberOfEdges(), 1);
  EXPECT_EQ(graph.groupBF(0).bits(), 0x80000001u);
  EXPECT_EQ(graph.groupBF(2).bits(), 0x80000002u);

  // A record without a nodes section replaces the earlier content and leaves no nodes.
  ebs_readRecord(graph, header, esm_IO_ASCII);
  EXPECT_EQ(graph.numberOfNodes(), 0);

  std::string newer = header;
  // Version 1.02 is newer than the reader, and the message gives it as '102'.
  newer.replace(newer.find("1.01"), 4, "1.02");
  EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(graph, newer, esm_IO_ASCII); }),
              HasSubstr("version number '102' of stream data is newer"));
  EXPECT_THAT(ebs_errorOf([&] {
                // Node 5 does not exist in the three-node list, so the edge is rejected as a parse
                // error.
                ebs_readRecord(graph, header + nodes + "edges:\n  connection 0, 5\nend_of_edges\n",
                               esm_IO_ASCII);
              }),
              HasSubstr("esm_InStream parse error"));

  // A pair named again, either way round, keeps its first edge, as
  // connect() does.
  const std::pair<int32, int32> named[] = {{2, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 1}, {2, 2}};
  std::string joined = header + nodes + "edges:\n";
  // The same pairs go through connect on a copy whose edges are cleared first, so the read result
  // can be checked against connect itself.
  egp_SpatialGraph connected = graph;
  connected.numberOfEdges(0);
  for (const auto& [a, b] : named) {
    joined += "  connection " + std::to_string(a) + ", " + std::to_string(b) + "\n";
    connected.connect(a, b);
  }
  ebs_readRecord(graph, joined + "end_of_edges\n", esm_IO_ASCII);
  EXPECT_THAT(edges(graph), ElementsAreArray(edges(connected)));
  // Of the seven pairs, (0, 2), (1, 0) and (2, 1) repeat earlier edges and are dropped; the self
  // loop (2, 2) is kept.
  EXPECT_THAT(edges(graph), ElementsAre(std::make_pair(2, 0), std::make_pair(0, 1),
                                        std::make_pair(1, 2), std::make_pair(2, 2)));
  // A read edge also points at its node object, here node 2 for the self loop.
  EXPECT_EQ(graph.edge(3)->firstNodeE.ptr(), graph.node(2));

  // The older form keeps both edge records and takes a node without z and
  // one without groups.
  const std::string old =
      "# written long ago\n"
      "egp_SpatialGraph 1.00 raw tag =   old tag\nspatial tag = side\n"
      "principal matrix = ets_Float3DMat ( ( 1, 0, 0 ), ( 0, 1, 0 ), ( 0, 0, 1 ) )\n"
      "number of nodes = 2\n"
      "node index 0: egp_SpatialNode id = 5\ngroup bit field = no groups\nposition ( 1, 2 )\n"
      "node index 1: id = 6\ngroup bit field = 0X3\nposition ( 3, 4, 5 )\n"
      "number of edges = 2\nedge index 0: connection 0, 1\nedge index 1: connection 1, 0\n";
  // The 1.00 reader skips the leading '#' line, keeps both records of the pair 0, 1, trims the raw
  // tag's leading spaces, reads a missing z as 0 and reads "no groups" as the default bit alone.
  ebs_readRecord(graph, old, esm_IO_ASCII);
  EXPECT_EQ(graph.numberOfEdges(), 2);
  EXPECT_STREQ(graph.rawTag().cStr(), "old tag");
  EXPECT_STREQ(graph.spatialTag().cStr(), "side");
  EXPECT_EQ(graph.groupBF(0).bits(), 0x80000000u);
  EXPECT_EQ(graph.groupBF(1).bits(), 0x80000003u);
  expectVec(graph.position(0), 1, 2, 0, 0);
  std::string badIndex = old;
  // Each node's stated index must equal its place in the list.
  badIndex.replace(badIndex.find("node index 1"), 12, "node index 4");
  EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(graph, badIndex, esm_IO_ASCII); }),
              HasSubstr("wrong node index '4' read; '1' expected"));
  std::string badEdge = old;
  // Only nodes 0 and 1 exist, so an edge to 2 fails here too.
  badEdge.replace(badEdge.find("connection 1, 0"), 15, "connection 1, 2");
  EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(graph, badEdge, esm_IO_ASCII); }),
              HasSubstr("esm_InStream parse error"));

  // A binary edge that names no node, and a node count the data cannot hold.
  egp_SpatialGraph three = graphOf({{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 0, 1, 0}});
  three.connect(0, 2);
  std::string bytes = ebs_recordOf(three, esm_IO_BINARY);
  std::string badBytes = bytes;
  int32 five = 5;
  // The last four bytes are replaced by the int 5 in host byte order. The read must then fail, the
  // edge naming a node the three-node graph lacks.
  badBytes.replace(badBytes.size() - 4, 4, reinterpret_cast<const char*>(&five), 4);
  EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(graph, badBytes, esm_IO_BINARY); }),
              HasSubstr("parse error"));
  // Dropping the last 30 bytes must raise some error. Any message passes except the text "no
  // error".
  EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(graph, bytes.substr(0, bytes.size() - 30),
                                               esm_IO_BINARY); }),
              testing::Not("no error"));
}

// The layout of the built-in interpolation graph: a leading empty line,
// "1.0" matrix entries, comments, blank lines and 36 indented node lines.
const char kInterpolationGraph[] = R"(
egp_SpatialGraph 1.01
raw tag = "" spatial tag = ""
principal mat = ets_Float3DMat ( ( 1.0, 0, 0 ), ( 0, 1.0, 0 ), ( 0, 0, 1.0 ) )
nodes:
  id =    0 bf = 0X80000000 pos = ( -5.0, -3.177315, -0.4474745 )
  id =    1 bf = 0X80000000 pos = ( 5.0, -3.177315, -0.4474745 )
  id =    2 bf = 0X80000000 pos = ( -8.36514, -5.56351, 0.4776685 )
  id =    3 bf = 0X80000000 pos = ( -2.43272, -5.60, -2.40386 )
  id =    4 bf = 0X80000000 pos = ( 2.43272, -5.60, -2.40386 )
  id =    5 bf = 0X80000000 pos = ( 8.36514, -5.56351, 0.4776685 )
  id =    6 bf = 0X80000000 pos = ( 0.0, -3.47146, -2.54396 )
  id =    9 bf = 0X80000000 pos = ( 0.0, 2.28714, -5.48724 )
  id =   10 bf = 0X80000000 pos = ( 0.0, 5.90017, -3.13789 )
  id =   11 bf = 0X80000000 pos = ( 0.0, 9.3753, -2.39816 )
  id =   12 bf = 0X80000000 pos = ( -3.93427, 7.361065, -0.435856 )
  id =   13 bf = 0X80000000 pos = ( 3.93427, 7.361065, -0.435856 )
  id =   43 bf = 0X80000000 pos = ( 2.74076, 3.1106, -1.62735 )
  id =   44 bf = 0X80000000 pos = ( -2.74076, 3.1106, -1.62735 )
  id =   45 bf = 0X80000000 pos = ( 0.0, 7.51918, -2.38129 )
  id =  200 bf = 0X80000000 pos = ( 0.0, 3.83027, -3.17579 )
  id =  220 bf = 0X80000000 pos = ( -5.00995, -3.88355, -1.1196 )
  id =  221 bf = 0X80000000 pos = ( -3.000405, -3.11514, -0.4064035 )
  id =  222 bf = 0X80000000 pos = ( -5.004425, -2.518725, -0.5289635 )
  id =  223 bf = 0X80000000 pos = ( -6.999275, -3.163285, 0.475166 )
  id =  224 bf = 0X80000000 pos = ( 5.00995, -3.88355, -1.1196 )
  id =  225 bf = 0X80000000 pos = ( 6.999275, -3.163285, 0.475166 )
  id =  226 bf = 0X80000000 pos = ( 5.004425, -2.518725, -0.5289635 )
  id =  227 bf = 0X80000000 pos = ( 3.000405, -3.11514, -0.4064035 )

# cheeks: from nodes 12, 13, 223 and 225
  id =  238 bf = 0X80000000 pos = ( -7.0, 7.36, 0.4 )
  id =  239 bf = 0X80000000 pos = ( 7.0, 7.36, 0.4 )   # right cheek

  id =  240 bf = 0X80000000 pos = ( -11.3781, 1.71328, 11.9256 )
  id =  241 bf = 0X80000000 pos = ( 11.3781, 1.71328, 11.9256 )

# ear tops: from nodes 240 and 241
  id =  242 bf = 0X80000000 pos = ( -12.5, -3.5, 14.5 )
  id =  243 bf = 0X80000000 pos = ( 12.5, -3.5, 14.5 )

  id =  300 bf = 0X80000000 pos = ( -5.435245, -6.804355, -1.624195 )
  id =  302 bf = 0X80000000 pos = ( 5.435245, -6.804355, -1.624195 )
  id =  312 bf = 0X80000000 pos = ( 0.0, -5.72429, -2.77928 )
  id =  314 bf = 0X80000000 pos = ( 0.0, 13.8714, -0.972013 )
  id =  315 bf = 0X80000000 pos = ( -10.2846, 8.14403, 7.846965 )
  id =  316 bf = 0X80000000 pos = ( 10.2846, 8.14403, 7.846965 )
end_of_nodes
)";

TEST_F(GraphTest, ReadEdgesCountAsBuilt) {
  // Inside a read each edge counts as built besides the list element that
  // holds it: edges without it would charge a third of their memory, and
  // what the read's limit counts bounds the time a read takes before it is
  // refused. 256 nodes joined 30,000 times: the list elements and the two
  // numbers read from text (8 bytes each) come to about 48 bytes an edge.
  const int32 count = 30000;
  egp_SpatialGraph pairs;
  for (int32 i = 0; i < 256; ++i) pairs.addNode().id(i);
  pairs.numberOfEdges(count);
  // Walks distinct pairs a < b in order: j = 254 gives (0, 255), then b wraps and j = 255 gives
  // (1, 2). 30,000 stays below the 32,640 pairs 256 nodes allow, so no edge repeats and none is
  // merged away.
  for (int32 j = 0, a = 0, b = 1; j < count; ++j) {
    pairs.edge(j)->firstE = a;
    pairs.edge(j)->secondE = b;
    if (++b == 256) b = ++a + 1;
  }
  const std::string record = ebs_recordOf(pairs, esm_IO_ASCII);
  // The scope and the byte counter taken just before the read let the difference below measure
  // this one read alone.
  ebs_ReadScope scope;
  int64 before = ert_ReadBudget::bytes();
  egp_SpatialGraph read;
  ebs_readRecord(read, record, esm_IO_ASCII);
  ASSERT_EQ(read.numberOfEdges(), count);
  // The lower bound is 40 bytes per edge on top of the edge object itself.
  EXPECT_GE(ert_ReadBudget::bytes() - before,
            int64{count} * static_cast<int64>(40 + sizeof(egp_Edge)));
}

TEST_F(GraphTest, ManyTextEdgesReadInLinearithmicTime) {
  // A chain of edges in text: each edge read was compared with all before it
  // (seconds at this size).
  const int32 count = 32768;
  egp_SpatialGraph chain;
  for (int32 i = 0; i <= count; ++i) chain.addNode().id(i);
  chain.numberOfEdges(count);
  // Edge j joins count - j - 1 and count - j, so the list runs from (32767, 32768) down to (0, 1)
  // and every pair is new.
  for (int32 j = 0; j < count; ++j) {
    chain.edge(j)->firstE = count - j - 1;
    chain.edge(j)->secondE = count - j;
  }
  egp_SpatialGraph read;
  ebs_readRecord(read, ebs_recordOf(chain, esm_IO_ASCII), esm_IO_ASCII);
  ASSERT_EQ(read.numberOfEdges(), count);
  // The fast read must still keep the written edge order.
  EXPECT_EQ(edges(read), edges(chain));
}

TEST_F(GraphTest, ReadsTheInterpolationGraphLayout) {
  egp_SpatialGraph graph;
  // Comments, blank lines, a trailing '#' note after a node and "1.0" matrix entries must all be
  // accepted.
  ebs_readRecord(graph, kInterpolationGraph, esm_IO_ASCII);
  EXPECT_THAT(values(graph.idArr(kAll)),
              ElementsAreArray({0,   1,   2,   3,   4,   5,   6,   9,   10,  11,  12,  13,
                                43,  44,  45,  200, 220, 221, 222, 223, 224, 225, 226, 227,
                                238, 239, 240, 241, 242, 243, 300, 302, 312, 314, 315, 316}));
  // The layout has no edges section, so the graph reads with none.
  EXPECT_EQ(graph.numberOfEdges(), 0);
  for (int32 i = 0; i < graph.numberOfNodes(); ++i) {
    EXPECT_EQ(graph.groupBF(i).bits(), 0x80000000u);
  }
  expectVec(graph.position(3), -2.43272f, -5.60f, -2.40386f, 0);
  // Index 35 is the last node, id 316. Positions must match the text exactly (tolerance 0).
  expectVec(graph.position(35), 10.2846f, 8.14403f, 7.846965f, 0);
  expectMat(graph.principalMat(), {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0);
}

TEST_F(GraphTest, SpatialMovesAndQueries) {
  egp_SpatialGraph src = graphOf({{0, 1, 0, 5}, {1, 3, 2, 1}, {2, -1, 4, 0}});
  src.groupBF(2, ebs_BitField(0x1));
  egp_SpatialGraph graph(src);
  // Positions are taken from src and turned a quarter turn about the origin: node 0 (1, 0, 5)
  // becomes (0, 1, 5). The principal matrix becomes that rotation too.
  graph.rotateZ(kPi / 2, ets_Float3DVec(0, 0, 0), src, kAll);
  expectVec(graph.position(0), 0, 1, 5, 1e-6);
  expectMat(graph.principalMat(), {0, -1, 0, 1, 0, 0, 0, 0, 1}, 1e-6);

  // Only node 2 selected: the others are copied and the matrix stays.
  graph.scale(2, ets_Float3DVec(0, 0, 0), src, ebs_BitField(0x1));
  expectVec(graph.position(0), 1, 0, 5, 0);
  expectVec(graph.position(2), -2, 8, 0, 0);
  expectMat(graph.principalMat(), {0, -1, 0, 1, 0, 0, 0, 0, 1}, 1e-6);
  // With every node picked the matrix is src's identity scaled by 2, so the earlier rotation of
  // graph is not kept.
  graph.scale(2, ets_Float3DVec(0, 0, 0), src, kAll);
  expectMat(graph.principalMat(), {2, 0, 0, 0, 2, 0, 0, 0, 2}, 0);

  // The center of no nodes is the origin. For all three it is the mean: ((1 + 3 - 1) / 3, (0 + 2 +
  // 4) / 3, (5 + 1 + 0) / 3) = (1, 2, 2).
  expectVec(src.center(ebs_BitField(0)), 0, 0, 0, 0);
  expectVec(src.center(kAll), 1, 2, 2, 1e-6);
  // A graph with no nodes has the all-zero box.
  EXPECT_TRUE(egp_SpatialGraph().boundingBoxXY(kAll) == ets_FloatRect(0, 0, 0, 0));

  // Nodes keep source order whatever the list order, so index 1 of part is src node 2.
  egp_SpatialGraph part = src.subGraph(ebs_IntArr().add(2).add(0), egp_NODE_INDEX, nullptr);
  EXPECT_THAT(values(part.idArr(kAll)), ElementsAre(0, 2));
  expectVec(part.position(1), -1, 4, 0, 0);

  graph = src;
  // Setting positions from the xy cluster writes z = 0 for every node.
  graph.positionsXY(src.clusterXY(kAll));
  for (int32 i = 0; i < graph.numberOfNodes(); ++i) EXPECT_EQ(graph.position(i).zE, 0);
}

TEST_F(GraphTest, SimilarityOverSharedIds) {
  egp_SpatialGraph graph = graphOf({{1, 0, 0, 0}, {2, 4, 0, 0}, {3, 0, 3, 0}, {-1, 9, 9, 0}});
  // A graph compared with itself scores exactly 1.
  EXPECT_FLOAT_EQ(egp_sim(graph, graph), 1);

  // Moved by d: e / (|d| + e) with e the rms spread.
  egp_SpatialGraph moved(graph);
  moved.move(ets_Float3DVec(3, 4, 7), kAll);
  // The spread is taken over ids 1, 2 and 3. Id -1 is left out, as negative ids do not take part
  // in matching.
  ege_Cluster2D shared = graph.clusterXY(ebs_IntArr().add(0).add(1).add(2));
  float e = shared.expansion();
  // Only the xy shift counts: (3, 4) has length 5, and the z shift of 7 plays no part.
  EXPECT_NEAR(egp_sim(graph, moved), e / (5 + e), 1e-6);
  EXPECT_NEAR(egp_StdGraphMetric()(graph, moved), e / (5 + e), 1e-6);

  // Only one shared id besides the negative one.
  egp_SpatialGraph few = graphOf({{-1, 9, 9, 0}, {3, 0, 3, 0}, {8, 1, 1, 0}});
  // A single shared usable id, here 3, is too few, and the score is 0.
  EXPECT_EQ(egp_sim(graph, few), 0);
  // Every shared point at one place.
  egp_SpatialGraph heap = graphOf({{1, 2, 2, 0}, {2, 2, 2, 0}});
  // Ids 1 and 2 are shared, but both sit at (2, 2), so the spread is zero and the score is 0.
  EXPECT_EQ(egp_sim(graph, heap), 0);

  // Correspondence by id, not by position in the list.
  egp_SpatialGraph shuffled = graphOf({{3, 0, 6, 0}, {1, 0, 0, 0}, {2, 8, 0, 0}});
  // Matched by id, shuffled holds graph's nodes 1 to 3 times 2: (0, 0), (8, 0) and (0, 6). The
  // fitted scale on both axes is therefore 2.
  ets_Float2DAlt alt = egp_float2DAlt(graph, shuffled, ets_TRANS_SCALE);
  EXPECT_NEAR(alt.matE.a11E, 2, 1e-5);
  EXPECT_NEAR(alt.matE.a22E, 2, 1e-5);

  EXPECT_EQ(ebs_errorOf([&] { egp_StdGraphMetric().sim(graph, egp_RawGraph()); }),
            "ert_Error float egp_StdGraphMetric::sim( const egp_Graph& graph1A, const egp_Graph& "
            "graph2A ) const:\nboth graphs must be egp_SpatialGraph");
  EXPECT_TRUE(egp_StdGraphMetric() == egp_StdGraphMetric());
  // Building a metric from a fit goes through the metric's operator=, which refuses another class.
  EXPECT_EQ(ebs_errorOf([] { egp_StdGraphMetric metric(egp_StdRigidFit{}); }),
            "ert_Error ebs_Object& egp_StdGraphMetric::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'egp_StdRigidFit&' into 'egp_StdGraphMetric&'");
}

TEST_F(GraphTest, RigidFitsBetweenGraphs) {
  // Destination: source x-y turned by a, scaled by s and shifted.
  const float a = 0.5f;
  const float s = 2;
  egp_SpatialGraph src = graphOf({{1, 0, 0, 1}, {2, 4, 1, 1}, {3, 1, 3, 1}, {4, -2, 2, 1}});
  egp_SpatialGraph dst;
  // dst = rotationZ(a) times s times each src position, plus (1, 2, 0). Every src z is 1, so every
  // dst z is 2.
  dst.transform(ets_Float3DAlt(ets_Float3DVec(1, 2, 0), rotationZ(a) * ets_Float3DMat(s, 0, 0, 0,
                                                                                       s, 0, 0, 0, s)),
                src, kAll);
  ets_Float3DMat expected = rotationZ(a);
  expected *= s;

  // The fitted 2D part must be the rotation times s. Entry a33 must be s, and the xy part must not
  // leak into z.
  expectMat(egp_rigidAlt2DFit(src, dst).matE,
            {expected.a11E, expected.a12E, 0, expected.a21E, expected.a22E, 0, 0, 0, s}, 1e-4);
  expectMat(egp_StdRigidFit(false, true).alt(src, dst).matE,
            {expected.a11E, expected.a12E, 0, expected.a21E, expected.a22E, 0, 0, 0, s}, 1e-4);
  ets_Float3DAlt both = egp_StdRigidFit(true, true).alt(src, dst);
  expectMat(both.matE, {expected.a11E, expected.a12E, 0, expected.a21E, expected.a22E, 0, 0, 0, s},
            1e-4);
  // With both flags set the fitted shift has z exactly 0.
  EXPECT_NEAR(both.vecE.zE, 0, 0);
  EXPECT_EQ(ebs_errorOf([&] { egp_StdRigidFit(true, false).alt(src, dst); }),
            "ert_Error ets_Float3DAlt egp_StdRigidFit::alt( const egp_SpatialGraph& srcA, const "
            "egp_SpatialGraph& dstA ) const:\nlimitSrcToXYE && !limitDstToXYE is not implemented");

  egp_StdRigidFit fit(true, true);
  // The record sets only limit dst to xy, so limitSrcToXYE keeps its constructed true.
  ebs_readRecord(fit, "egp_StdRigidFit 1.00\nlimit dst to xy = 0\n", esm_IO_ASCII);
  EXPECT_TRUE(fit.limitSrcToXYE);
  EXPECT_FALSE(fit.limitDstToXYE);
  egp_StdRigidFit copy;
  // Assigning through the base reference still copies both flags.
  static_cast<egp_RigidFit&>(copy) = fit;
  EXPECT_TRUE(copy.limitSrcToXYE);
  EXPECT_EQ(ebs_errorOf([&] { copy = egp_StdGraphMetric(); }),
            "ert_Error ebs_Object& egp_StdRigidFit::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'egp_StdGraphMetric&' into 'egp_StdRigidFit&'");
}

TEST_F(GraphTest, LinearMapsAndPoseAngles) {
  // A non-flat reference onto flat image positions: the completed third
  // column is orthogonal to the first two.
  egp_SpatialGraph ref = graphOf({{0, 0, 0, 0}, {1, 2, 0, 1}, {2, 0, 3, -1}, {3, 1, 1, 2}});
  egp_SpatialGraph image;
  // The third matrix row is zero, so image is ref turned in the plane by atan2(0.6, 0.8), shifted
  // by (5, 5, 0) and flattened to z = 0.
  image.transform(ets_Float3DAlt(ets_Float3DVec(5, 5, 0),
                                 ets_Float3DMat(0.8f, -0.6f, 0, 0.6f, 0.8f, 0, 0, 0, 0)),
                  ref, kAll);
  // With completion the zero third row is filled in, giving the unit third axis and a33 = 1;
  // without it the row stays zero.
  ets_Float3DMat planar = egp_transformMat(ref, image, true);
  ets_Float3DVec col1(planar.a11E, planar.a21E, planar.a31E);
  ets_Float3DVec col2(planar.a12E, planar.a22E, planar.a32E);
  ets_Float3DVec col3(planar.a13E, planar.a23E, planar.a33E);
  EXPECT_NEAR(col3 * col1, 0, 1e-5);
  EXPECT_NEAR(col3 * col2, 0, 1e-5);
  expectMat(planar, {0.8f, -0.6f, 0, 0.6f, 0.8f, 0, 0, 0, 1}, 1e-5);
  expectMat(egp_transformMat(ref, image, false), {0.8f, -0.6f, 0, 0.6f, 0.8f, 0, 0, 0, 0}, 1e-5);

  // Sets image's principal matrix from the fit to ref, completed. The angle tests below read that
  // matrix.
  image.determinePrincipalMat(ref, true);
  // The slant is the in-plane turn, atan2(0.6, 0.8) or about 0.6435 rad, whether read from the
  // image alone or against ref.
  EXPECT_NEAR(egp_slant(image), std::atan2(0.6f, 0.8f), 1e-5);
  EXPECT_NEAR(egp_slant(image, ref), std::atan2(0.6f, 0.8f), 1e-5);
  EXPECT_EQ(egp_phi(image), 0);
  EXPECT_NEAR(egp_theta(image), 0, 1e-3);

  // Tilted about x by t: theta t.
  egp_SpatialGraph tilted;
  const float t = 0.4f;
  // A turn by t about x, with nothing about z, must read back as theta t.
  tilted.principalMat(
      ets_Float3DMat(1, 0, 0, 0, std::cos(t), -std::sin(t), 0, std::sin(t), std::cos(t)));
  EXPECT_NEAR(egp_theta(tilted), t, 1e-5);

  // Failures: sizes differ, nothing to complete from, too few nodes.
  ets_Float3DVecArr three;
  three.size(3, false);
  ets_Float3DVecArr two;
  two.size(2, false);
  EXPECT_EQ(ebs_errorOf([&] { egp_transformMat(three, two, false); }),
            "ert_Error egp_transformMat(): position arrays have different size");
  // All four image points coincide, so there is nothing to complete the missing row from.
  egp_SpatialGraph heap = graphOf({{0, 1, 1, 0}, {1, 1, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}});
  EXPECT_THAT(ebs_errorOf([&] { egp_transformMat(ref, heap, true); }),
              HasSubstr("no upper part to complete"));
  // A one-node image is fewer than ref's four nodes.
  EXPECT_THAT(ebs_errorOf([&] { egp_transformMat(ref, graphOf({{0, 0, 0, 0}}), false); }),
              HasSubstr("fewer than the first's 4"));
}

TEST_F(GraphTest, RadialBasisWarpsBetweenGraphs) {
  egp_SpatialGraph src = graphOf({{1, 0, 0, 0},
                                  {2, 4, 0, 1},
                                  {3, 0, 4, -1},
                                  {4, 3, 3, 2},
                                  {5, -2, 1, 0},
                                  {-1, 7, 7, 7}});
  // The destination lists the ids in another order, one of them missing.
  egp_SpatialGraph dst = graphOf({{4, 3.5f, 3, 2.5f},
                                  {2, 4.2f, 0.3f, 1},
                                  {1, 0.1f, 0, 0},
                                  {5, -2, 1.4f, 0.2f},
                                  {3, 0, 4, -1},
                                  {-1, 0, 0, 0}});
  // Nodes are paired by id across the different orders. The 2D map keeps the five usable shared
  // ids and leaves out id -1.
  ege_RBFMap2D map2 = egp_rbfMap2D(src, dst, ets_LINEAR, ege_RBF_THIN_PLATE_SPLINE);
  EXPECT_EQ(map2.srcCluster().size(), 5);
  ege_RBFMap3D map3 = egp_rbfMap3D(src, dst, ets_LINEAR, ege_RBF_LINEAR);
  // Both maps must reproduce every pair: each src position, looked up in dst by its id, lands on
  // its dst position within 1e-4, the 2D map on x and y and the 3D map on all three.
  for (int32 i = 0; i < 5; ++i) {
    int32 j = dst.index(src.id(i));
    ets_Float2DVec out2;
    map2.map(ets_Float2DVec(src.position(i).xE, src.position(i).yE), out2);
    EXPECT_NEAR(out2.xE, dst.position(j).xE, 1e-4);
    EXPECT_NEAR(out2.yE, dst.position(j).yE, 1e-4);
    ets_Float3DVec out3;
    map3.map(src.position(i), out3);
    expectVec(out3, dst.position(j).xE, dst.position(j).yE, dst.position(j).zE, 1e-4);
  }
}

}  // namespace
