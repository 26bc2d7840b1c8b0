/*
 * Keeps a graph whose nodes carry 3D positions and a group bit field, together with a spatial tag
 * and a principal matrix that tracks the graph's linear frame. The node and edge structure comes
 * from egp_RawGraph, and this class adds positions and the frame on top. Queries pick nodes whose
 * group bits overlap a given bit field and derive centers, spreads, clusters and outlines from
 * their positions. Most transforms go through transformNodes, which copies positions from a source
 * graph and moves only the selected nodes. The principal matrix is updated only when every node
 * was selected. Records are written as version 101, and older streams are read through
 * readVersion100.
 */
#include "vision/zendrik_legacy/egp/SpatialGraph.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

#include "vision/zendrik_legacy/ebs/KeyOrder.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/egp/GraphRows.h"

namespace {

// Version written by write(); read() sends any smaller version to readVersion100 and reads this
// version in either binary or text form.
constexpr int32 kVersion = 101;

ets_Float3DMat identityMat() { return ets_Float3DMat(1, 0, 0, 0, 1, 0, 0, 0, 1); }

// The node pairs that text edges join, the smaller index in the high half,
// for the lookups of the pairs joined before.
struct PairAt {
  typedef int64 Key;
  // The order holds only positions and reads each key from the vector, so a pair must already be
  // pushed into pairsE before the order takes in its position.
  const int64& key(int32 positionA) const { return (*pairsE)[positionA]; }
  static bool less(int64 aA, int64 bA) { return aA < bA; }
  // Not owned; the vector must outlive the key order that reads through it.
  const std::vector<int64>* pairsE;
};

// Linear part handed to transformNodes by the scale methods, so that a full-graph scale also
// scales the principal matrix.
ets_Float3DMat diagonalMat(float xA, float yA, float zA) {
  return ets_Float3DMat(xA, 0, 0, 0, yA, 0, 0, 0, zA);
}

}  // namespace

egp_SpatialGraph::egp_SpatialGraph() : principalMatE(identityMat()) {}

// The bases are default-constructed and the frame starts as identity, and then the assignment
// below copies everything from graphA.
egp_SpatialGraph::egp_SpatialGraph(const egp_SpatialGraph& graphA)
    : ert_RefCounter(), egp_RawGraph(), principalMatE(identityMat()) {
  *this = graphA;
}

egp_SpatialGraph::egp_SpatialGraph(const ebs_Object& objectA) : egp_SpatialGraph() {
  *this = objectA;
}

void egp_SpatialGraph::rawInit() { principalMatE = identityMat(); }

// ---------------------------------------------------------------------------
// Assignment, comparison

ebs_Object& egp_SpatialGraph::operator=(const ebs_Object& objectA) {
  // A spatial source is copied in full, including its positions and frame; any other object only
  // sets the raw graph part.
  if (const egp_SpatialGraph* graph = ebs_objectAs<egp_SpatialGraph>(objectA, spatialGraphRow())) {
    return *this = *graph;
  }
  return egp_RawGraph::operator=(objectA);
}

egp_SpatialGraph& egp_SpatialGraph::operator=(const egp_SpatialGraph& graphA) {
  // Self-assignment returns early, because the raw assignment would otherwise rebuild the very
  // nodes being read.
  if (this == &graphA) return *this;
  egp_RawGraph::operator=(static_cast<const egp_RawGraph&>(graphA));
  spatialTagE = graphA.spatialTagE;
  principalMatE = graphA.principalMatE;
  // Positions are copied index by index after the raw part has matched the node count to graphA's.
  for (int32 i = 0; i < numberOfNodes(); ++i) position(i) = graphA.position(i);
  return *this;
}

// Only the raw structure is taken; spatialTagE and principalMatE keep their current values.
egp_SpatialGraph& egp_SpatialGraph::operator=(const egp_RawGraph& graphA) {
  egp_RawGraph::operator=(graphA);
  return *this;
}

bool egp_SpatialGraph::operator==(const ebs_Object& objectA) const {
  if (const egp_SpatialGraph* graph = ebs_objectAs<egp_SpatialGraph>(objectA, spatialGraphRow())) {
    return *this == *graph;
  }
  // A non-spatial object compares equal only if it is a raw graph and the raw parts match, so tags
  // and positions do not count in that case.
  return ebs_objectAs<egp_RawGraph>(objectA, rawGraphRow()) != nullptr &&
         egp_RawGraph::operator==(objectA);
}

