/*
 * Builds decision trees of thresholded features and evaluates a window by walking them. Each
 * erf_NodeFeature holds a feature, a threshold, an upper and a lower child, an id and a path. A
 * path of 1 or -1 makes a node a gate that rejects one side with -1 and follows the other, while
 * path 0 hands the rest of the walk to a margin-averaging pass. erf_TreeFeature wraps a root node
 * in scan-feature data and erf_LocalTreeFeature gives it only a patch size; both forward activity
 * calls to the root. Both turn a matching cascade into a chain of upper children with all paths
 * cleared, and both read records into a temporary that is assigned only at the end.
 */
#include "vision/zendrik_legacy/erf/Tree.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/erf/Cascade.h"
#include "vision/zendrik_legacy/erf/ClassRows.h"
#include "vision/zendrik_legacy/erf/DbfSet.h"

namespace {

// Version 1.01 added the fpr and fnr fields; read skips them for earlier versions.
constexpr int32 kNodeVersion = 101;
constexpr int32 kTreeVersion = 100;
constexpr int32 kLocalTreeVersion = 100;

// Shared by both errors that add raises.
const char kAddNode[] = "void erf_NodeFeature::add( const erf_NodeFeature& nodeA )";

const erf_NodeFeature* nodeOf(const ebs_ObjectRef& refA) {
  // An empty reference gives null. read relies on ebs_objectAs also giving null for an object of
  // another class.
  return refA.empty() ? nullptr : ebs_objectAs<erf_NodeFeature>(*refA.ptr(), erf_nodeRow());
}

// The node when it has a feature; a child without one counts as absent.
const erf_NodeFeature* withFeature(const erf_NodeFeature* nodeA) {
  return nodeA != nullptr && nodeA->feature() != nullptr ? nodeA : nullptr;
}

// Calls visitA on every node of the tree, the root first.
template <class Node, class Visit>
void forEachNode(Node& rootA, Visit visitA) {
  // An explicit stack replaces recursion. Lower is pushed before upper, so after each node its
  // upper subtree is visited before its lower one.
  std::vector<Node*> open{&rootA};
  while (!open.empty()) {
    Node* node = open.back();
    open.pop_back();
    visitA(*node);
    // lower() and upper() return const pointers; the cast restores Node's constness so that
    // clearPath can write through a non-const root.
    if (const erf_NodeFeature* lower = node->lower()) open.push_back(const_cast<Node*>(lower));
    if (const erf_NodeFeature* upper = node->upper()) open.push_back(const_cast<Node*>(upper));
  }
}

// A tree grows from its root: a root without feature becomes the node.
void addToRoot(erf_NodeFeature& rootA, const erf_NodeFeature& nodeA) {
  // add follows the path values from the root, so here the root needs path 1 or -1.
  if (rootA.feature() != nullptr) {
    rootA.add(nodeA);
  } else {
    // A featureless root takes over all of nodeA, its children, id and path included.
    rootA = nodeA;
  }
}

// The root becomes the chain of upper children of the cascade's stages,
// node i holding stage i and its threshold.
template <class Cascade>
void chainStages(erf_NodeFeature& rootA, const Cascade& cascadeA) {
  for (int32 i = 0; i < cascadeA.size(); ++i) {
    // Each stage gets id i and path 1, so add keeps appending at the end of the upper chain:
    // stages 0, 1 and 2 become root, root.upper and root.upper.upper.
    addToRoot(rootA, erf_NodeFeature(cascadeA.stage(i), cascadeA.thrArr()[i], i, 1));
  }
  // Cleared after the loop rather than before, since add needs path 1 to find the end. With every
  // path at 0, walk evaluates the chain through averaged margins.
  rootA.clearPath();
}

void printLine(esm_OutStream& outA, int32 indentA, const char* textA) {
  for (int32 i = 0; i < indentA; ++i) outA.write(' ');
  outA.write(textA);
  esm_endl(outA);
}

}  // namespace

