/*
 * Holds the Graph module's class table, a factory that builds the module's concrete classes by id,
 * and the start-up that runs once per process. egp_init runs initModule under its own once-guard.
 * That starts the ege module first and then registers the table through egp_classRegistryInit. The
 * table is registered with egp_create as its factory, so creation requests for these ids come back
 * to the switch below. Row positions matter to other files, which pick rows out of egp_classIdArrG
 * by index.
 */
#include "vision/zendrik_legacy/egp/ClassRegistry.h"

#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/ege/ClassRegistry.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/egp/ObjGraph.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"

ebs_ClassId egp_classIdArrG[] = {
    ebs_ClassId(0x7000, "egp_NoClass", "egp_NoClass"),
    ebs_ClassId(0x7001, "egp_BunchGraph", "egp_JetGraph"),
    ebs_ClassId(0x7002, "egp_BunchNode", "egp_JetNode"),
    ebs_ClassId(0x7003, "egp_Edge", "egp_NoClass"),
    ebs_ClassId(0x7004, "egp_Graph", "ebs_Object"),
    ebs_ClassId(0x7005, "egp_JetGraph", "egp_SpatialGraph"),
    ebs_ClassId(0x7006, "egp_JetNode", "egp_SpatialNode"),
    ebs_ClassId(0x7007, "egp_ObjGraph", "egp_SpatialGraph"),
    ebs_ClassId(0x7008, "egp_ObjNode", "egp_SpatialNode"),
    ebs_ClassId(0x7009, "egp_PlainGraph", "egp_JetGraph"),
    ebs_ClassId(0x700A, "egp_PlainGraphList", "egp_NoClass"),
    ebs_ClassId(0x700B, "egp_PlainNode", "egp_JetNode"),
    ebs_ClassId(0x700C, "egp_RawGraph", "egp_Graph"),
    ebs_ClassId(0x700D, "egp_RawNode", "ebs_Object"),
    ebs_ClassId(0x700E, "egp_SpatialGraph", "egp_RawGraph"),
    ebs_ClassId(0x700F, "egp_SpatialNode", "egp_RawNode"),
    ebs_ClassId(0x7010, "egp_JetNetGraph", "egp_JetGraph"),
    ebs_ClassId(0x7011, "egp_JetNetNode", "egp_JetNode"),
    ebs_ClassId(0x7012, "egp_SpatialMap", "ebs_Object"),
    ebs_ClassId(0x7013, "egp_VectorMap2DCreator", "ebs_Object"),
    ebs_ClassId(0x7014, "egp_GraphMetric", "ebs_Object"),
    ebs_ClassId(0x7015, "egp_StdGraphMetric", "egp_GraphMetric"),
    ebs_ClassId(0x7016, "egp_GraphMerger", "ebs_Object"),
    ebs_ClassId(0x7017, "egp_GraphOperator", "ebs_Object"),
    ebs_ClassId(0x7018, "egp_RigidFit", "ebs_Object"),
    ebs_ClassId(0x7019, "egp_StdRigidFit", "egp_RigidFit"),
};

namespace {

// The count follows the array, and the static_assert fails the build whenever a row is added or
// dropped without this number being updated.
constexpr int32 kNumberOfClasses = sizeof(egp_classIdArrG) / sizeof(egp_classIdArrG[0]);
static_assert(kNumberOfClasses == 26, "rows of the egp class table");

// Rows the module never creates (placeholders, retired rows, interfaces).
constexpr uint16 kNotCreatable[] = {0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 16, 17, 18, 19, 20, 22, 23, 24};

// Two separate guards let egp_classRegistryInit register the table on its own, without running the
// module start-up.
ebs_InitOnce classRegistryOnceG;
ebs_InitOnce initOnceG;

void registerTable() { ebs_registerLib(0x007, egp_classIdArrG, kNumberOfClasses, &egp_create); }

// ege_init runs before the table is registered, so the module this one builds on is set up first.
void initModule() {
  ege_init();
  egp_classRegistryInit();
}

}  // namespace

int32 egp_numberOfClasses() { return kNumberOfClasses; }

// Only eight ids are built here, each as the class named in its table row; for example 0x7007 is
// the egp_ObjGraph row. Every other id, including abstract and placeholder rows, falls through to
// ebs_refuseCreation, which gets the table and the kNotCreatable positions.
ebs_Object* egp_create(uint32 classIdA) {
  switch (classIdA) {
    case 0x7007:
      return new egp_ObjGraph();
    case 0x7008:
      return new egp_ObjNode();
    case 0x700C:
      return new egp_RawGraph();
    case 0x700D:
      return new egp_RawNode();
    case 0x700E:
      return new egp_SpatialGraph();
    case 0x700F:
      return new egp_SpatialNode();
    case 0x7015:
      return new egp_StdGraphMetric();
    case 0x7019:
      return new egp_StdRigidFit();
    default:
      break;
  }
  ebs_refuseCreation("ebs_Object* egp_create( uint32 classIdA )", egp_classIdArrG,
                     kNumberOfClasses, kNotCreatable,
                     sizeof(kNotCreatable) / sizeof(kNotCreatable[0]), classIdA, true);
}

void egp_classRegistryInit() { classRegistryOnceG.run(&registerTable); }

void egp_init() { initOnceG.run(&initModule); }
