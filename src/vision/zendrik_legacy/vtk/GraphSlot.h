// Landmark graphs in carrier slots, as the toolkit's carrier handle reads
// them.
#ifndef VISION_ZENDRIK_LEGACY_VTK_GRAPH_SLOT_H_
#define VISION_ZENDRIK_LEGACY_VTK_GRAPH_SLOT_H_

#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"

// Whether the slot holds a spatial graph (or derived).
bool vtk_holdsGraph(const epi_CommonDCR& dcrA, uint32 slotA);
// The slot's graph; an absent slot raises the set's "is not contained"
// error, another object ert_Error "...: inproper object pid '%s' does not
// match".
const egp_SpatialGraph& vtk_graphSlot(const epi_CommonDCR& dcrA, uint32 slotA);

#endif  // VISION_ZENDRIK_LEGACY_VTK_GRAPH_SLOT_H_