// erf_NodeFeature

erf_NodeFeature::erf_NodeFeature()
    : thresholdE(0.0f), idE(0), pathE(0), fprE(0.0f), fnrE(0.0f) {}

erf_NodeFeature::erf_NodeFeature(const erf_NodeFeature& nodeA)
    : ert_RefCounter(), ebs_Object(nodeA), erf_Feature(nodeA), thresholdE(0.0f), idE(0),
      pathE(0), fprE(0.0f), fnrE(0.0f) {
  *this = nodeA;
}

erf_NodeFeature::erf_NodeFeature(const ebs_Object& objectA) : erf_NodeFeature() {
  *this = objectA;
}

erf_NodeFeature::erf_NodeFeature(const erf_Feature& featureA, float thresholdA, int32 idA,
                                 int32 pathA)
    : erf_NodeFeature() {
  // The node holds featureA through its reference and starts with no children.
  featureRefE = featureA;
  thresholdE = thresholdA;
  idE = idA;
  pathE = pathA;
}

erf_NodeFeature& erf_NodeFeature::operator=(const erf_NodeFeature& nodeA) {
  if (this == &nodeA) return *this;
  // Clones first: the other node may live in this node's subtree.
  ebs_ObjectRef feature(nodeA.featureRefE);
  ebs_ObjectRef upper(nodeA.upperRefE);
  ebs_ObjectRef lower(nodeA.lowerRefE);
  thresholdE = nodeA.thresholdE;
  idE = nodeA.idE;
  pathE = nodeA.pathE;
  fprE = nodeA.fprE;
  fnrE = nodeA.fnrE;
  // Swapping moves the old references into the locals, which release them only at return, after
  // every field of nodeA has been read.
  featureRefE.swap(feature);
  upperRefE.swap(upper);
  lowerRefE.swap(lower);
  return *this;
}

ebs_Object& erf_NodeFeature::operator=(const ebs_Object& objectA) {
  // ebs_assignAs matches objectA against the node class row; the string is this function's name
  // for error reporting.
  return ebs_assignAs(*this, objectA, erf_nodeRow(),
                      "ebs_Object& erf_NodeFeature::operator=( const ebs_Object& objectA ) ");
}

erf_Feature& erf_NodeFeature::operator=(const erf_Feature& featureA) {
  operator=(static_cast<const ebs_Object&>(featureA));
  return *this;
}

const ebs_ClassId& erf_NodeFeature::pid() const { return erf_nodeRow(); }

// Resets the scalars only; the feature and child references are left to free().
void erf_NodeFeature::rawInit() {
  thresholdE = 0.0f;
  idE = 0;
  pathE = 0;
  fprE = 0.0f;
  fnrE = 0.0f;
}

// Drops the feature and both subtrees but keeps threshold, id, path and rates.
void erf_NodeFeature::free() {
  featureRefE.free();
  upperRefE.free();
  lowerRefE.free();
}

void erf_NodeFeature::rates(float fprA, float fnrA) {
  fprE = fprA;
  fnrE = fnrA;
}

const erf_NodeFeature* erf_NodeFeature::upper() const { return nodeOf(upperRefE); }
const erf_NodeFeature* erf_NodeFeature::lower() const { return nodeOf(lowerRefE); }

// Any path other than 1 selects the lower child, so child(0) is lower().
erf_NodeFeature* erf_NodeFeature::child(int32 pathA) {
  return const_cast<erf_NodeFeature*>(pathA == 1 ? upper() : lower());
}

const erf_Feature& erf_NodeFeature::ownFeature(const char* functionA) const {
  const erf_Feature* own = feature();
  // The id in the message tells which node of the tree lacks a feature.
  if (own == nullptr) throw ert_Error("%s:\nnode %i has no feature", functionA, idE);
  return *own;
}

const ege_Cluster2D& erf_NodeFeature::refCluster() const {
  // A node's scan geometry is that of its own feature, never of its children.
  return ownFeature("const ege_Cluster2D& erf_NodeFeature::refCluster() const").refCluster();
}

