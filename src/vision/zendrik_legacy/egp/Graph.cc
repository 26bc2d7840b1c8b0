/*
 * Implements the topology layer: nodes carrying an id and group bits, edges naming two node
 * positions, and the raw graph that keeps both in lists of counted pointers. Node and edge access
 * goes through mutable pointer arrays that are built from the lists on first use. Every edit that
 * adds, removes or reorders elements empties them, so new editing code must invalidate them too.
 * Edges store positions plus node pointers; appendEdge or completeEdgeConnections bind the
 * pointers, which must be bound again after edges are read or copied. Reading charges nodes to
 * ert_ReadBudget and checks record counts and edge ends against the data.
 */
#include "vision/zendrik_legacy/egp/Graph.h"

#include <cstdarg>

#include "vision/zendrik_legacy/ebs/BinSearch.h"
#include "vision/zendrik_legacy/ebs/ObjectCollection.h"
#include "vision/zendrik_legacy/ebs/Version.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/egp/GraphRows.h"
#include "vision/zendrik_legacy/egp/IdIndex.h"
#include "vision/zendrik_legacy/ert/ReadBudget.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"
#include "vision/zendrik_legacy/ets/Rect.h"

namespace {

// Rows are picked by position in the module table (row 3 is egp_Edge, row 13 egp_RawNode), so
// these indices must follow the order in ClassRegistry.cc.
const ebs_ClassId& edgeRow() { return egp_classIdArrG[3]; }
const ebs_ClassId& rawNodeRow() { return egp_classIdArrG[13]; }

constexpr uint32 kAllNodes = 0x80000000u;

// A node is selected when its bits share at least one bit with the selector; for example node bits
// 0x80000004 and selector 0x00000006 share 0x4. The constructor and the groupBF setter both set
// bit 31, so a selector of 0x80000000 selects every node built or set that way.
bool selects(ebs_BitField nodeBitsA, ebs_BitField selectorA) {
  return (nodeBitsA.bits() & selectorA.bits()) != 0;
}

void appendIndex(ebs_IntArr& arrA, int32 valueA) { arrA.add(valueA); }

}  // namespace

ebs_String& operator<<(ebs_String& stringA, egp_EqualType equalTypeA) {
  // Only EqualTopology has a name, and the operator replaces the string's content instead of
  // appending to it.
  if (equalTypeA != EqualTopology) {
    throw ert_Error(
        "ebs_String& operator<<( ebs_String& stringA, egp_EqualType equalTypeA ): undefined "
        "equality type");
  }
  stringA = "EqualTopology";
  return stringA;
}

ebs_String egp_string(egp_EqualType equalTypeA) {
  ebs_String result;
  result << equalTypeA;
  return result;
}

// ---------------------------------------------------------------------------
// Nodes

ebs_Object& egp_RawNode::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, rawNodeRow(),
                      "ebs_Object& egp_RawNode::operator=( const ebs_Object& objectA ) ");
}

egp_RawNode& egp_RawNode::operator=(const egp_RawNode& nodeA) {
  idE = nodeA.idE;
  groupBFE = nodeA.groupBFE;
  return *this;
}

bool egp_RawNode::operator==(const ebs_Object& objectA) const {
  // ebs_objectAs yields null when the object is not of the raw node row, which makes the
  // comparison false.
  const egp_RawNode* node = ebs_objectAs<egp_RawNode>(objectA, rawNodeRow());
  return node != nullptr && egp_RawNode::operator==(*node);
}

bool egp_RawNode::operator==(const egp_RawNode& nodeA) const {
  return idE == nodeA.idE && groupBFE == nodeA.groupBFE;
}

const ebs_ClassId& egp_RawNode::pid() const { return rawNodeRow(); }

// The labels are written only in text mode; a binary record holds just the object header, the id
// and the bit field.
esm_OutStream& egp_RawNode::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  if (outA.ascii()) outA.write("id = ");
  outA.write(idE);
  if (outA.ascii()) outA.write("\ngroup bit field = ");
  groupBFE.write(outA);
  if (outA.ascii()) outA.write('\n');
  return outA;
}

esm_InStream& egp_RawNode::read(esm_InStream& inA) {
  ebs_ClassId header;
  // The header is only peeked. ebs_Object::read consumes it only when it passes is(rawNodeRow());
  // otherwise reading starts straight at the id record.
  header.peek(inA);
  if (header.is(rawNodeRow())) ebs_Object::read(inA);
  if (inA.ascii()) {
    inA.check("id =");
    inA.read(idE);
    inA.check("group bit field =");
    // A text record may say "no groups" instead of a bit field; that becomes 0 here and gets bit
    // 31 below.
    if (inA.take("no groups")) {
      groupBFE = ebs_BitField(0);
    } else {
      groupBFE.read(inA);
    }
  } else {
    inA.read(idE);
    groupBFE.read(inA);
  }
  // Passing the read bits through the setter sets bit 31 again, so a stored 0x00000004 comes back
  // as 0x80000004.
  groupBF(groupBFE);
  return inA;
}

