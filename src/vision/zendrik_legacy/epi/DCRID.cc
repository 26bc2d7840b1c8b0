/*
 * Maps the carrier's slot ids to names and back through one enum table, and reads and writes slot
 * ids on streams through the same table. kSlotNames pairs each id with a name: first every current
 * enumerator once in id order, then the alias for epi_POSE_INFO, then the names of the older
 * stream form. Several names can share an id, for example 0xB001 appears as "epi_MAIN_BYTE_IMAGE",
 * "MainImage" and "MainByteImage". epi_temporary needs no table and only looks at the id's low
 * bits.
 */
#include "vision/zendrik_legacy/epi/DCRID.h"

#include "vision/zendrik_legacy/epi/EnumTable.h"

namespace {

// The current names (one per id, in id order), then the alias and the names
// of the older stream form.
const epi_EnumName kSlotNames[] = {
    {0xB000, "epi_UNUSED"},
    {0xB001, "epi_MAIN_BYTE_IMAGE"},
    {0xB002, "epi_MAIN_UV_IMAGE"},
    {0xB003, "epi_MAIN_IMAGE_INFO"},
    {0xB004, "epi_MAIN_ROI_MAP"},
    {0xB005, "epi_MAIN_SPATIAL_GRAPH"},
    {0xB006, "epi_MAIN_PLAIN_GRAPH"},
    {0xB007, "epi_MAIN_POI_CLUSTER"},
    {0xB008, "epi_USER_DATA"},
    {0xB009, "epi_USER1"},
    {0xB00A, "epi_USER2"},
    {0xB00B, "epi_USER3"},
    {0xB00C, "epi_MAIN_CUE"},
    {0xB00D, "epi_AUDIO_BUFFER"},
    {0xB00E, "epi_IMAGE_TAG"},
    {0xB00F, "epi_MUG_SHOT"},
    {0xB010, "epi_MAIN_VISUAL_CUE"},
    {0xB011, "epi_IMAGE_ID"},
    {0xB012, "epi_CONFIDENCE"},
    {0xB013, "epi_ACQUISITION_TIME"},
    {0xB014, "epi_GRAPH_LIST"},
    {0xB015, "epi_POSE_INFO"},
    {0xB016, "epi_CLASS_INFO"},
    {0xB017, "epi_TRACK_ID"},
    {0xB018, "epi_PRE_CUE"},
    {0xB019, "epi_CLASS_TYPE"},
    {0xB01A, "epi_CLASS_VALUE"},
    {0xB01B, "epi_AGE"},
    {0xB01C, "epi_LIGHT_INFO"},
    {0xB01D, "epi_LM_ID"},
    {0xB01E, "epi_ATTRIBUTES"},
    {0xB01F, "epi_SURFACE_GRAPH"},
    {0xB200, "epi_TEMPORARY_TYPES"},
    {0xB201, "epi_TEMP_IMAGE"},
    {0xB202, "epi_ALPHA_MASK"},
    {0xB203, "epi_SEGM_IMAGE"},
    {0xB204, "epi_TEMP_IMAGE_INFO"},
    {0xB205, "epi_IMAGE_TRAFO_OBJ_LIST"},
    {0xB206, "epi_IMAGE_TRAFO_DCR_OBJ_LIST"},
    {0xB207, "epi_SPATIAL_GRAPH_OBJ_LIST"},
    {0xB208, "epi_TEMP_SPATIAL_GRAPH"},
    {0xB209, "epi_AUX1_PLAIN_GRAPH"},
    {0xB20A, "epi_AUX2_PLAIN_GRAPH"},
    {0xB20B, "epi_AUX1_SPATIAL_GRAPH"},
    {0xB20C, "epi_AUX2_SPATIAL_GRAPH"},
    {0xB20D, "epi_MAIN_JET_ARR"},
    {0xB20E, "epi_MAIN_COM_RESULT"},
    {0xB20F, "epi_MODALITY_LIST"},
    {0xB210, "epi_MAIN_ROI"},
    {0xB211, "epi_TEMP_POI_CLUSTER"},
    {0xB212, "epi_MAIN_CONF_ARR"},
    {0xB213, "epi_TEMP_CONF_ARR"},
    {0xB214, "epi_MAIN_SIZE_ARR"},
    {0xB215, "epi_TEMP_SIZE_ARR"},
    {0xB216, "epi_MAIN_IMAGE_TRAFO_DCR"},
    {0xB217, "epi_TEMP_ALT"},
    {0xB218, "epi_SCALED_BYTE_IMAGE"},
    {0xB219, "epi_SCALED_SPATIAL_GRAPH"},
    {0xB21A, "epi_SCALED_POI_CLUSTER"},
    {0xB21B, "epi_SCALE_ALT"},
    {0xB21C, "epi_MAIN_CUE_TRAFO"},
    {0xB21D, "epi_MAIN_CUE_IMAGE"},
    {0xB21E, "epi_TOOLKIT_IMAGE"},
    {0xB21F, "epi_TOOLKIT_GRAPH"},
    {0xB220, "epi_TOOLKIT_BOUNDING_BOX"},
    {0xB221, "epi_GABOR_CUE_DATA"},
    {0xB222, "epi_MAIN_CUE_GRAPH"},
    {0xB223, "epi_PROPERTY_LIST"},
    {0xB224, "epi_DISP_COR_DATA"},
    {0xB015, "epi_FACE_POSE_INFO"},
    {0xB000, "Unused"},
    {0xB001, "MainImage"},
    {0xB001, "MainByteImage"},
    {0xB004, "MainROIMap"},
    {0xB005, "MainSpatialGraph"},
    {0xB006, "MainPlainGraph"},
    {0xB003, "MainImageInfo"},
    {0xB007, "MainPoiCluster"},
    {0xB008, "UserData"},
    {0xB009, "User1"},
    {0xB00A, "User2"},
    {0xB00B, "User3"},
    {0xB00C, "MainCue"},
    {0xB00D, "AudioBuffer"},
    {0xB201, "TempImage"},
    {0xB202, "AlphaMask"},
    {0xB203, "SegmImage"},
    {0xB204, "TempImageInfo"},
    {0xB205, "ImageTrafoObjList"},
    {0xB206, "ImageTrafoDCRObjList"},
    {0xB207, "SpatialGraphObjList"},
    {0xB208, "TempSpatialGraph"},
    {0xB209, "Aux1PlainGraph"},
    {0xB20A, "Aux2PlainGraph"},
    {0xB20B, "Aux1SpatialGraph"},
    {0xB20C, "Aux2SpatialGraph"},
    {0xB20D, "MainJetArr"},
    {0xB20E, "MainComResult"},
    {0xB20F, "ModalityList"},
    {0xB210, "MainRoi"},
    {0xB211, "TempPoiCluster"},
    {0xB212, "MainConfArr"},
    {0xB213, "TempConfArr"},
    {0xB214, "MainSizeArr"},
    {0xB215, "TempSizeArr"},
    {0xB216, "MainImageTrafoDcr"},
    {0xB217, "TempAlt"},
};

// The entry count comes from the array's size, so an added name needs no other edit. The two
// format strings are the error texts for an id without a name and for a name that does not parse.
const epi_EnumTable kSlotTable = {
    kSlotNames, static_cast<int32>(sizeof(kSlotNames) / sizeof(kSlotNames[0])),
    "const char* epi_name( epi_DCRID dcrIdA ): unhandled type value '%lu'",
    "epi_DCRID epi_dcrId( const char* nameA ): could not parse '%s'"};

}  // namespace

