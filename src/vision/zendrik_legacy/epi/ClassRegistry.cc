/*
 * Registers the API module's classes with the object system and builds their instances by id. The
 * table epi_classIdArrG holds one row for each id from 0xB000 to 0xB025, and each row sits at
 * position id minus 0xB000. ClassRows.h and the carrier code rely on that to fetch rows by
 * position. epi_create builds the classes it can. Every other id is handed, with the table and the
 * positions never created, to ebs_refuseCreation. epi_init runs egc_init before registering the
 * table, and each of the two steps goes through its own ebs_InitOnce guard.
 */
#include "vision/zendrik_legacy/epi/ClassRegistry.h"

#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/egc/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/AltCnv.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/epi/CopyCnv.h"
#include "vision/zendrik_legacy/epi/CrpRszCnv.h"
#include "vision/zendrik_legacy/epi/DataChannel.h"
#include "vision/zendrik_legacy/epi/DetectorTest.h"
#include "vision/zendrik_legacy/epi/CueCnv.h"
#include "vision/zendrik_legacy/epi/EnhanceCnv.h"
#include "vision/zendrik_legacy/epi/GraphCnv.h"
#include "vision/zendrik_legacy/epi/ModuleList.h"
#include "vision/zendrik_legacy/epi/ModulePtr.h"
#include "vision/zendrik_legacy/epi/MotionCor.h"
#include "vision/zendrik_legacy/epi/PoseEst.h"
#include "vision/zendrik_legacy/epi/SharedItem.h"

// Rows named 'removed' keep their positions so the rows after them stay at id minus 0xB000. A new
// class therefore goes at the end with the next id.
ebs_ClassId epi_classIdArrG[] = {
    ebs_ClassId(0xB000, "epi_NoClass", "epi_NoClass"),
    ebs_ClassId(0xB001, "epi_BckSupCnv", "epi_Module"),
    ebs_ClassId(0xB002, "epi_CommonDCR", "ebs_DataCarrier"),
    ebs_ClassId(0xB003, "epi_CopyCnv", "epi_Module"),
    ebs_ClassId(0xB004, "epi_CrpRszCnv", "epi_Module"),
    ebs_ClassId(0xB005, "epi_DataChannel", "epi_Module"),
    ebs_ClassId(0xB006, "removed", "epi_NoClass"),
    ebs_ClassId(0xB007, "removed", "epi_NoClass"),
    ebs_ClassId(0xB008, "removed", "epi_NoClass"),
    ebs_ClassId(0xB009, "epi_GeneralModule", "epi_Module"),
    ebs_ClassId(0xB00A, "epi_VisualCueCnv", "epi_Module"),
    ebs_ClassId(0xB00B, "epi_HstEquCnv", "epi_Module"),
    ebs_ClassId(0xB00C, "removed", "epi_NoClass"),
    ebs_ClassId(0xB00D, "removed", "epi_NoClass"),
    ebs_ClassId(0xB00E, "epi_Landmarker", "epi_Module"),
    ebs_ClassId(0xB00F, "epi_Module", "ebs_Object"),
    ebs_ClassId(0xB010, "epi_ModuleList", "epi_Module"),
    ebs_ClassId(0xB011, "epi_MotionCor", "epi_Module"),
    ebs_ClassId(0xB012, "epi_PlnGrpCnv", "epi_Module"),
    ebs_ClassId(0xB013, "epi_PosCorCnv", "epi_Module"),
    ebs_ClassId(0xB014, "epi_PoseEst", "epi_Module"),
    ebs_ClassId(0xB015, "epi_RFObjectFinder", "epi_Module"),
    ebs_ClassId(0xB016, "epi_SpcGrpCnv", "epi_Module"),
    ebs_ClassId(0xB017, "epi_StatusCnv", "epi_Module"),
    ebs_ClassId(0xB018, "removed", "epi_NoClass"),
    ebs_ClassId(0xB019, "epi_VideoSource", "epi_Module"),
    ebs_ClassId(0xB01A, "epi_AdvancedLandmarker", "epi_Module"),
    ebs_ClassId(0xB01B, "epi_MPEGSource", "epi_Module"),
    ebs_ClassId(0xB01C, "epi_PoiScanner", "epi_Module"),
    ebs_ClassId(0xB01D, "epi_AltCnv", "epi_Module"),
    ebs_ClassId(0xB01E, "epi_LocalMarker", "epi_Module"),
    ebs_ClassId(0xB01F, "epi_AdvancedPoiScanner", "epi_Module"),
    ebs_ClassId(0xB020, "epi_MultiCueExtractor", "epi_Module"),
    ebs_ClassId(0xB021, "epi_MotionCorState", "ebs_Object"),
    ebs_ClassId(0xB022, "epi_SharedItem", "ebs_Object"),
    ebs_ClassId(0xB023, "epi_SharedItemManager", "ebs_Object"),
    ebs_ClassId(0xB024, "epi_RFLandmarker", "epi_Module"),
    ebs_ClassId(0xB025, "epi_DetectorTest", "ebs_Test"),
};