ebs_Object& egp_SpatialNode::operator=(const ebs_Object& objectA) {
  // A spatial source copies the position as well; any other object goes to the raw assignment,
  // which copies id and bits or refuses through ebs_assignAs.
  if (const egp_SpatialNode* node = ebs_objectAs<egp_SpatialNode>(objectA, spatialNodeRow())) {
    return *this = *node;
  }
  return egp_RawNode::operator=(objectA);
}

egp_SpatialNode& egp_SpatialNode::operator=(const egp_SpatialNode& nodeA) {
  egp_RawNode::operator=(nodeA);
  positionE = nodeA.positionE;
  return *this;
}

bool egp_SpatialNode::operator==(const ebs_Object& objectA) const {
  if (const egp_SpatialNode* node = ebs_objectAs<egp_SpatialNode>(objectA, spatialNodeRow())) {
    return *this == *node;
  }
  // A non-spatial object is compared on id and bits only when this class's row passes is() against
  // its class; otherwise the result is false.
  if (pid().is(objectA.pid())) return egp_RawNode::operator==(objectA);
  return false;
}

bool egp_SpatialNode::operator==(const egp_SpatialNode& nodeA) const {
  return egp_RawNode::operator==(static_cast<const egp_RawNode&>(nodeA)) &&
         positionE == nodeA.positionE;
}

const ebs_ClassId& egp_SpatialNode::pid() const { return spatialNodeRow(); }

esm_OutStream& egp_SpatialNode::write(esm_OutStream& outA) const {
  egp_RawNode::write(outA);
  if (outA.ascii()) {
    outA.write("position ");
    positionE.write(outA);
    outA.write('\n');
  } else {
    // A binary record ends with a false flag; read treats true as the old format and refuses it.
    positionE.write(outA);
    outA.write(false);
  }
  return outA;
}

esm_InStream& egp_SpatialNode::read(esm_InStream& inA) {
  egp_RawNode::read(inA);
  if (inA.ascii()) {
    // Text positions are "( x, y )" or "( x, y, z )". z is reset to 0 first, so a two-value record
    // leaves no earlier z behind.
    inA.check("position");
    inA.check("(");
    inA.read(positionE.xE);
    inA.check(",");
    inA.read(positionE.yE);
    positionE.zE = 0.0f;
    if (inA.take(",")) inA.read(positionE.zE);
    inA.check(")");
  } else {
    positionE.read(inA);
    bool oldFormat = false;
    inA.read(oldFormat);
    if (oldFormat) throw ert_Error("egp_SpatialNode::read( esm_InStream&, esm_IOType ): old file format");
  }
  return inA;
}

egp_NodePtr& egp_NodePtr::create(const ebs_ClassId& classIdA) {
  // Creation is refused when the class does not derive from the raw node row, and the message
  // names that class.
  ebs_createTypedPtr(*this, classIdA, rawNodeRow(),
                     "egp_NodePtr::create( const ebs_ClassId& classIdA ): request to create a "
                     "class '%s' that is not derived from egp_RawNode");
  return *this;
}

// ---------------------------------------------------------------------------
// Edges

egp_Edge& egp_Edge::operator=(const egp_Edge& edgeA) {
  // Only the indices are copied. The node pointers are emptied because they would point into the
  // source graph; completeEdgeConnections or appendEdge must bind them again.
  firstE = edgeA.firstE;
  secondE = edgeA.secondE;
  firstNodeE.free();
  secondNodeE.free();
  return *this;
}

const ebs_ClassId& egp_Edge::pid() const { return edgeRow(); }

esm_OutStream& egp_Edge::write(esm_OutStream& outA) const {
  // The edge record has no class header: text is "connection a, b", binary is two int32 values.
  if (outA.ascii()) outA.write("connection ");
  outA.write(firstE);
  if (outA.ascii()) outA.write(", ");
  outA.write(secondE);
  return outA;
}

esm_InStream& egp_Edge::read(esm_InStream& inA) {
  if (inA.ascii()) inA.check("connection");
  inA.read(firstE);
  if (inA.ascii()) inA.check(",");
  inA.read(secondE);
  return inA;
}

void egp_Edge::write(const char* fileA, esm_IOType ioTypeA) const {
  ebs_writeValueFile(*this, fileA, ioTypeA);
}

