/*
 * Holds a cue graph as plain arrays and object references: a point cluster for node positions,
 * node ids, group bit fields, packed edge entries, a cue collection with one cue per node, an
 * optional integrator and the cue image size. import fills the graph part from a spatial graph.
 * exportIt and paint turn it back into one, after checking that the arrays fit the node count. The
 * stream record is versioned. Reading collects every field into locals, checks the reference
 * classes and connections, and only then replaces the members. The typed pointer shares an object
 * only when it is a cue graph.
 */
#include "vision/zendrik_legacy/evc/CueGraph.h"

#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/ege/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/CueCommon.h"
#include "vision/zendrik_legacy/evc/GraphImageRelator.h"

namespace {

// Class rows of the graph, its collection, its integrator and the cluster type, used for class
// checks and typed access.
const ebs_ClassId& cueGraphRow() { return evc_classIdArrG[6]; }
const ebs_ClassId& cueCollectionRow() { return evc_classIdArrG[5]; }
const ebs_ClassId& integratorRow() { return evc_classIdArrG[12]; }
const ebs_ClassId& cueGraphClusterRow() { return ege_classIdArrG[6]; }

// Written in every record; read accepts older versions and skips the fields they lack.
constexpr int32 kCueGraphVersion = 102;
// Node indices a connection entry can hold (the first one shifted into the
// sign half).
constexpr int32 kMaxConnectedNodes = 32768;

// The arithmetic shift keeps the sign, so a first index with the top bit set comes back negative.
// Example: 0x00030007 gives first node 3 and second node 7.
int32 firstNode(int32 connectionA) { return connectionA >> 16; }
int32 secondNode(int32 connectionA) { return connectionA & 0xFFFF; }

// The first connection that names no node of nodesA, or -1.
int32 badConnection(const ebs_IntArr& connectionsA, int32 nodesA) {
  // Returns the index of the first bad entry, so callers can name it in their error.
  for (int32 j = 0; j < connectionsA.size(); ++j) {
    const int32 a = firstNode(connectionsA[j]);
    const int32 b = secondNode(connectionsA[j]);
    // secondNode is masked to 0..65535 and never negative, so only its upper bound is checked.
    if (a < 0 || a >= nodesA || b >= nodesA) return j;
  }
  return -1;
}

}  // namespace

// Delegating to the default constructor zeroes width and height before the assignment.
evc_CueGraph::evc_CueGraph(const evc_CueGraph& graphA) : evc_CueGraph() { *this = graphA; }

evc_CueGraph::evc_CueGraph(const ebs_Object& objectA) : evc_CueGraph() { *this = objectA; }

// Refuses any class that is not evc_CueGraph or derived from it.
ebs_Object& evc_CueGraph::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, cueGraphRow(),
                      "ebs_Object& evc_CueGraph::operator=( const ebs_Object& objectA ) ");
}

evc_Cue& evc_CueGraph::operator=(const evc_Cue& cueA) {
  operator=(static_cast<const ebs_Object&>(cueA));
  return *this;
}

// The self-assignment guard keeps the early return from touching any member.
evc_CueGraph& evc_CueGraph::operator=(const evc_CueGraph& graphA) {
  if (this == &graphA) return *this;
  clusterRefE = graphA.clusterRefE;
  cueCollectionRefE = graphA.cueCollectionRefE;
  idArrE = graphA.idArrE;
  groupBFArrE = graphA.groupBFArrE;
  connectionArrE = graphA.connectionArrE;
  widthE = graphA.widthE;
  heightE = graphA.heightE;
  spatialTagE = graphA.spatialTagE;
  integratorRefE = graphA.integratorRefE;
  return *this;
}

// ebs_objectAs gives null for an object of another class, which then compares unequal.
bool evc_CueGraph::operator==(const ebs_Object& objectA) const {
  if (!ebs_Object::operator==(objectA)) return false;
  const evc_CueGraph* other = ebs_objectAs<evc_CueGraph>(objectA, cueGraphRow());
  return other != nullptr && clusterRefE == other->clusterRefE &&
         cueCollectionRefE == other->cueCollectionRefE && idArrE == other->idArrE &&
         groupBFArrE == other->groupBFArrE && connectionArrE == other->connectionArrE;
}

const ebs_ClassId& evc_CueGraph::pid() const { return cueGraphRow(); }

// Empty references are skipped.
void evc_CueGraph::collectivate() {
  if (!cueCollectionRefE.empty()) cueCollectionRefE.ptr()->collectivate();
  if (!clusterRefE.empty()) clusterRefE.ptr()->collectivate();
}

// Integrator, tag and cue image size are left as they are.
void evc_CueGraph::free() {
  clusterRefE.free();
  cueCollectionRefE.free();
  idArrE.free();
  groupBFArrE.free();
  connectionArrE.free();
}

// Returns an empty pointer without a collection; otherwise always asks for precision 0.
ebs_ObjectPtr evc_CueGraph::createTrafo(int32) const {
  if (cueCollectionRefE.empty()) return ebs_ObjectPtr();
  return cueCollection().createTrafo(0);
}

