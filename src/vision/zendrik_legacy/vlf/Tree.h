// vlf_Tree (class id 0x425019): a decision tree of cascade features (a chain
// of vlf_Branch nodes) usable wherever one vlf_Feature is expected. It holds
// the root node, the pose specification of the whole tree and a scratch
// opinion for the evaluations that get none from the caller.
//
// Record (version 1.00, number only): text "root =  " and the reference,
// "specs = " and the vlf_Specs record, one a line, read in this order;
// binary the reference and the specs record. The root must be empty or a
// vlf_Branch; a record holding another class is refused and leaves the tree
// as it was.
#ifndef VISION_ZENDRIK_LEGACY_VLF_TREE_H_
#define VISION_ZENDRIK_LEGACY_VLF_TREE_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/vlf/Feature.h"
#include "vision/zendrik_legacy/vlf/Opinion.h"
#include "vision/zendrik_legacy/vlf/Specs.h"

class vlf_Branch;

class vlf_Tree : public vlf_Feature {
 public:
  vlf_Tree() {}
  // Clones the nodes; the scratch opinion is not copied.
  vlf_Tree(const vlf_Tree& treeA);
  explicit vlf_Tree(const ebs_Object& objectA);
  ~vlf_Tree() override {}

  // Accepts vlf_Tree and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using vlf_Feature::operator==;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  vlf_Feature& operator=(const vlf_Feature& featureA) override;
  // Always -1.
  int32 activeStages() const override;
  using vlf_Feature::activeStages;
  // The tree's own specs; the root's are not consulted.
  const vlf_Specs& specs() const override;
  void specs(const vlf_Specs& specsA) override;
  // Those of the root node; 0 without a root.
  int32 patchWidth() const override;
  int32 patchHeight() const override;
  // The sum of the node activities along the path the patch takes; 0
  // without a root.
  float activity(const vlf_Patch& patchA) const override;
  // The root's evaluation on the caller's opinion, which is not cleared
  // first; 0 without a root.
  int32 evaluate(const vlf_Patch& patchA, vlf_Opinion& opinionA) const override;
  // The same on the scratch opinion, cleared to status -1 first (one thread
  // at a time).
  int32 evaluate(const vlf_Patch& patchA) const override;
  using vlf_Feature::evaluate;
  // The root's roll (or mirror), then the specs'; nothing without a root.
  void roll(float angleA) override;
  void mirror(float angleA) override;

  virtual vlf_Tree& operator=(const vlf_Tree& treeA);

  // The root's structure text; "" without a root.
  ebs_String structure() const;

  ebs_ObjectRef& rootRef() { return rootE; }
  const ebs_ObjectRef& rootRef() const { return rootE; }

 private:
  const vlf_Branch* root() const;

  ebs_ObjectRef rootE;
  vlf_Specs specsE;
  mutable vlf_Opinion scratchE;
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_TREE_H_
