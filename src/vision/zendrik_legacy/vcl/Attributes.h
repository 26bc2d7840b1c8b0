// The face attribute set: the measured properties a face has gathered in the
// data carrier, as one keyed set of numbers, and the feature vectors that a
// selection of them makes.
//
// The set is an ebs_ObjectSSet of ebs_FloatObj values: the built-in
// attributes "tilt", "pan", "roll" (degrees, from the main graph's pose),
// "eye-dist" (3D distance of the nodes with ids 0 and 1), "light-x",
// "light-y", "light-z", "light-a" (the light vector) and "age", and every
// entry of the carrier's attribute slot (epi_ATTRIBUTES), where classifier
// modules store their results under their tags.
//
// A selection is an ebs_ObjectCollection of ebs_ObjectSSet records, one per
// vector element: "type" names the attribute (required), "map" optionally
// maps its value (an ets_ScalarOperator, or an ebs_StringObj holding an
// expression in x), "default" is the value of a missing attribute.
#ifndef VISION_ZENDRIK_LEGACY_VCL_ATTRIBUTES_H_
#define VISION_ZENDRIK_LEGACY_VCL_ATTRIBUTES_H_

#include "vision/zendrik_legacy/ebs/KeyedSet.h"
#include "vision/zendrik_legacy/ebs/ObjectCollection.h"
#include "vision/zendrik_legacy/ebs/StringArr.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"

// The nine built-in attribute names, in the order above.
ebs_StringArr vcl_builtInAttributeNames();

// Empties outSetA and fills it from the carrier: pose and eye distance from
// epi_MAIN_SPATIAL_GRAPH (angles by conventionA), the light vector of
// epi_LIGHT_INFO (fewer than four elements, or no vector: ert_Error
// "invalid light vector"), epi_AGE, then the entries of epi_ATTRIBUTES (a
// slot of another class than ebs_ObjectSSet adds nothing). Later entries
// replace earlier ones of the same key.
void vcl_getAllAttributes(const epi_CommonDCR& dcrA, ebs_ObjectSSet& outSetA,
                          vde_EulerConvention conventionA);

// The 3D distance between the nodes with ids 0 and 1, or -1 when either is
// missing. Nodes are walked in order until both ids have been seen; a
// repeated id counts with its last position before that point.
float vcl_eyeDistance3D(const egp_SpatialGraph& graphA);

// Whether the object is an ebs_FloatObj, ebs_DoubleObj, ebs_IntObj or
// ebs_Int64Obj (or derived).
bool vcl_isNumber(const ebs_Object& objectA);
// The value of such a number object as float; another object raises
// ert_Error "unhandled object '<class>'".
float vcl_toFloat(const ebs_Object& objectA);

// One element per selection record: the attribute's value (mapped when the
// record has a "map"), or the record's "default" when the attribute is
// missing. A record that is not an ebs_ObjectSSet, a map of another class
// and a missing attribute without default raise ert_Error.
ets_FloatVec vcl_attrVec(const ebs_ObjectSSet& attrSetA, const ebs_ObjectCollection& selectionA);

#endif  // VISION_ZENDRIK_LEGACY_VCL_ATTRIBUTES_H_
