/*
 * Registers the feature-vector-creator module's class table with the library registry and creates
 * the module's objects by class id. vfv_create maps each creatable id to a new object of its
 * class. Every other id goes to ebs_refuseCreation, together with the table and the row positions
 * listed in kNotCreatable. vfv_init runs vfr_init and then registers the table. Each of these two
 * steps sits behind its own ebs_InitOnce, so vfv_classRegistryInit may also be called directly
 * without registering the table twice.
 */
#include "vision/zendrik_legacy/vfv/ClassRegistry.h"

#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/vbs/LibRegistry.h"
#include "vision/zendrik_legacy/vfv/CueModel.h"
#include "vision/zendrik_legacy/vfv/CueModelFvc.h"
#include "vision/zendrik_legacy/vfv/Gabor.h"
#include "vision/zendrik_legacy/vfv/ImageTrafoFvc.h"
#include "vision/zendrik_legacy/vfv/PatchFvc.h"

// Row positions matter because ClassRows.h reads rows by index (row 5 is vfv_SymCueModel). Rows
// may therefore only be appended, and each new creatable row also needs a case in vfv_create.
ebs_ClassId vfv_classIdArrG[] = {
    ebs_ClassId(0x428000, "vfv_NoClass", "vfv_NoClass"),
    ebs_ClassId(0x428001, "vfv_CueInfo", "ebs_Object"),
    ebs_ClassId(0x428002, "vfv_CueModel", "ebs_Object"),
    ebs_ClassId(0x428003, "vfv_CueInfoList", "vfv_CueModel"),
    ebs_ClassId(0x428004, "vfv_CueModelFvc", "vfr_FeatureVectorCreator"),
    ebs_ClassId(0x428005, "vfv_SymCueModel", "vfv_CueModel"),
    ebs_ClassId(0x428006, "vfv_CompactFvc", "vfv_CueModelFvc"),
    ebs_ClassId(0x428007, "vfv_Gabor", "ebs_Object"),
    ebs_ClassId(0x428008, "vfv_AdvancedFvc", "vfv_CueModelFvc"),
    ebs_ClassId(0x428009, "vfv_PatchFvc", "vfv_CueModelFvc"),
    ebs_ClassId(0x42800A, "vfv_ImageTrafoFixedPatchFvc", "vfv_CueModelFvc"),
    ebs_ClassId(0x42800B, "vfv_ImageTrafoFixedGaborFvc", "vfv_CueModelFvc"),
    ebs_ClassId(0x42800C, "vfv_ImageTrafoMappedPatchFvc", "vfv_CueModelFvc"),
    ebs_ClassId(0x42800D, "vfv_ImageTrafoMappedGaborFvc", "vfv_CueModelFvc"),
    ebs_ClassId(0x42800E, "vfv_ImageTrafoCueModelFvc", "vfv_CueModelFvc"),
};

namespace {

constexpr int32 kNumberOfClasses = sizeof(vfv_classIdArrG) / sizeof(vfv_classIdArrG[0]);
// Ties the count to the table, so appending a row fails the build until this number is raised.
static_assert(kNumberOfClasses == 15, "rows of the vfv class table");

// Rows the module never creates (placeholders, retired rows, interfaces).
constexpr uint16 kNotCreatable[] = {0, 2, 4};

// There are two separate guards: one for registration alone (vfv_classRegistryInit) and one for
// the whole module start (vfv_init).
ebs_InitOnce classRegistryOnceG;
ebs_InitOnce initOnceG;

// Hands over the table, its row count and vfv_create as the factory, under library number 0x428,
// which is the prefix of every id in the table.
void registerTable() { vbs_registerLib(0x428, vfv_classIdArrG, kNumberOfClasses, &vfv_create); }

void initModule() {
  // The base module starts first, because vfv_CueModelFvc registers vfr_FeatureVectorCreator as
  // its base.
  vfr_init();
  vfv_classRegistryInit();
}

}  // namespace

int32 vfv_numberOfClasses() { return kNumberOfClasses; }

ebs_Object* vfv_create(uint32 classIdA) {
  switch (classIdA) {
    case 0x428001:
      return new vfv_CueInfo();
    case 0x428003:
      return new vfv_CueInfoList();
    case 0x428006:
      return new vfv_CompactFvc();
    case 0x428005:
      return new vfv_SymCueModel();
    case 0x428007:
      return new vfv_Gabor();
    case 0x428008:
      return new vfv_AdvancedFvc();
    case 0x428009:
      return new vfv_PatchFvc();
    case 0x42800A:
      return new vfv_ImageTrafoFixedPatchFvc();
    case 0x42800B:
      return new vfv_ImageTrafoFixedGaborFvc();
    case 0x42800C:
      return new vfv_ImageTrafoMappedPatchFvc();
    case 0x42800D:
      return new vfv_ImageTrafoMappedGaborFvc();
    case 0x42800E:
      return new vfv_ImageTrafoCueModelFvc();
    default:
      break;
  }
  // Reached for ids without a case. Examples are 0x428002 (row 2, vfv_CueModel, which is in
  // kNotCreatable) and any id outside the table.
  ebs_refuseCreation("ebs_Object* vfv_create( uint32 classIdA )", vfv_classIdArrG,
                     kNumberOfClasses, kNotCreatable,
                     sizeof(kNotCreatable) / sizeof(kNotCreatable[0]), classIdA);
}

void vfv_classRegistryInit() { classRegistryOnceG.run(&registerTable); }

void vfv_init() { initOnceG.run(&initModule); }
