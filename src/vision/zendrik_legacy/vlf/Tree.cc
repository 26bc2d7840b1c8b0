/*
 * Wraps a root vlf_Branch, held by reference, as a vlf_Feature. Patch size, activity, evaluation,
 * roll, mirror and structure all go to the root when there is one, and give 0, nothing or "" when
 * there is none. The tree also keeps its own vlf_Specs, which roll and mirror update after the
 * root. A mutable scratch opinion is reset and filled by the evaluations that get no opinion from
 * the caller. A record is read into locals and is committed only after its root has been checked
 * to be a branch.
 */
#include "vision/zendrik_legacy/vlf/Tree.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vlf/Branch.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"

namespace {

// These are the registry rows this file uses: the tree's own row, and the row that root() casts
// the held node to.
const ebs_ClassId& treeRow() { return vlf_classIdArrG[25]; }
const ebs_ClassId& treeBranchRow() { return vlf_classIdArrG[24]; }

constexpr int32 kTreeVersion = 100;

}  // namespace

vlf_Tree::vlf_Tree(const vlf_Tree& treeA) : vlf_Tree() { *this = treeA; }

vlf_Tree::vlf_Tree(const ebs_Object& objectA) : vlf_Tree() { *this = objectA; }

ebs_Object& vlf_Tree::operator=(const ebs_Object& objectA) {
  // ebs_assignAs checks the source's class against the tree row, and raises an error naming this
  // method when the class does not fit.
  return ebs_assignAs(*this, objectA, treeRow(),
                      "ebs_Object& vlf_Tree::operator=( const ebs_Object& objectA ) ");
}

vlf_Feature& vlf_Tree::operator=(const vlf_Feature& featureA) {
  operator=(static_cast<const ebs_Object&>(featureA));
  return *this;
}

vlf_Tree& vlf_Tree::operator=(const vlf_Tree& treeA) {
  if (this == &treeA) return *this;
  vlf_Feature::operator=(static_cast<const vlf_Feature&>(treeA));
  // The reference is copied into a local and then swapped in, so rootE changes in a single step.
  // The scratch opinion keeps its own contents.
  ebs_ObjectRef root(treeA.rootE);
  rootE.swap(root);
  specsE = treeA.specsE;
  return *this;
}

const ebs_ClassId& vlf_Tree::pid() const { return treeRow(); }

esm_OutStream& vlf_Tree::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kTreeVersion, true);
  ebs_writeField(outA, "root =  ", rootE);
  ebs_writeField(outA, "specs = ", specsE);
  return outA;
}

esm_InStream& vlf_Tree::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kTreeVersion, true);
  // Both fields are read into locals, so a record with a wrong root, or one that fails while the
  // specs are read, leaves rootE and specsE untouched.
  ebs_ObjectRef root;
  vlf_Specs specs;
  ebs_readField(inA, "root =", root);
  // An empty root is accepted. Any class other than a branch is refused before the specs are read.
  if (!root.empty() && ebs_objectAs<vlf_Branch>(*root.ptr(), treeBranchRow()) == nullptr) {
    throw ert_Error("%s:\nroot is a '%s', not a vlf_Branch",
                    "esm_InStream& vlf_Tree::read( esm_InStream& inA )", root.ptr()->pid().name());
  }
  ebs_readField(inA, "specs =", specs);
  rootE.swap(root);
  specsE = specs;
  return inA;
}

const vlf_Branch* vlf_Tree::root() const {
  if (rootE.empty()) return nullptr;
  // This gives nullptr when the held object is not a branch, so every caller handles that case the
  // same way as having no root.
  return ebs_objectAs<vlf_Branch>(*rootE.ptr(), treeBranchRow());
}

int32 vlf_Tree::activeStages() const { return -1; }

const vlf_Specs& vlf_Tree::specs() const { return specsE; }

void vlf_Tree::specs(const vlf_Specs& specsA) { specsE = specsA; }

int32 vlf_Tree::patchWidth() const {
  const vlf_Branch* node = root();
  return node == nullptr ? 0 : node->patchWidth();
}

int32 vlf_Tree::patchHeight() const {
  const vlf_Branch* node = root();
  return node == nullptr ? 0 : node->patchHeight();
}

float vlf_Tree::activity(const vlf_Patch& patchA) const {
  const vlf_Branch* node = root();
  if (node == nullptr) return 0.0f;
  // Status -1 clears the scratch before each use. The activity is then taken from the opinion that
  // the root filled.
  scratchE.reset(-1);
  node->evaluate(patchA, scratchE);
  return scratchE.activityE;
}

int32 vlf_Tree::evaluate(const vlf_Patch& patchA, vlf_Opinion& opinionA) const {
  const vlf_Branch* node = root();
  // The caller's opinion is passed on as it stands, so any values already in it take part in the
  // evaluation.
  return node == nullptr ? 0 : node->evaluate(patchA, opinionA);
}

int32 vlf_Tree::evaluate(const vlf_Patch& patchA) const {
  const vlf_Branch* node = root();
  if (node == nullptr) return 0;
  scratchE.reset(-1);
  return node->evaluate(patchA, scratchE);
}

void vlf_Tree::roll(float angleA) {
  // root() returns a const pointer to the node that rootE holds; the cast lets roll change it.
  // With no root, the specs are not rotated either.
  vlf_Branch* node = const_cast<vlf_Branch*>(root());
  if (node == nullptr) return;
  node->roll(angleA);
  specsE.rotate(angleA);
}

void vlf_Tree::mirror(float angleA) {
  vlf_Branch* node = const_cast<vlf_Branch*>(root());
  if (node == nullptr) return;
  node->mirror(angleA);
  specsE.mirror(angleA);
}

ebs_String vlf_Tree::structure() const {
  const vlf_Branch* node = root();
  return node == nullptr ? ebs_String("") : node->structure();
}
