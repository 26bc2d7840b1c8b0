// The face image a detector-engine module hands to what it runs.
#ifndef VISION_ZENDRIK_LEGACY_VDE_CARRIER_IMAGE_H_
#define VISION_ZENDRIK_LEGACY_VDE_CARRIER_IMAGE_H_

#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/eim/ImagePtr.h"

// With colorA and an epi_MAIN_UV_IMAGE slot: a new luminance/chrominance
// image over the slots' byte and chrominance images (shared, not copied).
// Otherwise the image of epi_MAIN_BYTE_IMAGE. A missing byte-image slot
// raises the set's "is not contained" error; an object that is not an image
// raises ert_Error.
eim_ImagePtr vde_carrierImage(const ebs_ObjectSet& slotsA, bool colorA);

#endif  // VISION_ZENDRIK_LEGACY_VDE_CARRIER_IMAGE_H_