// Only the low 12 bits count: 0xB201 gives 0x201 and is temporary, while 0xB200 gives 0x200 and
// 0xB01F gives 0x01F, so both are persistent. Any value with the same low bits, such as 0x1201, is
// also temporary.
bool epi_temporary(uint32 idA) { return (idA & 0xFFF) >= 0x201; }

// Looks up the id in the shared table and raises the table's id error when no entry has it.
const char* epi_name(epi_DCRID dcrIdA) { return epi_enumName(kSlotTable, dcrIdA); }

epi_DCRID epi_dcrId(const char* nameA) {
  // The table's value is cast back to the enum, so a name gets whatever id its entry holds, an
  // older name included.
  return static_cast<epi_DCRID>(epi_enumValue(kSlotTable, nameA));
}

esm_OutStream& operator<<(esm_OutStream& outA, epi_DCRID dcrIdA) {
  // Written through the table, so text streams hold the slot's name and binary streams hold the
  // raw id.
  epi_writeEnum(outA, kSlotTable, dcrIdA);
  return outA;
}

esm_InStream& operator>>(esm_InStream& inA, epi_DCRID& dcrIdA) {
  // Read through the same table as operator<<, so any name the table holds is accepted in text.
  dcrIdA = static_cast<epi_DCRID>(epi_readEnum(inA, kSlotTable));
  return inA;
}
