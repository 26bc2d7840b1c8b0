/*
 * Wires the vlf module into the shared class system: a table of 36 class rows, a factory that
 * builds an object for each creatable id, and two once-guarded start-up entry points. vlf_init
 * starts the vde, vcl, vop, vtp and vtr modules and then registers this table under library 0x425
 * with vlf_create as its factory. vlf_classRegistryInit registers the table by itself and is also
 * the last step of vlf_init. Ids the factory does not build go to ebs_refuseCreation, together
 * with the list of rows that are never created.
 */
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"

#include "vision/zendrik_legacy/vcl/ClassRegistry.h"
#include "vision/zendrik_legacy/vde/ClassRegistry.h"
#include "vision/zendrik_legacy/vop/ClassRegistry.h"
#include "vision/zendrik_legacy/vtp/ClassRegistry.h"
#include "vision/zendrik_legacy/vtr/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/vbs/LibRegistry.h"
#include "vision/zendrik_legacy/vlf/AdvancedDetector.h"
#include "vision/zendrik_legacy/vlf/ChannelDetector.h"
#include "vision/zendrik_legacy/vlf/AngleMap.h"
#include "vision/zendrik_legacy/vlf/BinClassifier.h"
#include "vision/zendrik_legacy/vlf/BinSymClassifier.h"
#include "vision/zendrik_legacy/vlf/Branch.h"
#include "vision/zendrik_legacy/vlf/ChannelArr.h"
#include "vision/zendrik_legacy/vlf/CompactQuadFeature.h"
#include "vision/zendrik_legacy/vlf/CompactRectFeature.h"
#include "vision/zendrik_legacy/vlf/CompactWaveFeature.h"
#include "vision/zendrik_legacy/vlf/HitLogger.h"
#include "vision/zendrik_legacy/vlf/LocalDetector.h"
#include "vision/zendrik_legacy/vlf/LocalTopologyLayer.h"
#include "vision/zendrik_legacy/vlf/LocalTopologyLayerDetector.h"
#include "vision/zendrik_legacy/vlf/MclRegSclMap.h"
#include "vision/zendrik_legacy/vlf/MultiClassifier.h"
#include "vision/zendrik_legacy/vlf/Opinion.h"
#include "vision/zendrik_legacy/vlf/Patch.h"
#include "vision/zendrik_legacy/vlf/PatchImageTrafo.h"
#include "vision/zendrik_legacy/vlf/PatchSize.h"
#include "vision/zendrik_legacy/vlf/SelectiveGraphMerger.h"
#include "vision/zendrik_legacy/vlf/Sequence.h"
#include "vision/zendrik_legacy/vlf/SingleLocalDetector.h"
#include "vision/zendrik_legacy/vlf/Specs.h"
#include "vision/zendrik_legacy/vlf/TiledDetector.h"
#include "vision/zendrik_legacy/vlf/TracerRevisor.h"
#include "vision/zendrik_legacy/vlf/Tree.h"
#include "vision/zendrik_legacy/vlf/TwoPointPoseEstimator.h"
#include "vision/zendrik_legacy/vlf/WayPoint.h"

// Row i has id 0x425000 + i: name, then the name of its registered base. For example row 0x15 is
// 0x425015, vlf_PatchImageTrafo, which ClassRows.h reads by position. Inserting or reordering rows
// shifts ids and positions, so new rows go at the end.
ebs_ClassId vlf_classIdArrG[] = {
    ebs_ClassId(0x425000, "vlf_NoClass", "vlf_NoClass"),
    ebs_ClassId(0x425001, "vlf_Feature", "ebs_Object"),
    ebs_ClassId(0x425002, "vlf_Patch", "ebs_Object"),
    ebs_ClassId(0x425003, "vlf_Opinion", "ebs_Object"),
    ebs_ClassId(0x425004, "vlf_Sequence", "vlf_Feature"),
    ebs_ClassId(0x425005, "vlf_PatchSize", "ebs_Object"),
    ebs_ClassId(0x425006, "vlf_CompactRectData", "vlf_NoClass"),
    ebs_ClassId(0x425007, "vlf_CompactRectFeature", "vlf_Feature"),
    ebs_ClassId(0x425008, "vlf_CompactQuadData", "vlf_NoClass"),
    ebs_ClassId(0x425009, "vlf_CompactQuadFeature", "vlf_Feature"),
    ebs_ClassId(0x42500A, "vlf_CompactWaveData", "vlf_NoClass"),
    ebs_ClassId(0x42500B, "vlf_CompactWaveFeature", "vlf_Feature"),
    ebs_ClassId(0x42500C, "vlf_Specs", "ebs_Object"),
    ebs_ClassId(0x42500D, "vlf_ChannelDetector", "vde_Detector"),
    ebs_ClassId(0x42500E, "vlf_AngleMap", "ebs_Object"),
    ebs_ClassId(0x42500F, "vlf_LocalDetector", "vde_LocalDetector"),
    ebs_ClassId(0x425010, "vlf_ChannelArr", "ebs_Object"),
    ebs_ClassId(0x425011, "vlf_AdvancedDetector", "vde_Detector"),
    ebs_ClassId(0x425012, "vlf_BinClassifier", "vcl_BinClassifier"),
    ebs_ClassId(0x425013, "vlf_BinSymClassifier", "vcl_BinClassifier"),
    ebs_ClassId(0x425014, "vlf_MclRegSclMap", "ets_ScalarMap"),
    ebs_ClassId(0x425015, "vlf_PatchImageTrafo", "vde_ImageTrafo"),
    ebs_ClassId(0x425016, "vlf_MultiClassifier", "vcl_MultiClassifier"),
    ebs_ClassId(0x425017, "vlf_SingleLocalDetector", "vde_LocalDetector"),
    ebs_ClassId(0x425018, "vlf_Branch", "vlf_Feature"),
    ebs_ClassId(0x425019, "vlf_Tree", "vlf_Feature"),
    ebs_ClassId(0x42501A, "vlf_SelectiveGraphMerger", "egp_GraphMerger"),
    ebs_ClassId(0x42501B, "vlf_TwoPointPoseEstimator", "vde_PoseEstimator"),
    ebs_ClassId(0x42501C, "vlf_LocalTopologyLayer", "ebs_Object"),
    ebs_ClassId(0x42501D, "vlf_LocalTopologyLayerDetector", "vde_LocalDetector"),
    ebs_ClassId(0x42501E, "vlf_Hit", "ebs_Object"),
    ebs_ClassId(0x42501F, "vlf_HitLogger", "ebs_Object"),
    ebs_ClassId(0x425020, "vlf_WayPoint", "ebs_Object"),
    ebs_ClassId(0x425021, "vlf_Tracer", "ebs_Object"),
    ebs_ClassId(0x425022, "vlf_TiledDetector", "vde_Detector"),
    ebs_ClassId(0x425023, "vlf_TracerRevisor", "vtr_Revisor"),
};

