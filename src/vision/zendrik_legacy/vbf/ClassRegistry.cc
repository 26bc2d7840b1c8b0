/*
 * Maps the module's class ids to new objects and registers the module's class table with the
 * library registry. Row i of the table carries id 0x416000 + i. The cases in vbf_create, the
 * not-creatable row indices and the feature code that picks rows by position
 * (vbf_classIdArrG[0x02] and the like) all depend on that order. vbf_init runs initModule once.
 * initModule starts eim and vde and then registers this table through a guard of its own, so
 * vbf_classRegistryInit may also be called alone and the table is still registered only once.
 */
#include "vision/zendrik_legacy/vbf/ClassRegistry.h"

#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/vde/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/vbf/AdvancedLocalScanDetector.h"
#include "vision/zendrik_legacy/vbf/BitParam.h"
#include "vision/zendrik_legacy/vbf/BlockFeatures.h"
#include "vision/zendrik_legacy/vbf/CellFeatures.h"
#include "vision/zendrik_legacy/vbf/Feature.h"
#include "vision/zendrik_legacy/vbf/LocalDetector.h"
#include "vision/zendrik_legacy/vbf/LocalScanDetector.h"
#include "vision/zendrik_legacy/vbf/LocalScanner.h"
#include "vision/zendrik_legacy/vbf/ScanDetector.h"
#include "vision/zendrik_legacy/vbf/Scanner.h"
#include "vision/zendrik_legacy/vbf/VoteFeatures.h"
#include "vision/zendrik_legacy/vbs/LibRegistry.h"

// Positions are fixed: row 0x19 holds id 0x416019, vbf_I04Tld2x4Ftr. A new class takes a new row
// at the end with the next id, a case in vbf_create and a new count below. Inserting a row would
// shift every later row and its id.
ebs_ClassId vbf_classIdArrG[] = {
    ebs_ClassId(0x416000, "vbf_NoClass", "vbf_NoClass"),
    ebs_ClassId(0x416001, "vbf_Scanner", "ebs_Object"),
    ebs_ClassId(0x416002, "vbf_Feature", "ebs_Object"),
    ebs_ClassId(0x416003, "vbf_Cascade", "vbf_Feature"),
    ebs_ClassId(0x416004, "vbf_BitParam", "ebs_Object"),
    ebs_ClassId(0x416005, "vbf_Detector", "vde_Detector"),
    ebs_ClassId(0x416006, "vbf_ScanDetector", "vbf_Detector"),
    ebs_ClassId(0x416007, "vbf_FullFeature", "vbf_Feature"),
    ebs_ClassId(0x416008, "vbf_Sequence", "vbf_Feature"),
    ebs_ClassId(0x416009, "vbf_L04Cpt6x6Ftr", "vbf_Feature"),
    ebs_ClassId(0x41600A, "vbf_L04Cpt4x4Ftr", "vbf_Feature"),
    ebs_ClassId(0x41600B, "vbf_L01Cpt4x4Ftr", "vbf_Feature"),
    ebs_ClassId(0x41600C, "vbf_L01Sum2x2Ftr", "vbf_Feature"),
    ebs_ClassId(0x41600D, "vbf_L01Raa2x2Ftr", "vbf_Feature"),
    ebs_ClassId(0x41600E, "vbf_L01Roo2x2Ftr", "vbf_Feature"),
    ebs_ClassId(0x41600F, "vbf_L01Rao2x2Ftr", "vbf_Feature"),
    ebs_ClassId(0x416010, "vbf_L00Tld1x1Ftr", "vbf_Feature"),
    ebs_ClassId(0x416011, "vbf_L01Tld1x1Ftr", "vbf_Feature"),
    ebs_ClassId(0x416012, "vbf_AdvancedLocalScanDetector", "vbf_LocalDetector"),
    ebs_ClassId(0x416013, "vbf_LocalScanner", "ebs_Object"),
    ebs_ClassId(0x416014, "vbf_Loose1x8Feature", "vbf_Feature"),
    ebs_ClassId(0x416015, "vbf_Loose2x4Feature", "vbf_Feature"),
    ebs_ClassId(0x416016, "vbf_L04Dns2x2Ftr", "vbf_Feature"),
    ebs_ClassId(0x416017, "vbf_CoverFeature", "vbf_Feature"),
    ebs_ClassId(0x416018, "vbf_I04Dns2x2Ftr", "vbf_Feature"),
    ebs_ClassId(0x416019, "vbf_I04Tld2x4Ftr", "vbf_Feature"),
    ebs_ClassId(0x41601A, "vbf_I04Dns2x4Ftr", "vbf_Feature"),
    ebs_ClassId(0x41601B, "vbf_L01Tld2x4Ftr", "vbf_Feature"),
    ebs_ClassId(0x41601C, "vbf_L01Dns2x4Ftr", "vbf_Feature"),
    ebs_ClassId(0x41601D, "vbf_L04Dns2x4Ftr", "vbf_Feature"),
    ebs_ClassId(0x41601E, "vbf_W16Dns3x3Ftr", "vbf_Feature"),
    ebs_ClassId(0x41601F, "vbf_L04Dns3x3Ftr", "vbf_Feature"),
    ebs_ClassId(0x416020, "vbf_L06Dns3x3Ftr", "vbf_Feature"),
    ebs_ClassId(0x416021, "vbf_W16Dns4x4Ftr", "vbf_Feature"),
    ebs_ClassId(0x416022, "vbf_L06Dns4x4Ftr", "vbf_Feature"),
    ebs_ClassId(0x416023, "vbf_L06DnsNx4x4Ftr", "vbf_Feature"),
    ebs_ClassId(0x416024, "vbf_LocalDetector", "ebs_Object"),
    ebs_ClassId(0x416025, "vbf_LocalScanDetector", "vbf_LocalDetector"),
    ebs_ClassId(0x416026, "vbf_LocalScanInfo", "ebs_Object"),
    ebs_ClassId(0x416027, "vbf_L04Tld2x4Ftr", "vbf_Feature"),
};