void egp_Edge::read(const char* fileA) { ebs_readValueFile(*this, fileA); }

// ---------------------------------------------------------------------------
// egp_Graph

ebs_Object& egp_Graph::operator=(const ebs_Object& objectA) {
  // Any object of the graph row is accepted; anything else goes to ebs_refuseConversion.
  const egp_Graph* graph = ebs_objectAs<egp_Graph>(objectA, graphRow());
  if (graph == nullptr) {
    ebs_refuseConversion("ebs_Object& egp_Graph::operator=( const ebs_Object& objectA )",
                         objectA.pid(), pid());
  }
  return operator=(*graph);
}

egp_Graph& egp_Graph::operator=(const egp_Graph& graphA) {
  attachmentE = graphA.attachmentE;
  return *this;
}

const ebs_ClassId& egp_Graph::pid() const { return graphRow(); }

void egp_Graph::free() { throw ert_NotImplementedError("void egp_Graph::free(): not implemented"); }

const ebs_Object& egp_Graph::attachment() const {
  if (attachmentE.null()) {
    throw ert_Error("const ebs_Object& egp_Graph::attachment() const: not object attached");
  }
  return *attachmentE;
}

void egp_Graph::paint(const egr_Graphics&, int32, int32) const {
  throw ert_Error("egp_Graph::paint( const egr_Graphics&, int32, int32 ): '%s' cannot be displayed",
                  pid().name());
}

void egp_Graph::paint(const egr_Graphics& graphicsA, const ets_Int2DVec& vecA) const {
  paint(graphicsA, vecA.xE, vecA.yE);
}

void egp_Graph::paint(const egr_Graphics&, int32, int32, int32, int32) const {
  throw ert_Error(
      "egp_Graph::paint( const egr_Graphics&, int32, int32, int32, int32 ): '%s' cannot be "
      "displayed",
      pid().name());
}

void egp_Graph::paint(const egr_Graphics& graphicsA, const ets_IntRect& rectA) const {
  // The rectangle becomes an origin and an extent: (10, 20)-(50, 80) paints at 10, 20 with width
  // 40 and height 60.
  paint(graphicsA, rectA.vecMinE.xE, rectA.vecMinE.yE, rectA.vecMaxE.xE - rectA.vecMinE.xE,
        rectA.vecMaxE.yE - rectA.vecMinE.yE);
}

// ---------------------------------------------------------------------------
// egp_RawGraph: assignment, comparison, records

egp_RawGraph::egp_RawGraph(const egp_RawGraph& graphA) : ert_RefCounter(), egp_Graph() {
  *this = graphA;
}

egp_RawGraph::egp_RawGraph(const ebs_Object& objectA) { *this = objectA; }

ebs_Object& egp_RawGraph::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, rawGraphRow(),
                      "ebs_Object& egp_RawGraph::operator=( const ebs_Object& objectA ) ");
}

egp_Graph& egp_RawGraph::operator=(const egp_Graph& graphA) {
  operator=(static_cast<const ebs_Object&>(graphA));
  return *this;
}

egp_RawGraph& egp_RawGraph::operator=(const egp_RawGraph& graphA) {
  // The self check matters because numberOfNodes below empties this graph's lists before they are
  // filled from graphA.
  if (this == &graphA) return *this;
  egp_Graph::operator=(static_cast<const egp_Graph&>(graphA));
  // When the graphs already compare equal, the rebuild is skipped and the nodes are kept.
  if (egp_RawGraph::operator==(graphA)) return *this;
  rawTagE = graphA.rawTagE;
  // This makes fresh nodes of this graph's nodePid() and drops all edges; appendEdge then binds
  // each new edge to those fresh nodes.
  numberOfNodes(graphA.numberOfNodes());
  for (int32 j = 0; j < graphA.numberOfEdges(); ++j) {
    const egp_Edge* edge = graphA.edge(j);
    appendEdge(edge->firstE, edge->secondE);
  }
  for (int32 i = 0; i < graphA.numberOfNodes(); ++i) {
    // Only id and bits are copied into each node, through the raw assignment, even when both
    // graphs hold spatial nodes.
    node(i)->egp_RawNode::operator=(*graphA.node(i));
  }
  return *this;
}

bool egp_RawGraph::operator==(const ebs_Object& objectA) const {
  const egp_RawGraph* graph = ebs_objectAs<egp_RawGraph>(objectA, rawGraphRow());
  return graph != nullptr && egp_RawGraph::operator==(*graph);
}

