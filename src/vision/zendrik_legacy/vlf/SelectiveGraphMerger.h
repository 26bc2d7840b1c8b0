// vlf_SelectiveGraphMerger (class id 0x42501A): a graph merger that takes
// from the first graph the nodes whose ids are on "id arr 1" and from the
// second those on "id arr 2". A node chosen from both lands at
// (1 - "node balance") x p1 + "node balance" x p2; the principal matrix is
// (1 - "mat balance") x M1 + "mat balance" x M2. The output holds first the
// chosen nodes of the first graph in its order, then the second graph's
// remaining chosen nodes in its order; nodes carry id and position only,
// edges are not copied.
//
// Record version 1.00 (number only): text "id arr 1 =", "id arr 2 =",
// "mat balance =", "node balance =" (keys padded to 15 characters), each
// read only when present (a missing one keeps its value); binary the two
// arrays and the two floats.
#ifndef VISION_ZENDRIK_LEGACY_VLF_SELECTIVE_GRAPH_MERGER_H_
#define VISION_ZENDRIK_LEGACY_VLF_SELECTIVE_GRAPH_MERGER_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/egp/GraphMerger.h"

class vlf_SelectiveGraphMerger : public egp_GraphMerger {
 public:
  vlf_SelectiveGraphMerger() : matBalanceE(0.0f), nodeBalanceE(0.5f) {}
  vlf_SelectiveGraphMerger(const vlf_SelectiveGraphMerger& mergerA);
  explicit vlf_SelectiveGraphMerger(const ebs_Object& objectA);
  ~vlf_SelectiveGraphMerger() override {}

  // Accepts vlf_SelectiveGraphMerger and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  egp_GraphMerger& operator=(const egp_GraphMerger& mergerA) override;
  virtual vlf_SelectiveGraphMerger& operator=(const vlf_SelectiveGraphMerger& mergerA);
  // True for any egp_GraphMerger.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  using egp_GraphMerger::merge;
  // outA may not be one of the inputs.
  void merge(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A,
             egp_SpatialGraph& outA) const override;

  ebs_IntArr idArr1E;
  ebs_IntArr idArr2E;
  float matBalanceE;
  float nodeBalanceE;
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_SELECTIVE_GRAPH_MERGER_H_