const ebs_IntArr& erf_NodeFeature::refIdArr() const {
  return ownFeature("const ebs_IntArr& erf_NodeFeature::refIdArr() const").refIdArr();
}

int32 erf_NodeFeature::patchWidth() const {
  return ownFeature("int32 erf_NodeFeature::patchWidth() const").patchWidth();
}

int32 erf_NodeFeature::patchHeight() const {
  return ownFeature("int32 erf_NodeFeature::patchHeight() const").patchHeight();
}

template <class Act>
float erf_NodeFeature::walk(Act actA) const {
  const erf_NodeFeature* node = this;
  for (;;) {
    const erf_Feature* own = node->feature();
    if (own == nullptr) return 1.0f;
    if (node->pathE == 0) {
      // Starts balanced() with sum 0 and a count of 1 for this node. A result of -3.5 is returned
      // as -1, while positive averages pass unclamped.
      float result = node->balanced(actA, 0.0f, 1);
      return result < -1.0f ? -1.0f : result;
    }
    const erf_NodeFeature* next;
    // Path 1 passes activities at or above the threshold upward and rejects the rest; path -1
    // reverses this. Example: activity 0.4 against threshold 0.5 at a path 1 node returns -1.
    if (actA(*own) >= node->thresholdE) {
      if (node->pathE == -1) return -1.0f;
      next = node->upper();
    } else {
      if (node->pathE == 1) return -1.0f;
      next = node->lower();
    }
    if (next == nullptr) return 1.0f;
    node = next;
  }
}

template <class Act>
float erf_NodeFeature::balanced(Act actA, float sumA, int32 countA) const {
  const erf_NodeFeature* node = withFeature(this);
  // An entry node without a feature accepts with 1.
  if (node == nullptr) return 1.0f;
  for (;;) {
    float margin = actA(*node->feature()) - node->thresholdE;
    if (margin >= 0.0f) {
      sumA += margin;
      const erf_NodeFeature* upper = withFeature(node->upper());
      if (upper == nullptr) return sumA / static_cast<float>(countA);
      ++countA;
      node = upper;
    } else {
      const erf_NodeFeature* lower = withFeature(node->lower());
      if (lower == nullptr) return margin;
      // A step down counts the node but adds nothing to the sum, so a later average is diluted by
      // it.
      ++countA;
      node = lower;
    }
  }
}

float erf_NodeFeature::activity(const eim_IntImage& imageA, int32 xA, int32 yA, float scaleA,
                                uint32 mirrorA) const {
  return walk([&](const erf_Feature& featureA) {
    return featureA.activity(imageA, xA, yA, scaleA, mirrorA);
  });
}

float erf_NodeFeature::activity(const eim_IntImage& imageA, int32 xA, int32 yA,
                                float scaleA) const {
  return walk(
      [&](const erf_Feature& featureA) { return featureA.activity(imageA, xA, yA, scaleA); });
}

float erf_NodeFeature::activity(const eim_IntImage& patchA, float scaleA) const {
  return walk([&](const erf_Feature& featureA) { return featureA.activity(patchA, scaleA); });
}

float erf_NodeFeature::balancedActivity(const eim_IntImage& imageA, int32 xA, int32 yA,
                                        float scaleA, float sumA, int32 countA) const {
  // sumA and countA let a caller continue an average it has already begun.
  return balanced(
      [&](const erf_Feature& featureA) { return featureA.activity(imageA, xA, yA, scaleA); },
      sumA, countA);
}

float erf_NodeFeature::balancedActivity(const eim_IntImage& imageA, int32 xA, int32 yA,
                                        float scaleA, uint32 mirrorA, float sumA,
                                        int32 countA) const {
  return balanced(
      [&](const erf_Feature& featureA) {
        return featureA.activity(imageA, xA, yA, scaleA, mirrorA);
      },
      sumA, countA);
}