bool egp_RawGraph::operator==(const egp_RawGraph& graphA) const {
  // The raw tag and both counts are checked first, so the loops below never index past the end of
  // the shorter graph.
  if (!(rawTagE == graphA.rawTagE) || numberOfNodes() != graphA.numberOfNodes() ||
      numberOfEdges() != graphA.numberOfEdges()) {
    return false;
  }
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    // Nodes compare on id and bits only. Edges compare by index pair in order, so (1, 2) and (2,
    // 1) differ.
    if (!node(i)->egp_RawNode::operator==(*graphA.node(i))) return false;
  }
  for (int32 j = 0; j < numberOfEdges(); ++j) {
    if (!(*edge(j) == *graphA.edge(j))) return false;
  }
  return true;
}

const ebs_ClassId& egp_RawGraph::pid() const { return rawGraphRow(); }

const ebs_ClassId& egp_RawGraph::nodePid() const { return rawNodeRow(); }

esm_OutStream& egp_RawGraph::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // Version 100 is written here, and read demands it through ebs_Version.
  ebs_Version(100).write(outA);
  if (outA.ascii()) outA.write("raw tag = ");
  rawTagE.write(outA);
  // The newline ends the tag in both modes, because read takes the tag with readLine.
  outA.write('\n');
  writeCountedRecords(outA);
  return outA;
}

void egp_RawGraph::writeCountedRecords(esm_OutStream& outA) const {
  // In text, each record gets a running "node index i: " or "edge index j: " prefix that
  // readRunningIndex checks against its loop counter.
  bool text = outA.ascii();
  if (text) outA.write("number of nodes = ");
  outA.write(numberOfNodes());
  if (text) outA.write('\n');
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    if (text) {
      outA.write("node index ");
      outA.write(i);
      outA.write(": ");
    }
    node(i)->write(outA);
    if (text) outA.write('\n');
  }
  if (text) outA.write("number of edges = ");
  outA.write(numberOfEdges());
  if (text) outA.write('\n');
  for (int32 j = 0; j < numberOfEdges(); ++j) {
    if (text) {
      outA.write("edge index ");
      outA.write(j);
      outA.write(": ");
    }
    edge(j)->write(outA);
    if (text) outA.write('\n');
  }
}

int32 egp_RawGraph::readCount(esm_InStream& inA, const char* keyA, int64 minBytesA) {
  if (inA.ascii()) inA.check(keyA);
  int32 count = 0;
  inA.read(count);
  // esm_checkArrSize weighs the count against the bytes left at minBytesA per record, so a damaged
  // count cannot ask for more elements than the stream could hold. For example, 1000 binary edges
  // need at least 8000 bytes.
  esm_checkArrSize(inA, count, minBytesA);
  return count;
}

namespace {

// Reads "<keyA> <i> :" and refuses another running index.
void readRunningIndex(esm_InStream& inA, const char* keyA, int32 expectedA, const char* readerA) {
  // Binary records carry no running index, so nothing is read or checked.
  if (!inA.ascii()) return;
  inA.check(keyA);
  int32 index = 0;
  inA.read(index);
  // A gap or reordering in the text records is an error, for example "node index 3" where 2 is
  // expected.
  if (index != expectedA) {
    throw ert_Error("%s: wrong %s '%i' read; '%i' expected", readerA, keyA, index, expectedA);
  }
  inA.check(":");
}

}  // namespace

void egp_RawGraph::readCountedRecords(esm_InStream& inA, int64 minNodeBytesA,
                                      const char* readerA) {
  bool text = inA.ascii();
  // Text records are assumed to take at least 20 bytes each. Binary node records use the caller's
  // minimum, which egp_RawGraph::read sets to 8.
  int32 nodes = readCount(inA, "number of nodes =", text ? 20 : minNodeBytesA);
  // numberOfNodes also empties the edge list, so the edges are rebuilt only from the records that
  // follow.
  numberOfNodes(nodes);
  for (int32 i = 0; i < nodes; ++i) {
    readRunningIndex(inA, "node index", i, readerA);
    node(i)->read(inA);
  }
  // A binary edge is two int32 values, hence 8 bytes a record.
  int32 edges = readCount(inA, "number of edges =", text ? 20 : 8);
  numberOfEdges(edges);
  for (int32 j = 0; j < edges; ++j) {
    readRunningIndex(inA, "edge index", j, readerA);
    edge(j)->read(inA);
  }
  // Edge ends are range checked before binding, so completeEdgeConnections only binds positions
  // that exist.
  checkEdges(inA);
  completeEdgeConnections();
}

esm_InStream& egp_RawGraph::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_Version(inA, ebs_Version(100), pid());
  if (inA.ascii()) {
    inA.check("raw tag =");
    // In text, the spaces after the key are skipped so the tag line starts at its first character.
    esm_spc(inA);
  }
  rawTagE.readLine(inA);
  readCountedRecords(inA, 8, "egp_RawGraph::read( esm_InStream& inA )");
  return inA;
}

