// Object graphs, the graph pointers and file references, and the 2D map
// creator interface.
#include "vision/zendrik_legacy/egp/ObjGraph.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/egp/GraphPtr.h"
#include "vision/zendrik_legacy/egp/SpatialMap.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/egr/TestGraphics.h"
#include "vision/zendrik_legacy/esm/InMemStream.h"
#include "vision/zendrik_legacy/ets/Float2DAlt.h"

namespace obj_graph_test {
namespace {

using ::testing::HasSubstr;

const ebs_BitField kEvery(0xFFFFFFFFu);

// Two connected nodes (ids 7 and 8) with tags, a default object 5 and a
// global object 9; node 1's object is changed to 6.
egp_ObjGraph twoNodes() {
  egp_ObjGraph graph;
  // The default object is set before any node is added, so both nodes start with 5.
  graph.defaultNodeObject() = ebs_IntObj(5);
  graph.globalObject() = ebs_IntObj(9);
  graph.addNode().id(7);
  egp_ObjNode& second = graph.addNode();
  second.id(8);
  second.position(ets_Float3DVec(1.5f, 2, 0));
  graph.connect(0, 1);
  graph.object(1, ebs_IntObj(6));
  graph.rawTag("raw");
  graph.spatialTag("spatial");
  graph.objTag("objects here");
  return graph;
}

int32 valueOf(const ebs_Object* objectA) {
  // The reference dynamic_cast throws std::bad_cast unless the object is an ebs_IntObj; a null
  // pointer must not be passed.
  return dynamic_cast<const ebs_IntObj&>(*objectA).value();
}

class ObjGraphTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { egp_init(); }
};

TEST_F(ObjGraphTest, NodesTakeClonesOfTheDefaultObject) {
  egp_ObjGraph graph;
  // No default object is set yet, so the new node has none.
  EXPECT_EQ(graph.addNode().object(), nullptr);
  graph.defaultNodeObject() = ebs_IntObj(5);
  egp_ObjNode& a = graph.addNode();
  egp_ObjNode& b = graph.insertNode(0);
  ASSERT_NE(a.object(), nullptr);
  ASSERT_NE(b.object(), nullptr);
  // The two nodes hold separate clones, and neither is the default object itself.
  EXPECT_NE(a.object(), b.object());
  EXPECT_NE(a.object(), graph.defaultNodeObject().ptr());
  EXPECT_EQ(valueOf(a.object()), 5);
  EXPECT_TRUE(*a.object() == *b.object());

  // Nodes made by numberOfNodes hold nothing: object() gives them a clone,
  // collectivate() passes them by.
  graph.numberOfNodes(2);
  EXPECT_EQ(graph.node(0)->object(), nullptr);
  // Must pass over the nodes without an object without failing.
  graph.collectivate();
  ebs_IntObj seven(7);
  graph.object(0, seven);
  EXPECT_EQ(valueOf(graph.node(0)->object()), 7);
  // The node holds a clone, not the argument's address.
  EXPECT_NE(graph.node(0)->object(), &seven);
  const ebs_Object* held = graph.node(0)->object();
  // Same class: assigned in place, so the pointer stays and only the value changes.
  graph.object(0, ebs_IntObj(8));  // assigned in place
  EXPECT_EQ(graph.node(0)->object(), held);
  EXPECT_EQ(valueOf(held), 8);
  // ebs_FloatArr is not an ebs_IntObj, so the object is replaced by a clone of the new class.
  graph.object(0, ebs_FloatArr());  // another class: replaced by a clone
  EXPECT_EQ(graph.node(0)->object()->pid().id(), ebs_FloatArr().pid().id());

  // pid keeps an object of exactly that class and its state.
  graph.object(1, ebs_IntObj(3));
  held = graph.node(1)->object();
  // An object of exactly this class is kept with its state, so the pointer stays.
  graph.pid(1, ebs_IntObj().pid());
  EXPECT_EQ(graph.node(1)->object(), held);
  // Node 0 already holds an ebs_FloatArr and keeps it; node 1's ebs_IntObj is replaced.
  graph.pid(ebs_FloatArr().pid());
  EXPECT_EQ(graph.node(0)->object()->pid().id(), ebs_FloatArr().pid().id());
  EXPECT_EQ(graph.node(1)->object()->pid().id(), ebs_FloatArr().pid().id());
}

TEST_F(ObjGraphTest, ShallowAndDeepCopies) {
  egp_ObjGraph source = twoNodes();
  // Shallow copy: the graphs compare equal, yet node 1's object is a separate one.
  egp_ObjGraph copy(source);
  EXPECT_TRUE(copy == source);
  EXPECT_NE(copy.node(1)->object(), source.node(1)->object());
  EXPECT_EQ(valueOf(copy.globalObject().ptr()), 9);
  EXPECT_EQ(copy.objTag(), source.objTag());

  // Deep copies, same topology and another: a node without an object leaves
  // the target node without one.
  egp_ObjGraph holes = twoNodes();
  // Releasing node 0's object makes holes the source that has a node without an object.
  holes.node(0)->free();
  egp_ObjGraph same = twoNodes();
  // Same topology as holes, so the existing nodes are deep copied and node 0 loses its object.
  same.copy(holes);
  EXPECT_EQ(same.node(0)->object(), nullptr);
  EXPECT_EQ(valueOf(same.node(1)->object()), 6);
  egp_ObjGraph other;
  // One node against two: the deep copy takes the rebuilding branch.
  other.addNode();
  other.copy(holes);
  ASSERT_EQ(other.numberOfNodes(), 2);
  EXPECT_EQ(other.node(0)->object(), nullptr);
  EXPECT_EQ(valueOf(other.node(1)->object()), 6);
  EXPECT_TRUE(other == holes);
  // A plain spatial graph cannot be deep copied into an object graph.
  EXPECT_EQ(ebs_errorOf([&] { other.copy(egp_SpatialGraph()); }),
            "ert_Error ebs_Object& egp_ObjGraph::copy( const ebs_Object& objectA ): cannot "
            "convert class 'egp_SpatialGraph&' into 'egp_ObjGraph&'");

  // From a spatial graph: the same topology keeps the objects.
  egp_SpatialGraph moved = egp_testGraph({{3, 10, 20, 0}, {4, 30, 40, 0}});
  moved.connect(0, 1);
  egp_ObjGraph target = twoNodes();
  // moved has two connected nodes, as twoNodes does, so the nodes are kept: ids and positions
  // change while the objects and the obj tag stay.
  target = moved;
  EXPECT_EQ(target.node(1)->id(), 4);
  EXPECT_EQ(target.position(1).xE, 30.0f);
  EXPECT_EQ(valueOf(target.node(1)->object()), 6);
  EXPECT_EQ(target.objTag(), ebs_String("objects here"));
  // Assigned as an ebs_Object, this dispatches to the spatial graph assignment; one node differs
  // in topology, so the rebuilt node has no object.
  static_cast<ebs_Object&>(target) = egp_testGraph({{1, 0, 0, 0}});
  ASSERT_EQ(target.numberOfNodes(), 1);
  EXPECT_EQ(target.node(0)->object(), nullptr);
}

TEST_F(ObjGraphTest, RecordsRoundTripAndRefuseWrongIndices) {
  egp_ObjGraph graph = twoNodes();
  std::string text = ebs_recordOf(graph, esm_IO_ASCII);
  // rfind with start 0 matches only at the start, so this checks the record's prefix.
  EXPECT_EQ(text.rfind("egp_ObjGraph 1.02 raw tag = raw\nspatial tag = spatial\n"
                       "obj tag = objects here\nprincipal matrix = ",
                       0),
            0u)
      << text;
  EXPECT_THAT(text, HasSubstr("number of nodes = 2\nnode index 0: egp_ObjNode "));
  EXPECT_THAT(text, HasSubstr("number of edges = 1\nedge index 0: "));
  EXPECT_THAT(text, HasSubstr("\ngeneric object ref = ebs_ObjectRef to ebs_IntObj"));
  EXPECT_THAT(text, HasSubstr("\nglobal object ref = ebs_ObjectRef to ebs_IntObj"));
  ebs_expectRoundTrip(graph);
  ebs_expectRoundTrip(*graph.node(1));
  for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
    egp_ObjGraph read;
    std::string record = ebs_recordOf(graph, type);
    // The returned offset is where reading stopped; a binary read must consume the whole record.
    int64 end = ebs_readRecord(read, record, type);
    if (type == esm_IO_BINARY) {
      EXPECT_EQ(end, static_cast<int64>(record.size()));
    }
    EXPECT_TRUE(read == graph) << type;
    EXPECT_EQ(valueOf(read.defaultNodeObject().ptr()), 5) << type;
    EXPECT_EQ(valueOf(read.globalObject().ptr()), 9) << type;
    EXPECT_EQ(read.objTag(), ebs_String("objects here")) << type;
  }