bool egp_SpatialGraph::operator==(const egp_SpatialGraph& graphA) const {
  if (!egp_RawGraph::operator==(static_cast<const egp_RawGraph&>(graphA)) ||
      !(spatialTagE == graphA.spatialTagE) || !(principalMatE == graphA.principalMatE)) {
    return false;
  }
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    // Node equality is checked on top of the raw comparison, because that is where per-node data
    // such as positions can differ.
    if (!(*node(i) == *graphA.node(i))) return false;
  }
  return true;
}

const ebs_ClassId& egp_SpatialGraph::pid() const { return spatialGraphRow(); }

const ebs_ClassId& egp_SpatialGraph::nodePid() const { return spatialNodeRow(); }

// principalMatE is left as it is here; rawInit is what resets it to identity.
void egp_SpatialGraph::free() {
  egp_RawGraph::free();
  spatialTagE = "";
}

egp_SpatialNode& egp_SpatialGraph::insertNode(int32 posA) {
  return static_cast<egp_SpatialNode&>(egp_RawGraph::insertNode(posA));
}

egp_SpatialNode& egp_SpatialGraph::addNode() {
  return static_cast<egp_SpatialNode&>(egp_RawGraph::addNode());
}

void egp_SpatialGraph::paint(const egr_Graphics& graphicsA) const { paint(graphicsA, 0, 0); }

// ---------------------------------------------------------------------------
// Records

esm_OutStream& egp_SpatialGraph::write(esm_OutStream& outA) const {
  // Binary layout: raw tag, spatial tag, principal matrix, node count and nodes, then edge count
  // and edges. The binary branch of read() takes the part after the matrix through
  // readCountedRecords.
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kVersion, true);
  if (!outA.ascii()) {
    rawTagE.writeBlock(outA);
    spatialTagE.writeBlock(outA);
    principalMatE.write(outA);
    outA.write(numberOfNodes());
    for (int32 i = 0; i < numberOfNodes(); ++i) node(i)->write(outA);
    outA.write(numberOfEdges());
    for (int32 j = 0; j < numberOfEdges(); ++j) edge(j)->write(outA);
    return outA;
  }
  outA.write("raw tag = ");
  rawTagE.writeBlock(outA);
  outA.write(" spatial tag = ");
  spatialTagE.writeBlock(outA);
  outA.write("\nprincipal mat = ");
  principalMatE.write(outA);
  outA.write('\n');
  // In text form the node and edge sections appear only when they are non-empty, and read() takes
  // each one as optional.
  if (numberOfNodes() > 0) {
    outA.write("nodes: \n");
    for (int32 i = 0; i < numberOfNodes(); ++i) {
      char id[32];
      // Writes labels such as "id =    7", which the text reader matches with check("id =") before
      // reading the number.
      snprintf(id, sizeof(id), "  id = %4i ", node(i)->id());
      outA.write(id);
      outA.write("bf = ");
      node(i)->groupBF().write(outA);
      outA.write(" pos = ");
      position(i).write(outA);
      outA.write('\n');
    }
    outA.write("end_of_nodes\n");
  }
  if (numberOfEdges() > 0) {
    outA.write("edges: \n");
    for (int32 j = 0; j < numberOfEdges(); ++j) {
      outA.write("  ");
      edge(j)->write(outA);
      outA.write('\n');
    }
    outA.write("end_of_edges\n");
  }
  return outA;
}

