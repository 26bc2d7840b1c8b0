/*
 * Holds the Graphics module's class table and the functions built on it. egr_create makes an
 * egr_BitmapObj for id 0x200A and passes every other id to ebs_refuseCreation, together with the
 * table and the rows it never creates. egr_classRegistryInit registers the table as library 0x002
 * through one ebs_InitOnce. egr_init uses a second one to run ets_init and then that same
 * registration.
 */
#include "vision/zendrik_legacy/egr/ClassRegistry.h"

#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/egr/Bitmap.h"

// Rows are looked up by position, so row n must hold id 0x2000 + n: pid() of egr_Graphics reads
// row 0x5. The third field names the registered base.
ebs_ClassId egr_classIdArrG[] = {
    ebs_ClassId(0x2000, "egr_NoClass", "egr_NoClass"),
    ebs_ClassId(0x2001, "egr_Bitmap", "egr_NoClass"),
    ebs_ClassId(0x2002, "egr_Bmp", "egr_NoClass"),
    ebs_ClassId(0x2003, "egr_Tiff", "egr_NoClass"),
    ebs_ClassId(0x2004, "egr_ImageGear", "egr_NoClass"),
    ebs_ClassId(0x2005, "egr_Graphics", "ebs_Object"),
    ebs_ClassId(0x2006, "egr_LTRasterPro", "egr_NoClass"),
    ebs_ClassId(0x2007, "egr_Pgm", "egr_NoClass"),
    ebs_ClassId(0x2008, "egr_GDIPlus", "egr_NoClass"),
    ebs_ClassId(0x2009, "egr_Ppm", "egr_NoClass"),
    ebs_ClassId(0x200A, "egr_BitmapObj", "ebs_Object"),
};

namespace {

constexpr int32 kNumberOfClasses = sizeof(egr_classIdArrG) / sizeof(egr_classIdArrG[0]);
// Fixes the row count at build time, so adding or removing a row cannot shift the positions
// unnoticed.
static_assert(kNumberOfClasses == 11, "rows of the egr class table");

// Rows the module never creates (placeholders, retired rows, interfaces).
constexpr uint16 kNotCreatable[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// Two guards, so that egr_classRegistryInit can register the table without starting ets.
ebs_InitOnce classRegistryOnceG;
ebs_InitOnce initOnceG;

void registerTable() { ebs_registerLib(0x002, egr_classIdArrG, kNumberOfClasses, &egr_create); }

void initModule() {
  // The module this one builds on is started before the table is registered.
  ets_init();
  egr_classRegistryInit();
}

}  // namespace

int32 egr_numberOfClasses() { return kNumberOfClasses; }

ebs_Object* egr_create(uint32 classIdA) {
  // 0x200A is row 10, the one row that kNotCreatable leaves out.
  if (classIdA == 0x200A) return new egr_BitmapObj();
  ebs_refuseCreation("ebs_Object* egr_create( uint32 classIdA )", egr_classIdArrG,
                     kNumberOfClasses, kNotCreatable,
                     sizeof(kNotCreatable) / sizeof(kNotCreatable[0]), classIdA);
}

void egr_classRegistryInit() { classRegistryOnceG.run(&registerTable); }

void egr_init() { initOnceG.run(&initModule); }
