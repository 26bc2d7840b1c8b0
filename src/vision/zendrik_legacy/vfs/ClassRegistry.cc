/*
 * Registers the 27 classes of library 0x413 and builds their objects on request. Each row of
 * vfs_classIdArrG gives a class id, its name and the name of its registered base. vfs_create turns
 * an id into a new object and hands any other id to ebs_refuseCreation. vfs_init first starts the
 * vbs, epi and est modules and then registers the table, and vfs_classRegistryInit registers the
 * table alone; each step runs once per process.
 */
#include "vision/zendrik_legacy/vfs/ClassRegistry.h"

#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/est/ClassRegistry.h"
#include "vision/zendrik_legacy/vbs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/vbs/LibRegistry.h"
#include "vision/zendrik_legacy/vfs/CompositeMaps.h"
#include "vision/zendrik_legacy/vfs/ImageProjector.h"
#include "vision/zendrik_legacy/vfs/KernelMaps.h"
#include "vision/zendrik_legacy/vfs/LinearMaps.h"
#include "vision/zendrik_legacy/vfs/RelatorAdapters.h"
#include "vision/zendrik_legacy/vfs/SimNormer.h"

// A row's position equals the low bits of its id (0x413008 is row 8). The pid() methods of the
// classes index this array by that number, so inserting or reordering rows changes the class that
// every such pid() reports.
ebs_ClassId vfs_classIdArrG[] = {
    ebs_ClassId(0x413000, "vfs_NoClass", "vfs_NoClass"),
    ebs_ClassId(0x413001, "vfs_Projector", "ets_VectorMap"),
    ebs_ClassId(0x413002, "vfs_ImageProjector", "ebs_Object"),
    ebs_ClassId(0x413003, "vfs_PolarMap", "ets_VectorMap"),
    ebs_ClassId(0x413004, "vfs_KernelMap", "ets_VectorMap"),
    ebs_ClassId(0x413005, "vfs_LdpMap", "ets_VectorMap"),
    ebs_ClassId(0x413006, "vfs_LocalMapArr", "ets_VectorMap"),
    ebs_ClassId(0x413007, "vfs_IdentityMap", "ets_VectorMap"),
    ebs_ClassId(0x413008, "vfs_SplitMap", "ets_VectorMap"),
    ebs_ClassId(0x413009, "vfs_BiMap", "ets_VectorMap"),
    ebs_ClassId(0x41300A, "vfs_KernelScalarMap", "ets_ScalarMap"),
    ebs_ClassId(0x41300B, "vfs_SubVecMap", "ets_VectorMap"),
    ebs_ClassId(0x41300C, "vfs_TransVecMap", "ets_VectorMap"),
    ebs_ClassId(0x41300D, "vfs_CascadeMap", "ets_ScalarMap"),
    ebs_ClassId(0x41300E, "vfs_ScalarMapRelator", "evc_Relator"),
    ebs_ClassId(0x41300F, "vfs_LdcScalarMap", "ets_ScalarMap"),
    ebs_ClassId(0x413010, "vfs_Hist2DScalarMap", "ets_ScalarMap"),
    ebs_ClassId(0x413011, "vfs_SimNormer", "ebs_Object"),
    ebs_ClassId(0x413012, "vfs_AvgSimNormer", "vfs_SimNormer"),
    ebs_ClassId(0x413013, "vfs_L1SimNormer", "vfs_SimNormer"),
    ebs_ClassId(0x413014, "vfs_L2SimNormer", "vfs_SimNormer"),
    ebs_ClassId(0x413015, "vfs_DummySimNormer", "vfs_SimNormer"),
    ebs_ClassId(0x413016, "vfs_MaxQSimNormer", "vfs_SimNormer"),
    ebs_ClassId(0x413017, "vfs_StdDevSimNormer", "vfs_SimNormer"),
    ebs_ClassId(0x413018, "vfs_SimNormerArr", "vfs_SimNormer"),
    ebs_ClassId(0x413019, "vfs_WindowSimNormer", "vfs_SimNormer"),
    ebs_ClassId(0x41301A, "vfs_RelatorSimNormerArrRelator", "evc_ArrRelator"),
};

