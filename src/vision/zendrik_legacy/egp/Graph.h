// The topology layer of the landmark graphs.
//
// - egp_RawNode (class id 0x700D): a node with an int32 id (for face graphs
//   the landmark number) and a 32-bit group bit field; bit 31 is always set,
//   so it stands for every node. egp_SpatialNode (0x700F) adds a 3D
//   position.
// - egp_Edge: an undirected connection naming two nodes by list position
//   (reference counted, no legacy object).
// - egp_Graph (0x7004): the abstract graph with an optional shared
//   attachment.
// - egp_RawGraph (0x700C): nodes and edges in lists, with index caches of
//   node and edge pointers rebuilt on demand, and a raw text tag.
//
// Node selection: an ebs_BitField selects the nodes whose group bits share a
// bit with it; 0xFFFFFFFF selects every node, 0 none.
//
// Records (text and binary, in the same order): a node's class header, "id
// = ", "group bit field = " (and a spatial node's "position ( x, y, z )");
// an edge "connection a, b"; a raw graph "egp_RawGraph 1.00 raw tag = ...",
// "number of nodes = N", the indexed node records, "number of edges = M",
// the indexed edge records. Counts are checked against the data, and an
// edge that names no node read is a read error.
//
// Positions handed to node, edge, id, groupBF, insertNode, connect and
// subGraph are checked: outside the graph they raise ert_RangeError.
// A graph is used by one thread at a time: even const access moves the list
// cursors and may rebuild a cache.
#ifndef VISION_ZENDRIK_LEGACY_EGP_GRAPH_H_
#define VISION_ZENDRIK_LEGACY_EGP_GRAPH_H_

#include "vision/zendrik_legacy/ebs/BitField.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/ert/ReadBudget.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"
#include "vision/zendrik_legacy/ert/TmplList.h"
#include "vision/zendrik_legacy/ert/TmplPtr.h"
#include "vision/zendrik_legacy/ets/Float3DVec.h"
#include "vision/zendrik_legacy/ets/IntVec.h"

class egr_Graphics;
class ets_IntRect;

// How an int32 reference names nodes.
enum egp_NodeRefType : int32 {
  egp_NODE_INDEX = 1,       // list position
  egp_NODE_ID = 2,          // every node with that id
  egp_NODE_GROUP_MASK = 3,  // every node whose bits share a bit with it
};

// The kind of graph comparison of equal().
enum egp_EqualType : int32 { EqualTopology = 1 };

// "EqualTopology" for 1; another value raises ert_Error.
ebs_String& operator<<(ebs_String& stringA, egp_EqualType equalTypeA);
ebs_String egp_string(egp_EqualType equalTypeA);

class egp_RawNode : public ebs_Object {
 public:
  egp_RawNode() : idE(0), groupBFE(0x80000000u) {}
  egp_RawNode(const egp_RawNode& nodeA)
      : ert_RefCounter(), ebs_Object(nodeA), idE(nodeA.idE), groupBFE(nodeA.groupBFE) {}
  ~egp_RawNode() override {}
  void rawInit() {
    idE = 0;
    groupBFE = ebs_BitField(0x80000000u);
  }

  // Copies id and bits from any egp_RawNode.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  egp_RawNode& operator=(const egp_RawNode& nodeA);
  // Equal ids and bits; false for another class.
  bool operator==(const ebs_Object& objectA) const override;
  bool operator==(const egp_RawNode& nodeA) const;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // The class header is optional; bit 31 is set in the bits read.
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  int32 id() const { return idE; }
  void id(int32 idA) { idE = idA; }
  ebs_BitField groupBF() const { return groupBFE; }
  ebs_BitField& groupBF() { return groupBFE; }
  // Stores the bits with bit 31 set.
  void groupBF(ebs_BitField bitsA) { groupBFE = ebs_BitField(bitsA.bits() | 0x80000000u); }

 private:
  int32 idE;
  ebs_BitField groupBFE;
};

class egp_SpatialNode : public egp_RawNode {
 public:
  egp_SpatialNode() {}
  egp_SpatialNode(const egp_SpatialNode& nodeA)
      : ert_RefCounter(), egp_RawNode(nodeA), positionE(nodeA.positionE) {}
  ~egp_SpatialNode() override {}

  // From a spatial node id, bits and position; from any raw node id and
  // bits.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  egp_SpatialNode& operator=(const egp_SpatialNode& nodeA);
  // Raw parts equal and positions within the relative tolerance 1e-4.
  bool operator==(const ebs_Object& objectA) const override;
  bool operator==(const egp_SpatialNode& nodeA) const;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // Text: z may be left out (z = 0); binary: a non-zero last byte is the old
  // file format, refused.
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  const ets_Float3DVec& position() const { return positionE; }
  ets_Float3DVec& position() { return positionE; }
  void position(const ets_Float3DVec& positionA) { positionE = positionA; }