esm_InStream& egp_SpatialGraph::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  int32 version = ebs_version(inA, pid(), kVersion, true);
  // Versions below 101 are read entirely by readVersion100, whatever the stream mode.
  if (version < kVersion) {
    readVersion100(inA);
  } else if (!inA.ascii()) {
    rawTagE.readBlock(inA);
    spatialTagE.readBlock(inA);
    principalMatE.read(inA);
    readCountedRecords(inA, 21, "egp_SpatialGraph::read( esm_InStream& inA )");
  } else {
    // The graph is emptied first, so that text nodes are appended from index 0 and the edge ends
    // below name the nodes read here.
    free();
    inA.check("raw tag =");
    rawTagE.readBlock(inA);
    inA.check("spatial tag =");
    spatialTagE.readBlock(inA);
    inA.check("principal mat =");
    principalMatE.read(inA);
    if (inA.take("nodes:")) {
      while (!inA.take("end_of_nodes")) {
        int32 id = 0;
        ebs_BitField bits;
        ets_Float3DVec position;
        inA.check("id =");
        inA.read(id);
        inA.check("bf =");
        bits.read(inA);
        inA.check("pos =");
        position.read(inA);
        // Nodes are created in file order, so the i-th node listed becomes index i, which the edge
        // ends refer to.
        egp_SpatialNode& node = addNode();
        node.id(id);
        node.position(position);
        node.groupBF(bits);
      }
    }
    if (inA.take("edges:")) {
      // A node pair is joined once, whichever way round and however often
      // the data names it (as connect() keeps it, without its search of
      // every edge for each one read).
      std::vector<int64> pairs;
      ebs_TmplKeyOrder<PairAt> joined(PairAt{&pairs});
      while (!inA.take("end_of_edges")) {
        egp_Edge edge;
        edge.read(inA);
        // Edge ends are node indices and must lie within the nodes read so far.
        if (edge.firstE < 0 || edge.firstE >= numberOfNodes() || edge.secondE < 0 ||
            edge.secondE >= numberOfNodes()) {
          inA.parseError("esm_InStream& egp_SpatialGraph::read( esm_InStream& inA ): the "
                         "connection %i, %i names no node of the %i read",
                         edge.firstE, edge.secondE, numberOfNodes());
        }
        // The pair is ordered and packed with the smaller index in the high 32 bits. For example,
        // an edge 5,2 gives ends (2,5) and key 2<<32|5, the same key as for edge 2,5.
        auto ends = std::minmax(edge.firstE, edge.secondE);
        int64 pair = static_cast<int64>(ends.first) << 32 | ends.second;
        // find() below zero means the pair is new; a repeated or reversed pair is skipped without
        // adding a second edge.
        if (joined.find(pair) < 0) {
          pairs.push_back(pair);
          // add() comes after push_back because the order reads the new key through PairAt from
          // pairs.
          joined.add();
          appendEdge(edge.firstE, edge.secondE);
        }
      }
    }
  }
  return inA;
}

// Version 100 stored both tags as whole lines, after a label and spaces in text mode, and its
// matrix carried the "principal matrix =" label.
void egp_SpatialGraph::readVersion100(esm_InStream& inA) {
  bool text = inA.ascii();
  if (text) {
    inA.check("raw tag =");
    esm_spc(inA);
  }
  rawTagE.readLine(inA);
  if (text) {
    inA.check("spatial tag =");
    esm_spc(inA);
  }
  spatialTagE.readLine(inA);
  readPrincipalAxes(inA);
  readCountedRecords(inA, 21, "egp_SpatialGraph::read( esm_InStream& inA )");
}

// Uses the "principal matrix =" label that readPrincipalAxes checks for, not the "principal mat ="
// label of the current text record.
esm_OutStream& egp_SpatialGraph::writePrincipalAxes(esm_OutStream& outA) const {
  if (outA.ascii()) outA.write("principal matrix = ");
  principalMatE.write(outA);
  if (outA.ascii()) outA.write('\n');
  return outA;
}

esm_InStream& egp_SpatialGraph::readPrincipalAxes(esm_InStream& inA) {
  if (inA.ascii()) inA.check("principal matrix =");
  principalMatE.read(inA);
  return inA;
}

// ---------------------------------------------------------------------------
// Positions and queries

egp_SpatialNode* egp_SpatialGraph::node(int32 indexA) const {
  return static_cast<egp_SpatialNode*>(egp_RawGraph::node(indexA));
}

const ets_Float3DVec& egp_SpatialGraph::position(int32 indexA) const {
  // Returns a reference into the node itself, so writes through the non-const overload change the
  // graph directly.
  return node(indexA)->position();
}

ets_Float3DVec& egp_SpatialGraph::position(int32 indexA) { return node(indexA)->position(); }

void egp_SpatialGraph::position(int32 indexA, const ets_Float3DVec& positionA) {
  node(indexA)->position(positionA);
}

// The cluster size must equal the node count, and entry i becomes the position of node i.
void egp_SpatialGraph::positions(const ege_Cluster3D& clusterA) {
  ege_checkListSize(clusterA.size(), numberOfNodes(),
                    "void egp_SpatialGraph::positions( const ege_Cluster3D& clusterA )");
  for (int32 i = 0; i < numberOfNodes(); ++i) position(i) = clusterA[i];
}

void egp_SpatialGraph::positionsXY(const ege_Cluster2D& clusterA) {
  ege_checkListSize(clusterA.size(), numberOfNodes(),
                    "void egp_SpatialGraph::positionsXY( const ege_Cluster2D& clusterA )");
  for (int32 i = 0; i < numberOfNodes(); ++i) position(i) = ets_Float3DVec(clusterA[i]);
}