void egp_RawGraph::checkEdges(esm_InStream& inA) const {
  for (int32 j = 0; j < numberOfEdges(); ++j) {
    const egp_Edge* e = edge(j);
    // Valid positions run from 0 to numberOfNodes() - 1, so an edge naming position 5 in a graph
    // of 5 nodes is refused.
    if (e->firstE < 0 || e->firstE >= numberOfNodes() || e->secondE < 0 ||
        e->secondE >= numberOfNodes()) {
      inA.parseError("%s::read( esm_InStream& inA ): edge %i joins nodes %i and %i of a graph of "
                     "%i nodes",
                     pid().name(), j, e->firstE, e->secondE, numberOfNodes());
    }
  }
}

void egp_RawGraph::free() {
  rawTagE = "";
  while (nodeListE.size() > 0) nodeListE.remove();
  while (edgeListE.size() > 0) edgeListE.remove();
  // The pointer caches are emptied after the lists, so no cached pointer is left to a removed
  // element.
  invalidateNodePtrArr();
  invalidateEdgePtrArr();
}

// ---------------------------------------------------------------------------
// egp_RawGraph: caches and access

void egp_RawGraph::createNodePtrArr() const {
  // The cache copies the counted pointers in list order, so node(i) is an array lookup instead of
  // a list walk. An empty cache means "not built".
  nodePtrArrE.size(nodeListE.size(), false);
  for (int32 i = 0; i < nodeListE.size(); ++i) nodePtrArrE[i] = nodeListE[i];
}

void egp_RawGraph::createEdgePtrArr() const {
  edgePtrArrE.size(edgeListE.size(), false);
  for (int32 j = 0; j < edgeListE.size(); ++j) edgePtrArrE[j] = edgeListE[j];
}

void egp_RawGraph::invalidateNodePtrArr() const { nodePtrArrE.size(0, false); }

void egp_RawGraph::invalidateEdgePtrArr() const { edgePtrArrE.size(0, false); }

void egp_RawGraph::checkNodePosition(int32 positionA, int32 upperA, const char* functionA) const {
  // upperA is inclusive: node access passes numberOfNodes() - 1, while insertNode passes
  // numberOfNodes() so that appending is allowed.
  if (positionA < 0 || positionA > upperA) {
    throw ert_RangeError("%s: position %i is outside [0, %i]", functionA, positionA, upperA);
  }
}

egp_RawNode* egp_RawGraph::node(int32 indexA) const {
  checkNodePosition(indexA, numberOfNodes() - 1, "egp_RawNode* egp_RawGraph::node( int32 indexA ) const");
  // The cache is rebuilt whenever it is empty; the range check above guarantees at least one node
  // by then.
  if (nodePtrArrE.size() == 0) createNodePtrArr();
  return nodePtrArrE[indexA].ptr();
}

egp_Edge* egp_RawGraph::edge(int32 indexA) const {
  if (indexA < 0 || indexA >= numberOfEdges()) {
    throw ert_RangeError("egp_Edge* egp_RawGraph::edge( int32 indexA ) const: position %i is "
                         "outside [0, %i]",
                         indexA, numberOfEdges() - 1);
  }
  if (edgePtrArrE.size() == 0) createEdgePtrArr();
  return edgePtrArrE[indexA].ptr();
}

int32 egp_RawGraph::id(int32 indexA) const { return node(indexA)->id(); }

void egp_RawGraph::id(int32 indexA, int32 idA) { node(indexA)->id(idA); }

ebs_BitField egp_RawGraph::groupBF(int32 indexA) const { return node(indexA)->groupBF(); }

ebs_BitField& egp_RawGraph::groupBF(int32 indexA) { return node(indexA)->groupBF(); }

void egp_RawGraph::groupBF(int32 indexA, ebs_BitField bitsA) { node(indexA)->groupBF(bitsA); }

// This is a linear scan; ids need not be unique, so only the first match is returned.
int32 egp_RawGraph::index(int32 idA) const {
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    if (node(i)->id() == idA) return i;
  }
  return -1;
}

ebs_IntArr egp_RawGraph::indexArr(int32 idA) const {
  ebs_IntArr result;
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    if (node(i)->id() == idA) appendIndex(result, i);
  }
  return result;
}

ebs_IntArr egp_RawGraph::indexArr(ebs_BitField bitsA) const {
  ebs_IntArr result;
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    if (selects(node(i)->groupBF(), bitsA)) appendIndex(result, i);
  }
  return result;
}

ebs_IntArr egp_RawGraph::idArr(ebs_BitField bitsA) const {
  ebs_IntArr result;
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    if (selects(node(i)->groupBF(), bitsA)) appendIndex(result, node(i)->id());
  }
  return result;
}