namespace {

// The count is taken from the table itself; the assertion fails at compile time when a row is
// added or removed, so the expected count must be changed deliberately along with the table.
constexpr int32 kNumberOfClasses = sizeof(vbf_classIdArrG) / sizeof(vbf_classIdArrG[0]);
static_assert(kNumberOfClasses == 40, "rows of the vbf class table");

// Rows the module never creates (placeholders, retired rows, interfaces).
constexpr uint16 kNotCreatable[] = {0, 2, 5, 36};

// Two guards: initOnceG covers the whole start-up and classRegistryOnceG only the table.
// initModule reaches the table through vbf_classRegistryInit, so a direct call and the call made
// during vbf_init register it once between them.
ebs_InitOnce classRegistryOnceG;
ebs_InitOnce initOnceG;

// Passes the library code, the table, its 40 rows and vbf_create as the factory for these ids.
void registerTable() { vbs_registerLib(0x416, vbf_classIdArrG, kNumberOfClasses, &vbf_create); }

// eim_init and vde_init run before this table is registered; one row of the table names
// vde_Detector as its base.
void initModule() {
  eim_init();
  vde_init();
  vbf_classRegistryInit();
}

}  // namespace

int32 vbf_numberOfClasses() { return kNumberOfClasses; }

// Each case builds the class of the row whose id it matches. The ids of the not-creatable rows
// (0x416000, 0x416002, 0x416005, 0x416024) and ids outside the table have no case, so they reach
// the refusal below.
ebs_Object* vbf_create(uint32 classIdA) {
  switch (classIdA) {
    case 0x416001:
      return new vbf_Scanner();
    case 0x416003:
      return new vbf_Cascade();
    case 0x416004:
      return new vbf_BitParam();
    case 0x416006:
      return new vbf_ScanDetector();
    case 0x416007:
      return new vbf_FullFeature();
    case 0x416008:
      return new vbf_Sequence();
    case 0x416009:
      return new vbf_L04Cpt6x6Ftr();
    case 0x41600A:
      return new vbf_L04Cpt4x4Ftr();
    case 0x41600B:
      return new vbf_L01Cpt4x4Ftr();
    case 0x41600C:
      return new vbf_L01Sum2x2Ftr();
    case 0x41600D:
      return new vbf_L01Raa2x2Ftr();
    case 0x41600E:
      return new vbf_L01Roo2x2Ftr();
    case 0x41600F:
      return new vbf_L01Rao2x2Ftr();
    case 0x416010:
      return new vbf_L00Tld1x1Ftr();
    case 0x416011:
      return new vbf_L01Tld1x1Ftr();
    case 0x416012:
      return new vbf_AdvancedLocalScanDetector();
    case 0x416013:
      return new vbf_LocalScanner();
    case 0x416014:
      return new vbf_Loose1x8Feature();
    case 0x416015:
      return new vbf_Loose2x4Feature();
    case 0x416016:
      return new vbf_L04Dns2x2Ftr();
    case 0x416017:
      return new vbf_CoverFeature();
    case 0x416018:
      return new vbf_I04Dns2x2Ftr();
    case 0x416019:
      return new vbf_I04Tld2x4Ftr();
    case 0x41601A:
      return new vbf_I04Dns2x4Ftr();
    case 0x41601B:
      return new vbf_L01Tld2x4Ftr();
    case 0x41601C:
      return new vbf_L01Dns2x4Ftr();
    case 0x41601D:
      return new vbf_L04Dns2x4Ftr();
    case 0x41601E:
      return new vbf_W16Dns3x3Ftr();
    case 0x41601F:
      return new vbf_L04Dns3x3Ftr();
    case 0x416020:
      return new vbf_L06Dns3x3Ftr();
    case 0x416021:
      return new vbf_W16Dns4x4Ftr();
    case 0x416022:
      return new vbf_L06Dns4x4Ftr();
    case 0x416023:
      return new vbf_L06DnsNx4x4Ftr();
    case 0x416025:
      return new vbf_LocalScanDetector();
    case 0x416026:
      return new vbf_LocalScanInfo();
    case 0x416027:
      return new vbf_L04Tld2x4Ftr();
    default:
      break;
  }
  // The refusal receives the requested id, the table and its count, and the not-creatable row
  // indices {0, 2, 5, 36}, which are vbf_NoClass, vbf_Feature, vbf_Detector and vbf_LocalDetector.
  ebs_refuseCreation("ebs_Object* vbf_create( uint32 classIdA )", vbf_classIdArrG,
                     kNumberOfClasses, kNotCreatable,
                     sizeof(kNotCreatable) / sizeof(kNotCreatable[0]), classIdA);
}

// Registers the table at most once per process, whether or not vbf_init has run.
void vbf_classRegistryInit() { classRegistryOnceG.run(&registerTable); }

// Only the first call does the work: it starts eim and vde and then registers the table.
void vbf_init() { initOnceG.run(&initModule); }
