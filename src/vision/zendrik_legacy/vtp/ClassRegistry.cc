/*
 * Holds the v_Topology module's class table and its factory and registers both with the library
 * registry. vtp_create turns a class id into a new object of the matching class.
 * vtp_classRegistryInit registers the table under library 0x42F. vtp_init first starts the egp,
 * vbs and vde modules and then runs that same registration. Each of the two entry points runs its
 * work through its own ebs_InitOnce guard, so calling both, or either one repeatedly, reaches
 * registerTable through the single classRegistryOnceG guard.
 */
#include "vision/zendrik_legacy/vtp/ClassRegistry.h"

#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/vbs/ClassRegistry.h"
#include "vision/zendrik_legacy/vde/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/vbs/LibRegistry.h"
#include "vision/zendrik_legacy/vtp/Detection.h"
#include "vision/zendrik_legacy/vtp/LightEstimator.h"
#include "vision/zendrik_legacy/vtp/LocalTopologyDetector.h"
#include "vision/zendrik_legacy/vtp/Mesh.h"
#include "vision/zendrik_legacy/vtp/Model.h"
#include "vision/zendrik_legacy/vtp/RenderImageTrafo.h"
#include "vision/zendrik_legacy/vtp/Renderer.h"
#include "vision/zendrik_legacy/vtp/Topology.h"
#include "vision/zendrik_legacy/vtp/TopologyFit.h"

// Row k holds id 0x42F000 + k, and other code picks rows by position (vtp_classIdArrG[1], [2],
// [3], [4], [8], [9] and the kNotCreatable indices). Rows must therefore never be reordered or
// inserted, only appended, and each new creatable row also needs a case in vtp_create.
ebs_ClassId vtp_classIdArrG[] = {
    ebs_ClassId(0x42F000, "vtp_NoClass", "vtp_NoClass"),
    ebs_ClassId(0x42F001, "vtp_Topology", "ebs_Object"),
    ebs_ClassId(0x42F002, "vtp_Detection", "ebs_Object"),
    ebs_ClassId(0x42F003, "vtp_TopologyFit", "vde_PoseEstimator"),
    ebs_ClassId(0x42F004, "vtp_Mesh", "ebs_Object"),
    ebs_ClassId(0x42F005, "vtp_Model", "vtp_Mesh"),
    ebs_ClassId(0x42F006, "vtp_Renderer", "ebs_Object"),
    ebs_ClassId(0x42F007, "vtp_RenderImageTrafo", "vde_ImageTrafo"),
    ebs_ClassId(0x42F008, "vtp_LightEstimator", "vde_LightEstimator"),
    ebs_ClassId(0x42F009, "vtp_Detector", "ebs_Object"),
    ebs_ClassId(0x42F00A, "vtp_LocalTopologyDetector", "vde_LocalDetector"),
};

namespace {

constexpr int32 kNumberOfClasses = sizeof(vtp_classIdArrG) / sizeof(vtp_classIdArrG[0]);
// Fails the build when a row is added or removed without this count, kNotCreatable and vtp_create
// being revisited.
static_assert(kNumberOfClasses == 11, "rows of the vtp class table");

// Rows the module never creates (placeholders, retired rows, interfaces).
constexpr uint16 kNotCreatable[] = {0, 9};

ebs_InitOnce classRegistryOnceG;
ebs_InitOnce initOnceG;

void registerTable() { vbs_registerLib(0x42F, vtp_classIdArrG, kNumberOfClasses, &vtp_create); }

// The modules whose classes appear as bases in the table (vde_PoseEstimator, vde_ImageTrafo and
// others) are started before this table is registered.
void initModule() {
  egp_init();
  vbs_init();
  vde_init();
  vtp_classRegistryInit();
}

}  // namespace

int32 vtp_numberOfClasses() { return kNumberOfClasses; }

// Ids 0x42F001 to 0x42F008 and 0x42F00A each get a new object from new. Row 0 (vtp_NoClass) and
// row 9 (the abstract vtp_Detector) have no case.
ebs_Object* vtp_create(uint32 classIdA) {
  switch (classIdA) {
    case 0x42F001:
      return new vtp_Topology();
    case 0x42F002:
      return new vtp_Detection();
    case 0x42F003:
      return new vtp_TopologyFit();
    case 0x42F004:
      return new vtp_Mesh();
    case 0x42F005:
      return new vtp_Model();
    case 0x42F006:
      return new vtp_Renderer();
    case 0x42F007:
      return new vtp_RenderImageTrafo();
    case 0x42F008:
      return new vtp_LightEstimator();
    case 0x42F00A:
      return new vtp_LocalTopologyDetector();
    default:
      break;
  }
  // Every id without a case, including ids of other libraries, goes to ebs_refuseCreation together
  // with the table and the row indices 0 and 9 listed as not creatable.
  ebs_refuseCreation("ebs_Object* vtp_create( uint32 classIdA )", vtp_classIdArrG,
                     kNumberOfClasses, kNotCreatable,
                     sizeof(kNotCreatable) / sizeof(kNotCreatable[0]), classIdA);
}

void vtp_classRegistryInit() { classRegistryOnceG.run(&registerTable); }

void vtp_init() { initOnceG.run(&initModule); }