ebs_IntArr egp_RawGraph::indexArr(const ebs_IntArr& idArrA) const {
  // egp_IdIndex built over this graph answers each id; an id with no node gives -1.
  return egp_IdIndex(*this).positions(idArrA);
}

// ---------------------------------------------------------------------------
// egp_RawGraph: building and editing

void egp_RawGraph::numberOfNodes(int32 nNodesA) {
  if (nNodesA < 0) {
    throw ert_RangeError("void egp_RawGraph::numberOfNodes( int32 nNodesA ): %i nodes", nNodesA);
  }
  // The charge comes first, so if it raises, the existing nodes and edges are still in place.
  ert_ReadBudget::chargeGraphNodes(nNodesA, "void egp_RawGraph::numberOfNodes( int32 nNodesA )");
  while (nodeListE.size() > 0) nodeListE.remove();
  while (edgeListE.size() > 0) edgeListE.remove();
  invalidateNodePtrArr();
  invalidateEdgePtrArr();
  // Nodes are created of nodePid(), so a derived graph gets its own node class.
  for (int32 i = 0; i < nNodesA; ++i) nodeListE.add().create(nodePid());
}

void egp_RawGraph::numberOfEdges(int32 nEdgesA) {
  if (nEdgesA < 0) {
    throw ert_RangeError("void egp_RawGraph::numberOfEdges( int32 nEdgesA ): %i edges", nEdgesA);
  }
  while (edgeListE.size() > 0) edgeListE.remove();
  invalidateEdgePtrArr();
  // Each add builds a default edge (0, 0) with empty node pointers through egp_EdgePtr's
  // constructor, which charges the read budget.
  for (int32 j = 0; j < nEdgesA; ++j) edgeListE.add();
}

egp_RawNode& egp_RawGraph::addNode() {
  ert_ReadBudget::chargeGraphNodes(1, "egp_RawNode& egp_RawGraph::addNode()");
  // Only the node cache is invalidated, because the new node goes to the end and existing edge
  // positions stay valid.
  invalidateNodePtrArr();
  egp_NodePtr created;
  created.create(nodePid());
  nodeListE.add(created);
  return *created;
}

egp_RawNode& egp_RawGraph::insertNode(int32 posA) {
  checkNodePosition(posA, numberOfNodes(), "egp_RawNode& egp_RawGraph::insertNode( int32 posA )");
  ert_ReadBudget::chargeGraphNodes(1, "egp_RawNode& egp_RawGraph::insertNode( int32 posA )");
  egp_NodePtr created;
  created.create(nodePid());
  nodeListE.insert(posA, created);
  // Edges at or after posA shift up: inserting at 2 turns edge (1, 3) into (1, 4) and (2, 2) into
  // (3, 3). Node pointers stay bound to the same nodes.
  for (int32 j = 0; j < edgeListE.size(); ++j) {
    egp_Edge& e = *edgeListE[j];
    if (e.firstE >= posA) ++e.firstE;
    if (e.secondE >= posA) ++e.secondE;
  }
  invalidateNodePtrArr();
  return *created;
}

void egp_RawGraph::removeNode(int32 refA, egp_NodeRefType typeA) {
  if (typeA != egp_NODE_INDEX && typeA != egp_NODE_ID && typeA != egp_NODE_GROUP_MASK) {
    throw ert_Error(
        "void egp_RawGraph::removeNode( int32 refA, egp_NodeRefType nodeRefA ): unknown node "
        "reference type");
  }
  // By index, edges touching refA are dropped and higher positions move down before the node
  // itself is removed. For example, removing node 2 turns (1, 3) into (1, 2) and drops (2, 4).
  if (typeA == egp_NODE_INDEX) {
    for (int32 j = 0; j < edgeListE.size();) {
      egp_Edge& e = *edgeListE[j];
      if (e.firstE == refA || e.secondE == refA) {
        edgeListE.remove(j);
        continue;
      }
      if (e.firstE > refA) --e.firstE;
      if (e.secondE > refA) --e.secondE;
      ++j;
    }
    nodeListE.remove(refA);
  } else {
    // By id or mask, a node is named when its id equals refA or its bits share a bit with refA.
    // Edges are matched through their bound node pointers, so an edge with empty pointers is kept.
    auto named = [&](const egp_RawNode* nodeA) {
      return nodeA != nullptr && (typeA == egp_NODE_ID ? nodeA->id() == refA
                                                       : selects(nodeA->groupBF(), ebs_BitField(static_cast<uint32>(refA))));
    };
    for (int32 j = 0; j < edgeListE.size();) {
      const egp_Edge& e = *edgeListE[j];
      if (named(e.firstNodeE.ptr()) || named(e.secondNodeE.ptr())) {
        edgeListE.remove(j);
      } else {
        ++j;
      }
    }
    // Each removed node shifts later edge positions down at once. i does not advance after a
    // removal, so the node that slid into position i is tested next.
    for (int32 i = 0; i < nodeListE.size();) {
      if (!named(nodeListE[i].ptr())) {
        ++i;
        continue;
      }
      nodeListE.remove(i);
      for (int32 j = 0; j < edgeListE.size(); ++j) {
        egp_Edge& e = *edgeListE[j];
        if (e.firstE > i) --e.firstE;
        if (e.secondE > i) --e.secondE;
      }
    }
  }
  invalidateNodePtrArr();
  invalidateEdgePtrArr();
}

