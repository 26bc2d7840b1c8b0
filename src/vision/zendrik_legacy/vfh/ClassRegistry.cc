/*
 * Holds the module's class table and the glue that registers it with the library registry under
 * library number 0x415. Each row's id is 0x415000 plus its position, so the row accessors that
 * index by position and the ids switched on in vfh_create have to stay in step with the table
 * order. vfh_create builds the sixteen classes it knows and hands every other id to
 * ebs_refuseCreation along with the positions of the rows that are never created. vfh_init starts
 * the vfr, vfs and epi modules before registering, and each step is guarded to run once.
 */
#include "vision/zendrik_legacy/vfh/ClassRegistry.h"

#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/vfs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/vbs/LibRegistry.h"
#include "vision/zendrik_legacy/vfh/BitCue.h"
#include "vision/zendrik_legacy/vfh/BitImg.h"
#include "vision/zendrik_legacy/vfh/ClassifierCascade.h"
#include "vision/zendrik_legacy/vfh/Converter.h"
#include "vision/zendrik_legacy/vfh/Twin.h"

// Row k carries id 0x415000 + k, so row 0x0D is 0x41500D. Reordering rows would change which class
// each accessor in ClassRows.h returns.
ebs_ClassId vfh_classIdArrG[] = {
    ebs_ClassId(0x415000, "vfh_NoClass", "vfh_NoClass"),
    ebs_ClassId(0x415001, "vfh_Converter", "epi_Module"),
    ebs_ClassId(0x415002, "vfh_DispRelator", "evc_Relator"),
    ebs_ClassId(0x415003, "vfh_BinRelator", "evc_Relator"),
    ebs_ClassId(0x415004, "vfh_BitCue", "evc_Cue"),
    ebs_ClassId(0x415005, "vfh_BitPatch64", "evc_Cue"),
    ebs_ClassId(0x415006, "vfh_BitPatch32", "evc_Cue"),
    ebs_ClassId(0x415007, "vfh_BitPatch16", "evc_Cue"),
    ebs_ClassId(0x415008, "vfh_PatchConverter", "epi_Module"),
    ebs_ClassId(0x415009, "vfh_BitPatch64Relator", "evc_Relator"),
    ebs_ClassId(0x41500A, "vfh_SivRelator", "evc_Relator"),
    ebs_ClassId(0x41500B, "vfh_AreaRelator", "evc_Relator"),
    ebs_ClassId(0x41500C, "vfh_RegionClassifier", "epi_Module"),
    ebs_ClassId(0x41500D, "vfh_ClassifierCascade", "ebs_Object"),
    ebs_ClassId(0x41500E, "vfh_RFScalarMap", "ets_ScalarMap"),
    ebs_ClassId(0x41500F, "vfh_BitImageCue", "evc_Cue"),
    ebs_ClassId(0x415010, "vfh_BitImageConverter", "epi_Module"),
    ebs_ClassId(0x415011, "vfh_BitImageRelator", "evc_Relator"),
    ebs_ClassId(0x415012, "vfh_AdvancedConverter", "epi_Module"),
    ebs_ClassId(0x415013, "vfh_TwinRelator", "evc_Relator"),
    ebs_ClassId(0x415014, "vfh_TwinCue", "evc_Cue"),
    ebs_ClassId(0x415015, "vfh_TwinConverter", "epi_Module"),
    ebs_ClassId(0x415016, "vfh_BitImgCue", "evc_Cue"),
    ebs_ClassId(0x415017, "vfh_BitImgConverter", "epi_Module"),
    ebs_ClassId(0x415018, "vfh_BitImgRelator", "evc_Relator"),
    ebs_ClassId(0x415019, "vfh_BitImgRigid32Relator", "evc_Relator"),
    ebs_ClassId(0x41501A, "vfh_TwinArrRelator", "evc_ArrRelator"),
    ebs_ClassId(0x41501B, "vfh_TwinCue1Relator", "evc_Relator"),
    ebs_ClassId(0x41501C, "vfh_TwinCue2Relator", "evc_Relator"),
    ebs_ClassId(0x41501D, "vfh_BitVecArrCue", "evc_Cue"),
    ebs_ClassId(0x41501E, "vfh_BitVecArrCueRelator", "evc_Relator"),
};

namespace {

constexpr int32 kNumberOfClasses = sizeof(vfh_classIdArrG) / sizeof(vfh_classIdArrG[0]);
// Fails the build when a row is added or removed without revisiting kNotCreatable and the
// vfh_create switch. Together those two name each of the 31 rows exactly once.
static_assert(kNumberOfClasses == 31, "rows of the vfh class table");

// Rows the module never creates (placeholders, retired rows, interfaces).
constexpr uint16 kNotCreatable[] = {0, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17};

// Two guards are needed because initModule, which runs under initOnceG, calls
// vfh_classRegistryInit, which runs under classRegistryOnceG. A direct call to
// vfh_classRegistryInit therefore also registers at most once.
ebs_InitOnce classRegistryOnceG;
ebs_InitOnce initOnceG;

// vfh_create is handed over as the factory the registry calls for this library's ids.
void registerTable() { vbs_registerLib(0x415, vfh_classIdArrG, kNumberOfClasses, &vfh_create); }

void initModule() {
  // The modules this one builds on are started before the table is registered.
  vfr_init();
  vfs_init();
  epi_init();
  vfh_classRegistryInit();
}

}  // namespace

int32 vfh_numberOfClasses() { return kNumberOfClasses; }

ebs_Object* vfh_create(uint32 classIdA) {
  switch (classIdA) {
    case 0x415001:
      return new vfh_Converter();
    case 0x415004:
      return new vfh_BitCue();
    case 0x41500D:
      return new vfh_ClassifierCascade();
    case 0x415012:
      return new vfh_AdvancedConverter();
    case 0x415013:
      return new vfh_TwinRelator();
    case 0x415014:
      return new vfh_TwinCue();
    case 0x415015:
      return new vfh_TwinConverter();
    case 0x415016:
      return new vfh_BitImgCue();
    case 0x415017:
      return new vfh_BitImgConverter();
    case 0x415018:
      return new vfh_BitImgRelator();
    case 0x415019:
      return new vfh_BitImgRigid32Relator();
    case 0x41501A:
      return new vfh_TwinArrRelator();
    case 0x41501B:
      return new vfh_TwinCue1Relator();
    case 0x41501C:
      return new vfh_TwinCue2Relator();
    case 0x41501D:
      return new vfh_BitVecArrCue();
    case 0x41501E:
      return new vfh_BitVecArrCueRelator();
    default:
      break;
  }
  // Reached for each id without a case: the not-creatable rows, ids past the end of the table and
  // ids of other libraries. All of them are passed on together with the table and the positions in
  // kNotCreatable.
  ebs_refuseCreation("ebs_Object* vfh_create( uint32 classIdA )", vfh_classIdArrG,
                     kNumberOfClasses, kNotCreatable,
                     sizeof(kNotCreatable) / sizeof(kNotCreatable[0]), classIdA);
}

void vfh_classRegistryInit() { classRegistryOnceG.run(&registerTable); }

void vfh_init() { initOnceG.run(&initModule); }
