/*
 * Implements a binary decision tree of features. Each node holds a feature (evalE), a threshold
 * (thrE) and optional pos and neg subtrees. evaluate() walks down from the root: it adds each
 * node's feature activity to a running sum and takes the neg branch when that sum is below the
 * threshold. read() checks every field before any member is replaced, so a failed read leaves the
 * node as it was. leaf() and atoms() follow a path in which 0 means pos and any other value means
 * neg. roll(), mirror() and structure() recurse over both subtrees.
 */
#include "vision/zendrik_legacy/vlf/Branch.h"

#include <string>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/Opinion.h"

namespace {

const ebs_ClassId& branchRow() { return vlf_classIdArrG[24]; }

constexpr int32 kBranchVersion = 100;

// Used only in error messages; an empty slot reads as "NULL".
const char* className(const ebs_ObjectRef& refA) {
  return refA.empty() ? "NULL" : refA.ptr()->pid().name();
}

// The subtree a slot holds: null for an empty slot; a slot holding another
// class raises ert_Error naming functionA.
const vlf_Branch* subtree(const ebs_ObjectRef& refA, const char* functionA) {
  if (refA.empty()) return nullptr;
  const vlf_Branch* branch = ebs_objectAs<vlf_Branch>(*refA.ptr(), branchRow());
  if (branch == nullptr) {
    throw ert_Error("%s:\nsubtree is a '%s', not a vlf_Branch", functionA, className(refA));
  }
  return branch;
}

vlf_Branch* subtree(ebs_ObjectRef& refA, const char* functionA) {
  // The non-const overload reuses the const lookup and removes const, because the caller holds the
  // slot non-const.
  return const_cast<vlf_Branch*>(subtree(static_cast<const ebs_ObjectRef&>(refA), functionA));
}

// The node's feature: null without one; another class raises ert_Error.
const vlf_Feature* nodeFeature(const ebs_ObjectRef& refA, const char* functionA) {
  if (refA.empty()) return nullptr;
  const vlf_Feature* feature = vlf_featureOf(refA);
  if (feature == nullptr) {
    throw ert_Error("%s:\nfeature is a '%s', not a vlf_Feature", functionA, className(refA));
  }
  return feature;
}

constexpr char kEvaluate[] =
    "int32 vlf_Branch::evaluate( const vlf_Patch& patchA, vlf_Opinion& opinionA ) const";
constexpr char kLeafConst[] =
    "const ebs_ObjectRef& vlf_Branch::leaf( const int32* pathA, int32 sizeA ) const";
constexpr char kAtoms[] = "int32 vlf_Branch::atoms( const int32* pathA, int32 sizeA ) const";

}  // namespace

// thrE is given a value before the assignment copies the fields across.
vlf_Branch::vlf_Branch(const vlf_Branch& branchA)
    : ert_RefCounter(), vlf_Feature(branchA), thrE(0.0f) {
  *this = branchA;
}

vlf_Branch::vlf_Branch(const ebs_Object& objectA) : vlf_Branch() { *this = objectA; }

ebs_Object& vlf_Branch::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, branchRow(),
                      "ebs_Object& vlf_Branch::operator=( const ebs_Object& objectA ) ");
}

vlf_Feature& vlf_Branch::operator=(const vlf_Feature& featureA) {
  operator=(static_cast<const ebs_Object&>(featureA));
  return *this;
}

vlf_Branch& vlf_Branch::operator=(const vlf_Branch& branchA) {
  if (this == &branchA) return *this;
  // Copies are taken before any member is replaced, so a branchA that lives inside this tree stays
  // readable until the end; the replaced refs are released when the locals go out of scope.
  ebs_ObjectRef eval(branchA.evalE);
  ebs_ObjectRef pos(branchA.posE);
  ebs_ObjectRef neg(branchA.negE);
  evalE.swap(eval);
  thrE = branchA.thrE;
  posE.swap(pos);
  negE.swap(neg);
  return *this;
}

const ebs_ClassId& vlf_Branch::pid() const { return branchRow(); }