double egp_SpatialGraph::edgeLength(int32 indexA) const {
  const egp_Edge* e = edge(indexA);
  // Both end pointers are required; an edge that is not linked to its nodes raises an error and
  // yields no length.
  const egp_SpatialNode* first = static_cast<const egp_SpatialNode*>(e->firstNodeE.ptr());
  const egp_SpatialNode* second = static_cast<const egp_SpatialNode*>(e->secondNodeE.ptr());
  if (first == nullptr || second == nullptr) {
    throw ert_Error("double egp_SpatialGraph::edgeLength( int32 indexA ) const: edge %i is not "
                    "connected to nodes",
                    indexA);
  }
  return (first->position() - second->position()).norm();
}

bool egp_SpatialGraph::selected(int32 indexA, ebs_BitField bitsA) const {
  // A node counts as selected when it shares at least one bit with bitsA, so kAll picks every node
  // that has any group bit set.
  return (node(indexA)->groupBF().bits() & bitsA.bits()) != 0;
}

int32 egp_SpatialGraph::selectedCount(ebs_BitField bitsA) const {
  int32 count = 0;
  for (int32 i = 0; i < numberOfNodes(); ++i) count += selected(i, bitsA) ? 1 : 0;
  return count;
}

ets_Float3DVec egp_SpatialGraph::center(ebs_BitField bitsA) const {
  ets_Float3DVec sum;
  int32 count = 0;
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    if (!selected(i, bitsA)) continue;
    sum += position(i);
    ++count;
  }
  // With no node selected, the result is a default-constructed vector and no division happens.
  if (count == 0) return ets_Float3DVec();
  sum *= static_cast<float>(1.0 / count);
  return sum;
}

ets_FloatRect egp_SpatialGraph::boundingBoxXY(ebs_BitField bitsA) const {
  ege_Cluster2D points = clusterXY(bitsA);
  return points.boundingBox();
}

// Root mean square XY distance of the selected nodes from their center. For example, nodes at
// (0,0) and (2,0) have center (1,0), each lies 1 away, the sum is 2, and the result is sqrt(2/2) =
// 1.
double egp_SpatialGraph::expansionXY(ebs_BitField bitsA) const {
  if (numberOfNodes() == 0) {
    ert_warning("double egp_SpatialGraph::expansionXY( ebs_BitField groupBFA ) const: graph is empty");
    return 0;
  }
  ets_Float3DVec c = center(bitsA);
  double sum = 0;
  int32 count = 0;
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    if (!selected(i, bitsA)) continue;
    double dx = static_cast<double>(position(i).xE) - c.xE;
    double dy = static_cast<double>(position(i).yE) - c.yE;
    sum += dx * dx + dy * dy;
    ++count;
  }
  // A non-empty graph with no selected node also yields 0, but without the warning.
  return count == 0 ? 0 : std::sqrt(sum / count);
}

ege_Cluster2D egp_SpatialGraph::clusterXY(ebs_BitField bitsA) const {
  return clusterXY(indexArr(bitsA));
}

ege_Cluster3D egp_SpatialGraph::cluster(ebs_BitField bitsA) const { return cluster(indexArr(bitsA)); }

// Entry k of the result is the position of node indexArrA[k], in the order the array lists them.
ege_Cluster2D egp_SpatialGraph::clusterXY(const ebs_IntArr& indexArrA) const {
  ege_Cluster2D result;
  result.size(indexArrA.size());
  for (int32 k = 0; k < indexArrA.size(); ++k) result[k] = ets_Float2DVec(position(indexArrA[k]));
  return result;
}

ege_Cluster3D egp_SpatialGraph::cluster(const ebs_IntArr& indexArrA) const {
  ege_Cluster3D result;
  result.size(indexArrA.size());
  for (int32 k = 0; k < indexArrA.size(); ++k) result[k] = position(indexArrA[k]);
  return result;
}

ets_FloatPolygon egp_SpatialGraph::boundingPolygonXY() const {
  return ege_giftWrap(clusterXY(kAll), true);
}

// ---------------------------------------------------------------------------
// Moves and transforms

