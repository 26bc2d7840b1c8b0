/*
 * Lists every class id of the enn module with its name and parent name, and builds objects from
 * ids for the ebs library. enn_create builds only concrete classes and hands every other id to
 * ebs_refuseCreation. enn_classRegistryInit registers the table through its own once-guard.
 * enn_init first initialises the ets module and then registers the table, so calling enn_init
 * alone is enough.
 */
#include "vision/zendrik_legacy/enn/ClassRegistry.h"

#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/enn/ActivityScheme.h"
#include "vision/zendrik_legacy/enn/BoostedClassifier.h"
#include "vision/zendrik_legacy/enn/FastMlpNet.h"
#include "vision/zendrik_legacy/enn/LearnParam.h"
#include "vision/zendrik_legacy/enn/MlpNet.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"

// Other files address rows by position (enn_BoostedClassifier uses 12 and 13), so rows must not be
// reordered. Each row holds id, class name and parent class name.
ebs_ClassId enn_classIdArrG[] = {
    ebs_ClassId(0xD000, "enn_NoClass", "enn_NoClass"),
    ebs_ClassId(0xD001, "enn_Node", "enn_Net"),
    ebs_ClassId(0xD002, "enn_Layer", "ebs_Object"),
    ebs_ClassId(0xD003, "enn_Net", "ebs_Object"),
    ebs_ClassId(0xD004, "enn_LearnParam", "ebs_Object"),
    ebs_ClassId(0xD005, "enn_MlpNode", "enn_Node"),
    ebs_ClassId(0xD006, "enn_MlpLayer", "enn_Layer"),
    ebs_ClassId(0xD007, "enn_MlpNet", "enn_Net"),
    ebs_ClassId(0xD008, "enn_MlpLearnParam", "enn_LearnParam"),
    ebs_ClassId(0xD009, "enn_FastMlpNet", "enn_Net"),
    ebs_ClassId(0xD00A, "enn_TrainParam", "ebs_Object"),
    ebs_ClassId(0xD00B, "enn_ActivityScheme", "ebs_Object"),
    ebs_ClassId(0xD00C, "enn_BoostedClassifier", "enn_Net"),
    ebs_ClassId(0xD00D, "enn_AdaBoostParam", "ebs_Object"),
};

namespace {

constexpr int32 kNumberOfClasses = sizeof(enn_classIdArrG) / sizeof(enn_classIdArrG[0]);
// The assertion fails when a row is added or removed without this count being updated.
static_assert(kNumberOfClasses == 14, "rows of the enn class table");

// Rows the module never creates (placeholders, retired rows, interfaces).
constexpr uint16 kNotCreatable[] = {0, 1, 2, 3, 4};

// Registering the table and full module initialisation each keep their own guard.
ebs_InitOnce classRegistryOnceG;
ebs_InitOnce initOnceG;

void registerTable() { ebs_registerLib(0x00D, enn_classIdArrG, kNumberOfClasses, &enn_create); }

void initModule() {
  // ets is initialised before this module's classes are registered.
  ets_init();
  enn_classRegistryInit();
}

}  // namespace

int32 enn_numberOfClasses() { return kNumberOfClasses; }

ebs_Object* enn_create(uint32 classIdA) {
  // Only ids 0xD005 to 0xD00D build objects; ids 0xD000 to 0xD004 are listed as not creatable.
  switch (classIdA) {
    case 0xD005:
      return new enn_MlpNode();
    case 0xD006:
      return new enn_MlpLayer();
    case 0xD007:
      return new enn_MlpNet();
    case 0xD008:
      return new enn_MlpLearnParam();
    case 0xD009:
      return new enn_FastMlpNet();
    case 0xD00A:
      return new enn_TrainParam();
    case 0xD00B:
      return new enn_ActivityScheme();
    case 0xD00C:
      return new enn_BoostedClassifier();
    case 0xD00D:
      return new enn_AdaBoostParam();
    default:
      break;
  }
  ebs_refuseCreation("ebs_Object* enn_create( uint32 classIdA )", enn_classIdArrG, kNumberOfClasses,
                     kNotCreatable, sizeof(kNotCreatable) / sizeof(kNotCreatable[0]), classIdA);
}

void enn_classRegistryInit() { classRegistryOnceG.run(&registerTable); }

void enn_init() { initOnceG.run(&initModule); }
