/*
 * Implements nodes that carry a reference to any legacy object, and graphs of such nodes.
 * Assignment from a generic object dispatches on the class row, checking the most derived class
 * first. Copying goes through assign(): plain reference assignment when shallow, deepCopy when
 * deep. The topology comparison decides whether the existing nodes are kept or rebuilt. Records
 * write the three tags, the principal axes, the counted node and edge records, and then the
 * default and global references, which read() accepts only from versions that had them.
 */
#include "vision/zendrik_legacy/egp/ObjGraph.h"

#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/egp/GraphRows.h"

namespace {

// Written as the record version; read() compares the version it reads against 101 and 102 to
// decide which trailing references are present.
constexpr int32 kObjGraphVersion = 102;

// The class ids that pid() and nodePid() return and that the dispatching assignments and
// comparisons test against.
inline const ebs_ClassId& objGraphRow() { return egp_classIdArrG[7]; }
inline const ebs_ClassId& objNodeRow() { return egp_classIdArrG[8]; }

// The tag lines of the record: text "<key> " and the tag, binary the tag;
// a line feed after either.
void writeTag(esm_OutStream& outA, const char* keyA, const ebs_String& tagA) {
  if (outA.ascii()) {
    outA.write(keyA);
    outA.write(" ");
  }
  tagA.write(outA);
  outA.write('\n');
}

// Mirrors writeTag: in text the key and the spaces after it are consumed, and readLine takes the
// tag up to the line feed that writeTag appended.
ebs_String readTag(esm_InStream& inA, const char* keyA) {
  if (inA.ascii()) {
    inA.check(keyA);
    esm_spc(inA);
  }
  ebs_String tag;
  tag.readLine(inA);
  return tag;
}

// refA holds a new object of sourceA's class that copied sourceA, or
// nothing when sourceA is null.
void deepCopy(ebs_ObjectRef& refA, const ebs_Object* sourceA) {
  if (sourceA == nullptr) {
    refA.free();
    return;
  }
  ebs_ObjectPtr created;
  // The object is created from sourceA's own class id, so the copy keeps the derived class, and
  // copy() then fills in its state.
  created.create(sourceA->pid());
  created->copy(*sourceA);
  refA.objectPtr(created);
}

}  // namespace

// ---------------------------------------------------------------------------
// egp_ObjNode

egp_ObjNode::egp_ObjNode(const egp_ObjNode& nodeA)
    : ert_RefCounter(), egp_SpatialNode(nodeA), refE(nodeA.refE) {}

ebs_Object& egp_ObjNode::operator=(const ebs_Object& objectA) {
  // egp_ObjNode is tested before egp_SpatialNode because an object node is also a spatial node; in
  // the other order the object would never be assigned.
  if (const egp_ObjNode* node = ebs_objectAs<egp_ObjNode>(objectA, objNodeRow())) {
    return *this = *node;
  }
  // A plain spatial node sets only the spatial part, through the overload that leaves refE as it
  // is.
  if (const egp_SpatialNode* node = ebs_objectAs<egp_SpatialNode>(objectA, spatialNodeRow())) {
    return *this = *node;
  }
  return egp_RawNode::operator=(objectA);
}

egp_ObjNode& egp_ObjNode::operator=(const egp_ObjNode& nodeA) {
  if (this == &nodeA) return *this;
  egp_SpatialNode::operator=(nodeA);
  // The shallow copy test shows that this reference assignment leaves each node with its own
  // object, not a shared pointer.
  refE = nodeA.refE;
  return *this;
}

egp_ObjNode& egp_ObjNode::operator=(const egp_SpatialNode& nodeA) {
  egp_SpatialNode::operator=(nodeA);
  return *this;
}

void egp_ObjNode::copy(const egp_ObjNode& nodeA) {
  if (this == &nodeA) return;
  egp_SpatialNode::operator=(nodeA);
  // A source without an object makes deepCopy free refE, so the target ends up without one too.
  deepCopy(refE, nodeA.object());
}

bool egp_ObjNode::operator==(const ebs_Object& objectA) const {
  if (const egp_ObjNode* node = ebs_objectAs<egp_ObjNode>(objectA, objNodeRow())) {
    return *this == *node;
  }
  // Against a plain spatial node only the spatial parts are compared; any class outside the
  // spatial node row is unequal.
  if (spatialNodeRow().is(objectA.pid())) return egp_SpatialNode::operator==(objectA);
  return false;
}

bool egp_ObjNode::operator==(const egp_ObjNode& nodeA) const {
  return egp_SpatialNode::operator==(static_cast<const egp_SpatialNode&>(nodeA)) &&
         refE == nodeA.refE;
}

const ebs_ClassId& egp_ObjNode::pid() const { return objNodeRow(); }

// The order is the spatial record, then the reference; read() consumes the record in the same
// order.
esm_OutStream& egp_ObjNode::write(esm_OutStream& outA) const {
  egp_SpatialNode::write(outA);
  refE.write(outA);
  return outA;
}