namespace {

// The count comes from the array itself; the static_assert fails the build if a row is added or
// removed without updating the expected 36, which the test also checks.
constexpr int32 kNumberOfClasses = sizeof(vlf_classIdArrG) / sizeof(vlf_classIdArrG[0]);
static_assert(kNumberOfClasses == 36, "rows of the vlf class table");

// Rows the module never creates (placeholders, retired rows, interfaces).
constexpr uint16 kNotCreatable[] = {0, 1, 6, 8, 10, 33};

// There are two guards so that vlf_classRegistryInit can run alone, and initModule can call it
// again without registering the table twice.
ebs_InitOnce classRegistryOnceG;
ebs_InitOnce initOnceG;

// 0x425 is the high part of every id in the table, and vlf_create is handed over as the library's
// factory.
void registerTable() { vbs_registerLib(0x425, vlf_classIdArrG, kNumberOfClasses, &vlf_create); }

// The modules this one builds on are started before the table is registered. Their tables supply
// the bases named in the rows, such as vde_Detector, vcl_BinClassifier and vtr_Revisor.
void initModule() {
  vde_init();
  vcl_init();
  vop_init();
  vtp_init();
  vtr_init();
  vlf_classRegistryInit();
}

}  // namespace

// Always 36, the row count checked at compile time.
int32 vlf_numberOfClasses() { return kNumberOfClasses; }

// Returns a newly allocated object that the caller owns; the test adopts it into an ebs_ObjectPtr.
// Ids 0x425000, 0x425001, 0x425006, 0x425008, 0x42500A and 0x425021 have no case, matching rows 0,
// 1, 6, 8, 10 and 33 of kNotCreatable. Any id outside the table also falls to the default.
ebs_Object* vlf_create(uint32 classIdA) {
  switch (classIdA) {
    case 0x425002:
      return new vlf_Patch();
    case 0x425003:
      return new vlf_Opinion();
    case 0x425004:
      return new vlf_Sequence();
    case 0x425005:
      return new vlf_PatchSize();
    case 0x425007:
      return new vlf_CompactRectFeature();
    case 0x425009:
      return new vlf_CompactQuadFeature();
    case 0x42500B:
      return new vlf_CompactWaveFeature();
    case 0x42500C:
      return new vlf_Specs();
    case 0x42500E:
      return new vlf_AngleMap();
    case 0x42500F:
      return new vlf_LocalDetector();
    case 0x425010:
      return new vlf_ChannelArr();
    case 0x42500D:
      return new vlf_ChannelDetector();
    case 0x425011:
      return new vlf_AdvancedDetector();
    case 0x425012:
      return new vlf_BinClassifier();
    case 0x425013:
      return new vlf_BinSymClassifier();
    case 0x425014:
      return new vlf_MclRegSclMap();
    case 0x425015:
      return new vlf_PatchImageTrafo();
    case 0x425016:
      return new vlf_MultiClassifier();
    case 0x425017:
      return new vlf_SingleLocalDetector();
    case 0x425018:
      return new vlf_Branch();
    case 0x425019:
      return new vlf_Tree();
    case 0x42501A:
      return new vlf_SelectiveGraphMerger();
    case 0x42501B:
      return new vlf_TwoPointPoseEstimator();
    case 0x42501C:
      return new vlf_LocalTopologyLayer();
    case 0x42501D:
      return new vlf_LocalTopologyLayerDetector();
    case 0x42501E:
      return new vlf_Hit();
    case 0x42501F:
      return new vlf_HitLogger();
    case 0x425020:
      return new vlf_WayPoint();
    case 0x425022:
      return new vlf_TiledDetector();
    case 0x425023:
      return new vlf_TracerRevisor();
    default:
      break;
  }
  // Every id without a case ends here. The function's signature text, the table, the rows never
  // created and the requested id are all passed on.
  ebs_refuseCreation("ebs_Object* vlf_create( uint32 classIdA )", vlf_classIdArrG,
                     kNumberOfClasses, kNotCreatable,
                     sizeof(kNotCreatable) / sizeof(kNotCreatable[0]), classIdA);
}

// Registers the table at most once per process, whether it is reached directly or through
// vlf_init.
void vlf_classRegistryInit() { classRegistryOnceG.run(&registerTable); }

// Repeated calls do nothing after the first, which the test exercises by calling it twice.
void vlf_init() { initOnceG.run(&initModule); }
