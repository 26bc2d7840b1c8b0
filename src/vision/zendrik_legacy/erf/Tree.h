// Binary decision trees of rectangle features.
//
// erf_NodeFeature (class id 0x1F00B) is one node: a feature (any
// erf_Feature, or none), a threshold, an upper child taken when the
// feature's activity reaches the threshold and a lower child taken below
// it (children held by value, so a copy copies the subtree), an id unique
// within the tree, a training-path mark (1: the path goes on to the upper
// child, -1: to the lower one, 0: no mark) and two stored rates.
//
// A tree is grown along its marked path: add() attaches a copy of a new node
// where the path ends (the bud), and the new node's mark decides where the
// next one goes; clearPath() ends training. While marks are set, a window
// that leaves the marked path scores -1 and one that reaches its open end
// scores 1. A grown tree (path 0) scores the balanced activity: the walk
// adds each passing margin (activity - threshold) and goes up, goes down at
// a failing one, and ends with the mean of the passing margins over the
// nodes visited at the top, or with the last failing margin where no lower
// child catches it (at least -1). A node or child without a feature counts
// as absent; a tree whose root has no feature scores 1.
//
// Record (version 1.01, number only): "feature ref =       ", "threshold =
// ", "upper node ref = ", "lower node ref = ", "id =   ", "path = ",
// "fpr = ", "fnr = "; version 1.00 ends after the path. A record whose
// references hold other classes or whose ids repeat is refused.
//
// erf_TreeFeature (0x1F00C) is a scan feature around such a tree: the
// reference cluster and ids, patch size and preferred scan parameters of a
// cascade and an embedded root node. Record (version 1.00): "ref cluster =
// ", "ref id arr =  ", "patch width =  ", "patch height = ", "preferred
// scan param = ", "root = ".
//
// erf_LocalTreeFeature (0x1F00D) is the tree without scan data, for local
// searches. Record (version 1.00): "patch width =  ", "patch height = ",
// "root = ".
//
// A cascade converts into a tree (stage i becomes node i of a chain of upper
// children) and a tree back into a cascade (following the upper children).
#ifndef VISION_ZENDRIK_LEGACY_ERF_TREE_H_
#define VISION_ZENDRIK_LEGACY_ERF_TREE_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/erf/Feature.h"

class erf_CascadeFeature;
class erf_LocalCascadeFeature;

class erf_NodeFeature : public erf_Feature {
 public:
  erf_NodeFeature();
  erf_NodeFeature(const erf_NodeFeature& nodeA);
  explicit erf_NodeFeature(const ebs_Object& objectA);
  // A node of the feature (a clone), without children.
  erf_NodeFeature(const erf_Feature& featureA, float thresholdA, int32 idA, int32 pathA);
  ~erf_NodeFeature() override {}

  erf_NodeFeature& operator=(const erf_NodeFeature& nodeA);
  // Accepts erf_NodeFeature and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  erf_Feature& operator=(const erf_Feature& featureA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Empties the feature and both children.
  void free() override;

  // Those of the node's feature; a node without one raises ert_Error.
  const ege_Cluster2D& refCluster() const override;
  const ebs_IntArr& refIdArr() const override;
  int32 patchWidth() const override;
  int32 patchHeight() const override;
  float activity(const eim_IntImage& imageA, int32 xA, int32 yA, float scaleA,
                 uint32 mirrorA) const override;
  float activity(const eim_IntImage& imageA, int32 xA, int32 yA, float scaleA) const override;
  float activity(const eim_IntImage& patchA, float scaleA) const override;
  // The balanced walk from this node with running sum sumA over countA
  // nodes.
  float balancedActivity(const eim_IntImage& imageA, int32 xA, int32 yA, float scaleA, float sumA,
                         int32 countA) const;
  float balancedActivity(const eim_IntImage& imageA, int32 xA, int32 yA, float scaleA,
                         uint32 mirrorA, float sumA, int32 countA) const;
  float balancedActivity(const eim_IntImage& patchA, float scaleA, float sumA,
                         int32 countA) const;

  // The number of nodes of the tree rooted here.
  int32 size() const;
  // The node of that id, depth first (this node, the upper subtree, the
  // lower subtree); null when there is none.
  const erf_NodeFeature* nodePtr(int32 idA) const;
  erf_NodeFeature* nodePtr(int32 idA);
  int32 maxId() const;
  // The node where the marked path ends (mark 0, or the marked child
  // absent).
  const erf_NodeFeature* bud() const;
  erf_NodeFeature* bud();
  // Attaches a copy of the node at the end of the marked path; an id that
  // the tree holds, or a path that ends at a node without a mark, raises
  // ert_Error and changes nothing.
  void add(const erf_NodeFeature& nodeA);
  // Sets every mark of the tree to 0.
  void clearPath();
  // The tree on its side, one node a line: the upper subtree above its
  // parent, the lower one below, each level 4 columns further right; a node
  // prints as "(id:k,path)" with k the feature count of an erf_DbfSet (else
  // 0); with markBudA "--> next" where the next node of the path goes.
  void printTree(esm_OutStream& outA, int32 indentA, bool markBudA) const;