template <class Map>
egp_SpatialGraph& egp_SpatialGraph::transformNodes(const egp_SpatialGraph& srcA,
                                                   ebs_BitField bitsA,
                                                   const ets_Float3DMat& linearA,
                                                   Map newPositionA) {
  // srcA must have as many nodes as this graph. srcA may be this graph, because each source
  // position is copied into p before node i is written.
  ege_checkListSize(srcA.numberOfNodes(), numberOfNodes(),
                    "egp_SpatialGraph& egp_SpatialGraph::transform( ..., const egp_SpatialGraph& "
                    "srcA, ebs_BitField groupBFA )");
  int32 count = 0;
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    ets_Float3DVec p = srcA.position(i);
    if (selected(i, bitsA)) {
      position(i) = newPositionA(p);
      ++count;
    } else {
      position(i) = p;
    }
  }
  // The frame follows the transform only when every node moved. Then principalMatE becomes linearA
  // times srcA's frame; a partial selection leaves principalMatE unchanged.
  if (count == numberOfNodes()) principalMatE = linearA * srcA.principalMatE;
  return *this;
}

egp_SpatialGraph& egp_SpatialGraph::operator+=(const ets_Float3DVec& vecA) {
  return move(vecA, kAll);
}

egp_SpatialGraph& egp_SpatialGraph::operator*=(double& factorA) {
  // Scales every selected node about the center of all selected nodes, with the factor narrowed to
  // float.
  return scale(static_cast<float>(factorA), center(kAll), kAll);
}

// Translations leave principalMatE unchanged, because a shift does not alter the frame's axes.
egp_SpatialGraph& egp_SpatialGraph::move(const ets_Float3DVec& vecA, ebs_BitField bitsA) {
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    if (selected(i, bitsA)) position(i) += vecA;
  }
  return *this;
}

egp_SpatialGraph& egp_SpatialGraph::moveXY(const ets_Float2DVec& vecA, ebs_BitField bitsA) {
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    if (!selected(i, bitsA)) continue;
    position(i).xE += vecA.xE;
    position(i).yE += vecA.yE;
  }
  return *this;
}

// Unselected nodes take srcA's positions unchanged, and selected ones take them shifted by vecA.
egp_SpatialGraph& egp_SpatialGraph::move(const ets_Float3DVec& vecA, const egp_SpatialGraph& srcA,
                                         ebs_BitField bitsA) {
  ege_checkListSize(srcA.numberOfNodes(), numberOfNodes(),
                    "egp_SpatialGraph& egp_SpatialGraph::move( const ets_Float3DVec& vecA, const "
                    "egp_SpatialGraph& srcA, ebs_BitField groupBFA )");
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    ets_Float3DVec p = srcA.position(i);
    if (selected(i, bitsA)) p += vecA;
    position(i) = p;
  }
  return *this;
}

egp_SpatialGraph& egp_SpatialGraph::transform(const ets_Float3DAlt& altA,
                                              const egp_SpatialGraph& srcA, ebs_BitField bitsA) {
  // When the raw structure differs, the whole of srcA is copied first, so that node i here matches
  // node i of srcA before its positions are mapped.
  if (!egp_RawGraph::operator==(static_cast<const egp_RawGraph&>(srcA))) *this = srcA;
  return transformNodes(srcA, bitsA, altA.matE, [&](const ets_Float3DVec& pA) {
    ets_Float3DVec out;
    altA.map(pA, out);
    return out;
  });
}

egp_SpatialGraph& egp_SpatialGraph::transform(const ets_Float3DAlt& altA, ebs_BitField bitsA) {
  return transform(altA, *this, bitsA);
}

egp_SpatialGraph& egp_SpatialGraph::transform(const ets_Float3DMat& matA,
                                              const ets_Float3DVec& centerA,
                                              const egp_SpatialGraph& srcA, ebs_BitField bitsA) {
  // Maps each selected node about centerA: p becomes matA*(p-centerA)+centerA, so centerA itself
  // stays fixed.
  return transformNodes(srcA, bitsA, matA,
                        [&](const ets_Float3DVec& pA) { return matA * (pA - centerA) + centerA; });
}

egp_SpatialGraph& egp_SpatialGraph::transform(const ets_Float3DMat& matA,
                                              const ets_Float3DVec& centerA, ebs_BitField bitsA) {
  return transform(matA, centerA, *this, bitsA);
}

egp_SpatialGraph& egp_SpatialGraph::transform(const ets_Float3DMat& matA, ebs_BitField bitsA) {
  // The pivot is the center of the selected nodes, worked out before any of them move.
  return transform(matA, center(bitsA), *this, bitsA);
}

