// Rows of the network module's class table that several of its sources
// name.
#ifndef VISION_ZENDRIK_LEGACY_VIN_CLASS_ROWS_H_
#define VISION_ZENDRIK_LEGACY_VIN_CLASS_ROWS_H_

#include "vision/zendrik_legacy/vin/ClassRegistry.h"

// Each accessor returns the table row at a fixed position, and that position equals the class id
// minus 0x432000. Here, index 1 is id 0x432001, vin_ImageSize. Reordering or inserting rows in
// vin_classIdArrG would make these accessors name the wrong class, and pid() and ebs_assignAs
// would then check against the wrong row.
inline const ebs_ClassId& vin_imageSizeRow() { return vin_classIdArrG[1]; }
inline const ebs_ClassId& vin_regionRow() { return vin_classIdArrG[2]; }
inline const ebs_ClassId& vin_imageRow() { return vin_classIdArrG[3]; }
inline const ebs_ClassId& vin_imageArrRow() { return vin_classIdArrG[4]; }
// Row 5 is vin_Net, one of the rows vin_create refuses. Its accessor still exists because other
// sources can name the row, for example as a base.
inline const ebs_ClassId& vin_netRow() { return vin_classIdArrG[5]; }
inline const ebs_ClassId& vin_netStackRow() { return vin_classIdArrG[6]; }
inline const ebs_ClassId& vin_biasedFermiLayerRow() { return vin_classIdArrG[7]; }
inline const ebs_ClassId& vin_biasedTanhLayerRow() { return vin_classIdArrG[8]; }
inline const ebs_ClassId& vin_bundledConvLayerRow() { return vin_classIdArrG[9]; }
inline const ebs_ClassId& vin_bundledConvPoolFwdLayerRow() { return vin_classIdArrG[10]; }
inline const ebs_ClassId& vin_bundledMaxPoolLayerRow() { return vin_classIdArrG[11]; }
inline const ebs_ClassId& vin_bundledNormLayerRow() { return vin_classIdArrG[12]; }
inline const ebs_ClassId& vin_clinActLayerRow() { return vin_classIdArrG[13]; }
inline const ebs_ClassId& vin_fullLayerRow() { return vin_classIdArrG[14]; }
inline const ebs_ClassId& vin_rlinActLayerRow() { return vin_classIdArrG[15]; }
inline const ebs_ClassId& vin_tanhLayerRow() { return vin_classIdArrG[16]; }
inline const ebs_ClassId& vin_featureRow() { return vin_classIdArrG[17]; }
inline const ebs_ClassId& vin_int8ImageRow() { return vin_classIdArrG[18]; }
inline const ebs_ClassId& vin_int8ImageArrRow() { return vin_classIdArrG[19]; }
// Row 20 is vin_Int8Net, the other abstract base row, with id 0x432014. vin_create has no case for
// that id.
inline const ebs_ClassId& vin_int8NetRow() { return vin_classIdArrG[20]; }
inline const ebs_ClassId& vin_int8NetStackRow() { return vin_classIdArrG[21]; }
inline const ebs_ClassId& vin_biasedTanhInt8LayerRow() { return vin_classIdArrG[22]; }
inline const ebs_ClassId& vin_bundledConvInt8LayerRow() { return vin_classIdArrG[23]; }
inline const ebs_ClassId& vin_bundledConvPoolInt8LayerRow() { return vin_classIdArrG[24]; }
inline const ebs_ClassId& vin_bundledMaxPoolInt8LayerRow() { return vin_classIdArrG[25]; }
inline const ebs_ClassId& vin_bundledNormInt8LayerRow() { return vin_classIdArrG[26]; }
inline const ebs_ClassId& vin_clinActInt8LayerRow() { return vin_classIdArrG[27]; }
inline const ebs_ClassId& vin_fullInt8LayerRow() { return vin_classIdArrG[28]; }
inline const ebs_ClassId& vin_int8FeatureRow() { return vin_classIdArrG[29]; }
inline const ebs_ClassId& vin_rlinActInt8LayerRow() { return vin_classIdArrG[30]; }
inline const ebs_ClassId& vin_tanhInt8LayerRow() { return vin_classIdArrG[31]; }

// The tracer and detector rows follow the int8 layer rows. Their indices run on without a gap from
// 31 to 32.
inline const ebs_ClassId& vin_netTracerRow() { return vin_classIdArrG[32]; }
inline const ebs_ClassId& vin_tracerSequenceRow() { return vin_classIdArrG[33]; }
inline const ebs_ClassId& vin_tileMergeScanTracerRow() { return vin_classIdArrG[34]; }
inline const ebs_ClassId& vin_tileMergeScanInt8TracerRow() { return vin_classIdArrG[35]; }
inline const ebs_ClassId& vin_int8NetDetectorRow() { return vin_classIdArrG[36]; }
inline const ebs_ClassId& vin_hmsTracerRow() { return vin_classIdArrG[37]; }
// Index 38 is the last row. It must stay below the count that the static_assert in
// ClassRegistry.cc pins to 39.
inline const ebs_ClassId& vin_hmsTileMergeScanInt8TracerRow() { return vin_classIdArrG[38]; }

#endif  // VISION_ZENDRIK_LEGACY_VIN_CLASS_ROWS_H_