  std::string wrong = text;
  // Replaces the 13 characters of "node index 1:", so the second node carries an index that read()
  // refuses.
  wrong.replace(wrong.find("node index 1:"), 13, "node index 2:");
  egp_ObjGraph read;
  EXPECT_EQ(ebs_errorOf([&] { ebs_readText(read, wrong); }),
            "ert_Error egp_ObjGraph::read( esm_InStream& inA ): wrong node index '2' read; '1' "
            "expected");

  // A record of 1.00 ends after the edges and leaves both objects as they were.
  std::string old = text.substr(0, text.find("generic object ref"));
  old.replace(old.find("1.02"), 4, "1.00");
  egp_ObjGraph kept;
  kept.defaultNodeObject() = ebs_IntObj(1);
  ebs_readText(kept, old);
  EXPECT_EQ(kept.numberOfNodes(), 2);
  EXPECT_EQ(valueOf(kept.defaultNodeObject().ptr()), 1);
  EXPECT_TRUE(kept.globalObject().empty());

  egp_ObjGraphPtr loaded;
  esm_InMemStream in(text.data(), static_cast<int64>(text.size()), esm_IO_ASCII);
  // The pointer reads the class name from the text record and creates the graph it names.
  loaded.load(in);
  EXPECT_TRUE(*loaded == graph);
  egr_TestGraphics target;
  EXPECT_THAT(ebs_errorOf([&] { graph.paint(target, ets_IntRect(0, 0, 4, 4)); }),
              HasSubstr("egp_ObjGraph::paint( const egr_Graphics&, int32, int32, int32, int32 ): "
                        "not implemented"));
}