// The cluster is reached through its class row, then cast to the cluster type.
const ege_Cluster3D& evc_CueGraph::cluster() const {
  return dynamic_cast<const ege_Cluster3D&>(clusterRefE.object(cueGraphClusterRow()));
}

const evc_CueCollection& evc_CueGraph::cueCollection() const {
  return dynamic_cast<const evc_CueCollection&>(cueCollectionRefE.object(cueCollectionRow()));
}

// Returns null both for an empty reference and for an object not of the integrator class.
const evc_Integrator* evc_CueGraph::integrator() const {
  return integratorRefE.empty()
             ? nullptr
             : ebs_objectAs<evc_Integrator>(*integratorRefE.ptr(), integratorRow());
}

// ---------------------------------------------------------------------------
// Spatial graphs

evc_CueGraph& evc_CueGraph::import(const egp_SpatialGraph& graphA) {
  const int32 n = graphA.numberOfNodes();
  // Indices up to 32767 fit 15 bits, so the first index, shifted left by 16, stays positive in the
  // packed entry.
  if (n > kMaxConnectedNodes) {
    throw ert_Error(
        "evc_CueGraph& evc_CueGraph::import( const egp_SpatialGraph& graphA ): %i nodes exceed "
        "the %i that connections can name",
        n, kMaxConnectedNodes);
  }
  // The graph part is cleared first, so no data from an earlier graph survives.
  free();
  // A bit field with all 32 bits set is passed to both cluster() and idArr().
  const ebs_BitField all(0xFFFFFFFFu);
  clusterRefE = graphA.cluster(all);
  idArrE = graphA.idArr(all);
  groupBFArrE.size(n, false);
  for (int32 i = 0; i < n; ++i) groupBFArrE[i] = static_cast<int32>(graphA.groupBF(i).bits());
  connectionArrE.size(graphA.numberOfEdges(), false);
  for (int32 j = 0; j < graphA.numberOfEdges(); ++j) {
    const egp_Edge& edge = *graphA.edge(j);
    // Example: an edge from node 3 to node 7 is stored as (3 << 16) | 7 = 0x00030007.
    connectionArrE[j] = static_cast<int32>((static_cast<uint32>(edge.firstE) << 16) |
                                           static_cast<uint32>(edge.secondE));
  }
  spatialTagE = graphA.spatialTag();
  return *this;
}

// import frees the graph again; the collection is assigned last so that free cannot release it.
evc_CueGraph& evc_CueGraph::create(const egp_SpatialGraph& graphA,
                                   const evc_CueCollection& collectionA) {
  free();
  import(graphA);
  cueCollectionRefE = collectionA;
  return *this;
}

const evc_CueGraph& evc_CueGraph::exportIt(egp_SpatialGraph& graphA) const {
  exportAt(cluster(), graphA,
           "const evc_CueGraph& evc_CueGraph::export( egp_SpatialGraph& graphA ) const");
  return *this;
}

const evc_CueGraph& evc_CueGraph::exportIt(const ege_Cluster3D& clusterA,
                                           egp_SpatialGraph& graphA) const {
  const char* function =
      "const evc_CueGraph& evc_CueGraph::export( const ege_Cluster3D& clusterA, egp_SpatialGraph& "
      "graphA ) const";
  // The point counts are compared before graphA is touched.
  if (clusterA.size() != cluster().size()) {
    throw ert_Error("%s: clusterA and *this have different number of nodes", function);
  }
  exportAt(clusterA, graphA, function);
  return *this;
}

// Every check comes before graphA.free(), so a failed export leaves the caller's graph unchanged.
void evc_CueGraph::exportAt(const ege_Cluster3D& positionsA, egp_SpatialGraph& graphA,
                            const char* functionA) const {
  const int32 n = idArrE.size();
  // The position cluster may hold more points than there are ids; only the first n are used.
  if (positionsA.size() < n || groupBFArrE.size() != n) {
    throw ert_Error("%s: %i ids, %i bit fields and %i positions", functionA, n, groupBFArrE.size(),
                    positionsA.size());
  }
  const int32 bad = badConnection(connectionArrE, n);
  if (bad >= 0) {
    throw ert_Error("%s: connection %i names no node of %i", functionA, bad, n);
  }
  graphA.free();
  graphA.numberOfNodes(n);
  for (int32 i = 0; i < n; ++i) {
    graphA.position(i, positionsA[i]);
    graphA.id(i, idArrE[i]);
    graphA.groupBF(i, ebs_BitField(static_cast<uint32>(groupBFArrE[i])));
  }
  graphA.numberOfEdges(connectionArrE.size());
  for (int32 j = 0; j < connectionArrE.size(); ++j) {
    graphA.edge(j)->firstE = firstNode(connectionArrE[j]);
    graphA.edge(j)->secondE = secondNode(connectionArrE[j]);
  }
  // Runs after all edge ends are set.
  graphA.completeEdgeConnections();
  graphA.spatialTag(spatialTagE.cStr());
}