float erf_NodeFeature::balancedActivity(const eim_IntImage& patchA, float scaleA, float sumA,
                                        int32 countA) const {
  return balanced([&](const erf_Feature& featureA) { return featureA.activity(patchA, scaleA); },
                  sumA, countA);
}

int32 erf_NodeFeature::size() const {
  int32 count = 0;
  // Counts every reachable node, the root included.
  forEachNode(*this, [&](const erf_NodeFeature&) { ++count; });
  return count;
}

const erf_NodeFeature* erf_NodeFeature::nodePtr(int32 idA) const {
  // Same order as forEachNode; returns the first node carrying the id, or null when no node has
  // it.
  std::vector<const erf_NodeFeature*> open{this};
  while (!open.empty()) {
    const erf_NodeFeature* node = open.back();
    open.pop_back();
    if (node->idE == idA) return node;
    if (const erf_NodeFeature* lower = node->lower()) open.push_back(lower);
    if (const erf_NodeFeature* upper = node->upper()) open.push_back(upper);
  }
  return nullptr;
}

erf_NodeFeature* erf_NodeFeature::nodePtr(int32 idA) {
  return const_cast<erf_NodeFeature*>(static_cast<const erf_NodeFeature*>(this)->nodePtr(idA));
}

int32 erf_NodeFeature::maxId() const {
  int32 result = idE;
  // Starts from the root's own id, so a lone node returns its own id.
  forEachNode(*this, [&](const erf_NodeFeature& nodeA) { result = std::max(result, nodeA.idE); });
  return result;
}

const erf_NodeFeature* erf_NodeFeature::bud() const {
  // Follows each node's path to its child and stops at a node with path 0 or with no child on its
  // path side.
  const erf_NodeFeature* node = this;
  for (;;) {
    const erf_NodeFeature* next =
        node->pathE == 1 ? node->upper() : node->pathE == -1 ? node->lower() : nullptr;
    if (next == nullptr) return node;
    node = next;
  }
}

erf_NodeFeature* erf_NodeFeature::bud() {
  return const_cast<erf_NodeFeature*>(static_cast<const erf_NodeFeature*>(this)->bud());
}

void erf_NodeFeature::add(const erf_NodeFeature& nodeA) {
  // Only nodeA's own id is looked up in this tree.
  if (nodePtr(nodeA.idE) != nullptr) throw ert_Error("%s:\nID %i already exists\n", kAddNode, nodeA.idE);
  erf_NodeFeature* node = this;
  for (;;) {
    // Every node on the way needs path 1 or -1. Unlike bud(), add raises ert_Error at the first
    // node with any other path instead of stopping there.
    if (node->pathE != 1 && node->pathE != -1) throw ert_Error("%s:\npath of bud not set\n", kAddNode);
    erf_NodeFeature* next = node->child(node->pathE);
    if (next == nullptr) {
      (node->pathE == 1 ? node->upperRefE : node->lowerRefE) = nodeA;
      return;
    }
    node = next;
  }
}

void erf_NodeFeature::clearPath() {
  // After this, walk evaluates the whole tree through balanced() from the root.
  forEachNode(*this, [](erf_NodeFeature& nodeA) { nodeA.pathE = 0; });
}

void erf_NodeFeature::printTree(esm_OutStream& outA, int32 indentA, bool markBudA) const {
  // Prints the upper subtree above the node and the lower subtree below it, each four spaces
  // deeper, so the tree reads sideways with upper branches on top.
  if (const erf_NodeFeature* upper = this->upper()) {
    // Only the branch on the node's path side stays marked, so the marks trace the path down to
    // its end.
    upper->printTree(outA, indentA + 4, markBudA && pathE == 1);
  } else if (markBudA && pathE == 1) {
    // Marks the open end of the path.
    printLine(outA, indentA + 4, "--> next");
  }
  const erf_DbfSet* set =
      feature() == nullptr ? nullptr : ebs_objectAs<erf_DbfSet>(*feature(), erf_dbfSetRow());
  char text[64];
  // Example: node 3 with a 5-feature erf_DbfSet and path -1 prints "(3:5,-1)". %+i always signs
  // the path, and any feature that is not an erf_DbfSet shows 0.
  snprintf(text, sizeof(text), "(%i:%i,%+i)", idE, set == nullptr ? 0 : set->features(), pathE);
  printLine(outA, indentA, text);
  if (const erf_NodeFeature* lower = this->lower()) {
    lower->printTree(outA, indentA + 4, markBudA && pathE == -1);
  } else if (markBudA && pathE == -1) {
    printLine(outA, indentA + 4, "--> next");
  }
}

