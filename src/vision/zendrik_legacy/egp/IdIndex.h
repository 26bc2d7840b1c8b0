// Node look-up by id over the legacy graphs, sorted once.
//
// egp_RawGraph::indexArr( ids ) sorts the ids of the whole graph for every
// call, and the alignment of two graphs through the ids they share (see
// Alignment.h) sorts both graphs' ids three times. For a model graph of many
// nodes that a small face graph is aligned with face after face, that sort
// is most of the work of a face. egp_IdIndex is that sorted table, built once
// and searched as often as needed: each look-up is a binary search, and the
// ids two indexes share are found from the smaller one's ids.
//
// An index answers as indexArr( ids ) does to the bit: the ids of the graph's
// selected nodes (idArr with every bit) in ascending order by the library's
// heap sort, whose order among equal ids decides which of several nodes with
// one id a look-up gives; a look-up gives where in that id array the last of
// the equal ids in sorted order came from (a node position while every node
// is selected, as bit 31 of every node's bits is).
//
// An index holds what the graph held when it was built; it does not follow
// later changes of the graph (egp_NodeSnapshot tells whether there were any).
// Like the graphs, an index is used by one thread at a time.
#ifndef VISION_ZENDRIK_LEGACY_EGP_ID_INDEX_H_
#define VISION_ZENDRIK_LEGACY_EGP_ID_INDEX_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/egp/Graph.h"

class egp_IdIndex {
 public:
  // Of no node.
  egp_IdIndex() {}
  // Of the ids of graphA's nodes that any bit selects, in list order.
  explicit egp_IdIndex(const egp_RawGraph& graphA);

  // How many ids the index holds.
  int32 size() const { return sortedE.size(); }
  // Where a node with the id is (see above), or -1 when none has it.
  int32 position(int32 idA) const;
  // position() of every element of idArrA.
  ebs_IntArr positions(const ebs_IntArr& idArrA) const;
  // The shared-id correspondence of this index's graph with otherA's (see
  // Alignment.h): for each id of this graph in list order, with its repeats,
  // that is not negative and that otherA's graph holds too, its position()
  // here into index1A and in otherA into index2A. The work follows the
  // smaller index and the ids shared, however many nodes the other has.
  void pairs(const egp_IdIndex& otherA, ebs_IntArr& index1A, ebs_IntArr& index2A) const;

 private:
  // The entries [firstA, endA) of the sorted ids equal to idA.
  void range(int32 idA, int32& firstA, int32& endA) const;
  // The end of the run of equal ids that starts at sorted entry firstA.
  int32 runEnd(int32 firstA) const;

  // The ids in ascending order, and the position in the id array each came
  // from; and, made on the first pairs(), those positions ascending within
  // each run of equal ids.
  ebs_IntArr sortedE;
  ebs_IntArr positionsE;
  mutable ebs_IntArr listOrderE;
};

#endif  // VISION_ZENDRIK_LEGACY_EGP_ID_INDEX_H_