namespace {

// Derived from the array, so the count handed to vbs_registerLib and ebs_refuseCreation always
// matches the rows; the static_assert below stops the build when a row is added or removed without
// updating the expected 27.
constexpr int32 kNumberOfClasses = sizeof(vfs_classIdArrG) / sizeof(vfs_classIdArrG[0]);
static_assert(kNumberOfClasses == 27, "rows of the vfs class table");

// Rows the module never creates (placeholders, retired rows, interfaces).
constexpr uint16 kNotCreatable[] = {0, 15, 17};

// There are two separate guards, so vfs_classRegistryInit can register the table without running
// initModule, and a later vfs_init still starts the other modules while registerTable runs only
// once.
ebs_InitOnce classRegistryOnceG;
ebs_InitOnce initOnceG;

// Registers the table under library number 0x413 with vfs_create as the factory for its ids.
void registerTable() { vbs_registerLib(0x413, vfs_classIdArrG, kNumberOfClasses, &vfs_create); }

// The modules this one builds on are started first, and the table is registered last.
void initModule() {
  vbs_init();
  epi_init();
  est_init();
  vfs_classRegistryInit();
}

}  // namespace

int32 vfs_numberOfClasses() { return kNumberOfClasses; }

// The cases cover every row except 0, 15 and 17 (ids 0x413000, 0x41300F and 0x413011), which are
// the rows listed in kNotCreatable.
ebs_Object* vfs_create(uint32 classIdA) {
  switch (classIdA) {
    case 0x413001:
      return new vfs_Projector();
    case 0x413002:
      return new vfs_ImageProjector();
    case 0x413003:
      return new vfs_PolarMap();
    case 0x413004:
      return new vfs_KernelMap();
    case 0x413005:
      return new vfs_LdpMap();
    case 0x413006:
      return new vfs_LocalMapArr();
    case 0x413007:
      return new vfs_IdentityMap();
    case 0x413008:
      return new vfs_SplitMap();
    case 0x413009:
      return new vfs_BiMap();
    case 0x41300A:
      return new vfs_KernelScalarMap();
    case 0x41300B:
      return new vfs_SubVecMap();
    case 0x41300C:
      return new vfs_TransVecMap();
    case 0x41300D:
      return new vfs_CascadeMap();
    case 0x41300E:
      return new vfs_ScalarMapRelator();
    case 0x413010:
      return new vfs_Hist2DScalarMap();
    case 0x413012:
      return new vfs_AvgSimNormer();
    case 0x413013:
      return new vfs_L1SimNormer();
    case 0x413014:
      return new vfs_L2SimNormer();
    case 0x413015:
      return new vfs_DummySimNormer();
    case 0x413016:
      return new vfs_MaxQSimNormer();
    case 0x413017:
      return new vfs_StdDevSimNormer();
    case 0x413018:
      return new vfs_SimNormerArr();
    case 0x413019:
      return new vfs_WindowSimNormer();
    case 0x41301A:
      return new vfs_RelatorSimNormerArrRelator();
    default:
      break;
  }
  // Any id without a case ends here, including ids of other libraries; the table and the
  // not-creatable row indices let ebs_refuseCreation build its refusal for classIdA.
  ebs_refuseCreation("ebs_Object* vfs_create( uint32 classIdA )", vfs_classIdArrG,
                     kNumberOfClasses, kNotCreatable,
                     sizeof(kNotCreatable) / sizeof(kNotCreatable[0]), classIdA);
}

void vfs_classRegistryInit() { classRegistryOnceG.run(&registerTable); }

void vfs_init() { initOnceG.run(&initModule); }