TEST_F(ObjGraphTest, OldNodeRecords) {
  egp_SpatialNode spatial;
  spatial.id(3);
  spatial.position(ets_Float3DVec(1, 2, 3));
  esm_OutMemStream refOut(esm_IO_BINARY);
  ebs_ObjectRef(ebs_IntObj(4)).write(refOut);
  std::string refBytes = ebs_bytesOf(refOut);
  std::string binary = ebs_recordOf(spatial, esm_IO_BINARY);
  // The last byte of the new binary spatial record is overwritten to serve as the old form's
  // object flag.
  binary.back() = '\1';  // the old form's flag: an object follows
  const std::string text = ebs_recordOf(spatial, esm_IO_ASCII);
  struct Case {
    std::string record;
    esm_IOType type;
    bool object;
  };
  // Text with and without "object:", binary with the flag set and the reference bytes, and the
  // unaltered binary record, whose last byte read as the flag gives no object.
  for (const Case& c :
       {Case{text + "object: " + ebs_textOf(ebs_ObjectRef(ebs_IntObj(4))), esm_IO_ASCII, true},
        Case{text, esm_IO_ASCII, false}, Case{binary + refBytes, esm_IO_BINARY, true},
        Case{ebs_recordOf(spatial, esm_IO_BINARY), esm_IO_BINARY, false}}) {
    egp_ObjNode node;
    // A preset object shows that every case without one ends with the object released.
    node.objectRef() = ebs_IntObj(1);
    esm_InMemStream in(c.record.data(), static_cast<int64>(c.record.size()), c.type);
    node.readOldVersion(in);
    EXPECT_EQ(node.id(), 3) << c.record;
    EXPECT_EQ(node.position().zE, 3.0f) << c.record;
    ASSERT_EQ(node.object() != nullptr, c.object) << c.record;
    if (c.object) {
      EXPECT_EQ(valueOf(node.object()), 4);
    }
  }
}