// Throws rather than returning false when either reference is empty, naming the missing one.
bool evc_CueGraph::consistent() const {
  const char* function = "bool evc_CueGraph::consistent() const";
  if (clusterRefE.empty() || cueCollectionRefE.empty()) {
    throw ert_Error("%s: the graph has no %s", function,
                    clusterRefE.empty() ? "cluster" : "cue collection");
  }
  const int32 n = cluster().size();
  return idArrE.size() == n && groupBFArrE.size() == n && cueCollection().size() == n &&
         badConnection(connectionArrE, n) < 0;
}

// Paints a temporary spatial graph, so the same export errors can occur here.
void evc_CueGraph::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const {
  egp_SpatialGraph graph;
  exportIt(graph);
  graph.paint(graphicsA, xA, yA);
}

// ---------------------------------------------------------------------------
// Record

esm_OutStream& evc_CueGraph::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // Versions are compared as integers, so 102 is the 1.02 the header names.
  ebs_version(outA, pid(), kCueGraphVersion, false);
  // The field labels are written only in text mode; binary records carry the bare values.
  const bool text = outA.ascii();
  if (text) outA.write("spatial tag = ");
  spatialTagE.writeBlock(outA);
  if (text) outA.write("\ncluster ref = ");
  clusterRefE.write(outA);
  if (text) outA.write("\ncue collection ref = ");
  cueCollectionRefE.write(outA);
  if (text) outA.write("\nintegrator ref = ");
  integratorRefE.write(outA);
  if (text) outA.write("\nid arr = ");
  idArrE.write(outA);
  if (text) outA.write("\ngroup bit field arr =  ");
  groupBFArrE.write(outA);
  if (text) outA.write("\nconnection arr = ");
  connectionArrE.write(outA);
  if (text) outA.write("\ncue image width = ");
  outA.write(widthE);
  if (text) outA.write("\ncue image height = ");
  outA.write(heightE);
  if (text) outA.write('\n');
  return outA;
}

esm_InStream& evc_CueGraph::read(esm_InStream& inA) {
  const char* function = "esm_InStream& evc_CueGraph::read( esm_InStream& inA )";
  ebs_Object::read(inA);
  const int32 version = ebs_version(inA, pid(), kCueGraphVersion, false);
  const bool text = inA.ascii();
  // The tag and the integrator start from the current values, so a record that lacks them keeps
  // what the graph already had.
  ebs_String tag = spatialTagE;
  ebs_ObjectRef clusterRef;
  ebs_ObjectRef collectionRef;
  ebs_ObjectRef integratorRef = integratorRefE;
  ebs_IntArr ids;
  ebs_IntArr bits;
  ebs_IntArr connections;
  int32 width = 0;
  int32 height = 0;
  // Only records newer than version 100 carry a spatial tag; the integrator reference begins at
  // 102.
  if (version > 100) {
    if (text) inA.check("spatial tag =");
    tag.readBlock(inA);
  }
  if (text) inA.check("cluster ref =");
  clusterRef.read(inA);
  if (text) inA.check("cue collection ref =");
  collectionRef.read(inA);
  if (version >= 102) {
    if (text) inA.check("integrator ref =");
    integratorRef.read(inA);
  }
  if (text) inA.check("id arr =");
  ids.read(inA);
  if (text) inA.check("group bit field arr =");
  bits.read(inA);
  if (text) inA.check("connection arr =");
  connections.read(inA);
  if (text) inA.check("cue image width =");
  inA.read(width);
  if (text) inA.check("cue image height =");
  inA.read(height);
  // Each reference is paired with the class row it must hold when it is not empty.
  const struct {
    const ebs_ObjectRef& refE;
    const ebs_ClassId& rowE;
  } references[] = {{clusterRef, cueGraphClusterRow()},
                    {collectionRef, cueCollectionRow()},
                    {integratorRef, integratorRow()}};
  for (const auto& reference : references) {
    if (!reference.refE.empty() && !reference.refE.ptr()->pid().is(reference.rowE)) {
      inA.parseError("%s: a reference holds a '%s' in place of a '%s'", function,
                     reference.refE.ptr()->pid().name(), reference.rowE.name());
    }
  }
  // Connections are checked against the id count just read, since the cluster may not be known
  // yet.
  const int32 bad = badConnection(connections, ids.size());
  if (bad >= 0) {
    inA.parseError("%s: connection %i (0x%08X) names no node of %i", function, bad,
                   static_cast<uint32>(connections[bad]), ids.size());
  }
  // The members change only here, after the whole record has been read and checked; the references
  // are swapped in from the locals.
  spatialTagE = tag;
  clusterRefE.swap(clusterRef);
  cueCollectionRefE.swap(collectionRef);
  integratorRefE.swap(integratorRef);
  idArrE = ids;
  groupBFArrE = bits;
  connectionArrE = connections;
  widthE = width;
  heightE = height;
  return inA;
}

// A null pointer empties this one; an object of another class raises an error naming that class.
evc_CueGraphPtr& evc_CueGraphPtr::operator=(const ebs_ObjectPtr& ptrA) {
  evc_sharePtr(*this, ptrA, cueGraphRow(),
               "evc_CueGraphPtr& evc_CueGraphPtr::operator=( const ebs_ObjectPtr& objectPtrA ): "
               "cannot assign pointer to '%s'");
  return *this;
}
