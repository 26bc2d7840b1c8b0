/*
 * Defines the module's class table, creates objects by class id and registers the table with the
 * library registry under library number 0x423. vqc_create maps each id from 0x423001 to 0x423011
 * to a default-constructed object, and sends every other id, row 0's 0x423000 included, to
 * ebs_refuseCreation. vqc_init runs initModule through its own ebs_InitOnce: it starts the vbs,
 * vfr, vpt and vop modules first and only then calls vqc_classRegistryInit. That function guards
 * registerTable with a second ebs_InitOnce, so a direct call and the call from initModule share
 * one guard.
 */
#include "vision/zendrik_legacy/vqc/ClassRegistry.h"

#include "vision/zendrik_legacy/vbs/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/vop/ClassRegistry.h"
#include "vision/zendrik_legacy/vpt/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/vbs/LibRegistry.h"
#include "vision/zendrik_legacy/vqc/AdvancedCue.h"
#include "vision/zendrik_legacy/vqc/Converter.h"
#include "vision/zendrik_legacy/vqc/Cue.h"
#include "vision/zendrik_legacy/vqc/Quantizer.h"
#include "vision/zendrik_legacy/vqc/Relator.h"
#include "vision/zendrik_legacy/vqc/VecMap.h"

// Row positions matter beyond the ids: Converter.cc fetches rows by index (1 to 4 and 15 to 17).
// Inserting or reordering rows therefore changes which class those lookups name.
ebs_ClassId vqc_classIdArrG[] = {
    ebs_ClassId(0x423000, "vqc_NoClass", "vqc_NoClass"),
    ebs_ClassId(0x423001, "vqc_Converter", "epi_Module"),
    ebs_ClassId(0x423002, "vqc_Cue", "evc_Cue"),
    ebs_ClassId(0x423003, "vqc_Relator", "evc_Relator"),
    ebs_ClassId(0x423004, "vqc_Quantizer", "ebs_Object"),
    ebs_ClassId(0x423005, "vqc_VecMapArrChnVecMap", "ets_VectorMap"),
    ebs_ClassId(0x423006, "vqc_VecMapPrlArrVecMap", "ets_VectorMap"),
    ebs_ClassId(0x423007, "vqc_SubVecMap", "ets_VectorMap"),
    ebs_ClassId(0x423008, "vqc_PrjVecMap", "ets_VectorMap"),
    ebs_ClassId(0x423009, "vqc_L2NormVecMap", "ets_VectorMap"),
    ebs_ClassId(0x42300A, "vqc_PairAvgVecMap", "ets_VectorMap"),
    ebs_ClassId(0x42300B, "vqc_AddVecMap", "ets_VectorMap"),
    ebs_ClassId(0x42300C, "vqc_ScaleVecMap", "ets_VectorMap"),
    ebs_ClassId(0x42300D, "vqc_IdentityVecMap", "ets_VectorMap"),
    ebs_ClassId(0x42300E, "vqc_Fd2AbsVecMap", "ets_VectorMap"),
    ebs_ClassId(0x42300F, "vqc_CueCreator", "vcv_CueCreator"),
    ebs_ClassId(0x423010, "vqc_AdvancedCue", "evc_Cue"),
    ebs_ClassId(0x423011, "vqc_AdvancedRelator", "evc_Relator"),
};

namespace {

// The count comes from the array itself, so the registry and the refusal always see every row.
constexpr int32 kNumberOfClasses = sizeof(vqc_classIdArrG) / sizeof(vqc_classIdArrG[0]);
// Adding a row means raising this count and adding a matching case to vqc_create.
static_assert(kNumberOfClasses == 18, "rows of the vqc class table");

// Rows the module never creates (placeholders, retired rows, interfaces).
constexpr uint16 kNotCreatable[] = {0};

// There are two guards, so that registering the table can also happen alone, without starting the
// dependent modules.
ebs_InitOnce classRegistryOnceG;
ebs_InitOnce initOnceG;

// Hands over the table, its row count and vqc_create as the factory for ids of library 0x423.
void registerTable() { vbs_registerLib(0x423, vqc_classIdArrG, kNumberOfClasses, &vqc_create); }

void initModule() {
  // Dependencies start before this module's table is registered.
  vbs_init();
  vfr_init();
  vpt_init();
  vop_init();
  vqc_classRegistryInit();
}

}  // namespace

int32 vqc_numberOfClasses() { return kNumberOfClasses; }

// Each case returns a new default-constructed object of that row's class.
ebs_Object* vqc_create(uint32 classIdA) {
  switch (classIdA) {
    case 0x423001:
      return new vqc_Converter();
    case 0x423002:
      return new vqc_Cue();
    case 0x423003:
      return new vqc_Relator();
    case 0x423004:
      return new vqc_Quantizer();
    case 0x423005:
      return new vqc_VecMapArrChnVecMap();
    case 0x423006:
      return new vqc_VecMapPrlArrVecMap();
    case 0x423007:
      return new vqc_SubVecMap();
    case 0x423008:
      return new vqc_PrjVecMap();
    case 0x423009:
      return new vqc_L2NormVecMap();
    case 0x42300A:
      return new vqc_PairAvgVecMap();
    case 0x42300B:
      return new vqc_AddVecMap();
    case 0x42300C:
      return new vqc_ScaleVecMap();
    case 0x42300D:
      return new vqc_IdentityVecMap();
    case 0x42300E:
      return new vqc_Fd2AbsVecMap();
    case 0x42300F:
      return new vqc_CueCreator();
    case 0x423010:
      return new vqc_AdvancedCue();
    case 0x423011:
      return new vqc_AdvancedRelator();
    default:
      break;
  }
  // This is reached for any id without a case. The refusal gets the table and the uncreatable list
  // so that it can tell table rows apart from unknown ids.
  ebs_refuseCreation("ebs_Object* vqc_create( uint32 classIdA )", vqc_classIdArrG,
                     kNumberOfClasses, kNotCreatable,
                     sizeof(kNotCreatable) / sizeof(kNotCreatable[0]), classIdA);
}

void vqc_classRegistryInit() { classRegistryOnceG.run(&registerTable); }

void vqc_init() { initOnceG.run(&initModule); }
