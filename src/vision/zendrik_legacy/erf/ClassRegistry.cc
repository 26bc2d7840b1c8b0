/*
 * Registers the rectangle-feature classes with the object stream under library 0x01F, and creates
 * their objects by class id. Row i of the table holds id 0x1F000 + i, so erf_create and the row
 * accessors of ClassRows.h both depend on that order. erf_create builds the ten concrete classes
 * and hands every other id to ebs_refuseCreation together with the list of uncreatable rows.
 * erf_init starts eim and ege before registering the table, and each step runs through a
 * once-guard.
 */
#include "vision/zendrik_legacy/erf/ClassRegistry.h"

#include "vision/zendrik_legacy/ege/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/erf/Cascade.h"
#include "vision/zendrik_legacy/erf/DbfSet.h"
#include "vision/zendrik_legacy/erf/LocalFeatureSet.h"
#include "vision/zendrik_legacy/erf/ScanParam.h"
#include "vision/zendrik_legacy/erf/SlantDetector.h"
#include "vision/zendrik_legacy/erf/Tree.h"

// Rows 0 and 6 hold erf_NoClass, and rows 1 and 2 are the feature interfaces; none of these four
// is ever created.
ebs_ClassId erf_classIdArrG[] = {
    ebs_ClassId(0x1F000, "erf_NoClass", "erf_NoClass"),
    ebs_ClassId(0x1F001, "erf_Feature", "ebs_Object"),
    ebs_ClassId(0x1F002, "erf_ScanFeature", "erf_Feature"),
    ebs_ClassId(0x1F003, "erf_CascadeFeature", "erf_ScanFeature"),
    ebs_ClassId(0x1F004, "erf_ScanParam", "ebs_Object"),
    ebs_ClassId(0x1F005, "erf_LocalCascadeFeature", "erf_Feature"),
    ebs_ClassId(0x1F006, "erf_NoClass", "erf_NoClass"),
    ebs_ClassId(0x1F007, "erf_DbfCentipede", "erf_Feature"),
    ebs_ClassId(0x1F008, "erf_SlantDetector", "erf_Feature"),
    ebs_ClassId(0x1F009, "erf_DbfSet", "erf_Feature"),
    ebs_ClassId(0x1F00A, "erf_LocalFeatureSet", "ebs_Object"),
    ebs_ClassId(0x1F00B, "erf_NodeFeature", "erf_Feature"),
    ebs_ClassId(0x1F00C, "erf_TreeFeature", "erf_ScanFeature"),
    ebs_ClassId(0x1F00D, "erf_LocalTreeFeature", "erf_Feature"),
};

namespace {

constexpr int32 kNumberOfClasses = sizeof(erf_classIdArrG) / sizeof(erf_classIdArrG[0]);
// Adding or removing a row without updating this count stops the build.
static_assert(kNumberOfClasses == 14, "rows of the erf class table");

// Rows the module never creates (placeholders, retired rows, interfaces).
constexpr uint16 kNotCreatable[] = {0, 1, 2, 6};

// The table has its own guard, so erf_classRegistryInit can register it alone. initModule reaches
// it through that same guard, so the table is registered only once either way.
ebs_InitOnce classRegistryOnceG;
ebs_InitOnce initOnceG;

void registerTable() { ebs_registerLib(0x01F, erf_classIdArrG, kNumberOfClasses, &erf_create); }

// The modules this one builds on are started first, and only then is the table registered.
void initModule() {
  eim_init();
  ege_init();
  erf_classRegistryInit();
}

}  // namespace

int32 erf_numberOfClasses() { return kNumberOfClasses; }

ebs_Object* erf_create(uint32 classIdA) {
  // Each case maps an id to a default-constructed object, which a read then fills.
  switch (classIdA) {
    case 0x1F003:
      return new erf_CascadeFeature();
    case 0x1F004:
      return new erf_ScanParam();
    case 0x1F005:
      return new erf_LocalCascadeFeature();
    case 0x1F007:
      return new erf_DbfCentipede();
    case 0x1F008:
      return new erf_SlantDetector();
    case 0x1F009:
      return new erf_DbfSet();
    case 0x1F00A:
      return new erf_LocalFeatureSet();
    case 0x1F00B:
      return new erf_NodeFeature();
    case 0x1F00C:
      return new erf_TreeFeature();
    case 0x1F00D:
      return new erf_LocalTreeFeature();
    default:
      break;
  }
  // This is reached for ids 0x1F000, 0x1F001, 0x1F002 and 0x1F006, and for any id the switch does
  // not list.
  ebs_refuseCreation("ebs_Object* erf_create( uint32 classIdA )", erf_classIdArrG,
                     kNumberOfClasses, kNotCreatable,
                     sizeof(kNotCreatable) / sizeof(kNotCreatable[0]), classIdA);
}

void erf_classRegistryInit() { classRegistryOnceG.run(&registerTable); }

// Nothing in the system calls erf_init, so the library stays unregistered
// unless an application starts it itself.

void erf_init() { initOnceG.run(&initModule); }
