/*
 * Holds the operator module's class table, whose rows give each class its id, name and registered
 * base, and maps each creatable id to a new object of its class. vop_create switches on the full
 * id and passes anything it does not know, including the vop_NoClass row, to ebs_refuseCreation
 * together with the table and the non-creatable list. Registration and module start-up are each
 * guarded by their own ebs_InitOnce. vop_init first starts vbs and ets and then registers the
 * table, while vop_classRegistryInit registers the table alone.
 */
#include "vision/zendrik_legacy/vop/ClassRegistry.h"

#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/vbs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/vbs/LibRegistry.h"
#include "vision/zendrik_legacy/vop/FlagOp.h"
#include "vision/zendrik_legacy/vop/FourierMap.h"
#include "vision/zendrik_legacy/vop/GraphOp.h"
#include "vision/zendrik_legacy/vop/SclMap.h"
#include "vision/zendrik_legacy/vop/SclOp.h"
#include "vision/zendrik_legacy/vop/ScriptSclOp.h"
#include "vision/zendrik_legacy/vop/VecMap.h"

// Each id is 0x42C000 plus the row's position, and the classes' pid() methods index this array by
// that offset (vop_ThrFlagOp uses 0x14). A row therefore cannot move without its id and every such
// index moving with it.
ebs_ClassId vop_classIdArrG[] = {
    ebs_ClassId(0x42C000, "vop_NoClass", "vop_NoClass"),
    ebs_ClassId(0x42C001, "vop_VecMapArrChnVecMap", "ets_VectorMap"),
    ebs_ClassId(0x42C002, "vop_SubVecMap", "ets_VectorMap"),
    ebs_ClassId(0x42C003, "vop_CubVecMap", "ets_VectorMap"),
    ebs_ClassId(0x42C004, "vop_SquVecMap", "ets_VectorMap"),
    ebs_ClassId(0x42C005, "vop_LinInterpSclOp", "ets_ScalarOperator"),
    ebs_ClassId(0x42C006, "vop_LogitSclOp", "ets_ScalarOperator"),
    ebs_ClassId(0x42C007, "vop_VecMapPrlArrVecMap", "ets_VectorMap"),
    ebs_ClassId(0x42C008, "vop_PrjVecMap", "ets_VectorMap"),
    ebs_ClassId(0x42C009, "vop_L2NormVecMap", "ets_VectorMap"),
    ebs_ClassId(0x42C00A, "vop_PairAvgVecMap", "ets_VectorMap"),
    ebs_ClassId(0x42C00B, "vop_AddVecMap", "ets_VectorMap"),
    ebs_ClassId(0x42C00C, "vop_ScaleVecMap", "ets_VectorMap"),
    ebs_ClassId(0x42C00D, "vop_IdentityVecMap", "ets_VectorMap"),
    ebs_ClassId(0x42C00E, "vop_Fd2AbsVecMap", "ets_VectorMap"),
    ebs_ClassId(0x42C00F, "vop_Fourier32ImgVecMap", "ets_VectorMap"),
    ebs_ClassId(0x42C010, "vop_EigenShapeMap", "egp_SpatialMap"),
    ebs_ClassId(0x42C011, "vop_ScriptSclOp", "ets_ScalarOperator"),
    ebs_ClassId(0x42C012, "vop_LinSclMap", "ets_ScalarMap"),
    ebs_ClassId(0x42C013, "vop_SclMapSclOpChnSclMap", "ets_ScalarMap"),
    ebs_ClassId(0x42C014, "vop_ThrFlagOp", "ets_FlagOperator"),
    ebs_ClassId(0x42C015, "vop_RangeFlagOp", "ets_FlagOperator"),
    ebs_ClassId(0x42C016, "vop_InsertNodesGraphOp", "egp_GraphOperator"),
};

namespace {

constexpr int32 kNumberOfClasses = sizeof(vop_classIdArrG) / sizeof(vop_classIdArrG[0]);
// The compile-time count stops a row from being added or dropped without this check being updated.
static_assert(kNumberOfClasses == 23, "rows of the vop class table");

// Rows the module never creates (placeholders, retired rows, interfaces).
constexpr uint16 kNotCreatable[] = {0};

// This signature text is the context that ebs_refuseCreation puts into its error.
const char* const kCreate = "ebs_Object* vop_create( uint32 classIdA )";

// Two separate guards let the table be registered on its own, and a later vop_init then skips the
// registration step that is already done.
ebs_InitOnce classRegistryOnceG;
ebs_InitOnce initOnceG;

// 0x42C is the library number that forms the high part of every id in the table.
void registerTable() { vbs_registerLib(0x42C, vop_classIdArrG, kNumberOfClasses, &vop_create); }

// The modules this one builds on are started before its own table is registered.
void initModule() {
  vbs_init();
  ets_init();
  vop_classRegistryInit();
}

}  // namespace

int32 vop_numberOfClasses() { return kNumberOfClasses; }

ebs_Object* vop_create(uint32 classIdA) {
  switch (classIdA) {
    case 0x42C001:
      return new vop_VecMapArrChnVecMap();
    case 0x42C002:
      return new vop_SubVecMap();
    case 0x42C003:
      return new vop_CubVecMap();
    case 0x42C004:
      return new vop_SquVecMap();
    case 0x42C005:
      return new vop_LinInterpSclOp();
    case 0x42C006:
      return new vop_LogitSclOp();
    case 0x42C007:
      return new vop_VecMapPrlArrVecMap();
    case 0x42C008:
      return new vop_PrjVecMap();
    case 0x42C009:
      return new vop_L2NormVecMap();
    case 0x42C00A:
      return new vop_PairAvgVecMap();
    case 0x42C00B:
      return new vop_AddVecMap();
    case 0x42C00C:
      return new vop_ScaleVecMap();
    case 0x42C00D:
      return new vop_IdentityVecMap();
    case 0x42C00E:
      return new vop_Fd2AbsVecMap();
    case 0x42C00F:
      return new vop_Fourier32ImgVecMap();
    case 0x42C010:
      return new vop_EigenShapeMap();
    case 0x42C011:
      return new vop_ScriptSclOp();
    case 0x42C012:
      return new vop_LinSclMap();
    case 0x42C013:
      return new vop_SclMapSclOpChnSclMap();
    case 0x42C014:
      return new vop_ThrFlagOp();
    case 0x42C015:
      return new vop_RangeFlagOp();
    case 0x42C016:
      return new vop_InsertNodesGraphOp();
    default:
      break;
  }
  // Ids with no case, such as 0x42C000 or an id from another library, reach this refusal together
  // with the table and the non-creatable list.
  ebs_refuseCreation(kCreate, vop_classIdArrG,
                     kNumberOfClasses, kNotCreatable,
                     sizeof(kNotCreatable) / sizeof(kNotCreatable[0]), classIdA);
}

void vop_classRegistryInit() { classRegistryOnceG.run(&registerTable); }

void vop_init() { initOnceG.run(&initModule); }
