// The nodes of a spatial graph as they were at one time, with the index of
// their ids, to tell to the bit whether a graph still holds them.
//
// Work that a module derives from one of its model graphs alone (an id index,
// the graph centred and scaled) need not be repeated for every face; but the
// module's members are public and a graph's nodes can be changed through the
// pointers it hands out, so nothing tells a module that its graph changed.
// Such results are kept with a snapshot of the graph they came from and used
// only while the graph matches it: one pass over the nodes, which costs far
// less than the derivation, and never a result of another graph.
#ifndef VISION_ZENDRIK_LEGACY_EGP_NODE_SNAPSHOT_H_
#define VISION_ZENDRIK_LEGACY_EGP_NODE_SNAPSHOT_H_

#include "vision/zendrik_legacy/egp/IdIndex.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"

class egp_NodeSnapshot {
 public:
  // Of a graph without nodes.
  egp_NodeSnapshot() {}
  explicit egp_NodeSnapshot(const egp_SpatialGraph& graphA);

  // Whether graphA has as many nodes, each with the same id, group bits and
  // position (compared bit for bit, so that a changed zero sign or NaN
  // counts as a change). Edges, tags and the principal matrix are not part
  // of it.
  bool matches(const egp_SpatialGraph& graphA) const;

  int32 size() const { return idsE.size(); }
  int32 id(int32 indexA) const { return idsE[indexA]; }
  ebs_BitField bits(int32 indexA) const { return ebs_BitField(bitsE[indexA]); }
  // The index of the ids, as egp_IdIndex( graph ) gives it.
  const egp_IdIndex& ids() const { return indexE; }

 private:
  egp_IdIndex indexE;
  ert_TmplArr<int32> idsE;
  ert_TmplArr<uint32> bitsE;
  // x, y and z of each node.
  ert_TmplArr<float> coordsE;
};

#endif  // VISION_ZENDRIK_LEGACY_EGP_NODE_SNAPSHOT_H_