egp_SpatialGraph& egp_SpatialGraph::scale(float factorA, const ets_Float3DVec& centerA,
                                          const egp_SpatialGraph& srcA, ebs_BitField bitsA) {
  return transformNodes(srcA, bitsA, diagonalMat(factorA, factorA, factorA),
                        [&](const ets_Float3DVec& pA) {
                          ets_Float3DVec d = pA - centerA;
                          d *= factorA;
                          return d + centerA;
                        });
}

egp_SpatialGraph& egp_SpatialGraph::scale(float factorA, const ets_Float3DVec& centerA,
                                          ebs_BitField bitsA) {
  return scale(factorA, centerA, *this, bitsA);
}

egp_SpatialGraph& egp_SpatialGraph::scale(float factorA, ebs_BitField bitsA) {
  return scale(factorA, center(bitsA), *this, bitsA);
}

egp_SpatialGraph& egp_SpatialGraph::scaleX(float factorA, const ets_Float3DVec& centerA,
                                           const egp_SpatialGraph& srcA, ebs_BitField bitsA) {
  // Only x changes. For example, with factor 2 and center x 10, a node at x 13 moves to 16. The
  // linear part diag(factor,1,1) updates the frame.
  return transformNodes(srcA, bitsA, diagonalMat(factorA, 1, 1), [&](ets_Float3DVec pA) {
    pA.xE = (pA.xE - centerA.xE) * factorA + centerA.xE;
    return pA;
  });
}

egp_SpatialGraph& egp_SpatialGraph::scaleY(float factorA, const ets_Float3DVec& centerA,
                                           const egp_SpatialGraph& srcA, ebs_BitField bitsA) {
  return transformNodes(srcA, bitsA, diagonalMat(1, factorA, 1), [&](ets_Float3DVec pA) {
    pA.yE = (pA.yE - centerA.yE) * factorA + centerA.yE;
    return pA;
  });
}

// Rotates within the plane of coordinates k1A and k2A about centerA, computing in double. For
// example, rotateZ by pi/2 about the origin takes (1,0,0) to (0,1,0). rotationA is used only for
// the frame update.
egp_SpatialGraph& egp_SpatialGraph::rotatePlane(int32 k1A, int32 k2A, double angleA,
                                                const ets_Float3DVec& centerA,
                                                const egp_SpatialGraph& srcA, ebs_BitField bitsA,
                                                const ets_Float3DMat& rotationA) {
  double c = std::cos(angleA);
  double s = std::sin(angleA);
  return transformNodes(srcA, bitsA, rotationA, [&](ets_Float3DVec pA) {
    double d1 = static_cast<double>(ege_coord(pA, k1A)) - ege_coord(centerA, k1A);
    double d2 = static_cast<double>(ege_coord(pA, k2A)) - ege_coord(centerA, k2A);
    ege_coord(pA, k1A) = static_cast<float>(ege_coord(centerA, k1A) + d1 * c - d2 * s);
    ege_coord(pA, k2A) = static_cast<float>(ege_coord(centerA, k2A) + d1 * s + d2 * c);
    return pA;
  });
}

egp_SpatialGraph& egp_SpatialGraph::rotateX(double angleA, const ets_Float3DVec& centerA,
                                            const egp_SpatialGraph& srcA, ebs_BitField bitsA) {
  ets_Float3DMat rotation;
  rotation.setRotationX(static_cast<float>(angleA));
  // Axis pair (1,2), meaning y then z, so the positive sense matches a rotation about x.
  return rotatePlane(1, 2, angleA, centerA, srcA, bitsA, rotation);
}

egp_SpatialGraph& egp_SpatialGraph::rotateY(double angleA, const ets_Float3DVec& centerA,
                                            const egp_SpatialGraph& srcA, ebs_BitField bitsA) {
  ets_Float3DMat rotation;
  rotation.setRotationY(static_cast<float>(angleA));
  // Axis pair (2,0), meaning z then x, which keeps the right-handed sense of a rotation about y.
  return rotatePlane(2, 0, angleA, centerA, srcA, bitsA, rotation);
}

egp_SpatialGraph& egp_SpatialGraph::rotateZ(double angleA, const ets_Float3DVec& centerA,
                                            const egp_SpatialGraph& srcA, ebs_BitField bitsA) {
  ets_Float3DMat rotation;
  rotation.setRotationZ(static_cast<float>(angleA));
  return rotatePlane(0, 1, angleA, centerA, srcA, bitsA, rotation);
}