esm_OutStream& erf_NodeFeature::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kNodeVersion, true);
  ebs_writeField(outA, "feature ref =       ", featureRefE);
  ebs_writeField(outA, "threshold =         ", thresholdE);
  ebs_writeField(outA, "upper node ref = ", upperRefE);
  ebs_writeField(outA, "lower node ref = ", lowerRefE);
  ebs_writeField(outA, "id =   ", idE);
  ebs_writeField(outA, "path = ", pathE);
  ebs_writeField(outA, "fpr = ", fprE);
  ebs_writeField(outA, "fnr = ", fnrE);
  return outA;
}

esm_InStream& erf_NodeFeature::read(esm_InStream& inA) {
  const char* function = "esm_InStream& erf_NodeFeature::read( esm_InStream& inA )";
  ebs_Object::read(inA);
  const int32 version = ebs_version(inA, pid(), kNodeVersion, true);
  // Starts as a copy of this node, so a 1.00 record without rates keeps this node's fpr and fnr;
  // every other field is overwritten.
  erf_NodeFeature in(*this);
  ebs_readField(inA, "feature ref =", in.featureRefE);
  ebs_readField(inA, "threshold =", in.thresholdE);
  ebs_readField(inA, "upper node ref =", in.upperRefE);
  ebs_readField(inA, "lower node ref =", in.lowerRefE);
  ebs_readField(inA, "id =", in.idE);
  ebs_readField(inA, "path =", in.pathE);
  if (version >= 101) {
    ebs_readField(inA, "fpr =", in.fprE);
    ebs_readField(inA, "fnr =", in.fnrE);
  }
  // A non-empty reference whose object is not an erf_Feature is refused.
  if (!in.featureRefE.empty() && in.feature() == nullptr) {
    throw ert_Error("%s:\nthe feature of node %i is no erf_Feature", function, in.idE);
  }
  // Each non-empty child reference must hold an erf_NodeFeature.
  if ((!in.upperRefE.empty() && in.upper() == nullptr) ||
      (!in.lowerRefE.empty() && in.lower() == nullptr)) {
    throw ert_Error("%s:\na child of node %i is no erf_NodeFeature", function, in.idE);
  }
  std::vector<int32> ids;
  // Ids are collected over the whole tree that was read, then sorted; adjacent_find then yields
  // the smallest repeated id, so ids 4, 1, 4 report 4.
  forEachNode(in, [&](const erf_NodeFeature& nodeA) { ids.push_back(nodeA.idE); });
  std::sort(ids.begin(), ids.end());
  auto repeated = std::adjacent_find(ids.begin(), ids.end());
  if (repeated != ids.end()) throw ert_Error("%s:\nID %i is used twice", function, *repeated);
  *this = in;
  return inA;
}

// erf_TreeFeature

erf_TreeFeature::erf_TreeFeature() {}

erf_TreeFeature::erf_TreeFeature(const erf_TreeFeature& treeA)
    : ert_RefCounter(), ebs_Object(treeA), erf_ScanFeatureData(treeA) {
  *this = treeA;
}

erf_TreeFeature::erf_TreeFeature(const ebs_Object& objectA) : erf_TreeFeature() {
  *this = objectA;
}

