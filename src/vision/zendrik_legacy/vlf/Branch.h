// vlf_Branch (class id 0x425018): a node of a binary decision tree of
// cascade features. It adds its feature's activity to the running activity,
// compares the sum with its threshold and continues in its positive subtree
// (sum reaches the threshold) or its negative one; an empty subtree is a
// leaf (0 positive, -1 negative).
//
// Record (version 1.00, number only): text "eval = " reference, "thr =  "
// float, "pos =  " reference, "neg =  " reference, one a line; binary the
// same values. The feature must be a vlf_Feature and the subtrees
// vlf_Branch objects (each may be empty); a record holding another class is
// refused.
#ifndef VISION_ZENDRIK_LEGACY_VLF_BRANCH_H_
#define VISION_ZENDRIK_LEGACY_VLF_BRANCH_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/vlf/Feature.h"

class vlf_Branch : public vlf_Feature {
 public:
  vlf_Branch() : thrE(0.0f) {}
  // Clones the feature and both subtrees.
  vlf_Branch(const vlf_Branch& branchA);
  explicit vlf_Branch(const ebs_Object& objectA);
  ~vlf_Branch() override {}

  // Accepts vlf_Branch and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using vlf_Feature::operator==;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  vlf_Feature& operator=(const vlf_Feature& featureA) override;
  // Those of the feature; a branch without a feature raises ert_Error.
  const vlf_Specs& specs() const override;
  int32 patchWidth() const override;
  int32 patchHeight() const override;
  // The activity accumulated along the path the patch takes.
  float activity(const vlf_Patch& patchA) const override;
  // Without a feature the opinion's status. Otherwise activity and
  // confidence become the running activity plus the feature's activity,
  // the status -1 below the threshold and 0 otherwise, and the matching
  // subtree continues; a missing subtree answers -1 (below) or 0.
  int32 evaluate(const vlf_Patch& patchA, vlf_Opinion& opinionA) const override;
  using vlf_Feature::evaluate;
  // The feature, then the positive, then the negative subtree.
  void roll(float angleA) override;
  void mirror(float angleA) override;

  virtual vlf_Branch& operator=(const vlf_Branch& branchA);

  // The child slot at the end of a path of decisions (0 positive, other
  // values negative); it may be empty, so that a subtree can be hung there.
  // An empty path or a path through an empty slot raises ert_Error.
  const ebs_ObjectRef& leaf(const int32* pathA, int32 sizeA) const;
  ebs_ObjectRef& leaf(const int32* pathA, int32 sizeA);
  // The items evaluated along the path: the atoms of the features of this
  // node and of every node the path reaches.
  int32 atoms(const int32* pathA, int32 sizeA) const;
  using vlf_Feature::atoms;
  // The tree drawn as text: a letter per node (R, Q, W by the compact
  // feature class, O another feature, X none), positive children to the
  // right after "-", negative children below after a "|" line.
  ebs_String structure() const;

  ebs_ObjectRef& evalRef() { return evalE; }
  const ebs_ObjectRef& evalRef() const { return evalE; }
  float thr() const { return thrE; }
  void thr(float thrA) { thrE = thrA; }
  ebs_ObjectRef& posRef() { return posE; }
  const ebs_ObjectRef& posRef() const { return posE; }
  ebs_ObjectRef& negRef() { return negE; }
  const ebs_ObjectRef& negRef() const { return negE; }

 private:
  // The node's feature; raises ert_Error naming functionA when there is none.
  const vlf_Feature& feature(const char* functionA) const;

  ebs_ObjectRef evalE;
  float thrE;
  ebs_ObjectRef posE;
  ebs_ObjectRef negE;
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_BRANCH_H_