void egp_RawGraph::appendEdge(int32 aA, int32 bA) {
  // The node pointers come from node(), which range-checks both positions.
  egp_Edge& e = *edgeListE.add();
  e.firstE = aA;
  e.secondE = bA;
  e.firstNodeE = node(aA);
  e.secondNodeE = node(bA);
  invalidateEdgePtrArr();
}

int32 egp_RawGraph::connect(int32 aA, int32 bA) {
  const char* function = "int32 egp_RawGraph::connect( int32 index1A, int32 index2A )";
  checkNodePosition(aA, numberOfNodes() - 1, function);
  checkNodePosition(bA, numberOfNodes() - 1, function);
  // An existing edge in either orientation is reused and its index returned, so connect(3, 1)
  // after connect(1, 3) adds nothing.
  for (int32 j = 0; j < edgeListE.size(); ++j) {
    const egp_Edge& e = *edgeListE[j];
    if ((e.firstE == aA && e.secondE == bA) || (e.firstE == bA && e.secondE == aA)) return j;
  }
  appendEdge(aA, bA);
  return numberOfEdges() - 1;
}

void egp_RawGraph::disconnect(int32 aA, int32 bA) {
  // Only the first matching edge is removed; positions that name nothing simply find no edge.
  for (int32 j = 0; j < edgeListE.size(); ++j) {
    const egp_Edge& e = *edgeListE[j];
    if ((e.firstE == aA && e.secondE == bA) || (e.firstE == bA && e.secondE == aA)) {
      edgeListE.remove(j);
      invalidateEdgePtrArr();
      return;
    }
  }
}

void egp_RawGraph::completeEdgeConnections() {
  for (int32 j = 0; j < edgeListE.size(); ++j) {
    egp_Edge& e = *edgeListE[j];
    // An edge with an out-of-range position gets both pointers emptied instead of raising.
    bool valid = e.firstE >= 0 && e.firstE < numberOfNodes() && e.secondE >= 0 &&
                 e.secondE < numberOfNodes();
    e.firstNodeE = valid ? node(e.firstE) : nullptr;
    e.secondNodeE = valid ? node(e.secondE) : nullptr;
  }
}

void egp_RawGraph::takePart(const egp_RawGraph& graphA, const ebs_IntArr& positionsA) {
  // positionsA must be ascending, since ebs_binSearch finds each edge end in it. An edge is kept
  // only when both ends are found: with positions {2, 5, 7}, edge (5, 7) becomes (1, 2), while (5,
  // 6) is dropped.
  numberOfNodes(positionsA.size());
  for (int32 i = 0; i < positionsA.size(); ++i) {
    node(i)->egp_RawNode::operator=(*graphA.node(positionsA[i]));
  }
  for (int32 j = 0; j < graphA.numberOfEdges(); ++j) {
    const egp_Edge* e = graphA.edge(j);
    int32 first = ebs_binSearch(e->firstE, positionsA);
    int32 second = ebs_binSearch(e->secondE, positionsA);
    if (first < positionsA.size() && positionsA[first] == e->firstE &&
        second < positionsA.size() && positionsA[second] == e->secondE) {
      appendEdge(first, second);
    }
  }
}

