/*
 * Registers the class table of library 0x41F and creates this library's objects by class id.
 * vde_init runs once per process: it starts the egp, eim, epi and vbs modules and then calls
 * vde_classRegistryInit. That function has its own once-guard, so it registers the table only once
 * whether it is called directly or through vde_init. vde_create turns a class id into a new
 * object, and any id its switch does not handle goes to ebs_refuseCreation together with the list
 * of rows that are never created.
 */
#include "vision/zendrik_legacy/vde/ClassRegistry.h"

#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/vbs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/vbs/LibRegistry.h"
#include "vision/zendrik_legacy/vde/DetInfo.h"
#include "vision/zendrik_legacy/vde/DetectorModule.h"
#include "vision/zendrik_legacy/vde/DownscaleImageTrafo.h"
#include "vision/zendrik_legacy/vde/Estimators.h"
#include "vision/zendrik_legacy/vde/FaceBox.h"
#include "vision/zendrik_legacy/vde/LandmarkerModule.h"
#include "vision/zendrik_legacy/vde/LocalDetectors.h"
#include "vision/zendrik_legacy/vde/TrackInfo.h"
#include "vision/zendrik_legacy/vde/TrackerModule.h"

// Each row's position equals the low bits of its id (0x41F000 + position), and ClassRows.h looks
// rows up by that position; for example, position 0x009 is vde_PoseEstimator. The third column
// names the registered base class.
ebs_ClassId vde_classIdArrG[] = {
    ebs_ClassId(0x41F000, "vde_NoClass", "vde_NoClass"),
    ebs_ClassId(0x41F001, "vde_Detector", "ebs_Object"),
    ebs_ClassId(0x41F002, "vde_DetInfo", "ebs_Object"),
    ebs_ClassId(0x41F003, "vde_DetInfoArr", "ebs_Object"),
    ebs_ClassId(0x41F004, "vde_LocalDetector", "ebs_Object"),
    ebs_ClassId(0x41F005, "vde_FacePose", "ebs_FloatArr"),
    ebs_ClassId(0x41F006, "vde_LocalDetectorSequence", "vde_LocalDetector"),
    ebs_ClassId(0x41F007, "vde_LocalDetectorPrlArr", "vde_LocalDetector"),
    ebs_ClassId(0x41F008, "vde_LocalPoseDetector", "vde_LocalDetector"),
    ebs_ClassId(0x41F009, "vde_PoseEstimator", "ebs_Object"),
    ebs_ClassId(0x41F00A, "vde_LinearPoseEstimator", "vde_PoseEstimator"),
    ebs_ClassId(0x41F00B, "vde_DetectorModule", "epi_Module"),
    ebs_ClassId(0x41F00C, "vde_BoxParam", "ebs_Object"),
    ebs_ClassId(0x41F00D, "vde_Tracker", "ebs_Object"),
    ebs_ClassId(0x41F00E, "vde_TrackerModule", "epi_Module"),
    ebs_ClassId(0x41F00F, "vde_TrackInfo", "ebs_Object"),
    ebs_ClassId(0x41F010, "vde_TrackInfoArr", "ebs_Object"),
    ebs_ClassId(0x41F011, "vde_ImageTrafo", "ebs_Object"),
    ebs_ClassId(0x41F012, "vde_RefDistance", "ebs_Object"),
    ebs_ClassId(0x41F013, "vde_StdGraphMerger", "egp_GraphMerger"),
    ebs_ClassId(0x41F014, "vde_LandmarkerModule", "epi_Module"),
    ebs_ClassId(0x41F015, "vde_LightEstimator", "ebs_Object"),
    ebs_ClassId(0x41F016, "vde_DownscaleImageTrafo", "vde_ImageTrafo"),
    ebs_ClassId(0x41F017, "vde_SurfaceEstimator", "ebs_Object"),
    ebs_ClassId(0x41F018, "vde_StdSurfaceEstimator", "vde_SurfaceEstimator"),
};

namespace {

constexpr int32 kNumberOfClasses = sizeof(vde_classIdArrG) / sizeof(vde_classIdArrG[0]);
// When a row is added, this count, kNotCreatable and the switch in vde_create must all be updated
// together.
static_assert(kNumberOfClasses == 25, "rows of the vde class table");

// Rows the module never creates (placeholders, retired rows, interfaces).
constexpr uint16 kNotCreatable[] = {0, 1, 4, 5, 9, 13, 15, 17, 21, 23};

// There are two separate guards so that registering the table stays single even when
// vde_classRegistryInit is called both directly and from initModule.
ebs_InitOnce classRegistryOnceG;
ebs_InitOnce initOnceG;

void registerTable() { vbs_registerLib(0x41F, vde_classIdArrG, kNumberOfClasses, &vde_create); }

// The modules that supply the base classes named in the table (egp_GraphMerger, epi_Module and the
// ebs types) are started before this table is registered.
void initModule() {
  egp_init();
  eim_init();
  epi_init();
  vbs_init();
  vde_classRegistryInit();
}

}  // namespace

int32 vde_numberOfClasses() { return kNumberOfClasses; }

// The switch handles exactly the 15 rows that kNotCreatable does not list; together the two lists
// cover all 25 rows.
ebs_Object* vde_create(uint32 classIdA) {
  switch (classIdA) {
    case 0x41F002:
      return new vde_DetInfo();
    case 0x41F003:
      return new vde_DetInfoArr();
    case 0x41F006:
      return new vde_LocalDetectorSequence();
    case 0x41F007:
      return new vde_LocalDetectorPrlArr();
    case 0x41F008:
      return new vde_LocalPoseDetector();
    case 0x41F00A:
      return new vde_LinearPoseEstimator();
    case 0x41F00B:
      return new vde_DetectorModule();
    case 0x41F00C:
      return new vde_BoxParam();
    case 0x41F00E:
      return new vde_TrackerModule();
    case 0x41F010:
      return new vde_TrackInfoArr();
    case 0x41F012:
      return new vde_RefDistance();
    case 0x41F013:
      return new vde_StdGraphMerger();
    case 0x41F014:
      return new vde_LandmarkerModule();
    case 0x41F016:
      return new vde_DownscaleImageTrafo();
    case 0x41F018:
      return new vde_StdSurfaceEstimator();
    default:
      break;
  }
  // Every other id, including ids outside this library, reaches this call. It receives the table
  // and the non-creatable rows, so reporting the refusal is left to it.
  ebs_refuseCreation("ebs_Object* vde_create( uint32 classIdA )", vde_classIdArrG,
                     kNumberOfClasses, kNotCreatable,
                     sizeof(kNotCreatable) / sizeof(kNotCreatable[0]), classIdA);
}

void vde_classRegistryInit() { classRegistryOnceG.run(&registerTable); }

void vde_init() { initOnceG.run(&initModule); }
