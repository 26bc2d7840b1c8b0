// Rows of the module's class table that several of its sources use.
#ifndef VISION_ZENDRIK_LEGACY_VTR_CLASS_ROWS_H_
#define VISION_ZENDRIK_LEGACY_VTR_CLASS_ROWS_H_

#include "vision/zendrik_legacy/vtr/ClassRegistry.h"

// Each accessor returns a reference into vtr_classIdArrG by a fixed index, so a row's table
// position and its index here must change together. The fast tracker uses these rows for its own
// pid() and as the expected class when it checks held references.
inline const ebs_ClassId& vtr_flowRow() { return vtr_classIdArrG[0x001]; }
inline const ebs_ClassId& vtr_filterRow() { return vtr_classIdArrG[0x002]; }
inline const ebs_ClassId& vtr_stdTrackerRow() { return vtr_classIdArrG[0x003]; }
inline const ebs_ClassId& vtr_scalarFilterRow() { return vtr_classIdArrG[0x004]; }
inline const ebs_ClassId& vtr_kalmanScalarFilterRow() { return vtr_classIdArrG[0x005]; }
inline const ebs_ClassId& vtr_rigidFilterRow() { return vtr_classIdArrG[0x006]; }
inline const ebs_ClassId& vtr_gaborFlowRow() { return vtr_classIdArrG[0x007]; }
// Index 0x008 has no accessor here; the indexes after it keep their table positions rather than
// closing the gap.
inline const ebs_ClassId& vtr_revisorRow() { return vtr_classIdArrG[0x009]; }
inline const ebs_ClassId& vtr_scanRevisorRow() { return vtr_classIdArrG[0x00A]; }
inline const ebs_ClassId& vtr_rangeRow() { return vtr_classIdArrG[0x00B]; }
inline const ebs_ClassId& vtr_trackRow() { return vtr_classIdArrG[0x00C]; }
inline const ebs_ClassId& vtr_multiTrackerRow() { return vtr_classIdArrG[0x00D]; }
inline const ebs_ClassId& vtr_stdTrackRow() { return vtr_classIdArrG[0x00E]; }
inline const ebs_ClassId& vtr_rigidPlanarFilterRow() { return vtr_classIdArrG[0x00F]; }
inline const ebs_ClassId& vtr_fastTrackerRow() { return vtr_classIdArrG[0x010]; }

// Every bit set: the bit field that selects all nodes of a graph.
constexpr uint32 vtr_ALL_NODES = 0xFFFFFFFFu;

#endif  // VISION_ZENDRIK_LEGACY_VTR_CLASS_ROWS_H_