esm_InStream& egp_ObjNode::read(esm_InStream& inA) {
  egp_SpatialNode::read(inA);
  refE.read(inA);
  return inA;
}

esm_InStream& egp_ObjNode::readOldVersion(esm_InStream& inA) {
  // The current object is released first, so a record without one leaves the node empty; the
  // old-record test presets an object to check this.
  free();
  if (inA.ascii()) {
    egp_SpatialNode::read(inA);
    if (inA.take("object:")) refE.read(inA);
    return inA;
  }
  // The old binary node ends in the flag that announces the object.
  egp_RawNode::read(inA);
  // In binary the position is read after the raw node, and a bool flag follows that tells whether
  // a reference record comes next.
  position().read(inA);
  bool held = false;
  inA.read(held);
  if (held) refE.read(inA);
  return inA;
}

// ---------------------------------------------------------------------------
// egp_ObjGraph: assignment and comparison

egp_ObjGraph::egp_ObjGraph(const egp_ObjGraph& graphA) : ert_RefCounter(), egp_SpatialGraph() {
  assign(graphA, false);
}

egp_ObjGraph::egp_ObjGraph(const ebs_Object& objectA) { *this = objectA; }

ebs_Object& egp_ObjGraph::operator=(const ebs_Object& objectA) {
  if (const egp_ObjGraph* graph = ebs_objectAs<egp_ObjGraph>(objectA, objGraphRow())) {
    assign(*graph, false);
    return *this;
  }
  if (const egp_SpatialGraph* graph = ebs_objectAs<egp_SpatialGraph>(objectA, spatialGraphRow())) {
    return *this = *graph;
  }
  return egp_RawGraph::operator=(objectA);
}

egp_ObjGraph& egp_ObjGraph::operator=(const egp_ObjGraph& graphA) {
  assign(graphA, false);
  return *this;
}

egp_ObjGraph& egp_ObjGraph::operator=(const egp_SpatialGraph& graphA) {
  if (this == &graphA) return *this;
  // Same topology: the nodes stay and only their spatial parts change, so their objects survive.
  // Otherwise the base assignment rebuilds the nodes, which then hold no object; the test shows
  // this with a one-node graph.
  if (!equal(graphA, EqualTopology)) {
    egp_SpatialGraph::operator=(graphA);
    return *this;
  }
  rawTag(graphA.rawTag().cStr());
  principalMat(graphA.principalMat());
  spatialTag(graphA.spatialTag().cStr());
  for (int32 i = 0; i < numberOfNodes(); ++i) *node(i) = *graphA.node(i);
  return *this;
}

void egp_ObjGraph::assign(const egp_ObjGraph& graphA, bool deepA) {
  if (this == &graphA) return;
  // The node pointer arrays of both graphs are made before the topology comparison and the node
  // access below.
  createNodePtrArr();
  graphA.createNodePtrArr();
  if (equal(graphA, EqualTopology)) {
    rawTag(graphA.rawTag().cStr());
    principalMat(graphA.principalMat());
    spatialTag(graphA.spatialTag().cStr());
    // With the topology unchanged the existing nodes are reused: deepA copies each node through
    // copy(), otherwise through node assignment.
    for (int32 i = 0; i < numberOfNodes(); ++i) {
      if (deepA) {
        node(i)->copy(*graphA.node(i));
      } else {
        *node(i) = *graphA.node(i);
      }
    }
  } else {
    // The base assignment rebuilds the nodes, and each node's reference is then set from the
    // source node of the same index.
    egp_SpatialGraph::operator=(static_cast<const egp_SpatialGraph&>(graphA));
    for (int32 i = 0; i < numberOfNodes(); ++i) {
      const egp_ObjNode& source = *graphA.node(i);
      if (deepA) {
        deepCopy(node(i)->objectRef(), source.object());
      } else {
        node(i)->objectRef() = source.objectRef();
      }
    }
  }
  // These are taken in both branches by plain reference assignment, even when deepA is set.
  objTagE = graphA.objTagE;
  defaultObjectE = graphA.defaultObjectE;
  globalObjectE = graphA.globalObjectE;
}

ebs_Object& egp_ObjGraph::copy(const ebs_Object& objectA) {
  const egp_ObjGraph* graph = ebs_objectAs<egp_ObjGraph>(objectA, objGraphRow());
  // Any class other than egp_ObjGraph raises the conversion ert_Error that the copy test expects,
  // before assign is reached.
  if (graph == nullptr) {
    ebs_refuseConversion("ebs_Object& egp_ObjGraph::copy( const ebs_Object& objectA )",
                         objectA.pid(), pid());
  }
  assign(*graph, true);
  return *this;
}

bool egp_ObjGraph::operator==(const ebs_Object& objectA) const {
  if (const egp_ObjGraph* graph = ebs_objectAs<egp_ObjGraph>(objectA, objGraphRow())) {
    return *this == *graph;
  }
  if (spatialGraphRow().is(objectA.pid())) return egp_SpatialGraph::operator==(objectA);
  return false;
}

