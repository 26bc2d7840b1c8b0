// The slot ids of the pipeline's data carrier.
//
// A slot id is 0xB000 plus an index. 0xB000 (epi_UNUSED) names no slot; ids
// below 0xB200 are persistent, ids from 0xB201 on are temporary: carriers
// never write them to streams or blobs, and deep copies skip them. 0xB200
// (epi_TEMPORARY_TYPES) only marks the boundary and counts as persistent.
//
// epi_name gives the enumerator's name; epi_dcrId parses those names, the
// alias "epi_FACE_POSE_INFO" and the names of the older stream form (not the
// old ids "BeginRegularIOData", "EndRegularIOData", "MainLeftByteImage" and
// "MainRightByteImage"). Streams carry a slot id as its name in text and as
// 4 raw bytes in binary.
#ifndef VISION_ZENDRIK_LEGACY_EPI_DCRID_H_
#define VISION_ZENDRIK_LEGACY_EPI_DCRID_H_

#include "vision/zendrik_legacy/ert/Types.h"
#include "vision/zendrik_legacy/esm/InStream.h"
#include "vision/zendrik_legacy/esm/OutStream.h"

enum epi_DCRID : uint32 {
  epi_UNUSED = 0xB000,
  epi_MAIN_BYTE_IMAGE = 0xB001,
  epi_MAIN_UV_IMAGE = 0xB002,
  epi_MAIN_IMAGE_INFO = 0xB003,
  epi_MAIN_ROI_MAP = 0xB004,
  epi_MAIN_SPATIAL_GRAPH = 0xB005,
  epi_MAIN_PLAIN_GRAPH = 0xB006,
  epi_MAIN_POI_CLUSTER = 0xB007,
  epi_USER_DATA = 0xB008,
  epi_USER1 = 0xB009,
  epi_USER2 = 0xB00A,
  epi_USER3 = 0xB00B,
  epi_MAIN_CUE = 0xB00C,
  epi_AUDIO_BUFFER = 0xB00D,
  epi_IMAGE_TAG = 0xB00E,
  epi_MUG_SHOT = 0xB00F,
  epi_MAIN_VISUAL_CUE = 0xB010,
  epi_IMAGE_ID = 0xB011,
  epi_CONFIDENCE = 0xB012,
  epi_ACQUISITION_TIME = 0xB013,
  epi_GRAPH_LIST = 0xB014,
  epi_POSE_INFO = 0xB015,
  epi_CLASS_INFO = 0xB016,
  epi_TRACK_ID = 0xB017,
  epi_PRE_CUE = 0xB018,
  epi_CLASS_TYPE = 0xB019,
  epi_CLASS_VALUE = 0xB01A,
  epi_AGE = 0xB01B,
  epi_LIGHT_INFO = 0xB01C,
  epi_LM_ID = 0xB01D,
  epi_ATTRIBUTES = 0xB01E,
  epi_SURFACE_GRAPH = 0xB01F,
  epi_TEMPORARY_TYPES = 0xB200,
  epi_TEMP_IMAGE = 0xB201,
  epi_ALPHA_MASK = 0xB202,
  epi_SEGM_IMAGE = 0xB203,
  epi_TEMP_IMAGE_INFO = 0xB204,
  epi_IMAGE_TRAFO_OBJ_LIST = 0xB205,
  epi_IMAGE_TRAFO_DCR_OBJ_LIST = 0xB206,
  epi_SPATIAL_GRAPH_OBJ_LIST = 0xB207,
  epi_TEMP_SPATIAL_GRAPH = 0xB208,
  epi_AUX1_PLAIN_GRAPH = 0xB209,
  epi_AUX2_PLAIN_GRAPH = 0xB20A,
  epi_AUX1_SPATIAL_GRAPH = 0xB20B,
  epi_AUX2_SPATIAL_GRAPH = 0xB20C,
  epi_MAIN_JET_ARR = 0xB20D,
  epi_MAIN_COM_RESULT = 0xB20E,
  epi_MODALITY_LIST = 0xB20F,
  epi_MAIN_ROI = 0xB210,
  epi_TEMP_POI_CLUSTER = 0xB211,
  epi_MAIN_CONF_ARR = 0xB212,
  epi_TEMP_CONF_ARR = 0xB213,
  epi_MAIN_SIZE_ARR = 0xB214,
  epi_TEMP_SIZE_ARR = 0xB215,
  epi_MAIN_IMAGE_TRAFO_DCR = 0xB216,
  epi_TEMP_ALT = 0xB217,
  epi_SCALED_BYTE_IMAGE = 0xB218,
  epi_SCALED_SPATIAL_GRAPH = 0xB219,
  epi_SCALED_POI_CLUSTER = 0xB21A,
  epi_SCALE_ALT = 0xB21B,
  epi_MAIN_CUE_TRAFO = 0xB21C,
  epi_MAIN_CUE_IMAGE = 0xB21D,
  epi_TOOLKIT_IMAGE = 0xB21E,
  epi_TOOLKIT_GRAPH = 0xB21F,
  epi_TOOLKIT_BOUNDING_BOX = 0xB220,
  epi_GABOR_CUE_DATA = 0xB221,
  epi_MAIN_CUE_GRAPH = 0xB222,
  epi_PROPERTY_LIST = 0xB223,
  epi_DISP_COR_DATA = 0xB224,
};

// Whether (idA & 0xFFF) >= 0x201.
bool epi_temporary(uint32 idA);

// ert_Error "const char* epi_name( epi_DCRID dcrIdA ): unhandled type value
// '%lu'" for an id without a name.
const char* epi_name(epi_DCRID dcrIdA);
// ert_Error "epi_DCRID epi_dcrId( const char* nameA ): could not parse '%s'".
epi_DCRID epi_dcrId(const char* nameA);
esm_OutStream& operator<<(esm_OutStream& outA, epi_DCRID dcrIdA);
esm_InStream& operator>>(esm_InStream& inA, epi_DCRID& dcrIdA);

#endif  // VISION_ZENDRIK_LEGACY_EPI_DCRID_H_
