// Graphs whose nodes carry objects, such as a local detector or a cue per
// landmark.
//
// - egp_ObjNode (class id 0x7008): a spatial node with a reference to any
//   legacy object (empty by default). Record: the spatial node's record and
//   the object's ebs_ObjectRef record.
// - egp_ObjGraph (0x7007): a spatial graph of egp_ObjNodes with a third tag,
//   a default node object (every node that addNode or insertNode makes
//   receives a clone of it) and a global object for the whole graph.
//   Record, version 1.02: the version alone ("1.02 "), "raw tag = ",
//   "spatial tag = " and "obj tag = " (the rest of a line each),
//   "principal matrix = " and the matrix, "number of nodes = N" with one
//   line "node index i: " and the node record a node, "number of edges = M"
//   with "edge index j: " and the edge, then "generic object ref = " and
//   "global object ref = " with the two references (records of 1.00 have
//   neither reference, of 1.01 only the first). Binary: int32 102, the tags
//   each ended by a line feed, the matrix, the counts and records, the two
//   references.
//
// Nodes without an object (made by numberOfNodes(int) or read as "NULL")
// are handled everywhere: object(i, o) gives them a clone, collectivate()
// skips them, and a deep copy from one leaves the target node without an
// object.
//
// egp_ObjGraphPtr and egp_ObjNodePtr load a new graph (node) from a stream
// or a file.
#ifndef VISION_ZENDRIK_LEGACY_EGP_OBJ_GRAPH_H_
#define VISION_ZENDRIK_LEGACY_EGP_OBJ_GRAPH_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"

class egp_ObjNode : public egp_SpatialNode {
 public:
  egp_ObjNode() {}
  // The spatial part and a clone of the other's object.
  egp_ObjNode(const egp_ObjNode& nodeA);
  ~egp_ObjNode() override {}

  // An egp_ObjNode is assigned whole; any other spatial node gives its
  // spatial part; any raw node its id and bits.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  egp_ObjNode& operator=(const egp_ObjNode& nodeA);
  // The spatial part only; the object stays.
  egp_ObjNode& operator=(const egp_SpatialNode& nodeA);
  // Equal spatial parts and equal objects (or both without one).
  bool operator==(const ebs_Object& objectA) const override;
  bool operator==(const egp_ObjNode& nodeA) const;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases the object.
  void free() override { refE.free(); }

  using ebs_Object::copy;
  // The spatial part, then a new object of the other's object's class that
  // copies it; from a node without an object the object is released.
  void copy(const egp_ObjNode& nodeA);
  // Reads the earlier node record: the spatial node, then in text the
  // reference only behind "object:", in binary only behind a true bool.
  esm_InStream& readOldVersion(esm_InStream& inA);

  // The object, or null.
  const ebs_Object* object() const { return refE.ptr(); }
  ebs_Object* object() { return refE.ptr(); }
  const ebs_ObjectRef& objectRef() const { return refE; }
  ebs_ObjectRef& objectRef() { return refE; }

 private:
  ebs_ObjectRef refE;
};

class egp_ObjGraph : public egp_SpatialGraph {
 public:
  egp_ObjGraph() {}
  // A shallow copy (assign with deep false).
  egp_ObjGraph(const egp_ObjGraph& graphA);
  explicit egp_ObjGraph(const ebs_Object& objectA);
  ~egp_ObjGraph() override {}

  // An egp_ObjGraph: assign(graph, false); another spatial graph: the
  // assignment from a spatial graph; any raw graph: its topology.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  egp_ObjGraph& operator=(const egp_ObjGraph& graphA);
  // Same topology: tags, matrix and every node's spatial part, objects kept;
  // other topology: the whole spatial graph, the nodes without objects. The
  // obj tag and the two objects stay.
  egp_ObjGraph& operator=(const egp_SpatialGraph& graphA);
  // The spatial graphs equal, the obj tags equal and every node equal as an
  // object node (the default and global objects are not compared).
  bool operator==(const ebs_Object& objectA) const override;
  bool operator==(const egp_ObjGraph& graphA) const;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // assign(graph, true) from an egp_ObjGraph; another class raises
  // ert_Error.
  ebs_Object& copy(const ebs_Object& objectA) override;
  // collectivate() of every node's object, in index order.
  void collectivate() override;
  // The spatial graph's free, then the obj tag is emptied; the default and
  // global objects stay.
  void free() override;
  const ebs_ClassId& nodePid() const override;

  // Nodes without objects.
  void numberOfNodes(int32 nNodesA) override;
  using egp_RawGraph::numberOfNodes;
  // The new node holds a clone of the default node object.
  egp_ObjNode& insertNode(int32 posA) override;
  egp_ObjNode& addNode() override;

  using egp_SpatialGraph::paint;
  // Not available (nor so the rectangle form): ert_NotImplementedError.
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
             int32 heightA) const override;

  // *this becomes graphA; with deepA the node objects are copied through
  // their copy(), otherwise cloned.
  void assign(const egp_ObjGraph& graphA, bool deepA);

  egp_ObjNode* node(int32 indexA) const;
  ebs_ObjectRef& objectRef(int32 indexA);
  // Node i's object is assigned from objectA when it is of objectA's class
  // or derived from it; otherwise (or without an object) it becomes a clone
  // of objectA.
  void object(int32 indexA, const ebs_Object& objectA);
  // Node i (every node) receives a new object of the class unless it holds
  // an object of exactly that class.
  void pid(int32 indexA, const ebs_ClassId& classIdA);
  void pid(const ebs_ClassId& classIdA);

  const ebs_String& objTag() const { return objTagE; }
  void objTag(const char* tagA) { objTagE = tagA; }
  const ebs_ObjectRef& defaultNodeObject() const { return defaultObjectE; }
  ebs_ObjectRef& defaultNodeObject() { return defaultObjectE; }
  const ebs_ObjectRef& globalObject() const { return globalObjectE; }
  ebs_ObjectRef& globalObject() { return globalObjectE; }

 private:
  ebs_String objTagE;
  ebs_ObjectRef defaultObjectE;
  ebs_ObjectRef globalObjectE;
};

class egp_ObjGraphPtr : public ebs_LoadablePtr<egp_ObjGraph> {
 public:
  using ebs_LoadablePtr<egp_ObjGraph>::operator=;
};

class egp_ObjNodePtr : public ebs_LoadablePtr<egp_ObjNode> {
 public:
  using ebs_LoadablePtr<egp_ObjNode>::operator=;
};

#endif  // VISION_ZENDRIK_LEGACY_EGP_OBJ_GRAPH_H_