  const erf_Feature* feature() const { return erf_featureOf(featureRefE); }
  const erf_NodeFeature* upper() const;
  const erf_NodeFeature* lower() const;
  float threshold() const { return thresholdE; }
  int32 id() const { return idE; }
  int32 path() const { return pathE; }
  float fpr() const { return fprE; }
  float fnr() const { return fnrE; }
  void feature(const erf_Feature& featureA) { featureRefE = featureA; }
  void threshold(float thresholdA) { thresholdE = thresholdA; }
  void id(int32 idA) { idE = idA; }
  void path(int32 pathA) { pathE = pathA; }
  void rates(float fprA, float fnrA);

  void rawInit();

 private:
  template <class Act>
  float walk(Act actA) const;
  template <class Act>
  float balanced(Act actA, float sumA, int32 countA) const;
  // Raises ert_Error naming functionA when the node has no feature.
  const erf_Feature& ownFeature(const char* functionA) const;
  erf_NodeFeature* child(int32 pathA);

  ebs_ObjectRef featureRefE;
  float thresholdE;
  ebs_ObjectRef upperRefE;
  ebs_ObjectRef lowerRefE;
  int32 idE;
  int32 pathE;
  float fprE;
  float fnrE;
};

class erf_TreeFeature : public erf_ScanFeatureData {
 public:
  erf_TreeFeature();
  erf_TreeFeature(const erf_TreeFeature& treeA);
  explicit erf_TreeFeature(const ebs_Object& objectA);
  ~erf_TreeFeature() override {}

  erf_TreeFeature& operator=(const erf_TreeFeature& treeA);
  // Accepts an erf_TreeFeature, or an erf_CascadeFeature whose stages
  // become a chain of upper children (node i with stage i and its
  // threshold).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  erf_Feature& operator=(const erf_Feature& featureA) override;
  erf_ScanFeature& operator=(const erf_ScanFeature& featureA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Empties the cluster, ids and the root's references, patch size 0; the
  // scan parameters stay.
  void free() override;

  float activity(const eim_IntImage& imageA, int32 xA, int32 yA, float scaleA,
                 uint32 mirrorA) const override;
  float activity(const eim_IntImage& imageA, int32 xA, int32 yA, float scaleA) const override;
  float activity(const eim_IntImage& patchA, float scaleA) const override;

  // The root becomes a copy of the node when it has no feature; otherwise
  // the node is added to the root.
  void add(const erf_NodeFeature& nodeA);
  // Whether no node of the chain of upper children from the root has a
  // lower child.
  bool cascade() const;
  const erf_NodeFeature& root() const { return rootE; }
  erf_NodeFeature& root() { return rootE; }

 private:
  void assignCascade(const erf_CascadeFeature& cascadeA);

  erf_NodeFeature rootE;
};

class erf_LocalTreeFeature : public erf_Feature {
 public:
  erf_LocalTreeFeature();
  erf_LocalTreeFeature(const erf_LocalTreeFeature& treeA);
  explicit erf_LocalTreeFeature(const ebs_Object& objectA);
  ~erf_LocalTreeFeature() override {}

  erf_LocalTreeFeature& operator=(const erf_LocalTreeFeature& treeA);
  // Accepts an erf_LocalTreeFeature, or an erf_LocalCascadeFeature turned
  // into a chain of upper children.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  erf_Feature& operator=(const erf_Feature& featureA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Patch size 0 and the root's references emptied.
  void free() override;

  int32 patchWidth() const override { return widthE; }
  int32 patchHeight() const override { return heightE; }
  float activity(const eim_IntImage& imageA, int32 xA, int32 yA, float scaleA) const override;
  float activity(const eim_IntImage& patchA, float scaleA) const override;
  using erf_Feature::activity;

  void add(const erf_NodeFeature& nodeA);
  const erf_NodeFeature& root() const { return rootE; }
  erf_NodeFeature& root() { return rootE; }
  void patchSize(int32 widthA, int32 heightA);

  void rawInit();

 private:
  void assignCascade(const erf_LocalCascadeFeature& cascadeA);

  int32 widthE;
  int32 heightE;
  erf_NodeFeature rootE;
};

#endif  // VISION_ZENDRIK_LEGACY_ERF_TREE_H_
