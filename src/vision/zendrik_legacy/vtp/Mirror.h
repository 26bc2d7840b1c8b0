// Left-right mirroring of landmark graphs by node names.
//
// A node registry (ebs_IntAssoc) names the node ids; its symmetry map is an
// ebs_ObjectISet keyed by node id whose entry (an ebs_IntObj) is the id of
// the mirror partner: the node whose name has every "Left" turned into
// "Right" and every "Right" into "Left". Nodes without a partner have no
// entry.
#ifndef VISION_ZENDRIK_LEGACY_VTP_MIRROR_H_
#define VISION_ZENDRIK_LEGACY_VTP_MIRROR_H_

#include "vision/zendrik_legacy/ebs/IntAssoc.h"
#include "vision/zendrik_legacy/ebs/KeyedSet.h"

class egp_SpatialGraph;

// The symmetry map of the registry, paired from the names holding "Left";
// a name holding "Left" and "####" (the placeholder of the swap) raises
// ert_Error.
ebs_ObjectISet vtp_symmetryMap(const ebs_IntAssoc& nodeRegistryA);

// Every node id with an entry in the map becomes the entry's value (nodes
// are looked up by their ids before the call, so partners swap ids).
void vtp_mapGraphIds(egp_SpatialGraph& graphA, const ebs_ObjectISet& symmetryMapA);

// Mirrors a graph of an image of the given width: partner ids swapped,
// x := width - x, and the principal matrix conjugated by diag(-1, 1, 1)
// (a12, a13, a21, a31 negated). Applied twice it restores the graph.
void vtp_mirrorX(egp_SpatialGraph& graphA, int32 widthA, const ebs_ObjectISet& symmetryMapA);

#endif  // VISION_ZENDRIK_LEGACY_VTP_MIRROR_H_
