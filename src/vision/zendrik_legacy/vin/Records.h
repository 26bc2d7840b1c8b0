// Pieces of the network module's records that several classes share.
#ifndef VISION_ZENDRIK_LEGACY_VIN_RECORDS_H_
#define VISION_ZENDRIK_LEGACY_VIN_RECORDS_H_

#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/esm/InStream.h"

// The version of every record of the module ("1.00", written number only).
constexpr int32 vin_RECORD_VERSION = 100;

// Text: object references (complete objects, quoted file names or NULL)
// appended to listA until "}" is taken; the end of the data before it is the
// parse error "'}' expected".
void vin_readReferencesToBrace(esm_InStream& inA, ebs_ObjectList& listA);

#endif  // VISION_ZENDRIK_LEGACY_VIN_RECORDS_H_
