// The slot ids of carriers written before the current numbering.
//
// Carriers whose status word lacks bit 0x1000000 keep their slots under these
// ids; epi_CommonDCR::readOldFormat renumbers them (epi_convertIdArr) into
// the current ids of DCRID.h. Each old id has an "epi_OLD_" name and a stream
// name ("MainImage", ...); both parse. Streams carry an old id as its
// "epi_OLD_" name in text and as 4 raw bytes in binary.
#ifndef VISION_ZENDRIK_LEGACY_EPI_OLD_DCRID_H_
#define VISION_ZENDRIK_LEGACY_EPI_OLD_DCRID_H_

#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/epi/DCRID.h"

enum epi_OldDCRID : uint32 {
  epi_OLD_UNUSED = 0,
  epi_OLD_MAIN_IMAGE = 0x100,
  epi_OLD_MAIN_BYTE_IMAGE = 0x101,
  epi_OLD_BEGIN_REGULAR_IO_DATA = 0x102,
  epi_OLD_MAIN_ROI_MAP = 0x105,
  epi_OLD_AUDIO_BUFFER = 0x106,
  epi_OLD_MAIN_SPATIAL_GRAPH = 0x400,
  epi_OLD_MAIN_PLAIN_GRAPH = 0x402,
  epi_OLD_MAIN_IMAGE_INFO = 0xB00,
  epi_OLD_MAIN_POI_CLUSTER = 0x1A02,
  epi_OLD_USER_DATA = 0x1A0A,
  epi_OLD_USER1 = 0x1A0B,
  epi_OLD_USER2 = 0x1A0C,
  epi_OLD_USER3 = 0x1A0D,
  epi_OLD_MAIN_CUE = 0x1A0E,
  epi_OLD_END_REGULAR_IO_DATA = 0x1A0F,
  epi_OLD_MAIN_LEFT_BYTE_IMAGE = 0x1A10,
  epi_OLD_MAIN_RIGHT_BYTE_IMAGE = 0x1A11,
  epi_OLD_TEMP_IMAGE = 0x1A12,
  epi_OLD_ALPHA_MASK = 0x1A13,
  epi_OLD_SEGM_IMAGE = 0x1A14,
  epi_OLD_TEMP_IMAGE_INFO = 0x1A15,
  epi_OLD_IMAGE_TRAFO_OBJ_LIST = 0x1A16,
  epi_OLD_IMAGE_TRAFO_DCR_OBJ_LIST = 0x1A17,
  epi_OLD_SPATIAL_GRAPH_OBJ_LIST = 0x1A18,
  epi_OLD_TEMP_SPATIAL_GRAPH = 0x1A19,
  epi_OLD_AUX1_PLAIN_GRAPH = 0x1A1A,
  epi_OLD_AUX2_PLAIN_GRAPH = 0x1A1B,
  epi_OLD_AUX1_SPATIAL_GRAPH = 0x1A1C,
  epi_OLD_AUX2_SPATIAL_GRAPH = 0x1A1D,
  epi_OLD_MAIN_JET_ARR = 0x1A1E,
  epi_OLD_MAIN_COM_RESULT = 0x1A1F,
  epi_OLD_MODALITY_LIST = 0x1A20,
  epi_OLD_MAIN_ROI = 0x1A21,
  epi_OLD_TEMP_POI_CLUSTER = 0x1A22,
  epi_OLD_MAIN_CONF_ARR = 0x1A23,
  epi_OLD_TEMP_CONF_ARR = 0x1A24,
  epi_OLD_MAIN_SIZE_ARR = 0x1A25,
  epi_OLD_TEMP_SIZE_ARR = 0x1A26,
  epi_OLD_MAIN_IMAGE_TRAFO_DCR = 0x1A27,
  epi_OLD_TEMP_ALT = 0x1A28,
};

// ert_Error "const char* epi_name( epi_OldDCRID oldDcrIdA ): unhandled type
// value '%lu'" for a value without a name.
const char* epi_name(epi_OldDCRID oldDcrIdA);
// The "epi_OLD_" name or the stream name; ert_Error "epi_OldDCRID
// epi_oldDcrId( const char* nameA ): could not parse '%s'" otherwise.
epi_OldDCRID epi_oldDcrId(const char* nameA);
esm_OutStream& operator<<(esm_OutStream& outA, epi_OldDCRID oldDcrIdA);
esm_InStream& operator>>(esm_InStream& inA, epi_OldDCRID& oldDcrIdA);

// The current id of an old one. A value without a name raises the naming
// error above; the four old ids without a current one (BeginRegularIOData,
// EndRegularIOData, MainLeftByteImage, MainRightByteImage) raise "epi_DCRID
// epi_dcrId( epi_OldDCRID idA ): cannot convert old dcr id value '%i' '%s'".
epi_DCRID epi_dcrId(epi_OldDCRID idA);

// Renumbers the set from old to current ids in ascending old order, sharing
// the objects. Two old ids of one current id are refused naming both ("the
// id 45057 comes twice, for the old ids 256 and 257"), and any conversion
// error stops it: the set then holds the slots converted so far.
void epi_convertIdArr(ebs_ObjectSet& setA);

#endif  // VISION_ZENDRIK_LEGACY_EPI_OLD_DCRID_H_
