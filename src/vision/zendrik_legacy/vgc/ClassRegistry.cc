/*
 * Keeps the module's class table and builds its objects by id. vgc_create maps each creatable id
 * to a new object and passes every other id to ebs_refuseCreation, whose message tells an unknown
 * id from a listed row that is not creatable. vgc_classRegistryInit registers the table, and
 * vgc_init first initialises the vbs and vfr modules and then registers it; each runs once through
 * its own ebs_InitOnce guard.
 */
#include "vision/zendrik_legacy/vgc/ClassRegistry.h"

#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/vbs/ClassRegistry.h"
#include "vision/zendrik_legacy/vbs/LibRegistry.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/vgc/Classifier.h"
#include "vision/zendrik_legacy/vgc/GaborGenderFeature.h"
#include "vision/zendrik_legacy/vgc/RectGenderFeature.h"
#include "vision/zendrik_legacy/vgc/VclClassifier.h"

// Row i holds id 0x424000 + i. The row accessors in ClassRows.h and the cases of vgc_create rely
// on that order.
ebs_ClassId vgc_classIdArrG[] = {
    ebs_ClassId(0x424000, "vgc_NoClass", "vgc_NoClass"),
    ebs_ClassId(0x424001, "vgc_Classifier", "epi_Module"),
    ebs_ClassId(0x424002, "vgc_RectGenderFeature", "ebs_Object"),
    ebs_ClassId(0x424003, "vgc_GaborGenderFeature", "ebs_Object"),
    ebs_ClassId(0x424004, "vgc_LogLossGaborFeature", "ebs_Object"),
    ebs_ClassId(0x424005, "vgc_VclClassifier", "epi_Module"),
};

namespace {

constexpr int32 kNumberOfClasses = sizeof(vgc_classIdArrG) / sizeof(vgc_classIdArrG[0]);
// Adding or dropping a row stops the build here, so the count, the switch in vgc_create and the
// row accessors are changed together.
static_assert(kNumberOfClasses == 6, "rows of the vgc class table");

// Rows the module never creates (placeholders, retired rows, interfaces).
constexpr uint16 kNotCreatable[] = {0};

// There are two guards so that vgc_classRegistryInit can be called on its own. When vgc_init
// reaches it later, the table is still registered only once.
ebs_InitOnce classRegistryOnceG;
ebs_InitOnce initOnceG;

// The library number 0x424 is the common prefix of every id in the table.
void registerTable() { vbs_registerLib(0x424, vgc_classIdArrG, kNumberOfClasses, &vgc_create); }

void initModule() {
  vbs_init();
  vfr_init();
  vgc_classRegistryInit();
}

}  // namespace

int32 vgc_numberOfClasses() { return kNumberOfClasses; }

ebs_Object* vgc_create(uint32 classIdA) {
  switch (classIdA) {
    case 0x424001:
      return new vgc_Classifier();
    case 0x424002:
      return new vgc_RectGenderFeature();
    case 0x424003:
      return new vgc_GaborGenderFeature();
    case 0x424004:
      return new vgc_LogLossGaborFeature();
    case 0x424005:
      return new vgc_VclClassifier();
    default:
      break;
  }
  // This is reached for id 0x424000 and for any id the switch does not list.
  ebs_refuseCreation("ebs_Object* vgc_create( uint32 classIdA )", vgc_classIdArrG, kNumberOfClasses,
                     kNotCreatable, sizeof(kNotCreatable) / sizeof(kNotCreatable[0]), classIdA);
}

void vgc_classRegistryInit() { classRegistryOnceG.run(&registerTable); }

void vgc_init() { initOnceG.run(&initModule); }
