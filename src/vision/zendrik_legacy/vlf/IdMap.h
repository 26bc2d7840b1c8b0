// Left/right correspondence of face-graph nodes, derived from the names of
// a node registry: a node whose name holds "Left" corresponds to the node
// named the same with "Left" and "Right" swapped. Matching is
// case-sensitive; the placeholder "####" must not occur in a side name.
#ifndef VISION_ZENDRIK_LEGACY_VLF_ID_MAP_H_
#define VISION_ZENDRIK_LEGACY_VLF_ID_MAP_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/IntAssoc.h"

// The pairs (left id, right id) of the registry, flattened, in the
// registry's name order of the left names. A name with "Left" whose mirror
// name is absent is skipped; a pair contradicting one already listed, or a
// visited name holding "####", raises ert_Error.
ebs_IntArr vlf_leftRightIdMap(const ebs_IntAssoc& assocA);

// The id of the node named like idA's node with the sides swapped; idA when
// idA is unregistered, names no side or has no mirror node. A side name
// holding "####" raises ert_Error.
int32 vlf_mirrorId(const ebs_IntAssoc& assocA, int32 idA);

#endif  // VISION_ZENDRIK_LEGACY_VLF_ID_MAP_H_