bool egp_ObjGraph::operator==(const egp_ObjGraph& graphA) const {
  // The obj tag is part of equality; the default and global references are not compared.
  if (!egp_SpatialGraph::operator==(static_cast<const egp_SpatialGraph&>(graphA)) ||
      !(objTagE == graphA.objTagE)) {
    return false;
  }
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    if (!(*node(i) == *graphA.node(i))) return false;
  }
  return true;
}

const ebs_ClassId& egp_ObjGraph::pid() const { return objGraphRow(); }

const ebs_ClassId& egp_ObjGraph::nodePid() const { return objNodeRow(); }

// ---------------------------------------------------------------------------
// egp_ObjGraph: records

esm_OutStream& egp_ObjGraph::write(esm_OutStream& outA) const {
  // The field order here is the record layout that read() walks in the same sequence.
  ebs_Object::write(outA);
  ebs_Version(kObjGraphVersion).write(outA);
  writeTag(outA, "raw tag =", rawTag());
  writeTag(outA, "spatial tag =", spatialTag());
  writeTag(outA, "obj tag =", objTagE);
  writePrincipalAxes(outA);
  writeCountedRecords(outA);
  bool text = outA.ascii();
  if (text) outA.write("generic object ref = ");
  defaultObjectE.write(outA);
  if (text) outA.write("\nglobal object ref = ");
  globalObjectE.write(outA);
  if (text) outA.write('\n');
  return outA;
}

esm_InStream& egp_ObjGraph::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  // The version read decides below whether the generic and the global reference follow.
  int32 version = ebs_version(inA, pid(), kObjGraphVersion, true);
  rawTag(readTag(inA, "raw tag =").cStr());
  spatialTag(readTag(inA, "spatial tag =").cStr());
  objTagE = readTag(inA, "obj tag =");
  readPrincipalAxes(inA);
  readCountedRecords(inA, 28, "egp_ObjGraph::read( esm_InStream& inA )");
  // A record older than 1.01 leaves defaultObjectE as it was; the 1.00 test checks that a preset
  // default survives.
  if (version >= 101) {
    if (inA.ascii()) inA.check("generic object ref =");
    defaultObjectE.read(inA);
  }
  if (version >= 102) {
    if (inA.ascii()) inA.check("global object ref =");
    globalObjectE.read(inA);
  }
  return inA;
}

// ---------------------------------------------------------------------------
// egp_ObjGraph: nodes and their objects

void egp_ObjGraph::collectivate() {
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    ebs_Object* object = node(i)->object();
    // Nodes without an object, such as those made by numberOfNodes(), are skipped.
    if (object != nullptr) object->collectivate();
  }
}

void egp_ObjGraph::free() {
  egp_SpatialGraph::free();
  // The default and global references are not reset, so nodes added after free() still receive the
  // default object.
  objTagE = "";
}

void egp_ObjGraph::numberOfNodes(int32 nNodesA) { egp_RawGraph::numberOfNodes(nNodesA); }

egp_ObjNode& egp_ObjGraph::insertNode(int32 posA) {
  egp_ObjNode& created = static_cast<egp_ObjNode&>(egp_RawGraph::insertNode(posA));
  // Reference assignment from the default gives each new node its own object, as the
  // default-object test checks by pointer.
  created.objectRef() = defaultObjectE;
  return created;
}

egp_ObjNode& egp_ObjGraph::addNode() {
  egp_ObjNode& created = static_cast<egp_ObjNode&>(egp_RawGraph::addNode());
  created.objectRef() = defaultObjectE;
  return created;
}

egp_ObjNode* egp_ObjGraph::node(int32 indexA) const {
  return static_cast<egp_ObjNode*>(egp_RawGraph::node(indexA));
}

ebs_ObjectRef& egp_ObjGraph::objectRef(int32 indexA) { return node(indexA)->objectRef(); }

void egp_ObjGraph::object(int32 indexA, const ebs_Object& objectA) {
  egp_ObjNode* target = node(indexA);
  ebs_Object* object = target->object();
  // An object of objectA's class or of a class derived from it is assigned in place and keeps its
  // address; otherwise the reference is replaced from objectA.
  if (object != nullptr && object->pid().is(objectA.pid())) {
    *object = objectA;
  } else {
    target->objectRef() = objectA;
  }
}

void egp_ObjGraph::pid(int32 indexA, const ebs_ClassId& classIdA) {
  egp_ObjNode* target = node(indexA);
  const ebs_Object* object = target->object();
  // Only an exact class id match keeps the object and its state; a derived class is replaced too.
  if (object != nullptr && object->pid().id() == classIdA.id()) return;
  ebs_ObjectPtr created;
  created.create(classIdA);
  target->objectRef().objectPtr(created);
}

void egp_ObjGraph::pid(const ebs_ClassId& classIdA) {
  for (int32 i = 0; i < numberOfNodes(); ++i) pid(i, classIdA);
}

void egp_ObjGraph::paint(const egr_Graphics&, int32, int32, int32, int32) const {
  throw ert_NotImplementedError(
      "egp_ObjGraph::paint( const egr_Graphics&, int32, int32, int32, int32 ): not implemented");
}
