/*
 * Converts old DCR id values to names and back, writes and reads them on streams, and maps them to
 * current epi_DCRID values. A single table of rows drives all of this: each row gives an old id,
 * two names and the current id. epi_convertIdArr uses the same mapping to re-key an object set
 * from old ids to current ones.
 */
#include "vision/zendrik_legacy/epi/OldDCRID.h"

#include "vision/zendrik_legacy/epi/EnumTable.h"

namespace {

// One row per old id: its name, its stream name and its current id (0 where
// there is none).
struct OldSlot {
  uint32 oldId;
  const char* name;
  const char* streamName;
  uint32 currentId;
};

// A current id of 0 means the old id has no counterpart. 0x100 and 0x101 both map to 0xB001, so a
// set holding both cannot be converted.
const OldSlot kOldSlots[] = {
    {0x0, "epi_OLD_UNUSED", "Unused", 0xB000},
    {0x100, "epi_OLD_MAIN_IMAGE", "MainImage", 0xB001},
    {0x101, "epi_OLD_MAIN_BYTE_IMAGE", "MainByteImage", 0xB001},
    {0x102, "epi_OLD_BEGIN_REGULAR_IO_DATA", "BeginRegularIOData", 0},
    {0x105, "epi_OLD_MAIN_ROI_MAP", "MainROIMap", 0xB004},
    {0x106, "epi_OLD_AUDIO_BUFFER", "AudioBuffer", 0xB00D},
    {0x400, "epi_OLD_MAIN_SPATIAL_GRAPH", "MainSpatialGraph", 0xB005},
    {0x402, "epi_OLD_MAIN_PLAIN_GRAPH", "MainPlainGraph", 0xB006},
    {0xB00, "epi_OLD_MAIN_IMAGE_INFO", "MainImageInfo", 0xB003},
    {0x1A02, "epi_OLD_MAIN_POI_CLUSTER", "MainPoiCluster", 0xB007},
    {0x1A0A, "epi_OLD_USER_DATA", "UserData", 0xB008},
    {0x1A0B, "epi_OLD_USER1", "User1", 0xB009},
    {0x1A0C, "epi_OLD_USER2", "User2", 0xB00A},
    {0x1A0D, "epi_OLD_USER3", "User3", 0xB00B},
    {0x1A0E, "epi_OLD_MAIN_CUE", "MainCue", 0xB00C},
    {0x1A0F, "epi_OLD_END_REGULAR_IO_DATA", "EndRegularIOData", 0},
    {0x1A10, "epi_OLD_MAIN_LEFT_BYTE_IMAGE", "MainLeftByteImage", 0},
    {0x1A11, "epi_OLD_MAIN_RIGHT_BYTE_IMAGE", "MainRightByteImage", 0},
    {0x1A12, "epi_OLD_TEMP_IMAGE", "TempImage", 0xB201},
    {0x1A13, "epi_OLD_ALPHA_MASK", "AlphaMask", 0xB202},
    {0x1A14, "epi_OLD_SEGM_IMAGE", "SegmImage", 0xB203},
    {0x1A15, "epi_OLD_TEMP_IMAGE_INFO", "TempImageInfo", 0xB204},
    {0x1A16, "epi_OLD_IMAGE_TRAFO_OBJ_LIST", "ImageTrafoObjList", 0xB205},
    {0x1A17, "epi_OLD_IMAGE_TRAFO_DCR_OBJ_LIST", "ImageTrafoDCRObjList", 0xB206},
    {0x1A18, "epi_OLD_SPATIAL_GRAPH_OBJ_LIST", "SpatialGraphObjList", 0xB207},
    {0x1A19, "epi_OLD_TEMP_SPATIAL_GRAPH", "TempSpatialGraph", 0xB208},
    {0x1A1A, "epi_OLD_AUX1_PLAIN_GRAPH", "Aux1PlainGraph", 0xB209},
    {0x1A1B, "epi_OLD_AUX2_PLAIN_GRAPH", "Aux2PlainGraph", 0xB20A},
    {0x1A1C, "epi_OLD_AUX1_SPATIAL_GRAPH", "Aux1SpatialGraph", 0xB20B},
    {0x1A1D, "epi_OLD_AUX2_SPATIAL_GRAPH", "Aux2SpatialGraph", 0xB20C},
    {0x1A1E, "epi_OLD_MAIN_JET_ARR", "MainJetArr", 0xB20D},
    {0x1A1F, "epi_OLD_MAIN_COM_RESULT", "MainComResult", 0xB20E},
    {0x1A20, "epi_OLD_MODALITY_LIST", "ModalityList", 0xB20F},
    {0x1A21, "epi_OLD_MAIN_ROI", "MainRoi", 0xB210},
    {0x1A22, "epi_OLD_TEMP_POI_CLUSTER", "TempPoiCluster", 0xB211},
    {0x1A23, "epi_OLD_MAIN_CONF_ARR", "MainConfArr", 0xB212},
    {0x1A24, "epi_OLD_TEMP_CONF_ARR", "TempConfArr", 0xB213},
    {0x1A25, "epi_OLD_MAIN_SIZE_ARR", "MainSizeArr", 0xB214},
    {0x1A26, "epi_OLD_TEMP_SIZE_ARR", "TempSizeArr", 0xB215},
    {0x1A27, "epi_OLD_MAIN_IMAGE_TRAFO_DCR", "MainImageTrafoDcr", 0xB216},
    {0x1A28, "epi_OLD_TEMP_ALT", "TempAlt", 0xB217},
};
// The count is taken from the array itself, so adding a row also sizes and fills the name rows.
constexpr int32 kOldSlotCount = static_cast<int32>(sizeof(kOldSlots) / sizeof(kOldSlots[0]));

// The name rows of the enumeration table: the "epi_OLD_" names first (the
// name of a value is its first row), then the stream names.
struct OldNames {
  // Each old id appears twice: first under its "epi_OLD_" name, then under its stream name. Names
  // therefore come from the first half, and a lookup by name can match either form.
  epi_EnumName rows[2 * kOldSlotCount];
  OldNames() {
    for (int32 i = 0; i < kOldSlotCount; ++i) {
      rows[i] = {kOldSlots[i].oldId, kOldSlots[i].name};
      rows[kOldSlotCount + i] = {kOldSlots[i].oldId, kOldSlots[i].streamName};
    }
  }
};

// Both statics are built on the first call. names is declared first, so its rows exist before the
// table points at them. The table also carries the messages for an unknown value (%lu) and for a
// name it cannot parse (%s).
const epi_EnumTable& oldTable() {
  static const OldNames names;
  static const epi_EnumTable table = {
      names.rows, 2 * kOldSlotCount,
      "const char* epi_name( epi_OldDCRID oldDcrIdA ): unhandled type value '%lu'",
      "epi_OldDCRID epi_oldDcrId( const char* nameA ): could not parse '%s'"};
  return table;
}

}  // namespace

