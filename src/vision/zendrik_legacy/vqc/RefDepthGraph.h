// vqc_refDepthGraph: the calibrated three-dimensional master face graph, 68
// landmark nodes in a face-centred frame (x right, y down, z depth; the
// nodes of ids 0 and 1, the eye centres, lie 2.0 apart). The default
// pre-cue creator of the template converter uses it as its reference graph.
#ifndef VISION_ZENDRIK_LEGACY_VQC_REF_DEPTH_GRAPH_H_
#define VISION_ZENDRIK_LEGACY_VQC_REF_DEPTH_GRAPH_H_

#include "vision/zendrik_legacy/egp/SpatialGraph.h"

// A new graph read from the built-in text: empty tags, the identity
// principal matrix, 68 nodes of group bits 0x80000000 and no edges.
egp_SpatialGraph vqc_refDepthGraph();

#endif  // VISION_ZENDRIK_LEGACY_VQC_REF_DEPTH_GRAPH_H_