egp_SpatialGraph& egp_SpatialGraph::rotateZ(double angleA, const ets_Float3DVec& centerA,
                                            ebs_BitField bitsA) {
  return rotateZ(angleA, centerA, *this, bitsA);
}

egp_SpatialGraph& egp_SpatialGraph::rotateXY(float azimuthA, float polarA,
                                             const ets_Float3DVec& centerA,
                                             const egp_SpatialGraph& srcA, ebs_BitField bitsA) {
  ets_Float3DMat rotation;
  // Here the same matrix both moves the nodes and updates the frame, unlike rotatePlane's separate
  // trigonometry.
  rotation.setRotationXY(azimuthA, polarA);
  return transformNodes(srcA, bitsA, rotation, [&](const ets_Float3DVec& pA) {
    return rotation * (pA - centerA) + centerA;
  });
}

egp_SpatialGraph& egp_SpatialGraph::transform(const ets_VectorMap3D& mapA, ebs_BitField bitsA) {
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    if (!selected(i, bitsA)) continue;
    ets_Float3DVec out;
    mapA.map(position(i), out);
    position(i) = out;
  }
  // When all nodes were mapped, each column of the principal matrix is passed through mapA and the
  // matrix is rebuilt from the mapped columns.
  if (selectedCount(bitsA) == numberOfNodes()) {
    ets_Float3DMat& m = principalMatE;
    ets_Float3DVec columns[3] = {ets_Float3DVec(m.a11E, m.a21E, m.a31E),
                                 ets_Float3DVec(m.a12E, m.a22E, m.a32E),
                                 ets_Float3DVec(m.a13E, m.a23E, m.a33E)};
    for (ets_Float3DVec& column : columns) {
      ets_Float3DVec out;
      mapA.map(column, out);
      column = out;
    }
    m = ets_Float3DMat(columns[0].xE, columns[1].xE, columns[2].xE, columns[0].yE, columns[1].yE,
                       columns[2].yE, columns[0].zE, columns[1].zE, columns[2].zE);
  }
  return *this;
}

egp_SpatialGraph& egp_SpatialGraph::transformXY(const ets_VectorMap2D& mapA, ebs_BitField bitsA) {
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    if (!selected(i, bitsA)) continue;
    ets_Float2DVec out;
    mapA.map(ets_Float2DVec(position(i)), out);
    position(i) = ets_Float3DVec(out);
  }
  if (selectedCount(bitsA) == numberOfNodes()) {
    ets_Float3DMat& m = principalMatE;
    // Pointers into the frame's first two rows; each column's x and y are mapped in place, and the
    // third row is left unchanged.
    float* columns[3][2] = {{&m.a11E, &m.a21E}, {&m.a12E, &m.a22E}, {&m.a13E, &m.a23E}};
    for (auto& column : columns) {
      ets_Float2DVec out;
      mapA.map(ets_Float2DVec(*column[0], *column[1]), out);
      *column[0] = out.xE;
      *column[1] = out.yE;
    }
  }
  return *this;
}

// ---------------------------------------------------------------------------
// Principal matrix

void egp_SpatialGraph::determinePrincipalMat(const egp_SpatialGraph& refA, bool planarA) {
  // Composes the matrix that egp_transformMat returns for refA and this graph with refA's frame,
  // so the frame here is expressed relative to refA's.
  principalMatE = egp_transformMat(refA, *this, planarA) * refA.principalMatE;
}

ets_Float3DMat egp_SpatialGraph::transPrincipalIso() const {
  // The columns are scaled to unit length and then laid out as rows. When those columns are
  // orthogonal, the result is the inverse of the normalized frame.
  ets_Float3DMat n = principalMatE.normalizedCols();
  return ets_Float3DMat(n.a11E, n.a21E, n.a31E, n.a12E, n.a22E, n.a32E, n.a13E, n.a23E, n.a33E);
}

void egp_SpatialGraph::accumulateMoments(float& sxxA, float& sxyA, float& sxzA, float& syyA,
                                         float& syzA, float xA, float yA, float zA,
                                         const ets_Float3DVec& centerA, float kA) const {
  // Adds five of the six second moments of the offset from centerA, weighted by exp(-k*|d|^2). For
  // example, with k 0.5 and d (1,0,0), w is about 0.607, and only sxxA grows. The zz moment is not
  // accumulated.
  ets_Float3DVec d = ets_Float3DVec(xA, yA, zA) - centerA;
  float w = std::exp(-kA * static_cast<float>(d.norm2()));
  sxxA += w * d.xE * d.xE;
  sxyA += w * d.xE * d.yE;
  sxzA += w * d.xE * d.zE;
  syyA += w * d.yE * d.yE;
  syzA += w * d.yE * d.zE;
}