egp_RawGraph& egp_RawGraph::subGraph(const egp_RawGraph& graphA, const ebs_IntArr& refArrA,
                                     egp_NodeRefType typeA, ebs_IntArr* usedIndicesA) {
  if (typeA != egp_NODE_INDEX && typeA != egp_NODE_ID) {
    ert_warning(
        "egp_RawGraph::subGraph( const egp_RawGraph& graphA, const ebs_IntArr& refArrA, "
        "egp_NodeRefType nodeRefA ): nodeRefA must be egp_NODE_INDEX or egp_NODE_ID");
    return *this;
  }
  // A subgraph of itself works on a copy, because takePart empties this graph before reading the
  // source.
  if (&graphA == this) {
    egp_RawGraph copy(graphA);
    return subGraph(copy, refArrA, typeA, usedIndicesA);
  }
  ebs_IntArr refs;
  // Sorting makes the positions ascending for takePart and lets duplicates be skipped by comparing
  // neighbours: refs {4, 1, 4} give positions {1, 4}.
  refs.sort(refArrA, ebs_ASCENDING);
  ebs_IntArr positions;
  for (int32 k = 0; k < refs.size(); ++k) {
    if (k > 0 && refs[k] == refs[k - 1]) continue;
    if (typeA == egp_NODE_INDEX) {
      checkNodePosition(refs[k], graphA.numberOfNodes() - 1,
                        "egp_RawGraph& egp_RawGraph::subGraph( const egp_RawGraph& graphA, const "
                        "ebs_IntArr& refArrA, egp_NodeRefType nodeRefA, ebs_IntArr* "
                        "usedIndexArrPtrA )");
      appendIndex(positions, refs[k]);
    }
  }
  if (typeA == egp_NODE_ID) {
    for (int32 i = 0; i < graphA.numberOfNodes(); ++i) {
      // For ids, the sorted refs are searched once per node and nodes are taken in list order, so
      // every node carrying a listed id is included.
      int32 found = ebs_binSearch(graphA.node(i)->id(), refs);
      if (found < refs.size() && refs[found] == graphA.node(i)->id()) appendIndex(positions, i);
    }
  }
  takePart(graphA, positions);
  if (usedIndicesA != nullptr) *usedIndicesA = positions;
  return *this;
}

egp_RawGraph& egp_RawGraph::subGraph(const egp_RawGraph& graphA, int32 countA, int32 ref1A,
                                     egp_NodeRefType type1A, ...) {
  const char* function =
      "egp_RawGraph::subGraph( const egp_RawGraph& graphA, int32 numberOfReferencesA, int32 "
      "ref1A, egp_NodeRefType nodeRefA, ... )";
  int32 n = graphA.numberOfNodes();
  ert_TmplArr<bool> marked;
  // marked stops a node named by several pairs from being taken twice. Positions collect in
  // argument order, and the array overload sorts them.
  marked.size(n, false);
  for (int32 i = 0; i < n; ++i) marked[i] = false;
  ebs_IntArr positions;
  va_list args;
  va_start(args, type1A);
  for (int32 pair = 0; pair < countA; ++pair) {
    int32 ref = ref1A;
    int32 type = type1A;
    // The first pair comes from the named parameters; each later pair is read from the variable
    // arguments as two int32 values.
    if (pair > 0) {
      ref = va_arg(args, int32);
      type = va_arg(args, int32);
    }
    if (type == egp_NODE_INDEX) {
      if (ref < 0 || ref >= n) {
        ert_warning("%s: node index '%d' out of range", function, ref);
        continue;
      }
      if (!marked[ref]) {
        marked[ref] = true;
        appendIndex(positions, ref);
      }
    } else if (type == egp_NODE_ID || type == egp_NODE_GROUP_MASK) {
      for (int32 i = 0; i < n; ++i) {
        const egp_RawNode* node = graphA.node(i);
        bool named = type == egp_NODE_ID
                         ? node->id() == ref
                         : selects(node->groupBF(), ebs_BitField(static_cast<uint32>(ref)));
        if (named && !marked[i]) {
          marked[i] = true;
          appendIndex(positions, i);
        }
      }
    } else {
      ert_warning("%s: nodeRefA must be egp_NODE_INDEX or egp_NODE_ID or egp_NODE_GROUP_MASK",
                  function);
    }
  }
  va_end(args);
  return subGraph(graphA, positions, egp_NODE_INDEX, nullptr);
}

bool egp_RawGraph::equal(const egp_Graph& graphA, egp_EqualType typeA) const {
  // For any other type, egp_string raises the ert_Error from operator<<.
  if (typeA != EqualTopology) egp_string(typeA);
  const egp_RawGraph* other = ebs_objectAs<egp_RawGraph>(graphA, rawGraphRow());
  if (other == nullptr) {
    throw ert_Error("bool egp_RawGraph::equal( const egp_Graph& graphA, egp_EqualType typeA ) "
                    "const: '%s' is no egp_RawGraph",
                    graphA.pid().name());
  }
  if (numberOfNodes() != other->numberOfNodes() || numberOfEdges() != other->numberOfEdges()) {
    return false;
  }
  // Only counts and edge index pairs are compared; ids, bits and the raw tag play no part.
  for (int32 j = 0; j < numberOfEdges(); ++j) {
    if (!(*edge(j) == *other->edge(j))) return false;
  }
  return true;
}
