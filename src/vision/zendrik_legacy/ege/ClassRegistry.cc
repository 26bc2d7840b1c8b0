/*
 * Defines the Geometry module's class table and factory, and registers both with the object system
 * once per process. Each row sits at its id minus 0x3000, which the fixed-index row accessors of
 * the module rely on. ege_init starts ets first and then registers, while ege_classRegistryInit
 * only registers; ebs_InitOnce guards both.
 */
#include "vision/zendrik_legacy/ege/ClassRegistry.h"

#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/ege/BallCluster2D.h"
#include "vision/zendrik_legacy/ege/Cluster2D.h"
#include "vision/zendrik_legacy/ege/Cluster3D.h"
#include "vision/zendrik_legacy/ege/ClusterArr.h"
#include "vision/zendrik_legacy/ege/RBFMap.h"

// Rows named "removed" hold their places so that every later id keeps its index.
ebs_ClassId ege_classIdArrG[] = {
    ebs_ClassId(0x3000, "ege_NoClass", "ege_NoClass"),
    ebs_ClassId(0x3001, "ege_Object2D", "ebs_Object"),
    ebs_ClassId(0x3002, "ege_Cluster2D", "ege_Object2D"),
    ebs_ClassId(0x3003, "removed", "ege_NoClass"),
    ebs_ClassId(0x3004, "ege_BallCluster2D", "ege_Cluster2D"),
    ebs_ClassId(0x3005, "ege_Object3D", "ebs_Object"),
    ebs_ClassId(0x3006, "ege_Cluster3D", "ege_Object3D"),
    ebs_ClassId(0x3007, "removed", "ege_NoClass"),
    ebs_ClassId(0x3008, "removed", "ege_NoClass"),
    ebs_ClassId(0x3009, "removed", "ege_NoClass"),
    ebs_ClassId(0x300A, "removed", "ege_NoClass"),
    ebs_ClassId(0x300B, "ege_RBFMap3D", "ets_VectorMap3D"),
    ebs_ClassId(0x300C, "ege_Cluster3DArr", "ebs_Object"),
    ebs_ClassId(0x300D, "ege_Cluster2DArr", "ebs_Object"),
    ebs_ClassId(0x300E, "ege_RBFMap2D", "ets_VectorMap2D"),
};

namespace {

constexpr int32 kNumberOfClasses = sizeof(ege_classIdArrG) / sizeof(ege_classIdArrG[0]);
// Catches rows added or dropped without updating the count of 15.
static_assert(kNumberOfClasses == 15, "rows of the ege class table");

// Rows the module never creates (placeholders, retired rows, interfaces).
constexpr uint16 kNotCreatable[] = {0, 1, 3, 5, 7, 8, 9, 10};

// Two flags let ege_classRegistryInit register the table without ets_init, and ege_init call it
// inside its own once-only run.
ebs_InitOnce classRegistryOnceG;
ebs_InitOnce initOnceG;

void registerTable() { ebs_registerLib(0x003, ege_classIdArrG, kNumberOfClasses, &ege_create); }

void initModule() {
  ets_init();
  ege_classRegistryInit();
}

}  // namespace

int32 ege_numberOfClasses() { return kNumberOfClasses; }

// Each row is either made here or listed in kNotCreatable, which ebs_refuseCreation receives with
// the table to word its refusal; unknown ids reach it too.
ebs_Object* ege_create(uint32 classIdA) {
  switch (classIdA) {
    case 0x3002:
      return new ege_Cluster2D();
    case 0x3004:
      return new ege_BallCluster2D();
    case 0x3006:
      return new ege_Cluster3D();
    case 0x300B:
      return new ege_RBFMap3D();
    case 0x300C:
      return new ege_Cluster3DArr();
    case 0x300D:
      return new ege_Cluster2DArr();
    case 0x300E:
      return new ege_RBFMap2D();
    default:
      break;
  }
  ebs_refuseCreation("ebs_Object* ege_create( uint32 classIdA )", ege_classIdArrG,
                     kNumberOfClasses, kNotCreatable,
                     sizeof(kNotCreatable) / sizeof(kNotCreatable[0]), classIdA);
}

void ege_classRegistryInit() { classRegistryOnceG.run(&registerTable); }

void ege_init() { initOnceG.run(&initModule); }