const char* epi_name(epi_OldDCRID oldDcrIdA) { return epi_enumName(oldTable(), oldDcrIdA); }

epi_OldDCRID epi_oldDcrId(const char* nameA) {
  return static_cast<epi_OldDCRID>(epi_enumValue(oldTable(), nameA));
}

esm_OutStream& operator<<(esm_OutStream& outA, epi_OldDCRID oldDcrIdA) {
  epi_writeEnum(outA, oldTable(), oldDcrIdA);
  return outA;
}

esm_InStream& operator>>(esm_InStream& inA, epi_OldDCRID& oldDcrIdA) {
  oldDcrIdA = static_cast<epi_OldDCRID>(epi_readEnum(inA, oldTable()));
  return inA;
}

// The name is fetched first so that the error can show it. A row with current id 0, such as the
// begin and end markers or the left and right byte images, is refused. For example, 0x1A0B becomes
// 0xB009.
epi_DCRID epi_dcrId(epi_OldDCRID idA) {
  const char* name = epi_name(idA);
  for (const OldSlot& slot : kOldSlots) {
    if (slot.oldId == idA && slot.currentId != 0) return static_cast<epi_DCRID>(slot.currentId);
  }
  throw ert_Error("epi_DCRID epi_dcrId( epi_OldDCRID idA ): cannot convert old dcr id value '%i' '%s'",
                  static_cast<int32>(idA), name);
}

void epi_convertIdArr(ebs_ObjectSet& setA) {
  // The set's current contents are kept in the snapshot, and the set is emptied before being
  // refilled under current ids. Entries already inserted stay in the set if a later id fails.
  ebs_ObjectSet snapshot;
  snapshot.reference(setA);
  setA.free();
  const ebs_IntArr& oldIds = snapshot.ids();
  // Each index goes through epi_dcrId, so an unknown or unmappable old id aborts the conversion.
  auto currentId = [&](int32 indexA) {
    return static_cast<int32>(epi_dcrId(static_cast<epi_OldDCRID>(oldIds[indexA])));
  };
  for (int32 i = 0; i < snapshot.size(); ++i) {
    const int32 id = currentId(i);
    // A clash means two old ids map to one current id, for example 0x100 and 0x101. The earlier
    // index is found by scanning from 0, and the loop stops because that index produced the same
    // id.
    if (setA.contains(id)) {
      int32 first = 0;
      while (currentId(first) != id) ++first;
      throw ert_Error(
          "int32 ebs_ObjectSet::addId( int32 idA ): the id %i comes twice, for the old ids %i and "
          "%i",
          id, oldIds[first], oldIds[i]);
    }
    // The new entry shares the object pointer of the old entry at the same index.
    setA.insert(id).objectPtr(snapshot.indexedObjectRef(i).objectPtr());
  }
}