// A directory of graph files for one test; VORN_PATH names it.
class GraphFileTest : public ObjGraphTest {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/egp_graph_file_XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so pattern then names the created directory.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dirE = pattern;
    std::filesystem::create_directory(dirE + "/models");
    // The last argument 1 overwrites any VORN_PATH already set in the environment.
    setenv("VORN_PATH", dirE.c_str(), 1);
  }
  void TearDown() override {
    // Unsetting and removing the directory keeps later tests from resolving names into it.
    unsetenv("VORN_PATH");
    std::filesystem::remove_all(dirE);
  }

  std::string dirE;
};

TEST_F(GraphFileTest, FileReferencesLoadAlongTheSearchPath) {
  egp_SpatialGraph face = egp_testGraph({{1, 10, 20, 0}, {2, 30, 40, 0}});
  face.write((dirE + "/models/face.graph").c_str(), esm_IO_ASCII);
  // An empty file, so loading it gives no graph.
  std::ofstream(dirE + "/models/empty.graph").close();

  // The backslash in the name is stored as a slash, as file() and the text record show.
  egp_GraphFRPtr ref("models\\face.graph");
  EXPECT_EQ(ref.file(), ebs_String("models/face.graph"));
  EXPECT_EQ(ebs_textOf(ref), "models/face.graph\n");
  ref.load();
  ASSERT_TRUE(ref.loaded());
  EXPECT_TRUE(*ref.ptr() == face);

  // Loading a file without a graph leaves the pointer unloaded but keeps the new name.
  ref.load("models/empty.graph");
  EXPECT_FALSE(ref.loaded());
  EXPECT_EQ(ref.file(), ebs_String("models/empty.graph"));

  // Names from records resolve inside the data directories only.
  egp_GraphFRPtr fromData;
  // Leading spaces are skipped and the backslash is converted when the name comes from a record.
  ebs_readText(fromData, "  models\\face.graph\n");
  EXPECT_EQ(fromData.file(), ebs_String("models/face.graph"));
  fromData.load();
  EXPECT_TRUE(fromData.loaded());
  // A name that leaves the data directory is not loaded, and load() raises an error.
  ebs_readText(fromData, "../x\n");
  EXPECT_FALSE(fromData.loaded());
  EXPECT_NE(ebs_errorOf([&] { fromData.load(); }), "no error");
  EXPECT_FALSE(fromData.loaded());

  // A generic file pointer naming the file loads it into a graph pointer.
  egp_GraphPtr graph;
  // Assigning a generic file pointer to a graph pointer loads the named file.
  graph = ebs_ObjectFRPtr("models/face.graph");
  ASSERT_FALSE(graph.null());
  EXPECT_EQ(graph->pid().id(), 0x700Eu);
  egp_GraphFRPtr named;
  named = ebs_ObjectFRPtr("models/face.graph");
  // Unlike the graph pointer, a file reference only takes the name.
  EXPECT_FALSE(named.loaded());  // not loaded by the assignment
  EXPECT_EQ(named.file(), ebs_String("models/face.graph"));
  // Converting back to a generic file pointer keeps the last name set.
  ebs_ObjectFRPtr generic = ref;
  EXPECT_EQ(generic.file(), ebs_String("models/empty.graph"));
}