 private:
  ets_Float3DVec positionE;
};

// A counted pointer to a node.
class egp_NodePtr : public ert_TmplPtr<egp_RawNode> {
 public:
  egp_NodePtr() {}
  egp_NodePtr(const egp_NodePtr& ptrA) : ert_TmplPtr<egp_RawNode>(ptrA) {}
  ~egp_NodePtr() override {}
  egp_NodePtr& operator=(const egp_NodePtr& ptrA) {
    ert_TmplPtr<egp_RawNode>::operator=(ptrA);
    return *this;
  }
  egp_NodePtr& operator=(egp_RawNode* nodeA) {
    ptr(nodeA);
    return *this;
  }
  // Holds a new node of the class, which must derive from egp_RawNode.
  egp_NodePtr& create(const ebs_ClassId& classIdA);
};

class egp_Edge : public virtual ert_RefCounter {
 public:
  egp_Edge() : firstE(0), secondE(0) {}
  // Copies only the two indices; the node pointers stay empty.
  egp_Edge(const egp_Edge& edgeA) : ert_RefCounter(), firstE(edgeA.firstE), secondE(edgeA.secondE) {}
  ~egp_Edge() override {}
  egp_Edge& operator=(const egp_Edge& edgeA);
  // Both indices equal in the same order.
  bool operator==(const egp_Edge& edgeA) const {
    return firstE == edgeA.firstE && secondE == edgeA.secondE;
  }
  void rawInit() {
    firstE = 0;
    secondE = 0;
  }

  virtual const ebs_ClassId& pid() const;
  // Text "connection a, b"; binary two int32.
  virtual esm_OutStream& write(esm_OutStream& outA) const;
  virtual esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType ioTypeA) const;
  void read(const char* fileA);

  egp_NodePtr firstNodeE;
  egp_NodePtr secondNodeE;
  int32 firstE;
  int32 secondE;
};

// A counted pointer to an edge; a new pointer holds a new default edge.
class egp_EdgePtr : public ert_TmplPtr<egp_Edge> {
 public:
  // Inside a read the edge is charged as built (ert/ReadBudget.h), besides
  // the list element that holds the pointer: it takes twice that.
  egp_EdgePtr() {
    ert_ReadBudget::charge(static_cast<int64>(sizeof(egp_Edge)), "egp_EdgePtr::egp_EdgePtr()");
    adopt(new egp_Edge());
  }
  egp_EdgePtr(const egp_EdgePtr& ptrA) : ert_TmplPtr<egp_Edge>(ptrA) {}
  ~egp_EdgePtr() override {}
  egp_EdgePtr& operator=(const egp_EdgePtr& ptrA) {
    ert_TmplPtr<egp_Edge>::operator=(ptrA);
    return *this;
  }
};

class egp_NodePtrArr : public ert_TmplArr<egp_NodePtr> {};
class egp_EdgePtrArr : public ert_TmplArr<egp_EdgePtr> {};

class egp_Graph : public ebs_Object {
 public:
  egp_Graph() {}
  egp_Graph(const egp_Graph& graphA) : ert_RefCounter(), ebs_Object(graphA) {}
  ~egp_Graph() override {}

  // Accepts any egp_Graph (shares its attachment).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  // Not available for the abstract graph.
  void free() override;

  // Shares the attachment.
  virtual egp_Graph& operator=(const egp_Graph& graphA);
  // The class of the nodes the graph creates.
  virtual const ebs_ClassId& nodePid() const = 0;
  virtual int32 versionNr() const { return 102; }
  virtual int32 numberOfNodes() const = 0;
  virtual int32 numberOfEdges() const = 0;
  // The graph drawn on the target; refused here.
  virtual void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const;
  virtual void paint(const egr_Graphics& graphicsA, const ets_Int2DVec& vecA) const;
  virtual void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
                     int32 heightA) const;
  virtual void paint(const egr_Graphics& graphicsA, const ets_IntRect& rectA) const;

  // The attached object; ert_Error when there is none.
  const ebs_Object& attachment() const;

 private:
  ebs_ObjectPtr attachmentE;
};

class egp_RawGraph : public egp_Graph {
 public:
  egp_RawGraph() {}
  egp_RawGraph(const egp_RawGraph& graphA);
  explicit egp_RawGraph(const ebs_Object& objectA);
  ~egp_RawGraph() override {}
  void rawInit() {}

  // Accepts egp_RawGraph and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  egp_Graph& operator=(const egp_Graph& graphA) override;
  egp_RawGraph& operator=(const egp_RawGraph& graphA);
  // Equal raw tags, node and edge counts, nodes (ids and bits) and edges;
  // false for another class.
  bool operator==(const ebs_Object& objectA) const override;
  bool operator==(const egp_RawGraph& graphA) const;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void collectivate() override {}
  // Empties the raw tag and removes every node and edge.
  void free() override;

