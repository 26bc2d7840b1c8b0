// The compact byte form in which the Jpv pre-cue keeps its face graph, and
// the scale reference of the scaled pre-cue.
//
// Before run-length coding (vpi_rlEncode) the form is 20 n + 40 bytes for n
// nodes, every integer coded by vpi_int32Encode: n with stride 1, then the
// 5 n + 9 values byte-planar (value c has its byte j at 4 + c + j (5 n + 9)):
// the principal matrix in row order times 65536 (rounded, ties to even),
// the x, y and z of every node times 256 (truncated toward zero), the node
// ids, and the node group bit fields without bit 31. Tags and edges are not
// kept; decoding sets bit 31 of every group bit field again.
#ifndef VISION_ZENDRIK_LEGACY_VPT_GRAPH_CODEC_H_
#define VISION_ZENDRIK_LEGACY_VPT_GRAPH_CODEC_H_

#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"

// The byte form of the graph. A graph with edges, one too large for the
// form, or one whose scaled values leave the int32 range raises ert_Error.
void vpt_graphEncode(const egp_SpatialGraph& graphA, ebs_ByteArr& outA);
ebs_ByteArr vpt_graphEncode(const egp_SpatialGraph& graphA);
// The graph of a byte form; a corrupt run-length stream or a size that does
// not match the node count ("size mismatch") raises ert_Error.
egp_SpatialGraph vpt_graphDecode(const ebs_ByteArr& inA);

// The 3D distance of the first nodes of ids 0 and 1 (searched in node order
// until both are found); -1 when one is missing.
float vpt_refDistance3D(const egp_SpatialGraph& graphA);

// vpi_floatEncode and vpi_floatDecode under the module's names.
void vpt_floatEncode(float valueA, uint8* dstA, int32 strideA);
float vpt_floatDecode(const uint8* srcA, int32 strideA);

#endif  // VISION_ZENDRIK_LEGACY_VPT_GRAPH_CODEC_H_
