// Two strategy interfaces on spatial graphs that module files hold:
// - egp_GraphOperator (class 0x7017) changes a graph: modify() in place,
//   map() into another graph. Each default calls the other, so an
//   implementation overrides either; one that overrides neither gets
//   ert_Error "...:\nfunction is not implemented in <class>" instead of an
//   endless recursion.
// - egp_GraphMerger (class 0x7016) combines two graphs into one.
// Neither holds data; the record is the class header alone. Each equals any
// object of its interface.
#ifndef VISION_ZENDRIK_LEGACY_EGP_GRAPH_MERGER_H_
#define VISION_ZENDRIK_LEGACY_EGP_GRAPH_MERGER_H_

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"

class egp_GraphOperator : public ebs_Object {
 public:
  egp_GraphOperator() {}
  egp_GraphOperator(const egp_GraphOperator& operatorA) : ert_RefCounter(), ebs_Object(operatorA) {}
  ~egp_GraphOperator() override {}

  // Accepts egp_GraphOperator (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  virtual egp_GraphOperator& operator=(const egp_GraphOperator&) { return *this; }
  // map() of the graph into a new graph, which then replaces it.
  virtual void modify(egp_SpatialGraph& graphA) const;
  // The output a copy of the input, then modify() of the output.
  virtual void map(const egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA) const;

 private:
  mutable bool forwardingE = false;
};

class egp_GraphMerger : public ebs_Object {
 public:
  egp_GraphMerger() {}
  egp_GraphMerger(const egp_GraphMerger& mergerA) : ert_RefCounter(), ebs_Object(mergerA) {}
  ~egp_GraphMerger() override {}

  // Accepts egp_GraphMerger (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  virtual egp_GraphMerger& operator=(const egp_GraphMerger&) { return *this; }
  // The merged graph of graph1A and graph2A into outA.
  virtual void merge(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A,
                     egp_SpatialGraph& outA) const = 0;
  // A new graph filled by the form above.
  virtual egp_SpatialGraph merge(const egp_SpatialGraph& graph1A,
                                 const egp_SpatialGraph& graph2A) const;
  egp_SpatialGraph operator()(const egp_SpatialGraph& graph1A,
                              const egp_SpatialGraph& graph2A) const {
    return merge(graph1A, graph2A);
  }
};

#endif  // VISION_ZENDRIK_LEGACY_EGP_GRAPH_MERGER_H_