erf_TreeFeature& erf_TreeFeature::operator=(const erf_TreeFeature& treeA) {
  if (this == &treeA) return *this;
  // The scan data and the root are the whole state of a tree.
  scanData(treeA);
  rootE = treeA.rootE;
  return *this;
}

ebs_Object& erf_TreeFeature::operator=(const ebs_Object& objectA) {
  // A cascade feature is converted rather than refused: its stages become a chain under the root.
  if (const erf_CascadeFeature* cascade = ebs_objectAs<erf_CascadeFeature>(objectA, erf_cascadeRow())) {
    assignCascade(*cascade);
    return *this;
  }
  return ebs_assignAs(*this, objectA, erf_treeRow(),
                      "ebs_Object& erf_TreeFeature::operator=( const ebs_Object& objectA ) ");
}

erf_Feature& erf_TreeFeature::operator=(const erf_Feature& featureA) {
  operator=(static_cast<const ebs_Object&>(featureA));
  return *this;
}

erf_ScanFeature& erf_TreeFeature::operator=(const erf_ScanFeature& featureA) {
  operator=(static_cast<const ebs_Object&>(featureA));
  return *this;
}

void erf_TreeFeature::assignCascade(const erf_CascadeFeature& cascadeA) {
  // The cascade may live inside this tree: copy it before the tree goes.
  erf_CascadeFeature cascade(cascadeA);
  // free() empties the root so that chainStages lets the first stage replace it rather than be
  // appended to it.
  free();
  // The tree takes the erf_ScanFeatureData part of the cascade.
  scanData(cascade);
  chainStages(rootE, cascade);
}

const ebs_ClassId& erf_TreeFeature::pid() const { return erf_treeRow(); }

void erf_TreeFeature::free() {
  // With the root's feature gone, the next add replaces the root.
  freeReference();
  patchSize(0, 0);
  rootE.free();
}

// The first node added to an empty tree becomes the root; later nodes attach at the end of the
// root's path chain.
void erf_TreeFeature::add(const erf_NodeFeature& nodeA) { addToRoot(rootE, nodeA); }

bool erf_TreeFeature::cascade() const {
  // Only the upper chain is walked. A lower child anywhere on it means the tree branches, and
  // without one every node lies on that chain. An empty root counts as a cascade.
  for (const erf_NodeFeature* node = &rootE; node != nullptr; node = node->upper()) {
    if (node->lower() != nullptr) return false;
  }
  return true;
}

float erf_TreeFeature::activity(const eim_IntImage& imageA, int32 xA, int32 yA, float scaleA,
                                uint32 mirrorA) const {
  return rootE.activity(imageA, xA, yA, scaleA, mirrorA);
}

float erf_TreeFeature::activity(const eim_IntImage& imageA, int32 xA, int32 yA,
                                float scaleA) const {
  return rootE.activity(imageA, xA, yA, scaleA);
}

float erf_TreeFeature::activity(const eim_IntImage& patchA, float scaleA) const {
  return rootE.activity(patchA, scaleA);
}

esm_OutStream& erf_TreeFeature::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // The field order here must match read.
  ebs_version(outA, pid(), kTreeVersion, false);
  ebs_writeField(outA, "ref cluster = ", refClusterE);
  ebs_writeField(outA, "ref id arr =  ", refIdArrE);
  ebs_writeField(outA, "patch width =  ", widthE);
  ebs_writeField(outA, "patch height = ", heightE);
  ebs_writeField(outA, "preferred scan param = ", scanParamE);
  ebs_writeField(outA, "root = ", rootE);
  return outA;
}

esm_InStream& erf_TreeFeature::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kTreeVersion, false);
  // Read into a fresh tree that is assigned at the end; the node checks run inside the root's own
  // read.
  erf_TreeFeature in;
  ebs_readField(inA, "ref cluster =", in.refClusterE);
  ebs_readField(inA, "ref id arr =", in.refIdArrE);
  ebs_readField(inA, "patch width =", in.widthE);
  ebs_readField(inA, "patch height =", in.heightE);
  ebs_readField(inA, "preferred scan param =", in.scanParamE);
  ebs_readField(inA, "root =", in.rootE);
  *this = in;
  return inA;
}