  const ebs_ClassId& nodePid() const override;
  int32 numberOfNodes() const override { return nodeListE.size(); }
  int32 numberOfEdges() const override { return edgeListE.size(); }
  virtual void invalidateNodePtrArr() const;
  // Makes the graph nNodesA fresh nodes of nodePid() and no edges.
  virtual void numberOfNodes(int32 nNodesA);
  // A new node of nodePid() inserted before position posA (numberOfNodes()
  // appends); edge indices from posA on move up by one.
  virtual egp_RawNode& insertNode(int32 posA);
  virtual egp_RawNode& addNode();

  // Replaces the edges by nEdgesA default edges.
  void numberOfEdges(int32 nEdgesA);
  egp_RawNode* node(int32 indexA) const;
  egp_Edge* edge(int32 indexA) const;
  int32 id(int32 indexA) const;
  void id(int32 indexA, int32 idA);
  ebs_BitField groupBF(int32 indexA) const;
  ebs_BitField& groupBF(int32 indexA);
  void groupBF(int32 indexA, ebs_BitField bitsA);
  // The position of the first node with the id, or -1.
  int32 index(int32 idA) const;
  // The positions of all nodes with the id, in list order.
  ebs_IntArr indexArr(int32 idA) const;
  // The positions (ids) of the selected nodes, in list order.
  ebs_IntArr indexArr(ebs_BitField bitsA) const;
  ebs_IntArr idArr(ebs_BitField bitsA) const;
  // For every id, the position of a node with that id or -1.
  ebs_IntArr indexArr(const ebs_IntArr& idArrA) const;

  // Removes the nodes named by refA and every edge touching them.
  void removeNode(int32 refA, egp_NodeRefType typeA);
  // The index of the edge joining positions aA and bA (in either order),
  // added when there is none.
  int32 connect(int32 aA, int32 bA);
  // Removes the first edge joining aA and bA (in either order), if any.
  void disconnect(int32 aA, int32 bA);

  // The graph becomes the part of graphA named by refArrA (positions or
  // ids), nodes in ascending position of graphA with the edges among them;
  // usedIndicesA, when given, receives those positions. Another reference
  // type warns and changes nothing.
  egp_RawGraph& subGraph(const egp_RawGraph& graphA, const ebs_IntArr& refArrA,
                         egp_NodeRefType typeA, ebs_IntArr* usedIndicesA);
  // The same with countA pairs (int32 reference, egp_NodeRefType) as
  // arguments, the first being ref1A, type1A; bad pairs warn and are skipped.
  egp_RawGraph& subGraph(const egp_RawGraph& graphA, int32 countA, int32 ref1A,
                         egp_NodeRefType type1A, ...);

  // EqualTopology: equal node and edge counts and equal edge lists.
  bool equal(const egp_Graph& graphA, egp_EqualType typeA) const;

  const ebs_String& rawTag() const { return rawTagE; }
  void rawTag(const char* tagA) { rawTagE = tagA; }

  void createNodePtrArr() const;
  void createEdgePtrArr() const;
  void invalidateEdgePtrArr() const;
  // Points every edge's node pointers at the nodes its indices name.
  void completeEdgeConnections();

 protected:
  // Appends an edge (aA, bA) with its node pointers bound.
  void appendEdge(int32 aA, int32 bA);
  // Checks a position against the node count (upperA: the largest allowed).
  void checkNodePosition(int32 positionA, int32 upperA, const char* functionA) const;
  // Writes the node and edge counts and records of the counted forms (text
  // "number of nodes = N", "node index i: " and the node a line, the same
  // for edges).
  void writeCountedRecords(esm_OutStream& outA) const;
  // The node and edge counts and records of the counted forms (text
  // "number of nodes =", "node index i:" and the node, the same for edges),
  // checked and bound; readerA names the reader in the running-index errors.
  void readCountedRecords(esm_InStream& inA, int64 minNodeBytesA, const char* readerA);
  // Refuses, as a parse error, an edge that names no node of the graph.
  void checkEdges(esm_InStream& inA) const;
  // The ids and bits of the nodes of graphA at positionsA into fresh nodes,
  // with graphA's edges among them.
  void takePart(const egp_RawGraph& graphA, const ebs_IntArr& positionsA);
  // The count of a record, checked against the data left (at least
  // minBytesA a record).
  static int32 readCount(esm_InStream& inA, const char* keyA, int64 minBytesA);

  ebs_String rawTagE;

 private:
  mutable egp_NodePtrArr nodePtrArrE;
  mutable egp_EdgePtrArr edgePtrArrE;
  ert_TmplList<egp_NodePtr> nodeListE;
  ert_TmplList<egp_EdgePtr> edgeListE;
};

#endif  // VISION_ZENDRIK_LEGACY_EGP_GRAPH_H_