TEST_F(ObjGraphTest, GraphPointersTakeOnlyGraphs) {
  egp_GraphPtr graph;
  // A null pointer writes no text at all.
  EXPECT_EQ(ebs_textOf(graph), "");
  std::string text = "ebs_IntObj 3";
  esm_InMemStream in(text.data(), static_cast<int64>(text.size()), esm_IO_ASCII);
  // The record names a class that is not a graph, so the pointer stays null and the stream
  // position is left at 0.
  graph.read(in);
  EXPECT_TRUE(graph.null());
  EXPECT_EQ(in.tellg(), 0);

  ebs_ObjectPtr object(new ebs_IntObj(3));
  object->refCounter(1);
  // Assigning a pointer to an object that is not a graph raises an error, whichever pointer type
  // receives it.
  EXPECT_EQ(ebs_errorOf([&] { graph = object; }),
            "ert_Error egp_GraphPtr& egp_GraphPtr::operator=( const ebs_ObjectPtr& objectPtrA ): "
            "cannot convert 'ebs_IntObj&' into 'egp_Graph&'");
  egp_GraphFRPtr fileRef;
  EXPECT_EQ(ebs_errorOf([&] { fileRef = object; }),
            "ert_Error egp_GraphFRPtr& egp_GraphFRPtr::operator=( const ebs_ObjectPtr& "
            "objectPtrA ): connot convert 'ebs_IntObj&' into 'egp_Graph&'");
  // create() refuses a class id not derived from egp_Graph.
  EXPECT_THAT(ebs_errorOf([&] { graph.create(ebs_IntObj().pid()); }),
              HasSubstr("request to create a class 'ebs_IntObj' that is not derived from "
                        "egp_Graph"));

  // This class id creates an egp_ObjGraph, as the dynamic_cast on the next line confirms.
  graph.create(egp_classIdArrG[7]);
  egp_ObjGraph& created = dynamic_cast<egp_ObjGraph&>(*graph);
  created.addNode().id(4);
  // The graph written through the pointer reads back equal, in both text and binary.
  for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
    esm_OutMemStream out(type);
    graph.write(out);
    std::string bytes = ebs_bytesOf(out);
    egp_GraphPtr back;
    esm_InMemStream in2(bytes.data(), static_cast<int64>(bytes.size()), type);
    back.read(in2);
    ASSERT_FALSE(back.null()) << type;
    EXPECT_TRUE(*back == created) << type;
  }
}

// Creators whose maps are an alt, nothing, or an array of floats.
struct AltCreator : egp_VectorMap2DCreator {
  ebs_ObjectPtr mapPtr(const egp_SpatialGraph&, const egp_SpatialGraph&) const override {
    ebs_ObjectPtr map;
    // Returns a valid map, so map() yields an ets_Float2DAlt.
    map.adopt(new ets_Float2DAlt());
    return map;
  }
};
struct EmptyCreator : egp_VectorMap2DCreator {
  ebs_ObjectPtr mapPtr(const egp_SpatialGraph&, const egp_SpatialGraph&) const override {
    // Returns a null pointer, so map() raises "created no map".
    return ebs_ObjectPtr();
  }
};
struct ArrayCreator : egp_VectorMap2DCreator {
  ebs_ObjectPtr mapPtr(const egp_SpatialGraph&, const egp_SpatialGraph&) const override {
    // Returns an array of floats rather than a vector map, so map() raises "created invalid map".
    return ebs_ObjectPtr(arrE);
  }
  mutable ebs_FloatArr arrE;
};

TEST_F(ObjGraphTest, MapCreatorChecksWhatItCreated) {
  egp_SpatialGraph graph;
  EXPECT_EQ(AltCreator().map(graph, graph).pid().id(), ets_Float2DAlt().pid().id());
  EXPECT_THAT(ebs_errorOf([&] { EmptyCreator().map(graph, graph); }),
              HasSubstr(":\negp_VectorMap2DCreator created no map\n"));
  ArrayCreator creator;
  // The count starts at 1, so the 2 checked below comes from the creator still holding the
  // returned array.
  creator.arrE.refCounter(1);
  EXPECT_EQ(ebs_errorOf([&] { creator.map(graph, graph); }),
            "ert_Error const ets_VectorMap2D& egp_VectorMap2DCreator::map( const "
            "egp_SpatialGraph& srcA, const egp_SpatialGraph& dstA ) const:\n"
            "egp_VectorMap2DCreator created invalid map (ebs_FloatArr)\n");
  EXPECT_EQ(creator.arrE.refCounter(), 2);  // held until the next call
  // The base class does not implement the inverse map, so invMap() raises an error.
  EXPECT_THAT(ebs_errorOf([&] { creator.invMap(graph, graph); }),
              HasSubstr("egp_VectorMap2DCreator::invMapPtr( const egp_SpatialGraph& srcA, const "
                        "egp_SpatialGraph& dstA ) const:\nfunction is not implemented in "
                        "egp_VectorMap2DCreator\n"));
}

}  // namespace
}  // namespace obj_graph_test