esm_OutStream& vlf_Branch::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kBranchVersion, true);
  ebs_writeField(outA, "eval = ", evalE);
  ebs_writeField(outA, "thr =  ", thrE);
  ebs_writeField(outA, "pos =  ", posE);
  ebs_writeField(outA, "neg =  ", negE);
  return outA;
}

esm_InStream& vlf_Branch::read(esm_InStream& inA) {
  const char* function = "esm_InStream& vlf_Branch::read( esm_InStream& inA )";
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kBranchVersion, true);
  ebs_ObjectRef eval;
  float thr = 0.0f;
  ebs_ObjectRef pos;
  ebs_ObjectRef neg;
  ebs_readField(inA, "eval =", eval);
  // Each field is checked right after it is read; evalE, thrE, posE and negE are swapped in only
  // once all checks have passed.
  nodeFeature(eval, function);
  ebs_readField(inA, "thr =", thr);
  ebs_readField(inA, "pos =", pos);
  subtree(pos, function);
  ebs_readField(inA, "neg =", neg);
  subtree(neg, function);
  evalE.swap(eval);
  thrE = thr;
  posE.swap(pos);
  negE.swap(neg);
  return inA;
}

// Raises ert_Error for an empty evalE, so specs(), patchWidth() and patchHeight() always report a
// message that names the calling method.
const vlf_Feature& vlf_Branch::feature(const char* functionA) const {
  const vlf_Feature* feature = nodeFeature(evalE, functionA);
  if (feature == nullptr) throw ert_Error("%s:\nbranch has no feature", functionA);
  return *feature;
}

const vlf_Specs& vlf_Branch::specs() const {
  return feature("const vlf_Specs& vlf_Branch::specs() const").specs();
}

int32 vlf_Branch::patchWidth() const {
  return feature("int32 vlf_Branch::patchWidth() const").patchWidth();
}

int32 vlf_Branch::patchHeight() const {
  return feature("int32 vlf_Branch::patchHeight() const").patchHeight();
}

// The activity is the sum of the feature activities along the path that evaluate() takes.
float vlf_Branch::activity(const vlf_Patch& patchA) const {
  vlf_Opinion opinion;
  evaluate(patchA, opinion);
  return opinion.activityE;
}

// Iterates rather than recursing. activityE carries the running sum and confidenceE copies it. For
// example, with thr 0.5 and a feature activity of 0.3, the sum 0.3 is below the threshold, so
// status -1 and the neg subtree follow.
int32 vlf_Branch::evaluate(const vlf_Patch& patchA, vlf_Opinion& opinionA) const {
  const vlf_Branch* node = this;
  for (;;) {
    const vlf_Feature* feature = nodeFeature(node->evalE, kEvaluate);
    // A node without a feature stops the walk and returns the status unchanged; at the root that
    // is the status the caller passed in.
    if (feature == nullptr) return opinionA.statusE;
    float sum = opinionA.activityE + feature->activity(patchA);
    opinionA.activityE = sum;
    opinionA.confidenceE = sum;
    // A sum equal to the threshold counts as not below and takes the pos branch.
    bool below = node->thrE > sum;
    opinionA.statusE = below ? -1 : 0;
    const vlf_Branch* next = subtree(below ? node->negE : node->posE, kEvaluate);
    if (next == nullptr) return below ? -1 : 0;
    node = next;
  }
}

void vlf_Branch::roll(float angleA) {
  const char* function = "void vlf_Branch::roll( float angleA )";
  // The feature belongs to this node's evalE, so its const is removed in order to turn it in
  // place.
  if (vlf_Feature* feature = const_cast<vlf_Feature*>(nodeFeature(evalE, function))) {
    feature->roll(angleA);
  }
  if (vlf_Branch* pos = subtree(posE, function)) pos->roll(angleA);
  if (vlf_Branch* neg = subtree(negE, function)) neg->roll(angleA);
}