// erf_LocalTreeFeature

erf_LocalTreeFeature::erf_LocalTreeFeature() : widthE(0), heightE(0) {}

erf_LocalTreeFeature::erf_LocalTreeFeature(const erf_LocalTreeFeature& treeA)
    : ert_RefCounter(), ebs_Object(treeA), erf_Feature(treeA), widthE(0), heightE(0) {
  *this = treeA;
}

erf_LocalTreeFeature::erf_LocalTreeFeature(const ebs_Object& objectA) : erf_LocalTreeFeature() {
  *this = objectA;
}

erf_LocalTreeFeature& erf_LocalTreeFeature::operator=(const erf_LocalTreeFeature& treeA) {
  if (this == &treeA) return *this;
  widthE = treeA.widthE;
  heightE = treeA.heightE;
  rootE = treeA.rootE;
  return *this;
}

ebs_Object& erf_LocalTreeFeature::operator=(const ebs_Object& objectA) {
  // A local cascade is converted the same way as in erf_TreeFeature, with the patch size taken
  // from the cascade.
  if (const erf_LocalCascadeFeature* cascade =
          ebs_objectAs<erf_LocalCascadeFeature>(objectA, erf_localCascadeRow())) {
    assignCascade(*cascade);
    return *this;
  }
  return ebs_assignAs(*this, objectA, erf_localTreeRow(),
                      "ebs_Object& erf_LocalTreeFeature::operator=( const ebs_Object& objectA ) ");
}

erf_Feature& erf_LocalTreeFeature::operator=(const erf_Feature& featureA) {
  operator=(static_cast<const ebs_Object&>(featureA));
  return *this;
}

void erf_LocalTreeFeature::assignCascade(const erf_LocalCascadeFeature& cascadeA) {
  // Copied before free(), since the cascade may sit inside this tree's root.
  erf_LocalCascadeFeature cascade(cascadeA);
  free();
  widthE = cascade.patchWidth();
  heightE = cascade.patchHeight();
  chainStages(rootE, cascade);
}

const ebs_ClassId& erf_LocalTreeFeature::pid() const { return erf_localTreeRow(); }

// Resets only the patch size; the root stays.
void erf_LocalTreeFeature::rawInit() {
  widthE = 0;
  heightE = 0;
}

void erf_LocalTreeFeature::patchSize(int32 widthA, int32 heightA) {
  widthE = widthA;
  heightE = heightA;
}

void erf_LocalTreeFeature::free() {
  // Unlike rawInit, this also drops the root's feature and children.
  widthE = 0;
  heightE = 0;
  rootE.free();
}

void erf_LocalTreeFeature::add(const erf_NodeFeature& nodeA) { addToRoot(rootE, nodeA); }

float erf_LocalTreeFeature::activity(const eim_IntImage& imageA, int32 xA, int32 yA,
                                     float scaleA) const {
  return rootE.activity(imageA, xA, yA, scaleA);
}

float erf_LocalTreeFeature::activity(const eim_IntImage& patchA, float scaleA) const {
  return rootE.activity(patchA, scaleA);
}

esm_OutStream& erf_LocalTreeFeature::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kLocalTreeVersion, false);
  ebs_writeField(outA, "patch width =  ", widthE);
  ebs_writeField(outA, "patch height = ", heightE);
  ebs_writeField(outA, "root = ", rootE);
  return outA;
}

esm_InStream& erf_LocalTreeFeature::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kLocalTreeVersion, false);
  // Read into a fresh object that is assigned only after every field has been read.
  erf_LocalTreeFeature in;
  ebs_readField(inA, "patch width =", in.widthE);
  ebs_readField(inA, "patch height =", in.heightE);
  ebs_readField(inA, "root =", in.rootE);
  *this = in;
  return inA;
}
