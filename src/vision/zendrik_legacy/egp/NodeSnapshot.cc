/*
 * Records the id, group bits and coordinates of every node of a spatial graph, together with an id
 * index built from the same graph. matches() later compares another graph against that record node
 * by node.
 */
#include "vision/zendrik_legacy/egp/NodeSnapshot.h"

#include <cstring>

egp_NodeSnapshot::egp_NodeSnapshot(const egp_SpatialGraph& graphA) : indexE(graphA) {
  const int32 n = graphA.numberOfNodes();
  idsE.size(n, false);
  bitsE.size(n, false);
  coordsE.size(3 * n, false);
  for (int32 i = 0; i < n; ++i) {
    const egp_SpatialNode* node = graphA.node(i);
    idsE[i] = node->id();
    bitsE[i] = node->groupBF().bits();
    const ets_Float3DVec& p = node->position();
    coordsE[3 * i] = p.xE;
    coordsE[3 * i + 1] = p.yE;
    coordsE[3 * i + 2] = p.zE;
  }
}

bool egp_NodeSnapshot::matches(const egp_SpatialGraph& graphA) const {
  const int32 n = size();
  // Counts are compared first, so every node(i) below exists in both the graph and the record.
  if (graphA.numberOfNodes() != n) return false;
  for (int32 i = 0; i < n; ++i) {
    const egp_SpatialNode* node = graphA.node(i);
    const ets_Float3DVec& p = node->position();
    const float coords[3] = {p.xE, p.yE, p.zE};
    if (node->id() != idsE[i] || node->groupBF().bits() != bitsE[i] ||
        std::memcmp(coords, &coordsE[3 * i], sizeof(coords)) != 0) {
      return false;
    }
  }
  return true;
}