void vlf_Branch::mirror(float angleA) {
  const char* function = "void vlf_Branch::mirror( float angleA )";
  if (vlf_Feature* feature = const_cast<vlf_Feature*>(nodeFeature(evalE, function))) {
    feature->mirror(angleA);
  }
  if (vlf_Branch* pos = subtree(posE, function)) pos->mirror(angleA);
  if (vlf_Branch* neg = subtree(negE, function)) neg->mirror(angleA);
}

// Every path entry except the last one chooses a subtree to descend into, and the last entry picks
// which slot to return, which may be empty. Path {0, 1} returns the pos child's neg slot, and a
// path of size 1 returns a slot of this node.
const ebs_ObjectRef& vlf_Branch::leaf(const int32* pathA, int32 sizeA) const {
  if (sizeA <= 0) throw ert_Error("%s:\n path mismatch", kLeafConst);
  const vlf_Branch* node = this;
  for (int32 i = 0; i + 1 < sizeA; ++i) {
    node = subtree(pathA[i] == 0 ? node->posE : node->negE, kLeafConst);
    if (node == nullptr) throw ert_Error("%s:\npath to requested leaf does not exist", kLeafConst);
  }
  return pathA[sizeA - 1] == 0 ? node->posE : node->negE;
}

ebs_ObjectRef& vlf_Branch::leaf(const int32* pathA, int32 sizeA) {
  const char* function = "ebs_ObjectRef& vlf_Branch::leaf( const int32* pathA, int32 sizeA )";
  if (sizeA <= 0) throw ert_Error("%s:\n path mismatch", function);
  vlf_Branch* node = this;
  for (int32 i = 0; i + 1 < sizeA; ++i) {
    node = subtree(pathA[i] == 0 ? node->posE : node->negE, function);
    if (node == nullptr) throw ert_Error("%s:\npath to requested leaf does not exist", function);
  }
  return pathA[sizeA - 1] == 0 ? node->posE : node->negE;
}

// Sums the atoms of the features on the visited nodes: the root and then one node per path entry,
// so sizeA 0 counts only the root, and path {1} counts the root and its neg child.
int32 vlf_Branch::atoms(const int32* pathA, int32 sizeA) const {
  const vlf_Branch* node = this;
  int32 total = 0;
  for (int32 i = 0;; ++i) {
    const vlf_Feature* feature = nodeFeature(node->evalE, kAtoms);
    if (feature != nullptr) total += feature->atoms();
    if (i >= sizeA) return total;
    node = subtree(pathA[i] == 0 ? node->posE : node->negE, kAtoms);
    if (node == nullptr) throw ert_Error("%s:\npath to requested leaf does not exist", kAtoms);
  }
}

// One letter per node: X when the node has no feature, R, Q or W for the three class rows checked
// below, and O for any other feature class.
ebs_String vlf_Branch::structure() const {
  const char* function = "ebs_String vlf_Branch::structure() const";
  std::string s = "X";
  if (const vlf_Feature* feature = nodeFeature(evalE, function)) {
    const ebs_ClassId& cid = feature->pid();
    if (cid.is(vlf_classIdArrG[7])) {
      s = "R";
    } else if (cid.is(vlf_classIdArrG[9])) {
      s = "Q";
    } else if (cid.is(vlf_classIdArrG[11])) {
      s = "W";
    } else {
      s = "O";
    }
  }
  const vlf_Branch* pos = subtree(posE, function);
  const vlf_Branch* neg = subtree(negE, function);
  std::string p = pos == nullptr ? "" : pos->structure().cStr();
  std::string n = neg == nullptr ? "" : neg->structure().cStr();
  // The pos subtree continues the line after a dash; the neg subtree goes below a "|" line, and a
  // "| " prefix is added to every line after the first line of s. A root R with pos Q and neg W
  // gives "R-Q\n|\nW".
  if (!p.empty()) s += "-" + p;
  if (!n.empty()) {
    std::string indented;
    for (char c : s) {
      indented += c;
      if (c == '\n') indented += "| ";
    }
    s = indented + "\n|\n" + n;
  }
  return ebs_String(s.c_str());
}