namespace {

// The row count is pinned to 38, so adding or dropping a row forces this check, epi_create and
// kNotCreatable to be looked at together.
constexpr int32 kNumberOfClasses = sizeof(epi_classIdArrG) / sizeof(epi_classIdArrG[0]);
static_assert(kNumberOfClasses == 38, "rows of the epi class table");

// Rows the module never creates (placeholders, retired rows, interfaces).
constexpr uint16 kNotCreatable[] = {0, 6, 7, 8, 12, 13, 14, 15, 18, 21, 24, 25, 26, 27, 28, 30, 31, 32, 36};

// There is one guard for registering the table alone and one for the whole module start, so
// epi_classRegistryInit can run by itself or as part of epi_init.
ebs_InitOnce classRegistryOnceG;
ebs_InitOnce initOnceG;

// Registers library number 0x00B, with epi_create as the factory for its ids.
void registerTable() { ebs_registerLib(0x00B, epi_classIdArrG, kNumberOfClasses, &epi_create); }

// The module this one builds on starts first, and only then is the table registered.
void initModule() {
  egc_init();
  epi_classRegistryInit();
}

}  // namespace

int32 epi_numberOfClasses() { return kNumberOfClasses; }

// Each case is a row whose position is absent from kNotCreatable. Together they cover all 38
// positions, 19 created and 19 refused. A class that becomes creatable must leave kNotCreatable
// when it gains a case here.
ebs_Object* epi_create(uint32 classIdA) {
  switch (classIdA) {
    case 0xB001:
      return new epi_BckSupCnv();
    case 0xB002:
      return new epi_CommonDCR();
    case 0xB003:
      return new epi_CopyCnv();
    case 0xB004:
      return new epi_CrpRszCnv();
    case 0xB005:
      return new epi_DataChannel();
    case 0xB009:
      return new epi_GeneralModule();
    case 0xB00A:
      return new epi_VisualCueCnv();
    case 0xB00B:
      return new epi_HstEquCnv();
    case 0xB010:
      return new epi_ModuleList();
    case 0xB011:
      return new epi_MotionCor();
    case 0xB013:
      return new epi_PosCorCnv();
    case 0xB014:
      return new epi_PoseEst();
    case 0xB016:
      return new epi_SpcGrpCnv();
    case 0xB017:
      return new epi_StatusCnv();
    case 0xB01D:
      return new epi_AltCnv();
    case 0xB021:
      return new epi_MotionCorState();
    case 0xB022:
      return new epi_SharedItem();
    case 0xB023:
      return new epi_SharedItemManager();
    case 0xB025:
      return new epi_DetectorTest();
    default:
      break;
  }
  // Any id without a case reaches this refusal, including ids outside the table. The refusal
  // receives the table and the positions that are never created.
  ebs_refuseCreation("ebs_Object* epi_create( uint32 classIdA )", epi_classIdArrG,
                     kNumberOfClasses, kNotCreatable,
                     sizeof(kNotCreatable) / sizeof(kNotCreatable[0]), classIdA);
}

void epi_classRegistryInit() { classRegistryOnceG.run(&registerTable); }

void epi_init() { initOnceG.run(&initModule); }
