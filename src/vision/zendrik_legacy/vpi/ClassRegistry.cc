/*
 * Builds the v_PreImage module's class table and factory. vpi_create makes the five creatable
 * classes by id and hands any other id, together with the table and its not-creatable rows, to
 * ebs_refuseCreation. vpi_init starts vbs and eim and then registers the table under library
 * 0x42D, with each step guarded by an ebs_InitOnce.
 */
#include "vision/zendrik_legacy/vpi/ClassRegistry.h"

#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/vbs/ClassRegistry.h"
#include "vision/zendrik_legacy/vbs/LibRegistry.h"
#include "vision/zendrik_legacy/vpi/Jpv.h"
#include "vision/zendrik_legacy/vpi/PreImage.h"
#include "vision/zendrik_legacy/vpi/PreImageTest.h"

ebs_ClassId vpi_classIdArrG[] = {
    ebs_ClassId(0x42D000, "vpi_NoClass", "vpi_NoClass"),
    ebs_ClassId(0x42D001, "vpi_SclPreImage", "eim_PreImage"),
    ebs_ClassId(0x42D002, "vpi_SclPreImageCreator", "eim_PreImageCreator"),
    ebs_ClassId(0x42D003, "vpi_JpvParam", "ebs_Object"),
    ebs_ClassId(0x42D004, "vpi_Jpv", "ebs_Object"),
    ebs_ClassId(0x42D005, "vpi_JpvPreImage", "eim_PreImage"),
    ebs_ClassId(0x42D006, "vpi_JpvPreImageCreator", "eim_PreImageCreator"),
    ebs_ClassId(0x42D007, "vpi_PreImageTest", "ebs_Test"),
};

namespace {

// This count is handed to vbs_registerLib and ebs_refuseCreation, and the assertion fails when a
// row is added to or removed from the table.
constexpr int32 kNumberOfClasses = sizeof(vpi_classIdArrG) / sizeof(vpi_classIdArrG[0]);
static_assert(kNumberOfClasses == 8, "rows of the vpi class table");

// Rows the module never creates (placeholders, retired rows, interfaces).
constexpr uint16 kNotCreatable[] = {0, 1, 2};

// The guards are kept separate because initModule calls vpi_classRegistryInit, so the table is
// registered once whether it is reached through vpi_init or directly.
ebs_InitOnce classRegistryOnceG;
ebs_InitOnce initOnceG;

void registerTable() { vbs_registerLib(0x42D, vpi_classIdArrG, kNumberOfClasses, &vpi_create); }

void initModule() {
  vbs_init();
  eim_init();
  vpi_classRegistryInit();
}

}  // namespace

int32 vpi_numberOfClasses() { return kNumberOfClasses; }

ebs_Object* vpi_create(uint32 classIdA) {
  switch (classIdA) {
    case 0x42D003:
      return new vpi_JpvParam();
    case 0x42D004:
      return new vpi_Jpv();
    case 0x42D005:
      return new vpi_JpvPreImage();
    case 0x42D006:
      return new vpi_JpvPreImageCreator();
    case 0x42D007:
      return new vpi_PreImageTest();
    default:
      break;
  }
  // Rows 0 to 2 and any id outside the table end up here.
  ebs_refuseCreation("ebs_Object* vpi_create( uint32 classIdA )", vpi_classIdArrG, kNumberOfClasses,
                     kNotCreatable, sizeof(kNotCreatable) / sizeof(kNotCreatable[0]), classIdA);
}

void vpi_classRegistryInit() { classRegistryOnceG.run(&registerTable); }

void vpi_init() { initOnceG.run(&initModule); }