// ---------------------------------------------------------------------------
// Sub-graphs and rescaling

egp_SpatialGraph& egp_SpatialGraph::subGraph(const egp_SpatialGraph& graphA,
                                             const ebs_IntArr& refArrA, egp_NodeRefType typeA,
                                             ebs_IntArr* usedIndicesA) {
  // Building from itself would rebuild this graph while it is still being read, so a copy is taken
  // first and used as the source.
  if (&graphA == this) {
    egp_SpatialGraph copy(graphA);
    return subGraph(copy, refArrA, typeA, usedIndicesA);
  }
  ebs_IntArr used;
  egp_RawGraph::subGraph(graphA, refArrA, typeA, &used);
  // Positions are copied, and usedIndicesA filled, only for index or id references. Other
  // reference types return with the raw structure alone.
  if (typeA != egp_NODE_INDEX && typeA != egp_NODE_ID) return *this;
  // Node i of the new graph takes the position of source node used[i].
  for (int32 i = 0; i < used.size(); ++i) position(i) = graphA.position(used[i]);
  if (usedIndicesA != nullptr) *usedIndicesA = used;
  return *this;
}

egp_SpatialGraph egp_SpatialGraph::subGraph(const ebs_IntArr& refArrA, egp_NodeRefType typeA,
                                            ebs_IntArr* usedIndicesA) const {
  egp_SpatialGraph result;
  result.subGraph(*this, refArrA, typeA, usedIndicesA);
  return result;
}

egp_SpatialGraph egp_SpatialGraph::subGraph(ebs_BitField bitsA, ebs_IntArr* usedIndicesA) const {
  return subGraph(indexArr(bitsA), egp_NODE_INDEX, usedIndicesA);
}

// With a matching raw structure only the frame is taken and the existing positions stay; otherwise
// srcA is copied in full.
void egp_SpatialGraph::takeFrame(const egp_SpatialGraph& srcA) {
  if (egp_RawGraph::operator==(static_cast<const egp_RawGraph&>(srcA))) {
    principalMatE = srcA.principalMatE;
  } else {
    *this = srcA;
  }
}

egp_SpatialGraph& egp_SpatialGraph::rescale(const egp_SpatialGraph& srcA, const ets_IntRect& rectA,
                                            int32 widthA, int32 heightA) {
  // A local copy lets srcA be this same graph, because takeFrame may overwrite this graph before
  // the positions are read.
  egp_SpatialGraph source(srcA);
  takeFrame(source);
  // Maps the rectangle onto a widthA by heightA grid. For example, x 100..300 with width 50 gives
  // sx 0.25, so x 200 becomes (200-100)*0.25 = 25. z is scaled by the mean of sx and sy.
  float sx = static_cast<float>(widthA) / static_cast<float>(rectA.vecMaxE.xE - rectA.vecMinE.xE);
  float sy = static_cast<float>(heightA) / static_cast<float>(rectA.vecMaxE.yE - rectA.vecMinE.yE);
  float sz = (sx + sy) / 2;
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    const ets_Float3DVec& p = source.position(i);
    position(i) = ets_Float3DVec((p.xE - rectA.vecMinE.xE) * sx, (p.yE - rectA.vecMinE.yE) * sy,
                                 p.zE * sz);
  }
  return *this;
}

egp_SpatialGraph& egp_SpatialGraph::invRescale(const egp_SpatialGraph& srcA,
                                               const ets_IntRect& rectA, int32 widthA,
                                               int32 heightA) {
  egp_SpatialGraph source(srcA);
  takeFrame(source);
  // Inverse of rescale. With the same numbers, sx is 200/50 = 4, so x 25 returns to 25*4+100 =
  // 200.
  float sx = static_cast<float>(rectA.vecMaxE.xE - rectA.vecMinE.xE) / static_cast<float>(widthA);
  float sy = static_cast<float>(rectA.vecMaxE.yE - rectA.vecMinE.yE) / static_cast<float>(heightA);
  float sz = (sx + sy) / 2;
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    const ets_Float3DVec& p = source.position(i);
    position(i) = ets_Float3DVec(p.xE * sx + rectA.vecMinE.xE, p.yE * sy + rectA.vecMinE.yE,
                                 p.zE * sz);
  }
  return *this;
}
